// The online match without a window: snapshots stored by the receive thread's state and applied on
// the test's clock onto the rules model, the events' sounds counted, the result, the own player's
// prediction, and the input and forfeit datagrams as the link's sender gets them.

#include "game/match/OnlineMatch.hpp"

#include "Audio.hpp"
#include "Input.hpp"
#include "Zid.hpp"
#include "audio/Sound.hpp"
#include "backends/desktop/DesktopFiles.hpp"
#include "files/FileHandle.hpp"
#include "game/Skyloftball.hpp"
#include "game/TeamMember.hpp"
#include "game/link/DatagramDispatcher.hpp"
#include "game/link/LinkTestSupport.hpp"
#include "game/match/SessionMatchLink.hpp"
#include "game/match/SnapshotFixtures.hpp"
#include "game/rules/StepInput.hpp"
#include "support/FakeInput.hpp"
#include "utils/AllocationCounter.hpp"
#include "utils/Text.hpp"

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace skyloftball
{
namespace
{

using rules::RuleKey;
using testing::DatagramText;
using testing::snapshotOf;

// The test clock counts nanoseconds, so one millisecond is a million of its units and 16 * MS is
// one frame of about a sixtieth of a second.
constexpr int64_t MS = 1'000'000;

// Counts each sound's plays by the file it was made from; plays nothing.
class PlayCountingAudio : public zid::Audio
{
public:
    // Writes its count into the audio's map through a reference, so the counts outlive the sound.
    // The audio object must in turn outlive every sound it hands out.
    class CountedSound : public zid::Sound
    {
    public:
        CountedSound(std::string file_, std::map<std::string, int>& plays_)
            : file(std::move(file_)), plays(plays_)
        {
        }
        int64_t play() override
        {
            // operator[] starts a missing file at 0, so the first play makes its count 1.
            ++plays[file];
            return 1;
        }
        void dispose() override {}

    private:
        std::string file;
        std::map<std::string, int>& plays;
    };

    // Counts loads in "made" apart from plays, which lets a test tell a sound that is kept and
    // replayed from one loaded again for each event. The key is the file's name without its
    // folder, such as "Catch.ogg".
    std::unique_ptr<zid::Sound> newSound(const zid::FileHandle& file) override
    {
        ++made;
        return std::make_unique<CountedSound>(zid::toUtf8(file.name()), plays);
    }
    std::unique_ptr<zid::Music> newMusic(const zid::FileHandle&) override { return nullptr; }

    // A file gets its entry when it is first played, not when it is loaded, so an empty map means
    // that nothing has sounded. Reading a count with operator[] adds an entry too, so check for
    // emptiness before that.
    std::map<std::string, int> plays;
    int made = 0;
};

// Real input would clear a fresh press after one frame. Here the list stands until the test
// changes it, so calling sendMatchInput() twice with the same list makes two presses.
class MatchKeys : public zid::testing::FakeInput
{
public:
    bool isKeyJustPressed(int32_t key) override
    {
        return std::find(justPressed.begin(), justPressed.end(), key) != justPressed.end();
    }
    std::vector<int32_t> justPressed;
};

// The tests name keys as the rules do. The fake input compares the codes that the game asks for,
// so each key goes through the rules' own mapping first.
int32_t code(RuleKey key)
{
    return rules::inputKey(key);
}

// Runs both halves of the match link on one thread. receive() plays the network side and fills the
// static slots of Skyloftball, then frameAt() plays the game side and shows what lies there.
// Because those slots and the Zid pointers are static, two such fixtures must not be alive at
// once.
class OnlineMatchFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        zid::Zid::input = &keys;
        zid::Zid::audio = &audio;
        zid::Zid::files = &files;
        // Comes before the assignments below, since it sets the match id and the scene back to 0
        // and clears the code and the name.
        reset();
        Skyloftball::lumcode.store(u"code");
        Skyloftball::name.store(u"Ann");
        Skyloftball::currentMatchId = 7;
        Skyloftball::scene = 15;
        startMatch(3, true);
    }
    void TearDown() override
    {
        // Runs while the Zid pointers still lead to this fixture's objects. They are cleared last
        // because those objects die with the test and the pointers do not.
        Skyloftball::TeamMember::releaseShared();
        reset();
        zid::Zid::input = nullptr;
        zid::Zid::audio = nullptr;
        zid::Zid::files = nullptr;
    }
    // Static state survives from one test to the next in the same process, so it is cleared both
    // before a test and after it. A new static that the match reads or writes belongs in this
    // list, or tests begin to depend on their order.
    static void reset()
    {
        Skyloftball::latestSnapshot.reset();
        Skyloftball::matchResult.reset();
        Skyloftball::appliedSnapshot.reset();
        Skyloftball::previousSnapshot.reset();
        Skyloftball::matchEvents.clear();
        // With no predicted player, the next prediction starts from the server's place, so the old
        // predictedX needs no clearing.
        Skyloftball::predictedPlayer = rules::NO_MEMBER;
        Skyloftball::recentKeyPresses.clear();
        Skyloftball::keyPressNumber = 0;
        Skyloftball::opponentForfeited = false;
        Skyloftball::connectionLost = false;
        Skyloftball::muted = false;
        Skyloftball::matchHost = false;
        Skyloftball::onlineMatchTeamSize = 0;
        Skyloftball::currentMatchId = 0;
        Skyloftball::scene = 0;
        Skyloftball::lumcode.reset();
        Skyloftball::name.reset();
    }

    // The model as the set-up leaves it (no window: no views or buttons).
    void startMatch(int n, bool host)
    {
        Skyloftball::onlineMatchTeamSize = n;
        Skyloftball::matchHost = host;
        // The model gets the same team size as the static that incoming snapshots are checked
        // against. Tests that want the two to disagree change one of them after this call.
        Skyloftball::matchModel.setOnlineGame(n, 1);
        Skyloftball::matchModel.beginStep({});
    }

    // As the receive thread hands a snapshot over in the match scene: its events, then it.
    void receive(const DatagramText& d) { dispatcher.dispatch(d.text(), state); }

    // The match reads the time through its clock function, so "now" has to be set before the call.
    // Tests only move it forward, as a steady clock would.
    void frameAt(int64_t t)
    {
        now = t;
        match.applySnapshot();
    }

    // Turns the index used in datagrams into a member: team 1 comes first, then team 2. With 3 a
    // side, index 2 is team1[2] and index 4 is team2[4 - 3], that is team2[1].
    const rules::Member& memberAt(int index) const
    {
        const rules::MatchModel& model = Skyloftball::matchModel;
        const int n = static_cast<int>(model.team1.size());
        return model.member(index < n ? model.team1[static_cast<size_t>(index)]
                                      : model.team2[static_cast<size_t>(index - n)]);
    }

    // Replaces the whole set of held keys, so hold({}) lets go of everything. The keys stay down
    // over later frames until the next call.
    void hold(std::initializer_list<RuleKey> held)
    {
        keys.held.clear();
        for (RuleKey k : held)
        {
            keys.held.push_back(code(k));
        }
    }

    MatchKeys keys;
    PlayCountingAudio audio;
    zid::DesktopFiles files;
    int64_t now = 0;
    // Whole copies of the datagrams in sending order, since the match hands over a string_view
    // that need not stay valid after the call.
    std::vector<std::string> sent;
    // Off, the sender only counts (a recorded copy would be the test's own allocation).
    bool recording = true;
    int unrecorded = 0;
    // Stands after the members that its two lambdas use, so these exist from before the match is
    // built until after it is destroyed. Move it above them and that no longer holds.
    OnlineMatch match{[this](std::string_view text)
                      {
                          if (recording)
                          {
                              sent.emplace_back(text);
                          }
                          else
                          {
                              ++unrecorded;
                          }
                      },
                      [this] { return now; }};
    link::testing::RecordingLog log;
    link::testing::RecordingTransport transport;
    link::DatagramSender sender{&transport, log};
    link::DatagramDispatcher dispatcher{sender, log};
    // A clock of its own for the receive side, apart from "now". Moving it affects how often
    // refusals are logged, while glides and predictions follow the frame clock.
    int64_t clockOfState = 0;
    link::LinkShared::Receiver state{Skyloftball::linkShared, [] {}, &log, [this] { return clockOfState; }};
};

