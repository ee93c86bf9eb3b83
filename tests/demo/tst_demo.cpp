// The demo program's main form, read from its form file and started as the program starts
// it: the first start logs the built-in supervisor on through the logon dialog, and every
// command then follows the rights of the user logged on.
//
// With WARDWRIGHT_SCREENSHOT set to a folder, the test also saves pictures there: the logon
// dialog at the first start, the main window for the supervisor and for a restricted user
// with two child windows and the File menu open, and the about box.
#include "scriptedresponder.h"
#include "securityfixtures.h"

#include <Wardwright/About.h>
#include <Wardwright/Childwin.h>
#include <Wardwright/Main.h>
#include <Wardwright/actionlink.h>
#include <Wardwright/application.h>
#include <Wardwright/combobox.h>
#include <Wardwright/gkActnLst.h>
#include <Wardwright/gkEntryPasswordDlg.h>
#include <Wardwright/gkSecurity.h>
#include <Wardwright/gkSecurityTemplate.h>
#include <Wardwright/imagelist.h>
#include <Wardwright/mainmenu.h>
#include <Wardwright/mdiclient.h>
#include <Wardwright/memo.h>
#include <Wardwright/menuitem.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

using namespace Wardwright;

namespace {

// IDs of the demo's security template that a restricted user holds: Close, Save, Copy,
// Paste, the window commands, About and Change User; not New (1), Open (2), Check Rights
// (16), ID 30 nor the memo (31).
const QList<std::int32_t> RestrictedRights = {3, 4, 8, 9, 10, 11, 12, 13, 14, 15, 17};

QString screenshotFolder()
{
    const QString folder = qEnvironmentVariable("WARDWRIGHT_SCREENSHOT");
    if (!folder.isEmpty())
        QDir().mkpath(folder);
    return folder;
}

void savePicture(const QImage &picture, const QString &name)
{
    const QString folder = screenshotFolder();
    if (!folder.isEmpty())
        QVERIFY(picture.save(QDir(folder).filePath(name + u".png"_qs)));
}

} // namespace

class TestDemo : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void firstStartLogsTheSupervisorOn();
    void newNamesFollowTheOpenChildren();
    void closeWithoutChildDoesNothing();
    void openShowsTheChosenFile();
    void unreadableFileLeavesAnEmptyChild();
    void restrictedUserIsRefusedNewAndSeesOpenDisabled();
    void manualCheckOfId30_data();
    void manualCheckOfId30();
    void streamDemoReportsTheTreeTextSize();
    void childCloseButtonWorksForEveryUser();
    void memoFollowsItsAction();
    void windowMenuListsTheChildren();
    void screenshots();

private:
    TgkSecurity &security() const { return *m_form->gkSecurity1(); }
    QList<QMdiSubWindow *> children() const { return m_form->mdiClient()->subWindowList(); }
    // Logs the restricted user Ann on, silently.
    void logOnRestricted();
    void runAction(const char *name);
    // Lets closed windows go.
    static void destroyClosed() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    std::optional<Fixtures::StoreEnvironment> m_store;
    std::unique_ptr<QTemporaryDir> m_files;
    std::unique_ptr<Application> m_app;
    TMainForm *m_form = nullptr;
    QImage m_logonPicture;
};

void TestDemo::init()
{
    m_store.emplace();
    // As the program starts: its icon shows in the child windows' frames.
    QApplication::setWindowIcon(QIcon(u":/demo/WardwrightDemo.png"_qs));
    m_app = std::make_unique<Application>();
    ScriptedResponder responder;
    responder.drive([this](Form &form) {
        auto &dialog = static_cast<TdlgPassword &>(form);
        QCOMPARE(dialog.edtUserName->text(), u"Supervisor"_qs);
        m_logonPicture = dialog.grab().toImage();
        ScriptedResponder::click(form, u"btnOK"_qs);
    });
    m_form = TMainForm::create(m_app.get());
    TAboutBox::create(m_app.get());
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form));
    m_app->idleUpdate();
}

