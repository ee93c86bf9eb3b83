// The privileges entry point: the application lets the user logged on maintain users and
// rights, and what he changes is stored at once.
#include <Wardwright/gkSecurity.h>

#include <Wardwright/application.h>
#include <Wardwright/combobox.h>
#include <Wardwright/dialogservice.h>
#include <Wardwright/gkEntryPasswordDlg.h>
#include <Wardwright/gkSecurityTemplate.h>
#include <Wardwright/userchanges_p.h>

#include <QScopeGuard>

namespace Wardwright {

void TgkSecurity::ShowPrivileges()
{
    // Called from a command of the application: a failure is shown, never thrown through
    // the event loop.
    try {
        if (!FLoggedOn) {
            Logon(QString::fromStdString(FCurrentUser), QString(), false);
            return;
        }
        AuditInteraction interaction(*this);
        RecordEvent(AuditKind::EditorOpened, QString());
        // What the editor changes is recorded against the users as they were.
        TgkSecurityTemplate before;
        before.Assign(*FUserTemplate);
        // Used for its filtered copies only; never shown.
        TdlgPassword dialog;
        dialog.SetUserTemplate(FUserTemplate.get());
        dialog.SetSecurityTemplate(FSecurityTemplate.get());
        dialog.SetSecurity(this);
        dialog.SetShowCheckedOKOnly(FOptions.testFlag(gkSecurity::soShowCheckedOKOnly));
        dialog.SetUserPredefinedGroup(CurrentUserPredefinedGroup());
        dialog.edtUserName->setText(QString::fromStdString(FCurrentUser));
        // Users another instance stores while the editor is open are not taken over
        // beneath it: its OK then meets them at the write and is refused as stale.
        FPrivilegesOpen = true;
        const bool ok = [&] {
            const auto closed = qScopeGuard([&] { FPrivilegesOpen = false; });
            return dialog.EditPrivileges();
        }();
        RecordEvent(AuditKind::EditorClosed, QString(), ok ? u"OK"_qs : u"Cancel"_qs);
        if (!ok) {
            if (FCentral)
                CentralUsersChanged(false);
            return;
        }
        // Users removed in the editor leave the last users, as a removal in code does.
        FLastUsers.removeIf([&](const QString &name) { return !FUserTemplate->GetUserNodeByUserName(name.toStdString()); });
        // The rights copied back hold at once, wherever the actions are shown.
        applyRights();
        const std::vector<AuditRecord> changes =
            changesBetween(before, *FUserTemplate, FUserTemplateRegistryKeyName, GetCurrentUser());
        FAuditChanges.insert(FAuditChanges.end(), changes.begin(), changes.end());
        // The credential remembered is the user's verifier, as a logon remembers it.
        WriteUserTemplateIntoRegistry(FUserTemplate->GetUserPassword(FCurrentUser));
    } catch (const Exception &e) {
        DialogService::showMessage(Application::messageOf(e));
    }
}

} // namespace Wardwright
