#include "store/GroupWriter.hpp"

#include "store/SqlStore.hpp"
#include "utils/ThreadName.hpp"

#include <string>
#include <utility>

namespace skyloftball::server
{
namespace
{

// A write of run(): its caller sleeps until finish() wakes it. Signalled with its own lock held,
// so that the caller, which may return and take its Waiter with it as soon as it sees `done`,
// cannot do so before the signal is out.
class Waiter final : public QueuedWrite
{
public:
    explicit Waiter(const std::function<void(Transaction&)>& body) : body_(body) {}

    void run(Transaction& tx) override { body_(tx); }

    void finish(std::exception_ptr error) noexcept override
    {
        std::lock_guard held(lock_);
        error_ = std::move(error);
        done_ = true;
        wake_.notify_one();
    }

    // Returns what the write is to rethrow, once it is answered.
    std::exception_ptr wait()
    {
        std::unique_lock held(lock_);
        wake_.wait(held, [this] { return done_; });
        return std::move(error_);
    }

private:
    const std::function<void(Transaction&)>& body_;
    std::mutex lock_;
    std::condition_variable wake_;
    std::exception_ptr error_;
    bool done_ = false;
};

// The error for one write of several that one failure ends. Each write's caller rethrows its
// error on its own thread, and the last owner of an exception object, whichever thread that is,
// destroys it; libstdc++ counts the owners where the thread sanitizer cannot see the count's
// ordering and reports the destruction as racing with another thread's reading of the error. So a
// store failure is given to each write as a StoreError of its own (the same message and cause);
// anything else, such as memory running out, stays the one object it is.
std::exception_ptr errorOfOne(const std::exception_ptr& shared)
{
    try
    {
        std::rethrow_exception(shared);
    }
    catch (const StoreError& e)
    {
        return std::make_exception_ptr(StoreError(e.what(), e.cause()));
    }
    catch (...)
    {
        return shared;
    }
}

} // namespace

GroupWriter::GroupWriter(std::unique_ptr<SqlConnection> connection, Sync sync)
    : connection_(std::move(connection)), transaction_(makeSqlTransaction(*connection_, true)),
      sync_(std::move(sync))
{
    // With a sync, a second thread runs the next batch while one syncs.
    const size_t count = sync_ ? 2 : 1;
    threads_.reserve(count);
    for (size_t i = 0; i < count; ++i)
    {
        threads_.emplace_back(
            [this, i]
            {
                zid::nameCurrentThread("StoreWriter" + std::to_string(i));
                work();
            });
    }
}

GroupWriter::~GroupWriter()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    work_.notify_all();
    for (std::thread& t : threads_)
    {
        t.join();
    }
}

void GroupWriter::run(const std::function<void(Transaction&)>& body)
{
    Waiter mine(body);
    queue(mine);
    if (std::exception_ptr error = mine.wait())
    {
        std::rethrow_exception(error);
    }
}

void GroupWriter::submit(QueuedWrite& write)
{
    queue(write);
}

void GroupWriter::queue(QueuedWrite& write)
{
    write.error_ = nullptr;
    write.batch_ = 0;
    write.kept_ = false;
    bool wake = false;
    {
        std::lock_guard lock(mutex_);
        waiting_.push_back(&write);
        // A thread running a batch takes the write with its next one: no signal then.
        wake = !writing_ && asleep_ > 0;
    }
    if (wake)
    {
        work_.notify_one();
    }
}

void GroupWriter::wakeForWork()
{
    const bool batchDue = !writing_ && !waiting_.empty();
    const bool syncDue = sync_ && !syncing_ && !unsynced_.empty();
    if (asleep_ > 0 && (batchDue || syncDue))
    {
        work_.notify_one();
    }
}

void GroupWriter::work()
{
    std::vector<QueuedWrite*> batch;
    batch.reserve(MAX_BATCH);
    std::vector<QueuedWrite*> synced;
    synced.reserve(MAX_BATCH);
    std::unique_lock lock(mutex_);
    for (;;)
    {
        // The sync first: the writes it answers have waited longest.
        if (sync_ && !syncing_ && !unsynced_.empty())
        {
            syncCommitted(lock, synced);
            continue;
        }
        if (!writing_ && !waiting_.empty())
        {
            writeBatch(lock, batch);
            continue;
        }
        if (stopping_ && !writing_ && !syncing_ && waiting_.empty() && unsynced_.empty())
        {
            // The other thread may be asleep: it has nothing left either.
            work_.notify_all();
            return;
        }
        ++asleep_;
        work_.wait(lock);
        --asleep_;
    }
}