void TestDemo::cleanup()
{
    m_app.reset();
    destroyClosed();
    m_store.reset();
    QVERIFY(QApplication::topLevelWidgets().isEmpty());
}

void TestDemo::logOnRestricted()
{
    if (!security().users().contains(u"Ann"_qs)) {
        security().addUser(u"Ann"_qs, pgUsers);
        for (std::int32_t id : RestrictedRights)
            security().setRight(u"Ann"_qs, id, true);
    }
    QVERIFY(security().Logon(u"Ann"_qs, QString(), true));
    m_app->idleUpdate();
}

void TestDemo::runAction(const char *name)
{
    m_form->findComponent<Action>(QString::fromLatin1(name))->activate(QAction::Trigger);
}

void TestDemo::firstStartLogsTheSupervisorOn()
{
    QCOMPARE(security().GetCurrentUser(), u"Supervisor"_qs);
    QCOMPARE(security().users(), QStringList{u"Supervisor"_qs});
    QCOMPARE(security().SecurityTemplate().Count(), 31);
    QCOMPARE(security().Images().count(), 24);
    const auto *list = m_form->findComponent<TgkActionList>(u"ActionList1");
    QCOMPARE(list->count(), 18);
    for (int i = 0; i < list->count(); ++i) {
        const auto *action = qobject_cast<const TgkAction *>(list->action(i));
        QVERIFY2(action->shown()->isEnabled() && action->shown()->isVisible(), qPrintable(action->name()));
    }
    // The user template lives in the store's file folder, named as the form says.
    QVERIFY(QFile::exists(security().UserTemplateFilePath()));
    QCOMPARE(QFileInfo(security().UserTemplateFilePath()).fileName(), u"UserTemplate"_qs);
}

void TestDemo::newNamesFollowTheOpenChildren()
{
    runAction("FileNew1");
    QCOMPARE(children().size(), 1);
    QCOMPARE(children().at(0)->widget()->windowTitle(), u"NONAME1"_qs);
    runAction("FileNew1");
    runAction("FileNew1");
    QCOMPARE(children().last()->widget()->windowTitle(), u"NONAME3"_qs);
    // Names follow the children open now: after a close a name comes again.
    children().first()->widget()->close();
    destroyClosed();
    runAction("FileNew1");
    QCOMPARE(children().last()->widget()->windowTitle(), u"NONAME3"_qs);
}

void TestDemo::closeWithoutChildDoesNothing()
{
    runAction("FileClose1");
    QVERIFY(children().isEmpty());
    runAction("FileNew1");
    runAction("FileClose1");
    destroyClosed();
    QVERIFY(children().isEmpty());
}

void TestDemo::openShowsTheChosenFile()
{
    m_files = std::make_unique<QTemporaryDir>();
    const QString name = m_files->filePath(u"notes.txt"_qs);
    QFile file(name);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("first line\nsecond line\n");
    file.close();
    {
        ScriptedResponder responder;
        responder.chooseFile(name);
        runAction("FileOpen1");
        QCOMPARE(responder.shown().at(0).text, u"All files (*.*)|*.*"_qs);
        responder.answer(ModalResult::Cancel); // a cancelled dialog opens nothing
        runAction("FileOpen1");
    }
    QCOMPARE(children().size(), 1);
    auto *child = static_cast<TMDIChild *>(children().at(0)->widget());
    QCOMPARE(child->windowTitle(), name);
    QCOMPARE(child->Memo1()->lines(), (QStringList{u"first line"_qs, u"second line"_qs, QString()}));
}

