/*
 * Checks that the security component writes its user template, last users and credential into the
 * store and reads them back, in store mode and in file mode, and how a read behaves after the
 * store, the template file or a write was damaged. Each test function gets a fresh
 * StoreEnvironment from init. It builds a component with populated, writes it, may alter the
 * written values through UserStore, through SQL on the store file or in the template file, and
 * then reads them with a second component made on the same environment. The killed-write test runs
 * runChild in a child process, kills it mid-stream and reads what it left.
 */
#include "childprocess.h"
#include "scriptedresponder.h"
#include "securityfixtures.h"

#include <QApplication>
#include <QFile>

#include <sqlite3.h>

using namespace Fixtures;

namespace {

// The component's key (read at run time: the library's own static may not exist yet
// while this file's statics are made).
QString key()
{
    return TgkSecurity::DefaultRegistryKeyName;
}
// Kept in the order AddInLastUser receives the names; reads compare against this list, so order
// matters.
const QStringList StoredLastUsers{QStringLiteral("Supervisor"), QStringLiteral("Zoë")};
// A credential as a verifier may look: zero bytes and high bytes anywhere.
const std::string Credential("\x01\x00\xff\x7f secret\x00\x80", 12);

const QString CannotWriteUsersMessage = QStringLiteral(
    "Error saving Users into Windows Registry. \t\r"
    "Probably you work with an older version of Windows that limits the size of binary block to be written "
    "to the registry. \t\r\t\r"
    "To resolve this problem you may chose to save Users into a file, pointed by a registry entry. "
    "(set \"soSaveUsersInFile\" option to your TgkSecurity component and rebuild)");

// soStorePassword is set in both modes; only file mode adds soSaveUsersInFile, which puts the
// template into a file named by the store instead of into a store value.
TgkSecurityOptionSet modeOptions(bool inFile)
{
    return inFile ? options({gkSecurity::soStorePassword, gkSecurity::soSaveUsersInFile})
                  : options({gkSecurity::soStorePassword});
}

// A component holding two users and the last users above, not yet written.
std::unique_ptr<TgkSecurity> populated(const StoreEnvironment &env, TgkSecurityOptionSet opts)
{
    auto security = makeSecurity(env, opts);
    // Supervisor has an empty password and Zoë a non-ASCII one, so both cases pass through the
    // written records.
    addUser(*security, "Supervisor", "", pgSupervisor);
    addUser(*security, "Zoë", "pässword", pgUsers);
    for (const QString &name : StoredLastUsers)
        security->AddInLastUser(name);
    return security;
}

// Runs SQL on the store file directly, for damage the store's own interface cannot do.
void runSql(const QString &storePath, const char *sql)
{
    sqlite3 *db = nullptr;
    // QCOMPARE and QVERIFY2 only return from this helper; callers learn of a failure through
    // QTest::currentTestFailed.
    QCOMPARE(sqlite3_open(QFile::encodeName(storePath).constData(), &db), SQLITE_OK);
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    // The message is taken before sqlite3_close, which frees the handle it belongs to.
    const QString error = QString::fromUtf8(sqlite3_errmsg(db));
    sqlite3_close(db);
    QVERIFY2(rc == SQLITE_OK, qPrintable(error));
}

// Announces a size that differs by delta from what the value holds.
void shiftSize(UserStore &store, const QString &sizeValue, int delta)
{
    // Example: with 40 stored, a delta of 1 announces 41, one byte more than the value holds, so
    // the value reads as shorter than announced; a delta of -1 makes it read as longer.
    store.writeInteger(sizeValue, store.readInteger(sizeValue) + delta);
}

void removeValue(const QString &storePath, const char *name)
{
    // Removes the value outright and leaves the key's other values as written.
    runSql(storePath, QByteArray("DELETE FROM entries WHERE name = '") + name + "'");
}

QByteArray readFile(const QString &name)
{
    QFile file(name);
    // A file that cannot be opened reads as empty, so a comparison against it fails instead of
    // aborting.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString &name, const QByteArray &content)
{
    QFile file(name);
    // Truncate replaces the whole content, so shorter content leaves no old tail behind.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(content), content.size());
}

// Damage done to a written store before it is read again.
using Damage = void (*)(UserStore &store, const QString &storePath, const QString &fileName);

// What the read of a damaged store is expected to do.
enum class Outcome { Loaded, NotLoaded, Throws };

// The writer of the killed-write test: writes generation after generation of a user
// template of a few thousand users, each generation naming its first user, its last user
// and its credential after its number, and reports each number once written.
int runChild(const QStringList &arguments)
{
    // Arguments in order: store location, mode ("file", or anything else for store mode), template
    // file name.
    UserStore::setDefaultLocation(arguments.value(0));
    TgkPasswordVerifier::SetDefaultCost({1, 8});
    auto security = std::make_unique<TgkSecurity>();
    buildSecurityTemplate(security->SecurityTemplate());
    security->SetOptions(modeOptions(arguments.value(1) == QLatin1String("file")));
    security->SetUserTemplateFileName(arguments.value(2));
    // The parent expects 3000 * 9 nodes after its read, so this count and that check change
    // together.
    for (int i = 0; i < 3000; ++i)
        addUser(*security, "user" + std::to_string(i), "", pgUsers);
    // Only the first node's text changes between generations; the parent reads it to tell which
    // write it loaded.
    TTreeNode *first = security->UserTemplate().Item(0);
    for (int generation = 1;; ++generation) {
        const std::string name = "gen" + std::to_string(generation);
        first->SetText(name);
        // The last users list grows by one name per generation, and its last entry names the
        // generation being written.
        security->AddInLastUser(QString::fromStdString(name));
        // The credential carries the generation name too, so the parent can check that credential
        // and last users come from one write.
        if (!security->WriteUserTemplateIntoRegistry("credential " + name))
            return 1;
        // Reported only after the write returned true; the loop ends only when the child is killed
        // or a write fails.
        ChildProcess::say(QByteArray::number(generation));
    }
}

} // namespace

Q_DECLARE_METATYPE(Damage)
Q_DECLARE_METATYPE(Outcome)

class TestSecurityPersistence : public QObject
{
    Q_OBJECT

private slots:
    // Made fresh before every test function and every data row, so no test sees another's store.
    void init() { m_env = std::make_unique<StoreEnvironment>(); }
    void cleanup() { m_env.reset(); }

