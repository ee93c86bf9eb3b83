#include "gkSecurityTemplate.h"

namespace Wardwright {

namespace {

// Node kinds are told apart by level, children and record; a user's own node is
// classified by its group.
TNodeType userNodeType(std::uint16_t group)
{
    switch (group) {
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

TNodeType leafType(std::uint16_t group)
{
    switch (group) {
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

bool isPasswordNode(const TTreeNode *node)
{
    return node->Level() == 1 && !node->HasChildren();
}

// Rule shared by both user-template classifications: the password node gives its
// caption and the user name above it.
TNodeType passwordNode(const TTreeNode *node, std::string &UserName, std::string &Password)
{
    Password = node->Record().Caption.View();
    UserName = node->Parent()->Text();
    return ntPassword;
}

const char *const SupervisorName = "Supervisor";

} // namespace

TNodeType TgkSecurityTemplate::GetNodeType(const TTreeNode *Node, std::string &UserName,
                                           std::string &Password) const
{
    if (!Node)
        return ntNone;
    if (Node->Level() == 0) {
        UserName = Node->Text();
        Password = Node->Record().Caption.View();
        return userNodeType(Node->Record().PredefinedGroup);
    }
    if (isPasswordNode(Node))
        return passwordNode(Node, UserName, Password);
    if (Node->Record().SecurityId <= 0)
        return ntIntermediate;
    return leafType(GetNodeTypePredefinedGroup(Node));
}

TNodeType TgkSecurityTemplate::GetSelectedNodeType(std::string &UserName, std::string &Password) const
{
    return GetNodeType(FSelected, UserName, Password);
}

TPredefinedGroup TgkSecurityTemplate::GetNodeTypePredefinedGroup(const TTreeNode *Node) const
{
    const TTreeNode *user = GetUserNodeForNode(Node);
    return user ? static_cast<TPredefinedGroup>(user->Record().PredefinedGroup) : pgNone;
}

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
    if (!Node)
        return ntNone;
    if (Node->Level() == 0) {
        UserName = Node->Text();
        Password = Node->Record().Caption.View();
        return Node->Text() == SupervisorName ? ntSupervisor : ntUserRegular;
    }
    if (isPasswordNode(Node))
        return passwordNode(Node, UserName, Password);
    if (Node->Record().SecurityId <= 0)
        return ntIntermediate;
    return GetUserNodeForNode(Node)->Text() == SupervisorName
        ? ntSupervisorLeave
        : ntUserLeave;
}

} // namespace Wardwright
