#pragma once

#include <Wardwright/wardwright_model_export.h>

#include <Wardwright/exception.h>
#include <Wardwright/gkSecurityNodeData.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Wardwright {

class ImageList; // defined by the platform layer; the model only passes it along
class SecurityTemplateReader;
class TgkSecurityTemplate;
struct TgkSecurityTemplatePrivate;

// Where TTreeNode::MoveTo puts a node relative to its destination.
enum TNodeAttachMode {
    naAdd,      // last sibling of the destination (last root node without destination)
    naAddChild, // last child of the destination (last root node without destination)
    naInsert,   // in front of the destination, among its siblings
};

// One node of a TgkSecurityTemplate, kept in its template's node storage. Nodes are
// created and destroyed only by their template (Add, AddChild, the user operations, loading); pointers to a node stay valid
// until that node is deleted or the template's content is replaced (Clear, Assign,
// LoadFromStream, LoadFromStreamSecurity) or the template is destroyed.
//
// A node has at most one TSecurityNodeData record, never shared with another node; the
// record sits beside the node in the template's storage, and the node's text and list
// of children live in blocks of the template too, so a node holds 32-bit links rather
// than pointers and allocates nothing of its own. Nodes made by Add/AddChild
// start without a record, with image and selected index -1 and collapsed. Every change goes through the setters below so that the template's
// caches, change counter and change handler stay right.
class WARDWRIGHT_MODEL_EXPORT TTreeNode
{
public:
    TTreeNode(const TTreeNode &) = delete;
    TTreeNode &operator=(const TTreeNode &) = delete;

    // The template that holds this node.
    TgkSecurityTemplate *Owner() const;

    // Depth: 0 for root nodes.
    int Level() const { return FLevel; }
    // Parent node; null for a root node.
    TTreeNode *Parent() const;

    bool HasChildren() const { return FCount > 0; }
    int Count() const { return static_cast<int>(FCount); }
    // The index-th child from 0; throws Exception("Invalid index") when out of range.
    TTreeNode *Item(int index) const;
    TTreeNode *getFirstChild() const;
    // The child after Child; null after the last child or when Child is not a child.
    TTreeNode *GetNextChild(const TTreeNode *Child) const;
    // Position among the siblings, from 0.
    int Index() const { return static_cast<int>(FIndex); }
    // Position in the template's pre-order numbering (see TgkSecurityTemplate::Item).
    int AbsoluteIndex() const;

    // The text; the view stays valid until the text of this node changes or the node goes.
    std::string_view Text() const;
    // Stores text readable in the tree text (as Add does), so that it reads back as it is.
    void SetText(std::string_view text);

    // The record, or null when the node has none.
    const TSecurityNodeData *Data() const;
    // The record, or an all-zero record when the node has none.
    const TSecurityNodeData &Record() const;
    // Attaches a copy of record, replacing all 180 bytes of any record held.
    void SetData(const TSecurityNodeData &record);
    // Field setters; a node without record first gets a zero-filled one.
    void SetSecurityId(std::int32_t id);
    void SetCaption(std::string_view text);       // UTF-8 text, see SetCaptionText
    void SetCaptionBytes(std::string_view bytes); // password verifier bytes
    void SetGranted(bool granted);

    // Image indexes into the template's image list; -1 for none.
    int ImageIndex() const { return FImageIndex; }
    void SetImageIndex(int index);
    int SelectedIndex() const { return FSelectedIndex; }
    void SetSelectedIndex(int index);

    // Display state only: it does not count as a change of the template's content.
    bool Expanded() const { return FExpanded; }
    // Expands this node, and with Recurse every node below it.
    void Expand(bool Recurse = false);
    void Collapse();

    // Removes this node and its whole subtree with their records. The node is
    // destroyed: the pointer must not be used afterwards.
    void Delete();
    // Moves this node with its subtree (records travel with their nodes). Destination
    // must belong to the same template (Exception otherwise). Returns false and changes
    // nothing when the move would put the node inside its own subtree.
    bool MoveTo(TTreeNode *Destination, TNodeAttachMode Mode);

private:
    friend class TgkSecurityTemplate;
    friend class SecurityTemplateReader;
    friend struct TgkSecurityTemplatePrivate;

