#pragma once

// What the match server does with one datagram a client sent: who sent it, what kind it is, what
// the store keeps of it and the answer that goes back.
//
// Every datagram must name one unlocked account: its "lumcode" (the digest of the sign-in code)
// is turned into the account key under the server's secret and looked up, and its "user" must be
// that account's name. Anything else is dropped and its reason counted by the caller.
//
// An answer is built only after the transaction that holds what it acknowledges has committed;
// when the store fails (read-only, full, down) there is no answer, so the client keeps repeating
// until the store works again.
//
// Notices: an announcement's transaction also holds the notices it fans out to friends (see
// Announcements.hpp), a presence reads the sender's held notices, and a recipient's answer ends
// the held notices it answers; the match server pushes what comes back.
//
// Threads: a handler keeps no state of its own between datagrams; it may be called from any
// thread that may use the store (the store is thread-safe).

#include "match/Lobbies.hpp"
#include "match/MatchInput.hpp"
#include "store/Credential.hpp"
#include "store/Store.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace skyloftball::server
{

// The kinds a client sends. Those that carry match play (lobby presence, picture, leave,
// deletion, inputs, forfeits) are `MatchPlay`: they get no answer here.
enum class DatagramKind : uint8_t
{
    Presence,
    MatchAnswer,
    NoticeRequest,
    BeatenAnnouncement,
    NewLevelAnnouncement,
    MatchPlay,
    Answer, // a client's Stop beaten, Stop new level, Okay or Stop notifications
};

// Why a datagram was not accepted.
enum class DropReason : uint8_t
{
    None,
    Malformed,     // not one strict flat JSON object, a key twice, a key of the wrong type
    WrongGame,     // "game" is not "skyloftball"
    UnknownSender, // no account has that sign-in digest
    LockedSender,  // the account is locked
    NameMismatch,  // "user" is not the account's name
    Unrecognised,  // a well-formed datagram of no kind we know
    StoreFailed,   // the store could not do its work; nothing was acknowledged
};

const char* toString(DatagramKind kind);
const char* toString(DropReason reason);

struct QueuedNotice
{
    AccountId recipient = 0;
    HeldNotice notice;
};

struct DatagramResult
{
    DropReason dropped = DropReason::None;
    DatagramKind kind = DatagramKind::MatchPlay;
    AccountId sender = 0;
    // The answer to send back, one compact JSON object; empty when there is none.
    std::string answer;
    // A presence: the sender's held notices, oldest first.
    std::vector<HeldNotice> held;
    // An announcement: the notices it added for others.
    std::vector<QueuedNotice> queued;
    // Held notices (recipient, id) it withdrew, whose pushes end.
    std::vector<std::pair<AccountId, int64_t>> withdrawn;
    // An answer: the answer key of the sender's notices it ended; empty when it names none.
    std::string endedKey;
    // Match play: its match; for an input its movement bits (0 to 15) and presses, for a forfeit
    // the flag; and what it says of the sender's place in the match's lobby (none for a kind the
    // lobby does not read).
    MatchId match = 0;
    bool input = false;
    int keys = 0;
    std::vector<Press> presses;
    bool forfeit = false;
    std::optional<LobbySignal::What> lobby;
    // Accepted: who the datagram said it was (identityOf its "lumcode" and "user"), which the
    // store found to be `sender`. Kept only in memory, never logged.
    std::string identity;
};

class DatagramHandler
{
public:
    // Seconds since the epoch; the notices' stamps and their lifetime follow it.
    using Clock = std::function<int64_t()>;

    // Both are borrowed and must outlive the handler. Without a clock the system clock is used.
    DatagramHandler(Store& store, const SecretKey& key, Clock clock = {})
        : store_(store), key_(key), clock_(std::move(clock))
    {
    }

    // Reads one datagram's text. Never throws for any input; a store failure gives
    // DropReason::StoreFailed.
    DatagramResult handle(std::string_view text) const;
    // A match-play datagram of a sender the store has identified already: `identity` (of an
    // accepted datagram) as `account`. Reads `text` exactly as handle() does but without the
    // store; none when it is not a well-formed match-play datagram naming that identity, which
    // handle() must then read.
    std::optional<DatagramResult> knownPlay(std::string_view text, std::string_view identity,
                                            AccountId account) const;
    // The identity a datagram's "lumcode" and "user" name.
    static std::string identityOf(std::string_view lumcode, std::string_view user);

private:
    Store& store_;
    const SecretKey& key_;
    Clock clock_;
};

} // namespace skyloftball::server
