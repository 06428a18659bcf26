#pragma once

// The live online matches of the match server: started when a lobby's countdown ends, stepped 60
// times a second on the server's loop, fed with the inputs and forfeits of their two players, and
// ended by the model's decision, a forfeit, a player who gave up its own seat on the web (read
// from the store once a second: the web front-ends may be other processes) or silence.
//
// Delivery: a snapshot every second step to both players; the first decision is stored once
// (online wins and losses, or no contest), then the result goes to both players 10 times over a
// second, and once more to a player for any later input of that match. A match of a tournament's
// tree is decided there in the same transaction (Tournaments::matchDecided), so the tree has moved
// on, and the final's winner is stored, before the first result goes out; the result's won and
// lost count once, as recordMatchResult counts them. After storing, the result hook runs with the
// tournament's events.
//
// The store is used on the calling thread: at start (the seed), once a second for the flags of
// every live match (one transaction; each match alone when that fails) and once per decision. A
// store that fails leaves the match running; a decision that could not be stored is tried again a
// second later and sent only once stored.
//
// Threads: one thread (the match server's loop) calls every method. A step shares the models'
// steps and the snapshots' texts out over `threads` threads (the caller among them), each match on
// one thread; with a shared send set, each match's snapshot goes out from its thread as well. The
// store, the results, the result hook and (without a shared send) the snapshots stay on the
// caller, in match order, once every model has stepped. Each match's snapshot text is built once
// per step for both players.

#include "match/DatagramHandler.hpp"
#include "match/LiveMatch.hpp"
#include "match/StepThreads.hpp"
#include "store/Tournaments.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>

namespace skyloftball::server
{

struct LiveResult
{
    MatchId match = 0;
    AccountId host = 0;
    AccountId guest = 0;
    // None for no contest.
    std::optional<AccountId> winner;
    MatchDecision decision;
    // What the result moved in its tournament's tree (empty for a match of no tournament).
    TournamentEvents tournament;
};

class LiveMatches
{
public:
    // Sends one datagram's text to an account's session (dropped when it has none).
    using Send = std::function<void(AccountId, std::string_view)>;
    using ResultHook = std::function<void(const LiveResult&)>;

    // Steps between the ten sends of a result.
    static constexpr int RESULT_GAP = 6;
    static constexpr int RESULT_COPIES = 10;
    // A decided match stays this long after its last input, to answer late inputs.
    static constexpr int64_t KEEP_DECIDED_STEPS = 5 * 60 * STEPS_PER_SECOND;

    // `store` is borrowed and must outlive this. `threads` share each step (0 or 1: the caller's
    // alone).
    LiveMatches(Store& store, Send send, size_t threads = 1);

    void setResultHook(ResultHook hook) { resultHook_ = std::move(hook); }
    // Sends the snapshots from the threads that share the step, while the caller waits for them:
    // `send` must be safe to call from several of them at once. Set before the first step.
    void setSharedSend(Send send) { sharedSend_ = std::move(send); }
    // The tournament rules a decided match of a tree goes to (borrowed; none: results are only
    // stored).
    void setTournaments(Tournaments* tournaments) { tournaments_ = tournaments; }

    // Starts the match between the setup's host (team 1) and guest (team 2) with the stored seed
    // (drawn and stored at its first start). False when it is live already, its team size is not
    // 2 to 7, host and guest are one account, or the store has no such match, a deleted or an
    // ended one, or fails.
    bool start(const LiveMatchSetup& setup);

    // A match play datagram the handler accepted (input or forfeit); others are ignored, as are
    // senders who are not one of the match's two players.
    void play(AccountId sender, const DatagramResult& datagram);

    // One step of every live match, with its snapshots and result sends; every 60th step also
    // reads the store's flags of each live match.
    void step();

    size_t live() const noexcept;
    // CPU time the step's helper threads used so far (nanoseconds; the caller's is its own).
    int64_t helperCpuNanos() { return threads_.cpuNanos(); }
    // The threads that share the steps, for other work of the caller's between steps.
    StepThreads& threads() noexcept { return threads_; }
    const LiveMatch* find(MatchId match) const;

private:
    struct Entry
    {
        std::unique_ptr<LiveMatch> match;
        bool stored = false;
        int copiesSent = 0;
        int64_t nextCopy = 0;
        int64_t lastInput = 0;
        // Set before the shared part of a step: the match was still playing.
        bool playing = false;
        // The snapshot this step built, for both players; null when none is due.
        const std::string* snapshot = nullptr;
    };

    void storeDecision(Entry& e);
    // The store's flags of every playing match of order_, and the forfeits they give.
    void readFlags();

    Store& store_;
    Send send_;
    Send sharedSend_;
    ResultHook resultHook_;
    Tournaments* tournaments_ = nullptr;
    std::unordered_map<MatchId, Entry> matches_;
    int64_t steps_ = 0;
    std::vector<MatchId> finished_;
    std::vector<Entry*> order_;
    // The store round's matches and their flags, capacity kept.
    std::vector<Entry*> flagged_;
    std::vector<LiveMatchFlags> flags_;
    StepThreads threads_;
};

} // namespace skyloftball::server
