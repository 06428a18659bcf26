#pragma once

// The store over an SQL database (SQLite or PostgreSQL): one SQL text per operation for both,
// with the few places they differ (the id sequence, row locks) chosen by the connection's
// dialect.
//
// Connections are pooled: a transaction takes an idle connection or opens a new one and gives it
// back when it ends, so there are as many connections as transactions running at once (a
// connection per worker). A connection that failed to roll back is dropped. With a limit, a
// transaction waits for a connection when all are busy (the memory store has exactly one).
//
// Without a limit, a thread gives its connection back to a slot of its own, and its next
// transaction takes it from there with one atomic exchange on a cache line no other thread
// writes, rather than through the pool's lock, which every reader took twice. A connection is
// opened only when no slot and no idle list holds one: a thread that finds its own slot empty
// takes another's idle connection first.

#include "store/GroupWriter.hpp"
#include "store/SqlConnection.hpp"
#include "store/Store.hpp"

#include <array>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace skyloftball::server
{

class SqlStore : public Store
{
public:
    using Connect = std::function<std::unique_ptr<SqlConnection>()>;

    // `first` joins the pool at once; `limit` 0 means no limit. With a `writer`, every write
    // transaction goes through it and the pool serves the reads. `readsNeverWait`: the database
    // lives in memory-backed storage of this process and its reads have connections of their own
    // (see Store::readsNeverWait).
    SqlStore(Connect connect, std::unique_ptr<SqlConnection> first, size_t limit,
             std::unique_ptr<GroupWriter> writer = nullptr, bool readsNeverWait = false);
    // Closes every connection, then removes the folder given to removeWhenClosed and closes its
    // descriptor.
    ~SqlStore() override;

    bool readsNeverWait() const noexcept override { return readsNeverWait_; }
    // With connections that never wait (keepQuickReaders), tryRead() reads on them.
    bool triesReads() const noexcept override { return quickReaders_ > 0; }
    // Connections that only read and never wait (see SqliteOptions::neverWait), for tryRead(): at
    // most SLOTS, taken once before the store is shared between threads. A thread takes the one in
    // its own slot, or any other's that is free, with an atomic exchange; when every one is in use
    // the read throws StoreWouldWait rather than waiting for one.
    void keepQuickReaders(std::vector<std::unique_ptr<SqlConnection>> connections);
    // With a writer, writes can be queued to its thread.
    bool queuesWrites() const noexcept override { return writer_ != nullptr; }
    void queueWrite(QueuedWrite& write) override;
    // The folder of a throw-away database, removed with the store; `held` (a descriptor, or -1) is
    // closed after it, so that a lock on the folder lasts as long as the store.
    void removeWhenClosed(std::filesystem::path folder, int held = -1)
    {
        removeFolder_ = std::move(folder);
        heldDescriptor_ = held;
    }

protected:
    std::unique_ptr<Handle> begin(bool write) override;
    std::unique_ptr<Handle> beginWithoutWaiting() override;
    void runWrite(WriteWork work) override;

private:
    class SqlHandle;

    // A thread's connection between its transactions; threads past SLOTS share slots.
    struct alignas(64) Slot
    {
        std::atomic<SqlConnection*> connection{nullptr};
    };
    static constexpr size_t SLOTS = 64;

    std::unique_ptr<SqlConnection> take();
    // The slot's connection, or none; a connection from any of the slots, or none.
    static std::unique_ptr<SqlConnection> takeFromSlot(Slot& slot);
    static std::unique_ptr<SqlConnection> takeFromAnySlot(std::array<Slot, SLOTS>& slots);
    // Puts the connection in the slot if it is empty (the connection is then released from
    // `connection`); false when the slot is taken.
    static bool putInSlot(Slot& slot, std::unique_ptr<SqlConnection>& connection);
    void giveBack(std::unique_ptr<SqlConnection> connection);
    void forget();
    // Never waits: a quick reader, or StoreWouldWait.
    std::unique_ptr<SqlConnection> takeQuick();
    void giveBackQuick(std::unique_ptr<SqlConnection> connection);

    Connect connect_;
    size_t limit_;
    std::mutex mutex_;
    std::condition_variable available_;
    std::vector<std::unique_ptr<SqlConnection>> idle_;
    size_t open_ = 0;
    std::unique_ptr<GroupWriter> writer_;
    bool readsNeverWait_ = false;
    std::filesystem::path removeFolder_;
    int heldDescriptor_ = -1;
    std::array<Slot, SLOTS> slots_;
    std::array<Slot, SLOTS> quickSlots_;
    size_t quickReaders_ = 0;
};

// The operations of Transaction in SQL over one connection that is inside a transaction.
std::unique_ptr<Transaction> makeSqlTransaction(SqlConnection& connection, bool write);

} // namespace skyloftball::server
