/*
 * Gives the admin tool the users of one application key held in a central store, opening a fresh
 * CentralStore from the connection string and key for each operation and remembering the server's
 * name for name(). read and verify report the stored users with their generation, or nothing when
 * none are stored. write parses the new stream, then under the store's lock either checks the
 * generation it was based on or replaces everything, and appends the audit records before the
 * single commit. Recovery offers only the local last copy of the rows, and the damaged rows are
 * kept aside as JSON beside the user store.
 */
#include "centralstoremode.h"

#include "userschecks.h"

#include <Wardwright/centralaudittrail.h>
#include <Wardwright/centralcopy.h>
#include <Wardwright/centralstore.h>
#include <Wardwright/exception.h>
#include <Wardwright/privatefile_p.h>
#include <Wardwright/userstore.h>
#include <Wardwright/gkSecurityTemplate.h>

namespace Wardwright {
namespace Admin {

CentralStoreMode::CentralStoreMode(const QString &connection, const QString &key)
    : m_connection(connection)
    , m_key(key)
{
}

QString CentralStoreMode::name() const
{
    // Until a call has connected, the server is unknown and only the key is shown.
    if (m_serverName.isEmpty())
        return QStringLiteral("the central store (key %1)").arg(m_key);
    return QStringLiteral("the central store %1 (key %2)").arg(m_serverName, m_key);
}

std::optional<StoredState> CentralStoreMode::read()
{
    CentralStore store(m_connection, m_key);
    // Each connection refreshes the server name, so later messages from name() can state which
    // server was used.
    m_serverName = store.serverName();
    auto users = std::make_unique<TgkSecurityTemplate>();
    const CentralStore::Read read = store.read(*users, std::nullopt, std::nullopt);
    // Nothing stored is not an error here; requireUsers in the commands turns it into a refusal.
    if (!read.found)
        return std::nullopt;
    return StoredState{std::move(users), read.generation};
}

QList<Check> CentralStoreMode::verify()
{
    QList<Check> checks;
    // Held in an optional so that a failing constructor can be caught and reported as a failed
    // check instead of leaving verify by an exception.
    std::optional<CentralStore> store;
    try {
        store.emplace(m_connection, m_key);
    } catch (const Exception &e) {
        // Without a connection no further check can run, so this single failed check is the whole
        // result.
        return {{u"server connects"_qs, false, QString::fromUtf8(e.what())}};
    }
    m_serverName = store->serverName();
    checks += {u"server connects"_qs, true,
               QStringLiteral("%1, tables of version %2").arg(m_serverName).arg(CentralStore::SchemaVersion)};
    const QString stored = u"stored users (rows, digests, generation, stream)"_qs;
    // Any failure while reading fails only this check; the audit trail is still checked afterwards
    // on the same store.
    try {
        TgkSecurityTemplate users;
        const CentralStore::Read read = store->read(users, std::nullopt, std::nullopt);
        if (read.found) {
            checks += {stored, true, QStringLiteral("%1 users, generation %2").arg(users.rootCount()).arg(read.generation)};
            checks += checkUsers(users);
        } else {
            // An empty store passes, because the application then behaves as on a first start.
            checks += {stored, true, u"nothing stored: the application starts as on a first start"_qs};
        }
    } catch (const std::exception &e) {
        checks += {stored, false, QString::fromUtf8(e.what())};
    }
    checks += checkAuditTrail(CentralAuditTrail(*store));
    return checks;
}

qint32 CentralStoreMode::write(const QByteArray &stream, std::optional<qint32> basedOn,
                               std::vector<AuditRecord> records, const std::optional<PasswordReset> &reset)
{
    // Refused before the stream is parsed or a connection is opened, so nothing is written.
    if (reset && reset->mustChange)
        throw Refusal{u"--must-change is kept per workstation, which a central store does not reach; the user "
                      "chooses his own password with Change Password after logging on with this one"_qs};
    TgkSecurityTemplate users;
    // Parsing comes first, so a malformed stream throws before the server is touched.
    users.LoadFromStreamSecurity(std::string_view(stream.constData(), size_t(stream.size())));
    CentralStore store(m_connection, m_key);
    m_serverName = store.serverName();
    CentralStore::Write write(store);
    // Taken after the Write object exists; every read and store below happens under this lock.
    store.lock();
    qint32 generation = 0;
    if (basedOn) {
        // Read at the write's lock: nobody stores between this and the commit.
        TgkSecurityTemplate stored;
        const qint32 now = store.read(stored, std::nullopt, std::nullopt).generation;
        // For example, users exported at generation 41 are refused if the store now holds 42.
        if (now != *basedOn)
            throw Refusal{QStringLiteral("the stored users changed since generation %1 (they are at generation %2 now)")
                              .arg(*basedOn)
                              .arg(now)};
        // The increment goes through unsigned arithmetic to avoid signed overflow: 41 becomes 42,
        // and the largest qint32 wraps to the lowest.
        generation = qint32(quint32(now) + 1);
        store.store(users, std::nullopt, generation);
    } else {
        // Whatever is stored, damaged rows included, is replaced.
        generation = store.replace(users);
    }
    // The audit records go through the same store as the users, before the commit.
    CentralAuditTrail(store).append(records);
    // An exception anywhere above skips this commit, and the generation is returned only after it.
    write.commit();
    return generation;
}

std::unique_ptr<AuditTrail> CentralStoreMode::auditTrail()
{
    // The returned trail takes ownership of this connection, so the connection lasts as long as
    // the trail.
    auto store = std::make_unique<CentralStore>(m_connection, m_key);
    m_serverName = store->serverName();
    return std::make_unique<CentralAuditTrail>(std::move(store));
}

std::vector<Candidate> CentralStoreMode::recoveryCandidates()
{
    // The copy of the rows that applications with soLogonFromLastCopy keep in this OS
    // account's folder.
    const CentralCopy copy(m_key);
    // Starts with no state text and an empty template that the read below fills.
    Candidate candidate{u"last-copy"_qs, copy.folder(), QString(), std::make_unique<TgkSecurityTemplate>(), {}};
    try {
        const std::optional<qint32> generation = copy.read(*candidate.users);
        // When there is no copy, no candidates are returned at all, not even an unreadable one.
        if (!generation)
            return {};
        candidate.state = QStringLiteral("readable, %1 users of generation %2").arg(candidate.users->rootCount()).arg(*generation);
    } catch (const Exception &e) {
        // A null users pointer marks the copy as unreadable; recoverUsers never picks such a
        // candidate.
        candidate.users.reset();
        candidate.state = QStringLiteral("unreadable: %1").arg(QString::fromUtf8(e.what()));
    }
    std::vector<Candidate> candidates;
    candidates.push_back(std::move(candidate));
    return candidates;
}

QStringList CentralStoreMode::setDamageAside(const QString &stamp)
{
    CentralStore store(m_connection, m_key);
    // Named after the caller's time stamp and placed in the user store's folder, not on the
    // server.
    const QString aside = UserStore::filePath(QStringLiteral("central-store-rows.damaged-%1.json").arg(stamp));
    writeNewPrivateFile(aside, store.rowsAsStored().toJson());
    return {aside};
}

} // namespace Admin
} // namespace Wardwright
