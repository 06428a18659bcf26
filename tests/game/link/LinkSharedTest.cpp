// The receive thread's record on its own: datagrams handed to the dispatcher land in the fields
// of the record its receiver was given, and in no other.

#include "game/link/LinkShared.hpp"

#include "../match/SnapshotFixtures.hpp"
#include "LinkTestSupport.hpp"
#include "game/link/DatagramDispatcher.hpp"
#include "utils/JsonValue.hpp"

#include <string>

#include <gtest/gtest.h>

namespace skyloftball::link
{
namespace
{

using testing::RecordingLog;
using testing::RecordingTransport;

// The lobby text and the "okay" datagram below spell this number out as 7, so they have to change
// with it.
constexpr int64_t MATCH = 7;

// A datagram, the scene it arrives in, and a check of the record afterwards. The check is a plain
// function pointer, so its lambdas cannot capture anything and see nothing but the record.
struct RecordCase
{
    const char* name;
    int32_t scene;
    // The datagram's text.
    std::string datagram;
    // What the record holds afterwards.
    bool (*holds)(const LinkShared&);
};

// Gives each test a new record with its own receiver, dispatcher and sender. Tests that are not
// parameterized use it too; those must not call GetParam().
class LinkSharedRecord : public ::testing::TestWithParam<RecordCase>
{
protected:
    void SetUp() override
    {
        // The match and team size that incoming datagrams are held against: a snapshot of match 8
        // is dropped, and one with a member index of 9 is refused for a team of two.
        record.currentMatchId = MATCH;
        record.onlineMatchTeamSize = 2;
        record.name.store(u"Ann");
        record.lumcode.store(u"code");
    }
    void receive(const std::string& text, int32_t scene)
    {
        // Set before the dispatch, so that the datagram is handled under the scene its case names.
        // The dispatch runs on the test's own thread, and the record can be checked as soon as it
        // returns.
        record.scene = scene;
        dispatcher.dispatch(text, receiver);
    }

