#pragma once

// The SQLite store: `store.sqlite3` in the data folder, in WAL mode (an answered write is on disk:
// synchronous=FULL, but for the writer's connection, whose WAL the group writer syncs after each
// commit; a scratch store syncs nothing), a busy time-out of 5 s and a connection per worker. A
// store on a file (not a scratch one) also keeps a few connections that never wait, opened with
// it, for Store::tryRead. Write
// transactions take the write lock when they begin (BEGIN IMMEDIATE), so two writers never
// deadlock upgrading a read lock; readers run beside them on the WAL snapshot.

#include "store/SqlConnection.hpp"
#include "store/Store.hpp"

#include <filesystem>
#include <memory>

namespace skyloftball::server
{

struct SqliteOptions
{
    bool readOnly = false;    // opened with mode=ro
    int64_t maxPageCount = 0; // > 0: the database may not grow beyond this many pages
    bool inMemory = false;    // a private in-memory database (the file name is ignored)
    // A throw-away database on memory-backed storage: nothing is synced (there is no disk to sync
    // to), and the store counts as one whose reads never wait.
    bool scratch = false;
    // A connection that only reads and never waits (SqliteNoWait): on the file layer that reads
    // only what is in memory, with a busy time-out of 0. A statement that would have waited
    // throws StoreWouldWait rather than StoreError. The database must exist, in WAL mode.
    bool neverWait = false;
};

// One connection; throws StoreError when the database cannot be opened.
std::unique_ptr<SqlConnection> openSqliteConnection(const std::filesystem::path& file,
                                                    const SqliteOptions& options);

// The store over the database file, created and migrated when needed.
std::unique_ptr<Store> openSqliteStore(const std::filesystem::path& file, const SqliteOptions& options);

} // namespace skyloftball::server
