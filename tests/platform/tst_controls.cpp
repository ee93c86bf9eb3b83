/*
 * Drives the visual controls through their public interface and, where needed, real input events.
 * A shared helper creates each control with the form as owner and places it on a parent with
 * bounds. Cases cover the difference between a control's own visible and enabled settings and its
 * effective state, click handlers reached by method name, combo box items versus text, password
 * masking, memo lines and file loading, the picture property's stream format, and status bar
 * hints. After every case no top-level widget may remain, so each form must be gone when its case
 * ends.
 */
#include <Wardwright/combobox.h>
#include <Wardwright/edit.h>
#include <Wardwright/exception.h>
#include <Wardwright/filer.h>
#include <Wardwright/form.h>
#include <Wardwright/image.h>
#include <Wardwright/label.h>
#include <Wardwright/memo.h>
#include <Wardwright/panel.h>
#include <Wardwright/statusbar.h>

#include <QApplication>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

using namespace Wardwright;

namespace {

class ClickForm : public Form
{
    Q_OBJECT

public:
    // Q_INVOKABLE puts the method in the meta-object, so it can be reached by the name given to
    // MethodRef.
    Q_INVOKABLE void labelClick(QObject *sender) { clicked.append(sender); }
    QList<QObject *> clicked;
};

template<typename T>
T *placed(Form &form, QWidget *parent, const QRect &bounds)
{
    // The form is the owner; the test never deletes the control and relies on the form to.
    auto *control = new T(&form);
    control->setParentComponent(parent);
    control->setBounds(bounds);
    return control;
}

} // namespace

