#pragma once

#include <Wardwright/wardwright_design_export.h>

#include <Wardwright/form.h>

class QWidget;

namespace Wardwright {

class Button;
class CheckListBox;
class TgkAction;

// The form that the action list designer and the action designer share: one entry with a
// check box per control of the edited form, OK and Cancel. While the form is open, the
// text of an entry whose control has no action carries the prefix RCST_TEXT_NEW_ACTION
// exactly while the entry is checked (clbActionsClick); the prefix is display only.
//
// Built in code (324 by 438, at least 184 by 192). The controls of the entries are not
// owned; they belong to the edited form and must outlive the designer.
class WARDWRIGHT_DESIGN_EXPORT ControlListEditor : public Form
{
    Q_OBJECT

public:
    ~ControlListEditor() override;

    // The controls, owned by the form as its components.
    CheckListBox *clbActions;
    Button *btnOK;
    Button *btnCancel;

    // Appends the entry of control with that text and check state.
    void addEntry(QWidget *control, const QString &text, bool checked);
    int entryCount() const;
    // The control of entry index; null once it has been destroyed.
    QWidget *entryControl(int index) const;
    bool isEntryChecked(int index) const;

    // A click in the list: adds or removes the prefix of the entry selected.
    Q_INVOKABLE void clbActionsClick(QObject *Sender);

    // The control a component of the edited form stands for, or null: widgets are listed,
    // main menus (a menu of the class library, though a widget here) and everything else not.
    static QWidget *listedControl(QObject *component);
    // Whether the control's class publishes Action, which then keeps the binding in form
    // files; any other control is bound through an action's ActionDesigner.
    static bool publishesAction(const QWidget *control);
    // Gives action what it lacks from control: its text as the caption when the caption is
    // empty or the action's name, its click handler as onExecute when it has none, and its
    // hint when it has none.
    static void takeDefaultsFrom(TgkAction &action, QWidget *control);
    // Appends name to the action's ActionDesigner, TAB-separated.
    static void recordLinkedControl(TgkAction &action, const QString &name);
    // Removes the position-th name (FindLinkedControl) from the action's ActionDesigner.
    static void forgetLinkedControl(TgkAction &action, int position);

protected:
    ControlListEditor(const QString &name, const QString &caption, Component *owner);
};

} // namespace Wardwright
