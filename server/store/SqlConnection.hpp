#pragma once

// One connection to an SQL database, the small surface the SQL store needs from SQLite and
// PostgreSQL alike. Statements use numbered parameters ($1, $2, ...), which both databases take;
// values are bound, never spliced into the text. A connection is used by one thread at a time.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace skyloftball::server
{

enum class Dialect
{
    Sqlite,
    Postgresql,
};

// A bound parameter: null, a 64-bit integer, a text or bytes. A text or bytes value borrows its
// characters, which must outlive the statement's call (the parameters of rows() and run() do).
class SqlValue
{
public:
    enum class Kind
    {
        Null,
        Integer,
        Text,
        Bytes,
    };

    SqlValue(std::nullopt_t) {}
    SqlValue(int64_t value) : kind_(Kind::Integer), integer_(value) {}
    SqlValue(int value) : kind_(Kind::Integer), integer_(value) {}
    SqlValue(bool value) : kind_(Kind::Integer), integer_(value ? 1 : 0) {}
    SqlValue(std::string_view text) : kind_(Kind::Text), text_(text) {}
    // A literal would otherwise pick the bool constructor.
    SqlValue(const char* text) : kind_(Kind::Text), text_(text) {}
    SqlValue(const std::string& text) : kind_(Kind::Text), text_(text) {}
    static SqlValue bytes(std::string_view data)
    {
        SqlValue v{data};
        v.kind_ = Kind::Bytes;
        return v;
    }

    Kind kind() const { return kind_; }
    int64_t integer() const { return integer_; }
    std::string_view text() const { return text_; }

private:
    Kind kind_ = Kind::Null;
    int64_t integer_ = 0;
    std::string_view text_;
};

// A result row: each column as text (bytes columns as their raw bytes), nullopt for NULL.
using SqlRow = std::vector<std::optional<std::string>>;

class SqlConnection
{
public:
    virtual ~SqlConnection() = default;

    virtual Dialect dialect() const = 0;
    // The rows of a statement; throws StoreError.
    virtual std::vector<SqlRow> query(std::string_view sql, std::span<const SqlValue> params) = 0;
    // Runs a statement and returns the number of rows it changed; throws StoreError.
    virtual int64_t execute(std::string_view sql, std::span<const SqlValue> params) = 0;
    // Runs statements without parameters (schema changes); throws StoreError.
    virtual void script(std::string_view sql) = 0;

    // A transaction; `write` ones take the database's write lock at once where it has one.
    virtual void begin(bool write) = 0;
    virtual void commit() = 0;
    // Never throws; returns false when the connection is no longer usable.
    virtual bool rollback() noexcept = 0;
    // Whether a transaction is open (a failed statement may have ended it). Connections that
    // cannot tell say yes.
    virtual bool inTransaction() const noexcept { return true; }

    template <class... A> std::vector<SqlRow> rows(std::string_view sql, const A&... args)
    {
        const std::array<SqlValue, sizeof...(A)> params{SqlValue(args)...};
        return query(sql, params);
    }
    template <class... A> int64_t run(std::string_view sql, const A&... args)
    {
        const std::array<SqlValue, sizeof...(A)> params{SqlValue(args)...};
        return execute(sql, params);
    }
};

} // namespace skyloftball::server
