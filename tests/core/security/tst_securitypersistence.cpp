#include "childprocess.h"
#include "damagedstores.h"
#include "rightsfixture.h"
#include "scriptedresponder.h"
#include "securityfixtures.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QScopeGuard>

#include <optional>
#include <set>

#include <sqlite3.h>
#include <sys/stat.h>

using namespace Fixtures;

namespace {

const QString CannotWriteUsersMessage = QStringLiteral(
    "Error saving Users into Windows Registry. \t\r"
    "Probably you work with an older version of Windows that limits the size of binary block to be written "
    "to the registry. \t\r\t\r"
    "To resolve this problem you may chose to save Users into a file, pointed by a registry entry. "
    "(set \"soSaveUsersInFile\" option to your TgkSecurity component and rebuild)");

// Whether soStorePassword is set when the credential is written and read.
enum class PasswordOption { Store, DontStore };
// Whether users were written before the store became locked or unwritable.
enum class Stored { Users, Nothing };
// Whether a read of that store answers or throws.
enum class StoreRead { Answers, Throws };

// The writer of the killed-write test: writes generation after generation of a user
// template of a few thousand users, each generation naming its first user, its last user
// and its credential after its number, and reports each number once written.
int runKilledWriter(const QStringList &arguments)
{
    auto security = std::make_unique<TgkSecurity>();
    buildSecurityTemplate(security->SecurityTemplate());
    security->SetOptions(modeOptions(arguments.value(1) == QLatin1String("file") ? Mode::InFile : Mode::InStore));
    security->SetUserTemplateFileName(arguments.value(2));
    for (int i = 0; i < 3000; ++i)
        addUser(*security, "user" + std::to_string(i), "", pgUsers);
    TTreeNode *first = security->UserTemplate().Item(0);
    for (int generation = 1;; ++generation) {
        const std::string name = "gen" + std::to_string(generation);
        first->SetText(name);
        security->AddInLastUser(QString::fromStdString(name));
        if (!security->WriteUserTemplateIntoRegistry("credential " + name))
            return 1;
        ChildProcess::say(QByteArray::number(generation));
    }
}

// One of two instances that change the same stored users at once: step by step it adds
// the user "<tag><step>" and, on odd steps, removes the one of the step before, then logs
// the supervisor on. A write refused because the other instance stored users meanwhile
// reloads them, and the step is made again on the users reloaded. Each step is reported
// once it is stored.
int runInstance(const QStringList &arguments)
{
    auto security = std::make_unique<TgkSecurity>();
    buildSecurityTemplate(security->SecurityTemplate());
    security->SetOptions(modeOptions(arguments.value(1) == QLatin1String("file") ? Mode::InFile : Mode::InStore));
    security->SetUserTemplateFileName(arguments.value(2));
    const std::string tag = arguments.value(3).toStdString();
    std::string credential;
    security->ReadUserTemplateFromRegistry(credential);
    security->Start();
    for (int step = 0;; ++step) {
        for (;;) {
            TgkSecurityTemplate &users = security->UserTemplate();
            addUser(*security, tag + std::to_string(step), "", pgUsers);
            if (step % 2 == 1)
                users.DeleteNode(users.GetUserNodeByUserName(tag + std::to_string(step - 1)));
            try {
                if (!security->WriteUserTemplateIntoRegistry(std::string()))
                    return 1;
                break;
            } catch (const Exception &) {
                // reloaded: make the step again
            }
        }
        ChildProcess::say(QByteArray::number(step));
        if (!security->Logon(u"Supervisor"_qs, QString(), true))
            return 2;
    }
}

int runChild(const QStringList &arguments)
{
    UserStore::setDefaultLocation(arguments.value(0));
    if (arguments.value(1) == QLatin1String("lock")) {
        // Holds the write lock of the store until the parent ends.
        UserStore store;
        UserStore::Transaction transaction(store);
        ChildProcess::say("locked");
        ChildProcess::waitForParent();
        return 0;
    }
    TgkPasswordVerifier::SetDefaultCost({1, 8});
    return arguments.value(3).isEmpty() ? runKilledWriter(arguments) : runInstance(arguments);
}

mode_t modeOf(const QString &path)
{
    struct stat status {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 07777 : 0;
}

} // namespace


class TestSecurityPersistence : public QObject
{
    Q_OBJECT

private slots:
    void init() { m_env = std::make_unique<StoreEnvironment>(); }
    void cleanup() { m_env.reset(); }

    // A read writes nothing, not even the key.
    void firstStartLoadsAndWritesNothing()
    {
        auto security = makeSecurity(*m_env, modeOptions(Mode::InStore));
        std::string password = "left over";
        QVERIFY(!security->ReadUserTemplateFromRegistry(password));
        QCOMPARE(password, std::string());
        QCOMPARE(security->UserTemplate().Count(), 0);
        QVERIFY(security->StoreUnreadable().isEmpty());
        UserStore store;
        QCOMPARE(store.openKey(key()), UserStore::Presence::Absent);
    }

    void writeThenReadGivesTheSameState_data()
    {
        QTest::addColumn<Mode>("mode");
        QTest::addColumn<PasswordOption>("passwordOption");
        QTest::newRow("store") << Mode::InStore << PasswordOption::Store;
        QTest::newRow("file") << Mode::InFile << PasswordOption::Store;
        QTest::newRow("store, no credential") << Mode::InStore << PasswordOption::DontStore;
        QTest::newRow("file, no credential") << Mode::InFile << PasswordOption::DontStore;
    }