    // A node sits in a slot of its template's storage with its record right behind it,
    // 256 slots to a block, and every block begins with the address of its template; the
    // node keeps its place in the block, from which it finds both. The storage lays its
    // blocks out so and checks these figures against its own.
    using TPosition = std::uint8_t;
    static constexpr std::size_t RecordOffset();
    static constexpr std::size_t SlotBytes();
    static constexpr std::size_t BlockHeaderBytes();

    TTreeNode(std::uint32_t parent, int level, TPosition position);
    // The record beside the node, meaningful only while FHasData.
    TSecurityNodeData *RecordSlot() const;
    // Gives the node a copy of record, without notifying anyone.
    void Attach(const TSecurityNodeData &record)
    {
        *RecordSlot() = record;
        FHasData = true;
    }
    // The record for changing in place, created zero-filled when missing.
    TSecurityNodeData &WritableData();
    // leafKeyChanged: the record appeared or its SecurityId changed, which the leaf
    // caches of the nodes above depend on.
    void DataChanged(bool leafKeyChanged);

    // Slots and offsets in the owner's storage; the hidden root is slot 0.
    std::uint32_t FParent;
    std::uint32_t FChildren = 0; // offset of the child slots in the owner's child lists
    std::uint32_t FCount = 0;
    std::uint32_t FIndex = 0;
    std::uint32_t FText = 0; // offset in the owner's texts
    std::uint32_t FTextLength = 0;
    int FLevel;
    int FImageIndex = -1;
    int FSelectedIndex = -1;
    TPosition FPosition;
    std::uint8_t FChildCapacity = 0; // 0, or 1 + log2 of the child slots held
    bool FExpanded = false;
    bool FHasData = false;
};

// The 16 header bytes of a template stream.
using TStreamHeader = std::array<std::uint8_t, 16>;
// The header every stream is written with: version 2, then twelve zero bytes.
inline constexpr TStreamHeader C_VERSION{2};

// What the change handler of a template is told.
enum class TTemplateChange {
    Structure, // nodes were added, removed or moved, or the whole content replaced; node null
    Content,   // text, record or image indexes of one node changed; node is that node
    Expansion, // node was expanded or collapsed (display state)
    Selection, // the selection changed; node is the newly selected node or null
};

// A tree of nodes holding either template of the security model:
// - the security template: one root, categories and checkable leaves with Security IDs;
// - the user template: one root per user with a password node and a Rights node that
//   holds the user's own copy of the security template, leaves marked " (Yes)"/" (No)".
//
// The template owns its nodes and their records. Positions follow the pre-order walk:
// root nodes in order, each followed by its subtree, children in order. Positional access
// is served from an index rebuilt lazily after a change; user names and the leaf search
// of rights checks are served from caches that every change brings up to date where it
// touches them (a new, removed or renamed root; the leaves below a changed node), so no
// cached answer ever differs from a fresh search. The images reference is not owned and
// never dereferenced here; it defaults to null. Not copyable: use Assign or
// CopyEntireUserTemplate.
class WARDWRIGHT_MODEL_EXPORT TgkSecurityTemplate
{
public:
    using TChangeHandler = std::function<void(TTemplateChange change, TTreeNode *node)>;

    TgkSecurityTemplate();
    ~TgkSecurityTemplate();
    TgkSecurityTemplate(const TgkSecurityTemplate &) = delete;
    TgkSecurityTemplate &operator=(const TgkSecurityTemplate &) = delete;

    // --- Tree -----------------------------------------------------------------------
    // Every node passed to a method of this class must be one of its own nodes or null;
    // a node of another template raises Exception, except where said otherwise.

