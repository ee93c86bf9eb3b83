#pragma once

#include <Wardwright/wardwright_platform_export.h>

#include <QFlags>
#include <QObject>

namespace Wardwright {

// How a control sits in its parent, as form files name it.
//
// align docks the control to an edge of the space its parent has left (full width for Top
// and Bottom, full height for Left and Right) or makes it fill that space (Client);
// aligned controls take the space in the order Top, Bottom, Left, Right, Client, and in
// creation order within one kind. anchors keep the distances to the named edges of the
// parent: anchored Left and Right a control stretches with its parent, anchored Right
// only it moves with the right edge. The default is Left | Top: the control stays where
// it was placed.
class WARDWRIGHT_PLATFORM_EXPORT Placement
{
    Q_GADGET

public:
    enum class Align { None, Top, Bottom, Left, Right, Client };
    Q_ENUM(Align)

    enum Anchor { Left = 0x1, Top = 0x2, Right = 0x4, Bottom = 0x8 };
    Q_DECLARE_FLAGS(Anchors, Anchor)
    Q_FLAG(Anchors)
};

// Declared in the namespace of the flags, so that lookup from inside the namespace finds
// these operators even where another flags type's operators are declared there too.
Q_DECLARE_OPERATORS_FOR_FLAGS(Placement::Anchors)

} // namespace Wardwright
