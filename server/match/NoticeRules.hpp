#pragma once

// When the match server makes each notice about matches and tournaments, to whom, and what it
// says. Level-win notices are Announcements'; delivery (pushes, repeats, holds) is MatchServer's.
//
// Rules common to every kind:
// - A notice goes out only when its recipient's in-game flag for its kind is on: "inapp_match"
//   for match requests, match answers, warnings and blocked independent matches; "inapp_tourney"
//   for tournament opponents, bracket advances and blocked tournament matches;
//   "inapp_defaultwinmatch", "inapp_defaultwintourney" and "inapp_tourneywin" for their kinds.
// - Two players of whom one blocks the other get no notice from or about each other, except the
//   blocked-match notice.
// - Every notice about a match carries "match_id" (and is pushed during play). "match_order" is
//   the match's number among the recipient's matches of its kind (Transaction::matchOrder);
//   "independent_match" is false for tournament matches.
// - Each notice has a once key, so a rule met again (a repeated datagram, the next sweep) holds
//   nothing twice.
//
// Kinds made from the datagrams and the lobby:
// - Match request: the lobby notice request of R for match M reaches the other member O (none
//   while M has no guest); one is held for O at a time, and R leaving the lobby withdraws it.
//   Pushed until O answers "stop_notifications".
// - Match answer, busy: O's "coming": false to R's request, pending or declined on the web just
//   before (the game's "I'm busy" does both); one held at a time.
// - Match answer, coming: O's first visit to M's lobby that finds R's request pending and R not
//   in the lobby; to R. Both answers are pushed until R answers "okay".
//
// Kinds made by the sweep (NoticeSweep) and from the tournament rules' events:
// - Blocked match: an unplayed match whose members block one another is decided: a forfeit of
//   the blocker, or no contest when each blocks the other; a blocked tournament final always ends
//   in no contest, and so does its tournament ("tourney_ended").
// - Warning: 3 days and 1 day before an unplayed match expires, to each member not yet seen in
//   its lobby. An independent match expires Tournaments::EXPIRY after the sweep first found its
//   guest seated; a tournament match as the tournament rules say.
// - Match default winner: an expired independent match is won by the only member seen in its
//   lobby, else ends in no contest; tournament matches as the tournament rules decide them.
// - Tournament opponent, bracket advance (a player advancing without playing), tournament default
//   winner (a final ended by expiry) and tournament winner (to every entrant).
//
// Threads: the functions run inside the caller's transaction; LobbyNotices and NoticeSweep may
// be used from any thread.

#include "match/DatagramHandler.hpp"
#include "match/Lobbies.hpp"
#include "store/Store.hpp"
#include "store/Tournaments.hpp"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace skyloftball::server
{

// The notices of R's lobby notice request for `match` to its other member `to`.
std::vector<NewNotice> matchRequestNotices(Transaction& t, AccountId requester, AccountId to, MatchId match,
                                           int64_t now);
// The notice of `answerer`'s "coming": false to `requester`, whose request it declined.
std::vector<NewNotice> busyNotices(Transaction& t, AccountId answerer, AccountId requester, MatchId match,
                                   int64_t now);
// The notices made from the tournament rules' events. `expiry`: the events of Tournaments::expire,
// whose default wins and no-contests become default-winner notices.
std::vector<NewNotice> tournamentNotices(Transaction& t, const TournamentEvents& events, bool expiry,
                                         int64_t now);
// Holds each notice that is new for its recipient and lists it for the push.
void holdNotices(Transaction& t, std::vector<NewNotice> notices, std::vector<QueuedNotice>& queued);

// What a member's lobby signals mean for notices: its first visit is recorded (and may answer a
// pending request with "coming": true), its leaving withdraws its request.
class LobbyNotices
{
public:
    // Seconds since the epoch; empty: the system clock.
    using Clock = std::function<int64_t()>;
    // Whether an account is in the lobby of a match now.
    using Present = std::function<bool(MatchId, AccountId)>;

    // `store` is borrowed.
    explicit LobbyNotices(Store& store, Present present = {}, Clock clock = {});

    // One lobby signal of a member, after the lobby took it. Adds the notices it held to
    // `into.queued` and the ids (recipient, id) it withdrew to `into.withdrawn`. A store failure
    // leaves things as they were; the client's next lobby datagram tries again.
    void arrived(MatchId match, AccountId sender, LobbySignal::What what, DatagramResult& into);

private:
    int64_t now() const;

    Store& store_;
    Present present_;
    Clock clock_;
    std::mutex lock_;
    // When each member's visit was last looked at, so that a lobby's stream of datagrams costs
    // one write per visitor every few seconds.
    std::map<std::pair<MatchId, AccountId>, int64_t> checked_;
};

// The sweep: a pass at start and every PERIOD decides blocked and expired matches, warns of
// coming expiry and makes the notices of the tournament rules' expiry. Its Tournaments::expire
// call is the one the server makes: a second caller would take events whose notices are then
// never made.
class NoticeSweep
{
public:
    using Clock = std::function<int64_t()>;
    // Gets the notices a pass held, for the push to those online.
    using Deliver = std::function<void(std::vector<QueuedNotice>)>;
    using Log = std::function<void(const std::string&)>;

    static constexpr std::chrono::seconds PERIOD{60};

    // `store` and `tournaments` are borrowed and must outlive the sweep.
    NoticeSweep(Store& store, Tournaments& tournaments, Clock clock = {}, Deliver deliver = {}, Log log = {});
    ~NoticeSweep();
    NoticeSweep(const NoticeSweep&) = delete;
    NoticeSweep& operator=(const NoticeSweep&) = delete;

    // One pass at `now` in one transaction; returns what it held (and hands it to the deliverer).
    // Throws StoreError when the store fails (nothing is changed then).
    std::vector<QueuedNotice> run(int64_t now);
    // One pass at the clock's time.
    std::vector<QueuedNotice> run();

    // A thread of its own: a pass now and then every PERIOD; a failing pass is logged and the
    // next one tries again. stop() ends and joins it; idempotent.
    void start();
    void stop();

private:
    Store& store_;
    Tournaments& tournaments_;
    Clock clock_;
    Deliver deliver_;
    Log log_;
    std::mutex lock_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace skyloftball::server