    void firstStartCreatesTheKeyAndLoadsNothing()
    {
        auto security = makeSecurity(*m_env, modeOptions(false));
        std::string password = "left over";
        // With nothing stored, the read returns false and empties the password argument instead of
        // leaving its old content.
        QVERIFY(!security->ReadUserTemplateFromRegistry(password));
        QCOMPARE(password, std::string());
        QCOMPARE(security->UserTemplate().Count(), 0);
        UserStore store;
        // Opened without creating it, so this succeeds only because the read created the key.
        QVERIFY(store.openKey(key(), false));
    }

    void writeThenReadGivesTheSameState_data()
    {
        QTest::addColumn<bool>("inFile");
        QTest::addColumn<bool>("storePassword");
        QTest::newRow("store") << false << true;
        QTest::newRow("file") << true << true;
        QTest::newRow("store, no credential") << false << false;
        QTest::newRow("file, no credential") << true << false;
    }

    void writeThenReadGivesTheSameState()
    {
        QFETCH(bool, inFile);
        QFETCH(bool, storePassword);
        TgkSecurityOptionSet opts = modeOptions(inFile);
        // setFlag can switch soStorePassword off again, which gives the rows that store no
        // credential.
        opts.setFlag(gkSecurity::soStorePassword, storePassword);
        auto written = populated(*m_env, opts);
        QVERIFY(written->WriteUserTemplateIntoRegistry(Credential));

        auto read = makeSecurity(*m_env, opts);
        std::string password;
        QVERIFY(read->ReadUserTemplateFromRegistry(password));
        // The stream holds every record byte for byte and the tree text.
        QCOMPARE(snapshot(read->UserTemplate()), snapshot(written->UserTemplate()));
        QCOMPARE(shape(read->UserTemplate()), shape(written->UserTemplate()));
        QCOMPARE(read->LastUsers(), StoredLastUsers);
        QCOMPARE(password, storePassword ? Credential : std::string());

        UserStore store;
        QVERIFY(store.openKey(key(), false));
        // The store announces the stream's length; reads check it against what the value or the
        // file holds.
        QCOMPARE(store.readInteger(u"UserTemplateSize"_qs), snapshot(written->UserTemplate()).size());
        // Last users are stored as each name followed by CR LF.
        QCOMPARE(store.readBinary(u"LastUsers"_qs, 100), QByteArray("Supervisor\r\nZo\xc3\xab\r\n"));
        QCOMPARE(store.valueExists(u"UserTemplate"_qs), !inFile);
        if (inFile) {
            QCOMPARE(readFile(written->UserTemplateFileName()), snapshot(written->UserTemplate()));
            QCOMPARE(store.readString(u"UserTemplateFileName"_qs), written->UserTemplateFileName().toUtf8());
            // By the time the write returns, the staged .new file has been moved over the template
            // file.
            QVERIFY(!QFile::exists(written->UserTemplateFileName() + u".new"_qs));
        }
    }

