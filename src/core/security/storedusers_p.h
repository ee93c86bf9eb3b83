#pragma once

#include <Wardwright/wardwright_core_export.h>
#include <Wardwright/privatefile_p.h>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <string>

namespace Wardwright {

class FileLock;
class SecurityTemplateReader;
class UserStore;

// The stored users under one key of the per-user store, read and written exactly as the
// security component does, also by programs that hold no component (the admin tool). In file
// mode the template lives in a users' file whose size, SHA-256 and generation the store
// records; otherwise in the value "UserTemplate".

// What one read of the store found, all of it from one snapshot.
struct StoredUsers
{
    bool found = false; // false: nothing stored yet
    std::unique_ptr<SecurityTemplateReader> users; // the template read, not yet taken over
    qint32 generation = 0;
    bool lastUsersSizeFound = false;
    std::optional<QStringList> lastUsers; // empty when missing or cut short
    std::string credential;
    // Why a stored credential reads as none; empty when it was read or none is stored.
    QString credentialFault;
};

// Reads everything stored under the open key of store in one snapshot. A key that holds
// no value at all (and in file mode no users' file beside it) is nothing stored yet, no
// error; everything else that cannot be read throws Exception with the reason.
//
// In file mode a store that has no file name but a template value was last written
// without soSaveUsersInFile: the template is read from the value, and the next write
// moves it to the file. fileName is the users' file as a path.
WARDWRIGHT_CORE_EXPORT StoredUsers readStoredUsers(UserStore &store, bool inFile, bool withCredential,
                                                   const QString &fileName);

// Nothing under the key is a first start only while no users' file is there either: a
// file without its key is damage (the key deleted by hand, say), not a new store. Throws
// Exception when inFile and the file is there.
WARDWRIGHT_CORE_EXPORT void requireNoUsersFile(bool inFile, const QString &fileName);

// The generation of the stored template under the open key; 0 for a store of a version
// before generations. Throws Exception for a value that is no 32-bit integer.
WARDWRIGHT_CORE_EXPORT qint32 storedGeneration(UserStore &store);

// The name of the users' file that the last write in file mode recorded under the open
// key (as the application set it; a relative name lives in UserStore::fileFolder()), or
// nullopt when the template was last written into the store itself.
WARDWRIGHT_CORE_EXPORT std::optional<QString> recordedFileName(UserStore &store);

// Where a write stages the new users' file before its transaction commits: "<file>.new".
WARDWRIGHT_CORE_EXPORT QString stagedFileName(const QString &fileName);

// In file mode every access to the users' file, from before its transaction begins to
// after the staged file has moved, holds "<file>.lock", so that no instance moves a
// staged file while another one stages or moves its own. Null outside file mode.
WARDWRIGHT_CORE_EXPORT std::unique_ptr<FileLock> lockTemplateFile(bool inFile, const QString &fileName);

// Writes a template stream as generation under the open key, inside the caller's write
// transaction. In file mode it stages the file (fileSetting resolved by
// UserStore::filePath) and records its name, size and SHA-256; the caller moves the
// staged file into place once the transaction has committed. Without file mode it writes
// the value "UserTemplate" and its size. The values of the other mode are removed.
// False when the value "UserTemplate" cannot be written (nothing more is written then);
// throws Exception for every other failure.
WARDWRIGHT_CORE_EXPORT bool storeTemplateStream(UserStore &store, bool inFile, const QString &fileSetting,
                                                const QByteArray &stream, qint32 generation);
// The file mode's part of it for a stream of size bytes that produce hands on a piece at a
// time (TgkSecurityTemplate::SaveToStreamSecurity with a sink).
WARDWRIGHT_CORE_EXPORT void storeTemplateFile(UserStore &store, const QString &fileSetting, qint64 size,
                                              const PieceProducer &produce, qint32 generation);

// What is stored beside the user template for one user name, under the subkey "Logons"
// of the key: the lockout's count, the must-change flag, the earlier passwords.
struct StoredLogonState
{
    qint32 failures = 0;    // failed logons in a row
    qint64 lockedUntil = 0; // milliseconds since the epoch (UTC); 0: no lock
    bool mustChange = false;
    QList<QByteArray> earlierPasswords; // verifiers, the most recent first
    bool operator==(const StoredLogonState &) const = default;
};

// Reads the state of userName from store (opened at key, or where nothing is stored),
// which stays at key. Throws Exception for a value that cannot be read.
WARDWRIGHT_CORE_EXPORT StoredLogonState readLogonState(UserStore &store, const QString &key, const QString &userName);
// Writes it (removes it when it says nothing); store is then at key.
WARDWRIGHT_CORE_EXPORT void writeLogonState(UserStore &store, const QString &key, const QString &userName,
                                            const StoredLogonState &state);

} // namespace Wardwright
