#pragma once

// The lobbies of the match server: for each match whose players have come to its lobby, who of
// the two is present, the countdown once both are, and the lobby datagrams that tell each present
// player about the other.
//
// Members: the match's host and guest as the store records them; a lobby datagram of anyone else
// is ignored. A member is present while its "connected": true (or, once its game has moved on to
// the match, its inputs) arrive at least every PRESENCE_LIMIT; "connected": false or that long a
// silence makes it absent.
//
// Datagrams: each present member gets one every SEND_GAP and at once on every change of what it
// tells (the other present or not, its picture, deleted, counting or not): "match_id",
// "connected" (the other present), "profile_pic" (the other's stored picture identifier, never
// what its client sent), "countdown" while counting, and "deleted": true in every datagram about
// a deleted match.
//
// Countdown: starts when both are present, COUNTDOWN_FRAMES less FRAMES_PER_SECOND a second;
// back to the full count when either leaves. At 0 the store is read once more and, unless the
// match has been deleted or has ended meanwhile, the start hook is called once (outside the lock)
// and the lobby closes; later lobby datagrams of that match are ignored. A match that went live
// some other way is closed with closeStarted(), so its players' inputs open no lobby again.
//
// Visits: the first time a member is present in a lobby, the store notes the visit (the
// tournament rules' expiry asks who came), dated by the visit clock.
//
// Store events: deletion on the web and a member's own drop there (a guest freeing its seat, a
// host ending its match) are read from the store when the host's "deleted" datagram comes and at
// least every STORE_GAP for each lobby with a member present; front-ends may be other processes.
// A sender the store places in no lobby is asked about at most once every STORE_GAP.
// A deleted or ended match never starts.
//
// Threads: arrived() and tick() may be called from any threads; one lock guards the lobbies,
// and store reads and the callbacks run outside it. The send callback must only queue.

