/*
 * Tests the dialog service along two paths. On the default path, a real QMessageBox is answered by
 * a queued lambda that runs inside the box's nested event loop. On the scripted path, a
 * ScriptedResponder becomes the current service for as long as it exists. While installed, it
 * records each prompt, form and file choice, and hands out queued answers in order. OpenDialog is
 * checked both for routing its file choice through the service and for turning its filter string
 * into Qt name filters.
 */
#include <Wardwright/dialogservice.h>
#include <Wardwright/form.h>
#include <Wardwright/opendialog.h>
#include "scriptedresponder.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

using namespace Wardwright;

using Kind = DialogService::Kind;
using Button = DialogService::Button;
using Buttons = DialogService::Buttons;
using Shown = ScriptedResponder::Shown;

class TestDialogService : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The plain-kind rows below expect this display name, "Demo", as the message box title.
    void initTestCase() { QGuiApplication::setApplicationDisplayName(u"Demo"_qs); }

    // Every test must close or destroy whatever windows it opened, because any leftover top-level
    // widget fails here.
    void cleanup() { QVERIFY(QApplication::topLevelWidgets().isEmpty()); }

    // Each row gives the kind, the buttons offered, the button the lambda clicks, the expected
    // result, the title and the icon. The last row offers an empty Buttons set and still expects
    // an Ok button to click and an Ok result.
    void defaultServiceShowsAMessageBox_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<Buttons>("buttons");
        QTest::addColumn<QMessageBox::StandardButton>("click");
        QTest::addColumn<ModalResult>("result");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QMessageBox::Icon>("icon");
        QTest::newRow("plain message") << Kind::Plain << Buttons(Button::Ok) << QMessageBox::Ok << ModalResult::Ok
                                       << u"Demo"_qs << QMessageBox::NoIcon;
        QTest::newRow("warning answered No") << Kind::Warning << (Button::Yes | Button::No) << QMessageBox::No
                                             << ModalResult::No << u"Warning"_qs << QMessageBox::Warning;
        QTest::newRow("confirmation answered Yes") << Kind::Confirmation << (Button::Yes | Button::No)
                                                   << QMessageBox::Yes << ModalResult::Yes << u"Confirm"_qs
                                                   << QMessageBox::Question;
        QTest::newRow("error cancelled") << Kind::Error << (Button::Ok | Button::Cancel) << QMessageBox::Cancel
                                         << ModalResult::Cancel << u"Error"_qs << QMessageBox::Critical;
        QTest::newRow("retry") << Kind::Information << (Button::Abort | Button::Retry | Button::Ignore)
                               << QMessageBox::Retry << ModalResult::Retry << u"Information"_qs
                               << QMessageBox::Information;
        QTest::newRow("no buttons gives OK") << Kind::Plain << Buttons() << QMessageBox::Ok << ModalResult::Ok
                                             << u"Demo"_qs << QMessageBox::NoIcon;
    }

    void defaultServiceShowsAMessageBox()
    {
        QFETCH(Kind, kind);
        QFETCH(Buttons, buttons);
        QFETCH(QMessageBox::StandardButton, click);
        QFETCH(ModalResult, result);
        QFETCH(QString, title);
        QFETCH(QMessageBox::Icon, icon);

        QMessageBox *seen = nullptr;
        QString seenTitle;
        QString seenText;
        QMessageBox::Icon seenIcon = QMessageBox::NoIcon;
        Qt::TextFormat seenFormat = Qt::AutoText;
        // The lambda is queued so that it runs only after ask() has entered the box's modal loop,
        // when activeModalWidget() is the box. If no QMessageBox is active, seen stays null and
        // the QVERIFY below fails.
        QMetaObject::invokeMethod(
            this,
            [&] {
                seen = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
                if (!seen)
                    return;
                seenTitle = seen->windowTitle();
                seenText = seen->text();
                seenIcon = seen->icon();
                seenFormat = seen->textFormat();
                // The clicked button must be one of those offered, because button() on an absent
                // button gives no widget to click. The click ends the modal loop, and ask()
                // returns the ModalResult matching that button.
                seen->button(click)->click();
            },
            Qt::QueuedConnection);
        QCOMPARE(DialogService::ask(u"<b>Sure?</b>"_qs, kind, buttons), result);
        QVERIFY(seen);
        QCOMPARE(seenTitle, title);
        QCOMPARE(seenText, u"<b>Sure?</b>"_qs);
        // The markup must be shown as plain text. The text therefore compares equal character for
        // character, and the format is PlainText rather than rendered bold.
        QCOMPARE(seenFormat, Qt::PlainText);
        QCOMPARE(seenIcon, icon);
    }

    // Answers are used in the order they were queued: showMessage takes Ok and the following ask
    // takes No.
    void responderRecordsPromptsAndAnswersThemInOrder()
    {
        ScriptedResponder responder;
        responder.answer(ModalResult::Ok);
        responder.answer(ModalResult::No);
        DialogService::showMessage(u"Insuficient rigths."_qs);
        QCOMPARE(DialogService::ask(u"Log out?"_qs, Kind::Warning, Button::Yes | Button::No), ModalResult::No);

        QCOMPARE(responder.promptTexts(), (QStringList{u"Insuficient rigths."_qs, u"Log out?"_qs}));
        const Shown &question = responder.shown().at(1);
        QCOMPARE(question.kind, Kind::Warning);
        QCOMPARE(question.buttons, Button::Yes | Button::No);
        // A message shown by showMessage is recorded as offering only an Ok button.
        QCOMPARE(responder.shown().at(0).buttons, Buttons(Button::Ok));
    }

    // The form is answered by the responder rather than shown on screen, and it must end up
    // hidden.
    void responderAnswersAFormWithAResult()
    {
        ScriptedResponder responder;
        Form form;
        form.setName(u"dlgAbout"_qs);
        form.setCaption(u"About"_qs);
        responder.answer(ModalResult::Ok);
        QCOMPARE(form.showModal(), ModalResult::Ok);
        // A form entry records the caption as its text and the form's name as its name.
        QCOMPARE(responder.shown().at(0).what, Shown::What::Form);
        QCOMPARE(responder.shown().at(0).text, u"About"_qs);
        QCOMPARE(responder.shown().at(0).name, u"dlgAbout"_qs);
        QVERIFY(!form.isVisible());
    }

    // Each QEXPECT_FAIL with Continue turns the next failure into an expected one and lets the
    // test run on. The form is declared before the responder, so it is destroyed after it.
    void responderFailsTheTestOnWhatItWasNotScriptedFor()
    {
        Form form;
        {
            ScriptedResponder responder;
            QEXPECT_FAIL("", "a prompt without an answer fails the test", Continue);
            QCOMPARE(DialogService::ask(u"Unexpected"_qs, Kind::Plain, Button::Ok), ModalResult::Cancel);

            responder.chooseFile(u"/tmp/a.txt"_qs);
            QEXPECT_FAIL("", "a file choice is no answer to a prompt", Continue);
            QCOMPARE(DialogService::ask(u"Unexpected"_qs, Kind::Plain, Button::Ok), ModalResult::Cancel);
            OpenDialog dialog;
            // A queued file choice is not used up by a prompt, so the next OpenDialog still gets
            // it and execute() succeeds.
            QVERIFY(dialog.execute());

            // A step that leaves the form open is expected to fail, and the form must still stop
            // being modal afterwards.
            responder.drive([](Form &) {});
            QEXPECT_FAIL("", "a form still open after its step fails the test", Continue);
            QCOMPARE(form.showModal(), ModalResult::Cancel);
            QVERIFY(!form.isShownModally());

            responder.answer(ModalResult::Ok);
            // The Ok answer is never used; the expected failure is reported when the responder is
            // destroyed at the closing brace.
            QEXPECT_FAIL("", "an answer left unused fails the test", Continue);
        }
    }

    // Responders nest: the innermost one is current, and destroying each one restores the service
    // that was current before it.
    void responderReplacesTheServiceWhileItLives()
    {
        DialogService &before = DialogService::current();
        {
            ScriptedResponder outer;
            {
                ScriptedResponder inner;
                QCOMPARE(&DialogService::current(), &inner);
            }
            QCOMPARE(&DialogService::current(), &outer);
        }
        QCOMPARE(&DialogService::current(), &before);
    }

    // The first execute() uses the file choice and returns true. The second gets Cancel, returns
    // false and leaves the earlier fileName in place.
    void openDialogChoosesThroughTheService()
    {
        ScriptedResponder responder;
        OpenDialog dialog;
        dialog.setName(u"OpenDialog"_qs);
        dialog.setFilter(u"All files (*.*)|*.*"_qs);
        responder.chooseFile(u"/tmp/readme.txt"_qs);
        responder.answer(ModalResult::Cancel);

        QVERIFY(dialog.execute());
        QCOMPARE(dialog.fileName(), u"/tmp/readme.txt"_qs);
        QVERIFY(!dialog.execute());
        QCOMPARE(dialog.fileName(), u"/tmp/readme.txt"_qs);
        QCOMPARE(responder.shown().at(0).what, Shown::What::OpenFile);
        QCOMPARE(responder.shown().at(0).text, u"All files (*.*)|*.*"_qs);
    }

    // A filter is a series of description|patterns pairs. Semicolons between patterns become
    // spaces, for example "Texts|*.txt;*.text" becomes "Texts (*.txt *.text)". A trailing
    // description with no patterns is dropped. A description that already contains parentheses
    // still gets its patterns appended.
    void openDialogFilterInQtForm_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("nameFilters");
        QTest::newRow("empty") << QString() << QStringList();
        QTest::newRow("one pair") << u"All files (*.*)|*.*"_qs << QStringList{u"All files (*.*) (*.*)"_qs};
        QTest::newRow("several patterns")
            << u"Texts|*.txt;*.text|All|*"_qs << QStringList{u"Texts (*.txt *.text)"_qs, u"All (*)"_qs};
        QTest::newRow("description without patterns") << u"Texts|*.txt|Dangling"_qs << QStringList{u"Texts (*.txt)"_qs};
    }

    void openDialogFilterInQtForm()
    {
        QFETCH(QString, filter);
        QFETCH(QStringList, nameFilters);
        OpenDialog dialog;
        dialog.setFilter(filter);
        QCOMPARE(dialog.nameFilters(), nameFilters);
    }
};

QTEST_MAIN(TestDialogService)
#include "tst_dialogservice.moc"
