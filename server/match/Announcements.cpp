#include "match/Announcements.hpp"

#include <charconv>
#include <cstdio>
#include <optional>

namespace skyloftball::server
{

namespace
{

constexpr std::size_t BEATEN_FLAG = 5;    // "inapp_beatenlevel" in NOTIFICATION_KINDS
constexpr std::size_t SEND_FLAG = 14;     // "send_notifications"

void appendQuoted(std::string& out, std::string_view text)
{
    out += '"';
    for (char c : text)
    {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\')
        {
            out += '\\';
            out += c;
        }
        else if (u < 0x20)
        {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", u);
            out += escape;
        }
        else
            out += c;
    }
    out += '"';
}

std::string notice(std::string_view user, const std::string& time, std::int64_t level, std::string_view flag)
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

std::int64_t number(const std::string& text)
{
    std::int64_t value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

bool sends(Transaction& t, AccountId announcer)
{
    return t.notifications(announcer)[SEND_FLAG];
}

// The friends listed on a friends' board, not the announcer, not blocked, with `flag` on.
template <class Keep>
std::vector<OutgoingNotice> toFriends(Transaction& t, const Rows& rows, std::string_view announcerName,
                                      std::size_t flag, Keep&& keep)
{
    std::vector<OutgoingNotice> out;
    for (const auto& row : rows)
    {
        if (row.size() < 3 || row[1] == announcerName || row[1] == BLOCKED_PLAYER)
            continue;
        std::optional<std::string> text = keep(row);
        if (!text)
            continue;
        std::optional<Account> account = t.accountByName(row[1]);
        if (account && !account->locked && t.notifications(account->id)[flag])
            out.push_back(OutgoingNotice{account->id, std::move(*text)});
    }
    return out;
}

} // namespace

std::string timeText(std::int64_t frames)
{
    if (frames < 0)
        frames = 0;
    const std::int64_t seconds = (frames / 60) % 60;
    const std::int64_t minutes = frames / 3600;
    return std::to_string(minutes) + (seconds > 9 ? ":" : ":0") + std::to_string(seconds);
}

std::vector<OutgoingNotice> beatenNotices(Transaction& t, AccountId announcer, std::string_view name,
                                          std::int64_t level)
{
    if (!sends(t, announcer))
        return {};
    std::optional<std::int64_t> own = t.levelTime(announcer, level);
    if (!own)
        return {};
    return toFriends(t, t.timeBoard(announcer, level, true), name, BEATEN_FLAG,
                     [&](const std::vector<std::string>& row) -> std::optional<std::string>
                     {
                         const std::int64_t theirs = number(row[2]);
                         if (theirs <= *own)
                             return std::nullopt;
                         return notice(name, timeText(theirs - *own), level, "check_beaten");
                     });
}

} // namespace skyloftball::server
