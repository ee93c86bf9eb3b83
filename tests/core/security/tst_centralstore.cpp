// The users kept on a PostgreSQL server shared by many instances: the stream they make,
// the rows a change writes, stale writes, faults that fail closed, and changes reaching
// running instances. Every test talks to the throw-away server of the test run.
#include "centralserver.h"
#include "rightsfixture.h"
#include "scriptedresponder.h"

#include <Wardwright/centralstore.h>
#include <Wardwright/exception.h>
#include <Wardwright/form.h>
#include <Wardwright/formfile.h>
#include <Wardwright/gkActnLst.h>
#include <Wardwright/securityclasses.h>
#include <Wardwright/userstore.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

using namespace Wardwright;
using namespace Fixtures;

namespace {

const QString Database = u"central"_qs;

// Whether the first leaf of user carrying id is granted.
bool granted(const TgkSecurity &security, const std::string &user, std::int32_t id)
{
    const TgkSecurityTemplate &users = security.UserTemplate();
    const TTreeNode *node = users.GetUserNodeByUserName(user);
    for (int i = node->AbsoluteIndex() + 1; i < users.Count() && users.Item(i)->Level() > 0; ++i) {
        const TTreeNode *leaf = users.Item(i);
        if (!leaf->HasChildren() && leaf->Record().SecurityId == id)
            return leaf->Record().Granted != 0;
    }
    return false;
}

std::string streamOf(const TgkSecurity &security)
{
    return security.UserTemplate().SaveToStreamSecurity();
}

// A component that has read the users, started with a command guarded by New, and logged
// on; it takes in the changes stored elsewhere as its event loop runs.
struct RunningInstance
{
    Form form;
    std::unique_ptr<TgkSecurity> security;
    TgkActionList *list = new TgkActionList(&form);
    TgkAction *command = new TgkAction(&form);

    explicit RunningInstance(std::unique_ptr<TgkSecurity> read)
        : security(std::move(read))
    {
        list->SeTqnSecurityObject(security.get());
        command->SetOptions(gkActnLst::soSetDisabledOnFail);
        command->SetSecurityId(New);
        command->setActionList(list);
        security->Start();
    }
    ~RunningInstance() { list->SeTqnSecurityObject(nullptr); }
};

// An instance of the application in a process of its own (central_instance), driven
// through its standard input; what it says comes back line by line.
class InstanceProcess
{
public:
    InstanceProcess(const QString &connection, const QString &key, const QString &folder)
    {
        QDir().mkpath(folder);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QString::fromUtf8(CENTRAL_INSTANCE), {connection, key, folder});
    }
    ~InstanceProcess()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(10000))
            m_process.kill();
    }
    // Sends command and answers the line that answers it.
    QString command(const QString &command)
    {
        m_process.write(command.toUtf8() + '\n');
        return next(command.section(u' ', 0, 0) + u' ');
    }
    // The first line said and not yet taken that begins with prefix, taken now; empty
    // when the process ends or falls silent first.
    QString next(const QString &prefix)
    {
        for (int round = 0; round < 100; ++round) {
            while (m_process.canReadLine())
                m_said.append(QString::fromUtf8(m_process.readLine()).trimmed());
            for (qsizetype i = 0; i < m_said.size(); ++i)
                if (m_said[i].startsWith(prefix))
                    return m_said.takeAt(i);
            if (!m_process.waitForReadyRead(5000))
                break;
        }
        return QString();
    }

private:
    QProcess m_process;
    QStringList m_said; // not yet taken
};

} // namespace

class TestCentralStore : public QObject
{
    Q_OBJECT

private:
    CentralServer m_server;
    std::unique_ptr<StoreEnvironment> m_env;

