/*
 * Builds a table with one row per user of a security template, whose roots are users, and one
 * column per Security ID found in the rights subtree (a user's second child), for reviewing who
 * holds what. The constructor collects the columns from the first user that has a rights node,
 * reads each user's granted rights and group, and marks as "own" a right that only one member of a
 * group of two or more holds. setFilter chooses which user rows and right columns show, and data,
 * headerData and writeCsv all read through that choice.
 */
#include <Wardwright/accessreviewmodel.h>

#include <Wardwright/csv_p.h>
#include <Wardwright/gkSecurityTemplate.h>
#include <Wardwright/mnemonic_p.h>
#include <Wardwright/userchanges_p.h>

#include <QBrush>
#include <QIODevice>

#include <map>

namespace Wardwright {

namespace {

constexpr int NameColumn = 0;
constexpr int GroupColumn = 1;
constexpr int FirstRightColumn = 2;

QString textOf(std::string_view text)
{
    // The view carries its size because it need not end in a null.
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

} // namespace

// These marks are the cell texts on screen and in the CSV export.
const QString AccessReviewModel::HeldMark = QStringLiteral("Yes");
const QString AccessReviewModel::OwnMark = QStringLiteral("Yes (only he)");

AccessReviewModel::AccessReviewModel(const TgkSecurityTemplate &users, QObject *parent)
    : QAbstractTableModel(parent)
{
    // The columns: each Security ID once, with its category (the node above its leaf),
    // as the first user's rights hold them (every user holds a copy of the same tree).
    QSet<qint32> seen;
    for (int i = 0; i < users.rootCount(); ++i) {
        const TTreeNode *user = users.rootAt(i);
        // A user without a second child has no rights subtree to read columns from.
        if (user->Count() < 2)
            continue;
        const TTreeNode *rights = user->Item(1);
        // Kept as a std::function so that the lambda can call itself for each level of categories.
        const std::function<void(const TTreeNode *)> collect = [&](const TTreeNode *node) {
            for (const TTreeNode *child = node->getFirstChild(); child; child = node->GetNextChild(child)) {
                if (child->HasChildren()) {
                    collect(child);
                    continue;
                }
                const qint32 id = child->Record().SecurityId;
                // Ids of 0 or less, and ids already seen, get no column; a repeated id keeps the
                // place where it was first met.
                if (id <= 0 || seen.contains(id))
                    continue;
                seen.insert(id);
                const std::string_view caption = child->Record().Caption.View();
                // A leaf directly under the rights node has no category.
                m_rights.push_back({id, textOf(caption), node == rights ? QString() : textOf(node->Text())});
            }
        };
        collect(rights);
        // Only the first user with a rights node decides the columns.
        break;
    }
    // For each group, how many of its members hold each id.
    std::map<QString, std::map<qint32, int>> holdersByGroup;
    for (int i = 0; i < users.rootCount(); ++i) {
        const TTreeNode *node = users.rootAt(i);
        User user{textOf(node->Text()), groupOfUser(node), {}, {}};
        for (const UserRight &right : rightsOfUser(node)) {
            // A right listed twice for one user is counted once.
            if (right.granted && !user.held.contains(right.id)) {
                user.held.insert(right.id);
                ++holdersByGroup[user.group][right.id];
            }
        }
        m_users.push_back(std::move(user));
    }
    for (User &user : m_users) {
        int members = 0;
        for (const User &other : m_users)
            members += other.group == user.group;
        // In a group of one every right would count as held by only him, so nothing is marked.
        if (members < 2)
            continue;
        for (qint32 id : user.held) {
            // If group "Clerks" has A and B and only A holds id 12, the count is 1 and A's cell
            // shows OwnMark.
            if (holdersByGroup[user.group][id] == 1)
                user.own.insert(id);
        }
    }
    // Empty filters show every user and every right.
    setFilter(QString(), QString(), QString());
}

void AccessReviewModel::setFilter(const QString &user, const QString &group, const QString &category)
{
    beginResetModel();
    m_rows.clear();
    m_columns.clear();
    for (int i = 0; i < int(m_users.size()); ++i) {
        const User &candidate = m_users[size_t(i)];
        // An empty user text matches every name; a group must match exactly.
        if (candidate.name.contains(user, Qt::CaseInsensitive) && (group.isEmpty() || candidate.group == group))
            m_rows.push_back(i);
    }
    for (int i = 0; i < int(m_rights.size()); ++i) {
        // With a category chosen, rights that have no category are left out.
        if (category.isEmpty() || m_rights[size_t(i)].category == category)
            m_columns.push_back(i);
    }
    endResetModel();
}

QStringList AccessReviewModel::categories() const
{
    // Names come in the order they are first met, without the empty category.
    QStringList names;
    for (const Right &right : m_rights) {
        if (!right.category.isEmpty() && !names.contains(right.category))
            names.append(right.category);
    }
    return names;
}

QString AccessReviewModel::cell(const User &user, const Right &right) const
{
    if (!user.held.contains(right.id))
        return QString();
    return user.own.contains(right.id) ? OwnMark : HeldMark;
}

bool AccessReviewModel::writeCsv(QIODevice &device) const
{
    QStringList header;
    // Header and cells go through headerData and data, so the export holds exactly the rows and
    // columns the filter shows.
    for (int column = 0; column < columnCount(); ++column)
        header += headerData(column, Qt::Horizontal).toString();
    QByteArray text = csvLine(header);
    for (int row = 0; row < rowCount(); ++row) {
        QStringList fields;
        for (int column = 0; column < columnCount(); ++column)
            fields += data(index(row, column)).toString();
        text += csvLine(fields);
    }
    // True only when every byte was written.
    return device.write(text) == text.size();
}

int AccessReviewModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int AccessReviewModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : FirstRightColumn + int(m_columns.size());
}

QVariant AccessReviewModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount())
        return QVariant();
    // The row is mapped through m_rows to the user it shows.
    const User &user = m_users[size_t(m_rows[size_t(index.row())])];
    if (index.column() < FirstRightColumn) {
        if (role != Qt::DisplayRole)
            return QVariant();
        return index.column() == NameColumn ? user.name : user.group;
    }
    const Right &right = m_rights[size_t(m_columns[size_t(index.column() - FirstRightColumn)])];
    switch (role) {
    case Qt::DisplayRole:
        return cell(user, right);
    case Qt::TextAlignmentRole:
        return int(Qt::AlignCenter);
    case Qt::BackgroundRole:
        // A pale fill picks out the rights only that user holds within his group.
        return user.own.contains(right.id) ? QVariant(QBrush(QColor(255, 230, 160))) : QVariant();
    case Qt::ToolTipRole:
        return user.own.contains(right.id) ? tr("No other member of %1 holds this right.").arg(user.group) : QVariant();
    default:
        return QVariant();
    }
}

QVariant AccessReviewModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Anything but a horizontal display header is left to the base class.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= columnCount())
        return QAbstractTableModel::headerData(section, orientation, role);
    if (section == NameColumn)
        return tr("User");
    if (section == GroupColumn)
        return tr("Group");
    const Right &right = m_rights[size_t(m_columns[size_t(section - FirstRightColumn)])];
    const QString caption = displayedCaption(right.caption);
    // For caption "Print", category "Reports" and id 7 this gives "Reports / Print (7)"; without a
    // category it gives "Print (7)".
    return right.category.isEmpty()
               ? QStringLiteral("%1 (%2)").arg(caption).arg(right.id)
               : QStringLiteral("%1 / %2 (%3)").arg(displayedCaption(right.category), caption).arg(right.id);
}

} // namespace Wardwright
