// An application made in code that lives on: a new version whose commands changed meets the
// users stored by the old one, and Start() warns of the traps of IDs set in code.
#include "securityfixtures.h"

#include <Wardwright/gkActnLst.h>

#include <QApplication>
#include <QRegularExpression>

#include <algorithm>
#include <memory>

using namespace Fixtures;

namespace {

struct Command
{
    const char *name;
    const char *category;
    std::int32_t id;
};

// A component whose list holds the commands, their IDs set in code; not started.
struct Application
{
    Application(const StoreEnvironment &env, std::initializer_list<Command> commands, TgkSecurityOptionSet options)
        : security(makeSecurity(env, options))
    {
        security->SecurityTemplate().ClearTemplate();
        list->SeTqnSecurityObject(security.get());
        for (const Command &command : commands) {
            auto *action = new TgkAction(list.get());
            action->setName(QString::fromLatin1(command.name));
            action->setCaption(QString::fromLatin1(command.name));
            action->setCategory(QString::fromLatin1(command.category));
            action->SetSecurityId(command.id);
            action->setActionList(list.get());
        }
    }
    void start()
    {
        std::string credential;
        security->ReadUserTemplateFromRegistry(credential);
        security->Start();
    }
    QByteArray users() const { return QByteArray::fromStdString(security->UserTemplate().SaveToStreamSecurity()); }

    std::unique_ptr<TgkSecurity> security;
    std::unique_ptr<TgkActionList> list = std::make_unique<TgkActionList>();
};

QList<std::int32_t> sorted(QList<std::int32_t> ids)
{
    std::sort(ids.begin(), ids.end());
    return ids;
}

const TgkSecurityOptionSet KeepIds = options({gkSecurity::soCreateSupervisorIfMissing, gkSecurity::soForceIDFromClients});

} // namespace

class TestNewVersion : public QObject
{
    Q_OBJECT

private slots:
    // Version 1 holds New, Open, Copy and Exit; its supervisor added Sam (a supervisor)
    // and Ulla (a user who holds New).
    void init()
    {
        m_env = std::make_unique<StoreEnvironment>();
        Application first(*m_env, {{"New", "File", 1}, {"Open", "File", 2}, {"Copy", "Edit", 3}, {"Exit", "", 4}},
                          KeepIds);
        first.start();
        QVERIFY(first.security->Logon(u"Supervisor"_qs, QString(), true));
        first.security->addUser(u"Sam"_qs, pgSupervisors);
        first.security->addUser(u"Ulla"_qs, pgUsers);
        first.security->setRight(u"Ulla"_qs, 1, true);
    }

    void cleanup()
    {
        m_env.reset();
        QVERIFY(QApplication::topLevelWidgets().isEmpty());
    }

    // Version 2 lost Open and gained Print (File) and Options (a new category Tools).
    void newItemsReachTheUsers_data()
    {
        QTest::addColumn<bool>("adopt");
        QTest::newRow("option off") << false;
        QTest::newRow("option on") << true;
    }

    void newItemsReachTheUsers()
    {
        QFETCH(bool, adopt);
        const std::initializer_list<Command> second = {
            {"New", "File", 1}, {"Print", "File", 5}, {"Copy", "Edit", 3}, {"Exit", "", 4}, {"Options", "Tools", 6}};
        const QByteArray stored = [&] {
            Application reader(*m_env, second, KeepIds);
            reader.start();
            return reader.users();
        }();

        Application next(*m_env, second, adopt ? KeepIds | gkSecurity::soAdoptNewItems : KeepIds);
        next.start();
        TgkSecurity &security = *next.security;
        // The supervisor groups are given the new commands, the others are offered them.
        const QList<std::int32_t> gained = adopt ? QList<std::int32_t>{5, 6} : QList<std::int32_t>();
        QCOMPARE(sorted(security.rights(u"Supervisor"_qs)), QList<std::int32_t>({1, 3, 4}) + gained);
        QCOMPARE(sorted(security.rights(u"Sam"_qs)), gained);
        QCOMPARE(security.rights(u"Ulla"_qs), QList<std::int32_t>{1});
        // Open stays in the users' rights for a version that brings it back.
        QVERIFY(security.UserTemplate().CheckIdForUserNode(security.UserTemplate().GetUserNodeByUserName("Ulla"), 1));

        // Stored at once when adopted, untouched otherwise; a supervisor can now grant the
        // new command to Ulla.
        Application again(*m_env, second, KeepIds);
        again.start();
        QCOMPARE(again.users() == stored, !adopt);
        QCOMPARE(again.users(), next.users());
        QVERIFY(security.Logon(u"Supervisor"_qs, QString(), true));
        if (adopt) {
            security.setRight(u"Ulla"_qs, 5, true);
            QCOMPARE(sorted(security.rights(u"Ulla"_qs)), (QList<std::int32_t>{1, 5}));
        } else {
            QVERIFY_THROWS_EXCEPTION(Exception, security.setRight(u"Ulla"_qs, 5, true));
        }
    }

    void adoptingTellsWhatItAddedOnce()
    {
        Application next(*m_env, {{"New", "File", 1}, {"Print", "File", 5}}, KeepIds);
        next.start();
        const QList<TgkSecurity::AdoptedItems> added = next.security->adoptNewItems();
        QCOMPARE(added.size(), 3);
        for (const auto &[user, ids] : added)
            QCOMPARE(ids, QList<std::int32_t>{5});
        QCOMPARE(added.at(2).user, u"Ulla"_qs);
        QVERIFY(next.security->adoptNewItems().isEmpty());
    }

    void startWarnsOfIdsItRenumbers_data()
    {
        QTest::addColumn<bool>("keepIds");
        QTest::newRow("IDs numbered in list order") << false;
        QTest::newRow("soForceIDFromClients") << true;
    }

    void startWarnsOfIdsItRenumbers()
    {
        QFETCH(bool, keepIds);
        StoreEnvironment fresh;
        Application app(fresh, {{"Cut", "Edit", 5}, {"Copy", "Edit", 6}},
                        keepIds ? KeepIds : options({gkSecurity::soCreateSupervisorIfMissing}));
        if (keepIds)
            QTest::failOnWarning(QRegularExpression(u".*"_qs));
        else
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"soForceIDFromClients.*Cut \\(Security ID 5 is now 1\\); Copy \\(Security ID 6 is now 2\\)"_qs));
        app.start();
        QCOMPARE(static_cast<TgkAction *>(app.list->actions().front())->SecurityId(), keepIds ? 5 : 1);
    }

    void startWarnsOfAnEmptySecurityTemplate()
    {
        StoreEnvironment fresh;
        Application app(fresh, {}, KeepIds);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"no secured action.*supervisor holds nothing"_qs));
        app.start();
    }

private:
    std::unique_ptr<StoreEnvironment> m_env;
};

QTEST_MAIN(TestNewVersion)
#include "tst_newversion.moc"
