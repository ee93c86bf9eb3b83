// MDI forms and children: a child shows in the client area of the application's MDI
// form, closes as its onClose handler says, and is listed in the window menu.
#include <Wardwright/application.h>
#include <Wardwright/exception.h>
#include <Wardwright/form.h>
#include <Wardwright/mainmenu.h>
#include <Wardwright/mdiclient.h>
#include <Wardwright/menuitem.h>

#include <QAction>
#include <QApplication>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>
#include <QTest>

#include <memory>

using namespace Wardwright;

namespace {

// A child whose close handler answers the action the test chose.
class Child : public Form
{
    Q_OBJECT

public:
    // Each Child is a 200 by 120 MDI child whose onClose calls formClose by name, which
    // Q_INVOKABLE makes findable.
    explicit Child(Component *owner = nullptr)
        : Form(owner)
    {
        setFormStyle(FormStyle::MDIChild);
        setOnClose(MethodRef(this, "formClose"));
        resize(200, 120);
    }

    // Records the action Form proposed before replacing it with answer, so tests can check both
    // the proposal and its effect.
    Q_INVOKABLE void formClose(QObject *, Wardwright::Form::CloseAction *action)
    {
        proposed = *action;
        *action = answer;
    }

    CloseAction answer = CloseAction::Free;
    CloseAction proposed = CloseAction::None;
};

// Deletes objects queued with deleteLater right away, so a close that frees a form takes effect
// before the next check.
void destroyClosed()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

class TestMdi : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each test gets a fresh Application and a shown 500 by 300 MDI form. Its main menu has a
    // Window item holding a Cascade entry, and that item is set as the window menu that lists the
    // children.
    void init()
    {
        m_app = std::make_unique<Application>();
        m_main = new Form(m_app.get());
        m_main->setFormStyle(Form::FormStyle::MDIForm);
        m_main->resize(500, 300);
        auto *menu = new MainMenu(m_main);
        menu->setParentComponent(m_main);
        m_window = new MenuItem(m_main);
        m_window->setCaption(u"&Window"_qs);
        menu->items()->add(m_window);
        auto *cascade = new MenuItem(m_main);
        cascade->setCaption(u"&Cascade"_qs);
        m_window->add(cascade);
        m_main->setWindowMenu(m_window);
        m_main->show();
    }

    // Resetting the Application destroys the forms it owns, and after deferred deletes are flushed
    // no top-level widget may remain.
    void cleanup()
    {
        m_app.reset();
        destroyClosed();
        QVERIFY(QApplication::topLevelWidgets().isEmpty());
    }

    void childShowsInTheClientArea()
    {
        MdiClient *client = m_main->mdiClient();
        QVERIFY(client);
        // The client area fills what the menu bar leaves.
        QCOMPARE(client->geometry().bottom(), m_main->height() - 1);
        QVERIFY(client->geometry().top() > 0);

        auto *child = new Child(m_app.get());
        child->show();
        QCOMPARE(client->subWindowList().size(), 1);
        QMdiSubWindow *window = child->mdiSubWindow();
        QCOMPARE(window->widget(), child);
        QVERIFY(window->isVisible());
        // The sub-window holds the child at its size.
        QCOMPARE(child->size(), QSize(200, 120));
    }

    // With a new Application that has no MDI form, showing an MDI child throws and the child stays
    // hidden.
    void childWithoutMdiFormIsRefused()
    {
        m_app.reset();
        m_app = std::make_unique<Application>();
        Child child;
        QVERIFY_THROWS_EXCEPTION(Exception, child.show());
        QVERIFY(!child.isVisible());
    }

    // Each row pairs an answer of the close handler with whether the child is destroyed and
    // whether its sub-window stays visible. Free destroys it, None keeps it shown, Hide hides it,
    // and Minimize keeps it shown but minimized.
    void closeFollowsTheHandler_data()
    {
        QTest::addColumn<Form::CloseAction>("answer");
        QTest::addColumn<bool>("destroyed");
        QTest::addColumn<bool>("shown");
        QTest::newRow("free") << Form::CloseAction::Free << true << false;
        QTest::newRow("none") << Form::CloseAction::None << false << true;
        QTest::newRow("hide") << Form::CloseAction::Hide << false << false;
        QTest::newRow("minimize") << Form::CloseAction::Minimize << false << true;
    }