// --- Snapshots.

TEST_F(OnlineMatchFixture, withoutASnapshotAFrameChangesNothingNotEvenWithAResultAndEvents)
{
    // A forfeit won by team 1 would raise opponentForfeited for this host if it were applied. The
    // result and the event both have to wait in their places until there is a snapshot to show.
    Skyloftball::matchResult.store(testing::resultOf(1, "forfeit").json());
    Skyloftball::matchEvents.push(u"catch");
    // Copies just the MatchState part of the model by value. The comparison after the frame casts
    // to the same base, so it covers the rules' state and nothing that the model adds to it.
    const rules::MatchState before = Skyloftball::matchModel;
    frameAt(10 * MS);
    EXPECT_TRUE(static_cast<const rules::MatchState&>(Skyloftball::matchModel) == before);
    EXPECT_FALSE(Skyloftball::opponentForfeited);
    EXPECT_FALSE(Skyloftball::matchEvents.empty());
    EXPECT_TRUE(audio.plays.empty());
}

TEST_F(OnlineMatchFixture, firstSnapshotPlacesEveryMemberAndTheFrisbeeAtOnce)
{
    receive(snapshotOf(3));
    frameAt(5 * MS);
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_FLOAT_EQ(memberAt(i).x, static_cast<float>(100 + 10 * i)) << i;
        EXPECT_FLOAT_EQ(memberAt(i).y, static_cast<float>(50 + 5 * i)) << i;
    }
    const rules::MatchModel& model = Skyloftball::matchModel;
    // The frisbee's place is held in a member record like a player's, reached through its own id.
    EXPECT_FLOAT_EQ(model.member(model.frisbeePossesed).x, 300.5f);
    EXPECT_EQ(model.player, model.team1[0]);
    EXPECT_EQ(model.player2, model.team2[0]);
    EXPECT_EQ(model.playerWithFrisbee, rules::NO_MEMBER);
    // Both ends of the glide are the same snapshot after the first one, so there is no distance to
    // cover and nothing slides in from the places of the set-up.
    EXPECT_EQ(Skyloftball::previousSnapshot, Skyloftball::appliedSnapshot);
}

