/*
 * Reads the rights and groups stored in the user nodes of a security template, and turns the
 * differences between two templates into audit records. rightsOfUser takes the user's second child
 * and hands it to collectRights, which recurses through branches and keeps each leaf with a
 * positive SecurityId, taking "granted" from the text's suffix. changesBetween matches users by
 * node text across before and after and records additions, group changes, password changes or
 * resets, and per-ID right flips. A second pass over before then records removals. Passwords are
 * compared but never written into a record.
 */
#include <Wardwright/userchanges_p.h>

#include <Wardwright/gkSecurityTemplate.h>

#include <map>

namespace Wardwright {

namespace {

// A leaf whose text ends with this suffix counts as granted; any other leaf counts as not granted.
const std::string_view GrantedMark = " (Yes)";

void collectRights(const TTreeNode *node, QList<UserRight> &rights)
{
    for (const TTreeNode *child = node->getFirstChild(); child; child = node->GetNextChild(child)) {
        // Branches only group leaves and their own records are never read, so every right comes
        // from a leaf.
        if (child->HasChildren()) {
            collectRights(child, rights);
            continue;
        }
        const TSecurityNodeData &record = child->Record();
        // Leaves with a SecurityId of zero or below are skipped and never become rights.
        if (record.SecurityId <= 0)
            continue;
        const std::string_view caption = record.Caption.View();
        rights.append({record.SecurityId, QString::fromUtf8(caption.data(), qsizetype(caption.size())),
                       child->Text().ends_with(GrantedMark)});
    }
}

QString textOf(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// Each Security ID once, as its first leaf holds it (the leaves of one ID are kept in step).
std::map<qint32, UserRight> rightsById(const TTreeNode *user)
{
    std::map<qint32, UserRight> rights;
    // A null user, such as one absent from before, gives an empty map. emplace keeps the first
    // leaf of an ID and ignores any later duplicate.
    if (user)
        for (const UserRight &right : rightsOfUser(user))
            rights.emplace(right.id, right);
    return rights;
}

} // namespace

QList<UserRight> rightsOfUser(const TTreeNode *user)
{
    QList<UserRight> rights;
    // The rights subtree is child index 1, so a user node with fewer than two children has no
    // rights.
    if (user->Count() >= 2)
        collectRights(user->Item(1), rights);
    return rights;
}

QString groupOfUser(const TTreeNode *user)
{
    // Any group value other than these four maps to "none".
    switch (user->Record().PredefinedGroup) {
    case pgUsers:
        return u"users"_qs;
    case pgPowerUsers:
        return u"power-users"_qs;
    case pgSupervisors:
        return u"supervisors"_qs;
    case pgSupervisor:
        return u"supervisor"_qs;
    default:
        return u"none"_qs;
    }
}

std::vector<AuditRecord> changesBetween(const TgkSecurityTemplate &before, const TgkSecurityTemplate &after,
                                        const QString &applicationKey, const QString &actor)
{
    std::vector<AuditRecord> changes;
    const auto record = [&](const QString &kind, const QString &target, const QString &detail) {
        changes.push_back(AuditRecord::make(applicationKey, actor, kind, target, detail));
    };
    for (int i = 0; i < after.rootCount(); ++i) {
        const TTreeNode *user = after.rootAt(i);
        const QString name = textOf(user->Text());
        // Users are matched by their node text, so a renamed user shows as one removal and one
        // addition.
        const TTreeNode *was = before.GetUserNodeByUserName(std::string(user->Text()));
        if (!was)
            record(AuditKind::UserAdded, name, QStringLiteral("group %1").arg(groupOfUser(user)));
        else if (was->Record().PredefinedGroup != user->Record().PredefinedGroup)
            record(AuditKind::GroupChanged, name,
                   QStringLiteral("from %1 to %2").arg(groupOfUser(was), groupOfUser(user)));
        // Only users present in both templates are compared. The record is PasswordChanged when
        // the actor is that user and PasswordReset otherwise, and its detail is empty.
        if (was && before.GetPasswordFromUserTreeNode(was) != after.GetPasswordFromUserTreeNode(user))
            record(name == actor ? AuditKind::PasswordChanged : AuditKind::PasswordReset, name, QString());
        const std::map<qint32, UserRight> earlier = rightsById(was);
        // Only IDs present in after are compared, so an ID found only in before emits nothing.
        for (const auto &[id, right] : rightsById(user)) {
            const auto held = earlier.find(id);
            // An ID missing from before counts as not granted. For example, ID 30 granted in after
            // and absent before gives RightGranted with detail "30 <caption>".
            const bool grantedBefore = held != earlier.end() && held->second.granted;
            if (right.granted != grantedBefore)
                record(right.granted ? AuditKind::RightGranted : AuditKind::RightRevoked, name,
                       QStringLiteral("%1 %2").arg(id).arg(right.caption));
        }
    }
    // This runs after the first loop, so removals always come last in the returned list.
    for (int i = 0; i < before.rootCount(); ++i) {
        const TTreeNode *user = before.rootAt(i);
        if (!after.GetUserNodeByUserName(std::string(user->Text())))
            record(AuditKind::UserRemoved, textOf(user->Text()), QString());
    }
    return changes;
}

} // namespace Wardwright
