/*
 * Tests the items of a form's MainMenu: the item tree and its QAction entries in the menu bar,
 * nesting through parent components, mirroring of a linked Action, images, update and execute
 * handlers, shortcuts, and where the bar sits in the form. init builds a new Application and a 300
 * by 200 form holding a MainMenu and an ActionList for each test. cleanup destroys them and checks
 * that no top-level widget is left. newItem and newAction make components owned by the form, and
 * every action routes its execute and update events to Handlers, whose log lets tests compare
 * which handlers ran and in what order.
 */
#include <Wardwright/form.h>
#include <Wardwright/toolbar.h>
#include <Wardwright/toolbutton.h>

#include <Wardwright/action.h>
#include <Wardwright/actionlink.h>
#include <Wardwright/actionlist.h>
#include <Wardwright/application.h>
#include <Wardwright/exception.h>
#include <Wardwright/imagelist.h>
#include <Wardwright/mainmenu.h>
#include <Wardwright/menuitem.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QStandardPaths>
#include <QTest>

#include <memory>

using namespace Wardwright;

// Logs each handler call as a verb followed by the sender's object name; Q_INVOKABLE lets
// MethodRef find the handlers by name.
class Handlers : public QObject
{
    Q_OBJECT

public:
    QStringList log;
    Q_INVOKABLE void execute(QObject *sender) { log << QStringLiteral("execute ") + sender->objectName(); }
    Q_INVOKABLE void update(QObject *sender) { log << QStringLiteral("update ") + sender->objectName(); }
    Q_INVOKABLE void click(QObject *sender) { log << QStringLiteral("click ") + sender->objectName(); }
};

class TestMenu : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Test mode keeps anything written to standard locations out of the user's own folders.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init();
    void cleanup();

    void itemsFormATreeUnderTheRoot();
    void destroyingAnItemDestroysItsSubItems();
    void nestingFollowsTheParentComponent();
    void separatorCaption();
    void itemMirrorsItsAction();
    void itemShowsTheMenuImages();
    void idleUpdateTakesTopLevelAndShortcutItems();
    void subItemsUpdateWhenTheirMenuShows();
    void clickExecutesOrRunsOnClick();
    void shortcutFiresOnce();
    void menuBarStaysAboveTopAlignedControls();

private:
    MenuItem *newItem(const QString &name, MenuItem *parent);
    Action *newAction(const QString &name);

    std::unique_ptr<Application> m_app;
    std::unique_ptr<Handlers> m_handlers;
    std::unique_ptr<Form> m_form;
    MainMenu *m_menu = nullptr;
    ActionList *m_list = nullptr;
};

void TestMenu::init()
{
    m_app = std::make_unique<Application>();
    m_handlers = std::make_unique<Handlers>();
    m_form = std::make_unique<Form>();
    m_form->resize(300, 200);
    m_menu = new MainMenu(m_form.get());
    m_menu->setName(QStringLiteral("MainMenu1"));
    m_menu->setParentComponent(m_form.get());
    m_list = new ActionList(m_form.get());
}

void TestMenu::cleanup()
{
    // The form is destroyed first, taking the components it owns with it, then the handlers, and
    // the Application last.
    m_form.reset();
    m_handlers.reset();
    m_app.reset();
    QVERIFY(QApplication::topLevelWidgets().isEmpty());
}

MenuItem *TestMenu::newItem(const QString &name, MenuItem *parent)
{
    // Every item is owned by the form wherever it sits in the tree. Its caption repeats its name,
    // and a null parent leaves it outside the tree.
    auto *item = new MenuItem(m_form.get());
    item->setName(name);
    item->setCaption(name);
    if (parent)
        parent->add(item);
    return item;
}

Action *TestMenu::newAction(const QString &name)
{
    // Each action joins the shared ActionList and calls the same Handlers object for execute and
    // update.
    auto *action = new Action(m_form.get());
    action->setName(name);
    action->setActionList(m_list);
    action->setOnExecute(MethodRef(m_handlers.get(), "execute"));
    action->setOnUpdate(MethodRef(m_handlers.get(), "update"));
    return action;
}

void TestMenu::itemsFormATreeUnderTheRoot()
{
    // The MainMenu's root item has no parent and no name and is not top level. Its children are
    // the top-level items, and their entries make up the menu bar's actions.
    MenuItem *root = m_menu->items();
    QCOMPARE(root->parentItem(), nullptr);
    QVERIFY(!root->isTopLevel());
    QVERIFY(root->name().isEmpty());
    QCOMPARE(root->mainMenu(), m_menu);

    MenuItem *file = newItem(QStringLiteral("File1"), root);
    MenuItem *edit = newItem(QStringLiteral("Edit1"), root);
    MenuItem *open = newItem(QStringLiteral("FileOpenItem"), file);
    auto *fresh = new MenuItem(m_form.get());
    // Inserting at 0 puts fresh before open, both in the item order and in the submenu's actions.
    file->insert(0, fresh);
    QVERIFY(file->isTopLevel());
    QVERIFY(!open->isTopLevel());
    QCOMPARE(open->mainMenu(), m_menu);
    QCOMPARE(file->count(), 2);
    QCOMPARE(file->item(0), fresh);
    QCOMPARE(m_menu->actions(), (QList<QAction *>{file->entry(), edit->entry()}));
    QCOMPARE(file->entry()->menu()->actions(), (QList<QAction *>{fresh->entry(), open->entry()}));

    // Moving an item takes it from its former parent, in the bar as in the tree.
    edit->add(open);
    QCOMPARE(file->count(), 1);
    QCOMPARE(open->parentItem(), edit);
    QCOMPARE(edit->entry()->menu()->actions(), QList<QAction *>{open->entry()});
    // After the move, edit holds a single item, so position 5 is past its end and the insert
    // throws.
    QVERIFY_THROWS_EXCEPTION(Exception, edit->insert(5, fresh));
}

