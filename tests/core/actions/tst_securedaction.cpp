/*
 * Tests how TgkAction and TgkActionList guard actions with a TgkSecurity component whose logged-on
 * user, Ann, holds only the New right. init builds a store, a security template, Ann and a secured
 * list for each test, and newAction adds actions to that list; each test then checks enabled and
 * visible after update, or what execute does. Execute either runs the handler, shows the refusal
 * through the ScriptedResponder, or does nothing. The data tables cross the action's own option,
 * the list's option, whether a security component is present and whether the right is held. The
 * last tests cover binding controls named in ActionDesigner at load time and which secured
 * properties a written form contains.
 */
#include "rightsfixture.h"
#include "securedtestform.h"

#include <Wardwright/actionlink.h>
#include <Wardwright/actionlist.h>
#include <Wardwright/classregistry.h>
#include <Wardwright/form.h>
#include <Wardwright/formfile.h>
#include <Wardwright/gkActnLst.h>
#include <Wardwright/gkSecurity.h>
#include <Wardwright/gkSecurityTemplate.h>
#include <Wardwright/label.h>
#include <Wardwright/mainmenu.h>
#include <Wardwright/memo.h>
#include <Wardwright/menuitem.h>
#include "scriptedresponder.h"
#include <Wardwright/securityclasses.h>

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTest>

#include <memory>
#include <optional>

using namespace Wardwright;
using namespace Fixtures;
using gkActnLst::TgkSecurityOptions;
using gkActnLst::TgkSecurityOptionsRoot;

namespace {

// Whether the action list keeps its security component or loses it before the check.
enum class Security { Set, None };
// Whether the logged-on user holds the action's right.
enum class Right { Held, Denied };
// What the action shows after an update.
enum ActionStateFlag { DisabledAndHidden = 0, Enabled = 0x1, Visible = 0x2 };
// DisabledAndHidden is zero, so it is the empty flag set, and a row that expects both flags passes
// Enabled | Visible.
Q_DECLARE_FLAGS(ActionState, ActionStateFlag)
Q_DECLARE_OPERATORS_FOR_FLAGS(ActionState)
// What an execute does: run the handler, show the refusal, or neither.
enum class Effect { Nothing, Runs, RefusalShown };

// Compared exactly against the prompt text the responder records, so it must match the library's
// message character for character.
const QString Refusal = QStringLiteral("Insuficient rigths.");

} // namespace

// Each test gets a fresh store, form, security component and secured list from init; cleanup then
// checks that no window is left open.
class TestSecuredAction : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void newActionAndListHaveTheirDefaults();
    void update_data();
    void update();
    void updateHandlersRunAfterTheCheck();
    void listFollowsDecisionsMadeOutsideIt();
    void execute_data();
    void execute();
    void deniedActionNeverRuns_data();
    void deniedActionNeverRuns();
    void actionsWithoutASecuredListArePlain();
    void loadedBindsTheControlsNamedInActionDesigner_data();
    void loadedBindsTheControlsNamedInActionDesigner();
    void securedPropertiesAreAlwaysWritten();

private:
    // A secured action of the fixture's list, with the given options and ID.
    TgkAction *newAction(TgkSecurityOptions own, TgkSecurityOptionsRoot list, std::int32_t id);

    // m_security and m_list are owned by m_form, so these raw pointers stay valid only until
    // cleanup resets the form.
    std::optional<StoreEnvironment> m_store;
    std::unique_ptr<TSecuredForm> m_form;
    TgkSecurity *m_security = nullptr;
    TgkActionList *m_list = nullptr;
};

void TestSecuredAction::initTestCase()
{
    // TSecuredForm must be registered for FormFile::read to build the class named "TSecuredForm"
    // in the loading test.
    registerSecurityClasses();
    ClassRegistry::registerClass<TSecuredForm>();
}

// Ann, logged on, holds New and nothing else.
void TestSecuredAction::init()
{
    // The order matters: the user template file and the security template are set before Start,
    // and Ann is added and logged on after it.
    m_store.emplace();
    m_form = std::make_unique<TSecuredForm>();
    m_security = new TgkSecurity(m_form.get());
    m_security->SetUserTemplateFileName(m_store->path(u"UserTemplate"_qs));
    buildSecurityTemplate(m_security->SecurityTemplate());
    m_security->Start();
    addUserHolding(*m_security, "Ann", {New});
    QVERIFY(m_security->Logon(QStringLiteral("Ann"), QString(), true));
    // The form is not designing, so creating the list asks no conversion question.
    m_list = new TgkActionList(m_form.get());
    m_list->SeTqnSecurityObject(m_security);
}

