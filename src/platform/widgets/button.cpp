/*
 * Routes a click to the form's modal result and then, through ActionLink, to the linked action or
 * the onClick handler.
 */
#include <Wardwright/button.h>

#include <Wardwright/actionlink.h>
#include <Wardwright/form.h>

namespace Wardwright {

Button::Button(Component *owner)
    : QPushButton(nullptr)
    , Control(this, owner)
{
    // Only the form's `default` button takes Return, as the form decides.
    setAutoDefault(false);
    connect(this, &QAbstractButton::clicked, this, &Button::handleClick);
}

Button::~Button() = default;

Action *Button::action() const
{
    return ActionLink::actionOf(this);
}

void Button::setAction(Action *action)
{
    ActionLink::setAction(this, action);
}

void Button::handleClick()
{
    // Set first so the handler may reset it; a button whose window is no Form sets none.
    if (auto *form = qobject_cast<Form *>(window()))
        form->setModalResult(m_modalResult);
    ActionLink::click(this, m_onClick);
}

} // namespace Wardwright
