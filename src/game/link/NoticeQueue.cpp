#include "game/link/NoticeQueue.hpp"

#include <algorithm>
#include <atomic>

namespace skyloftball::link
{

namespace
{

std::atomic<uint64_t> nextSerial{1};

} // namespace

NoticeIntakeResult appendNotice(std::vector<NoticeRecord>& pending, NoticeRecord record)
{
    if (std::find(pending.begin(), pending.end(), record) != pending.end())
    {
        return NoticeIntakeResult::AlreadyPending;
    }
    if (pending.size() >= MAX_PENDING_NOTICES)
    {
        return NoticeIntakeResult::Full;
    }
    record.serial = nextSerial.fetch_add(1, std::memory_order_relaxed);
    pending.push_back(std::move(record));
    return NoticeIntakeResult::Added;
}

void keepNoticesFor(std::vector<NoticeRecord>& pending, std::u16string_view name)
{
    std::erase_if(pending, [name](const NoticeRecord& record) { return record.forName != name; });
}

} // namespace skyloftball::link
