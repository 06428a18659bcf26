#pragma once

// The pending-notice list's rules, apart from who holds the list and its lock: the equality test
// and the cap at intake, and the drop of notices that arrived for another player. The caller
// holds the lock shared with the pending answers for every call.

#include "game/link/LinkState.hpp"

#include <cstddef>
#include <string_view>
#include <vector>

namespace skyloftball::link
{

// At most this many records wait; a newer one is dropped unanswered, so the server sends an
// answerable kind again.
inline constexpr size_t MAX_PENDING_NOTICES = 100;

enum class NoticeIntakeResult
{
    Added,
    AlreadyPending,
    Full,
};

// Appends `record` at the tail with the next serial unless an equal one is pending or the list
// is full.
NoticeIntakeResult appendNotice(std::vector<NoticeRecord>& pending, NoticeRecord record);

// Removes every record that arrived for a player other than `name`.
void keepNoticesFor(std::vector<NoticeRecord>& pending, std::u16string_view name);

} // namespace skyloftball::link
