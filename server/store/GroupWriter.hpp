#pragma once

// The SQLite store's writes: one connection, in WAL mode, that every write transaction of the
// store goes through (first come, first served), with one sync for all the writes that queue up
// together (group commit).
//
// The writer has threads of its own (two when it syncs, one when it does not); they own the
// connection. A thread that finds no batch running takes every write waiting (at most
// MAX_BATCH), runs each one's body, one after another, in one database transaction and each in a
// savepoint of its own, and commits them. A write that fails (an error, a refused change) is
// rolled back alone. The writes that queue meanwhile form the next batch. A batch's bodies
// therefore run on one of the writer's threads, while their callers wait (run()) or do other work
// (submit()).
//
// The sync is not part of the commit: the connection commits without syncing, and once a batch
// has committed the thread that committed it syncs the log itself when no sync is running (the
// `sync` given to the constructor), handing the writes waiting to the other thread, so that the
// next batch runs and commits while this one syncs. One sync runs at a time and covers every batch
// committed before it began; the batches that commit while it runs wait for the next one, which
// the thread that ends the sync runs at once. Every write of a committed batch, a refused one too,
// is answered only once such a sync has completed: no answer is given for data that a power loss
// could still take away. A thread sleeps only when there is nothing to do, so under load a batch
// costs no wake-up of the writer's, and each write one: its answer.
//
// A reader can see a committed write a little before its sync has completed, so before its writer
// is answered. A power loss in that moment loses the write, and the reader has seen data that is
// then gone; no writer was told it was kept, though, and a write that a reader's answer led to is
// in a later batch, which is synced no earlier than the first (the log is written in order, and a
// sync covers all of it).
//
// A write fails with StoreError when its batch could not commit (a full disk, an I/O error): then
// no write of its batch is kept. It also fails with StoreError when the sync meant to cover it
// failed: then its change is in the database, but whether it survives a power loss is not known.
// A failed sync also ends the writer's writes: the system may have dropped the log's unwritten
// pages and report a later sync as done, and the log's later records are worth nothing on disk
// without the earlier ones. So every write committed but not yet synced then fails as well, and
// every later write fails at once, its body not run, until the store is opened again (the service
// restarted). Reads do not come here; they keep connections of their own, which WAL lets read
// while the writer writes.
//
// Threads: run() and submit() from any thread, any number at once, but never from a write's body
// (it would wait for itself). `sync` is called on one of the writer's threads without any lock
// held, at most one call at a time. The destructor runs and syncs the writes already queued, then
// joins the threads.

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
#include <thread>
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
    ~GroupWriter();
    GroupWriter(const GroupWriter&) = delete;
    GroupWriter& operator=(const GroupWriter&) = delete;

    // Runs `body(tx)` in the next batch and returns once that batch is synced. Rethrows what the
    // body threw (its savepoint rolled back); throws StoreError when its batch could not begin or
    // commit, or when its sync failed.
    void run(const std::function<void(Transaction&)>& body);
    // Queues `write` for the next batch and returns at once; its finish() comes on one of the
    // writer's threads, with what run() would have thrown.
    void submit(QueuedWrite& write);

    // Batches committed (or failed) and writes kept in them, since the start.
    size_t batches() const;
    size_t keptWrites() const;
    // Syncs completed or failed, since the start.
    size_t syncs() const;

private:
    // A writer thread: runs the sync when one is due and none runs, else the next batch when none
    // runs, else sleeps; returns once stopped with nothing left to run or sync.
    void work();
    // With the lock: runs one batch, then queues it for a sync or answers it.
    void writeBatch(std::unique_lock<std::mutex>& lock, std::vector<QueuedWrite*>& batch);
    // With the lock: runs one sync for every batch committed so far and answers them.
    void syncCommitted(std::unique_lock<std::mutex>& lock, std::vector<QueuedWrite*>& synced);
    // With the lock: wakes a sleeping writer thread when there is work that no thread has taken.
    void wakeForWork();
    // Without the lock: runs the writes of one batch and commits them. False when nothing was
    // committed (every write then has its error).
    bool runBatch(const std::vector<QueuedWrite*>& batch);
    // Counts the kept writes, then calls each one's finish() with the lock let go for the calls.
    void answer(std::unique_lock<std::mutex>& lock, std::vector<QueuedWrite*>& writes);
    void queue(QueuedWrite& write);

    std::unique_ptr<SqlConnection> connection_;
    // The writes' operations over connection_ (it holds no state of its own), made once.
    std::unique_ptr<Transaction> transaction_;
    Sync sync_;
    mutable std::mutex mutex_;
    std::condition_variable work_;
    std::deque<QueuedWrite*> waiting_;
    // Writes committed and not yet synced, in commit order, each with its batch's number.
    std::deque<QueuedWrite*> unsynced_;
    uint64_t committed_ = 0; // the number of the last batch committed
    bool writing_ = false;   // a batch is running on the connection
    bool syncing_ = false;   // a sync is running
    size_t asleep_ = 0;      // writer threads waiting for work
    bool stopping_ = false;
    std::exception_ptr broken_; // set by a failed sync: what every later write is told
    size_t batches_ = 0;
    size_t kept_ = 0;
    size_t syncs_ = 0;
    std::vector<std::thread> threads_;
};

} // namespace skyloftball::server
