#pragma once

// The datagrams the game sends to the match server, besides the presence and the match answers
// that the frame builds itself. Each is one JSON object in a fixed layout:
//   Layout A: "    {", one "        \"key\": value" line per key (a comma after every key line but
//             the last), "    }", every line ending with a line feed.
//   Layout B (lobby presence and picture): "{", key lines indented by 4 blanks, "}", line feeds.
// Texts are written as JSON strings: quote, backslash and control characters escaped, everything
// else as its UTF-8 bytes (a lone surrogate becomes U+FFFD).
//
// LinkDatagramBuilder keeps one buffer: once it has held the longest datagram it allocates
// nothing. The kinds sent every frame (the lobby's three, the two announcements) also keep their
// last text and give it again while code, name, match and value stay the same. The returned view
// is valid until the next call on the same builder. One builder per thread (the main thread has
// one, the receive thread its own for the answers).

#include "game/base/Datagrams.hpp"

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace skyloftball::link
{

class DatagramTransport;
class LinkLog;

// Who sends: the 64-digit digest of the sign-in code and the player's name.
struct Sender
{
    std::string_view digest;
    std::u16string_view user;
};

// One key press of a match input: its running number and the key's letter.
struct KeyPress
{
    int32_t number = 0;
    std::u16string_view key;
};

class LinkDatagramBuilder
{
public:
    static constexpr std::string_view GAME = "skyloftball";

    std::string_view lobbyNoticeRequest(const Sender& from, int64_t matchId);
    std::string_view lobbyPresence(const Sender& from, int64_t matchId);
    std::string_view lobbyPicture(const Sender& from, int64_t matchId, std::u16string_view profilePic);
    std::string_view lobbyLeave(const Sender& from, int64_t matchId);
    std::string_view matchDeleted(const Sender& from, int64_t matchId);
    // `keys` is the bit mask 1 up, 2 down, 4 left, 8 right.
    std::string_view matchInput(const Sender& from, int64_t matchId, int32_t keys,
                                std::span<const KeyPress> presses);
    std::string_view forfeit(const Sender& from, int64_t matchId);
    std::string_view beatenAnnouncement(const Sender& from, int32_t level);
    std::string_view newLevelAnnouncement(const Sender& from);
    std::string_view stopBeaten(const Sender& from, std::u16string_view beater, int32_t level);
    std::string_view stopNewLevel(const Sender& from, std::u16string_view achiever, int32_t level);
    std::string_view okay(const Sender& from, int64_t matchId);
    std::string_view stopNotifications(const Sender& from, int64_t matchId);

private:
    void open(bool layoutB);
    // Opens a datagram about match `matchId`: the sender's digest, its name, the game and the
    // match, in that order.
    void open(const Sender& from, int64_t matchId, bool layoutB = false);
    // Starts a key line: the separator after the previous line, the indent, the quoted key.
    void key(std::string_view name);
    void text(std::string_view name, std::u16string_view value);
    void ascii(std::string_view name, std::string_view value);
    void integer(std::string_view name, int64_t value);
    void flag(std::string_view name, bool value);
    std::string_view close();

    // The kinds whose last text is kept.
    enum Repeated : uint8_t
    {
        NOTICE_REQUEST,
        LOBBY_PRESENCE,
        LOBBY_PICTURE,
        BEATEN,
        NEW_LEVEL,
        REPEATED_KINDS,
    };
    struct Kept
    {
        std::string text;
        std::string digest;
        std::u16string user;
        std::u16string extra;
        int64_t number = 0;
        bool valid = false;
    };
    // The kept text of `kind` when it was made from the same values; otherwise none, and the caller
    // builds the text, which keep() then stores.
    const std::string* kept(Repeated kind, const Sender& from, int64_t number,
                            std::u16string_view extra) const;
    std::string_view keep(Repeated kind, const Sender& from, int64_t number, std::u16string_view extra);

    Kept keptTexts[REPEATED_KINDS];
    std::string buffer;
    bool layoutB_ = false;
    bool firstKey = true;
};

// The text with the value of its "lumcode" key emptied, for logging a datagram without the
// digest; the text unchanged when it has no such key.
std::string withoutLumcode(std::string_view text);

// Sends datagrams over the link; any thread. A text longer than MAX_SENT_BYTES, a link that
// refuses the send, or no link at all: the datagram is lost, and in the first two cases it is
// logged under "Couldn't Send Packet". The transport serializes its own sends, so datagrams from
// several threads never interleave.
//
// A link that has gone refuses every datagram of every frame, so failures are logged at most once
// per FAILURE_LINE_GAP: the first failure of a run (failures with no send between them) logs its
// text (the digest emptied); later lines give only the number of failures since the line before.
// A count still open when sends work again is logged with the next send once the gap has passed,
// or with the next failure, whose text it then replaces.
class DatagramSender
{
public:
    // What fits one datagram of the link with a 1,500-byte path MTU and the AES-GCM suites.
    static constexpr size_t MAX_SENT_BYTES = 1371;
    // The least time between two "Couldn't Send Packet" lines, in nanoseconds.
    static constexpr int64_t FAILURE_LINE_GAP = 1'000'000'000;
    // Monotonic nanoseconds; any origin.
    using Clock = std::function<int64_t()>;

    // Neither is owned; `transport` may be none (offline). `clock` defaults to the steady clock.
    DatagramSender(DatagramTransport* transport, LinkLog& log, Clock clock = {});

    void sendUdpPacket(std::string_view text);
    void setTransport(DatagramTransport* transport);

private:
    // Under `lock`: the failure run's bookkeeping for one failed or one sent datagram; the line to
    // log, or none.
    std::optional<std::u16string> failedToSend(std::string_view text);
    std::optional<std::u16string> sentOne();
    bool lineDue(int64_t now) const { return !lastLine || now - *lastLine >= FAILURE_LINE_GAP; }
    std::u16string countLine();

    std::mutex lock;
    DatagramTransport* transport_;
    LinkLog& log_;
    Clock clock;
    bool failing = false;
    // Failures since the last line that no line has told of yet.
    int64_t unreported = 0;
    std::optional<int64_t> lastLine;
};

} // namespace skyloftball::link
