/*
 * Implements TgkSecurityTemplate's tree over slot storage held in d: nodes, texts and child-slot
 * lists live in pooled runs addressed by 32-bit offsets. Public operations change the tree through
 * NewNode, InsertChild and RemoveChild, then report through Changed. The pre-order index is in one
 * of three states: BySlot (position p is slot p + 1, no table), Listed (FIndex and FPositions
 * tables), or Stale (rebuilt when next needed). Whole-content replacement builds a separate
 * template and moves its storage over with Adopt. Changed raises the generation and records
 * structural or per-user changes for UsersChangedSince.
 */
#include <Wardwright/gkSecurityTemplate_p.h>

#include <Wardwright/exception.h>
#include <Wardwright/nodetext_p.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <utility>

namespace Wardwright {

namespace {

using TIndexState = TgkSecurityTemplatePrivate::TIndexState;

// Walks up the parent chain until Parent() gives null; a null node yields false.
bool isSameOrBelow(const TTreeNode *node, const TTreeNode *ancestor)
{
    for (; node; node = node->Parent())
        if (node == ancestor)
            return true;
    return false;
}

} // namespace

// d must exist first, because MakeRoot takes its slot from d's node storage.
TgkSecurityTemplate::TgkSecurityTemplate()
    : d(std::make_unique<TgkSecurityTemplatePrivate>(this))
{
    MakeRoot();
}

TgkSecurityTemplate::~TgkSecurityTemplate() = default;

void TgkSecurityTemplate::CheckOwn(const TTreeNode *node) const
{
    if (node && node->Owner() != this)
        throw Exception(QT_TRANSLATE_NOOP("Wardwright::Exception", "Node belongs to another template"));
}

void TgkSecurityTemplate::MakeRoot()
{
    const std::uint32_t slot = d->FNodes.allocate(); // 0 in fresh storage
    // The hidden root names its own slot as parent and sits at level -1, so root nodes come out at
    // level 0.
    FRoot = new (NodeAt(slot)) TTreeNode(slot, -1, TNodeStorage::positionOf(slot));
}

void TgkSecurityTemplate::StoreText(TTreeNode *node, std::string_view text)
{
    // Node text lengths and offsets are 32-bit.
    if (text.size() > UINT32_MAX)
        throw Exception(QT_TRANSLATE_NOOP("Wardwright::Exception", "A node text is longer than 32-bit lengths reach"));
    const auto length = static_cast<std::uint32_t>(text.size());
    // The new run is taken before the old one is given back, so text may lie in it.
    const std::uint32_t offset = d->FTexts.allocate(length);
    if (length > 0)
        std::memcpy(d->FTexts.at(offset), text.data(), length);
    d->FTexts.release(node->FText, node->FTextLength);
    node->FText = offset;
    node->FTextLength = length;
}

void TgkSecurityTemplate::InsertChild(TTreeNode *parent, std::uint32_t position, std::uint32_t slot)
{
    // Capacity is stored as a bit width: 0 means no run, and n means 1 << (n - 1) slots, so a run
    // of 4 is stored as 3.
    const std::uint32_t capacity = parent->FChildCapacity ? std::uint32_t(1) << (parent->FChildCapacity - 1) : 0;
    // Example: the fifth child allocates 8 slots, copies 4, gives the old run back and stores
    // bit_width(8) = 4.
    if (parent->FCount == capacity) {
        const std::uint32_t grown = capacity ? capacity * 2 : 1;
        const std::uint32_t offset = d->FChildSlots.allocate(grown);
        if (capacity > 0) {
            std::memcpy(d->FChildSlots.at(offset), ChildSlots(parent), parent->FCount * sizeof(std::uint32_t));
            d->FChildSlots.release(parent->FChildren, capacity);
        }
        parent->FChildren = offset;
        parent->FChildCapacity = static_cast<std::uint8_t>(std::bit_width(grown));
    }
    std::uint32_t *slots = ChildSlots(parent);
    // memmove is used because the ranges overlap: the children from position on shift one slot
    // right.
    std::memmove(slots + position + 1, slots + position, (parent->FCount - position) * sizeof(std::uint32_t));
    slots[position] = slot;
    ++parent->FCount;
    // Every shifted child gets its new sibling position, which Index() and later RemoveChild calls
    // rely on.
    for (std::uint32_t i = position; i < parent->FCount; ++i)
        NodeAt(slots[i])->FIndex = i;
}

void TgkSecurityTemplate::RemoveChild(TTreeNode *parent, std::uint32_t position)
{
    std::uint32_t *slots = ChildSlots(parent);
    // The count drops first, so FCount - position is the number of children behind the removed
    // one. The run keeps its capacity.
    --parent->FCount;
    std::memmove(slots + position, slots + position + 1, (parent->FCount - position) * sizeof(std::uint32_t));
    for (std::uint32_t i = position; i < parent->FCount; ++i)
        NodeAt(slots[i])->FIndex = i;
}

TTreeNode *TgkSecurityTemplate::NewNode(TTreeNode *parent, std::string_view text)
{
    const std::uint32_t slot = d->FNodes.allocate();
    TTreeNode *node = new (NodeAt(slot)) TTreeNode(SlotOf(parent), parent->FLevel + 1, TNodeStorage::positionOf(slot));
    // Both steps allocate. On a failure the slot and any text are given back, so no half-made node
    // stays behind.
    try {
        StoreText(node, text);
        InsertChild(parent, parent->FCount, slot);
    } catch (...) {
        d->FTexts.release(node->FText, node->FTextLength);
        d->FNodes.release(slot);
        throw;
    }
    // This is the count of nodes before the new one, which is its pre-order position if it ends
    // the walk; the hidden root is not counted.
    const auto position = static_cast<std::uint32_t>(FCount++);
    if (parent == FRoot)
        IndexUser(node);

    if (d->FIndexState != TIndexState::Stale) {
        // The node ends the pre-order walk exactly when the node that ended it so far
        // lies in parent's subtree (or is parent).
        const TTreeNode *last = position == 0 ? FRoot : AtPosition(position - 1);
        while (last->FLevel > parent->FLevel)
            last = ParentOf(last);
        if (last != parent) {
            d->FIndexState = TIndexState::Stale;
        } else if (d->FIndexState == TIndexState::Listed) {
            d->FIndex.push_back(slot);
            if (slot >= d->FPositions.size())
                d->FPositions.resize(slot + 1);
            d->FPositions[slot] = position;
        } else if (slot != position + 1) {
            d->FIndexState = TIndexState::Stale; // a reused slot: listed from the next rebuild on
        }
    }
    return node;
}

TTreeNode *TgkSecurityTemplate::Add(TTreeNode *Sibling, std::string_view S)
{
    if (!IsReadableNodeText(S))
        return Add(Sibling, ReadableNodeText(S));
    CheckOwn(Sibling);
    TTreeNode *parent = Sibling ? ParentOf(Sibling) : FRoot;
    TTreeNode *node = NewNode(parent, S);
    // The new node changes the leaves below parent and its ancestors, so their leaf caches are
    // dropped.
    DropLeavesAbove(parent);
    Changed(TTemplateChange::Structure, nullptr);
    return node;
}

TTreeNode *TgkSecurityTemplate::AddChild(TTreeNode *Parent, std::string_view S)
{
    if (!IsReadableNodeText(S))
        return AddChild(Parent, ReadableNodeText(S));
    CheckOwn(Parent);
    TTreeNode *parent = Parent ? Parent : FRoot;
    TTreeNode *node = NewNode(parent, S);
    DropLeavesAbove(parent);
    Changed(TTemplateChange::Structure, nullptr);
    return node;
}

void TgkSecurityTemplate::RebuildIndex() const
{
    // The walk is pre-order with an explicit stack. Children are pushed in reverse, so the first
    // child comes off first; the hidden root is left out.
    d->FIndex.clear();
    d->FIndex.reserve(static_cast<std::size_t>(FCount));
    d->FPositions.clear();
    bool bySlot = true;
    std::vector<std::uint32_t> pending;
    for (std::uint32_t i = FRoot->FCount; i-- > 0;)
        pending.push_back(ChildSlots(FRoot)[i]);
    while (!pending.empty()) {
        const std::uint32_t slot = pending.back();
        pending.pop_back();
        const TTreeNode *node = NodeAt(slot);
        // bySlot stays true only while every position p holds slot p + 1.
        bySlot = bySlot && slot == d->FIndex.size() + 1;
        d->FIndex.push_back(slot);
        for (std::uint32_t i = node->FCount; i-- > 0;)
            pending.push_back(ChildSlots(node)[i]);
    }
    if (bySlot) {
        // Swapping with empty vectors frees their memory, since BySlot needs no table.
        std::vector<std::uint32_t>().swap(d->FIndex);
        std::vector<std::uint32_t>().swap(d->FPositions);
        d->FIndexState = TIndexState::BySlot;
        return;
    }
    std::uint32_t highest = 0;
    for (const std::uint32_t slot : d->FIndex)
        highest = std::max(highest, slot);
    // FPositions maps slot to position. Example: pre-order slots 1, 3, 2 give FPositions[3] = 1
    // and FPositions[2] = 2.
    d->FPositions.resize(std::size_t(highest) + 1);
    for (std::uint32_t position = 0; position < d->FIndex.size(); ++position)
        d->FPositions[d->FIndex[position]] = position;
    d->FIndexState = TIndexState::Listed;
}

TTreeNode *TgkSecurityTemplate::Item(int Index) const
{
    if (Index < 0 || Index >= FCount)
        throw Exception(QT_TRANSLATE_NOOP("Wardwright::Exception", "Invalid index"));
    EnsureIndex();
    return AtPosition(static_cast<std::uint32_t>(Index));
}

void TgkSecurityTemplate::DestroyNodes()
{
    // Nodes are trivially destructible: freeing the storage ends them all.
    d->FNodes.clear();
    d->FTexts.clear();
    d->FChildSlots.clear();
    // A template always has its hidden root, so a fresh one is made in the cleared storage.
    MakeRoot();
}

void TgkSecurityTemplate::Clear()
{
    DestroyNodes();
    FCount = 0;
    d->FIndex.clear();
    d->FPositions.clear();
    d->FIndexState = TIndexState::BySlot;
    // The selected node's storage has just been freed.
    FSelected = nullptr;
    DropCaches();
    Changed(TTemplateChange::Structure, nullptr);
}

void TgkSecurityTemplate::Assign(const TgkSecurityTemplate &Source)
{
    if (&Source == this)
        return;
    // The copy is built apart and only then adopted, so a failure while copying leaves this
    // template as it was.
    TgkSecurityTemplate copy;
    for (std::uint32_t i = 0; i < Source.FRoot->FCount; ++i)
        copy.CopySubtree(Source, Source.ChildAt(Source.FRoot, i), copy.FRoot);
    Adopt(copy);
}

TTreeNode *TgkSecurityTemplate::CopySubtree(const TgkSecurityTemplate &Source, const TTreeNode *source, TTreeNode *parent)
{
    TTreeNode *top = nullptr;
    // Pre-order walk of the subtree; each entry pairs a source node with its copy's parent.
    std::vector<std::pair<const TTreeNode *, TTreeNode *>> pending{{source, parent}};
    while (!pending.empty()) {
        auto [from, to] = pending.back();
        pending.pop_back();
        // NewNode appends to `to`, and children are pushed in reverse, so each copy's children
        // keep the source order.
        TTreeNode *node = NewNode(to, Source.TextOf(from));
        // The record is copied without notifying anyone; callers report the change once at the
        // end.
        if (from->FHasData)
            node->Attach(*from->RecordSlot());
        node->FImageIndex = from->FImageIndex;
        node->FSelectedIndex = from->FSelectedIndex;
        if (!top)
            top = node;
        for (std::uint32_t i = from->FCount; i-- > 0;)
            pending.emplace_back(Source.ChildAt(from, i), node);
    }
    return top;
}

TTreeNode *TgkSecurityTemplate::PutUser(const TgkSecurityTemplate &Source, TTreeNode *Replaced, int Index)
{
    CheckOwn(Replaced);
    // Rejects an empty Source, a Replaced that is not a root, and an Index outside 0 to
    // rootCount().
    if (Source.rootCount() == 0 || (Replaced && Replaced->FLevel != 0) || (!Replaced && (Index < 0 || Index > rootCount())))
        throw Exception(QT_TRANSLATE_NOOP("Wardwright::Exception", "Invalid index"));
    const std::uint32_t position = Replaced ? Replaced->FIndex : static_cast<std::uint32_t>(Index);
    // Copied first: a copy that fails leaves the users as they were.
    TTreeNode *user = CopySubtree(Source, Source.ChildAt(Source.FRoot, 0), FRoot);
    if (Replaced)
        RemoveNode(Replaced);
    // Example: with users A B C and Replaced B (position 1), the copy is appended at 3, removing B
    // brings it to 2, and it is then moved to 1. When Index equals rootCount(), the copy already
    // sits at the end.
    if (user->FIndex != position) {
        RemoveChild(FRoot, user->FIndex);
        InsertChild(FRoot, position, SlotOf(user));
        d->FIndexState = TIndexState::Stale;
        DropCaches();
    }
    Changed(TTemplateChange::Structure, nullptr);
    return user;
}

void TgkSecurityTemplate::Adopt(TgkSecurityTemplate &source)
{
    // The nodes, records, texts and child lists go over with the storage that holds them;
    // taking the node storage makes this template their owner.
    d->FNodes = std::move(source.d->FNodes);
    d->FTexts = std::move(source.d->FTexts);
    d->FChildSlots = std::move(source.d->FChildSlots);
    FRoot = std::exchange(source.FRoot, nullptr);
    FCount = std::exchange(source.FCount, 0);
    d->FIndex = std::move(source.d->FIndex);
    d->FPositions = std::move(source.d->FPositions);
    // The index state goes along with the storage, because the positions it describes are
    // unchanged.
    d->FIndexState = source.d->FIndexState;
    // A moved-from vector is valid but unspecified, so these are emptied.
    source.d->FIndex.clear();
    source.d->FPositions.clear();
    FSelected = nullptr;
    DropCaches();
    Changed(TTemplateChange::Structure, nullptr);
}

void TgkSecurityTemplate::SetSelected(TTreeNode *node)
{
    CheckOwn(node);
    if (node == FSelected)
        return;
    // Selection is reported through Notify only, so Generation does not rise.
    FSelected = node;
    Notify(TTemplateChange::Selection, node);
}

void TgkSecurityTemplate::RemoveNode(TTreeNode *node)
{
    // The selection is dropped when it is node or lies below it.
    if (isSameOrBelow(FSelected, node))
        FSelected = nullptr;

    // The subtree in pre-order, node first.
    std::vector<TTreeNode *> doomed;
    std::vector<TTreeNode *> pending{node};
    while (!pending.empty()) {
        TTreeNode *n = pending.back();
        pending.pop_back();
        doomed.push_back(n);
        for (std::uint32_t i = n->FCount; i-- > 0;)
            pending.push_back(ChildAt(n, i));
    }
    FCount -= static_cast<int>(doomed.size());
    // The name is read while the root's text is still stored.
    if (node->FLevel == 0)
        UnindexUser(node, TextOf(node));
    // The leaf caches, including those of the removed nodes, are dropped while parent links still
    // hold.
    DropLeavesAbove(node, true);

    RemoveChild(ParentOf(node), node->FIndex);
    d->FIndexState = TIndexState::Stale;
    // Released last node first, so that the slots are handed out again in pre-order.
    for (auto it = doomed.rbegin(); it != doomed.rend(); ++it) {
        TTreeNode *n = *it;
        d->FTexts.release(n->FText, n->FTextLength);
        if (n->FChildCapacity)
            d->FChildSlots.release(n->FChildren, std::uint32_t(1) << (n->FChildCapacity - 1));
        d->FNodes.release(SlotOf(n));
    }
    Changed(TTemplateChange::Structure, nullptr);
}

bool TgkSecurityTemplate::MoveNode(TTreeNode *node, TTreeNode *destination, TNodeAttachMode mode)
{
    CheckOwn(destination);
    TTreeNode *parent = FRoot;
    if (destination && mode == naAddChild)
        parent = destination;
    else if (destination)
        parent = ParentOf(destination);
    std::uint32_t position = mode == naInsert && destination ? destination->FIndex : parent->FCount;
    // If the new parent is node or lies below it, the move would put node inside its own subtree;
    // nothing has changed yet at this point.
    if (isSameOrBelow(parent, node))
        return false;

    TTreeNode *oldParent = ParentOf(node);
    const std::uint32_t oldPosition = node->FIndex;
    RemoveChild(oldParent, oldPosition);
    // Removing node shifts its later siblings left. Example: moving A in front of D among A B C D
    // turns position 3 into 2, giving B C A D.
    if (oldParent == parent && oldPosition < position)
        --position;
    InsertChild(parent, position, SlotOf(node));
    node->FParent = SlotOf(parent);

    // Every node of the subtree moves by the same amount. Example: a level-2 node moved among the
    // roots (parent level -1) gets a shift of -2.
    const int shift = parent->FLevel + 1 - node->FLevel;
    if (shift != 0) {
        std::vector<TTreeNode *> pending{node};
        while (!pending.empty()) {
            TTreeNode *n = pending.back();
            pending.pop_back();
            n->FLevel += shift;
            for (std::uint32_t i = 0; i < n->FCount; ++i)
                pending.push_back(ChildAt(n, i));
        }
    }
    d->FIndexState = TIndexState::Stale;
    // A move can alter user names, leaf sets and positions anywhere.
    DropCaches();
    Changed(TTemplateChange::Structure, nullptr);
    return true;
}

void TgkSecurityTemplate::Notify(TTemplateChange change, TTreeNode *node)
{
    if (FOnChange)
        FOnChange(change, node);
}

void TgkSecurityTemplate::Changed(TTemplateChange change, TTreeNode *node)
{
    ++FGeneration;
    if (change == TTemplateChange::Structure) {
        d->FUserChanges.clear();
        d->FStructureChange = FGeneration;
    } else if (change == TTemplateChange::Content && node && node->FLevel >= 0) {
        d->FUserChanges[SlotOf(GetUserNodeForNode(node))] = FGeneration;
    }
    Notify(change, node);
}

std::optional<std::vector<TTreeNode *>> TgkSecurityTemplate::UsersChangedSince(std::uint64_t Since) const
{
    // A structural change after Since may have touched any user, so no list can be given.
    if (d->FStructureChange > Since)
        return std::nullopt;
    std::vector<TTreeNode *> users;
    // Example: with Since 10, the structure last changed at 8, user A changed at 12 and user B at
    // 9, only A is returned.
    for (const auto &[slot, generation] : d->FUserChanges)
        if (generation > Since)
            users.push_back(NodeAt(slot));
    return users;
}

void CopyEntireUserTemplate(const TgkSecurityTemplate &Source, TgkSecurityTemplate &Dest)
{
    Dest.Assign(Source);
}

} // namespace Wardwright
