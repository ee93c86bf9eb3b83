// Storing the user template, the last users and the remembered credential under the
// component's key of the per-user store; with soSaveUsersInFile the template itself goes
// to the file UserTemplateFileName (a relative name lives in the store's folder) and the
// store keeps its size and digest.
//
// One write commits whole: the store's values go in one transaction, and in file mode the
// new template is first staged completely beside the file ("<file>.new") and moved over
// the file only once the transaction that records its size and digest has committed. A
// process that dies after that commit but before the move leaves the staged file, which
// the next read recognises by its digest and moves into place.
//
// Every stored template carries a generation, raised by each write of the template. The
// component remembers the generation its users were read at, so that two running
// instances never undo each other: a logon merges its own changes into whatever is stored
// now, and a write of edited users based on an older generation is refused.
//
// Storage fails closed: only a key that does not exist, or holds no value (and, in file
// mode, no users' file beside it), is a first start. Whatever else cannot be read throws,
// and a read never opens the key for writing.
#include <Wardwright/gkSecurity.h>

#include <Wardwright/application.h>
#include <Wardwright/centralaudittrail.h>
#include <Wardwright/centralcopy.h>
#include <Wardwright/centralstore.h>
#include <Wardwright/dialogservice.h>
#include <Wardwright/digest_p.h>
#include <Wardwright/gkPasswordVerifier.h>
#include <Wardwright/gkSecurityTemplate.h>
#include <Wardwright/localaudittrail.h>
#include <Wardwright/privatefile_p.h>
#include <Wardwright/securitytemplatereader_p.h>
#include <Wardwright/storedusers_p.h>
#include <Wardwright/userstore.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QScopeGuard>


#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <optional>
#include <string_view>

#include <unistd.h>

