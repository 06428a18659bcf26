#include "store/SqliteStore.hpp"

#include "store/GroupWriter.hpp"
#include "store/Migrations.hpp"
#include "store/SqlStore.hpp"
#include "store/SqliteNoWait.hpp"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sqlite3.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace skyloftball::server
{

namespace
{

// A URI file name: the characters that a URI gives a meaning are escaped.
std::string fileUri(const std::filesystem::path& file)
{
    static constexpr char URI_HEX[] = "0123456789ABCDEF";
    std::string uri = "file:";
    for (unsigned char c : file.string())
    {
        if (c == '%' || c == '?' || c == '#' || c < 0x20 || c >= 0x7f)
        {
            uri += '%';
            uri += URI_HEX[c >> 4];
            uri += URI_HEX[c & 0x0f];
        }
        else
        {
            uri += static_cast<char>(c);
        }
    }
    return uri;
}

// The store holds every account's key: its file is its owner's only, like the secret beside it.
// SQLite would create it with 0644 less the umask, and gives the -wal and -shm files the mode of
// the database file, so the file is made here first, empty (an empty file is an empty database).
void createOwnerOnly(const std::filesystem::path& file)
{
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
    {
        if (errno == EEXIST)
        {
            return;
        }
        throw StoreError("Cannot open the store " + file.string() + ": " + std::strerror(errno));
    }
    const bool done = ::fchmod(fd, 0600) == 0;
    const int error = errno;
    ::close(fd);
    if (!done)
    {
        throw StoreError("Cannot open the store " + file.string() + ": " + std::strerror(error));
    }
}

// Makes the writer's commits durable: fdatasync of the WAL file through a descriptor of its own,
// so that the writer's connection goes on with the next transaction while the log syncs. The WAL
// is reset (written again from its start) but not deleted while a connection is open; still, the
// file's identity is checked before each sync, and a new file is opened (and the folder synced,
// for its name) when the one held is no longer the one at the path. Called by one thread at a
// time (GroupWriter runs one sync at a time).
class WalSync
{
public:
    explicit WalSync(std::filesystem::path database)
        : wal_(database.string() + "-wal"), folder_(database.parent_path())
    {
        if (folder_.empty())
        {
            folder_ = ".";
        }
    }

    WalSync(const WalSync&) = delete;
    WalSync& operator=(const WalSync&) = delete;

    ~WalSync()
    {
        if (fd_ >= 0)
        {
            ::close(fd_);
        }
    }

    // Throws StoreError naming the file and the system's reason.
    void operator()()
    {
        struct stat atPath
        {
        };
        if (::stat(wal_.c_str(), &atPath) != 0)
        {
            fail("cannot find");
        }
        if (fd_ < 0 || atPath.st_ino != held_.st_ino || atPath.st_dev != held_.st_dev)
        {
            reopen();
        }
        if (::fdatasync(fd_) != 0)
        {
            fail("cannot sync");
        }
    }

private:
    void reopen()
    {
        if (fd_ >= 0)
        {
            ::close(fd_);
            fd_ = -1;
        }
        const int fd = ::open(wal_.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
        {
            fail("cannot open");
        }
        if (::fstat(fd, &held_) != 0)
        {
            const int error = errno;
            ::close(fd);
            errno = error;
            fail("cannot open");
        }
        fd_ = fd;
        // A new file's name is durable only once its folder is synced.
        const int folder = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder < 0)
        {
            fail("cannot open the folder of");
        }
        const bool synced = ::fsync(folder) == 0;
        const int error = errno;
        ::close(folder);
        if (!synced)
        {
            errno = error;
            fail("cannot sync the folder of");
        }
    }

    [[noreturn]] void fail(const char* what) const
    {
        throw StoreError(std::string("Store failure: ") + what + " the log " + wal_.string() + ": " +
                         std::strerror(errno));
    }

    std::filesystem::path wal_;
    std::filesystem::path folder_;
    int fd_ = -1;
    struct stat held_
    {
    };
};

// SQLite counts every allocation of the process under one mutex, for sqlite3_memory_used() and a
// soft heap limit that nothing here uses; every statement of every connection took that mutex
// several times (this build of SQLite has no lookaside memory, so each allocation is a malloc).
// The setting holds only before SQLite's first use in the process; later it is refused, harmlessly.
void configureSqliteOnce()
{
    static const bool configured = [] { return sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK; }();
    static_cast<void>(configured);
}

class SqliteConnection final : public SqlConnection
{
public:
    SqliteConnection(const std::filesystem::path& file, const SqliteOptions& options)
    {
        configureSqliteOnce();
        std::string name;
        int flags = SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
        const char* layer = nullptr;
        neverWait_ = options.neverWait;
        if (neverWait_)
        {
            // Read and write, as every reader of a WAL database (it marks its snapshot in the
            // log's index), but never created.
            name = fileUri(file);
            flags |= SQLITE_OPEN_READWRITE;
            layer = noWaitVfsName();
        }
        else if (options.inMemory)
        {
            name = ":memory:";
            flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
        }
        else if (options.readOnly)
        {
            name = fileUri(file) + "?mode=ro";
            flags |= SQLITE_OPEN_READONLY;
        }
        else
        {
            createOwnerOnly(file);
            name = fileUri(file);
            flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
        }
        int rc = sqlite3_open_v2(name.c_str(), &db_, flags, layer);
        if (rc != SQLITE_OK)
        {
            std::string message = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
            sqlite3_close(db_);
            db_ = nullptr;
            throw StoreError("Cannot open the store " + file.string() + ": " + message);
        }
        sqlite3_extended_result_codes(db_, 1);
        if (neverWait_)
        {
            // The database is in WAL mode already; synchronous and the page limit concern writes.
            sqlite3_busy_timeout(db_, 0);
            return;
        }
        sqlite3_busy_timeout(db_, 5000);
        if (!options.inMemory && !options.readOnly)
        {
            script("PRAGMA journal_mode=WAL");
        }
        script(options.scratch ? "PRAGMA synchronous=OFF" : "PRAGMA synchronous=FULL");
        if (options.maxPageCount > 0)
        {
            script("PRAGMA max_page_count=" + std::to_string(options.maxPageCount));
        }
    }

    ~SqliteConnection() override
    {
        for (sqlite3_stmt* statement : {begin_, beginWrite_, commit_})
        {
            sqlite3_finalize(statement);
        }
        for (auto& [sql, prepared] : statements_)
        {
            sqlite3_finalize(prepared.statement);
        }
        sqlite3_close(db_);
    }

    Dialect dialect() const override { return Dialect::Sqlite; }

    std::vector<SqlRow> query(std::string_view sql, std::span<const SqlValue> params) override
    {
        sqlite3_stmt* statement = prepare(sql, params);
        std::vector<SqlRow> rows;
        for (;;)
        {
            int rc = sqlite3_step(statement);
            if (rc == SQLITE_DONE)
            {
                break;
            }
            if (rc != SQLITE_ROW)
            {
                fail(statement, rc);
            }
            int columns = sqlite3_column_count(statement);
            SqlRow row;
            row.reserve(static_cast<size_t>(columns));
            for (int i = 0; i < columns; ++i)
            {
                int type = sqlite3_column_type(statement, i);
                if (type == SQLITE_NULL)
                {
                    row.emplace_back(std::nullopt);
                }
                else if (type == SQLITE_BLOB)
                {
                    const void* data = sqlite3_column_blob(statement, i);
                    int size = sqlite3_column_bytes(statement, i);
                    row.emplace_back(std::string(static_cast<const char*>(data), static_cast<size_t>(size)));
                }
                else if (type == SQLITE_INTEGER)
                {
                    // The same decimal digits SQLite would give, without the text it allocates for
                    // them.
                    char digits[24];
                    const auto made = std::to_chars(digits, digits + sizeof digits,
                                                    static_cast<int64_t>(sqlite3_column_int64(statement, i)));
                    row.emplace_back(std::string(digits, made.ptr));
                }
                else
                {
                    const unsigned char* text = sqlite3_column_text(statement, i);
                    int size = sqlite3_column_bytes(statement, i);
                    row.emplace_back(
                        std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(size)));
                }
            }
            rows.push_back(std::move(row));
        }
        sqlite3_reset(statement);
        return rows;
    }

    int64_t execute(std::string_view sql, std::span<const SqlValue> params) override
    {
        sqlite3_stmt* statement = prepare(sql, params);
        int rc;
        while ((rc = sqlite3_step(statement)) == SQLITE_ROW)
        {
        }
        if (rc != SQLITE_DONE)
        {
            fail(statement, rc);
        }
        sqlite3_reset(statement);
        return sqlite3_changes64(db_);
    }

    void script(std::string_view sql) override
    {
        std::string text(sql);
        char* error = nullptr;
        int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &error);
        if (rc != SQLITE_OK)
        {
            std::string message = error ? error : sqlite3_errstr(rc);
            sqlite3_free(error);
            throw StoreError("Store failure: " + message);
        }
    }

    // Prepared once, like every other statement, rather than parsed on each transaction, and held
    // apart from the others, since every transaction runs two of them.
    void begin(bool write) override
    {
        if (neverWait_)
        {
            clearRefusedRead();
        }
        if (write)
        {
            step(beginWrite_, "BEGIN IMMEDIATE");
        }
        else
        {
            step(begin_, "BEGIN");
        }
    }
    void commit() override { step(commit_, "COMMIT"); }

    bool inTransaction() const noexcept override { return sqlite3_get_autocommit(db_) == 0; }

    bool rollback() noexcept override
    {
        // A failed statement (a full disk, an I/O error) may already have rolled back.
        if (sqlite3_get_autocommit(db_))
        {
            return true;
        }
        return sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr) == SQLITE_OK;
    }

