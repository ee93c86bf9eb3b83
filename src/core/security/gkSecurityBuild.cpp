// Building the security template from the secured actions of the clients, and handing out
// Security IDs to new actions.
#include <Wardwright/gkSecurity.h>

#include <Wardwright/exception.h>
#include <Wardwright/gkActnLst.h>
#include <Wardwright/gkSecurityTemplate.h>
#include <Wardwright/gkStringItems.h>
#include <Wardwright/nodetext_p.h>
#include <Wardwright/imagelist.h>

#include <QGuiApplication>
#include <QImage>
#include <QPalette>

#include <algorithm>
#include <iterator>
#include <limits>
#include <unordered_map>
#include <unordered_set>

// The tree icons live in the core library, a static library that drops resources nobody
// references; Q_INIT_RESOURCE references them, and it has to be called outside a namespace.
static void initWardwrightResources()
{
    Q_INIT_RESOURCE(wardwright);
}

namespace Wardwright {

namespace {

// Each is inserted at index 0, so they end as TUSER, THAND, TCATEGORY, TPASSWORD, TCHECKABLE.
constexpr const char *IconsInInsertOrder[] = {"TCHECKABLE", "TPASSWORD", "TCATEGORY", "THAND", "TUSER"};
constexpr int IconCount = int(std::size(IconsInInsertOrder));
constexpr int RootImage = 0;
constexpr int CategoryImage = 2;

QImage loadIcon(const char *name)
{
    static const bool registered = (initWardwrightResources(), true);
    Q_UNUSED(registered);
    QImage icon(QStringLiteral(":/wardwright/") + QLatin1String(name), "BMP");
    if (icon.isNull())
        throw Exception(std::string("Resource ") + name + " not found");
    return icon;
}

std::vector<TgkAction *> securedActions(const TgkActionList &list)
{
    std::vector<TgkAction *> secured;
    for (Action *action : list.actions())
        if (auto *gkAction = qobject_cast<TgkAction *>(action))
            secured.push_back(gkAction);
    return secured;
}

// Whether a comes before b in the pre-order walk of their template.
bool precedes(const TTreeNode *a, const TTreeNode *b)
{
    while (a->Level() > b->Level()) {
        a = a->Parent();
        if (a == b)
            return false; // b lies above the original a
    }
    while (b->Level() > a->Level()) {
        b = b->Parent();
        if (a == b)
            return true; // a lies above the original b
    }
    while (a->Parent() != b->Parent()) {
        a = a->Parent();
        b = b->Parent();
    }
    return a->Index() < b->Index();
}

// The category lookup of a build: for a level and a text, the node of the whole tree at the
// highest position with that level and text. A build only adds nodes, and adding a node
// never changes the order of the nodes already there; so the answer for a key can only
// change when a node of that key is added, and then only to the new node if it lands
// behind the one known, which precedes() decides in steps of the tree's depth.
class CategoryLookup
{
public:
    TTreeNode *find(int level, const std::string &text) const
    {
        if (level >= int(m_levels.size()))
            return nullptr;
        const auto &nodes = m_levels[size_t(level)];
        const auto found = nodes.find(text);
        return found == nodes.end() ? nullptr : found->second;
    }

