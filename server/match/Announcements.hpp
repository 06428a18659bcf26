#pragma once

// Whom a level-win announcement reaches and what each of them is sent.
//
// Both kinds reach friends of the announcer A that are not blocked either way and not locked;
// when A has turned sending notifications off, nobody is told.
// - Beaten (A, level): each such friend with the in-app beaten notice on whose best time on that
//   level is slower than A's; the notice carries the difference as the boards' time text. Held
//   once per recipient and (A, level, A's time).
// - New level: each such friend with the in-app new-level notice on; the notice carries A's
//   highest level and A's time on it. Held once per recipient and (A, level).
// Each is pushed until the recipient answers it (Stop beaten or Stop new level naming A and the
// level).
//
// Threads: plain functions of one transaction.

#include "store/Store.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace skyloftball::server
{

// Appends `text` as a JSON string: quoted, with quotes, backslashes and control characters escaped.
void appendQuoted(std::string& out, std::string_view text);

// A time of `frames` (60 a second) as minutes, a colon and two-digit seconds: 725 -> "0:12".
std::string timeText(int64_t frames);

// What a recipient's answer must say to end a notice's push: its kind and its keys.
std::string beatenAnswerKey(std::string_view beater, int64_t level);
std::string newLevelAnswerKey(std::string_view achiever, int64_t level);
std::string okayAnswerKey(int64_t matchId);
std::string stopNotificationsAnswerKey(int64_t matchId);

// `announcer` is the account that sent the announcement under its name `announcerName`;
// `created` (seconds since the epoch) stamps the notices.
std::vector<NewNotice> beatenNotices(Transaction& t, AccountId announcer, std::string_view announcerName,
                                     int64_t level, int64_t created = 0);
std::vector<NewNotice> newLevelNotices(Transaction& t, AccountId announcer, std::string_view announcerName,
                                       int64_t created = 0);

} // namespace skyloftball::server
