#pragma once

// The throw-away server that tests/support/testserver.sh started for this test run (its
// DIR/server.env named by WARDWRIGHT_TEST_SERVER), and plain SQL against it for checks and
// damage that the library's interface cannot make.

#include <QFile>
#include <QString>
#include <QTest>

#include <libpq-fe.h>

#include <map>
#include <memory>

namespace Fixtures {

class CentralServer
{
public:
    CentralServer()
    {
        QFile env(QString::fromLocal8Bit(qgetenv("WARDWRIGHT_TEST_SERVER")));
        if (env.open(QIODevice::ReadOnly)) {
            for (const QByteArray &line : env.readAll().split('\n')) {
                const qsizetype equals = line.indexOf('=');
                if (equals > 0)
                    m_values[QString::fromUtf8(line.left(equals))] = QString::fromUtf8(line.mid(equals + 1));
            }
        }
    }
    bool running() const { return m_values.count(u"port"_qs) != 0; }
    // The application key of the running test (prefix, the function, the data tag), so
    // that the tests' users and trails stay apart in one database.
    static QString testKey(const QString &prefix)
    {
        const QString tag = QString::fromLatin1(QTest::currentDataTag());
        return prefix + QString::fromLatin1(QTest::currentTestFunction()) + (tag.isEmpty() ? QString() : u"\\"_qs + tag);
    }
    QString value(const QString &name) const { return m_values.count(name) ? m_values.at(name) : QString(); }

    // Over the Unix socket, as the superuser.
    QString connection(const QString &database) const
    {
        return u"host=%1 port=%2 user=wardwright dbname=%3"_qs.arg(value(u"socket"_qs), value(u"port"_qs), database);
    }
    // Over TCP to localhost with TLS, the server's certificate checked against caFile.
    QString tlsConnection(const QString &database, const QString &caFile) const
    {
        return u"host=localhost hostaddr=127.0.0.1 port=%1 user=wardwright dbname=%2 sslmode=verify-full sslrootcert=%3"_qs
            .arg(value(u"port"_qs), database, caFile);
    }

    // Runs statement in database (the superuser's); the first value of the answer, or
    // empty. Fails the test on an error.
    QString sql(const QString &database, const QString &statement) const
    {
        const Answer answer = run(database, statement);
        if (!answer.error.isEmpty())
            QTest::qFail(answer.error.toUtf8().constData(), __FILE__, __LINE__);
        return answer.value;
    }
    // Runs statements that are to fail; the server's error, empty when they ran.
    QString sqlError(const QString &database, const QString &statements) const { return run(database, statements).error; }

    // A new empty database of that name.
    void createDatabase(const QString &name) const
    {
        sql(u"postgres"_qs, u"DROP DATABASE IF EXISTS \"%1\""_qs.arg(name));
        sql(u"postgres"_qs, u"CREATE DATABASE \"%1\""_qs.arg(name));
    }

private:
    struct Answer
    {
        QString value;
        QString error;
    };
    Answer run(const QString &database, const QString &statement) const
    {
        std::unique_ptr<PGconn, decltype(&PQfinish)> conn(PQconnectdb(connection(database).toUtf8().constData()), PQfinish);
        if (PQstatus(conn.get()) != CONNECTION_OK)
            return {QString(), QString::fromUtf8(PQerrorMessage(conn.get()))};
        std::unique_ptr<PGresult, decltype(&PQclear)> result(PQexec(conn.get(), statement.toUtf8().constData()), PQclear);
        const ExecStatusType status = PQresultStatus(result.get());
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
            return {QString(), QString::fromUtf8(PQresultErrorMessage(result.get()))};
        if (PQntuples(result.get()) == 0 || PQnfields(result.get()) == 0)
            return {};
        return {QString::fromUtf8(PQgetvalue(result.get(), 0, 0)), QString()};
    }

    std::map<QString, QString> m_values;
};

} // namespace Fixtures