    // The key of the running test: applications that share the database apart.
    static QString key() { return CentralServer::testKey(u"\\Software\\Test\\"_qs); }
    std::unique_ptr<TgkSecurity> component(const QString &connection, TgkSecurityOptionSet more = {})
    {
        // The options an application has by default, soSaveUsersInFile among them.
        auto security = makeSecurity(*m_env, TgkSecurityOptionSet::fromInt(gkSecurity::DefaultOptions) | more);
        security->SetUserTemplateRegistryKeyName(key());
        security->SetCentralStoreConnection(connection);
        return security;
    }
    std::unique_ptr<TgkSecurity> component() { return component(m_server.connection(Database)); }
    // A component that has read the users of the key (none at first).
    std::unique_ptr<TgkSecurity> reading()
    {
        auto security = component();
        std::string credential;
        security->ReadUserTemplateFromRegistry(credential);
        return security;
    }
    // Stores anna (supervisor), bert and carl, each holding every item.
    void storeThreeUsers()
    {
        auto security = reading();
        security->addUser(u"anna"_qs, pgSupervisors, u"a1"_qs);
        security->addUser(u"bert"_qs, pgUsers, u"b1"_qs);
        security->addUser(u"carl"_qs, pgUsers, u"c1"_qs);
        for (const QString &user : {u"bert"_qs, u"carl"_qs})
            for (std::int32_t id : {New, Open, Copy, Exit})
                security->setRight(user, id, true);
    }
    // Each user's row of the key as "name:generation", in order.
    QString rowGenerations(const QString &database = Database)
    {
        return m_server.sql(database, u"SELECT string_agg(convert_from(name, 'UTF8') || ':' || generation, ',' ORDER BY position)"
                                      " FROM wardwright_users WHERE app_key = '%1'"_qs.arg(key()));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(m_server.running(), "the test server of this run is not there (WARDWRIGHT_TEST_SERVER)");
        m_server.createDatabase(Database);
    }
    void init() { m_env = std::make_unique<StoreEnvironment>(); }
    void cleanup() { m_env.reset(); }

    // What the server holds reads back as exactly the stream the local store keeps for
    // the same users.
    void serverHoldsTheStreamOfTheLocalStore()
    {
        storeThreeUsers();
        auto writer = reading();
        writer->setRight(u"bert"_qs, Open, false);
        const std::string expected = streamOf(*writer);

        auto fresh = reading();
        QCOMPARE(streamOf(*fresh), expected);

        auto local = makeSecurity(*m_env, TgkSecurityOptionSet());
        // Its own key: the central one's holds this account's last users without a template.
        local->SetUserTemplateRegistryKeyName(key() + u"\\local"_qs);
        std::string credential;
        local->ReadUserTemplateFromRegistry(credential);
        local->UserTemplate().LoadFromStreamSecurity(expected);
        QVERIFY(local->WriteUserTemplateIntoRegistry(std::string()));
        UserStore store;
        QCOMPARE(store.openKey(key() + u"\\local"_qs), UserStore::Presence::Found);
        QCOMPARE(store.readBinary(u"UserTemplate"_qs, 1 << 20).value_or(QByteArray()).toStdString(), expected);
    }

    // A grant or a new user writes its own row; the others keep their generation.
    void aChangeWritesOnlyItsRows()
    {
        storeThreeUsers();
        const QStringList before = rowGenerations().split(u',');
        QCOMPARE(before.size(), 3);

        auto security = reading();
        security->setRight(u"bert"_qs, Copy, false);
        const QStringList after = rowGenerations().split(u',');
        QCOMPARE(after[0], before[0]);
        QVERIFY(after[1] != before[1]);
        QCOMPARE(after[2], before[2]);

        security->addUser(u"dora"_qs, pgUsers, u"d1"_qs);
        const QStringList added = rowGenerations().split(u',');
        QCOMPARE(added.mid(0, 3), after);
        QCOMPARE(added.size(), 4);
    }