private:
    // A statement and the index of each of its parameters $1, $2, ... (0: not used by it), each
    // looked up once, the first time it is bound.
    struct Prepared
    {
        sqlite3_stmt* statement = nullptr;
        std::vector<int> indexes;
        // How many parameters the statement has.
        size_t parameters = 0;
    };

    // Looks statements up by their text without making a string of it.
    struct TextHash
    {
        using is_transparent = void;
        size_t operator()(std::string_view text) const noexcept
        {
            return std::hash<std::string_view>{}(text);
        }
    };

    // A statement without parameters or rows (a transaction's begin or end), prepared into `held`
    // on first use, with the message script() gives.
    void step(sqlite3_stmt*& held, std::string_view sql)
    {
        if (held == nullptr)
        {
            const int rc = sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()),
                                              SQLITE_PREPARE_PERSISTENT, &held, nullptr);
            if (rc != SQLITE_OK)
            {
                raise(std::string("Store failure: ") + sqlite3_errmsg(db_), rc);
            }
        }
        sqlite3_stmt* statement = held;
        const int rc = sqlite3_step(statement);
        if (rc != SQLITE_DONE && rc != SQLITE_ROW)
        {
            std::string message = sqlite3_errmsg(db_);
            sqlite3_reset(statement);
            raise("Store failure: " + message, rc);
        }
        sqlite3_reset(statement);
    }

    sqlite3_stmt* prepare(std::string_view sql, std::span<const SqlValue> params)
    {
        auto found = statements_.find(sql);
        if (found == statements_.end())
        {
            Prepared made;
            int rc = sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()),
                                        SQLITE_PREPARE_PERSISTENT, &made.statement, nullptr);
            if (rc != SQLITE_OK)
            {
                raise(std::string("Store failure: ") + sqlite3_errmsg(db_), rc);
            }
            made.parameters = static_cast<size_t>(sqlite3_bind_parameter_count(made.statement));
            found = statements_.emplace(std::string(sql), std::move(made)).first;
        }
        sqlite3_stmt* statement = found->second.statement;
        std::vector<int>& indexes = found->second.indexes;
        while (indexes.size() < params.size())
        {
            const std::string name = "$" + std::to_string(indexes.size() + 1);
            indexes.push_back(sqlite3_bind_parameter_index(statement, name.c_str()));
        }
        // A call that gives every parameter of the statement binds each of them again below; only
        // one that gives fewer would find values of an earlier call left in the others.
        size_t given = 0;
        for (size_t i = 0; i < params.size(); ++i)
        {
            given += indexes[i] != 0 ? 1 : 0;
        }
        if (given < found->second.parameters)
        {
            sqlite3_clear_bindings(statement);
        }
        for (size_t i = 0; i < params.size(); ++i)
        {
            const int index = indexes[i];
            if (index == 0)
            {
                continue; // the statement does not use this parameter
            }
            const SqlValue& v = params[i];
            int rc = SQLITE_OK;
            switch (v.kind())
            {
            case SqlValue::Kind::Null:
                rc = sqlite3_bind_null(statement, index);
                break;
            case SqlValue::Kind::Integer:
                rc = sqlite3_bind_int64(statement, index, v.integer());
                break;
            case SqlValue::Kind::Text:
                rc = sqlite3_bind_text64(statement, index, v.text().data(), v.text().size(), SQLITE_TRANSIENT,
                                         SQLITE_UTF8);
                break;
            case SqlValue::Kind::Bytes:
                rc =
                    sqlite3_bind_blob64(statement, index, v.text().data(), v.text().size(), SQLITE_TRANSIENT);
                break;
            }
            if (rc != SQLITE_OK)
            {
                throw StoreError(std::string("Store failure: ") + sqlite3_errmsg(db_));
            }
        }
        return statement;
    }

    [[noreturn]] void fail(sqlite3_stmt* statement, int rc)
    {
        std::string message = sqlite3_errmsg(db_);
        sqlite3_reset(statement);
        raise("Store failure: " + message + " (" + sqlite3_errstr(rc) + ")", rc);
    }

    // A failure, or on a connection that never waits, a statement that would have waited: a lock
    // another connection holds (busy, or the log's retries given up), or a read the file layer
    // refused.
    [[noreturn]] void raise(std::string message, int rc)
    {
        const int primary = rc & 0xff;
        if (neverWait_ && (primary == SQLITE_BUSY || primary == SQLITE_LOCKED || primary == SQLITE_PROTOCOL ||
                           (primary == SQLITE_IOERR && readWasRefused())))
        {
            throw StoreWouldWait(std::move(message));
        }
        throw StoreError(std::move(message));
    }

    sqlite3* db_ = nullptr;
    bool neverWait_ = false;
    sqlite3_stmt* begin_ = nullptr;
    sqlite3_stmt* beginWrite_ = nullptr;
    sqlite3_stmt* commit_ = nullptr;
    std::unordered_map<std::string, Prepared, TextHash, std::equal_to<>> statements_;
};

