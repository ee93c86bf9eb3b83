/*
 * Holds an ordered set of actions and shares one image list with them. It offers updates and
 * executions to its own handlers, and every change to its members or its images fires onChange,
 * except while the list is being destroyed.
 */
#include "actionlist.h"

#include "action.h"
#include "imagelist.h"

#include <algorithm>

namespace Wardwright {

ActionList::ActionList(Component *owner)
    : Component(this, owner)
{
}

ActionList::~ActionList()
{
    // Deleting an action makes its destructor call remove(), which shrinks m_actions; the flag
    // keeps those removals from firing onChange.
    m_destroying = true;
    while (!m_actions.empty())
        delete m_actions.back();
}

ImageList *ActionList::images() const
{
    return m_images.data();
}

void ActionList::setImages(ImageList *images)
{
    if (images == m_images)
        return;
    disconnect(m_imagesChanged);
    disconnect(m_imagesDestroyed);
    m_images = images;
    if (images) {
        m_imagesChanged = connect(images, &ImageList::changed, this, &ActionList::imagesChanged);
        // When the image list is destroyed, the actions are told as well, so they can drop icons
        // taken from it.
        m_imagesDestroyed = connect(images, &QObject::destroyed, this, &ActionList::imagesChanged);
    }
    imagesChanged();
}

void ActionList::imagesChanged()
{
    for (Action *action : m_actions)
        action->imagesChanged();
    change();
}

bool ActionList::executeAction(Action *action)
{
    bool handled = false;
    // The answer is false unless the handler sets handled.
    m_onExecute.invoke(action, &handled);
    return handled;
}

bool ActionList::updateAction(Action *action)
{
    bool handled = false;
    m_onUpdate.invoke(action, &handled);
    return handled;
}

void ActionList::append(Action *action)
{
    m_actions.push_back(action);
    change();
}

void ActionList::remove(Action *action)
{
    m_actions.erase(std::find(m_actions.begin(), m_actions.end(), action));
    change();
}

void ActionList::change()
{
    if (!m_destroying)
        m_onChange.invoke(static_cast<QObject *>(this));
}

} // namespace Wardwright
