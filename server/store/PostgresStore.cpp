/*
 * Implements the store's connection interface over libpq and builds the SQL store on it. Queries
 * and changes share one path: the statement is prepared on first use, its parameters are bound,
 * and the result is checked before anyone reads it. Transaction control and schema scripts go out
 * as plain text instead. A failed check becomes StoreError, and rollback() then tells the caller
 * whether the connection can be used again.
 */
#include "store/PostgresStore.hpp"

#include "store/Migrations.hpp"
#include "store/SqlStore.hpp"
#include "utils/Numbers.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <libpq-fe.h>
#include <string>
#include <unordered_map>
#include <vector>

namespace skyloftball::server
{

namespace
{

constexpr unsigned BYTEA_OID = 17;

// Owns one result.
struct Result
{
    PGresult* result = nullptr;
    // PQclear accepts null, so a result that was handed on, or never made, needs no special case.
    ~Result() { PQclear(result); }
};

// A bytea column in text form is "\x" and hex digits.
std::string fromByteaText(const char* text, int size)
{
    std::string out;
    // Text without the prefix is passed through unchanged. With it, the six characters \x4142 give
    // two bytes: 4 * 16 + 1 = 65 and 4 * 16 + 2 = 66, which is "AB".
    if (size < 2 || text[0] != '\\' || text[1] != 'x')
    {
        return std::string(text, static_cast<size_t>(size));
    }
    out.reserve(static_cast<size_t>(size - 2) / 2);
    for (int i = 2; i + 1 < size; i += 2)
    {
        // PostgreSQL writes only hex digits here; anything else counts as 0.
        out.push_back(static_cast<char>(std::max(0, zid::hexDigitValue(text[i])) * 16 +
                                        std::max(0, zid::hexDigitValue(text[i + 1]))));
    }
    return out;
}

// Replaces libpq's default processor, which prints notices to stderr.
void ignoreNotice(void*, const char*)
{
}

class PostgresConnection final : public SqlConnection
{
public:
    explicit PostgresConnection(const std::string& conninfo)
    {
        pg_ = PQconnectdb(conninfo.c_str());
        if (pg_ == nullptr || PQstatus(pg_) != CONNECTION_OK)
        {
            // The message is copied before PQfinish frees the buffer it lives in. A failed
            // connection object must still be finished here, since the destructor does not run
            // when the constructor throws.
            std::string message = pg_ ? PQerrorMessage(pg_) : "out of memory";
            PQfinish(pg_);
            pg_ = nullptr;
            throw StoreError("Cannot connect to the PostgreSQL store: " + trimmed(message));
        }
        // Notices ("relation exists, skipping") are not for the service's log.
        PQsetNoticeProcessor(pg_, ignoreNotice, nullptr);
    }

    ~PostgresConnection() override { PQfinish(pg_); }

    Dialect dialect() const override { return Dialect::Postgresql; }

    std::vector<SqlRow> query(std::string_view sql, std::span<const SqlValue> params) override
    {
        Result r{exec(sql, params)};
        std::vector<SqlRow> rows;
        int count = PQntuples(r.result);
        int columns = PQnfields(r.result);
        rows.reserve(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i)
        {
            SqlRow row;
            row.reserve(static_cast<size_t>(columns));
            for (int j = 0; j < columns; ++j)
            {
                // PQgetvalue returns an empty string for NULL too, so this test is what keeps the
                // two apart.
                if (PQgetisnull(r.result, i, j))
                {
                    row.emplace_back(std::nullopt);
                    continue;
                }
                const char* value = PQgetvalue(r.result, i, j);
                int size = PQgetlength(r.result, i, j);
                if (PQftype(r.result, j) == BYTEA_OID)
                {
                    row.emplace_back(fromByteaText(value, size));
                }
                else
                {
                    row.emplace_back(std::string(value, static_cast<size_t>(size)));
                }
            }
            rows.push_back(std::move(row));
        }
        return rows;
    }

    int64_t execute(std::string_view sql, std::span<const SqlValue> params) override
    {
        Result r{exec(sql, params)};
        const char* changed = PQcmdTuples(r.result);
        int64_t count = 0;
        // The count is text: "3" after an update of three rows, empty for a statement that reports
        // none, which leaves 0.
        if (changed && *changed)
        {
            std::from_chars(changed, changed + std::strlen(changed), count);
        }
        return count;
    }

    void script(std::string_view sql) override
    {
        // PQexec needs a terminated string, which a string_view does not promise. Unlike a
        // prepared statement, the text may hold several statements separated by semicolons.
        std::string text(sql);
        Result r{PQexec(pg_, text.c_str())};
        check(r.result);
    }

    // At READ COMMITTED every statement reads its own snapshot, inside a transaction or not, so a
    // read request runs its statements without one and saves the two round trips of BEGIN and
    // COMMIT. Writes are one transaction.
    void begin(bool write) override
    {
        // Set before BEGIN is sent, so if that fails, rollback() still sends ROLLBACK.
        inTransaction_ = write;
        if (write)
        {
            script("BEGIN");
        }
    }

