// The ways into the privileges editor: the security component's ShowPrivileges, which
// stores the changes at once, and the logon dialog's Security button; and the whole way
// from a first start to users made in the editor logging on after a restart.
#include <Wardwright/edit.h>
#include <Wardwright/gkNewUserDlg.h>
#include <Wardwright/radiogroup.h>
#include <Wardwright/securitytemplateview.h>
#include "editorfixture.h"

#include <QApplication>

using namespace Fixtures;

namespace {

// Built once from gkSecurity::DefaultOptions and used both for the component made in init and for
// the components that stand for a restart, so a restart reads the store under the same options
// unless a test passes its own set.
const TgkSecurityOptionSet Defaults = TgkSecurityOptionSet::fromInt(gkSecurity::DefaultOptions);

// Returns a step that fills the user-name and password edits of whatever form it is run on and
// then clicks the named button; the lambda captures by value, so the step stays usable after the
// caller's strings are gone.
ScriptedResponder::Step typeAndClick(const QString &name, const QString &password, const QString &button)
{
    return [=](Form &form) {
        ScriptedResponder::type(form, u"edtUserName"_qs, name);
        ScriptedResponder::type(form, u"edtPassword"_qs, password);
        ScriptedResponder::click(form, button);
    };
}

void logOn(TgkSecurity &security, const QString &name, const QString &password)
{
    // The step is queued before Logon is called because Logon shows the logon dialog; Logon itself
    // gets an empty password, so whether it succeeds rests on the password the step types.
    ScriptedResponder responder;
    responder.drive(typeAndClick(name, password, u"btnOK"_qs));
    QVERIFY(security.Logon(name, QString(), false));
}

// In a shown editor: adds a user of that group item and gives him a password.
void addUser(TfrmSecurity &editor, ScriptedResponder &responder, const QString &name, int group,
             const QString &password)
{
    // Queued before btnNewUser is clicked, as that click opens the new-user dialog this step
    // fills; group is the radio item index, so 0 is the first group offered.
    responder.drive([&](Form &form) {
        auto &dialog = static_cast<TdlgNewUser &>(form);
        dialog.edtNewUserName->setText(name);
        dialog.rgUserPredefinedGroup->setItemIndex(group);
        ScriptedResponder::click(form, u"OKBtn"_qs);
    });
    ScriptedResponder::click(editor, u"btnNewUser"_qs);
    TTreeNode *user = userIn(editor, name);
    QVERIFY(user);
    // Item(0) of a user node is the one whose double-click opens the password dialog, filled by
    // the step queued next with the same password in both edits.
    editor.WorkingCopy().SetSelected(user->Item(0));
    responder.drive([&](Form &form) {
        ScriptedResponder::type(form, u"edtNewPassword"_qs, password);
        ScriptedResponder::type(form, u"edtNewPasswordRetype"_qs, password);
        ScriptedResponder::click(form, u"OKBtn"_qs);
    });
    editor.ftvUserTemplate->dblClick();
}

void toggle(TfrmSecurity &editor, const QString &user, std::int32_t id)
{
    // Selects the leaf carrying id below the named user in the working copy and double-clicks it,
    // which flips that right where the editor allows it.
    editor.WorkingCopy().SetSelected(leafOf(editor.WorkingCopy(), userIn(editor, user), id));
    editor.ftvUserTemplate->dblClick();
}

QList<std::int32_t> rightsAfterRestart(const StoreEnvironment &env, TgkSecurityOptionSet options, const QString &name,
                                       const QString &password)
{
    // A fresh component on the same store stands for a restart: it reads the stored user template,
    // starts, and logs on with the password passed directly, so no dialog has to be driven.
    auto restarted = makeSecurity(env, options);
    std::string credential;
    restarted->ReadUserTemplateFromRegistry(credential);
    restarted->Start();
    if (!restarted->Logon(name, password, true))
        return {-1};
    QList<std::int32_t> held;
    // Ids 1 to 4 are tried in ascending order, so for Pat the result is {1, 2, 3} when CheckId
    // accepts exactly those three.
    for (std::int32_t id = 1; id <= 4; ++id) {
        if (restarted->CheckId(id))
            held.append(id);
    }
    return held;
}

} // namespace