constexpr size_t QUICK_READERS = 8;

// A connection reads the schema once, at its first statement, and keeps it. A reader that never
// waits reads it here, while the first connection has just read it, so that its reads later need
// only the pages that every connection's reads need (and that a read handed to a worker brings
// back into memory), not the schema's pages, which no other connection reads again.
void warm(SqlConnection& reader)
{
    try
    {
        reader.begin(false);
        reader.rows("SELECT 1 FROM sqlite_schema LIMIT 1");
        reader.commit();
    }
    catch (const StoreWouldWait&)
    {
        reader.rollback();
    }
}

} // namespace

std::unique_ptr<SqlConnection> openSqliteConnection(const std::filesystem::path& file,
                                                    const SqliteOptions& options)
{
    return std::make_unique<SqliteConnection>(file, options);
}

std::unique_ptr<Store> openSqliteStore(const std::filesystem::path& file, const SqliteOptions& options)
{
    auto first = openSqliteConnection(file, options);
    prepareSchema(*first, options.readOnly);
    auto connect = [file, options] { return openSqliteConnection(file, options); };
    // Every write goes through one connection of its own (group commit); reads use the others.
    std::unique_ptr<GroupWriter> writer;
    if (!options.readOnly && !options.inMemory)
    {
        auto connection = openSqliteConnection(file, options);
        GroupWriter::Sync sync;
        if (!options.scratch)
        {
            // The writer's commits do not sync (a checkpoint still syncs the WAL before copying
            // it into the database); its threads sync the WAL after each commit instead, outside
            // the connection, and answer no write before that sync.
            connection->script("PRAGMA synchronous=NORMAL");
            sync = [wal = std::make_shared<WalSync>(file)] { (*wal)(); };
        }
        writer = std::make_unique<GroupWriter>(std::move(connection), std::move(sync));
    }
    auto store = std::make_unique<SqlStore>(std::move(connect), std::move(first), 0, std::move(writer),
                                            options.scratch);
    if (!options.readOnly && !options.inMemory && !options.scratch &&
        readsWithoutWaitingWork(file.string().c_str()))
    {
        // One for each of the web service's I/O threads (4 by default) and a few to spare; a read
        // that finds none free goes to a worker. They only spare the workers a hand-off: where
        // they cannot be opened, the store has none and every read goes to a worker, as it
        // would without them.
        SqliteOptions quick;
        quick.neverWait = true;
        std::vector<std::unique_ptr<SqlConnection>> readers;
        try
        {
            for (size_t i = 0; i < QUICK_READERS; ++i)
            {
                readers.push_back(openSqliteConnection(file, quick));
                warm(*readers.back());
            }
        }
        catch (const StoreError&)
        {
            readers.clear();
        }
        store->keepQuickReaders(std::move(readers));
    }
    return store;
}

} // namespace skyloftball::server