// The receive thread's reading is the one shown: the frame takes the values stored with the
// document and never reads the document again.
TEST_F(OnlineMatchFixture, aFrameShowsTheValuesTheReceiveThreadReadNotTheDocumentAgain)
{
    // Changes the values in a copy and leaves the document beside them as it was. A frame that
    // went back to the document would put member 0 at 100 instead of 321.
    auto checked = std::make_shared<link::CheckedSnapshot>(*snapshotOf(3).checked(3));
    checked->values.scores = {4, 2};
    checked->values.positions[0] = 321;
    Skyloftball::latestSnapshot.store(std::shared_ptr<const link::CheckedSnapshot>(checked));
    frameAt(5 * MS);
    EXPECT_EQ(Skyloftball::matchModel.team1Score, 4);
    EXPECT_EQ(Skyloftball::matchModel.team2Score, 2);
    EXPECT_FLOAT_EQ(memberAt(0).x, 321);
    EXPECT_EQ(Skyloftball::appliedSnapshot, checked);
}

// A snapshot checked against the teams of an earlier moment is not shown, nor looked at again.
TEST_F(OnlineMatchFixture, aSnapshotCheckedForOtherTeamsIsNotShown)
{
    const rules::MatchState before = Skyloftball::matchModel;
    // Put straight into the slot, past the dispatcher, because the dispatcher would check it
    // against the current team size of 3.
    Skyloftball::latestSnapshot.store(snapshotOf(3).set("scores", "[2,2]").checked(2));
    frameAt(5 * MS);
    // The second frame meets the same refused snapshot, which must stay without effect and must
    // not become the applied one.
    frameAt(10 * MS);
    EXPECT_EQ(Skyloftball::appliedSnapshot, nullptr);
    EXPECT_TRUE(static_cast<const rules::MatchState&>(Skyloftball::matchModel) == before);
}

// The glide lasts as long as the time between the frames that first showed the two snapshots, here
// 50 ms. Member 2 goes from x 120 to 160: at 75 ms it is 25/50 of the way, at 140, with y halfway
// from 60 to 100. From 100 ms on the fraction stays at 1, so a late snapshot leaves members
// standing and does not push them past their target.
TEST_F(OnlineMatchFixture, membersGlideOverTheIntervalBetweenArrivalsThenStand)
{
    receive(snapshotOf(3));
    frameAt(0);
    receive(snapshotOf(3).set("positions", testing::positionsOf(3, 40)));
    frameAt(50 * MS);
    EXPECT_FLOAT_EQ(memberAt(2).x, 120);
    frameAt(75 * MS);
    EXPECT_FLOAT_EQ(memberAt(2).x, 140);
    EXPECT_FLOAT_EQ(memberAt(2).y, 80);
    frameAt(100 * MS);
    EXPECT_FLOAT_EQ(memberAt(2).x, 160);
    frameAt(400 * MS);
    EXPECT_FLOAT_EQ(memberAt(2).x, 160);
}

// The snapshot slot keeps the newest one while the events wait in a queue, so a skipped snapshot
// loses its positions but not its sounds.
TEST_F(OnlineMatchFixture, ofTwoSnapshotsBetweenFramesOnlyTheSecondIsShownAndBothEventsPlay)
{
    receive(snapshotOf(3));
    frameAt(0);
    receive(snapshotOf(3).set("positions", testing::positionsOf(3, 10)).set("events", R"(["catch"])"));
    receive(snapshotOf(3).set("positions", testing::positionsOf(3, 20)).set("events", R"(["toss","goal"])"));
    frameAt(30 * MS);
    // From the first snapshot straight to the third.
    frameAt(45 * MS);
    // The glide took over at 30 ms and lasts 30 ms, so 45 ms is halfway from 130 to 150. Had it
    // started from the skipped snapshot's 140, the member would be at 145.
    EXPECT_FLOAT_EQ(memberAt(3).x, 140);
    EXPECT_EQ(audio.plays["Catch.ogg"], 1);
    EXPECT_EQ(audio.plays["Toss.ogg"], 1);
    EXPECT_EQ(audio.plays["Cheer.ogg"], 1);
    EXPECT_TRUE(Skyloftball::matchEvents.empty());
}

