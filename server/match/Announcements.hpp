#pragma once

// Whom a level-win announcement reaches and what each of them is sent.
//
// A beaten announcement (A, level) reaches every friend of A (no block either way) with the
// in-app beaten notice on whose best time on that level is slower than A's; the notice carries
// the difference as the boards' time text. When A has turned sending notifications off, nobody is
// told.
//
// Friends are read through the friends' time board, which already hides a player blocked either
// way, so at most BOARD_ROWS - 1 friends are reached. The new-level announcement's fan-out needs
// a block test over all friends, which the store does not offer yet, so it is not here.
//
// Threads: plain functions of one transaction.

#include "store/Store.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace skyloftball::server
{

struct OutgoingNotice
{
    AccountId recipient = 0;
    // One compact JSON object, "game" first.
    std::string text;
};

// A time of `frames` (60 a second) as minutes, a colon and two-digit seconds: 725 -> "0:12".
std::string timeText(std::int64_t frames);

// `announcer` is the account that sent the announcement under its name `announcerName`.
std::vector<OutgoingNotice> beatenNotices(Transaction& t, AccountId announcer, std::string_view announcerName,
                                          std::int64_t level);

} // namespace skyloftball::server
