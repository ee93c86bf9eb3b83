#pragma once

// The security template the benchmarks give their users: root "User", 10 categories of
// 100 checkable leaves, IDs 1 to 1,000 in order. A user's copy of it makes 1,003 nodes,
// so 1,000 users make a user template of about a million nodes.

#include <Wardwright/gkSecurityTemplate.h>

#include <memory>
#include <string>

namespace Wardwright::Bench {

inline constexpr int Categories = 10;
inline constexpr int LeavesPerCategory = 100;

inline void fillSecurityTemplate(TgkSecurityTemplate &t)
{
    TTreeNode *root = t.AddChild(nullptr, "User");
    root->SetSecurityId(0);
    std::int32_t id = 0;
    for (int c = 0; c < Categories; ++c) {
        TTreeNode *category = t.AddChild(root, "Category " + std::to_string(c));
        category->SetCaption(category->Text());
        category->SetImageIndex(2);
        for (int l = 0; l < LeavesPerCategory; ++l) {
            TTreeNode *leaf = t.AddChild(category, "Action " + std::to_string(++id));
            leaf->SetSecurityId(id);
            leaf->SetCaption(leaf->Text());
            leaf->SetImageIndex(4);
        }
    }
}

// The security template every user copies, built once.
inline const TgkSecurityTemplate &securityTemplate()
{
    static const auto t = [] {
        auto t = std::make_unique<TgkSecurityTemplate>();
        fillSecurityTemplate(*t);
        return t;
    }();
    return *t;
}

inline std::string userName(int i)
{
    return "User " + std::to_string(i);
}

} // namespace Wardwright::Bench