// Deleting an item deletes its sub-items at every depth and removes its entry from the bar.
// Destroying the form destroys the menu and the items it owns.
void TestMenu::destroyingAnItemDestroysItsSubItems()
{
    MenuItem *file = newItem(QStringLiteral("File1"), m_menu->items());
    QPointer<MenuItem> open = newItem(QStringLiteral("FileOpenItem"), file);
    QPointer<MenuItem> recent = newItem(QStringLiteral("RecentItem"), open);
    delete file;
    QVERIFY(open.isNull());
    QVERIFY(recent.isNull());
    QVERIFY(m_menu->actions().isEmpty());

    QPointer<MenuItem> help = newItem(QStringLiteral("Help1"), m_menu->items());
    QPointer<MainMenu> menu = m_menu;
    m_form.reset();
    QVERIFY(help.isNull());
    QVERIFY(menu.isNull());
}

// Setting a parent component places an item in the tree: the MainMenu puts it under the root, an
// item puts it under that item, and nullptr takes it out. The form is refused as the parent of a
// menu item.
void TestMenu::nestingFollowsTheParentComponent()
{
    MenuItem *file = newItem(QStringLiteral("File1"), nullptr);
    file->setParentComponent(m_menu);
    QCOMPARE(file->parentItem(), m_menu->items());
    QCOMPARE(file->parentComponent(), m_menu);

    MenuItem *open = newItem(QStringLiteral("FileOpenItem"), nullptr);
    open->setParentComponent(file);
    QCOMPARE(open->parentComponent(), file);
    open->setParentComponent(nullptr);
    QCOMPARE(open->parentItem(), nullptr);
    QCOMPARE(file->count(), 0);
    QVERIFY_THROWS_EXCEPTION(Exception, open->setParentComponent(m_form.get()));
}

void TestMenu::separatorCaption()
{
    MenuItem *file = newItem(QStringLiteral("File1"), m_menu->items());
    MenuItem *line = newItem(QStringLiteral("N1"), file);
    // A caption of - turns the entry into a separator, and any other caption turns it back.
    line->setCaption(QStringLiteral("-"));
    QVERIFY(line->entry()->isSeparator());
    line->setCaption(QStringLiteral("E&xit"));
    QVERIFY(!line->entry()->isSeparator());
}

void TestMenu::itemMirrorsItsAction()
{
    MenuItem *file = newItem(QStringLiteral("File1"), m_menu->items());
    MenuItem *item = newItem(QStringLiteral("FileNewItem"), file);
    Action *action = newAction(QStringLiteral("FileNew1"));
    action->setCaption(QStringLiteral("&New"));
    // The hint is split at |, and the part after the bar becomes the entry's status tip.
    action->setHint(QStringLiteral("New|Create a new file"));
    action->setShortCut(QKeySequence(QStringLiteral("Ctrl+N")));
    action->setChecked(true);
    action->setImageIndex(6);
    // Linking the action gives the item and its entry the action's caption, hint, shortcut,
    // checked state and image index.
    item->setAction(action);

    QCOMPARE(item->action(), action);
    QCOMPARE(item->caption(), QStringLiteral("&New"));
    QCOMPARE(item->entry()->text(), QStringLiteral("&New"));
    QCOMPARE(item->hint(), QStringLiteral("New|Create a new file"));
    QCOMPARE(item->entry()->statusTip(), QStringLiteral("Create a new file"));
    QCOMPARE(item->entry()->shortcut(), QKeySequence(QStringLiteral("Ctrl+N")));
    QCOMPARE(item->imageIndex(), 6);
    QVERIFY(item->entry()->isChecked());

    // Enabled and visible follow the action separately, so making the action visible again does
    // not enable the entry.
    action->setEnabled(false);
    action->setVisible(false);
    QVERIFY(!item->isEnabled());
    QVERIFY(!item->entry()->isVisible());
    action->setVisible(true);
    QVERIFY(item->entry()->isVisible());
    QVERIFY(!item->entry()->isEnabled());

    // Deleting the action unlinks it from the item, which keeps the caption it had.
    delete action;
    QCOMPARE(item->action(), nullptr);
    QCOMPARE(item->caption(), QStringLiteral("&New"));
}

