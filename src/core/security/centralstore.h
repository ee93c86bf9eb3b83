#pragma once

// The user template of one application key in a PostgreSQL database that many workstations
// share. Each user (a root of the template with its subtree) is one row, so that a change
// writes only the rows it changed; the 16-byte header and the generation of the whole
// template are the application's row. Reading every row gives back exactly the template
// stream the local store keeps.
//
// Every row carries the generation of the write that last changed it and a SHA-256 digest
// of its content (userrows.h); a row whose digest does not match fails the read. A write
// compares the generation of the application's row and of every row it changes with the
// one last read (UPDATE ... WHERE generation = seen): anything stale refuses the whole
// write.
//
// The store listens for the notifications of other writers (LISTEN/NOTIFY, carrying the
// application key and the new generation, nothing more) on its socket, watched from the
// Qt event loop.

#include <Wardwright/centralcopy.h>
#include <Wardwright/exception.h>
#include <Wardwright/userrows.h>
#include <Wardwright/wardwright_core_export.h>

#include <QJsonDocument>
#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QSocketNotifier;
typedef struct pg_conn PGconn;
typedef struct pg_result PGresult;

namespace Wardwright {

// What the central store throws: its message names the server and the reason.
class WARDWRIGHT_CORE_EXPORT CentralStoreError : public Exception
{
public:
    using Exception::Exception;
    // Whether no server answered at all (rather than one that refused or holds damage).
    bool serverUnreachable() const { return m_unreachable; }
    void setServerUnreachable() { m_unreachable = true; }

private:
    bool m_unreachable = false;
};

class TgkSecurityTemplate;
class TTreeNode;

class WARDWRIGHT_CORE_EXPORT CentralStore : public QObject
{
    Q_OBJECT
    // What the store knows of one user's row.
    struct Row
    {
        qint32 position = 0;
        qint32 generation = 0;
        std::string digest;
    };
    using Rows = std::map<std::string, Row>; // by the user's name as stored

    class Transaction;

public:
    // The version of the tables this library creates and reads.
    static constexpr int SchemaVersion = 2;
    // Where the connection string comes from, the first that is set winning: the
    // environment variable, the line "connection=" of the application's settings file
    // (central-store.conf in its configuration folder), the component's property.
    static const char *const ConnectionVariable;
    static QString effectiveConnection(const QString &property);

    // Connects and creates or upgrades the tables; throws Exception (naming the server
    // and the reason) when the server cannot be reached, refuses the logon, holds tables
    // of a newer version or a connection string holds a password.
    CentralStore(const QString &connection, const QString &applicationKey);
    ~CentralStore() override;

    // "host:port/database", for messages.
    const QString &serverName() const { return m_serverName; }

    struct Read
    {
        bool found = false;    // false: nothing stored for the key yet
        qint32 generation = 0;
        bool changed = false;  // whether users was brought to what is stored
        bool replaced = false; // whether that replaced users whole, unsaved changes with them
    };
    // Brings users to the template stored now unless its generation is held. When users
    // hold what this store last read or wrote, at held, but for the unsaved changes of
    // the users listed, only the rows changed since travel and only their users are put
    // in place; the unsaved changes stay. Otherwise (unsaved unknown, or a row changed
    // since is one of an unsaved user) every row is read and users replaced whole,
    // without a copy of the whole stream. Throws, leaving users as they were, when a row
    // is damaged. Inside a write that locked, it is read at the lock.
    Read read(TgkSecurityTemplate &users, std::optional<qint32> held,
              const std::optional<std::vector<TTreeNode *>> &unsaved);

    // Keeps a copy of every row read or written from now on in this OS account's private
    // folder (CentralCopy), for a start without the server.
    void keepCopy();

    // Deletes every row of the application key in one transaction, refused (throws) when
    // another instance stored users since this one read or wrote them.
    void deleteAll();

    // One write: from lock() (or the first store()) on it holds the application's row
    // locked until commit() or the destructor's rollback. A write that never locks sends
    // nothing, so that a logon that stores no users keeps the other writers waiting for
    // nothing.
    class Write
    {
    public:
        explicit Write(CentralStore &store);
        ~Write();
        Write(const Write &) = delete;
        Write &operator=(const Write &) = delete;
        void commit();

