/*
 * Implements navigation and setters for security template nodes. Nodes hold no child or owner
 * pointers, so every step goes through the owning template, reached by Owner(), and its slot
 * lookups. Each setter returns early when nothing changes and then stores the value. It keeps the
 * template's caches in step: the user-name map for root texts and the leaf maps when a leaf's ID
 * key changes. It then reports a Content change, while expansion changes are reported through
 * Notify instead.
 */
#include <Wardwright/gkSecurityTemplate_p.h>

#include <Wardwright/exception.h>
#include <Wardwright/nodetext_p.h>

#include <utility>

namespace Wardwright {

// What a node costs beside its 180-byte record: the storage of a large template is
// mostly nodes and records.
static_assert(sizeof(TTreeNode) == 40);

TTreeNode::TTreeNode(std::uint32_t parent, int level, TPosition position)
    : FParent(parent)
    , FLevel(level)
    , FPosition(position)
{
}

// Level-0 nodes, the top-level ones, report no parent.
TTreeNode *TTreeNode::Parent() const
{
    return FLevel > 0 ? Owner()->ParentOf(this) : nullptr;
}

TTreeNode *TTreeNode::Item(int index) const
{
    if (index < 0 || index >= Count())
        throw Exception(QT_TRANSLATE_NOOP("Wardwright::Exception", "Invalid index"));
    return Owner()->ChildAt(this, static_cast<std::uint32_t>(index));
}

TTreeNode *TTreeNode::getFirstChild() const
{
    return FCount > 0 ? Owner()->ChildAt(this, 0) : nullptr;
}

// Null when Child is null, belongs to another template, is not a direct child of this node (by
// parent slot) or is the last child. FIndex is its index among its siblings.
TTreeNode *TTreeNode::GetNextChild(const TTreeNode *Child) const
{
    const TgkSecurityTemplate *owner = Owner();
    if (!Child || Child->Owner() != owner || Child->FParent != TgkSecurityTemplate::SlotOf(this)
        || Child->FIndex + 1 >= FCount)
        return nullptr;
    return owner->ChildAt(this, Child->FIndex + 1);
}

// The pre-order position, which is read only after EnsureIndex rebuilds a stale index.
int TTreeNode::AbsoluteIndex() const
{
    const TgkSecurityTemplate *owner = Owner();
    owner->EnsureIndex();
    return static_cast<int>(owner->PositionOf(this));
}

void TTreeNode::SetText(std::string_view text)
{
    // Unreadable text is replaced by its readable form before any comparison or store.
    if (!IsReadableNodeText(text))
        return SetText(ReadableNodeText(text));
    if (text == Text())
        return;
    TgkSecurityTemplate *owner = Owner();
    // Only a user's name is looked up by text, so only a root needs the old text kept.
    const std::string previous(FLevel == 0 ? Text() : std::string_view());
    owner->StoreText(this, text);
    if (FLevel == 0) {
        owner->UnindexUser(this, previous);
        owner->IndexUser(this);
    }
    owner->Changed(TTemplateChange::Content, this);
}

// A node without a record reads as one shared all-zero record.
const TSecurityNodeData &TTreeNode::Record() const
{
    static const TSecurityNodeData zero{};
    return FHasData ? *RecordSlot() : zero;
}

TSecurityNodeData &TTreeNode::WritableData()
{
    if (!FHasData)
        Attach(TSecurityNodeData{}); // all zeros
    return *RecordSlot();
}

void TTreeNode::DataChanged(bool leafKeyChanged)
{
    if (leafKeyChanged)
        Owner()->DropLeavesAbove(this);
    Owner()->Changed(TTemplateChange::Content, this);
}

void TTreeNode::SetData(const TSecurityNodeData &record)
{
    const TSecurityNodeData *data = Data();
    if (data && *data == record)
        return;
    // Leaf maps are keyed by ID and skip leaves without a record. So attaching a record or
    // changing the ID drops the maps of this node and its ancestors.
    const bool leafKeyChanged = !data || data->SecurityId != record.SecurityId;
    WritableData() = record;
    DataChanged(leafKeyChanged);
}

void TTreeNode::SetSecurityId(std::int32_t id)
{
    if (FHasData && RecordSlot()->SecurityId == id)
        return;
    WritableData().SecurityId = id;
    DataChanged(true);
}

void TTreeNode::SetCaption(std::string_view text)
{
    TSecurityNodeData record = Record();
    record.SetCaptionText(text);
    SetData(record);
}

void TTreeNode::SetCaptionBytes(std::string_view bytes)
{
    TSecurityNodeData record = Record();
    record.SetCaptionBytes(bytes);
    SetData(record);
}

void TTreeNode::SetGranted(bool granted)
{
    const std::uint8_t value = granted ? 1 : 0;
    if (FHasData && RecordSlot()->Granted == value)
        return;
    // Attaching a record makes a leaf visible to the leaf maps, so only that case drops them.
    const bool created = !FHasData;
    WritableData().Granted = value;
    DataChanged(created);
}

void TTreeNode::SetImageIndex(int index)
{
    if (index == FImageIndex)
        return;
    FImageIndex = index;
    Owner()->Changed(TTemplateChange::Content, this);
}

void TTreeNode::SetSelectedIndex(int index)
{
    if (index == FSelectedIndex)
        return;
    FSelectedIndex = index;
    Owner()->Changed(TTemplateChange::Content, this);
}

// With Recurse every descendant is visited, including those below already expanded nodes; only
// nodes that change are notified.
void TTreeNode::Expand(bool Recurse)
{
    TgkSecurityTemplate *owner = Owner();
    std::vector<TTreeNode *> pending{this};
    while (!pending.empty()) {
        TTreeNode *node = pending.back();
        pending.pop_back();
        if (!node->FExpanded) {
            node->FExpanded = true;
            owner->Notify(TTemplateChange::Expansion, node);
        }
        if (Recurse)
            for (std::uint32_t i = 0; i < node->FCount; ++i)
                pending.push_back(owner->ChildAt(node, i));
    }
}

// Collapses this node only; its descendants keep their state.
void TTreeNode::Collapse()
{
    if (!FExpanded)
        return;
    FExpanded = false;
    Owner()->Notify(TTemplateChange::Expansion, this);
}

void TTreeNode::Delete()
{
    Owner()->RemoveNode(this);
}

bool TTreeNode::MoveTo(TTreeNode *Destination, TNodeAttachMode Mode)
{
    return Owner()->MoveNode(this, Destination, Mode);
}

} // namespace Wardwright