void TestSecuredAction::cleanup()
{
    // The form goes first, taking the security component and list with it, before the store it was
    // set up in.
    m_form.reset();
    m_store.reset();
    QVERIFY(QApplication::topLevelWidgets().isEmpty());
}

TgkAction *TestSecuredAction::newAction(TgkSecurityOptions own, TgkSecurityOptionsRoot list, std::int32_t id)
{
    auto *action = new TgkAction(m_form.get());
    // The component count grows with every new component, so each action created in one test gets
    // a distinct name.
    action->setName(QStringLiteral("act%1").arg(m_form->componentCount()));
    action->setActionList(m_list);
    action->SetOptions(own);
    action->SetSecurityId(id);
    action->setOnExecute(MethodRef(m_form.get(), "actionExecute"));
    // The list's option is set on every call, so within a test the last action created decides it
    // for all actions of the list.
    m_list->SetOptions(list);
    return action;
}

void TestSecuredAction::newActionAndListHaveTheirDefaults()
{
    // Built without an owner or list; update then takes the plain path.
    TgkAction action;
    QCOMPARE(action.Options(), gkActnLst::soParent);
    QCOMPARE(action.SecurityId(), 0);
    QVERIFY(action.ActionDesigner().isEmpty());
    // An action that only protects a control keeps it enabled without a handler.
    QVERIFY(!action.disableIfNoHandler());
    // With no execute handler and disableIfNoHandler false, update leaves the action enabled.
    action.update();
    QVERIFY(action.isEnabled());

    TgkActionList list;
    // A new list disables actions whose right fails; soParent on the action defers to this.
    QCOMPARE(list.Options(), gkActnLst::sorSetDisabledOnFail);
    QCOMPARE(list.SecurityObject(), nullptr);
    QCOMPARE(list.ActionListDesigner(), nullptr);
}

void TestSecuredAction::update_data()
{
    QTest::addColumn<TgkSecurityOptions>("own");
    QTest::addColumn<TgkSecurityOptionsRoot>("list");
    QTest::addColumn<Security>("security");
    QTest::addColumn<Right>("right");
    QTest::addColumn<ActionState>("state");

    using namespace gkActnLst;
    // The application's state is the opposite of the right: an allowed action shows it,
    // a denied one is disabled, in the hide mode hidden too (a hidden QAction is never
    // enabled). The action's own option wins over the list's.
    QTest::newRow("disable, held") << soSetDisabledOnFail << sorShowMessageOnFail << Security::Set << Right::Held
                                   << ActionState(DisabledAndHidden);
    // Denied starts from enabled and visible (the opposite of held); the check only disables, so
    // the action ends visible but not enabled.
    QTest::newRow("disable, denied") << soSetDisabledOnFail << sorShowMessageOnFail << Security::Set << Right::Denied
                                     << ActionState(Visible);
    QTest::newRow("hide, held") << soSetInvisibleOnFail << sorSetDisabledOnFail << Security::Set << Right::Held
                                << ActionState(DisabledAndHidden);
    QTest::newRow("hide, denied") << soSetInvisibleOnFail << sorSetDisabledOnFail << Security::Set << Right::Denied
                                  << ActionState(DisabledAndHidden);
    QTest::newRow("message, held") << soShowMessageOnFail << sorSetDisabledOnFail << Security::Set << Right::Held
                                   << ActionState(DisabledAndHidden);
    // The action itself is disabled; its stand-in shows the application's state.
    QTest::newRow("message, denied") << soShowMessageOnFail << sorSetDisabledOnFail << Security::Set << Right::Denied
                                     << ActionState(Visible);
    // soParent rows take the list's option: here the list's disable mode gives the same result as
    // the action's own disable mode.
    QTest::newRow("list disables, denied") << soParent << sorSetDisabledOnFail << Security::Set << Right::Denied
                                           << ActionState(Visible);
    QTest::newRow("list hides, denied") << soParent << sorSetInvisibleOnFail << Security::Set << Right::Denied
                                        << ActionState(DisabledAndHidden);
    QTest::newRow("list shows a message, denied") << soParent << sorShowMessageOnFail << Security::Set << Right::Denied
                                                  << ActionState(Visible);
    // Without a security component the action is plain.
    QTest::newRow("no component, held") << soSetDisabledOnFail << sorSetDisabledOnFail << Security::None << Right::Held
                                        << ActionState(DisabledAndHidden);
    // With no component nothing is checked, so the starting state of enabled and visible survives
    // even though Ann lacks Open.
    QTest::newRow("no component, denied") << soSetDisabledOnFail << sorSetDisabledOnFail << Security::None
                                          << Right::Denied << (Enabled | Visible);
}

