/*
 * Tests TdlgPassword::CopyUserTemplate, which copies a user template into another while keeping
 * only what a given editing user may see, optionally dropping rights that user does not hold. init
 * builds five users spread over the four predefined groups and grants rights through setGrant,
 * which changes both the granted flag and the node text. compact and users turn each user's
 * subtree into one nested string, so a whole template compares in a single QCOMPARE. The
 * data-driven test checks the copy for each editor and checked-only setting, and the last test
 * edits a copy and copies it back into the real template.
 */
#include <Wardwright/combobox.h>
#include <Wardwright/gkEntryPasswordDlg.h>
#include "securityfixtures.h"

#include <QApplication>

using namespace Fixtures;

namespace {

// Texts of node and subtree as "Text[child,child[...]]".
QString compact(const TTreeNode *node)
{
    // Recursion ends at leaves, which return their bare text; a user gives
    // "Name[Password(...),Rights[File[...],...]]".
    QString out = QString::fromUtf8(node->Text());
    if (!node->HasChildren())
        return out;
    QStringList children;
    for (int i = 0; i < node->Count(); ++i)
        children.append(compact(node->Item(i)));
    return out + u'[' + children.join(u',') + u']';
}

// Only level-0 nodes are users; compact pulls in their subtrees, so each entry is one whole user,
// in template order.
QStringList users(const TgkSecurityTemplate &t)
{
    QStringList out;
    for (int i = 0; i < t.Count(); ++i) {
        if (t.Item(i)->Level() == 0)
            out.append(compact(t.Item(i)));
    }
    return out;
}

// Sets the user's leaf of that ID granted or revoked, as the privileges editor does.
void setGrant(TgkSecurityTemplate &t, const std::string &user, std::int32_t id, bool granted)
{
    // Fails the test through QVERIFY when the user is missing; the helper returns, but the calling
    // test carries on.
    const TTreeNode *userNode = t.GetUserNodeByUserName(user);
    QVERIFY(userNode);
    // Nodes after the user with level above 0 belong to that user's subtree; the next level-0 node
    // is the next user, which ends the scan.
    const int first = userNode->AbsoluteIndex();
    for (int i = first + 1; i < t.Count() && t.Item(i)->Level() > 0; ++i) {
        TTreeNode *node = t.Item(i);
        // Category nodes have children and are skipped, so only the first right leaf carrying id
        // is changed.
        if (node->HasChildren() || node->Record().SecurityId != id)
            continue;
        node->SetGranted(granted);
        // The text is rebuilt from the record caption so that compact shows the new state, for
        // example "Copy (Yes)".
        node->SetText(std::string(node->Record().Caption.View()) + (granted ? " (Yes)" : " (No)"));
        return;
    }
    // Reached only when the user has no leaf with that id.
    QFAIL("no such leaf");
}

// Trees with nothing filtered out; matched against init's grants, &New, &Open, Copy and Exit carry
// IDs 1 to 4, so Boss (1 to 3) shows Exit (No) and Power (1 and 3) shows &Open (No).
const QString FullSupervisor =
    u"Supervisor[Password(********),Rights[File[&New (Yes),&Open (Yes)],Edit[Copy (Yes)],Exit (Yes)]]"_qs;
const QString FullBoss = u"Boss[Password(********),Rights[File[&New (Yes),&Open (Yes)],Edit[Copy (Yes)],Exit (No)]]"_qs;
const QString FullPower = u"Power[Password(********),Rights[File[&New (Yes),&Open (No)],Edit[Copy (Yes)],Exit (No)]]"_qs;
const QString FullPat = u"Pat[Password(********),Rights[File[&New (No),&Open (No)],Edit[Copy (No)],Exit (No)]]"_qs;
const QString FullAnn = u"Ann[Password(********),Rights[File[&New (No),&Open (Yes)],Edit[Copy (No)],Exit (No)]]"_qs;

} // namespace