    // A new node with text S as the last node of Sibling's level (the last root node
    // when Sibling is null). The node has no record yet. Every text enters a node readable
    // in the tree text: control characters become blanks and blanks in front are dropped,
    // since the tree text could carry neither.
    TTreeNode *Add(TTreeNode *Sibling, std::string_view S);
    // A new node with text S as the last child of Parent (the last root when null).
    TTreeNode *AddChild(TTreeNode *Parent, std::string_view S);
    // Number of nodes in the whole tree.
    int Count() const { return FCount; }
    // The node at pre-order position Index; throws Exception("Invalid index") outside
    // 0 to Count() - 1.
    TTreeNode *Item(int Index) const;
    // The root nodes (the users of a user template), in order.
    int rootCount() const { return FRoot->Count(); }
    // The index-th root node; throws Exception("Invalid index") when out of range.
    TTreeNode *rootAt(int index) const { return FRoot->Item(index); }
    // Removes every node with its record.
    void Clear();
    // Replaces the content by a deep copy of Source: structure, texts, image indexes and
    // records (each node of the copy owns a fresh copy of its record). Selection,
    // expansion, images reference and stream header are not copied.
    void Assign(const TgkSecurityTemplate &Source);

    // The selected node, or null. SetSelected takes a node of this template or null.
    TTreeNode *Selected() const { return FSelected; }
    void SetSelected(TTreeNode *node);

    ImageList *Images() const { return FImages; }
    void SetImages(ImageList *images) { FImages = images; }

    // The tree text: one line per node in pre-order, as many TABs as the node's level,
    // the text, CR LF. LoadFromStream replaces the content by the nodes read (without
    // records); on a level error it throws and leaves the template as it was.
    std::string SaveToStream() const;
    void LoadFromStream(std::string_view text);

    // Rises on every change of structure, text, record or image index.
    std::uint64_t Generation() const { return FGeneration; }
    // Called after every change, once per operation; may be empty (the default).
    void SetOnChange(TChangeHandler handler) { FOnChange = std::move(handler); }

    // --- Template stream ------------------------------------------------------------
    // The whole template as a stream: C_VERSION, the record count, the records in
    // pre-order and the tree text. First brings every record's NodeIndex and
    // ImageIndex up to date; a node without record is written with a zero-filled one.
    // The first form replaces what Stream held and reuses its capacity, so a caller that
    // saves repeatedly need not allocate a fresh buffer each time.
    void SaveToStreamSecurity(std::string &Stream);
    std::string SaveToStreamSecurity();
    // The same stream handed to Sink a piece of about a mebibyte at a time, for a writer
    // that sends it on (a file, a stored value) without holding all of it; its length is
    // StreamSecuritySize().
    void SaveToStreamSecurity(const std::function<void(std::string_view)> &Sink);
    std::size_t StreamSecuritySize() const;
    // Replaces the content by that of Stream. The stream is read aside and the content
    // replaced only when the whole stream is sound; otherwise throws Exception and the
    // tree and records stay as they were. Messages (those of SecurityTemplateReader): "Version mismatch. Cannot
    // continue" (header not accepted), "Invalid level (%d) for item "%s"" (tree text),
    // "Invalid index" (a record for a position outside the tree), and
    // "Damaged template stream" for everything else (too short, bad record count,
    // records cut short, a position given twice, a node left without record).
    // The header is kept in StreamHeader() whenever 16 bytes could be read.
    void LoadFromStreamSecurity(std::string_view Stream);
    // Replaces the content by the template that Reader has read and finished; the reader
    // is left empty. Throws Exception, changing nothing, when Reader has not finished.
    void LoadFromStreamSecurity(SecurityTemplateReader &Reader);
    // The header of the last stream read; zeros before the first.
    const TStreamHeader &StreamHeader() const { return FStreamHeader; }

    // --- One user at a time (a store that keeps each user apart) --------------------
    // The users (root nodes) whose node or subtree changed in text, record or image index
    // since Generation() was Since, each once; nullopt when nodes were added, removed or
    // moved since, or the content replaced, which may have changed any user.
    std::optional<std::vector<TTreeNode *>> UsersChangedSince(std::uint64_t Since) const;
    // UserNode's part of the template stream: the records of UserNode and its subtree in
    // pre-order, NodeIndex counted from UserNode, and their lines of the tree text.
    void SaveUserToStreamSecurity(const TTreeNode *UserNode, std::string &Records, std::string &Tree) const;
    // Puts a copy of Source's first root and its subtree (texts, records, image indexes)
    // in the place of the user Replaced (a root of this template), or, when Replaced is
    // null, in front of root number Index (at the end when Index is rootCount()).
    // Returns the copy.
    TTreeNode *PutUser(const TgkSecurityTemplate &Source, TTreeNode *Replaced, int Index);