    void commit() override
    {
        if (inTransaction_)
        {
            // If this throws, the flag stays set and a following rollback() still tries to end the
            // transaction.
            script("COMMIT");
        }
        inTransaction_ = false;
    }

    bool rollback() noexcept override
    {
        if (PQstatus(pg_) != CONNECTION_OK)
        {
            return false;
        }
        // After a read there is nothing to undo; the connection is reusable if the server reports
        // it idle.
        if (!inTransaction_)
        {
            return PQtransactionStatus(pg_) == PQTRANS_IDLE;
        }
        inTransaction_ = false;
        PGresult* r = PQexec(pg_, "ROLLBACK");
        bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
        PQclear(r);
        return ok && PQtransactionStatus(pg_) == PQTRANS_IDLE;
    }

private:
    static std::string trimmed(std::string message)
    {
        while (!message.empty() && (message.back() == '\n' || message.back() == ' '))
        {
            message.pop_back();
        }
        return message;
    }

    // Returns a checked result that the caller must clear; both callers do so by wrapping it in
    // Result.
    PGresult* exec(std::string_view sql, std::span<const SqlValue> params)
    {
        const std::string& name = prepared(sql);
        std::vector<const char*> values(params.size());
        std::vector<int> lengths(params.size());
        std::vector<int> formats(params.size());
        // The text form of each integer, and a terminated copy of each text (the values borrow
        // theirs).
        std::vector<std::string> numbers(params.size());
        // The vectors have their full size before the loop, so the strings do not move and the
        // pointers taken from them hold until the call below.
        for (size_t i = 0; i < params.size(); ++i)
        {
            const SqlValue& v = params[i];
            switch (v.kind())
            {
            case SqlValue::Kind::Null:
                values[i] = nullptr;
                break;
            case SqlValue::Kind::Integer:
                numbers[i] = std::to_string(v.integer());
                values[i] = numbers[i].c_str();
                break;
            case SqlValue::Kind::Text:
                numbers[i] = std::string(v.text());
                values[i] = numbers[i].c_str();
                break;
            case SqlValue::Kind::Bytes:
                values[i] = v.text().data();
                lengths[i] = static_cast<int>(v.text().size());
                // Format 1 is binary: the bytes go as they are, with the explicit length, so zero
                // bytes among them survive. The other kinds keep format 0, text, for which libpq
                // ignores the length.
                formats[i] = 1;
                break;
            }
        }
        // The last argument, 0, asks for results in text form, which query() relies on when it
        // decodes bytea columns.
        PGresult* r = PQexecPrepared(pg_, name.c_str(), static_cast<int>(params.size()), values.data(),
                                     lengths.data(), formats.data(), 0);
        Result guard{r};
        check(r);
        // The guard clears the result if check() throws; past that point ownership passes to the
        // caller.
        guard.result = nullptr;
        return r;
    }

    // Statements are prepared once per connection and reused by their text.
    const std::string& prepared(std::string_view sql)
    {
        std::string key(sql);
        auto found = statements_.find(key);
        if (found != statements_.end())
        {
            return found->second;
        }
        // Entries are not removed, so the size gives a fresh name: with two statements held, the
        // next is "s3". A prepared statement belongs to the session and outlives a rollback, so
        // the map stays in step with the server.
        std::string name = "s" + std::to_string(statements_.size() + 1);
        Result r{PQprepare(pg_, name.c_str(), key.c_str(), 0, nullptr)};
        check(r.result);
        // Recorded after the check, so a statement that failed to prepare is tried again next
        // time. The returned reference stays valid as the map grows, because rehashing does not
        // move its elements.
        return statements_.emplace(std::move(key), std::move(name)).first->second;
    }

    // Throws for a failed result; the caller keeps owning it.
    void check(PGresult* r)
    {
        // A null result, which libpq gives when it has no memory or cannot send, reads as a fatal
        // error here; its message then comes from the connection.
        ExecStatusType status = PQresultStatus(r);
        if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)
        {
            return;
        }
        // The primary message only: the detail lines quote the values of a row, which are not
        // for the log.
        const char* primary = r ? PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
        std::string message = trimmed(primary ? primary : PQerrorMessage(pg_));
        throw StoreError("Store failure: " + message);
    }

    PGconn* pg_ = nullptr;
    bool inTransaction_ = false;
    std::unordered_map<std::string, std::string> statements_;
};

} // namespace

std::unique_ptr<SqlConnection> openPostgresConnection(const std::string& conninfo)
{
    return std::make_unique<PostgresConnection>(conninfo);
}

std::unique_ptr<Store> openPostgresStore(const std::string& conninfo, size_t connections)
{
    auto first = openPostgresConnection(conninfo);
    // The schema is brought up to date on the first connection before the store exists, so later
    // connections find it ready.
    prepareSchema(*first, false);
    // The lambda keeps its own copy of the connection string, because the store calls it after
    // this function has returned.
    return std::make_unique<SqlStore>([conninfo] { return openPostgresConnection(conninfo); },
                                      std::move(first), connections);
}

} // namespace skyloftball::server