// The event "goal" plays Cheer.ogg, but the text "cheer" plays nothing, and neither does "Catch",
// as the match is case-sensitive. The seven texts of the first snapshot therefore give five plays,
// and the second snapshot adds one each to Catch.ogg and Player Fail.wav without another load.
TEST_F(OnlineMatchFixture, theFiveSoundsAreLoadedOnceAndOtherTextsPlayNothing)
{
    receive(snapshotOf(3).set("events", R"(["catch","toss","goal","success","fail","cheer","Catch"])"));
    frameAt(0);
    receive(snapshotOf(3).set("events", R"(["catch","fail"])"));
    frameAt(10 * MS);
    EXPECT_EQ(audio.made, 5);
    EXPECT_EQ(audio.plays, (std::map<std::string, int>{{"Catch.ogg", 2},
                                                       {"Cheer.ogg", 1},
                                                       {"Player Fail.wav", 2},
                                                       {"Player Success.wav", 1},
                                                       {"Toss.ogg", 1}}));
}

// Muting drops the sound but still empties the queue. Events left there would all sound at once,
// and too late, when the player turns the sound back on.
TEST_F(OnlineMatchFixture, mutedEventsAreDrainedAndNeverReplayed)
{
    Skyloftball::muted = true;
    receive(snapshotOf(3).set("events", R"(["catch","toss"])"));
    frameAt(0);
    EXPECT_TRUE(Skyloftball::matchEvents.empty());
    Skyloftball::muted = false;
    frameAt(10 * MS);
    EXPECT_TRUE(audio.plays.empty());
}

TEST_F(OnlineMatchFixture, holderHumansChosenScoresStallAndDuelComeFromTheNewestSnapshot)
{
    // Indices count through both teams: human 4 and holder 4 are team2[1], chosen 1 is team1[1].
    // The two entries of "stallDirs" go to the two humans in team order. "successful" lists team
    // numbers, so [2,1,2] becomes player2, player, player2 with its order and its repeat kept.
    receive(snapshotOf(3)
                .set("humans", "[2,4]")
                .set("holder", "4")
                .set("chosen", "1")
                .set("scores", "[3,5]")
                .set("stall", "6")
                .set("randDir", "5")
                .set("direction", "\"\"")
                .set("stallDirs", R"(["Incorrect","Right Diagonal"])")
                .set("successful", "[2,1,2]"));
    frameAt(0);
    // A reference, not a copy: frames change the model in place, so the checks after the second
    // snapshot read the new state through it.
    const rules::MatchModel& model = Skyloftball::matchModel;
    EXPECT_EQ(model.player, model.team1[2]);
    EXPECT_EQ(model.player2, model.team2[1]);
    EXPECT_EQ(model.playerWithFrisbee, model.team2[1]);
    EXPECT_EQ(model.chosenPlayer, model.team1[1]);
    EXPECT_EQ(model.team1Score, 3);
    EXPECT_EQ(model.team2Score, 5);
    EXPECT_EQ(model.secs, 6);
    EXPECT_TRUE(model.stallPhase);
    EXPECT_EQ(model.randDir, 5);
    EXPECT_EQ(model.member(model.player).directionWhenActive, rules::Direction::Incorrect);
    EXPECT_EQ(model.member(model.player2).directionWhenActive, rules::Direction::RightDiagonal);
    EXPECT_EQ(model.successfulPlayers,
              (std::vector<rules::MemberId>{model.player2, model.player, model.player2}));

    // Each snapshot replaces the state as a whole. A stall of 0 ends the stall phase, an empty
    // list clears the successful players, and the default holder takes the frisbee from team2[1]
    // again.
    receive(snapshotOf(3).set("stall", "0").set("direction", "\"Reverse Forward\"").set("successful", "[]"));
    frameAt(20 * MS);
    EXPECT_FALSE(model.stallPhase);
    EXPECT_EQ(model.direction, rules::Direction::ReverseForward);
    EXPECT_EQ(model.playerWithFrisbee, rules::NO_MEMBER);
    EXPECT_TRUE(model.successfulPlayers.empty());
}

// --- The own player's prediction.

TEST_F(OnlineMatchFixture, ownPlayerMovesTwoUnitsAFramePerHeldKeyBetweenSnapshots)
{
    receive(snapshotOf(3));
    hold({RuleKey::D, RuleKey::W});
    // The first frame both starts the prediction at the server's place and takes a step, so three
    // frames give 3 * 2 = 6 units on each axis. The step goes by frames and not by elapsed time.
    for (int f = 1; f <= 3; ++f)
    {
        frameAt(f * 16 * MS);
    }
    // Member 0 stands at (100, 50) on the server.
    EXPECT_FLOAT_EQ(memberAt(0).x, 106);
    EXPECT_FLOAT_EQ(memberAt(0).y, 56);
    EXPECT_EQ(Skyloftball::predictedPlayer, Skyloftball::matchModel.team1[0]);
    // Everybody else stays at the server's place.
    EXPECT_FLOAT_EQ(memberAt(3).x, 130);
}

