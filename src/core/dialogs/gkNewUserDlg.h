#pragma once

#include <Wardwright/wardwright_core_export.h>

#include <Wardwright/form.h>

namespace Wardwright {

class Action;
class ActionList;
class Button;
class Edit;
class Label;
class RadioGroup;
class TfrmSecurity;

// The modal dialog that asks for the name and group of a new user; the privileges editor
// adds the user. The group is the chosen item's index + 1: "User" pgUsers, "Power User"
// pgPowerUsers, "Supervisor" pgSupervisors; the editor may hide the choice or change its
// items before showing.
//
// OK is enabled while the name is not empty and the owner's working copy of the users
// shows no user of that name. A name that no user can have (control characters, blanks
// at either end) is refused on OK with the reason, and the dialog stays open.
//
// Built in code (client area 341 by 120, centred on the screen). Owned by the privileges
// editor, whose working copy its OK rule reads.
class WARDWRIGHT_CORE_EXPORT TdlgNewUser : public Form
{
    Q_OBJECT

public:
    explicit TdlgNewUser(TfrmSecurity *owner);
    ~TdlgNewUser() override;

    // The controls, owned by the dialog as its components.
    Label *lblNewUserName;
    Edit *edtNewUserName;
    RadioGroup *rgUserPredefinedGroup;
    Button *OKBtn;
    Button *CancelBtn;
    ActionList *ActionList1;
    Action *actOK;

    Q_INVOKABLE void actOKUpdate(QObject *Sender);
    Q_INVOKABLE void actOKExecute(QObject *Sender);

private:
    TfrmSecurity *FEditor;
};

} // namespace Wardwright
