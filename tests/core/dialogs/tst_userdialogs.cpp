// The two small dialogs of the privileges editor: the new user's name and group, and the
// change of a password.
#include <Wardwright/button.h>
#include <Wardwright/checkbox.h>
#include <Wardwright/edit.h>
#include <Wardwright/gkCript.h>
#include <Wardwright/gkDlgSecurity.h>
#include <Wardwright/gkNewUserDlg.h>
#include <Wardwright/gkPasswordVerifier.h>
#include <Wardwright/gkUserPasswordDlg.h>
#include <Wardwright/label.h>
#include <Wardwright/radiogroup.h>
#include "scriptedresponder.h"
#include "securityfixtures.h"
#include "templatefixtures.h"

#include <QApplication>
#include <QStyle>

using namespace Fixtures;

namespace {

// The only prompt text changePassword expects when the dialog refuses what was typed.
const QString InvalidPassword = u"Invalid current or new password. Please retype."_qs;

// The named widgets in the order the Tab key visits them, from first on.
QStringList tabOrder(QWidget *first)
{
    QStringList names;
    QWidget *widget = first;
    // The focus chain is circular, so the walk ends after one lap; do/while examines first before
    // the loop's stop check.
    do {
        const Component *component = Component::of(widget);
        // Only widgets with a Component, a non-empty name and a Tab focus policy count; visibility
        // is not checked, so hidden widgets are listed too.
        if (component && !component->name().isEmpty() && (widget->focusPolicy() & Qt::TabFocus))
            names.append(component->name());
        widget = widget->nextInFocusChain();
    } while (widget != first);
    return names;
}

} // namespace

