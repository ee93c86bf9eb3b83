/*
 * Qt Test cases for the TgkSecurity component: its defaults, how the soShowIcons option hooks the
 * component's image list into the security template, the guard that refuses a second component on
 * one window, how action lists register as clients and are released whatever is destroyed first,
 * forcing client actions visible, and how CheckId answers for the logged-on user. Each test gets a
 * fresh StoreEnvironment from init, and cleanup drops it and checks that no top-level widget is
 * left. Tests that need users point the users' file into that environment, build the security
 * template and call Start before any logon.
 */
#include "rightsfixture.h"

#include <Wardwright/actionlist.h>
#include <Wardwright/exception.h>
#include <Wardwright/form.h>
#include <Wardwright/gkEntryPasswordDlg.h>
#include <Wardwright/formfile.h>
#include <Wardwright/gkActnLst.h>
#include <Wardwright/gkSecurity.h>
#include <Wardwright/gkSecurityTemplate.h>
#include <Wardwright/imagelist.h>
#include <Wardwright/instanceguard_p.h>
#include "scriptedresponder.h"
#include <Wardwright/securityclasses.h>

#include <QApplication>
#include <QPointer>
#include <QTest>

#include <functional>
#include <memory>
#include <optional>

using namespace Wardwright;
using namespace Fixtures;
using gkActnLst::TgkSecurityOptionsRoot;

namespace {

// A non-visual owner (as a data module is): components on it take no guard.
class Module : public QObject, public Component
{
public:
    // Passes itself as the QObject side of Component with no parent; being no window, it gives the
    // components created on it no window name to guard under.
    Module()
        : Component(this, nullptr)
    {
    }
};

// Runs the step and returns the message of an Exception it throws, as UTF-8 text, or an empty
// string when the step returns normally; other exception types pass on to the caller.
QString failureOf(const std::function<void()> &step)
{
    try {
        step();
    } catch (const Exception &e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

// The exact text the guard's refusal carries: compared whole for direct construction, and by
// contains for a form file, whose error may wrap it.
const QString OnlyOneInstance = QStringLiteral("No more than one instance of Security Component allowed.");

} // namespace

class TestSecurityComponent : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { registerSecurityClasses(); }
    void init();
    void cleanup();

    void newComponentHasItsDefaults();
    void optionsGiveAndTakeTheIcons();

    void secondComponentOnOneFormIsRefused();
    void secondComponentInOneFormFileIsRefused();
    void oneComponentOnEachOfTwoFormsIsFine();
    void newComponentWorksOnceTheFirstIsDestroyed();
    void ownersThatAreNoWindowTakeNoGuard();

    void clientsAreReleasedInEitherDestructionOrder_data();
    void clientsAreReleasedInEitherDestructionOrder();
    void onlySecuredListsBecomeClients();
    void removingTakesTheLatestRegistration();
    void switchingSecurityObjectMovesTheList();
    void destroyingEndsWithAListRegisteredTwice();

    void forceClientsVisible_data();
    void forceClientsVisible();

    void replacedSecurityTemplateReachesTheLogonDialog();

    void checkId_data();
    void checkId();
    void checkIdFollowsTheUsersAndTheLogon();

private:
    // Optional so that init can build a new environment for each test and cleanup can end it
    // before checking for leftover windows; path() gives the file locations tests store users
    // under.
    std::optional<StoreEnvironment> m_store;
};

void TestSecurityComponent::init()
{
    m_store.emplace();
}

void TestSecurityComponent::cleanup()
{
    m_store.reset();
    // Runs after the store is gone: a dialog left open by a scripted logon would still be a
    // top-level widget and fail the test here.
    QVERIFY(QApplication::topLevelWidgets().isEmpty());
}

void TestSecurityComponent::newComponentHasItsDefaults()
{
    TgkSecurity security;
    // The options are pinned as one whole value, so adding or dropping any default flag breaks
    // this line even while soShowIcons stays set.
    QCOMPARE(security.Options().toInt(), 0x09F8);
    QVERIFY(security.Options().testFlag(gkSecurity::soShowIcons));
    // The default options are stored as they are: the icons wait for a write of Options.
    QCOMPARE(security.SecurityTemplate().Images(), nullptr);
    QCOMPARE(security.LastError(), gkSecurity::seNone);
    QCOMPARE(security.UserTemplateRegistryKeyName(),
             QStringLiteral("\\Software\\Norvane\\NorvaneShield\\CurrentVersion\\SecurityObject\\UserTemplate"));
    QCOMPARE(security.UserTemplateFileName(), QStringLiteral("UserTemplate"));
    QVERIFY(security.SplashEdits().isEmpty());
    QVERIFY(!security.Images().isMasked());
    QCOMPARE(security.UserTemplate().Count(), 0);
    QCOMPARE(security.SecurityTemplate().Count(), 0);
    QVERIFY(!security.LoggedOn());
    QVERIFY(security.GetCurrentUser().isEmpty());
    QCOMPARE(security.CurrentUserPredefinedGroup(), pgNone);
}

void TestSecurityComponent::optionsGiveAndTakeTheIcons()
{
    TgkSecurity security;
    // Clearing the flag first makes each SetOptions a real change, so the test shows the setter
    // attaching the component's own Images when set and detaching them (nullptr) when cleared,
    // both ways.
    security.SetOptions(security.Options() & ~TgkSecurityOptionSet(gkSecurity::soShowIcons));
    QCOMPARE(security.SecurityTemplate().Images(), nullptr);
    security.SetOptions(security.Options() | gkSecurity::soShowIcons);
    QCOMPARE(security.SecurityTemplate().Images(), &security.Images());
    security.SetOptions(security.Options() & ~TgkSecurityOptionSet(gkSecurity::soShowIcons));
    QCOMPARE(security.SecurityTemplate().Images(), nullptr);
}

void TestSecurityComponent::secondComponentOnOneFormIsRefused()
{
    Form form;
    // The QPointer goes null if the component is deleted, so checking it after the refused
    // construction shows the refusal left the first component alive.
    QPointer<TgkSecurity> first = new TgkSecurity(&form);
    // The component holds the platform's guard under its window's name.
    QVERIFY(!InstanceGuard::tryAcquire(InstanceGuard::windowName(&form)));

    // A refused constructor must leave nothing half-built on the form: the count stays at one and
    // the guard stays held.
    QCOMPARE(failureOf([&] { new TgkSecurity(&form); }), OnlyOneInstance);
    QCOMPARE(form.componentCount(), 1);
    QVERIFY(first);
    QVERIFY(!InstanceGuard::tryAcquire(InstanceGuard::windowName(&form)));
}

void TestSecurityComponent::secondComponentInOneFormFileIsRefused()
{
    const QByteArray document = R"({ "class": "Form", "name": "Main", "components": [
        { "class": "TgkSecurity", "name": "gkSecurity1" },
        { "class": "TgkSecurity", "name": "gkSecurity2" } ] })";
    // Compared with contains because reading a form file may wrap the component's message in its
    // own text.
    QVERIFY(failureOf([&] { FormFile::read(document); }).contains(OnlyOneInstance));
}

