// Secured actions in plain Qt widgets: what a QMenu and a QToolBar show for every mode,
// application state and right, and that no handler of a refused command runs, however the
// command is reached.

#include "rightsfixture.h"
#include "securedtestform.h"

#include <Wardwright/gkActnLst.h>
#include <Wardwright/gkSecurity.h>
#include "scriptedresponder.h"

#include <QActionGroup>
#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QPixmap>
#include <QSignalSpy>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>
#include <utility>
#include <optional>

using namespace Wardwright;
using namespace Fixtures;
using gkActnLst::TgkSecurityOptions;

namespace {

const QString Refusal = QStringLiteral("Insuficient rigths.");

// What a widget shows in the place of the secured action.
struct Shown {
    bool standIn = false; // a stand-in, not the action itself
    bool enabled = false;
    bool visible = false;
    friend bool operator==(const Shown &, const Shown &) = default;
};

char *toString(const Shown &shown)
{
    return qstrdup(QByteArray("{standIn ") + (shown.standIn ? "yes" : "no") + ", enabled "
                   + (shown.enabled ? "yes" : "no") + ", visible " + (shown.visible ? "yes" : "no") + "}");
}

// The state shown for an application state and a right, as the mode says.
Shown expected(TgkSecurityOptions mode, bool appEnabled, bool allowed)
{
    if (allowed)
        return {false, appEnabled, true};
    switch (mode) {
    case gkActnLst::soSetInvisibleOnFail:
        return {false, false, false};
    case gkActnLst::soShowMessageOnFail:
        return {true, appEnabled, true};
    default:
        return {false, false, true};
    }
}

} // namespace

class TestSecuredWidgets : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void stateShown_data();
    void stateShown();
    void refusedCommandNeverRuns_data();
    void refusedCommandNeverRuns();
    void aChangeOfRightIsOneChange_data();
    void aChangeOfRightIsOneChange();
    void refusedActionInAGroupOfTheApplicationNeverRuns_data();
    void refusedActionInAGroupOfTheApplicationNeverRuns();
    void currentUserChangedIsSignalled();
    void madeTheQActionWayWithItsIcon();
    void screenshot();

private:
    // What entry (the menu's or the tool bar's only entry) shows, and that the tool bar's
    // button follows it.
    Shown shownIn(QWidget *widget) const;
    void logOn(const QString &user);

    std::optional<StoreEnvironment> m_store;
    std::unique_ptr<TSecuredForm> m_form;
    TgkSecurity *m_security = nullptr;
    TgkActionList *m_list = nullptr;
    TgkAction *m_action = nullptr;
    QMenu *m_menu = nullptr;
    QToolBar *m_bar = nullptr;
};

// Ann holds Open, Bob does not; nobody is logged on. The action, of ID Open, shows in a
// plain menu and in a plain tool bar of the form.
void TestSecuredWidgets::init()
{
    m_store.emplace();
    m_form = std::make_unique<TSecuredForm>();
    m_security = new TgkSecurity(m_form.get());
    m_security->SetUserTemplateFileName(m_store->path(u"UserTemplate"_qs));
    buildSecurityTemplate(m_security->SecurityTemplate());
    m_security->Start();
    addUserHolding(*m_security, "Ann", {New, Open});
    addUserHolding(*m_security, "Bob", {New});
    m_list = new TgkActionList(m_form.get());
    m_list->SeTqnSecurityObject(m_security);

    m_action = new TgkAction(m_form.get());
    m_action->setName(u"actOpen"_qs);
    m_action->setActionList(m_list);
    m_action->SetSecurityId(Open);
    m_action->setCaption(u"&Open"_qs);
    m_action->setShortcut(QKeySequence(u"Ctrl+O"_qs));

    m_menu = new QMenu(m_form.get());
    m_menu->addAction(m_action);
    m_bar = new QToolBar(m_form.get());
    m_bar->addAction(m_action);
    (new QVBoxLayout(m_form.get()))->addWidget(m_bar);
}

void TestSecuredWidgets::cleanup()
{
    m_form.reset();
    m_store.reset();
    QVERIFY(QApplication::topLevelWidgets().isEmpty());
}

Shown TestSecuredWidgets::shownIn(QWidget *widget) const
{
    const QList<QAction *> entries = widget->actions();
    if (entries.size() != 1)
        return {};
    const QAction *entry = entries.constFirst();
    if (auto *bar = qobject_cast<QToolBar *>(widget)) {
        const QWidget *button = bar->widgetForAction(entries.constFirst());
        if (!button || button->isEnabled() != entry->isEnabled())
            return {};
    }
    return {entry != m_action, entry->isEnabled(), entry->isVisible()};
}

