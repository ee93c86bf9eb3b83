/*
 * A lazy tree model over a TgkSecurityTemplate in which every valid index carries its TTreeNode as
 * the internal pointer, so index, parent, rowCount and data read straight from the nodes and keep
 * no copy. setSecurityTemplate installs a change handler on the template, which turns structure,
 * content, expansion and selection changes into a reset, dataChanged or the model's own signals.
 * The editable flag governs flags, setData and the drop actions together. The destructor and every
 * switch of template remove the handler, so the template never calls back into a model that no
 * longer shows it.
 */
#include <Wardwright/securitytemplatemodel_p.h>

#include <Wardwright/gkSecurityTemplate.h>
#include <Wardwright/imagelist.h>
#include <Wardwright/mnemonic_p.h>

#include <QMimeData>
#include <QPixmap>

namespace Wardwright {

namespace {

// Only the format matters: a drag carries this type with an empty payload, and mimeTypes offers
// only this type.
const QString DraggedNodeFormat = QStringLiteral("application/x-wardwright-template-node");

} // namespace

SecurityTemplateModel::SecurityTemplateModel(QObject *parent)
    : QAbstractItemModel(parent)
{
}

SecurityTemplateModel::~SecurityTemplateModel()
{
    // The handler captures this, so it must go before the model does.
    if (m_template)
        m_template->SetOnChange({});
}

void SecurityTemplateModel::setSecurityTemplate(TgkSecurityTemplate *Template)
{
    if (Template == m_template)
        return;
    // The reset begins before the old template is let go, so views drop their indexes while those
    // still point at live nodes.
    beginResetModel();
    if (m_template)
        m_template->SetOnChange({});
    m_template = Template;
    if (m_template) {
        m_template->SetOnChange([this](TTemplateChange change, TTreeNode *node) {
            switch (change) {
            case TTemplateChange::Structure:
                // The nodes have changed already; every index handed out may be stale.
                beginResetModel();
                endResetModel();
                break;
            case TTemplateChange::Content: {
                // Every role of that single node is announced, so its text and icon are both read
                // again.
                const QModelIndex changed = indexOf(node);
                Q_EMIT dataChanged(changed, changed);
                break;
            }
            case TTemplateChange::Expansion:
                // The state is read from the node as it is now, not from the change itself.
                Q_EMIT expansionChanged(indexOf(node), node->Expanded());
                break;
            case TTemplateChange::Selection:
                Q_EMIT selectionChanged(indexOf(node));
                break;
            }
        });
    }
    endResetModel();
}

QModelIndex SecurityTemplateModel::indexOf(const TTreeNode *node) const
{
    // The row is the node's own Index(), so it must equal the position index() and rowCount() give
    // the node under its parent.
    return node ? createIndex(node->Index(), 0, const_cast<TTreeNode *>(node)) : QModelIndex();
}

TTreeNode *SecurityTemplateModel::nodeOf(const QModelIndex &index)
{
    return static_cast<TTreeNode *>(index.internalPointer());
}

QModelIndex SecurityTemplateModel::index(int row, int column, const QModelIndex &parent) const
{
    // Checking against rowCount covers a missing template as well, since rowCount is then 0.
    if (!m_template || column != 0 || row < 0 || row >= rowCount(parent))
        return {};
    const TTreeNode *parentNode = nodeOf(parent);
    return indexOf(parentNode ? parentNode->Item(row) : m_template->rootAt(row));
}

QModelIndex SecurityTemplateModel::parent(const QModelIndex &child) const
{
    const TTreeNode *node = nodeOf(child);
    return node ? indexOf(node->Parent()) : QModelIndex();
}

int SecurityTemplateModel::rowCount(const QModelIndex &parent) const
{
    // Only column-0 items have children; an invalid parent has column -1 and stands for the roots.
    if (!m_template || parent.column() > 0)
        return 0;
    const TTreeNode *node = nodeOf(parent);
    return node ? node->Count() : m_template->rootCount();
}

int SecurityTemplateModel::columnCount(const QModelIndex &) const
{
    return 1;
}

bool SecurityTemplateModel::hasChildren(const QModelIndex &parent) const
{
    return rowCount(parent) > 0;
}

QVariant SecurityTemplateModel::data(const QModelIndex &index, int role) const
{
    const TTreeNode *node = nodeOf(index);
    if (!node)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        // The suffix is added after the '&' marks have been removed, so a suffix is never treated
        // as a mnemonic.
        return displayedCaption(QString::fromUtf8(node->Text())) + (m_captionSuffix ? m_captionSuffix(node) : QString());
    case Qt::EditRole:
        return QString::fromUtf8(node->Text());
    case Qt::DecorationRole: {
        const ImageList *images = m_template->Images();
        if (!images)
            return {};
        const QIcon icon = images->icon(node->ImageIndex());
        // With a 16 by 16 image list, a node whose image index gives no icon shows a transparent
        // 16 by 16 blank, so its text lines up with its siblings.
        return icon.isNull() ? blankIcon(QSize(images->width(), images->height())) : icon;
    }
    default:
        return {};
    }
}

void SecurityTemplateModel::refreshCaptions()
{
    // Only top-level rows are announced, since rowCount() is asked with the invisible root as
    // parent.
    if (const int rows = rowCount(); rows > 0)
        Q_EMIT dataChanged(index(0, 0), index(rows - 1, 0), {Qt::DisplayRole});
}

QIcon SecurityTemplateModel::blankIcon(QSize size) const
{
    // The blank is rebuilt only when the size asked for changes, for example from 16 by 16 to 24
    // by 24.
    if (m_blankIcon.isNull() || m_blankIcon.availableSizes().value(0) != size) {
        QPixmap blank(size);
        blank.fill(Qt::transparent);
        m_blankIcon = QIcon(blank);
    }
    return m_blankIcon;
}

Qt::ItemFlags SecurityTemplateModel::flags(const QModelIndex &index) const
{
    const TTreeNode *node = nodeOf(index);
    if (!node)
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Lets the view draw no expand marker for leaves without asking rowCount.
    if (!node->HasChildren())
        flags |= Qt::ItemNeverHasChildren;
    if (m_editable)
        flags |= Qt::ItemIsEditable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
    return flags;
}

void SecurityTemplateModel::setEditable(bool editable)
{
    if (editable == m_editable)
        return;
    // A reset makes the views ask for flags again, which now include or leave out editing and
    // dragging.
    beginResetModel();
    m_editable = editable;
    endResetModel();
}

bool SecurityTemplateModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    TTreeNode *node = nodeOf(index);
    if (!m_editable || !node || role != Qt::EditRole)
        return false;
    QString text = value.toString();
    Q_EMIT nodeTextEdited(index, &text);
    // The text, possibly changed by a receiver, is stored as UTF-8.
    node->SetText(text.toStdString());
    return true;
}

QStringList SecurityTemplateModel::mimeTypes() const
{
    return {DraggedNodeFormat};
}

QMimeData *SecurityTemplateModel::mimeData(const QModelIndexList &indexes) const
{
    if (indexes.isEmpty())
        return nullptr;
    auto *data = new QMimeData;
    data->setData(DraggedNodeFormat, QByteArray());
    return data;
}

Qt::DropActions SecurityTemplateModel::supportedDropActions() const
{
    // Drops move only; a read-only model takes none.
    return m_editable ? Qt::MoveAction : Qt::IgnoreAction;
}

} // namespace Wardwright