void TestSecurityComponent::oneComponentOnEachOfTwoFormsIsFine()
{
    Form first;
    Form second;
    QPointer<TgkSecurity> a = new TgkSecurity(&first);
    QPointer<TgkSecurity> b = new TgkSecurity(&second);
    // The guard is taken under each window's name, so two forms hold two separate guards and both
    // constructions succeed.
    QVERIFY(a && b);
}

void TestSecurityComponent::newComponentWorksOnceTheFirstIsDestroyed()
{
    Form form;
    // Deleting the component must release the guard; otherwise the next construction on the same
    // form would throw.
    delete new TgkSecurity(&form);
    QPointer<TgkSecurity> next = new TgkSecurity(&form);
    QVERIFY(next);
    QCOMPARE(failureOf([&] { new TgkSecurity(&form); }), OnlyOneInstance);
}

void TestSecurityComponent::ownersThatAreNoWindowTakeNoGuard()
{
    Module module;
    // Both succeed on a non-window owner, and both stay on it.
    new TgkSecurity(&module);
    new TgkSecurity(&module);
    QCOMPARE(module.componentCount(), 2);
    // Components with no owner take no guard either, so two can live side by side.
    TgkSecurity a;
    TgkSecurity b;
}

void TestSecurityComponent::clientsAreReleasedInEitherDestructionOrder_data()
{
    QTest::addColumn<bool>("componentFirst");
    QTest::newRow("component destroyed first") << true;
    QTest::newRow("list destroyed first") << false;
}