    // Two instances edit at once. An edit of a user the other one changed since is
    // stale: refused, and the stored users come back; its retry keeps both changes. An
    // edit of another user takes the other one's change in and is stored beside it.
    void staleWriteIsRefusedAndNothingIsLost_data()
    {
        QTest::addColumn<QString>("user"); // whom the second instance edits
        QTest::addColumn<bool>("stale");
        QTest::newRow("same user") << u"bert"_qs << true;
        QTest::newRow("another user") << u"carl"_qs << false;
    }
    void staleWriteIsRefusedAndNothingIsLost()
    {
        QFETCH(QString, user);
        QFETCH(bool, stale);
        storeThreeUsers();
        auto first = reading();
        auto second = reading();
        first->setRight(u"bert"_qs, New, false);
        try {
            second->setRight(user, Copy, false);
            QVERIFY2(!stale, "a stale write was stored");
        } catch (const Exception &e) {
            QVERIFY2(stale, e.what());
            QVERIFY2(QString::fromUtf8(e.what()).contains(u"changed by another instance"_qs), e.what());
            QVERIFY(granted(*second, user.toStdString(), Copy));
            second->setRight(user, Copy, false);
        }
        QVERIFY(!granted(*second, "bert", New));
        auto fresh = reading();
        QVERIFY(!granted(*fresh, "bert", New));
        QVERIFY(!granted(*fresh, user.toStdString(), Copy));
        QCOMPARE(streamOf(*fresh), streamOf(*second));
        // The first one takes the second one's change in as well.
        QTRY_COMPARE(streamOf(*first), streamOf(*fresh));
    }

