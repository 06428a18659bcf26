/*
 * Builds the JSON datagrams for the match server and sends them, logging failures sparingly. Each
 * builder method opens the object, adds its keys in a fixed order and closes it, all in one shared
 * buffer. The repeated kinds first look for a kept text made from the same values and store a new
 * one only on a mismatch. DatagramSender passes the finished text to the transport under its lock,
 * and the outcome of each send updates the failure count that decides whether a line is logged.
 */
#include "game/link/LinkDatagrams.hpp"

#include "game/link/LinkState.hpp"
#include "game/link/SteadyClock.hpp"
#include "utils/Errors.hpp"
#include "utils/Text.hpp"

#include <array>
#include <charconv>
#include <chrono>
#include <string>

namespace skyloftball::link
{

namespace
{

void appendInteger(std::string& out, int64_t value)
{
    // The longest 64-bit value, -9223372036854775808, takes 20 characters, so 24 always suffice
    // and the error code of to_chars needs no check.
    std::array<char, 24> digits{};
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
    out.append(digits.data(), end);
}

} // namespace

void LinkDatagramBuilder::open(bool layoutB)
{
    // Every datagram starts here: without the clear and the firstKey reset, it would carry on from
    // the text of the one before.
    buffer.clear();
    layoutB_ = layoutB;
    firstKey = true;
    buffer += layoutB ? "{" : "    {";
}

void LinkDatagramBuilder::open(const Sender& from, int64_t matchId, bool layoutB)
{
    open(layoutB);
    ascii("lumcode", from.digest);
    text("user", from.user);
    ascii("game", GAME);
    integer("match_id", matchId);
}

void LinkDatagramBuilder::key(std::string_view name)
{
    // The separator is written before a key, not after its value, because only the next key shows
    // that the previous line was not the last. Two keys thus give one comma, and close() has none
    // to remove.
    buffer += firstKey ? "\n" : ",\n";
    firstKey = false;
    buffer += layoutB_ ? "    \"" : "        \"";
    buffer += name;
    buffer += "\": ";
}

void LinkDatagramBuilder::text(std::string_view name, std::u16string_view value)
{
    key(name);
    DatagramBuilder::appendJsonString(buffer, value);
}

void LinkDatagramBuilder::ascii(std::string_view name, std::string_view value)
{
    // Only for texts made of digits and letters (the digest, the game): nothing to escape.
    key(name);
    buffer.push_back('"');
    buffer += value;
    buffer.push_back('"');
}

void LinkDatagramBuilder::integer(std::string_view name, int64_t value)
{
    key(name);
    appendInteger(buffer, value);
}

void LinkDatagramBuilder::flag(std::string_view name, bool value)
{
    key(name);
    buffer += value ? "true" : "false";
}

std::string_view LinkDatagramBuilder::close()
{
    // The line feed that ends the last key line is written here, since key() adds one only ahead
    // of another key.
    buffer += layoutB_ ? "\n}\n" : "\n    }\n";
    return buffer;
}

const std::string* LinkDatagramBuilder::kept(Repeated kind, const Sender& from, int64_t number,
                                             std::u16string_view extra) const
{
    const Kept& last = keptTexts[kind];
    // Every value that goes into the text must be compared here, or a changed one would go on
    // being sent in its old form. Values a kind does not use are passed as 0 or an empty text, the
    // same in kept() and keep().
    if (last.valid && last.number == number && last.digest == from.digest && last.user == from.user &&
        last.extra == extra)
    {
        return &last.text;
    }
    return nullptr;
}

std::string_view LinkDatagramBuilder::keep(Repeated kind, const Sender& from, int64_t number,
                                           std::u16string_view extra)
{
    Kept& last = keptTexts[kind];
    // Copies are stored, not views, because the sender's texts may change or go away before the
    // next comparison. The result points at the kept copy instead of the shared buffer.
    last.text.assign(buffer);
    last.digest.assign(from.digest);
    last.user.assign(from.user);
    last.extra.assign(extra);
    last.number = number;
    last.valid = true;
    return last.text;
}

std::string_view LinkDatagramBuilder::lobbyNoticeRequest(const Sender& from, int64_t matchId)
{
    if (const std::string* text = kept(NOTICE_REQUEST, from, matchId, {}))
    {
        return *text;
    }
    open(false);
    ascii("lumcode", from.digest);
    ascii("game", GAME);
    integer("match_id", matchId);
    text("user", from.user);
    flag("add_notification", true);
    close();
    return keep(NOTICE_REQUEST, from, matchId, {});
}

std::string_view LinkDatagramBuilder::lobbyPresence(const Sender& from, int64_t matchId)
{
    if (const std::string* text = kept(LOBBY_PRESENCE, from, matchId, {}))
    {
        return *text;
    }
    open(from, matchId, true);
    flag("connected", true);
    close();
    return keep(LOBBY_PRESENCE, from, matchId, {});
}

std::string_view LinkDatagramBuilder::lobbyPicture(const Sender& from, int64_t matchId,
                                                   std::u16string_view profilePic)
{
    // The picture is part of the comparison, so a new one in the same match rebuilds the text.
    if (const std::string* text = kept(LOBBY_PICTURE, from, matchId, profilePic))
    {
        return *text;
    }
    open(from, matchId, true);
    text("profile_pic", profilePic);
    close();
    return keep(LOBBY_PICTURE, from, matchId, profilePic);
}

std::string_view LinkDatagramBuilder::lobbyLeave(const Sender& from, int64_t matchId)
{
    // Built afresh on each call, in layout A, unlike the lobby presence that uses the same
    // "connected" key in layout B.
    open(from, matchId);
    flag("connected", false);
    return close();
}

std::string_view LinkDatagramBuilder::matchDeleted(const Sender& from, int64_t matchId)
{
    open(from, matchId);
    flag("deleted", true);
    return close();
}

std::string_view LinkDatagramBuilder::matchInput(const Sender& from, int64_t matchId, int32_t keys,
                                                 std::span<const KeyPress> presses)
{
    open(from, matchId);
    integer("keys", keys);
    key("presses");
    // The presses become an array of pairs: numbers 4 and 5 with keys "w" and "d" give [[4, "w"],
    // [5, "d"]], and an empty span gives [].
    buffer.push_back('[');
    for (size_t i = 0; i < presses.size(); ++i)
    {
        if (i > 0)
        {
            buffer += ", ";
        }
        buffer.push_back('[');
        appendInteger(buffer, presses[i].number);
        buffer += ", ";
        DatagramBuilder::appendJsonString(buffer, presses[i].key);
        buffer.push_back(']');
    }
    buffer.push_back(']');
    return close();
}

std::string_view LinkDatagramBuilder::forfeit(const Sender& from, int64_t matchId)
{
    open(from, matchId);
    flag("forfeit", true);
    return close();
}

std::string_view LinkDatagramBuilder::beatenAnnouncement(const Sender& from, int32_t level)
{
    if (const std::string* text = kept(BEATEN, from, level, {}))
    {
        return *text;
    }
    open(false);
    ascii("lumcode", from.digest);
    ascii("game", GAME);
    text("user", from.user);
    integer("level", level);
    flag("check_beaten", true);
    close();
    return keep(BEATEN, from, level, {});
}

std::string_view LinkDatagramBuilder::newLevelAnnouncement(const Sender& from)
{
    // The datagram names no level, so 0 stands in for the number and the kept text depends on the
    // sender alone.
    if (const std::string* text = kept(NEW_LEVEL, from, 0, {}))
    {
        return *text;
    }
    open(false);
    ascii("lumcode", from.digest);
    ascii("game", GAME);
    text("user", from.user);
    flag("new_hspl", true);
    close();
    return keep(NEW_LEVEL, from, 0, {});
}

std::string_view LinkDatagramBuilder::stopBeaten(const Sender& from, std::u16string_view beater,
                                                 int32_t level)
{
    // Opened without a match, since this answer names a player and a level and carries no
    // "match_id".
    open(false);
    ascii("lumcode", from.digest);
    text("user", from.user);
    ascii("game", GAME);
    text("beater", beater);
    integer("level", level);
    flag("stop_beaten", true);
    return close();
}

std::string_view LinkDatagramBuilder::stopNewLevel(const Sender& from, std::u16string_view achiever,
                                                   int32_t level)
{
    open(false);
    ascii("lumcode", from.digest);
    text("user", from.user);
    ascii("game", GAME);
    text("achiever", achiever);
    integer("level", level);
    flag("stop_hspl", true);
    return close();
}

std::string_view LinkDatagramBuilder::okay(const Sender& from, int64_t matchId)
{
    open(from, matchId);
    flag("okay", true);
    return close();
}

std::string_view LinkDatagramBuilder::stopNotifications(const Sender& from, int64_t matchId)
{
    open(from, matchId);
    flag("stop_notifications", true);
    return close();
}

std::string withoutLumcode(std::string_view text)
{
    // Must match the spacing that key() and ascii() write, including the blank after the colon;
    // otherwise the digest would not be found and would stay in the logged text.
    static constexpr std::string_view KEY = "\"lumcode\": \"";
    const size_t at = text.find(KEY);
    if (at == std::string_view::npos)
    {
        return std::string(text);
    }
    const size_t valueStart = at + KEY.size();
    // The digest is hexadecimal, so the first quote after it ends the value.
    const size_t valueEnd = text.find('"', valueStart);
    // With no closing quote, everything after the opening one is dropped, so no part of the value
    // remains.
    if (valueEnd == std::string_view::npos)
    {
        return std::string(text.substr(0, valueStart));
    }
    std::string out(text.substr(0, valueStart));
    // Resumes at the closing quote, so "lumcode": "ab12" becomes "lumcode": "" and the rest is
    // unchanged.
    out += text.substr(valueEnd);
    return out;
}

DatagramSender::DatagramSender(DatagramTransport* transport, LinkLog& log, Clock clock_)
    : transport_(transport), log_(log), clock(std::move(clock_))
{
    // Calling an empty std::function throws, so a missing clock is replaced before any send can
    // use it.
    if (!clock)
    {
        clock = steadyNanos;
    }
}

void DatagramSender::setTransport(DatagramTransport* transport)
{
    // Sends hold the same lock, so once this returns, no send from this object is still using the
    // previous transport.
    std::lock_guard<std::mutex> hold(lock);
    transport_ = transport;
}

void DatagramSender::sendUdpPacket(std::string_view text)
{
    std::optional<std::u16string> line;
    {
        std::lock_guard<std::mutex> hold(lock);
        // Being offline is not a failure: nothing is counted or logged, and the state of the
        // current run stays as it was.
        if (transport_ == nullptr)
        {
            return;
        }
        // The size test comes first, so a text that is too long never reaches the transport but is
        // still counted as a failure.
        const bool sent = text.size() <= MAX_SENT_BYTES && transport_->send(text);
        line = sent ? sentOne() : failedToSend(text);
    }
    // Logged after the lock is released, so a slow log does not hold up sends from other threads.
    if (line)
    {
        log_.log(u"Couldn't Send Packet", *line);
    }
}

std::u16string DatagramSender::countLine()
{
    std::u16string line = zid::fromUtf8(std::to_string(unreported));
    line += unreported == 1 ? u" more datagram" : u" more datagrams";
    line += u" could not be sent since the last line";
    // The count starts again here, so call this only when the returned line will be logged;
    // otherwise those failures go untold.
    unreported = 0;
    return line;
}

std::optional<std::u16string> DatagramSender::failedToSend(std::string_view text)
{
    const int64_t now = clock();
    // Read before the flag is set, since it tells whether this failure opens a new run.
    const bool first = !failing;
    failing = true;
    // For failures at 0, 0.3, 0.6 and 1.1 seconds, the first logs its text, the next two raise the
    // count to 2, and the last makes it 3 and logs "3 more datagrams".
    if (!lineDue(now))
    {
        ++unreported;
        return std::nullopt;
    }
    lastLine = now;
    if (first && unreported == 0)
    {
        return zid::fromUtf8(withoutLumcode(text));
    }
    // Failures still untold (of this run, or of an earlier one when sends flicker) are counted
    // with this one: the count stays whole, and the new run's text gives way to it.
    ++unreported;
    return countLine();
}

std::optional<std::u16string> DatagramSender::sentOne()
{
    // Ends the run even when no line is due, so the next failure counts as the first of a new one.
    failing = false;
    // The usual case of nothing to report returns before the clock is read.
    if (unreported == 0)
    {
        return std::nullopt;
    }
    const int64_t now = clock();
    if (!lineDue(now))
    {
        return std::nullopt;
    }
    lastLine = now;
    return countLine();
}

} // namespace skyloftball::link
