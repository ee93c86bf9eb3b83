// A form file with a security component, a secured action list, a main menu, a tool bar,
// buttons and a memo, opened in a shown window: every control and menu item follows the
// rights of the user logged on.
//
// With WARDWRIGHT_SCREENSHOT set to a folder, the test also saves pictures of the form
// and of its File menu there, as a user holding some of the rights sees them.
#include "rightsfixture.h"
#include "securedtestform.h"

#include <Wardwright/actionlink.h>
#include <Wardwright/application.h>
#include <Wardwright/classregistry.h>
#include <Wardwright/form.h>
#include <Wardwright/formfile.h>
#include <Wardwright/gkActnLst.h>
#include <Wardwright/gkSecurity.h>
#include <Wardwright/gkSecurityTemplate.h>
#include <Wardwright/memo.h>
#include <Wardwright/menuitem.h>
#include "scriptedresponder.h"
#include <Wardwright/securityclasses.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QTest>

#include <memory>
#include <optional>

using namespace Wardwright;

namespace {

// The IDs of the form's security template.
enum Id : std::int32_t { New = 1, Open, Save, Copy, Paste, Notes };

QByteArray securedFormFile()
{
    QFile file(QStringLiteral(SECURED_FORM_FILE));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("Cannot read %s", SECURED_FORM_FILE);
    return file.readAll();
}

} // namespace

class TestSecuredForm : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void formFileHoldsTheSecuredParts();
    void controlsFollowTheUserLoggedOn_data();
    void controlsFollowTheUserLoggedOn();
    void controlsFollowAChangeOfUser();
    void deniedCommandIsRefusedWithAMessage();
    void screenshot();

private:
    void logOn(const QString &user);
    // Compares every control and menu item linked to the action with the state expected.
    void verifyLinkedTo(const char *action, bool enabled, bool visible);

    std::optional<Fixtures::StoreEnvironment> m_store;
    std::unique_ptr<Application> m_app;
    std::unique_ptr<TSecuredForm> m_form;
    TgkSecurity *m_security = nullptr;
};

void TestSecuredForm::initTestCase()
{
    registerSecurityClasses();
    ClassRegistry::registerClass<TSecuredForm>();
}

// Ann holds New, Save, Copy and Notes; Bob holds Open and Paste.
void TestSecuredForm::init()
{
    m_store.emplace();
    m_app = std::make_unique<Application>();
    m_form = std::make_unique<TSecuredForm>();
    FormFile::readInto(*m_form, securedFormFile());
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    m_security = m_form->findComponent<TgkSecurity>(u"gkSecurity1");
    Fixtures::addUserHolding(*m_security, "Ann", {New, Save, Copy, Notes});
    Fixtures::addUserHolding(*m_security, "Bob", {Open, Paste});
}

void TestSecuredForm::cleanup()
{
    m_form.reset();
    m_app.reset();
    m_store.reset();
    QVERIFY(QApplication::topLevelWidgets().isEmpty());
}

void TestSecuredForm::logOn(const QString &user)
{
    if (!user.isEmpty())
        QVERIFY(m_security->Logon(user, QString(), true));
}

void TestSecuredForm::verifyLinkedTo(const char *actionName, bool enabled, bool visible)
{
    // The state shown: the action's, or in the message mode the stand-in's of a refused
    // action, which is itself disabled.
    const QAction *action = m_form->findComponent<Action>(QString::fromLatin1(actionName))->shown();
    QCOMPARE(action->isEnabled(), enabled);
    QCOMPARE(action->isVisible(), visible);
    int linked = 0;
    for (int i = 0; i < m_form->componentCount(); ++i) {
        QObject *object = m_form->component(i)->object();
        if (ActionLink::actionOf(object) != m_form->findComponent<Action>(QString::fromLatin1(actionName)))
            continue;
        ++linked;
        const QString what = QStringLiteral("%1 of %2").arg(object->objectName(), QLatin1String(actionName));
        if (auto *widget = qobject_cast<QWidget *>(object)) {
            QVERIFY2(widget->isEnabled() == enabled, qPrintable(what));
            QVERIFY2(widget->isVisible() == visible, qPrintable(what));
        } else {
            auto *item = qobject_cast<MenuItem *>(object);
            // Qt disables a hidden entry, so that its shortcut cannot fire.
            QVERIFY2(item->isEnabled() == enabled && item->entry()->isEnabled() == (enabled && visible),
                     qPrintable(what));
            QVERIFY2(item->isVisible() == visible && item->entry()->isVisible() == visible, qPrintable(what));
        }
    }
    // A control, a tool button or the memo, and a menu item at least.
    QVERIFY2(linked >= 2, actionName);
}

