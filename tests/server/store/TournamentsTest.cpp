// The tournament rules on SQLite and PostgreSQL: places and the pairing of round 1, the tree played
// through (hosts, starters, match orders, the next-opponent answer in every state, no contests and
// the slots they leave), expiry by who came to the lobby, and the end with or without a winner.

#include "store/Tournaments.hpp"

#include "server/store/StoreKinds.hpp"
#include "store/Migrations.hpp"
#include "store/PostgresStore.hpp"
#include "store/SqliteStore.hpp"

#include <map>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace skyloftball::server::test
{
namespace
{

using ::testing::IsEmpty;

constexpr int64_t START = 1'800'000'000;
// In seconds, like the clock: 24 * 3600 = 86400.
constexpr int64_t DAY = 24 * 3600;

// A store of kind K with an engine on a clock and a coin the test sets.
template <class K> class TournamentsTest : public StoreFixture<K>
{
protected:
    // A skip in the base SetUp returns from that function alone, so it has to be checked here
    // before the engine is built on the store.
    void SetUp() override
    {
        StoreFixture<K>::SetUp();
        if (this->IsSkipped())
        {
            return;
        }
        // The clock is read through the fixture at each call, so a test moves time by assigning to
        // the member.
        engine = std::make_unique<Tournaments>(
            *this->store, [this] { return clock; },
            [this]
            {
                // The coin alternates, starting with true: no draws yet gives true, one draw gives
                // false. Recording each result lets a test see both how often the engine drew and
                // what it got.
                draws.push_back(draws.size() % 2 == 0);
                return draws.back();
            });
    }

    // Players "<prefix>p1" ... "<prefix>pN"; p1 creates a tournament of `brackets` and the others
    // join in order, place i with "player1_starts" flags[i - 1] (flags cycle). Returns the
    // tournament; the join that filled it left its events in `joinEvents`.
    MatchId fill(const std::string& prefix, int brackets, const std::vector<bool>& flags, int joiners = -1)
    {
        // Each bracket doubles the places: 2 gives 4 and 3 gives 8.
        const int places = 1 << brackets;
        // By default everyone but the creator joins, which is 3 joins for 4 places, and the last
        // of them fills the tournament.
        if (joiners < 0)
        {
            joiners = places - 1;
        }
        // Accounts are made for all places even when fewer players join, so a test can add the
        // remaining ones itself by name.
        for (int i = 1; i <= places; ++i)
        {
            const std::string name = prefix + "p" + std::to_string(i);
            ids[name] = this->account(name);
            names[ids[name]] = name;
        }
        const MatchId t = this->store->write(
            [&](Transaction& tx) { return tx.newTournament(ids[prefix + "p1"], 3, 5, brackets).id; });
        for (int i = 2; i <= joiners + 1; ++i)
        {
            // Place 2 takes flags[1], place 3 flags[2] and so on. flags[0] stands for the creator
            // and is not sent. The list must not be empty, or the modulo divides by zero.
            const bool flag = flags[static_cast<size_t>(i - 1) % flags.size()];
            JoinResult r = this->store->write(
                [&](Transaction& tx)
                { return engine->join(tx, ids[prefix + "p" + std::to_string(i)], t, flag); });
            EXPECT_EQ(r.outcome, Outcome::Done) << "place " << i;
            if (i < places)
            {
                EXPECT_THAT(r.events, IsEmpty()) << "paired before the last place, at place " << i;
            }
            // Overwritten at each join, so what remains after the loop belongs to the last one.
            joinEvents = r.events;
        }
        return t;
    }

    // Empty when the player has no match to play at the moment. A name that fill has not
    // registered makes ids.at throw.
    std::optional<NextMatch> next(const std::string& name, MatchId t)
    {
        return this->store->read([&](Transaction& tx) { return tx.nextOpponent(ids.at(name), t); });
    }

    // The id may be that of the tournament or of one of its matches. The answer is an empty string
    // when there is no winner.
    std::string winner(int64_t id)
    {
        return this->store->read([&](Transaction& tx) { return tx.tournamentWinner(id); });
    }

    // The result is dereferenced without a check, so the account must exist and have a value in
    // that column.
    std::string value(const std::string& name, const char* column)
    {
        return *this->store->read([&](Transaction& tx) { return tx.value(ids.at(name), column); });
    }

    int64_t clock = START;
    // The coin results in the order drawn; the size is the number of draws so far.
    std::vector<bool> draws;
    std::unique_ptr<Tournaments> engine;
    std::map<std::string, AccountId> ids;
    // The reverse of ids, used to turn the player of an event back into a name.
    std::map<AccountId, std::string> names;
    TournamentEvents joinEvents;
};

using SqlKinds = ::testing::Types<SqliteKind, PostgresKind>;
TYPED_TEST_SUITE(TournamentsTest, SqlKinds);

// Flags by place: hosts' flags (places 1, 3, 5, 7) must never decide a round-1 start.
const std::vector<bool> FLAGS = {true, true, true, false, false, true, true, false};

// Fills a tournament up to one place short, checks that nothing is paired, then makes the last
// join by hand to look at its events and at the matches it creates.
TYPED_TEST(TournamentsTest, theLastPlacePairsRoundOneLowerPlaceHostingWithTheGuestsFlag)
{
    for (const int brackets : {2, 3})
    {
        const std::string prefix = "b" + std::to_string(brackets);
        SCOPED_TRACE(prefix);
        const int places = 1 << brackets;
        // places - 2 joiners plus the creator leave one place free: with four places, p1 to p3 are
        // in.
        const MatchId t = this->fill(prefix, brackets, FLAGS, places - 2);
        for (int i = 1; i < places; ++i)
        {
            EXPECT_FALSE(this->next(prefix + "p" + std::to_string(i), t)) << "not full yet: 404";
        }
        const AccountId last = this->ids[prefix + "p" + std::to_string(places)];
        // The same flag fill would have sent for this place: FLAGS[3] for place 4, FLAGS[7] for
        // place 8.
        const bool lastFlag = FLAGS[static_cast<size_t>(places - 1)];
        JoinResult filled =
            this->store->write([&](Transaction& tx) { return this->engine->join(tx, last, t, lastFlag); });
        ASSERT_EQ(filled.outcome, Outcome::Done);
        // One event per player: four places make two matches with two events each.
        ASSERT_EQ(filled.events.size(), static_cast<size_t>(places));
        EXPECT_THAT(this->draws, IsEmpty()) << "round 1 starts as the guests chose";

        // Match k takes places 2k - 1 and 2k, so for k = 2 the host is p3 and the guest p4.
        for (int k = 1; k <= places / 2; ++k)
        {
            const std::string host = prefix + "p" + std::to_string(2 * k - 1);
            const std::string guest = prefix + "p" + std::to_string(2 * k);
            auto h = this->next(host, t);
            auto g = this->next(guest, t);
            ASSERT_TRUE(h && g) << host << " and " << guest;
            EXPECT_EQ(h->id, g->id);
            EXPECT_EQ(h->opponent, guest);
            EXPECT_EQ(g->opponent, host);
            EXPECT_EQ(h->host, host);
            EXPECT_EQ(g->host, host);
            EXPECT_EQ(h->teamSize, 3);
            EXPECT_EQ(h->scoreLimit, 5);
            // For k = 2 the guest's flag is FLAGS[3], false, while the host's is FLAGS[2], true,
            // so using the wrong player's flag would show here.
            EXPECT_EQ(h->player1Starts, FLAGS[static_cast<size_t>(2 * k - 1)]) << "the guest's flag";
            // The two events of a match mirror each other: player and opponent change places, and
            // the hosting flag is set for the host alone.
            const TournamentEvent hostEvent{
                TournamentEventKind::Paired, t, h->id, this->ids[host], this->ids[guest], 1, 1, true, false};
            const TournamentEvent guestEvent{
                TournamentEventKind::Paired, t, h->id, this->ids[guest], this->ids[host], 1, 1, false, false};
            // Events come in match order with the host before the guest, so match 2 has indexes 2
            // and 3.
            EXPECT_EQ(filled.events[static_cast<size_t>(2 * k - 2)], hostEvent);
            EXPECT_EQ(filled.events[static_cast<size_t>(2 * k - 1)], guestEvent);
        }

        // A full tournament refuses a newcomer but answers Unchanged to a player who already has a
        // place, so having a place has to count before being full does.
        AccountId late = this->account(prefix + "late");
        EXPECT_EQ(this->store->write([&](Transaction& tx)
                                     { return this->engine->join(tx, late, t, true).outcome; }),
                  Outcome::Refused);
        EXPECT_EQ(this->store->write([&](Transaction& tx)
                                     { return this->engine->join(tx, last, t, true).outcome; }),
                  Outcome::Unchanged);
        // Asked for an account outside the tournament. On the second pass the full tournament of
        // the first pass is still stored and must be missing from the list too.
        auto opens = this->store->read([&](Transaction& tx)
                                       { return tx.openTournaments(late, false, MatchOrder::TeamSize); });
        EXPECT_THAT(opens, IsEmpty()) << "a started tournament is no longer open";
    }
}

// Joining again is harmless: the repeated call sends the opposite flag, so an overwritten entry
// would be noticed.
TYPED_TEST(TournamentsTest, aSecondJoinKeepsTheFirstPlaceAndFlag)
{
    const MatchId t = this->fill("", 2, FLAGS, 1);
    const AccountId p2 = this->ids["p2"];
    EXPECT_EQ(
        this->store->write([&](Transaction& tx) { return this->engine->join(tx, p2, t, !FLAGS[1]).outcome; }),
        Outcome::Unchanged);
    // These two joins fill the tournament, which pairs round 1 and lets the last expectation read
    // the stored flag from the match itself.
    for (const char* name : {"p3", "p4"})
    {
        this->store->write([&](Transaction& tx) { this->engine->join(tx, this->ids[name], t, false); });
    }
    auto places = this->store->read([&](Transaction& tx) { return tx.tournamentPlaces(t); });
    ASSERT_EQ(places.size(), 4U);
    EXPECT_EQ(places[0].account, this->ids["p1"]);
    EXPECT_FALSE(places[0].player1Starts) << "the creator sends no flag";
    EXPECT_EQ(places[1].account, p2);
    EXPECT_EQ(places[1].player1Starts, FLAGS[1]);
    EXPECT_EQ(places[3].account, this->ids["p4"]);
    // p2 is the guest of p1, so the match has to start by the flag of p2's first join and not by
    // the one sent later.
    EXPECT_EQ(this->next("p1", t)->player1Starts, FLAGS[1]);
}

// One step of a tournament: the match of (round, slot) between `host` and `guest`, their match
// orders, and its result (`winner` empty: no contest).
struct Step
{
    int round;
    int slot;
    const char* host;
    const char* guest;
    // The player's own count of matches paired in this tournament, which can lag behind the round.
    // A player who skips round 2 because the neighbouring match had no contest plays the round 3
    // final as match 2.
    int hostOrder;
    int guestOrder;
    const char* winner;
};

// A whole tournament as a script. The steps run in the order listed, and a match of a later round
// must come after the results that pair it. Names carry no prefix here; the test adds one.
struct PlayCase
{
    const char* name;
    int brackets;
    std::vector<Step> steps;
    const char* champion; // empty: ended in no contest
    // True when the title came from an empty other half and not from a final that was played.
    bool championByDefault;
};

// In the fourth case p1 and p2 have no contest, so p3, the winner of slot 2, skips round 2 and
// meets p7 in the final as its second match. In the fifth, slots 1 and 2 both have no contest and
// leave slot 1 of round 2 empty, so p8 takes the title by default on winning the other semi-final.
const PlayCase PLAY_CASES[] = {
    {"fourPlayed",
     2,
     {{1, 1, "p1", "p2", 1, 1, "p2"}, {1, 2, "p3", "p4", 1, 1, "p3"}, {2, 1, "p2", "p3", 2, 2, "p3"}},
     "p3",
     false},
    {"eightPlayed",
     3,
     {{1, 1, "p1", "p2", 1, 1, "p1"},
      {1, 2, "p3", "p4", 1, 1, "p4"},
      {1, 3, "p5", "p6", 1, 1, "p6"},
      {1, 4, "p7", "p8", 1, 1, "p7"},
      {2, 1, "p1", "p4", 2, 2, "p4"},
      {2, 2, "p6", "p7", 2, 2, "p6"},
      {3, 1, "p4", "p6", 3, 3, "p4"}},
     "p4",
     false},
    {"fourNoContestLetsTheOpponentThrough",
     2,
     {{1, 1, "p1", "p2", 1, 1, ""}, {1, 2, "p3", "p4", 1, 1, "p4"}},
     "p4",
     true},
    {"eightNoContestAdvancesTheNextOpponentByDefault",
     3,
     {{1, 1, "p1", "p2", 1, 1, ""},
      {1, 3, "p5", "p6", 1, 1, "p6"},
      {1, 2, "p3", "p4", 1, 1, "p3"},
      {1, 4, "p7", "p8", 1, 1, "p7"},
      {2, 2, "p6", "p7", 2, 2, "p7"},
      {3, 1, "p3", "p7", 2, 3, "p7"}},
     "p7",
     false},
    {"eightTwoNoContestsLeaveTheSlotEmptyAndTheRuleClimbs",
     3,
     {{1, 1, "p1", "p2", 1, 1, ""},
      {1, 2, "p3", "p4", 1, 1, ""},
      {1, 3, "p5", "p6", 1, 1, "p5"},
      {1, 4, "p7", "p8", 1, 1, "p8"},
      {2, 2, "p5", "p8", 2, 2, "p8"}},
     "p8",
     true},
    {"fourFinalWithoutWinner",
     2,
     {{1, 1, "p1", "p2", 1, 1, "p1"}, {1, 2, "p3", "p4", 1, 1, "p4"}, {2, 1, "p1", "p4", 2, 2, ""}},
     "",
     false},
    {"eightEveryFirstMatchWithoutWinner",
     3,
     {{1, 1, "p1", "p2", 1, 1, ""},
      {1, 2, "p3", "p4", 1, 1, ""},
      {1, 3, "p5", "p6", 1, 1, ""},
      {1, 4, "p7", "p8", 1, 1, ""}},
     "",
     false},
};

// Plays every case in the same store, checking the pairing, the answers to both players and the
// draws after each result, then the end state of all players of that case.
TYPED_TEST(TournamentsTest, aTournamentPlaysThroughToItsEnd)
{
    int index = 0;
    for (const PlayCase& c : PLAY_CASES)
    {
        SCOPED_TRACE(c.name);
        // A new prefix for each case keeps its account names apart from those of the cases before
        // it.
        const std::string prefix = "c" + std::to_string(index++);
        auto n = [&](const char* name) { return prefix + name; };
        const MatchId t = this->fill(prefix, c.brackets, FLAGS);
        // Round 1 was paired by the last join, so its events have to be in the list before the
        // first step looks up match orders.
        TournamentEvents all = this->joinEvents;
        // Played wins by full name, compared with the stored statistic at the end; wins by default
        // are left out.
        std::map<std::string, int> won;
        MatchId anyMatch = 0;
        for (const Step& s : c.steps)
        {
            SCOPED_TRACE("round " + std::to_string(s.round) + " slot " + std::to_string(s.slot));
            auto h = this->next(n(s.host), t);
            auto g = this->next(n(s.guest), t);
            ASSERT_TRUE(h && g);
            ASSERT_EQ(h->id, g->id);
            EXPECT_EQ(h->host, n(s.host));
            EXPECT_EQ(h->opponent, n(s.guest));
            anyMatch = h->id;
            // Finds the match order announced to this player for the current match. It returns 0
            // when no such event exists, which fails the comparison because the expected orders
            // start at 1.
            auto paired = [&](const std::string& who)
            {
                for (const TournamentEvent& e : all)
                {
                    if (e.kind == TournamentEventKind::Paired && e.match == h->id &&
                        e.player == this->ids[who])
                    {
                        return e.matchOrder;
                    }
                }
                return 0;
            };
            EXPECT_EQ(paired(n(s.host)), s.hostOrder);
            EXPECT_EQ(paired(n(s.guest)), s.guestOrder);

            // Taken before the result is reported, so that growth afterwards shows whether a new
            // match was paired.
            const size_t drawsBefore = this->draws.size();
            std::optional<AccountId> w;
            // Tests the first character: an empty name leaves the optional unset, which reports a
            // no contest.
            if (*s.winner)
            {
                w = this->ids[n(s.winner)];
            }
            TournamentEvents events = this->engine->matchDecided(h->id, w, this->clock);
            all.insert(all.end(), events.begin(), events.end());
            if (*s.winner)
            {
                ++won[n(s.winner)];
            }
            // Without a winner this falls back to the host, but the value is then unused because
            // the other branch checks both players.
            const std::string loser = *s.winner && n(s.winner) == n(s.host) ? n(s.guest) : n(s.host);
            if (*s.winner)
            {
                EXPECT_FALSE(this->next(loser, t)) << loser << " is out: 404";
            }
            else
            {
                EXPECT_FALSE(this->next(n(s.host), t) || this->next(n(s.guest), t)) << "both out: 404";
            }

            // A winner either waits for the other half (404) or meets the next opponent.
            for (const TournamentEvent& e : events)
            {
                // Looking at the host's event alone examines a new pairing once, although it has
                // two events.
                if (e.kind == TournamentEventKind::Paired && e.hosting)
                {
                    // One result can complete at most one new match, so exactly one draw is
                    // expected.
                    ASSERT_EQ(this->draws.size(), drawsBefore + 1) << "a later round draws its starter";
                    auto nextMatch = this->next(this->names[e.player], t);
                    ASSERT_TRUE(nextMatch);
                    EXPECT_EQ(nextMatch->id, e.match);
                    EXPECT_EQ(nextMatch->player1Starts, this->draws.back()) << "the drawn starter is stored";
                }
            }
            // No draw means no new match. The final round is excluded because nothing follows it.
            // The last step of the fifth case also passes here: p8 has no next match because the
            // tournament is already won.
            if (*s.winner && this->draws.size() == drawsBefore && s.round < c.brackets)
            {
                EXPECT_FALSE(this->next(n(s.winner), t)) << "waits for the other half: 404";
            }

            EXPECT_TRUE(this->engine->matchDecided(h->id, w, this->clock).empty()) << "a second report";
        }

        EXPECT_EQ(this->winner(t), *c.champion ? n(c.champion) : "");
        EXPECT_EQ(this->winner(anyMatch), *c.champion ? n(c.champion) : "") << "asked by a match id";
        // The end of the tournament has to be the last event of all, after any pairings and
        // default wins.
        const TournamentEvent& last = all.back();
        if (*c.champion)
        {
            EXPECT_EQ(last.kind, TournamentEventKind::Won);
            EXPECT_EQ(last.player, this->ids[n(c.champion)]);
            EXPECT_EQ(last.byDefault, c.championByDefault);
        }
        else
        {
            EXPECT_EQ(last.kind, TournamentEventKind::EndedWithoutWinner);
        }
        // The map still holds the players of earlier cases, so names without this case's prefix
        // are passed over.
        for (const auto& entry : this->ids)
        {
            // Named copies: the lambdas below capture the id, which clang 14 does not allow of a
            // structured binding.
            const std::string& name = entry.first;
            const AccountId id = entry.second;
            // With a start position of 0, rfind can match at the beginning alone, which makes this
            // a prefix test.
            if (name.rfind(prefix, 0) != 0)
            {
                continue;
            }
            EXPECT_FALSE(this->next(name, t)) << name << ": the tournament has ended";
            // A player who won nothing is missing from the map and gets 0 from it. The champion of
            // the third case has one played win here, although the title itself came by default.
            EXPECT_EQ(this->value(name, "onlinegameswon"), std::to_string(won[name])) << name;
            const bool champion = *c.champion && name == n(c.champion);
            auto online = this->store->read(
                [&](Transaction& tx) { return tx.onlineBoard(id, false, OnlineOrder::TournamentsWon); });
            ASSERT_FALSE(online.empty());
            // The title counts even if it was won by default, unlike the played wins checked
            // above.
            EXPECT_EQ(online[0][4], champion ? "1" : "0") << name << "'s tournaments won";
            EXPECT_THAT(this->store->read([&](Transaction& tx) { return tx.yourTournaments(id); }),
                        IsEmpty());
        }
    }
}

struct ExpiryCase
{
    const char* name;
    int brackets;
    // Whether this player's visit to the lobby is noted before the match expires.
    bool hostCame;
    bool guestCame;
    // Names a side of the match, which the test turns into p1 for the host and p2 for the guest.
    const char* winner; // "host", "guest" or "" for no contest
};

// One visitor alone wins by default. No visitor, or both at different times, gives no contest.
const ExpiryCase EXPIRY_CASES[] = {
    {"fourOnlyTheHostCame", 2, true, false, "host"},
    {"eightOnlyTheGuestCame", 3, false, true, "guest"},
    {"fourNeitherCame", 2, false, false, ""},
    {"eightBothCameNeverTogether", 3, true, true, ""},
};

// Checks both edges of the deadline: one second before it the match must still stand, and exactly
// at it the match is decided by the noted visits.
TYPED_TEST(TournamentsTest, anUnplayedMatchExpiresSevenDaysAfterItsPairing)
{
    int index = 0;
    for (const ExpiryCase& c : EXPIRY_CASES)
    {
        SCOPED_TRACE(c.name);
        const std::string prefix = "e" + std::to_string(index++);
        // The index has already been raised, so the cases pair at START plus 1, 2, 3 and 4 days.
        // Each deadline is therefore counted from that case's own pairing and not from START.
        this->clock = START + index * DAY;
        const int64_t pairedAt = this->clock;
        const MatchId t = this->fill(prefix, c.brackets, FLAGS);
        const MatchId m = this->next(prefix + "p1", t)->id;
        const AccountId host = this->ids[prefix + "p1"];
        const AccountId guest = this->ids[prefix + "p2"];
        // Notes a visit one day after the pairing, well inside the week, and returns what the
        // store made of it.
        auto visit = [&](AccountId who) {
            return this->store->write([&](Transaction& tx)
                                      { return tx.noteLobbyVisit(m, who, pairedAt + DAY); });
        };
        if (c.hostCame)
        {
            EXPECT_EQ(visit(host), Outcome::Done);
            // A second visit by the same player is accepted but changes nothing.
            EXPECT_EQ(visit(host), Outcome::Unchanged);
        }
        if (c.guestCame)
        {
            EXPECT_EQ(visit(guest), Outcome::Done);
        }
        EXPECT_EQ(visit(this->ids[prefix + "p3"]), Outcome::Refused) << "not on the match";

        // Other tournaments' matches of earlier cases expired already; this one's stay a second short.
        EXPECT_THAT(this->engine->expire(pairedAt + Tournaments::EXPIRY - 1), IsEmpty());
        ASSERT_TRUE(this->next(prefix + "p1", t));
        TournamentEvents events = this->engine->expire(pairedAt + Tournaments::EXPIRY);
        // Any answer but the expired match is accepted here; what matters is that this match is no
        // longer the one to play.
        EXPECT_FALSE(this->next(prefix + "p1", t) && this->next(prefix + "p1", t)->id == m) << "decided";

        const std::string side = c.winner;
        const std::string expected = side == "host" ? prefix + "p1" : side == "guest" ? prefix + "p2" : "";
        // Searches the whole list, since the other round 1 matches expire in the same call and
        // their events are mixed in.
        auto has = [&](TournamentEventKind kind, MatchId match, AccountId player)
        {
            for (const TournamentEvent& e : events)
            {
                if (e.kind == kind && e.match == match && e.player == player)
                {
                    return true;
                }
            }
            return false;
        };
        if (!expected.empty())
        {
            const AccountId w = this->ids[expected];
            EXPECT_TRUE(has(TournamentEventKind::DefaultWin, m, w));
            EXPECT_EQ(this->value(expected, "onlinegameswon"), "0") << "a default win is not a played win";
        }
        else
        {
            // For a no contest the host's event is looked up; no winner exists to search for.
            EXPECT_TRUE(has(TournamentEventKind::NoContest, m, host));
        }
        EXPECT_TRUE(this->engine->matchDecided(m, host, pairedAt + Tournaments::EXPIRY).empty())
            << "a late result of an expired match changes nothing";
        // Every round-1 match expired at once and no one came to the others: their no contests let
        // this match's default winner through to the end, or the tournament ends in no contest.
        EXPECT_EQ(this->winner(t), expected);
    }
}

// The week runs from the pairing of the match itself, not from the start of the tournament.
TYPED_TEST(TournamentsTest, aLaterMatchExpiresFromItsOwnPairing)
{
    const MatchId t = this->fill("", 2, FLAGS);
    const MatchId first = this->next("p1", t)->id;
    const MatchId second = this->next("p3", t)->id;
    // The final is paired when the second of these results arrives, on day 5, so it falls due on
    // day 12.
    this->engine->matchDecided(first, this->ids["p1"], START + 3 * DAY);
    this->engine->matchDecided(second, this->ids["p4"], START + 5 * DAY);
    const MatchId finalMatch = this->next("p1", t)->id;
    // Day 7 is a week after round 1 was paired but two days after the final was, so nothing may
    // expire yet.
    EXPECT_THAT(this->engine->expire(START + Tournaments::EXPIRY), IsEmpty()) << "paired on day 5";
    // p4 alone comes to the final's lobby, which decides the match in p4's favour when it expires.
    this->store->write([&](Transaction& tx)
                       { tx.noteLobbyVisit(finalMatch, this->ids["p4"], START + 6 * DAY); });
    TournamentEvents events = this->engine->expire(START + 5 * DAY + Tournaments::EXPIRY);
    // The default win of the final and the tournament win that follows from it, in that order.
    ASSERT_EQ(events.size(), 2U);
    EXPECT_EQ(events[0], (TournamentEvent{TournamentEventKind::DefaultWin, t, finalMatch, this->ids["p4"],
                                          this->ids["p1"], 2, 0, false, true}));
    EXPECT_EQ(events[1].kind, TournamentEventKind::Won);
    EXPECT_TRUE(events[1].byDefault);
    EXPECT_EQ(this->winner(t), "p4");
    EXPECT_EQ(this->value("p4", "onlinegameswon"), "1") << "the semi-final only";
}

// Two kinds of wrong input differ: a winner from another match throws and leaves the match to be
// played, while an unknown match id gives an empty list of events.
TYPED_TEST(TournamentsTest, aResultForAPlayerNotOnTheMatchIsRefusedWhole)
{
    const MatchId t = this->fill("", 2, FLAGS);
    const MatchId first = this->next("p1", t)->id;
    EXPECT_THROW(this->engine->matchDecided(first, this->ids["p3"], START), zid::ArgumentError);
    EXPECT_EQ(this->next("p1", t)->id, first) << "still to play";
    EXPECT_TRUE(this->engine->matchDecided(first + 1000, this->ids["p1"], START).empty()) << "no such match";
}

// A tournament filling up in a store of the schema before places: its entrants get places, the
// creator first and the others by account, and the last join pairs round 1 from them.
template <class K> class TournamentsMigrationTest : public ::testing::Test
{
protected:
    // The store kind reports through the string why it cannot run here; an empty string means that
    // it can.
    void SetUp() override
    {
        std::string skip;
        options = K::options(folder, skip);
        if (!skip.empty())
        {
            GTEST_SKIP() << skip;
        }
    }

    // Connects to the database directly, so that a test can build an older schema before openStore
    // sees it. The SQLite path must name the same file that openStore uses.
    std::unique_ptr<SqlConnection> raw()
    {
        if constexpr (std::is_same_v<K, SqliteKind>)
        {
            return openSqliteConnection(options.dataFolder / "store.sqlite3", {});
        }
        else
        {
            return openPostgresConnection(options.conninfo);
        }
    }

    // Declared before the options because they are made from it, and destroyed after them.
    TempFolder folder;
    StoreOptions options;
};
TYPED_TEST_SUITE(TournamentsMigrationTest, SqlKinds);

TYPED_TEST(TournamentsMigrationTest, entrantsOfAnOlderStoreGetPlacesCreatorFirst)
{
    {
        // This connection lives in its own block so that it is closed before openStore opens the
        // same database.
        auto c = this->raw();
        // Creates the schema as it was before places, leaving the upgrade to openStore below.
        prepareSchema(*c, false, 4);
        c->begin(true);
        // Accounts 1 to 4; account 3 created the tournament, 1 and 4 joined before the upgrade.
        c->script("INSERT INTO accounts (name, account_key) VALUES ('a1', 'k1'), ('a2', 'k2'), ('a3', 'k3'), "
                  "('a4', 'k4');"
                  "INSERT INTO tournaments (id, creator, teamsize, scorelimit, brackets, capacity) VALUES "
                  "(4294967297, 3, 3, 5, 2, 4);"
                  "INSERT INTO entries (tournament, account, player1_starts) VALUES (4294967297, 3, NULL), "
                  "(4294967297, 4, 0), (4294967297, 1, 1);");
        // The tournament's id was inserted by hand, so the id source has to be moved past it.
        // SQLite stores the next id, 4294967298. PostgreSQL's setval takes the last one used,
        // 4294967297, and hands out the following one.
        if (c->dialect() == Dialect::Sqlite)
        {
            c->script("UPDATE match_ids SET next = 4294967298");
        }
        else
        {
            c->script("SELECT setval('match_ids', 4294967297)");
        }
        c->commit();
    }
    auto store = openStore(this->options);
    // Has to equal the id inserted by hand above, 4294967297.
    const MatchId t = FIRST_MATCH_ID;
    auto places = store->read([&](Transaction& tx) { return tx.tournamentPlaces(t); });
    ASSERT_EQ(places.size(), 3U);
    EXPECT_EQ(places[0].place, 1);
    // The entries were inserted as 3, 4, 1 and must come out as 3, 1, 4: the creator first, then
    // by account, not in order of insertion.
    EXPECT_EQ(places[0].account, 3);
    EXPECT_EQ(places[1].place, 2);
    EXPECT_EQ(places[1].account, 1);
    EXPECT_EQ(places[1].player1Starts, true);
    EXPECT_EQ(places[2].place, 3);
    EXPECT_EQ(places[2].account, 4);

    Tournaments engine(
        *store, [] { return START; }, [] { return true; });
    // Account 2 takes the fourth and last place, which pairs a3 with a1 and a4 with a2.
    JoinResult r = store->write([&](Transaction& tx) { return engine.join(tx, 2, t, false); });
    EXPECT_EQ(r.outcome, Outcome::Done);
    auto first = store->read([&](Transaction& tx) { return tx.nextOpponent(1, t); });
    ASSERT_TRUE(first);
    EXPECT_EQ(first->host, "a3");
    EXPECT_TRUE(first->player1Starts) << "a1's flag";
    auto second = store->read([&](Transaction& tx) { return tx.nextOpponent(2, t); });
    ASSERT_TRUE(second);
    EXPECT_EQ(second->host, "a4");
    EXPECT_EQ(second->opponent, "a4");
    // The coin of this engine would give true, so false can't have come from a draw.
    EXPECT_FALSE(second->player1Starts) << "a2's flag";
}

} // namespace
} // namespace skyloftball::server::test
