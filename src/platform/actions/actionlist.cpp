/*
 * Keeps actions in the order they joined, passes image list changes on to every action, and runs
 * onChange after each join, leave or image change, though never while the list is being destroyed.
 */
#include <Wardwright/actionlist.h>

#include <Wardwright/action.h>

#include <algorithm>

namespace Wardwright {

ActionList::ActionList(Component *owner)
    : Component(this, owner)
{
}

ActionList::~ActionList()
{
    m_destroying = true;
    // Deleting an action makes it leave the list through remove, so m_actions shrinks each time;
    // m_destroying keeps onChange silent during this loop.
    while (!m_actions.empty())
        delete m_actions.back();
}

ImageList *ActionList::images() const
{
    return m_images.get();
}

void ActionList::setImages(ImageList *images)
{
    m_images.set(images);
}

void ActionList::imagesChanged()
{
    for (Action *action : m_actions)
        action->imagesChanged();
    change();
}

void ActionList::append(Action *action)
{
    m_actions.push_back(action);
    actionAdded(action);
    change();
}

void ActionList::remove(Action *action)
{
    m_actions.erase(std::find(m_actions.begin(), m_actions.end(), action));
    actionRemoved(action);
    change();
}

void ActionList::actionAdded(Action *)
{
}

void ActionList::actionRemoved(Action *)
{
}

void ActionList::change()
{
    if (!m_destroying)
        m_onChange.invoke(static_cast<QObject *>(this));
}

} // namespace Wardwright
