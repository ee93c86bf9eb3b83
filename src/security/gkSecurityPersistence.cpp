// Storing the user template, the last users and the remembered credential under the
// component's key of the per-user store; with soSaveUsersInFile the template itself goes
// to the file UserTemplateFileName and the store keeps its size.
//
// One write commits whole: the store's values go in one transaction, and in file mode the
// new template is first staged completely beside the file ("<file>.new") and moved over
// the file only once the transaction that records its size has committed. A process that
// dies after that commit but before the move leaves the staged file, which the next read
// moves into place, so a stored template and its recorded size never part.
#include "gkSecurity.h"

#include "atomicfile.h"
#include "dialogservice.h"
#include "gkSecurityTemplate.h"
#include "userstore.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

namespace Wardwright {

namespace {

const QString UserTemplateValue = u"UserTemplate"_qs;
const QString UserTemplateSizeValue = u"UserTemplateSize"_qs;
const QString UserTemplateFileNameValue = u"UserTemplateFileName"_qs;
const QString LastUsersValue = u"LastUsers"_qs;
const QString LastUsersSizeValue = u"LastUsersSize"_qs;
const QString PasswordValue = u"Password"_qs;

const QString CannotWriteUsersMessage =
    u"Error saving Users into Windows Registry. \t\r"
    u"Probably you work with an older version of Windows that limits the size of binary block to be written "
    u"to the registry. \t\r\t\r"
    u"To resolve this problem you may chose to save Users into a file, pointed by a registry entry. "
    u"(set \"soSaveUsersInFile\" option to your TgkSecurity component and rebuild)"_qs;

QString stagedFileName(const QString &fileName)
{
    return fileName + u".new"_qs;
}

// Moves the staged template over the file in one step (rename replaces atomically).
void moveStagedIntoPlace(const QString &fileName)
{
    if (std::rename(QFile::encodeName(stagedFileName(fileName)).constData(), QFile::encodeName(fileName).constData()) != 0)
        throw Exception("Cannot write file " + fileName.toStdString() + ": " + std::strerror(errno));
}

// The whole file, or nothing when it cannot be read. A template staged by a write that
// committed its size but died before moving the file is moved into place first.
QByteArray readUserTemplateFile(const QString &fileName, qint64 size)
{
    const QFileInfo file(fileName);
    const QFileInfo staged(stagedFileName(fileName));
    if ((!file.exists() || file.size() != size) && staged.exists() && staged.size() == size) {
        try {
            moveStagedIntoPlace(fileName);
        } catch (const Exception &) {
            return QByteArray();
        }
    }
    QFile in(fileName);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

// Each name followed by CR LF, oldest first.
QByteArray lastUsersText(const QStringList &names)
{
    QByteArray text;
    for (const QString &name : names)
        text += name.toUtf8() + "\r\n";
    return text;
}

// The lines of text; CR LF, CR and LF each end a line.
QStringList lastUsersFromText(const QByteArray &text)
{
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n')
            continue;
        lines.append(QString::fromUtf8(text.constData() + start, i - start));
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        lines.append(QString::fromUtf8(text.constData() + start, text.size() - start));
    return lines;
}

// A string value ends at its first zero byte, which a verifier may hold: the credential
// is stored as base64 text. Anything that does not decode reads as no credential.
QByteArray encodeCredential(const std::string &credential)
{
    return QByteArray::fromStdString(credential).toBase64();
}

std::string decodeCredential(const QByteArray &value)
{
    const auto decoded = QByteArray::fromBase64Encoding(value, QByteArray::AbortOnBase64DecodingErrors);
    return decoded ? decoded.decoded.toStdString() : std::string();
}

// For the values whose write may fail without failing the whole write.
template<typename Write>
void ignoringFailure(Write write)
{
    try {
        write();
    } catch (const Exception &) {
    }
}

} // namespace

bool TgkSecurity::WriteUserTemplateIntoRegistry(const std::string &Password)
{
    UserStore store;
    if (!store.openKey(FUserTemplateRegistryKeyName, true))
        return false;
    const bool inFile = FOptions.testFlag(gkSecurity::soSaveUsersInFile);
    // In file mode the commit must reach the disk before the file moves, or a power
    // failure could pair the new file with the old size. In the store alone, losing the
    // last commit to a power failure leaves the previous users, whole and loadable.
    store.setDurableCommits(inFile);
    std::optional<UserStore::Transaction> transaction;
    try {
        transaction.emplace(store);
    } catch (const Exception &) {
        return false; // another writer held the store too long
    }

    const std::string saved = FUserTemplate->SaveToStreamSecurity();
    const QByteArray stream = QByteArray::fromRawData(saved.data(), qsizetype(saved.size()));
    if (inFile) {
        replaceFileAtomically(stagedFileName(FUserTemplateFileName), stream);
        store.writeString(UserTemplateFileNameValue, FUserTemplateFileName.toUtf8());
    } else {
        try {
            store.writeBinary(UserTemplateValue, stream);
        } catch (const Exception &) {
            DialogService::showMessage(CannotWriteUsersMessage);
            return false;
        }
    }
    try {
        store.writeInteger(UserTemplateSizeValue, qint32(stream.size()));
    } catch (const Exception &) {
        return false;
    }

    const QByteArray lastUsers = lastUsersText(FLastUsers);
    ignoringFailure([&] { store.writeBinary(LastUsersValue, lastUsers); });
    ignoringFailure([&] { store.writeInteger(LastUsersSizeValue, qint32(lastUsers.size())); });
    if (FOptions.testFlag(gkSecurity::soStorePassword))
        ignoringFailure([&] { store.writeString(PasswordValue, encodeCredential(Password)); });

    try {
        transaction->commit();
    } catch (const Exception &) {
        return false;
    }
    if (inFile)
        moveStagedIntoPlace(FUserTemplateFileName);
    return true;
}

bool TgkSecurity::ReadUserTemplateFromRegistry(std::string &Password)
{
    Password.clear();
    UserStore store;
    if (!store.openKey(FUserTemplateRegistryKeyName, true))
        return false;
    qint32 size = 0;
    try {
        size = store.readInteger(UserTemplateSizeValue);
    } catch (const Exception &) {
        return false;
    }
    if (FOptions.testFlag(gkSecurity::soStorePassword))
        ignoringFailure([&] { Password = decodeCredential(store.readString(PasswordValue)); });
    if (size < 0)
        return false;

    // A value larger than the size announced, or of another kind, throws here.
    const QByteArray stream = FOptions.testFlag(gkSecurity::soSaveUsersInFile)
                                  ? readUserTemplateFile(FUserTemplateFileName, size)
                                  : store.readBinary(UserTemplateValue, size);
    if (stream.size() != size)
        return false;
    FUserTemplate->LoadFromStreamSecurity(std::string_view(stream.constData(), size_t(stream.size())));

    qint32 lastUsersSize = 0;
    try {
        lastUsersSize = store.readInteger(LastUsersSizeValue);
    } catch (const Exception &) {
        return false;
    }
    const QByteArray lastUsers = store.readBinary(LastUsersValue, lastUsersSize);
    if (lastUsers.size() == lastUsersSize)
        FLastUsers = lastUsersFromText(lastUsers);
    return true;
}

bool TgkSecurity::DeleteKey(const QString &Key)
{
    // The store refuses a key naming its root, so nothing outside a key is ever removed.
    UserStore store;
    return store.deleteKey(Key);
}

} // namespace Wardwright
