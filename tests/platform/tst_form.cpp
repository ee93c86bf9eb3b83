/*
 * Tests how a Form behaves when shown modally and how it is laid out. The modal result is examined
 * as it changes inside the modal loop, as well as after clicks, window closing and Return/Escape
 * presses. The local Dialog pairs a default OK button with a cancel button. Its OK handler can
 * veto closing directly, or after asking a question. Most modal tests run under a
 * ScriptedResponder drive step. One test uses ModalSteps to go through the real nested loops of
 * the form and the message box. The remaining tests check anchors and alignment, the fixed dialog
 * border with screen centring, and ownership on destruction.
 */
#include <Wardwright/button.h>
#include <Wardwright/dialogservice.h>
#include <Wardwright/form.h>
#include <Wardwright/label.h>
#include <Wardwright/opendialog.h>
#include <Wardwright/panel.h>
#include "modalsteps.h"
#include "scriptedresponder.h"
#include <Wardwright/statusbar.h>

#include <QApplication>
#include <QPointer>
#include <QScreen>
#include <QTest>

using namespace Wardwright;

namespace {

// A dialog with OK (default, modal result Ok) and Cancel (cancel, modal result Cancel);
// OK's handler refuses to close while `refuse` is set, or, with `ask`, unless "Close?" is
// answered Yes.
class Dialog : public Form
{
    Q_OBJECT

public:
    // The OK handler is bound by method name, so okClick must be Q_INVOKABLE. Both buttons are
    // owned by the form and placed on it.
    Dialog()
    {
        setName(u"dlgTest"_qs);
        ok = addButton(u"btnOK"_qs, ModalResult::Ok);
        ok->setDefault(true);
        ok->setOnClick(MethodRef(this, "okClick"));
        cancel = addButton(u"btnCancel"_qs, ModalResult::Cancel);
        cancel->setCancel(true);
    }

    // Runs after the button has already set its modal result; the tests check that resultInHandler
    // is Ok. Setting the result back to None keeps the form open.
    Q_INVOKABLE void okClick(QObject *)
    {
        resultInHandler = modalResult();
        if (refuse)
            setModalResult(ModalResult::None);
        // Any answer other than Yes resets the result, whether No or some other result from
        // dismissing the box, so the form stays open.
        if (ask
            && DialogService::ask(u"Close?"_qs, DialogService::Kind::Confirmation,
                                  DialogService::Button::Yes | DialogService::Button::No)
                   != ModalResult::Yes)
            setModalResult(ModalResult::None);
    }

    Button *ok;
    Button *cancel;
    bool refuse = false;
    bool ask = false;
    ModalResult resultInHandler = ModalResult::None;

private:
    Button *addButton(const QString &name, ModalResult result)
    {
        // The button gets the form as its owner and, through setParentComponent, as its visual
        // parent.
        auto *button = new Button(this);
        button->setName(name);
        button->setParentComponent(this);
        button->setModalResult(result);
        return button;
    }
};

} // namespace

