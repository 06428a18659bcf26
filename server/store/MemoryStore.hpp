#pragma once

// The memory store, for the router's fuzz target, fast tests and benchmarks: a private SQLite
// database on memory-backed storage (a fresh folder under /dev/shm, removed with the store), so
// it runs exactly the statements of the other stores. As on disk, reads have connections of their
// own beside one writer in WAL mode; nothing is synced, and nothing outlives the store (the folder
// of a store whose process was killed is removed by the next memory store to open). Its reads
// never wait for a disk, so the web service answers them on its I/O threads
// (Store::readsNeverWait). Where there is no such storage, one connection to an in-memory database
// serves every transaction in turn.

#include "store/Store.hpp"

#include <memory>

namespace skyloftball::server
{

std::unique_ptr<Store> openMemoryStore();

} // namespace skyloftball::server
