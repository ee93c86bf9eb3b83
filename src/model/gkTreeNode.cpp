#include <Wardwright/gkSecurityTemplate.h>

#include <Wardwright/exception.h>

#include <utility>

namespace Wardwright {

TTreeNode::TTreeNode(TgkSecurityTemplate *owner, TTreeNode *parent, std::string text)
    : FOwner(owner)
    , FParent(parent)
    , FText(std::move(text))
    , FLevel(parent ? parent->FLevel + 1 : -1)
{
}

TTreeNode::~TTreeNode() = default;

TTreeNode *TTreeNode::Parent() const
{
    return FParent && FParent->FLevel >= 0 ? FParent : nullptr;
}

TTreeNode *TTreeNode::Item(int index) const
{
    if (index < 0 || index >= Count())
        throw Exception(QT_TRANSLATE_NOOP("Wardwright::Exception", "Invalid index"));
    return FChildren[static_cast<std::size_t>(index)];
}

TTreeNode *TTreeNode::getFirstChild() const
{
    return FChildren.empty() ? nullptr : FChildren.front();
}

TTreeNode *TTreeNode::GetNextChild(const TTreeNode *Child) const
{
    if (!Child || Child->FParent != this || Child->FIndex + 1 >= Count())
        return nullptr;
    return FChildren[static_cast<std::size_t>(Child->FIndex + 1)];
}

int TTreeNode::AbsoluteIndex() const
{
    FOwner->EnsureIndex();
    return FAbsoluteIndex;
}

void TTreeNode::SetText(std::string text)
{
    if (text == FText)
        return;
    const std::string previous = std::exchange(FText, std::move(text));
    if (FLevel == 0) {
        FOwner->UnindexUser(this, previous);
        FOwner->IndexUser(this);
    }
    FOwner->Changed(TTemplateChange::Content, this);
}

const TSecurityNodeData &TTreeNode::Record() const
{
    static const TSecurityNodeData zero{};
    return FData ? *FData : zero;
}

TSecurityNodeData &TTreeNode::WritableData()
{
    if (!FData)
        FData = FOwner->NewRecord(); // all zeros
    return *FData;
}

void TTreeNode::DataChanged(bool leafKeyChanged)
{
    if (leafKeyChanged)
        FOwner->DropLeavesAbove(this);
    FOwner->Changed(TTemplateChange::Content, this);
}

void TTreeNode::SetData(const TSecurityNodeData &record)
{
    if (FData && *FData == record)
        return;
    const bool leafKeyChanged = !FData || FData->SecurityId != record.SecurityId;
    WritableData() = record;
    DataChanged(leafKeyChanged);
}

void TTreeNode::SetSecurityId(std::int32_t id)
{
    if (FData && FData->SecurityId == id)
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
    if (FData && FData->Granted == value)
        return;
    const bool created = !FData;
    WritableData().Granted = value;
    DataChanged(created);
}

void TTreeNode::SetImageIndex(int index)
{
    if (index == FImageIndex)
        return;
    FImageIndex = index;
    FOwner->Changed(TTemplateChange::Content, this);
}

void TTreeNode::SetSelectedIndex(int index)
{
    if (index == FSelectedIndex)
        return;
    FSelectedIndex = index;
    FOwner->Changed(TTemplateChange::Content, this);
}

void TTreeNode::Expand(bool Recurse)
{
    std::vector<TTreeNode *> pending{this};
    while (!pending.empty()) {
        TTreeNode *node = pending.back();
        pending.pop_back();
        if (!node->FExpanded) {
            node->FExpanded = true;
            FOwner->Notify(TTemplateChange::Expansion, node);
        }
        if (Recurse)
            pending.insert(pending.end(), node->FChildren.begin(), node->FChildren.end());
    }
}

void TTreeNode::Collapse()
{
    if (!FExpanded)
        return;
    FExpanded = false;
    FOwner->Notify(TTemplateChange::Expansion, this);
}

void TTreeNode::Delete()
{
    FOwner->RemoveNode(this);
}

bool TTreeNode::MoveTo(TTreeNode *Destination, TNodeAttachMode Mode)
{
    return FOwner->MoveNode(this, Destination, Mode);
}

} // namespace Wardwright
