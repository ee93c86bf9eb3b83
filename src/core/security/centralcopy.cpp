/*
 * Stores and loads the local copy of an application key's users in a folder of its own, named from
 * a hash of the key. keepRow writes each row to a file named by its digest. keepList then writes
 * the list that names those rows and removes every row or temporary file the new list does not
 * name. read first checks the list's format and its own SHA-256. It then checks each row file
 * against the digest the list gives for it, and only after every row has passed does it load the
 * template's users.
 */
#include "centralcopy.h"

#include <Wardwright/gkSecurityTemplate.h>
#include <Wardwright/privatefile_p.h>
#include <Wardwright/userstore.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <set>

namespace Wardwright {

namespace {

// read refuses a list whose first line is not ListFormat exactly.
const QString ListFile = u"users.list"_qs;
const QByteArray ListFormat = "wardwright central copy 1";
// No list names more rows than a template has users; no row is larger than a template.
constexpr qint64 MaxListSize = 64 << 20;
// 64 << 20 is 64 MiB for the list and 1 << 31 is 2 GiB for a row; these are the most that read
// asks readRegularFile to take in.
constexpr qint64 MaxRowSize = qint64(1) << 31;

// Lowercase hex, two characters per byte, used both in row file names and in the list's lines.
QByteArray hex(std::string_view bytes)
{
    return QByteArray(bytes.data(), qsizetype(bytes.size())).toHex();
}

// Answers the raw 32 bytes; callers call toHex where they need text.
QByteArray sha256(const QByteArray &text)
{
    return QCryptographicHash::hash(text, QCryptographicHash::Sha256);
}

} // namespace

// The first 32 hex characters are 128 bits of the SHA-256 of the key's UTF-8 bytes, so each key
// gets its own folder and the key's text never appears in a path.
CentralCopy::CentralCopy(const QString &applicationKey)
    : m_folder(UserStore::fileFolder() + u"/central-copy/"_qs
               + QString::fromLatin1(sha256(applicationKey.toUtf8()).toHex().left(32)))
{
}

QString CentralCopy::rowFile(const std::string &digest) const
{
    return m_folder + u'/' + QString::fromLatin1(hex(digest)) + u".row"_qs;
}

void CentralCopy::keepRow(const UserRow &row, const std::string &digest)
{
    const QString fileName = rowFile(digest);
    // The name is the digest of the content, so a file already there holds the same bytes and need
    // not be written again.
    if (QFileInfo::exists(fileName))
        return;
    if (!makePrivateFolder(m_folder))
        throw Exception("cannot create the folder " + m_folder.toStdString());
    // The records' length, the records, the lines. Written aside and renamed, so that a
    // row's name never stands for half its content; not synced: a row damaged by a
    // power failure fails its digest, and the copy is then refused, not used.
    QByteArray content(4, '\0');
    // The records' length goes in as 4 bytes, lowest first: 300 bytes becomes 2C 01 00 00. The
    // tree has no length of its own and takes the rest of the file.
    const auto length = quint32(row.records.size());
    for (int i = 0; i < 4; ++i)
        content[i] = char(length >> (8 * i));
    content.append(row.records.data(), qsizetype(row.records.size()));
    content.append(row.tree.data(), qsizetype(row.tree.size()));
    QFile file(fileName + u".tmp"_qs);
    // Permissions are limited to the owner before any content is written.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || !file.setPermissions(QFile::ReadOwner | QFile::WriteOwner) || file.write(content) != content.size()
        || !file.flush())
        throw Exception("cannot write " + file.fileName().toStdString() + ": " + file.errorString().toStdString());
    file.close();
    moveFileIntoPlace(file.fileName(), fileName);
}

