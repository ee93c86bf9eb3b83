/*
 * A check-list dialog built entirely in code and shared by the action designers. It holds one
 * entry per control, each keeping its widget as the entry object, plus OK and Cancel buttons that
 * end the modal run. Clicks on the list keep a display prefix in step with the check state of
 * entries whose control has no action. The static helpers decide which components are listed and
 * how actions take over a control's text, handler and hint. They also read and write the
 * TAB-separated names in ActionDesigner.
 */
#include <Wardwright/controllisteditor.h>

#include <Wardwright/button.h>
#include <Wardwright/checklistbox.h>
#include <Wardwright/gkActnLst.h>
#include <Wardwright/gkMisc.h>
#include <Wardwright/mainmenu.h>

#include <QWidget>

namespace Wardwright {

ControlListEditor::ControlListEditor(const QString &name, const QString &caption, Component *owner)
    : Form(owner)
{
    setName(name);
    setCaption(caption);
    setLeft(424);
    setTop(78);
    setClientWidth(316);
    setClientHeight(411);
    setMinimumSize(184, 192);

    clbActions = new CheckListBox(this);
    clbActions->setName(u"clbActions"_qs);
    clbActions->setParentComponent(this);
    clbActions->setBounds(QRect(8, 8, 301, 361));
    clbActions->setAnchors(Placement::Left | Placement::Top | Placement::Right | Placement::Bottom);
    // The click is bound by method name, so it reaches the Q_INVOKABLE clbActionsClick.
    clbActions->setOnClick(MethodRef(this, "clbActionsClick"));

    btnOK = new Button(this);
    btnOK->setName(u"btnOK"_qs);
    btnOK->setParentComponent(this);
    btnOK->setBounds(QRect(152, 380, 75, 25));
    btnOK->setAnchors(Placement::Anchors(Placement::Right) | Placement::Bottom);
    btnOK->setText(tr("OK"));
    // OK and Cancel end the modal run with these results, which callers check before applying
    // entries.
    btnOK->setModalResult(ModalResult::Ok);
    btnCancel = new Button(this);
    btnCancel->setName(u"btnCancel"_qs);
    btnCancel->setParentComponent(this);
    btnCancel->setBounds(QRect(234, 380, 75, 25));
    btnCancel->setAnchors(Placement::Anchors(Placement::Right) | Placement::Bottom);
    btnCancel->setText(tr("Cancel"));
    btnCancel->setCancel(true);
    btnCancel->setModalResult(ModalResult::Cancel);

    // The list gets the focus when the form opens.
    setActiveControl(clbActions);
}

ControlListEditor::~ControlListEditor() = default;

void ControlListEditor::addEntry(QWidget *control, const QString &text, bool checked)
{
    clbActions->addEntry(text, control, checked);
}

int ControlListEditor::entryCount() const
{
    return clbActions->count();
}

QWidget *ControlListEditor::entryControl(int index) const
{
    // qobject_cast gives null when the stored object is not a widget.
    return qobject_cast<QWidget *>(clbActions->entryObject(index));
}

bool ControlListEditor::isEntryChecked(int index) const
{
    return clbActions->isChecked(index);
}

void ControlListEditor::clbActionsClick(QObject *)
{
    const int index = clbActions->itemIndex();
    // Nothing changes when no entry is selected or the control already has an action.
    if (index < 0 || TgkActionComponent(entryControl(index)).GetAction())
        return;
    const QString prefix = QString::fromLatin1(gkActnLst::RCST_TEXT_NEW_ACTION);
    const QString text = clbActions->entryText(index);
    // Both branches test the current text, so repeated clicks never add the prefix twice or strip
    // text that lacks it.
    if (isEntryChecked(index) && !text.startsWith(prefix))
        clbActions->setEntryText(index, prefix + text);
    else if (!isEntryChecked(index) && text.startsWith(prefix))
        clbActions->setEntryText(index, text.mid(prefix.size()));
}

QWidget *ControlListEditor::listedControl(QObject *component)
{
    // MainMenu is excluded even though it is a QWidget.
    return qobject_cast<MainMenu *>(component) ? nullptr : qobject_cast<QWidget *>(component);
}

bool ControlListEditor::publishesAction(const QWidget *control)
{
    // Only properties declared in the class's meta-object count, not dynamic ones.
    return control->metaObject()->indexOfProperty("action") >= 0;
}

void ControlListEditor::takeDefaultsFrom(TgkAction &action, QWidget *control)
{
    const TgkControl view(control);
    // A caption equal to the action's name counts as a default and is overwritten.
    if (action.caption().isEmpty() || action.caption() == action.name())
        action.setCaption(view.GetText());
    if (!action.onExecute().isAssigned())
        action.setOnExecute(view.GetOnClick());
    if (action.hint().isEmpty())
        action.setHint(view.GetHint());
}

void ControlListEditor::recordLinkedControl(TgkAction &action, const QString &name)
{
    // For example, "Button1" followed by "Edit1" gives "Button1\tEdit1".
    action.SetActionDesigner(action.ActionDesigner().isEmpty() ? name : action.ActionDesigner() + u'\t' + name);
}

void ControlListEditor::forgetLinkedControl(TgkAction &action, int position)
{
    // position counts the TAB-separated items, matching the order recordLinkedControl appended
    // them.
    action.SetActionDesigner(
        QString::fromStdString(DeleteStringItem(action.ActionDesigner().toStdString(), position, '\t')));
}

} // namespace Wardwright
