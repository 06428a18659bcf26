#include "store/MemoryStore.hpp"

#include "store/Migrations.hpp"
#include "store/SqlStore.hpp"
#include "store/SqliteStore.hpp"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

namespace skyloftball::server
{
namespace
{

// Memory-backed storage that every process of this user may make folders in.
constexpr const char* MEMORY_FOLDER = "/dev/shm";

// A fresh folder of this process's own (mode 0700) under MEMORY_FOLDER; empty when there is none.
std::filesystem::path scratchFolder()
{
    std::error_code ec;
    if (!std::filesystem::is_directory(MEMORY_FOLDER, ec) || ::access(MEMORY_FOLDER, W_OK | X_OK) != 0)
    {
        return {};
    }
    std::string pattern = std::string(MEMORY_FOLDER) + "/skyloftball-store-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr)
    {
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
    const std::filesystem::path folder = scratchFolder();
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
        throw;
    }
    static_cast<SqlStore&>(*store).removeWhenClosed(folder);
    return store;
}

} // namespace skyloftball::server
