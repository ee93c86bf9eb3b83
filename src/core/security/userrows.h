#pragma once

// A user's row: one user of a user template (his node with its subtree) kept apart from
// the others, as the central store and the workstation's copy of it keep them. A row
// holds the user's records, NodeIndex counted from his node, and his lines of the tree
// text; its digest covers his name and both. Rows put one after another, with the
// template stream's header and record count in front, make exactly the template stream.

#include <Wardwright/exception.h>

#include <string>
#include <string_view>
#include <vector>

namespace Wardwright {

class TgkSecurityTemplate;

struct UserRow
{
    std::string_view name;
    std::string_view records;
    std::string_view tree;
};

// SHA-256 over the name, the records and the tree text, each after its length.
std::string userRowDigest(const UserRow &row);

// Throws Exception saying what is wrong when the row does not match digest, or is not
// one user's row: as many records as lines, the first line his name, every other one
// indented.
void checkUserRow(const UserRow &row, std::string_view digest);

// Replaces the content of users by the template the rows make in this order, with the
// stream header header. The stream goes into the reader piece by piece, never whole;
// throws Exception, users unchanged, when it is not sound.
void loadUserRows(TgkSecurityTemplate &users, std::string_view header, const std::vector<UserRow> &rows);

} // namespace Wardwright