    void writeThenReadGivesTheSameState()
    {
        QFETCH(Mode, mode);
        const bool inFile = mode == Mode::InFile;
        QFETCH(PasswordOption, passwordOption);
        const bool storePassword = passwordOption == PasswordOption::Store;
        TgkSecurityOptionSet opts = modeOptions(mode);
        opts.setFlag(gkSecurity::soStorePassword, storePassword);
        auto written = populated(*m_env, opts);
        QVERIFY(written->WriteUserTemplateIntoRegistry(Credential));
        if (inFile) { // the digest an earlier version recorded, which the next write replaces
            UserStore earlier;
            earlier.createKey(key());
            recordEarlierDigest(earlier, readFile(written->UserTemplateFileName()));
            QVERIFY(written->WriteUserTemplateIntoRegistry(Credential));
        }

        auto read = makeSecurity(*m_env, opts);
        std::string password;
        QVERIFY(read->ReadUserTemplateFromRegistry(password));
        // The stream holds every record byte for byte and the tree text.
        QCOMPARE(snapshot(read->UserTemplate()), snapshot(written->UserTemplate()));
        QCOMPARE(shape(read->UserTemplate()), shape(written->UserTemplate()));
        QCOMPARE(read->LastUsers(), StoredLastUsers);
        QCOMPARE(password, storePassword ? Credential : std::string());

        UserStore store;
        QCOMPARE(store.openKey(key()), UserStore::Presence::Found);
        QCOMPARE(store.readInteger(u"UserTemplateSize"_qs).value(), snapshot(written->UserTemplate()).size());
        QCOMPARE(store.readBinary(u"LastUsers"_qs, 100).value(), QByteArray("Supervisor\r\nZo\xc3\xab\r\n"));
        QCOMPARE(store.valueExists(u"UserTemplate"_qs), !inFile);
        if (inFile) {
            QCOMPARE(readFile(written->UserTemplateFileName()), snapshot(written->UserTemplate()));
            QCOMPARE(store.readString(u"UserTemplateFileName"_qs).value(), written->UserTemplateFileName().toUtf8());
            QVERIFY(!QFile::exists(written->UserTemplateFileName() + u".new"_qs));
            QCOMPARE(store.readBinary(u"UserTemplateSha256"_qs, 32).value(),
                     QCryptographicHash::hash(snapshot(written->UserTemplate()), QCryptographicHash::Sha256));
            QVERIFY(!store.valueExists(u"UserTemplateDigest"_qs));
        }
    }

    void credentialWrittenWithoutStorePasswordKeepsTheEarlierOne()
    {
        auto security = populated(*m_env, modeOptions(Mode::InStore));
        QVERIFY(security->WriteUserTemplateIntoRegistry("first"));
        security->SetOptions({});
        QVERIFY(security->WriteUserTemplateIntoRegistry("second"));

        std::string password = "left over";
        QVERIFY(security->ReadUserTemplateFromRegistry(password));
        QCOMPARE(password, std::string());
        security->SetOptions(modeOptions(Mode::InStore));
        QVERIFY(security->ReadUserTemplateFromRegistry(password));
        QCOMPARE(password, std::string("first"));
    }

    void damagedStoreReads_data()
    {
        addDamagedStoreRows();
    }

    void damagedStoreReads()
    {
        QFETCH(Mode, mode);
        QFETCH(Damage, damage);
        QFETCH(Outcome, outcome);
        QFETCH(ReadParts, readBack);
        auto written = populated(*m_env, modeOptions(mode));
        QVERIFY(written->WriteUserTemplateIntoRegistry(Credential));
        {
            UserStore store;
            QCOMPARE(store.openKey(key()), UserStore::Presence::Found);
            damage(store, m_env->storePath(), written->UserTemplateFileName());
            if (QTest::currentTestFailed())
                return;
        }

        const QByteArray stored = storedBytes(m_env->storePath(), written->UserTemplateFileName());
        auto read = makeSecurity(*m_env, modeOptions(mode));
        read->AddInLastUser(u"kept"_qs);
        std::string password;
        switch (outcome) {
        case Outcome::Loaded:
            QVERIFY(read->ReadUserTemplateFromRegistry(password));
            break;
        case Outcome::NotLoaded:
            QVERIFY(!read->ReadUserTemplateFromRegistry(password));
            break;
        case Outcome::Throws:
            QVERIFY_THROWS_EXCEPTION(Exception, read->ReadUserTemplateFromRegistry(password));
            break;
        }
        QCOMPARE(snapshot(read->UserTemplate()),
                 readBack.testFlag(TemplateRead) ? snapshot(written->UserTemplate()) : snapshot(*std::make_unique<TgkSecurityTemplate>()));
        QCOMPARE(read->LastUsers(), readBack.testFlag(LastUsersRead) ? StoredLastUsers : QStringList{u"kept"_qs});
        QCOMPARE(password, readBack.testFlag(CredentialRead) ? Credential : std::string());
        QCOMPARE(read->StoreUnreadable().isEmpty(), outcome != Outcome::Throws);
        QCOMPARE(storedBytes(m_env->storePath(), written->UserTemplateFileName()), stored);
    }

