// The design host as a developer uses it: the design-time package loaded from its built
// path, a form file opened in the designing state, components placed from the palette,
// selected, moved and resized with the mouse and the keys, properties set in the
// inspector, designers opened from their verbs, edits undone and redone, components
// copied between forms, the form saved and the saved file run. The files saved after the
// mouse and key scenarios are compared with the expected ones under tests/data/designer.
//
// With WARDWRIGHT_SCREENSHOT set to a folder, the test also saves pictures there: the host
// with the inspector on the demo's security component and on a secured action, the palette
// and the designed form.
#include "controllistentries.h"
#include "modalsteps.h"
#include "scriptedresponder.h"
#include "securityfixtures.h"

#include <Wardwright/actionlink.h>
#include <Wardwright/button.h>
#include <Wardwright/classregistry.h>
#include <Wardwright/designedform.h>
#include <Wardwright/designhost.h>
#include <Wardwright/designpackage.h>
#include <Wardwright/formfile.h>
#include <Wardwright/formsurface.h>
#include <Wardwright/gkActnListEdit.h>
#include <Wardwright/gkActnLst.h>
#include <Wardwright/gkSecurity.h>
#include <Wardwright/propertyinspector.h>
#include <Wardwright/platformpalette.h>
#include <Wardwright/registration.h>
#include <Wardwright/toolbutton.h>

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QSpinBox>
#include <QStyle>
#include <QStandardPaths>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <QUndoStack>

using namespace Wardwright;

// The form class of the host test's form file, with the handlers it names; registered
// only to run the saved file, so that the host designs a form whose code it lacks.
class THostForm : public Form
{
    Q_OBJECT

public:
    explicit THostForm(Component *owner = nullptr)
        : Form(owner)
    {
    }

    Q_INVOKABLE void SaveExecute(QObject *) {}
};

// The form class of the form built from an empty one, registered only to run it.
class TSecuredForm : public Form
{
    Q_OBJECT

public:
    explicit TSecuredForm(Component *owner = nullptr)
        : Form(owner)
    {
    }
};

namespace {

// A form with a standard action list in use by a button and a menu item.
const char *const HostFormFile = R"({
  "class": "THostForm", "name": "HostForm",
  "properties": { "caption": "Host form", "clientWidth": 320, "clientHeight": 140 },
  "components": [
    { "class": "TgkSecurity", "name": "gkSecurity1" },
    { "class": "MainMenu", "name": "MainMenu1", "components": [
      { "class": "MenuItem", "name": "File1", "properties": { "caption": "&File" }, "components": [
        { "class": "MenuItem", "name": "Save1", "properties": { "action": "actSave" } } ] } ] },
    { "class": "Button", "name": "Button1",
      "properties": { "left": 8, "top": 8, "width": 75, "height": 25, "action": "actSave" } },
    { "class": "ActionList", "name": "ActionList1", "components": [
      { "class": "Action", "name": "actSave", "properties": { "caption": "&Save", "category": "File" },
        "events": { "onExecute": "SaveExecute" } } ] }
  ]
})";

const QString ConvertQuestion = QStringLiteral(
    "A standard ActionList component found. Do you want to convert to Wardwright one (strongly recomended)?");
const QString DeleteQuestion = QStringLiteral("Do you want to delete the conveted standard ActionList component?");

void savePicture(QWidget &widget, const QString &name)
{
    const QString folder = qEnvironmentVariable("WARDWRIGHT_SCREENSHOT");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    QVERIFY(widget.grab().save(QDir(folder).filePath(name + u".png"_qs)));
}

// Ticks the check box of the control's entry in a designer's control list with the mouse.
void tick(QWidget *widget, const QString &control)
{
    auto &editor = static_cast<ControlListEditor &>(*widget);
    QListWidget *list = editor.clbActions;
    const QRect entry = list->visualItemRect(list->item(entryOf(editor, control)));
    const int indicator = list->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, list);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(entry.left() + indicator / 2 + 3, entry.center().y()));
}

QJsonDocument json(const QByteArray &bytes)
{
    return QJsonDocument::fromJson(bytes);
}

} // namespace

