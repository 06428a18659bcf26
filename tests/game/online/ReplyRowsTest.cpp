/*
 * Pins down how reply text from the web service becomes checked values: cutting at a separator,
 * reading numbers, flags and colours, and then whole rows for a board kind. Most tests are tables
 * whose case name becomes the test name, so a new case is one more entry with a unique name made
 * of letters and digits. The cutting rules tested first decide the field counts in the row and
 * next-opponent tests, where a row that ends in separators can turn out too short.
 */
#include "game/online/ReplyRows.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace skyloftball
{
namespace
{

// One text and the pieces expected from cutting it at commas. The views point at string literals,
// so they stay valid for the whole run.
struct CutCase
{
    const char* name;
    std::u16string_view text;
    std::vector<std::u16string_view> pieces;
};

class Cut : public ::testing::TestWithParam<CutCase>
{
};

TEST_P(Cut, keepsInnerAndLeadingEmptiesAndDropsTrailingOnes)
{
    EXPECT_EQ(cutPieces(GetParam().text, u','), GetParam().pieces);
}

// Empty text still gives one empty piece, while ",,," gives none, since its pieces are all
// trailing empties. "a,b,," would be a, b and two empties, and loses just the last two.
INSTANTIATE_TEST_SUITE_P(
    Pieces, Cut,
    ::testing::Values(CutCase{"empty", u"", {u""}}, CutCase{"noSeparator", u"abc", {u"abc"}},
                      CutCase{"inner", u"a,,b", {u"a", u"", u"b"}}, CutCase{"leading", u",a", {u"", u"a"}},
                      CutCase{"trailing", u"a,b,,", {u"a", u"b"}}, CutCase{"onlySeparators", u",,,", {}}),
    [](const ::testing::TestParamInfo<CutCase>& p) { return std::string(p.param.name); });

struct NumberCase
{
    const char* name;
    std::u16string_view text;
    // nullopt means the text must be refused. The two widths are stated apart because a value can
    // fit 64 bits and not 32.
    std::optional<int32_t> number32;
    std::optional<int64_t> number64;
};

class Number : public ::testing::TestWithParam<NumberCase>
{
};

TEST_P(Number, readsASignAndDigitsWithNothingAround)
{
    EXPECT_EQ(readNumber32(GetParam().text), GetParam().number32);
    EXPECT_EQ(readNumber64(GetParam().text), GetParam().number64);
}

// 4294967297 is 2^32 + 1, so a reader that merely dropped the high bits would return 1 instead of
// refusing it. 9223372036854775808 is one above the largest int64_t and must be refused by both
// readers.
INSTANTIATE_TEST_SUITE_P(
    Forms, Number,
    ::testing::Values(NumberCase{"plain", u"900", 900, 900}, NumberCase{"plus", u"+5", 5, 5},
                      NumberCase{"minus", u"-1", -1, -1},
                      NumberCase{"lineFeed", u"123\n", std::nullopt, std::nullopt},
                      NumberCase{"blank", u" 12", std::nullopt, std::nullopt},
                      NumberCase{"empty", u"", std::nullopt, std::nullopt},
                      NumberCase{"signOnly", u"-", std::nullopt, std::nullopt},
                      NumberCase{"garbage", u"12a", std::nullopt, std::nullopt},
                      NumberCase{"int32Top", u"2147483647", 2147483647, 2147483647},
                      NumberCase{"aboveInt32", u"4294967297", std::nullopt, 4294967297},
                      NumberCase{"aboveInt64", u"9223372036854775808", std::nullopt, std::nullopt}),
    [](const ::testing::TestParamInfo<NumberCase>& p) { return std::string(p.param.name); });

TEST(ReplyFlag, isTrueOnlyForTrueInAnyCase)
{
    for (const std::u16string_view yes : {u"true", u"TRUE", u"True", u"tRuE"})
    {
        EXPECT_TRUE(readFlag(yes));
    }
    // No trimming and no prefix match: a trailing blank or an extra letter makes the flag false,
    // as does "1".
    for (const std::u16string_view no : {u"yes", u"1", u"", u"false", u"true ", u"truee"})
    {
        EXPECT_FALSE(readFlag(no));
    }
}

TEST(ReplyColour, readsSixOrEightDigitsWithOrWithoutHash)
{
    // The last two digits are alpha: hex 80 is 128, hence 128/255. With six digits alpha is 1.
    EXPECT_EQ(readColour(u"ff000080"), zid::Color(1, 0, 0, 128 / 255.0f));
    EXPECT_EQ(readColour(u"#00ff00"), zid::Color(0, 1, 0, 1));
    // Past six, alpha is read only from exactly eight.
    EXPECT_EQ(readColour(u"0000ff0"), zid::Color(0, 0, 1, 1));
    // "+10000" has six characters but a sign is no hex digit, so a general number parser that
    // accepts signs would not do here.
    for (const std::u16string_view bad : {u"none", u"", u"#", u"12345", u"gg0000", u"+10000"})
    {
        EXPECT_FALSE(readColour(bad).has_value()) << std::string(bad.begin(), bad.end());
    }
}

// A reply body for one board kind, the rows that must survive in their order, and how many were
// dropped as unreadable.
struct RowsCase
{
    const char* name;
    BoardKind kind;
    std::u16string_view body;
    Rows rows;
    size_t dropped;
};

class BoardRows : public ::testing::TestWithParam<RowsCase>
{
};

TEST_P(BoardRows, keepOnlyRowsTheirBoardCanReadAndCountTheRest)
{
    const CheckedRows checked = readRows(GetParam().body, GetParam().kind);
    EXPECT_EQ(checked.rows, GetParam().rows);
    EXPECT_EQ(checked.dropped, GetParam().dropped);
}

// Shared by the time cases that must end in the same two rows, whatever separators or malformed
// rows stand around them.
const Rows ANN_BOB_TIMES{{u"3", u"ann", u"900"}, {u"4", u"bob", u"960"}};

// An empty body counts no dropped row, although cutting empty text yields one empty piece. ";;"
// has no rows either, but ",," is one row without fields and counts as dropped. An empty row
// between two others counts too. Extra fields are kept, and ids may pass 32 bits where a team size
// may not.
INSTANTIATE_TEST_SUITE_P(
    Kinds, BoardRows,
    ::testing::Values(
        RowsCase{"onlineTwoRows", BoardKind::Online, u"1,ann,3,1,0;2,bob,1,3,1",
                 Rows{{u"1", u"ann", u"3", u"1", u"0"}, {u"2", u"bob", u"1", u"3", u"1"}}, 0},
        RowsCase{"trailingSeparators", BoardKind::Online, u"1,ann,3,1,0,,;",
                 Rows{{u"1", u"ann", u"3", u"1", u"0"}}, 0},
        RowsCase{"emptyNameKept", BoardKind::Online, u"1,,3,1,0", Rows{{u"1", u"", u"3", u"1", u"0"}}, 0},
        RowsCase{"emptyBoard", BoardKind::Online, u"", Rows{}, 0},
        RowsCase{"onlySeparators", BoardKind::YourMatches, u";;", Rows{}, 0},
        RowsCase{"onlyCommas", BoardKind::Time, u",,", Rows{}, 1},
        RowsCase{"shortRow", BoardKind::Online, u"1,ann,3,1", Rows{}, 1},
        RowsCase{"longRowKeptWhole", BoardKind::Online, u"1,ann,3,1,0,9",
                 Rows{{u"1", u"ann", u"3", u"1", u"0", u"9"}}, 0},
        RowsCase{"emptyRowInside", BoardKind::Online, u"1,ann,3,1,0;;2,bob,1,3,1",
                 Rows{{u"1", u"ann", u"3", u"1", u"0"}, {u"2", u"bob", u"1", u"3", u"1"}}, 1},
        RowsCase{"wonNotANumber", BoardKind::Online, u"1,ann,x,1,0", Rows{}, 1},
        RowsCase{"rankWithLineFeed", BoardKind::Online, u"1\n,ann,3,1,0", Rows{}, 1},
        RowsCase{"timeTwoRows", BoardKind::Time, u"3,ann,900;4,bob,960", ANN_BOB_TIMES, 0},
        RowsCase{"timeTrailing", BoardKind::Time, u"3,ann,900,;4,bob,960;", ANN_BOB_TIMES, 0},
        RowsCase{"timeOneFieldRow", BoardKind::Time, u"3,ann,900;oops;4,bob,960", ANN_BOB_TIMES, 1},
        RowsCase{"timeNotANumber", BoardKind::Time, u"3,ann,900;4,bob,9x0;5,cy,1.5",
                 Rows{{u"3", u"ann", u"900"}}, 2},
        RowsCase{"ownRowAmongMalformed", BoardKind::Time, u"1,ann;3,ann,900;,,", Rows{{u"3", u"ann", u"900"}},
                 2},
        RowsCase{"levelTextKept", BoardKind::Level, u"1,ann,twelve", Rows{{u"1", u"ann", u"twelve"}}, 0},
        RowsCase{"levelShort", BoardKind::Level, u"1,ann", Rows{}, 1},
        RowsCase{"matchIdAbove31Bits", BoardKind::Matches, u"4,7,open,4294967297,true",
                 Rows{{u"4", u"7", u"open", u"4294967297", u"true"}}, 0},
        RowsCase{"matchIdAbove63Bits", BoardKind::Matches, u"4,7,open,9223372036854775808,true", Rows{}, 1},
        RowsCase{"matchScoreLimitNotANumber", BoardKind::Matches, u"4,x,open,9,true", Rows{}, 1},
        RowsCase{"tournament", BoardKind::Tournaments, u"4,7,3,8589934592,ann",
                 Rows{{u"4", u"7", u"3", u"8589934592", u"ann"}}, 0},
        RowsCase{"tournamentWithoutCreator", BoardKind::Tournaments, u"4,7,3,12", Rows{}, 1},
        RowsCase{"yourTournament", BoardKind::YourTournaments, u"-12,4,7,3", Rows{{u"-12", u"4", u"7", u"3"}},
                 0},
        RowsCase{"yourTournamentIdNotANumber", BoardKind::YourTournaments, u"12a,4,7,3", Rows{}, 1},
        RowsCase{"yourMatch", BoardKind::YourMatches, u"4,7,open,4294967297,true,0,ann,Host",
                 Rows{{u"4", u"7", u"open", u"4294967297", u"true", u"0", u"ann", u"Host"}}, 0},
        RowsCase{"yourMatchIdNotANumber", BoardKind::YourMatches, u"4,7,open,id,true,0,ann,Host", Rows{}, 1},
        RowsCase{"yourMatchTeamSizeTooBig", BoardKind::YourMatches, u"4294967297,7,open,1,true,0,ann,Host",
                 Rows{}, 1},
        RowsCase{"yourMatchWithoutLabel", BoardKind::YourMatches, u"4,7,open,1,true,0,ann", Rows{}, 1}),
    [](const ::testing::TestParamInfo<RowsCase>& p) { return std::string(p.param.name); });

TEST(BoardKinds, everyModeWordNamesItsBoard)
{
    // The words are matched in exact lower case, so "Time" below names no board. A new kind needs
    // its word added here.
    const std::pair<std::u16string_view, BoardKind> words[] = {
        {u"time", BoardKind::Time},
        {u"level", BoardKind::Level},
        {u"online", BoardKind::Online},
        {u"matches", BoardKind::Matches},
        {u"yourmatches", BoardKind::YourMatches},
        {u"tournaments", BoardKind::Tournaments},
        {u"yourtournaments", BoardKind::YourTournaments}};
    for (const auto& [word, kind] : words)
    {
        EXPECT_EQ(boardKindOf(word), kind) << std::string(word.begin(), word.end());
    }
    EXPECT_FALSE(boardKindOf(u"Time").has_value());
    EXPECT_FALSE(boardKindOf(u"").has_value());
}

TEST(NextOpponentFields, readsSixFieldsAndRefusesFewer)
{
    // The match id needs 64 bits, the flag is read in any case, and a seventh field is ignored.
    const auto next = readNextOpponent(u"bob,4294967297,ann,3,5,TRUE,extra");
    ASSERT_TRUE(next.has_value());
    EXPECT_EQ(next->opponent, u"bob");
    EXPECT_EQ(next->matchId, 4294967297);
    EXPECT_EQ(next->host, u"ann");
    EXPECT_EQ(next->teamSize, 3);
    EXPECT_EQ(next->scoreLimit, 5);
    EXPECT_TRUE(next->player1Starts);
    EXPECT_FALSE(readNextOpponent(u"bob,12,ann,3,5,false")->player1Starts);

    EXPECT_FALSE(readNextOpponent(u"bob,12,ann,3,5").has_value());
    // The two trailing commas add no sixth field: cutting drops the empties at the end and leaves
    // five, one too few.
    EXPECT_FALSE(readNextOpponent(u"bob,12,ann,3,5,,").has_value());
    EXPECT_FALSE(readNextOpponent(u"bob,x,ann,3,5,true").has_value());
    // 99999999999 does not fit the 32-bit score limit, so the whole reply is refused rather than
    // cut down to a wrong number.
    EXPECT_FALSE(readNextOpponent(u"bob,12,ann,3,99999999999,true").has_value());
}

} // namespace
} // namespace skyloftball