namespace Wardwright {

namespace {

const QString UserTemplateValue = u"UserTemplate"_qs;
const QString UserTemplateSizeValue = u"UserTemplateSize"_qs;
const QString UserTemplateFileNameValue = u"UserTemplateFileName"_qs;
const QString UserTemplateSha256Value = u"UserTemplateSha256"_qs;
const QString UserTemplateBlake2bValue = u"UserTemplateDigest"_qs; // recorded by earlier versions
const QString UserTemplateGenerationValue = u"UserTemplateGeneration"_qs;
const QString LastUsersValue = u"LastUsers"_qs;
const QString LastUsersSizeValue = u"LastUsersSize"_qs;
const QString PasswordValue = u"Password"_qs;

// How often a file-mode read starts again when a writer of another instance replaced the
// file between the read of the store and the read of the file.
constexpr int FileReadAttempts = 5;

// Shown when the template value cannot be written; translatable, the English text as it
// has always read.
QString cannotWriteUsersMessage()
{
    return QCoreApplication::translate(
        "TgkSecurity",
        "Error saving Users into Windows Registry. \t\r"
        "Probably you work with an older version of Windows that limits the size of binary block to be written "
        "to the registry. \t\r\t\r"
        "To resolve this problem you may chose to save Users into a file, pointed by a registry entry. "
        "(set \"soSaveUsersInFile\" option to your TgkSecurity component and rebuild)");
}

} // namespace

std::optional<QString> recordedFileName(UserStore &store)
{
    const std::optional<QByteArray> name = store.readString(UserTemplateFileNameValue);
    return name ? std::optional<QString>(QString::fromUtf8(*name)) : std::nullopt;
}

QString stagedFileName(const QString &fileName)
{
    return fileName + u".new"_qs;
}

std::unique_ptr<FileLock> lockTemplateFile(bool inFile, const QString &fileName)
{
    if (!inFile)
        return nullptr;
    makePrivateFolder(QFileInfo(fileName).absolutePath());
    // It waits for another instance's write of the file as long as the store waits for
    // another writer.
    return std::make_unique<FileLock>(fileName + u".lock"_qs, UserStore::busyTimeout());
}

namespace {

// A stored template stream read as its pieces arrive, so that it is never held whole. A
// fault of the stream is kept rather than thrown at once: the caller first reads to the
// end and learns whether the bytes are the ones the store recorded at all.
class StreamedUsers
{
public:
    explicit StreamedUsers(qint64 size)
        : m_reader(std::make_unique<SecurityTemplateReader>(std::uint64_t(size)))
    {
    }
    void add(QByteArrayView piece)
    {
        m_received += piece.size();
        if (m_fault)
            return;
        try {
            m_reader->addData(std::string_view(piece.data(), size_t(piece.size())));
        } catch (const Exception &) {
            m_fault = std::current_exception();
        }
    }
    qint64 received() const { return m_received; }
    // The template read, once the whole stream has come; throws the stream's fault.
    std::unique_ptr<SecurityTemplateReader> finish()
    {
        if (m_fault)
            std::rethrow_exception(m_fault);
        m_reader->finish();
        return std::move(m_reader);
    }

private:
    std::unique_ptr<SecurityTemplateReader> m_reader;
    qint64 m_received = 0;
    std::exception_ptr m_fault;
};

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
// is stored as base64 text. Anything that does not decode reads as no credential (the
// logon dialog then asks for the password).
QByteArray encodeCredential(const std::string &credential)
{
    return QByteArray::fromStdString(credential).toBase64();
}

std::string decodeCredential(const QByteArray &value)
{
    const auto decoded = QByteArray::fromBase64Encoding(value, QByteArray::AbortOnBase64DecodingErrors);
    return decoded ? decoded.decoded.toStdString() : std::string();
}

} // namespace

qint32 storedGeneration(UserStore &store)
{
    return store.readInteger(UserTemplateGenerationValue).value_or(0);
}

namespace {

// The last users as stored: nullopt when their size is missing or the value is shorter
// than its size announces (an interrupted write of an earlier version); a value longer
// than announced, or of another kind, throws.
std::optional<QStringList> storedLastUsers(UserStore &store)
{
    const std::optional<qint32> size = store.readInteger(LastUsersSizeValue);
    if (!size)
        return std::nullopt;
    const std::optional<QByteArray> text = store.readBinary(LastUsersValue, *size);
    if (!text || text->size() != *size)
        return std::nullopt;
    return lastUsersFromText(*text);
}

// The values kept for the OS account beside the template, read into stored: the last
// users and, withCredential, the remembered credential.
void readAccountValues(UserStore &store, bool withCredential, StoredUsers &stored)
{
    if (withCredential) {
        try {
            const QByteArray value = store.readString(PasswordValue).value_or(QByteArray());
            stored.credential = decodeCredential(value);
            if (stored.credential.empty() && !value.isEmpty())
                stored.credentialFault = u"the value \"Password\" is not in its encoding"_qs;
        } catch (const Exception &e) {
            // A credential of another kind reads as none: the dialog asks instead.
            stored.credentialFault = QString::fromUtf8(e.what());
        }
    }
    stored.lastUsersSizeFound = store.valueExists(LastUsersSizeValue);
    stored.lastUsers = storedLastUsers(store);
}

} // namespace

void requireNoUsersFile(bool inFile, const QString &fileName)
{
    const QFileInfo file(fileName);
    if (inFile && (file.exists() || file.isSymLink()))
        throw Exception("the store records no users, but the users' file " + fileName.toStdString() + " is there");
}

namespace {

// Thrown inside a file-mode read when the file does not belong to the snapshot read;
// a writer may have replaced it meanwhile, so the read starts again.
struct FileMismatch
{
    std::string reason;
};

// The digest a snapshot records for the template file. A write of this version records
// SHA-256 and removes the BLAKE2b value of earlier versions, so a BLAKE2b value still
// stored is the later one: an earlier version wrote after this one. Empty bytes: no
// digest recorded, which only a store of a version before digests may be; such a store
// has no generation either, and the size decides.
struct RecordedDigest
{
    Digest::Kind kind = Digest::Kind::Sha256;
    QByteArray bytes;
};

RecordedDigest recordedDigest(UserStore &store, bool withGeneration)
{
    RecordedDigest recorded;
    const QString *name = &UserTemplateBlake2bValue;
    qsizetype length = crypto_generichash_BYTES;
    if (std::optional<QByteArray> blake2b = store.readBinary(UserTemplateBlake2bValue, length)) {
        recorded = {Digest::Kind::Blake2b, *blake2b};
    } else {
        name = &UserTemplateSha256Value;
        length = Digest::Sha256Size;
        recorded = {Digest::Kind::Sha256, store.readBinary(UserTemplateSha256Value, length).value_or(QByteArray())};
    }
    if (recorded.bytes.isEmpty() && withGeneration)
        throw Exception("the value \"UserTemplateSha256\" is missing or empty, though the store has a generation");
    if (!recorded.bytes.isEmpty() && recorded.bytes.size() != length)
        throw Exception("the value \"" + name->toStdString() + "\" holds no digest");
    return recorded;
}

// A template file read in pieces: whether it could be read, the template read from it
// and its digest.
struct TemplateFile
{
    explicit TemplateFile(qint32 size)
        : users(size)
    {
    }
    bool readable = false;
    StreamedUsers users;
    QByteArray digest;
};

TemplateFile readTemplateFileContent(const QString &fileName, qint32 size, const RecordedDigest &recorded, QString *reason)
{
    TemplateFile file(size);
    std::optional<Digest> digest;
    if (!recorded.bytes.isEmpty())
        digest.emplace(recorded.kind);
    file.readable = readRegularFileInPieces(fileName, size, reason, [&](QByteArrayView piece) {
        if (digest)
            digest->add(piece);
        file.users.add(piece);
    });
    if (digest)
        file.digest = digest->result();
    return file;
}

// The template of the file that belongs to a snapshot announcing size and digest: the
// file, or the staged file that a write committed but did not move (which is then moved
// into place). Without a recorded digest (stores of earlier versions) the size decides.
// The file is parsed as it is read; a fault of the stream counts only once the file is
// known to belong.
std::unique_ptr<SecurityTemplateReader> readTemplateFile(const QString &fileName, qint32 size, const RecordedDigest &recorded)
{
    const auto belongs = [&](const TemplateFile &file) {
        return file.readable && file.users.received() == size && file.digest == recorded.bytes;
    };
    QString reason;
    bool readable = false;
    qint64 received = 0;
    {
        TemplateFile file = readTemplateFileContent(fileName, size, recorded, &reason);
        if (belongs(file))
            return file.users.finish();
        readable = file.readable;
        received = file.users.received();
    }
    const QString staged = stagedFileName(fileName);
    if (QFileInfo::exists(staged)) {
        TemplateFile stagedFile = readTemplateFileContent(staged, size, recorded, nullptr);
        if (belongs(stagedFile)) {
            moveFileIntoPlace(staged, fileName);
            return stagedFile.users.finish();
        }
    }
    if (!readable)
        throw FileMismatch{"file " + fileName.toStdString() + ": " + reason.toStdString()};
    throw FileMismatch{"file " + fileName.toStdString() + " does not hold the user template recorded in the store ("
                       + (received != size ? std::to_string(received) + " bytes, not " + std::to_string(size)
                                           : std::string("its digest differs"))
                       + ")"};
}

} // namespace

StoredUsers readStoredUsers(UserStore &store, bool inFile, bool withCredential, const QString &fileName)
{
    for (int attempt = 1;; ++attempt) {
        StoredUsers stored;
        UserStore::Transaction snapshot(store, UserStore::Transaction::Access::Read);
        const std::optional<qint32> size = store.readInteger(UserTemplateSizeValue);
        if (!size) {
            // Any value without the size is a damaged store, not a new one.
            if (store.holdsValues())
                throw Exception("the value \"UserTemplateSize\" is missing");
            requireNoUsersFile(inFile, fileName);
            return stored;
        }
        if (*size < 0)
            throw Exception("the value \"UserTemplateSize\" is negative");
        stored.found = true;
        stored.generation = storedGeneration(store);
        const bool withGeneration = store.valueExists(UserTemplateGenerationValue);
        const bool inValue
            = !inFile || (!store.valueExists(UserTemplateFileNameValue) && store.valueExists(UserTemplateValue));
        if (!inValue) {
            try {
                stored.users = readTemplateFile(fileName, *size, recordedDigest(store, withGeneration));
            } catch (const FileMismatch &mismatch) {
                if (attempt == FileReadAttempts)
                    throw Exception(mismatch.reason);
                continue;
            }
        } else {
            // A value larger than the size announced, or of another kind, throws here.
            StreamedUsers users(*size);
            const std::optional<qint64> received
                = store.readBinaryInPieces(UserTemplateValue, *size, [&](QByteArrayView piece) { users.add(piece); });
            if (!received)
                throw Exception("the value \"UserTemplate\" is missing");
            if (*received != *size)
                throw Exception("the value \"UserTemplate\" holds " + std::to_string(*received) + " bytes, not the "
                                + std::to_string(*size) + " announced");
            stored.users = users.finish();
        }
        readAccountValues(store, withCredential, stored);
        snapshot.commit();
        return stored;
    }
}

namespace {

// "the user store <file> (key <key>)".
Exception storeName(const QString &storeFile, const QString &key)
{
    return Exception(QT_TRANSLATE_NOOP("Wardwright::Exception", "the user store %1 (key %2)"),
                     {storeFile.toStdString(), key.toStdString()});
}

// What a read of the stored users that failed for reason says.
Exception unreadableUsers(const UserStore &store, const QString &key, const std::exception &reason)
{
    return Exception(QT_TRANSLATE_NOOP("Wardwright::Exception", "The stored users cannot be read from %1: %2"),
                     {storeName(store.fileName(), key), reason});
}

// Removes a file, or the link in its place; one that is not there is no failure.
void removeFileIfThere(const QString &fileName)
{
    if (::unlink(QFile::encodeName(fileName).constData()) != 0 && errno != ENOENT)
        throw Exception("cannot remove " + fileName.toStdString() + ": " + std::strerror(errno));
}

} // namespace

QString TgkSecurity::StoreUnreadable() const
{
    return FStoreUnreadable ? Application::messageOf(*FStoreUnreadable) : QString();
}

QString TgkSecurity::UserTemplateFilePath() const
{
    return UserStore::filePath(FUserTemplateFileName);
}

void TgkSecurity::AdoptStoredUsers(SecurityTemplateReader &Users, qint32 Generation)
{
    FUserTemplate->LoadFromStreamSecurity(Users);
    StoredUsersAdopted(Generation);
}

void TgkSecurity::StoredUsersAdopted(qint32 Generation)
{
    FStoredGeneration = Generation;
    FSavedTemplateChange = FUserTemplate->Generation();
    FUnstoredUsers.clear();
    // Users loaded anew (another instance's changes among them) may hold other rights.
    applyRights();
}

namespace {

void requireStorableSize(qint64 size)
{
    if (size > std::numeric_limits<qint32>::max())
        throw Exception(QT_TRANSLATE_NOOP("Wardwright::Exception", "The user template is too large to be stored (%1 bytes)"),
                        {std::to_string(size)});
}

// What every write records beside the template: its size and generation.
void recordSizeAndGeneration(UserStore &store, qint64 size, qint32 generation)
{
    store.writeInteger(UserTemplateSizeValue, qint32(size));
    store.writeInteger(UserTemplateGenerationValue, generation);
}

} // namespace

bool storeTemplateStream(UserStore &store, bool inFile, const QString &fileSetting, const QByteArray &stream,
                         qint32 generation)
{
    if (inFile) {
        storeTemplateFile(
            store, fileSetting, stream.size(), [&](const PieceSender &send) { send(stream); },
            generation);
        return true;
    }
    requireStorableSize(stream.size());
    try {
        store.writeBinary(UserTemplateValue, stream);
    } catch (const Exception &) {
        return false;
    }
    // The values of the other mode go, so that what is stored tells where the template
    // is: a store last written without soSaveUsersInFile keeps no file name.
    for (const QString &fileValue : {UserTemplateFileNameValue, UserTemplateSha256Value, UserTemplateBlake2bValue})
        store.deleteValue(fileValue);
    recordSizeAndGeneration(store, stream.size(), generation);
    return true;
}

void storeTemplateFile(UserStore &store, const QString &fileSetting, qint64 size, const PieceProducer &produce,
                       qint32 generation)
{
    requireStorableSize(size);
    Digest digest(Digest::Kind::Sha256);
    writeNewPrivateFileInPieces(stagedFileName(UserStore::filePath(fileSetting)),
                                [&](const PieceSender &send) {
                                    produce([&](QByteArrayView piece) {
                                        digest.add(piece);
                                        send(piece);
                                    });
                                });
    store.writeString(UserTemplateFileNameValue, fileSetting.toUtf8());
    store.writeBinary(UserTemplateSha256Value, digest.result());
    store.deleteValue(UserTemplateBlake2bValue);
    store.deleteValue(UserTemplateValue);
    recordSizeAndGeneration(store, size, generation);
}

TgkSecurity::TStoreWrite TgkSecurity::StoreUsers(UserStore &Store, bool WithTemplate, const std::string *Credential)
{
    if (WithTemplate) {
        // Wraps after 2^31 writes; only equality is ever asked.
        const qint32 generation = qint32(quint32(FStoredGeneration.value_or(0)) + 1);
        if (FCentral) {
            // Only the users changed since the last read or write are written there.
            FCentral->store(*FUserTemplate, UnstoredUsers(), generation);
        } else {
            if (FOptions.testFlag(gkSecurity::soSaveUsersInFile)) {
                // The file takes the stream a piece at a time, never held whole; SQLite takes
                // a value bound whole faster than one written into its blob piece by piece.
                storeTemplateFile(
                    Store, FUserTemplateFileName, qint64(FUserTemplate->StreamSecuritySize()),
                    [&](const PieceSender &send) {
                        FUserTemplate->SaveToStreamSecurity(
                            [&](std::string_view piece) { send(QByteArrayView(piece.data(), qsizetype(piece.size()))); });
                    },
                    generation);
            } else {
                const std::string saved = FUserTemplate->SaveToStreamSecurity();
                if (!storeTemplateStream(Store, false, FUserTemplateFileName,
                                         QByteArray::fromRawData(saved.data(), qsizetype(saved.size())), generation))
                    return TStoreWrite::NotWritable;
            }
        }
        FStoredGeneration = generation;
        FSavedTemplateChange = FUserTemplate->Generation();
        FUnstoredUsers.clear();
    }

    // Inside the transaction every write counts: a failure rolls the whole write back.
    const QByteArray lastUsers = lastUsersText(FLastUsers);
    Store.writeBinary(LastUsersValue, lastUsers);
    Store.writeInteger(LastUsersSizeValue, qint32(lastUsers.size()));
    if (Credential && FOptions.testFlag(gkSecurity::soStorePassword))
        Store.writeString(PasswordValue, encodeCredential(*Credential));
    return WithTemplate ? TStoreWrite::WithTemplate : TStoreWrite::WithoutTemplate;
}

bool TgkSecurity::InWriteTransaction(const std::function<TStoreWrite(UserStore &)> &Write)
{
    if (FStoreUnreadable)
        throw Exception(QT_TRANSLATE_NOOP("Wardwright::Exception", "%1 Nothing is written over them."), {*FStoreUnreadable});
    UserStore store;
    if (!store.errorString().isEmpty())
        throw Exception(QT_TRANSLATE_NOOP("Wardwright::Exception", "The users cannot be stored in %1: %2"),
                        {store.fileName().toStdString(), store.errorString().toStdString()});
    const bool inFile = FOptions.testFlag(gkSecurity::soSaveUsersInFile);
    const std::optional<std::uint64_t> changeBefore = FSavedTemplateChange;
    const std::optional<qint32> generationBefore = FStoredGeneration;
    const std::vector<std::string> unstoredBefore = FUnstoredUsers;
    std::unique_ptr<FileLock> fileLock;
    TStoreWrite written = TStoreWrite::Abandoned;
    try {
        fileLock = lockTemplateFile(inFile, UserTemplateFilePath());
        // In file mode the commit must reach the disk before the file moves, or a power
        // failure could pair the new file with the old size. In the store alone, losing
        // the last commit to a power failure leaves the previous users, whole and loadable.
        store.setDurableCommits(inFile);
        UserStore::Transaction transaction(store);
        store.createKey(FUserTemplateRegistryKeyName);
        // The central store commits first: when it refuses, nothing is stored here either.
        std::optional<CentralStore::Write> centralWrite;
        if (CentralStore *central = FReadOnlyCopy.isEmpty() ? Central() : nullptr)
            centralWrite.emplace(*central);
        written = Write(store);
        if (written == TStoreWrite::WithoutTemplate || written == TStoreWrite::WithTemplate) {
            // The records of the changes and the events waiting commit with the write.
            std::vector<AuditRecord> records = FAuditPending;
            if (written == TStoreWrite::WithTemplate)
                records.insert(records.end(), FAuditChanges.begin(), FAuditChanges.end());
            if (centralWrite) {
                CentralAuditTrail(*FCentral).append(records);
                centralWrite->commit();
            } else {
                LocalAuditTrail(store, FUserTemplateRegistryKeyName).append(records);
            }
            transaction.commit();
            FAuditPending.clear();
            if (written == TStoreWrite::WithTemplate)
                FAuditChanges.clear();
        }
    } catch (const CentralStoreError &e) {
        FSavedTemplateChange = changeBefore;
        FStoredGeneration = generationBefore;
        FUnstoredUsers = unstoredBefore;
        throw Exception(QT_TRANSLATE_NOOP("Wardwright::Exception", "The users cannot be stored in %1"), {e});
    } catch (const Exception &e) {
        // What was taken as written did not reach the store.
        FSavedTemplateChange = changeBefore;
        FStoredGeneration = generationBefore;
        FUnstoredUsers = unstoredBefore;
        throw Exception(QT_TRANSLATE_NOOP("Wardwright::Exception", "The users cannot be stored in %1: %2"),
                        {storeName(store.fileName(), FUserTemplateRegistryKeyName), e});
    }
    switch (written) {
    case TStoreWrite::Abandoned:
        return false;
    case TStoreWrite::NotWritable:
        fileLock.reset();
        DialogService::showMessage(cannotWriteUsersMessage());
        return false;
    case TStoreWrite::WithTemplate:
        // The central store keeps the template itself: no file was staged.
        if (inFile && !FCentral)
            moveFileIntoPlace(stagedFileName(UserTemplateFilePath()), UserTemplateFilePath());
        break;
    case TStoreWrite::WithoutTemplate:
        break;
    }
    return true;
}

std::optional<std::vector<TTreeNode *>> TgkSecurity::UnstoredUsers() const
{
    std::optional<std::vector<TTreeNode *>> users
        = FSavedTemplateChange ? FUserTemplate->UsersChangedSince(*FSavedTemplateChange) : std::nullopt;
    for (const std::string &name : FUnstoredUsers) {
        TTreeNode *user = FUserTemplate->GetUserNodeByUserName(name);
        if (!user || !users)
            return std::nullopt;
        if (std::find(users->begin(), users->end(), user) == users->end())
            users->push_back(user);
    }
    return users;
}

TgkSecurity::TMerge TgkSecurity::MergeCentralUsers()
{
    // Only the rows changed since travel, and as long as none of them is a user changed
    // here only their users are put in place; the last users are this workstation's own.
    const std::optional<std::vector<TTreeNode *>> unstored = UnstoredUsers();
    std::vector<std::string> names;
    for (const TTreeNode *user : unstored.value_or(std::vector<TTreeNode *>()))
        names.emplace_back(user->Text());
    const CentralStore::Read now = FCentral->read(*FUserTemplate, FStoredGeneration, unstored);
    if (now.generation == FStoredGeneration)
        return TMerge::Unchanged;
    if (!now.found) {
        FStoredGeneration = now.generation;
        return TMerge::Unchanged;
    }
    StoredUsersAdopted(now.generation);
    if (now.replaced)
        return TMerge::Reloaded;
    // The users changed here are still to be stored.
    FUnstoredUsers = std::move(names);
    return TMerge::TakenIn;
}

TgkSecurity::TMerge TgkSecurity::MergeStoredUsers(UserStore &Store)
{
    // Read-only users read from the copy take nothing in until the next start.
    if (!FReadOnlyCopy.isEmpty())
        return TMerge::Unchanged;
    if (FCentral)
        return MergeCentralUsers();
    // Users stored while this component has never read nor written any are taken as
    // changed since, whatever their generation (a store of a version before generations).
    const qint32 generation = storedGeneration(Store);
    if (generation == FStoredGeneration)
        return TMerge::Unchanged;
    const StoredUsers now = readStoredUsers(Store, FOptions.testFlag(gkSecurity::soSaveUsersInFile), false,
                                            UserTemplateFilePath());
    if (!now.found) {
        // The stored users were deleted meanwhile: storing these loses nobody.
        FStoredGeneration = generation;
        return TMerge::Unchanged;
    }
    AdoptStoredUsers(*now.users, now.generation);
    if (now.lastUsers)
        FLastUsers = *now.lastUsers;
    return TMerge::Reloaded;
}

void TgkSecurity::ReloadUsersStoredSince()
{
    // A component that never read the store leaves the check to the logon's write.
    if (!FStoredGeneration || FStoreUnreadable || !FReadOnlyCopy.isEmpty())
        return;
    if (FCentral) {
        try {
            MergeCentralUsers();
        } catch (const CentralStoreError &e) {
            throw Exception(QT_TRANSLATE_NOOP("Wardwright::Exception", "The stored users cannot be read from %1"), {e});
        }
        return;
    }
    UserStore store;
    try {
        if (!store.errorString().isEmpty())
            throw Exception(store.errorString().toStdString());
        const auto fileLock = lockTemplateFile(FOptions.testFlag(gkSecurity::soSaveUsersInFile), UserTemplateFilePath());
        if (store.openKey(FUserTemplateRegistryKeyName) == UserStore::Presence::Found)
            MergeStoredUsers(store);
    } catch (const std::exception &e) {
        throw unreadableUsers(store, FUserTemplateRegistryKeyName, e);
    }
}

bool TgkSecurity::WriteUserTemplateIntoRegistry(const std::string &Password)
{
    return WriteEditedUsers(&Password);
}

bool TgkSecurity::WriteEditedUsers(const std::string *Credential)
{
    if (!FReadOnlyCopy.isEmpty())
        throw Exception(FReadOnlyCopy.toStdString());
    bool stale = false;
    const bool stored = InWriteTransaction([&](UserStore &store) {
        // Written by another instance since these users were read: the edits made here
        // were based on users that no longer are, so the stored ones come back instead.
        // The central store is read at the write's lock, so that nobody writes between.
        if (FCentral)
            FCentral->lock();
        if (MergeStoredUsers(store) == TMerge::Reloaded) {
            stale = true;
            return TStoreWrite::Abandoned;
        }
        return StoreUsers(store, true, Credential);
    });
    if (stale) {
        // The changes went with the users read again.
        FAuditChanges.clear();
        RecordEvent(AuditKind::StaleWrite, QString());
        throw Exception(QT_TRANSLATE_NOOP("Wardwright::Exception",
                                          "The users were changed by another instance of the application since they "
                                          "were read. The changes made here were not stored; the stored users have "
                                          "been loaded again."));
    }
    return stored;
}

bool TgkSecurity::WriteLogonIntoRegistry(const QString &UserName, bool PasswordChanged, const LogonProof &Proof)
{
    const std::string name = UserName.toStdString();
    bool refused = false;
    const bool stored = InWriteTransaction([&](UserStore &store) {
        // Another instance stored users since these were read: the password was checked
        // against a verifier that may be stale, so it is checked again against the one
        // stored now, and only a re-hash of that one is carried over.
        if (MergeStoredUsers(store) != TMerge::Unchanged) {
            TTreeNode *user = FUserTemplate->GetUserNodeByUserName(name);
            const std::string storedNow = user ? FUserTemplate->GetUserPassword(name) : std::string();
            if (!user || !Proof.proves(storedNow)) {
                refused = true;
                return TStoreWrite::Abandoned;
            }
            if (PasswordChanged && !Proof.password.empty() && TgkPasswordVerifier::NeedsRehash(storedNow))
                user->Item(0)->SetCaptionBytes(TgkPasswordVerifier::Make(Proof.password));
        }
        // A lock or a change of password that another instance set since the attempt
        // began holds as well: the logon fails.
        LogonState state = ReadLogonState(store, UserName);
        // A new password could not be stored while the users are read-only.
        if (LocksNow(state) || (state.mustChange && !Proof.newPassword)
            || (Proof.newPassword && !FReadOnlyCopy.isEmpty())) {
            refused = true;
            return TStoreWrite::Abandoned;
        }
        const LogonState before = state;
        if (Proof.newPassword) {
            TTreeNode *user = FUserTemplate->GetUserNodeByUserName(name);
            if (FPasswordHistory > 1)
                KeepEarlierPassword(state, FUserTemplate->GetPasswordFromUserTreeNode(user));
            user->Item(0)->SetCaptionBytes(TgkPasswordVerifier::Make(*Proof.newPassword));
        }
        // The last users as stored now, with this user moved to the end.
        if (std::optional<QStringList> lastUsers = storedLastUsers(store))
            FLastUsers = *lastUsers;
        AddInLastUser(UserName);
        // Only a template that changed since it was read or written is written again; the
        // credential remembered is the user's verifier as it stands now.
        const bool templateChanged = FReadOnlyCopy.isEmpty() && FSavedTemplateChange != FUserTemplate->Generation();
        const std::string credential = FUserTemplate->GetUserPassword(name);
        const TStoreWrite written = StoreUsers(store, templateChanged, &credential);
        if (written == TStoreWrite::NotWritable)
            return written;
        // A logon that succeeds ends the count of failures and the flag it has answered.
        state.failures = 0;
        state.lockedUntil = 0;
        state.mustChange = false;
        if (state != before)
            WriteLogonState(store, UserName, state);
        return written;
    });
    return stored && !refused;
}

bool TgkSecurity::LogonProof::proves(std::string_view verifier) const
{
    return (credential && TgkPasswordVerifier::SameBytes(verifier, *credential))
           || TgkPasswordVerifier::Check(verifier, password);
}

CentralStore *TgkSecurity::Central()
{
    if (!FCentral) {
        const QString connection = CentralStore::effectiveConnection(FCentralStoreConnection);
        if (connection.isEmpty())
            return nullptr;
        FCentral = std::make_unique<CentralStore>(connection, FUserTemplateRegistryKeyName);
        if (FOptions.testFlag(gkSecurity::soLogonFromLastCopy))
            FCentral->keepCopy();
        connect(FCentral.get(), &CentralStore::changed, this, [this] { CentralUsersChanged(false); });
        connect(FCentral.get(), &CentralStore::reconnected, this, [this] { CentralUsersChanged(true); });
    }
    return FCentral.get();
}

bool TgkSecurity::ReadCentralUsers(std::string &Password, const CentralStoreError *Unreachable)
{
    // The last users and the credential of this account stay in its own store.
    UserStore store;
    StoredUsers account;
    try {
        if (!store.errorString().isEmpty())
            throw Exception(store.errorString().toStdString());
        if (store.openKey(FUserTemplateRegistryKeyName) == UserStore::Presence::Found) {
            UserStore::Transaction snapshot(store, UserStore::Transaction::Access::Read);
            readAccountValues(store, FOptions.testFlag(gkSecurity::soStorePassword), account);
            snapshot.commit();
        }
    } catch (const std::exception &e) {
        FStoreUnreadable = unreadableUsers(store, FUserTemplateRegistryKeyName, e);
        throw *FStoreUnreadable;
    }
    CentralStore::Read central;
    try {
        if (Unreachable) {
            const std::optional<qint32> copied = CentralCopy(FUserTemplateRegistryKeyName).read(*FUserTemplate);
            if (!copied)
                throw *Unreachable; // no copy kept: as without it
            central = {true, *copied, true};
        } else {
            central = Central()->read(*FUserTemplate, std::nullopt, std::nullopt);
        }
    } catch (const CentralStoreError &e) {
        FStoreUnreadable = Exception(QT_TRANSLATE_NOOP("Wardwright::Exception", "The stored users cannot be read from %1"), {e});
        throw *FStoreUnreadable;
    } catch (const Exception &e) {
        // Only the copy throws other than CentralStoreError.
        FStoreUnreadable = Exception(QT_TRANSLATE_NOOP("Wardwright::Exception",
                                                       "The stored users cannot be read from %1, nor from the copy "
                                                       "kept on this workstation: %2"),
                                     {*Unreachable, e});
        throw *FStoreUnreadable;
    }
    FStoreUnreadable.reset();
    FReadOnlyCopy = Unreachable ? tr("The users were read from the copy kept on this workstation and cannot be changed "
                                     "until the application starts again with its server there: %1")
                                      .arg(Application::messageOf(*Unreachable))
                                : QString();
    if (!central.found) {
        FStoredGeneration = 0;
        return false;
    }
    StoredUsersAdopted(central.generation);
    Password = account.credential;
    if (account.lastUsers)
        FLastUsers = *account.lastUsers;
    return account.lastUsersSizeFound;
}

void TgkSecurity::CentralUsersChanged(bool Reconnected)
{
    if (FPrivilegesOpen)
        return;
    try {
        if (Reconnected) {
            // Edits refused while the server was away may have left unstored changes in
            // memory, and a read that failed meanwhile stops writes: all is read anew.
            std::string credential;
            ReadUserTemplateFromRegistry(credential);
        } else {
            ReloadUsersStoredSince();
        }
    } catch (const Exception &e) {
        // The rights held stay; the next write or logon reports the store again.
        DialogService::showMessage(Application::messageOf(e));
        return;
    }
    if (FLoggedOn && !FUserTemplate->GetUserNodeByUserName(FCurrentUser)) {
        const QString name = GetCurrentUser();
        SetLoggedOnUser(false, QString());
        DialogService::showMessage(tr("The user %1 was removed on another workstation and has been logged off.").arg(name));
    }
}

bool TgkSecurity::ReadUserTemplateFromRegistry(std::string &Password)
{
    Password.clear();
    // Every way out that refuses the stored users leaves its reason in the audit trail.
    const auto recordRefusal = qScopeGuard([this, unwinding = std::uncaught_exceptions()] {
        if (std::uncaught_exceptions() > unwinding && FStoreUnreadable)
            RecordEvent(AuditKind::StoreUnreadable, QString(), QString::fromUtf8(FStoreUnreadable->what()));
    });
    try {
        if (Central())
            return ReadCentralUsers(Password, nullptr);
    } catch (const CentralStoreError &e) {
        if (e.serverUnreachable() && !FCentral && FOptions.testFlag(gkSecurity::soLogonFromLastCopy))
            return ReadCentralUsers(Password, &e);
        FStoreUnreadable = Exception(QT_TRANSLATE_NOOP("Wardwright::Exception", "The stored users cannot be read from %1"), {e});
        throw *FStoreUnreadable;
    }
    UserStore store;
    StoredUsers stored;
    try {
        if (!store.errorString().isEmpty())
            throw Exception(store.errorString().toStdString());
        const bool inFile = FOptions.testFlag(gkSecurity::soSaveUsersInFile);
        const auto fileLock = lockTemplateFile(inFile, UserTemplateFilePath());
        if (store.openKey(FUserTemplateRegistryKeyName) == UserStore::Presence::Found)
            stored = readStoredUsers(store, inFile, FOptions.testFlag(gkSecurity::soStorePassword), UserTemplateFilePath());
        else
            requireNoUsersFile(inFile, UserTemplateFilePath());
        if (stored.found)
            AdoptStoredUsers(*stored.users, stored.generation);
    } catch (const std::exception &e) {
        FStoreUnreadable = unreadableUsers(store, FUserTemplateRegistryKeyName, e);
        throw *FStoreUnreadable;
    }
    FStoreUnreadable.reset();
    if (!stored.found) {
        FStoredGeneration = 0;
        return false;
    }
    Password = stored.credential;
    if (stored.lastUsers)
        FLastUsers = *stored.lastUsers;
    return stored.lastUsersSizeFound;
}

void TgkSecurity::loadUsers(std::string *credential)
{
    std::string read;
    ReadUserTemplateFromRegistry(read);
    if (credential)
        *credential = std::move(read);
}

bool TgkSecurity::DeleteKey(const QString &Key)
{
    // The store refuses a key naming its root, so nothing outside a key is ever removed.
    UserStore store;
    return store.deleteKey(Key) == UserStore::Presence::Found;
}

void TgkSecurity::DeleteStoredUsers()
{
    const bool inFile = FOptions.testFlag(gkSecurity::soSaveUsersInFile);
    const QString fileName = UserTemplateFilePath();
    try {
        if (CentralStore *central = Central())
            central->deleteAll();
    } catch (const CentralStoreError &e) {
        throw Exception(QT_TRANSLATE_NOOP("Wardwright::Exception", "The stored users cannot be deleted from %1"), {e});
    }
    try {
        const auto fileLock = lockTemplateFile(inFile, fileName);
        DeleteKey(FUserTemplateRegistryKeyName);
        // A users' file left behind would make the next start refuse to take its
        // missing key for a first start.
        if (inFile) {
            removeFileIfThere(fileName);
            removeFileIfThere(stagedFileName(fileName));
        }
    } catch (const Exception &e) {
        throw Exception(QT_TRANSLATE_NOOP("Wardwright::Exception", "The stored users cannot be deleted from %1: %2"),
                        {storeName(UserStore::defaultLocation(), FUserTemplateRegistryKeyName), e});
    }
}

} // namespace Wardwright