void TestSecuredForm::formFileHoldsTheSecuredParts()
{
    auto *list = m_form->findComponent<TgkActionList>(u"gkActionList1");
    QCOMPARE(list->SecurityObject(), m_security);
    QCOMPARE(list->Options(), gkActnLst::sorSetInvisibleOnFail);
    QCOMPARE(m_security->Clients(), std::vector<TgkActionList *>{list});
    QCOMPARE(list->count(), 6);
    QCOMPARE(m_form->findComponent<TgkAction>(u"actCopy")->Options(), gkActnLst::soShowMessageOnFail);
    QCOMPARE(m_form->findComponent<TgkAction>(u"actPaste")->SecurityId(), Paste);
    // The security template came with the form, the built-in supervisor with the start-up.
    QCOMPARE(m_security->SecurityTemplate().Count(), 9);
    QVERIFY(m_security->UserTemplate().GetUserNodeByUserName("Supervisor"));
    QVERIFY(!m_security->LoggedOn());
    // The memo is bound through the action's ActionDesigner.
    QCOMPARE(ActionLink::actionOf(m_form->findComponent<Memo>(u"Memo1")), m_form->findComponent<Action>(u"actNotes"));
}

void TestSecuredForm::controlsFollowTheUserLoggedOn_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QByteArray>("action");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("visible");

    // actNew, actOpen and actNotes disable; actSave disables and hides, and actPaste as its
    // list says; actCopy shows a stand-in that refuses with a message.
    struct Row { const char *action; bool nobody[2]; bool ann[2]; bool bob[2]; };
    const Row rows[] = {
        {"actNew", {false, true}, {true, true}, {false, true}},
        {"actOpen", {false, true}, {false, true}, {true, true}},
        {"actSave", {false, false}, {true, true}, {false, false}},
        {"actCopy", {true, true}, {true, true}, {true, true}},
        {"actPaste", {false, false}, {false, false}, {true, true}},
        {"actNotes", {false, true}, {true, true}, {false, true}},
    };
    for (const Row &row : rows) {
        QTest::addRow("nobody, %s", row.action) << QString() << QByteArray(row.action) << row.nobody[0] << row.nobody[1];
        QTest::addRow("Ann, %s", row.action) << u"Ann"_qs << QByteArray(row.action) << row.ann[0] << row.ann[1];
        QTest::addRow("Bob, %s", row.action) << u"Bob"_qs << QByteArray(row.action) << row.bob[0] << row.bob[1];
    }
}

void TestSecuredForm::controlsFollowTheUserLoggedOn()
{
    QFETCH(QString, user);
    QFETCH(QByteArray, action);
    QFETCH(bool, enabled);
    QFETCH(bool, visible);

    logOn(user);
    m_app->idleUpdate();
    verifyLinkedTo(action.constData(), enabled, visible);
}

void TestSecuredForm::controlsFollowAChangeOfUser()
{
    logOn(u"Ann"_qs);
    verifyLinkedTo("actNew", true, true);
    verifyLinkedTo("actPaste", false, false);

    // The logon applies Bob's rights at once, without an update.
    logOn(u"Bob"_qs);
    verifyLinkedTo("actNew", false, true);
    verifyLinkedTo("actSave", false, false);
    verifyLinkedTo("actPaste", true, true);
    verifyLinkedTo("actNotes", false, true);
    m_app->idleUpdate();
    verifyLinkedTo("actSave", false, false);
    verifyLinkedTo("actPaste", true, true);
}

void TestSecuredForm::deniedCommandIsRefusedWithAMessage()
{
    logOn(u"Bob"_qs);
    m_app->idleUpdate();
    {
        ScriptedResponder responder;
        responder.answer(ModalResult::Ok);
        responder.answer(ModalResult::Ok);
        QTest::mouseClick(m_form->findComponent<QWidget>(u"btnCopy"), Qt::LeftButton);
        m_form->findComponent<MenuItem>(u"mnuCopy")->entry()->trigger();
        QCOMPARE(responder.promptTexts(), QStringList(2, u"Insuficient rigths."_qs));
    }
    QVERIFY(m_form->executed.isEmpty());

    logOn(u"Ann"_qs);
    m_app->idleUpdate();
    QTest::mouseClick(m_form->findComponent<QWidget>(u"tbCopy"), Qt::LeftButton);
    QCOMPARE(m_form->executed, QStringList{u"actCopy"_qs});
}

void TestSecuredForm::screenshot()
{
    const QString folder = qEnvironmentVariable("WARDWRIGHT_SCREENSHOT");
    if (folder.isEmpty())
        QSKIP("Set WARDWRIGHT_SCREENSHOT to a folder to save the pictures");
    logOn(u"Ann"_qs);
    m_app->idleUpdate();
    QVERIFY(m_form->grab().save(QDir(folder).filePath(u"securedform.png"_qs)));
    QMenu *file = m_form->findComponent<MenuItem>(u"mnuFile")->entry()->menu();
    emit file->aboutToShow();
    file->adjustSize();
    QVERIFY(file->grab().save(QDir(folder).filePath(u"securedform-file-menu.png"_qs)));
}

QTEST_MAIN(TestSecuredForm)
#include "tst_securedform.moc"