// init builds a security template and a privileges editor whose working copy already holds "Zoë".
// The dialogs are made with that editor as owner, which is where the new-user dialog finds the
// existing names.
class TestUserDialogs : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        TgkPasswordVerifier::SetDefaultCost({1, 8});
        buildSecurityTemplate(m_securityTemplate);
        m_editor = std::make_unique<TfrmSecurity>();
        // This user is what newUserOkNeedsAFreeName compares the typed names against.
        m_editor->WorkingCopy().AddUserToUserTemplate(m_securityTemplate, "Zoë", "", true, pgUsers);
    }

    void cleanup()
    {
        // The editor is released before the template is cleared; afterwards no top-level widget
        // may remain.
        m_editor.reset();
        m_securityTemplate.Clear();
        QVERIFY(QApplication::topLevelWidgets().isEmpty());
    }

    void newUserDialogIsLaidOutAsDesigned()
    {
        TdlgNewUser d(m_editor.get());
        QCOMPARE(d.owner(), m_editor.get());
        QCOMPARE(d.caption(), u"New User"_qs);
        QCOMPARE(d.borderStyle(), Form::BorderStyle::Dialog);
        QCOMPARE(d.position(), Form::Position::ScreenCenter);
        QCOMPARE(QSize(d.clientWidth(), d.clientHeight()), QSize(341, 120));
        QCOMPARE(d.lblNewUserName->text(), u"User Name"_qs);
        QCOMPARE(d.lblNewUserName->focusControl(), d.edtNewUserName);
        QCOMPARE(d.rgUserPredefinedGroup->title(), u"User Type"_qs);
        QCOMPARE(d.rgUserPredefinedGroup->items(), (QStringList{u"User"_qs, u"Power User"_qs, u"Supervisor"_qs}));
        QCOMPARE(d.rgUserPredefinedGroup->itemIndex(), 0);
        QCOMPARE(d.rgUserPredefinedGroup->anchors(), Placement::Left | Placement::Top | Placement::Bottom);
        QCOMPARE(d.OKBtn->action(), d.actOK);
        QCOMPARE(d.OKBtn->text(), u"OK"_qs);
        QVERIFY(d.OKBtn->isDefault());
        QCOMPARE(d.OKBtn->modalResult(), ModalResult::Ok);
        QCOMPARE(d.CancelBtn->text(), u"Cancel"_qs);
        QVERIFY(d.CancelBtn->isCancel());
        QCOMPARE(d.CancelBtn->modalResult(), ModalResult::Cancel);
        QCOMPARE(d.activeControl(), d.edtNewUserName);
        // Only the first three names are compared, because after CancelBtn the chain goes on into
        // the radio group.
        QCOMPARE(tabOrder(d.edtNewUserName).mid(0, 3),
                 (QStringList{u"edtNewUserName"_qs, u"OKBtn"_qs, u"CancelBtn"_qs}));
        // Non-tabbable widgets are skipped; the first Tab stop after Cancel must be a child of the
        // radio group.
        QWidget *afterCancel = d.CancelBtn->nextInFocusChain();
        while (!(afterCancel->focusPolicy() & Qt::TabFocus))
            afterCancel = afterCancel->nextInFocusChain();
        QCOMPARE(afterCancel->parentWidget(), d.rgUserPredefinedGroup);
    }

    void newUserOkNeedsAFreeName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("empty") << QString() << false;
        // The name compare is case sensitive: "Zoë" blocks OK, while "zoë" is taken as a free
        // name.
        QTest::newRow("a user shown") << u"Zoë"_qs << false;
        QTest::newRow("a shown user in another letter case") << u"zoë"_qs << true;
        QTest::newRow("a new name") << u"Ann"_qs << true;
    }

    void newUserOkNeedsAFreeName()
    {
        QFETCH(QString, name);
        QFETCH(bool, enabled);
        TdlgNewUser d(m_editor.get());
        d.edtNewUserName->setText(name);
        QCOMPARE(d.OKBtn->isEnabled(), enabled);
    }

    // One rule for user names, judged alike by the model, the users API and the editor's
    // new-user dialog: what one takes, all take; what one refuses, all refuse with the
    // same reason.
    void userNamesAreJudgedAlikeEverywhere_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("valid");
        QTest::newRow("plain") << u"Ann"_qs << true;
        QTest::newRow("blank and no-break space inside") << u"Ann Lee\u00A0Jr"_qs << true;
        QTest::newRow("accents, CJK and an emoji") << u"Zoë 李 \U0001F600"_qs << true;
        // The limit counts UTF-8 bytes, not characters. 256 'a' and 128 'ë' (two bytes each) are
        // both 256 bytes and pass, while 255 'a' plus one 'ë' is 257 bytes and fails.
        QTest::newRow("256 bytes") << QString(256, u'a') << true;
        QTest::newRow("256 bytes of two-byte letters") << QString(128, u'ë') << true;
        QTest::newRow("257 bytes") << QString(257, u'a') << false;
        QTest::newRow("a letter cut by the limit") << QString(255, u'a') + u'ë' << false;
        QTest::newRow("a megabyte") << QString(1 << 20, u'a') << false;
        // From here on, control, format and invisible characters are refused anywhere in a name,
        // and also when they make up the whole name.
        QTest::newRow("tab") << u"Ann\tLee"_qs << false;
        QTest::newRow("line feed") << u"Ann\nLee"_qs << false;
        QTest::newRow("carriage return") << u"Ann\r"_qs << false;
        QTest::newRow("NUL") << QString(u"Ann\0"_qs) << false;
        QTest::newRow("DEL") << u"Ann\x7f"_qs << false;
        QTest::newRow("C1 next line") << u"Ann\u0085Lee"_qs << false;
        QTest::newRow("C1 last") << u"Ann\u009F"_qs << false;
        QTest::newRow("zero width space behind") << u"Supervisor\u200B"_qs << false;
        QTest::newRow("zero width joiner inside") << u"An\u200Dn"_qs << false;
        QTest::newRow("right-to-left override") << u"\u202EnnA"_qs << false;
        QTest::newRow("byte order mark") << u"\uFEFFAnn"_qs << false;
        QTest::newRow("soft hyphen") << u"An\u00ADn"_qs << false;
        QTest::newRow("tag character") << u"Ann\U000E0041"_qs << false;
        QTest::newRow("line separator") << u"Ann\u2028Lee"_qs << false;
        QTest::newRow("paragraph separator") << u"Ann\u2029"_qs << false;
        QTest::newRow("combining grapheme joiner") << u"Ann\u034F"_qs << false;
        QTest::newRow("variation selector") << u"Ann\uFE0F"_qs << false;
        QTest::newRow("Hangul filler only") << u"\u3164"_qs << false;
        QTest::newRow("invisible only") << u"\u200B\u200B"_qs << false;
        // Blanks at either end are refused, including no-break and wide spaces, though blanks
        // inside are taken, as the second row shows.
        QTest::newRow("leading blank") << u" Ann"_qs << false;
        QTest::newRow("trailing blank") << u"Ann "_qs << false;
        QTest::newRow("leading no-break space") << u"\u00A0Ann"_qs << false;
        QTest::newRow("trailing no-break space") << u"Supervisor\u00A0"_qs << false;
        QTest::newRow("trailing narrow no-break space") << u"Ann\u202F"_qs << false;
        QTest::newRow("leading ideographic space") << u"\u3000Ann"_qs << false;
        QTest::newRow("trailing em space") << u"Ann\u2003"_qs << false;
        QTest::newRow("braille blank only") << u"\u2800"_qs << false;
        QTest::newRow("blanks only") << u"\u00A0 \u3000"_qs << false;
    }

    void userNamesAreJudgedAlikeEverywhere()
    {
        QFETCH(QString, name);
        QFETCH(bool, valid);
        // The refusal text the template publishes: the API's exception must end with it, and the
        // dialog's prompt must equal it.
        const QString refusal = QString::fromUtf8(TgkSecurityTemplate::InvalidUserName);
        QCOMPARE(TgkSecurityTemplate::IsValidUserName(name.toStdString()), valid);

        // A fresh environment and a started component for each row, so a name added in one row
        // cannot clash with another.
        StoreEnvironment env;
        auto security = makeSecurity(env, {});
        security->Start();
        try {
            security->addUser(name, pgUsers);
            QVERIFY(valid);
        } catch (const Exception &e) {
            QVERIFY2(!valid, e.what());
            QVERIFY(QString::fromUtf8(e.what()).endsWith(refusal));
        }
        // Whether addUser returned or threw, the name is in users() exactly when it is valid.
        QCOMPARE(security->users().contains(name), valid);

        TdlgNewUser d(m_editor.get());
        ScriptedResponder responder;
        // The script runs while the dialog is modal. It sets the name and clicks OK; if the form
        // is still open, focus must be back in the name box, and Cancel then closes it.
        responder.drive([&](Form &form) {
            d.edtNewUserName->setText(name);
            ScriptedResponder::click(form, u"OKBtn"_qs);
            if (form.modalResult() == ModalResult::None) {
                QCOMPARE(d.focusWidget(), d.edtNewUserName);
                ScriptedResponder::click(form, u"CancelBtn"_qs);
            }
        });
        // An invalid name raises a prompt, so the responder is given an OK answer for it in
        // advance.
        if (!valid)
            responder.answer(ModalResult::Ok);
        // A valid name closes the dialog through OK, and an invalid one through the scripted
        // Cancel.
        QCOMPARE(d.showModal(), valid ? ModalResult::Ok : ModalResult::Cancel);
        // No prompt is shown for a valid name; exactly one prompt with the refusal text is shown
        // for an invalid one.
        QCOMPARE(responder.promptTexts(), valid ? QStringList() : QStringList{refusal});
    }

    void passwordDialogIsLaidOutAsDesigned()
    {
        TdlgUserPassword d;
        QCOMPARE(d.caption(), u"Change Password"_qs);
        QCOMPARE(d.borderStyle(), Form::BorderStyle::Dialog);
        QCOMPARE(d.position(), Form::Position::ScreenCenter);
        QCOMPARE(QSize(d.clientWidth(), d.clientHeight()), QSize(339, 138));
        QCOMPARE(d.Label1->text(), u"Current password"_qs);
        QCOMPARE(d.Label2->text(), u"New password"_qs);
        QCOMPARE(d.Label3->text(), u"Retype new password"_qs);
        // Each box shows "*" for a character and has room for a password of 20 characters.
        const QString twenty(20, u'p');
        for (Edit *box : {d.edtCurrentPassword, d.edtNewPassword, d.edtNewPasswordRetype}) {
            // Every box accepts at most 40 characters.
            QCOMPARE(box->maxLength(), 40);
            box->setText(twenty);
            QCOMPARE(box->displayText(), QString(20, u'*'));
            // The text runs between the frames, with a margin of 2 on each side.
            const int room = box->width() - 2 * box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, box) - 4;
            // The box's name goes into the failure message to tell which of the three failed.
            QVERIFY2(box->fontMetrics().horizontalAdvance(box->displayText()) <= room, qPrintable(box->name()));
            QVERIFY(d.rect().contains(box->geometry()));
        }
        QVERIFY(d.rect().contains(d.CancelBtn->geometry()));
        QCOMPARE(d.OKBtn->action(), d.actOK);
        QVERIFY(d.OKBtn->isDefault());
        QVERIFY(d.CancelBtn->isCancel());
        // "Change at next logon" stays hidden unless the privileges editor shows it.
        QVERIFY(d.chkMustChange->isHidden());
        // Its geometry is checked while it is hidden, so that once shown it lies inside the dialog
        // and clear of OK.
        QVERIFY(d.rect().contains(d.chkMustChange->geometry()));
        QVERIFY(!d.chkMustChange->geometry().intersects(d.OKBtn->geometry()));
        // tabOrder ignores visibility, so the hidden chkMustChange still takes its place between
        // the retype box and OK.
        QCOMPARE(tabOrder(d.edtCurrentPassword).mid(0, 6),
                 (QStringList{u"edtCurrentPassword"_qs, u"edtNewPassword"_qs, u"edtNewPasswordRetype"_qs,
                              u"chkMustChange"_qs, u"OKBtn"_qs, u"CancelBtn"_qs}));
    }

    void changePassword_data()
    {
        QTest::addColumn<std::string>("stored"); // the password node's caption
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("typedNew");
        QTest::addColumn<QString>("retyped");
        QTest::addColumn<bool>("accepted");
        // One verifier of "old" is used by several rows; TCripter::Cript gives the legacy
        // scrambled form, which must match as well.
        const std::string verifier = TgkPasswordVerifier::Make("old");
        const QString forty(40, u'x');
        QTest::newRow("right current, equal new") << verifier << u"old"_qs << u"new"_qs << u"new"_qs << true;
        // The current password is compared case-sensitively, so "olD" does not match "old".
        QTest::newRow("wrong current") << verifier << u"olD"_qs << u"new"_qs << u"new"_qs << false;
        QTest::newRow("right current, different new") << verifier << u"old"_qs << u"new"_qs << u"neW"_qs << false;
        // An empty stored value means no password is set: only an empty current password matches
        // it.
        QTest::newRow("empty password, empty current") << std::string() << QString() << u"new"_qs << u"new"_qs << true;
        QTest::newRow("empty password, current typed") << std::string() << u"x"_qs << u"new"_qs << u"new"_qs << false;
        // An empty new password is accepted as long as both new boxes agree.
        QTest::newRow("new password empty") << verifier << u"old"_qs << QString() << QString() << true;
        QTest::newRow("legacy scrambled current") << TCripter::Cript("old") << u"old"_qs << u"new"_qs << u"new"_qs
                                                  << true;
        QTest::newRow("legacy scrambled, wrong") << TCripter::Cript("old") << u"new"_qs << u"new"_qs << u"new"_qs
                                                 << false;
        // 40 characters, the boxes' maximum, passes with a verifier made from the same text.
        QTest::newRow("40 characters") << TgkPasswordVerifier::Make(forty.toStdString()) << forty << forty << forty
                                       << true;
    }

    void changePassword()
    {
        QFETCH(std::string, stored);
        QFETCH(QString, current);
        QFETCH(QString, typedNew);
        QFETCH(QString, retyped);
        QFETCH(bool, accepted);
        TdlgUserPassword d;
        // The stored value is given before the dialog is shown, and the typed current password is
        // checked against it.
        d.SetCurrentPassword(stored);
        ScriptedResponder responder;
        responder.drive([&](Form &form) {
            ScriptedResponder::type(form, u"edtCurrentPassword"_qs, current);
            ScriptedResponder::type(form, u"edtNewPassword"_qs, typedNew);
            ScriptedResponder::type(form, u"edtNewPasswordRetype"_qs, retyped);
            // Focus is put on OK first, so the later focus check proves that a refusal moved focus
            // back to the current-password box.
            d.OKBtn->setFocus();
            ScriptedResponder::click(form, u"OKBtn"_qs);
            // On acceptance the click closes the dialog with Ok and the script has nothing more to
            // do.
            if (accepted)
                return;
            QCOMPARE(form.modalResult(), ModalResult::None);
            QCOMPARE(d.focusWidget(), d.edtCurrentPassword);
            QCOMPARE(d.edtNewPassword->text(), typedNew); // the boxes keep their text
            ScriptedResponder::click(form, u"CancelBtn"_qs);
        });
        // A refusal raises the InvalidPassword prompt, answered here with OK in advance.
        if (!accepted)
            responder.answer(ModalResult::Ok);
        QCOMPARE(d.showModal(), accepted ? ModalResult::Ok : ModalResult::Cancel);
        QCOMPARE(responder.promptTexts(), accepted ? QStringList() : QStringList{InvalidPassword});
    }

    void passwordBoxesTakeNoFortyFirstCharacter()
    {
        TdlgUserPassword d;
        // The dialog is shown and the box focused so that the synthesized key clicks reach it.
        d.show();
        d.edtNewPassword->setFocus();
        // 41 characters are typed; maxLength keeps the first 40 and drops the last.
        QTest::keyClicks(d.edtNewPassword, QString(41, u'y'));
        QCOMPARE(d.edtNewPassword->text(), QString(40, u'y'));
    }

private:
    TgkSecurityTemplate m_securityTemplate;
    // Owns the privileges editor; cleanup releases it before clearing m_securityTemplate.
    std::unique_ptr<TfrmSecurity> m_editor;
};

QTEST_MAIN(TestUserDialogs)
#include "tst_userdialogs.moc"
