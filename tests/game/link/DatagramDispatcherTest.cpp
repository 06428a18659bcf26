/*
 * Feeds JSON texts to a DatagramDispatcher surrounded by recorders, then checks what came out:
 * effects on the game state, datagrams sent, and lines or traces logged. The Dispatch table gives
 * one text to a fresh fixture with a fixed scene, match and level. Repeats gives several texts to
 * one fixture, so a notice left by an earlier text decides what a later copy does. In both
 * fixtures the dispatcher answers through a sender that writes to the recording transport, where
 * the tests find the answers. StrictJson leaves the dispatcher out and checks the grammar function
 * alone.
 */
#include "game/link/DatagramDispatcher.hpp"

#include "game/link/LinkTestSupport.hpp"

#include <vector>

#include <gtest/gtest.h>

namespace skyloftball::link
{
namespace
{

using Effects = std::vector<std::string>;

// One row of the table: scene and text go in, the rest is the expected outcome. The last three
// members default to nothing, so a row that names only its effects also demands that no failure
// was traced, no datagram sent and no line logged.
struct DispatchCase
{
    const char* name;
    // In the rows below 23 is the lobby and 15 the match. 1 is neither of them, and a snapshot for
    // the current match has no effect there.
    int32_t scene;
    std::string text;
    // Compared as an ordered list, so "event=catch", "event=toss", "snapshot" fails if the
    // snapshot comes first. Notices are spelled with their keys in alphabetical order, not in the
    // order of the text. Ids end in L, levels and match orders in i, and the match of an answer
    // stands behind a bar, apart from the keys.
    Effects effects;
    // Failures printed with their trace, datagrams sent, log lines.
    size_t traces = 0;
    // Only the number is checked here; the bytes of the answers are compared in the Repeats tests.
    size_t sent = 0;
    // The rejected text is expected untrimmed: " [1, 2]" begins with a blank, so its line has two
    // blanks after the colon.
    std::vector<std::u16string> lines = {};

