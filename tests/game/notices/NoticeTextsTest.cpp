// The notice records' choice of dialog, every message variant with its title pad and button
// places, the two bodies the notice screens read, and the pending list's cap and player tags.

#include "game/notices/NoticeTexts.hpp"

#include "game/link/NoticeQueue.hpp"
#include "utils/Text.hpp"

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace skyloftball::notices
{
namespace
{

using link::NoticeRecord;
using link::NoticeValue;

// Builds a notice from key and value pairs alone, leaving the player tag, the serial and the
// answer's match id at their defaults; tests that need those set them afterwards. Integers are
// passed as int32_t{...} or int64_t{...} because the width is part of the value: a level of 5 in
// 32 bits and one in 64 bits make two different records.
NoticeRecord record(std::initializer_list<std::pair<const std::u16string, NoticeValue>> values)
{
    NoticeRecord made;
    // Taking the type from the member keeps the container's name out of the test. The const key in
    // the parameter's pair matches the element type of a standard map, so the list can be handed
    // on unchanged.
    made.values = decltype(made.values)(values);
    return made;
}

// --- Choice: the first rule whose keys the record holds, whatever the values.

struct ChoiceCase
{
    // Becomes the test's name suffix through the lambda at the end of the suite, so it has to be
    // unique within the suite and made of letters, digits or underscores, as gtest demands.
    const char* name;
    NoticeRecord notice;
    // Empty when no rule matches, as for a record that holds nothing but a user.
    std::optional<NoticeKind> kind;
};

// gtest finds this by argument-dependent lookup and prints the case name on failure; without it
// the struct would be dumped as raw bytes.
void PrintTo(const ChoiceCase& c, std::ostream* out)
{
    *out << c.name;
}

class Choice : public ::testing::TestWithParam<ChoiceCase>
{
};

// Compares optionals directly, so a record that should select nothing fails if any kind comes
// back.
TEST_P(Choice, selectsTheDialogOfTheFirstMatchingRule)
{
    EXPECT_EQ(kindOf(GetParam().notice), GetParam().kind);
}

// Many rows also carry keys of a later rule, so swapping two rules in kindOf makes a row fail. For
// example, blockedHoldingMatchId also has match_id and default_winner, which by themselves give
// MatchDefaultWinner. Presence decides, not truth: warn_player is false in the warning row and
// still selects MatchWarning. A key's meaning also depends on its company: coming with match_id is
// a request, coming without it is a confirmation, and default_winner without match_id or
// tourney_id does not stop check_beaten from giving Beaten.
INSTANTIATE_TEST_SUITE_P(
    Rules, Choice,
    ::testing::Values(
        ChoiceCase{"blockedHoldingMatchId",
                   record({{u"blocked_match", u"won"}, {u"match_id", int64_t{4}}, {u"default_winner", u"x"}}),
                   NoticeKind::BlockedMatch},
        ChoiceCase{"matchDefaultWinner",
                   record({{u"match_id", int64_t{4}}, {u"default_winner", u"x"}, {u"warn_player", true}}),
                   NoticeKind::MatchDefaultWinner},
        ChoiceCase{"warning", record({{u"match_id", int64_t{4}}, {u"warn_player", false}, {u"coming", true}}),
                   NoticeKind::MatchWarning},
        ChoiceCase{"request", record({{u"match_id", int64_t{4}}, {u"coming", true}}),
                   NoticeKind::MatchRequest},
        ChoiceCase{"confirmation", record({{u"coming", false}, {u"new_hspl", true}}),
                   NoticeKind::MatchConfirmation},
        ChoiceCase{"newLevel", record({{u"new_hspl", false}, {u"check_beaten", true}}), NoticeKind::NewLevel},
        ChoiceCase{"beaten", record({{u"check_beaten", true}, {u"default_winner", u"x"}}),
                   NoticeKind::Beaten},
        ChoiceCase{"tourneyDefaultWinner",
                   record({{u"default_winner", u"x"}, {u"tourney_id", int64_t{2}}, {u"winner", u"y"}}),
                   NoticeKind::TourneyDefaultWinner},
        ChoiceCase{"advance", record({{u"tourney_match_bracket_advance", true}, {u"winner", u"y"}}),
                   NoticeKind::TourneyAdvance},
        ChoiceCase{"winner", record({{u"winner", u"y"}, {u"opponent", u"z"}}), NoticeKind::TourneyWinner},
        ChoiceCase{"opponent", record({{u"opponent", u"z"}}), NoticeKind::TourneyOpponent},
        ChoiceCase{"noMarker", record({{u"user", u"z"}}), std::nullopt}),
    [](const ::testing::TestParamInfo<ChoiceCase>& param) { return param.param.name; });

// --- Messages: every variant with its pad and its buttons.

struct MessageCase
{
    const char* name;
    // Handed straight to layoutOf, so these rows test the layout without relying on the choice
    // made by kindOf.
    NoticeKind kind;
    // Texts in the record are matched exactly. A default_winner of "No Contest" ends the match,
    // while "no contest" is shown as the name of a winner. A blocked_match of "Won" does not count
    // as "won" and falls through to the lost wording.
    NoticeRecord notice;
    // A missing number leaves a gap instead of failing, and the blank before it can stay: a match
    // won by inactivity without an order reads "independent match " with a trailing blank, and a
    // tournament without an id reads "Tournament ". The blocked wording for an independent match
    // without an order has no such blank, so the two cannot share one format unchanged.
    std::u16string message;
    // Compared exactly, which works because the expected pads are whole numbers that a float holds
    // without rounding. In these rows four lines go with 115, three with 85 and two with 65,
    // except the days-left warning, which has three lines and still uses 115. Deriving the pad
    // from the line count would therefore break that row.
    float topPad;
    // Order matters, since the layout's buttons are compared index by index.
    std::vector<NoticeButton> buttons;
};

void PrintTo(const MessageCase& c, std::ostream* out)
{
    *out << c.name;
}

// Has to be called through a plain == in this namespace. Inside EXPECT_EQ the comparison happens
// in gtest's own templates, where argument-dependent lookup does not see an operator in an unnamed
// namespace for a type declared outside it.
bool operator==(const NoticeButton& a, const NoticeButton& b)
{
    return a.kind == b.kind && a.x == b.x && a.y == b.y;
}

class Messages : public ::testing::TestWithParam<MessageCase>
{
};

TEST_P(Messages, buildTheTextPadAndButtonsOfTheirVariant)
{
    const MessageCase& c = GetParam();
    const NoticeLayout layout = layoutOf(c.kind, c.notice);
    // Converted to UTF-8 so that a mismatch prints as readable text instead of 16-bit code units.
    EXPECT_EQ(zid::toUtf8(layout.message), zid::toUtf8(c.message));
    EXPECT_EQ(layout.topPad, c.topPad);
    // Asserted, not just expected, because the loop below indexes the layout's buttons by the
    // expected count and must not run when the two counts differ.
    ASSERT_EQ(layout.buttonCount, c.buttons.size());
    for (size_t i = 0; i < c.buttons.size(); ++i)
    {
        EXPECT_TRUE(layout.buttons[i] == c.buttons[i]) << "button " << i;
    }
}

// The single Okay button sits at x 140 in every variant that uses these constants, and its y goes
// with the variant. Pad 85 pairs with 35 and pad 65 with 40, but pad 115 pairs with 13 for blocked
// and expired matches and with 15 for level and tournament notices, so y cannot be worked out from
// the pad alone.
const NoticeButton OKAY_13{NoticeButtonKind::Okay, 140, 13};
const NoticeButton OKAY_35{NoticeButtonKind::Okay, 140, 35};
const NoticeButton OKAY_15{NoticeButtonKind::Okay, 140, 15};
const NoticeButton OKAY_40{NoticeButtonKind::Okay, 140, 40};
// Larger than 2147483647, the highest 32-bit signed value. An id squeezed through 32 bits would
// print as -1294967296 instead of 3000000000.
constexpr int64_t BIG = int64_t{3000000000};

// The rows pin the order of the checks inside a kind. An ended tournament outranks the
// blocked_match value, and there blocked_each_other is tested before blocked_by_you; with neither
// set, the opponent did the blocking. "No Contest" is tested before the winner is compared with
// the user, so a user of that very name still gets the no-contest text. Otherwise, a winner equal
// to the user turns the text into "You have won". Blocked tournament matches show tourney_id and
// ignore match_order, while expired ones show match_order.
INSTANTIATE_TEST_SUITE_P(
    Variants, Messages,
    ::testing::Values(
        MessageCase{
            "blockedEndedTournamentEachOther",
            NoticeKind::BlockedMatch,
            record({{u"blocked_match", u"won"},
                    {u"tourney_ended", true},
                    {u"tourney_id", BIG},
                    {u"blocked_opponent", u"Ann"},
                    {u"blocked_each_other", true},
                    {u"blocked_by_you", true}}),
            u"Tournament 3000000000\nhas ended in \"No Contest\"\nbecause you and Ann\nblocked each other.",
            115,
            {OKAY_13}},
        MessageCase{"blockedEndedTournamentByYou",
                    NoticeKind::BlockedMatch,
                    record({{u"blocked_match", u"no_contest"},
                            {u"tourney_ended", true},
                            {u"tourney_id", int64_t{7}},
                            {u"blocked_opponent", u"Ann"},
                            {u"blocked_by_you", true}}),
                    u"Tournament 7\nhas ended in \"No Contest\"\nbecause you blocked\nAnn.",
                    115,
                    {OKAY_13}},
        MessageCase{"blockedEndedTournamentByThem",
                    NoticeKind::BlockedMatch,
                    record({{u"blocked_match", u"lost"},
                            {u"tourney_ended", true},
                            {u"tourney_id", int64_t{7}},
                            {u"blocked_opponent", u"Ann"}}),
                    u"Tournament 7\nhas ended in \"No Contest\"\nbecause Ann\nblocked you.",
                    115,
                    {OKAY_13}},
        MessageCase{"blockedNoContestIndependent",
                    NoticeKind::BlockedMatch,
                    record({{u"blocked_match", u"no_contest"},
                            {u"independent_match", true},
                            {u"match_order", int32_t{3}},
                            {u"blocked_opponent", u"Mary Ann"}}),
                    u"Your independent match 3\nhas ended in \"No Contest\"\nbecause you and Mary "
                    u"Ann\nblocked each other.",
                    115,
                    {OKAY_13}},
        MessageCase{"blockedWonTournamentMatchIgnoresOrder",
                    NoticeKind::BlockedMatch,
                    record({{u"blocked_match", u"won"},
                            {u"independent_match", false},
                            {u"match_order", int32_t{3}},
                            {u"tourney_id", int64_t{12}},
                            {u"blocked_opponent", u"Ann"}}),
                    u"Ann blocked you,\nso you have won your\nmatch in tournament 12\nby forfeit.",
                    115,
                    {OKAY_13}},
        MessageCase{
            "blockedLostIndependentWithoutOrder",
            NoticeKind::BlockedMatch,
            record({{u"blocked_match", u"Won"}, {u"independent_match", true}, {u"blocked_opponent", u"Ann"}}),
            u"You blocked Ann,\nso you have lost your\nindependent match\nby forfeit.",
            115,
            {OKAY_13}},
        MessageCase{"blockedTournamentWithoutId",
                    NoticeKind::BlockedMatch,
                    record({{u"blocked_match", u"lost"},
                            {u"independent_match", false},
                            {u"blocked_opponent", u"Ann"}}),
                    u"You blocked Ann,\nso you have lost your\nmatch in tournament \nby forfeit.",
                    115,
                    {OKAY_13}},
        MessageCase{"matchNoContestBeforeUser",
                    NoticeKind::MatchDefaultWinner,
                    record({{u"match_id", BIG},
                            {u"default_winner", u"No Contest"},
                            {u"user", u"No Contest"},
                            {u"independent_match", true},
                            {u"match_order", int32_t{2}}}),
                    u"Your independent match 2\nhas ended in \"No Contest\"\nbecause of lack of activity.",
                    85,
                    {OKAY_35}},
        MessageCase{"matchOtherWon",
                    NoticeKind::MatchDefaultWinner,
                    record({{u"match_id", BIG},
                            {u"default_winner", u"no contest"},
                            {u"user", u"Bob"},
                            {u"independent_match", false},
                            {u"match_order", int32_t{2}}}),
                    u"no contest\nhas won your tournament\nmatch 2\nbecause of lack of activity.",
                    115,
                    {OKAY_13}},
        MessageCase{"matchYouWonWithoutOrder",
                    NoticeKind::MatchDefaultWinner,
                    record({{u"match_id", BIG},
                            {u"default_winner", u"Bob"},
                            {u"user", u"Bob"},
                            {u"independent_match", true}}),
                    u"You have won your\nindependent match \nbecause of your opponent's\nlack of activity.",
                    115,
                    {OKAY_13}},
        MessageCase{"warningKeepsBlanksOfDaysLeft",
                    NoticeKind::MatchWarning,
                    record({{u"match_id", BIG},
                            {u"warn_player", true},
                            {u"days_left", u" 3 days "},
                            {u"independent_match", true},
                            {u"match_order", int32_t{9}}}),
                    u" 3 days  left before your\nindependent match 9\nis expired.",
                    115,
                    {NoticeButton{NoticeButtonKind::Okay, 40, 20},
                     NoticeButton{NoticeButtonKind::EnterMatch, 150, 20}}},
        MessageCase{"requestWithLongName",
                    NoticeKind::MatchRequest,
                    record({{u"match_id", int64_t{5}},
                            {u"user", u"Bartholomew Fitzgerald-Smythe"},
                            {u"independent_match", false},
                            {u"match_order", int32_t{1}}}),
                    u"Bartholomew Fitzgerald-Smythe\nis ready to face\nyou in your tournament\nmatch 1.",
                    115,
                    {NoticeButton{NoticeButtonKind::EnterMatch, 10, 20},
                     NoticeButton{NoticeButtonKind::Busy, 270, 20}}},
        MessageCase{"coming",
                    NoticeKind::MatchConfirmation,
                    record({{u"coming", true}, {u"user", u"Ann"}}),
                    u"Ann\nis coming to face you.",
                    65,
                    {OKAY_40}},
        MessageCase{"busy",
                    NoticeKind::MatchConfirmation,
                    record({{u"coming", false}, {u"user", u"Ann"}}),
                    u"Ann\nis busy right now.",
                    65,
                    {OKAY_40}},
        MessageCase{
            "newLevel",
            NoticeKind::NewLevel,
            record({{u"new_hspl", true}, {u"user", u"Ann"}, {u"time", u"1:02.5"}, {u"level", int32_t{-4}}}),
            u"Level -4\nAnn\nhas beaten the level in\n1:02.5.",
            115,
            {OKAY_15}},
        MessageCase{
            "beaten",
            NoticeKind::Beaten,
            record({{u"check_beaten", true}, {u"user", u"Ann"}, {u"time", u"0.4"}, {u"level", int32_t{12}}}),
            u"Level 12\nAnn\nhas beaten your time\nby 0.4.",
            115,
            {OKAY_15}},
        MessageCase{"tourneyNoContest",
                    NoticeKind::TourneyDefaultWinner,
                    record({{u"default_winner", u"No Contest"}, {u"user", u"Bob"}, {u"tourney_id", BIG}}),
                    u"Tournament 3000000000\nhas ended in \"No Contest\"\nbecause of lack of activity.",
                    85,
                    {OKAY_35}},
        MessageCase{"tourneyOtherWon",
                    NoticeKind::TourneyDefaultWinner,
                    record({{u"default_winner", u"Ann"}, {u"user", u"Bob"}, {u"tourney_id", int64_t{4}}}),
                    u"Tournament 4\nAnn\nhas won tournament because\nof lack of activity.",
                    115,
                    {OKAY_15}},
        MessageCase{
            "tourneyYouWonWithoutId",
            NoticeKind::TourneyDefaultWinner,
            record({{u"default_winner", u"Bob"}, {u"user", u"Bob"}}),
            u"Tournament \nYou have won the tournament\nbecause of your opponent's\nlack of activity.",
            115,
            {OKAY_15}},
        MessageCase{"advance",
                    NoticeKind::TourneyAdvance,
                    record({{u"tourney_match_bracket_advance", true}, {u"tourney_id", int64_t{4}}}),
                    u"Tournament 4\nYou've moved up a bracket\nbecause of lack of activity.",
                    85,
                    {OKAY_35}},
        MessageCase{"winner",
                    NoticeKind::TourneyWinner,
                    record({{u"winner", u"Ann"}, {u"tourney_id", int64_t{4}}}),
                    u"Tournament 4\nAnn\nhas won the tournament.",
                    85,
                    {OKAY_35}},
        MessageCase{"opponent",
                    NoticeKind::TourneyOpponent,
                    record({{u"opponent", u"Ann"}, {u"tourney_id", int64_t{4}}}),
                    u"Tournament 4\nAnn\nis your next opponent.",
                    85,
                    {OKAY_35}}),
    [](const ::testing::TestParamInfo<MessageCase>& param) { return param.param.name; });

// Registered under the plain suite name Messages, while the table rows run as Variants/Messages,
// so a filter of Messages.* picks this test and not the rows.
TEST(Messages, matchTypeFollowsTheIndependentFlag)
{
    EXPECT_EQ(
        layoutOf(NoticeKind::MatchRequest, record({{u"match_id", int64_t{1}}, {u"independent_match", true}}))
            .matchType,
        u"independent");
    // Absent or not a flag: a tournament match.
    EXPECT_EQ(layoutOf(NoticeKind::MatchWarning, record({{u"match_id", int64_t{1}}})).matchType,
              u"tournament");
    // The text "true" is not a boolean value, so it is treated like an absent flag.
    EXPECT_EQ(layoutOf(NoticeKind::MatchWarning,
                       record({{u"match_id", int64_t{1}}, {u"independent_match", u"true"}}))
                  .matchType,
              u"tournament");
}

// --- The settings body.

struct SettingsCase
{
    const char* name;
    std::u16string body;
    // An empty list and a list holding one false are different results: a body of commas gives the
    // first and an empty body gives the second.
    std::vector<bool> values;
};

void PrintTo(const SettingsCase& c, std::ostream* out)
{
    *out << c.name;
}

class SettingsBodies : public ::testing::TestWithParam<SettingsCase>
{
};

TEST_P(SettingsBodies, readOneValuePerField)
{
    EXPECT_EQ(readNotificationSettings(GetParam().body), GetParam().values);
}

// The body is split at commas, and empty fields are dropped at the end but kept at the start and
// in the middle. So "true,,true" gives true, false, true, while "true,false,," gives two values
// and ",,," gives none. The empty body is the exception and counts as one empty field, which reads
// as false. A field is true when it spells "true" in any letter case; blanks are not trimmed, so "
// true" is false, and so are "1" and "yes".
INSTANTIATE_TEST_SUITE_P(
    Bodies, SettingsBodies,
    ::testing::Values(SettingsCase{"letterCase", u"TRUE,True,tRuE,false", {true, true, true, false}},
                      SettingsCase{"nothingTrimmed", u" true,true ,1,yes", {false, false, false, false}},
                      SettingsCase{"emptyBody", u"", {false}}, SettingsCase{"commasOnly", u",,,", {}},
                      SettingsCase{"trailingCommasDropped", u"true,false,,", {true, false}},
                      SettingsCase{"emptyFieldBetween", u"true,,true", {true, false, true}},
                      SettingsCase{"leadingEmptyField", u",true", {false, true}}),
    [](const ::testing::TestParamInfo<SettingsCase>& param) { return param.param.name; });

// --- The match information body.

struct MatchInfoCase
{
    const char* name;
    std::u16string body;
    // Empty when the body must be refused as a whole; there is no partly filled result.
    std::optional<MatchInfo> info;
};

void PrintTo(const MatchInfoCase& c, std::ostream* out)
{
    *out << c.name;
}

class MatchInfoBodies : public ::testing::TestWithParam<MatchInfoCase>
{
};

TEST_P(MatchInfoBodies, readFourFieldsOrNothing)
{
    const std::optional<MatchInfo> read = readMatchInfo(GetParam().body);
    // Stops the test when one side is empty and the other is not, so the expected info
    // dereferenced below is known to be there whenever something was read.
    ASSERT_EQ(read.has_value(), GetParam().info.has_value());
    if (read)
    {
        EXPECT_EQ(zid::toUtf8(read->host), zid::toUtf8(GetParam().info->host));
        EXPECT_EQ(read->teamSize, GetParam().info->teamSize);
        EXPECT_EQ(read->scoreLimit, GetParam().info->scoreLimit);
        // 1 when the fourth field spells "true" in any letter case, and 2 for any other text.
        EXPECT_EQ(read->startingPlayer, GetParam().info->startingPlayer);
    }
}

// Trailing empty fields vanish here too, so "Ann,3,7," has three fields and is refused, while
// "Ann,3,7, " keeps a fourth field holding a blank and gives starting player 2. A fifth field is
// ignored. Numbers may carry a sign but need a digit, take no blanks, and must fit 32 bits:
// -2147483648 is accepted, and 2147483648, one past the highest value, is refused.
INSTANTIATE_TEST_SUITE_P(
    Bodies, MatchInfoBodies,
    ::testing::Values(MatchInfoCase{"hostStarts", u"Ann,3,7,TRUE", MatchInfo{u"Ann", 3, 7, 1}},
                      MatchInfoCase{"guestStarts", u"Ann,3,7,no", MatchInfo{u"Ann", 3, 7, 2}},
                      MatchInfoCase{"extraFieldsIgnored", u"Ann,+3,-7,true,x", MatchInfo{u"Ann", 3, -7, 1}},
                      MatchInfoCase{"emptyFourthField", u"Ann,3,7, ", MatchInfo{u"Ann", 3, 7, 2}},
                      MatchInfoCase{"threeFields", u"Ann,3,7", std::nullopt},
                      MatchInfoCase{"emptyFourthDropped", u"Ann,3,7,", std::nullopt},
                      MatchInfoCase{"notANumber", u"Ann,three,7,true", std::nullopt},
                      MatchInfoCase{"blankNumber", u"Ann, 3,7,true", std::nullopt},
                      MatchInfoCase{"signOnly", u"Ann,-,7,true", std::nullopt},
                      MatchInfoCase{"beyond32Bits", u"Ann,3,2147483648,true", std::nullopt},
                      MatchInfoCase{"lowest32Bits", u"Ann,3,-2147483648,true",
                                    MatchInfo{u"Ann", 3, INT32_MIN, 1}},
                      MatchInfoCase{"empty", u"", std::nullopt}),
    [](const ::testing::TestParamInfo<MatchInfoCase>& param) { return param.param.name; });

// --- The pending list: equality, cap and tags.

TEST(NoticeQueue, leavesOutEqualRecordsWhateverTheirTags)
{
    std::vector<NoticeRecord> pending;
    NoticeRecord first = record({{u"coming", true}, {u"user", u"Ann"}});
    first.forName = u"Bob";
    NoticeRecord again = first;
    // Only the tag differs from the first record, so the append below shows that the tag plays no
    // part in equality.
    again.forName = u"Carl";
    EXPECT_EQ(link::appendNotice(pending, first), link::NoticeIntakeResult::Added);
    EXPECT_EQ(link::appendNotice(pending, again), link::NoticeIntakeResult::AlreadyPending);
    // A 32-bit and a 64-bit value of 5 differ, and so does the answer's match id.
    NoticeRecord narrow = record({{u"level", int32_t{5}}, {u"check_beaten", true}});
    NoticeRecord wide = record({{u"level", int64_t{5}}, {u"check_beaten", true}});
    NoticeRecord answer = first;
    answer.answerMatchId = 9;
    EXPECT_EQ(link::appendNotice(pending, narrow), link::NoticeIntakeResult::Added);
    EXPECT_EQ(link::appendNotice(pending, wide), link::NoticeIntakeResult::Added);
    EXPECT_EQ(link::appendNotice(pending, answer), link::NoticeIntakeResult::Added);
    // The first record, the narrow one, the wide one and the answer; the refused copy left nothing
    // behind.
    ASSERT_EQ(pending.size(), 4u);
    // Serials rise in the order of appending, which lets a later removal name one record even when
    // the list has shifted.
    EXPECT_LT(pending[0].serial, pending[1].serial);
}

TEST(NoticeQueue, dropsTheNewcomerOnceOneHundredWait)
{
    std::vector<NoticeRecord> pending;
    for (int32_t i = 0; i < 100; ++i)
    {
        // The level changes on each pass because equal records would be refused as already pending
        // and the list would never reach its cap.
        ASSERT_EQ(link::appendNotice(pending, record({{u"check_beaten", true}, {u"level", i}})),
                  link::NoticeIntakeResult::Added);
    }
    EXPECT_EQ(link::appendNotice(pending, record({{u"check_beaten", true}, {u"level", int32_t{100}}})),
              link::NoticeIntakeResult::Full);
    ASSERT_EQ(pending.size(), 100u);
    // The last entry is still level 99, so the refused newcomer pushed nobody out.
    EXPECT_EQ(pending.back().values.at(u"level"), NoticeValue(int32_t{99}));
    // Room again once the head is answered.
    pending.erase(pending.begin());
    EXPECT_EQ(link::appendNotice(pending, record({{u"check_beaten", true}, {u"level", int32_t{100}}})),
              link::NoticeIntakeResult::Added);
}

TEST(NoticeQueue, aRemovedRecordCountsAsPendingForAMoment)
{
    std::vector<NoticeRecord> pending;
    link::RecentNotices recent;
    int64_t millis = 50000;
    // Captured by reference, so adding to millis moves the time that the recent list sees, without
    // any waiting.
    recent.clock = [&millis] { return millis; };
    const NoticeRecord beaten = record({{u"check_beaten", true}, {u"level", int32_t{3}}});
    ASSERT_EQ(link::appendNotice(pending, recent, beaten), link::NoticeIntakeResult::Added);
    // No pending record has this serial. The call reports false, and the next check shows that a
    // failed removal is not remembered either.
    EXPECT_FALSE(link::removeNotice(pending, recent, pending.front().serial + 1));
    EXPECT_EQ(recent.size(), 0u);
    ASSERT_TRUE(link::removeNotice(pending, recent, pending.front().serial));
    EXPECT_TRUE(pending.empty());
    // One millisecond before the window closes. The record was removed at 50000, and its age is
    // now RECENT_NOTICE_MILLIS - 1, so a copy is still turned away although the list itself is
    // empty.
    millis += link::RECENT_NOTICE_MILLIS - 1;
    EXPECT_EQ(link::appendNotice(pending, recent, beaten), link::NoticeIntakeResult::AlreadyPending);
    EXPECT_TRUE(pending.empty());
    // Another record is never taken for it.
    EXPECT_EQ(link::appendNotice(pending, recent, record({{u"check_beaten", true}, {u"level", int64_t{3}}})),
              link::NoticeIntakeResult::Added);
    // The age now equals RECENT_NOTICE_MILLIS, which is already outside the window. It also shows
    // that the copy refused a millisecond earlier did not restart the window, or this append would
    // be refused as well.
    millis += 1;
    EXPECT_EQ(link::appendNotice(pending, recent, beaten), link::NoticeIntakeResult::Added);
    // The 64-bit record and the one just let in again.
    EXPECT_EQ(pending.size(), 2u);
}

TEST(NoticeQueue, remembersAtMostOneHundredRemovedRecordsAndDropsTheOldestFirst)
{
    std::vector<NoticeRecord> pending;
    link::RecentNotices recent;
    int64_t millis = 0;
    recent.clock = [&millis] { return millis; };
    const auto level = [](int32_t i) { return record({{u"new_hspl", true}, {u"level", i}}); };
    // Runs 101 times, one more than the recent list can hold. The clock stands still meanwhile, so
    // level 0 leaves because of the cap and not because of its age.
    for (int32_t i = 0; i <= 100; ++i)
    {
        ASSERT_EQ(link::appendNotice(pending, recent, level(i)), link::NoticeIntakeResult::Added);
        // Removing within the same pass keeps the pending list at one record, so front() is the
        // one just added and the pending cap is never reached.
        ASSERT_TRUE(link::removeNotice(pending, recent, pending.front().serial));
    }
    EXPECT_EQ(recent.size(), link::MAX_RECENT_NOTICES);
    EXPECT_FALSE(recent.holds(level(0)));
    EXPECT_TRUE(recent.holds(level(1)));
    EXPECT_TRUE(recent.holds(level(100)));
    // Records past the window leave at the next removal.
    millis += link::RECENT_NOTICE_MILLIS;
    ASSERT_EQ(link::appendNotice(pending, recent, level(0)), link::NoticeIntakeResult::Added);
    ASSERT_TRUE(link::removeNotice(pending, recent, pending.front().serial));
    // The hundred older records went out together during this removal, leaving just the level 0
    // added above.
    EXPECT_EQ(recent.size(), 1u);
    EXPECT_FALSE(recent.holds(level(100)));
}

TEST(NoticeQueue, aCopyOfARemovedRecordIsAnsweredEvenWhenTheListIsFull)
{
    std::vector<NoticeRecord> pending;
    link::RecentNotices recent;
    // A clock that never moves keeps the removed record inside the window for the whole test.
    recent.clock = [] { return int64_t{7}; };
    const NoticeRecord coming = record({{u"coming", true}, {u"user", u"Ann"}});
    ASSERT_EQ(link::appendNotice(pending, recent, coming), link::NoticeIntakeResult::Added);
    ASSERT_TRUE(link::removeNotice(pending, recent, pending.front().serial));
    for (int32_t i = 0; i < 100; ++i)
    {
        ASSERT_EQ(link::appendNotice(pending, recent, record({{u"check_beaten", true}, {u"level", i}})),
                  link::NoticeIntakeResult::Added);
    }
    // The recent records have to be consulted before the cap. With the checks the other way round,
    // the full list would answer Full for a notice that was already dealt with.
    EXPECT_EQ(link::appendNotice(pending, recent, coming), link::NoticeIntakeResult::AlreadyPending);
}

TEST(NoticeQueue, keepsOnlyTheRecordsOfThePlayerSigningIn)
{
    std::vector<NoticeRecord> pending;
    for (const char16_t* who : {u"Ann", u"Bob", u"Ann"})
    {
        NoticeRecord made = record({{u"winner", std::u16string(who)}});
        made.forName = who;
        // Pushed directly because the two records for Ann hold equal values, and appendNotice
        // would refuse the second.
        pending.push_back(made);
    }
    link::keepNoticesFor(pending, u"Ann");
    ASSERT_EQ(pending.size(), 2u);
    EXPECT_EQ(pending[0].forName, u"Ann");
    EXPECT_EQ(pending[1].forName, u"Ann");
    // Names are compared with their letter case, so "ann" matches neither record and the list is
    // emptied.
    link::keepNoticesFor(pending, u"ann");
    EXPECT_TRUE(pending.empty());

    // The same holds for the records removed a moment ago.
    link::RecentNotices recent;
    recent.clock = [] { return int64_t{0}; };
    for (const char16_t* who : {u"Ann", u"Bob"})
    {
        // Both records hold the same values, so the tag alone decides which of them keepFor
        // leaves.
        NoticeRecord made = record({{u"winner", u"Cy"}});
        made.forName = who;
        recent.remember(made);
    }
    recent.keepFor(u"Bob");
    ASSERT_EQ(recent.size(), 1u);
    // The record asked about carries no tag and is still found, since holds, like the pending
    // list, compares without it.
    EXPECT_TRUE(recent.holds(record({{u"winner", u"Cy"}})));
    // No remembered record is tagged for this player, so the last one goes too and its notice
    // would no longer be taken for a repeat.
    recent.keepFor(u"Dee");
    EXPECT_FALSE(recent.holds(record({{u"winner", u"Cy"}})));
}

} // namespace
} // namespace skyloftball::notices
