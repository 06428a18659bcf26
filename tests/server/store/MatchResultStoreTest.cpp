// The match server's writes to the store: the seed of a match, its first decision (counted once,
// also without a winner) and the seats its players give up on the web while it runs.

#include "server/store/StoreKinds.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace skyloftball::server::test
{
namespace
{

template <class K> class MatchResultStoreTest : public StoreFixture<K>
{
protected:
    void SetUp() override
    {
        StoreFixture<K>::SetUp();
        if (this->IsSkipped())
        {
            return;
        }
        host = this->account("hana");
        guest = this->account("gus");
        outsider = this->account("otto");
        match = this->store->write(
            [&](Transaction& t)
            {
                MatchId id = t.newMatch(host, 3, 5, true).id;
                t.takeSeat(guest, id, 2);
                return id;
            });
    }

    std::string counts(AccountId a)
    {
        return this->store->read(
            [&](Transaction& t)
            { return *t.value(a, "onlinegameswon") + "/" + *t.value(a, "onlinegameslost"); });
    }

    AccountId host = 0;
    AccountId guest = 0;
    AccountId outsider = 0;
    MatchId match = 0;
};

using Kinds = ::testing::Types<MemoryKind, SqliteKind, PostgresKind>;
TYPED_TEST_SUITE(MatchResultStoreTest, Kinds);

TYPED_TEST(MatchResultStoreTest, theFirstDecisionIsCountedOnceAndLaterOnesChangeNothing)
{
    this->store->write([&](Transaction& t) { t.startMatch(this->match); });
    EXPECT_EQ(
        this->store->write([&](Transaction& t) { return t.recordMatchResult(this->match, this->guest); }),
        Outcome::Done);
    EXPECT_EQ(
        this->store->write([&](Transaction& t) { return t.recordMatchResult(this->match, this->host); }),
        Outcome::Ended);
    EXPECT_EQ(
        this->store->write([&](Transaction& t) { return t.recordMatchResult(this->match, std::nullopt); }),
        Outcome::Ended);
    EXPECT_EQ(this->counts(this->guest), "1/0");
    EXPECT_EQ(this->counts(this->host), "0/1");
    EXPECT_FALSE(this->store->read([&](Transaction& t) { return t.noContest(this->match); }));
    EXPECT_TRUE(this->store->read([&](Transaction& t) { return t.liveMatchFlags(this->match).ended; }));
}

TYPED_TEST(MatchResultStoreTest, aMatchWithoutAWinnerEndsAsNoContestAndCountsForNobody)
{
    EXPECT_EQ(
        this->store->write([&](Transaction& t) { return t.recordMatchResult(this->match, std::nullopt); }),
        Outcome::Done);
    EXPECT_TRUE(this->store->read([&](Transaction& t) { return t.noContest(this->match); }));
    EXPECT_EQ(this->counts(this->host), "0/0");
    EXPECT_EQ(this->counts(this->guest), "0/0");
    EXPECT_EQ(
        this->store->write([&](Transaction& t) { return t.recordMatchResult(this->match, this->host); }),
        Outcome::Ended);
    EXPECT_EQ(this->counts(this->host), "0/0");
}

TYPED_TEST(MatchResultStoreTest, decisionsThatNameNoPlayerOfALiveMatchAreRefused)
{
    MatchId open = this->store->write([&](Transaction& t) { return t.newMatch(this->host, 2, 1, false).id; });
    EXPECT_EQ(
        this->store->write([&](Transaction& t) { return t.recordMatchResult(this->match, this->outsider); }),
        Outcome::Refused);
    EXPECT_EQ(this->store->write([&](Transaction& t) { return t.recordMatchResult(open, this->host); }),
              Outcome::NotFound)
        << "no guest";
    EXPECT_EQ(
        this->store->write([&](Transaction& t) { return t.recordMatchResult(open + 1000, this->host); }),
        Outcome::NotFound);
    EXPECT_EQ(this->counts(this->host), "0/0");
    EXPECT_FALSE(this->store->read([&](Transaction& t) { return t.liveMatchFlags(this->match).ended; }));
}

TYPED_TEST(MatchResultStoreTest, theFirstSeedStoredStays)
{
    EXPECT_EQ(this->store->write([&](Transaction& t) { return t.matchSeed(this->match, -77); }), -77);
    EXPECT_EQ(this->store->write([&](Transaction& t) { return t.matchSeed(this->match, 12345); }), -77);
    EXPECT_THROW(this->store->write([&](Transaction& t) { return t.matchSeed(this->match + 1000, 1); }),
                 zid::StateError);
}

TYPED_TEST(MatchResultStoreTest, onlyAPlayerGivingUpItsOwnSeatAfterTheStartIsRead)
{
    this->store->write([&](Transaction& t) { t.startMatch(this->match); });
    // The guest reports the host gone: recorded, but it decides nothing.
    this->store->write([&](Transaction& t) { t.dropPlayer(this->guest, this->match, 1); });
    LiveMatchFlags flags = this->store->read([&](Transaction& t) { return t.liveMatchFlags(this->match); });
    EXPECT_TRUE(flags.found);
    EXPECT_FALSE(flags.hostLeft);
    EXPECT_FALSE(flags.guestLeft);
    // The guest gives up its own seat: the flag a live match forfeits on, and the match settled
    // already for when the match server no longer holds it.
    this->store->write([&](Transaction& t) { t.dropPlayer(this->guest, this->match, 2); });
    flags = this->store->read([&](Transaction& t) { return t.liveMatchFlags(this->match); });
    EXPECT_FALSE(flags.hostLeft);
    EXPECT_TRUE(flags.guestLeft);
    EXPECT_TRUE(flags.ended);
    EXPECT_FALSE(
        this->store->read([&](Transaction& t) { return t.liveMatchFlags(this->match + 1000).found; }));
}

// Drops of a started independent match, in the order they reach the store, as a store that the
// match server no longer serves (a restart) gets them: each one's outcome, then the records, the
// decision and whether each player's own list still offers the match.
TYPED_TEST(MatchResultStoreTest, dropsAfterTheStartSettleTheMatchAsItsPlayersSawIt)
{
    struct Drop
    {
        bool byHost;
        int side;
        Outcome outcome;
    };
    struct Case
    {
        const char* name;
        std::vector<Drop> drops;
        const char* hostCounts;
        const char* guestCounts;
        bool ended;
        bool noContest;
        // Whether the guest's own list still offers it (the host's never does after a drop).
        bool guestLists;
    };
    const Case cases[] = {
        {"hostForfeits", {{true, 1, Outcome::Done}}, "0/1", "1/0", true, false, false},
        {"guestForfeits", {{false, 2, Outcome::Done}}, "1/0", "0/1", true, false, false},
        // The host saw the server fall silent; the guest's word has not come.
        {"oneReport", {{true, 2, Outcome::Unchanged}}, "0/0", "0/0", false, false, true},
        {"reportsBothWays",
         {{true, 2, Outcome::Unchanged}, {false, 1, Outcome::Done}},
         "0/0",
         "0/0",
         true,
         true,
         false},
        // The guest's report of a silent server comes before the forfeit the host made meanwhile.
        {"reportThenForfeit",
         {{false, 1, Outcome::Unchanged}, {true, 1, Outcome::Done}},
         "0/1",
         "1/0",
         true,
         false,
         false},
        {"forfeitThenReport",
         {{true, 1, Outcome::Done}, {false, 1, Outcome::Unchanged}},
         "0/1",
         "1/0",
         true,
         false,
         false},
        {"forfeitThenReports",
         {{false, 2, Outcome::Done}, {true, 2, Outcome::Unchanged}, {false, 1, Outcome::Unchanged}},
         "1/0",
         "0/1",
         true,
         false,
         false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Players of the case's own, so that each case starts from empty records.
        const AccountId caseHost = this->account(std::string(c.name) + "-host");
        const AccountId caseGuest = this->account(std::string(c.name) + "-guest");
        const MatchId m = this->store->write(
            [&](Transaction& t)
            {
                const MatchId id = t.newMatch(caseHost, 3, 5, true).id;
                t.takeSeat(caseGuest, id, 2);
                t.startMatch(id);
                return id;
            });
        for (const Drop& d : c.drops)
        {
            EXPECT_EQ(
                this->store->write([&](Transaction& t)
                                   { return t.dropPlayer(d.byHost ? caseHost : caseGuest, m, d.side); }),
                d.outcome);
        }
        EXPECT_EQ(this->counts(caseHost), c.hostCounts);
        EXPECT_EQ(this->counts(caseGuest), c.guestCounts);
        EXPECT_EQ(this->store->read([&](Transaction& t) { return t.liveMatchFlags(m).ended; }), c.ended);
        EXPECT_EQ(this->store->read([&](Transaction& t) { return t.noContest(m); }), c.noContest);
        // A match offered to a player as one to enter: never once it has ended for that player.
        const auto listed = [&](AccountId player)
        {
            const Rows rows = this->store->read([&](Transaction& t) { return t.yourMatches(player, false); });
            return std::any_of(rows.begin(), rows.end(),
                               [&](const std::vector<std::string>& row)
                               { return row.size() > 3 && row[3] == std::to_string(m); });
        };
        EXPECT_FALSE(listed(caseHost));
        EXPECT_EQ(listed(caseGuest), c.guestLists);
        // A decided match takes no other decision, and a later drop changes nothing.
        if (c.ended)
        {
            EXPECT_EQ(this->store->write([&](Transaction& t) { return t.recordMatchResult(m, caseHost); }),
                      Outcome::Ended);
            EXPECT_EQ(this->store->write([&](Transaction& t) { return t.dropPlayer(caseHost, m, 1); }),
                      Outcome::Unchanged);
            EXPECT_EQ(this->counts(caseHost), c.hostCounts);
        }
    }
}

// The same drops before the start, or of a tournament's match, settle nothing, and the lobby's
// reports are forgotten once play begins.
TYPED_TEST(MatchResultStoreTest, dropsSettleOnlyAStartedIndependentMatch)
{
    // Not started: the reports are recorded, the match goes on.
    EXPECT_EQ(this->store->write([&](Transaction& t) { return t.dropPlayer(this->host, this->match, 2); }),
              Outcome::Unchanged);
    EXPECT_EQ(this->store->write([&](Transaction& t) { return t.dropPlayer(this->guest, this->match, 1); }),
              Outcome::Unchanged);
    const LiveMatchFlags open =
        this->store->read([&](Transaction& t) { return t.liveMatchFlags(this->match); });
    EXPECT_FALSE(open.ended);
    EXPECT_FALSE(open.started);
    // Both came back and play began: the lobby's reports do not count with a later one.
    this->store->write([&](Transaction& t) { t.startMatch(this->match); });
    EXPECT_EQ(this->store->write([&](Transaction& t) { return t.dropPlayer(this->guest, this->match, 1); }),
              Outcome::Unchanged);
    EXPECT_FALSE(this->store->read([&](Transaction& t) { return t.liveMatchFlags(this->match).ended; }));

    const MatchId inTournament = this->store->write(
        [&](Transaction& t)
        {
            const MatchId tournament = t.newTournament(this->host, 3, 5, 2).id;
            t.joinTournament(this->guest, tournament, true);
            const MatchId id = t.addTournamentMatch(tournament, this->host, this->guest, true);
            t.startMatch(id);
            return id;
        });
    EXPECT_EQ(this->store->write([&](Transaction& t) { return t.dropPlayer(this->host, inTournament, 1); }),
              Outcome::Unchanged);
    const LiveMatchFlags played =
        this->store->read([&](Transaction& t) { return t.liveMatchFlags(inTournament); });
    EXPECT_FALSE(played.ended);
    EXPECT_TRUE(played.started);
    EXPECT_EQ(this->counts(this->host), "0/0");
    EXPECT_EQ(this->counts(this->guest), "0/0");
}

} // namespace
} // namespace skyloftball::server::test