class TestDesignHost : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void paletteShowsTheRegisteredPage();
    void designsTheDemoFormWithoutItsCode();
    void inspectorEditsAndOpensEditors();
    void designedFormRunsSecured();
    void asksBeforeChangesAreLost();

    void selectsWithMouseKeysAndList();
    void movesAndResizesOnTheGrid();
    void buildsASecuredFormFromAnEmptyOne();
    void undoesToTheFirstStateAndRedoesToTheLast();
    void copiesComponentsToAnotherForm();

private:
    QString writeFormFile(const QByteArray &document) const;
    // The fixture form tests/data/designer/start.json, opened.
    void openStart();
    Component *component(const QString &name) const;
    // Where the component shows on the surface over the form.
    QPoint centerOf(const QString &name) const;
    void click(const QString &name, Qt::KeyboardModifiers modifiers = {});
    void drag(const QPoint &from, const QPoint &to);
    // Keys on the form's surface, and the commands they queue run.
    void keys(QKeyCombination combination, int times = 1);
    void choose(const QString &className);
    QStringList selectedNames() const;
    // Saves the form and compares the file with the expected one in tests/data/designer.
    void compareSaved(const QString &expected);

    std::unique_ptr<DesignPackage> m_package;
    std::optional<Fixtures::StoreEnvironment> m_store;
    std::optional<ScriptedResponder> m_responder;
    std::unique_ptr<DesignHost> m_host;
};

void TestDesignHost::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    registerPlatformPalette();
    m_package = std::make_unique<DesignPackage>(QStringLiteral(PLUGIN_PATH));
    QCOMPARE(m_package->registeredUnits(),
             (QStringList{"gkActnLst", "gkSecurity", "gkActnEdit", "gkActnListEdit", "gkSecEdit"}));
}

void TestDesignHost::cleanupTestCase()
{
    m_package.reset();
    QCOMPARE(DesignRegistry::palettePages(), (QStringList{"Standard", "Additional", "Win32", "Dialogs"}));
}

void TestDesignHost::init()
{
    m_store.emplace();
    m_responder.emplace();
    m_host = std::make_unique<DesignHost>();
    m_host->show();
}

void TestDesignHost::cleanup()
{
    m_host.reset();
    m_responder.reset();
    m_store.reset();
}

void TestDesignHost::openStart()
{
    QVERIFY(m_host->openFile(QStringLiteral(DESIGNER_DATA "/start.json")));
    m_host->setGridSize(8);
}

Component *TestDesignHost::component(const QString &name) const
{
    return m_host->form()->findComponent(name);
}

QPoint TestDesignHost::centerOf(const QString &name) const
{
    return m_host->surface()->boundsOf(*component(name)).center();
}

void TestDesignHost::click(const QString &name, Qt::KeyboardModifiers modifiers)
{
    QTest::mouseClick(m_host->surface(), Qt::LeftButton, modifiers, centerOf(name));
}

void TestDesignHost::drag(const QPoint &from, const QPoint &to)
{
    FormSurface *surface = m_host->surface();
    QTest::mousePress(surface, Qt::LeftButton, {}, from);
    QTest::mouseMove(surface, from + (to - from) / 2);
    QTest::mouseMove(surface, to);
    QTest::mouseRelease(surface, Qt::LeftButton, {}, to);
}

void TestDesignHost::keys(QKeyCombination combination, int times)
{
    for (int i = 0; i < times; ++i) {
        QTest::keyClick(m_host->surface(), combination.key(), combination.keyboardModifiers());
        QCoreApplication::processEvents();
    }
}

void TestDesignHost::choose(const QString &className)
{
    QTabWidget *palette = m_host->palette();
    auto *button = palette->findChild<QToolButton *>(u"palette:"_qs + className);
    QVERIFY(button);
    for (int page = 0; page < palette->count(); ++page) {
        if (palette->widget(page)->isAncestorOf(button))
            QTest::mouseClick(palette->tabBar(), Qt::LeftButton, {}, palette->tabBar()->tabRect(page).center());
    }
    QTest::mouseClick(button, Qt::LeftButton);
}

QStringList TestDesignHost::selectedNames() const
{
    QStringList names;
    for (Component *c : m_host->selection())
        names.append(c->name());
    return names;
}

