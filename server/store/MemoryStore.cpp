#include "store/MemoryStore.hpp"

#include "store/Migrations.hpp"
#include "store/SqlStore.hpp"
#include "store/SqliteStore.hpp"

namespace skyloftball::server
{

std::unique_ptr<Store> openMemoryStore()
{
    SqliteOptions options;
    options.inMemory = true;
    auto only = openSqliteConnection({}, options);
    prepareSchema(*only, false);
    // A second connection would open a second, empty database: the one connection is shared.
    auto refuse = []() -> std::unique_ptr<SqlConnection>
    { throw StoreError("The memory store has one connection"); };
    return std::make_unique<SqlStore>(refuse, std::move(only), 1);
}

} // namespace skyloftball::server
