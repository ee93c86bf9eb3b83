#pragma once

#include <Wardwright/wardwright_platform_export.h>

#include <QString>

namespace Wardwright {

class Component;
class Designer;

// Edits one component of a design host's form as a whole: Edit() runs on a double-click,
// the verbs fill the component's context menu and ExecuteVerb() runs the one chosen. The
// host creates an editor for each use from the registered class (RegisterComponentEditor).
// The editor keeps references to the designer and the component; it owns neither.
//
// The base offers no verb: GetVerb() gives an empty text and ExecuteVerb() does nothing,
// whatever the index; Edit() does nothing.
class WARDWRIGHT_PLATFORM_EXPORT ComponentEditor
{
public:
    ComponentEditor(Designer &designer, Component &component);
    virtual ~ComponentEditor();

    ComponentEditor(const ComponentEditor &) = delete;
    ComponentEditor &operator=(const ComponentEditor &) = delete;

    virtual void Edit();
    virtual int GetVerbCount() const;
    virtual QString GetVerb(int index) const;
    virtual void ExecuteVerb(int index);

    Component &component() const { return m_component; }
    Designer &designer() const { return m_designer; }

private:
    Designer &m_designer;
    Component &m_component;
};

} // namespace Wardwright