void TestDemo::unreadableFileLeavesAnEmptyChild()
{
    m_files = std::make_unique<QTemporaryDir>();
    const QString folder = m_files->path(); // exists, but holds no text to read
    ScriptedResponder responder;
    responder.chooseFile(folder);
    responder.answer(ModalResult::Ok);
    QTest::mouseClick(m_form->findComponent<QWidget>(u"ToolButton1"), Qt::LeftButton);
    QCOMPARE(responder.shown().size(), 2);
    QVERIFY2(responder.shown().at(1).text.contains(folder), qPrintable(responder.shown().at(1).text));
    QCOMPARE(children().size(), 1);
    auto *child = static_cast<TMDIChild *>(children().at(0)->widget());
    QCOMPARE(child->windowTitle(), folder);
    QVERIFY(child->Memo1()->lines().isEmpty());
}

void TestDemo::restrictedUserIsRefusedNewAndSeesOpenDisabled()
{
    logOnRestricted();
    // New refuses with a message instead of being disabled.
    QVERIFY(m_form->findComponent<QWidget>(u"ToolButton9")->isEnabled());
    {
        ScriptedResponder responder;
        responder.answer(ModalResult::Ok);
        QTest::mouseClick(m_form->findComponent<QWidget>(u"ToolButton9"), Qt::LeftButton);
        QCOMPARE(responder.promptTexts(), QStringList{u"Insuficient rigths."_qs});
    }
    QVERIFY(children().isEmpty());
    QVERIFY(!m_form->findComponent<QWidget>(u"ToolButton1")->isEnabled());
    auto *openItem = m_form->findComponent<MenuItem>(u"FileOpenItem");
    emit m_form->findComponent<MenuItem>(u"File1")->entry()->menu()->aboutToShow();
    QVERIFY(!openItem->isEnabled());
    QVERIFY(!openItem->entry()->isEnabled());
    QVERIFY(m_form->findComponent<MenuItem>(u"FileCloseItem")->entry()->isEnabled());
    QVERIFY(!m_form->findComponent<QWidget>(u"BitBtn1")->isEnabled());
    QVERIFY(m_form->findComponent<QWidget>(u"BitBtn2")->isEnabled());
}

void TestDemo::manualCheckOfId30_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("message");
    QTest::newRow("supervisor") << u"Supervisor"_qs << u"ID 30 Enabled"_qs;
    QTest::newRow("restricted user") << u"Ann"_qs << u"ID 30 Disabled"_qs;
    QTest::newRow("nobody") << QString() << u"ID 30 Disabled"_qs;
}

void TestDemo::manualCheckOfId30()
{
    QFETCH(QString, user);
    QFETCH(QString, message);
    if (user == u"Ann")
        logOnRestricted();
    if (user.isEmpty()) {
        ScriptedResponder responder;
        responder.answer(ModalResult::Cancel); // the logon dialog of Change User
        runAction("gkactChangeLogon");
        QVERIFY(!security().LoggedOn());
    }
    ScriptedResponder responder;
    responder.answer(ModalResult::Ok);
    QTest::mouseClick(m_form->findComponent<QWidget>(u"Button1"), Qt::LeftButton);
    QCOMPARE(responder.promptTexts(), QStringList{message});
}

void TestDemo::streamDemoReportsTheTreeTextSize()
{
    const auto reported = [this] {
        ScriptedResponder responder;
        responder.answer(ModalResult::Ok);
        QTest::mouseClick(m_form->findComponent<QWidget>(u"btnSaveToStreamDemo"), Qt::LeftButton);
        return responder.promptTexts().value(0);
    };
    const auto message = [](qsizetype size) {
        return u"User Template serialized into a memory Stream. Stream Size is: %1 bytes."_qs.arg(size);
    };
    // Each node is its text behind a TAB per level, ended by CR LF.
    qsizetype expected = 0;
    const TgkSecurityTemplate &users = security().UserTemplate();
    for (int i = 0; i < users.Count(); ++i)
        expected += users.Item(i)->Level() + qsizetype(users.Item(i)->Text().size()) + 2;
    QCOMPARE(reported(), message(expected));
    security().UserTemplate().ClearTemplate();
    QCOMPARE(reported(), message(0));
}