    void credentialWrittenWithoutStorePasswordKeepsTheEarlierOne()
    {
        auto security = populated(*m_env, modeOptions(false));
        QVERIFY(security->WriteUserTemplateIntoRegistry("first"));
        // With no options set, the write skips the credential and leaves the stored one in place.
        security->SetOptions({});
        QVERIFY(security->WriteUserTemplateIntoRegistry("second"));

        std::string password = "left over";
        // Without soStorePassword a read leaves the password empty, even though one is stored.
        QVERIFY(security->ReadUserTemplateFromRegistry(password));
        QCOMPARE(password, std::string());
        security->SetOptions(modeOptions(false));
        QVERIFY(security->ReadUserTemplateFromRegistry(password));
        QCOMPARE(password, std::string("first"));
    }

    void damagedStoreReads_data()
    {
        QTest::addColumn<bool>("inFile");
        QTest::addColumn<Damage>("damage");
        QTest::addColumn<Outcome>("outcome");
        // The three flags say whether the template, the last users and the credential end up as
        // written; otherwise they must stay as they were before the read: an empty template, the
        // single "kept" last user and an empty password.
        QTest::addColumn<bool>("templateLoaded");
        QTest::addColumn<bool>("lastUsersLoaded");
        QTest::addColumn<bool>("credentialRead");

        QTest::newRow("nothing damaged") << false << Damage([](UserStore &, const QString &, const QString &) {})
                                         << Outcome::Loaded << true << true << true;
        // Without the announced size nothing is read, not even the credential, in either mode.
        QTest::newRow("size missing")
            << false << Damage([](UserStore &, const QString &db, const QString &) { removeValue(db, "UserTemplateSize"); })
            << Outcome::NotLoaded << false << false << false;
        QTest::newRow("size a string")
            << false << Damage([](UserStore &s, const QString &, const QString &) { s.writeString(u"UserTemplateSize"_qs, "9"); })
            << Outcome::NotLoaded << false << false << false;
        // The credential is read even when the template cannot be, so it does not depend on the
        // template.
        QTest::newRow("template missing")
            << false << Damage([](UserStore &, const QString &db, const QString &) { removeValue(db, "UserTemplate"); })
            << Outcome::NotLoaded << false << false << true;
        QTest::newRow("template shorter than announced")
            << false << Damage([](UserStore &s, const QString &, const QString &) { shiftSize(s, u"UserTemplateSize"_qs, 1); })
            << Outcome::NotLoaded << false << false << true;
        // A value longer than announced throws, while a value shorter than announced only makes
        // the read return false.
        QTest::newRow("template longer than announced")
            << false << Damage([](UserStore &s, const QString &, const QString &) { shiftSize(s, u"UserTemplateSize"_qs, -1); })
            << Outcome::Throws << false << false << true;
        QTest::newRow("template a string")
            << false << Damage([](UserStore &s, const QString &, const QString &) { s.writeString(u"UserTemplate"_qs, "x"); })
            << Outcome::Throws << false << false << true;
        QTest::newRow("template of another version")
            << false << Damage([](UserStore &s, const QString &, const QString &) {
                   // Reads up to 1 << 20 bytes, enough for the whole stream, and changes only its
                   // first byte.
                   QByteArray stream = s.readBinary(u"UserTemplate"_qs, 1 << 20);
                   stream[0] = char(99);
                   s.writeBinary(u"UserTemplate"_qs, stream);
               })
            << Outcome::Throws << false << false << true;
        // The template loads, but the read still returns false when the last users' size is
        // missing.
        QTest::newRow("last users size missing")
            << false << Damage([](UserStore &, const QString &db, const QString &) { removeValue(db, "LastUsersSize"); })
            << Outcome::NotLoaded << true << false << true;
        // A missing last users value with its size present is no failure: the read returns true
        // and keeps the earlier list.
        QTest::newRow("last users missing")
            << false << Damage([](UserStore &, const QString &db, const QString &) { removeValue(db, "LastUsers"); })
            << Outcome::Loaded << true << false << true;
        QTest::newRow("last users shorter than announced")
            << false << Damage([](UserStore &s, const QString &, const QString &) { shiftSize(s, u"LastUsersSize"_qs, 1); })
            << Outcome::Loaded << true << false << true;
        QTest::newRow("last users longer than announced")
            << false << Damage([](UserStore &s, const QString &, const QString &) { shiftSize(s, u"LastUsersSize"_qs, -1); })
            << Outcome::Throws << true << false << true;
        QTest::newRow("last users a string")
            << false << Damage([](UserStore &s, const QString &, const QString &) { s.writeString(u"LastUsers"_qs, "a\r\n"); })
            << Outcome::Throws << true << false << true;
        // A credential stored in the wrong type or encoding is dropped without failing the read.
        QTest::newRow("credential a binary value")
            << false << Damage([](UserStore &s, const QString &, const QString &) { s.writeBinary(u"Password"_qs, "AAAA"); })
            << Outcome::Loaded << true << true << false;
        QTest::newRow("credential not in its encoding")
            << false << Damage([](UserStore &s, const QString &, const QString &) { s.writeString(u"Password"_qs, "*&^"); })
            << Outcome::Loaded << true << true << false;
        QTest::newRow("file: nothing damaged") << true << Damage([](UserStore &, const QString &, const QString &) {})
                                               << Outcome::Loaded << true << true << true;
        QTest::newRow("file: missing")
            << true << Damage([](UserStore &, const QString &, const QString &file) { QVERIFY(QFile::remove(file)); })
            << Outcome::NotLoaded << false << false << true;
        // The file must hold exactly the announced number of bytes; one byte more or one byte
        // fewer fails the read.
        QTest::newRow("file: one byte longer")
            << true << Damage([](UserStore &, const QString &, const QString &file) { writeFile(file, readFile(file) + 'x'); })
            << Outcome::NotLoaded << false << false << true;
        QTest::newRow("file: one byte shorter")
            << true << Damage([](UserStore &, const QString &, const QString &file) { writeFile(file, readFile(file).chopped(1)); })
            << Outcome::NotLoaded << false << false << true;
        QTest::newRow("file: size missing")
            << true << Damage([](UserStore &, const QString &db, const QString &) { removeValue(db, "UserTemplateSize"); })
            << Outcome::NotLoaded << false << false << false;
        // In file mode the read ignores any UserTemplate value left in the store.
        QTest::newRow("file: a template value in the store is not read")
            << true << Damage([](UserStore &s, const QString &, const QString &) { s.writeString(u"UserTemplate"_qs, "x"); })
            << Outcome::Loaded << true << true << true;
    }

