#pragma once

#include <Wardwright/wardwright_design_export.h>

#include <Wardwright/controllisteditor.h>
#include <Wardwright/designereditors.h>
#include <Wardwright/gkActnLst.h>

namespace Wardwright {

class TgkAction;

// The action designer: for one secured action, the form's controls that are bound to it
// or recorded in its ActionDesigner (checked) and those bound to no action (unchecked).
// EditLinkedControls shows it and applies the check states on OK.
class WARDWRIGHT_DESIGN_EXPORT TgkActionEditor : public ControlListEditor
{
    Q_OBJECT

public:
    explicit TgkActionEditor(Component *owner = nullptr);
    ~TgkActionEditor() override;
};

// Lists the controls of Action's form, shows the action designer and, on OK, binds every
// checked control to Action and unbinds every unchecked one: a control whose class does
// not publish Action is recorded in (or removed from) ActionDesigner, so that the binding
// survives reloading. The first checked control in the form's order gives the action the
// caption, click handler and hint it lacks. Never creates an action. True on OK; on Cancel
// nothing changes.
WARDWRIGHT_DESIGN_EXPORT bool EditLinkedControls(TgkAction &Action);

// True, with the control's position (from 1) in Action's ActionDesigner, when ControlName
// is recorded there, ignoring letter case; false with Position -1 otherwise.
WARDWRIGHT_DESIGN_EXPORT bool FindLinkedControl(const TgkAction &Action, const QString &ControlName, int &Position);

// The editor of the ActionDesigner property of TgkAction: its ellipsis opens the action
// designer.
class WARDWRIGHT_DESIGN_EXPORT TgkActionProperty : public DesignerPropertyEditor<TgkAction, &EditLinkedControls>
{
public:
    using DesignerPropertyEditor::DesignerPropertyEditor;
};

// A component editor for TgkAction, which Register does not register: verb 0 is the
// base's (no text, no effect) and runs on a double-click; verb 1, "Edit gkAction Linked
// Controls", opens the action designer.
class WARDWRIGHT_DESIGN_EXPORT TgkActionEdit : public DesignerComponentEditor<TgkAction, &EditLinkedControls>
{
public:
    TgkActionEdit(Designer &designer, Component &component)
        : DesignerComponentEditor(designer, component, 1, QStringLiteral("Edit gkAction Linked Controls"))
    {
    }
};

namespace gkActnEdit {
// Registers TgkActionProperty with a design host.
WARDWRIGHT_DESIGN_EXPORT void Register();
} // namespace gkActnEdit

} // namespace Wardwright
