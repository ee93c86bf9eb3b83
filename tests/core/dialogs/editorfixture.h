#pragma once

// A user template of one user of each group, and the privileges editor opened on it
// through the logon dialog's editing sequence, driven by a scripted step.

#include <Wardwright/combobox.h>
#include <Wardwright/gkDlgSecurity.h>
#include <Wardwright/gkEntryPasswordDlg.h>
#include "scriptedresponder.h"
#include "securityfixtures.h"

#include <functional>

namespace Fixtures {

// "Supervisor" (pgSupervisor, every right), "Sam" (pgSupervisors, all but 4), "Pat"
// (pgPowerUsers, 1 and 2), "Ulla" (pgUsers, 1 and 3); the security template holds 1 to 4.
// Passwords are the names in lower case.
inline void addEveryGroup(TgkSecurity &security)
{
    TgkSecurityTemplate &users = security.UserTemplate();
    addUser(security, "Supervisor", "supervisor", pgSupervisor);
    users.SetRightOfUserNode(addUser(security, "Sam", "sam", pgSupervisors), 4, false);
    TTreeNode *pat = addUser(security, "Pat", "pat", pgPowerUsers);
    users.SetRightOfUserNode(pat, 3, false);
    users.SetRightOfUserNode(pat, 4, false);
    TTreeNode *ulla = addUser(security, "Ulla", "ulla", pgUsers);
    users.SetRightOfUserNode(ulla, 2, false);
    users.SetRightOfUserNode(ulla, 4, false);
}

// The first childless node below user that carries id.
inline TTreeNode *leafOf(const TgkSecurityTemplate &t, const TTreeNode *user, std::int32_t id)
{
    for (int i = user->AbsoluteIndex() + 1; i < t.Count() && t.Item(i)->Level() > 0; ++i) {
        TTreeNode *node = t.Item(i);
        if (!node->HasChildren() && node->Record().SecurityId == id)
            return node;
    }
    return nullptr;
}

inline TTreeNode *userIn(TfrmSecurity &editor, const QString &name)
{
    return editor.WorkingCopy().GetUserNodeByUserName(name.toStdString());
}

// Opens the editor as UserName through TdlgPassword::EditPrivileges and runs step while
// it is shown; step ends it (OK or Cancel). Answers whether the editor closed with OK.
inline bool editAs(TgkSecurity &security, ScriptedResponder &responder, const QString &UserName,
                   const std::function<void(TfrmSecurity &)> &step)
{
    TdlgPassword dialog;
    dialog.SetUserTemplate(&security.UserTemplate());
    dialog.SetSecurityTemplate(&security.SecurityTemplate());
    dialog.SetShowCheckedOKOnly(security.Options().testFlag(gkSecurity::soShowCheckedOKOnly));
    dialog.edtUserName->setText(UserName);
    dialog.SetUserPredefinedGroup(
        security.UserTemplate().GetNodeTypePredefinedGroup(security.UserTemplate().GetUserNodeByUserName(UserName.toStdString())));
    responder.drive([&](Form &form) { step(static_cast<TfrmSecurity &>(form)); });
    return dialog.EditPrivileges();
}

} // namespace Fixtures