class TestControls : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs after each case, so a form or control left as a top-level window fails the case that
    // left it.
    void cleanup() { QVERIFY(QApplication::topLevelWidgets().isEmpty()); }

    void visibleAndEnabledAreTheControlsOwnSettings()
    {
        Form form;
        auto *panel = placed<Panel>(form, &form, QRect(0, 0, 100, 100));
        auto *label = placed<Label>(form, panel, QRect(0, 0, 50, 20));
        // The form is not shown yet, so the label is hidden in effect while its own setting still
        // says visible.
        QVERIFY(!label->isVisible());
        QVERIFY(label->visibleSetting());
        QCOMPARE(label->property("visible"), QVariant(true));

        panel->setEnabled(false);
        // Disabling the parent disables the label in effect, but its own setting stays true.
        QVERIFY(!label->isEnabled());
        QVERIFY(label->enabledSetting());

        label->setVisible(false);
        QVERIFY(!label->visibleSetting());
        form.show();
        QVERIFY(panel->isVisible());
        // The label's own false setting keeps it hidden even after the form shows.
        QVERIFY(!label->isVisible());

        // A control placed on a shown form shows with it, as one dropped on it does.
        auto *late = placed<Label>(form, &form, QRect(0, 0, 50, 20));
        QVERIFY(late->isVisible());
    }

    void labelClickRunsItsHandler()
    {
        ClickForm form;
        auto *label = placed<Label>(form, &form, QRect(0, 0, 80, 20));
        label->setOnClick(MethodRef(&form, "labelClick"));
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QTest::mouseClick(label, Qt::LeftButton);
        QTest::mouseClick(label, Qt::RightButton);
        // The right click adds nothing: only the left click reaches the handler, once.
        QCOMPARE(form.clicked, QList<QObject *>{label});
    }

    void comboBoxItemsLeaveTheTextAlone()
    {
        Form form;
        auto *combo = placed<ComboBox>(form, &form, QRect(0, 0, 120, 24));
        combo->setText(u"Carl"_qs);
        combo->setItems({u"Ann"_qs, u"Bob"_qs});
        // Setting the item list does not replace the text already there.
        QCOMPARE(combo->text(), u"Carl"_qs);

        form.show();
        combo->lineEdit()->clear();
        QTest::keyClicks(combo->lineEdit(), u"Dan"_qs);
        QTest::keyClick(combo->lineEdit(), Qt::Key_Return);
        // Entering text that is not an item does not add it to the list.
        QCOMPARE(combo->items(), (QStringList{u"Ann"_qs, u"Bob"_qs}));
        QCOMPARE(combo->text(), u"Dan"_qs);

        combo->setEditable(false);
        combo->setText(u"Bob"_qs);
        // With the combo not editable, text that matches an item selects it, here index 1.
        QCOMPARE(combo->currentIndex(), 1);
        combo->setText(u"bob"_qs);
        // Matching is case-sensitive: "bob" matches no item, so the text ends up empty.
        QCOMPARE(combo->text(), QString());
    }

    // An edit box shows its password character for each character typed, whatever the
    // style's own mask character is.
    void editShowsItsPasswordChar_data()
    {
        QTest::addColumn<QString>("passwordChar");
        QTest::addColumn<QString>("shown");
        QTest::newRow("asterisk") << u"*"_qs << u"****"_qs;
        QTest::newRow("another") << u"#"_qs << u"####"_qs;
        QTest::newRow("first character of several") << u"xy"_qs << u"xxxx"_qs;
        QTest::newRow("none") << QString() << u"pass"_qs;
    }

    void editShowsItsPasswordChar()
    {
        QFETCH(QString, passwordChar);
        QFETCH(QString, shown);
        Edit edit;
        // A first mask is set before the one under test, so each row checks that the new value
        // replaces it, including the empty row, which turns masking off.
        edit.setPasswordChar(u"?"_qs);
        edit.setPasswordChar(passwordChar);
        QTest::keyClicks(&edit, u"pass"_qs);
        QCOMPARE(edit.text(), u"pass"_qs);
        QCOMPARE(edit.displayText(), shown);
    }

    void memoLines_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("readBack");
        QTest::newRow("none") << QStringList() << QStringList();
        QTest::newRow("trailing blanks kept") << QStringList{u"one "_qs, u"two"_qs} << QStringList{u"one "_qs, u"two"_qs};
        QTest::newRow("empty last line") << QStringList{u"a"_qs, QString()} << QStringList{u"a"_qs, QString()};
        // A single empty line and no lines give the same empty text, so both read back as no
        // lines.
        QTest::newRow("one empty line reads as none") << QStringList{QString()} << QStringList();
    }

    void memoLines()
    {
        QFETCH(QStringList, lines);
        QFETCH(QStringList, readBack);
        Memo memo;
        memo.setLines(lines);
        QCOMPARE(memo.lines(), readBack);
    }

    void memoLoadsAFileOrKeepsItsText()
    {
        QTemporaryDir dir;
        QFile file(dir.filePath(u"text.txt"_qs));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The bytes are UTF-8, and the expected first line shows they are decoded as such.
        file.write("caf\xc3\xa9\nsecond");
        file.close();
        Memo memo;
        memo.loadFromFile(file.fileName());
        QCOMPARE(memo.lines(), (QStringList{u"caf\u00e9"_qs, u"second"_qs}));
        // A folder and a missing file cannot be read: the message names them, the text stays.
        for (const QString &name : {dir.path(), dir.filePath(u"missing.txt"_qs)}) {
            try {
                memo.loadFromFile(name);
                QFAIL("no exception");
            } catch (const Exception &e) {
                QVERIFY2(QString::fromUtf8(e.what()).contains(name), e.what());
            }
            QCOMPARE(memo.lines().first(), u"caf\u00e9"_qs);
        }
    }

    void imagePictureTravelsAsOneBitmap()
    {
        QImage picture(8, 6, QImage::Format_RGB32);
        picture.fill(qRgb(200, 10, 10));
        Image written;
        written.setPicture(picture);
        Filer filer;
        written.defineProperties(filer);
        const QByteArray data = filer.find(u"picture"_qs)->write();

        Image read;
        Filer reader;
        read.defineProperties(reader);
        reader.find(u"picture"_qs)->read(data);
        QCOMPARE(read.picture(), picture);
        // The property holds exactly one bitmap; a second one after it makes the read throw.
        QVERIFY_THROWS_EXCEPTION(Exception, reader.find(u"picture"_qs)->read(data + data));
        // Empty data clears the picture rather than failing.
        reader.find(u"picture"_qs)->read(QByteArray());
        QVERIFY(read.picture().isNull());
    }

    void statusBarShowsTheLongHintOfTheControlUnderTheMouse()
    {
        Form form;
        auto *label = placed<Label>(form, &form, QRect(0, 0, 80, 20));
        // The text after the bar is the long hint, and only that part reaches the status bar.
        label->setHint(u"Name|The name of the user"_qs);
        auto *status = placed<StatusBar>(form, &form, QRect(0, 0, 100, 30));
        status->setAutoHint(true);
        form.show();

        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(label, &enter);
        QCOMPARE(status->simpleText(), u"The name of the user"_qs);
        // The hint is stored as simple text, but nothing is shown while the bar has no simple
        // panel.
        QVERIFY(status->currentMessage().isEmpty()); // no simple panel to show it

        status->setSimplePanel(true);
        QCOMPARE(status->currentMessage(), u"The name of the user"_qs);

        status->setAutoHint(false);
        label->setHint(u"Other"_qs);
        QApplication::sendEvent(label, &enter);
        // With auto hint off, entering the label no longer changes the simple text, which keeps
        // the earlier hint.
        QCOMPARE(status->simpleText(), u"The name of the user"_qs);
    }
};

QTEST_MAIN(TestControls)
#include "tst_controls.moc"