    // Whatever cannot be read names the server and the reason, loads nobody and writes
    // nothing. With soLogonFromLastCopy, and only when no server answers, the users come
    // from the copy that the last read kept on this workstation, read-only.
    void faultsFailClosed_data()
    {
        QTest::addColumn<QString>("connection");
        QTest::addColumn<QString>("database"); // whose rows must stay as they are
        QTest::addColumn<QString>("damage");   // SQL run before the read, with the key as %1
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<bool>("lastCopy");    // soLogonFromLastCopy, the copy kept by a read before
        QTest::addColumn<bool>("readOnly");    // the users logged on from the copy, read-only

        const QString port = m_server.value(u"port"_qs);
        const QString socket = m_server.value(u"socket"_qs);
        const QString unreachable = u"host=127.0.0.1 port=1 user=wardwright dbname=central"_qs;
        const QString refused = u"host=%1 port=%2 user=member dbname=central passfile=%3"_qs.arg(socket, port, u"PASSFILE"_qs);
        const QString damagedRow
            = u"UPDATE wardwright_users SET tree = tree || '\\x20'::bytea WHERE app_key = '%1' AND name = 'bert'"_qs;
        QTest::newRow("unreachable") << unreachable << Database << QString() << u"127.0.0.1:1/central"_qs
                                     << u"Connection refused"_qs << false << false;
        QTest::newRow("unreachable, last copy") << unreachable << Database << QString() << u"127.0.0.1:1/central"_qs
                                                << u"Connection refused"_qs << true << true;
        QTest::newRow("authentication refused") << refused << Database << QString() << u"%1:%2/central"_qs.arg(socket, port)
                                                << u"password authentication failed"_qs << false << false;
        QTest::newRow("authentication refused, last copy")
            << refused << Database << QString() << u"%1:%2/central"_qs.arg(socket, port)
            << u"password authentication failed"_qs << true << false;
        QTest::newRow("password in the connection")
            << m_server.connection(Database) + u" password=right"_qs << Database << QString()
            << u"%1:%2/central"_qs.arg(socket, port) << u"holds a password"_qs << false << false;
        QTest::newRow("damaged row") << m_server.connection(Database) << Database << damagedRow
                                     << u"%1:%2/central"_qs.arg(socket, port)
                                     << u"the row of the user \"bert\" is damaged"_qs << false << false;
        QTest::newRow("damaged row, last copy") << m_server.connection(Database) << Database << damagedRow
                                                << u"%1:%2/central"_qs.arg(socket, port)
                                                << u"the row of the user \"bert\" is damaged"_qs << true << false;
        QTest::newRow("certificate refused")
            << m_server.tlsConnection(Database, m_server.value(u"otherca"_qs)) << Database << QString()
            << u"localhost:%1/central"_qs.arg(port) << u"certificate verify failed"_qs << false << false;
        QTest::newRow("newer schema") << m_server.connection(u"newer"_qs) << u"newer"_qs
                                      << u"UPDATE wardwright_schema SET version = %1"_qs.arg(CentralStore::SchemaVersion + 1)
                                      << u"%1:%2/newer"_qs.arg(socket, port)
                                      << u"newer than version %1"_qs.arg(CentralStore::SchemaVersion) << false
                                      << false;
    }
    void faultsFailClosed()
    {
        QFETCH(QString, connection);
        QFETCH(QString, database);
        QFETCH(QString, damage);
        QFETCH(QString, server);
        QFETCH(QString, reason);
        QFETCH(bool, lastCopy);
        QFETCH(bool, readOnly);
        const TgkSecurityOptionSet options = lastCopy ? gkSecurity::soLogonFromLastCopy : TgkSecurityOptionSet();

        if (database != Database) {
            m_server.createDatabase(database);
            // The library makes its tables on a first read.
            auto security = component(m_server.connection(database));
            std::string credential;
            security->ReadUserTemplateFromRegistry(credential);
        }
        storeThreeUsers();
        if (lastCopy) {
            // A read that keeps the copy, as a workstation's last start did.
            std::string credential;
            component(m_server.connection(Database), options)->ReadUserTemplateFromRegistry(credential);
        }
        const QString passFile = m_env->path(u"pgpass"_qs);
        QFile pass(passFile);
        QVERIFY(pass.open(QIODevice::WriteOnly));
        pass.write("*:*:*:member:wrong\n");
        pass.close();
        pass.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        connection.replace(u"PASSFILE"_qs, passFile);
        if (!damage.isEmpty())
            m_server.sql(database, damage.contains(u"%1"_qs) ? damage.arg(key()) : damage);
        const auto rows = [&] {
            return m_server.sql(database, u"SELECT coalesce(string_agg(encode(name || records || tree || digest, 'hex')"
                                          " || generation, ',' ORDER BY app_key, name), '') FROM wardwright_users"_qs)
                   + m_server.sql(database, u"SELECT string_agg(version::text, ',') FROM wardwright_schema"_qs);
        };
        const QString before = rows();

        auto security = component(connection, options);
        std::string credential;
        if (readOnly) {
            security->ReadUserTemplateFromRegistry(credential);
            QVERIFY(security->StoreUnreadable().isEmpty());
            QVERIFY2(security->ReadOnlyCopy().contains(server) && security->ReadOnlyCopy().contains(reason),
                     qPrintable(security->ReadOnlyCopy()));
            QCOMPARE(streamOf(*security), streamOf(*reading()));
            // The logon dialog says so; the user logs on and holds his rights.
            security->Start();
            ScriptedResponder responder;
            QString caption;
            responder.drive([&](Form &form) {
                caption = form.caption();
                ScriptedResponder::type(form, u"edtUserName"_qs, u"bert"_qs);
                ScriptedResponder::type(form, u"edtPassword"_qs, u"b1"_qs);
                ScriptedResponder::click(form, u"btnOK"_qs);
            });
            QVERIFY(security->Logon(u"bert"_qs, QString(), false));
            QVERIFY2(caption.contains(u"read-only"_qs), qPrintable(caption));
            QVERIFY(security->CheckId(New));
            try {
                security->setRight(u"carl"_qs, Open, false);
                QFAIL("an edit was taken from the copy");
            } catch (const Exception &e) {
                QVERIFY2(QString::fromUtf8(e.what()).contains(u"copy kept on this workstation"_qs), e.what());
            }
            QCOMPARE(rows(), before);
            return;
        }
        try {
            security->ReadUserTemplateFromRegistry(credential);
            QFAIL("the read succeeded");
        } catch (const Exception &e) {
            const QString message = QString::fromUtf8(e.what());
            QVERIFY2(message.contains(u"the central store "_qs + server), e.what());
            QVERIFY2(message.contains(reason), e.what());
        }
        QVERIFY(!security->StoreUnreadable().isEmpty());
        QCOMPARE(security->UserTemplate().Count(), 0);
        QVERIFY(credential.empty());
        QVERIFY_THROWS_EXCEPTION(Exception, security->addUser(u"eve"_qs, pgSupervisors, u"e1"_qs));
        QVERIFY(!security->LoggedOn());
        QCOMPARE(rows(), before);
    }