#include "store/Store.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace skyloftball::server
{

struct LobbyPlayer
{
    AccountId id = 0;
    std::string name;

    bool operator==(const LobbyPlayer&) const = default;
};

// A match whose lobby counted down to 0: what the live match is built from.
struct LobbyStart
{
    MatchId matchId = 0;
    LobbyPlayer host;
    LobbyPlayer guest;
    int teamSize = 0;
    int scoreLimit = 0;
    // 1: team 1 (the host's) starts with the frisbee, 2: team 2.
    int startingPlayer = 1;

    bool operator==(const LobbyStart&) const = default;
};

// What one lobby datagram of a known sender says.
struct LobbySignal
{
    enum class What : uint8_t
    {
        Connected, // "connected": true
        Left,      // "connected": false
        Deleted,   // "deleted": true (the host's word that the web service deleted the match)
        Input,     // "keys": the sender's game has moved on to the match
    };

    MatchId match = 0;
    AccountId sender = 0;
    // The session it came over; the lobby's datagrams to the sender go there.
    uint64_t session = 0;
    What what = What::Connected;
};

class Lobbies
{
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    // Queues one datagram text for a session.
    using Send = std::function<void(uint64_t session, const std::string& text)>;
    using StartHook = std::function<void(const LobbyStart&)>;
    // Seconds since the epoch.
    using VisitClock = std::function<int64_t()>;

    static constexpr int COUNTDOWN_FRAMES = 220;
    static constexpr int FRAMES_PER_SECOND = 55;
    static constexpr std::chrono::milliseconds PRESENCE_LIMIT{2000};
    static constexpr std::chrono::milliseconds SEND_GAP{100};
    static constexpr std::chrono::milliseconds STORE_GAP{1000};
    // A lobby nobody has sent to for this long is forgotten (a deleted one too).
    static constexpr std::chrono::milliseconds FORGET_AFTER{60'000};
    // How long the ids of started matches are kept, so that their late lobby datagrams open no
    // new lobby.
    static constexpr std::chrono::milliseconds STARTED_KEPT{3'600'000};

    // `store` is borrowed. Without a clock the steady clock is used; without a visit clock the
    // system clock.
    Lobbies(Store& store, Send send, StartHook start = {}, Clock clock = {}, VisitClock visitClock = {});
    ~Lobbies();
    Lobbies(const Lobbies&) = delete;
    Lobbies& operator=(const Lobbies&) = delete;

    // One lobby datagram. A store failure leaves the lobby as it was (the client repeats).
    void arrived(const LobbySignal& signal);
    // Expires presences, moves the countdowns, starts what reached 0, reads the store where due
    // and sends what is due. Call often (every 20 ms or so).
    void tick();

    // Lobbies open (not started), for tests and counters.
    size_t open() const;
    // Whether `match` has been started by its lobby (or closed by closeStarted).
    bool started(MatchId match) const;
    // An input of a started match: it stays remembered as arrived() keeps it. False, touching
    // nothing, when `match` is not started.
    bool touchStarted(MatchId match);
    // The match is live: its lobby closes, sends nothing more and later lobby datagrams of it are
    // ignored, as after its own countdown.
    void closeStarted(MatchId match);
    // Whether `account` is present in the open lobby of `match`.
    bool present(MatchId match, AccountId account) const;

private:
    struct Seat
    {
        LobbyPlayer player;
        std::string picture;
        bool present = false;
        std::chrono::steady_clock::time_point lastSeen{};
        uint64_t session = 0;
        std::chrono::steady_clock::time_point lastSent{};
        // What the last datagram told, less the countdown; empty before the first.
        std::string told;
        // The store has this member's visit (or is being told of it).
        bool visitNoted = false;
    };
    struct Lobby
    {
        MatchId id = 0;
        Seat host;
        Seat guest; // player.id 0: no guest seated
        int teamSize = 0;
        int scoreLimit = 0;
        bool player1Starts = true;
        bool deleted = false;
        bool ended = false;
        std::optional<std::chrono::steady_clock::time_point> countingSince;
        std::chrono::steady_clock::time_point lastRead{};
        std::chrono::steady_clock::time_point lastHeard{};
    };
    // The match as the store has it now.
    struct Record
    {
        bool found = false; // the sender could be placed (a member, or the match's host known)
        bool deleted = false;
        bool ended = false;
        LobbyPlayer host;
        LobbyPlayer guest;
        std::string hostPicture;
        std::string guestPicture;
        int teamSize = 0;
        int scoreLimit = 0;
        bool player1Starts = true;
    };

    std::chrono::steady_clock::time_point now() const;
    // Reads match `match` as seen by account `asker` (a member). Throws StoreError.
    Record read(MatchId match, AccountId asker);
    // Reads and applies the record of each listed lobby; store failures keep the old values.
    void refresh(const std::vector<std::pair<MatchId, AccountId>>& due);
    static void apply(Lobby& lobby, const Record& record, std::chrono::steady_clock::time_point at);
    // Moves the lobby on at `at`: presences, the countdown; true when it reached 0.
    bool advance(Lobby& lobby, std::chrono::steady_clock::time_point at);
    // The lobby's datagrams that are due, appended to `out`.
    void datagrams(Lobby& lobby, std::chrono::steady_clock::time_point at,
                   std::vector<std::pair<uint64_t, std::string>>& out);
    void flush(std::vector<std::pair<uint64_t, std::string>>& out);
    // Tells the store of a member's first presence; a failure lets the next presence try again.
    void noteVisit(MatchId match, AccountId member);

    Store& store_;
    Send send_;
    StartHook start_;
    Clock clock_;
    VisitClock visitClock_;

    mutable std::mutex lock_;
    std::map<MatchId, Lobby> lobbies_;
    std::map<MatchId, std::chrono::steady_clock::time_point> started_;
    // Senders the store placed in no lobby of that match, and when: asked again only after
    // STORE_GAP, so that a stranger's stream of lobby datagrams costs one store read a second.
    std::map<std::pair<MatchId, AccountId>, std::chrono::steady_clock::time_point> refused_;
};

} // namespace skyloftball::server
