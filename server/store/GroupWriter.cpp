#include "store/GroupWriter.hpp"

#include "store/SqlStore.hpp"

#include <utility>

namespace skyloftball::server
{

// One write waiting for its batch or its sync, on its writer's stack. Every field but `body` is
// set under the writer's lock, or by the leader while the batch runs (`error`, `kept`), before
// `done`.
struct GroupWriter::Write
{
    const std::function<void(Transaction&)>& body;
    std::condition_variable wake;
    std::exception_ptr error;
    uint64_t batch = 0; // the number of its batch, once committed
    bool done = false;  // answered: its writer may return
    bool leads = false; // its writer is to run the next batch
    bool syncs = false; // its writer is to run the next sync
    bool kept = false;
};

GroupWriter::GroupWriter(std::unique_ptr<SqlConnection> connection, Sync sync)
    : connection_(std::move(connection)), sync_(std::move(sync))
{
}

void GroupWriter::run(const std::function<void(Transaction&)>& body)
{
    Write mine{body, {}, nullptr};
    std::unique_lock lock(mutex_);
    waiting_.push_back(&mine);
    if (!leading_)
    {
        leading_ = true;
        mine.leads = true;
    }
    for (;;)
    {
        mine.wake.wait(lock, [&] { return mine.done || mine.leads || mine.syncs; });
        if (mine.done)
        {
            break;
        }
        if (mine.leads)
        {
            mine.leads = false;
            lead(lock, mine);
        }
        else
        {
            mine.syncs = false;
            syncCommitted(lock, mine);
        }
    }
    lock.unlock();
    if (mine.error)
    {
        std::rethrow_exception(mine.error);
    }
}

void GroupWriter::lead(std::unique_lock<std::mutex>& lock, Write& mine)
{
    // Ours is the first write waiting: this batch holds it.
    std::vector<Write*> batch;
    const size_t count = waiting_.size() < MAX_BATCH ? waiting_.size() : MAX_BATCH;
    batch.assign(waiting_.begin(), waiting_.begin() + static_cast<std::ptrdiff_t>(count));
    waiting_.erase(waiting_.begin(), waiting_.begin() + static_cast<std::ptrdiff_t>(count));
    if (broken_)
    {
        // A sync failed earlier: nothing written now could be told kept.
        for (Write* w : batch)
        {
            w->error = broken_;
        }
        ++batches_;
        handOn();
        answer(batch, mine);
        return;
    }
    lock.unlock();
    bool committed = false;
    try
    {
        committed = runBatch(batch);
    }
    catch (...)
    {
        // Out of memory between statements: whatever the connection holds is dropped, and
        // every write of the batch not yet told is told this.
        connection_->rollback();
        committed = false;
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
    // The connection is free: the next batch runs while this one waits for its sync.
    handOn();
    if (committed && broken_)
    {
        // A sync failed while this batch ran: no sync can cover it now.
        for (Write* w : batch)
        {
            w->kept = false;
            if (!w->error)
            {
                w->error = broken_;
            }
        }
        committed = false;
    }
    if (!committed || !sync_)
    {
        answer(batch, mine);
        return;
    }
    ++committed_;
    for (Write* w : batch)
    {
        w->batch = committed_;
        unsynced_.push_back(w);
    }
    if (!syncing_)
    {
        // We are awake already: run the sync rather than wake a writer for it.
        syncing_ = true;
        mine.syncs = true;
    }
}

void GroupWriter::syncCommitted(std::unique_lock<std::mutex>& lock, Write& mine)
{
    // Only batches committed before the sync begins are covered by it. `syncing_` was set when
    // this writer was given the sync, so that no other one starts meanwhile.
    const uint64_t covered = committed_;
    lock.unlock();
    std::exception_ptr failed;
    try
    {
        sync_();
    }
    catch (...)
    {
        failed = std::current_exception();
    }
    lock.lock();
    ++syncs_;
    if (failed)
    {
        broken_ = std::make_exception_ptr(
            StoreError("Store failure: an earlier sync of the log failed; no write is taken until the store "
                       "is opened again"));
    }
    std::vector<Write*> synced;
    // After a failure, the writes committed while it ran go too: a later sync cannot be trusted.
    while (!unsynced_.empty() && (failed || unsynced_.front()->batch <= covered))
    {
        Write* w = unsynced_.front();
        unsynced_.pop_front();
        if (failed)
        {
            w->kept = false;
            if (!w->error)
            {
                w->error = w->batch <= covered ? failed : broken_;
            }
        }
        synced.push_back(w);
    }
    answer(synced, mine);
    if (unsynced_.empty())
    {
        syncing_ = false;
    }
    else
    {
        // Committed while this sync ran: the next sync is theirs.
        unsynced_.front()->syncs = true;
        unsynced_.front()->wake.notify_one();
    }
}

void GroupWriter::handOn()
{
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

void GroupWriter::answer(const std::vector<Write*>& batch, const Write& mine)
{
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
}

bool GroupWriter::runBatch(const std::vector<Write*>& batch)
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
        return false;
    }
    try
    {
        connection_->commit();
    }
    catch (const StoreError& e)
    {
        connection_->rollback();
        lose(e.what());
        return false;
    }
    return true;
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

size_t GroupWriter::syncs() const
{
    std::lock_guard lock(mutex_);
    return syncs_;
}

} // namespace skyloftball::server