    void PrintTo(const DispatchCase& c, std::ostream* out) { *out << c.name; }
};

// 2 to the power of 53, plus 1: the first whole number that a double cannot hold. Read through a
// double it would become 9007199254740992 and the rows for the current match would fail, so match
// ids have to be read as 64-bit integers.
constexpr int64_t CURRENT = 9007199254740993;
// Rows with level 3 match this and must have their effect; rows with level 4 or 2 must have none.
constexpr int32_t ANNOUNCED = 3;

// A new fixture is built for each row, so effects, traces and sent datagrams start empty and the
// rows do not depend on their order.
class Dispatch : public ::testing::TestWithParam<DispatchCase>
{
protected:
    testing::RecordingLog log;
    testing::RecordingTransport transport;
    // Members are built from top to bottom. The sender takes the transport and the log, and the
    // dispatcher takes the sender, so each has to stay below what it is given.
    DatagramSender sender{&transport, log};
    DatagramDispatcher dispatcher{sender, log};
    testing::RecordingState state;
};

TEST_P(Dispatch, hasItsEffectsInOrder)
{
    const DispatchCase& c = GetParam();
    // Scene, match and level must be in place before the dispatch, because the rows are written
    // against them: the same snapshot counts in scene 15 and is ignored in scene 1.
    state.scene_ = c.scene;
    state.matchId = CURRENT;
    state.level = ANNOUNCED;
    dispatcher.dispatch(c.text, state);
    // These are EXPECT checks, so a failing row still reports the other three outcomes.
    EXPECT_EQ(state.effects, c.effects);
    // A wrong count shows the first recorded trace, which tells why a text failed. The list may
    // also be empty here, when a failure was expected and none came, hence the guard.
    EXPECT_EQ(log.traces.size(), c.traces) << (log.traces.empty() ? "" : log.traces[0]);
    EXPECT_EQ(transport.sent.size(), c.sent);
    EXPECT_EQ(log.lines, c.lines);
}

// The member that names the game, without braces or commas, so that a row can put it first or
// last. It has to stand outside the raw strings to be replaced; the neighbouring literals are then
// joined. "{" G R"(, "online": false})" becomes {"game": "skyloftball", "online": false}.
#define G R"("game": "skyloftball")"
// Must have the same digits as CURRENT. It reaches the text as a JSON number; the row that puts
// quotes around it expects a failure, since a match id given as text is not converted.
#define CUR "9007199254740993"

// Bad texts end in three ways. An array or an empty text gives a log line; broken JSON or a needed
// member that is missing or of the wrong type gives one trace; another game gives nothing. Level
// 3.0 fails although its value is whole, and 2147483648 fails because it is one above the 32-bit
// maximum. A failure does not undo earlier effects: with "online" and an incomplete "warn_player",
// the online effect stays. A null "match_order" is left out of the notice, while a missing one is
// a failure.
INSTANTIATE_TEST_SUITE_P(
    Link, Dispatch,
    ::testing::Values(
        // Reading the text.
        DispatchCase{"presenceAnswer", 1, R"({"online": true, )" G "}", {"online"}},
        DispatchCase{"surroundingBlanksAreTrimmed",
                     1,
                     "\n\t {" G R"(, "online": true} )"
                     "\r\n",
                     {"online"}},
        DispatchCase{"anotherGameIsDroppedSilently", 1, R"({"game": "other", "online": true})", {}},
        DispatchCase{"gameMissingIsAFailure", 1, R"({"online": true})", {}, 1},
        DispatchCase{"gameOfAnotherTypeIsAFailure", 1, R"({"game": 1, "online": true})", {}, 1},
        DispatchCase{
            "anArrayIsLoggedAsItCame", 1, " [1, 2]", {}, 0, 0, {u"[Error Main UDP] Got message:  [1, 2]"}},
        DispatchCase{"emptyTextIsLogged", 1, "", {}, 0, 0, {u"[Error Main UDP] Got message: "}},
        DispatchCase{"aLoneBraceIsAFailure", 1, "{", {}, 1},
        DispatchCase{"unquotedNamesAreNotJson", 1, "{game: skyloftball, online: true}", {}, 1},
        DispatchCase{"commentsAreNotJson", 1, "{" G R"(, "online": true /* x */})", {}, 1},
        DispatchCase{"trailingCommaIsNotJson", 1, "{" G R"(, "online": true,})", {}, 1},
        DispatchCase{"namesAreMatchedExactly", 1, "{" G R"(, "Online": true})", {}},
        DispatchCase{"aTextIsNotABoolean", 1, "{" G R"(, "online": "true"})", {}, 1},
        DispatchCase{"onlineFalseDoesNothing", 1, "{" G R"(, "online": false})", {}},
        // The lobby.
        DispatchCase{"lobbyGoneWithCountdownKeepsTheCountdown",
                     23,
                     "{" G R"(, "match_id": )" CUR R"(, "connected": false, "countdown": 100})",
                     {"connected=false", "countdown=220", "deleted=false", "countdown=100"}},
        DispatchCase{"lobbyPresenceAndPicture",
                     23,
                     "{" G R"(, "match_id": )" CUR R"(, "connected": true, "profile_pic": "p 1.png"})",
                     {"connected=true", "pic=p 1.png", "deleted=false"}},
        DispatchCase{
            "lobbyDeleted", 23, "{" G R"(, "match_id": )" CUR R"(, "deleted": true})", {"deleted=true"}},
        DispatchCase{"lobbySnapshotStartsTheMatch",
                     23,
                     "{" G R"(, "match_id": )" CUR R"(, "positions": []})",
                     {"deleted=false", "countdown=0", "snapshot"}},
        DispatchCase{"lobbyOfAnotherMatchStillReachesTheCommonPart",
                     23,
                     "{" G R"(, "match_id": 5, "connected": true, "online": true})",
                     {"online"}},
        DispatchCase{"lobbyWithoutMatchIdIsDroppedWhole", 23, "{" G R"(, "online": true})", {}, 1},
        DispatchCase{"lobbyMatchIdAsTextIsAFailure",
                     23,
                     "{" G R"(, "match_id": ")" CUR R"(", "online": true})",
                     {},
                     1},
        // The match.
        DispatchCase{"snapshotQueuesItsEventsFirst",
                     15,
                     "{" G R"(, "match_id": )" CUR R"(, "positions": [], "events": ["catch", "toss"]})",
                     {"event=catch", "event=toss", "snapshot"}},
        DispatchCase{"snapshotWithoutEventsIsDroppedWhole",
                     15,
                     "{" G R"(, "match_id": )" CUR R"(, "positions": [], "online": true})",
                     {},
                     1},
        DispatchCase{"result", 15, "{" G R"(, "match_id": )" CUR R"(, "winningTeam": 1})", {"result"}},
        DispatchCase{"snapshotOfAnotherMatchIsIgnored", 15, "{" G R"(, "match_id": 4, "positions": []})", {}},
        DispatchCase{"snapshotsOutsideTheLobbyAndMatchAreIgnored",
                     1,
                     "{" G R"(, "match_id": )" CUR R"(, "positions": [], "events": []})",
                     {}},
        // Stops and okay, keyed to what they stop.
        DispatchCase{"stopNotificationsForTheCurrentMatch",
                     1,
                     "{" G R"(, "match_id": )" CUR R"(, "stop_notifications": true})",
                     {"stopMatch"}},
        DispatchCase{"stopNotificationsForAnotherMatchIsIgnored",
                     1,
                     "{" G R"(, "match_id": 8, "stop_notifications": true})",
                     {}},
        DispatchCase{
            "stopNotificationsWithoutMatch", 1, "{" G R"(, "stop_notifications": true})", {"stopMatch"}},
        DispatchCase{"stopBeatenForTheAnnouncedLevel",
                     1,
                     "{" G R"(, "level": 3, "stop_beaten": true})",
                     {"stopBeaten"}},
        DispatchCase{
            "stopBeatenForAnotherLevelIsIgnored", 1, "{" G R"(, "level": 4, "stop_beaten": true})", {}},
        DispatchCase{"stopBeatenWithoutLevel", 1, "{" G R"(, "stop_beaten": true})", {"stopBeaten"}},
        DispatchCase{"stopNewLevelForTheAnnouncedLevel",
                     1,
                     "{" G R"(, "level": 3, "stop_hspl": true})",
                     {"stopLevel"}},
        DispatchCase{
            "stopNewLevelForAnotherLevelIsIgnored", 1, "{" G R"(, "level": 2, "stop_hspl": true})", {}},
        DispatchCase{
            "okayRemovesItsAnswer", 1, "{" G R"(, "match_id": 5, "okay": true})", {"removeAnswer=5"}},
        DispatchCase{"okayWithoutMatchIsAFailure", 1, "{" G R"(, "okay": true})", {}, 1},
        // Notices.
        DispatchCase{"bracketAdvance",
                     1,
                     "{" G R"(, "user": "Me", "tourney_id": 7, "tourney_match_bracket_advance": true})",
                     {"notice{tourney_id=7L,tourney_match_bracket_advance=true,user=Me}"}},
        DispatchCase{
            "defaultWinnerOfATournamentAndOfAMatchGiveTwoNotices",
            1,
            "{" G R"(, "user": "Me", "tourney_id": 7, "match_id": 8, "match_order": 2,)"
            R"( "independent_match": false, "default_winner": "No Contest"})",
            {"notice{default_winner=No Contest,tourney_id=7L,user=Me}",
             "notice{default_winner=No Contest,independent_match=false,match_id=8L,match_order=2i,user=Me}"}},
        DispatchCase{
            "warningKeepsItsBlanks",
            1,
            "{" G R"(, "user": "Ann Lee", "match_id": 8, "match_order": 1, "days_left": "2 days",)"
            R"( "independent_match": true, "warn_player": true})",
            {"notice{days_left=2 days,independent_match=true,match_id=8L,match_order=1i,user=Ann Lee,"
             "warn_player=true}"}},
        DispatchCase{
            "blockedMatchLeavesOutNulls",
            1,
            "{" G R"(, "user": "Me", "match_id": 8, "blocked_match": "won", "blocked_opponent": "Bo",)"
            R"( "blocked_by_you": false, "blocked_each_other": false, "independent_match": true,)"
            R"( "tourney_ended": false, "match_order": null, "tourney_id": null})",
            {"notice{blocked_by_you=false,blocked_each_other=false,blocked_match=won,blocked_opponent=Bo,"
             "independent_match=true,match_id=8L,tourney_ended=false,user=Me}"}},
        DispatchCase{
            "blockedMatchKeepsItsNumbers",
            1,
            "{" G R"(, "user": "Me", "match_id": 8, "blocked_match": "won", "blocked_opponent": "Bo",)"
            R"( "blocked_by_you": false, "blocked_each_other": false, "independent_match": true,)"
            R"( "tourney_ended": false, "match_order": 3, "tourney_id": 4})",
            {"notice{blocked_by_you=false,blocked_each_other=false,blocked_match=won,blocked_opponent=Bo,"
             "independent_match=true,match_id=8L,match_order=3i,tourney_ended=false,tourney_id=4L,user=Me}"}},
        DispatchCase{"blockedMatchNeedsBothNumbersPresent",
                     1,
                     "{" G
                     R"(, "user": "Me", "match_id": 8, "blocked_match": "won", "blocked_opponent": "Bo",)"
                     R"( "blocked_by_you": false, "blocked_each_other": false, "independent_match": true,)"
                     R"( "tourney_ended": false, "tourney_id": null})",
                     {},
                     1},
        DispatchCase{
            "tournamentWinnerAndOpponent",
            1,
            "{" G R"(, "user": "Me", "tourney_id": 7, "winner": "Bo", "opponent": "Cy"})",
            {"notice{tourney_id=7L,user=Me,winner=Bo}", "notice{opponent=Cy,tourney_id=7L,user=Me}"}},
        DispatchCase{"beaten",
                     1,
                     "{" G R"(, "user": "Bo b", "time": "0:02", "level": 3, "check_beaten": true})",
                     {"notice{check_beaten=true,level=3i,time=0:02,user=Bo b}"}},
        DispatchCase{"beatenLevelAsFloatIsAFailure",
                     1,
                     "{" G R"(, "user": "Bo", "time": "0:02", "level": 3.0, "check_beaten": true})",
                     {},
                     1},
        DispatchCase{"levelOutside32BitsIsAFailure",
                     1,
                     "{" G R"(, "user": "Bo", "time": "0:02", "level": 2147483648, "new_hspl": true})",
                     {},
                     1},
        DispatchCase{"newLevel",
                     1,
                     "{" G R"(, "user": "Bo", "time": "1:00", "level": 9, "new_hspl": true})",
                     {"notice{level=9i,new_hspl=true,time=1:00,user=Bo}"}},
        DispatchCase{"matchAnswerHoldsItsMatchApartFromTheKeys",
                     1,
                     "{" G R"(, "user": "Bo", "coming": true, "match_id": 6})",
                     {"notice{coming=true,user=Bo|answer 6}"}},
        DispatchCase{"matchAnswerWithoutMatch",
                     1,
                     "{" G R"(, "user": "Bo", "coming": false})",
                     {"notice{coming=false,user=Bo}"}},
        DispatchCase{"matchRequest",
                     1,
                     "{" G R"(, "user": "Bo", "match_id": 6, "match_order": 0, "independent_match": true,)"
                     R"( "add_notification": true})",
                     {"notice{independent_match=true,match_id=6L,match_order=0i,user=Bo}"}},
        DispatchCase{"matchRequestForTheCurrentMatchIsAnsweredAtOnce",
                     1,
                     "{" G R"(, "user": "Bo", "match_id": )" CUR
                     R"(, "match_order": 0, "independent_match": true,)"
                     R"( "add_notification": true})",
                     {},
                     0,
                     1},
        DispatchCase{"aRequestWithAnAnswerIsOnlyTheAnswer",
                     1,
                     "{" G R"(, "user": "Bo", "match_id": 6, "coming": true, "add_notification": true})",
                     {"notice{coming=true,user=Bo|answer 6}"}},
        DispatchCase{"aFailureKeepsWhatCameBefore",
                     1,
                     "{" G R"(, "online": true, "warn_player": true})",
                     {"online"},
                     1}),
    [](const auto& param) { return std::string(param.param.name); });

// One state receives several texts in a row. A recorded notice stays pending until the test clears
// it, and that is what makes the next copy a repeat.
class Repeats : public ::testing::Test
{
protected:
    testing::RecordingLog log;
    testing::RecordingTransport transport;
    DatagramSender sender{&transport, log};
    DatagramDispatcher dispatcher{sender, log};
    testing::RecordingState state;
    LinkDatagramBuilder expected;
    // The expected answers are built with this sender, so the comparisons hold only while the
    // dispatcher puts the same two strings into what it sends.
    const Sender me{"d1g35t", u"Me"};
};

// The first copy is queued without an answer. The second and third find it pending, add no notice
// and are each answered: three dispatches, one notice, two datagrams.
TEST_F(Repeats, aBeatenNoticeThreeTimesIsQueuedOnceAndAnsweredTwice)
{
    const std::string text =
        R"({"game": "skyloftball", "user": "Bo \"B\"", "time": "0:02", "level": 3, "check_beaten": true})";
    for (int i = 0; i < 3; ++i)
    {
        dispatcher.dispatch(text, state);
    }
    EXPECT_EQ(state.notices.size(), 1u);
    // The name is given here with bare quotes, while the text holds them escaped, so this also
    // checks that the name is unescaped before it goes into the answer.
    const std::string stop(expected.stopBeaten(me, u"Bo \"B\"", 3));
    EXPECT_EQ(transport.sent, (std::vector<std::string>{stop, stop}));