void TestDesignHost::compareSaved(const QString &expected)
{
    const QString fileName = m_store->path(expected);
    QVERIFY(m_host->saveAs(fileName));
    QVERIFY(!m_host->isModified());
    QFile saved(fileName);
    QFile golden(QStringLiteral(DESIGNER_DATA "/") + expected);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QVERIFY2(golden.open(QIODevice::ReadOnly), qPrintable(golden.fileName()));
    QVERIFY2(saved.readAll() == golden.readAll(), qPrintable(u"differs from the expected file: "_qs + fileName));
}

QString TestDesignHost::writeFormFile(const QByteArray &document) const
{
    const QString name = m_store->path(u"Form.json"_qs);
    QFile file(name);
    if (!file.open(QIODevice::WriteOnly) || file.write(document) != document.size())
        qFatal("cannot write %s", qPrintable(name));
    return name;
}

// The platform's pages come first, then the package's; every class shows with an icon.
void TestDesignHost::paletteShowsTheRegisteredPage()
{
    QTabWidget *palette = m_host->palette();
    QStringList pages;
    for (int i = 0; i < palette->count(); ++i)
        pages.append(palette->tabText(i));
    QCOMPARE(pages, (QStringList{"Standard", "Additional", "Win32", "Dialogs", "Security"}));
    const QList<QToolButton *> buttons =
        palette->findChildren<QToolButton *>(QRegularExpression(u"^palette:"_qs));
    QCOMPARE(buttons.size(), 23);
    for (QToolButton *button : buttons) {
        QVERIFY(!button->icon().isNull());
        QVERIFY(!button->isEnabled()); // no form open yet
    }
    for (const char *name : {"Button", "Memo", "ToolBar", "ToolButton", "MainMenu", "ImageList", "TgkSecurity"})
        QVERIFY2(palette->findChild<QToolButton *>(u"palette:"_qs + QLatin1String(name)), name);
    const QList<QToolButton *> security = palette->widget(4)->findChildren<QToolButton *>();
    QCOMPARE(security.size(), 2);
    QCOMPARE(security[0]->toolTip(), u"TgkActionList"_qs);
    QCOMPARE(security[1]->toolTip(), u"TgkSecurity"_qs);
}

// The demo's main form opens although its class and handlers live in the demo program:
// nothing of the run-time start-up runs, and writing it back gives the file it came from.
void TestDesignHost::designsTheDemoFormWithoutItsCode()
{
    QFile original(QStringLiteral(DEMO_MAIN_FORM));
    QVERIFY(original.open(QIODevice::ReadOnly));
    QVERIFY(m_host->openFile(original.fileName()));
    QVERIFY(m_responder->shown().isEmpty()); // no logon dialog
    QVERIFY(!QFile::exists(m_store->storePath()));

    auto *form = qobject_cast<DesignedForm *>(m_host->form());
    QVERIFY(form);
    QCOMPARE(form->formClassName(), u"TMainForm"_qs);
    QVERIFY(form->isVisible());
    // Once the form is on the screen, the host stands out of its way.
    QApplication::processEvents();
    QVERIFY(form->windowHandle()->isExposed());
    QVERIFY(!m_host->frameGeometry().intersects(form->frameGeometry()));
    QVERIFY(m_host->screen()->availableGeometry().contains(m_host->frameGeometry()));
    // What is written reads back to the same form, under its own class, with its
    // handlers and its template.
    const QByteArray written = FormFile::write(*form);
    const QJsonObject document = json(written).object();
    QCOMPARE(document.value(u"class").toString(), u"TMainForm"_qs);
    const std::unique_ptr<Form> again = FormFile::read(written, FormFile::Mode::Designing);
    again->show(); // placed by the window system, as the host shows its form
    QCOMPARE(json(FormFile::write(*again)), json(written));
    const QJsonObject source = json(original.readAll()).object();
    const auto security = [](const QJsonObject &form) {
        for (const QJsonValue &c : form.value(u"components").toArray()) {
            if (c[u"name"] == u"gkSecurity1"_qs)
                return c.toObject();
        }
        return QJsonObject();
    };
    QCOMPARE(security(document).value(u"binary"), security(source).value(u"binary"));
    QCOMPARE(security(document).value(u"events"), security(source).value(u"events"));
    QVERIFY(!m_host->isModified());
    // Nobody is logged on at design time, and no right hides or disables a command.
    QVERIFY(m_host->form()->findComponent<TgkAction>(u"FileOpen1")->isEnabled());
    QVERIFY(m_host->form()->findComponent<QWidget>(u"Memo1")->isEnabled());

    // The component list nests the actions in their list and the menu items in their menu.
    const QList<QTreeWidgetItem *> found = m_host->componentList()->findItems(u"FileNew1"_qs, Qt::MatchRecursive);
    QCOMPARE(found.size(), 1);
    QCOMPARE(found[0]->parent()->text(0), u"ActionList1"_qs);

    m_host->select({m_host->form()->findComponent<TgkSecurity>(u"gkSecurity1")});
    QVERIFY(m_host->inspector()->ellipsisButton(u"SecurityTemplate"_qs));
    QVERIFY(!m_host->inspector()->ellipsisButton(u"Options"_qs));
    savePicture(*m_host, u"host-security"_qs);
    m_host->select({m_host->form()->findComponent<TgkAction>(u"FileNew1")});
    QVERIFY(m_host->inspector()->ellipsisButton(u"ActionDesigner"_qs));
    QVERIFY(!m_host->inspector()->ellipsisButton(u"caption"_qs));
    QCOMPARE(qobject_cast<QLineEdit *>(m_host->inspector()->valueEditor(u"onExecute"_qs))->text(),
             u"FileNew1Execute"_qs);
    savePicture(*m_host, u"host-action"_qs);
    savePicture(*m_host->palette(), u"host-palette"_qs);
    savePicture(*form, u"host-form"_qs);
}

