/*
 * Takes the lock with a single attempt that does not wait, and hands it back as an object whose
 * lifetime is the lock's. The chosen store kind decides what that object owns: a database
 * connection, an open file descriptor or nothing. A lock held elsewhere comes back as nullptr,
 * while a failure to try comes back as StoreError.
 */
#include "store/MatchHalfLock.hpp"

#include "store/PostgresStore.hpp"
#include "store/SqlConnection.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace skyloftball::server
{

namespace
{

// The advisory lock's key: "skyloftm" as eight bytes, a number no other lock of ours uses.
constexpr int64_t ADVISORY_KEY = 0x736b796c6f66746d;

// Needs no unlock statement: destroying the connection ends its session, and the server then drops
// the lock.
class PostgresLock final : public MatchHalfLock
{
public:
    explicit PostgresLock(std::unique_ptr<SqlConnection> connection) : connection_(std::move(connection)) {}

private:
    std::unique_ptr<SqlConnection> connection_;
};

class FileLock final : public MatchHalfLock
{
public:
    explicit FileLock(int fd) : fd_(fd) {}
    ~FileLock() override { ::close(fd_); }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    int fd_;
};

class NoLock final : public MatchHalfLock
{
};

} // namespace

std::unique_ptr<MatchHalfLock> MatchHalfLock::take(const StoreOptions& options)
{
    switch (options.kind)
    {
    case StoreKind::Memory:
        return std::make_unique<NoLock>();
    case StoreKind::Sqlite:
    {
        const std::filesystem::path file = options.dataFolder / "match-half.lock";
        // O_CLOEXEC keeps a program started from this process from inheriting the descriptor and
        // with it the lock. The file stays behind after release, so its existence says nothing
        // about the lock.
        const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0)
        {
            throw StoreError("cannot open " + file.string() + ": " + std::strerror(errno));
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        {
            // Saved first, because close() may overwrite errno.
            const int error = errno;
            ::close(fd);
            if (error == EWOULDBLOCK)
            {
                return nullptr;
            }
            throw StoreError("cannot lock " + file.string() + ": " + std::strerror(error));
        }
        return std::make_unique<FileLock>(fd);
    }
    case StoreKind::Postgresql:
    {
        std::unique_ptr<SqlConnection> connection = openPostgresConnection(options.conninfo);
        const SqlValue key[] = {ADVISORY_KEY};
        const std::vector<SqlRow> rows = connection->query("SELECT pg_try_advisory_lock($1)", key);
        // A boolean arrives as text, "t" or "f".
        if (rows.size() != 1 || rows[0].empty() || !rows[0][0] || *rows[0][0] != "t")
        {
            return nullptr;
        }
        return std::make_unique<PostgresLock>(std::move(connection));
    }
    }
    throw StoreError("Unknown store kind");
}

} // namespace skyloftball::server
