// The privileges editor: what each group may do, adding and removing users, passwords
// and rights, and what its opener copies back into the user template.
#include <Wardwright/action.h>
#include <Wardwright/button.h>
#include <Wardwright/edit.h>
#include <Wardwright/gkNewUserDlg.h>
#include <Wardwright/gkUserPasswordDlg.h>
#include <Wardwright/radiogroup.h>
#include <Wardwright/securitytemplatemodel_p.h>
#include <Wardwright/securitytemplateview.h>
#include "editorfixture.h"

#include <QApplication>

using namespace Fixtures;

namespace {

// Exact texts that the responder's recorded prompts are compared against: a refused toggle, and a
// new user whose name exists but is hidden from the editing user.
const QString NotYours = u"You cannot change grant/revoke a right not granted to yourself."_qs;
const QString Invisible = u"User already exist but it is invisible for you (you do not have rights to see him)."_qs;

// Adds a user through the New User button; group is the radio item index. A message that
// the editor shows afterwards is answered.
void addThroughDialog(TfrmSecurity &editor, ScriptedResponder &responder, const QString &name, int group = 0,
                      bool message = false)
{
    // The dialog step is queued before btnNewUser is clicked; when message is set, the answer is
    // queued after it, so it closes the message that appears once the dialog is gone.
    responder.drive([&](Form &form) {
        auto &dialog = static_cast<TdlgNewUser &>(form);
        dialog.edtNewUserName->setText(name);
        dialog.rgUserPredefinedGroup->setItemIndex(group);
        ScriptedResponder::click(form, u"OKBtn"_qs);
    });
    if (message)
        responder.answer(ModalResult::Ok);
    ScriptedResponder::click(editor, u"btnNewUser"_qs);
}

// The texts of the childless nodes below user that carry id, in position order.
QStringList leafTexts(const TgkSecurityTemplate &t, const TTreeNode *user, std::int32_t id)
{
    // The walk starts just after the user node and stops at the first node of level 0, that is,
    // the next user or the end. A user at absolute index 10 followed by 8 deeper nodes is scanned
    // from 11 to 18, and only the childless ones carrying id are kept.
    QStringList texts;
    for (int i = user->AbsoluteIndex() + 1; i < t.Count() && t.Item(i)->Level() > 0; ++i) {
        const TTreeNode *node = t.Item(i);
        if (!node->HasChildren() && node->Record().SecurityId == id)
            texts.append(QString::fromUtf8(node->Text()));
    }
    return texts;
}

bool holds(const TgkSecurityTemplate &t, const std::string &user, std::int32_t id)
{
    return t.CheckIdForUserNode(t.GetUserNodeByUserName(user), id);
}

} // namespace

