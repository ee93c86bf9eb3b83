#pragma once

#include <Wardwright/wardwright_core_export.h>

#include <QAbstractTableModel>
#include <QSet>
#include <QStringList>

#include <vector>

class QIODevice;

namespace Wardwright {

class TgkSecurityTemplate;

// Who can do what, now: the users of a user template (rows, with their group) against the
// rights of the security template (columns, by category), a mark where a user holds the
// right. A right that a user holds and no other member of his group does is marked as
// his own, so that a review sees who stands out. Filtered by user name, group and
// category; exported as CSV. A snapshot: it does not follow later changes.
class WARDWRIGHT_CORE_EXPORT AccessReviewModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    // The text a held right shows; a right only this member of his group holds shows
    // OwnMark.
    static const QString HeldMark;
    static const QString OwnMark;

    explicit AccessReviewModel(const TgkSecurityTemplate &users, QObject *parent = nullptr);

    // Rows whose name holds user (ignoring case), of group ("users", "power-users",
    // "supervisors", "supervisor"; empty: any), and rights of category (empty: any).
    void setFilter(const QString &user, const QString &group, const QString &category);
    // The categories of the rights, in the order of the tree.
    QStringList categories() const;

    // The matrix as filtered, a header line first.
    bool writeCsv(QIODevice &device) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    struct Right
    {
        qint32 id = 0;
        QString caption;
        QString category;
    };
    struct User
    {
        QString name;
        QString group;
        QSet<qint32> held;
        QSet<qint32> own; // held by no other member of the group
    };
    QString cell(const User &user, const Right &right) const;

    std::vector<Right> m_rights;
    std::vector<User> m_users;
    std::vector<int> m_rows;    // indexes into m_users that pass the filter
    std::vector<int> m_columns; // indexes into m_rights that pass the filter
};

} // namespace Wardwright