    // --- Classification (a null node gives ntNone / pgNone, a node without record
    // reads as an all-zero record) ------------------------------------------------
    // User template. UserName and Password are set only where the rules say so.
    TNodeType GetNodeType(const TTreeNode *Node, std::string &UserName, std::string &Password) const;
    TNodeType GetSelectedNodeType(std::string &UserName, std::string &Password) const;
    // The group of the user node above Node (Node itself at level 0).
    TPredefinedGroup GetNodeTypePredefinedGroup(const TTreeNode *Node) const;
    // Security template.
    TNodeType GetNodeTypeSecurityTemplate(const TTreeNode *Node) const;
    // User template read from a version-0 stream (no groups; "Supervisor" by name).
    TNodeType GetNodeTypeVersionCompatibility(const TTreeNode *Node, std::string &UserName,
                                              std::string &Password) const;

    // --- User template operations ---------------------------------------------------
    // The longest user name, in bytes of UTF-8.
    static constexpr std::size_t MaxUserNameLength = 256;
    // What AddUserToUserTemplate, the users API, the editor and the logon say of a name
    // IsValidUserName refuses.
    static constexpr const char *InvalidUserName = QT_TRANSLATE_NOOP(
        "Wardwright::Exception",
        "A user name is 1 to 256 bytes of text without control, format, separator or other invisible "
        "characters, and does not begin or end with a blank");
    // The one rule for user names, so that every name reads back the same from the tree
    // text and looks unlike every other name: valid UTF-8 of 1 to MaxUserNameLength
    // bytes, without a character that is invisible or moves the line (IsInvisibleCodePoint:
    // controls, C1 included, formats such as U+200B, line and paragraph separators,
    // fillers and variation selectors), and without a blank of any kind (IsBlankCodePoint:
    // space, no-break space, ideographic space...) at either end. Letter case is kept:
    // names that differ only in case are different names.
    static bool IsValidUserName(std::string_view UserName);
    // Appends a user: a root named UserName (group Group, image 0), a password node
    // "Password(********)" whose caption holds the first 40 bytes of Password (image 3),
    // and a "Rights" node (image 1) holding a copy of SecurityTemplate's first root's
    // children marked with Allowed. Does not check that the name is free; throws
    // InvalidUserName when IsValidUserName refuses it. Returns the user node.
    TTreeNode *AddUserToUserTemplate(const TgkSecurityTemplate &SecurityTemplate,
                                     std::string_view UserName, std::string_view Password,
                                     bool Allowed, TPredefinedGroup Group);
    // Appends below ParentNode (a node of this template; null for roots) a copy of the
    // subtree below SourceNode (any template): texts are captions, with " (Yes)" or
    // " (No)" behind those of checkable leaves; records are copies with Granted set to
    // Allowed; image indexes are copied. The subtree is read before anything is added,
    // so ParentNode may lie inside it. A null SourceNode does nothing.
    void BuildASecurityUser(TTreeNode *ParentNode, const TTreeNode *SourceNode, bool Allowed);
    // Brings UserNode's rights up to a security template that gained items: below his
    // "Rights" node (his second child) adds every checkable leaf of SecurityTemplate's first
    // root whose Security ID none of his leaves carries, marked and granted as Allowed, in
    // the categories of the same captions as in SecurityTemplate (made where he has none).
    // His other leaves, also those whose ID SecurityTemplate no longer has, stay as they
    // are. Returns the IDs added, each once, in the order of SecurityTemplate; a user
    // without a rights node gets nothing.
    std::vector<std::int32_t> AddMissingItems(const TgkSecurityTemplate &SecurityTemplate, TTreeNode *UserNode,
                                              bool Allowed);
    // The first root whose text equals UserName exactly, or null.
    TTreeNode *GetUserNodeByUserName(std::string_view UserName) const;
    // The level-0 node above Node (Node itself at level 0); null for null.
    TTreeNode *GetUserNodeForNode(const TTreeNode *Node) const;
    TTreeNode *GetUserNodeForSelected() const;
    // The caption of UserNode's first child (the stored password); "" for null.
    // Throws Exception("Invalid index") when UserNode has no children.
    std::string GetPasswordFromUserTreeNode(const TTreeNode *UserNode) const;
    // GetPasswordFromUserTreeNode of the user named UserName; "" when there is none.
    std::string GetUserPassword(std::string_view UserName) const;
    // Whether the first childless node below UserNode (depth first, children in order;
    // UserNode itself when childless) whose record carries Id has a text ending in
    // " (Yes)". False for a null UserNode or when no such leaf exists.
    bool CheckIdForUserNode(const TTreeNode *UserNode, std::int32_t Id) const;
    // Grants or revokes Id for UserNode: marks every leaf below it that carries Id (the one
    // CheckIdForUserNode reads and any other) with " (Yes)" or " (No)" and sets their
    // Granted bytes, so that no leaf of the ID shows otherwise. False, with nothing
    // changed, for a null UserNode or when no leaf below it carries Id.
    bool SetRightOfUserNode(TTreeNode *UserNode, std::int32_t Id, bool Granted);
    // Removes Node with its subtree and records; null does nothing.
    void DeleteNode(TTreeNode *Node);
    // Removes every node with its record.
    void ClearTemplate();
    // One more than the largest SecurityId in the tree (1 when none is positive). When
    // the largest is the highest 32-bit value, the smallest positive ID not in use.
    std::int32_t GenerateSecurityId() const;
    // True when no node's record carries Id.
    bool IsValidSecurityId(std::int32_t Id) const;

private:
    friend class TTreeNode;
    friend class SecurityTemplateReader;
    friend struct TgkSecurityTemplatePrivate;

