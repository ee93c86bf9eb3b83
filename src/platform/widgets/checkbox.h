#pragma once

#include <Wardwright/wardwright_platform_export.h>

#include <Wardwright/control.h>

#include <QCheckBox>

namespace Wardwright {

// A box the user ticks, with its caption beside it. Unticked by default.
class WARDWRIGHT_PLATFORM_EXPORT CheckBox : public QCheckBox, public Control
{
    Q_OBJECT
    WARDWRIGHT_CONTROL_PROPERTIES
    Q_PROPERTY(QString caption READ text WRITE setText)
    Q_PROPERTY(bool checked READ isChecked WRITE setChecked)

public:
    explicit CheckBox(Component *owner = nullptr);
    ~CheckBox() override;
};

} // namespace Wardwright
