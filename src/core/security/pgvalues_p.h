/*
 * Builds libpq parameters and reads result fields in binary format: integers as fixed-width
 * big-endian bytes, text as UTF-8, bytea as raw bytes.
 */
#pragma once

// Values of the central store's statements and answers, all in PostgreSQL's binary format.

#include <Wardwright/centralstore.h>

#include <QString>

#include <libpq-fe.h>

#include <string>

namespace Wardwright {
namespace Pg {

// Type identifiers of the parameters.
constexpr Oid ByteaOid = 17;
constexpr Oid Int8Oid = 20;
constexpr Oid Int4Oid = 23;
constexpr Oid TextOid = 25;

using Param = CentralStore::Param;

// Writes value's lowest size bytes, last byte first: bigEndian(258, 4) gives 00 00 01 02. Bytes
// beyond size are dropped.
inline std::string bigEndian(quint64 value, int size)
{
    std::string bytes(size_t(size), '\0');
    for (int i = size - 1; i >= 0; --i, value >>= 8)
        bytes[size_t(i)] = char(value & 0xff);
    return bytes;
}
// A negative value goes through the unsigned cast as two's complement, so -1 becomes four 0xff
// bytes.
inline Param int4(qint32 value)
{
    return {Int4Oid, bigEndian(quint32(value), 4)};
}
inline Param int8(qint64 value)
{
    return {Int8Oid, bigEndian(quint64(value), 8)};
}
inline Param text(const QString &value)
{
    return {TextOid, value.toStdString()};
}
inline Param bytea(std::string value)
{
    return {ByteaOid, std::move(value)};
}

inline std::string field(const PGresult *result, int row, int column)
{
    return std::string(PQgetvalue(result, row, column), size_t(PQgetlength(result, row, column)));
}
// Folds the field's bytes big-endian into 64 bits.
inline quint64 unsignedField(const PGresult *result, int row, int column)
{
    const auto *b = reinterpret_cast<const unsigned char *>(PQgetvalue(result, row, column));
    quint64 value = 0;
    for (int i = 0; i < PQgetlength(result, row, column); ++i)
        value = value << 8 | b[i];
    return value;
}
inline qint32 int4Field(const PGresult *result, int row, int column)
{
    // Cutting to 32 bits and casting back restores the sign: ff ff ff ff reads as -1.
    return qint32(quint32(unsignedField(result, row, column)));
}
inline qint64 int8Field(const PGresult *result, int row, int column)
{
    return qint64(unsignedField(result, row, column));
}

} // namespace Pg
} // namespace Wardwright