void TestSecuredAction::update()
{
    QFETCH(TgkSecurityOptions, own);
    QFETCH(TgkSecurityOptionsRoot, list);
    QFETCH(Security, security);
    QFETCH(Right, right);
    QFETCH(ActionState, state);
    const bool held = right == Right::Held;

    // Ann holds New but not Open, so the ID alone decides whether the right is held.
    TgkAction *action = newAction(own, list, held ? New : Open);
    // newAction attached the security component; removing it afterwards tests an action whose list
    // has none.
    if (security == Security::None)
        m_list->SeTqnSecurityObject(nullptr);
    // Start from the opposite of what a passing or failing check would set.
    action->setEnabled(!held);
    action->setVisible(!held);

    // A single update runs the check and applies the option; no idle loop is involved.
    action->update();
    QCOMPARE(action->isEnabled(), state.testFlag(Enabled));
    QCOMPARE(action->isVisible(), state.testFlag(Visible));
}

void TestSecuredAction::updateHandlersRunAfterTheCheck()
{
    // The handler sees the refusal and enables the action: that is the application's
    // state, shown once the right is granted.
    TgkAction *action = newAction(gkActnLst::soSetDisabledOnFail, gkActnLst::sorSetDisabledOnFail, Open);
    // enabledInUpdate records the enabled state the update handler saw; false shows the failed
    // check was applied before the handler ran.
    action->setEnabled(false);
    action->setOnUpdate(MethodRef(m_form.get(), "actionUpdate"));
    action->update();
    QCOMPARE(m_form->enabledInUpdate, std::optional<bool>(false));
    // The handler's enabling is not shown while the right is denied.
    QVERIFY(!action->isEnabled());
    // Granting through the security component takes effect at once, with no further update call,
    // and the application's enabled state returns.
    m_security->setRight(u"Ann"_qs, Open, true);
    QVERIFY(action->isEnabled());
}

// A list passes over the actions it last showed allowed while they stay allowed; an
// action that decided on its own since (the idle update) is still shown anew.
void TestSecuredAction::listFollowsDecisionsMadeOutsideIt()
{
    // Ann holds New, so the action is enabled straight after being created and added, without an
    // update.
    TgkAction *action = newAction(gkActnLst::soSetDisabledOnFail, gkActnLst::sorSetDisabledOnFail, New);
    QVERIFY(action->isEnabled());
    TgkSecurityTemplate &users = m_security->UserTemplate();
    TTreeNode *ann = users.GetUserNodeByUserName("Ann");

    // Changing the user template alone reaches no action; only the explicit update below notices
    // the loss.
    users.SetRightOfUserNode(ann, New, false); // in the model alone
    action->update();
    QVERIFY(!action->isEnabled());
    users.SetRightOfUserNode(ann, New, true);
    // applyRights shows the action again because it last decided on its own, even though the list
    // last showed it allowed.
    m_list->applyRights();
    QVERIFY(action->isEnabled());

    // Setting the ID rechecks at once: Open is denied, so the action is disabled without an update
    // call.
    action->SetSecurityId(Open); // denied on its own
    QVERIFY(!action->isEnabled());
    users.SetRightOfUserNode(ann, Open, true);
    // The list again revisits an action that decided on its own since, and enables it now that
    // Open is granted.
    m_list->applyRights();
    QVERIFY(action->isEnabled());
}