    void deletedValues_data()
    {
        QTest::addColumn<Mode>("mode");
        QTest::addColumn<QStringList>("deleted");
        QTest::addColumn<Outcome>("outcome");
        // The template needs its size and its bytes (the value, or the file and, with a
        // generation, its digest); the rest may be missing. Only with nothing left at all
        // is it a first start.
        const QStringList inStore{u"UserTemplate"_qs, u"UserTemplateSize"_qs, u"UserTemplateGeneration"_qs,
                                  u"LastUsers"_qs, u"LastUsersSize"_qs, u"Password"_qs};
        const QStringList inFile{u"file"_qs, u"UserTemplateSize"_qs, u"UserTemplateGeneration"_qs,
                                 u"UserTemplateSha256"_qs, u"UserTemplateFileName"_qs, u"LastUsers"_qs,
                                 u"LastUsersSize"_qs, u"Password"_qs};
        for (const Mode mode : {Mode::InStore, Mode::InFile}) {
            const bool file = mode == Mode::InFile;
            const QStringList &values = file ? inFile : inStore;
            for (int mask = 1; mask < 1 << values.size(); ++mask) {
                QStringList deleted;
                for (int i = 0; i < values.size(); ++i) {
                    if (mask & (1 << i))
                        deleted << values.at(i);
                }
                const auto gone = [&](const char *name) { return deleted.contains(QLatin1String(name)); };
                Outcome outcome = Outcome::Loaded;
                if (deleted.size() == values.size())
                    outcome = Outcome::NotLoaded;
                else if (gone("UserTemplateSize") || gone(file ? "file" : "UserTemplate")
                         || (file && gone("UserTemplateSha256") && !gone("UserTemplateGeneration")))
                    outcome = Outcome::Throws;
                QTest::addRow("%s: %s", file ? "file" : "store", qPrintable(deleted.join(u", ")))
                    << mode << deleted << outcome;
            }
        }
    }

    // Values deleted in every combination: the users load, or the read refuses with a
    // reason and changes nothing; only an empty key is a first start.
    void deletedValues()
    {
        QFETCH(Mode, mode);
        QFETCH(QStringList, deleted);
        QFETCH(Outcome, outcome);
        auto written = populated(*m_env, modeOptions(mode));
        QVERIFY(written->WriteUserTemplateIntoRegistry(Credential));
        const QString file = written->UserTemplateFileName();
        {
            UserStore store;
            QCOMPARE(store.openKey(key()), UserStore::Presence::Found);
            for (const QString &name : deleted) {
                if (name == u"file")
                    QVERIFY(QFile::remove(file));
                else
                    store.deleteValue(name);
            }
        }
        const QByteArray stored = storedBytes(m_env->storePath(), file);
        auto read = makeSecurity(*m_env, modeOptions(mode));
        std::string password;
        if (outcome == Outcome::Throws) {
            QVERIFY_THROWS_EXCEPTION(Exception, read->ReadUserTemplateFromRegistry(password));
            QVERIFY(!read->StoreUnreadable().isEmpty());
        } else {
            read->ReadUserTemplateFromRegistry(password);
            QVERIFY(read->StoreUnreadable().isEmpty());
        }
        QCOMPARE(snapshot(read->UserTemplate()), outcome == Outcome::Loaded ? snapshot(written->UserTemplate())
                                                                             : snapshot(*std::make_unique<TgkSecurityTemplate>()));
        QCOMPARE(storedBytes(m_env->storePath(), file), stored);
    }

    void lockedOrUnwritableStore_data()
    {
        QTest::addColumn<Mode>("mode");
        QTest::addColumn<Stored>("storedBefore");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<StoreRead>("storeRead");
        for (const Mode mode : {Mode::InStore, Mode::InFile}) {
            const char *where = mode == Mode::InFile ? "file" : "store";
            for (const Stored stored : {Stored::Users, Stored::Nothing}) {
                const char *what = stored == Stored::Users ? "users stored" : "nothing stored";
                QTest::addRow("%s, %s: write lock held by another process", where, what)
                    << mode << stored << u"lock"_qs << StoreRead::Answers;
                QTest::addRow("%s, %s: shared-memory side file unwritable", where, what)
                    << mode << stored << u"-shm"_qs << StoreRead::Answers;
                QTest::addRow("%s, %s: log side file unwritable", where, what)
                    << mode << stored << u"-wal"_qs << StoreRead::Throws;
            }
        }
    }