    // Once answered and removed, a later copy is a new notice again.
    state.notices.clear();
    dispatcher.dispatch(text, state);
    EXPECT_EQ(state.notices.size(), 1u);
    // Still the two from before: the copy after the clear was queued and not answered.
    EXPECT_EQ(transport.sent.size(), 2u);
}

// The second dispatch of each text is the one that is answered. The last two texts share the user
// and match 6, yet they count as different notices, so three remain in the queue.
TEST_F(Repeats, eachAnsweredKindGetsItsOwnAnswer)
{
    const std::string level =
        R"({"game": "skyloftball", "user": "Cy", "time": "1:00", "level": 9, "new_hspl": true})";
    const std::string coming = R"({"game": "skyloftball", "user": "Cy", "coming": true, "match_id": 6})";
    const std::string request = R"({"game": "skyloftball", "user": "Cy", "match_id": 6, "match_order": 1,
                                    "independent_match": false, "add_notification": true})";
    for (const std::string* text : {&level, &coming, &request})
    {
        dispatcher.dispatch(*text, state);
        dispatcher.dispatch(*text, state);
    }
    EXPECT_EQ(state.notices.size(), 3u);
    // The order follows the loop: a new level is answered with its level, the coming answer with
    // okay, and the match request with a stop for its match.
    EXPECT_EQ(transport.sent, (std::vector<std::string>{std::string(expected.stopNewLevel(me, u"Cy", 9)),
                                                        std::string(expected.okay(me, 6)),
                                                        std::string(expected.stopNotifications(me, 6))}));
}

