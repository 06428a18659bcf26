#pragma once

// The pending-notice list's rules, apart from who holds the list and its lock: the equality test
// and the cap at intake, the memory of records answered a moment ago, and the drop of notices that
// arrived for another player. The caller holds the lock shared with the pending answers for every
// call.

#include "game/link/LinkState.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace skyloftball::link
{

// At most this many records wait; a newer one is dropped unanswered, so the server sends an
// answerable kind again.
inline constexpr size_t MAX_PENDING_NOTICES = 100;

// How long a record removed from the pending list still counts as pending, in steady
// milliseconds. The server repeats a notice every 500 ms at most until it is answered, so copies
// already on their way when the player dismissed it arrive well within this time.
inline constexpr int64_t RECENT_NOTICE_MILLIS = 5000;
// At most this many removed records are remembered; the oldest goes first.
inline constexpr size_t MAX_RECENT_NOTICES = MAX_PENDING_NOTICES;

// Records removed from the pending list during the last RECENT_NOTICE_MILLIS, oldest first, so
// that a copy the server sent before it saw the answer is not shown a second time. Holds at most
// MAX_RECENT_NOTICES records; its storage is reserved once, at the first removal. Guarded by the
// caller's lock, as the pending list is.
class RecentNotices
{
public:
    // Steady milliseconds; tests replace it (the steady clock when none).
    std::function<int64_t()> clock;

    int64_t now() const;
    // Keeps `record` as removed now, dropping records older than the window (and the oldest one
    // when the memory is full).
    void remember(NoticeRecord record);
    // Whether a record equal to `record` was removed less than RECENT_NOTICE_MILLIS ago.
    bool holds(const NoticeRecord& record) const;
    // Forgets every record that arrived for a player other than `name`.
    void keepFor(std::u16string_view name);
    void clear() { removed.clear(); }
    size_t size() const noexcept { return removed.size(); }

private:
    struct Removed
    {
        NoticeRecord record;
        int64_t atMillis = 0;
    };
    std::vector<Removed> removed;
};

// Appends `record` at the tail with the next serial unless an equal one is pending or the list
// is full.
NoticeIntakeResult appendNotice(std::vector<NoticeRecord>& pending, NoticeRecord record);
// The same, where a record equal to one removed a moment ago (`recent`) counts as pending too.
NoticeIntakeResult appendNotice(std::vector<NoticeRecord>& pending, const RecentNotices& recent,
                                NoticeRecord record);

// Removes the record with `serial` wherever it stands and remembers it in `recent`; false when no
// such record is pending.
bool removeNotice(std::vector<NoticeRecord>& pending, RecentNotices& recent, uint64_t serial);

// Removes every record that arrived for a player other than `name`.
void keepNoticesFor(std::vector<NoticeRecord>& pending, std::u16string_view name);

} // namespace skyloftball::link