void TestDemo::childCloseButtonWorksForEveryUser()
{
    runAction("FileNew1");
    logOnRestricted();
    runAction("FileClose1"); // Ann holds Close
    destroyClosed();
    QVERIFY(children().isEmpty());
    // Ann does not hold ID 19, yet the child's list has no security component.
    for (const QString &user : {u"Ann"_qs, u"Supervisor"_qs}) {
        QVERIFY(security().Logon(user, QString(), true));
        ScriptedResponder responder; // nothing may be asked
        auto *child = TMDIChild::create(m_app.get());
        QPointer<TMDIChild> guard(child);
        m_app->idleUpdate();
        auto *button = child->findComponent<QWidget>(u"SpeedButton1");
        QVERIFY(button->isEnabled());
        QTest::mouseClick(button, Qt::LeftButton);
        destroyClosed();
        QVERIFY2(!guard, qPrintable(user));
    }
    QVERIFY(children().isEmpty());
}

void TestDemo::memoFollowsItsAction()
{
    auto *memo = m_form->findComponent<Memo>(u"Memo1");
    QCOMPARE(ActionLink::actionOf(memo), m_form->findComponent<Action>(u"gkAutoGenerated"));
    QVERIFY(memo->isEnabled());
    QCOMPARE(memo->lines().first(), u"Note that every TControl can be "_qs);
    logOnRestricted();
    QVERIFY(!memo->isEnabled());
}

// The form names Window1 as the window menu: the children are listed behind its items.
void TestDemo::windowMenuListsTheChildren()
{
    runAction("FileNew1");
    runAction("FileNew1");
    QMenu *menu = m_form->findComponent<MenuItem>(u"Window1")->entry()->menu();
    emit menu->aboutToShow();
    QStringList texts;
    for (const QAction *a : menu->actions())
        texts << a->text();
    QCOMPARE(texts.mid(5), (QStringList{QString(), u"&1 NONAME1"_qs, u"&2 NONAME2"_qs}));
}

void TestDemo::screenshots()
{
    if (screenshotFolder().isEmpty())
        QSKIP("Set WARDWRIGHT_SCREENSHOT to a folder to save the pictures");
    savePicture(m_logonPicture, u"demo-logon-at-start"_qs);
    m_form->resize(800, 480);
    savePicture(m_form->grab().toImage(), u"demo-supervisor"_qs);

    logOnRestricted();
    auto *first = TMDIChild::create(m_app.get());
    first->setCaption(u"NONAME1"_qs);
    first->Memo1()->setLines({u"A child window of the demo."_qs});
    first->mdiSubWindow()->move(250, 150);
    auto *second = TMDIChild::create(m_app.get());
    second->setCaption(u"NONAME2"_qs);
    second->mdiSubWindow()->move(470, 30);
    m_app->idleUpdate();
    // The File menu as it drops from the menu bar, painted into the picture of the window.
    auto *bar = m_form->findComponent<MainMenu>(u"MainMenu1");
    QMenu *file = m_form->findComponent<MenuItem>(u"File1")->entry()->menu();
    emit file->aboutToShow();
    file->adjustSize();
    QImage window = m_form->grab().toImage();
    QPainter painter(&window);
    const QRect item = bar->actionGeometry(m_form->findComponent<MenuItem>(u"File1")->entry());
    painter.drawImage(bar->mapTo(m_form, item.bottomLeft() + QPoint(0, 1)), file->grab().toImage());
    painter.end();
    savePicture(window, u"demo-restricted-user"_qs);

    auto *about = m_app->findComponent<TAboutBox>(u"AboutBox");
    about->show();
    QVERIFY(QTest::qWaitForWindowExposed(about));
    savePicture(about->grab().toImage(), u"demo-about-box"_qs);
    about->hide();
}

QTEST_MAIN(TestDemo)
#include "tst_demo.moc"
