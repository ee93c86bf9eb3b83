#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <memory>
#include <optional>

namespace Wardwright {

class TgkSecurityTemplate;

namespace Admin {

// The forms in which export writes the users and import reads them:
//  - stream: the template stream, byte for byte as stored;
//  - tree: the tree text of the stream (one line per node, TABs for the level), for
//    reading only, as it carries no records;
//  - json: the document below, which carries everything the stream does.
//
// {"format": "wardwright-users", "version": 1, "generation": <stored generation>,
//  "nodes": [{"level": <0 for a user>, "text": "<node text>",
//             "record": "<the node's 180-byte record, base64>"}, ...]}
// Nodes are in pre-order; each node's level is at most one more than the one before.
enum class UsersFormat { Stream, Tree, Json };

// The format named "stream", "tree" or "json"; nullopt for any other name.
std::optional<UsersFormat> usersFormat(const QString &name);

QByteArray exportUsers(TgkSecurityTemplate &users, UsersFormat format, qint32 generation);

// The users read from data. generation receives the generation the document names (json
// only). Throws Exception naming the fault; the tree text is refused, as it holds no
// passwords, groups or rights.
std::unique_ptr<TgkSecurityTemplate> importUsers(const QByteArray &data, UsersFormat format,
                                                 std::optional<qint32> *generation);

} // namespace Admin
} // namespace Wardwright