void TestSecuredAction::execute_data()
{
    QTest::addColumn<TgkSecurityOptions>("own");
    QTest::addColumn<TgkSecurityOptionsRoot>("list");
    QTest::addColumn<Security>("security");
    QTest::addColumn<Right>("right");
    QTest::addColumn<Effect>("effect");

    using namespace gkActnLst;
    // Held rights run the handler whatever the option; only denied rows differ.
    QTest::newRow("disable, held") << soSetDisabledOnFail << sorSetDisabledOnFail << Security::Set << Right::Held
                                   << Effect::Runs;
    // The update that execute runs first disables the action.
    QTest::newRow("disable, denied") << soSetDisabledOnFail << sorShowMessageOnFail << Security::Set << Right::Denied
                                     << Effect::Nothing;
    QTest::newRow("hide, denied") << soSetInvisibleOnFail << sorSetDisabledOnFail << Security::Set << Right::Denied
                                  << Effect::Nothing;
    QTest::newRow("list hides, denied") << soParent << sorSetInvisibleOnFail << Security::Set << Right::Denied
                                        << Effect::Nothing;
    // Without a security component, the message option shows nothing and the handler runs though
    // Ann lacks Open.
    QTest::newRow("message, no component") << soShowMessageOnFail << sorSetDisabledOnFail << Security::None
                                           << Right::Denied << Effect::Runs;
    QTest::newRow("message, held") << soShowMessageOnFail << sorSetDisabledOnFail << Security::Set << Right::Held
                                   << Effect::Runs;
    // Only the message mode both refuses the run and shows the refusal; disable and hide modes
    // refuse silently.
    QTest::newRow("message, denied") << soShowMessageOnFail << sorSetDisabledOnFail << Security::Set << Right::Denied
                                     << Effect::RefusalShown;
    QTest::newRow("list shows a message, denied") << soParent << sorShowMessageOnFail << Security::Set << Right::Denied
                                                  << Effect::RefusalShown;
    QTest::newRow("list disables, denied") << soParent << sorSetDisabledOnFail << Security::Set << Right::Denied
                                           << Effect::Nothing;
}

void TestSecuredAction::execute()
{
    QFETCH(TgkSecurityOptions, own);
    QFETCH(TgkSecurityOptionsRoot, list);
    QFETCH(Security, security);
    QFETCH(Right, right);
    QFETCH(Effect, effect);
    const bool runs = effect == Effect::Runs;
    const bool refused = effect == Effect::RefusalShown;

    // As in update, New stands for a held right and Open for a denied one.
    TgkAction *action = newAction(own, list, right == Right::Held ? New : Open);
    if (security == Security::None)
        m_list->SeTqnSecurityObject(nullptr);

    ScriptedResponder responder;
    // An answer is queued only when the refusal is expected; any other prompt finds no answer and
    // fails the test.
    if (refused)
        responder.answer(ModalResult::Ok);
    // execute returns true only when the handler ran.
    QCOMPARE(action->execute(), runs);
    // The form records the name of each action whose execute handler ran, in order.
    QCOMPARE(m_form->executed, runs ? QStringList{action->name()} : QStringList());
    QCOMPARE(responder.promptTexts(), refused ? QStringList{Refusal} : QStringList());
    if (refused) {
        // The refusal is a plain dialog with only Ok, unlike the Yes/No confirmation of the
        // conversion test.
        QCOMPARE(responder.shown().constFirst().kind, DialogService::Kind::Plain);
        QCOMPARE(responder.shown().constFirst().buttons, DialogService::Buttons(DialogService::Button::Ok));
    }
}

void TestSecuredAction::deniedActionNeverRuns_data()
{
    QTest::addColumn<TgkSecurityOptions>("own");
    QTest::addColumn<QString>("way");

    using namespace gkActnLst;
    // Before the first idle update nothing has hidden or disabled the action yet; the
    // action's update handler enables it again after every check.
    for (const QString &way : {u"execute"_qs, u"trigger"_qs, u"menu entry"_qs, u"shortcut"_qs}) {
        // Three options times four ways gives twelve rows; each row checks that a denied action
        // stays unexecuted however it is reached.
        QTest::addRow("hide, %s", qPrintable(way)) << soSetInvisibleOnFail << way;
        QTest::addRow("disable, %s", qPrintable(way)) << soSetDisabledOnFail << way;
        QTest::addRow("message, %s", qPrintable(way)) << soShowMessageOnFail << way;
    }
}