// An edit in the inspector reaches the component and marks the form modified; an ellipsis
// opens the registered editor, whose Cancel leaves the form unmodified.
void TestDesignHost::inspectorEditsAndOpensEditors()
{
    QVERIFY(m_host->openFile(writeFormFile(HostFormFile)));
    auto *security = m_host->form()->findComponent<TgkSecurity>(u"gkSecurity1");
    m_host->select({security});
    PropertyInspector *inspector = m_host->inspector();

    m_responder->drive([](Form &editor) { ScriptedResponder::click(editor, u"btnCancel"_qs); });
    inspector->ellipsisButton(u"SecurityTemplate"_qs)->click();
    QVERIFY(!m_host->isModified());

    auto *flags = qobject_cast<QToolButton *>(inspector->valueEditor(u"Options"_qs));
    QAction *autoLogon = nullptr;
    for (QAction *flag : flags->menu()->actions())
        autoLogon = flag->text() == u"soAutoLogon"_qs ? flag : autoLogon;
    const bool before = security->Options().testFlag(gkSecurity::soAutoLogon);
    autoLogon->trigger();
    QCOMPARE(security->Options().testFlag(gkSecurity::soAutoLogon), !before);
    QCOMPARE(flags->text().contains(u"soAutoLogon"_qs), !before);
    QVERIFY(m_host->isModified());

    // A name taken by another component is refused with a message, the old one kept.
    auto *name = qobject_cast<QLineEdit *>(inspector->valueEditor(u"Name"_qs));
    name->setText(u"Button1"_qs);
    m_responder->answer(ModalResult::Ok);
    emit name->editingFinished();
    QCOMPARE(security->name(), u"gkSecurity1"_qs);
    QCOMPARE(name->text(), u"gkSecurity1"_qs);
    QCOMPARE(m_responder->shown().last().kind, DialogService::Kind::Error);
}

