// wardwright-admin driven as a process, on stores written by the security component and
// read back by it: what the tool writes must be what the application takes.
#include "centralserver.h"
#include "damagedstores.h"

#include <Wardwright/storedusers_p.h>

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>

using namespace Fixtures;

namespace {

// The outcome of one run of the tool. The defaults (exit code -1, no text) stand for a run that
// did not start or did not exit normally.
struct Run
{
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs the tool to its end with no timeout and captures both output streams. The input is written
// and standard input is then closed, so a tool that reads a password line sees end of input after
// it.
Run admin(const QStringList &arguments, const QByteArray &input = QByteArray())
{
    QProcess process;
    process.start(QStringLiteral(WARDWRIGHT_ADMIN), arguments);
    // Returns the default Run here, so exit code -1 fails every comparison with an expected code.
    if (!process.waitForStarted(-1))
        return {};
    process.write(input);
    process.closeWriteChannel();
    process.waitForFinished(-1);
    // A crash counts as a failed run, not as an exit code.
    if (process.exitStatus() != QProcess::NormalExit)
        return {};
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

// What the application's read makes of the store: empty when it loads, else its reason.
QString applicationRefusal(const StoreEnvironment &env, bool inFile, TgkSecurityTemplate *users = nullptr)
{
    // A fresh component in the same mode as the fixture reads the store, just as the application
    // would at start-up.
    auto security = makeSecurity(env, modeOptions(inFile ? Mode::InFile : Mode::InStore));
    std::string credential;
    try {
        security->ReadUserTemplateFromRegistry(credential);
    } catch (const Exception &e) {
        const QString message = QString::fromUtf8(e.what());
        // "The stored users cannot be read from the user store ... (key ...): <reason>"
        return message.mid(message.indexOf(u"): "_qs) + 3);
    }
    // The loaded users are copied out before the component is destroyed at the end of this
    // function.
    if (users)
        users->Assign(security->UserTemplate());
    return QString();
}

// The stored template stream, from the value or the users' file.
QByteArray storedStream(const StoreEnvironment &env, bool inFile)
{
    // In file mode, users.bin holds the template stream itself.
    if (inFile)
        return readFile(env.path(u"users.bin"_qs));
    UserStore store(env.storePath());
    store.openKey(key());
    // Reads at most 1 << 24 bytes; a missing value reads as empty.
    return store.readBinary(u"UserTemplate"_qs, 1 << 24).value_or(QByteArray());
}

qint32 storedGenerationOf(const StoreEnvironment &env)
{
    UserStore store(env.storePath());
    store.openKey(key());
    // Gives -1 when no generation is stored. The tests expect 1 right after writeFixture, and one
    // more for each change the tool stores.
    return store.readInteger(u"UserTemplateGeneration"_qs).value_or(-1);
}

} // namespace

class TestAdmin : public QObject
{
    Q_OBJECT

private:
    // Made anew by init for each test function and each data row, so no row sees another row's
    // store.
    std::unique_ptr<StoreEnvironment> m_env;

    // --store, and --file in file mode.
    QStringList storeArguments(bool inFile) const
    {
        // The commands rows use store mode only; file mode is added by the tests that take inFile.
        QStringList arguments{u"--store"_qs, m_env->storePath()};
        if (inFile)
            arguments << u"--file"_qs << m_env->path(u"users.bin"_qs);
        return arguments;
    }

    // The fixture store: Supervisor (empty password) and Zoë (a verifier, every right),
    // written by the component.
    bool writeFixture(bool inFile)
    {
        // The component writes the fixture, so the tool always starts from what the application
        // itself stores.
        return populated(*m_env, modeOptions(inFile ? Mode::InFile : Mode::InStore))->WriteUserTemplateIntoRegistry(Credential);
    }

private slots:
    void init() { m_env = std::make_unique<StoreEnvironment>(); }
    void cleanup() { m_env.reset(); }

    void commands_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QStringList>("output");  // each found on standard output
        QTest::addColumn<QString>("error");       // found on standard error
        QTest::addColumn<bool>("written");        // a new generation stored

