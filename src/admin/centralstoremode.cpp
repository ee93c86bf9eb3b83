#include "centralstoremode.h"

#include "userschecks.h"

#include <Wardwright/centralstore.h>
#include <Wardwright/gkSecurityTemplate.h>

namespace Wardwright {
namespace Admin {

namespace {

std::unique_ptr<TgkSecurityTemplate> takeUsers(const std::string &stream)
{
    auto users = std::make_unique<TgkSecurityTemplate>();
    users->LoadFromStreamSecurity(stream);
    return users;
}

} // namespace

CentralStoreMode::CentralStoreMode(const QString &connection, const QString &key)
    : m_connection(connection)
    , m_key(key)
{
}

QString CentralStoreMode::name() const
{
    if (m_serverName.isEmpty())
        return QStringLiteral("the central store (key %1)").arg(m_key);
    return QStringLiteral("the central store %1 (key %2)").arg(m_serverName, m_key);
}

std::optional<StoredState> CentralStoreMode::read()
{
    CentralStore store(m_connection, m_key);
    m_serverName = store.serverName();
    const CentralStore::Snapshot snapshot = store.read();
    if (!snapshot.found)
        return std::nullopt;
    return StoredState{takeUsers(snapshot.stream), snapshot.generation};
}

QList<Check> CentralStoreMode::verify()
{
    QList<Check> checks;
    std::optional<CentralStore> store;
    try {
        store.emplace(m_connection, m_key);
    } catch (const Exception &e) {
        return {{u"server connects"_qs, false, QString::fromUtf8(e.what())}};
    }
    m_serverName = store->serverName();
    checks += {u"server connects"_qs, true,
               QStringLiteral("%1, tables of version %2").arg(m_serverName).arg(CentralStore::SchemaVersion)};
    const QString stored = u"stored users (rows, digests, generation, stream)"_qs;
    try {
        const CentralStore::Snapshot snapshot = store->read();
        if (!snapshot.found) {
            checks += {stored, true, u"nothing stored: the application starts as on a first start"_qs};
            return checks;
        }
        const std::unique_ptr<TgkSecurityTemplate> users = takeUsers(snapshot.stream);
        checks += {stored, true, QStringLiteral("%1 users, generation %2").arg(users->rootCount()).arg(snapshot.generation)};
        checks += checkUsers(*users);
    } catch (const std::exception &e) {
        checks += {stored, false, QString::fromUtf8(e.what())};
    }
    return checks;
}

qint32 CentralStoreMode::write(const QByteArray &stream, std::optional<qint32> basedOn,
                               const std::optional<PasswordReset> &reset)
{
    if (reset && reset->mustChange)
        throw Refusal{u"--must-change is kept per workstation, which a central store does not reach; the user "
                      "chooses his own password with Change Password after logging on with this one"_qs};
    CentralStore store(m_connection, m_key);
    m_serverName = store.serverName();
    CentralStore::Write write(store);
    // Read at the write's lock: nobody stores between this and the commit.
    const CentralStore::Snapshot now = store.read();
    if (basedOn && now.generation != *basedOn)
        throw Refusal{QStringLiteral("the stored users changed since generation %1 (they are at generation %2 now)")
                          .arg(*basedOn)
                          .arg(now.generation)};
    const qint32 generation = qint32(quint32(now.generation) + 1);
    store.store(stream.toStdString(), generation);
    write.commit();
    return generation;
}

std::vector<Candidate> CentralStoreMode::recoveryCandidates()
{
    return {};
}

QStringList CentralStoreMode::setDamageAside(const QString &)
{
    return {};
}

} // namespace Admin
} // namespace Wardwright
