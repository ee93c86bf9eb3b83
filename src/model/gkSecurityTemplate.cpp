#include <Wardwright/gkSecurityTemplate.h>

#include <Wardwright/exception.h>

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

TgkSecurityTemplate::~TgkSecurityTemplate() = default;

void TgkSecurityTemplate::CheckOwn(const TTreeNode *node) const
{
    if (node && node->FOwner != this)
        throw Exception("Node belongs to another template");
}

TTreeNode *TgkSecurityTemplate::NewNode(TTreeNode *parent, std::string text)
{
    auto owned = std::unique_ptr<TTreeNode>(new TTreeNode(this, parent, std::move(text)));
    TTreeNode *node = owned.get();
    node->FIndex = parent->Count();
    parent->FChildren.push_back(std::move(owned));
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
        pending.push_back(it->get());
    while (!pending.empty()) {
        TTreeNode *node = pending.back();
        pending.pop_back();
        node->FAbsoluteIndex = static_cast<int>(FIndex.size());
        FIndex.push_back(node);
        for (auto it = node->FChildren.rbegin(); it != node->FChildren.rend(); ++it)
            pending.push_back(it->get());
    }
    FIndexValid = true;
}

TTreeNode *TgkSecurityTemplate::Item(int Index) const
{
    if (Index < 0 || Index >= FCount)
        throw Exception("Invalid index");
    EnsureIndex();
    return FIndex[static_cast<std::size_t>(Index)];
}

void TgkSecurityTemplate::Clear()
{
    FRoot.FChildren.clear();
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
        pending.emplace_back(it->get(), &copy.FRoot);
    while (!pending.empty()) {
        auto [source, parent] = pending.back();
        pending.pop_back();
        TTreeNode *node = copy.NewNode(parent, source->FText);
        node->FData = source->FData;
        node->FImageIndex = source->FImageIndex;
        node->FSelectedIndex = source->FSelectedIndex;
        for (auto it = source->FChildren.rbegin(); it != source->FChildren.rend(); ++it)
            pending.emplace_back(it->get(), node);
    }
    Adopt(copy);
}

void TgkSecurityTemplate::Adopt(TgkSecurityTemplate &source)
{
    FRoot.FChildren = std::move(source.FRoot.FChildren);
    source.FRoot.FChildren.clear();
    std::vector<TTreeNode *> pending;
    for (auto &root : FRoot.FChildren) {
        root->FParent = &FRoot;
        pending.push_back(root.get());
    }
    while (!pending.empty()) {
        TTreeNode *node = pending.back();
        pending.pop_back();
        node->FOwner = this;
        for (auto &child : node->FChildren)
            pending.push_back(child.get());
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

void TgkSecurityTemplate::Renumber(std::vector<std::unique_ptr<TTreeNode>> &children, std::size_t from)
{
    for (std::size_t i = from; i < children.size(); ++i)
        children[i]->FIndex = static_cast<int>(i);
}

void TgkSecurityTemplate::RemoveNode(TTreeNode *node)
{
    if (isSameOrBelow(FSelected, node))
        FSelected = nullptr;

    int removed = 0;
    std::vector<const TTreeNode *> pending{node};
    while (!pending.empty()) {
        const TTreeNode *n = pending.back();
        pending.pop_back();
        ++removed;
        for (auto &child : n->FChildren)
            pending.push_back(child.get());
    }
    FCount -= removed;
    if (node->FLevel == 0)
        UnindexUser(node, node->FText);
    DropLeavesAbove(node, true);

    auto &siblings = node->FParent->FChildren;
    const auto position = static_cast<std::size_t>(node->FIndex);
    std::unique_ptr<TTreeNode> doomed = std::move(siblings[position]);
    siblings.erase(siblings.begin() + static_cast<std::ptrdiff_t>(position));
    Renumber(siblings, position);
    FIndexValid = false;
    doomed.reset();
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
    std::unique_ptr<TTreeNode> moving = std::move(oldParent->FChildren[oldPosition]);
    oldParent->FChildren.erase(oldParent->FChildren.begin() + static_cast<std::ptrdiff_t>(oldPosition));
    Renumber(oldParent->FChildren, oldPosition);
    if (oldParent == parent && oldPosition < position)
        --position;
    parent->FChildren.insert(parent->FChildren.begin() + static_cast<std::ptrdiff_t>(position),
                             std::move(moving));
    Renumber(parent->FChildren, position);
    node->FParent = parent;

    const int shift = parent->FLevel + 1 - node->FLevel;
    if (shift != 0) {
        std::vector<TTreeNode *> pending{node};
        while (!pending.empty()) {
            TTreeNode *n = pending.back();
            pending.pop_back();
            n->FLevel += shift;
            for (auto &child : n->FChildren)
                pending.push_back(child.get());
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