void TestSecuredAction::deniedActionNeverRuns()
{
    QFETCH(TgkSecurityOptions, own);
    QFETCH(QString, way);

    TgkAction *action = newAction(own, gkActnLst::sorSetDisabledOnFail, Open);
    // The update handler enables the action again after each check, so only a check at run time
    // can stop it.
    action->setOnUpdate(MethodRef(m_form.get(), "actionUpdate"));
    action->setShortCut(QKeySequence(u"Ctrl+O"_qs));
    // The menu makes the action reachable both through its entry and through the shortcut of a
    // shown form.
    auto *menu = new MainMenu(m_form.get());
    menu->setParentComponent(m_form.get());
    auto *file = new MenuItem(m_form.get());
    file->setCaption(u"File"_qs);
    menu->items()->add(file);
    auto *item = new MenuItem(m_form.get());
    file->add(item);
    item->setAction(action);

    // trigger() reaches the QAction itself, which is disabled: nothing shows.
    const bool message = own == gkActnLst::soShowMessageOnFail && way != u"trigger"_qs;
    ScriptedResponder responder;
    if (message)
        responder.answer(ModalResult::Ok);
    if (way == u"execute"_qs) {
        QVERIFY(!action->execute());
    } else if (way == u"trigger"_qs) {
        action->trigger();
    } else if (way == u"menu entry"_qs) {
        // entry() is the item's own triggerable entry, reaching the action through the menu rather
        // than directly.
        item->entry()->trigger();
    } else {
        // The key press reaches the shortcut only once the form is the active window.
        m_form->show();
        QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
        QTest::keyClick(m_form.get(), Qt::Key_O, Qt::ControlModifier);
    }
    // No way ran the handler, whatever the option.
    QCOMPARE(m_form->executed, QStringList());
    QCOMPARE(responder.promptTexts(), message ? QStringList{Refusal} : QStringList());
}

void TestSecuredAction::actionsWithoutASecuredListArePlain()
{
    ScriptedResponder responder; // any prompt fails the test
    auto *form = m_form.get();

    // No list at all, in the message mode, naming a control.
    auto *memo = new Memo(form);
    memo->setName(QStringLiteral("Memo1"));
    // The action has no list at all, so its message option and its ActionDesigner name have no
    // effect.
    auto *alone = new TgkAction(form);
    alone->SetOptions(gkActnLst::soShowMessageOnFail);
    alone->SetActionDesigner(QStringLiteral("Memo1"));
    alone->setOnExecute(MethodRef(form, "actionExecute"));
    alone->setName(QStringLiteral("alone"));
    alone->loaded();
    // update returns false here, and execute below runs the handler without any prompt.
    QVERIFY(alone->update() == false);
    QVERIFY(alone->execute());
    // loaded bound no control, since binding needs a secured list.
    QCOMPARE(ActionLink::actionOf(memo), nullptr);

    // In a plain action list, taking its option from the list.
    auto *plainList = new ActionList(form);
    auto *inPlain = new TgkAction(form);
    inPlain->setActionList(plainList);
    inPlain->setOnExecute(MethodRef(form, "actionExecute"));
    inPlain->setName(QStringLiteral("inPlain"));
    inPlain->update();
    QVERIFY(inPlain->isEnabled());
    QVERIFY(inPlain->execute());

    // In a secured list without owner: no binding.
    TgkActionList ownerless;
    auto *inOwnerless = new TgkAction(form);
    inOwnerless->setActionList(&ownerless);
    inOwnerless->SetActionDesigner(QStringLiteral("Memo1"));
    inOwnerless->loaded();
    QCOMPARE(ActionLink::actionOf(memo), nullptr);

    // Only the first two actions had an execute handler, so the record holds exactly these two
    // names in run order.
    QCOMPARE(m_form->executed, (QStringList{QStringLiteral("alone"), QStringLiteral("inPlain")}));
}