void GroupWriter::writeBatch(std::unique_lock<std::mutex>& lock, std::vector<QueuedWrite*>& batch)
{
    const size_t count = waiting_.size() < MAX_BATCH ? waiting_.size() : MAX_BATCH;
    batch.assign(waiting_.begin(), waiting_.begin() + static_cast<std::ptrdiff_t>(count));
    waiting_.erase(waiting_.begin(), waiting_.begin() + static_cast<std::ptrdiff_t>(count));
    if (broken_)
    {
        // A sync failed earlier: nothing written now could be told kept.
        for (QueuedWrite* w : batch)
        {
            w->error_ = errorOfOne(broken_);
        }
        ++batches_;
        answer(lock, batch);
        return;
    }
    writing_ = true;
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
        for (QueuedWrite* w : batch)
        {
            w->kept_ = false;
            if (!w->error_)
            {
                w->error_ = errorOfOne(std::current_exception());
            }
        }
    }
    lock.lock();
    writing_ = false;
    ++batches_;
    if (committed && broken_)
    {
        // A sync failed while this batch ran: no sync can cover it now.
        for (QueuedWrite* w : batch)
        {
            w->kept_ = false;
            if (!w->error_)
            {
                w->error_ = errorOfOne(broken_);
            }
        }
        committed = false;
    }
    if (!committed || !sync_)
    {
        answer(lock, batch);
        return;
    }
    ++committed_;
    for (QueuedWrite* w : batch)
    {
        w->batch_ = committed_;
        unsynced_.push_back(w);
    }
    batch.clear();
    if (!syncing_)
    {
        // This thread runs the sync next (it is awake already); the writes waiting go to the
        // other one.
        if (!waiting_.empty() && asleep_ > 0)
        {
            work_.notify_one();
        }
    }
}

void GroupWriter::syncCommitted(std::unique_lock<std::mutex>& lock, std::vector<QueuedWrite*>& synced)
{
    // Only batches committed before the sync begins are covered by it.
    const uint64_t covered = committed_;
    syncing_ = true;
    // Writes waiting with no thread on them: the other one takes them while this one syncs.
    wakeForWork();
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
    syncing_ = false;
    ++syncs_;
    if (failed)
    {
        broken_ = std::make_exception_ptr(
            StoreError("Store failure: an earlier sync of the log failed; no write is taken until the store "
                       "is opened again"));
    }
    // After a failure, the writes committed while it ran go too: a later sync cannot be trusted.
    while (!unsynced_.empty() && (failed || unsynced_.front()->batch_ <= covered))
    {
        QueuedWrite* w = unsynced_.front();
        unsynced_.pop_front();
        if (failed)
        {
            w->kept_ = false;
            if (!w->error_)
            {
                w->error_ = errorOfOne(w->batch_ <= covered ? failed : broken_);
            }
        }
        synced.push_back(w);
    }
    answer(lock, synced);
}

void GroupWriter::answer(std::unique_lock<std::mutex>& lock, std::vector<QueuedWrite*>& writes)
{
    for (const QueuedWrite* w : writes)
    {
        kept_ += w->kept_ ? 1 : 0;
    }
    lock.unlock();
    // finish() may destroy its write (a waiting caller returns): nothing of it is read after.
    for (QueuedWrite* w : writes)
    {
        w->finish(std::move(w->error_));
    }
    writes.clear();
    lock.lock();
}

bool GroupWriter::runBatch(const std::vector<QueuedWrite*>& batch)
{
    bool open = false;
    std::vector<QueuedWrite*> kept;
    kept.reserve(batch.size());
    // The writes kept so far are lost with the transaction: each is told why, in the store's own
    // words (which carry their "Store failure: " already).
    auto lose = [&](const std::string& message)
    {
        for (QueuedWrite* w : kept)
        {
            w->kept_ = false;
            w->error_ = std::make_exception_ptr(StoreError(message));
        }
        kept.clear();
    };
    for (QueuedWrite* w : batch)
    {
        try
        {
            if (!open)
            {
                connection_->begin(true);
                open = true;
            }
            // Through the connection's prepared statements: a batch runs these once a write.
            connection_->run("SAVEPOINT write");
        }
        catch (...)
        {
            // Nothing of this write is in the batch.
            w->error_ = std::current_exception();
            if (open && !connection_->inTransaction())
            {
                open = false;
                lose("Store failure: the transaction was rolled back");
            }
            continue;
        }
        try
        {
            w->run(*transaction_);
            connection_->run("RELEASE write");
            w->kept_ = true;
            kept.push_back(w);
        }
        catch (...)
        {
            w->error_ = std::current_exception();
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
                lose("Store failure: the transaction was rolled back");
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
