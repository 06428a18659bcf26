/*
 * Picks the friends who are told of a level win and builds each one's JSON notice with the key
 * that ends it. beatenNotices and newLevelNotices look up the announcer's own time, let toFriends
 * filter by notification flags, then stamp each notice with its once key, answer key and creation
 * time. They only read through the caller's transaction; holding the returned notices is left to
 * the caller. The answer key functions serve both sides, the notice and the reply that ends it, so
 * a change to their format affects matching.
 */
#include "match/Announcements.hpp"

#include "utils/JsonStrict.hpp"

#include <charconv>
#include <optional>

namespace skyloftball::server
{

namespace
{

constexpr size_t BEATEN_FLAG = 5;    // "inapp_beatenlevel" in NOTIFICATION_KINDS
constexpr size_t NEW_LEVEL_FLAG = 7; // "inapp_newhspl"
constexpr size_t SEND_FLAG = 14;     // "send_notifications"

// For example {"game":"skyloftball","user":"Ann","time":"0:12","level":7,"check_beaten":true}.
// `flag` goes in unescaped, so it must be a plain literal.
std::string notice(std::string_view user, const std::string& time, int64_t level, std::string_view flag)
{
    std::string out = "{\"game\":\"skyloftball\",\"user\":";
    appendQuoted(out, user);
    out += ",\"time\":";
    appendQuoted(out, time);
    out += ",\"level\":";
    out += std::to_string(level);
    out += ",\"";
    out += flag;
    out += "\":true}";
    return out;
}

std::string key(std::string_view kind, std::string_view name, int64_t number)
{
    // Names never hold a line break (account names refuse control characters), so the parts
    // cannot run into each other.
    std::string out(kind);
    out += '\n';
    out += name;
    out += '\n';
    out += std::to_string(number);
    return out;
}

// The friends of the announcer that want notices of `flag`, each given `text(friend)` when it
// returns one.
template <class Text>
std::vector<NewNotice> toFriends(Transaction& t, AccountId announcer, size_t flag, Text&& text)
{
    std::vector<NewNotice> out;
    // The announcer's own switch silences the announcement for everybody, before any friend is
    // looked up.
    if (!t.notifications(announcer)[SEND_FLAG])
    {
        return out;
    }
    for (AccountId friendId : t.friendsOf(announcer))
    {
        if (!t.notifications(friendId)[flag])
        {
            continue;
        }
        // Asked only after the flag test, so no level time is read for a friend who does not want
        // the notice.
        std::optional<std::string> body = text(friendId);
        if (!body)
        {
            continue;
        }
        NewNotice n;
        n.recipient = friendId;
        n.text = std::move(*body);
        out.push_back(std::move(n));
    }
    return out;
}

} // namespace

void appendQuoted(std::string& out, std::string_view text)
{
    zid::appendJsonQuoted(out, text, zid::JsonControlEscapes::numeric);
}

std::string timeText(int64_t frames)
{
    if (frames < 0)
    {
        frames = 0;
    }
    // Part seconds are dropped: 725 / 60 is 12, and 59 frames give "0:00". Minutes are not folded
    // into hours, so 216000 frames give "60:00".
    const int64_t seconds = (frames / 60) % 60;
    const int64_t minutes = frames / 3600;
    return std::to_string(minutes) + (seconds > 9 ? ":" : ":0") + std::to_string(seconds);
}

std::string beatenAnswerKey(std::string_view beater, int64_t level)
{
    return key("stop_beaten", beater, level);
}

std::string newLevelAnswerKey(std::string_view achiever, int64_t level)
{
    return key("stop_hspl", achiever, level);
}

std::string okayAnswerKey(int64_t matchId)
{
    // The name part stays empty but keeps its line break, so the key still has three parts.
    return key("okay", "", matchId);
}

std::string stopNotificationsAnswerKey(int64_t matchId)
{
    return key("stop_notifications", "", matchId);
}

std::vector<NewNotice> beatenNotices(Transaction& t, AccountId announcer, std::string_view name,
                                     int64_t level, int64_t created)
{
    std::optional<int64_t> own = t.levelTime(announcer, level);
    if (!own)
    {
        return {};
    }
    std::vector<NewNotice> out =
        toFriends(t, announcer, BEATEN_FLAG,
                  [&](AccountId friendId) -> std::optional<std::string>
                  {
                      std::optional<int64_t> theirs = t.levelTime(friendId, level);
                      // Lower times are better and a tie is not a win. With 1200 against a
                      // friend's 1925 the difference is 725, sent as "0:12".
                      if (!theirs || *theirs <= *own)
                      {
                          return std::nullopt;
                      }
                      return notice(name, timeText(*theirs - *own), level, "check_beaten");
                  });
    // The time is part of the key, so repeating an announcement gives the same key, while a later,
    // better time gives a new one.
    const std::string once = "check_beaten\n" + std::to_string(announcer) + "\n" + std::to_string(level) +
                             "\n" + std::to_string(*own);
    for (NewNotice& n : out)
    {
        n.onceKey = once;
        n.answerKey = beatenAnswerKey(name, level);
        n.created = created;
    }
    return out;
}

std::vector<NewNotice> newLevelNotices(Transaction& t, AccountId announcer, std::string_view name,
                                       int64_t created)
{
    int64_t hspl = 0;
    if (std::optional<std::string> v = t.value(announcer, "hspl"))
    {
        std::from_chars(v->data(), v->data() + v->size(), hspl);
    }
    // A value that is missing or does not parse leaves hspl at 0, which skips the lookup and
    // yields no notices.
    std::optional<int64_t> own = hspl > 0 ? t.levelTime(announcer, hspl) : std::nullopt;
    if (!own)
    {
        return {};
    }
    // The text does not depend on the recipient, so it is built once and copied for each friend.
    const std::string text = notice(name, timeText(*own), hspl, "new_hspl");
    std::vector<NewNotice> out = toFriends(t, announcer, NEW_LEVEL_FLAG,
                                           [&](AccountId) -> std::optional<std::string> { return text; });
    // Unlike the beaten key this leaves the time out: improving on the same level makes no new
    // key.
    const std::string once = "new_hspl\n" + std::to_string(announcer) + "\n" + std::to_string(hspl);
    for (NewNotice& n : out)
    {
        n.onceKey = once;
        n.answerKey = newLevelAnswerKey(name, hspl);
        n.created = created;
    }
    return out;
}

} // namespace skyloftball::server
