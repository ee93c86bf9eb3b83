#pragma once

// Stores damaged in every way the tests know, each a row of a data table: the read of the
// security component and the admin tool's verify are both checked against them.

#include "securityfixtures.h"

#include <QCryptographicHash>
#include <QFile>

#include <sqlite3.h>

namespace Fixtures {

// The component's key (read at run time: the library's own static may not exist yet
// while this file's statics are made).
inline QString key()
{
    return TgkSecurity::DefaultRegistryKeyName;
}

inline const QStringList StoredLastUsers{QStringLiteral("Supervisor"), QStringLiteral("Zoë")};
// A credential as a verifier may look: zero bytes and high bytes anywhere.
inline const std::string Credential("\x01\x00\xff\x7f secret\x00\x80", 12);

inline TgkSecurityOptionSet modeOptions(bool inFile)
{
    return inFile ? options({gkSecurity::soStorePassword, gkSecurity::soSaveUsersInFile})
                  : options({gkSecurity::soStorePassword});
}

// A component holding two users and the last users above, not yet written.
inline std::unique_ptr<TgkSecurity> populated(const StoreEnvironment &env, TgkSecurityOptionSet opts)
{
    auto security = makeSecurity(env, opts);
    addUser(*security, "Supervisor", "", pgSupervisor);
    addUser(*security, "Zoë", "pässword", pgUsers);
    for (const QString &name : StoredLastUsers)
        security->AddInLastUser(name);
    return security;
}

// Runs SQL on the store file directly, for damage the store's own interface cannot do.
inline void runSql(const QString &storePath, const char *sql)
{
    sqlite3 *db = nullptr;
    QCOMPARE(sqlite3_open(QFile::encodeName(storePath).constData(), &db), SQLITE_OK);
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    const QString error = QString::fromUtf8(sqlite3_errmsg(db));
    sqlite3_close(db);
    QVERIFY2(rc == SQLITE_OK, qPrintable(error));
}

// Every value of the store and the bytes of the users' file, to tell that nothing changed.
inline QByteArray storedBytes(const QString &storePath, const QString &file)
{
    sqlite3 *db = nullptr;
    QByteArray state;
    if (sqlite3_open_v2(QFile::encodeName(storePath).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_exec(
            db, "SELECT keys.path, entries.name, entries.kind, hex(entries.data) FROM keys LEFT JOIN entries"
                " ON entries.key = keys.id ORDER BY keys.path, entries.name",
            [](void *out, int columns, char **values, char **) {
                for (int i = 0; i < columns; ++i)
                    *static_cast<QByteArray *>(out) += QByteArray(values[i] ? values[i] : "") + '|';
                return 0;
            },
            &state, nullptr);
    }
    sqlite3_close(db);
    QFile users(file);
    return state + "file:" + (users.open(QIODevice::ReadOnly) ? users.readAll() : QByteArray("none"));
}

// Announces a size that differs by delta from what the value holds.
inline void shiftSize(UserStore &store, const QString &sizeValue, int delta)
{
    store.writeInteger(sizeValue, store.readInteger(sizeValue).value() + delta);
}

inline QByteArray readFile(const QString &name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline void writeFile(const QString &name, const QByteArray &content)
{
    QFile file(name);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(content), content.size());
}

// Records the digest of content as an earlier version did: BLAKE2b, and no SHA-256.
inline void recordEarlierDigest(UserStore &store, const QByteArray &content)
{
    store.deleteValue(u"UserTemplateSha256"_qs);
    store.writeBinary(u"UserTemplateDigest"_qs, QCryptographicHash::hash(content, QCryptographicHash::Blake2b_256));
}

// Damage done to a written store before it is read again.
using Damage = void (*)(UserStore &store, const QString &storePath, const QString &fileName);

// What the read of a damaged store is expected to do.
enum class Outcome { Loaded, NotLoaded, Throws };

// The rows of a damaged-store table. Columns: inFile (file mode), damage (done to a store
// written with two users, the last users and a credential), outcome (of the component's
// read), templateLoaded, lastUsersLoaded, credentialRead (what that read took over).
inline void addDamagedStoreRows()
{
    QTest::addColumn<bool>("inFile");
    QTest::addColumn<Damage>("damage");
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<bool>("templateLoaded");
    QTest::addColumn<bool>("lastUsersLoaded");
    QTest::addColumn<bool>("credentialRead");

    QTest::newRow("nothing damaged") << false << Damage([](UserStore &, const QString &, const QString &) {})
                                     << Outcome::Loaded << true << true << true;
    QTest::newRow("size missing")
        << false << Damage([](UserStore &s, const QString &, const QString &) { s.deleteValue(u"UserTemplateSize"_qs); })
        << Outcome::Throws << false << false << false;
    QTest::newRow("size a string")
        << false << Damage([](UserStore &s, const QString &, const QString &) { s.writeString(u"UserTemplateSize"_qs, "9"); })
        << Outcome::Throws << false << false << false;
    QTest::newRow("template missing")
        << false << Damage([](UserStore &s, const QString &, const QString &) { s.deleteValue(u"UserTemplate"_qs); })
        << Outcome::Throws << false << false << false;
    QTest::newRow("template shorter than announced")
        << false << Damage([](UserStore &s, const QString &, const QString &) { shiftSize(s, u"UserTemplateSize"_qs, 1); })
        << Outcome::Throws << false << false << false;
    QTest::newRow("template longer than announced")
        << false << Damage([](UserStore &s, const QString &, const QString &) { shiftSize(s, u"UserTemplateSize"_qs, -1); })
        << Outcome::Throws << false << false << false;
    QTest::newRow("template a string")
        << false << Damage([](UserStore &s, const QString &, const QString &) { s.writeString(u"UserTemplate"_qs, "x"); })
        << Outcome::Throws << false << false << false;
    QTest::newRow("template of another version")
        << false << Damage([](UserStore &s, const QString &, const QString &) {
               QByteArray stream = s.readBinary(u"UserTemplate"_qs, 1 << 20).value();
               stream[0] = char(99);
               s.writeBinary(u"UserTemplate"_qs, stream);
           })
        << Outcome::Throws << false << false << false;
    QTest::newRow("last users size missing")
        << false << Damage([](UserStore &s, const QString &, const QString &) { s.deleteValue(u"LastUsersSize"_qs); })
        << Outcome::NotLoaded << true << false << true;
    QTest::newRow("last users missing")
        << false << Damage([](UserStore &s, const QString &, const QString &) { s.deleteValue(u"LastUsers"_qs); })
        << Outcome::Loaded << true << false << true;
    QTest::newRow("last users shorter than announced")
        << false << Damage([](UserStore &s, const QString &, const QString &) { shiftSize(s, u"LastUsersSize"_qs, 1); })
        << Outcome::Loaded << true << false << true;
    QTest::newRow("last users longer than announced")
        << false << Damage([](UserStore &s, const QString &, const QString &) { shiftSize(s, u"LastUsersSize"_qs, -1); })
        << Outcome::Throws << false << false << false;
    QTest::newRow("last users a string")
        << false << Damage([](UserStore &s, const QString &, const QString &) { s.writeString(u"LastUsers"_qs, "a\r\n"); })
        << Outcome::Throws << false << false << false;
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
        << Outcome::Throws << false << false << false;
    QTest::newRow("file: one byte longer")
        << true << Damage([](UserStore &, const QString &, const QString &file) { writeFile(file, readFile(file) + 'x'); })
        << Outcome::Throws << false << false << false;
    QTest::newRow("file: one byte shorter")
        << true << Damage([](UserStore &, const QString &, const QString &file) { writeFile(file, readFile(file).chopped(1)); })
        << Outcome::Throws << false << false << false;
    QTest::newRow("file: size missing")
        << true << Damage([](UserStore &s, const QString &, const QString &) { s.deleteValue(u"UserTemplateSize"_qs); })
        << Outcome::Throws << false << false << false;
    QTest::newRow("file: same length, altered") << true << Damage([](UserStore &, const QString &, const QString &file) {
        QByteArray content = readFile(file);
        content[content.size() - 3] = 'X';
        writeFile(file, content);
    }) << Outcome::Throws << false << false << false;
    // Stores of earlier versions recorded a BLAKE2b digest, or none at all; while an
    // earlier version's digest is stored it was written last and decides.
    QTest::newRow("file: digest of an earlier version")
        << true << Damage([](UserStore &s, const QString &, const QString &file) { recordEarlierDigest(s, readFile(file)); })
        << Outcome::Loaded << true << true << true;
    QTest::newRow("file: digest of an earlier version, file altered")
        << true << Damage([](UserStore &s, const QString &, const QString &file) {
               recordEarlierDigest(s, readFile(file));
               QByteArray content = readFile(file);
               content[content.size() - 3] = 'X';
               writeFile(file, content);
           })
        << Outcome::Throws << false << false << false;
    QTest::newRow("file: an earlier version wrote last")
        << true << Damage([](UserStore &s, const QString &, const QString &file) {
               s.writeBinary(u"UserTemplateSha256"_qs, QCryptographicHash::hash("another file", QCryptographicHash::Sha256));
               s.writeBinary(u"UserTemplateDigest"_qs, QCryptographicHash::hash(readFile(file), QCryptographicHash::Blake2b_256));
           })
        << Outcome::Loaded << true << true << true;
    // A store with a generation was written after digests came: without its digest the
    // size alone would let a file of another user set of that size in.
    QTest::newRow("file: digest missing, generation present")
        << true << Damage([](UserStore &s, const QString &, const QString &) { s.deleteValue(u"UserTemplateSha256"_qs); })
        << Outcome::Throws << false << false << false;
    QTest::newRow("file: digest empty, generation present")
        << true << Damage([](UserStore &s, const QString &, const QString &) { s.writeBinary(u"UserTemplateSha256"_qs, {}); })
        << Outcome::Throws << false << false << false;
    QTest::newRow("file: digest cut short")
        << true << Damage([](UserStore &s, const QString &, const QString &) {
               s.writeBinary(u"UserTemplateSha256"_qs, s.readBinary(u"UserTemplateSha256"_qs, 32).value().left(16));
           })
        << Outcome::Throws << false << false << false;
    QTest::newRow("file: neither digest nor generation (a version before both)")
        << true << Damage([](UserStore &s, const QString &, const QString &) {
               s.deleteValue(u"UserTemplateSha256"_qs);
               s.deleteValue(u"UserTemplateGeneration"_qs);
           })
        << Outcome::Loaded << true << true << true;
    QTest::newRow("generation a string")
        << false << Damage([](UserStore &s, const QString &, const QString &) { s.writeString(u"UserTemplateGeneration"_qs, "1"); })
        << Outcome::Throws << false << false << false;
    QTest::newRow("generation beyond 32 bits") << false << Damage([](UserStore &, const QString &store, const QString &) {
        runSql(store, "UPDATE entries SET data = 1099511627776 WHERE name = 'UserTemplateGeneration'");
    }) << Outcome::Throws << false << false << false;
    QTest::newRow("generation held as text") << false << Damage([](UserStore &, const QString &store, const QString &) {
        runSql(store, "UPDATE entries SET data = 'seven' WHERE name = 'UserTemplateGeneration'");
    }) << Outcome::Throws << false << false << false;
    // What a first start finds, and what the designer leaves: no users.
    QTest::newRow("key deleted")
        << false << Damage([](UserStore &, const QString &, const QString &) { QVERIFY(TgkSecurity::DeleteKey(key())); })
        << Outcome::NotLoaded << false << false << false;
    QTest::newRow("key emptied")
        << false << Damage([](UserStore &, const QString &store, const QString &) { runSql(store, "DELETE FROM entries"); })
        << Outcome::NotLoaded << false << false << false;
    QTest::newRow("file: key and file deleted") << true << Damage([](UserStore &, const QString &, const QString &file) {
        QVERIFY(TgkSecurity::DeleteKey(key()));
        QVERIFY(QFile::remove(file));
    }) << Outcome::NotLoaded << false << false << false;
    // A users' file without its key is damage, not a new store.
    QTest::newRow("file: key deleted, file kept")
        << true << Damage([](UserStore &, const QString &, const QString &) { QVERIFY(TgkSecurity::DeleteKey(key())); })
        << Outcome::Throws << false << false << false;
    QTest::newRow("file: key emptied, file kept")
        << true << Damage([](UserStore &, const QString &store, const QString &) { runSql(store, "DELETE FROM entries"); })
        << Outcome::Throws << false << false << false;
    QTest::newRow("file: a template value in the store is not read")
        << true << Damage([](UserStore &s, const QString &, const QString &) { s.writeString(u"UserTemplate"_qs, "x"); })
        << Outcome::Loaded << true << true << true;
}

} // namespace Fixtures

Q_DECLARE_METATYPE(Fixtures::Damage)
Q_DECLARE_METATYPE(Fixtures::Outcome)