    // A store that another process keeps locked beyond the busy timeout, or whose side
    // files cannot be written: the read answers what is stored (or fails with the reason),
    // never a first start in place of stored users; writes and logons fail with the reason
    // and change nothing.
    void lockedOrUnwritableStore()
    {
        QFETCH(Mode, mode);
        QFETCH(Stored, storedBefore);
        QFETCH(QString, failure);
        QFETCH(StoreRead, storeRead);
        const bool usersStored = storedBefore == Stored::Users;
        const bool readable = storeRead == StoreRead::Answers;
        auto written = populated(*m_env, modeOptions(mode));
        if (usersStored)
            QVERIFY(written->WriteUserTemplateIntoRegistry(Credential));
        UserStore::setBusyTimeout(0);
        const auto restore = qScopeGuard([] { UserStore::setBusyTimeout(10000); });
        std::optional<ChildProcess> holder;
        if (failure == u"lock") {
            holder.emplace(QStringList{m_env->storePath(), u"lock"_qs});
            QCOMPARE(holder->readLine(), QByteArray("locked"));
        } else {
            QVERIFY(QDir().mkdir(m_env->storePath() + failure)); // opened by nobody
        }
        const QByteArray stored = storedBytes(m_env->storePath(), written->UserTemplateFileName());

        auto read = makeSecurity(*m_env, modeOptions(mode) | gkSecurity::soCreateSupervisorIfMissing);
        std::string password;
        if (readable) {
            QCOMPARE(read->ReadUserTemplateFromRegistry(password), usersStored);
            QCOMPARE(snapshot(read->UserTemplate()), usersStored ? snapshot(written->UserTemplate())
                                                                 : snapshot(*std::make_unique<TgkSecurityTemplate>()));
        } else {
            QVERIFY_THROWS_EXCEPTION(Exception, read->ReadUserTemplateFromRegistry(password));
            QCOMPARE(read->UserTemplate().Count(), 0);
        }
        read->Start();
        if (readable) { // the supervisor, stored or built in, is accepted; storing that fails
            ScriptedResponder responder;
            try {
                read->Logon(u"Supervisor"_qs, QString(), true);
                QFAIL("the logon was stored");
            } catch (const Exception &e) {
                QVERIFY2(QByteArray(e.what()).contains(failure == u"lock" ? "database is locked" : "readonly"), e.what());
            }
        } else {
            QCOMPARE(read->UserTemplate().Count(), 0); // no built-in supervisor
        }
        QVERIFY(!read->LoggedOn());
        QVERIFY_THROWS_EXCEPTION(Exception, read->WriteUserTemplateIntoRegistry(Credential));
        QCOMPARE(storedBytes(m_env->storePath(), written->UserTemplateFileName()), stored);
    }

    // A write that committed the store but died before moving the staged file over the
    // old one: the read finishes the move.
    void fileStagedByAnInterruptedWriteIsMovedIntoPlace()
    {
        auto security = populated(*m_env, modeOptions(Mode::InFile));
        QVERIFY(security->WriteUserTemplateIntoRegistry(Credential));
        const QString file = security->UserTemplateFileName();
        const QByteArray before = readFile(file);
        // Of the same length: only the digest tells the files apart.
        security->UserTemplate().GetUserNodeByUserName("Zoë")->SetText("Zoey");
        QVERIFY(security->WriteUserTemplateIntoRegistry(Credential));
        const QByteArray after = readFile(file);
        QCOMPARE(after.size(), before.size());
        QVERIFY(after != before);
        writeFile(file + u".new"_qs, after);
        writeFile(file, before);

        auto read = makeSecurity(*m_env, modeOptions(Mode::InFile));
        std::string password;
        QVERIFY(read->ReadUserTemplateFromRegistry(password));
        QCOMPARE(snapshot(read->UserTemplate()), after);
        QCOMPARE(readFile(file), after);
        QVERIFY(!QFile::exists(file + u".new"_qs));
    }

    // A relative file name means the same file whatever the current folder.
    void relativeFileNameLivesInTheStoresFolder()
    {
        auto written = populated(*m_env, modeOptions(Mode::InFile));
        written->SetUserTemplateFileName(u"UserTemplate"_qs);
        QCOMPARE(written->UserTemplateFilePath(), m_env->path(u"UserTemplate"_qs));
        QVERIFY(written->WriteUserTemplateIntoRegistry(Credential));
        QVERIFY(QFile::exists(m_env->path(u"UserTemplate"_qs)));

        const QString before = QDir::currentPath();
        QTemporaryDir elsewhere;
        QVERIFY(QDir::setCurrent(elsewhere.path()));
        auto read = makeSecurity(*m_env, modeOptions(Mode::InFile));
        read->SetUserTemplateFileName(u"UserTemplate"_qs);
        std::string password;
        const bool loaded = read->ReadUserTemplateFromRegistry(password);
        QVERIFY(QDir::setCurrent(before));
        QVERIFY(loaded);
        QCOMPARE(snapshot(read->UserTemplate()), snapshot(written->UserTemplate()));
        QVERIFY(!QFile::exists(elsewhere.filePath(u"UserTemplate"_qs)));
    }

    // Store, its side files and the users' file are the user's alone, in a folder of his.
    void storedUsersArePrivate()
    {
        const QString folder = m_env->path(u"config/wardwright"_qs);
        UserStore::setDefaultLocation(folder + u"/store.sqlite"_qs);
        auto security = populated(*m_env, modeOptions(Mode::InFile));
        security->SetUserTemplateFileName(u"UserTemplate"_qs);
        QVERIFY(security->WriteUserTemplateIntoRegistry(Credential));
        UserStore open; // keeps the side files while the modes are read
        QCOMPARE(open.openKey(key()), UserStore::Presence::Found);
        QVERIFY(open.valueExists(u"UserTemplateSize"_qs));
        QCOMPARE(modeOf(m_env->path(u"config"_qs)), mode_t(0700));
        QCOMPARE(modeOf(folder), mode_t(0700));
        for (const char *name : {"store.sqlite", "store.sqlite-wal", "store.sqlite-shm", "UserTemplate"})
            QCOMPARE(modeOf(folder + u'/' + QLatin1String(name)), mode_t(0600));
    }

    // A link planted where the staged file goes is replaced, never written through.
    void plantedLinkIsNotFollowed()
    {
        auto security = populated(*m_env, modeOptions(Mode::InFile));
        const QString victim = m_env->path(u"victim"_qs);
        writeFile(victim, "kept");
        QVERIFY(QFile::link(victim, security->UserTemplateFilePath() + u".new"_qs));
        QVERIFY(security->WriteUserTemplateIntoRegistry(Credential));
        QCOMPARE(readFile(victim), QByteArray("kept"));
        QCOMPARE(readFile(security->UserTemplateFilePath()), snapshot(security->UserTemplate()));
    }

