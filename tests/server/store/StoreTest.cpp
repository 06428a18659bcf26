// One suite over every kind of store: accounts, profile values and flags, level times, boards,
// filters, matches, tournaments and match requests answer alike on all of them.

#include "server/store/StoreKinds.hpp"
#include "utils/Errors.hpp"

#include <stdexcept>
#include <tuple>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace skyloftball::server::test
{
namespace
{

using ::testing::ElementsAre;
using ::testing::IsEmpty;

template <class K> using StoreTest = StoreFixture<K>;
using Kinds = ::testing::Types<MemoryKind, SqliteKind, PostgresKind>;
// Each TYPED_TEST of this suite runs once per kind, on a fixture and store of its own, so tests
// share no accounts. The fixture's type depends on the kind, which is why its members are reached
// through this->.
TYPED_TEST_SUITE(StoreTest, Kinds);

TYPED_TEST(StoreTest, accountsAreFoundByKeyAndNameAndNamesAreUnique)
{
    AccountId ann = this->account("ann");
    // Braces evaluate their elements from left to right, so the three lookups run before the
    // second addAccount, all in one transaction. A taken name gives an empty optional, not an
    // exception, and the transaction still commits.
    auto [byKey, byName, missing, again] = this->store->write(
        [&](Transaction& t)
        {
            return std::tuple{t.accountByKey("key-ann"), t.accountByName("ann"), t.accountByKey("key-bob"),
                              t.addAccount("ann", "other-key")};
        });
    ASSERT_TRUE(byKey);
    EXPECT_EQ(byKey->id, ann);
    EXPECT_EQ(byKey->name, "ann");
    EXPECT_FALSE(byKey->locked);
    ASSERT_TRUE(byName);
    EXPECT_EQ(byName->id, ann);
    EXPECT_FALSE(missing);
    EXPECT_FALSE(again) << "a second account of one name";
}

TYPED_TEST(StoreTest, lockingIsKeptAndUnlockingUndoesIt)
{
    AccountId ann = this->account("ann");
    // setLocked tells whether the account exists: true for ann, false at the end for an id 1000
    // further on. A locked account is still found by its key, and its `locked` flag is what shows
    // the state.
    EXPECT_TRUE(this->store->write([&](Transaction& t) { return t.setLocked(ann, true); }));
    EXPECT_TRUE(this->store->read([&](Transaction& t) { return t.accountByKey("key-ann")->locked; }));
    this->store->write([&](Transaction& t) { return t.setLocked(ann, false); });
    EXPECT_FALSE(this->store->read([&](Transaction& t) { return t.accountByKey("key-ann")->locked; }));
    EXPECT_FALSE(this->store->write([&](Transaction& t) { return t.setLocked(ann + 1000, true); }));
}

TYPED_TEST(StoreTest, aNewAccountHasTheDefaultsOfANewPlayer)
{
    AccountId ann = this->account("ann");
    // An empty `value` covers two cases that answer alike: a known column with nothing stored yet,
    // such as color1, and a name that is no column at all. The second must not fail the request.
    struct Case
    {
        const char* column;
        std::optional<std::string> value;
    };
    const Case cases[] = {
        {"send_notifications", "true"},
        {"picture", "UnknownUser.png"},
        {"hspl", "0"},
        {"levelshifter", "1"},
        {"teamsize", "3"},
        {"brackets", "2"},
        {"scorelimit", "5"},
        {"minteamsize", "2"},
        {"maxteamsize", "7"},
        {"minscorelimit", "1"},
        {"maxscorelimit", "15"},
        {"onlinegameswon", "0"},
        {"onlinegameslost", "0"},
        {"color1", std::nullopt},
        {"fieldcolor", std::nullopt},
        {"no_such_column", std::nullopt},
    };
    // The column name is added to each message, as the line number alone would not tell which row
    // of the table failed.
    for (const Case& c : cases)
    {
        EXPECT_EQ(this->store->read([&](Transaction& t) { return t.value(ann, c.column); }), c.value)
            << c.column;
    }

    auto flags = this->store->read([&](Transaction& t) { return t.notifications(ann); });
    for (size_t i = 0; i < flags.size(); ++i)
    {
        // notifications() gives its flags in the order of NOTIFICATION_KINDS, so flag i belongs to
        // name i. A new player has the kinds starting with "email_" off and the others on.
        EXPECT_EQ(flags[i], !NOTIFICATION_KINDS[i].starts_with("email_")) << NOTIFICATION_KINDS[i];
    }
}

TYPED_TEST(StoreTest, numberWritesKeepTheirRangesAndMinimaBelowMaxima)
{
    AccountId ann = this->account("ann");
    // The rows run from top to bottom on one account, so a later outcome depends on the values
    // stored before it; moving a row can change what is expected.
    struct Case
    {
        const char* column;
        int64_t value;
        Outcome outcome;
    };
    // In order: each row sees the rows before it.
    const Case cases[] = {
        {"teamsize", 2, Outcome::Done},          {"teamsize", 7, Outcome::Done},
        {"teamsize", 1, Outcome::Refused},       {"teamsize", 8, Outcome::Refused},
        {"brackets", 7, Outcome::Done},          {"brackets", 1, Outcome::Refused},
        {"scorelimit", 15, Outcome::Done},       {"scorelimit", 0, Outcome::Refused},
        {"scorelimit", 16, Outcome::Refused},    {"levelshifter", 10, Outcome::Done},
        {"levelshifter", 11, Outcome::Refused},  {"maxteamsize", 4, Outcome::Done},
        {"minteamsize", 5, Outcome::Refused},    {"minteamsize", 4, Outcome::Done},
        {"maxteamsize", 3, Outcome::Refused},    {"minscorelimit", 15, Outcome::Done},
        {"maxscorelimit", 14, Outcome::Refused}, {"hspl", 3, Outcome::Refused},
        {"color1", 3, Outcome::Refused},
    };
    // Two rules are at work. Each column has its own range, 2 to 7 for teamsize. A minimum may
    // also not pass its maximum: with maxteamsize at 4, minteamsize 5 is refused though it lies in
    // range, 4 is taken because equal is allowed, and then maxteamsize 3 is refused. hspl and
    // color1 are not columns setNumber writes.
    for (const Case& c : cases)
    {
        EXPECT_EQ(this->store->write([&](Transaction& t) { return t.setNumber(ann, c.column, c.value); }),
                  c.outcome)
            << c.column << " = " << c.value;
    }

    // Dereferences the answer without a check, so it is for columns that hold a value; color1,
    // which has none here, must not be asked this way.
    auto read = [&](const char* column)
    { return *this->store->read([&](Transaction& t) { return t.value(ann, column); }); };
    // 7 is the last accepted value; the refused 1 and 8 after it left no trace. It also stays
    // above the maxteamsize of 4 set later, since that limit belongs to the filters and does not
    // pull teamsize down.
    EXPECT_EQ(read("teamsize"), "7");
    EXPECT_EQ(read("minteamsize"), "4");
    EXPECT_EQ(read("maxteamsize"), "4");
    EXPECT_EQ(read("maxscorelimit"), "15");
    EXPECT_EQ(read("hspl"), "0");
}

TYPED_TEST(StoreTest, coloursAreEightLowerCaseHexDigits)
{
    AccountId ann = this->account("ann");
    struct Case
    {
        const char* column;
        const char* value;
        Outcome outcome;
    };
    const Case cases[] = {
        {"color1", "ff00a0ff", Outcome::Done},      {"frisbeecolor", "01234567", Outcome::Done},
        {"color2", "FF00A0FF", Outcome::Refused},   {"color2", "ff00a0", Outcome::Refused},
        {"color2", "ff00a0ff0", Outcome::Refused},  {"color2", "gg00a0ff", Outcome::Refused},
        {"teamsize", "ff00a0ff", Outcome::Refused},
    };
    // color2 gets the four bad values: capitals, six digits, nine digits and a letter that is not
    // hexadecimal. The last row has a good colour but a column that holds a number, so the column
    // is checked as well as the text.
    for (const Case& c : cases)
    {
        EXPECT_EQ(this->store->write([&](Transaction& t) { return t.setColour(ann, c.column, c.value); }),
                  c.outcome)
            << c.column << " = " << c.value;
    }
    EXPECT_EQ(this->store->read([&](Transaction& t) { return t.value(ann, "color1"); }), "ff00a0ff");
    // Still empty after four refused writes: a bad colour is neither stored in part nor turned
    // into lower case.
    EXPECT_EQ(this->store->read([&](Transaction& t) { return t.value(ann, "color2"); }), std::nullopt);
}

TYPED_TEST(StoreTest, aKindWriteFlipsOneFlag)
{
    AccountId ann = this->account("ann");
    // The flags are compared with what they were before, so the test holds whatever the defaults
    // are. One flag that starts off and one that starts on are flipped, which covers both
    // directions.
    auto before = this->store->read([&](Transaction& t) { return t.notifications(ann); });
    EXPECT_EQ(this->store->write([&](Transaction& t) { return t.flipNotification(ann, "email_tourney"); }),
              Outcome::Done);
    EXPECT_EQ(
        this->store->write([&](Transaction& t) { return t.flipNotification(ann, "send_notifications"); }),
        Outcome::Done);
    // A name that is not among the kinds is refused and must leave all flags as they are.
    EXPECT_EQ(this->store->write([&](Transaction& t) { return t.flipNotification(ann, "email_nothing"); }),
              Outcome::Refused);
    auto after = this->store->read([&](Transaction& t) { return t.notifications(ann); });
    for (size_t i = 0; i < after.size(); ++i)
    {
        bool flipped =
            NOTIFICATION_KINDS[i] == "email_tourney" || NOTIFICATION_KINDS[i] == "send_notifications";
        // Goes over the whole list, not just the two flags written, so a flip that touched a
        // neighbour's flag would show.
        EXPECT_EQ(after[i], flipped ? !before[i] : before[i]) << NOTIFICATION_KINDS[i];
    }
    // send_notifications can be read in two ways, as a flag and as a profile value given as "true"
    // or "false". Both must follow the same flip.
    EXPECT_EQ(this->store->read([&](Transaction& t) { return t.value(ann, "send_notifications"); }), "false");
}

TYPED_TEST(StoreTest, theBetterTimeIsKeptAndLevelsStayWithinReach)
{
    AccountId ann = this->account("ann");
    // `stored` is what levelTime gives after the row's write, so a refused or unchanged write is
    // also checked for leaving the older time in place.
    struct Case
    {
        int64_t level;
        int64_t frames;
        Outcome outcome;
        std::optional<int64_t> stored;
    };
    // hspl stays 0 here, so only level 1 is within reach.
    const Case cases[] = {
        {1, 900, Outcome::Done, 900},
        {1, 960, Outcome::Unchanged, 900},
        {1, 900, Outcome::Unchanged, 900},
        {1, 600, Outcome::Done, 600},
        {2, 500, Outcome::Refused, std::nullopt},
        {0, 500, Outcome::Refused, std::nullopt},
        {1, 0, Outcome::Refused, 600},
    };
    // Fewer frames are better: 960 after 900 changes nothing, an equal 900 counts as no change,
    // 600 replaces it. Level 2 lies beyond hspl + 1 = 1, level 0 does not exist, and zero frames
    // are refused while 600 stays.
    for (const Case& c : cases)
    {
        EXPECT_EQ(
            this->store->write([&](Transaction& t) { return t.recordLevelTime(ann, c.level, c.frames); }),
            c.outcome)
            << "level " << c.level << ", " << c.frames << " frames";
        EXPECT_EQ(this->store->read([&](Transaction& t) { return t.levelTime(ann, c.level); }), c.stored)
            << "level " << c.level << ", " << c.frames << " frames";
    }
}

TYPED_TEST(StoreTest, hsplRisesToTheHighestLevelWithATime)
{
    AccountId ann = this->account("ann");
    AccountId bob = this->account("bob");
    EXPECT_EQ(this->store->read([](Transaction& t) { return t.highestLevelReached(); }), 0);
    // Without a time there is nothing to rise to; the call gives the current hspl, 0, and does not
    // fail.
    EXPECT_EQ(this->store->write([&](Transaction& t) { return t.raiseHspl(ann); }), 0) << "no time yet";
    for (int64_t level = 1; level <= 3; ++level)
    {
        // Recording and raising have to alternate. Level 2 is within reach only once hspl is 1, so
        // recording three levels first and raising once at the end would have levels 2 and 3
        // refused.
        this->store->write([&](Transaction& t) { return t.recordLevelTime(ann, level, 100 * level); });
        EXPECT_EQ(this->store->write([&](Transaction& t) { return t.raiseHspl(ann); }), level);
    }
    // A better time on a lower level never lowers it.
    this->store->write([&](Transaction& t) { return t.recordLevelTime(ann, 1, 50); });
    EXPECT_EQ(this->store->write([&](Transaction& t) { return t.raiseHspl(ann); }), 3);
    this->store->write([&](Transaction& t) { return t.recordLevelTime(bob, 1, 50); });
    this->store->write([&](Transaction& t) { return t.raiseHspl(bob); });
    // ann stands at 3 and bob at 1, so the answer is the maximum over the accounts and not the
    // value of the last one raised.
    EXPECT_EQ(this->store->read([](Transaction& t) { return t.highestLevelReached(); }), 3);
    EXPECT_EQ(this->store->read([&](Transaction& t) { return t.value(ann, "hspl"); }), "3");
}

// A small league: ann, bob, cy and dee with times on level 1; ann's friends are bob and dee;
// cy blocks ann.
template <class K> class StoreBoardTest : public StoreFixture<K>
{
protected:
    void SetUp() override
    {
        StoreFixture<K>::SetUp();
        // The skip in the base SetUp returns from that function alone, so this one has to look for
        // itself. Going on would use a store that was never opened.
        if (this->IsSkipped())
        {
            return;
        }
        ann = this->account("ann");
        bob = this->account("bob");
        cy = this->account("cy");
        dee = this->account("dee");
        // The times are chosen for a tie: cy 300, bob and dee 600, ann 900. The two friendships
        // are entered from opposite sides, ann adding bob and dee adding ann, so that the boards
        // can show that the direction does not matter.
        this->store->write(
            [&](Transaction& t)
            {
                t.recordLevelTime(ann, 1, 900);
                t.recordLevelTime(bob, 1, 600);
                t.recordLevelTime(cy, 1, 300);
                t.recordLevelTime(dee, 1, 600);
                t.addFriend(ann, bob);
                t.addFriend(dee, ann);
                t.blockPlayer(cy, ann);
            });
    }
    AccountId ann = 0, bob = 0, cy = 0, dee = 0;
};
TYPED_TEST_SUITE(StoreBoardTest, Kinds);

using Row = std::vector<std::string>;

TYPED_TEST(StoreBoardTest, theTimeBoardPutsTheCallerFirstAndHidesBlockedNames)
{
    // A rank is one more than the number of better times. cy is 1, bob and dee share 2, and ann is
    // 4 because three are better; no one is 3. The caller's row is moved to the top but keeps its
    // true rank, and a blocked player keeps rank and time and loses just the name.
    EXPECT_THAT(this->store->read([&](Transaction& t) { return t.timeBoard(this->ann, 1, false); }),
                ElementsAre(Row{"4", "ann", "900"}, Row{"1", "Blocked Player", "300"}, Row{"2", "bob", "600"},
                            Row{"2", "dee", "600"}));
    // The block hides ann from cy as well: either way.
    EXPECT_THAT(this->store->read([&](Transaction& t) { return t.timeBoard(this->cy, 1, false); }),
                ElementsAre(Row{"1", "cy", "300"}, Row{"2", "bob", "600"}, Row{"2", "dee", "600"},
                            Row{"4", "Blocked Player", "900"}));
    // bob and dee see real names.
    EXPECT_THAT(this->store->read([&](Transaction& t) { return t.timeBoard(this->bob, 1, false); }),
                ElementsAre(Row{"2", "bob", "600"}, Row{"1", "cy", "300"}, Row{"2", "dee", "600"},
                            Row{"4", "ann", "900"}));
    // No one has a time on level 2, so the board is empty: the caller gets no row without a time.
    EXPECT_THAT(this->store->read([&](Transaction& t) { return t.timeBoard(this->bob, 2, false); }),
                IsEmpty());
}

TYPED_TEST(StoreBoardTest, friendsFormsListTheCallerAndItsFriendsOnly)
{
    // Ranks are counted again among the rows shown. ann is 4 on the full board but 3 here, as cy
    // is not a friend and is left out before counting.
    EXPECT_THAT(this->store->read([&](Transaction& t) { return t.timeBoard(this->ann, 1, true); }),
                ElementsAre(Row{"3", "ann", "900"}, Row{"1", "bob", "600"}, Row{"1", "dee", "600"}));
    // Friends both ways: dee added ann.
    EXPECT_THAT(this->store->read([&](Transaction& t) { return t.levelBoard(this->dee, true); }),
                ElementsAre(Row{"1", "dee", "0"}, Row{"1", "ann", "0"}));
    // Without friends the board still holds the caller.
    EXPECT_THAT(this->store->read([&](Transaction& t) { return t.levelBoard(this->cy, true); }),
                ElementsAre(Row{"1", "cy", "0"}));
}

TYPED_TEST(StoreBoardTest, theLevelBoardRanksByHspl)
{
    // raiseHspl between bob's two levels is needed, or level 2 would be out of reach and refused.
    // ann and dee have times on level 1 but are not raised, so they stay at 0 and share rank 3.
    this->store->write(
        [&](Transaction& t)
        {
            t.raiseHspl(this->bob);
            t.recordLevelTime(this->bob, 2, 100);
            t.raiseHspl(this->bob);
            t.raiseHspl(this->cy);
        });
    // cy stands under its own name although it blocks ann: the name is hidden on the time board,
    // not on this one.
    EXPECT_THAT(
        this->store->read([&](Transaction& t) { return t.levelBoard(this->ann, false); }),
        ElementsAre(Row{"3", "ann", "0"}, Row{"1", "bob", "2"}, Row{"2", "cy", "1"}, Row{"3", "dee", "0"}));
}

TYPED_TEST(StoreBoardTest, theOnlineBoardSortsByWonMinusLostOrByTournamentsWon)
{
    this->store->write(
        [&](Transaction& t)
        {
            // bob: 2 won 0 lost; ann: 1 won 2 lost; cy: 1 won 0 lost, 1 tournament; dee: 0 won 1 lost.
            auto play = [&](AccountId host, AccountId guest, AccountId winner)
            {
                MatchId m = t.newMatch(host, 3, 5, true).id;
                t.takeSeat(guest, m, 2);
                t.endMatchWithWinner(m, winner);
            };
            play(this->bob, this->ann, this->bob);
            play(this->bob, this->ann, this->bob);
            play(this->ann, this->dee, this->ann);
            play(this->cy, this->ann, this->cy);
            MatchId tournament = t.newTournament(this->cy, 3, 5, 2).id;
            // The tournament is not played out; naming cy as its winner is what adds to the
            // tournaments won, while its games won stay at 1.
            t.setTournamentWinner(tournament, this->cy);
        });
    // The columns are rank, name, games won, games lost and tournaments won. Won minus lost gives
    // bob 2, cy 1, dee -1 and ann -2, so ann is fourth but comes first as the caller.
    EXPECT_THAT(this->store->read([&](Transaction& t)
                                  { return t.onlineBoard(this->ann, false, OnlineOrder::WonMinusLost); }),
                ElementsAre(Row{"4", "ann", "1", "3", "0"}, Row{"1", "bob", "2", "0", "0"},
                            Row{"2", "cy", "1", "0", "1"}, Row{"3", "dee", "0", "1", "0"}));
    // cy has the one tournament and rank 1; the other three tie at rank 2. The tie is not settled
    // by games: ann at -2 stands before bob at 2. dee comes first as the caller.
    EXPECT_THAT(this->store->read([&](Transaction& t)
                                  { return t.onlineBoard(this->dee, false, OnlineOrder::TournamentsWon); }),
                ElementsAre(Row{"2", "dee", "0", "1", "0"}, Row{"1", "cy", "1", "0", "1"},
                            Row{"2", "ann", "1", "3", "0"}, Row{"2", "bob", "2", "0", "0"}));
}

TYPED_TEST(StoreTest, boardsStopAtOneHundredRowsWithTheCallerKept)
{
    std::vector<AccountId> ids;
    this->store->write(
        [&](Transaction& t)
        {
            // Player i has the time 100 + i and so rank i + 1. Names count from 1000 to keep them
            // all the same length, so that sorting them as text gives the same order as the
            // numbers.
            for (int i = 0; i < 120; ++i)
            {
                std::string name = "p" + std::to_string(1000 + i);
                AccountId id = *t.addAccount(name, "key-" + name);
                t.recordLevelTime(id, 1, 100 + i);
                ids.push_back(id);
            }
        });
    // The slowest of the 120 asks, whose rank would fall outside the first hundred rows.
    AccountId last = ids.back();
    auto rows = this->store->read([&](Transaction& t) { return t.timeBoard(last, 1, false); });
    // The caller's row counts towards the limit. Row 0 is p1119 with rank 120, and 99 others
    // follow, so row 99 is rank 99 with the time 198, and rank 100 has no room.
    ASSERT_EQ(rows.size(), BOARD_ROWS);
    EXPECT_EQ(rows[0], (Row{"120", "p1119", "219"}));
    EXPECT_EQ(rows[1], (Row{"1", "p1000", "100"}));
    EXPECT_EQ(rows[99], (Row{"99", "p1098", "198"}));
}

// ann filters team sizes 3–4 and score limits 5–9; bob and cy host matches around that.
template <class K> class StoreFilterTest : public StoreFixture<K>
{
protected:
    void SetUp() override
    {
        StoreFixture<K>::SetUp();
        // The base SetUp leaves no store behind when it skips, so nothing below may run then.
        if (this->IsSkipped())
        {
            return;
        }
        ann = this->account("ann");
        bob = this->account("bob");
        cy = this->account("cy");
        this->store->write(
            [&](Transaction& t)
            {
                // These are the profile values the lists filter by. Each write must keep minimum
                // and maximum in order at that moment: 3 is below the default maximum of 7, and 4
                // is then above the new minimum of 3.
                t.setNumber(ann, "minteamsize", 3);
                t.setNumber(ann, "maxteamsize", 4);
                t.setNumber(ann, "minscorelimit", 5);
                t.setNumber(ann, "maxscorelimit", 9);
                t.addFriend(ann, cy);
            });
    }
    MatchId host(AccountId who, int teamSize, int scoreLimit, bool p1 = true)
    {
        return this->store->write([&](Transaction& t)
                                  { return t.newMatch(who, teamSize, scoreLimit, p1).id; });
    }
    AccountId ann = 0, bob = 0, cy = 0;
};
TYPED_TEST_SUITE(StoreFilterTest, Kinds);

TYPED_TEST(StoreFilterTest, openMatchesAreOthersWithinTheCallersFilters)
{
    // Of the two matches that fit, one has the larger team and the other the higher score limit,
    // so sorting by team size and by score limit give opposite orders. Both sit on the edge of a
    // filter, 4 and 5 against 3 and 9, which shows that the limits are included.
    MatchId a = this->host(this->bob, 4, 5, false);
    MatchId b = this->host(this->cy, 3, 9);
    this->host(this->bob, 2, 5);  // team size below
    this->host(this->bob, 3, 10); // score limit above
    this->host(this->ann, 3, 5);  // the caller's own
    // This one fits the filters and would be listed, but the seat that bob takes below closes it.
    MatchId seated = this->host(this->cy, 3, 6);
    MatchId tournament =
        this->store->write([&](Transaction& t) { return t.newTournament(this->bob, 3, 6, 2).id; });
    this->store->write(
        [&](Transaction& t)
        {
            t.takeSeat(this->bob, seated, 2);
            t.joinTournament(this->cy, tournament, true);
            // The match is 3 to 6 like its tournament and passes the filters too; it must stay out
            // because it belongs to a tournament.
            t.addTournamentMatch(tournament, this->bob, this->cy, true);
        });
    std::string ida = std::to_string(a), idb = std::to_string(b);
    // A row holds team size, score limit, host, match id and whether player 1 starts.
    EXPECT_THAT(this->store->read([&](Transaction& t)
                                  { return t.openMatches(this->ann, false, MatchOrder::TeamSize); }),
                ElementsAre(Row{"3", "9", "cy", idb, "true"}, Row{"4", "5", "bob", ida, "false"}));
    EXPECT_THAT(this->store->read([&](Transaction& t)
                                  { return t.openMatches(this->ann, false, MatchOrder::ScoreLimit); }),
                ElementsAre(Row{"4", "5", "bob", ida, "false"}, Row{"3", "9", "cy", idb, "true"}));
    // cy is ann's friend and bob is not, so bob's match goes and the filters still apply to the
    // rest.
    EXPECT_THAT(this->store->read([&](Transaction& t)
                                  { return t.openMatches(this->ann, true, MatchOrder::TeamSize); }),
                ElementsAre(Row{"3", "9", "cy", idb, "true"}));
}

TYPED_TEST(StoreFilterTest, openTournamentsFollowTheFiltersAndTheCallersBrackets)
{
    auto create = [&](AccountId who, int teamSize, int scoreLimit, int brackets)
    {
        return this->store->write([&](Transaction& t)
                                  { return t.newTournament(who, teamSize, scoreLimit, brackets).id; });
    };
    // ann never set her brackets, so the default of 2 is what the tournaments are compared with.
    MatchId fits = create(this->bob, 3, 5, 2);
    create(this->bob, 3, 5, 3); // other brackets
    create(this->bob, 5, 5, 2); // team size outside
    MatchId full = create(this->bob, 4, 6, 2);
    MatchId friendIn = create(this->bob, 4, 9, 2);
    this->store->write(
        [&](Transaction& t)
        {
            // Two brackets make 2^2 = 4 places. bob has one as the creator and the three new
            // accounts take the others, so this tournament fits the filters but is full.
            for (int i = 0; i < 3; ++i)
            {
                std::string name = "x" + std::to_string(i);
                t.joinTournament(*t.addAccount(name, "key-" + name), full, true);
            }
            t.joinTournament(this->cy, friendIn, false);
        });
    std::string f = std::to_string(fits), fi = std::to_string(friendIn);
    // The last column names the creator, bob, in the list for everyone.
    EXPECT_THAT(this->store->read([&](Transaction& t)
                                  { return t.openTournaments(this->ann, false, MatchOrder::TeamSize); }),
                ElementsAre(Row{"3", "5", "2", f, "bob"}, Row{"4", "9", "2", fi, "bob"}));
    // bob created the tournament, but he is no friend of ann. It is listed because cy has entered
    // it, and the last column then names that friend instead of the creator.
    EXPECT_THAT(this->store->read([&](Transaction& t)
                                  { return t.openTournaments(this->ann, true, MatchOrder::TeamSize); }),
                ElementsAre(Row{"4", "9", "2", fi, "cy"}));
    // An entrant sees the tournament without having created it. This row begins with the id,
    // followed by team size, score limit and brackets.
    EXPECT_THAT(this->store->read([&](Transaction& t) { return t.yourTournaments(this->cy); }),
                ElementsAre(Row{fi, "4", "9", "2"}));
}

TYPED_TEST(StoreTest, matchAndTournamentIdsShareOneSequenceBeyond32Bits)
{
    AccountId ann = this->account("ann");
    auto ids = this->store->write(
        [&](Transaction& t)
        {
            // The braces evaluate from left to right, so the tournament really is created between
            // the two matches and must get the middle id.
            return std::vector<int64_t>{t.newMatch(ann, 3, 5, true).id, t.newTournament(ann, 3, 5, 2).id,
                                        t.newMatch(ann, 3, 5, true).id};
        });
    EXPECT_THAT(ids, ElementsAre(FIRST_MATCH_ID, FIRST_MATCH_ID + 1, FIRST_MATCH_ID + 2));
    // 2^32 + 1: an id cut to 32 bits anywhere on its way would come back as 1 and fail the
    // comparison above.
    EXPECT_EQ(FIRST_MATCH_ID, 4294967297);
    // A request that rolled back leaves no match behind, and the sequence goes on beyond the ids
    // already in use.
    EXPECT_THROW(this->store->write(
                     [&](Transaction& t)
                     {
                         t.newMatch(ann, 3, 5, true);
                         throw std::runtime_error("request failed");
                     }),
                 std::runtime_error);
    // Greater, not equal: whether the id taken by the failed request is used again depends on the
    // store. A PostgreSQL sequence does not go back when a transaction is rolled back, so there a
    // gap stays.
    EXPECT_GT(this->store->write([&](Transaction& t) { return t.newMatch(ann, 3, 5, true).id; }),
              FIRST_MATCH_ID + 2);
}

TYPED_TEST(StoreTest, anAccountHostsAtMostTwentyOpenMatches)
{
    AccountId ann = this->account("ann");
    std::vector<MatchId> ids;
    for (int i = 0; i < OPEN_MATCHES_PER_ACCOUNT; ++i)
    {
        IdResult r = this->store->write([&](Transaction& t) { return t.newMatch(ann, 3, 5, true); });
        // An ASSERT, because ids[0] is used below and the count has to be right for the refusal
        // that follows to mean the limit.
        ASSERT_EQ(r.outcome, Outcome::Done) << i;
        ids.push_back(r.id);
    }
    EXPECT_EQ(this->store->write([&](Transaction& t) { return t.newMatch(ann, 3, 5, true); }).outcome,
              Outcome::Refused);
    // Deleting a match gives its place back, so the limit is on matches open now and not on
    // matches ever created.
    this->store->write([&](Transaction& t) { return t.deleteMatch(ann, ids[0]); });
    EXPECT_EQ(this->store->write([&](Transaction& t) { return t.newMatch(ann, 3, 5, true); }).outcome,
              Outcome::Done);
    EXPECT_EQ(this->store->write([&](Transaction& t) { return t.newMatch(ann, 8, 5, true); }).outcome,
              Outcome::Refused);
}

// ann hosts a match; bob and cy are other players.
template <class K> class StoreMatchTest : public StoreFixture<K>
{
protected:
    void SetUp() override
    {
        StoreFixture<K>::SetUp();
        // Without this the lines below would use the missing store of a skipped kind.
        if (this->IsSkipped())
        {
            return;
        }
        ann = this->account("ann");
        bob = this->account("bob");
        cy = this->account("cy");
        // The match gets values that differ from the defaults of 3 and 5, and player 1 does not
        // start, so that matchInfo can be told from an answer filled with defaults.
        match = this->store->write([&](Transaction& t) { return t.newMatch(ann, 4, 7, false).id; });
    }
    // Passes the request on to the store and gives back its result, which keeps the many one-line
    // writes of these tests short.
    template <class F> auto write(F&& f) { return this->store->write(std::forward<F>(f)); }
    AccountId ann = 0, bob = 0, cy = 0;
    MatchId match = 0;
};
TYPED_TEST_SUITE(StoreMatchTest, Kinds);

TYPED_TEST(StoreMatchTest, seatsGoToTheHostAndOneGuest)
{
    MatchId m = this->match;
    struct Case
    {
        const char* name;
        AccountId who;
        int side;
        Outcome outcome;
    };
    // The rows run in order on one match. Side 1 is the host's and side 2 the guest's. Asking
    // again for a seat one already has gives Unchanged, so a repeated request does no harm, while
    // the host cannot be its own guest and a second guest is refused.
    const Case cases[] = {
        {"host as player 1", this->ann, 1, Outcome::Unchanged},
        {"guest as player 1", this->bob, 1, Outcome::Refused},
        {"host as player 2", this->ann, 2, Outcome::Refused},
        {"bob takes the seat", this->bob, 2, Outcome::Done},
        {"bob again", this->bob, 2, Outcome::Unchanged},
        {"cy finds it taken", this->cy, 2, Outcome::Refused},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(this->write([&](Transaction& t) { return t.takeSeat(c.who, m, c.side); }), c.outcome)
            << c.name;
    }
    EXPECT_EQ(this->write([&](Transaction& t) { return t.takeSeat(this->cy, m + 100, 2); }),
              Outcome::NotFound);
    // After the end: the guest's request changes nothing and is answered as done.
    this->write([&](Transaction& t) { return t.dropPlayer(this->ann, m, 1); });
    // The same request for a match that does not exist gave NotFound above; an ended match is
    // still known.
    EXPECT_EQ(this->write([&](Transaction& t) { return t.takeSeat(this->cy, m, 2); }), Outcome::Unchanged);
}

TYPED_TEST(StoreMatchTest, aGuestLeavingBeforeTheStartFreesTheSeat)
{
    MatchId m = this->match;
    this->write([&](Transaction& t) { return t.takeSeat(this->bob, m, 2); });
    // Side 2 is bob's, so cy, who is no member, can neither drop him nor free the seat for itself.
    EXPECT_EQ(this->write([&](Transaction& t) { return t.dropPlayer(this->cy, m, 2); }), Outcome::Refused);
    EXPECT_EQ(this->write([&](Transaction& t) { return t.dropPlayer(this->bob, m, 2); }), Outcome::Done);
    // NotFound and not Ended: the match goes on without a guest, and the seat can be taken again.
    EXPECT_EQ(this->store->read([&](Transaction& t) { return t.otherMember(this->ann, m); }).outcome,
              Outcome::NotFound);
    EXPECT_EQ(this->write([&](Transaction& t) { return t.takeSeat(this->cy, m, 2); }), Outcome::Done);
    EXPECT_EQ(this->store->read([&](Transaction& t) { return t.otherMember(this->ann, m); }).name, "cy");
}

TYPED_TEST(StoreMatchTest, aHostLeavingBeforeTheStartEndsTheMatchWithoutAResult)
{
    MatchId m = this->match;
    this->write([&](Transaction& t) { return t.takeSeat(this->bob, m, 2); });
    // The same call by a guest for side 2 frees a seat; by the host for side 1 it ends the match,
    // even with a guest seated.
    EXPECT_EQ(this->write([&](Transaction& t) { return t.dropPlayer(this->ann, m, 1); }), Outcome::Done);
    // bob is still a member of the ended match and is told that it ended, where a stranger or a
    // wrong id would get NotFound.
    auto other = this->store->read([&](Transaction& t) { return t.otherMember(this->bob, m); });
    EXPECT_EQ(other.outcome, Outcome::Ended);
    EXPECT_EQ(this->store->read([&](Transaction& t) { return t.matchInfo(this->bob, m); }).outcome,
              Outcome::Ended);
    // The match had not started, so neither side gets a loss or a win.
    EXPECT_EQ(this->store->read([&](Transaction& t) { return t.value(this->ann, "onlinegameslost"); }), "0");
    EXPECT_EQ(this->store->read([&](Transaction& t) { return t.value(this->bob, "onlinegameswon"); }), "0");
}

TYPED_TEST(StoreMatchTest, afterTheStartAReportIsRecordedAndAnOwnDropIsALoss)
{
    MatchId m = this->match;
    this->write(
        [&](Transaction& t)
        {
            // The seat must be taken before the start, since a result needs a player on each side.
            t.takeSeat(this->bob, m, 2);
            t.startMatch(m);
        });
    // What matters is who asks and for which side. ann names side 2, which is not hers, so this is
    // a report: the match goes on and bob remains the other member.
    EXPECT_EQ(this->write([&](Transaction& t) { return t.dropPlayer(this->ann, m, 2); }), Outcome::Unchanged)
        << "the host's report of the guest";
    auto other = this->store->read([&](Transaction& t) { return t.otherMember(this->ann, m); });
    EXPECT_EQ(other.outcome, Outcome::Done);
    EXPECT_EQ(other.name, "bob");
    // A host may delete its match before the start; afterwards that would be a way out without a
    // loss.
    EXPECT_EQ(this->write([&](Transaction& t) { return t.deleteMatch(this->ann, m); }), Outcome::Refused);
    // bob names his own side, so he gives up: the match ends, and one call counts the loss for him
    // and the win for ann.
    EXPECT_EQ(this->write([&](Transaction& t) { return t.dropPlayer(this->bob, m, 2); }), Outcome::Done);
    EXPECT_EQ(this->store->read([&](Transaction& t) { return t.otherMember(this->ann, m); }).outcome,
              Outcome::Ended);
    EXPECT_EQ(this->store->read([&](Transaction& t) { return t.value(this->bob, "onlinegameslost"); }), "1");
    EXPECT_EQ(this->store->read([&](Transaction& t) { return t.value(this->ann, "onlinegameswon"); }), "1");
}

TYPED_TEST(StoreMatchTest, aDropInATournamentsMatchKeepsItsPairing)
{
    MatchId m = this->write(
        [&](Transaction& t)
        {
            MatchId tournament = t.newTournament(this->ann, 3, 5, 2).id;
            t.joinTournament(this->bob, tournament, true);
            return t.addTournamentMatch(tournament, this->ann, this->bob, true);
        });
    // In a tournament even a player's own drop changes nothing, for the guest and for the host,
    // and the pairing can still be read afterwards. In an independent match the host's drop would
    // have ended it.
    EXPECT_EQ(this->write([&](Transaction& t) { return t.dropPlayer(this->bob, m, 2); }), Outcome::Unchanged);
    EXPECT_EQ(this->write([&](Transaction& t) { return t.dropPlayer(this->ann, m, 1); }), Outcome::Unchanged);
    auto other = this->store->read([&](Transaction& t) { return t.otherMember(this->ann, m); });
    EXPECT_EQ(other.outcome, Outcome::Done);
    EXPECT_EQ(other.name, "bob");
}

TYPED_TEST(StoreMatchTest, theOtherSidesReportDoesNotEndAMatchBeforeItsStart)
{
    MatchId m = this->match;
    this->write([&](Transaction& t) { return t.takeSeat(this->bob, m, 2); });
    // bob names side 1, the host's. If ann had asked the same the match would have ended; coming
    // from the guest it is a report and leaves the match open with ann in it.
    EXPECT_EQ(this->write([&](Transaction& t) { return t.dropPlayer(this->bob, m, 1); }), Outcome::Unchanged);
    EXPECT_EQ(this->store->read([&](Transaction& t) { return t.otherMember(this->bob, m); }).name, "ann");
}

TYPED_TEST(StoreMatchTest, onlyTheHostDeletesItsOwnIndependentMatchBeforeTheStart)
{
    MatchId m = this->match;
    EXPECT_EQ(this->write([&](Transaction& t) { return t.deleteMatch(this->bob, m); }), Outcome::Refused);
    EXPECT_EQ(this->write([&](Transaction& t) { return t.deleteMatch(this->ann, m); }), Outcome::Done);
    // NotFound on the second try: a deleted match is gone, unlike an ended one, and the reads and
    // the seat request after it answer in the same way.
    EXPECT_EQ(this->write([&](Transaction& t) { return t.deleteMatch(this->ann, m); }), Outcome::NotFound);
    EXPECT_EQ(this->store->read([&](Transaction& t) { return t.matchInfo(this->ann, m); }).outcome,
              Outcome::NotFound);
    EXPECT_EQ(this->write([&](Transaction& t) { return t.takeSeat(this->bob, m, 2); }), Outcome::NotFound);

    // ann hosts this match too, yet may not delete it, because the tournament needs the pairing.
    MatchId inTournament = this->write(
        [&](Transaction& t)
        {
            MatchId tournament = t.newTournament(this->ann, 3, 5, 2).id;
            t.joinTournament(this->bob, tournament, true);
            return t.addTournamentMatch(tournament, this->ann, this->bob, true);
        });
    EXPECT_EQ(this->write([&](Transaction& t) { return t.deleteMatch(this->ann, inTournament); }),
              Outcome::Refused);
}

TYPED_TEST(StoreMatchTest, matchInfoIsForMembersAndOpenMatches)
{
    MatchId m = this->match;
    auto info = [&](AccountId who)
    { return this->store->read([&](Transaction& t) { return t.matchInfo(who, m); }); };
    // While the seat is free anybody may look, as cy could still join.
    MatchInfoResult open = info(this->cy);
    ASSERT_EQ(open.outcome, Outcome::Done);
    EXPECT_EQ(open.info.host, "ann");
    EXPECT_EQ(open.info.teamSize, 4);
    EXPECT_EQ(open.info.scoreLimit, 7);
    EXPECT_FALSE(open.info.player1Starts);
    this->write([&](Transaction& t) { return t.takeSeat(this->bob, m, 2); });
    EXPECT_EQ(info(this->bob).outcome, Outcome::Done);
    EXPECT_EQ(info(this->cy).outcome, Outcome::NotFound) << "no longer open, not a member";
    // An id that is not there gives the answer cy got for the match closed to it, so a stranger
    // cannot tell the two apart.
    EXPECT_EQ(this->store->read([&](Transaction& t) { return t.matchInfo(this->cy, m + 7); }).outcome,
              Outcome::NotFound);
}

TYPED_TEST(StoreMatchTest, otherMemberNamesTheOtherSideToMembersOnly)
{
    MatchId m = this->match;
    auto other = [&](AccountId who)
    { return this->store->read([&](Transaction& t) { return t.otherMember(who, m); }); };
    // NotFound stands for two cases here: a member asks while the other side is empty, or the one
    // who asks is no member, like cy at the end.
    EXPECT_EQ(other(this->ann).outcome, Outcome::NotFound) << "no guest yet";
    this->write([&](Transaction& t) { return t.takeSeat(this->bob, m, 2); });
    EXPECT_EQ(other(this->ann).name, "bob");
    EXPECT_EQ(other(this->bob).name, "ann");
    EXPECT_EQ(other(this->cy).outcome, Outcome::NotFound);
}

TYPED_TEST(StoreMatchTest, yourMatchesListsLiveMatchesOfTheType)
{
    MatchId m = this->match;
    // ann sits in this one as the guest, so the list has to look at both sides of a match and not
    // just at the host.
    MatchId guestIn = this->write(
        [&](Transaction& t)
        {
            MatchId id = t.newMatch(this->bob, 2, 3, true).id;
            t.takeSeat(this->ann, id, 2);
            return id;
        });
    MatchId ended = this->write([&](Transaction& t) { return t.newMatch(this->ann, 2, 3, true).id; });
    // Dropping her own side before the start ends this match, which therefore must be missing from
    // the list below.
    this->write([&](Transaction& t) { return t.dropPlayer(this->ann, ended, 1); });
    MatchId inTournament = this->write(
        [&](Transaction& t)
        {
            MatchId tournament = t.newTournament(this->cy, 5, 9, 2).id;
            t.joinTournament(this->ann, tournament, true);
            return t.addTournamentMatch(tournament, this->cy, this->ann, true);
        });
    // A row has the team size, score limit, the other player or "open", the id and whether player
    // 1 starts; its last two columns are the host's name and the caller's role. The flag given to
    // yourMatches picks independent matches or those of tournaments.
    EXPECT_THAT(this->store->read([&](Transaction& t) { return t.yourMatches(this->ann, false); }),
                ElementsAre(Row{"4", "7", "open", std::to_string(m), "false", "0", "ann", "Host"},
                            Row{"2", "3", "bob", std::to_string(guestIn), "true", "0", "bob", "Guest"}));
    EXPECT_THAT(this->store->read([&](Transaction& t) { return t.yourMatches(this->ann, true); }),
                ElementsAre(Row{"5", "9", "cy", std::to_string(inTournament), "true", "0", "cy", "Guest"}));
}

TYPED_TEST(StoreTest, tournamentsTakeTwoToTheBracketsEntrants)
{
    AccountId ann = this->account("ann");
    // Two brackets hold 2^2 = 4 entrants. The creator enters with the creation, so three more fit.
    MatchId tournament = this->store->write([&](Transaction& t) { return t.newTournament(ann, 3, 5, 2).id; });
    EXPECT_EQ(this->store->write([&](Transaction& t) { return t.joinTournament(ann, tournament, true); }),
              Outcome::Unchanged)
        << "the creator has entered";
    for (int i = 0; i < 3; ++i)
    {
        AccountId p = this->account("p" + std::to_string(i));
        EXPECT_EQ(
            this->store->write([&](Transaction& t) { return t.joinTournament(p, tournament, i % 2 == 0); }),
            Outcome::Done);
        // After the third player the tournament is full, and that player's repeated request still
        // gives Unchanged. Whether someone has already entered must thus be looked at before
        // whether there is room.
        EXPECT_EQ(this->store->write([&](Transaction& t) { return t.joinTournament(p, tournament, true); }),
                  Outcome::Unchanged);
    }
    AccountId late = this->account("late");
    EXPECT_EQ(this->store->write([&](Transaction& t) { return t.joinTournament(late, tournament, true); }),
              Outcome::Refused)
        << "full";
    EXPECT_EQ(
        this->store->write([&](Transaction& t) { return t.joinTournament(late, tournament + 50, true); }),
        Outcome::NotFound);
    // Eight brackets are refused outright; 7 is the highest the brackets column of a profile takes
    // as well.
    EXPECT_EQ(this->store->write([&](Transaction& t) { return t.newTournament(ann, 3, 5, 8); }).outcome,
              Outcome::Refused);
}

TYPED_TEST(StoreTest, theNextOpponentAndTheWinnerOfATournament)
{
    AccountId ann = this->account("ann");
    AccountId bob = this->account("bob");
    // Plain variables, not a structured binding: the lambdas below capture them, which clang 14 does
    // not allow of a binding.
    MatchId tournament = 0;
    MatchId first = 0;
    MatchId second = 0;
    std::tie(tournament, first, second) = this->store->write(
        [&](Transaction& t)
        {
            MatchId id = t.newTournament(ann, 4, 6, 2).id;
            t.joinTournament(bob, id, false);
            // Two matches of the same pair, with the roles and the starting player swapped, so
            // that an answer taken from the wrong one shows in the host and the starter as well as
            // the id.
            MatchId a = t.addTournamentMatch(id, bob, ann, false);
            MatchId b = t.addTournamentMatch(id, ann, bob, true);
            return std::tuple{id, a, b};
        });
    // Both matches are still to be played, and the earlier one is given. Team size and score
    // limit, 4 and 6, come from the tournament, as addTournamentMatch was given none.
    auto next = this->store->read([&](Transaction& t) { return t.nextOpponent(ann, tournament); });
    ASSERT_TRUE(next);
    EXPECT_EQ(next->opponent, "bob");
    EXPECT_EQ(next->id, first);
    EXPECT_EQ(next->host, "bob");
    EXPECT_EQ(next->teamSize, 4);
    EXPECT_EQ(next->scoreLimit, 6);
    EXPECT_FALSE(next->player1Starts);
    this->store->write([&](Transaction& t) { t.endMatchWithWinner(first, ann); });
    // With the first match ended the second is next, and it is found for bob too, who is the guest
    // there.
    EXPECT_EQ(this->store->read([&](Transaction& t) { return t.nextOpponent(bob, tournament); })->id, second);
    EXPECT_FALSE(this->store->read([&](Transaction& t) { return t.nextOpponent(bob, tournament + 100); }));

    // Takes the id of a tournament or of one of its matches. An empty name means that there is no
    // winner yet or that the id is unknown.
    auto winner = [&](int64_t id)
    { return this->store->read([&](Transaction& t) { return t.tournamentWinner(id); }); };
    EXPECT_EQ(winner(tournament), "") << "no winner yet";
    this->store->write([&](Transaction& t) { t.setTournamentWinner(tournament, ann); });
    EXPECT_EQ(winner(tournament), "ann");
    EXPECT_EQ(winner(second), "ann") << "asked by one of its matches";
    EXPECT_EQ(winner(tournament + 100), "");
    // A tournament with a winner is over and leaves its entrants' list.
    EXPECT_THAT(this->store->read([&](Transaction& t) { return t.yourTournaments(ann); }), IsEmpty());
}

TYPED_TEST(StoreTest, aPendingRequestIsDeclinedOnceByItsPlayer)
{
    AccountId ann = this->account("ann");
    AccountId bob = this->account("bob");
    MatchId m = this->store->write(
        [&](Transaction& t)
        {
            MatchId id = t.newMatch(ann, 3, 5, true).id;
            t.addMatchRequest(id, ann, bob);
            return id;
        });
    // ann made the request and cannot decline it herself. To her it is not found, the same answer
    // bob gets once he has declined and nothing is pending any more.
    EXPECT_EQ(this->store->write([&](Transaction& t) { return t.declineMatchRequest(ann, m); }),
              Outcome::NotFound);
    EXPECT_EQ(this->store->write([&](Transaction& t) { return t.declineMatchRequest(bob, m); }),
              Outcome::Done);
    EXPECT_EQ(this->store->write([&](Transaction& t) { return t.declineMatchRequest(bob, m); }),
              Outcome::NotFound);
}

TYPED_TEST(StoreTest, picturesAreStoredByIdAndReplaced)
{
    AccountId ann = this->account("ann");
    // The length is given because the bytes include a zero, at which a plain C string would end.
    // Together with bytes above 127 this checks that the picture is stored as binary and not as
    // text.
    const std::string png("\x89PNG\r\n\x1a\n\0\xff", 10);
    this->store->write([&](Transaction& t) { t.setPicture(ann, "0123abcd.png", png); });
    EXPECT_EQ(this->store->read([&](Transaction& t) { return t.pictureBytes("0123abcd.png"); }), png);
    EXPECT_EQ(this->store->read([&](Transaction& t) { return t.value(ann, "picture"); }), "0123abcd.png");
    // An account has one picture: the new one takes over the profile value, and the bytes under
    // the old id are gone and do not pile up.
    this->store->write([&](Transaction& t) { t.setPicture(ann, "ffff.jpg", "jpeg"); });
    EXPECT_EQ(this->store->read([&](Transaction& t) { return t.pictureBytes("0123abcd.png"); }),
              std::nullopt);
    EXPECT_EQ(this->store->read([&](Transaction& t) { return t.pictureBytes("ffff.jpg"); }), "jpeg");
    // The default name in a new profile stands for no stored bytes, so a caller has to be ready
    // for an empty answer.
    EXPECT_EQ(this->store->read([&](Transaction& t) { return t.pictureBytes("UnknownUser.png"); }),
              std::nullopt);
}

TYPED_TEST(StoreTest, aRequestThatFailsLeavesNothingWritten)
{
    AccountId ann = this->account("ann");
    // The writes cover a changed value, a new time and a new account, which a store has to undo in
    // different ways. The exception must come out of write() with its own type and not as a
    // store's error.
    EXPECT_THROW(this->store->write(
                     [&](Transaction& t)
                     {
                         t.setNumber(ann, "teamsize", 6);
                         t.recordLevelTime(ann, 1, 100);
                         t.addAccount("bob", "key-bob");
                         throw std::runtime_error("the answer could not be sent");
                     }),
                 std::runtime_error);
    EXPECT_EQ(this->store->read([&](Transaction& t) { return t.value(ann, "teamsize"); }), "3");
    EXPECT_EQ(this->store->read([&](Transaction& t) { return t.levelTime(ann, 1); }), std::nullopt);
    EXPECT_FALSE(this->store->read([&](Transaction& t) { return t.accountByName("bob"); }));
}

TYPED_TEST(StoreTest, aWriteInAReadTransactionIsRefusedAndLeavesNothing)
{
    AccountId ann = this->account("ann");
    // All kinds must refuse with the same exception, the memory store included, so a request
    // wrongly run as a read fails alike wherever it is tested.
    EXPECT_THROW(this->store->read([&](Transaction& t) { return t.setNumber(ann, "teamsize", 6); }),
                 zid::StateError);
    EXPECT_THROW(this->store->read([&](Transaction& t) { return t.addAccount("bob", "key-bob"); }),
                 zid::StateError);
    // Read back because a refusal that came after the change had been made would throw as well.
    EXPECT_EQ(this->store->read([&](Transaction& t) { return t.value(ann, "teamsize"); }), "3");
    EXPECT_FALSE(this->store->read([&](Transaction& t) { return t.accountByName("bob"); }));
}

TYPED_TEST(StoreTest, friendsAndBlocksRefuseTheAccountItself)
{
    AccountId ann = this->account("ann");
    AccountId bob = this->account("bob");
    EXPECT_EQ(this->store->write([&](Transaction& t) { return t.addFriend(ann, ann); }), Outcome::Refused);
    EXPECT_EQ(this->store->write([&](Transaction& t) { return t.addFriend(ann, bob); }), Outcome::Done);
    // The pair is already friends through ann's request, so the reverse one adds nothing: a
    // friendship is one fact, whichever side entered it.
    EXPECT_EQ(this->store->write([&](Transaction& t) { return t.addFriend(bob, ann); }), Outcome::Unchanged);
    EXPECT_EQ(this->store->write([&](Transaction& t) { return t.blockPlayer(bob, bob); }), Outcome::Refused);
    EXPECT_EQ(this->store->write([&](Transaction& t) { return t.blockPlayer(bob, ann); }), Outcome::Done);
    EXPECT_EQ(this->store->write([&](Transaction& t) { return t.blockPlayer(bob, ann); }),
              Outcome::Unchanged);
}

TYPED_TEST(StoreTest, friendsOfLeavesOutThoseBlockedEitherWayAndLockedOnes)
{
    AccountId ann = this->account("ann");
    AccountId bob = this->account("bob");
    AccountId cy = this->account("cy");
    AccountId dee = this->account("dee");
    AccountId eve = this->account("eve");
    AccountId fay = this->account("fay");
    this->store->write(
        [&](Transaction& t)
        {
            // Four friends, of whom only bob may remain: cy is blocked by ann, dee blocks ann, and
            // eve is locked. fay is no friend and serves for a block that has nothing to do with
            // ann.
            for (AccountId f : {bob, cy, dee, eve})
            {
                t.addFriend(ann, f);
            }
            t.blockPlayer(ann, cy);  // ann blocks cy
            t.blockPlayer(dee, ann); // dee blocks ann
            t.blockPlayer(fay, bob); // a block between others changes nothing here
            t.setLocked(eve, true);
        });
    EXPECT_THAT(this->store->read([&](Transaction& t) { return t.friendsOf(ann); }), ElementsAre(bob));
    // Friendship is both ways; a block either way hides it from both sides.
    EXPECT_THAT(this->store->read([&](Transaction& t) { return t.friendsOf(bob); }), ElementsAre(ann));
    // The friendship with ann is still stored; the block hides it from cy as well, though it was
    // ann who set it.
    EXPECT_THAT(this->store->read([&](Transaction& t) { return t.friendsOf(cy); }), IsEmpty());
    EXPECT_THAT(this->store->read([&](Transaction& t) { return t.friendsOf(dee); }), IsEmpty());
}

namespace
{

// A fixed time in seconds. Creation times and the `now` of the reads are passed in, so these tests
// do not depend on the clock.
constexpr int64_t NOW = 1'800'000'000;

// Builds a notice whose text contains its once key, so a test can tell from the text which one it
// got back. An empty answer key makes it a notice for a match.
NewNotice notice(AccountId to, const std::string& once, const std::string& answer, int64_t created = NOW)
{
    NewNotice n;
    n.recipient = to;
    n.onceKey = once;
    n.text = "{\"game\":\"skyloftball\",\"n\":\"" + once + "\"}";
    n.answerKey = answer;
    n.forMatch = answer.empty();
    n.created = created;
    return n;
}

// Gives the texts in the order in which heldNotices lists them, so that the tests can check order
// and content together.
std::vector<std::string> heldTexts(Store& store, AccountId to, int64_t now = NOW)
{
    std::vector<std::string> out;
    for (const HeldNotice& n : store.read([&](Transaction& t) { return t.heldNotices(to, now); }))
    {
        out.push_back(n.text);
    }
    return out;
}

} // namespace

TYPED_TEST(StoreTest, noticesAreHeldOncePerKeyUntilAnsweredOrFinished)
{
    AccountId ann = this->account("ann");
    AccountId bob = this->account("bob");
    Store& db = *this->store;
    auto add = [&](const NewNotice& n) { return db.write([&](Transaction& t) { return t.addNotice(n); }); };
    // The first notice can be ended by an answer and the second cannot, so each way of ending a
    // notice has one to work on.
    std::optional<int64_t> beaten = add(notice(ann, "beaten", "stop"));
    std::optional<int64_t> plain = add(notice(ann, "plain", ""));
    ASSERT_TRUE(beaten && plain);
    // addNotice gives an id when it holds the notice and nothing when the once key is known for
    // that recipient. The key counts per recipient, so bob can have the same one.
    EXPECT_FALSE(add(notice(ann, "beaten", "stop"))) << "a repeated announcement";
    ASSERT_TRUE(add(notice(bob, "beaten", "stop"))) << "the same key for another recipient";

    auto held = db.read([&](Transaction& t) { return t.heldNotices(ann, NOW); });
    ASSERT_EQ(held.size(), 2u);
    EXPECT_EQ(held[0].id, *beaten);
    EXPECT_EQ(held[0].text, R"({"game":"skyloftball","n":"beaten"})");
    EXPECT_EQ(held[0].answerKey, "stop");
    EXPECT_FALSE(held[0].forMatch);
    EXPECT_EQ(held[1].id, *plain);
    EXPECT_TRUE(held[1].forMatch);
    EXPECT_FALSE(held[0].sent);

    // An answer ends the answering recipient's notices of that key only, once they went out.
    db.write([&](Transaction& t) { t.markNoticesSent(bob, {*beaten, *plain}); });
    // The ids were right but the recipient was not, so marking must check both; otherwise bob
    // could have made ann's notices ready to be ended.
    EXPECT_FALSE(db.read([&](Transaction& t) { return t.heldNotices(ann, NOW); })[0].sent) << "not bob's";
    db.write([&](Transaction& t) { t.markNoticesSent(ann, {*beaten, *plain}); });
    EXPECT_TRUE(db.read([&](Transaction& t) { return t.heldNotices(ann, NOW); })[0].sent);
    // Both notices are marked as sent by now, so it is the key alone that keeps these two answers
    // from ending anything.
    EXPECT_THAT(db.write([&](Transaction& t) { return t.answerNotices(ann, "other"); }), IsEmpty());
    EXPECT_THAT(db.write([&](Transaction& t) { return t.answerNotices(ann, ""); }), IsEmpty())
        << "the plain notice has no answer";
    // The ids of the ended notices are returned, so the caller knows which ones went. bob's notice
    // with the same answer key is still held, as the check after it shows.
    EXPECT_THAT(db.write([&](Transaction& t) { return t.answerNotices(ann, "stop"); }), ElementsAre(*beaten));
    EXPECT_THAT(heldTexts(db, ann), ElementsAre(R"({"game":"skyloftball","n":"plain"})"));
    EXPECT_EQ(heldTexts(db, bob).size(), 1u);

    EXPECT_FALSE(db.write([&](Transaction& t) { return t.finishNotice(bob, *plain); })) << "not bob's";
    // True means that this call ended the notice. A second one finds nothing and gives false, so
    // finishing twice does no harm.
    EXPECT_TRUE(db.write([&](Transaction& t) { return t.finishNotice(ann, *plain); }));
    EXPECT_FALSE(db.write([&](Transaction& t) { return t.finishNotice(ann, *plain); }));
    EXPECT_THAT(heldTexts(db, ann), IsEmpty());
    // Delivered, the notice is still remembered: the announcement repeated is not held again.
    EXPECT_FALSE(add(notice(ann, "beaten", "stop")));
}

// An answer names the announcer and the level, not the time: a better time stored after the
// first notice went out shares its key, and the answer to the first must leave it for its push.
TYPED_TEST(StoreTest, anAnswerEndsOnlyTheNoticesSentBeforeIt)
{
    AccountId ann = this->account("ann");
    Store& db = *this->store;
    auto add = [&](const NewNotice& n) { return db.write([&](Transaction& t) { return t.addNotice(n); }); };
    // Returns the ids that the answer ended; an empty list means that it reached nothing.
    auto answer = [&] { return db.write([&](Transaction& t) { return t.answerNotices(ann, "stop"); }); };
    auto sent = [&](int64_t id) { db.write([&](Transaction& t) { t.markNoticesSent(ann, {id}); }); };

    std::optional<int64_t> older = add(notice(ann, "time 6", "stop"));
    ASSERT_TRUE(older);
    // The order is what the test is about: the older notice goes out, the newer one is stored
    // after that, and only then does the answer arrive. Both have the answer key "stop", so the
    // sent mark alone tells them apart.
    sent(*older);
    std::optional<int64_t> newer = add(notice(ann, "time 5", "stop"));
    ASSERT_TRUE(newer);
    EXPECT_THAT(answer(), ElementsAre(*older));
    EXPECT_THAT(heldTexts(db, ann), ElementsAre(R"({"game":"skyloftball","n":"time 5"})"))
        << "the newer notice was not seen yet";
    // The answer must not mark the remaining notice as sent either, or the next answer would end
    // it unseen.
    EXPECT_FALSE(db.read([&](Transaction& t) { return t.heldNotices(ann, NOW); })[0].sent);

    // Its own copy out, the next answer ends it; marking twice changes nothing.
    sent(*newer);
    sent(*newer);
    EXPECT_THAT(answer(), ElementsAre(*newer));
    EXPECT_THAT(heldTexts(db, ann), IsEmpty());
    // With both ended a late repetition of the answer finds nothing and is no error.
    EXPECT_THAT(answer(), IsEmpty());
}

TYPED_TEST(StoreTest, heldNoticesKeepTheNewestTwoHundredForThirtyDays)
{
    AccountId ann = this->account("ann");
    Store& db = *this->store;
    db.write(
        [&](Transaction& t)
        {
            // Five more than may be held, each created a second after the one before, so that
            // which ones are the oldest is beyond doubt.
            for (size_t i = 0; i < HELD_NOTICES + 5; ++i)
            {
                t.addNotice(notice(ann, "n" + std::to_string(i), "", NOW + static_cast<int64_t>(i)));
            }
        });
    std::vector<std::string> texts = heldTexts(db, ann, NOW + 300);
    // Numbers 0 to 204 were added and 200 are kept, so n5 is the first and n204 the last, listed
    // from old to new. At NOW + 300 none of them is near its lifetime, so the limit alone dropped
    // the others.
    ASSERT_EQ(texts.size(), HELD_NOTICES);
    EXPECT_EQ(texts.front(), R"({"game":"skyloftball","n":"n5"})") << "the oldest five dropped";
    EXPECT_EQ(texts.back(), R"({"game":"skyloftball","n":"n204"})");
    // A dropped notice is not held again when its announcement comes once more.
    EXPECT_FALSE(db.write([&](Transaction& t) { return t.addNotice(notice(ann, "n0", "", NOW + 300)); }));

    // Thirty days on, the first ones are no longer pushed; later, they are forgotten.
    EXPECT_EQ(heldTexts(db, ann, NOW + NOTICE_LIFETIME + 6).size(), HELD_NOTICES - 1);
    // n0 was created at NOW, so this one comes a second more than the lifetime later and is held
    // again, where the one at NOW + 300 was not. The read above follows the same rule: at NOW +
    // NOTICE_LIFETIME + 6 n5 is one second too old and n6 exactly at the limit, so one notice is
    // missing.
    EXPECT_TRUE(db.write([&](Transaction& t)
                         { return t.addNotice(notice(ann, "n0", "", NOW + NOTICE_LIFETIME + 1)); }))
        << "a key older than the lifetime is forgotten";
}

} // namespace
} // namespace skyloftball::server::test