// The texts differ only in the match, which an answer notice holds beside its keys. Comparing the
// keys alone would take the second for a copy, drop the notice and send an okay.
TEST_F(Repeats, answersForTwoMatchesAreTwoNotices)
{
    dispatcher.dispatch(R"({"game": "skyloftball", "user": "Cy", "coming": true, "match_id": 6})", state);
    dispatcher.dispatch(R"({"game": "skyloftball", "user": "Cy", "coming": true, "match_id": 7})", state);
    EXPECT_EQ(state.notices.size(), 2u);
    EXPECT_TRUE(transport.sent.empty());
}

// A tournament winner has no answer to send, so its second copy just disappears: one notice and
// nothing sent.
TEST_F(Repeats, unansweredKindsAreDroppedWhilePending)
{
    const std::string text = R"({"game": "skyloftball", "user": "Me", "tourney_id": 7, "winner": "Bo"})";
    dispatcher.dispatch(text, state);
    dispatcher.dispatch(text, state);
    EXPECT_EQ(state.notices.size(), 1u);
    EXPECT_TRUE(transport.sent.empty());
}

TEST_F(Repeats, theCurrentMatchRequestIsAnsweredWithItsMatch)
{
    // Makes the request below one for the current match. It is then answered on its first copy and
    // never queued, unlike the request for match 6 above, which needed a second copy to be
    // answered.
    state.matchId = 44;
    dispatcher.dispatch(R"({"game": "skyloftball", "user": "Cy", "match_id": 44, "match_order": 1,
                            "independent_match": false, "add_notification": true})",
                        state);
    EXPECT_TRUE(state.notices.empty());
    EXPECT_EQ(transport.sent, (std::vector<std::string>{std::string(expected.stopNotifications(me, 44))}));
}