void TestSecurityComponent::clientsAreReleasedInEitherDestructionOrder()
{
    QFETCH(bool, componentFirst);
    // Held in a unique_ptr so that reset can destroy the form mid-test, taking with it whatever is
    // left; the QPointers then show that all three objects were deleted.
    auto form = std::make_unique<Form>();
    QPointer<TgkSecurity> security = new TgkSecurity(form.get());
    QPointer<TgkActionList> list = new TgkActionList(form.get());
    QPointer<TgkAction> action = new TgkAction(form.get());
    action->setActionList(list);
    // The setter registers the list with the component, which then lists it exactly once.
    list->SeTqnSecurityObject(security);
    QCOMPARE(security->Clients(), std::vector<TgkActionList *>{list});

    // Nobody is logged on: the check denies the action.
    action->update();
    QVERIFY(!action->isEnabled());

    if (componentFirst) {
        // Destroying the component must clear the list's pointer to it, so no list keeps naming a
        // deleted component.
        delete security;
        QCOMPARE(list->SecurityObject(), nullptr);
        // From now on the list's actions are plain actions: no check changes their state.
        action->setEnabled(true);
        action->update();
        QVERIFY(action->isEnabled());
    } else {
        // Deleting the list deletes its action too, as the null QPointer shows, and the component
        // drops the list from its clients.
        delete list;
        QVERIFY(!action);
        QVERIFY(security->Clients().empty());
    }
    form.reset();
    QVERIFY(!security && !list && !action);
}

void TestSecurityComponent::onlySecuredListsBecomeClients()
{
    Form form;
    auto *security = new TgkSecurity(&form);
    // Only TgkActionList instances become clients: a plain ActionList, a Form and nullptr are all
    // ignored without an error.
    security->AddClientObject(new ActionList(&form));
    security->AddClientObject(&form);
    security->AddClientObject(nullptr);
    QVERIFY(security->Clients().empty());
}

void TestSecurityComponent::removingTakesTheLatestRegistration()
{
    Form form;
    auto *security = new TgkSecurity(&form);
    auto *a = new TgkActionList(&form);
    auto *b = new TgkActionList(&form);
    security->AddClientObject(a);
    security->AddClientObject(b);
    security->AddClientObject(a);
    // Registrations keep their order and their duplicates, so a list added twice appears twice.
    QCOMPARE(security->Clients(), (std::vector<TgkActionList *>{a, b, a}));

    // Removal takes the last entry of that list: {a, b, a} becomes {a, b}, not {b, a} nor {b}.
    security->RemoveClientObject(a);
    QCOMPARE(security->Clients(), (std::vector<TgkActionList *>{a, b}));
    // Removing a list that was never registered leaves the clients as they were; the new list is
    // still owned by the form.
    security->RemoveClientObject(new TgkActionList(&form));
    QCOMPARE(security->Clients(), (std::vector<TgkActionList *>{a, b}));

    // These lists never named the component, so they would not leave it by themselves.
    security->RemoveClientObject(a);
    security->RemoveClientObject(b);
}

void TestSecurityComponent::switchingSecurityObjectMovesTheList()
{
    auto first = std::make_unique<TgkSecurity>();
    TgkSecurity second;
    TgkActionList list;
    list.SeTqnSecurityObject(first.get());
    // Setting the same object again adds no second entry: the count stays at one.
    list.SeTqnSecurityObject(first.get());
    QCOMPARE(first->Clients().size(), size_t(1));

    // Switching unregisters the list from the first component and registers it with the second.
    list.SeTqnSecurityObject(&second);
    QVERIFY(first->Clients().empty());
    QCOMPARE(second.Clients(), std::vector<TgkActionList *>{&list});

    // Destroying a component the list has already left does not touch the list's current security
    // object.
    first.reset();
    QCOMPARE(list.SecurityObject(), &second);
    list.SeTqnSecurityObject(nullptr);
    QVERIFY(second.Clients().empty());
}

void TestSecurityComponent::destroyingEndsWithAListRegisteredTwice()
{
    TgkActionList list;
    auto security = std::make_unique<TgkSecurity>();
    list.SeTqnSecurityObject(security.get());
    // A second entry for the same list, beside the one the setter made.
    security->AddClientObject(&list);
    QCOMPARE(security->Clients().size(), size_t(2));

    // The list's setter removes one entry; the other must not keep the walk going.
    security.reset();
    QCOMPARE(list.SecurityObject(), nullptr);
}

