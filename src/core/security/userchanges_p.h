#pragma once

// What a user template says of one user, and what changed between two of them: read by
// the admin tool and turned into audit records by the component.

#include <Wardwright/audittrail.h>
#include <Wardwright/wardwright_core_export.h>

#include <QList>
#include <QString>

#include <vector>

namespace Wardwright {

class TTreeNode;
class TgkSecurityTemplate;

// One right leaf of a user.
struct UserRight
{
    qint32 id = 0;
    QString caption;
    bool granted = false;
};

// The right leaves of a user node, in the order of the tree.
WARDWRIGHT_CORE_EXPORT QList<UserRight> rightsOfUser(const TTreeNode *user);

// The group of a user node: "users", "power-users", "supervisors", "supervisor" (the
// built-in one), "none".
WARDWRIGHT_CORE_EXPORT QString groupOfUser(const TTreeNode *user);

// The records of what actor changed from before to after: users added and removed, groups
// changed, rights granted and revoked (by Security ID, with the caption then), passwords
// changed (by the user himself) or reset (by another). No password enters a record.
WARDWRIGHT_CORE_EXPORT std::vector<AuditRecord> changesBetween(const TgkSecurityTemplate &before,
                                                               const TgkSecurityTemplate &after,
                                                               const QString &applicationKey, const QString &actor);

} // namespace Wardwright
