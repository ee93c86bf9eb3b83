/*
 * Classifies nodes of a user-template tree: a top-level node is a user, a childless level-1 node
 * is that user's password, a node without a positive SecurityId is intermediate, and the rest are
 * checkable leaves. Two classifications share one walker and differ only in how the user node
 * decides the kind. One goes by the user record's predefined group. The other goes by whether the
 * user's text is the supervisor name. A third classification looks only at level and SecurityId
 * and has no password or supervisor kinds.
 */
#include <Wardwright/gkSecurityTemplate.h>

namespace Wardwright {

namespace {

const char *const SupervisorName = "Supervisor";

// A user template's node kinds are told apart by level, children and record; what
// differs between the two classifications is how a user node, and a checkable leaf by
// the user node above it, are told apart.
using TUserRule = TNodeType (*)(const TTreeNode *user);

// UserName and Password are written only for a user node or a password node; for every other kind
// they keep whatever the caller passed in.
TNodeType classifyUserTemplateNode(const TTreeNode *node, std::string &UserName,
                                   std::string &Password, TUserRule userType, TUserRule leafType)
{
    if (!node)
        return ntNone;
    if (node->Level() == 0) {
        UserName = node->Text();
        Password = node->Record().Caption.View();
        return userType(node);
    }
    if (node->Level() == 1 && !node->HasChildren()) { // the password node
        Password = node->Record().Caption.View();
        UserName = node->Parent()->Text();
        return ntPassword;
    }
    if (node->Record().SecurityId <= 0)
        return ntIntermediate;
    // A leaf takes its kind from the user node at the top of its branch, which is found through
    // the owning template.
    return leafType(node->Owner()->GetUserNodeForNode(node));
}

TNodeType userTypeByGroup(const TTreeNode *user)
{
    switch (user->Record().PredefinedGroup) {
    case pgUsers:
    case pgPowerUsers:
        return ntUserRegular;
    case pgSupervisors:
        return ntSupervisor;
    case pgSupervisor:
        return ntSupervisorUser;
    default:
        return ntNone;
    }
}

// The single-supervisor group pgSupervisor has no leaf kind here, so leaves under such a user come
// back as ntNone.
TNodeType leafTypeByGroup(const TTreeNode *user)
{
    switch (user->Record().PredefinedGroup) {
    case pgUsers:
        return ntUserLeave;
    case pgPowerUsers:
        return ntPowerUserLeave;
    case pgSupervisors:
        return ntSupervisorLeave;
    default:
        return ntNone;
    }
}

TNodeType userTypeByName(const TTreeNode *user)
{
    return user->Text() == SupervisorName ? ntSupervisor : ntUserRegular;
}

TNodeType leafTypeByName(const TTreeNode *user)
{
    return user->Text() == SupervisorName ? ntSupervisorLeave : ntUserLeave;
}

} // namespace

TNodeType TgkSecurityTemplate::GetNodeType(const TTreeNode *Node, std::string &UserName,
                                           std::string &Password) const
{
    return classifyUserTemplateNode(Node, UserName, Password, userTypeByGroup, leafTypeByGroup);
}

TNodeType TgkSecurityTemplate::GetSelectedNodeType(std::string &UserName, std::string &Password) const
{
    return GetNodeType(FSelected, UserName, Password);
}

TPredefinedGroup TgkSecurityTemplate::GetNodeTypePredefinedGroup(const TTreeNode *Node) const
{
    const TTreeNode *user = GetUserNodeForNode(Node);
    // When no user node is found, the result is pgNone.
    return user ? static_cast<TPredefinedGroup>(user->Record().PredefinedGroup) : pgNone;
}

// A childless level-1 node with a positive SecurityId counts as ntUserLeave here, not as a
// password node.
TNodeType TgkSecurityTemplate::GetNodeTypeSecurityTemplate(const TTreeNode *Node) const
{
    if (!Node)
        return ntNone;
    if (Node->Level() == 0)
        return ntUserRegular;
    if (Node->Record().SecurityId <= 0)
        return ntIntermediate;
    return ntUserLeave;
}

TNodeType TgkSecurityTemplate::GetNodeTypeVersionCompatibility(const TTreeNode *Node,
                                                               std::string &UserName,
                                                               std::string &Password) const
{
    return classifyUserTemplateNode(Node, UserName, Password, userTypeByName, leafTypeByName);
}

} // namespace Wardwright
