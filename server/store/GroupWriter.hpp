#pragma once

// The SQLite store's writes: one connection, in WAL mode, that every write transaction of the
// store goes through (first come, first served), with one sync for all the writes that queue up
// together (group commit).
//
// The writer that finds no batch running leads: it takes every write waiting (at most MAX_BATCH,
// its own first), runs each one's body itself, one after another, in one database transaction and
// each in a savepoint of its own, and commits them. A write that fails (an error, a refused
// change) is rolled back alone. The writes that queued meanwhile form the next batch, which the
// first of them leads; a leader never runs a batch that does not hold its own write, so no writer
// waits behind others' batches for its answer. A batch's bodies therefore run on its leader's
// thread, while their own threads wait.
//
// The sync is not part of the commit: the connection commits without syncing, and once a batch
// has committed its leader hands the connection to the next batch and then syncs the log itself
// (the `sync` given to the constructor), so the next batch runs its bodies and commits while this
// one syncs. One sync runs at a time and covers every batch committed before it began; the batches
// that commit while it runs wait for the next one, which the first of their writers runs. Every
// write of a committed batch, a refused one too, is answered only once such a sync has completed:
// no answer is given for data that a power loss could still take away.
//
// A reader can see a committed write a little before its sync has completed, so before its writer
// is answered. A power loss in that moment loses the write, and the reader has seen data that is
// then gone; no writer was told it was kept, though, and a write that a reader's answer led to is
// in a later batch, which is synced no earlier than the first (the log is written in order, and a
// sync covers all of it).
//
// A write throws StoreError when its batch could not commit (a full disk, an I/O error): then no
// write of its batch is kept. It also throws StoreError when the sync meant to cover it failed:
// then its change is in the database, but whether it survives a power loss is not known. A failed
// sync also ends the writer's writes: the system may have dropped the log's unwritten pages and
// report a later sync as done, and the log's later records are worth nothing on disk without the
// earlier ones. So every write committed but not yet synced then fails as well, and every later
// write fails at once, its body not run, until the store is opened again (the service restarted). Reads do
// not come here; they keep connections of their own, which WAL lets read while the writer writes.
//
// Threads: run() from any thread, any number at once. `sync` is called on a writer's thread
// without any lock held, at most one call at a time.

#include "store/SqlConnection.hpp"
#include "store/Store.hpp"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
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
    // The most writes one batch holds.
    static constexpr size_t MAX_BATCH = 64;

    // Makes the log durable up to everything committed before the call; throws StoreError when it
    // cannot.
    using Sync = std::function<void()>;

    // Without a `sync`, a write is answered as soon as its batch has committed: for a connection
    // whose commit syncs by itself, or a database that nothing needs to survive.
    explicit GroupWriter(std::unique_ptr<SqlConnection> connection, Sync sync = {});

    // Runs `body(tx)` in the next batch and returns once that batch is synced. Rethrows what the
    // body threw (its savepoint rolled back); throws StoreError when its batch could not begin or
    // commit, or when its sync failed.
    void run(const std::function<void(Transaction&)>& body);

    // Batches committed (or failed) and writes kept in them, since the start.
    size_t batches() const;
    size_t keptWrites() const;
    // Syncs completed or failed, since the start.
    size_t syncs() const;

private:
    struct Write;

    // Runs one batch on the caller's thread (its own write first), then either answers it or
    // queues it for a sync. Called and returns with the lock held.
    void lead(std::unique_lock<std::mutex>& lock, Write& mine);
    // Runs one sync for every batch committed so far and answers them. Same lock rule.
    void syncCommitted(std::unique_lock<std::mutex>& lock, Write& mine);
    // Without the lock: runs the writes of one batch and commits them. False when nothing was
    // committed (every write then has its error).
    bool runBatch(const std::vector<Write*>& batch);
    // With the lock: gives the connection to the first write waiting, if any.
    void handOn();
    // With the lock: tells each write of `batch` its outcome.
    void answer(const std::vector<Write*>& batch, const Write& mine);

    std::unique_ptr<SqlConnection> connection_;
    Sync sync_;
    mutable std::mutex mutex_;
    std::deque<Write*> waiting_;
    bool leading_ = false; // a batch is being run on the connection
    // Writes committed and not yet synced, in commit order, each with its batch's number.
    std::deque<Write*> unsynced_;
    uint64_t committed_ = 0;    // the number of the last batch committed
    bool syncing_ = false;      // a sync is running, or a writer has been told to run it
    std::exception_ptr broken_; // set by a failed sync: what every later write is told
    size_t batches_ = 0;
    size_t kept_ = 0;
    size_t syncs_ = 0;
};

} // namespace skyloftball::server