void TestSecuredWidgets::logOn(const QString &user)
{
    QVERIFY(m_security->Logon(user, QString(), true));
}

void TestSecuredWidgets::stateShown_data()
{
    QTest::addColumn<TgkSecurityOptions>("mode");
    QTest::addColumn<bool>("appEnabled");
    QTest::addColumn<bool>("held");

    using namespace gkActnLst;
    for (TgkSecurityOptions mode : {soSetDisabledOnFail, soSetInvisibleOnFail, soShowMessageOnFail}) {
        for (bool appEnabled : {true, false}) {
            for (bool held : {true, false}) {
                QTest::addRow("%s, app %s, right %s", QMetaEnum::fromType<TgkSecurityOptions>().valueToKey(mode),
                              appEnabled ? "enabled" : "disabled", held ? "held" : "denied")
                    << mode << appEnabled << held;
            }
        }
    }
}

void TestSecuredWidgets::stateShown()
{
    QFETCH(TgkSecurityOptions, mode);
    QFETCH(bool, appEnabled);
    QFETCH(bool, held);

    m_action->SetOptions(mode);
    m_action->setEnabled(appEnabled);
    auto verify = [&](bool enabled, bool allowed) {
        QCOMPARE(shownIn(m_menu), expected(mode, enabled, allowed));
        QCOMPARE(shownIn(m_bar), expected(mode, enabled, allowed));
        // The QAction itself is disabled whenever the right is denied.
        QCOMPARE(m_action->isEnabled(), enabled && allowed);
    };

    // Nobody logged on: denied.
    verify(appEnabled, false);
    if (QTest::currentTestFailed())
        return;
    logOn(held ? u"Ann"_qs : u"Bob"_qs);
    verify(appEnabled, held);
    if (QTest::currentTestFailed())
        return;

    // QAction's own setters, which Action cannot hide from a QAction*, set the application's
    // state and no more. QAction reports no change of the state of a refused action: the
    // stand-in of the message mode takes it up when the rights are next applied.
    QAction *plain = m_action;
    plain->setEnabled(true);
    plain->setVisible(true);
    if (mode == gkActnLst::soShowMessageOnFail)
        m_security->applyRights();
    verify(true, held);
    if (QTest::currentTestFailed())
        return;

    // A change of user applies the new rights at once, without any update.
    logOn(held ? u"Bob"_qs : u"Ann"_qs);
    verify(true, !held);
    if (QTest::currentTestFailed())
        return;
    plain->setEnabled(false);
    if (mode == gkActnLst::soShowMessageOnFail)
        m_security->applyRights();
    verify(false, !held);
    // The application's state set while the right was denied shows once it is granted.
    logOn(held ? u"Ann"_qs : u"Bob"_qs);
    verify(false, held);
}

void TestSecuredWidgets::refusedCommandNeverRuns_data()
{
    QTest::addColumn<TgkSecurityOptions>("mode");
    QTest::addColumn<QString>("handler");
    QTest::addColumn<QString>("way");
    QTest::addColumn<bool>("held");

    using namespace gkActnLst;
    for (TgkSecurityOptions mode : {soSetDisabledOnFail, soSetInvisibleOnFail, soShowMessageOnFail}) {
        for (const QString &handler : {u"connected slot"_qs, u"lambda"_qs, u"by name"_qs}) {
            for (const QString &way : {u"menu"_qs, u"tool bar"_qs, u"shortcut"_qs, u"trigger"_qs}) {
                for (bool held : {true, false}) {
                    QTest::addRow("%s, %s, %s, right %s", QMetaEnum::fromType<TgkSecurityOptions>().valueToKey(mode),
                                  qPrintable(handler), qPrintable(way), held ? "held" : "denied")
                        << mode << handler << way << held;
                }
            }
        }
    }
}