    void closeFollowsTheHandler()
    {
        QFETCH(Form::CloseAction, answer);
        QFETCH(bool, destroyed);
        QFETCH(bool, shown);
        auto *child = new Child(m_app.get());
        child->answer = answer;
        child->show();
        QPointer<QMdiSubWindow> window = child->mdiSubWindow();
        QPointer<Child> guard(child);
        // Closed through its sub-window's frame, as the user closes it.
        window->close();
        // Closing an MDI child through its frame proposes Minimize to the handler in every row,
        // whatever the answer.
        QCOMPARE(child->proposed, Form::CloseAction::Minimize);
        destroyClosed();
        // The sub-window goes with the child, so both QPointers are null exactly when destroyed is
        // true.
        QCOMPARE(guard.isNull(), destroyed);
        QCOMPARE(window.isNull(), destroyed);
        if (!destroyed) {
            QCOMPARE(window->isVisible(), shown);
            QCOMPARE(window->isMinimized(), answer == Form::CloseAction::Minimize);
        }
    }

    // Closing the child itself, with the default answer Free, destroys both the child and its
    // sub-window and empties the client's list.
    void childClosedByItselfIsFreed()
    {
        auto *child = new Child(m_app.get());
        child->show();
        QPointer<QMdiSubWindow> window = child->mdiSubWindow();
        QPointer<Child> guard(child);
        child->close();
        destroyClosed();
        QVERIFY(!guard);
        QVERIFY(!window);
        QVERIFY(m_main->mdiClient()->subWindowList().isEmpty());
    }

    void formProposesHide()
    {
        // A plain form outside any MDI frame is proposed Hide instead, and the close hides it.
        Form form;
        Form::CloseAction proposed = Form::CloseAction::None;
        form.setOnClose(MethodRef(&form, [&](QObject *, Form::CloseAction *action) { proposed = *action; }));
        form.show();
        form.close();
        QCOMPARE(proposed, Form::CloseAction::Hide);
        QVERIFY(!form.isVisible());
    }

    void windowMenuListsTheChildren()
    {
        QMenu *menu = m_window->entry()->menu();
        // Emitting aboutToShow lets the window menu rebuild its list of children before the texts
        // are read. Separators read as - and checked entries get a trailing *.
        const auto entries = [menu] {
            emit menu->aboutToShow();
            QStringList texts;
            for (const QAction *a : menu->actions())
                texts << (a->isSeparator() ? u"-"_qs : a->text() + (a->isChecked() ? u" *"_qs : QString()));
            return texts;
        };
        QCOMPARE(entries(), QStringList{u"&Cascade"_qs});
        auto *first = new Child(m_app.get());
        first->setCaption(u"R&D"_qs);
        first->show();
        auto *second = new Child(m_app.get());
        second->setCaption(u"Two"_qs);
        second->show();
        // The children follow a separator, numbered in the order shown with an & accelerator. The
        // & in R&D is doubled so it shows literally, and the last child shown is the checked one.
        QCOMPARE(entries(), (QStringList{u"&Cascade"_qs, u"-"_qs, u"&1 R&&D"_qs, u"&2 Two *"_qs}));
        // Choosing an entry makes that child current.
        menu->actions().at(2)->trigger();
        QCOMPARE(m_main->mdiClient()->currentSubWindow(), first->mdiSubWindow());
        first->close();
        destroyClosed();
        // Once the first child is closed and destroyed the list is renumbered, so Two becomes
        // entry 1 and stays checked.
        QCOMPARE(entries(), (QStringList{u"&Cascade"_qs, u"-"_qs, u"&1 Two *"_qs}));
    }

private:
    std::unique_ptr<Application> m_app;
    Form *m_main = nullptr;
    MenuItem *m_window = nullptr;
};

QTEST_MAIN(TestMdi)
#include "tst_mdi.moc"