void TestSecuredAction::loadedBindsTheControlsNamedInActionDesigner_data()
{
    QTest::addColumn<QString>("names");
    QTest::addColumn<QStringList>("bound");

    // Items are separated by TAB, spaces around an item are dropped, and a name no component has
    // is skipped without ending the scan.
    QTest::newRow("two controls and a missing name")
        << QStringLiteral("Memo1\t lblNote \tNothing") << QStringList{u"Memo1"_qs, u"lblNote"_qs};
    QTest::newRow("names ignore letter case") << QStringLiteral("memo1") << QStringList{u"Memo1"_qs};
    // Two TABs in a row make an empty item, which stops the scan, so lblNote after it stays
    // unbound.
    QTest::newRow("an empty item ends the list") << QStringLiteral("Memo1\t\tlblNote") << QStringList{u"Memo1"_qs};
    // The first item is empty, so the scan stops before any name.
    QTest::newRow("leading TAB binds nothing") << QStringLiteral("\tMemo1\tlblNote") << QStringList{};
    // mnuNote is skipped but the scan goes on to Memo1.
    QTest::newRow("menu items are no controls") << QStringLiteral("mnuNote\tMemo1") << QStringList{u"Memo1"_qs};
}

void TestSecuredAction::loadedBindsTheControlsNamedInActionDesigner()
{
    QFETCH(QString, names);
    QFETCH(QStringList, bound);

    // The action is built as JSON so that the TAB characters in the names string are escaped
    // correctly inside the document.
    QJsonObject action{{u"class"_qs, u"TgkAction"_qs},
                       {u"name"_qs, u"actNote"_qs},
                       {u"properties"_qs, QJsonObject{{u"ActionDesigner"_qs, names}}}};
    // The action sits inside the secured list, after the controls it names, so they exist by the
    // time it is loaded.
    const QByteArray document = R"({ "class": "TSecuredForm", "name": "Main", "components": [
        { "class": "Memo", "name": "Memo1" },
        { "class": "Label", "name": "lblNote" },
        { "class": "MainMenu", "name": "mnuMain", "components": [ { "class": "MenuItem", "name": "mnuNote" } ] },
        { "class": "TgkActionList", "name": "gkActionList1", "components": [ )"
                                + QJsonDocument(action).toJson() + "] } ] }";
    const std::unique_ptr<Form> form = FormFile::read(document);
    auto *loaded = form->findComponent<TgkAction>(u"actNote");
    QStringList linked;
    // Each candidate is checked for a link to the loaded action; the order here fixes the order
    // compared with the expected list.
    for (const char *name : {"Memo1", "lblNote", "mnuNote"}) {
        if (ActionLink::actionOf(form->findComponent(QString::fromLatin1(name))->object()) == loaded)
            linked << QLatin1String(name);
    }
    QCOMPARE(linked, bound);
}

void TestSecuredAction::securedPropertiesAreAlwaysWritten()
{
    // Both names are needed because the written list refers to its security component by name.
    m_list->setName(QStringLiteral("gkActionList1"));
    m_security->setName(QStringLiteral("gkSecurity1"));
    // The action keeps every secured property at its default, so the test checks that default
    // values are still written.
    auto *action = new TgkAction(m_form.get());
    action->setName(QStringLiteral("actPlain"));
    action->setActionList(m_list);

    const QJsonObject written = QJsonDocument::fromJson(FormFile::write(*m_form)).object();
    QJsonObject list;
    // The list is found by name, since the written components also include the security component.
    for (const QJsonValue &component : written[u"components"_qs].toArray()) {
        if (component[u"name"_qs] == u"gkActionList1"_qs)
            list = component.toObject();
    }
    QCOMPARE(list[u"properties"_qs][u"Options"_qs].toString(), u"sorSetDisabledOnFail"_qs);
    QCOMPARE(list[u"properties"_qs][u"SecurityObject"_qs].toString(), u"gkSecurity1"_qs);
    // actPlain is the only action of the list, so it is the list's first nested component.
    const QJsonObject properties = list[u"components"_qs][0][u"properties"_qs].toObject();
    QCOMPARE(properties[u"ActionDesigner"_qs].toString(), QString());
    QCOMPARE(properties[u"Options"_qs].toString(), u"soParent"_qs);
    // A missing key gives -1 rather than 0, so the check fails unless SecurityId was actually
    // written.
    QCOMPARE(properties[u"SecurityId"_qs].toInt(-1), 0);
}

QTEST_MAIN(TestSecuredAction)
#include "tst_securedaction.moc"
