#pragma once

#include "localstoremode.h"

namespace Wardwright {
namespace Admin {

// The users in a users' file beside the per-user store, whose key records the file's
// size, digest and generation (the application's soSaveUsersInFile).
class UsersFileMode : public LocalStoreMode
{
public:
    UsersFileMode(const QString &storePath, const QString &key, const QString &fileSetting);

    QString name() const override;
    // The users' file and the staged file of an interrupted write.
    std::vector<Candidate> recoveryCandidates() override;
    // A copy of the users' file.
    QStringList setDamageAside(const QString &stamp) override;
};

} // namespace Admin
} // namespace Wardwright