    void logonStoresOnlyWhatChanged_data()
    {
        QTest::addColumn<Mode>("mode");
        QTest::newRow("store") << Mode::InStore;
        QTest::newRow("file") << Mode::InFile;
    }

    // A logon that changes nothing but the last users and the credential leaves the
    // template stored as it was, exactly what a full write would store.
    void logonStoresOnlyWhatChanged()
    {
        QFETCH(Mode, mode);
        const bool inFile = mode == Mode::InFile;
        QVERIFY(populated(*m_env, modeOptions(mode))->WriteUserTemplateIntoRegistry(Credential));
        auto security = makeSecurity(*m_env, modeOptions(mode));
        std::string credential;
        QVERIFY(security->ReadUserTemplateFromRegistry(credential));
        security->Start();
        const auto storedTemplate = [&] {
            UserStore store;
            store.openKey(key());
            return std::make_pair(store.readInteger(u"UserTemplateGeneration"_qs).value(),
                                  inFile ? readFile(security->UserTemplateFilePath())
                                         : store.readBinary(u"UserTemplate"_qs, 1 << 20).value());
        };
        const auto before = storedTemplate();
        ScriptedResponder responder;
        QVERIFY(security->Logon(u"Supervisor"_qs, QString(), true));
        QCOMPARE(storedTemplate(), before);
        QCOMPARE(before.second, snapshot(security->UserTemplate()));

        auto read = makeSecurity(*m_env, modeOptions(mode));
        QVERIFY(read->ReadUserTemplateFromRegistry(credential));
        QCOMPARE(read->LastUsers(), (QStringList{u"Zoë"_qs, u"Supervisor"_qs}));
        QCOMPARE(credential, storedPassword(*security, "Supervisor"));
    }

    void twoInstances_data()
    {
        QTest::addColumn<Mode>("mode");
        QTest::newRow("store") << Mode::InStore;
        QTest::newRow("file") << Mode::InFile;
    }

    // Two instances hold the same users. A revokes a right of Zoë; B, still holding the
    // older users, logs Zoë on and re-hashes her verifier at a new cost. The revoke holds,
    // in B and after a restart, and so does B's new verifier. Edits made on users another
    // instance has changed since are refused, and the instance holds the stored users again.
    void twoInstances()
    {
        QFETCH(Mode, mode);
        const TgkSecurityOptionSet opts = modeOptions(mode);
        std::string credential;
        auto [a, b] = twoInstances(opts);
        QVERIFY(a && b);
        TgkSecurityTemplate &usersOfA = a->UserTemplate();
        setRight(usersOfA, usersOfA.GetUserNodeByUserName("Zoë"), 1, false);
        QVERIFY(a->WriteUserTemplateIntoRegistry(Credential));

        TgkPasswordVerifier::SetDefaultCost({2, 8});
        {
            ScriptedResponder responder;
            QVERIFY(b->Logon(u"Zoë"_qs, u"pässword"_qs, true));
        }
        QVERIFY(!b->CheckId(1));
        QVERIFY(b->CheckId(2));
        const std::string rehashed = storedPassword(*b, "Zoë");
        QVERIFY(!TgkPasswordVerifier::NeedsRehash(rehashed));

        // B's logon stored the new verifier: A's edits of the older users are refused,
        // and once made again on the users reloaded they are stored.
        addUser(*a, "Ann", "", pgUsers);
        QVERIFY_THROWS_EXCEPTION(Exception, a->WriteUserTemplateIntoRegistry(Credential));
        QCOMPARE(storedPassword(*a, "Zoë"), rehashed);
        addUser(*a, "Ann", "", pgUsers);
        QVERIFY(a->WriteUserTemplateIntoRegistry(Credential));
        addUser(*b, "Bob", "", pgUsers);
        QVERIFY_THROWS_EXCEPTION(Exception, b->WriteUserTemplateIntoRegistry(Credential));
        QVERIFY(b->UserTemplate().GetUserNodeByUserName("Ann"));
        QVERIFY(!b->UserTemplate().GetUserNodeByUserName("Bob"));

        auto restarted = makeSecurity(*m_env, opts);
        QVERIFY(restarted->ReadUserTemplateFromRegistry(credential));
        const TgkSecurityTemplate &users = restarted->UserTemplate();
        QVERIFY(!users.CheckIdForUserNode(users.GetUserNodeByUserName("Zoë"), 1));
        QVERIFY(users.GetUserNodeByUserName("Ann"));
        QVERIFY(!users.GetUserNodeByUserName("Bob"));
        QCOMPARE(storedPassword(*restarted, "Zoë"), rehashed);
        QCOMPARE(restarted->LastUsers().constLast(), u"Zoë"_qs);

        // A user removed by another instance logs on no more: the silent try fails and
        // the dialog opens, which is cancelled.
        usersOfA.DeleteNode(usersOfA.GetUserNodeByUserName("Ann"));
        QVERIFY(a->WriteUserTemplateIntoRegistry(Credential));
        ScriptedResponder responder;
        responder.answer(ModalResult::Cancel);
        QVERIFY(!b->Logon(u"Ann"_qs, QString(), true));
        QVERIFY(!b->LoggedOn());
        QVERIFY(!b->UserTemplate().GetUserNodeByUserName("Ann"));
    }

