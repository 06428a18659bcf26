#pragma once

// The SQLite store's writes: one connection, in WAL mode, that every write transaction of the
// store goes through in turn (first come, first served). Writes that queue up while others run
// share one database transaction, each in a savepoint of its own, so that a write that fails
// (an error, a refused change) is rolled back alone; the last of the queue (or the one that
// fills a batch) commits them all with one sync. A write's commit() returns only once the sync
// that holds it is done, and throws StoreError when that commit failed (a full disk, an I/O
// error): then no write of its batch is kept. Reads do not come here; they keep connections of
// their own, which WAL lets read while the writer writes.
//
// Threads: begin() from any thread; a handle belongs to the thread that began it and must be
// committed or destroyed before that thread begins another.

#include "store/SqlConnection.hpp"
#include "store/Store.hpp"

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace skyloftball::server
{

class GroupWriter
{
public:
    // The most writes one sync holds.
    static constexpr size_t MAX_BATCH = 64;

    explicit GroupWriter(std::unique_ptr<SqlConnection> connection);

    // Waits for this writer's turn, then opens its savepoint (and the batch's transaction when
    // none is open). Throws StoreError when the transaction cannot begin.
    std::unique_ptr<Transaction> begin(uint64_t& batch);
    // The writer whose turn it is is done: `kept` when its savepoint was released, else it is
    // rolled back. Commits the batch when no one waits or it is full; returns once the batch
    // that holds a kept write is synced, and throws StoreError when that sync failed.
    void finish(uint64_t batch, bool kept);

    SqlConnection& connection() { return *connection_; }

private:
    // With the lock held and the turn ours; the lock is let go during the commit.
    void commitBatch(std::unique_lock<std::mutex>& lock);
    void settle(uint64_t batch, std::string failure);

    std::unique_ptr<SqlConnection> connection_;
    std::mutex mutex_;
    // Each waiting writer sleeps on the slot of its ticket, so that a turn wakes only the next
    // one, not every writer in the queue.
    static constexpr size_t TURN_SLOTS = 256;
    std::array<std::condition_variable, TURN_SLOTS> turn_;
    std::condition_variable synced_;
    uint64_t nextTicket_ = 0;
    uint64_t serving_ = 0;
    bool open_ = false;    // a batch's transaction is open on the connection
    uint64_t batch_ = 0;   // the open (or the last) batch
    uint64_t settled_ = 0; // every batch up to this one is committed or failed
    size_t inBatch_ = 0;
    // Batches whose commit failed: why, and how many of their writes have yet to read it.
    struct Failure
    {
        std::string why;
        size_t readers = 0;
    };
    std::map<uint64_t, Failure> failed_;
};

} // namespace skyloftball::server