        const auto none = QStringList();
        // Each listed line holds the name, the group and the kind of password, separated by tabs.
        QTest::newRow("list") << QStringList{u"list"_qs} << 0
                              << QStringList{u"Supervisor\tsupervisor\tempty\n"_qs, u"Zoë\tusers\tverifier\n"_qs}
                              << QString() << false;
        QTest::newRow("list rights") << QStringList{u"list"_qs, u"--user"_qs, u"Zoë"_qs} << 0
                                     << QStringList{u"1\t&New\tYes\n"_qs, u"4\tExit\tYes\n"_qs} << QString() << false;
        QTest::newRow("list as JSON") << QStringList{u"list"_qs, u"--json"_qs} << 0
                                      << QStringList{u"\"name\": \"Zoë\""_qs, u"\"password\": \"verifier\""_qs}
                                      << QString() << false;
        // Requests the tool refuses end with exit code 1, usage errors with exit code 2, as the
        // rows below show.
        QTest::newRow("list rights of nobody") << QStringList{u"list"_qs, u"--user"_qs, u"Nobody"_qs} << 1 << none
                                               << u"there is no user \"Nobody\""_qs << false;
        QTest::newRow("verify") << QStringList{u"verify"_qs} << 0
                                << QStringList{u"ok      stored users (size, generation, stream): 2 users, generation 1"_qs,
                                               u"ok      password verifiers: 1 empty, 1 verifier"_qs}
                                << QString() << false;
        QTest::newRow("verify as JSON") << QStringList{u"verify"_qs, u"--json"_qs} << 0
                                        << QStringList{u"\"ok\": true"_qs} << QString() << false;
        QTest::newRow("export tree") << QStringList{u"export"_qs, u"--format"_qs, u"tree"_qs} << 0
                                     << QStringList{u"Supervisor\r\n\tPassword"_qs, u"Zoë\r\n"_qs} << QString() << false;
        QTest::newRow("export JSON") << QStringList{u"export"_qs} << 0
                                     << QStringList{u"\"format\": \"wardwright-users\""_qs, u"\"generation\": 1"_qs}
                                     << QString() << false;
        // Of the successful rows, only those that change the users store a new generation, 2.
        QTest::newRow("add user") << QStringList{u"add-user"_qs, u"--user"_qs, u"Ann"_qs, u"--group"_qs, u"power-users"_qs}
                                  << 0 << QStringList{u"stored as generation 2"_qs} << QString() << true;
        QTest::newRow("add a user there already") << QStringList{u"add-user"_qs, u"--user"_qs, u"Zoë"_qs} << 1 << none
                                                  << u"there is a user \"Zoë\" already"_qs << false;
        QTest::newRow("add a user of no group")
            << QStringList{u"add-user"_qs, u"--user"_qs, u"Ann"_qs, u"--group"_qs, u"admins"_qs} << 1 << none
            << u"\"admins\" is no group"_qs << false;
        QTest::newRow("add a user of an invalid name") << QStringList{u"add-user"_qs, u"--user"_qs, u" Ann"_qs} << 1
                                                       << none << u"A user name is"_qs << false;
        QTest::newRow("remove user") << QStringList{u"remove-user"_qs, u"--user"_qs, u"Zoë"_qs} << 0 << none
                                     << QString() << true;
        // The built-in supervisor cannot be removed by the tool, even though removing another user
        // works.
        QTest::newRow("remove the built-in supervisor")
            << QStringList{u"remove-user"_qs, u"--user"_qs, u"Supervisor"_qs} << 1 << none
            << u"\"Supervisor\" is the built-in supervisor"_qs << false;
        QTest::newRow("set group") << QStringList{u"set-group"_qs, u"--user"_qs, u"Zoë"_qs, u"--group"_qs, u"supervisors"_qs}
                                   << 0 << none << QString() << true;
        QTest::newRow("set group without a group") << QStringList{u"set-group"_qs, u"--user"_qs, u"Zoë"_qs} << 2 << none
                                                   << u"--group is required"_qs << false;
        // Rights can be named by Security ID or by caption, mixed in one command.
        QTest::newRow("revoke by ID and caption")
            << QStringList{u"revoke"_qs, u"--user"_qs, u"Zoë"_qs, u"1"_qs, u"Copy"_qs} << 0 << none << QString() << true;
        QTest::newRow("grant a right nobody has") << QStringList{u"grant"_qs, u"--user"_qs, u"Zoë"_qs, u"99"_qs} << 1
                                                  << none << u"no right with ID 99"_qs << false;
        QTest::newRow("grant nothing") << QStringList{u"grant"_qs, u"--user"_qs, u"Zoë"_qs} << 2 << none
                                       << u"name at least one right"_qs << false;
        // recover with --apply writes nothing to an undamaged store.
        QTest::newRow("recover an undamaged store") << QStringList{u"recover"_qs, u"--apply"_qs} << 0
                                                    << QStringList{u"nothing to recover"_qs} << QString() << false;
        QTest::newRow("unknown command") << QStringList{u"repair"_qs} << 2 << none << u"unknown command \"repair\""_qs
                                         << false;
        QTest::newRow("unknown option") << QStringList{u"list"_qs, u"--colour"_qs} << 2 << none
                                        << u"Unknown option 'colour'"_qs << false;
        // Help for a command exits 0 and writes only to standard output.
        QTest::newRow("help of a command") << QStringList{u"verify"_qs, u"--help"_qs} << 0
                                           << QStringList{u"NAME\n    wardwright-admin verify"_qs, u"EXIT STATUS"_qs}
                                           << QString() << false;
    }

