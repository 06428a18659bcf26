#include "store/MemoryStore.hpp"

#include "store/Migrations.hpp"
#include "store/SqlStore.hpp"
#include "store/SqliteStore.hpp"

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace skyloftball::server
{
namespace
{

// Memory-backed storage that every process of this user may make folders in.
constexpr const char* MEMORY_FOLDER = "/dev/shm";
constexpr std::string_view FOLDER_PREFIX = "skyloftball-store-";
// A folder unlocked for this long belongs to no running store: its owner takes the lock the moment
// after it makes the folder, and a running store changes it only while it holds the lock.
constexpr std::chrono::seconds UNLOCKED_FOR{10};

// Removes the folders of stores whose process ended without closing them (killed, or crashed):
// each running store holds a lock on its folder (flock, which ends with its process), so a folder
// of this user whose lock can be taken, and which has not changed for a while, has no owner. A
// folder that is not a plain folder of this user, or whose lock is held, is left alone.
void removeLeftovers()
{
    std::error_code ec;
    for (std::filesystem::directory_iterator it(MEMORY_FOLDER, ec), end; !ec && it != end; it.increment(ec))
    {
        const std::filesystem::path& folder = it->path();
        if (!folder.filename().string().starts_with(FOLDER_PREFIX))
        {
            continue;
        }
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
        {
            continue;
        }
        struct stat info
        {
        };
        const bool ownerless =
            ::fstat(fd, &info) == 0 && info.st_uid == ::geteuid() &&
            std::chrono::system_clock::now() - std::chrono::system_clock::from_time_t(info.st_mtime) >=
                UNLOCKED_FOR &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        if (ownerless)
        {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        }
        ::close(fd);
    }
}

// A fresh folder of this process's own (mode 0700) under MEMORY_FOLDER, locked through `lock` for
// as long as the store runs; empty when there is none.
std::filesystem::path scratchFolder(int& lock)
{
    std::error_code ec;
    if (!std::filesystem::is_directory(MEMORY_FOLDER, ec) || ::access(MEMORY_FOLDER, W_OK | X_OK) != 0)
    {
        return {};
    }
    removeLeftovers();
    std::string pattern = std::string(MEMORY_FOLDER) + "/" + std::string(FOLDER_PREFIX) + "XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr)
    {
        return {};
    }
    lock = ::open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (lock < 0 || ::flock(lock, LOCK_EX | LOCK_NB) != 0)
    {
        if (lock >= 0)
        {
            ::close(lock);
            lock = -1;
        }
        std::filesystem::remove_all(pattern, ec);
        return {};
    }
    return pattern;
}

// The fallback: one connection to a private in-memory database, which every transaction takes in
// turn (a second connection would open a second, empty database).
std::unique_ptr<Store> openOneConnection()
{
    SqliteOptions options;
    options.inMemory = true;
    auto only = openSqliteConnection({}, options);
    prepareSchema(*only, false);
    auto refuse = []() -> std::unique_ptr<SqlConnection>
    { throw StoreError("The memory store has one connection"); };
    return std::make_unique<SqlStore>(refuse, std::move(only), 1);
}

} // namespace

std::unique_ptr<Store> openMemoryStore()
{
    int lock = -1;
    const std::filesystem::path folder = scratchFolder(lock);
    if (folder.empty())
    {
        return openOneConnection();
    }
    SqliteOptions options;
    options.scratch = true;
    std::unique_ptr<Store> store;
    try
    {
        store = openSqliteStore(folder / "store.sqlite3", options);
    }
    catch (...)
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        ::close(lock);
        throw;
    }
    static_cast<SqlStore&>(*store).removeWhenClosed(folder, lock);
    return store;
}

} // namespace skyloftball::server