// Each test starts from a fresh store with an empty option set and addEveryGroup's users, and
// edits as one of them through editAs.
class TestPrivilegesEditor : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_env = std::make_unique<StoreEnvironment>();
        m_security = makeSecurity(*m_env, {});
        addEveryGroup(*m_security);
    }

    void cleanup()
    {
        m_security.reset();
        m_env.reset();
        QVERIFY(QApplication::topLevelWidgets().isEmpty());
    }

    void permissions_data()
    {
        QTest::addColumn<QString>("editor");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QStringList>("offered"); // groups of the new-user dialog; empty: no choice shown
        QTest::addColumn<bool>("mayAdd");
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("mayRemove");
        QTest::addColumn<int>("id");
        // The toggle column gives the outcome of the double-click: "toggled" flips the right,
        // "refused" leaves it as it was and shows NotYours, and "nothing" leaves it as it was with
        // no prompt.
        QTest::addColumn<QString>("toggle"); // "toggled", "refused" or "nothing"
        const QStringList two{u"User"_qs, u"Power User"_qs};
        const QStringList three = two + QStringList{u"Supervisor"_qs};
        // In these rows no user can remove himself; a supervisor is offered two groups and the
        // built-in Supervisor three, while a user or power user gets no group choice.
        QTest::newRow("user: his own right") << u"Ulla"_qs << u"User: Ulla (Group: Users)"_qs << QStringList()
                                             << false << u"Ulla"_qs << false << 1 << u"nothing"_qs;
        QTest::newRow("power user: a user's right he holds")
            << u"Pat"_qs << u"User: Pat (Group: Power Users)"_qs << QStringList() << true << u"Ulla"_qs << true << 1
            << u"toggled"_qs;
        QTest::newRow("power user: a user's right he lacks")
            << u"Pat"_qs << u"User: Pat (Group: Power Users)"_qs << QStringList() << true << u"Ulla"_qs << true << 3
            << u"refused"_qs;
        QTest::newRow("power user: his own right") << u"Pat"_qs << u"User: Pat (Group: Power Users)"_qs
                                                   << QStringList() << true << u"Pat"_qs << false << 1 << u"nothing"_qs;
        QTest::newRow("supervisor: a power user's right")
            << u"Sam"_qs << u"User: Sam (Group: Supervisors)"_qs << two << true << u"Pat"_qs << true << 3
            << u"toggled"_qs;
        QTest::newRow("supervisor: a user's right he lacks")
            << u"Sam"_qs << u"User: Sam (Group: Supervisors)"_qs << two << true << u"Ulla"_qs << true << 4
            << u"refused"_qs;
        QTest::newRow("built-in supervisor: a supervisor's right")
            << u"Supervisor"_qs << u"User: Supervisor"_qs << three << true << u"Sam"_qs << true << 1 << u"nothing"_qs;
        QTest::newRow("built-in supervisor: a user's right")
            << u"Supervisor"_qs << u"User: Supervisor"_qs << three << true << u"Ulla"_qs << true << 4
            << u"toggled"_qs;
    }

    void permissions()
    {
        QFETCH(QString, editor);
        QFETCH(QString, caption);
        QFETCH(QStringList, offered);
        QFETCH(bool, mayAdd);
        QFETCH(QString, target);
        QFETCH(bool, mayRemove);
        QFETCH(int, id);
        QFETCH(QString, toggle);
        ScriptedResponder responder;
        editAs(*m_security, responder, editor, [&](TfrmSecurity &form) {
            QCOMPARE(form.caption(), caption);
            TgkSecurityTemplate &copy = form.WorkingCopy();
            TTreeNode *leaf = leafOf(copy, userIn(form, target), id);
            QVERIFY(leaf);
            copy.SetSelected(leaf);
            // Selecting a node in the working copy also moves the view's current index to it,
            // which is what the later double-click acts on.
            QCOMPARE(SecurityTemplateModel::nodeOf(form.ftvUserTemplate->currentIndex()), leaf);
            QCOMPARE(form.btnNewUser->isEnabled(), mayAdd);
            QCOMPARE(form.btnDeleteUser->isEnabled(), mayRemove);

            const bool before = copy.CheckIdForUserNode(userIn(form, target), id);
            // The answer is queued before the double-click, because the refusal message appears
            // during it.
            if (toggle == u"refused"_qs)
                responder.answer(ModalResult::Ok);
            form.ftvUserTemplate->dblClick();
            QCOMPARE(copy.CheckIdForUserNode(userIn(form, target), id), toggle == u"toggled"_qs ? !before : before);
            QCOMPARE(responder.promptTexts(), toggle == u"refused"_qs ? QStringList{NotYours} : QStringList());

            if (mayAdd) {
                responder.drive([&](Form &dialog) {
                    RadioGroup *groups = static_cast<TdlgNewUser &>(dialog).rgUserPredefinedGroup;
                    QCOMPARE(groups->isVisible(), !offered.isEmpty());
                    if (offered.isEmpty())
                        QCOMPARE(dialog.clientHeight(), 72); // ends below the buttons
                    else
                        QCOMPARE(groups->items(), offered);
                    ScriptedResponder::click(dialog, u"CancelBtn"_qs);
                });
            }
            // The click also happens when the button is disabled; in those rows no step is queued,
            // because no dialog should appear.
            ScriptedResponder::click(form, u"btnNewUser"_qs);
            ScriptedResponder::click(form, u"btnCancel"_qs);
        });
    }

    void firstUserIsExpandedByGroup_data()
    {
        QTest::addColumn<QString>("editor");
        QTest::addColumn<bool>("whole");
        QTest::newRow("user: all levels") << u"Ulla"_qs << true;
        QTest::newRow("power user: one level") << u"Pat"_qs << false;
    }

    void firstUserIsExpandedByGroup()
    {
        QFETCH(QString, editor);
        QFETCH(bool, whole);
        ScriptedResponder responder;
        editAs(*m_security, responder, editor, [&](TfrmSecurity &form) {
            const TgkSecurityTemplate &copy = form.WorkingCopy();
            // Both editors get the first user expanded; its Item(1) is expanded only for the user
            // Ulla. This is checked on the template nodes and on the view alike.
            const TTreeNode *first = copy.rootAt(0);
            const TTreeNode *rights = first->Item(1);
            QVERIFY(first->Expanded());
            QCOMPARE(rights->Expanded(), whole);
            SecurityTemplateView *view = form.ftvUserTemplate;
            const auto &model = *view->templateModel();
            QVERIFY(view->isExpanded(model.indexOf(first)));
            QCOMPARE(view->isExpanded(model.indexOf(rights)), whole);
            ScriptedResponder::click(form, u"btnCancel"_qs);
        });
    }

    void newUserHoldsOnlyTheEditorsRights()
    {
        ScriptedResponder responder;
        QVERIFY(editAs(*m_security, responder, u"Pat"_qs, [&](TfrmSecurity &form) {
            // Pat adds Neo: Neo becomes the last root, has group pgUsers and an empty password,
            // with Open granted and Copy not.
            addThroughDialog(form, responder, u"Neo"_qs);
            const TgkSecurityTemplate &copy = form.WorkingCopy();
            const TTreeNode *neo = userIn(form, u"Neo"_qs);
            QVERIFY(neo);
            QCOMPARE(neo->Index(), copy.rootCount() - 1);
            QCOMPARE(copy.GetNodeTypePredefinedGroup(neo), pgUsers);
            QVERIFY(copy.GetPasswordFromUserTreeNode(neo).empty());
            QCOMPARE(leafOf(copy, neo, 2)->Text(), std::string_view("&Open (Yes)"));
            QCOMPARE(leafOf(copy, neo, 3)->Text(), std::string_view("Copy (No)"));
            ScriptedResponder::click(form, u"btnOK"_qs);
        }));
        // What reaches the user template: no right that Pat does not hold himself.
        const TgkSecurityTemplate &users = m_security->UserTemplate();
        // For each of ids 1 to 4, Neo must hold exactly what Pat holds.
        for (std::int32_t id = 1; id <= 4; ++id)
            QCOMPARE(holds(users, "Neo", id), holds(users, "Pat", id));
    }

    // An ID on two leaves of the security template: the user added holds it on both, and
    // a double-click on the second leaf revokes and grants it on both.
    void leavesOfOneIdStayInStep()
    {
        // The second leaf with id 2 is added to the security template before the editor opens, so
        // the user added in the editor carries both leaves.
        TTreeNode *edit = m_security->SecurityTemplate().Item(0)->Item(1);
        addLeaf(m_security->SecurityTemplate(), edit, "&Open again", 2);
        ScriptedResponder responder;
        QVERIFY(editAs(*m_security, responder, u"Pat"_qs, [&](TfrmSecurity &form) {
            addThroughDialog(form, responder, u"Neo"_qs);
            TgkSecurityTemplate &copy = form.WorkingCopy();
            TTreeNode *neo = userIn(form, u"Neo"_qs);
            QCOMPARE(leafTexts(copy, neo, 2), (QStringList{u"&Open (Yes)"_qs, u"&Open again (Yes)"_qs}));
            // Item(1)->Item(1)->Item(1) below the user reaches the leaf added above.
            TTreeNode *second = neo->Item(1)->Item(1)->Item(1);
            QCOMPARE(second->Text(), std::string_view("&Open again (Yes)"));
            copy.SetSelected(second);
            form.ftvUserTemplate->dblClick();
            QCOMPARE(leafTexts(copy, neo, 2), (QStringList{u"&Open (No)"_qs, u"&Open again (No)"_qs}));
            // Both Granted flags are cleared, not only the texts.
            QVERIFY(!second->Record().Granted && !leafOf(copy, neo, 2)->Record().Granted);
            form.ftvUserTemplate->dblClick();
            QCOMPARE(leafTexts(copy, neo, 2), (QStringList{u"&Open (Yes)"_qs, u"&Open again (Yes)"_qs}));
            ScriptedResponder::click(form, u"btnOK"_qs);
        }));
        const TgkSecurityTemplate &users = m_security->UserTemplate();
        QCOMPARE(leafTexts(users, users.GetUserNodeByUserName("Neo"), 2),
                 (QStringList{u"&Open (Yes)"_qs, u"&Open again (Yes)"_qs}));
    }

    void hiddenUserCannotBeAdded()
    {
        ScriptedResponder responder;
        editAs(*m_security, responder, u"Pat"_qs, [&](TfrmSecurity &form) {
            // Pat adds Sam, a name that exists but that Pat cannot see; the Invisible message is
            // answered and the number of roots stays the same.
            const int users = form.WorkingCopy().rootCount();
            addThroughDialog(form, responder, u"Sam"_qs, 0, true);
            QCOMPARE(responder.promptTexts(), QStringList{Invisible});
            QCOMPARE(form.WorkingCopy().rootCount(), users);
            ScriptedResponder::click(form, u"btnCancel"_qs);
        });
    }

    void removedAndAddedAgainKeepsGroupTakesMarks()
    {
        ScriptedResponder responder;
        QVERIFY(editAs(*m_security, responder, u"Sam"_qs, [&](TfrmSecurity &form) {
            TgkSecurityTemplate &copy = form.WorkingCopy();
            // A category below the user: Remove User takes the whole user.
            copy.SetSelected(userIn(form, u"Ulla"_qs)->Item(1)->Item(0));
            ScriptedResponder::click(form, u"btnDeleteUser"_qs);
            QVERIFY(!userIn(form, u"Ulla"_qs));
            QCOMPARE(*form.RemovedUsers(), QStringList{u"Ulla"_qs});
            // Adding her again with group item 1 empties RemovedUsers. After OK her group is still
            // pgUsers, and for ids 1 to 4 her rights match Sam's.
            addThroughDialog(form, responder, u"Ulla"_qs, 1);
            QVERIFY(userIn(form, u"Ulla"_qs));
            QVERIFY(form.RemovedUsers()->isEmpty());
            ScriptedResponder::click(form, u"btnOK"_qs);
        }));
        const TgkSecurityTemplate &users = m_security->UserTemplate();
        QCOMPARE(users.GetNodeTypePredefinedGroup(users.GetUserNodeByUserName("Ulla")), pgUsers);
        for (std::int32_t id = 1; id <= 4; ++id)
            QCOMPARE(holds(users, "Ulla", id), holds(users, "Sam", id));
    }

    void toggledTwiceIsGrantedAgain()
    {
        ScriptedResponder responder;
        editAs(*m_security, responder, u"Supervisor"_qs, [&](TfrmSecurity &form) {
            TgkSecurityTemplate &copy = form.WorkingCopy();
            TTreeNode *leaf = leafOf(copy, userIn(form, u"Pat"_qs), 1);
            copy.SetSelected(leaf);
            // Each double-click flips both the "(Yes)"/"(No)" text and the Granted flag, so the
            // second one restores "&New (Yes)"; Cancel then discards both.
            form.ftvUserTemplate->dblClick();
            QCOMPARE(leaf->Text(), std::string_view("&New (No)"));
            QVERIFY(!leaf->Record().Granted);
            form.ftvUserTemplate->dblClick();
            QCOMPARE(leaf->Text(), std::string_view("&New (Yes)"));
            QVERIFY(leaf->Record().Granted);
            ScriptedResponder::click(form, u"btnCancel"_qs);
        });
    }

    void passwordNodeTakesANewVerifier()
    {
        ScriptedResponder responder;
        QVERIFY(editAs(*m_security, responder, u"Ulla"_qs, [&](TfrmSecurity &form) {
            TgkSecurityTemplate &copy = form.WorkingCopy();
            // Ulla's Item(0) opens the password dialog, which needs her current password "ulla"
            // and the new one typed twice.
            copy.SetSelected(userIn(form, u"Ulla"_qs)->Item(0));
            responder.drive([](Form &dialog) {
                ScriptedResponder::type(dialog, u"edtCurrentPassword"_qs, u"ulla"_qs);
                ScriptedResponder::type(dialog, u"edtNewPassword"_qs, u"secret"_qs);
                ScriptedResponder::type(dialog, u"edtNewPasswordRetype"_qs, u"secret"_qs);
                ScriptedResponder::click(dialog, u"OKBtn"_qs);
            });
            form.ftvUserTemplate->dblClick();
            // The stored value is a verifier string that Check accepts for "secret".
            const std::string caption = copy.GetUserPassword("Ulla");
            QVERIFY(TgkPasswordVerifier::IsVerifier(caption));
            QVERIFY(TgkPasswordVerifier::Check(caption, "secret"));
            // A user's other changes do not reach the user template (made here in code,
            // as no button of his allows them).
            copy.SetRightOfUserNode(userIn(form, u"Ulla"_qs), 2, true);
            ScriptedResponder::click(form, u"btnOK"_qs);
        }));
        const TgkSecurityTemplate &users = m_security->UserTemplate();
        QVERIFY(TgkPasswordVerifier::Check(users.GetUserPassword("Ulla"), "secret"));
        QVERIFY(!holds(users, "Ulla", 2));
    }

    void powerUserChangesComeBack()
    {
        // Una is added in code, so she is visible to Pat and can be deleted. Neo's revoked id 1,
        // Ulla's granted id 2 and Una's removal all come back after OK, while Sam stays.
        Fixtures::addUser(*m_security, "Una", "una", pgUsers);
        ScriptedResponder responder;
        QVERIFY(editAs(*m_security, responder, u"Pat"_qs, [&](TfrmSecurity &form) {
            TgkSecurityTemplate &copy = form.WorkingCopy();
            addThroughDialog(form, responder, u"Neo"_qs);
            copy.SetSelected(leafOf(copy, userIn(form, u"Neo"_qs), 1));
            form.ftvUserTemplate->dblClick(); // revoked
            copy.SetSelected(leafOf(copy, userIn(form, u"Ulla"_qs), 2));
            form.ftvUserTemplate->dblClick(); // granted
            copy.SetSelected(userIn(form, u"Una"_qs));
            ScriptedResponder::click(form, u"btnDeleteUser"_qs);
            ScriptedResponder::click(form, u"btnOK"_qs);
        }));
        const TgkSecurityTemplate &users = m_security->UserTemplate();
        QVERIFY(!users.GetUserNodeByUserName("Una"));
        QVERIFY(users.GetUserNodeByUserName("Neo"));
        QVERIFY(!holds(users, "Neo", 1));
        QVERIFY(holds(users, "Neo", 2));
        QVERIFY(holds(users, "Ulla", 2));
        QVERIFY(!holds(users, "Ulla", 4));
        QVERIFY(users.GetUserNodeByUserName("Sam")); // hidden from Pat, untouched
    }

    void cancelChangesNothing()
    {
        // The byte snapshot before editing must equal the one after a Cancel, even though a user
        // was added and another deleted in the working copy.
        const QByteArray before = snapshot(m_security->UserTemplate());
        ScriptedResponder responder;
        // editAs is expected to report false here, as the editor is closed with btnCancel, while
        // the tests that click btnOK expect true.
        QVERIFY(!editAs(*m_security, responder, u"Supervisor"_qs, [&](TfrmSecurity &form) {
            addThroughDialog(form, responder, u"Neo"_qs);
            form.WorkingCopy().SetSelected(userIn(form, u"Pat"_qs));
            ScriptedResponder::click(form, u"btnDeleteUser"_qs);
            ScriptedResponder::click(form, u"btnCancel"_qs);
        }));
        QCOMPARE(snapshot(m_security->UserTemplate()), before);
    }

private:
    // Declared before m_security, so the component is destroyed first even without cleanup.
    std::unique_ptr<StoreEnvironment> m_env;
    std::unique_ptr<TgkSecurity> m_security;
};

QTEST_MAIN(TestPrivilegesEditor)
#include "tst_privilegeseditor.moc"