    void commands()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QStringList, output);
        QFETCH(QString, error);
        QFETCH(bool, written);
        // Every row starts from the same fixture in store mode.
        QVERIFY(writeFixture(false));
        // A byte snapshot of the store, used to prove that commands which do not write leave it
        // untouched.
        const QByteArray before = storedBytes(m_env->storePath(), m_env->path(u"users.bin"_qs));

        const Run run = admin(arguments + storeArguments(false));
        QVERIFY2(run.exitCode == exitCode, qPrintable(run.out + run.err));
        for (const QString &expected : output)
            QVERIFY2(run.out.contains(expected), qPrintable(run.out));
        QVERIFY2(run.err.contains(error), qPrintable(run.err));
        // A successful row that expects no error must leave standard error empty.
        if (exitCode == 0 && error.isEmpty())
            QCOMPARE(run.err, QString());

        // A write stores exactly one new generation; every other row keeps generation 1.
        QCOMPARE(storedGenerationOf(*m_env), written ? 2 : 1);
        if (!written)
            QCOMPARE(storedBytes(m_env->storePath(), m_env->path(u"users.bin"_qs)), before);
        // Whatever the tool wrote, the application reads.
        QCOMPARE(applicationRefusal(*m_env, false), QString());
    }

    void editsReachTheApplication()
    {
        QVERIFY(writeFixture(false));
        QCOMPARE(admin(QStringList{u"add-user"_qs, u"--user"_qs, u"Ann"_qs} + storeArguments(false)).exitCode, 0);
        // Rights are granted by caption (&Open) and by ID (4) in one call.
        QCOMPARE(admin(QStringList{u"grant"_qs, u"--user"_qs, u"Ann"_qs, u"&Open"_qs, u"4"_qs} + storeArguments(false)).exitCode, 0);
        QCOMPARE(admin(QStringList{u"set-group"_qs, u"--user"_qs, u"Zoë"_qs, u"--group"_qs, u"power-users"_qs}
                       + storeArguments(false))
                     .exitCode,
                 0);
        TgkSecurityTemplate users;
        QCOMPARE(applicationRefusal(*m_env, false, &users), QString());
        const TTreeNode *ann = users.GetUserNodeByUserName("Ann");
        QVERIFY(ann);
        // add-user without --group gives pgUsers; without a password the user gets an empty one.
        QCOMPARE(ann->Record().PredefinedGroup, pgUsers);
        QCOMPARE(users.GetPasswordFromUserTreeNode(ann), std::string());
        // Rights 1 and 3 stay off, so a new user holds only what was granted; &Open resolves to ID
        // 2 in this fixture.
        QVERIFY(!users.CheckIdForUserNode(ann, 1));
        QVERIFY(users.CheckIdForUserNode(ann, 2));
        QVERIFY(!users.CheckIdForUserNode(ann, 3));
        QVERIFY(users.CheckIdForUserNode(ann, 4));
        QCOMPARE(users.GetUserNodeByUserName("Zoë")->Record().PredefinedGroup, pgPowerUsers);
    }

    // The rows come from the damaged-store fixtures shared with the component's own tests.
    void verifyNamesEveryDamage_data() { addDamagedStoreRows(); }

    void verifyNamesEveryDamage()
    {
        QFETCH(Mode, mode);
        QFETCH(Damage, damage);
        QFETCH(Outcome, outcome);
        QFETCH(ReadParts, readBack);
        const bool inFile = mode == Mode::InFile;
        // These say which parts the application read back despite the damage.
        const bool templateLoaded = readBack.testFlag(TemplateRead);
        const bool lastUsersLoaded = readBack.testFlag(LastUsersRead);
        const bool credentialRead = readBack.testFlag(CredentialRead);
        QVERIFY(writeFixture(inFile));
        {
            UserStore store;
            QCOMPARE(store.openKey(key()), UserStore::Presence::Found);
            // The damage is done through a store that is open only inside this block, so it is
            // closed before anything reads it back.
            damage(store, m_env->storePath(), m_env->path(u"users.bin"_qs));
            // A damage function that fails its own checks ends the row here.
            if (QTest::currentTestFailed())
                return;
        }
        const QByteArray stored = storedBytes(m_env->storePath(), m_env->path(u"users.bin"_qs));
        const QString refusal = applicationRefusal(*m_env, inFile);
        // Damage is what the application refuses, and what it reads only in part.
        const bool damaged = outcome == Outcome::Throws || (templateLoaded && (!lastUsersLoaded || !credentialRead));

        const Run run = admin(QStringList{u"verify"_qs} + storeArguments(inFile));
        // verify exits 1 exactly when the store is damaged in this sense, and 0 otherwise.
        QVERIFY2(run.exitCode == (damaged ? 1 : 0), qPrintable(run.out + run.err));
        QCOMPARE(run.out.contains(u"FAILED"_qs), damaged);
        // For a refused store, verify's output carries the same reason the application's read
        // gives.
        if (outcome == Outcome::Throws)
            QVERIFY2(run.out.contains(u"FAILED  stored users"_qs) && run.out.contains(refusal),
                     qPrintable(refusal + u" / "_qs + run.out));
        else if (templateLoaded && !lastUsersLoaded)
            QVERIFY2(run.out.contains(u"FAILED  last users"_qs), qPrintable(run.out));
        else if (templateLoaded && !credentialRead)
            QVERIFY2(run.out.contains(u"FAILED  remembered credential"_qs), qPrintable(run.out));
        if (damaged)
            QVERIFY2(run.err.contains(m_env->storePath()), qPrintable(run.err));
        // verify only reads: the damaged bytes stay as they were.
        QCOMPARE(storedBytes(m_env->storePath(), m_env->path(u"users.bin"_qs)), stored);
    }

    void exportThenImportStoresTheSameBytes_data()
    {
        QTest::addColumn<bool>("inFile");
        QTest::addColumn<QString>("format");
        QTest::newRow("store, JSON") << false << u"json"_qs;
        QTest::newRow("store, stream") << false << u"stream"_qs;
        QTest::newRow("file, JSON") << true << u"json"_qs;
        QTest::newRow("file, stream") << true << u"stream"_qs;
    }

    void exportThenImportStoresTheSameBytes()
    {
        QFETCH(bool, inFile);
        QFETCH(QString, format);
        QVERIFY(writeFixture(inFile));
        // The stored stream before the round trip, to compare with after the import.
        const QByteArray before = storedStream(*m_env, inFile);
        const QString exported = m_env->path(u"export"_qs);
        QCOMPARE(admin(QStringList{u"export"_qs, u"--format"_qs, format, u"--output"_qs, exported} + storeArguments(inFile))
                     .exitCode,
                 0);
        // Private: no permission for group or others.
        QCOMPARE(int(QFileInfo(exported).permissions() & 0x0077), 0);
        // The JSON document names the generation it was exported at; a stream does not,
        // so an import of one names it or is refused.
        const QStringList import{u"import"_qs, exported, u"--format"_qs, format, u"--generation"_qs, u"1"_qs};
        // Only the first four items are passed: import, the file and its format, without
        // --generation.
        Run run = admin(import.mid(0, 4) + storeArguments(inFile));
        if (format == u"stream") {
            // A stream import that names no generation is refused, then run again with
            // --generation 1.
            QCOMPARE(run.exitCode, 1);
            QVERIFY2(run.err.contains(u"name no generation"_qs), qPrintable(run.err));
            run = admin(import + storeArguments(inFile));
        }
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        // The import stores the same bytes, but as a new generation, 2, which the application
        // still reads.
        QCOMPARE(storedStream(*m_env, inFile), before);
        QCOMPARE(storedGenerationOf(*m_env), 2);
        QCOMPARE(applicationRefusal(*m_env, inFile), QString());

        // The users changed since the export: the import would undo that.
        run = admin(import + storeArguments(inFile));
        // The same import, still naming generation 1, is now refused because the store is at 2;
        // --force overrides this and stores generation 3.
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(u"changed since generation 1 (they are at generation 2 now)"_qs), qPrintable(run.err));
        QCOMPARE(storedGenerationOf(*m_env), 2);
        QCOMPARE(admin(import + QStringList{u"--force"_qs} + storeArguments(inFile)).exitCode, 0);
        QCOMPARE(storedGenerationOf(*m_env), 3);
    }

    void importRefusesUnsoundUsers()
    {
        QVERIFY(writeFixture(false));
        const QString exported = m_env->path(u"export.json"_qs);
        QCOMPARE(admin(QStringList{u"export"_qs, u"--output"_qs, exported} + storeArguments(false)).exitCode, 0);
        QByteArray json = readFile(exported);
        // Zoë twice.
        json.replace("\"text\": \"Supervisor\"", "\"text\": \"Zoë\"");
        writeFile(exported, json);
        const QByteArray before = storedBytes(m_env->storePath(), m_env->path(u"users.bin"_qs));
        const Run run = admin(QStringList{u"import"_qs, exported} + storeArguments(false));
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(u"user names: \"Zoë\" is stored twice"_qs), qPrintable(run.err));
        // The refused import leaves the store byte for byte as it was.
        QCOMPARE(storedBytes(m_env->storePath(), m_env->path(u"users.bin"_qs)), before);
    }

    void migrateToFileAndBack()
    {
        QVERIFY(writeFixture(false));
        TgkSecurityTemplate before;
        QCOMPARE(applicationRefusal(*m_env, false, &before), QString());
        // Moves the users from the store into users.bin; the application is then read back in file
        // mode.
        Run run = admin(QStringList{u"migrate"_qs, u"--to"_qs, u"file"_qs, u"--to-file"_qs, m_env->path(u"users.bin"_qs)}
                        + storeArguments(false));
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        TgkSecurityTemplate inFile;
        QCOMPARE(applicationRefusal(*m_env, true, &inFile), QString());
        // A snapshot comparison: the users and their data survive the move, whatever the byte
        // layout.
        QCOMPARE(snapshot(inFile), snapshot(before));

        // Moves them back, reading from file mode and writing into the store.
        run = admin(QStringList{u"migrate"_qs, u"--to"_qs, u"store"_qs} + storeArguments(true));
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        TgkSecurityTemplate back;
        QCOMPARE(applicationRefusal(*m_env, false, &back), QString());
        QCOMPARE(snapshot(back), snapshot(before));
    }

    // A users' file replaced by the staged copy of a write whose commit was lost: the
    // application refuses it; verify names the damage, recover --apply brings the users of
    // that copy back, and a password reset from a pipe lets the supervisor log on.
    void refusedStoreIsRecoveredAndTheSupervisorLogsOn()
    {
        // The staged-copy case exists only in file mode.
        const bool inFile = true;
        auto written = populated(*m_env, modeOptions(inFile ? Mode::InFile : Mode::InStore));
        QVERIFY(written->WriteUserTemplateIntoRegistry(Credential));
        // Adds a third user in memory only; its stream is then written over users.bin without a
        // committed size, as a staged copy would be.
        addUser(*written, "Late", "", pgUsers);
        const QByteArray staged = QByteArray::fromStdString(written->UserTemplate().SaveToStreamSecurity());
        const QString file = m_env->path(u"users.bin"_qs);
        writeFile(file, staged);
        const QString refusal = applicationRefusal(*m_env, inFile);
        // The refusal names the users' file.
        QVERIFY(refusal.startsWith(u"file "_qs + file));

        Run run = admin(QStringList{u"verify"_qs} + storeArguments(inFile));
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.out.contains(u"FAILED  stored users"_qs) && run.out.contains(refusal), qPrintable(run.out));

        run = admin(QStringList{u"recover"_qs} + storeArguments(inFile));
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.out.contains(u"file\t"_qs + file + u"\treadable, 3 users"_qs), qPrintable(run.out));
        QCOMPARE(readFile(file), staged);

        // With --apply, the refused file is set aside as one users.bin.damaged-* copy, and its
        // users are stored properly.
        run = admin(QStringList{u"recover"_qs, u"--apply"_qs} + storeArguments(inFile));
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        const QStringList aside = QDir(m_env->path(QString())).entryList({u"users.bin.damaged-*"_qs});
        QCOMPARE(aside.size(), 1);
        QCOMPARE(readFile(m_env->path(aside.front())), staged);
        TgkSecurityTemplate recovered;
        QCOMPARE(applicationRefusal(*m_env, inFile, &recovered), QString());
        // The recovered users are the three of the staged copy, Late included.
        QCOMPARE(snapshot(recovered), snapshot(written->UserTemplate()));
        QCOMPARE(admin(QStringList{u"verify"_qs} + storeArguments(inFile)).exitCode, 0);

        run = admin(QStringList{u"reset-password"_qs, u"--user"_qs, u"Supervisor"_qs} + storeArguments(inFile),
                    "n3w sécret\n");
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        // The password is never echoed on either output stream.
        QVERIFY(!run.out.contains(u"n3w"_qs) && !run.err.contains(u"n3w"_qs));
        auto application = makeSecurity(*m_env, modeOptions(inFile ? Mode::InFile : Mode::InStore));
        std::string credential;
        QVERIFY(application->ReadUserTemplateFromRegistry(credential));
        QVERIFY(TgkPasswordVerifier::IsVerifier(storedPassword(*application, "Supervisor")));
        // Start binds the logon object; Logon throws on an unbound component.
        application->Start();
        // The reset replaced the empty password, so an empty one no longer matches.
        QVERIFY(!TgkPasswordVerifier::Check(storedPassword(*application, "Supervisor"), ""));
        // SilentTry checks the password without showing the logon dialog.
        QVERIFY(application->Logon(u"Supervisor"_qs, u"n3w sécret"_qs, true));
    }

    void resetPasswordEndsALockAndAsksForAChange()
    {
        QVERIFY(writeFixture(false));
        const QByteArray earlier = "an earlier verifier";
        {
            UserStore store(m_env->storePath());
            UserStore::Transaction transaction(store);
            store.createKey(key());
            // The second field is set one hour (3600000 ms) into the future.
            writeLogonState(store, key(), u"Zoë"_qs, {3, QDateTime::currentMSecsSinceEpoch() + 3600000, false, {earlier}});
            transaction.commit();
        }
        const Run run = admin(QStringList{u"reset-password"_qs, u"--user"_qs, u"Zoë"_qs, u"--must-change"_qs}
                                  + storeArguments(false),
                              "fresh\n");
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        UserStore store(m_env->storePath());
        QCOMPARE(store.openKey(key()), UserStore::Presence::Found);
        // The reset zeroes the first two fields, sets the third because of --must-change, and
        // keeps the list holding the earlier entry.
        QCOMPARE(readLogonState(store, key(), u"Zoë"_qs), (StoredLogonState{0, 0, true, {earlier}}));
        QVERIFY(makeSecurity(*m_env, modeOptions(Mode::InStore))->mustChangePassword(u"Zoë"_qs));
        TgkSecurityTemplate users;
        QCOMPARE(applicationRefusal(*m_env, false, &users), QString());
        // The line "fresh" without its newline is the new password.
        QVERIFY(TgkPasswordVerifier::Check(users.GetUserPassword("Zoë"), "fresh"));
    }

    void resetPasswordRefusesAnEmptyPassword()
    {
        QVERIFY(writeFixture(false));
        // An input of only a newline gives an empty password, which reset-password refuses.
        const Run run = admin(QStringList{u"reset-password"_qs, u"--user"_qs, u"Zoë"_qs} + storeArguments(false), "\n");
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(u"the new password is empty"_qs), qPrintable(run.err));
        // The refused reset stores no generation.
        QCOMPARE(storedGenerationOf(*m_env), 1);
    }

    // The users of a local store moved to a central store, maintained there and read by an
    // application of that store; a damaged row is named and refused like local damage.
    // The changes the tool stores are recorded with it as the one who acted; audit shows
    // and exports them, filtered; the retention step leaves a chain that verify accepts.
    void auditTrailOfTheTool()
    {
        QVERIFY(writeFixture(false));
        const QStringList store = storeArguments(false);
        // Two changes, so two audit records about users.
        QCOMPARE(admin(QStringList{u"add-user"_qs, u"--user"_qs, u"Ann"_qs} + store).exitCode, 0);
        QCOMPARE(admin(QStringList{u"revoke"_qs, u"--user"_qs, u"Zoë"_qs, u"4"_qs} + store).exitCode, 0);

        // The filter "zoë" matches the record for Zoë: only the revoke matches.
        Run run = admin(QStringList{u"audit"_qs, u"--format"_qs, u"json"_qs, u"--target"_qs, u"zoë"_qs} + store);
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        const QJsonArray records = QJsonDocument::fromJson(run.out.toUtf8())[u"records"_qs].toArray();
        QCOMPARE(records.size(), 1);
        QCOMPARE(records[0][u"kind"_qs].toString(), u"right revoked"_qs);
        QCOMPARE(records[0][u"actor"_qs].toString(), u"wardwright-admin"_qs);
        // The record's detail begins with the revoked right's ID.
        QVERIFY(records[0][u"detail"_qs].toString().startsWith(u"4 "_qs));

        run = admin(QStringList{u"audit"_qs, u"--kind"_qs, u"user added"_qs} + store);
        QVERIFY2(run.out.contains(u"\twardwright-admin\tuser added\tAnn\tgroup users\n"_qs), qPrintable(run.out));
        // One line in all: only the record about the added user, with no header.
        QCOMPARE(run.out.count(u'\n'), 1);
        QCOMPARE(admin(QStringList{u"audit"_qs, u"--format"_qs, u"csv"_qs, u"--output"_qs, m_env->path(u"trail.csv"_qs)}
                       + store)
                     .exitCode,
                 0);
        const QList<QByteArray> lines = readFile(m_env->path(u"trail.csv"_qs)).split('\n');
        // The CSV export starts with a header row; the next line is the newest record, the revoke.
        QVERIFY2(lines[0].startsWith("Time (UTC),Time zone,Workstation,"), lines[0].constData());
        QVERIFY2(lines[1].contains(",wardwright-admin,right revoked,Zoë,4 "), lines[1].constData());

        run = admin(QStringList{u"audit"_qs, u"--since"_qs, u"yesterday"_qs} + store);
        // A date that is not ISO 8601 is a usage error (exit 2); so is the retention call below.
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains(u"ISO 8601"_qs), qPrintable(run.err));
        QCOMPARE(admin(QStringList{u"audit-retain"_qs, u"--before"_qs, u"2000-01-01"_qs} + store).exitCode, 2);

        const QString tomorrow = QDateTime::currentDateTimeUtc().addDays(1).toString(Qt::ISODate);
        // A cut-off of tomorrow removes every record so far; the trail then holds only the
        // retention's own record, signed by Auditor.
        run = admin(QStringList{u"audit-retain"_qs, u"--before"_qs, tomorrow, u"--signed-off-by"_qs, u"Auditor"_qs} + store);
        QVERIFY2(run.exitCode == 0 && run.out.startsWith(u"removed "_qs), qPrintable(run.out + run.err));
        run = admin(QStringList{u"verify"_qs} + store);
        QVERIFY2(run.exitCode == 0 && run.out.contains(u"audit trail: 1 records, chained"_qs), qPrintable(run.out));
        run = admin(QStringList{u"audit"_qs} + store);
        // The target field of the retention record is empty, hence the two tabs in a row.
        QVERIFY2(run.out.contains(u"\tAuditor\tretention\t\tremoved "_qs), qPrintable(run.out));
    }

    void centralStore()
    {
        const CentralServer server;
        // The database server is provided by a CTest fixture; without it this test fails here.
        QVERIFY2(server.running(), "the test server of the CTest fixture is not running");
        server.createDatabase(u"admin"_qs);
        // These arguments stand in place of the store arguments for every command against the
        // central database.
        const QStringList central{u"--server"_qs, server.connection(u"admin"_qs)};
        QVERIFY(writeFixture(false));

        // Copies the local users into the central database.
        Run run = admin(QStringList{u"migrate"_qs, u"--to"_qs, u"central"_qs, u"--to-server"_qs,
                                    server.connection(u"admin"_qs)}
                        + storeArguments(false));
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        const QStringList stream{u"export"_qs, u"--format"_qs, u"stream"_qs, u"--output"_qs};
        QCOMPARE(admin(stream + QStringList{m_env->path(u"local.bin"_qs)} + storeArguments(false)).exitCode, 0);
        QCOMPARE(admin(stream + QStringList{m_env->path(u"central.bin"_qs)} + central).exitCode, 0);
        // Both sides export the same stream, and the local source keeps generation 1.
        QCOMPARE(readFile(m_env->path(u"central.bin"_qs)), readFile(m_env->path(u"local.bin"_qs)));
        QCOMPARE(storedGenerationOf(*m_env), 1); // the source untouched

        // The same edits as editsReachTheApplication, now made against the central store.
        for (const QStringList &edit : {QStringList{u"add-user"_qs, u"--user"_qs, u"Ann"_qs},
                                        QStringList{u"grant"_qs, u"--user"_qs, u"Ann"_qs, u"&Open"_qs, u"4"_qs},
                                        QStringList{u"set-group"_qs, u"--user"_qs, u"Zoë"_qs, u"--group"_qs,
                                                    u"power-users"_qs}}) {
            run = admin(edit + central);
            QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        }
        run = admin(QStringList{u"reset-password"_qs, u"--user"_qs, u"Ann"_qs} + central, "s3cret\n");
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        // The edits are recorded in the central store's trail, the newest first.
        run = admin(QStringList{u"audit"_qs, u"--target"_qs, u"Ann"_qs} + central);
        QCOMPARE(run.out.count(u"\twardwright-admin\t"_qs), 4);
        QVERIFY2(run.out.contains(u"\tpassword reset\tAnn\t"_qs) && run.out.contains(u"\tuser added\tAnn\t"_qs),
                 qPrintable(run.out));
        run = admin(QStringList{u"verify"_qs} + central);
        QVERIFY2(run.out.contains(u"audit trail: "_qs), qPrintable(run.out));
        // Locks and a change asked for are kept per workstation, out of the tool's reach.
        run = admin(QStringList{u"reset-password"_qs, u"--user"_qs, u"Ann"_qs, u"--must-change"_qs} + central, "x\n");
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(u"kept per workstation"_qs), qPrintable(run.err));
        // Importing the local stream at generation 1 is refused, because the central users have
        // changed since then.
        run = admin(QStringList{u"import"_qs, m_env->path(u"local.bin"_qs), u"--format"_qs, u"stream"_qs,
                                u"--generation"_qs, u"1"_qs}
                    + central);
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(u"changed since generation 1"_qs), qPrintable(run.err));

        // This application keeps a copy of the rows it reads, for recover to offer.
        auto application = makeSecurity(*m_env, options({gkSecurity::soLogonFromLastCopy}));
        application->SetCentralStoreConnection(server.connection(u"admin"_qs));
        std::string credential;
        QVERIFY(application->ReadUserTemplateFromRegistry(credential));
        const TgkSecurityTemplate &users = application->UserTemplate();
        const TTreeNode *ann = users.GetUserNodeByUserName("Ann");
        QVERIFY(ann);
        QVERIFY(users.CheckIdForUserNode(ann, 4) && !users.CheckIdForUserNode(ann, 3));
        QVERIFY(TgkPasswordVerifier::Check(users.GetUserPassword("Ann"), "s3cret"));
        QCOMPARE(users.GetUserNodeByUserName("Zoë")->Record().PredefinedGroup, pgPowerUsers);

        // Appends one byte to Zoë's stored tree, damaging that row only.
        server.sql(u"admin"_qs, u"UPDATE wardwright_users SET tree = tree || '\\x41'::bytea WHERE name = 'Zoë'"_qs);
        run = admin(QStringList{u"verify"_qs} + central);
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.out.contains(u"FAILED  stored users"_qs) && run.out.contains(u"\"Zoë\" is damaged"_qs),
                 qPrintable(run.out));
        // list refuses the damaged store as well.
        QCOMPARE(admin(QStringList{u"list"_qs} + central).exitCode, 1);

        // The damaged rows go aside, the copy comes back, and the application reads it.
        const QStringList account{u"--store"_qs, m_env->storePath()};
        // The local store is named alongside the central one; recover reports restoring from
        // last-copy and sets the damaged rows aside.
        run = admin(QStringList{u"recover"_qs, u"--apply"_qs} + central + account);
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QVERIFY2(run.out.contains(u"last-copy"_qs) && run.out.contains(u"central-store-rows.damaged-"_qs),
                 qPrintable(run.out));
        QCOMPARE(admin(QStringList{u"verify"_qs} + central).exitCode, 0);
        // Plain options: this reader keeps no copy and must read the restored rows themselves.
        auto recovered = makeSecurity(*m_env, TgkSecurityOptionSet());
        recovered->SetCentralStoreConnection(server.connection(u"admin"_qs));
        recovered->ReadUserTemplateFromRegistry(credential);
        QVERIFY(TgkPasswordVerifier::Check(recovered->UserTemplate().GetUserPassword("Ann"), "s3cret"));
        QCOMPARE(recovered->UserTemplate().GetUserNodeByUserName("Zoë")->Record().PredefinedGroup, pgPowerUsers);
    }
};

QTEST_MAIN(TestAdmin)
#include "tst_admin.moc"