void TestSecurityComponent::forceClientsVisible_data()
{
    QTest::addColumn<bool>("option");
    QTest::addColumn<TgkSecurityOptionsRoot>("listOption");
    QTest::addColumn<bool>("shown");

    // Across the rows only a component with the option, together with a list that hides on
    // failure, shows the actions; lists that disable or show a message, and components without the
    // option, leave them hidden.
    QTest::newRow("option, list hides") << true << gkActnLst::sorSetInvisibleOnFail << true;
    QTest::newRow("option, list disables") << true << gkActnLst::sorSetDisabledOnFail << false;
    QTest::newRow("option, list shows a message") << true << gkActnLst::sorShowMessageOnFail << false;
    QTest::newRow("no option, list hides") << false << gkActnLst::sorSetInvisibleOnFail << false;
}

void TestSecurityComponent::forceClientsVisible()
{
    QFETCH(bool, option);
    QFETCH(TgkSecurityOptionsRoot, listOption);
    QFETCH(bool, shown);

    Form form;
    auto *security = new TgkSecurity(&form);
    // Sets or clears only soForceClientsVisibleAfterLogon and keeps every other default flag.
    security->SetOptions(option ? security->Options() | gkSecurity::soForceClientsVisibleAfterLogon
                                : security->Options() & ~TgkSecurityOptionSet(gkSecurity::soForceClientsVisibleAfterLogon));
    auto *list = new TgkActionList(&form);
    list->SetOptions(listOption);
    list->SeTqnSecurityObject(security);
    // The action's own option plays no part; actions of other classes are left alone.
    auto *disabling = new TgkAction(&form);
    disabling->SetOptions(gkActnLst::soSetDisabledOnFail);
    auto *parent = new TgkAction(&form);
    // An Action that is no TgkAction; forcing leaves it hidden in every row.
    auto *plain = new Action(&form);
    for (Action *action : std::initializer_list<Action *>{disabling, parent, plain}) {
        action->setActionList(list);
        // All start hidden, so any action visible afterwards was shown by ForceClientsVisible.
        action->setVisible(false);
    }

    security->ForceClientsVisible();
    QCOMPARE(disabling->isVisible(), shown);
    QVERIFY(!plain->isVisible());
    // Forcing sets the application's state: a denied action of a list that hides stays
    // hidden, and shows once nothing denies it.
    QVERIFY(!parent->isVisible() || listOption != gkActnLst::sorSetInvisibleOnFail);
    // Detaching the list removes the denial, so parent then shows exactly when the row expects it.
    list->SeTqnSecurityObject(nullptr);
    QCOMPARE(parent->isVisible(), shown);
}

void TestSecurityComponent::replacedSecurityTemplateReachesTheLogonDialog()
{
    TgkSecurity security;
    // Keeps the users' file inside this test's environment, which init creates anew for each test.
    security.SetUserTemplateFileName(m_store->path(u"UserTemplate"_qs));
    buildSecurityTemplate(security.SecurityTemplate());
    security.Start();
    // Built apart; its address is kept before the move so that the template the dialog receives
    // can be compared by identity.
    auto replacement = std::make_unique<TgkSecurityTemplate>();
    buildSecurityTemplate(*replacement);
    const TgkSecurityTemplate *expected = replacement.get();
    security.SetSecurityTemplate(std::move(replacement));
    QCOMPARE(&security.SecurityTemplate(), expected);

    ScriptedResponder responder;
    // Runs on the password dialog that the logon opens: the dialog must hold the replacement, and
    // Cancel makes Logon return false.
    responder.drive([&](Form &form) {
        QCOMPARE(static_cast<TdlgPassword &>(form).SecurityTemplate(), expected);
        form.setModalResult(ModalResult::Cancel);
    });
    QVERIFY(!security.Logon(u"Supervisor"_qs, QString(), false));
}

