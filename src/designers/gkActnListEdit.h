#pragma once

#include <Wardwright/wardwright_design_export.h>

#include <Wardwright/controllisteditor.h>
#include <Wardwright/designereditors.h>
#include <Wardwright/gkActnLst.h>

namespace Wardwright {

class TgkActionList;

// The action list designer: every control of a secured action list's form, checked when it
// is (or is to be) bound to an action of that list. Entries read "name/ action" for a
// control bound to an action of the list, "name/ action/ Foreign Action (may be copied to
// an TgkAction)" for one bound to an action of another list, "name/ action/ Foreign
// Action" for one recorded in an action's ActionDesigner, and the name alone otherwise.
// EditActionList shows it and applies the check states on OK.
class WARDWRIGHT_DESIGN_EXPORT TgkActionListEditor : public ControlListEditor
{
    Q_OBJECT

public:
    explicit TgkActionListEditor(Component *owner = nullptr);
    ~TgkActionListEditor() override;
};

// Lists the controls of List's form, binding at once those recorded in the ActionDesigner
// of one of List's actions (the later action wins), shows the action list designer and,
// on OK, in the form's order: unbinds every unchecked control (removing it from the
// ActionDesigner that recorded it); binds every checked control that has no action of
// List to a new action of List (MakeAngkCopy: a copy of its foreign action, or a
// generated one), which takes the control's text, click handler and hint where it lacks
// them and records the control in its ActionDesigner when its class does not publish
// Action. True on OK; on Cancel only the bindings made while listing stay.
WARDWRIGHT_DESIGN_EXPORT bool EditActionList(TgkActionList &List);

// The editor of the ActionListDesigner property of TgkActionList: its ellipsis opens the
// action list designer.
class WARDWRIGHT_DESIGN_EXPORT TgkActionListProperty : public DesignerPropertyEditor<TgkActionList, &EditActionList>
{
public:
    using DesignerPropertyEditor::DesignerPropertyEditor;
};

// A component editor for TgkActionList, which Register does not register: verb 0 is the
// base's (no text, no effect) and runs on a double-click; verb 1, "Edit gkActionList
// Template", opens the action list designer.
class WARDWRIGHT_DESIGN_EXPORT TgkActionListEdit : public DesignerComponentEditor<TgkActionList, &EditActionList>
{
public:
    TgkActionListEdit(Designer &designer, Component &component)
        : DesignerComponentEditor(designer, component, 1, QStringLiteral("Edit gkActionList Template"))
    {
    }
};

namespace gkActnListEdit {
// Registers TgkActionListProperty with a design host.
WARDWRIGHT_DESIGN_EXPORT void Register();
} // namespace gkActnListEdit

} // namespace Wardwright
