#pragma once

// The last users read from or written to the central store, kept in this OS account's
// private folder, so that a workstation that cannot reach the server at start may log
// its users on from them, read-only.
//
// Each user's row is a file named by its digest, written once; a list names the rows in
// order with the generation they make and carries the SHA-256 of its own text. A new
// list replaces the old one in one step after the rows it names are there, and only then
// are the files of rows it no longer names removed, so that an interrupted update leaves
// the copy before it. Whatever does not match its digest makes the copy unreadable.

#include <Wardwright/userrows.h>
#include <Wardwright/wardwright_core_export.h>

#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Wardwright {

class TgkSecurityTemplate;

class WARDWRIGHT_CORE_EXPORT CentralCopy
{
public:
    // The copy of the users of an application key.
    explicit CentralCopy(const QString &applicationKey);

    // Keeps the content of a row of that digest, unless it is kept already.
    void keepRow(const UserRow &row, const std::string &digest);
    struct Entry
    {
        std::int32_t position;
        std::string name;
        std::string digest;
    };
    // Makes the rows of entries, kept before, in this order the copy at generation.
    void keepList(std::int32_t generation, const std::vector<Entry> &entries);

    // Replaces the content of users by the copy and answers its generation; nullopt,
    // users unchanged, when no copy is kept. Throws Exception when it is damaged.
    std::optional<std::int32_t> read(TgkSecurityTemplate &users) const;

    // The folder of the copy, for messages.
    const QString &folder() const { return m_folder; }

private:
    QString rowFile(const std::string &digest) const;

    QString m_folder;
};

} // namespace Wardwright
