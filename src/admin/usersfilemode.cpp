/*
 * Gives the admin tool the users held in a separate users' file beside the per-user store,
 * building on LocalStoreMode's paths and locks. recoveryCandidates reads the users' file and its
 * staged counterpart under the template file lock. Each file becomes a Candidate holding its raw
 * bytes, a parsed template when loading succeeds, and a state text. setDamageAside copies the
 * current file's bytes to a name carrying the given stamp.
 */
#include "usersfilemode.h"

#include <Wardwright/exception.h>
#include <Wardwright/gkSecurityTemplate.h>
#include <Wardwright/privatefile_p.h>
#include <Wardwright/storedusers_p.h>
#include <Wardwright/userstore.h>

#include <limits>

namespace Wardwright {
namespace Admin {

namespace {

Candidate readCandidate(const QString &name, const QString &fileName)
{
    // The Candidate starts with no users and empty bytes; every path below sets the state text,
    // either unreadable with a reason or readable with a user count.
    Candidate candidate{name, fileName, QString(), nullptr, {}};
    QString error;
    // The file is read whole, up to qint32's maximum in bytes, and error receives the reason on
    // failure.
    const std::optional<QByteArray> bytes = readRegularFile(fileName, std::numeric_limits<qint32>::max(), &error);
    if (!bytes) {
        candidate.state = QStringLiteral("unreadable: %1").arg(error);
        return candidate;
    }
    // The bytes are kept even if parsing fails, so a damaged file can still be copied aside.
    candidate.bytes = *bytes;
    try {
        candidate.users = std::make_unique<TgkSecurityTemplate>();
        candidate.users->LoadFromStreamSecurity(std::string_view(bytes->constData(), size_t(bytes->size())));
        candidate.state = QStringLiteral("readable, %1 users").arg(candidate.users->rootCount());
    } catch (const Exception &e) {
        // A partly loaded template is dropped, so users is non-null only for a file that loaded
        // completely.
        candidate.users.reset();
        candidate.state = QStringLiteral("unreadable: %1").arg(QString::fromUtf8(e.what()));
    }
    return candidate;
}

} // namespace

UsersFileMode::UsersFileMode(const QString &storePath, const QString &key, const QString &fileSetting)
    : LocalStoreMode(storePath, key, fileSetting)
{
}

QString UsersFileMode::name() const
{
    return QStringLiteral("the users' file %1 of the user store %2 (key %3)")
        .arg(filePath(), storePath(), key());
}

std::vector<Candidate> UsersFileMode::recoveryCandidates()
{
    // The lock object lives until the return, covering both reads.
    const auto fileLock = lockTemplateFile(true, filePath());
    std::vector<Candidate> candidates;
    candidates.push_back(readCandidate(u"file"_qs, filePath()));
    candidates.push_back(readCandidate(u"staged"_qs, stagedFileName(filePath())));
    return candidates;
}

QStringList UsersFileMode::setDamageAside(const QString &stamp)
{
    const Candidate file = readCandidate(u"file"_qs, filePath());
    // A missing, unreadable or empty file gives no copy and an empty list.
    if (file.bytes.isEmpty())
        return {};
    const QString aside = QStringLiteral("%1.damaged-%2").arg(filePath(), stamp);
    writeNewPrivateFile(aside, file.bytes);
    return {aside};
}

} // namespace Admin
} // namespace Wardwright
