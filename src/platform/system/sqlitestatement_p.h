#pragma once

// Statements on an SQLite database of the user store: parameters are always bound, never
// spliced into the text, and every failure throws Exception with SQLite's reason.

#include <Wardwright/exception.h>

#include <QByteArray>
#include <QString>

#include <sqlite3.h>

#include <string>

namespace Wardwright {
namespace Sqlite {

[[noreturn]] inline void fail(sqlite3 *db, const std::string &what)
{
    throw Exception(what + ": " + sqlite3_errmsg(db));
}

inline void execute(sqlite3 *db, const char *sql)
{
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        fail(db, std::string("User store statement failed (") + sql + ")");
}

// One prepared statement; parameters are always bound, never spliced into the text.
class Statement
{
public:
    Statement(sqlite3 *db, const char *sql)
        : m_db(db)
    {
        if (sqlite3_prepare_v2(db, sql, -1, &m_statement, nullptr) != SQLITE_OK)
            fail(db, "User store statement failed");
    }
    ~Statement() { sqlite3_finalize(m_statement); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    Statement &bind(int index, const QString &text)
    {
        const QByteArray utf8 = text.toUtf8();
        check(sqlite3_bind_text64(m_statement, index, utf8.constData(), sqlite3_uint64(utf8.size()), SQLITE_TRANSIENT, SQLITE_UTF8));
        return *this;
    }
    Statement &bind(int index, qint64 value)
    {
        check(sqlite3_bind_int64(m_statement, index, value));
        return *this;
    }
    // The bytes must stay alive until the statement has run.
    Statement &bindBlob(int index, const QByteArray &bytes)
    {
        // A QByteArray's data is never null, so an empty value stays a blob, not NULL.
        check(sqlite3_bind_blob64(m_statement, index, bytes.constData(), sqlite3_uint64(bytes.size()), SQLITE_STATIC));
        return *this;
    }

    // True while a row is available.
    bool step()
    {
        const int rc = sqlite3_step(m_statement);
        if (rc == SQLITE_ROW)
            return true;
        if (rc != SQLITE_DONE)
            fail(m_db, "User store access failed");
        return false;
    }
    void reset() { sqlite3_reset(m_statement); }
    qint64 integer(int column) const { return sqlite3_column_int64(m_statement, column); }
    bool isInteger(int column) const { return sqlite3_column_type(m_statement, column) == SQLITE_INTEGER; }
    QByteArray bytes(int column) const
    {
        const auto *data = static_cast<const char *>(sqlite3_column_blob(m_statement, column));
        return QByteArray(data, sqlite3_column_bytes(m_statement, column));
    }

private:
    void check(int rc)
    {
        if (rc != SQLITE_OK)
            fail(m_db, "User store statement failed");
    }

    sqlite3 *m_db;
    sqlite3_stmt *m_statement = nullptr;
};

} // namespace Sqlite
} // namespace Wardwright