void CentralCopy::keepList(std::int32_t generation, const std::vector<Entry> &entries)
{
    if (!makePrivateFolder(m_folder))
        throw Exception("cannot create the folder " + m_folder.toStdString());
    // The list holds the format line, "generation N", then one "digest-hex name-hex" line per
    // entry in the given order, then the sum line.
    QByteArray list = ListFormat + "\ngeneration " + QByteArray::number(generation) + '\n';
    std::set<QString> named;
    for (const Entry &entry : entries) {
        list += hex(entry.digest) + ' ' + hex(entry.name) + '\n';
        named.insert(QFileInfo(rowFile(entry.digest)).fileName());
    }
    // The sum covers every byte before "sha256 ", and read recomputes it over exactly that prefix.
    list += "sha256 " + sha256(list).toHex() + '\n';
    const QString listFile = m_folder + u'/' + ListFile;
    writeNewPrivateFile(listFile + u".new"_qs, list);
    moveFileIntoPlace(listFile + u".new"_qs, listFile);
    // named holds only the file names of the current rows, so any .tmp left by an interrupted
    // keepRow goes as well.
    for (const QString &file : QDir(m_folder).entryList({u"*.row"_qs, u"*.tmp"_qs}, QDir::Files))
        if (!named.count(file))
            QFile::remove(m_folder + u'/' + file);
}

std::optional<std::int32_t> CentralCopy::read(TgkSecurityTemplate &users) const
{
    const QString listFile = m_folder + u'/' + ListFile;
    if (!QFileInfo::exists(listFile))
        return std::nullopt;
    QString error;
    const std::optional<QByteArray> list = readRegularFile(listFile, MaxListSize, &error);
    if (!list)
        throw Exception("the copy " + listFile.toStdString() + " cannot be read: " + error.toStdString());
    QList<QByteArray> lines = list->split('\n');
    const qsizetype sumAt = list->lastIndexOf("sha256 ");
    // The two takeLast calls run in order: first the empty piece after the final line break, then
    // the sum line. Checking for at least 4 pieces first leaves the format and generation lines in
    // place.
    bool sound = lines.size() >= 4 && lines.takeLast().isEmpty() && lines.first() == ListFormat && sumAt > 0
                 && "sha256 " + sha256(list->left(sumAt)).toHex() == lines.takeLast()
                 && lines[1].startsWith("generation ");
    // mid(11) skips "generation "; toInt clears sound when the rest is not a number, and the
    // damaged branch then throws.
    const std::int32_t generation = sound ? lines[1].mid(11).toInt(&sound) : 0;
    if (!sound)
        throw Exception("the copy " + listFile.toStdString() + " is damaged");
    if (generation == 0)
        return std::nullopt; // nothing was stored when it was kept

    std::vector<QByteArray> names;
    std::vector<QByteArray> contents;
    std::vector<UserRow> rows;
    // The rows point into these: reserved, so that none moves.
    names.reserve(size_t(lines.size()));
    contents.reserve(size_t(lines.size()));
    for (qsizetype i = 2; i < lines.size(); ++i) {
        const QList<QByteArray> fields = lines[i].split(' ');
        if (fields.size() != 2)
            throw Exception("the copy " + listFile.toStdString() + " is damaged");
        // The digest is turned from hex back into bytes, and rowFile hexes it again to find the
        // same file name that keepRow used.
        const QByteArray digest = QByteArray::fromHex(fields[0]);
        names.push_back(QByteArray::fromHex(fields[1]));
        const QString fileName = rowFile(digest.toStdString());
        std::optional<QByteArray> content = readRegularFile(fileName, MaxRowSize, &error);
        if (!content || content->size() < 4)
            throw Exception("the copy's row " + fileName.toStdString() + " cannot be read: " + error.toStdString());
        contents.push_back(std::move(*content));
        const QByteArray &bytes = contents.back();
        quint32 length = 0;
        // Reverses keepRow's little-endian length.
        for (int b = 0; b < 4; ++b)
            length |= quint32(quint8(bytes[b])) << (8 * b);
        // A 10-byte file with length 6 gives records in bytes 4 to 9 and an empty tree; a length
        // of 7 would run past the end and is refused.
        if (length > quint32(bytes.size() - 4))
            throw Exception("the copy's row " + fileName.toStdString() + " is damaged");
        const UserRow row{std::string_view(names.back().constData(), size_t(names.back().size())),
                          std::string_view(bytes.constData() + 4, length),
                          std::string_view(bytes.constData() + 4 + length, size_t(bytes.size()) - 4 - length)};
        checkUserRow(row, std::string_view(digest.constData(), size_t(digest.size())));
        rows.push_back(row);
    }
    // The copy keeps no header, so rows are loaded with the library's C_VERSION, which is also the
    // header that CentralStore::store writes.
    loadUserRows(users, std::string_view(reinterpret_cast<const char *>(C_VERSION.data()), C_VERSION.size()), rows);
    return generation;
}

} // namespace Wardwright
