// The store's cost per request: one read transaction of a profile value and one write
// transaction of a number, on the memory store, SQLite and PostgreSQL (a throw-away cluster),
// beside the floor of a bare prepared SQLite SELECT on the same file with no transaction around
// it. Reads also run from 16 threads, as the workers do.

#include "server/store/PostgresCluster.hpp"
#include "server/store/TempFolder.hpp"
#include "store/Store.hpp"

#include <memory>
#include <mutex>
#include <sqlite3.h>

#include <benchmark/benchmark.h>

namespace
{

using namespace skyloftball::server;

struct Setup
{
    std::unique_ptr<test::TempFolder> folder;
    std::unique_ptr<Store> store;
    AccountId account = 0;
};

// One store of each kind for the whole run, made on first use.
Setup* setup(StoreKind kind)
{
    static std::mutex mutex;
    static Setup setups[3];
    std::lock_guard lock(mutex);
    Setup& s = setups[static_cast<int>(kind)];
    if (s.store)
    {
        return &s;
    }
    StoreOptions options;
    options.kind = kind;
    s.folder = std::make_unique<test::TempFolder>();
    options.dataFolder = s.folder->path();
    if (kind == StoreKind::Postgresql)
    {
        auto& cluster = test::PostgresCluster::shared();
        if (!cluster.available())
        {
            return nullptr;
        }
        options.conninfo = cluster.createDatabase();
    }
    s.store = openStore(options);
    s.account = *s.store->write([](Transaction& t) { return t.addAccount("ann", "key-ann"); });
    return &s;
}

void readValue(benchmark::State& state, StoreKind kind)
{
    Setup* s = setup(kind);
    if (!s)
    {
        state.SkipWithError("no PostgreSQL cluster");
        return;
    }
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(
            s->store->read([&](Transaction& t) { return t.value(s->account, "teamsize"); }));
    }
    state.SetItemsProcessed(state.iterations());
}

void writeNumber(benchmark::State& state, StoreKind kind)
{
    Setup* s = setup(kind);
    if (!s)
    {
        state.SkipWithError("no PostgreSQL cluster");
        return;
    }
    int64_t value = 2;
    for (auto _ : state)
    {
        value = value == 7 ? 2 : value + 1;
        benchmark::DoNotOptimize(
            s->store->write([&](Transaction& t) { return t.setNumber(s->account, "teamsize", value); }));
    }
    state.SetItemsProcessed(state.iterations());
}

void bareSqliteSelect(benchmark::State& state)
{
    Setup* s = setup(StoreKind::Sqlite);
    sqlite3* db = nullptr;
    sqlite3_open_v2((s->folder->path() / "store.sqlite3").c_str(), &db,
                    SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, "SELECT teamsize FROM accounts WHERE id = ?1", -1, &statement, nullptr);
    for (auto _ : state)
    {
        sqlite3_bind_int64(statement, 1, s->account);
        if (sqlite3_step(statement) == SQLITE_ROW)
        {
            benchmark::DoNotOptimize(sqlite3_column_int64(statement, 0));
        }
        sqlite3_reset(statement);
    }
    state.SetItemsProcessed(state.iterations());
    sqlite3_finalize(statement);
    sqlite3_close(db);
}

BENCHMARK_CAPTURE(readValue, memory, StoreKind::Memory);
BENCHMARK_CAPTURE(readValue, sqlite, StoreKind::Sqlite);
BENCHMARK_CAPTURE(readValue, sqlite, StoreKind::Sqlite)->Threads(16)->UseRealTime();
BENCHMARK_CAPTURE(readValue, postgresql, StoreKind::Postgresql);
BENCHMARK_CAPTURE(readValue, postgresql, StoreKind::Postgresql)->Threads(16)->UseRealTime();
BENCHMARK(bareSqliteSelect);
BENCHMARK_CAPTURE(writeNumber, memory, StoreKind::Memory);
BENCHMARK_CAPTURE(writeNumber, sqlite, StoreKind::Sqlite);
BENCHMARK_CAPTURE(writeNumber, postgresql, StoreKind::Postgresql);

} // namespace

BENCHMARK_MAIN();
