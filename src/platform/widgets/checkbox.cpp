/*
 * Joins QCheckBox to Control, creating the widget without a Qt parent.
 */
#include <Wardwright/checkbox.h>

namespace Wardwright {

CheckBox::CheckBox(Component *owner)
    : QCheckBox(nullptr)
    , Control(this, owner)
{
}

CheckBox::~CheckBox() = default;

} // namespace Wardwright