    void damagedStoreReads()
    {
        QFETCH(bool, inFile);
        QFETCH(Damage, damage);
        QFETCH(Outcome, outcome);
        QFETCH(bool, templateLoaded);
        QFETCH(bool, lastUsersLoaded);
        QFETCH(bool, credentialRead);
        auto written = populated(*m_env, modeOptions(inFile));
        QVERIFY(written->WriteUserTemplateIntoRegistry(Credential));
        {
            // This UserStore goes out of scope before the second component reads.
            UserStore store;
            QVERIFY(store.openKey(key(), false));
            damage(store, m_env->storePath(), written->UserTemplateFileName());
            // A failed check inside damage only returned from the lambda or from its helper, so
            // the test has to stop here itself.
            if (QTest::currentTestFailed())
                return;
        }

        auto read = makeSecurity(*m_env, modeOptions(inFile));
        // A last user that exists before the read shows whether a read that does not load the last
        // users leaves the existing list untouched.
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
                 templateLoaded ? snapshot(written->UserTemplate()) : snapshot(*std::make_unique<TgkSecurityTemplate>()));
        QCOMPARE(read->LastUsers(), lastUsersLoaded ? StoredLastUsers : QStringList{u"kept"_qs});
        QCOMPARE(password, credentialRead ? Credential : std::string());
    }