    void CheckOwn(const TTreeNode *node) const;
    // The hidden root (slot 0) of a fresh storage.
    void MakeRoot();
    // Creates a node as the last child of parent without notifying anyone; keeps the
    // pre-order index valid when the node lands at its end.
    TTreeNode *NewNode(TTreeNode *parent, std::string_view text);

    // Navigation through the storage (inline in gkSecurityTemplate_p.h).
    TTreeNode *NodeAt(std::uint32_t slot) const;
    static std::uint32_t SlotOf(const TTreeNode *node);
    TTreeNode *ParentOf(const TTreeNode *node) const;
    std::uint32_t *ChildSlots(const TTreeNode *node) const;
    TTreeNode *ChildAt(const TTreeNode *node, std::uint32_t index) const;
    // Never with a null data pointer, as the std::string it replaces.
    std::string_view TextOf(const TTreeNode *node) const
    {
        return node->FTextLength ? std::string_view(FTextBlocks[node->FText / TextBlockLength] + node->FText % TextBlockLength,
                                                    node->FTextLength)
                                 : std::string_view("");
    }
    // Gives node the text, releasing the text it held.
    void StoreText(TTreeNode *node, std::string_view text);
    // Puts the node at slot into parent's children at position; RemoveChild takes the
    // child at position out. Both renumber the children behind.
    void InsertChild(TTreeNode *parent, std::uint32_t position, std::uint32_t slot);
    void RemoveChild(TTreeNode *parent, std::uint32_t position);
    // Frees everything the nodes held and makes a fresh hidden root.
    void DestroyNodes();
    void RemoveNode(TTreeNode *node);
    bool MoveNode(TTreeNode *node, TTreeNode *destination, TNodeAttachMode mode);
    // Takes over every node of source, which is left empty and fit only for destruction.
    void Adopt(TgkSecurityTemplate &source);
    // Copies source (a node of Source) and its subtree as the last child of parent.
    TTreeNode *CopySubtree(const TgkSecurityTemplate &Source, const TTreeNode *source, TTreeNode *parent);
    // The node at a pre-order position and the position of a node, once the index is
    // valid (inline in gkSecurityTemplate_p.h).
    TTreeNode *AtPosition(std::uint32_t position) const;
    std::uint32_t PositionOf(const TTreeNode *node) const;
    // Rebuilds the index when a change left it stale; the check is inline, the rebuild not.
    void EnsureIndex() const;
    void RebuildIndex() const;
    // The length of the tree text of the positions from to end, and that text written at
    // out; returns the end of what it wrote.
    std::size_t TreeTextSize(std::uint32_t from, std::uint32_t end) const;
    char *WriteTreeText(char *out, std::uint32_t from, std::uint32_t end) const;
    // The record the stream holds at position, its NodeIndex and ImageIndex brought up to
    // date in the node's own record (refreshed is set when they were not).
    TSecurityNodeData StreamRecordAt(std::uint32_t position, bool &refreshed);
    // Upkeep of the caches. IndexUser enters a new or renamed root under its name when it
    // comes first with that name; UnindexUser takes root away from Name and gives the
    // name to the next root that bears it. DropLeavesAbove forgets the leaf caches of
    // node and its ancestors, whose leaves a change at node alters; with the subtree also
    // those of the nodes below, which is what a removal needs.
    void IndexUser(TTreeNode *root) const;
    void UnindexUser(const TTreeNode *root, std::string_view Name) const;
    void DropLeavesAbove(const TTreeNode *node, bool withSubtree = false) const;
    void DropCaches() const;

