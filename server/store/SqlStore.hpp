#pragma once

// The store over an SQL database (SQLite or PostgreSQL): one SQL text per operation for both,
// with the few places they differ (the id sequence, row locks) chosen by the connection's
// dialect.
//
// Connections are pooled: a transaction takes an idle connection or opens a new one and gives it
// back when it ends, so there are as many connections as transactions running at once (a
// connection per worker). A connection that failed to roll back is dropped. With a limit, a
// transaction waits for a connection when all are busy (the memory store has exactly one).

#include "store/GroupWriter.hpp"
#include "store/SqlConnection.hpp"
#include "store/Store.hpp"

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
    // Closes every connection, then removes the folder given to removeWhenClosed.
    ~SqlStore() override;

    bool readsNeverWait() const noexcept override { return readsNeverWait_; }
    // With a writer, writes can be queued to its thread.
    bool queuesWrites() const noexcept override { return writer_ != nullptr; }
    void queueWrite(QueuedWrite& write) override;
    // The folder of a throw-away database, removed with the store.
    void removeWhenClosed(std::filesystem::path folder) { removeFolder_ = std::move(folder); }

protected:
    std::unique_ptr<Handle> begin(bool write) override;
    void runWrite(WriteWork work) override;

private:
    class SqlHandle;

    std::unique_ptr<SqlConnection> take();
    void giveBack(std::unique_ptr<SqlConnection> connection);
    void forget();

    Connect connect_;
    size_t limit_;
    std::mutex mutex_;
    std::condition_variable available_;
    std::vector<std::unique_ptr<SqlConnection>> idle_;
    size_t open_ = 0;
    std::unique_ptr<GroupWriter> writer_;
    bool readsNeverWait_ = false;
    std::filesystem::path removeFolder_;
};

// The operations of Transaction in SQL over one connection that is inside a transaction.
std::unique_ptr<Transaction> makeSqlTransaction(SqlConnection& connection, bool write);

} // namespace skyloftball::server