    // Order matters here: the sender, dispatcher and receiver refer to the members above them,
    // which are therefore built first and destroyed last.
    LinkShared record;
    RecordingLog log;
    RecordingTransport transport;
    DatagramSender sender{&transport, log};
    DatagramDispatcher dispatcher{sender, log};
    LinkShared::Receiver receiver{record, {}, &log, [] { return int64_t{0}; }};
};

// Puts raw JSON members behind the fixed ones: "countdown":40 gives
// {"game":"skyloftball","match_id":7,"countdown":40}. `members` must not be empty, or the comma
// before the brace would make the text invalid JSON.
std::string lobby(const std::string& members)
{
    return R"({"game":"skyloftball","match_id":7,)" + members + "}";
}

// With a team of two the member indexes run from 0 to 3, so "humans" of [0,9] refuses the
// snapshot, and its otherwise good event must not be queued either. The notice names Bob as its
// user, yet is queued for Ann, the name held by the record. The last two cases use scene 1,
// outside lobby and match.
const RecordCase RECORD_CASES[] = {
    {"aLobbyCountdownIsCountedAndStored", DatagramDispatcher::LOBBY_SCENE, lobby(R"("countdown":40)"),
     [](const LinkShared& r) { return r.timeTillMatchStart == 40 && r.lobbyDatagrams == 1; }},
    {"theOtherPlayerGoneResetsTheCountdown", DatagramDispatcher::LOBBY_SCENE, lobby(R"("connected":false)"),
     [](const LinkShared& r)
     { return !r.otherPlayerConnected && r.timeTillMatchStart == DatagramDispatcher::COUNTDOWN_RESET; }},
    {"theOtherPlayersPictureIsOffered", DatagramDispatcher::LOBBY_SCENE,
     lobby(R"("connected":true,"profile_pic":"Robot")"),
     [](const LinkShared& r)
     { return r.otherPlayerConnected && r.profilePic2.holds(std::u16string(u"Robot")); }},
    {"aDeletedLobbyIsTheDatagramsWord", DatagramDispatcher::LOBBY_SCENE, lobby(R"("deleted":true)"),
     [](const LinkShared& r) { return r.deletedMatch.byDatagram && !r.deletedMatch.byWeb; }},
    {"aSnapshotIsStoredWithItsValuesAndEvents", DatagramDispatcher::MATCH_SCENE,
     skyloftball::testing::snapshotOf(2).set("scores", "[3,1]").set("events", R"(["catch"])").text(),
     [](const LinkShared& r)
     {
         // Loaded once, so that all the checks below look at the same snapshot.
         const auto held = r.latestSnapshot.load();
         // Popping changes the queue although the check gets a const reference. The cast is valid
         // because the fixture's record is not itself a const object.
         const auto event = const_cast<LinkShared&>(r).matchEvents.tryPop();
         return held != nullptr && held->json != nullptr && held->values.matchId == MATCH &&
                held->values.teamSize == 2 && held->values.scores[0] == 3 && held->values.scores[1] == 1 &&
                event == u"catch";
     }},
    {"aSnapshotThatFailsTheCheckIsNotStoredNorAreItsEvents", DatagramDispatcher::MATCH_SCENE,
     skyloftball::testing::snapshotOf(2).set("humans", "[0,9]").set("events", R"(["catch"])").text(),
     [](const LinkShared& r) { return !r.latestSnapshot.isSet() && r.matchEvents.empty(); }},
    {"aSnapshotOfAnotherMatchIsNotStored", DatagramDispatcher::MATCH_SCENE,
     skyloftball::testing::snapshotOf(2, MATCH + 1).text(),
     [](const LinkShared& r) { return !r.latestSnapshot.isSet(); }},
    {"aResultIsStored", DatagramDispatcher::MATCH_SCENE, skyloftball::testing::resultOf(2, "score").text(),
     [](const LinkShared& r) { return r.matchResult.isSet(); }},
    {"thePresenceAnswerMarksThePlayerOnline", 1, R"({"game":"skyloftball","online":true})",
     [](const LinkShared& r) { return r.establishedOnline.load(); }},
    {"aNoticeIsQueuedForThePlayerSignedIn", 1,
     R"({"game":"skyloftball","winner":"Bob","user":"Bob","tourney_id":4})",
     [](const LinkShared& r)
     { return r.notifications_.size() == 1 && r.notifications_.front().forName == u"Ann"; }},
};

TEST_P(LinkSharedRecord, aDatagramLandsInTheRecordOfItsReceiver)
{
    const RecordCase& c = GetParam();
    receive(c.datagram, c.scene);
    // Checks that the fields named by the case changed; a failure prints which case it was through
    // the test's name.
    EXPECT_TRUE(c.holds(record));
}

INSTANTIATE_TEST_SUITE_P(Datagrams, LinkSharedRecord, ::testing::ValuesIn(RECORD_CASES),
                         [](const ::testing::TestParamInfo<RecordCase>& param) { return param.param.name; });

// One datagram carries three members, and each has to take effect: handling the first must not end
// the handling of the rest.
TEST_F(LinkSharedRecord, stopAnswersClearTheirFlagsAndOkayItsAnswer)
{
    record.otherPlayerAcceptsMatchNotifications = true;
    record.otherPlayerAcceptsLevelNotifications = true;
    // The answer for a match lives in two places, the reply and its tag, under the same match id.
    // The "okay" for match 7 must clear both, or a tag would remain without its reply.
    record.matchesToRespond.put(MATCH, Coming::Yes);
    record.answerTags[MATCH] = AnswerTag{u"Ann", 1};
    receive(R"({"game":"skyloftball","stop_notifications":true,"stop_hspl":true,"okay":true,"match_id":7})",
            1);
    EXPECT_FALSE(record.otherPlayerAcceptsMatchNotifications);
    EXPECT_FALSE(record.otherPlayerAcceptsLevelNotifications);
    EXPECT_FALSE(record.matchesToRespond.containsKey(MATCH));
    EXPECT_TRUE(record.answerTags.empty());
}

TEST_F(LinkSharedRecord, aMatchSnapshotIsCheckedOnceWithItsEvents)
{
    // An event that is no text fails the snapshot's one check: nothing of it is queued or stored.
    receive(skyloftball::testing::snapshotOf(2).set("events", R"(["catch",1])").text(),
            DatagramDispatcher::MATCH_SCENE);
    EXPECT_FALSE(record.latestSnapshot.isSet());
    EXPECT_TRUE(record.matchEvents.empty());
    // The whole list is compared, so a second check of the same snapshot would show as a second
    // line.
    EXPECT_EQ(log.lines, (std::vector<std::u16string>{
                             u"[Error Main UDP] Dropped a snapshot: \"events\" is not an array of strings"}));
}

TEST(CheckedSnapshot, keepsTheDocumentWithTheValuesOrNamesTheFault)
{
    const auto json = skyloftball::testing::snapshotOf(2).json();
    const auto checked = CheckedSnapshot::check(json, 2);
    ASSERT_NE(checked, nullptr);
    // Compares pointers: the checked snapshot holds the very document it was given and not a copy
    // of it.
    EXPECT_EQ(checked->json, json);
    EXPECT_EQ(checked->values.teamSize, 2);

    std::u16string_view fault;
    // The same document read for a team of three is refused with a null result, and the reason
    // goes to `fault`. The call above left that argument out, so it is optional.
    EXPECT_EQ(CheckedSnapshot::check(json, 3, &fault), nullptr);
    EXPECT_FALSE(fault.empty());
    // No document at all is also a refusal and not a crash. `fault` still held the earlier reason,
    // so this shows that it is overwritten.
    EXPECT_EQ(CheckedSnapshot::check(nullptr, 2, &fault), nullptr);
    EXPECT_EQ(fault, u"none");
}

} // namespace
} // namespace skyloftball::link
