/*
 * Runs the action list designer for one TgkActionList. EditActionList lists every control of the
 * owner form with a label and a check state. While listing, it binds each unbound, non-publishing
 * control that an action of the list records by name. On OK it unbinds the unchecked controls and
 * gives each checked control that lacks an action of the list a new action from MakeAngkCopy.
 * holds and recordingAction are its lookups into the list.
 */
#include <Wardwright/gkActnListEdit.h>

#include <Wardwright/gkActnEdit.h>
#include <Wardwright/gkActnLst.h>
#include <Wardwright/gkMisc.h>

#include <QWidget>

#include <algorithm>

namespace Wardwright {

namespace {

bool holds(const TgkActionList &list, const Action *action)
{
    // Null is never held, so an unbound control counts as lacking an action of the list.
    return action && std::find(list.actions().begin(), list.actions().end(), action) != list.actions().end();
}

// The last action of list whose ActionDesigner records name, or null.
TgkAction *recordingAction(const TgkActionList &list, const QString &name)
{
    int position = -1;
    // The walk starts at the last action, so when two actions record the same name the later one
    // is returned.
    for (int i = list.count() - 1; i >= 0; --i) {
        auto *action = qobject_cast<TgkAction *>(list.action(i));
        if (action && FindLinkedControl(*action, name, position))
            return action;
    }
    return nullptr;
}

} // namespace

TgkActionListEditor::TgkActionListEditor(Component *owner)
    : ControlListEditor(u"gkActionListEditor"_qs, tr("gkActionList Designer"), owner)
{
}

TgkActionListEditor::~TgkActionListEditor() = default;

bool EditActionList(TgkActionList &List)
{
    TgkActionListEditor form;
    if (Component *owner = List.owner()) {
        for (int i = owner->componentCount() - 1; i >= 0; --i) {
            QWidget *control = ControlListEditor::listedControl(owner->component(i)->object());
            if (!control)
                continue;
            const TgkActionComponent view(control);
            const QString name = Component::of(control)->name();
            if (const Action *bound = view.GetAction()) {
                if (holds(List, bound))
                    form.addEntry(control, name + u"/ "_qs + bound->name(), true);
                else
                    form.addEntry(control,
                                  name + u"/ "_qs + bound->name()
                                      + TgkActionListEditor::tr("/ Foreign Action (may be copied to an TgkAction)"),
                                  false);
            } else if (TgkAction *recording =
                           ControlListEditor::publishesAction(control) ? nullptr : recordingAction(List, name)) {
                // The binding is made while listing, before the form is shown, so it remains after
                // Cancel.
                view.SetAction(recording);
                form.addEntry(control, name + u"/ "_qs + recording->name() + TgkActionListEditor::tr("/ Foreign Action"),
                              true);
            } else {
                form.addEntry(control, name, false);
            }
        }
    }
    if (form.showModal() != ModalResult::Ok)
        return false;

    for (int i = form.entryCount() - 1; i >= 0; --i) {
        QWidget *control = form.entryControl(i);
        if (!control)
            continue;
        const TgkActionComponent view(control);
        const QString name = Component::of(control)->name();
        Action *bound = view.GetAction();
        const bool found = holds(List, bound);
        if (!form.isEntryChecked(i)) {
            view.SetAction(nullptr);
            int position = -1;
            auto *secured = qobject_cast<TgkAction *>(bound);
            // Only a link recorded in an action of this list, for a control whose class does not
            // publish Action, is removed from ActionDesigner. The control is unbound either way.
            if (found && secured && !ControlListEditor::publishesAction(control)
                && FindLinkedControl(*secured, name, position))
                ControlListEditor::forgetLinkedControl(*secured, position);
        } else if (!found) {
            // MakeAngkCopy receives the control's foreign action, or null when the control was
            // unbound.
            TgkAction *action = List.MakeAngkCopy(bound);
            ControlListEditor::takeDefaultsFrom(*action, control);
            view.SetAction(action);
            // Only a formerly unbound control is recorded in the new action's ActionDesigner; a
            // control that had a foreign action is not.
            if (!bound && !ControlListEditor::publishesAction(control))
                ControlListEditor::recordLinkedControl(*action, name);
        }
    }
    return true;
}

} // namespace Wardwright
