#include "store/GroupWriter.hpp"

#include "store/SqlStore.hpp"

#include <utility>

namespace skyloftball::server
{

// One write waiting for its batch, on its writer's stack. `done` and `leads` are set under the
// writer's lock; `error` is written by the leader before `done`.
struct GroupWriter::Write
{
    const std::function<void(Transaction&)>& body;
    std::condition_variable wake;
    std::exception_ptr error;
    bool done = false;
    bool leads = false;
    bool kept = false;
};

GroupWriter::GroupWriter(std::unique_ptr<SqlConnection> connection) : connection_(std::move(connection))
{
}

void GroupWriter::run(const std::function<void(Transaction&)>& body)
{
    Write mine{body, {}, nullptr};
    std::unique_lock lock(mutex_);
    waiting_.push_back(&mine);
    if (leading_)
    {
        mine.wake.wait(lock, [&] { return mine.done || mine.leads; });
    }
    if (!mine.done)
    {
        // Ours is the first write waiting: this batch holds it.
        leading_ = true;
        std::vector<Write*> batch;
        const size_t count = waiting_.size() < MAX_BATCH ? waiting_.size() : MAX_BATCH;
        batch.assign(waiting_.begin(), waiting_.begin() + static_cast<std::ptrdiff_t>(count));
        waiting_.erase(waiting_.begin(), waiting_.begin() + static_cast<std::ptrdiff_t>(count));
        lock.unlock();
        try
        {
            runBatch(batch);
        }
        catch (...)
        {
            // Out of memory between statements: whatever the connection holds is dropped, and
            // every write of the batch not yet told is told this.
            connection_->rollback();
            for (Write* w : batch)
            {
                w->kept = false;
                if (!w->error)
                {
                    w->error = std::current_exception();
                }
            }
        }
        lock.lock();
        ++batches_;
        // Signalled with the lock held: a writer whose write is done may return at once, and its
        // Write (on its stack) with it.
        for (Write* w : batch)
        {
            kept_ += w->kept ? 1 : 0;
            w->done = true;
            if (w != &mine)
            {
                w->wake.notify_one();
            }
        }
        if (waiting_.empty())
        {
            leading_ = false;
        }
        else
        {
            waiting_.front()->leads = true;
            waiting_.front()->wake.notify_one();
        }
    }
    lock.unlock();
    if (mine.error)
    {
        std::rethrow_exception(mine.error);
    }
}

void GroupWriter::runBatch(const std::vector<Write*>& batch)
{
    bool open = false;
    std::vector<Write*> kept;
    kept.reserve(batch.size());
    // The writes kept so far are lost with the transaction: each is told why.
    auto lose = [&](const std::string& why)
    {
        for (Write* w : kept)
        {
            w->kept = false;
            w->error = std::make_exception_ptr(StoreError("Store failure: " + why));
        }
        kept.clear();
    };
    for (Write* w : batch)
    {
        try
        {
            if (!open)
            {
                connection_->begin(true);
                open = true;
            }
            connection_->script("SAVEPOINT write");
        }
        catch (...)
        {
            // Nothing of this write is in the batch.
            w->error = std::current_exception();
            if (open && !connection_->inTransaction())
            {
                open = false;
                lose("the transaction was rolled back");
            }
            continue;
        }
        try
        {
            const std::unique_ptr<Transaction> tx = makeSqlTransaction(*connection_, true);
            w->body(*tx);
            connection_->script("RELEASE write");
            w->kept = true;
            kept.push_back(w);
        }
        catch (...)
        {
            w->error = std::current_exception();
            // A failed statement may have rolled back the whole transaction (SQLite does on a
            // full disk): then the writes kept before it are lost too.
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
            if (whole)
            {
                connection_->rollback();
                open = false;
                lose("the transaction was rolled back");
            }
        }
    }
    if (!open)
    {
        return;
    }
    try
    {
        connection_->commit();
    }
    catch (const StoreError& e)
    {
        connection_->rollback();
        lose(e.what());
    }
}

size_t GroupWriter::batches() const
{
    std::lock_guard lock(mutex_);
    return batches_;
}

size_t GroupWriter::keptWrites() const
{
    std::lock_guard lock(mutex_);
    return kept_;
}

} // namespace skyloftball::server