// The whole way: a standard action list is converted when a secured list is dropped, the
// template is rebuilt from the verb, and the saved file runs with its actions secured.
void TestDesignHost::designedFormRunsSecured()
{
    const QString fileName = writeFormFile(HostFormFile);
    QVERIFY(m_host->openFile(fileName));

    m_responder->answer(ModalResult::Yes);
    m_responder->answer(ModalResult::Yes);
    // Chosen on the palette, the list lands where the form is clicked.
    QTest::mouseClick(m_host->palette()->findChild<QToolButton *>(u"palette:TgkActionList"_qs), Qt::LeftButton);
    QVERIFY(m_responder->promptTexts().isEmpty());
    QTest::mouseClick(m_host->surface(), Qt::LeftButton, {}, QPoint(200, 100));
    QCOMPARE(m_responder->promptTexts(), (QStringList{ConvertQuestion, DeleteQuestion}));
    QVERIFY(m_host->isModified());
    auto *list = m_host->form()->findComponent<TgkActionList>(u"gkActionList1");
    QVERIFY(list);
    QVERIFY(!m_host->form()->findComponent<ActionList>(u"ActionList1"));
    QCOMPARE(m_host->selection(), QList<Component *>{list});
    QVERIFY(m_host->componentList()->findItems(u"gkactSave"_qs, Qt::MatchRecursive).size() == 1);

    auto *security = m_host->form()->findComponent<TgkSecurity>(u"gkSecurity1");
    std::unique_ptr<QMenu> menu(m_host->componentMenu(*security));
    QCOMPARE(menu->actions().size(), 1);
    QCOMPARE(menu->actions()[0]->text(), u"Security Template Editor"_qs);
    m_responder->drive([](Form &editor) {
        ScriptedResponder::click(editor, u"SpeedButton1"_qs); // rebuild from the clients
        ScriptedResponder::click(editor, u"btnOK"_qs);
    });
    menu->actions()[0]->trigger();
    const int nodes = security->SecurityTemplate().Count();
    QVERIFY(nodes >= 2);
    // What the designer changed on OK is one step, undone and redone as a whole.
    QCOMPARE(m_host->undoStack()->count(), 2);
    m_host->undoStack()->undo();
    QVERIFY(m_host->form()->findComponent<TgkSecurity>(u"gkSecurity1"_qs)->SecurityTemplate().Count() < nodes);
    m_host->undoStack()->redo();
    QCOMPARE(m_host->form()->findComponent<TgkSecurity>(u"gkSecurity1"_qs)->SecurityTemplate().Count(), nodes);

    QVERIFY(m_host->save());
    QVERIFY(!m_host->isModified());
    m_host.reset();

    ClassRegistry::registerClass<THostForm>();
    m_responder->answer(ModalResult::Cancel); // the logon at run time
    QFile saved(fileName);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    std::unique_ptr<Form> running = FormFile::read(saved.readAll());
    auto *button = running->findComponent<Button>(u"Button1"_qs);
    auto *action = qobject_cast<TgkAction *>(ActionLink::actionOf(button));
    QVERIFY(action);
    QVERIFY(action->SecurityId() > 0);
    auto *runningList = qobject_cast<TgkActionList *>(action->actionList());
    QVERIFY(runningList);
    QCOMPARE(runningList->SecurityObject(), running->findComponent(u"gkSecurity1"_qs)->object());
    QCOMPARE(runningList->SecurityObject()->SecurityTemplate().Count(), nodes);
}

void TestDesignHost::asksBeforeChangesAreLost()
{
    QVERIFY(m_host->openFile(writeFormFile(HostFormFile)));
    QVERIFY(m_host->maySetFormAside()); // nothing changed: no question
    // A second security component is refused, and the form stays unchanged.
    m_responder->answer(ModalResult::Ok);
    QVERIFY(!m_host->createComponent(&TgkSecurity::staticMetaObject));
    QCOMPARE(m_responder->promptTexts(), QStringList{u"No more than one instance of Security Component allowed."_qs});
    QVERIFY(!m_host->isModified());

    m_host->select({m_host->form()});
    auto *caption = qobject_cast<QLineEdit *>(m_host->inspector()->valueEditor(u"caption"_qs));
    caption->setText(u"Renamed"_qs);
    emit caption->editingFinished();
    QCOMPARE(m_host->form()->caption(), u"Renamed"_qs);
    QVERIFY(m_host->isModified());

    m_responder->answer(ModalResult::Cancel);
    QVERIFY(!m_host->maySetFormAside());
    m_responder->answer(ModalResult::No);
    QVERIFY(m_host->maySetFormAside());
    QCOMPARE(m_responder->promptTexts().mid(1), (QStringList(2, u"Save changes to Form.json?"_qs)));
}