// The edge decides whether a step may start and does not cut the position afterwards. From 639 a
// whole step is taken to 641, and from 641 none, so the place can lie slightly past the edge. The
// second hold mixes an arrow with a letter, since both key sets steer the same player.
TEST_F(OnlineMatchFixture, oppositeKeysCancelAndTheFieldsEdgeStopsThePrediction)
{
    receive(snapshotOf(3).set("positions", "[639,479,110,55,120,60,130,65,140,70,150,75]"));
    hold({RuleKey::RIGHT, RuleKey::LEFT});
    frameAt(0);
    EXPECT_FLOAT_EQ(memberAt(0).x, 639);
    hold({RuleKey::RIGHT, RuleKey::I});
    frameAt(16 * MS);
    EXPECT_FLOAT_EQ(memberAt(0).x, 641);
    EXPECT_FLOAT_EQ(memberAt(0).y, 481);
    frameAt(32 * MS);
    EXPECT_FLOAT_EQ(memberAt(0).x, 641);
    EXPECT_FLOAT_EQ(memberAt(0).y, 481);
}

// The prediction ignores small differences from the server, so the own player does not jerk back
// at every snapshot. No key is held here, so each change in the shown place comes from the server
// alone. The limit itself still counts as near: 24 is kept and 24.5 is not.
TEST_F(OnlineMatchFixture, predictionKeepsWithin24UnitsAndSnapsBeyond)
{
    receive(snapshotOf(3));
    frameAt(0);
    EXPECT_FLOAT_EQ(Skyloftball::predictedX, 100);
    // Exactly 24 away on x: the prediction stays.
    receive(snapshotOf(3).set("positions", "[124,50,110,55,120,60,130,65,140,70,150,75]"));
    frameAt(20 * MS);
    EXPECT_FLOAT_EQ(memberAt(0).x, 100);
    // 24.5 away on y: it starts again from the server.
    receive(snapshotOf(3).set("positions", "[100,74.5,110,55,120,60,130,65,140,70,150,75]"));
    frameAt(40 * MS);
    EXPECT_FLOAT_EQ(memberAt(0).x, 100);
    EXPECT_FLOAT_EQ(memberAt(0).y, 74.5f);
}

// The first frame has already moved member 0 to 102. That lead belongs to the old human and must
// not carry over: member 1 is shown at 110 + 2 = 112.
TEST_F(OnlineMatchFixture, predictionStartsAgainWhenTheHumanSwitches)
{
    receive(snapshotOf(3));
    hold({RuleKey::D});
    frameAt(0);
    receive(snapshotOf(3).set("humans", "[1,3]"));
    frameAt(16 * MS);
    // Member 1 on the server at (110, 55), plus this frame's step.
    EXPECT_EQ(Skyloftball::predictedPlayer, Skyloftball::matchModel.team1[1]);
    EXPECT_FLOAT_EQ(memberAt(1).x, 112);
}

// The host steers team 1's human and the guest team 2's. Index 4 is team2[1], which J moves left
// from 140 to 138, while member 0, the other side's human, keeps the server's 100.
TEST_F(OnlineMatchFixture, theGuestPredictsTeamTwosHuman)
{
    startMatch(3, false);
    receive(snapshotOf(3).set("humans", "[0,4]"));
    hold({RuleKey::J});
    frameAt(0);
    EXPECT_EQ(Skyloftball::predictedPlayer, Skyloftball::matchModel.team2[1]);
    EXPECT_FLOAT_EQ(memberAt(4).x, 138);
    EXPECT_FLOAT_EQ(memberAt(0).x, 100);
}

// One reason at a time for not predicting. "holder" and "canMove" are JSON text set into the
// snapshot as they stand, and "result" says whether a match result is stored before that snapshot
// arrives.
struct NoPredictionCase
{
    const char* name;
    const char* holder;
    const char* canMove;
    bool result;
};

class NoPrediction : public OnlineMatchFixture, public ::testing::WithParamInterface<NoPredictionCase>
{
};

TEST_P(NoPrediction, theOwnMemberKeepsItsServerPlaceAndTheNextPredictionStartsThere)
{
    const NoPredictionCase& c = GetParam();
    receive(snapshotOf(3));
    hold({RuleKey::D});
    frameAt(0);
    frameAt(16 * MS);
    // Two steps of 2 units from 100. An assertion, because the rest proves nothing unless the
    // prediction had really moved away from the server's place.
    ASSERT_FLOAT_EQ(memberAt(0).x, 104);
    if (c.result)
    {
        Skyloftball::matchResult.store(testing::resultOf(1, "score").json());
    }
    receive(snapshotOf(3).set("holder", c.holder).set("humansCanMove", c.canMove));
    frameAt(32 * MS);
    EXPECT_EQ(Skyloftball::predictedPlayer, rules::NO_MEMBER);
    // The blocking snapshot was first shown at 32 ms and the one before it at 0, so its glide is
    // over by 64 ms. At 200 ms the member has settled, and D, still held, has not moved it.
    frameAt(200 * MS);
    EXPECT_FLOAT_EQ(memberAt(0).x, 100);

    // Free again (the result aside): the prediction starts from the server's place.
    Skyloftball::matchResult.reset();
    receive(snapshotOf(3));
    frameAt(216 * MS);
    // One step from the server's 100. A prediction resumed from its old place of 104 would give
    // 106.
    EXPECT_FLOAT_EQ(memberAt(0).x, 102);
}

