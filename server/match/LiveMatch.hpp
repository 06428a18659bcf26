#pragma once

// One online match as the match server plays it: the game's own match model, stepped 60 times a
// second with the two players' inputs, and the snapshot and result datagrams made from it.
//
// Inputs: per player the newest movement bits by arrival, and each press once, in number order,
// above the last number applied. Both hands' letters mean the same (W/I, A/J, S/K, D/L, Q/U, E/O,
// Z/N, C/.): a player's letters and bits land on the key set of the side its human plays at the
// step, and each human reads only its own player's keys.
//
// Time is counted in steps, so a test drives a match exactly: inputs silent 600 steps (10 s)
// after they began, or none in the first 1,800 (30 s), lose the match by "disconnect"; both
// players silent is no contest. The first decision stands.
//
// Ownership: owns its model and buffers; one thread at a time (the match server's loop).

#include "game/rules/MatchModel.hpp"
#include "match/MatchInput.hpp"
#include "store/Store.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace skyloftball::server
{

inline constexpr int STEPS_PER_SECOND = 60;
// Snapshots go every this many steps (30 a second).
inline constexpr int SNAPSHOT_EVERY = 2;
inline constexpr int64_t SILENCE_STEPS = 10 * STEPS_PER_SECOND;
inline constexpr int64_t FIRST_INPUT_STEPS = 30 * STEPS_PER_SECOND;

// A live match to start: what a lobby's countdown (or the test mode) hands over.
struct LiveMatchSetup
{
    MatchId match = 0;
    AccountId host = 0;
    AccountId guest = 0;
    int teamSize = 2;
    int scoreLimit = 1;
    // 1: team 1 (the host's) starts with the frisbee; else team 2.
    int startingPlayer = 1;
};

enum class EndReason : uint8_t
{
    Score,
    Forfeit,
    Disconnect,
    NoContest,
};

// "score", "forfeit", "disconnect", "no contest".
const char* toString(EndReason reason);

struct MatchDecision
{
    // 1 or 2; 0 for no contest.
    int winningTeam = 0;
    EndReason reason = EndReason::Score;
    std::array<int, 2> scores{};

    bool operator==(const MatchDecision&) const = default;
};

class LiveMatch
{
public:
    // Sides: 0 the host (team 1), 1 the guest (team 2).
    // `seed` seeds the match model (the store keeps one per match).
    LiveMatch(const LiveMatchSetup& setup, int64_t seed);

    const LiveMatchSetup& setup() const noexcept { return setup_; }
    int64_t seed() const noexcept { return seed_; }
    // The side of an account on this match; none for anyone else.
    std::optional<int> sideOf(AccountId account) const noexcept;

    // An input datagram of a side, arriving now (between steps).
    void input(int side, int keys, std::span<const Press> presses);
    // A side gives the match up (its forfeit datagram, or its own seat given up on the web).
    void forfeit(int side);

    // One step of the model (none once decided), then the silence rules.
    void step();
    int64_t steps() const noexcept { return steps_; }
    // Whether the step just run owes a snapshot: every SNAPSHOT_EVERY steps until decided, and
    // the step that decided (its events, the deciding goal among them, must reach the players).
    bool snapshotDue() const noexcept { return decidedHere_ || (!decision_ && steps_ % SNAPSHOT_EVERY == 0); }
    // Writes the snapshot of the current state, with the events since the previous one, into a
    // buffer the match keeps (its capacity stays), and starts the next events. At most
    // MAX_SNAPSHOT bytes: events that would not fit are left out.
    const std::string& snapshot();
    const std::optional<MatchDecision>& decision() const noexcept { return decision_; }
    // The result datagram of the decision (empty before one, and for no contest).
    std::string resultText() const;

    const rules::MatchModel& model() const noexcept { return model_; }
    // The snapshot index of a model member (team 1 from 0, team 2 after it); -1 for none.
    int indexOf(rules::MemberId m) const noexcept;

    static constexpr size_t MAX_SNAPSHOT = 1435;

private:
    struct Side
    {
        int keys = 0;
        int64_t lastApplied = 0;
        // Presses waiting for a step, by number.
        std::vector<Press> pending;
        bool began = false;
        int64_t lastInput = 0;
    };

    rules::KeySet takePresses(Side& side, bool leftSide);
    bool silent(const Side& side) const noexcept;
    void decide(int winningTeam, EndReason reason);

    LiveMatchSetup setup_;
    int64_t seed_ = 0;
    rules::MatchModel model_;
    rules::StepInput in_;
    std::array<Side, 2> sides_;
    std::vector<int> index_;
    std::vector<rules::SoundEvent> events_;
    std::string snapshot_;
    int64_t steps_ = 0;
    std::optional<MatchDecision> decision_;
    bool decidedHere_ = false;
};

} // namespace skyloftball::server