    // A copy whose row was changed on the workstation is refused as a whole: the start
    // without the server fails closed, naming the server and the damage.
    void damagedCopyFailsClosed()
    {
        storeThreeUsers();
        std::string credential;
        component(m_server.connection(Database), gkSecurity::soLogonFromLastCopy)->ReadUserTemplateFromRegistry(credential);
        QDirIterator rows(m_env->path(u"central-copy"_qs), {u"*.row"_qs}, QDir::Files, QDirIterator::Subdirectories);
        QVERIFY(rows.hasNext());
        QFile row(rows.next());
        QVERIFY(row.open(QIODevice::ReadWrite));
        row.seek(row.size() - 3);
        row.write("X");
        row.close();

        auto security = component(u"host=127.0.0.1 port=1 user=wardwright dbname=central"_qs,
                                  gkSecurity::soLogonFromLastCopy);
        try {
            security->ReadUserTemplateFromRegistry(credential);
            QFAIL("a damaged copy was read");
        } catch (const Exception &e) {
            const QString message = QString::fromUtf8(e.what());
            QVERIFY2(message.contains(u"127.0.0.1:1/central"_qs) && message.contains(u"is damaged"_qs), e.what());
        }
        QCOMPARE(security->UserTemplate().Count(), 0);
        QVERIFY(security->ReadOnlyCopy().isEmpty());
        QVERIFY(!security->StoreUnreadable().isEmpty());
    }

    // While the connection is lost the rights held stay and edits are refused; once it
    // stands again, what changed meanwhile is read and applied.
    void connectionLostAndRegained()
    {
        storeThreeUsers();
        RunningInstance running(reading());
        QVERIFY(running.security->Logon(u"bert"_qs, u"b1"_qs, true));

        m_server.sql(Database, u"SELECT pg_terminate_backend(pid) FROM pg_stat_activity"
                               " WHERE datname = 'central' AND pid <> pg_backend_pid()"_qs);
        try {
            running.security->setRight(u"carl"_qs, Open, false);
            QFAIL("an edit was taken without the server");
        } catch (const Exception &e) {
            QVERIFY2(QString::fromUtf8(e.what()).contains(u"the central store "_qs), e.what());
        }
        QVERIFY(running.security->LoggedOn());
        QVERIFY(running.command->isEnabled());

        auto supervisor = reading();
        supervisor->setRight(u"bert"_qs, New, false);
        QTRY_VERIFY(!running.command->isEnabled());
        QVERIFY(running.security->StoreUnreadable().isEmpty());
        QVERIFY(granted(*running.security, "carl", Open));
        running.security->setRight(u"carl"_qs, Copy, false);
        QVERIFY(!granted(*reading(), "carl", Copy));
    }

    // With sslmode=verify-full the server's certificate, made by the fixture's authority,
    // is checked against that authority and the host name: users go over TLS.
    void usersTravelOverVerifiedTls()
    {
        storeThreeUsers();
        auto overTls = component(m_server.tlsConnection(Database, m_server.value(u"ca"_qs)));
        std::string credential;
        overTls->ReadUserTemplateFromRegistry(credential);
        QVERIFY(overTls->UserTemplate().GetUserNodeByUserName("carl"));
        overTls->setRight(u"carl"_qs, Exit, false);
        QVERIFY(!granted(*reading(), "carl", Exit));
    }

