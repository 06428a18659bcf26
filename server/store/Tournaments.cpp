/*
 * Plays a single-elimination tree forward inside store transactions. join() pairs round 1 once the
 * last place is taken; after that, results enter through matchDecided() and overdue matches
 * through expire(). Both lock the tournament, read the match again and go through decide(), which
 * stores the result and lets climb() carry it upwards until a match is paired, the other half is
 * still open, or the tournament ends. Each step appends to one event list that goes back to the
 * caller.
 */
#include "store/Tournaments.hpp"

#include "utils/Errors.hpp"

#include <chrono>
#include <mutex>
#include <random>
#include <string>

namespace skyloftball::server
{

const char* toString(TournamentEventKind kind)
{
    switch (kind)
    {
    case TournamentEventKind::Paired:
        return "paired";
    case TournamentEventKind::Advanced:
        return "advanced";
    case TournamentEventKind::DefaultWin:
        return "default win";
    case TournamentEventKind::NoContest:
        return "no contest";
    case TournamentEventKind::Won:
        return "won";
    case TournamentEventKind::EndedWithoutWinner:
        return "ended without winner";
    }
    return "?";
}

struct Tournaments::FairCoin
{
    // The generator changes its state on each draw and does not synchronize itself, so flip()
    // holds this mutex while drawing.
    std::mutex mutex;
    std::mt19937_64 engine{std::random_device{}()};
};

Tournaments::Tournaments(Store& store, Clock clock, Coin coin)
    : store_(store), clock_(std::move(clock)), coin_(std::move(coin)), fair_(std::make_unique<FairCoin>())
{
}

Tournaments::~Tournaments() = default;

int64_t Tournaments::now() const
{
    if (clock_)
    {
        return clock_();
    }
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

bool Tournaments::flip()
{
    if (coin_)
    {
        return coin_();
    }
    std::lock_guard lock(fair_->mutex);
    return (fair_->engine() & 1U) != 0;
}

JoinResult Tournaments::join(Transaction& tx, AccountId caller, MatchId tournament, bool player1Starts)
{
    JoinResult result;
    result.outcome = tx.joinTournament(caller, tournament, player1Starts);
    if (result.outcome != Outcome::Done)
    {
        return result;
    }
    const std::optional<TournamentInfo> info = tx.tournamentInfo(tournament);
    // Joins before the last one return with no events. The counts are read after the caller's own
    // join in the same transaction, so the join that fills the tournament is also the one that
    // pairs it.
    if (info && !info->started && info->entrants >= info->capacity)
    {
        pairRoundOne(tx, *info, result.events);
    }
    return result;
}

void Tournaments::pairRoundOne(Transaction& tx, const TournamentInfo& info, TournamentEvents& events)
{
    const std::vector<TournamentPlace> places = tx.tournamentPlaces(info.id);
    // The pairing below relies on position in this list, so a missing place would shift the later
    // entrants into the wrong slots. Throwing here comes before any match is made.
    if (static_cast<int>(places.size()) != info.capacity)
    {
        throw zid::StateError("Tournament " + std::to_string(info.id) + " has " +
                              std::to_string(places.size()) + " numbered places of " +
                              std::to_string(info.capacity));
    }
    const int64_t at = now();
    // k counts from 0 while places and slots count from 1: k = 2 takes places 3 and 4 and gives
    // slot 2.
    for (size_t k = 0; k + 1 < places.size(); k += 2)
    {
        const TournamentPlace& host = places[k];
        const TournamentPlace& guest = places[k + 1];
        // Only the creator has no flag, and the creator always hosts; an older store may lack one.
        const bool starts = guest.player1Starts ? *guest.player1Starts : flip();
        const int slot = static_cast<int>(k / 2) + 1;
        const PairedMatch paired =
            tx.pairTournamentMatch(info.id, 1, slot, host.account, guest.account, starts, at);
        // Each pairing yields two events, one from each player's side, since the match can have a
        // different order number for each of them.
        events.push_back({TournamentEventKind::Paired, info.id, paired.id, host.account, guest.account, 1,
                          paired.hostOrder, true, false});
        events.push_back({TournamentEventKind::Paired, info.id, paired.id, guest.account, host.account, 1,
                          paired.guestOrder, false, false});
    }
}

// Expects the given slot to be decided in the store already, because it reads results back from
// there. Each pass looks at one pair of sibling slots and either returns or settles their parent
// and moves up a round. With 3 brackets, if slot 3 of round 1 has a winner and slot 4 ended
// without one, slot 2 of round 2 goes to slot 3's winner, and the next pass compares slots 1 and 2
// of round 2.
void Tournaments::climb(Transaction& tx, MatchId tournament, int brackets, int round, int slot,
                        bool byDefault, int64_t at, TournamentEvents& events)
{
    for (;;)
    {
        // The last round has a single slot and no parent, so its result closes the tournament.
        if (round >= brackets)
        {
            const std::optional<BracketSlot> top = tx.bracketSlot(tournament, round, 1);
            if (top && top->winner)
            {
                tx.setTournamentWinner(tournament, *top->winner);
                events.push_back({TournamentEventKind::Won, tournament, top->match, *top->winner, 0, round, 0,
                                  false, byDefault});
            }
            else
            {
                tx.endTournamentWithoutWinner(tournament);
                events.push_back(
                    {TournamentEventKind::EndedWithoutWinner, tournament, 0, 0, 0, round, 0, false, false});
            }
            return;
        }
        // Both children give the same parent: slots 5 and 6 lead to slot 3, whose children are 2 *
        // 3 - 1 = 5 and 2 * 3 = 6.
        const int parent = (slot + 1) / 2;
        const std::optional<BracketSlot> first = tx.bracketSlot(tournament, round, 2 * parent - 1);
        const std::optional<BracketSlot> second = tx.bracketSlot(tournament, round, 2 * parent);
        // The other half of the bracket is still playing: the winner waits.
        if (!first || !second || !first->decided || !second->decided)
        {
            return;
        }
        // A parent slot that exists was filled earlier; going on would pair or settle it a second
        // time.
        if (tx.bracketSlot(tournament, round + 1, parent))
        {
            return;
        }
        if (first->winner && second->winner)
        {
            const PairedMatch paired = tx.pairTournamentMatch(tournament, round + 1, parent, *first->winner,
                                                              *second->winner, flip(), at);
            events.push_back({TournamentEventKind::Paired, tournament, paired.id, *first->winner,
                              *second->winner, round + 1, paired.hostOrder, true, false});
            events.push_back({TournamentEventKind::Paired, tournament, paired.id, *second->winner,
                              *first->winner, round + 1, paired.guestOrder, false, false});
            return;
        }
        // At most one side has a winner here. With none, the parent is settled empty, which still
        // counts as decided, so the round above does not wait for it.
        const std::optional<AccountId> winner = first->winner ? first->winner : second->winner;
        tx.settleBracketSlot(tournament, round + 1, parent, winner);
        // The slot just settled lies in round + 1 and is passed without play, so the player's next
        // round is round + 2. If round + 1 is the final there is no such round, and the next pass
        // reports the win instead.
        if (winner && round + 1 < brackets)
        {
            events.push_back(
                {TournamentEventKind::Advanced, tournament, 0, *winner, 0, round + 2, 0, false, true});
        }
        // Whatever happens higher up in this call follows from an unplayed slot, so a Won event
        // reached this way is marked as by default.
        byDefault = true;
        ++round;
        slot = parent;
    }
}

void Tournaments::decide(Transaction& tx, const TournamentMatch& match, std::optional<AccountId> winner,
                         bool counted, bool byDefault, int64_t at, TournamentEvents& events)
{
    const std::optional<TournamentInfo> info = tx.tournamentInfo(match.tournament);
    if (!info)
    {
        throw zid::StateError("Match " + std::to_string(match.id) + " names no tournament");
    }
    // Stored before climb() runs, which would otherwise find this slot undecided and stop.
    tx.decideTournamentMatch(match.id, winner, counted);
    if (winner)
    {
        const AccountId loser = *winner == match.host ? match.guest : match.host;
        if (byDefault)
        {
            events.push_back({TournamentEventKind::DefaultWin, match.tournament, match.id, *winner, loser,
                              match.round, 0, false, true});
        }
        // A final has no next round; climb() reports its winner with Won.
        if (match.round < info->brackets)
        {
            events.push_back({TournamentEventKind::Advanced, match.tournament, match.id, *winner, 0,
                              match.round + 1, 0, false, byDefault});
        }
    }
    else
    {
        events.push_back({TournamentEventKind::NoContest, match.tournament, match.id, match.host, match.guest,
                          match.round, 0, false, false});
    }
    climb(tx, match.tournament, info->brackets, match.round, match.slot, byDefault, at, events);
}

TournamentEvents Tournaments::matchDecided(Transaction& tx, MatchId match, std::optional<AccountId> winner,
                                           int64_t at)
{
    TournamentEvents events;
    std::optional<TournamentMatch> m = tx.tournamentMatch(match);
    if (!m)
    {
        return events;
    }
    // The first read serves only to learn which tournament to lock. Checks that guard the change
    // must use the second read.
    tx.lockTournament(m->tournament);
    // Read again under the lock: a report of the same match may have been taken meanwhile.
    m = tx.tournamentMatch(match);
    if (!m || m->decided)
    {
        return events;
    }
    if (winner && *winner != m->host && *winner != m->guest)
    {
        throw zid::ArgumentError("Account " + std::to_string(*winner) + " does not play match " +
                                 std::to_string(match));
    }
    // A match that has already ended was counted when it ended, so counted is false for it and the
    // win is not added twice.
    decide(tx, *m, winner, !m->ended, false, at, events);
    return events;
}

TournamentEvents Tournaments::matchDecided(MatchId match, std::optional<AccountId> winner, int64_t at)
{
    return store_.write([&](Transaction& tx) { return matchDecided(tx, match, winner, at); });
}

// The cutoff is at minus EXPIRY, 604800 seconds: a sweep at 1000000 asks for matches by the time
// 395200. Each match is then handled under its tournament's lock, and all events of the sweep
// share one list.
TournamentEvents Tournaments::expire(Transaction& tx, int64_t at)
{
    TournamentEvents events;
    // In the order of their tournaments, so that two sweeps at once take the locks in one order.
    for (const MatchId id : tx.unplayedTournamentMatches(at - EXPIRY))
    {
        std::optional<TournamentMatch> m = tx.tournamentMatch(id);
        if (!m)
        {
            continue;
        }
        tx.lockTournament(m->tournament);
        m = tx.tournamentMatch(id);
        // An earlier step or another transaction may have settled the match since the list was
        // made. One that has ended but is not decided is left alone here; matchDecided() still
        // accepts it.
        if (!m || m->decided || m->ended)
        {
            continue;
        }
        const std::vector<AccountId> came = tx.lobbyVisitors(id);
        // A single visitor wins by default without a counted win; zero or two visitors leave no
        // winner.
        if (came.size() == 1)
        {
            decide(tx, *m, came.front(), false, true, at, events);
        }
        else
        {
            decide(tx, *m, std::nullopt, false, false, at, events);
        }
    }
    return events;
}

TournamentEvents Tournaments::expire(int64_t at)
{
    return store_.write([&](Transaction& tx) { return expire(tx, at); });
}

} // namespace skyloftball::server
