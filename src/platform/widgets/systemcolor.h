#pragma once

#include <Wardwright/wardwright_platform_export.h>

#include <QBrush>
#include <QObject>

namespace Wardwright {

// The system colours that form files name, resolved through the palette of the style in
// use, so that a form follows the desktop's colours.
class WARDWRIGHT_PLATFORM_EXPORT SystemColor
{
    Q_GADGET

public:
    enum Value {
        clBtnFace,      // the face of buttons and dialogs (QPalette::Window)
        clWindow,       // the background of text boxes and lists (QPalette::Base)
        clAppWorkSpace, // the background of an MDI form's client area (QPalette::Dark)
    };
    Q_ENUM(Value)

    static QBrush brush(Value color);
};

} // namespace Wardwright
