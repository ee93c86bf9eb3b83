#include <Wardwright/gkSecurityTemplate.h>

#include <Wardwright/exception.h>

#include <algorithm>
#include <memory>
#include <new>
#include <utility>

namespace Wardwright {

namespace {

bool isSameOrBelow(const TTreeNode *node, const TTreeNode *ancestor)
{
    for (; node; node = node->Parent())
        if (node == ancestor)
            return true;
    return false;
}

} // namespace

TgkSecurityTemplate::TgkSecurityTemplate()
    : FRoot(this, nullptr, std::string())
{
}

TgkSecurityTemplate::~TgkSecurityTemplate()
{
    DestroyNodes();
}

void TgkSecurityTemplate::CheckOwn(const TTreeNode *node) const
{
    if (node && node->FOwner != this)
        throw Exception(QT_TRANSLATE_NOOP("Wardwright::Exception", "Node belongs to another template"));
}

TTreeNode *TgkSecurityTemplate::NewNode(TTreeNode *parent, std::string text)
{
    TTreeNode *node = new (FNodes.allocate()) TTreeNode(this, parent, std::move(text));
    node->FIndex = parent->Count();
    parent->FChildren.push_back(node);
    ++FCount;
    if (parent == &FRoot)
        IndexUser(node);

    if (FIndexValid) {
        // The node ends the pre-order walk exactly when the node that ended it so far
        // lies in parent's subtree (or is parent).
        const TTreeNode *last = FIndex.empty() ? &FRoot : FIndex.back();
        while (last->FLevel > parent->FLevel)
            last = last->FParent;
        if (last == parent) {
            node->FAbsoluteIndex = static_cast<int>(FIndex.size());
            FIndex.push_back(node);
        } else {
            FIndexValid = false;
        }
    }
    return node;
}

TTreeNode *TgkSecurityTemplate::Add(TTreeNode *Sibling, std::string S)
{
    CheckOwn(Sibling);
    TTreeNode *node = NewNode(Sibling ? Sibling->FParent : &FRoot, std::move(S));
    DropLeavesAbove(node->FParent);
    Changed(TTemplateChange::Structure, nullptr);
    return node;
}

TTreeNode *TgkSecurityTemplate::AddChild(TTreeNode *Parent, std::string S)
{
    CheckOwn(Parent);
    TTreeNode *node = NewNode(Parent ? Parent : &FRoot, std::move(S));
    DropLeavesAbove(node->FParent);
    Changed(TTemplateChange::Structure, nullptr);
    return node;
}

void TgkSecurityTemplate::EnsureIndex() const
{
    if (FIndexValid)
        return;
    FIndex.clear();
    FIndex.reserve(static_cast<std::size_t>(FCount));
    std::vector<TTreeNode *> pending;
    for (auto it = FRoot.FChildren.rbegin(); it != FRoot.FChildren.rend(); ++it)
        pending.push_back(*it);
    while (!pending.empty()) {
        TTreeNode *node = pending.back();
        pending.pop_back();
        node->FAbsoluteIndex = static_cast<int>(FIndex.size());
        FIndex.push_back(node);
        for (auto it = node->FChildren.rbegin(); it != node->FChildren.rend(); ++it)
            pending.push_back(*it);
    }
    FIndexValid = true;
}

TTreeNode *TgkSecurityTemplate::Item(int Index) const
{
    if (Index < 0 || Index >= FCount)
        throw Exception(QT_TRANSLATE_NOOP("Wardwright::Exception", "Invalid index"));
    EnsureIndex();
    return FIndex[static_cast<std::size_t>(Index)];
}

TSecurityNodeData *TgkSecurityTemplate::NewRecord(const TSecurityNodeData &value)
{
    TSecurityNodeData *record = FRecords.allocate();
    *record = value;
    return record;
}

void TgkSecurityTemplate::DestroyNode(TTreeNode *node)
{
    node->~TTreeNode();
    FNodes.release(node);
}

void TgkSecurityTemplate::DestroyNodes()
{
    // Without recursion: a tree read from a stream can be arbitrarily deep.
    std::vector<TTreeNode *> pending = std::move(FRoot.FChildren);
    FRoot.FChildren.clear();
    while (!pending.empty()) {
        TTreeNode *node = pending.back();
        pending.pop_back();
        pending.insert(pending.end(), node->FChildren.begin(), node->FChildren.end());
        node->~TTreeNode();
    }
    FNodes.clear();
    FRecords.clear();
}

void TgkSecurityTemplate::Clear()
{
    DestroyNodes();
    FCount = 0;
    FIndex.clear();
    FIndexValid = true;
    FSelected = nullptr;
    DropCaches();
    Changed(TTemplateChange::Structure, nullptr);
}

void TgkSecurityTemplate::Assign(const TgkSecurityTemplate &Source)
{
    if (&Source == this)
        return;
    TgkSecurityTemplate copy;
    // Pre-order walk of Source; each entry pairs a source node with its copy's parent.
    std::vector<std::pair<const TTreeNode *, TTreeNode *>> pending;
    for (auto it = Source.FRoot.FChildren.rbegin(); it != Source.FRoot.FChildren.rend(); ++it)
        pending.emplace_back(*it, &copy.FRoot);
    while (!pending.empty()) {
        auto [source, parent] = pending.back();
        pending.pop_back();
        TTreeNode *node = copy.NewNode(parent, source->FText);
        if (source->FData)
            node->FData = copy.NewRecord(*source->FData);
        node->FImageIndex = source->FImageIndex;
        node->FSelectedIndex = source->FSelectedIndex;
        for (auto it = source->FChildren.rbegin(); it != source->FChildren.rend(); ++it)
            pending.emplace_back(*it, node);
    }
    Adopt(copy);
}

void TgkSecurityTemplate::Adopt(TgkSecurityTemplate &source)
{
    DestroyNodes();
    // The nodes and records go over with the storage that holds them.
    FRoot.FChildren = std::move(source.FRoot.FChildren);
    source.FRoot.FChildren.clear();
    FNodes = std::move(source.FNodes);
    FRecords = std::move(source.FRecords);
    std::vector<TTreeNode *> pending;
    for (TTreeNode *root : FRoot.FChildren) {
        root->FParent = &FRoot;
        pending.push_back(root);
    }
    while (!pending.empty()) {
        TTreeNode *node = pending.back();
        pending.pop_back();
        node->FOwner = this;
        pending.insert(pending.end(), node->FChildren.begin(), node->FChildren.end());
    }
    FCount = std::exchange(source.FCount, 0);
    FIndex = std::move(source.FIndex);
    FIndexValid = source.FIndexValid;
    source.FIndex.clear();
    source.FIndexValid = true;
    FSelected = nullptr;
    DropCaches();
    Changed(TTemplateChange::Structure, nullptr);
}

void TgkSecurityTemplate::SetSelected(TTreeNode *node)
{
    CheckOwn(node);
    if (node == FSelected)
        return;
    FSelected = node;
    Notify(TTemplateChange::Selection, node);
}

void TgkSecurityTemplate::Renumber(std::vector<TTreeNode *> &children, std::size_t from)
{
    for (std::size_t i = from; i < children.size(); ++i)
        children[i]->FIndex = static_cast<int>(i);
}

void TgkSecurityTemplate::RemoveNode(TTreeNode *node)
{
    if (isSameOrBelow(FSelected, node))
        FSelected = nullptr;

    // The subtree, node first.
    std::vector<TTreeNode *> doomed;
    std::vector<TTreeNode *> pending{node};
    while (!pending.empty()) {
        TTreeNode *n = pending.back();
        pending.pop_back();
        doomed.push_back(n);
        pending.insert(pending.end(), n->FChildren.begin(), n->FChildren.end());
    }
    FCount -= static_cast<int>(doomed.size());
    if (node->FLevel == 0)
        UnindexUser(node, node->FText);
    DropLeavesAbove(node, true);

    auto &siblings = node->FParent->FChildren;
    const auto position = static_cast<std::size_t>(node->FIndex);
    siblings.erase(siblings.begin() + static_cast<std::ptrdiff_t>(position));
    Renumber(siblings, position);
    FIndexValid = false;
    for (TTreeNode *n : doomed) {
        if (n->FData)
            FRecords.release(n->FData);
        DestroyNode(n);
    }
    Changed(TTemplateChange::Structure, nullptr);
}

bool TgkSecurityTemplate::MoveNode(TTreeNode *node, TTreeNode *destination, TNodeAttachMode mode)
{
    CheckOwn(destination);
    TTreeNode *parent = &FRoot;
    std::size_t position = 0;
    if (destination && mode == naAddChild)
        parent = destination;
    else if (destination)
        parent = destination->FParent;
    position = mode == naInsert && destination ? static_cast<std::size_t>(destination->FIndex)
                                               : parent->FChildren.size();
    if (isSameOrBelow(parent, node))
        return false;

    TTreeNode *oldParent = node->FParent;
    const auto oldPosition = static_cast<std::size_t>(node->FIndex);
    oldParent->FChildren.erase(oldParent->FChildren.begin() + static_cast<std::ptrdiff_t>(oldPosition));
    Renumber(oldParent->FChildren, oldPosition);
    if (oldParent == parent && oldPosition < position)
        --position;
    parent->FChildren.insert(parent->FChildren.begin() + static_cast<std::ptrdiff_t>(position), node);
    Renumber(parent->FChildren, position);
    node->FParent = parent;

    const int shift = parent->FLevel + 1 - node->FLevel;
    if (shift != 0) {
        std::vector<TTreeNode *> pending{node};
        while (!pending.empty()) {
            TTreeNode *n = pending.back();
            pending.pop_back();
            n->FLevel += shift;
            pending.insert(pending.end(), n->FChildren.begin(), n->FChildren.end());
        }
    }
    FIndexValid = false;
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
    Notify(change, node);
}

void CopyEntireUserTemplate(const TgkSecurityTemplate &Source, TgkSecurityTemplate &Dest)
{
    Dest.Assign(Source);
}

} // namespace Wardwright