    void add(TTreeNode *node)
    {
        if (node->Level() >= int(m_levels.size()))
            m_levels.resize(size_t(node->Level()) + 1);
        auto [entry, added] = m_levels[size_t(node->Level())].try_emplace(std::string(node->Text()), node);
        if (!added && precedes(entry->second, node))
            entry->second = node;
    }

private:
    std::vector<std::unordered_map<std::string, TTreeNode *>> m_levels;
};

// A node made by the build, with what its record is to hold.
struct MadeNode
{
    TTreeNode *node;
    int image;
    std::int32_t securityId;
    bool captioned; // the root's record carries no caption
};

// The position each node had when it was made, for the records' NodeIndex. Adding never
// reorders the nodes already there, so that position counts the nodes made before it that
// precede it in the finished tree: a Fenwick tree over the final positions counts them.
std::vector<int> positionsWhenMade(const std::vector<MadeNode> &made)
{
    const size_t count = made.size();
    std::vector<int> counted(count + 1, 0);
    std::vector<int> positions;
    positions.reserve(count);
    for (const MadeNode &entry : made) {
        const size_t position = size_t(entry.node->AbsoluteIndex());
        int before = 0;
        for (size_t i = position; i > 0; i -= i & (~i + 1))
            before += counted[i];
        for (size_t i = position + 1; i <= count; i += i & (~i + 1))
            ++counted[i];
        positions.push_back(before);
    }
    return positions;
}

} // namespace

void TgkSecurity::BuildSecurityTemplateAtStart()
{
    const bool keepIds = FOptions.testFlag(gkSecurity::soForceIDFromClients);
    std::vector<std::pair<TgkAction *, std::int32_t>> idsSet;
    for (const TgkActionList *list : FClients) {
        for (TgkAction *action : securedActions(*list))
            idsSet.emplace_back(action, action->SecurityId());
    }
    DoBuildSecurityTemplateFromClients(*FSecurityTemplate, *FImages);

    if (idsSet.empty()) {
        qWarning("TgkSecurity::Start: no secured action names this component yet, so the security template is "
                 "empty and the built-in supervisor holds nothing; commands added later are denied to him. "
                 "Call Start() once the secured actions are in their lists.");
        return;
    }
    if (keepIds)
        return;
    QStringList renumbered;
    for (const auto &[action, before] : idsSet) {
        if (before != 0 && action->SecurityId() != before)
            renumbered.append(u"%1 (Security ID %2 is now %3)"_qs.arg(action->name().isEmpty() ? action->caption() : action->name())
                                  .arg(before)
                                  .arg(action->SecurityId()));
    }
    if (!renumbered.isEmpty())
        qWarning("TgkSecurity::Start: without the option soForceIDFromClients the secured actions are numbered in "
                 "list order, and these lost the Security ID that was set: %s. Set soForceIDFromClients when the "
                 "application sets the IDs itself.",
                 qPrintable(renumbered.join(u"; "_qs)));
}

bool TgkSecurity::DoBuildSecurityTemplateFromClients(TgkSecurityTemplate &Template, ImageList &Images)
{
    const bool keepIds = FOptions.testFlag(gkSecurity::soForceIDFromClients);
    std::unordered_set<std::int32_t> idsInUse;
    if (keepIds) {
        for (auto list = FClients.rbegin(); list != FClients.rend(); ++list) {
            const std::vector<TgkAction *> actions = securedActions(**list);
            for (auto action = actions.rbegin(); action != actions.rend(); ++action) {
                const std::int32_t id = (*action)->SecurityId();
                if (idsInUse.contains(id))
                    throw Exception(QT_TRANSLATE_NOOP("Wardwright::Exception", "Duplicate Security ID Found. Cannot Continue. Please correct."));
                if (id != 0)
                    idsInUse.insert(id);
            }
        }
    }
    std::int32_t idCounter = 0;
    const auto nextFreeId = [&] {
        do
            ++idCounter;
        while (idsInUse.contains(idCounter));
        return idCounter;
    };

    Template.ClearTemplate();
    Images.clear();
    std::vector<MadeNode> made;
    TTreeNode *root = Template.AddChild(nullptr, "User");
    made.push_back({root, RootImage, 0, false});

    CategoryLookup lookup;
    // clWindow of the class library: the background colour of edit boxes and lists.
    const QColor windowColour = QGuiApplication::palette().color(QPalette::Base);
    int imageOffset = 0;
    bool firstList = true;
    for (auto client = FClients.rbegin(); client != FClients.rend(); ++client) {
        TgkActionList &list = **client;
        const ImageList *listImages = list.images();
        if (firstList) {
            firstList = false;
            if (listImages) {
                Images.assign(*listImages);
                Images.setMasked(false);
            }
            for (const char *name : IconsInInsertOrder) {
                const QImage icon = loadIcon(name);
                Images.insert(0, icon, icon);
            }
            imageOffset = IconCount;
        } else if (listImages) {
            imageOffset = Images.count();
            for (int i = 0; i < listImages->count(); ++i)
                Images.addMasked(listImages->bitmap(i), windowColour);
        }

        for (TgkAction *action : securedActions(list)) {
            const std::string category = nodeText(action->category());
            TTreeNode *parent = root;
            int level = 1;
            std::string item = GetStringItem(category, level, '/');
            while (!item.empty()) {
                TTreeNode *node = lookup.find(level, item);
                if (!node) {
                    node = Template.AddChild(parent, item);
                    lookup.add(node);
                    made.push_back({node, CategoryImage, 0, true});
                }
                parent = node;
                ++level;
                item = GetStringItem(category, level, '/');
            }

            std::int32_t id = action->SecurityId();
            if (!keepIds || id == 0) {
                id = nextFreeId();
                action->SetSecurityId(id);
            }
            // A leaf needs a text: an empty one would give the users' copies a text that
            // begins with the blank of " (Yes)", which reads back as one level more.
            std::string text = nodeText(action->caption());
            if (text.empty())
                text = nodeText(action->name());
            if (text.empty())
                text = "Action " + std::to_string(id);
            TTreeNode *leaf = Template.AddChild(parent, text);
            lookup.add(leaf);
            const int image = listImages && action->imageIndex() >= 0 ? action->imageIndex() + imageOffset : -1;
            made.push_back({leaf, image, id, true});
        }
    }

    // The records are attached once the tree stands, so that every NodeIndex comes from one
    // pass over the finished tree instead of a fresh count after each node.
    const std::vector<int> positions = positionsWhenMade(made);
    for (size_t i = 0; i < made.size(); ++i) {
        const MadeNode &entry = made[i];
        TSecurityNodeData record{};
        record.SecurityId = entry.securityId;
        if (entry.captioned)
            record.SetCaptionText(entry.node->Text());
        record.NodeIndex = positions[i];
        record.ImageIndex = entry.image;
        entry.node->SetData(record);
        entry.node->SetImageIndex(entry.image);
        entry.node->SetSelectedIndex(entry.image);
    }
    return true;
}

std::string TgkSecurity::nodeText(const QString &text)
{
    return ReadableNodeText(text.toStdString());
}

std::int32_t TgkSecurity::GenerateUniqueSecurityId() const
{
    std::int64_t next = 0;
    for (const TgkActionList *list : FClients)
        for (const TgkAction *action : securedActions(*list))
            next = std::max<std::int64_t>(next, std::int64_t(action->SecurityId()) + 1);
    next = std::max<std::int64_t>(next, FSecurityTemplate->GenerateSecurityId());
    if (next <= std::numeric_limits<std::int32_t>::max())
        return std::int32_t(next);

    // An action carries the highest ID, so none is left above it: take the smallest
    // positive ID that neither an action nor the template uses.
    std::unordered_set<std::int32_t> used;
    for (const TgkActionList *list : FClients)
        for (const TgkAction *action : securedActions(*list))
            used.insert(action->SecurityId());
    for (int i = 0; i < FSecurityTemplate->Count(); ++i)
        used.insert(FSecurityTemplate->Item(i)->Record().SecurityId);
    std::int32_t id = 1;
    while (used.contains(id))
        ++id;
    return id;
}

} // namespace Wardwright