    void Changed(TTemplateChange change, TTreeNode *node);
    void Notify(TTemplateChange change, TTreeNode *node);

    // The texts lie in blocks of TextBlockLength bytes; the storage keeps FTextBlocks
    // pointing at its table of them, so that reading a node's text needs no call. Before d,
    // which sets it.
    static constexpr std::uint32_t TextBlockLength = 65536;
    char *const *FTextBlocks = nullptr;
    // The storage of the nodes, records, texts and child lists, the pre-order index and
    // the caches of the searches.
    std::unique_ptr<TgkSecurityTemplatePrivate> d;

    TTreeNode *FRoot = nullptr; // hidden parent of the root nodes, level -1, slot 0
    int FCount = 0;
    TTreeNode *FSelected = nullptr;
    ImageList *FImages = nullptr;
    TStreamHeader FStreamHeader{};
    std::uint64_t FGeneration = 0;
    TChangeHandler FOnChange;
};

constexpr std::size_t TTreeNode::RecordOffset()
{
    return (sizeof(TTreeNode) + alignof(TSecurityNodeData) - 1) / alignof(TSecurityNodeData) * alignof(TSecurityNodeData);
}

constexpr std::size_t TTreeNode::SlotBytes()
{
    constexpr std::size_t align = std::max(alignof(TTreeNode), alignof(TSecurityNodeData));
    return (RecordOffset() + sizeof(TSecurityNodeData) + align - 1) / align * align;
}

constexpr std::size_t TTreeNode::BlockHeaderBytes()
{
    // The template's address and the number of the block's first slot.
    constexpr std::size_t align = std::max(alignof(TTreeNode), alignof(TSecurityNodeData));
    return (sizeof(TgkSecurityTemplate *) + sizeof(std::uint32_t) + align - 1) / align * align;
}

inline TSecurityNodeData *TTreeNode::RecordSlot() const
{
    auto *slot = const_cast<std::byte *>(reinterpret_cast<const std::byte *>(this));
    return std::launder(reinterpret_cast<TSecurityNodeData *>(slot + RecordOffset()));
}

inline TgkSecurityTemplate *TTreeNode::Owner() const
{
    const auto *block = reinterpret_cast<const std::byte *>(this) - FPosition * SlotBytes() - BlockHeaderBytes();
    return *std::launder(reinterpret_cast<TgkSecurityTemplate *const *>(block));
}

inline std::string_view TTreeNode::Text() const
{
    return Owner()->TextOf(this);
}

inline const TSecurityNodeData *TTreeNode::Data() const
{
    return FHasData ? RecordSlot() : nullptr;
}

// Makes Dest a deep copy of Source (Dest.Assign(Source)); records are independent.
WARDWRIGHT_MODEL_EXPORT void CopyEntireUserTemplate(const TgkSecurityTemplate &Source, TgkSecurityTemplate &Dest);

} // namespace Wardwright