    // A write that committed the store but died before moving the staged file over the
    // old one: the read finishes the move.
    void fileStagedByAnInterruptedWriteIsMovedIntoPlace()
    {
        auto security = populated(*m_env, modeOptions(true));
        QVERIFY(security->WriteUserTemplateIntoRegistry(Credential));
        const QString file = security->UserTemplateFileName();
        const QByteArray before = readFile(file);
        // One more user changes the stream's length, so only the staged file matches the size the
        // store announces.
        addUser(*security, "Late", "", pgUsers);
        QVERIFY(security->WriteUserTemplateIntoRegistry(Credential));
        const QByteArray after = readFile(file);
        QVERIFY(after.size() != before.size());
        // Puts the files back as an interrupted write leaves them: the new stream staged beside
        // the file and the old stream still in place, while the store already describes the new
        // stream.
        writeFile(file + u".new"_qs, after);
        writeFile(file, before);

        auto read = makeSecurity(*m_env, modeOptions(true));
        std::string password;
        QVERIFY(read->ReadUserTemplateFromRegistry(password));
        QCOMPARE(snapshot(read->UserTemplate()), after);
        // The read moves the staged file into place, and does not only load it.
        QCOMPARE(readFile(file), after);
        QVERIFY(!QFile::exists(file + u".new"_qs));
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
            // A sibling key with a value, which must survive the refused write, read and delete.
            QVERIFY(store.openKey(u"\\Software\\Other"_qs, true));
            store.writeInteger(u"Kept"_qs, 7);
        }
        auto security = populated(*m_env, modeOptions(false));
        // Both names would address the store's root; write, read and DeleteKey all refuse them.
        security->SetUserTemplateRegistryKeyName(rootKey);
        QVERIFY(!security->WriteUserTemplateIntoRegistry(Credential));
        std::string password;
        QVERIFY(!security->ReadUserTemplateFromRegistry(password));
        QVERIFY(!TgkSecurity::DeleteKey(rootKey));

