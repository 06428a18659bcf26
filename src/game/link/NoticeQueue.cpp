/*
 * Keeps duplicate notices off the pending list, both while an equal one waits and for a short time
 * after it was removed. Intake checks the recent removals, then the list, then the cap, and gives
 * a serial only to records it queues. Removal goes by that serial and moves the record into the
 * recent memory, which later intakes consult.
 */
#include "game/link/NoticeQueue.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>

namespace skyloftball::link
{

namespace
{

// Starts at 1, so the default serial 0 never names a queued record.
std::atomic<uint64_t> nextSerial{1};

} // namespace

int64_t RecentNotices::now() const
{
    if (clock)
    {
        return clock();
    }
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void RecentNotices::remember(NoticeRecord record)
{
    const int64_t at = now();
    // Entries stand oldest first, so everything before the first fresh one has expired. With the
    // 5000 ms window, a record removed at 10000 is still fresh at 14999 and expired at 15000.
    const auto fresh =
        std::find_if(removed.begin(), removed.end(),
                     [at](const Removed& entry) { return at - entry.atMillis < RECENT_NOTICE_MILLIS; });
    removed.erase(removed.begin(), fresh);
    if (removed.size() >= MAX_RECENT_NOTICES)
    {
        removed.erase(removed.begin());
    }
    if (removed.capacity() == 0)
    {
        removed.reserve(MAX_RECENT_NOTICES);
    }
    removed.push_back(Removed{std::move(record), at});
}

bool RecentNotices::holds(const NoticeRecord& record) const
{
    if (removed.empty())
    {
        return false;
    }
    const int64_t at = now();
    // The age is tested again because expired entries are only purged by the next remember.
    return std::any_of(removed.begin(), removed.end(),
                       [&record, at](const Removed& entry)
                       { return at - entry.atMillis < RECENT_NOTICE_MILLIS && entry.record == record; });
}

void RecentNotices::keepFor(std::u16string_view name)
{
    std::erase_if(removed, [name](const Removed& entry) { return entry.record.forName != name; });
}

NoticeIntakeResult appendNotice(std::vector<NoticeRecord>& pending, NoticeRecord record)
{
    // Checked before the cap, so a repeat arriving at a full list still reports AlreadyPending and
    // not Full.
    if (std::find(pending.begin(), pending.end(), record) != pending.end())
    {
        return NoticeIntakeResult::AlreadyPending;
    }
    if (pending.size() >= MAX_PENDING_NOTICES)
    {
        return NoticeIntakeResult::Full;
    }
    // Relaxed order is enough: the counter only has to yield distinct numbers, and the caller's
    // lock orders the list.
    record.serial = nextSerial.fetch_add(1, std::memory_order_relaxed);
    pending.push_back(std::move(record));
    return NoticeIntakeResult::Added;
}

NoticeIntakeResult appendNotice(std::vector<NoticeRecord>& pending, const RecentNotices& recent,
                                NoticeRecord record)
{
    if (recent.holds(record))
    {
        return NoticeIntakeResult::AlreadyPending;
    }
    return appendNotice(pending, std::move(record));
}

bool removeNotice(std::vector<NoticeRecord>& pending, RecentNotices& recent, uint64_t serial)
{
    const auto found = std::find_if(pending.begin(), pending.end(),
                                    [serial](const NoticeRecord& record) { return record.serial == serial; });
    if (found == pending.end())
    {
        return false;
    }
    // The record is moved out before the erase, which invalidates the iterator.
    recent.remember(std::move(*found));
    pending.erase(found);
    return true;
}

void keepNoticesFor(std::vector<NoticeRecord>& pending, std::u16string_view name)
{
    std::erase_if(pending, [name](const NoticeRecord& record) { return record.forName != name; });
}

} // namespace skyloftball::link
