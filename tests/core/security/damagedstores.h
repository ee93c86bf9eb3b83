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

// Where the users' template is kept: a value of the store, or a file the store names.
enum class Mode { InStore, InFile };

inline TgkSecurityOptionSet modeOptions(Mode mode)
{
    return mode == Mode::InFile ? options({gkSecurity::soStorePassword, gkSecurity::soSaveUsersInFile})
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
// What of the stored state a read gives back.
enum ReadPart { NothingRead = 0, TemplateRead = 0x1, LastUsersRead = 0x2, CredentialRead = 0x4,
                AllRead = TemplateRead | LastUsersRead | CredentialRead };
Q_DECLARE_FLAGS(ReadParts, ReadPart)
Q_DECLARE_OPERATORS_FOR_FLAGS(ReadParts)

// The rows of a damaged-store table. Columns: mode, damage (done to a store written with
// two users, the last users and a credential), outcome (of the component's read), and
// readBack (what that read took over).
inline void addDamagedStoreRows()
{
    QTest::addColumn<Mode>("mode");
    QTest::addColumn<Damage>("damage");
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<ReadParts>("readBack");

    QTest::newRow("nothing damaged") << Mode::InStore << Damage([](UserStore &, const QString &, const QString &) {})
                                     << Outcome::Loaded << ReadParts(AllRead);
    QTest::newRow("size missing")
        << Mode::InStore << Damage([](UserStore &s, const QString &, const QString &) { s.deleteValue(u"UserTemplateSize"_qs); })
        << Outcome::Throws << ReadParts(NothingRead);
    QTest::newRow("size a string")
        << Mode::InStore << Damage([](UserStore &s, const QString &, const QString &) { s.writeString(u"UserTemplateSize"_qs, "9"); })
        << Outcome::Throws << ReadParts(NothingRead);
    QTest::newRow("template missing")
        << Mode::InStore << Damage([](UserStore &s, const QString &, const QString &) { s.deleteValue(u"UserTemplate"_qs); })
        << Outcome::Throws << ReadParts(NothingRead);
    QTest::newRow("template shorter than announced")
        << Mode::InStore << Damage([](UserStore &s, const QString &, const QString &) { shiftSize(s, u"UserTemplateSize"_qs, 1); })
        << Outcome::Throws << ReadParts(NothingRead);
    QTest::newRow("template longer than announced")
        << Mode::InStore << Damage([](UserStore &s, const QString &, const QString &) { shiftSize(s, u"UserTemplateSize"_qs, -1); })
        << Outcome::Throws << ReadParts(NothingRead);
    QTest::newRow("template a string")
        << Mode::InStore << Damage([](UserStore &s, const QString &, const QString &) { s.writeString(u"UserTemplate"_qs, "x"); })
        << Outcome::Throws << ReadParts(NothingRead);
    QTest::newRow("template of another version")
        << Mode::InStore << Damage([](UserStore &s, const QString &, const QString &) {
               QByteArray stream = s.readBinary(u"UserTemplate"_qs, 1 << 20).value();
               stream[0] = char(99);
               s.writeBinary(u"UserTemplate"_qs, stream);
           })
        << Outcome::Throws << ReadParts(NothingRead);
    QTest::newRow("last users size missing")
        << Mode::InStore << Damage([](UserStore &s, const QString &, const QString &) { s.deleteValue(u"LastUsersSize"_qs); })
        << Outcome::NotLoaded << (TemplateRead | CredentialRead);
    QTest::newRow("last users missing")
        << Mode::InStore << Damage([](UserStore &s, const QString &, const QString &) { s.deleteValue(u"LastUsers"_qs); })
        << Outcome::Loaded << (TemplateRead | CredentialRead);
    QTest::newRow("last users shorter than announced")
        << Mode::InStore << Damage([](UserStore &s, const QString &, const QString &) { shiftSize(s, u"LastUsersSize"_qs, 1); })
        << Outcome::Loaded << (TemplateRead | CredentialRead);
    QTest::newRow("last users longer than announced")
        << Mode::InStore << Damage([](UserStore &s, const QString &, const QString &) { shiftSize(s, u"LastUsersSize"_qs, -1); })
        << Outcome::Throws << ReadParts(NothingRead);
    QTest::newRow("last users a string")
        << Mode::InStore << Damage([](UserStore &s, const QString &, const QString &) { s.writeString(u"LastUsers"_qs, "a\r\n"); })
        << Outcome::Throws << ReadParts(NothingRead);
    QTest::newRow("credential a binary value")
        << Mode::InStore << Damage([](UserStore &s, const QString &, const QString &) { s.writeBinary(u"Password"_qs, "AAAA"); })
        << Outcome::Loaded << (TemplateRead | LastUsersRead);
    QTest::newRow("credential not in its encoding")
        << Mode::InStore << Damage([](UserStore &s, const QString &, const QString &) { s.writeString(u"Password"_qs, "*&^"); })
        << Outcome::Loaded << (TemplateRead | LastUsersRead);
    QTest::newRow("file: nothing damaged") << Mode::InFile << Damage([](UserStore &, const QString &, const QString &) {})
                                           << Outcome::Loaded << ReadParts(AllRead);
    QTest::newRow("file: missing")
        << Mode::InFile << Damage([](UserStore &, const QString &, const QString &file) { QVERIFY(QFile::remove(file)); })
        << Outcome::Throws << ReadParts(NothingRead);
    QTest::newRow("file: one byte longer")
        << Mode::InFile << Damage([](UserStore &, const QString &, const QString &file) { writeFile(file, readFile(file) + 'x'); })
        << Outcome::Throws << ReadParts(NothingRead);
    QTest::newRow("file: one byte shorter")
        << Mode::InFile << Damage([](UserStore &, const QString &, const QString &file) { writeFile(file, readFile(file).chopped(1)); })
        << Outcome::Throws << ReadParts(NothingRead);
    QTest::newRow("file: size missing")
        << Mode::InFile << Damage([](UserStore &s, const QString &, const QString &) { s.deleteValue(u"UserTemplateSize"_qs); })
        << Outcome::Throws << ReadParts(NothingRead);
    QTest::newRow("file: same length, altered") << Mode::InFile << Damage([](UserStore &, const QString &, const QString &file) {
        QByteArray content = readFile(file);
        content[content.size() - 3] = 'X';
        writeFile(file, content);
    }) << Outcome::Throws << ReadParts(NothingRead);
    // Stores of earlier versions recorded a BLAKE2b digest, or none at all; while an
    // earlier version's digest is stored it was written last and decides.
    QTest::newRow("file: digest of an earlier version")
        << Mode::InFile << Damage([](UserStore &s, const QString &, const QString &file) { recordEarlierDigest(s, readFile(file)); })
        << Outcome::Loaded << ReadParts(AllRead);
    QTest::newRow("file: digest of an earlier version, file altered")
        << Mode::InFile << Damage([](UserStore &s, const QString &, const QString &file) {
               recordEarlierDigest(s, readFile(file));
               QByteArray content = readFile(file);
               content[content.size() - 3] = 'X';
               writeFile(file, content);
           })
        << Outcome::Throws << ReadParts(NothingRead);
    QTest::newRow("file: an earlier version wrote last")
        << Mode::InFile << Damage([](UserStore &s, const QString &, const QString &file) {
               s.writeBinary(u"UserTemplateSha256"_qs, QCryptographicHash::hash("another file", QCryptographicHash::Sha256));
               s.writeBinary(u"UserTemplateDigest"_qs, QCryptographicHash::hash(readFile(file), QCryptographicHash::Blake2b_256));
           })
        << Outcome::Loaded << ReadParts(AllRead);
    // A store with a generation was written after digests came: without its digest the
    // size alone would let a file of another user set of that size in.
    QTest::newRow("file: digest missing, generation present")
        << Mode::InFile << Damage([](UserStore &s, const QString &, const QString &) { s.deleteValue(u"UserTemplateSha256"_qs); })
        << Outcome::Throws << ReadParts(NothingRead);
    QTest::newRow("file: digest empty, generation present")
        << Mode::InFile << Damage([](UserStore &s, const QString &, const QString &) { s.writeBinary(u"UserTemplateSha256"_qs, {}); })
        << Outcome::Throws << ReadParts(NothingRead);
    QTest::newRow("file: digest cut short")
        << Mode::InFile << Damage([](UserStore &s, const QString &, const QString &) {
               s.writeBinary(u"UserTemplateSha256"_qs, s.readBinary(u"UserTemplateSha256"_qs, 32).value().left(16));
           })
        << Outcome::Throws << ReadParts(NothingRead);
    QTest::newRow("file: neither digest nor generation (a version before both)")
        << Mode::InFile << Damage([](UserStore &s, const QString &, const QString &) {
               s.deleteValue(u"UserTemplateSha256"_qs);
               s.deleteValue(u"UserTemplateGeneration"_qs);
           })
        << Outcome::Loaded << ReadParts(AllRead);
    QTest::newRow("generation a string")
        << Mode::InStore << Damage([](UserStore &s, const QString &, const QString &) { s.writeString(u"UserTemplateGeneration"_qs, "1"); })
        << Outcome::Throws << ReadParts(NothingRead);
    QTest::newRow("generation beyond 32 bits") << Mode::InStore << Damage([](UserStore &, const QString &store, const QString &) {
        runSql(store, "UPDATE entries SET data = 1099511627776 WHERE name = 'UserTemplateGeneration'");
    }) << Outcome::Throws << ReadParts(NothingRead);
    QTest::newRow("generation held as text") << Mode::InStore << Damage([](UserStore &, const QString &store, const QString &) {
        runSql(store, "UPDATE entries SET data = 'seven' WHERE name = 'UserTemplateGeneration'");
    }) << Outcome::Throws << ReadParts(NothingRead);
    // What a first start finds, and what the designer leaves: no users.
    QTest::newRow("key deleted")
        << Mode::InStore << Damage([](UserStore &, const QString &, const QString &) { QVERIFY(TgkSecurity::DeleteKey(key())); })
        << Outcome::NotLoaded << ReadParts(NothingRead);
    QTest::newRow("key emptied")
        << Mode::InStore << Damage([](UserStore &, const QString &store, const QString &) { runSql(store, "DELETE FROM entries"); })
        << Outcome::NotLoaded << ReadParts(NothingRead);
    QTest::newRow("file: key and file deleted") << Mode::InFile << Damage([](UserStore &, const QString &, const QString &file) {
        QVERIFY(TgkSecurity::DeleteKey(key()));
        QVERIFY(QFile::remove(file));
    }) << Outcome::NotLoaded << ReadParts(NothingRead);
    // A users' file without its key is damage, not a new store.
    QTest::newRow("file: key deleted, file kept")
        << Mode::InFile << Damage([](UserStore &, const QString &, const QString &) { QVERIFY(TgkSecurity::DeleteKey(key())); })
        << Outcome::Throws << ReadParts(NothingRead);
    QTest::newRow("file: key emptied, file kept")
        << Mode::InFile << Damage([](UserStore &, const QString &store, const QString &) { runSql(store, "DELETE FROM entries"); })
        << Outcome::Throws << ReadParts(NothingRead);
    QTest::newRow("file: a template value in the store is not read")
        << Mode::InFile << Damage([](UserStore &s, const QString &, const QString &) { s.writeString(u"UserTemplate"_qs, "x"); })
        << Outcome::Loaded << ReadParts(AllRead);
}

} // namespace Fixtures

Q_DECLARE_METATYPE(Fixtures::Damage)
Q_DECLARE_METATYPE(Fixtures::Outcome)