// A holder of -1 means that nobody has the frisbee, so the second and third cases each leave just
// their own reason in force.
INSTANTIATE_TEST_SUITE_P(Cases, NoPrediction,
                         ::testing::Values(NoPredictionCase{"ownPlayerHolds", "0", "true", false},
                                           NoPredictionCase{"humansCannotMove", "-1", "false", false},
                                           NoPredictionCase{"resultHeld", "-1", "true", true}),
                         [](const ::testing::TestParamInfo<NoPredictionCase>& param)
                         { return std::string(param.param.name); });

// --- Results.

struct ResultCase
{
    const char* name;
    bool host;
    int winningTeam;
    const char* reason;
    // What is expected of opponentForfeited; the next field is the same for connectionLost.
    bool forfeited;
    bool lost;
};

class ResultOnScreen : public OnlineMatchFixture, public ::testing::WithParamInterface<ResultCase>
{
};

TEST_P(ResultOnScreen, setsTheScoresAndTheOwnSidesFlag)
{
    const ResultCase& c = GetParam();
    startMatch(3, c.host);
    // A result is not applied until there is a snapshot to show, so one comes first. Its 1:1
    // differs from the result's 5:3, which shows whose score ends up on the screen.
    receive(snapshotOf(3).set("scores", "[1,1]"));
    Skyloftball::scene = 15;
    dispatcher.dispatch(testing::resultOf(c.winningTeam, c.reason).text(), state);
    ASSERT_TRUE(Skyloftball::matchResult.isSet());
    frameAt(0);
    // A second frame, because the snapshot is still the applied one and must not put its 1:1 back
    // over the final score.
    frameAt(16 * MS);
    EXPECT_EQ(Skyloftball::matchModel.team1Score, 5);
    EXPECT_EQ(Skyloftball::matchModel.team2Score, 3);
    EXPECT_EQ(Skyloftball::opponentForfeited, c.forfeited);
    EXPECT_EQ(Skyloftball::connectionLost, c.lost);
}

// The host is team 1 and the guest team 2. For both "forfeit" and "disconnect" the winner's side
// gets opponentForfeited and the loser's side connectionLost, so the same result raises different
// flags on the two machines. A win by score raises neither.
INSTANTIATE_TEST_SUITE_P(
    Cases, ResultOnScreen,
    ::testing::Values(ResultCase{"hostWinsByForfeit", true, 1, "forfeit", true, false},
                      ResultCase{"guestLosesByForfeit", false, 1, "forfeit", false, true},
                      ResultCase{"guestWinsByDisconnect", false, 2, "disconnect", true, false},
                      ResultCase{"hostLosesByDisconnect", true, 2, "disconnect", false, true},
                      ResultCase{"hostScoreOnlyScores", true, 1, "score", false, false},
                      ResultCase{"guestScoreOnlyScores", false, 1, "score", false, false}),
    [](const ::testing::TestParamInfo<ResultCase>& param) { return std::string(param.param.name); });

// --- What the receive thread stores.

TEST_F(OnlineMatchFixture, refusedSnapshotsAreNotStoredTheirEventsNotQueuedOneLineASecond)
{
    receive(snapshotOf(3).set("randDir", "8").set("events", R"(["catch"])"));
    receive(snapshotOf(3).set("humans", "[0,6]"));
    // Still inside the second that began with the first refusal's line, so the third refusal is
    // dropped without a line, like the second.
    clockOfState += 999 * MS;
    receive(snapshotOf(3).set("positions", "[1,2,3]"));
    EXPECT_FALSE(Skyloftball::latestSnapshot.isSet());
    EXPECT_TRUE(Skyloftball::matchEvents.empty());
    // Now a full second has passed since the first line, so the refused result is logged. The
    // limit holds back lines only; every refused datagram is dropped either way.
    clockOfState += 1 * MS;
    dispatcher.dispatch(testing::resultOf(3, "score").text(), state);
    EXPECT_FALSE(Skyloftball::matchResult.isSet());
    EXPECT_EQ(log.lines, (std::vector<std::u16string>{
                             u"[Error Main UDP] Dropped a snapshot: \"randDir\" is not -1 to 7",
                             u"[Error Main UDP] Dropped a result: \"winningTeam\" is not 1 or 2"}));

    // A good one after them: stored with its own events only.
    receive(snapshotOf(3).set("events", R"(["toss"])"));
    EXPECT_TRUE(Skyloftball::latestSnapshot.isSet());
    EXPECT_EQ(Skyloftball::matchEvents.tryPop().value_or(u""), u"toss");
    EXPECT_TRUE(Skyloftball::matchEvents.empty());
}

