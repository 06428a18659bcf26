#pragma once

// The tournament rules: a tournament of B brackets (2 to 7) is a single-elimination tree of B
// rounds over 2^B places.
//
// - Joining takes the next free place. When the last place is taken, round 1 is paired: places
//   2k - 1 and 2k meet in slot k, the lower place hosting, player 1 starting as the guest's
//   "player1_starts" says.
// - A decided match hands its winner up the tree. Round r + 1's slot k is decided from round r's
//   slots 2k - 1 and 2k once both are: two winners meet (the winner of 2k - 1 hosting, the
//   starter drawn by the coin and stored); one winner advances by default; none leaves the slot
//   empty, and the same rule goes on a round higher.
// - A match still unplayed EXPIRY seconds after its pairing is decided by who came to its lobby:
//   the only one who did wins by default; neither, or both: no contest.
// - The final's winner wins the tournament ("tournaments won" + 1); a final without one ends the
//   tournament in no contest.
//
// Every step returns the events that the players' notices are made from, in the order they
// happened; this class sends nothing itself.
//
// The engine keeps no state of its own besides the clock and the coin: any number of engines over
// one store (the router's, the match half's, the sweep's) agree, since each step locks the
// tournament it changes. Thread-safe; the coin is drawn under a lock of its own.

#include "store/Store.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace skyloftball::server
{

enum class TournamentEventKind
{
    Paired,             // `player` meets `opponent` in `match` of `round`, its `matchOrder`-th
    Advanced,           // `player` advances into `round` (by default: without a played win)
    DefaultWin,         // `player` wins `match` by default: `opponent` never came to its lobby
    NoContest,          // `match` between `player` (host) and `opponent` ended without a winner
    Won,                // `player` wins the tournament (by default: its final was not played)
    EndedWithoutWinner, // the tournament ended in no contest
};

const char* toString(TournamentEventKind kind);

struct TournamentEvent
{
    TournamentEventKind kind = TournamentEventKind::Paired;
    MatchId tournament = 0;
    MatchId match = 0; // 0 where no match is concerned
    AccountId player = 0;
    AccountId opponent = 0;
    int round = 0;
    int matchOrder = 0;   // Paired
    bool hosting = false; // Paired: `player` hosts `match`
    bool byDefault = false;

    bool operator==(const TournamentEvent&) const = default;
};

using TournamentEvents = std::vector<TournamentEvent>;

struct JoinResult
{
    Outcome outcome = Outcome::Refused;
    TournamentEvents events;
};

class Tournaments
{
public:
    // Seconds since the epoch.
    using Clock = std::function<int64_t()>;
    // True: player 1 starts.
    using Coin = std::function<bool()>;

    // A match unplayed this long after its pairing expires.
    static constexpr int64_t EXPIRY = 7 * 24 * 3600;

    // The store is borrowed and must outlive the engine. An empty clock reads the system clock;
    // an empty coin is a fair one seeded from the system's entropy.
    explicit Tournaments(Store& store, Clock clock = {}, Coin coin = {});
    ~Tournaments();
    Tournaments(const Tournaments&) = delete;
    Tournaments& operator=(const Tournaments&) = delete;

    int64_t now() const;

    // "jointournament" inside the request's transaction: Transaction::joinTournament, then the
    // pairing of round 1 when it took the last place.
    JoinResult join(Transaction& tx, AccountId caller, MatchId tournament, bool player1Starts);

    // A match's result at `now`, `winner` nullopt for no contest. For a match of a tree whose slot is still
    // undecided: stores the result (one more won and lost for a winner, unless the match had ended
    // already: recordMatchResult and endMatchWithWinner count the result as they end the match)
    // and advances the tree. The match server calls it right after recordMatchResult, in the same
    // transaction, so a played result counts once. Any other match, or one
    // decided already (by expiry, or a second report): nothing, no events. Throws
    // zid::ArgumentError for a winner who is not on the match; StoreError as the store does.
    TournamentEvents matchDecided(MatchId match, std::optional<AccountId> winner, int64_t now);
    TournamentEvents matchDecided(Transaction& tx, MatchId match, std::optional<AccountId> winner,
                                  int64_t now);

    // Decides every match of a tree unplayed EXPIRY seconds after its pairing (see the top). A
    // default win counts no won or lost. Meant for a sweep once a minute.
    TournamentEvents expire(int64_t now);
    TournamentEvents expire(Transaction& tx, int64_t now);

private:
    bool flip();
    void pairRoundOne(Transaction& tx, const TournamentInfo& info, TournamentEvents& events);
    // Decides the tree upwards from round `round`'s decided `slot`; matches paired on the way
    // are paired at `at`.
    void climb(Transaction& tx, MatchId tournament, int brackets, int round, int slot, bool byDefault,
               int64_t at, TournamentEvents& events);
    void decide(Transaction& tx, const TournamentMatch& match, std::optional<AccountId> winner, bool counted,
                bool byDefault, int64_t at, TournamentEvents& events);

    Store& store_;
    Clock clock_;
    Coin coin_;
    struct FairCoin;
    std::unique_ptr<FairCoin> fair_;
};

} // namespace skyloftball::server