class TestForm : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { QVERIFY(QApplication::topLevelWidgets().isEmpty()); }

    // The first queued lambda runs inside showModal's loop. Setting Ok and then None within one
    // event leaves the net result at None, so the form must stay open. The nested queued lambda
    // runs afterwards, records that the form is still open and modal, and then sets Retry, which
    // ends the loop. After return, the modality must be back to NonModal.
    void resultResetWithinOneEventKeepsTheModalFormOpen()
    {
        Form form;
        bool checkedOpen = false;
        QMetaObject::invokeMethod(
            &form,
            [&] {
                form.setModalResult(ModalResult::Ok);
                form.setModalResult(ModalResult::None);
                // Runs after the service has looked at the two changes.
                QMetaObject::invokeMethod(
                    &form,
                    [&] {
                        checkedOpen = form.isVisible() && form.isShownModally();
                        form.setModalResult(ModalResult::Retry);
                    },
                    Qt::QueuedConnection);
            },
            Qt::QueuedConnection);
        QCOMPARE(form.showModal(), ModalResult::Retry);
        QVERIFY(checkedOpen);
        QVERIFY(!form.isVisible());
        QVERIFY(!form.isShownModally());
        QCOMPARE(form.windowModality(), Qt::NonModal);
    }

    void closingTheModalWindowAnswersCancel()
    {
        Form form;
        // Closing the window while it is shown modally ends the loop with Cancel.
        QMetaObject::invokeMethod(&form, [&] { form.close(); }, Qt::QueuedConnection);
        QCOMPARE(form.showModal(), ModalResult::Cancel);
        QVERIFY(!form.isVisible());
    }

    // The first click sets Ok before the refusing handler runs. The handler resets the result to
    // None, so the form stays visible. The second click is allowed to close it with Ok.
    void buttonSetsItsResultBeforeItsHandlerWhichMayKeepTheFormOpen()
    {
        ScriptedResponder responder;
        Dialog dialog;
        dialog.refuse = true;
        responder.drive([&](Form &form) {
            ScriptedResponder::click(form, u"btnOK"_qs);
            QCOMPARE(dialog.resultInHandler, ModalResult::Ok);
            QCOMPARE(form.modalResult(), ModalResult::None);
            QVERIFY(form.isVisible());
            dialog.refuse = false;
            ScriptedResponder::click(form, u"btnOK"_qs);
        });
        QCOMPARE(dialog.showModal(), ModalResult::Ok);
        QVERIFY(!dialog.isVisible());
    }

    // Through the real nested loops of the form and the message box: the result that the
    // button set and the handler reset after the box keeps the form open.
    void aHandlerThatAsksKeepsTheModalFormOpen_data()
    {
        QTest::addColumn<bool>("byKey");
        QTest::newRow("mouse") << false;
        QTest::newRow("Return") << true;
    }

    // In each of two rounds, OK is pressed, by mouse or Return depending on the row. "Close?" is
    // answered No the first time, which keeps the form open, and Yes the second time, which closes
    // it. If done() is false, failure() explains which step did not happen. Because the form
    // appeared twice, shown is 2.
    void aHandlerThatAsksKeepsTheModalFormOpen()
    {
        QFETCH(bool, byKey);
        Dialog dialog;
        dialog.ask = true;
        int shown = 0;
        const auto pressOk = [&](QWidget *form) {
            ++shown;
            if (byKey)
                QTest::keyClick(form, Qt::Key_Return);
            else
                ModalSteps::click(form, u"btnOK"_qs);
        };
        ModalSteps steps;
        steps.then(ModalSteps::form(u"dlgTest"_qs), pressOk)
            .answer(u"Close?"_qs, QMessageBox::No)
            .then(ModalSteps::form(u"dlgTest"_qs), pressOk)
            .answer(u"Close?"_qs, QMessageBox::Yes);
        steps.start();
        QCOMPARE(dialog.showModal(), ModalResult::Ok);
        QVERIFY2(steps.done(), qPrintable(steps.failure()));
        QCOMPARE(shown, 2);
        QVERIFY(!dialog.isVisible());
    }

    // In the last row, Return does nothing because the default button is disabled. The result
    // stays None, and the step then closes the form itself so that showModal returns.
    void keysClickTheCancelAndDefaultButtons_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("okEnabled");
        QTest::addColumn<ModalResult>("result");
        QTest::newRow("Escape") << int(Qt::Key_Escape) << true << ModalResult::Cancel;
        QTest::newRow("Return") << int(Qt::Key_Return) << true << ModalResult::Ok;
        QTest::newRow("Enter") << int(Qt::Key_Enter) << true << ModalResult::Ok;
        QTest::newRow("Return with the default button disabled") << int(Qt::Key_Return) << false << ModalResult::None;
    }

    void keysClickTheCancelAndDefaultButtons()
    {
        QFETCH(int, key);
        QFETCH(bool, okEnabled);
        QFETCH(ModalResult, result);
        ScriptedResponder responder;
        Dialog dialog;
        dialog.ok->setEnabled(okEnabled);
        // Abort is used as a sentinel that no row expects, so a step that never ran shows up as a
        // failure.
        ModalResult afterKey = ModalResult::Abort;
        responder.drive([&](Form &form) {
            QTest::keyClick(&form, Qt::Key(key));
            afterKey = form.modalResult();
            if (afterKey == ModalResult::None)
                form.close();
        });
        dialog.showModal();
        QCOMPARE(afterKey, result);
    }

    // The panel keeps its 10-pixel side margins and 40-pixel top and bottom margins; 300 minus its
    // right edge 290 gives 10. At 400x300 it becomes 380x220. The corner label is anchored to the
    // panel's right and bottom, 30 and 20 pixels in. Inside the new panel it moves to
    // 380-30-50=300 and 220-20-20=180. The top-aligned panel spans the full width. The status bar
    // sits at the bottom without any align being set: 200-30=170.
    void controlsFollowTheirParentThroughAnchorsAndAlign()
    {
        Form form;
        form.setClientWidth(300);
        form.setClientHeight(200);
        const auto place = [&](Control *control, QWidget *parent, QRect bounds) {
            control->setParentComponent(parent);
            control->setBounds(bounds);
        };
        auto *panel = new Panel(&form);
        place(panel, &form, QRect(10, 40, 280, 120));
        panel->setAnchors(Placement::Left | Placement::Top | Placement::Right | Placement::Bottom);
        auto *corner = new Label(&form);
        place(corner, panel, QRect(200, 80, 50, 20));
        corner->setAnchors(Placement::Right | Placement::Bottom);
        auto *fixed = new Label(&form);
        place(fixed, panel, QRect(5, 5, 50, 20));
        auto *top = new Panel(&form);
        place(top, &form, QRect(0, 0, 50, 30));
        top->setAlign(Placement::Align::Top);
        auto *status = new StatusBar(&form);
        place(status, &form, QRect(0, 0, 50, 30));

        QCOMPARE(top->geometry(), QRect(0, 0, 300, 30));
        QCOMPARE(status->geometry(), QRect(0, 170, 300, 30));

        // Hidden: no resize events, the controls follow all the same.
        form.setClientWidth(400);
        form.setClientHeight(300);
        QCOMPARE(panel->geometry(), QRect(10, 40, 380, 220));
        QCOMPARE(corner->geometry(), QRect(300, 180, 50, 20));
        QCOMPARE(fixed->geometry(), QRect(5, 5, 50, 20));
        QCOMPARE(top->geometry(), QRect(0, 0, 400, 30));
        QCOMPARE(status->geometry(), QRect(0, 270, 400, 30));

        // Shown and resized by the window system.
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // At 350x250, the panel becomes 330x170 and the corner label moves to 330-30-50=250,
        // 170-20-20=130.
        form.resize(350, 250);
        QCOMPARE(panel->geometry(), QRect(10, 40, 330, 170));
        QCOMPARE(corner->geometry(), QRect(250, 130, 50, 20));
        QCOMPARE(status->geometry(), QRect(0, 220, 350, 30));

        status->setVisible(false);
        auto *client = new Panel(&form);
        place(client, &form, QRect(0, 0, 10, 10));
        client->setAlign(Placement::Align::Client);
        // With the status bar hidden, the client-aligned panel fills everything below the 30-pixel
        // top panel: 250-30=220 high.
        QCOMPARE(client->geometry(), QRect(0, 30, 350, 220));
    }

    // With a Dialog border, the minimum and maximum size are both fixed to the client size. Before
    // the window exists, setOuterHeight(130) gives a client height of 130 as well.
    void screenCentreAndDialogBorder()
    {
        Form form;
        form.setBorderStyle(Form::BorderStyle::Dialog);
        form.setOuterHeight(130);
        form.setClientWidth(298);
        QCOMPARE(form.clientHeight(), 130);
        QCOMPARE(form.minimumSize(), QSize(298, 130));
        QCOMPARE(form.maximumSize(), QSize(298, 130));

        form.setPosition(Form::Position::ScreenCenter);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // The frame is known only once the window exists, after it was placed.
        const QSize frame = form.frameGeometry().size() - form.size();
        const QPoint offset = form.frameGeometry().center() - QGuiApplication::primaryScreen()->availableGeometry().center();
        // Centring used the size without the frame, so the centre may be off by at most the
        // frame's extra width and height.
        QVERIFY(offset.manhattanLength() <= frame.width() + frame.height());
    }

    void destroyingTheFormDestroysItsComponents()
    {
        // The label is also placed on the form, while the OpenDialog is only owned by it. Deleting
        // the form must delete both, which turns both QPointers null.
        auto *form = new Form;
        auto *label = new Label(form);
        label->setParentComponent(form);
        QPointer<Label> visual(label);
        QPointer<OpenDialog> nonVisual(new OpenDialog(form));
        delete form;
        QVERIFY(!visual);
        QVERIFY(!nonVisual);
    }
};

QTEST_MAIN(TestForm)
#include "tst_form.moc"