    void staleInstanceKeepsNoOldPassword_data() { twoInstances_data(); }

    // B read the users before A changed Zoë's password. B's logon with the old password
    // is checked against the verifier stored now, refused, and stores nothing; the new
    // password logs on in B and after a restart, the old one nowhere.
    void staleInstanceKeepsNoOldPassword()
    {
        QFETCH(Mode, mode);
        const TgkSecurityOptionSet opts = modeOptions(mode);
        std::string credential;
        auto [a, b] = twoInstances(opts);
        QVERIFY(a && b);
        a->setPassword(u"Zoë"_qs, u"new"_qs);
        const QByteArray stored = storedBytes(m_env->storePath(), a->UserTemplateFileName());

        TgkPasswordVerifier::SetDefaultCost({2, 8}); // B's logon would re-hash
        ScriptedResponder responder;
        responder.answer(ModalResult::Cancel); // the dialog the failed silent try opens
        QVERIFY(!b->Logon(u"Zoë"_qs, u"pässword"_qs, true));
        QVERIFY(!b->LoggedOn());
        QCOMPARE(storedBytes(m_env->storePath(), a->UserTemplateFileName()), stored);
        QVERIFY(b->Logon(u"Zoë"_qs, u"new"_qs, true));

        auto restarted = makeSecurity(*m_env, opts);
        QVERIFY(restarted->ReadUserTemplateFromRegistry(credential));
        QVERIFY(TgkPasswordVerifier::Check(storedPassword(*restarted, "Zoë"), "new"));
        QVERIFY(!TgkPasswordVerifier::Check(storedPassword(*restarted, "Zoë"), "pässword"));

        // The new password works at the first try in an instance that read the users
        // before it was set.
        auto c = makeSecurity(*m_env, opts);
        QVERIFY(c->ReadUserTemplateFromRegistry(credential));
        c->Start();
        b->setPassword(u"Zoë"_qs, u"newer"_qs);
        QVERIFY(c->Logon(u"Zoë"_qs, u"newer"_qs, true));
    }

    // A component that never read the store cannot log its own built-in supervisor on over
    // the stored one: the logon is checked against the verifier stored.
    void unreadComponentLogsNoSupervisorOnOverStoredUsers()
    {
        auto stored = populated(*m_env, modeOptions(Mode::InStore));
        stored->UserTemplate().GetUserNodeByUserName("Supervisor")->Item(0)->SetCaptionBytes(
            TgkPasswordVerifier::Make("guarded"));
        QVERIFY(stored->WriteUserTemplateIntoRegistry(Credential));
        const QByteArray before = storedBytes(m_env->storePath(), QString());

        auto security = makeSecurity(*m_env, modeOptions(Mode::InStore) | gkSecurity::soCreateSupervisorIfMissing);
        security->Start(); // no read: the built-in supervisor with the empty password
        ScriptedResponder responder;
        QVERIFY(!security->Logon(u"Supervisor"_qs, QString(), true));
        QVERIFY(!security->LoggedOn());
        QCOMPARE(storedBytes(m_env->storePath(), QString()), before);
    }

    // A store written without soSaveUsersInFile is read in file mode from its value; the
    // first write in file mode moves the template to the file.
    void switchingToFileModeMigrates()
    {
        auto written = populated(*m_env, modeOptions(Mode::InStore));
        QVERIFY(written->WriteUserTemplateIntoRegistry(Credential));
        auto security = makeSecurity(*m_env, modeOptions(Mode::InFile));
        std::string credential;
        QVERIFY(security->ReadUserTemplateFromRegistry(credential));
        QCOMPARE(snapshot(security->UserTemplate()), snapshot(written->UserTemplate()));
        security->Start();
        ScriptedResponder responder;
        QVERIFY(security->Logon(u"Zoë"_qs, u"pässword"_qs, true));
        addUser(*security, "Ann", "", pgUsers);
        QVERIFY(security->WriteUserTemplateIntoRegistry(Credential));
        {
            UserStore store;
            QCOMPARE(store.openKey(key()), UserStore::Presence::Found);
            QVERIFY(!store.valueExists(u"UserTemplate"_qs));
        }
        QCOMPARE(readFile(security->UserTemplateFilePath()), snapshot(security->UserTemplate()));
        auto restarted = makeSecurity(*m_env, modeOptions(Mode::InFile));
        QVERIFY(restarted->ReadUserTemplateFromRegistry(credential));
        QCOMPARE(snapshot(restarted->UserTemplate()), snapshot(security->UserTemplate()));
    }

    // What the designer does after the security template changed: the key and, in file
    // mode, the users' file go, so that the next start is a first start.
    void deletingStoredUsersLeavesAFirstStart()
    {
        auto written = populated(*m_env, modeOptions(Mode::InFile));
        QVERIFY(written->WriteUserTemplateIntoRegistry(Credential));
        written->DeleteStoredUsers();
        QVERIFY(!QFile::exists(written->UserTemplateFilePath()));
        auto read = makeSecurity(*m_env, modeOptions(Mode::InFile));
        std::string credential;
        QVERIFY(!read->ReadUserTemplateFromRegistry(credential));
        QVERIFY(read->StoreUnreadable().isEmpty());
    }

