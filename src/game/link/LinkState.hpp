#pragma once

// What the match link needs of the rest of the game, as plain interfaces, so that the link is
// tested and fuzzed without the game and the game plugs its shared state in with one adapter.

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace zid
{
class JsonValue;
}

namespace skyloftball::link
{

// A value of a notice record: text, 64-bit integer, 32-bit integer or flag. The two integer
// widths are different values: a 32-bit 5 is not equal to a 64-bit 5.
using NoticeValue = std::variant<std::u16string, int64_t, int32_t, bool>;

// One notice from the match server. `values` are its keys as the notice screens read them.
// `answerMatchId` is set on a match confirmation that named its match: it takes part in the
// equality (two answers from one player for two matches are two notices) without being a
// "match_id" key, which would make the screens take it for a match request.
// `forName` is the player the notice arrived for (signing in as another player drops it) and
// `serial` tells two equal records apart once queued; neither takes part in the equality.
struct NoticeRecord
{
    // Looked up by text views too (the notice screens test for keys).
    std::map<std::u16string, NoticeValue, std::less<>> values;
    std::optional<int64_t> answerMatchId;
    std::u16string forName;
    uint64_t serial = 0;

    bool operator==(const NoticeRecord& other) const
    {
        return values == other.values && answerMatchId == other.answerMatchId;
    }
};

// What the notice intake did with a record: queued it, found an equal record pending (the
// answerable kinds are then answered, so that the server stops repeating), or found the list full
// (the record is dropped unanswered: the server sends it again later).
enum class NoticeIntakeResult
{
    Added,
    AlreadyPending,
    Full,
};

// Log lines of the link; any thread.
class LinkLog
{
public:
    virtual ~LinkLog() = default;
    // One line "[tag] message".
    virtual void log(std::u16string_view tag, std::u16string_view message) = 0;
    // A failure printed with its trace on the error stream.
    virtual void trace(const std::exception_ptr& failure) = 0;
};

// One secured datagram connection; any thread.
class DatagramTransport
{
public:
    virtual ~DatagramTransport() = default;
    // Sends one datagram; false when the link refuses it.
    virtual bool send(std::string_view bytes) = 0;
};

// The shared game state that the receive thread reads and writes. Every call may come from the
// receive thread while the main thread runs; the implementation makes each one atomic.
class LinkSharedState
{
public:
    virtual ~LinkSharedState() = default;

    virtual int32_t scene() const = 0;
    virtual int64_t currentMatchId() const = 0;
    // The level whose win is being announced, none when no announcement runs.
    virtual std::optional<int32_t> announcedLevel() const = 0;
    // The code's digest and the player's name, for the answers.
    virtual std::string lumcodeDigest() const = 0;
    virtual std::u16string name() const = 0;

    // A lobby datagram of the current match came, before any of its values is stored: the lobby
    // counts them to notice a server gone silent.
    virtual void heardLobby() {}
    virtual void setOtherPlayerConnected(bool connected) = 0;
    virtual void setTimeTillMatchStart(int32_t frames) = 0;
    // Takes the other player's picture only while none is held.
    virtual void offerProfilePic2(std::u16string_view pic) = 0;
    virtual void setDeletedMatch(bool deleted) = 0;
    virtual void storeSnapshot(std::shared_ptr<const zid::JsonValue> snapshot) = 0;
    virtual void storeResult(std::shared_ptr<const zid::JsonValue> result) = 0;
    virtual void pushMatchEvent(std::u16string event) = 0;
    // A snapshot of the match scene with its events (its "events" array, of texts). The record
    // checks it once and queues the events of the checked snapshot with it; this default hands
    // each event to pushMatchEvent, then the snapshot to storeSnapshot, and throws
    // SerializationException as the dispatcher's readers do when "events" is missing or holds
    // other than texts (the events before that one are then pushed).
    virtual void storeMatchSnapshot(std::shared_ptr<const zid::JsonValue> snapshot);

    virtual void setEstablishedOnline() = 0;
    virtual void stopMatchNotifications() = 0;
    virtual void stopLevelNotifications() = 0;
    // Only a flag that is true becomes false: an unset flag (no mail asked yet) stays unset.
    virtual void stopBeatenNotifications() = 0;
    virtual void removeAnswer(int64_t matchId) = 0;
    // Under the lock shared with the pending answers: when no equal record is pending and the list
    // has room, hands the record to the notice intake (Added); otherwise AlreadyPending or Full.
    virtual NoticeIntakeResult addNoticeUnlessPending(NoticeRecord record) = 0;
};

} // namespace skyloftball::link