struct StrictCase
{
    const char* name;
    std::u16string text;
    bool json;
};

// GoogleTest finds this function through the namespace of its argument and shows a failing case by
// its name.
void PrintTo(const StrictCase& c, std::ostream* out)
{
    *out << c.name;
}

class StrictJson : public ::testing::TestWithParam<StrictCase>
{
};

// Calls isStrictJson directly, so a wrong verdict on the grammar shows up apart from any
// dispatching.
TEST_P(StrictJson, followsTheGrammar)
{
    EXPECT_EQ(isStrictJson(GetParam().text), GetParam().json);
}

// Escapes with a doubled backslash reach the function as JSON escapes, while the single \n in
// rawLineBreakInString is a real line break inside a string, which JSON forbids. Nesting is
// bounded: 512 arrays around a 1 are accepted, 600 are refused. Those 600 are properly closed, so
// their depth is the only reason for the refusal.
INSTANTIATE_TEST_SUITE_P(
    Link, StrictJson,
    ::testing::Values(
        StrictCase{"object", u"{\"a\": [1, -0.5e+3, true, false, null, \"x\\u00e9\\n\"]}", true},
        StrictCase{"emptyContainers", u" {\"a\": {}, \"b\": []} ", true}, StrictCase{"scalar", u"12", true},
        StrictCase{"leadingZero", u"[01]", false}, StrictCase{"bareDot", u"[1.]", false},
        StrictCase{"singleQuotes", u"{'a': 1}", false},
        StrictCase{"rawLineBreakInString", u"[\"a\nb\"]", false},
        StrictCase{"badEscape", u"[\"\\x\"]", false}, StrictCase{"shortUnicodeEscape", u"[\"\\u12\"]", false},
        StrictCase{"twoValues", u"{} {}", false}, StrictCase{"unclosed", u"[[1]", false},
        StrictCase{"mismatched", u"[1}", false}, StrictCase{"missingColon", u"{\"a\" 1}", false},
        StrictCase{"leadingComma", u"[,1]", false},
        StrictCase{"tooDeep", std::u16string(600, u'[') + std::u16string(600, u']'), false},
        StrictCase{"deepEnough", std::u16string(512, u'[') + u"1" + std::u16string(512, u']'), true}),
    [](const auto& param) { return std::string(param.param.name); });

} // namespace
} // namespace skyloftball::link