class TestCopyUserTemplate : public QObject
{
    Q_OBJECT

private slots:
    // Supervisor holds everything; Boss (supervisors) 1 to 3; the power users Power 1 and
    // 3, Pat nothing; Ann (users) 2.
    void init()
    {
        // Supervisor comes through the addUser fixture with an empty password; the others go
        // straight through AddUserToUserTemplate, and only Ann gets a verifier for a real
        // password.
        m_env = std::make_unique<StoreEnvironment>();
        m_security = makeSecurity(*m_env, {});
        TgkSecurityTemplate &t = m_security->UserTemplate();
        addUser(*m_security, "Supervisor", "", pgSupervisor);
        t.AddUserToUserTemplate(m_security->SecurityTemplate(), "Boss", "", false, pgSupervisors);
        t.AddUserToUserTemplate(m_security->SecurityTemplate(), "Power", "", false, pgPowerUsers);
        t.AddUserToUserTemplate(m_security->SecurityTemplate(), "Pat", "", false, pgPowerUsers);
        t.AddUserToUserTemplate(m_security->SecurityTemplate(), "Ann", TgkPasswordVerifier::Make("ann"), false,
                                pgUsers);
        for (std::int32_t id : {1, 2, 3})
            setGrant(t, "Boss", id, true);
        setGrant(t, "Power", 1, true);
        setGrant(t, "Power", 3, true);
        setGrant(t, "Ann", 2, true);
    }

    void cleanup()
    {
        // The security goes before the environment it was made from; a dialog left open would then
        // fail the top-level check.
        m_security.reset();
        m_env.reset();
        QVERIFY(QApplication::topLevelWidgets().isEmpty());
    }

    void copiesWhatTheEditingUserMaySee_data()
    {
        QTest::addColumn<QString>("editor");
        QTest::addColumn<bool>("checkedOnly");
        QTest::addColumn<QStringList>("expected");
        const QStringList everybody{FullSupervisor, FullBoss, FullPower, FullPat, FullAnn};
        // The built-in supervisor holds every right, so checked-only removes nothing and both rows
        // copy everybody.
        QTest::newRow("built-in supervisor") << u"Supervisor"_qs << false << everybody;
        QTest::newRow("built-in supervisor, checked only") << u"Supervisor"_qs << true << everybody;
        // A supervisor sees himself and the groups below but not the built-in supervisor.
        QTest::newRow("supervisor") << u"Boss"_qs << false << QStringList{FullBoss, FullPower, FullPat, FullAnn};
        // Boss lacks right 4, so with checked-only the Exit leaf goes from every copied user, not
        // only from his own tree.
        QTest::newRow("supervisor, checked only")
            << u"Boss"_qs << true
            << QStringList{u"Boss[Password(********),Rights[File[&New (Yes),&Open (Yes)],Edit[Copy (Yes)]]]"_qs,
                           u"Power[Password(********),Rights[File[&New (Yes),&Open (No)],Edit[Copy (Yes)]]]"_qs,
                           u"Pat[Password(********),Rights[File[&New (No),&Open (No)],Edit[Copy (No)]]]"_qs,
                           u"Ann[Password(********),Rights[File[&New (No),&Open (Yes)],Edit[Copy (No)]]]"_qs};
        // A power user sees himself and plain users; the other power user, Pat, is left out.
        QTest::newRow("power user") << u"Power"_qs << false << QStringList{FullPower, FullAnn};
        // Power holds 1 and 3, so &Open and Exit go and File keeps only &New.
        QTest::newRow("power user, checked only")
            << u"Power"_qs << true
            << QStringList{u"Power[Password(********),Rights[File[&New (Yes)],Edit[Copy (Yes)]]]"_qs,
                           u"Ann[Password(********),Rights[File[&New (No)],Edit[Copy (No)]]]"_qs};
        QTest::newRow("user") << u"Ann"_qs << false << QStringList{FullAnn};
        // Ann holds only 2: File keeps &Open, Edit loses its one leaf and the now empty Edit
        // category goes too.
        QTest::newRow("user, checked only: empty categories go")
            << u"Ann"_qs << true << QStringList{u"Ann[Password(********),Rights[File[&Open (Yes)]]]"_qs};
    }

