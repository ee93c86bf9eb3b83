/*
 * Converts a user template to and from three byte forms: the stored template stream, its tree
 * text, and a JSON document. The JSON lists every node in pre-order with its level, its text and
 * its raw record in base64. Stream and tree export use the template's own savers. JSON export
 * first saves once to refresh the record indices, then serialises each node. Import accepts a
 * stream or JSON, rebuilding the tree from the levels by climbing from the previous node to the
 * right parent; tree text is refused.
 */
#include "usersformat.h"

#include "progress.h"

#include <Wardwright/exception.h>
#include <Wardwright/gkSecurityTemplate.h>

#include <QJsonArray>
#include <QJsonDocument>

#include <cstring>

namespace Wardwright {
namespace Admin {

namespace {

const QString FormatName = u"wardwright-users"_qs;
constexpr int FormatVersion = 1;

QJsonObject nodeObject(const TTreeNode *node)
{
    const std::string_view text = node->Text();
    const TSecurityNodeData &record = node->Record();
    // The record is copied as its in-memory bytes, so export and import must agree on
    // TSecurityNodeData's layout.
    return {{u"level"_qs, node->Level()},
            {u"text"_qs, QString::fromUtf8(text.data(), qsizetype(text.size()))},
            {u"record"_qs, QString::fromLatin1(
                               QByteArray(reinterpret_cast<const char *>(&record), sizeof record).toBase64())}};
}

std::unique_ptr<TgkSecurityTemplate> fromJson(const QByteArray &data, std::optional<qint32> *generation)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    // A parse failure reports Qt's error text and byte offset.
    if (error.error != QJsonParseError::NoError)
        throw Exception("not a JSON document: " + error.errorString().toStdString() + " at offset "
                        + std::to_string(error.offset));
    const QJsonObject root = document.object();
    // A document lacking either key fails too, since absent values match neither FormatName nor 1.
    if (root.value(u"format"_qs).toString() != FormatName || root.value(u"version"_qs).toInt() != FormatVersion)
        throw Exception("not a document of format \"wardwright-users\", version 1");
    // When the key is absent, generation is left untouched and the caller's optional keeps what it
    // held.
    if (root.contains(u"generation"_qs))
        *generation = root.value(u"generation"_qs).toInt();
    const QJsonArray nodes = root.value(u"nodes"_qs).toArray();
    auto users = std::make_unique<TgkSecurityTemplate>();
    TTreeNode *previous = nullptr;
    Progress progress(u"reading"_qs, nodes.size());
    for (qsizetype i = 0; i < nodes.size(); ++i) {
        const QJsonObject node = nodes.at(i).toObject();
        // A missing level defaults to -1 and is refused below.
        const int level = node.value(u"level"_qs).toInt(-1);
        const QByteArray record = QByteArray::fromBase64(node.value(u"record"_qs).toString().toLatin1());
        const int previousLevel = previous ? previous->Level() : -1;
        // Levels may drop by any amount but rise by at most one: after a node at level 2 the next
        // may be 0 to 3, and the first node must be 0.
        if (level < 0 || level > previousLevel + 1 || !node.value(u"text"_qs).isString()
            || record.size() != qsizetype(sizeof(TSecurityNodeData)))
            throw Exception("node " + std::to_string(i) + " needs a level at most one below the node before, a text "
                            "and a record of 180 bytes");
        TTreeNode *parent = previous;
        // Climbs from the previous node to the nearest node of smaller level. For example,
        // previous at level 3 and new level 1 gives its level-0 ancestor; for level 0 the climb
        // reaches null, making a root.
        while (parent && parent->Level() >= level)
            parent = parent->Parent();
        TTreeNode *added = users->AddChild(parent, node.value(u"text"_qs).toString().toStdString());
        TSecurityNodeData data;
        std::memcpy(&data, record.constData(), sizeof data);
        added->SetData(data);
        // Both image indices come from the record's ImageIndex.
        added->SetImageIndex(data.ImageIndex);
        added->SetSelectedIndex(data.ImageIndex);
        previous = added;
        if (i % 4096 == 0)
            progress.setValue(i);
    }
    return users;
}

} // namespace

std::optional<UsersFormat> usersFormat(const QString &name)
{
    if (name == u"stream")
        return UsersFormat::Stream;
    if (name == u"tree")
        return UsersFormat::Tree;
    if (name == u"json")
        return UsersFormat::Json;
    return std::nullopt;
}

QByteArray exportUsers(TgkSecurityTemplate &users, UsersFormat format, qint32 generation)
{
    switch (format) {
    case UsersFormat::Stream:
        return QByteArray::fromStdString(users.SaveToStreamSecurity());
    case UsersFormat::Tree:
        return QByteArray::fromStdString(users.SaveToStream());
    case UsersFormat::Json:
        break;
    }
    // Saving brings NodeIndex and ImageIndex of every record up to date, as a stored
    // stream has them.
    users.SaveToStreamSecurity();
    QJsonArray nodes;
    Progress progress(u"exporting"_qs, users.Count());
    for (int i = 0; i < users.Count(); ++i) {
        nodes.append(nodeObject(users.Item(i)));
        if (i % 4096 == 0)
            progress.setValue(i);
    }
    const QJsonObject document{{u"format"_qs, FormatName},
                               {u"version"_qs, FormatVersion},
                               {u"generation"_qs, generation},
                               {u"nodes"_qs, nodes}};
    return QJsonDocument(document).toJson(QJsonDocument::Indented);
}

std::unique_ptr<TgkSecurityTemplate> importUsers(const QByteArray &data, UsersFormat format,
                                                 std::optional<qint32> *generation)
{
    switch (format) {
    case UsersFormat::Stream: {
        auto users = std::make_unique<TgkSecurityTemplate>();
        // generation is never set for a stream, which carries none.
        users->LoadFromStreamSecurity(std::string_view(data.constData(), size_t(data.size())));
        return users;
    }
    case UsersFormat::Tree:
        throw Exception("the tree text holds no passwords, groups or rights: import a stream or a JSON document");
    case UsersFormat::Json:
        break;
    }
    return fromJson(data, generation);
}

} // namespace Admin
} // namespace Wardwright