    // The environment wins over the settings file, which wins over the property.
    void connectionOverrides_data()
    {
        QTest::addColumn<QString>("settings");
        QTest::addColumn<QString>("environment");
        QTest::addColumn<QString>("used");
        QTest::newRow("property") << QString() << QString() << u"fromproperty"_qs;
        QTest::newRow("settings file") << u"fromsettings"_qs << QString() << u"fromsettings"_qs;
        QTest::newRow("environment") << u"fromsettings"_qs << u"fromenvironment"_qs << u"fromenvironment"_qs;
    }
    void connectionOverrides()
    {
        QFETCH(QString, settings);
        QFETCH(QString, environment);
        QFETCH(QString, used);
        // No server listens on port 1: the message names the connection that was used.
        const auto unreachable = [](const QString &database) { return u"host=127.0.0.1 port=1 dbname="_qs + database; };
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
        QFile file(folder + u"/central-store.conf"_qs);
        if (!settings.isEmpty()) {
            QVERIFY(QDir().mkpath(folder));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("connection=\"" + unreachable(settings).toUtf8() + "\"\n");
            file.close();
        }
        if (!environment.isEmpty())
            qputenv("WARDWRIGHT_CENTRAL_STORE", unreachable(environment).toUtf8());
        auto security = component(unreachable(u"fromproperty"_qs));
        std::string credential;
        QString message;
        try {
            security->ReadUserTemplateFromRegistry(credential);
        } catch (const Exception &e) {
            message = QString::fromUtf8(e.what());
        }
        qunsetenv("WARDWRIGHT_CENTRAL_STORE");
        file.remove();
        QVERIFY2(message.contains(u"127.0.0.1:1/"_qs + used + u" "_qs), qPrintable(message));
    }