// The form and the component list follow each other; the mouse selects one, adds to the
// selection or takes away with Shift or Ctrl, and a band selects what it touches.
void TestDesignHost::selectsWithMouseKeysAndList()
{
    openStart();
    QCOMPARE(selectedNames(), QStringList{u"DesignForm"_qs});

    click(u"Button1"_qs);
    QCOMPARE(selectedNames(), QStringList{u"Button1"_qs});
    QCOMPARE(m_host->componentList()->selectedItems().size(), 1);
    QCOMPARE(m_host->componentList()->selectedItems().first()->text(0), u"Button1"_qs);
    QCOMPARE(qobject_cast<QLineEdit *>(m_host->inspector()->valueEditor(u"Name"_qs))->text(), u"Button1"_qs);

    click(u"Label1"_qs, Qt::ControlModifier);
    QCOMPARE(selectedNames(), (QStringList{"Button1", "Label1"}));
    click(u"Button1"_qs, Qt::ShiftModifier);
    QCOMPARE(selectedNames(), QStringList{u"Label1"_qs});

    click(u"Edit1"_qs); // inside the panel
    QCOMPARE(selectedNames(), QStringList{u"Edit1"_qs});
    click(u"ActionList1"_qs); // the icon of a non-visual component
    QCOMPARE(selectedNames(), QStringList{u"ActionList1"_qs});

    // From an empty place, a band over the button and the label, short of the panel.
    drag(QPoint(120, 100), QPoint(8, 8));
    QCOMPARE(selectedNames(), (QStringList{"Button1", "Label1"}));
    QTest::mouseClick(m_host->surface(), Qt::LeftButton, {}, QPoint(150, 180));
    QCOMPARE(selectedNames(), QStringList{u"DesignForm"_qs});

    QTreeWidget *list = m_host->componentList();
    QTreeWidgetItem *panel = list->findItems(u"Panel1"_qs, Qt::MatchRecursive).first();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(panel).center());
    QCOMPARE(selectedNames(), QStringList{u"Panel1"_qs});
    keys(Qt::Key_Escape);
    QCOMPARE(selectedNames(), QStringList{u"DesignForm"_qs});
    QVERIFY(!m_host->isModified());
}

// Dragging moves and a handle resizes on the grid, the inspector following while the
// mouse moves; the arrow keys move by a step, with Shift they resize. Each is one step.
void TestDesignHost::movesAndResizesOnTheGrid()
{
    openStart();
    click(u"Button1"_qs);
    auto *left = qobject_cast<QSpinBox *>(m_host->inspector()->valueEditor(u"left"_qs));
    QVERIFY(left);
    const QPoint from = centerOf(u"Button1"_qs);
    QTest::mousePress(m_host->surface(), Qt::LeftButton, {}, from);
    QTest::mouseMove(m_host->surface(), from + QPoint(21, 13));
    QCOMPARE(left->value(), 40); // 16 + 21 on the grid of 8
    QTest::mouseRelease(m_host->surface(), Qt::LeftButton, {}, from + QPoint(21, 13));
    auto *button = qobject_cast<QWidget *>(component(u"Button1"_qs)->object());
    QCOMPARE(button->geometry(), QRect(40, 32, 80, 24));

    const QRect bounds = m_host->surface()->boundsOf(*component(u"Button1"_qs));
    drag(FormSurface::handles(bounds)[4].center(), FormSurface::handles(bounds)[4].center() + QPoint(30, 10));
    QCOMPARE(button->geometry(), QRect(40, 32, 112, 32));
    drag(FormSurface::handles(bounds)[0].center() + QPoint(0, 0), FormSurface::handles(bounds)[0].center());
    QCOMPARE(m_host->undoStack()->count(), 2); // a press on a handle alone changes nothing

    click(u"Label1"_qs);
    keys(Qt::Key_Right);
    keys(Qt::SHIFT | Qt::Key_Down);
    QCOMPARE(qobject_cast<QWidget *>(component(u"Label1"_qs)->object())->geometry(), QRect(24, 64, 64, 24));
    click(u"Button1"_qs, Qt::ControlModifier);
    keys(Qt::Key_Up);
    QCOMPARE(button->geometry(), QRect(40, 24, 112, 32));
    QCOMPARE(m_host->undoStack()->count(), 5);
    QVERIFY(m_host->isModified());
    QVERIFY(m_host->isWindowModified());
    compareSaved(u"moved.json"_qs);
}