    private:
        CentralStore &m_store;
    };
    // Inside a Write: locks the application's row, so that the reads that follow see
    // what the write will be checked against. Writers of one key go one at a time.
    void lock();

    // A statement's parameter, in binary: its type and bytes.
    struct Param
    {
        unsigned int type;
        std::string bytes;
    };

    // Inside a Write: writes the users' rows that differ from the ones last read or
    // written, at generation next; throws CentralStoreError when any of them changed
    // since. changed, when known, holds the only users that may differ (none added,
    // removed or moved since); only their rows are then made and compared.
    void store(const TgkSecurityTemplate &users, const std::optional<std::vector<TTreeNode *>> &changed, qint32 next);

    // Inside a Write: replaces every row of the key, readable or damaged, by the users, as
    // the generation after the stored one, which it answers. For an administrator's
    // repair: it compares no generation of the rows.
    qint32 replace(const TgkSecurityTemplate &users);
    // Every row of the key as stored, unchecked, for keeping damaged rows aside: a JSON
    // document (server, key, rows with their fields, bytes in base64).
    QJsonDocument rowsAsStored();

    static constexpr int FirstReconnectWait = 250; // milliseconds
    static constexpr int MaxReconnectWait = 30000;

    // Whether the connection still stands.
    bool connected() const;

Q_SIGNALS:
    // Another writer stored generation `generation` of this application key.
    void changed(qint32 generation);
    // The connection was lost and stands again; what changed meanwhile is to be read.
    void reconnected();

private:
    // The audit trail of the key lives in the same database and shares the writes.
    friend class CentralAuditTrail;
    using Result = std::unique_ptr<PGresult, void (*)(PGresult *)>;

    // Inside a Write: opens its transaction unless open, without locking anything yet.
    void beginWrite();

    // Runs one statement with its parameters, answering in binary; throws Exception
    // naming the server and the reason when it fails.
    Result exec(const QByteArray &statement, const std::vector<Param> &params);
    void ensureSchema();
    // The generation of the application's row, read at the snapshot or lock, and its
    // header into header: nullopt when nothing is stored.
    std::optional<qint32> storedGeneration(std::string *header = nullptr);
    // read() of every row, and of only those changed since the cache (false when the
    // cache does not fit what is stored, or a row changed is one of the unsaved users).
    void readWhole(TgkSecurityTemplate &users, const std::string &header);
    bool readChanged(TgkSecurityTemplate &users, const std::string &header, const std::vector<std::string> &unsaved);
    // The copy's upkeep: the files of rows whose content is at hand, and the list of the
    // rows known now.
    void keepRows(const std::vector<UserRow> &content, const Rows &rows);
    void keepList();
    static std::vector<CentralCopy::Entry> listed(const Rows &rows);
    // Tells the other instances of the key that generation was stored.
    void notify(qint32 generation);
    // Writes one user's row as it stands in users (insert, or update where it differs
    // from the row known) at generation next, into rows.
    void storeUser(const TgkSecurityTemplate &users, const TTreeNode *user, qint32 position, qint32 next, Rows &rows);
    void takeNotifications();
    void watchSocket();
    // Tries again after a wait that doubles up to MaxReconnectWait.
    void connectionLost();
    void reconnect();
    [[noreturn]] void fail(const std::string &reason, bool unreachable = false) const;

    PGconn *m_conn = nullptr;
    QString m_applicationKey;
    QString m_serverName;
    std::unique_ptr<QSocketNotifier> m_notifier;
    QTimer m_reconnect;
    int m_reconnectWait = 0;
    // What was last read or written, and what a write in progress makes of it.
    std::optional<qint32> m_generation;
    Rows m_rows;
    // What the write in progress stored, taken as the rows known once it commits.
    struct Pending
    {
        Rows rows;
        qint32 generation;
    };
    std::optional<Pending> m_pending;
    // The copy of the rows last read or written kept on this workstation, when kept.
    std::unique_ptr<CentralCopy> m_copy;
    bool m_inWrite = false;
    std::unique_ptr<Transaction> m_writeTransaction; // while a write is open on the server
    bool m_locked = false;                           // whether it holds the application's row
};

// Rolls back a transaction that was not committed.
class CentralStore::Transaction
{
public:
    Transaction(CentralStore &store, const char *begin);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;
    void commit();

private:
    CentralStore &m_store;
    bool m_open = true;
};

} // namespace Wardwright
