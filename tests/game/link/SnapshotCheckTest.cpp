// The snapshot and result check: what passes, what each fault is refused for, and what a good
// snapshot reads as.

#include "game/link/SnapshotCheck.hpp"

#include "game/match/SnapshotFixtures.hpp"
#include "utils/Text.hpp"

#include <gtest/gtest.h>

namespace skyloftball
{
namespace
{

using link::SnapshotCheck;
using testing::DatagramText;
using testing::snapshotOf;

// The team size n for the cases below: member indexes run from 0 to 5 (below 2n), and "positions"
// needs 12 numbers (4n).
constexpr int N = 3;

// Changes a single member of a snapshot that otherwise passes, so a refusal can be traced to that
// member.
struct SnapshotCase
{
    const char* name;
    const char* key;
    // The member's new text; none removes it.
    const char* value;
    // The refusal's text; empty when the snapshot passes.
    const char16_t* fault;
};

class SnapshotRule : public ::testing::TestWithParam<SnapshotCase>
{
};

// Starts from a good snapshot for n = 3, applies the change of the case, and compares the fault
// that readSnapshot returns. An empty fault means accepted.
TEST_P(SnapshotRule, acceptsOrRefusesWithItsFault)
{
    const SnapshotCase& c = GetParam();
    DatagramText d = snapshotOf(N);
    if (c.value == nullptr)
    {
        d.remove(c.key);
    }
    else
    {
        d.set(c.key, c.value);
    }
    SnapshotCheck::Snapshot read;
    // Both sides are turned into UTF-8 so that a failure prints readable text, followed by the
    // changed datagram.
    EXPECT_EQ(zid::toUtf8(SnapshotCheck::readSnapshot(*d.json(), N, read)), zid::toUtf8(c.fault)) << d.text();
}

// At least 4n numbers are needed, and more are allowed: for n = 3, 11 are refused while 13 pass. A
// value beyond the range of float, such as 1e39, is refused too.
const std::u16string_view POSITIONS = u"\"positions\" does not hold 4n numbers";
// Exactly two whole numbers from 0 to 2n - 1. For n = 3, 5 is the last index that passes; 6, -1
// and the float 3.0 do not.
const std::u16string_view HUMANS = u"\"humans\" is not two member indexes";
// -1 passes as well and is the one negative value accepted here, for nobody holding. -4294967296
// is refused: cut to its low 32 bits it would be 0, a valid index, so the range has to be checked
// on the full number.
const std::u16string_view HOLDER = u"\"holder\" is not an index below 2n";
const std::u16string_view CHOSEN = u"\"chosen\" is not an index below 2n";
// Both ends belong to the range: -1 and 7 pass, -2 and 8 do not.
const std::u16string_view RAND_DIR = u"\"randDir\" is not -1 to 7";

// The shared fault texts are passed as pointers with data(), which works because they view whole
// literals that end in a NUL. JSON types are held to strictly: true is no integer, 1 is no boolean
// and "7" is no match id. A missing member gives the same fault as one of the wrong type, and
// "successful" may have any of the lengths tried here, unlike the fixed pairs.
INSTANTIATE_TEST_SUITE_P(
    Cases, SnapshotRule,
    ::testing::Values(
        SnapshotCase{"good", "stall", "0", u""},
        SnapshotCase{"positionsLongerThan4n", "positions", "[1,2,3,4,5,6,7,8,9,10,11,12,13.5]", u""},
        SnapshotCase{"positionsShortByOne", "positions", "[1,2,3,4,5,6,7,8,9,10,11]", POSITIONS.data()},
        SnapshotCase{"positionsWithText", "positions", "[1,2,3,4,5,6,7,8,9,10,11,\"12\"]", POSITIONS.data()},
        SnapshotCase{"positionsBeyondFloat", "positions", "[1,2,3,4,5,6,7,8,9,10,11,1e39]", POSITIONS.data()},
        SnapshotCase{"positionsMissing", "positions", nullptr, POSITIONS.data()},
        SnapshotCase{"positionsAnObject", "positions", "{}", POSITIONS.data()},
        SnapshotCase{"frisbeeOfThree", "frisbee", "[1,2,3]", u"\"frisbee\" is not two numbers"},
        SnapshotCase{"humansLastIndex", "humans", "[5,0]", u""},
        SnapshotCase{"humansIndexOf2n", "humans", "[0,6]", HUMANS.data()},
        SnapshotCase{"humansNegative", "humans", "[-1,3]", HUMANS.data()},
        SnapshotCase{"humansOne", "humans", "[0]", HUMANS.data()},
        SnapshotCase{"humansAFloat", "humans", "[0,3.0]", HUMANS.data()},
        SnapshotCase{"holderNone", "holder", "-1", u""}, SnapshotCase{"holderLastIndex", "holder", "5", u""},
        SnapshotCase{"holderIndexOf2n", "holder", "6", HOLDER.data()},
        SnapshotCase{"holderAString", "holder", "\"1\"", HOLDER.data()},
        SnapshotCase{"holderBeyond32Bits", "holder", "-4294967296", HOLDER.data()},
        SnapshotCase{"chosenIndexOf2n", "chosen", "6", CHOSEN.data()},
        SnapshotCase{"chosenMissing", "chosen", nullptr, CHOSEN.data()},
        SnapshotCase{"scoresOfOne", "scores", "[1]", u"\"scores\" is not two integers"},
        SnapshotCase{"stallAFlag", "stall", "true", u"\"stall\" is not an integer"},
        SnapshotCase{"randDirSeven", "randDir", "7", u""},
        SnapshotCase{"randDirEight", "randDir", "8", RAND_DIR.data()},
        SnapshotCase{"randDirNoArrow", "randDir", "-1", u""},
        SnapshotCase{"randDirBelowNoArrow", "randDir", "-2", RAND_DIR.data()},
        SnapshotCase{"directionNull", "direction", "null", u"\"direction\" is not a string"},
        SnapshotCase{"stallDirsOfOne", "stallDirs", "[\"Left\"]", u"\"stallDirs\" is not two strings"},
        SnapshotCase{"stallDirsWithANumber", "stallDirs", "[\"\",1]", u"\"stallDirs\" is not two strings"},
        SnapshotCase{"successfulOfTwo", "successful", "[1,2]", u""},
        SnapshotCase{"successfulWithText", "successful", "[\"1\"]",
                     u"\"successful\" is not an array of integers"},
        SnapshotCase{"humansCanMoveAsNumber", "humansCanMove", "1", u"\"humansCanMove\" is not a boolean"},
        SnapshotCase{"eventsOfText", "events", "[\"catch\",\"toss\"]", u""},
        SnapshotCase{"eventsWithANumber", "events", "[\"catch\",3]",
                     u"\"events\" is not an array of strings"},
        SnapshotCase{"eventsMissing", "events", nullptr, u"\"events\" is not an array of strings"},
        SnapshotCase{"matchIdAString", "match_id", "\"7\"", u"\"match_id\" is not an integer"}),
    [](const ::testing::TestParamInfo<SnapshotCase>& param) { return std::string(param.param.name); });

TEST(SnapshotCheck, namesMatchExactlyAndTheFirstOfARepeatCounts)
{
    // "Holder" is not "holder"; a repeated name is read from its first member.
    DatagramText d = snapshotOf(N);
    // The value 1 would be a good holder, so the refusal can come from nothing but the name's
    // capital letter.
    d.remove("holder").set("Holder", "1");
    SnapshotCheck::Snapshot read;
    EXPECT_EQ(zid::toUtf8(SnapshotCheck::readSnapshot(*d.json(), N, read)), zid::toUtf8(HOLDER));

    const std::string repeated = snapshotOf(N).text();
    zid::JsonReader reader;
    // Takes off the closing brace and adds a second "holder" at the end, which relies on the text
    // ending in that brace. The value 9 is no index below 6, so reading the last member instead of
    // the first would refuse the snapshot.
    const auto json = reader.parse(zid::fromUtf8(repeated.substr(0, repeated.size() - 1) + ",\"holder\":9}"));
    EXPECT_TRUE(SnapshotCheck::readSnapshot(*json, N, read).empty());
    // The fixture's own value, from the first of the two members.
    EXPECT_EQ(read.holder, -1);
}

TEST(SnapshotCheck, teamSizeOutsideTwoToSevenRefusesEverySnapshot)
{
    SnapshotCheck::Snapshot read;
    // The sizes next to the allowed range, and zero. The document itself is a good one for three,
    // so the team size is what refuses it.
    for (int n : {0, 1, 8})
    {
        EXPECT_FALSE(SnapshotCheck::readSnapshot(*snapshotOf(N).json(), n, read).empty()) << n;
    }
    // The same snapshot passes for a smaller team, whose indexes it also covers.
    DatagramText d = snapshotOf(N);
    // For n = 2 the indexes must be below 4, and the twelve positions are more than the eight
    // needed, which is allowed.
    d.set("humans", "[0,2]");
    EXPECT_TRUE(SnapshotCheck::readSnapshot(*d.json(), 2, read).empty());
}

TEST(SnapshotCheck, readsEveryValue)
{
    // Two a side and match 9. The members below get values that differ from one another where it
    // matters, so a value read into the wrong field would show.
    DatagramText d = snapshotOf(2, 9);
    d.set("positions", "[1,2,3,4,5,6,7,8.25]")
        .set("frisbee", "[-3,4.5]")
        .set("humans", "[1,2]")
        .set("holder", "3")
        .set("chosen", "0")
        .set("scores", "[4,6]")
        .set("stall", "5")
        .set("randDir", "6")
        .set("direction", "\"Reverse Forward\"")
        .set("stallDirs", "[\"Incorrect\",\"Left\"]")
        .set("successful", "[2,1]")
        .set("humansCanMove", "false")
        .set("events", "[\"goal\"]");
    // Kept in a local while `s` is read, because `successful` and `events` are reached through
    // pointers.
    const auto json = d.json();
    SnapshotCheck::Snapshot s;
    // Stops the test on a refusal, since the values below would then mean nothing.
    ASSERT_TRUE(SnapshotCheck::readSnapshot(*json, 2, s).empty());
    EXPECT_EQ(s.matchId, 9);
    // The last of the 4n = 8 positions. 8.25 and the 4.5 below have exact binary forms, so
    // comparing floats for equality is sound here.
    EXPECT_EQ(s.positions[7], 8.25f);
    EXPECT_EQ(s.frisbee[0], -3);
    EXPECT_EQ(s.frisbee[1], 4.5f);
    EXPECT_EQ(s.humans[0], 1);
    EXPECT_EQ(s.humans[1], 2);
    EXPECT_EQ(s.holder, 3);
    EXPECT_EQ(s.chosen, 0);
    EXPECT_EQ(s.scores[1], 6);
    EXPECT_EQ(s.stall, 5);
    EXPECT_EQ(s.randDir, 6);
    EXPECT_EQ(s.direction, u"Reverse Forward");
    EXPECT_EQ(s.stallDirs[0], u"Incorrect");
    EXPECT_EQ(s.stallDirs[1], u"Left");
    // Checked before use, as the next line would otherwise follow a null pointer.
    ASSERT_NE(s.successful, nullptr);
    EXPECT_EQ(s.successful->size, 2);
    EXPECT_FALSE(s.humansCanMove);
    ASSERT_NE(s.events, nullptr);
    EXPECT_EQ(s.events->size, 1);
}

// Works like SnapshotCase for a match result: a null value removes the member, and an empty fault
// means that the result passes.
struct ResultCase
{
    const char* name;
    const char* key;
    const char* value;
    const char16_t* fault;
};

class ResultRule : public ::testing::TestWithParam<ResultCase>
{
};

// The base is a good result for team 1 with the reason "score". Unlike a snapshot, a result is
// read without a team size, as nothing in these cases is checked against one.
TEST_P(ResultRule, acceptsOrRefusesWithItsFault)
{
    const ResultCase& c = GetParam();
    DatagramText d = testing::resultOf(1, "score");
    if (c.value == nullptr)
    {
        d.remove(c.key);
    }
    else
    {
        d.set(c.key, c.value);
    }
    SnapshotCheck::Result read;
    EXPECT_EQ(zid::toUtf8(SnapshotCheck::readResult(*d.json(), read)), zid::toUtf8(c.fault)) << d.text();
}

// Teams are numbered from 1, so 0 is refused along with 3, and so is "1" as text. "scores" must
// hold exactly two integers; a third is a fault here, whereas surplus "positions" in a snapshot
// are not.
INSTANTIATE_TEST_SUITE_P(
    Cases, ResultRule,
    ::testing::Values(ResultCase{"teamOne", "winningTeam", "1", u""},
                      ResultCase{"teamTwoForfeit", "reason", "\"forfeit\"", u""},
                      ResultCase{"teamZero", "winningTeam", "0", u"\"winningTeam\" is not 1 or 2"},
                      ResultCase{"teamThree", "winningTeam", "3", u"\"winningTeam\" is not 1 or 2"},
                      ResultCase{"teamAsText", "winningTeam", "\"1\"", u"\"winningTeam\" is not 1 or 2"},
                      ResultCase{"scoresOfThree", "scores", "[1,2,3]", u"\"scores\" is not two integers"},
                      ResultCase{"reasonMissing", "reason", nullptr, u"\"reason\" is not a string"},
                      ResultCase{"matchIdMissing", "match_id", nullptr, u"\"match_id\" is not an integer"}),
    [](const ::testing::TestParamInfo<ResultCase>& param) { return std::string(param.param.name); });

} // namespace
} // namespace skyloftball
