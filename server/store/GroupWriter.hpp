#pragma once

// The SQLite store's writes: one connection, in WAL mode, that every write transaction of the
// store goes through (first come, first served), with one sync for all the writes that queue up
// together (group commit).
//
// The writer that finds no batch running leads: it takes every write waiting (at most MAX_BATCH,
// its own first), runs each one's body itself, one after another, in one database transaction and
// each in a savepoint of its own, commits them with one sync and then wakes their writers, each
// with its own outcome. A write that fails (an error, a refused change) is rolled back alone. The
// writes that queued meanwhile form the next batch, which the first of them leads; a leader never
// runs a batch that does not hold its own write, so no writer waits behind others' batches for its
// answer. A batch's bodies therefore run on its leader's thread, while their own threads wait.
//
// A write returns only once the sync that holds it is done, and throws StoreError when that
// commit failed (a full disk, an I/O error): then no write of its batch is kept. Reads do not come
// here; they keep connections of their own, which WAL lets read while the writer writes.
//
// Threads: run() from any thread, any number at once.

#include "store/SqlConnection.hpp"
#include "store/Store.hpp"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace skyloftball::server
{

class GroupWriter
{
public:
    // The most writes one sync holds.
    static constexpr size_t MAX_BATCH = 64;

    explicit GroupWriter(std::unique_ptr<SqlConnection> connection);

    // Runs `body(tx)` in the next batch and returns once that batch is synced. Rethrows what the
    // body threw (its savepoint rolled back); throws StoreError when its batch could not begin or
    // commit.
    void run(const std::function<void(Transaction&)>& body);

    // Batches committed (or failed) and writes kept in them, since the start.
    size_t batches() const;
    size_t keptWrites() const;

private:
    struct Write;

    // On the leader's thread without the lock: runs the writes of one batch and commits them.
    void runBatch(const std::vector<Write*>& batch);

    std::unique_ptr<SqlConnection> connection_;
    mutable std::mutex mutex_;
    std::deque<Write*> waiting_;
    bool leading_ = false; // a batch is being run
    size_t batches_ = 0;
    size_t kept_ = 0;
};

} // namespace skyloftball::server