    void copiesWhatTheEditingUserMaySee()
    {
        QFETCH(QString, editor);
        QFETCH(bool, checkedOnly);
        QFETCH(QStringList, expected);
        const TgkSecurityTemplate &source = m_security->UserTemplate();
        // CopyUserTemplate needs only the editing user's name and group here; the dialog is never
        // shown.
        TdlgPassword dialog;
        dialog.edtUserName->setText(editor);
        dialog.SetUserPredefinedGroup(source.GetNodeTypePredefinedGroup(source.GetUserNodeByUserName(editor.toStdString())));
        TgkSecurityTemplate dest;
        dialog.CopyUserTemplate(source, dest, editor, checkedOnly);
        QCOMPARE(users(dest), expected);
        // Copied nodes carry the whole record and the images.
        const TTreeNode *ann = dest.GetUserNodeByUserName("Ann");
        const TTreeNode *original = source.GetUserNodeByUserName("Ann");
        // Records are compared whole, beyond the text compact shows, including the first child
        // that holds the password.
        QCOMPARE(ann->getFirstChild()->Record(), original->getFirstChild()->Record());
        QCOMPARE(ann->Record(), original->Record());
        QCOMPARE(ann->ImageIndex(), original->ImageIndex());
    }

    // The way back from the editor: removed users go, new users come, and the password
    // and visible rights of the users the editor could see are taken over.
    void copyBackTakesOverTheEditorsChanges()
    {
        TgkSecurityTemplate &real = m_security->UserTemplate();
        // Bob is a plain user that Power can see, so he lands in the editor copy and can be
        // deleted there.
        real.AddUserToUserTemplate(m_security->SecurityTemplate(), "Bob", "", false, pgUsers);
        TdlgPassword dialog;
        dialog.edtUserName->setText(u"Power"_qs);
        dialog.SetUserPredefinedGroup(pgPowerUsers);
        QStringList removed;
        // The dialog reads this list when copying back; removed must live until then, which it
        // does as a local of this test.
        dialog.SetRemovedUsers(&removed);
        TgkSecurityTemplate editor;
        // With checked-only, the editor copy holds Power, Ann and Bob, with only rights 1 and 3.
        dialog.CopyUserTemplate(real, editor, u"Power"_qs, true);

        // What the editing power user does in the editor.
        setGrant(editor, "Ann", 1, true);
        const std::string newPassword = TgkPasswordVerifier::Make("new");
        // The password node's caption holds the verifier, so this changes Ann's password in the
        // editor copy.
        editor.GetUserNodeByUserName("Ann")->getFirstChild()->SetCaptionBytes(newPassword);
        editor.DeleteNode(editor.GetUserNodeByUserName("Bob"));
        // Deleting the node alone is not enough: the way back takes removals from this list.
        removed.append(u"Bob"_qs);
        editor.AddUserToUserTemplate(m_security->SecurityTemplate(), "Newbie", "", false, pgUsers);

        // Copying back, Ann's Exit (No), hidden from Power, comes from the real template, while
        // &New (Yes) comes from the editor; Newbie arrives with only the File and Edit rights the
        // editor had.
        dialog.CopyUserTemplate(editor, real, u"Power"_qs, true);
        QCOMPARE(users(real),
                 (QStringList{FullSupervisor, FullBoss, FullPower, FullPat,
                              u"Ann[Password(********),Rights[File[&New (Yes),&Open (Yes)],Edit[Copy (No)],Exit (No)]]"_qs,
                              u"Newbie[Password(********),Rights[File[&New (No)],Edit[Copy (No)]]]"_qs}));
        QCOMPARE(real.GetUserPassword("Ann"), newPassword);
        QVERIFY(real.CheckIdForUserNode(real.GetUserNodeByUserName("Ann"), 1));
        QCOMPARE(real.GetNodeTypePredefinedGroup(real.GetUserNodeByUserName("Ann")), pgUsers);
    }

private:
    // Declared before m_security, which is made from it; cleanup resets them in the reverse order.
    std::unique_ptr<StoreEnvironment> m_env;
    std::unique_ptr<TgkSecurity> m_security;
};

QTEST_MAIN(TestCopyUserTemplate)
#include "tst_copyusertemplate.moc"
