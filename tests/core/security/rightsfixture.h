#pragma once

// Users holding chosen rights, for the tests of the rights check and of secured actions.
// The security template is the model tests' (buildSecurityTemplate: New 1, Open 2, Copy 3,
// Exit 4), the store that of the logon tests (StoreEnvironment).

#include "securityfixtures.h"

#include <initializer_list>
#include <string>

namespace Fixtures {

// The IDs of buildSecurityTemplate's leaves.
enum TemplateId : std::int32_t { New = 1, Open, Copy, Exit };

// Marks the first leaf below user that carries id as granted or not, text and record.
inline void setRight(TgkSecurityTemplate &users, TTreeNode *user, std::int32_t id, bool granted)
{
    static const std::string yes = " (Yes)", no = " (No)";
    for (int i = user->AbsoluteIndex() + 1; i < users.Count() && users.Item(i)->Level() > 0; ++i) {
        TTreeNode *node = users.Item(i);
        if (node->HasChildren() || node->Record().SecurityId != id)
            continue;
        const std::string_view text = node->Text();
        const std::string &mark = text.ends_with(yes) ? yes : no;
        node->SetText(std::string(text.substr(0, text.size() - mark.size())) + (granted ? yes : no));
        node->SetGranted(granted);
        return;
    }
}

// Appends a user of the empty password who holds exactly the IDs granted.
inline TTreeNode *addUserHolding(TgkSecurity &security, const std::string &name,
                                 std::initializer_list<std::int32_t> granted)
{
    TgkSecurityTemplate &users = security.UserTemplate();
    TTreeNode *user = users.AddUserToUserTemplate(security.SecurityTemplate(), name, "", false, pgUsers);
    for (std::int32_t id : granted)
        setRight(users, user, id, true);
    return user;
}

} // namespace Fixtures