TEST_F(OnlineMatchFixture, eventsOfADatagramGivenUpHalfwayDoNotJoinTheNextSnapshot)
{
    // The second event is no text: the dispatcher stops after queueing the first.
    receive(snapshotOf(3).set("events", R"(["catch",1])"));
    // The same receiver state takes both datagrams. If the "catch" of the abandoned one were still
    // held there, it would come out of the queue before "fail".
    receive(snapshotOf(3).set("events", R"(["fail"])"));
    EXPECT_EQ(Skyloftball::matchEvents.tryPop().value_or(u""), u"fail");
    EXPECT_TRUE(Skyloftball::matchEvents.empty());
}

TEST_F(OnlineMatchFixture, theTeamSizeTheStoreChecksAgainstIsTheMatchs)
{
    // A snapshot of a 3-a-side match while the game expects 2 a side: its human index 5 is out.
    Skyloftball::onlineMatchTeamSize = 2;
    receive(snapshotOf(3).set("humans", "[0,5]"));
    EXPECT_FALSE(Skyloftball::latestSnapshot.isSet());
    // With 3 a side the indices run from 0 to 5, with 2 a side from 0 to 3. The same datagram
    // therefore passes now, which shows that the size is read at each arrival.
    Skyloftball::onlineMatchTeamSize = 3;
    receive(snapshotOf(3).set("humans", "[0,5]"));
    EXPECT_TRUE(Skyloftball::latestSnapshot.isSet());
}

TEST_F(OnlineMatchFixture, aSnapshotForOtherTeamsThanTheSetUpBuiltIsNotApplied)
{
    // Stored for 3 a side, applied to a model of 2 a side: the team lists do not match.
    receive(snapshotOf(3));
    startMatch(2, true);
    // startMatch(2, ...) also set this to 2. Putting it back to 3 makes it agree with the stored
    // snapshot, so what is left to stop the snapshot is the size of the model's own team lists.
    Skyloftball::onlineMatchTeamSize = 3;
    const rules::MatchState before = Skyloftball::matchModel;
    frameAt(0);
    EXPECT_TRUE(static_cast<const rules::MatchState&>(Skyloftball::matchModel) == before);
}

// Guards the frame against heap work, which could make it stutter. Whatever happens just once,
// such as loading or growing a list, must be done before the counting starts.
TEST_F(OnlineMatchFixture, aSteadyFrameAllocatesNothing)
{
    hold({RuleKey::D});
    // Warm-up: the sounds are loaded, the press list has its room, and snapshots of earlier
    // frames have been released (a released document's blocks go to the thread's block cache).
    receive(snapshotOf(3).set("events", R"(["catch","toss","goal","success","fail"])"));
    frameAt(0);
    for (int i = 1; i <= 4; ++i)
    {
        receive(snapshotOf(3));
        frameAt(i * MS);
    }
    keys.justPressed = {code(RuleKey::Q)};
    // Fills the press list to its limit, so in the counted frames each new press pushes an old one
    // out and the list does not grow.
    for (size_t i = 0; i < OnlineMatch::MAX_RECENT_PRESSES; ++i)
    {
        match.sendMatchInput();
    }
    // Built ahead of the counted loop, as making the texts allocates.
    std::vector<DatagramText> snapshots;
    for (int i = 0; i < 8; ++i)
    {
        snapshots.push_back(snapshotOf(3)
                                .set("positions", testing::positionsOf(3, static_cast<float>(i)))
                                .set("events", R"(["catch","toss"])"));
    }
    recording = false;
    for (int i = 0; i < 8; ++i)
    {
        // Left outside the counted block, because this is the receive thread's work. The count
        // covers what the game thread does in a frame: one input datagram sent and one new
        // snapshot applied with its two sounds.
        receive(snapshots[static_cast<size_t>(i)]);
        now += 16 * MS;
        keys.justPressed = {code(RuleKey::Q)};
        // Declared outside the block so that the counter is gone before the expectation runs,
        // whose message could allocate.
        long allocations = 0;
        {
            alloccount::CountAllocations count;
            match.sendMatchInput();
            match.applySnapshot();
            allocations = count.count();
        }
        EXPECT_EQ(allocations, 0) << "frame " << i;
    }
    // One play from the warm-up and one from each of the eight counted frames. This shows that the
    // measured frames really did their work and did not pass by doing nothing.
    EXPECT_EQ(audio.plays["Catch.ogg"], 9);
    EXPECT_EQ(unrecorded, 8);
}

// --- Inputs and forfeit.

std::string inputOf(const std::string& datagram)
{
    const size_t keys = datagram.find("\"keys\": ");
    return keys == std::string::npos ? std::string() : datagram.substr(keys, datagram.find("\n    }") - keys);
}