// From a new form, a secured main form: each piece placed by clicking where it goes (a
// menu and an item in it, a tool bar with three buttons, a memo, the security component and
// a secured action list, which takes the security component), the buttons linked to new
// secured actions in the list's designer, opened from the inspector and driven through its
// real modal loop. Every step undoes back to the empty form, and the saved
// form runs with the buttons' commands secured.
void TestDesignHost::buildsASecuredFormFromAnEmptyOne()
{
    QVERIFY(m_host->newForm(u"TSecuredForm"_qs));
    m_host->setGridSize(8);
    QCOMPARE(m_host->windowTitle(), u"Untitled[*] - Wardwright Designer"_qs);
    choose(u"MainMenu"_qs);
    QVERIFY(m_host->chosenClass());
    QTest::mouseClick(m_host->surface(), Qt::LeftButton, {}, QPoint(100, 100));
    QVERIFY(!m_host->chosenClass());
    choose(u"MenuItem"_qs);
    click(u"MainMenu1"_qs);
    QCOMPARE(component(u"MenuItem1"_qs)->parentComponent(), component(u"MainMenu1"_qs)->object());
    choose(u"ToolBar"_qs);
    QTest::mouseClick(m_host->surface(), Qt::LeftButton, {}, QPoint(100, 100));
    QVERIFY(component(u"ToolBar1"_qs));
    for (int i = 0; i < 3; ++i) {
        choose(u"ToolButton"_qs);
        click(u"ToolBar1"_qs);
    }
    QCOMPARE(component(u"ToolButton3"_qs)->parentComponent(), component(u"ToolBar1"_qs)->object());
    choose(u"Memo"_qs);
    QTest::mouseClick(m_host->surface(), Qt::LeftButton, {}, QPoint(19, 61));
    QCOMPARE(qobject_cast<QWidget *>(component(u"Memo1"_qs)->object())->pos(), QPoint(16, 64));
    choose(u"TgkSecurity"_qs);
    QTest::mouseClick(m_host->surface(), Qt::LeftButton, {}, QPoint(300, 200));
    choose(u"TgkActionList"_qs);
    QTest::mouseClick(m_host->surface(), Qt::LeftButton, {}, QPoint(300, 200));
    auto *list = qobject_cast<TgkActionList *>(component(u"gkActionList1"_qs)->object());
    QVERIFY(list);
    QCOMPARE(list->SecurityObject(), component(u"gkSecurity1"_qs)->object());
    QCOMPARE(selectedNames(), QStringList{u"gkActionList1"_qs});
    QVERIFY(m_responder->shown().isEmpty());
    QCOMPARE(m_host->undoStack()->count(), 9);

    m_responder.reset(); // the designer runs its own modal loop
    ModalSteps steps;
    steps.then([](QWidget *w) { return qobject_cast<TgkActionListEditor *>(w) != nullptr; }, [](QWidget *form) {
        for (const QString &button : {u"ToolButton1"_qs, u"ToolButton2"_qs, u"ToolButton3"_qs})
            tick(form, button);
        ModalSteps::click(form, u"btnOK"_qs);
    });
    steps.start();
    QTest::mouseClick(m_host->inspector()->ellipsisButton(u"ActionListDesigner"_qs), Qt::LeftButton);
    QVERIFY2(steps.done(), qPrintable(steps.failure()));
    m_responder.emplace();
    QCOMPARE(m_host->undoStack()->count(), 10);
    compareSaved(u"secured.json"_qs);

    keys(Qt::CTRL | Qt::Key_Z, 10);
    QCOMPARE(m_host->form()->componentCount(), 0);
    QVERIFY(m_host->isModified());
    keys(Qt::CTRL | Qt::SHIFT | Qt::Key_Z, 10);
    QVERIFY(!m_host->isModified());
    m_host.reset();

    ClassRegistry::registerClass<TSecuredForm>();
    m_responder->answer(ModalResult::Cancel); // the logon at run time
    QFile saved(m_store->path(u"secured.json"_qs));
    QVERIFY(saved.open(QIODevice::ReadOnly));
    std::unique_ptr<Form> running = FormFile::read(saved.readAll());
    for (const QString &name : {u"ToolButton1"_qs, u"ToolButton2"_qs, u"ToolButton3"_qs}) {
        auto *action = qobject_cast<TgkAction *>(ActionLink::actionOf(running->findComponent<ToolButton>(name)));
        QVERIFY2(action && action->SecurityId() > 0, qPrintable(name));
        QCOMPARE(qobject_cast<TgkActionList *>(action->actionList())->SecurityObject(),
                 running->findComponent(u"gkSecurity1"_qs)->object());
    }
}