void TestSecurityComponent::checkId_data()
{
    QTest::addColumn<std::int32_t>("id");
    QTest::addColumn<bool>("held");

    // The rows show that the first leaf carrying an ID decides: New stays held despite a later
    // (No), Open stays refused despite a later (Yes); ID 70 on a node with children, ID 0 and ID
    // 99 give false, while 70000 and -3 match like any other ID.
    QTest::newRow("granted leaf") << std::int32_t(Copy) << true;
    QTest::newRow("leaf marked (No)") << std::int32_t(Exit) << false;
    QTest::newRow("granted first, refused later") << std::int32_t(New) << true;
    QTest::newRow("refused first, granted later") << std::int32_t(Open) << false;
    QTest::newRow("only on a node with children") << std::int32_t(70) << false;
    QTest::newRow("ID 0: the password node has no mark") << std::int32_t(0) << false;
    QTest::newRow("ID nobody carries") << std::int32_t(99) << false;
    QTest::newRow("large ID") << std::int32_t(70000) << true;
    QTest::newRow("negative ID") << std::int32_t(-3) << true;
}

void TestSecurityComponent::checkId()
{
    QFETCH(std::int32_t, id);
    QFETCH(bool, held);

    TgkSecurity security;
    security.SetUserTemplateFileName(m_store->path(u"UserTemplate"_qs));
    buildSecurityTemplate(security.SecurityTemplate());
    security.Start();
    TTreeNode *ann = addUserHolding(security, "Ann", {New, Copy});
    // Later leaves of Ann's rights that carry IDs met before, marked the other way, and
    // an ID on a category node only.
    TgkSecurityTemplate &users = security.UserTemplate();
    // Item(1) of Ann's node is taken as her rights; ID 70 goes on a child of it, the node the
    // "only on a node with children" row counts on.
    TTreeNode *rights = ann->Item(1);
    users.AddChild(rights, "New again (No)")->SetSecurityId(New);
    users.AddChild(rights, "Open again (Yes)")->SetSecurityId(Open);
    rights->Item(1)->SetSecurityId(70);
    users.AddChild(rights, "Large (Yes)")->SetSecurityId(70000);
    users.AddChild(rights, "Negative (Yes)")->SetSecurityId(-3);

    QVERIFY(security.Logon(QStringLiteral("Ann"), QString(), true));
    QCOMPARE(security.CheckId(id), held);
    // Asked again, after the right changed in the user template.
    QCOMPARE(security.CheckId(id), held);
    // SetRightOfUserNode returns false when no leaf of Ann's carries the ID (rows 70, 0 and 99);
    // otherwise the flipped right must flip CheckId, so the answer follows the template as it is
    // now, not as it was at logon.
    if (users.SetRightOfUserNode(ann, id, !held))
        QCOMPARE(security.CheckId(id), !held);
}

void TestSecurityComponent::checkIdFollowsTheUsersAndTheLogon()
{
    TgkSecurity security;
    security.SetUserTemplateFileName(m_store->path(u"UserTemplate"_qs));
    buildSecurityTemplate(security.SecurityTemplate());
    security.Start(); // makes the built-in Supervisor, who holds every item
    // Ann holds Exit alone, so her answers differ from the Supervisor's.
    addUserHolding(security, "Ann", {Exit});

    // Nobody is logged on yet, so every ID is refused; the loop takes New through Exit as a run of
    // consecutive integers.
    for (std::int32_t id = New; id <= Exit; ++id)
        QVERIFY(!security.CheckId(id));

    QVERIFY(security.Logon(QStringLiteral("Supervisor"), QString(), true));
    for (std::int32_t id = New; id <= Exit; ++id)
        QVERIFY(security.CheckId(id));

    QVERIFY(security.Logon(QStringLiteral("Ann"), QString(), true));
    QVERIFY(security.CheckId(Exit));
    QVERIFY(!security.CheckId(New));

    // Deleting the logged-on user's node takes her rights at once: Exit, held a moment before, is
    // now refused.
    security.UserTemplate().DeleteNode(security.UserTemplate().GetUserNodeByUserName("Ann"));
    QVERIFY(!security.CheckId(Exit));

    // A failed logon (the dialog cancelled) leaves nobody logged on.
    QVERIFY(security.Logon(QStringLiteral("Supervisor"), QString(), true));
    {
        // Scoped so that the responder is gone before the check below; Cancel answers the dialog
        // the wrong password opens.
        ScriptedResponder responder;
        responder.answer(ModalResult::Cancel);
        QVERIFY(!security.Logon(QStringLiteral("Supervisor"), QStringLiteral("wrong"), true));
    }
    QVERIFY(!security.CheckId(New));
}

// QTEST_MAIN builds a QApplication here because QApplication is included, which the forms and the
// password dialog need.
QTEST_MAIN(TestSecurityComponent)
#include "tst_securitycomponent.moc"