    // A logon that storage refuses leaves nobody logged on and the last users as they were.
    void logonThatCannotBeStoredLeavesNobodyLoggedOn()
    {
        auto security = populated(*m_env, modeOptions(Mode::InFile));
        QVERIFY(security->WriteUserTemplateIntoRegistry(Credential));
        security->Start();
        addUser(*security, "Late", "", pgUsers);
        writeFile(m_env->path(u"blocker"_qs), "a file, not a folder");
        security->SetUserTemplateFileName(m_env->path(u"blocker/users.bin"_qs));
        ScriptedResponder responder;
        try {
            security->Logon(u"Late"_qs, QString(), true);
            QFAIL("no exception");
        } catch (const Exception &e) {
            QVERIFY2(QByteArray(e.what()).contains("blocker/users.bin.lock: Not a directory"), e.what());
        }
        QVERIFY(!security->LoggedOn());
        QCOMPARE(security->GetCurrentUser(), QString());
        QCOMPARE(security->LastUsers(), StoredLastUsers);
    }

    void instancesAtWorkTogetherLoseNothing_data()
    {
        QTest::addColumn<Mode>("mode");
        QTest::newRow("store") << Mode::InStore;
        QTest::newRow("file") << Mode::InFile;
    }

    // Two processes add and remove users and log on as fast as they can: every step one
    // reported stored is there afterwards, and no user removed comes back.
    void instancesAtWorkTogetherLoseNothing()
    {
        QFETCH(Mode, mode);
        const QString file = m_env->path(u"users.bin"_qs);
        QVERIFY(populated(*m_env, modeOptions(mode))->WriteUserTemplateIntoRegistry(std::string()));
        const QString where = mode == Mode::InFile ? u"file"_qs : u"store"_qs;
        ChildProcess a({m_env->storePath(), where, file, u"a"_qs});
        ChildProcess b({m_env->storePath(), where, file, u"b"_qs});
        int lastOfA = -1;
        int lastOfB = -1;
        const QDeadlineTimer deadline(3000);
        while (!deadline.hasExpired()) {
            const QByteArray lineOfA = a.readLine();
            const QByteArray lineOfB = b.readLine();
            QVERIFY(!lineOfA.isEmpty() && !lineOfB.isEmpty());
            lastOfA = lineOfA.toInt();
            lastOfB = lineOfB.toInt();
        }
        QVERIFY(a.kill());
        QVERIFY(b.kill());
        QVERIFY(lastOfA > 2 && lastOfB > 2);

        auto read = makeSecurity(*m_env, modeOptions(mode));
        std::string credential;
        QVERIFY(read->ReadUserTemplateFromRegistry(credential));
        const TgkSecurityTemplate &users = read->UserTemplate();
        for (const auto &[tag, last] : {std::pair{"a", lastOfA}, std::pair{"b", lastOfB}}) {
            // The even steps' users are removed by the odd step after them; the last step
            // reported may have been followed by one stored but not reported.
            for (int step = 0; step <= last; ++step) {
                const std::string name = tag + std::to_string(step);
                if (step % 2 == 1)
                    QVERIFY2(users.GetUserNodeByUserName(name), name.c_str());
                else if (step < last)
                    QVERIFY2(!users.GetUserNodeByUserName(name), name.c_str());
            }
        }
    }

    void keyNamingTheRootIsRefused_data()
    {
        QTest::addColumn<QString>("rootKey");
        QTest::newRow("empty") << QString();
        QTest::newRow("lone backslash") << u"\\"_qs;
    }

    void keyNamingTheRootIsRefused()
    {
        QFETCH(QString, rootKey);
        {
            UserStore store;
            store.createKey(u"\\Software\\Other"_qs);
            store.writeInteger(u"Kept"_qs, 7);
        }
        auto security = populated(*m_env, modeOptions(Mode::InStore));
        security->SetUserTemplateRegistryKeyName(rootKey);
        QVERIFY_THROWS_EXCEPTION(Exception, security->WriteUserTemplateIntoRegistry(Credential));
        std::string password;
        QVERIFY_THROWS_EXCEPTION(Exception, security->ReadUserTemplateFromRegistry(password));
        QVERIFY_THROWS_EXCEPTION(Exception, TgkSecurity::DeleteKey(rootKey));

        UserStore store;
        QCOMPARE(store.openKey(u"\\Software\\Other"_qs), UserStore::Presence::Found);
        QCOMPARE(store.readInteger(u"Kept"_qs).value(), 7);
    }

    void deleteKeyRemovesTheKeyAndNothingBeside()
    {
        QVERIFY(!TgkSecurity::DeleteKey(key()));
        auto security = populated(*m_env, modeOptions(Mode::InStore));
        QVERIFY(security->WriteUserTemplateIntoRegistry(Credential));
        {
            UserStore store;
            store.createKey(key() + u"2"_qs);
            store.writeInteger(u"Kept"_qs, 7);
            store.createKey(key() + u"\\Below"_qs);
        }
        QVERIFY(TgkSecurity::DeleteKey(key()));
        UserStore store;
        QCOMPARE(store.openKey(key()), UserStore::Presence::Absent);
        QCOMPARE(store.openKey(key() + u"\\Below"_qs), UserStore::Presence::Absent);
        QCOMPARE(store.openKey(key() + u"2"_qs), UserStore::Presence::Found);
        QCOMPARE(store.readInteger(u"Kept"_qs).value(), 7);
        QVERIFY(!TgkSecurity::DeleteKey(key()));
    }