// Each test gets a new store and component from init; cleanup requires that no top-level widget is
// left, so every dialog a test opens must be closed before it ends.
class TestPrivileges : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_env = std::make_unique<StoreEnvironment>();
        m_security = makeSecurity(*m_env, Defaults);
    }

    void cleanup()
    {
        // The component is released before the environment it was made on.
        m_security.reset();
        m_env.reset();
        QVERIFY(QApplication::topLevelWidgets().isEmpty());
    }

    // With nobody logged on, ShowPrivileges shows only the logon dialog (one form, dlgPassword);
    // once Supervisor has logged on with an empty password, the same call shows frmSecurity, which
    // is cancelled.
    void nobodyLoggedOnLogsOnInstead()
    {
        m_security->Start();
        {
            ScriptedResponder responder;
            responder.drive(typeAndClick(u"Supervisor"_qs, QString(), u"btnOK"_qs));
            m_security->ShowPrivileges();
            QCOMPARE(responder.shown().size(), 1);
            QCOMPARE(responder.shown().at(0).name, u"dlgPassword"_qs);
        }
        QVERIFY(m_security->LoggedOn());
        ScriptedResponder responder;
        responder.answer(ModalResult::Cancel);
        m_security->ShowPrivileges();
        QCOMPARE(responder.shown().at(0).name, u"frmSecurity"_qs);
    }

    void okStoresAtOnceCancelStoresNothing_data()
    {
        QTest::addColumn<bool>("ok");
        QTest::newRow("OK") << true;
        QTest::newRow("Cancel") << false;
    }

    // The OK row expects Neo both in the in-memory template and in what a restart reads; the
    // Cancel row expects him in neither. In both rows Supervisor stays logged on.
    void okStoresAtOnceCancelStoresNothing()
    {
        QFETCH(bool, ok);
        // soStorePassword is set before Start, and the restart below uses Options() so that it
        // reads the store under the same set.
        m_security->SetOptions(Defaults | gkSecurity::soStorePassword);
        m_security->Start();
        logOn(*m_security, u"Supervisor"_qs, QString());
        ScriptedResponder responder;
        responder.drive([&](Form &form) {
            addUser(static_cast<TfrmSecurity &>(form), responder, u"Neo"_qs, 0, u"neo"_qs);
            ScriptedResponder::click(form, ok ? u"btnOK"_qs : u"btnCancel"_qs);
        });
        m_security->ShowPrivileges();
        QCOMPARE(bool(m_security->UserTemplate().GetUserNodeByUserName("Neo")), ok);
        QVERIFY(m_security->LoggedOn());
        QCOMPARE(m_security->GetCurrentUser(), u"Supervisor"_qs);

        auto restarted = makeSecurity(*m_env, m_security->Options());
        std::string credential;
        QVERIFY(restarted->ReadUserTemplateFromRegistry(credential));
        QCOMPARE(restarted->users().contains(u"Neo"_qs), ok);
        // The credential remembered is the supervisor's verifier: the next start logs him on.
        QCOMPARE(credential, storedPassword(*m_security, "Supervisor"));
    }

    void removedUsersLeaveTheLastUsers()
    {
        // Ulla logs on first and Supervisor second; after Ulla is deleted and OK is clicked, only
        // Supervisor is left in LastUsers, both in memory and after a restart.
        addEveryGroup(*m_security);
        m_security->Start();
        logOn(*m_security, u"Ulla"_qs, u"ulla"_qs);
        logOn(*m_security, u"Supervisor"_qs, u"supervisor"_qs);
        ScriptedResponder responder;
        responder.drive([&](Form &form) {
            auto &editor = static_cast<TfrmSecurity &>(form);
            editor.WorkingCopy().SetSelected(userIn(editor, u"Ulla"_qs));
            ScriptedResponder::click(form, u"btnDeleteUser"_qs);
            ScriptedResponder::click(form, u"btnOK"_qs);
        });
        m_security->ShowPrivileges();
        QCOMPARE(m_security->LastUsers(), QStringList{u"Supervisor"_qs});
        auto restarted = makeSecurity(*m_env, Defaults);
        std::string credential;
        restarted->ReadUserTemplateFromRegistry(credential);
        QCOMPARE(restarted->LastUsers(), QStringList{u"Supervisor"_qs});
        QVERIFY(!restarted->users().contains(u"Ulla"_qs));
    }

    void storageRefusalIsShown()
    {
        m_security->Start();
        logOn(*m_security, u"Supervisor"_qs, QString());
        // Another instance stores users meanwhile.
        auto other = makeSecurity(*m_env, Defaults);
        std::string credential;
        other->ReadUserTemplateFromRegistry(credential);
        other->addUser(u"Other"_qs, pgUsers);

        ScriptedResponder responder;
        responder.drive([&](Form &form) {
            addUser(static_cast<TfrmSecurity &>(form), responder, u"Neo"_qs, 0, u"neo"_qs);
            // Queued before btnOK, since the message appears while that click stores; exactly one
            // prompt is expected, and afterwards the in-memory template holds Other.
            responder.answer(ModalResult::Ok); // the message that storage refused
            ScriptedResponder::click(form, u"btnOK"_qs);
        });
        m_security->ShowPrivileges();
        QCOMPARE(responder.promptTexts().size(), 1);
        QVERIFY(responder.promptTexts().at(0).contains(u"changed by another instance"_qs));
        QVERIFY(m_security->UserTemplate().GetUserNodeByUserName("Other"));
    }

    void securityButton_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("opens");
        QTest::newRow("right password") << u"pat"_qs << true;
        QTest::newRow("wrong password") << u"wrong"_qs << false;
    }

    // With Pat's right password the Security button opens the editor over the logon dialog; with a
    // wrong one it shows a message. In both cases the logon dialog stays open and is cancelled, so
    // the Logon call fails.
    void securityButton()
    {
        QFETCH(QString, password);
        QFETCH(bool, opens);
        addEveryGroup(*m_security);
        m_security->Start();
        ScriptedResponder responder;
        responder.drive([&](Form &form) {
            auto &dialog = static_cast<TdlgPassword &>(form);
            if (opens) {
                // Queued inside the logon-dialog step and before btnSecurity is clicked, as that
                // click shows the editor.
                responder.drive([&](Form &editor) {
                    QCOMPARE(editor.caption(), u"User: Pat (Group: Power Users)"_qs);
                    // Over the logon dialog, not where the editor was made.
                    // Within what the frame, unknown before the editor is shown, may shift.
                    QVERIFY((editor.frameGeometry().center() - dialog.frameGeometry().center()).manhattanLength() <= 8);
                    QVERIFY(dialog.edtPassword->text().isEmpty());
                    toggle(static_cast<TfrmSecurity &>(editor), u"Ulla"_qs, 2);
                    ScriptedResponder::click(editor, u"btnOK"_qs);
                });
            } else {
                responder.answer(ModalResult::Ok);
            }
            typeAndClick(u"Pat"_qs, password, u"btnSecurity"_qs)(form);
            // ModalResult::None shows that the Security button does not close the logon dialog.
            QCOMPARE(form.modalResult(), ModalResult::None);
            ScriptedResponder::click(form, u"btnCancel"_qs);
        });
        QVERIFY(!m_security->Logon(u"Pat"_qs, QString(), false));
        QCOMPARE(responder.promptTexts(), opens ? QStringList() : QStringList{u"Wrong user name or password."_qs});
        // The grant is in memory; the logon that did not follow stored nothing.
        const TgkSecurityTemplate &users = m_security->UserTemplate();
        QCOMPARE(users.CheckIdForUserNode(users.GetUserNodeByUserName("Ulla"), 2), opens);
    }

    // Supervisor adds Pat (group item 1) and toggles id 4; Pat then logs on and adds Ulla (group
    // item 0) and toggles id 3. After a restart, Pat holds {1, 2, 3} and Ulla {1, 2}.
    void usersMadeInTheEditorLogOnAfterARestart()
    {
        m_security->Start();
        logOn(*m_security, u"Supervisor"_qs, QString());
        {
            ScriptedResponder responder;
            responder.drive([&](Form &form) {
                auto &editor = static_cast<TfrmSecurity &>(form);
                addUser(editor, responder, u"Pat"_qs, 1, u"pat"_qs);
                toggle(editor, u"Pat"_qs, 4);
                ScriptedResponder::click(form, u"btnOK"_qs);
            });
            m_security->ShowPrivileges();
        }
        logOn(*m_security, u"Pat"_qs, u"pat"_qs);
        {
            ScriptedResponder responder;
            responder.drive([&](Form &form) {
                auto &editor = static_cast<TfrmSecurity &>(form);
                QCOMPARE(editor.caption(), u"User: Pat (Group: Power Users)"_qs);
                addUser(editor, responder, u"Ulla"_qs, 0, u"ulla"_qs);
                toggle(editor, u"Ulla"_qs, 3);
                ScriptedResponder::click(form, u"btnOK"_qs);
            });
            m_security->ShowPrivileges();
            QVERIFY(responder.promptTexts().isEmpty());
        }
        // The first component is destroyed before the two restarts read the store.
        m_security.reset();

        QCOMPARE(rightsAfterRestart(*m_env, Defaults, u"Pat"_qs, u"pat"_qs), (QList<std::int32_t>{1, 2, 3}));
        QCOMPARE(rightsAfterRestart(*m_env, Defaults, u"Ulla"_qs, u"ulla"_qs), (QList<std::int32_t>{1, 2}));
    }

private:
    // Declared before m_security, so even without cleanup the component is destroyed before the
    // environment.
    std::unique_ptr<StoreEnvironment> m_env;
    std::unique_ptr<TgkSecurity> m_security;
};

QTEST_MAIN(TestPrivileges)
#include "tst_privileges.moc"
