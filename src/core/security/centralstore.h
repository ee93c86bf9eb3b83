#pragma once

// The user template of one application key in a PostgreSQL database that many workstations
// share. Each user (a root of the template with its subtree) is one row, so that a change
// writes only the rows it changed; the 16-byte header and the generation of the whole
// template are the application's row. Reading every row gives back exactly the template
// stream the local store keeps.
//
// Every row carries the generation of the write that last changed it and a SHA-256 digest
// of its content; a row whose digest does not match fails the read. A write compares the
// generation of the application's row and of every row it changes with the one last read
// (UPDATE ... WHERE generation = seen): anything stale refuses the whole write.
//
// The store listens for the notifications of other writers (LISTEN/NOTIFY, carrying the
// application key and the new generation, nothing more) on its socket, watched from the
// Qt event loop.

#include <Wardwright/exception.h>
#include <Wardwright/wardwright_core_export.h>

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
};

class WARDWRIGHT_CORE_EXPORT CentralStore : public QObject
{
    Q_OBJECT
    // One user's part of the template.
    struct Row
    {
        qint32 position = 0;
        qint32 generation = 0;
        std::string records; // the user's records, NodeIndex counted from the user's node
        std::string tree;    // the user's lines of the tree text
    };
    using Rows = std::map<std::string, Row>; // by the user's name as stored

    class Transaction;

public:
    // The version of the tables this library creates and reads.
    static constexpr int SchemaVersion = 1;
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

    struct Snapshot
    {
        bool found = false; // false: nothing stored for the key yet
        qint32 generation = 0;
        std::string stream;
    };
    // The template as stored now, fetching only the rows changed since the last read or
    // write. Inside a write it is read at the write's lock.
    Snapshot read();

    // One write: locks the application's row from its construction until commit() or
    // the destructor's rollback.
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
        std::unique_ptr<Transaction> m_transaction;
        // What the store took as stored before, for a write that does not commit.
        Rows m_rows;
        std::optional<qint32> m_generation;
        std::string m_header;
    };

    // A statement's parameter, in binary: its type and bytes.
    struct Param
    {
        unsigned int type;
        std::string bytes;
    };

    // Inside a Write: writes the rows of stream that differ from the ones last read, at
    // generation next; throws CentralStoreError when any of them changed since.
    void store(const std::string &stream, qint32 next);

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
    using Result = std::unique_ptr<PGresult, void (*)(PGresult *)>;

    // Runs one statement with its parameters, answering in binary; throws Exception
    // naming the server and the reason when it fails.
    Result exec(const QByteArray &statement, const std::vector<Param> &params);
    void ensureSchema();
    void takeNotifications();
    void watchSocket();
    // Tries again after a wait that doubles up to MaxReconnectWait.
    void connectionLost();
    void reconnect();
    [[noreturn]] void fail(const std::string &reason) const;

    PGconn *m_conn = nullptr;
    QString m_applicationKey;
    QString m_serverName;
    std::unique_ptr<QSocketNotifier> m_notifier;
    QTimer m_reconnect;
    int m_reconnectWait = 0;
    // What was last read or written, and what a write in progress makes of it.
    std::optional<qint32> m_generation;
    std::string m_header;
    Rows m_rows;
    bool m_writing = false;
};

} // namespace Wardwright