// An image index shows no icon until the menu has an image list holding an image at that index,
// and adding that image later gives the entry its icon.
void TestMenu::itemShowsTheMenuImages()
{
    ImageList images(m_form.get());
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(Qt::green);
    MenuItem *file = newItem(QStringLiteral("File1"), m_menu->items());
    MenuItem *item = newItem(QStringLiteral("FileNewItem"), file);
    item->setImageIndex(0);
    QVERIFY(item->entry()->icon().isNull());
    m_menu->setImages(&images);
    QVERIFY(item->entry()->icon().isNull());
    images.add(image);
    QVERIFY(!item->entry()->icon().isNull());
}

void TestMenu::idleUpdateTakesTopLevelAndShortcutItems()
{
    MenuItem *file = newItem(QStringLiteral("File1"), m_menu->items());
    MenuItem *plain = newItem(QStringLiteral("FileCloseItem"), file);
    MenuItem *withKey = newItem(QStringLiteral("FileSaveItem"), file);
    file->setAction(newAction(QStringLiteral("FileMenu1")));
    plain->setAction(newAction(QStringLiteral("FileClose1")));
    Action *save = newAction(QStringLiteral("FileSave1"));
    save->setShortCut(QKeySequence(QStringLiteral("Ctrl+S")));
    withKey->setAction(save);

    // idleUpdate runs update handlers only while the form is shown, and then only for top-level
    // items and items with a shortcut. FileClose1 has neither, so it is left out.
    m_app->idleUpdate();
    QVERIFY(m_handlers->log.isEmpty()); // the form is not shown
    m_form->show();
    m_app->idleUpdate();
    QCOMPARE(m_handlers->log, (QStringList{"update FileMenu1", "update FileSave1"}));
}

void TestMenu::subItemsUpdateWhenTheirMenuShows()
{
    MenuItem *file = newItem(QStringLiteral("File1"), m_menu->items());
    MenuItem *close = newItem(QStringLiteral("FileCloseItem"), file);
    MenuItem *recent = newItem(QStringLiteral("RecentItem"), file);
    MenuItem *last = newItem(QStringLiteral("LastItem"), recent);
    close->setAction(newAction(QStringLiteral("FileClose1")));
    last->setAction(newAction(QStringLiteral("Last1")));
    m_form->show();

    // Showing a submenu updates the actions of its direct items but not those of deeper submenus,
    // so Last1 is not updated.
    QMenu *menu = file->entry()->menu();
    menu->popup(QPoint(0, 0));
    QCOMPARE(m_handlers->log, QStringList{"update FileClose1"});
    menu->hide();
}

void TestMenu::clickExecutesOrRunsOnClick()
{
    MenuItem *file = newItem(QStringLiteral("File1"), m_menu->items());
    MenuItem *item = newItem(QStringLiteral("FileOpenItem"), file);
    item->setOnClick(MethodRef(m_handlers.get(), "click"));
    item->entry()->trigger();
    item->setAction(newAction(QStringLiteral("FileOpen1")));
    item->entry()->trigger();
    // Without an action, a trigger runs the click handler. Once an action is linked, a trigger
    // updates and then executes the action, and the click handler is not called.
    QCOMPARE(m_handlers->log, (QStringList{"click FileOpenItem", "update FileOpen1", "execute FileOpen1"}));
}

// A shortcut reached through both a menu item and a tool button must execute the action only once.
void TestMenu::shortcutFiresOnce()
{
    MenuItem *file = newItem(QStringLiteral("File1"), m_menu->items());
    MenuItem *item = newItem(QStringLiteral("FileNewItem"), file);
    auto *bar = new ToolBar(m_form.get());
    bar->setParentComponent(m_form.get());
    auto *button = new ToolButton(m_form.get());
    button->setParentComponent(bar);
    Action *action = newAction(QStringLiteral("FileNew1"));
    action->setShortCut(QKeySequence(QStringLiteral("Ctrl+N")));
    item->setAction(action);
    button->setAction(action);
    m_form->show();
    // The key click goes to the active window, so the test first waits for the form to become
    // active.
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));

    QTest::keyClick(m_form.get(), Qt::Key_N, Qt::ControlModifier);
    QCOMPARE(m_handlers->log.count(QStringLiteral("execute FileNew1")), 1);
}

void TestMenu::menuBarStaysAboveTopAlignedControls()
{
    // The default menu is replaced by one created after a tool bar, so the menu's top place cannot
    // come from the order of creation.
    delete m_menu;
    auto *bar = new ToolBar(m_form.get());
    bar->setParentComponent(m_form.get());
    auto *menu = new MainMenu(m_form.get());
    menu->setParentComponent(m_form.get());
    newItem(QStringLiteral("File1"), menu->items());
    m_form->show();
    QCOMPARE(menu->y(), 0);
    QVERIFY(menu->height() >= menu->sizeHint().height());
    // The tool bar starts directly below the menu bar, and the menu spans the whole width of the
    // form.
    QCOMPARE(bar->y(), menu->height());
    QCOMPARE(menu->width(), m_form->width());
}

QTEST_MAIN(TestMenu)
#include "tst_menu.moc"
