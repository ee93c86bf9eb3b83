/*
 * Manages the users of a security template. Each user added here is a top-level node with a
 * password node and a Rights node, and the Rights subtree copies the categories and items of a
 * source template. Every copied item's text ends in a granted or revoked mark. Two caches on d
 * speed up lookups. The first maps each user name to the first root that bears it; it is built on
 * the first lookup and kept in step by IndexUser and UnindexUser. The second holds per-node maps
 * of leaves by security ID; LeavesBelow builds them and DropLeavesAbove drops them whenever leaves
 * are added or a leaf's ID changes. Rights are read from the marks on leaf texts and written by
 * rewriting those marks together with the Granted field, while security IDs are made and checked
 * by scanning every node through the pre-order index.
 */
#include <Wardwright/gkSecurityTemplate_p.h>

#include <Wardwright/exception.h>
#include <Wardwright/nodetext_p.h>
#include <Wardwright/unicodetext_p.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <unordered_set>
#include <vector>

namespace Wardwright {

namespace {

// Appended to the text of every copied node with a nonzero SecurityId. CheckIdForUserNode reads a
// right back from this suffix alone, and SetRightOfUserNode swaps one mark for the other.
constexpr std::string_view GrantedMark = " (Yes)";
constexpr std::string_view RevokedMark = " (No)";

static_assert(TgkSecurityTemplate::MaxUserNameLength == 256, "InvalidUserName names the limit");

} // namespace

// The length limit counts bytes and is checked before decoding, so a 256-byte name of multibyte
// characters passes and a 257-byte one fails whatever its character count. Bytes that do not
// decode as UTF-8 are rejected.
bool TgkSecurityTemplate::IsValidUserName(std::string_view UserName)
{
    if (UserName.empty() || UserName.size() > MaxUserNameLength)
        return false;
    const auto codePoints = DecodeUtf8(UserName);
    // A name made only of blanks has a blank at its ends.
    return codePoints && std::none_of(codePoints->begin(), codePoints->end(), IsInvisibleCodePoint)
           && !IsBlankCodePoint(codePoints->front()) && !IsBlankCodePoint(codePoints->back());
}

// Builds the user as three nodes: the root named UserName, child 0 whose caption holds the
// password bytes (GetPasswordFromUserTreeNode reads them back) and child 1, Rights, which
// AddMissingItems expects at that index. Rights gets the children of the source template's first
// item, each granted or revoked by Allowed. With an empty source Rights stays empty and only the
// structure change is signalled, which BuildASecurityUser otherwise signals itself.
TTreeNode *TgkSecurityTemplate::AddUserToUserTemplate(const TgkSecurityTemplate &SecurityTemplate,
                                                      std::string_view UserName,
                                                      std::string_view Password, bool Allowed,
                                                      TPredefinedGroup Group)
{
    if (!IsValidUserName(UserName))
        throw Exception(InvalidUserName);
    TTreeNode *user = NewNode(FRoot, UserName);
    user->WritableData().PredefinedGroup = Group;
    user->FImageIndex = user->FSelectedIndex = 0;

    TTreeNode *password = NewNode(user, "Password(********)");
    password->WritableData().SetCaptionBytes(Password);
    password->FImageIndex = password->FSelectedIndex = 3;

    TTreeNode *rights = NewNode(user, "Rights");
    // Gives Rights an all-zero record, so it has data but SecurityId 0.
    rights->WritableData();
    rights->FImageIndex = rights->FSelectedIndex = 1;

    if (SecurityTemplate.Count() > 0)
        BuildASecurityUser(rights, SecurityTemplate.Item(0), Allowed);
    else
        Changed(TTemplateChange::Structure, nullptr);
    return user;
}

// Copies the descendants of SourceNode, not SourceNode itself, under ParentNode, or under the top
// level when ParentNode is null. The source may belong to another template, so its own ChildAt is
// used for reading.
void TgkSecurityTemplate::BuildASecurityUser(TTreeNode *ParentNode, const TTreeNode *SourceNode,
                                             bool Allowed)
{
    CheckOwn(ParentNode);
    if (!SourceNode)
        return;

    // Take the source subtree in pre-order first, each node with the position of its
    // parent's entry (-1 for the children of SourceNode), so that copying into the
    // source's own subtree never reads what it has just added.
    struct Entry
    {
        const TTreeNode *source;
        std::ptrdiff_t parent;
    };
    std::vector<Entry> entries;
    std::vector<Entry> pending;
    const TgkSecurityTemplate &source = *SourceNode->Owner();
    // Children are pushed last to first so that the first is popped first. Example: A with child
    // a1, then B, gives entries A(-1), a1(0), B(-1).
    for (std::uint32_t i = SourceNode->FCount; i-- > 0;)
        pending.push_back({source.ChildAt(SourceNode, i), -1});
    while (!pending.empty()) {
        const Entry entry = pending.back();
        pending.pop_back();
        const auto position = static_cast<std::ptrdiff_t>(entries.size());
        entries.push_back(entry);
        for (std::uint32_t i = entry.source->FCount; i-- > 0;)
            pending.push_back({source.ChildAt(entry.source, i), position});
    }

    TTreeNode *const parent = ParentNode ? ParentNode : FRoot;
    std::vector<TTreeNode *> copies;
    copies.reserve(entries.size());
    std::string text;
    for (const Entry &entry : entries) {
        const TSecurityNodeData &record = entry.source->Record();
        text = record.Caption.View();
        if (record.SecurityId != 0)
            text += Allowed ? GrantedMark : RevokedMark;
        if (!IsReadableNodeText(text))
            text = ReadableNodeText(text);
        // copies[k] is the copy of entries[k]; it exists before any of its children are made,
        // because pre-order puts a parent ahead of them.
        TTreeNode *copy = NewNode(entry.parent < 0 ? parent : copies[static_cast<std::size_t>(entry.parent)], text);
        copy->Attach(record);
        copy->RecordSlot()->Granted = Allowed ? 1 : 0;
        copy->FImageIndex = entry.source->FImageIndex;
        copy->FSelectedIndex = entry.source->FSelectedIndex;
        copies.push_back(copy);
    }
    // The cached leaf maps of parent and its ancestors do not cover the new leaves.
    DropLeavesAbove(parent);
    Changed(TTemplateChange::Structure, nullptr);
}

// Adds to the user's Rights node every item under the source template's first item whose ID he
// holds on no leaf, making any missing category on the way. Each added ID is returned once, in the
// order first met. Nothing happens for an empty source or a user with fewer than two children, and
// the structure change is signalled only when something was added.
std::vector<std::int32_t> TgkSecurityTemplate::AddMissingItems(const TgkSecurityTemplate &SecurityTemplate,
                                                              TTreeNode *UserNode, bool Allowed)
{
    CheckOwn(UserNode);
    std::vector<std::int32_t> added;
    if (SecurityTemplate.Count() == 0 || UserNode->FCount < 2)
        return added;
    // What he held before: a new ID on several leaves is added on each of them.
    const TgkSecurityTemplatePrivate::TLeafMap held = d->LeavesBelow(*this, UserNode);
    std::unordered_set<std::int32_t> addedIds;
    std::string text;

    // Texts as the users' copies take them (BuildASecurityUser).
    const auto copyOf = [&](TTreeNode *parent, const TTreeNode *source, std::string_view text) {
        TTreeNode *copy = NewNode(parent, ReadableNodeText(text));
        copy->Attach(source->Record());
        copy->RecordSlot()->Granted = Allowed ? 1 : 0;
        copy->FImageIndex = source->FImageIndex;
        copy->FSelectedIndex = source->FSelectedIndex;
        return copy;
    };
    // Walks source's children beside copy, his node for source; copy is null while he has
    // none, and made by make once something goes below it.
    const std::function<void(const TTreeNode *, TTreeNode *, const std::function<TTreeNode *()> &)> walk =
        [&](const TTreeNode *source, TTreeNode *copy, const std::function<TTreeNode *()> &make) {
            const TgkSecurityTemplate &from = SecurityTemplate;
            for (std::uint32_t i = 0; i < source->FCount; ++i) {
                const TTreeNode *child = from.ChildAt(source, i);
                const TSecurityNodeData &record = child->Record();
                const std::string_view caption = record.Caption.View();
                // A node with a nonzero ID is an item: it is copied alone and its children are not
                // walked.
                if (record.SecurityId != 0) {
                    // held is taken before the walk, so an ID that the user lacks and that sits on
                    // several source leaves is copied at each of them, while addedIds reports it
                    // once.
                    if (held.contains(record.SecurityId))
                        continue;
                    if (!copy)
                        copy = make();
                    text = caption;
                    text += Allowed ? GrantedMark : RevokedMark;
                    copyOf(copy, child, text);
                    if (addedIds.insert(record.SecurityId).second)
                        added.push_back(record.SecurityId);
                    continue;
                }
                // A category (ID 0) is matched among the user's nodes by its readable text, and
                // the first match is reused.
                TTreeNode *category = nullptr;
                for (std::uint32_t j = 0; copy && !category && j < copy->FCount; ++j) {
                    TTreeNode *candidate = ChildAt(copy, j);
                    if (candidate->Record().SecurityId == 0 && TextOf(candidate) == ReadableNodeText(caption))
                        category = candidate;
                }
                // Without a match, the category copy is made only when the recursion adds
                // something below it, so a source category whose items the user all holds leaves
                // no empty copy behind.
                walk(child, category, [&] {
                    if (!copy)
                        copy = make();
                    return category = copyOf(copy, child, caption);
                });
            }
        };
    // Child 1 is the Rights node as AddUserToUserTemplate lays it out. Since it exists, the empty
    // make at the top level is never called.
    walk(SecurityTemplate.Item(0), ChildAt(UserNode, 1), {});
    if (!added.empty()) {
        // Categories anywhere in the user's subtree may have gained leaves, so the maps of the
        // user, his ancestors and every node below him are dropped.
        DropLeavesAbove(UserNode, true);
        Changed(TTemplateChange::Structure, nullptr);
    }
    return added;
}

// The name map is built on the first lookup from the top-level nodes in order; each name counts
// its bearers and keeps the first. Later changes go through IndexUser and UnindexUser. Returns
// null when no top-level node bears the name.
TTreeNode *TgkSecurityTemplate::GetUserNodeByUserName(std::string_view UserName) const
{
    if (!d->FUsers) {
        d->FUsers.emplace();
        d->FUsers->reserve(FRoot->FCount);
        for (std::uint32_t i = 0; i < FRoot->FCount; ++i) {
            TTreeNode *root = ChildAt(FRoot, i);
            // The first of equal names wins.
            ++d->FUsers->try_emplace(std::string(TextOf(root)), TgkSecurityTemplatePrivate::TUserEntry{root, 0})
                  .first->second.bearers;
        }
    }
    const auto found = d->FUsers->find(UserName);
    return found == d->FUsers->end() ? nullptr : found->second.first;
}

// Does nothing while the map is unbuilt, since the next lookup builds it whole. A root with a
// lower sibling index than the current first bearer's becomes the first, so the entry always keeps
// the earliest bearer.
void TgkSecurityTemplate::IndexUser(TTreeNode *root) const
{
    if (!d->FUsers)
        return;
    const auto [entry, added]
        = d->FUsers->try_emplace(std::string(TextOf(root)), TgkSecurityTemplatePrivate::TUserEntry{root, 0});
    ++entry->second.bearers;
    if (!added && entry->second.first->FIndex > root->FIndex)
        entry->second.first = root;
}

// Name is the text the root bore when indexed; it is passed separately because SetText calls this
// after the new text is stored. The entry goes when its last bearer goes. If the root was the
// first bearer, a scan in sibling order finds the next one.
void TgkSecurityTemplate::UnindexUser(const TTreeNode *root, std::string_view Name) const
{
    if (!d->FUsers)
        return;
    const auto entry = d->FUsers->find(Name);
    if (entry == d->FUsers->end())
        return;
    if (--entry->second.bearers == 0) {
        d->FUsers->erase(entry);
        return;
    }
    if (entry->second.first != root)
        return;
    for (std::uint32_t i = 0; i < FRoot->FCount; ++i) {
        TTreeNode *other = ChildAt(FRoot, i);
        if (other != root && TextOf(other) == Name) {
            entry->second.first = other;
            return;
        }
    }
}

// Erases the cached maps of node and of each ancestor below FRoot, and with withSubtree also those
// of every descendant. Example: for node at level 1, an entry at level 3 climbs twice to level 1
// and is erased if it reaches node.
void TgkSecurityTemplate::DropLeavesAbove(const TTreeNode *node, bool withSubtree) const
{
    if (d->FLeaves.empty())
        return;
    for (const TTreeNode *n = node; n && n != FRoot; n = ParentOf(n))
        d->FLeaves.erase(n);
    if (withSubtree) {
        std::erase_if(d->FLeaves, [this, node](const auto &entry) {
            const TTreeNode *n = entry.first;
            while (n->FLevel > node->FLevel)
                n = ParentOf(n);
            return n == node;
        });
    }
}

// The name map is rebuilt on the next lookup, and leaf maps on demand.
void TgkSecurityTemplate::DropCaches() const
{
    d->FUsers.reset();
    d->FLeaves.clear();
}

// Climbs to the level-0 ancestor, the user's root; null stays null.
TTreeNode *TgkSecurityTemplate::GetUserNodeForNode(const TTreeNode *Node) const
{
    while (Node && Node->FLevel > 0)
        Node = ParentOf(Node);
    return const_cast<TTreeNode *>(Node);
}

TTreeNode *TgkSecurityTemplate::GetUserNodeForSelected() const
{
    return GetUserNodeForNode(FSelected);
}

// Reads child 0's caption, where AddUserToUserTemplate stores the password bytes. Item throws for
// a node without children.
std::string TgkSecurityTemplate::GetPasswordFromUserTreeNode(const TTreeNode *UserNode) const
{
    if (!UserNode)
        return {};
    return std::string(UserNode->Item(0)->Record().Caption.View());
}

// Empty for an unknown name, since GetUserNodeByUserName then returns null.
std::string TgkSecurityTemplate::GetUserPassword(std::string_view UserName) const
{
    return GetPasswordFromUserTreeNode(GetUserNodeByUserName(UserName));
}

// Maps every leaf that has a record to its SecurityId, including ID 0, and skips leaves without
// one. The returned reference points into FLeaves, whose entries do not move on insertion, and
// stays valid until DropLeavesAbove or DropCaches erases it.
const TgkSecurityTemplatePrivate::TLeafMap &TgkSecurityTemplatePrivate::LeavesBelow(const TgkSecurityTemplate &t,
                                                                                 const TTreeNode *node)
{
    // The cache holds only nodes of this template (a removal or replacement drops theirs),
    // so only a node it does not know needs its owner checked.
    const auto cached = FLeaves.find(node);
    if (cached != FLeaves.end())
        return cached->second;
    t.CheckOwn(node);

    // Pre-order meets the leaves in the order of the depth-first search, so the first
    // leaf entered for an ID is the one the search would find.
    TLeafMap leaves;
    std::vector<const TTreeNode *> pending{node};
    while (!pending.empty()) {
        const TTreeNode *n = pending.back();
        pending.pop_back();
        if (n->FCount == 0) {
            if (n->FHasData) {
                // A later leaf with the same ID keeps the first entry and only sets Several.
                const auto [entry, first] = leaves.try_emplace(n->RecordSlot()->SecurityId, TLeafEntry{n, false});
                entry->second.Several = entry->second.Several || !first;
            }
            continue;
        }
        for (std::uint32_t i = n->FCount; i-- > 0;)
            pending.push_back(t.ChildAt(n, i));
    }
    return FLeaves.emplace(node, std::move(leaves)).first->second;
}

// The right is read from the mark on the first leaf's text, not from its Granted field. An absent
// ID or a null node gives false.
bool TgkSecurityTemplate::CheckIdForUserNode(const TTreeNode *UserNode, std::int32_t Id) const
{
    if (!UserNode)
        return false;
    const TgkSecurityTemplatePrivate::TLeafMap &leaves = d->LeavesBelow(*this, UserNode);
    const auto leaf = leaves.find(Id);
    return leaf != leaves.end() && TextOf(leaf->second.First).ends_with(GrantedMark);
}

// Returns false for a null node or an ID on no leaf below it. Otherwise it sets the mark and the
// Granted field on every leaf that carries the ID.
bool TgkSecurityTemplate::SetRightOfUserNode(TTreeNode *UserNode, std::int32_t Id, bool Granted)
{
    if (!UserNode)
        return false;
    const TgkSecurityTemplatePrivate::TLeafMap &leaves = d->LeavesBelow(*this, UserNode);
    const auto found = leaves.find(Id);
    if (found == leaves.end())
        return false;
    // The leaves are this template's own nodes; the cache only keeps them const. Only an
    // ID on several leaves costs a walk of the user's subtree.
    std::vector<TTreeNode *> marked;
    if (!found->second.Several) {
        marked.push_back(const_cast<TTreeNode *>(found->second.First));
    } else {
        std::vector<TTreeNode *> pending{UserNode};
        while (!pending.empty()) {
            TTreeNode *n = pending.back();
            pending.pop_back();
            if (n->FCount == 0 && n->FHasData && n->RecordSlot()->SecurityId == Id)
                marked.push_back(n);
            for (std::uint32_t i = n->FCount; i-- > 0;)
                pending.push_back(ChildAt(n, i));
        }
    }
    for (TTreeNode *leaf : marked) {
        // text views the leaf's stored text, and std::string copies it before SetText stores the
        // new one.
        std::string_view text = TextOf(leaf);
        // A text with neither mark just gets the new one appended.
        if (text.ends_with(GrantedMark))
            text.remove_suffix(GrantedMark.size());
        else if (text.ends_with(RevokedMark))
            text.remove_suffix(RevokedMark.size());
        leaf->SetText(std::string(text).append(Granted ? GrantedMark : RevokedMark));
        // These leaves already have records, so SetGranted does not drop the leaf caches.
        leaf->SetGranted(Granted);
    }
    return true;
}

void TgkSecurityTemplate::DeleteNode(TTreeNode *Node)
{
    if (!Node)
        return;
    CheckOwn(Node);
    RemoveNode(Node);
}

void TgkSecurityTemplate::ClearTemplate()
{
    Clear();
}

// Returns one above the largest ID in any record, or 1 when none is positive. EnsureIndex first
// makes every position reachable through AtPosition.
std::int32_t TgkSecurityTemplate::GenerateSecurityId() const
{
    EnsureIndex();
    std::int32_t largest = 0;
    for (std::uint32_t p = 0; p < static_cast<std::uint32_t>(FCount); ++p)
        if (const TSecurityNodeData *data = AtPosition(p)->Data())
            largest = std::max(largest, data->SecurityId);
    if (largest < std::numeric_limits<std::int32_t>::max())
        return largest + 1;

    // No ID above the largest is left: take the smallest free positive one.
    std::vector<std::int32_t> used;
    for (std::uint32_t p = 0; p < static_cast<std::uint32_t>(FCount); ++p)
        if (const TSecurityNodeData *data = AtPosition(p)->Data(); data && data->SecurityId > 0)
            used.push_back(data->SecurityId);
    std::sort(used.begin(), used.end());
    std::int32_t candidate = 1;
    // Example: used 1, 1, 2, 4 moves candidate to 2, leaves it at 2 on the duplicate, moves it to
    // 3 at 2, and stops at 4, giving 3.
    for (const std::int32_t id : used) {
        if (id > candidate)
            break;
        if (id == candidate)
            ++candidate;
    }
    return candidate;
}

// True only when no record in the template carries Id.
bool TgkSecurityTemplate::IsValidSecurityId(std::int32_t Id) const
{
    EnsureIndex();
    for (std::uint32_t p = 0; p < static_cast<std::uint32_t>(FCount); ++p)
        if (const TSecurityNodeData *data = AtPosition(p)->Data(); data && data->SecurityId == Id)
            return false;
    return true;
}

} // namespace Wardwright
