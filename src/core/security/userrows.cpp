/*
 * Hashes, checks and reassembles the per-user slices of a security template stream. userRowDigest
 * feeds SHA-256 the name, the records and the tree, each preceded by its 32-bit little-endian
 * length. checkUserRow compares that digest and then the row's shape: lines count against whole
 * records. loadUserRows writes the header and the total record count, then all records with
 * NodeIndex made absolute, then all tree text. It streams these into a SecurityTemplateReader and
 * loads the template from it.
 */
#include "userrows.h"

#include <Wardwright/gkSecurityTemplate.h>
#include <Wardwright/securitytemplatereader_p.h>

#include <openssl/evp.h>
#include <openssl/sha.h>

#include <climits>
#include <memory>

namespace Wardwright {

namespace {

constexpr size_t RecordSize = sizeof(TSecurityNodeData);
// The byte offset of NodeIndex inside one record, used to rewrite the index in place.
constexpr size_t NodeIndexOffset = offsetof(TSecurityNodeData, NodeIndex);

void writeLE32(char *p, std::int32_t value)
{
    // Writes the lowest byte first; for example, 258 becomes 02 01 00 00.
    const auto u = std::uint32_t(value);
    for (int i = 0; i < 4; ++i)
        p[i] = char(u >> (8 * i));
}

std::int32_t readLE32(const char *p)
{
    const auto *b = reinterpret_cast<const unsigned char *>(p);
    return std::int32_t(std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16
                        | std::uint32_t(b[3]) << 24);
}

} // namespace

std::string userRowDigest(const UserRow &row)
{
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1)
        throw Exception("The cryptographic library cannot compute SHA-256");
    // The length prefixes keep part boundaries in the hash, so name "ab" with records "c" hashes
    // differently from name "a" with records "bc".
    for (const std::string_view part : {row.name, row.records, row.tree}) {
        char length[4];
        writeLE32(length, std::int32_t(part.size()));
        EVP_DigestUpdate(ctx.get(), length, 4);
        EVP_DigestUpdate(ctx.get(), part.data(), part.size());
    }
    std::string digest(SHA256_DIGEST_LENGTH, '\0');
    EVP_DigestFinal_ex(ctx.get(), reinterpret_cast<unsigned char *>(digest.data()), nullptr);
    return digest;
}

void checkUserRow(const UserRow &row, std::string_view digest)
{
    const std::string name(row.name);
    if (digest != userRowDigest(row))
        throw Exception("the row of the user \"" + name + "\" is damaged (its digest differs)");
    size_t lines = 0;
    // The first line must be exactly the name followed by CR LF.
    bool shaped = row.tree.starts_with(name + "\r\n");
    // Each pass consumes one line up to its CR LF; text with no final CR LF fails the check.
    for (size_t at = 0; shaped && at < row.tree.size(); ++lines) {
        const size_t end = row.tree.find("\r\n", at);
        // Only the first line (at == 0) is exempt from the leading TAB rule.
        shaped = end != std::string_view::npos && (at == 0 || row.tree[at] == '\t');
        at = end + 2;
    }
    // For example, a tree of two lines needs records of exactly twice RecordSize.
    if (!shaped || row.records.size() % RecordSize != 0 || row.records.size() / RecordSize != lines)
        throw Exception("the row of the user \"" + name + "\" is damaged (records and tree differ)");
}

void loadUserRows(TgkSecurityTemplate &users, std::string_view header, const std::vector<UserRow> &rows)
{
    // 64-bit totals keep the sum over many rows from overflowing before the INT_MAX check.
    std::uint64_t records = 0;
    // The 4 extra bytes are the record count written after the header.
    std::uint64_t size = header.size() + 4;
    for (const UserRow &row : rows) {
        records += row.records.size() / RecordSize;
        size += row.records.size() + row.tree.size();
    }
    if (records > INT_MAX)
        throw Exception("the users are too many for one template");
    SecurityTemplateReader reader(size);
    reader.addData(header);
    char count[4];
    writeLE32(count, std::int32_t(records));
    reader.addData(std::string_view(count, 4));
    // Each user's records with NodeIndex counted from the template's start, then each
    // user's lines.
    std::string shifted;
    std::int32_t base = 0;
    for (const UserRow &row : rows) {
        // Works on a copy so the rows stay untouched. Adding the count of earlier records makes
        // NodeIndex absolute; with rows of 3 and 2 records, the second row's indices 0..1 become
        // 3..4.
        shifted = row.records;
        for (size_t at = 0; at + RecordSize <= shifted.size(); at += RecordSize)
            writeLE32(&shifted[at + NodeIndexOffset], readLE32(&shifted[at + NodeIndexOffset]) + base);
        reader.addData(shifted);
        base += std::int32_t(shifted.size() / RecordSize);
    }
    // All tree text follows all records, in the same row order.
    for (const UserRow &row : rows)
        reader.addData(row.tree);
    reader.finish();
    // Loading starts only after the whole stream has been added and finished.
    users.LoadFromStreamSecurity(reader);
}

} // namespace Wardwright
