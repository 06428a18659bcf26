#include "store/GroupWriter.hpp"

#include "store/SqlStore.hpp"

#include <utility>

namespace skyloftball::server
{

GroupWriter::GroupWriter(std::unique_ptr<SqlConnection> connection) : connection_(std::move(connection))
{
}

std::unique_ptr<Transaction> GroupWriter::begin(uint64_t& batch)
{
    std::unique_lock lock(mutex_);
    const uint64_t ticket = nextTicket_++;
    turn_[ticket % TURN_SLOTS].wait(lock, [&] { return serving_ == ticket; });
    // The turn is ours until finish(): the connection is used without the lock.
    lock.unlock();
    try
    {
        if (!open_)
        {
            connection_->begin(true);
            open_ = true;
            batch_ += 1;
            inBatch_ = 0;
        }
        batch = batch_;
        connection_->script("SAVEPOINT write");
        return makeSqlTransaction(*connection_, true);
    }
    catch (...)
    {
        // Nothing of this write is in the batch; the others of the batch still commit.
        if (open_ && !connection_->inTransaction())
        {
            open_ = false;
            settle(batch_, "the transaction was rolled back");
        }
        batch = 0;
        finish(0, false);
        throw;
    }
}

void GroupWriter::finish(uint64_t batch, bool kept)
{
    if (batch != 0 && !kept)
    {
        // A failed statement may have rolled back the whole transaction (SQLite does on a full
        // disk): then the batch is lost, and the writes that were waiting for it are told so.
        bool whole = true;
        try
        {
            connection_->script("ROLLBACK TO write; RELEASE write");
            whole = !connection_->inTransaction();
        }
        catch (const StoreError&)
        {
            whole = true;
        }
        if (whole && open_)
        {
            connection_->rollback();
            open_ = false;
            settle(batch, "the transaction was rolled back");
        }
    }
    std::unique_lock lock(mutex_);
    if (batch != 0 && kept)
    {
        ++inBatch_;
    }
    const bool nobodyWaits = nextTicket_ == serving_ + 1;
    if (open_ && (nobodyWaits || inBatch_ >= MAX_BATCH))
    {
        commitBatch(lock);
    }
    ++serving_;
    turn_[serving_ % TURN_SLOTS].notify_all();
    if (batch == 0 || !kept)
    {
        return;
    }
    synced_.wait(lock, [&] { return settled_ >= batch; });
    auto failure = failed_.find(batch);
    if (failure != failed_.end())
    {
        const std::string why = failure->second.why;
        if (--failure->second.readers == 0)
        {
            failed_.erase(failure);
        }
        throw StoreError("Store failure: " + why);
    }
}

void GroupWriter::commitBatch(std::unique_lock<std::mutex>& lock)
{
    const uint64_t batch = batch_;
    open_ = false;
    lock.unlock();
    std::string failure;
    try
    {
        connection_->commit();
    }
    catch (const StoreError& e)
    {
        failure = e.what();
        connection_->rollback();
    }
    lock.lock();
    if (!failure.empty() && inBatch_ > 0)
    {
        failed_[batch] = Failure{std::move(failure), inBatch_};
    }
    settled_ = batch;
    synced_.notify_all();
}

void GroupWriter::settle(uint64_t batch, std::string failure)
{
    std::lock_guard lock(mutex_);
    if (inBatch_ > 0)
    {
        failed_[batch] = Failure{std::move(failure), inBatch_};
    }
    settled_ = batch;
    synced_.notify_all();
}

} // namespace skyloftball::server
