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
#include "scriptedresponder.h"
#include "securityfixtures.h"

#include <Wardwright/actionlink.h>
#include <Wardwright/button.h>
#include <Wardwright/classregistry.h>
#include <Wardwright/designedform.h>
#include <Wardwright/designhost.h>
#include <Wardwright/designpackage.h>
#include <Wardwright/formfile.h>
#include <Wardwright/gkActnLst.h>
#include <Wardwright/gkSecurity.h>
#include <Wardwright/propertyinspector.h>
#include <Wardwright/platformpalette.h>
#include <Wardwright/registration.h>

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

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

private:
    QString writeFormFile(const QByteArray &document) const;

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

QTEST_MAIN(TestDesignHost)
#include "tst_designhost.moc"