    // The form file carries the connection as a property of the component.
    void formFileCarriesTheConnection()
    {
        const QByteArray document = R"({ "class": "Form", "name": "MainForm", "components": [
            { "class": "TgkSecurity", "name": "gkSecurity1",
              "properties": { "CentralStoreConnection": "service=office" } } ] })";
        registerSecurityClasses();
        const std::unique_ptr<Form> form = FormFile::read(document, FormFile::Mode::Designing);
        auto *security = form->findComponent<TgkSecurity>(u"gkSecurity1");
        QVERIFY(security);
        QCOMPARE(security->CentralStoreConnection(), u"service=office"_qs);
        QVERIFY(FormFile::write(*form).contains("\"CentralStoreConnection\": \"service=office\""));
    }

    // A supervisor's revoke on one instance disables the command on another running
    // instance at once; removing the user logged on there logs him off with a message.
    void changesReachARunningInstance()
    {
        storeThreeUsers();
        RunningInstance running(reading());
        QVERIFY(running.security->Logon(u"bert"_qs, u"b1"_qs, true));
        QVERIFY(running.command->isEnabled());

        auto supervisor = reading();
        supervisor->setRight(u"bert"_qs, New, false);
        QTRY_VERIFY(!running.command->isEnabled());
        QVERIFY(!running.security->CheckId(New));

        ScriptedResponder responder;
        responder.answer(ModalResult::Ok);
        supervisor->removeUser(u"bert"_qs);
        QTRY_VERIFY(!running.security->LoggedOn());
        QCOMPARE(responder.promptTexts().size(), 1);
        QVERIFY(responder.promptTexts().first().contains(u"bert"_qs));
    }

    // A running instance takes over only the users changed elsewhere, in their places:
    // what it holds afterwards is exactly what a fresh read gives.
    void changedUsersAreTakenOverInPlace_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("grant") << u"grant"_qs;
        QTest::newRow("new user") << u"add"_qs;
        QTest::newRow("first user removed") << u"remove"_qs;
        QTest::newRow("password") << u"password"_qs;
    }
    void changedUsersAreTakenOverInPlace()
    {
        QFETCH(QString, change);
        storeThreeUsers();
        auto running = reading();
        const std::uint64_t before = running->UserTemplate().Generation();
        auto writer = reading();
        if (change == u"grant")
            writer->setRight(u"carl"_qs, Exit, false);
        else if (change == u"add")
            writer->addUser(u"dora"_qs, pgUsers, u"d1"_qs);
        else if (change == u"remove")
            writer->removeUser(u"anna"_qs);
        else
            writer->setPassword(u"bert"_qs, u"b2"_qs);
        QTRY_VERIFY(running->UserTemplate().Generation() != before);
        QCOMPARE(streamOf(*running), streamOf(*reading()));
        // And it writes on from there.
        running->setRight(u"bert"_qs, Copy, false);
        QCOMPARE(streamOf(*reading()), streamOf(*running));
    }

    // Deleting the stored users removes the key's rows in one transaction and leaves the
    // other keys alone; an instance that has not seen the users stored since is refused.
    void deleteStoredUsersRemovesTheRows()
    {
        storeThreeUsers();
        auto deleting = reading();
        reading()->setRight(u"bert"_qs, Copy, false);
        QVERIFY_THROWS_EXCEPTION(Exception, deleting->DeleteStoredUsers());
        QCOMPARE(rowGenerations().split(u',').size(), 3);

        std::string credential;
        deleting->ReadUserTemplateFromRegistry(credential);
        deleting->DeleteStoredUsers();
        QCOMPARE(rowGenerations(), QString());
        QCOMPARE(m_server.sql(Database, u"SELECT count(*) FROM wardwright_applications WHERE app_key = '%1'"_qs.arg(key())),
                 u"0"_qs);
        auto after = component();
        QVERIFY(!after->ReadUserTemplateFromRegistry(credential));
        QCOMPARE(after->UserTemplate().Count(), 0);
    }

    // Three instances, each a process of its own, against one server: a revoke made in
    // one disables the command in the others that run with that user; edits made at once
    // all arrive (a stale write is refused and made again on the users loaded anew); a
    // removed user is logged off and stays removed.
    void separateProcessesShareTheUsers()
    {
        storeThreeUsers();
        const QString connection = m_server.connection(Database);
        InstanceProcess supervisor(connection, key(), m_env->path(u"first"_qs));
        InstanceProcess second(connection, key(), m_env->path(u"second"_qs));
        InstanceProcess third(connection, key(), m_env->path(u"third"_qs));
        for (InstanceProcess *instance : {&supervisor, &second, &third})
            QCOMPARE(instance->next(u"ready"_qs), u"ready"_qs);
        QCOMPARE(supervisor.command(u"logon anna a1"_qs), u"logon 1"_qs);
        QCOMPARE(second.command(u"logon bert b1"_qs), u"logon 1"_qs);
        QCOMPARE(third.command(u"logon carl c1"_qs), u"logon 1"_qs);

        QCOMPARE(supervisor.command(u"set bert 1 0"_qs), u"set ok"_qs);
        QCOMPARE(second.next(u"enabled 1 0"_qs), u"enabled 1 0"_qs);

        // Edits from all three at once, each on its own item of the same user's rights.
        auto stale = reading();
        const QStringList edits = {u"set carl 2 0"_qs, u"set carl 3 0"_qs, u"set carl 4 0"_qs};
        QCOMPARE(supervisor.command(edits[0]), u"set ok"_qs);
        QCOMPARE(second.command(edits[1]), u"set ok"_qs);
        QCOMPARE(third.command(edits[2]), u"set ok"_qs);
        // carl written elsewhere since it read: refused, and the stored users come back.
        QVERIFY_THROWS_EXCEPTION(Exception, stale->setRight(u"carl"_qs, Exit, false));
        QVERIFY(!granted(*stale, "carl", Exit));
        auto fresh = reading();
        QVERIFY(!granted(*fresh, "bert", New));
        for (std::int32_t id : {Open, Copy, Exit})
            QVERIFY(!granted(*fresh, "carl", id));
        QVERIFY(granted(*fresh, "bert", Exit));
        QCOMPARE(third.next(u"enabled 4 0"_qs), u"enabled 4 0"_qs);

        QCOMPARE(supervisor.command(u"remove carl"_qs), u"remove ok"_qs);
        QVERIFY(third.next(u"message "_qs).contains(u"carl"_qs));
        // Writes from the other instances after the removal do not bring carl back.
        QCOMPARE(second.command(u"set bert 2 0"_qs), u"set ok"_qs);
        QCOMPARE(third.command(u"set bert 3 0"_qs), u"set ok"_qs);
        fresh = reading();
        QVERIFY(!fresh->UserTemplate().GetUserNodeByUserName("carl"));
        QVERIFY(!granted(*fresh, "bert", Open));
        QVERIFY(!granted(*fresh, "bert", Copy));
        QCOMPARE(rowGenerations().split(u',').size(), 2);
    }
};

QTEST_MAIN(TestCentralStore)
#include "tst_centralstore.moc"
