/*
 * Runs the action designer for one TgkAction. EditLinkedControls lists the owner form's controls
 * in a TgkActionEditor, shows it modally and, on OK, binds or unbinds each listed control by its
 * check state. FindLinkedControl searches the tab-separated names in the action's ActionDesigner
 * text, so a control whose class does not publish the action can still be found by name. Both
 * passes walk from the last component or entry to the first.
 */
#include <Wardwright/gkActnEdit.h>

#include <Wardwright/gkActnLst.h>
#include <Wardwright/gkMisc.h>

#include <QWidget>

namespace Wardwright {

TgkActionEditor::TgkActionEditor(Component *owner)
    : ControlListEditor(u"gkActionEditor"_qs, tr("gkAction Designer"), owner)
{
}

TgkActionEditor::~TgkActionEditor() = default;

bool FindLinkedControl(const TgkAction &Action, const QString &ControlName, int &Position)
{
    const std::string names = Action.ActionDesigner().toStdString();
    for (int i = 1;; ++i) {
        const std::string name = GetStringItem(names, i, '\t');
        // The first empty item ends the search. For an ActionDesigner holding "btnA" and "btnB"
        // separated by a tab, looking up "BTNB" matches item 2, so Position becomes 2.
        if (name.empty())
            break;
        if (QString::fromStdString(name).compare(ControlName, Qt::CaseInsensitive) == 0) {
            Position = i;
            return true;
        }
    }
    Position = -1;
    return false;
}

bool EditLinkedControls(TgkAction &Action)
{
    TgkActionEditor form;
    int position = -1;
    if (Component *owner = Action.owner()) {
        for (int i = owner->componentCount() - 1; i >= 0; --i) {
            QWidget *control = ControlListEditor::listedControl(owner->component(i)->object());
            if (!control)
                continue;
            const Wardwright::Action *bound = TgkActionComponent(control).GetAction();
            const QString name = Component::of(control)->name();
            // A control bound to another action is not listed at all, so it can be neither checked
            // nor unbound here.
            if (bound == &Action || FindLinkedControl(Action, name, position))
                form.addEntry(control, name, true);
            else if (!bound)
                form.addEntry(control, name, false);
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
        // This is read before any change, so position is still the control's item in the current
        // ActionDesigner when forgetLinkedControl needs it.
        const bool recorded = FindLinkedControl(Action, name, position);
        if (form.isEntryChecked(i)) {
            ControlListEditor::takeDefaultsFrom(Action, control);
            view.SetAction(&Action);
            if (!ControlListEditor::publishesAction(control) && !recorded)
                ControlListEditor::recordLinkedControl(Action, name);
        } else if (ControlListEditor::publishesAction(control)) {
            view.SetAction(nullptr);
        } else if (recorded) {
            ControlListEditor::forgetLinkedControl(Action, position);
            view.SetAction(nullptr);
        }
    }
    return true;
}

} // namespace Wardwright
