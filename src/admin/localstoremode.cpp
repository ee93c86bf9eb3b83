/*
 * Gives the admin tool access to the users stored under one key of a per-user store. The template
 * lives either in the key's value or, in file mode, in a separate users' file whose size and
 * digest the store records. Each operation opens its own UserStore and checks errorString before
 * anything else. read, verify and write also hold lockTemplateFile's lock while they touch the
 * key. verify turns each failure into a Check instead of throwing. write puts template, logon
 * reset and audit records in one transaction and then, in file mode, moves the staged file into
 * place.
 */
#include "localstoremode.h"

#include "userschecks.h"

#include <Wardwright/exception.h>
#include <Wardwright/gkSecurityTemplate.h>
#include <Wardwright/localaudittrail.h>
#include <Wardwright/privatefile_p.h>
#include <Wardwright/securitytemplatereader_p.h>
#include <Wardwright/storedusers_p.h>
#include <Wardwright/userstore.h>

#include <QFileInfo>

#include <limits>

namespace Wardwright {
namespace Admin {

namespace {

// The store must be there already: opening a missing one would create it.
void requireStore(const QString &path)
{
    if (!QFileInfo::exists(path))
        throw Exception("there is no user store at " + path.toStdString());
}

// UserStore reports a failed open through a non-empty errorString rather than by throwing, so
// every caller checks it before any other call.
void requireOpen(const UserStore &store)
{
    if (!store.errorString().isEmpty())
        throw Exception(store.errorString().toStdString());
}

// Parses the template out of the reader that readStoredUsers answers into a new template that the
// caller owns.
std::unique_ptr<TgkSecurityTemplate> takeUsers(SecurityTemplateReader &reader)
{
    auto users = std::make_unique<TgkSecurityTemplate>();
    users->LoadFromStreamSecurity(reader);
    return users;
}

} // namespace

// Value mode: m_inFile stays false, so filePath answers an empty string and the template is read
// from the value itself.
LocalStoreMode::LocalStoreMode(const QString &storePath, const QString &key)
    : m_storePath(storePath)
    , m_key(key)
{
}

LocalStoreMode::LocalStoreMode(const QString &storePath, const QString &key, const QString &fileSetting)
    : m_storePath(storePath)
    , m_key(key)
    , m_fileSetting(fileSetting)
    , m_inFile(true)
{
}

QString LocalStoreMode::filePath() const
{
    return m_inFile ? UserStore::filePath(m_fileSetting) : QString();
}

QString LocalStoreMode::name() const
{
    return QStringLiteral("the user store %1 (key %2)").arg(m_storePath, m_key);
}

std::optional<StoredState> LocalStoreMode::read()
{
    requireStore(m_storePath);
    UserStore store(m_storePath);
    requireOpen(store);
    const auto fileLock = lockTemplateFile(m_inFile, filePath());
    StoredUsers stored;
    // With the key absent, nothing is read: stored keeps its default state and requireNoUsersFile
    // is consulted about the users' file instead.
    if (store.openKey(m_key) == UserStore::Presence::Found)
        stored = readStoredUsers(store, m_inFile, false, filePath());
    else
        requireNoUsersFile(m_inFile, filePath());
    // Nothing found means a first start, answered with nullopt rather than an error.
    if (!stored.found)
        return std::nullopt;
    return StoredState{takeUsers(*stored.users), stored.generation};
}

QList<Check> LocalStoreMode::verify()
{
    QList<Check> checks;
    const QString &path = m_storePath;
    // Unlike read, this never throws for a missing or unopenable store: it answers a single failed
    // "store opens" check, since nothing further can be checked.
    if (!QFileInfo::exists(path))
        return {{u"store opens"_qs, false, QStringLiteral("there is no user store at %1").arg(path)}};
    UserStore store(m_storePath);
    if (!store.errorString().isEmpty())
        return {{u"store opens"_qs, false, store.errorString()}};
    checks += {u"store opens"_qs, true, path};
    const QString stored = m_inFile ? QStringLiteral("stored users (size, digest, generation, stream of %1)").arg(filePath())
                                    : u"stored users (size, generation, stream)"_qs;
    try {
        const auto fileLock = lockTemplateFile(m_inFile, filePath());
        StoredUsers read;
        if (store.openKey(m_key) == UserStore::Presence::Found)
            read = readStoredUsers(store, m_inFile, true, filePath());
        else
            requireNoUsersFile(m_inFile, filePath());
        if (!read.found) {
            checks += {stored, true, u"nothing stored: the application starts as on a first start"_qs};
            return checks;
        }
        const std::unique_ptr<TgkSecurityTemplate> users = takeUsers(*read.users);
        checks += {stored, true, QStringLiteral("%1 users, generation %2").arg(users->rootCount()).arg(read.generation)};
        if (!read.lastUsersSizeFound)
            checks += {u"last users"_qs, false, u"the value \"LastUsersSize\" is missing"_qs};
        else if (!read.lastUsers)
            checks += {u"last users"_qs, false, u"the value \"LastUsers\" is missing or shorter than \"LastUsersSize\" announces"_qs};
        else
            checks += {u"last users"_qs, true, QStringLiteral("%1 names").arg(read.lastUsers->size())};
        // Passes when credentialFault is empty; the detail then tells an empty credential ("none
        // stored") from a present one.
        checks += {u"remembered credential"_qs, read.credentialFault.isEmpty(),
                   read.credentialFault.isEmpty() ? (read.credential.empty() ? u"none stored"_qs : u"well formed"_qs)
                                                  : read.credentialFault};
        checks += checkUsers(*users);
    } catch (const std::exception &e) {
        checks += {stored, false, QString::fromUtf8(e.what())};
    }
    // Reached whether reading the users succeeded or failed, but not after the early return for
    // nothing stored, so a first start gets no audit-trail check.
    checks += checkAuditTrail(LocalAuditTrail(store, m_key));
    return checks;
}

qint32 LocalStoreMode::write(const QByteArray &stream, std::optional<qint32> basedOn, std::vector<AuditRecord> records,
                             const std::optional<PasswordReset> &reset)
{
    UserStore store(m_storePath);
    requireOpen(store);
    // Held until the function returns, so it covers both the commit and the move of the users'
    // file.
    const auto fileLock = lockTemplateFile(m_inFile, filePath());
    // In file mode the commit must reach the disk before the file moves, as the
    // application's own writes do.
    store.setDurableCommits(m_inFile);
    qint32 generation = 0;
    {
        UserStore::Transaction transaction(store);
        // Creating the key lets the first write to a store without it succeed.
        store.createKey(m_key);
        qint32 now = 0;
        try {
            now = storedGeneration(store);
        } catch (const Exception &) {
            // A damaged generation is written over only when no generation is asked for.
            if (basedOn)
                throw;
        }
        // Example: basedOn 4 while the store is at 5 gives a Refusal naming both numbers, thrown
        // before the transaction is committed.
        if (basedOn && now != *basedOn)
            throw Refusal{QStringLiteral("the stored users changed since generation %1 (they are at generation %2 now)")
                              .arg(*basedOn)
                              .arg(now)};
        // Adding in unsigned keeps the step defined at the top: 5 becomes 6, and 2147483647 wraps
        // to -2147483648 instead of overflowing signed arithmetic.
        generation = qint32(quint32(now) + 1);
        if (!storeTemplateStream(store, m_inFile, m_fileSetting, stream, generation))
            throw Exception("the value \"UserTemplate\" cannot be written");
        // Only failures, lockedUntil and mustChange are changed; the other fields of the user's
        // stored logon state are written back as read.
        if (reset) {
            StoredLogonState state = readLogonState(store, m_key, reset->user);
            state.failures = 0;
            state.lockedUntil = 0;
            state.mustChange = reset->mustChange;
            writeLogonState(store, m_key, reset->user, state);
        }
        // Appended inside the same transaction, so the audit records commit together with the
        // template or not at all.
        LocalAuditTrail(store, m_key).append(records);
        transaction.commit();
    }
    // Runs after the transaction's scope has closed, that is after the commit that durable commits
    // made reach the disk.
    if (m_inFile)
        moveFileIntoPlace(stagedFileName(filePath()), filePath());
    return generation;
}

// The store is moved into the trail, so it stays open as long as the trail lives; unlike read,
// there is no check that the store exists.
std::unique_ptr<AuditTrail> LocalStoreMode::auditTrail()
{
    auto store = std::make_unique<UserStore>(m_storePath);
    requireOpen(*store);
    return std::make_unique<LocalAuditTrail>(std::move(store), m_key);
}

std::vector<Candidate> LocalStoreMode::recoveryCandidates()
{
    requireStore(m_storePath);
    UserStore store(m_storePath);
    requireOpen(store);
    Candidate value{u"value"_qs, QStringLiteral("the value \"UserTemplate\" under %1").arg(m_key), QString(), nullptr, {}};
    try {
        // A missing key or a missing value answers no candidates at all, and setDamageAside then
        // writes nothing.
        if (store.openKey(m_key) == UserStore::Presence::Absent)
            return {};
        const std::optional<QByteArray> bytes = store.readBinary(u"UserTemplate"_qs, std::numeric_limits<qint32>::max());
        if (!bytes)
            return {};
        value.bytes = *bytes;
        value.users = std::make_unique<TgkSecurityTemplate>();
        value.users->LoadFromStreamSecurity(std::string_view(bytes->constData(), size_t(bytes->size())));
        value.state = QStringLiteral("readable, %1 users").arg(value.users->rootCount());
    } catch (const Exception &e) {
        value.users.reset();
        value.state = QStringLiteral("unreadable: %1").arg(QString::fromUtf8(e.what()));
    }
    std::vector<Candidate> candidates;
    candidates.push_back(std::move(value));
    return candidates;
}

QStringList LocalStoreMode::setDamageAside(const QString &stamp)
{
    // The qualified call always runs this class's version, even where a subclass overrides
    // recoveryCandidates, so only the value's bytes are set aside here.
    std::vector<Candidate> candidates = LocalStoreMode::recoveryCandidates();
    if (candidates.empty())
        return {};
    // Example: store "/x/u.db" and stamp "s" give "/x/u.db.UserTemplate.damaged-s".
    const QString aside = QStringLiteral("%1.UserTemplate.damaged-%2").arg(m_storePath, stamp);
    writeNewPrivateFile(aside, candidates.front().bytes);
    return {aside};
}

} // namespace Admin
} // namespace Wardwright