// Each change is one step: undone to the first state the form is the one opened and
// unmodified, redone to the last it is the edited one again. An editor's change (here the
// inspector's) is a step as the mouse's and the keys' are.
void TestDesignHost::undoesToTheFirstStateAndRedoesToTheLast()
{
    openStart();
    click(u"Label1"_qs);
    keys(Qt::Key_Delete);
    QVERIFY(!component(u"Label1"_qs));
    QCOMPARE(selectedNames(), QStringList{u"DesignForm"_qs});
    drag(centerOf(u"Button1"_qs), centerOf(u"Button1"_qs) + QPoint(0, 40));
    auto *width = qobject_cast<QSpinBox *>(m_host->inspector()->valueEditor(u"width"_qs));
    width->setFocus();
    width->selectAll();
    QTest::keyClicks(width, u"96"_qs);
    QTest::keyClick(width, Qt::Key_Return);
    QCOMPARE(qobject_cast<QWidget *>(component(u"Button1"_qs)->object())->width(), 96);
    QTest::mouseClick(m_host->surface(), Qt::LeftButton, {},
                      m_host->surface()->boundsOf(*component(u"Panel1"_qs)).bottomRight() - QPoint(8, 8));
    QCOMPARE(selectedNames(), QStringList{u"Panel1"_qs});
    keys(Qt::Key_Delete);
    QVERIFY(!component(u"Edit1"_qs)); // with the panel it sat in
    QCOMPARE(m_host->undoStack()->count(), 4);

    keys(Qt::CTRL | Qt::Key_Z, 4);
    QVERIFY(!m_host->isModified());
    QVERIFY(!m_host->isWindowModified());
    QVERIFY(component(u"Label1"_qs) && component(u"Edit1"_qs));
    QCOMPARE(selectedNames(), QStringList{u"Label1"_qs});
    QCOMPARE(m_host->surface()->parentWidget(), m_host->form());
    compareSaved(u"unchanged.json"_qs);

    keys(Qt::CTRL | Qt::SHIFT | Qt::Key_Z, 4);
    QVERIFY(m_host->isModified());
    QVERIFY(!component(u"Panel1"_qs));
    compareSaved(u"edited.json"_qs);
}

// Copy puts form-file text on the clipboard; pasted into another form the components keep
// their properties and handler names, with free names where the form has them already
// and the references among them following.
void TestDesignHost::copiesComponentsToAnotherForm()
{
    openStart();
    click(u"Button1"_qs);
    click(u"ActionList1"_qs, Qt::ControlModifier);
    keys(Qt::CTRL | Qt::Key_C);
    QVERIFY(QApplication::clipboard()->text().contains(u"Button1Click"_qs));
    QVERIFY(!m_host->isModified());

    QVERIFY(m_host->newForm(u"TOtherForm"_qs));
    keys(Qt::CTRL | Qt::Key_V);
    keys(Qt::CTRL | Qt::Key_V);
    QCOMPARE(selectedNames(), (QStringList{"Button2", "ActionList2"}));
    auto *second = qobject_cast<Button *>(component(u"Button2"_qs)->object());
    QCOMPARE(ActionLink::actionOf(second), component(u"actSave1"_qs)->object());
    QCOMPARE(m_host->undoStack()->count(), 2);
    compareSaved(u"pasted.json"_qs);

    // Alone in a form without its action, a button keeps its handler and loses the link.
    click(u"Button2"_qs);
    keys(Qt::CTRL | Qt::Key_C);
    QVERIFY(m_host->newForm(u"TThirdForm"_qs));
    keys(Qt::CTRL | Qt::Key_V);
    auto *alone = qobject_cast<Button *>(component(u"Button2"_qs)->object());
    QVERIFY(!ActionLink::actionOf(alone));
    QCOMPARE(alone->onClick().method(), QByteArray("Button1Click"));
}

QTEST_MAIN(TestDesignHost)
#include "tst_designhost.moc"