void TestSecuredWidgets::refusedCommandNeverRuns()
{
    QFETCH(TgkSecurityOptions, mode);
    QFETCH(QString, handler);
    QFETCH(QString, way);
    QFETCH(bool, held);

    m_action->SetOptions(mode);
    int runs = 0;
    if (handler == u"connected slot"_qs)
        connect(m_action, &QAction::triggered, m_form.get(), [&runs] { ++runs; });
    else if (handler == u"lambda"_qs)
        m_action->setOnExecute(MethodRef(m_form.get(), [&runs](QObject *) { ++runs; }));
    else
        m_action->setOnExecute(MethodRef(m_form.get(), "actionExecute"));
    // The application enables the command after every update.
    m_action->setOnUpdate(MethodRef(m_form.get(), "actionUpdate"));
    logOn(held ? u"Ann"_qs : u"Bob"_qs);

    // Clicking a refused command in the message mode shows the refusal once; trigger()
    // reaches the action itself, which is disabled.
    const bool message = !held && mode == gkActnLst::soShowMessageOnFail && way != u"trigger"_qs;
    ScriptedResponder responder;
    if (message)
        responder.answer(ModalResult::Ok);

    m_form->show();
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
    QAction *entry = m_menu->actions().constFirst();
    if (way == u"menu"_qs) {
        m_menu->popup(m_form->mapToGlobal(QPoint()));
        m_menu->setActiveAction(entry);
        QTest::keyClick(m_menu, Qt::Key_Return);
        m_menu->hide();
    } else if (way == u"tool bar"_qs) {
        QTest::mouseClick(m_bar->widgetForAction(m_bar->actions().constFirst()), Qt::LeftButton);
    } else if (way == u"shortcut"_qs) {
        QTest::keyClick(m_form.get(), Qt::Key_O, Qt::ControlModifier);
    } else {
        m_action->trigger();
    }

    runs += int(m_form->executed.size());
    QCOMPARE(runs, held ? 1 : 0);
    QCOMPARE(responder.promptTexts(), message ? QStringList{Refusal} : QStringList());
}

void TestSecuredWidgets::aChangeOfRightIsOneChange_data()
{
    QTest::addColumn<TgkSecurityOptions>("mode");
    QTest::newRow("disable") << gkActnLst::soSetDisabledOnFail;
    QTest::newRow("hide") << gkActnLst::soSetInvisibleOnFail;
}

void TestSecuredWidgets::aChangeOfRightIsOneChange()
{
    // Every change QAction reports reaches each menu, tool bar and button that shows the
    // action: a right granted or revoked must be one, also where it both hides and disables.
    QFETCH(TgkSecurityOptions, mode);
    m_action->SetOptions(mode);
    logOn(u"Bob"_qs);
    QSignalSpy changes(m_action, &QAction::changed);
    logOn(u"Ann"_qs);
    QCOMPARE(changes.count(), 1);
    QVERIFY(m_action->isEnabled() && m_action->isVisible());
    logOn(u"Bob"_qs);
    QCOMPARE(changes.count(), 2);
    QCOMPARE(m_action->isVisible(), mode != gkActnLst::soSetInvisibleOnFail);
}

void TestSecuredWidgets::refusedActionInAGroupOfTheApplicationNeverRuns_data()
{
    QTest::addColumn<TgkSecurityOptions>("mode");
    QTest::addColumn<bool>("exclusive");
    QTest::addColumn<QString>("way");
    QTest::addColumn<bool>("held");

    using namespace gkActnLst;
    for (TgkSecurityOptions mode : {soSetDisabledOnFail, soSetInvisibleOnFail, soShowMessageOnFail}) {
        for (bool exclusive : {false, true}) {
            for (const QString &way : {u"QAction::setEnabled(true), trigger"_qs, u"sibling chosen"_qs}) {
                if (!exclusive && way == u"sibling chosen"_qs)
                    continue; // a sibling of a group that is not exclusive never touches the action
                for (bool held : {true, false}) {
                    QTest::addRow("%s, %s group, %s, right %s",
                                  QMetaEnum::fromType<TgkSecurityOptions>().valueToKey(mode),
                                  exclusive ? "exclusive" : "plain", qPrintable(way), held ? "held" : "denied")
                        << mode << exclusive << way << held;
                }
            }
        }
    }
}

// The paths Qt itself offers an action that the application has put in a QActionGroup of
// its own: neither a call through a QAction* nor a sibling chosen in an exclusive group
// makes a refused action emit triggered() or toggled(). Once allowed, the action is back in
// the application's group.
void TestSecuredWidgets::refusedActionInAGroupOfTheApplicationNeverRuns()
{
    QFETCH(TgkSecurityOptions, mode);
    QFETCH(bool, exclusive);
    QFETCH(QString, way);
    QFETCH(bool, held);

    m_action->SetOptions(mode);
    m_action->setCheckable(true);
    auto *sibling = new QAction(u"Other"_qs, m_form.get());
    sibling->setCheckable(true);
    auto *group = new QActionGroup(m_form.get());
    group->setExclusive(exclusive);
    group->addAction(m_action);
    group->addAction(sibling);
    logOn(u"Ann"_qs);
    m_action->setChecked(true);
    QCOMPARE(m_action->actionGroup(), group);

    QSignalSpy triggered(m_action, &QAction::triggered);
    QSignalSpy toggled(m_action, &QAction::toggled);
    ScriptedResponder responder;
    logOn(held ? u"Ann"_qs : u"Bob"_qs);
    if (way == u"sibling chosen"_qs) {
        sibling->trigger();
    } else {
        static_cast<QAction *>(m_action)->setEnabled(true);
        m_action->trigger();
    }
    if (held)
        QVERIFY(triggered.count() + toggled.count() > 0);
    else
        QCOMPARE(triggered.count() + toggled.count(), 0);
    QCOMPARE(responder.promptTexts(), QStringList());

    // Allowed again: in the application's group, of which one action at most is checked.
    logOn(u"Ann"_qs);
    QCOMPARE(m_action->actionGroup(), group);
    QVERIFY(m_action->isEnabled() && m_action->isVisible());
    if (exclusive && way == u"sibling chosen"_qs) {
        QVERIFY(!m_action->isChecked());
        QCOMPARE(group->checkedAction(), sibling);
    }
}