        UserStore store;
        QVERIFY(store.openKey(u"\\Software\\Other"_qs, false));
        QCOMPARE(store.readInteger(u"Kept"_qs), 7);
    }

    void deleteKeyRemovesTheKeyAndNothingBeside()
    {
        // Deleting a key that does not exist returns false.
        QVERIFY(!TgkSecurity::DeleteKey(key()));
        auto security = populated(*m_env, modeOptions(false));
        QVERIFY(security->WriteUserTemplateIntoRegistry(Credential));
        {
            UserStore store;
            // A key whose name extends key(), and a subkey below key(): DeleteKey must remove the
            // subkey but leave the look-alike sibling.
            QVERIFY(store.openKey(key() + u"2"_qs, true));
            store.writeInteger(u"Kept"_qs, 7);
            QVERIFY(store.openKey(key() + u"\\Below"_qs, true));
        }
        QVERIFY(TgkSecurity::DeleteKey(key()));
        UserStore store;
        QVERIFY(!store.openKey(key(), false));
        QVERIFY(!store.openKey(key() + u"\\Below"_qs, false));
        QVERIFY(store.openKey(key() + u"2"_qs, false));
        QCOMPARE(store.readInteger(u"Kept"_qs), 7);
        QVERIFY(!TgkSecurity::DeleteKey(key()));
    }

    // The store refuses the template value as the registry refused blocks too large.
    void unwritableTemplateShowsTheMessageAndChangesNothing()
    {
        auto security = populated(*m_env, modeOptions(false));
        QVERIFY(security->WriteUserTemplateIntoRegistry(Credential));
        // The triggers abort any insert or update of the UserTemplate row, so no other value is
        // refused.
        runSql(m_env->storePath(),
               "CREATE TRIGGER refuse_insert BEFORE INSERT ON entries WHEN NEW.name = 'UserTemplate'"
               " BEGIN SELECT RAISE(ABORT, 'too large'); END;"
               "CREATE TRIGGER refuse_update BEFORE UPDATE ON entries WHEN NEW.name = 'UserTemplate'"
               " BEGIN SELECT RAISE(ABORT, 'too large'); END;");
        addUser(*security, "Late", "", pgUsers);
        security->AddInLastUser(u"Late"_qs);
        {
            // The responder answers the one prompt it expects with Ok.
            ScriptedResponder responder;
            responder.answer(ModalResult::Ok);
            QVERIFY(!security->WriteUserTemplateIntoRegistry("other"));
            QCOMPARE(responder.promptTexts(), QStringList{CannotWriteUsersMessage});
        }
        auto read = makeSecurity(*m_env, modeOptions(false));
        std::string password;
        QVERIFY(read->ReadUserTemplateFromRegistry(password));
        // The failed write keeps all earlier values: no new user, no new last user and the earlier
        // credential.
        QCOMPARE(read->UserTemplate().GetUserNodeByUserName("Late"), nullptr);
        QCOMPARE(read->LastUsers(), StoredLastUsers);
        QCOMPARE(password, Credential);
    }

    void unwritableFileFailsAndChangesNothing()
    {
        auto security = populated(*m_env, modeOptions(true));
        QVERIFY(security->WriteUserTemplateIntoRegistry(Credential));
        // A plain file where the template's folder should be makes the new file path unwritable.
        writeFile(m_env->path(u"blocker"_qs), "a file, not a folder");
        security->SetUserTemplateFileName(m_env->path(u"blocker/users.bin"_qs));
        security->AddInLastUser(u"Late"_qs);
        // The write throws and leaves the store naming the old file, with the old last users.
        QVERIFY_THROWS_EXCEPTION(Exception, security->WriteUserTemplateIntoRegistry("other"));

        UserStore store;
        QVERIFY(store.openKey(key(), false));
        QCOMPARE(store.readString(u"UserTemplateFileName"_qs), m_env->path(u"users.bin"_qs).toUtf8());
        QCOMPARE(store.readBinary(u"LastUsers"_qs, 100), QByteArray("Supervisor\r\nZo\xc3\xab\r\n"));
    }

    void killedWriteLeavesALoadableState_data()
    {
        QTest::addColumn<bool>("inFile");
        QTest::newRow("store") << false;
        QTest::newRow("file") << true;
    }

    void killedWriteLeavesALoadableState()
    {
        QFETCH(bool, inFile);
        const QString file = m_env->path(u"users.bin"_qs);
        // Arguments follow runChild's order: store location, mode and template file.
        ChildProcess child({m_env->storePath(), inFile ? u"file"_qs : u"store"_qs, file});
        int written = 0;
        // Waits for four reported generations; written ends as the last one reported.
        for (int i = 0; i < 4; ++i)
            written = child.readLine().toInt();
        QVERIFY(written > 0);
        QVERIFY(child.kill());

        auto read = makeSecurity(*m_env, modeOptions(inFile));
        read->SetUserTemplateFileName(file);
        std::string password;
        QVERIFY(read->ReadUserTemplateFromRegistry(password));
        // The template read is complete, never a partly written one.
        QCOMPARE(read->UserTemplate().Count(), 3000 * 9);
        const std::string first = read->UserTemplate().Item(0)->Text();
        // The child may have finished later writes before it died, so the loaded generation is at
        // least the last one reported.
        QVERIFY2(first.starts_with("gen") && std::stoi(first.substr(3)) >= written, first.c_str());
        // The store's values belong to one write. (In file mode a write killed between
        // its commit and the move of a file of unchanged length leaves the previous file,
        // which loads, beside the newer last users.)
        QCOMPARE(read->LastUsers().constLast().toStdString().substr(0, 3), std::string("gen"));
        // Credential and last users must come from the same write.
        QCOMPARE(password, "credential " + read->LastUsers().constLast().toStdString());
        if (!inFile)
            QCOMPARE(read->LastUsers().constLast().toStdString(), first);
    }

private:
    std::unique_ptr<StoreEnvironment> m_env;
};

int main(int argc, char *argv[])
{
    // runChild is handed to testMain as the entry point of the child process.
    return testMain<QApplication, TestSecurityPersistence>(argc, argv, runChild);
}

#include "tst_securitypersistence.moc"