    // The store refuses the template value as the registry refused blocks too large.
    void unwritableTemplateShowsTheMessageAndChangesNothing()
    {
        auto security = populated(*m_env, modeOptions(Mode::InStore));
        QVERIFY(security->WriteUserTemplateIntoRegistry(Credential));
        runSql(m_env->storePath(),
               "CREATE TRIGGER refuse_insert BEFORE INSERT ON entries WHEN NEW.name = 'UserTemplate'"
               " BEGIN SELECT RAISE(ABORT, 'too large'); END;"
               "CREATE TRIGGER refuse_update BEFORE UPDATE ON entries WHEN NEW.name = 'UserTemplate'"
               " BEGIN SELECT RAISE(ABORT, 'too large'); END;");
        addUser(*security, "Late", "", pgUsers);
        security->AddInLastUser(u"Late"_qs);
        {
            // While the message shows, another instance can write: no transaction is open.
            struct WritingResponder : ScriptedResponder
            {
                bool othersWrite = false;
                ModalResult prompt(const QString &text, Kind kind, Buttons buttons) override
                {
                    const int waited = UserStore::busyTimeout();
                    UserStore::setBusyTimeout(0);
                    try {
                        UserStore other;
                        other.createKey(key() + u"\\Other"_qs);
                        othersWrite = true;
                    } catch (const Exception &) {
                    }
                    UserStore::setBusyTimeout(waited);
                    return ScriptedResponder::prompt(text, kind, buttons);
                }
            } responder;
            responder.answer(ModalResult::Ok);
            QVERIFY(!security->WriteUserTemplateIntoRegistry("other"));
            QCOMPARE(responder.promptTexts(), QStringList{CannotWriteUsersMessage});
            QVERIFY(responder.othersWrite);
        }
        auto read = makeSecurity(*m_env, modeOptions(Mode::InStore));
        std::string password;
        QVERIFY(read->ReadUserTemplateFromRegistry(password));
        QCOMPARE(read->UserTemplate().GetUserNodeByUserName("Late"), nullptr);
        QCOMPARE(read->LastUsers(), StoredLastUsers);
        QCOMPARE(password, Credential);
    }

    void unwritableFileFailsAndChangesNothing()
    {
        auto security = populated(*m_env, modeOptions(Mode::InFile));
        QVERIFY(security->WriteUserTemplateIntoRegistry(Credential));
        writeFile(m_env->path(u"blocker"_qs), "a file, not a folder");
        security->SetUserTemplateFileName(m_env->path(u"blocker/users.bin"_qs));
        security->AddInLastUser(u"Late"_qs);
        QVERIFY_THROWS_EXCEPTION(Exception, security->WriteUserTemplateIntoRegistry("other"));

        UserStore store;
        QCOMPARE(store.openKey(key()), UserStore::Presence::Found);
        QCOMPARE(store.readString(u"UserTemplateFileName"_qs).value(), m_env->path(u"users.bin"_qs).toUtf8());
        QCOMPARE(store.readBinary(u"LastUsers"_qs, 100).value(), QByteArray("Supervisor\r\nZo\xc3\xab\r\n"));
    }

    void killedWriteLeavesALoadableState_data()
    {
        QTest::addColumn<Mode>("mode");
        QTest::newRow("store") << Mode::InStore;
        QTest::newRow("file") << Mode::InFile;
    }

    void killedWriteLeavesALoadableState()
    {
        QFETCH(Mode, mode);
        const bool inFile = mode == Mode::InFile;
        const QString file = m_env->path(u"users.bin"_qs);
        ChildProcess child({m_env->storePath(), inFile ? u"file"_qs : u"store"_qs, file});
        int written = 0;
        for (int i = 0; i < 4; ++i)
            written = child.readLine().toInt();
        QVERIFY(written > 0);
        QVERIFY(child.kill());

        auto read = makeSecurity(*m_env, modeOptions(mode));
        read->SetUserTemplateFileName(file);
        std::string password;
        QVERIFY(read->ReadUserTemplateFromRegistry(password));
        QCOMPARE(read->UserTemplate().Count(), 3000 * 9);
        const std::string first(read->UserTemplate().Item(0)->Text());
        QVERIFY2(first.starts_with("gen") && std::stoi(first.substr(3)) >= written, first.c_str());
        // The store's values belong to one write. (In file mode a write killed between
        // its commit and the move of a file of unchanged length leaves the previous file,
        // which loads, beside the newer last users.)
        QCOMPARE(read->LastUsers().constLast().toStdString().substr(0, 3), std::string("gen"));
        QCOMPARE(password, "credential " + read->LastUsers().constLast().toStdString());
        if (!inFile)
            QCOMPARE(read->LastUsers().constLast().toStdString(), first);
    }

private:
    // Two started instances that read the same users, those populated() makes; null when
    // they could not be stored or read.
    std::pair<std::unique_ptr<TgkSecurity>, std::unique_ptr<TgkSecurity>> twoInstances(TgkSecurityOptionSet opts)
    {
        if (!populated(*m_env, opts)->WriteUserTemplateIntoRegistry(Credential))
            return {};
        std::string credential;
        auto a = makeSecurity(*m_env, opts);
        auto b = makeSecurity(*m_env, opts);
        for (TgkSecurity *instance : {a.get(), b.get()}) {
            if (!instance->ReadUserTemplateFromRegistry(credential))
                return {};
            instance->Start();
        }
        return {std::move(a), std::move(b)};
    }

    std::unique_ptr<StoreEnvironment> m_env;
};

int main(int argc, char *argv[])
{
    return testMain<QApplication, TestSecurityPersistence>(argc, argv, runChild);
}

#include "tst_securitypersistence.moc"