// Keys for the same direction share one bit: A and J together still give 4, while W and DOWN give
// 1 + 2 = 3 and I, K and L give 1 + 2 + 8 = 11.
TEST_F(OnlineMatchFixture, inputDatagramCarriesTheHeldBitsAndTheNumberedPresses)
{
    struct Frame
    {
        const char* name;
        std::vector<RuleKey> held;
        std::vector<RuleKey> pressed;
        const char* expected;
    };
    Skyloftball::keyPressNumber = 0;
    // The order of the rows matters. The press list carries over from row to row, so each expected
    // text repeats the presses of the rows before it, and the numbers run on from 1 to 5.
    // Inserting a row with a press means renumbering those after it.
    const std::vector<Frame> frames = {
        {"nothing", {}, {}, "\"keys\": 0,\n        \"presses\": []"},
        {"wAndDown", {RuleKey::W, RuleKey::DOWN}, {}, "\"keys\": 3,\n        \"presses\": []"},
        {"aAndJ", {RuleKey::A, RuleKey::J}, {}, "\"keys\": 4,\n        \"presses\": []"},
        {"rightHand", {RuleKey::I, RuleKey::K, RuleKey::L}, {}, "\"keys\": 11,\n        \"presses\": []"},
        {"fullStop", {}, {RuleKey::PERIOD}, "\"keys\": 0,\n        \"presses\": [[1, \".\"]]"},
        // Struck A then W: numbered in the fixed order, W first.
        {"twoInAFrame",
         {},
         {RuleKey::A, RuleKey::W},
         "\"keys\": 0,\n        \"presses\": [[1, \".\"], [2, \"W\"], [3, \"A\"]]"},
        {"zAndC",
         {},
         {RuleKey::Z, RuleKey::C},
         "\"keys\": 0,\n        \"presses\": [[1, \".\"], [2, \"W\"], [3, \"A\"], [4, \"C\"], [5, \"Z\"]]"},
    };
    for (const Frame& f : frames)
    {
        hold({});
        for (RuleKey k : f.held)
        {
            keys.held.push_back(code(k));
        }
        keys.justPressed.clear();
        for (RuleKey k : f.pressed)
        {
            keys.justPressed.push_back(code(k));
        }
        // Leaves just this row's datagram in the list, so sent[0] is the current one. After the
        // loop it is the last row's, which the two checks below read.
        sent.clear();
        match.sendMatchInput();
        ASSERT_EQ(sent.size(), 1u) << f.name;
        EXPECT_EQ(inputOf(sent[0]), f.expected) << f.name;
    }
    EXPECT_NE(sent[0].find("\"match_id\": 7,"), std::string::npos);
    EXPECT_NE(sent[0].find("\"user\": \"Ann\","), std::string::npos);
}

TEST_F(OnlineMatchFixture, aPressTravelsUntilTenNewerOnesPushItOut)
{
    // The counter holds the last number given, so the next press gets 7.
    Skyloftball::keyPressNumber = 6;
    keys.justPressed = {code(RuleKey::D)};
    match.sendMatchInput();
    EXPECT_EQ(inputOf(sent.back()), "\"keys\": 0,\n        \"presses\": [[7, \"D\"]]");
    // Held, not pressed again: the same list goes out again.
    keys.justPressed.clear();
    match.sendMatchInput();
    EXPECT_EQ(inputOf(sent.back()), "\"keys\": 0,\n        \"presses\": [[7, \"D\"]]");
    // The list is not cleared between the calls, so each of the ten counts as a new press of E,
    // numbered 8 to 17. The tenth takes the list past its limit of 10, and number 7 drops off the
    // front.
    keys.justPressed = {code(RuleKey::E)};
    for (int i = 0; i < 10; ++i)
    {
        match.sendMatchInput();
    }
    // Asserted, because front() and back() below need a list that is not empty.
    ASSERT_EQ(Skyloftball::recentKeyPresses.size(), 10u);
    EXPECT_EQ(Skyloftball::recentKeyPresses.front().number, 8);
    EXPECT_EQ(Skyloftball::recentKeyPresses.back().number, 17);
    EXPECT_EQ(sent.back().find("[7, "), std::string::npos);
    EXPECT_NE(sent.back().find("[8, \"E\"], [9, \"E\"]"), std::string::npos);
}

// UDP gives no word of a lost datagram, so the forfeit goes out several times in one call. The
// copies are identical, so it makes no difference which of them arrives.
TEST_F(OnlineMatchFixture, forfeitSendsFiveIdenticalDatagrams)
{
    match.sendForfeit();
    ASSERT_EQ(sent.size(), 5u);
    for (const std::string& d : sent)
    {
        EXPECT_EQ(d, sent[0]);
    }
    EXPECT_NE(sent[0].find("\"match_id\": 7,\n        \"forfeit\": true\n    }\n"), std::string::npos);
}

} // namespace
} // namespace skyloftball