void TestSecuredWidgets::currentUserChangedIsSignalled()
{
    QSignalSpy spy(m_security, &TgkSecurity::currentUserChanged);
    logOn(u"Ann"_qs);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(m_security->property("CurrentUser").toString(), u"Ann"_qs);
    // The same user again changes nothing the properties tell.
    logOn(u"Ann"_qs);
    QCOMPARE(spy.count(), 1);
    logOn(u"Bob"_qs);
    QCOMPARE(spy.count(), 2);
    QCOMPARE(m_security->property("CurrentUserPredefinedGroup").toInt(), int(pgUsers));
}

// Made as a QAction is made, an action keeps the icon it was given when it joins its list
// and while its right changes, until it takes an image of the list.
void TestSecuredWidgets::madeTheQActionWayWithItsIcon()
{
    QPixmap red(16, 16);
    red.fill(Qt::red);
    const QIcon icon(red);
    QWidget window; // a plain Qt window, no component
    auto *save = new TgkAction(icon, u"&Save"_qs, &window);
    QCOMPARE(save->parent(), &window);
    QCOMPARE(save->owner(), nullptr);
    QCOMPARE(save->caption(), u"&Save"_qs);
    auto *print = new TgkAction(u"&Print"_qs, m_form.get());
    QCOMPARE(print->owner(), m_form.get());
    QCOMPARE(print->caption(), u"&Print"_qs);

    save->setActionList(m_list);
    save->SetSecurityId(Open);
    m_menu->addAction(save);
    QCOMPARE(save->icon().cacheKey(), icon.cacheKey());
    logOn(u"Bob"_qs);
    logOn(u"Ann"_qs);
    QCOMPARE(save->icon().cacheKey(), icon.cacheKey());
    // An image of the list replaces it; the image's icon goes with the image.
    save->setImageIndex(0);
    QVERIFY(save->icon().cacheKey() != icon.cacheKey());
    save->setImageIndex(-1);
    QVERIFY(save->icon().isNull());
}

void TestSecuredWidgets::screenshot()
{
    const QString folder = qEnvironmentVariable("WARDWRIGHT_SCREENSHOT");
    if (folder.isEmpty())
        QSKIP("Set WARDWRIGHT_SCREENSHOT to a folder to save the pictures");
    // Bob may use New only: Open is disabled, Copy hidden, Exit refused with a message.
    m_action->SetOptions(gkActnLst::soSetDisabledOnFail);
    const std::pair<const char *, std::int32_t> more[] = {{"&New", New}, {"&Copy", Copy}, {"E&xit", Exit}};
    for (const auto &[caption, id] : more) {
        auto *action = new TgkAction(m_form.get());
        action->setActionList(m_list);
        action->setCaption(QString::fromLatin1(caption));
        action->SetSecurityId(id);
        action->SetOptions(id == Copy ? gkActnLst::soSetInvisibleOnFail
                           : id == Exit ? gkActnLst::soShowMessageOnFail
                                        : gkActnLst::soSetDisabledOnFail);
        m_menu->addAction(action);
        m_bar->addAction(action);
    }
    logOn(u"Bob"_qs);
    m_form->resize(320, 60);
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    QVERIFY(m_form->grab().save(QDir(folder).filePath(u"securedwidgets-toolbar.png"_qs)));
    m_menu->popup(m_form->mapToGlobal(QPoint()));
    QVERIFY(QTest::qWaitForWindowExposed(m_menu));
    QVERIFY(m_menu->grab().save(QDir(folder).filePath(u"securedwidgets-menu.png"_qs)));
    m_menu->hide();
}

QTEST_MAIN(TestSecuredWidgets)
#include "tst_securedwidgets.moc"
