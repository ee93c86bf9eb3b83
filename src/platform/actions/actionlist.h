#pragma once

#include <Wardwright/wardwright_platform_export.h>

#include <Wardwright/component.h>
#include <Wardwright/imagelistref.h>
#include <Wardwright/methodref.h>

#include <QObject>

#include <vector>

namespace Wardwright {

class Action;
class ImageList;

// An ordered list of actions with an image list for their icons and list-wide handlers.
// A non-visual component owned by its form. The list holds its actions without owning
// them as components (the form does), yet destroying the list destroys the actions it
// still holds.
class WARDWRIGHT_PLATFORM_EXPORT ActionList : public QObject, public Component
{
    Q_OBJECT
    Q_MOC_INCLUDE(<Wardwright/imagelist.h>)
    Q_PROPERTY(Wardwright::ImageList *images READ images WRITE setImages)
    Q_PROPERTY(int tag READ tag WRITE setTag)
    Q_PROPERTY(Wardwright::MethodRef onChange READ onChange WRITE setOnChange)
    Q_PROPERTY(Wardwright::MethodRef onExecute READ onExecute WRITE setOnExecute)
    Q_PROPERTY(Wardwright::MethodRef onUpdate READ onUpdate WRITE setOnUpdate)

public:
    explicit ActionList(Component *owner = nullptr);
    ~ActionList() override;

    int count() const { return static_cast<int>(m_actions.size()); }
    Action *action(int index) const { return m_actions.at(static_cast<size_t>(index)); }
    const std::vector<Action *> &actions() const { return m_actions; }

    // Icons of the actions by their imageIndex; not owned, cleared when destroyed.
    ImageList *images() const;
    void setImages(ImageList *images);

    // void handler(QObject *sender): the list changed (an action came or went, or the
    // image list or its images changed).
    const MethodRef &onChange() const { return m_onChange; }
    void setOnChange(const MethodRef &handler) { m_onChange = handler; }
    // void handler(Wardwright::Action *action, bool *handled): first in the chains of
    // every action of the list; setting *handled ends the chain.
    const MethodRef &onExecute() const { return m_onExecute; }
    void setOnExecute(const MethodRef &handler) { m_onExecute = handler; }
    const MethodRef &onUpdate() const { return m_onUpdate; }
    void setOnUpdate(const MethodRef &handler) { m_onUpdate = handler; }

protected:
    // Called once action has joined the end of the list, and once it has left it. The
    // base does nothing.
    virtual void actionAdded(Action *action);
    virtual void actionRemoved(Action *action);

private:
    friend class Action; // joins and leaves through Action::setActionList

    void append(Action *action);
    void remove(Action *action);
    void imagesChanged();
    void change();

    std::vector<Action *> m_actions;
    ImageListRef m_images{this, [this] { imagesChanged(); }};
    MethodRef m_onChange;
    MethodRef m_onExecute;
    MethodRef m_onUpdate;
    bool m_destroying = false;
};

} // namespace Wardwright
