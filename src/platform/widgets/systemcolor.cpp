/*
 * Maps a system colour name to a brush from the application palette.
 */
#include <Wardwright/systemcolor.h>

#include <QApplication>
#include <QPalette>

namespace Wardwright {

QBrush SystemColor::brush(Value color)
{
    const QPalette palette = QApplication::palette();
    switch (color) {
    case clWindow:
        return palette.brush(QPalette::Base);
    case clAppWorkSpace:
        return palette.brush(QPalette::Dark);
    case clBtnFace:
        // clBtnFace, and any value not listed, falls through to Window.
        break;
    }
    return palette.brush(QPalette::Window);
}

} // namespace Wardwright
