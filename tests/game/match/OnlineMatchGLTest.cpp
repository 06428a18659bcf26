// The online match in the real game under a GL context: the set-up on the first frame of scene 15
// (formation of every team size, kick-off, lines, the four buttons in their order), snapshots of
// the earlier and of this match left in the slot, the frame's inputs until a result is held, the
// pause menu's two-press forfeit and "Resume", and the match screen's result. Datagrams are
// captured where the link's sender would send them; no match server plays.

#include "game/GameGLSupport.hpp"
#include "game/Skyloftball.hpp"
#include "game/match/OnlineMatch.hpp"
#include "game/match/SessionMatchLink.hpp"
#include "game/match/SnapshotFixtures.hpp"
#include "game/online/OnlineClientSupport.hpp"
#include "game/rules/StepInput.hpp"
#include "scene/ui/ImageButton.hpp"
#include "scene/ui/Label.hpp"
#include "scene/ui/TextButton.hpp"
#include "utils/Errors.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace skyloftball
{
namespace
{

// The real match link offline, its datagrams kept instead of sent.
class CapturingLink : public SessionMatchLink
{
public:
    CapturingLink() : SessionMatchLink([] { return GameSettings{}; }) {}
    // Stays offline without probing anything.
    void bringUp() override {}
    void sendUdpPacket(std::string_view text) override { sent.emplace_back(text); }
    std::vector<std::string> sent;
};

int count(const std::vector<std::string>& sent, const std::string& part)
{
    return static_cast<int>(std::count_if(sent.begin(), sent.end(),
                                          [&part](const std::string& d) { return d.find(part) != d.npos; }));
}

class OnlineMatchGL : public testing::RunningGameGLTest
{
protected:
    void SetUp() override
    {
        RunningGameGLTest::SetUp();
        Services services;
        services.online = makeOnlineService();
        auto made = std::make_unique<CapturingLink>();
        link = made.get();
        services.link = std::move(made);
        game = std::make_unique<Skyloftball>(CommandLine::Options{}, std::move(services));
        game->create();
        game->resize(640, 480);
        for (int i = 0; i < 3; ++i)
        {
            frame();
        }
        Skyloftball::col = zid::Color(1, 0, 0, 1);
        Skyloftball::col2 = zid::Color(0, 0, 1, 1);
        Skyloftball::col3 = zid::Color(0, 1, 0, 1);
        Skyloftball::col4 = zid::Color(1, 1, 0, 1);
        Skyloftball::frisbeeCol = zid::Color(1, 1, 1, 1);
        Skyloftball::screenCol = zid::Color(0, 0, 0, 1);
        Skyloftball::lumcode.store(u"code");
        Skyloftball::name.store(u"Ann");
    }
    void TearDown() override
    {
        Skyloftball::latestSnapshot.reset();
        Skyloftball::matchResult.reset();
        Skyloftball::appliedSnapshot.reset();
        Skyloftball::previousSnapshot.reset();
        Skyloftball::matchEvents.clear();
        Skyloftball::recentKeyPresses.clear();
        Skyloftball::keyPressNumber = 0;
        Skyloftball::onlineMatchTeamSize = 0;
        Skyloftball::currentMatchId = 0;
        Skyloftball::matchHost = false;
        Skyloftball::forfeitButton = nullptr;
        Skyloftball::opponentForfeited = false;
        Skyloftball::connectionLost = false;
        Skyloftball::askedConfirmation = false;
        Skyloftball::onlineMatchScoreLimit = 0;
        Skyloftball::TeamMember::releaseShared();
        RunningGameGLTest::TearDown();
    }

    // The online match of `n` a side begins: scene 15 with online set, its first frame.
    void enterMatch(int n, int starting = 1, bool host = true, int64_t matchId = 7)
    {
        Skyloftball::online = true;
        Skyloftball::onlineMatchTeamSize = n;
        Skyloftball::startingPlayer = starting;
        Skyloftball::matchHost = host;
        Skyloftball::currentMatchId = matchId;
        Skyloftball::changeScene(15);
        frame();
    }

    void press(int32_t key)
    {
        input.justPressed = {key};
        frame();
        input.justPressed.clear();
    }

    zid::Actor* buttonAt(int index) { return Skyloftball::screen->getActors().get(index); }

    // The online stand-in: no web service.
    virtual std::unique_ptr<OnlineService> makeOnlineService() { return nullptr; }

    CapturingLink* link = nullptr;
};

// The same game with the real online client on a network that only records the requests.
class OnlineMatchWebGL : public OnlineMatchGL
{
protected:
    std::unique_ptr<OnlineService> makeOnlineService() override
    {
        return std::make_unique<OnlineClient>(net, OnlineSettings{std::u16string(test::SITE), 10000});
    }
    void TearDown() override
    {
        OnlineMatchGL::TearDown();
        net.sent.clear();
        Skyloftball::savingData.clear();
        Skyloftball::notSavedFrames = 0;
    }
    // The requests sent since `from`, each as its URL and body.
    std::vector<std::u16string> requestsFrom(size_t from) const
    {
        std::vector<std::u16string> out;
        for (size_t i = from; i < net.sent.size(); ++i)
        {
            const auto& r = *net.sent[i].request;
            out.push_back(r.getUrl().value_or(u"") + u" " + r.getContent().value_or(u""));
        }
        return out;
    }
    static bool anyHolds(const std::vector<std::u16string>& requests, std::u16string_view part)
    {
        return std::any_of(requests.begin(), requests.end(),
                           [part](const std::u16string& r) { return r.find(part) != r.npos; });
    }

    test::RecordingNet net;
};

TEST_F(OnlineMatchWebGL, theConfirmedForfeitDropsTheOwnSeatOnTheWebService)
{
    enterMatch(3, 1, false, 7);
    press(zid::Input::Keys::P);
    frame();
    const size_t before = net.sent.size();
    click(*Skyloftball::forfeitButton);
    EXPECT_EQ(net.sent.size(), before);
    click(*Skyloftball::forfeitButton);
    const auto sent = requestsFrom(before);
    ASSERT_EQ(sent.size(), 1u);
    // The guest drops seat 2 of match 7.
    EXPECT_TRUE(anyHolds(sent, u"\"match_id\": 7")) << zid::toUtf8(sent[0]);
    EXPECT_TRUE(anyHolds(sent, u"\"column\": \"dropplayer2\"")) << zid::toUtf8(sent[0]);
    EXPECT_EQ(count(link->sent, "\"forfeit\": true"), 5);

    // The web service out of reach: the lost report shows NOT SAVED over the main menu.
    Skyloftball::notSavedFrames = 0;
    net.sent.back().listener->failed(std::make_exception_ptr(zid::ZidRuntimeException("Broken pipe")));
    frame();
    frame();
    EXPECT_EQ(Skyloftball::scene, 1);
    EXPECT_TRUE(Skyloftball::savingData.empty());
    EXPECT_GT(Skyloftball::notSavedFrames, 0);
}

struct ResultButtonCase
{
    const char* name;
    int winningTeam;
    const char* reason;
    // Whether the button gives up the own seat before it asks for the winner.
    bool dropsSeat;
};

class ResultButton : public OnlineMatchWebGL, public ::testing::WithParamInterface<ResultButtonCase>
{
};

// The host's result button: the own seat given up only after a match the score decided, never
// after a forfeit either way (shown as won, or as "Connection Lost"), which the service has
// settled without it; then the winner asked for.
TEST_P(ResultButton, dropsTheSeatOnlyAfterAScoreThenAsksForTheWinner)
{
    const ResultButtonCase& c = GetParam();
    enterMatch(3, 1, true, 7);
    Skyloftball::latestSnapshot.store(testing::snapshotOf(3).checked(3));
    Skyloftball::matchResult.store(testing::resultOf(c.winningTeam, c.reason).json());
    // The result applied, then the button enabled by the match frame, then shown.
    for (int i = 0; i < 3; ++i)
    {
        frame();
    }
    ASSERT_FALSE(Skyloftball::mainMenuButton->isDisabled());
    const size_t before = net.sent.size();
    click(*Skyloftball::mainMenuButton);
    const auto sent = requestsFrom(before);
    ASSERT_EQ(sent.size(), c.dropsSeat ? 2u : 1u);
    EXPECT_EQ(anyHolds(sent, u"\"column\": \"dropplayer1\""), c.dropsSeat);
    EXPECT_NE(sent.back().find(u"tournamentwinner"), std::u16string::npos) << zid::toUtf8(sent.back());
    // The screen stays until the winner's reply.
    EXPECT_EQ(Skyloftball::scene, 15);
}

INSTANTIATE_TEST_SUITE_P(Results, ResultButton,
                         ::testing::Values(ResultButtonCase{"wonOnTheScore", 1, "score", true},
                                           ResultButtonCase{"lostOnTheScore", 2, "score", true},
                                           ResultButtonCase{"opponentForfeited", 1, "forfeit", false},
                                           ResultButtonCase{"ownForfeit", 2, "forfeit", false}),
                         [](const ::testing::TestParamInfo<ResultButtonCase>& param)
                         { return std::string(param.param.name); });

// The server sends a result ten times over a second; whatever the result, the record items are
// read once each for the match, and once more for the next match.
TEST_P(ResultButton, theResultsCopiesReadTheRecordOnceAMatch)
{
    const ResultButtonCase& c = GetParam();
    const auto reads = [this](std::u16string_view item)
    {
        const auto sent = requestsFrom(0);
        return std::count_if(sent.begin(), sent.end(),
                             [item](const std::u16string& r)
                             { return r.find(u"\"column\": \"" + std::u16string(item) + u"\"") != r.npos; });
    };
    for (const int64_t matchId : {7, 8})
    {
        enterMatch(3, 1, true, matchId);
        Skyloftball::latestSnapshot.store(testing::snapshotOf(3).checked(3));
        for (int copy = 0; copy < 10; ++copy)
        {
            Skyloftball::matchResult.store(testing::resultOf(c.winningTeam, c.reason).json());
            frame();
        }
        EXPECT_EQ(reads(u"onlinegameswon"), matchId == 7 ? 1 : 2);
        EXPECT_EQ(reads(u"onlinegameslost"), matchId == 7 ? 1 : 2);
    }
}

constexpr int64_t SECOND = 1'000'000'000;

// The match server gone silent in a live match, on a clock of the test's own.
class SilentServer : public OnlineMatchWebGL
{
protected:
    void SetUp() override
    {
        OnlineMatchWebGL::SetUp();
        link->setSnapshotClock([this] { return now; });
        Skyloftball::onlineMatchScoreLimit = 1;
    }
    void frameAt(int64_t t)
    {
        now = t;
        frame();
    }
    static bool drawn(std::u16string_view text)
    {
        const auto& draws = Skyloftball::matchModel.drawList();
        return std::any_of(draws.begin(), draws.end(),
                           [text](const rules::DrawEntry& e) { return e.text == text; });
    }
    int64_t now = 0;
};

struct SilenceCase
{
    const char* name;
    bool host;
    const char* scores;
    const char* result;
    // Whether the match ends as lost, and the seat then reported as dropped.
    bool lost;
    const char16_t* droppedSeat;
};

class Silence : public SilentServer, public ::testing::WithParamInterface<SilenceCase>
{
};

TEST_P(Silence, endsALiveMatchAsLostAfterTenSecondsUnlessItIsDecided)
{
    const SilenceCase& c = GetParam();
    enterMatch(2, 1, c.host, 7);
    Skyloftball::latestSnapshot.store(testing::snapshotOf(2).set("scores", c.scores).checked(2));
    if (c.result != nullptr)
    {
        Skyloftball::matchResult.store(testing::resultOf(1, c.result).json());
    }
    frameAt(SECOND / 60);
    const size_t before = net.sent.size();
    frameAt(10 * SECOND - 1);
    EXPECT_FALSE(Skyloftball::connectionLost);
    EXPECT_EQ(net.sent.size(), before);
    // Ten seconds after the frame that saw the snapshot; the result button enabled a frame later.
    frameAt(10 * SECOND);
    frameAt(10 * SECOND + SECOND / 60);
    frameAt(10 * SECOND + 2 * SECOND / 60);
    EXPECT_EQ(Skyloftball::connectionLost, c.lost);
    EXPECT_EQ(drawn(u"Connection Lost"), c.lost);
    const auto sent = requestsFrom(before);
    if (!c.lost)
    {
        EXPECT_TRUE(sent.empty()) << zid::toUtf8(sent.front());
        return;
    }
    // The other player's seat, once; the own side's result button.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(anyHolds(sent, u"\"match_id\": 7")) << zid::toUtf8(sent[0]);
    EXPECT_TRUE(anyHolds(sent, std::u16string(u"\"column\": \"") + c.droppedSeat + u"\""))
        << zid::toUtf8(sent[0]);
    EXPECT_EQ(Skyloftball::mainMenuButton->isDisabled(), !c.host);
    EXPECT_EQ(Skyloftball::mainMenuButton2->isDisabled(), c.host);
    frameAt(30 * SECOND);
    EXPECT_EQ(net.sent.size(), before + 1);
    // The report stored, leaving the "Connection Lost" screen gives up no seat of the player's
    // own.
    test::StatusResponse stored(200, u"");
    net.sent.back().listener->handleHttpResponse(stored);
    frameAt(31 * SECOND);
    const size_t shown = net.sent.size();
    click(c.host ? *Skyloftball::mainMenuButton : *Skyloftball::mainMenuButton2);
    const auto left = requestsFrom(shown);
    EXPECT_FALSE(anyHolds(left, u"\"column\": \"dropplayer")) << zid::toUtf8(left.front());
    EXPECT_TRUE(anyHolds(left, u"tournamentwinner"));
}

INSTANTIATE_TEST_SUITE_P(
    Matches, Silence,
    ::testing::Values(SilenceCase{"host", true, "[0,0]", nullptr, true, u"dropplayer2"},
                      SilenceCase{"guest", false, "[1,0]", nullptr, true, u"dropplayer1"},
                      SilenceCase{"decidedByTheScore", true, "[2,0]", nullptr, false, nullptr},
                      SilenceCase{"resultHeld", false, "[0,0]", "score", false, nullptr}),
    [](const ::testing::TestParamInfo<SilenceCase>& param) { return std::string(param.param.name); });

TEST_F(SilentServer, eachNewSnapshotRestartsTheWaitAndALostMatchSendsNoMoreInputs)
{
    // No snapshot yet: the wait runs from the set-up.
    enterMatch(2);
    frameAt(6 * SECOND);
    Skyloftball::latestSnapshot.store(testing::snapshotOf(2).checked(2));
    frameAt(6 * SECOND + 1);
    // An equal snapshot is still a new one.
    Skyloftball::latestSnapshot.store(testing::snapshotOf(2).checked(2));
    frameAt(8 * SECOND);
    frameAt(18 * SECOND - 1);
    EXPECT_FALSE(Skyloftball::connectionLost);
    frameAt(18 * SECOND);
    EXPECT_TRUE(Skyloftball::connectionLost);
    link->sent.clear();
    frameAt(19 * SECOND);
    EXPECT_EQ(count(link->sent, "\"keys\": "), 0);
}

struct FormationCase
{
    const char* name;
    int n;
};

class Formation : public OnlineMatchGL, public ::testing::WithParamInterface<FormationCase>
{
};

TEST_P(Formation, placesBothTeamsTheLinesTheFrisbeeAndTheFourButtons)
{
    const int n = GetParam().n;
    enterMatch(n);
    const rules::MatchModel& model = Skyloftball::matchModel;
    ASSERT_EQ(model.team1.size(), static_cast<size_t>(n));
    ASSERT_EQ(model.team2.size(), static_cast<size_t>(n));
    const float s = static_cast<float>(55 + 20 * (10 - n));
    EXPECT_EQ(model.member(model.team1[0]).x, 43);
    EXPECT_EQ(model.member(model.team1[0]).y, 300);
    EXPECT_EQ(model.member(model.team2[0]).x, 597);
    EXPECT_EQ(model.member(model.team2[0]).y, 300);
    for (int k = 1; k < n; ++k)
    {
        const rules::Member& one = model.member(model.team1[static_cast<size_t>(k)]);
        const rules::Member& two = model.member(model.team2[static_cast<size_t>(k)]);
        EXPECT_EQ(one.x, 143) << k;
        EXPECT_EQ(two.x, 497) << k;
        EXPECT_EQ(one.y, 20 + static_cast<float>(k - 1) * s) << k;
        EXPECT_EQ(two.y, one.y) << k;
        EXPECT_EQ(one.origY, one.y) << k;
    }
    EXPECT_EQ(Skyloftball::line1, 103);
    EXPECT_EQ(Skyloftball::line2, 537);
    EXPECT_EQ(model.line1, 103);
    EXPECT_EQ(model.line2, 537);
    EXPECT_EQ(model.numMembers, 2 * n);
    EXPECT_EQ(model.resetPositions, 2 * n);
    EXPECT_EQ(model.player, model.team1[0]);
    EXPECT_EQ(model.player2, model.team2[0]);
    EXPECT_EQ(model.playerWithFrisbee, model.team1[0]);
    EXPECT_EQ(model.member(model.frisbeePossesed).x, 43);
    EXPECT_EQ(model.member(model.frisbeePossesed).y, 300);
    // A view per member, the frisbee's last.
    EXPECT_EQ(Skyloftball::screen2->getActors().size, 2 * n + 1);

    ASSERT_EQ(Skyloftball::screen->getActors().size, 4);
    auto* resume = dynamic_cast<zid::TextButton*>(buttonAt(0));
    auto* forfeit = dynamic_cast<zid::TextButton*>(buttonAt(1));
    ASSERT_NE(resume, nullptr);
    ASSERT_NE(forfeit, nullptr);
    EXPECT_EQ(resume->getLabel()->getText().toString(), u"Resume");
    EXPECT_EQ(forfeit->getLabel()->getText().toString(), u"Main Menu");
    EXPECT_EQ(forfeit, Skyloftball::forfeitButton);
    EXPECT_EQ(resume->getX(), 260);
    EXPECT_EQ(resume->getY(), 290);
    EXPECT_EQ(forfeit->getY(), 235);
    EXPECT_EQ(buttonAt(2), Skyloftball::mainMenuButton);
    EXPECT_EQ(buttonAt(3), Skyloftball::mainMenuButton2);
    EXPECT_EQ(Skyloftball::mainMenuButton->getX(), 240);
    EXPECT_EQ(Skyloftball::mainMenuButton->getY(), 170);
    EXPECT_NE(Skyloftball::lineShape1, nullptr);
    EXPECT_NE(Skyloftball::lineShape2, nullptr);
    EXPECT_EQ(gl->glGetError(), 0);
}

INSTANTIATE_TEST_SUITE_P(Sizes, Formation,
                         ::testing::Values(FormationCase{"two", 2}, FormationCase{"three", 3},
                                           FormationCase{"four", 4}, FormationCase{"five", 5},
                                           FormationCase{"six", 6}, FormationCase{"seven", 7}),
                         [](const ::testing::TestParamInfo<FormationCase>& param)
                         { return std::string(param.param.name); });

TEST_F(OnlineMatchGL, startingPlayerTwoHoldsTheFrisbeeAtTeamTwosBack)
{
    enterMatch(3, 2);
    const rules::MatchModel& model = Skyloftball::matchModel;
    EXPECT_EQ(model.playerWithFrisbee, model.team2[0]);
    EXPECT_EQ(model.member(model.frisbeePossesed).x, 597);
    EXPECT_EQ(model.member(model.frisbeePossesed).y, 300);
}

TEST_F(OnlineMatchGL, teamSizeOutsideTwoToSevenBuildsNothingAndLeavesForTheMenu)
{
    enterMatch(8);
    EXPECT_FALSE(Skyloftball::online);
    EXPECT_EQ(Skyloftball::scene, 1);
    frame();
    EXPECT_EQ(count(link->sent, "\"keys\": "), 0);
}

TEST_F(OnlineMatchGL, anEarlierMatchsSnapshotIsDroppedAndOneOfThisMatchShownAtOnce)
{
    Skyloftball::latestSnapshot.store(testing::snapshotOf(3, 6).checked(3));
    enterMatch(3, 1, true, 7);
    EXPECT_FALSE(Skyloftball::latestSnapshot.isSet());
    // Formation kept: nothing to apply.
    EXPECT_EQ(Skyloftball::matchModel.member(Skyloftball::matchModel.team1[1]).x, 143);

    const auto current = testing::snapshotOf(3, 8).checked(3);
    Skyloftball::latestSnapshot.store(current);
    enterMatch(3, 1, true, 8);
    EXPECT_EQ(Skyloftball::latestSnapshot.load(), current);
    EXPECT_EQ(Skyloftball::appliedSnapshot, current);
    // Member 1 of team 1 at the snapshot's (110, 55) in the set-up's own frame.
    EXPECT_EQ(Skyloftball::matchModel.member(Skyloftball::matchModel.team1[1]).x, 110);
    EXPECT_EQ(Skyloftball::matchModel.member(Skyloftball::matchModel.team1[1]).y, 55);
}

TEST_F(OnlineMatchGL, inputsGoOutEveryFrameUntilAResultIsHeldAndNumbersRunOnAcrossMatches)
{
    enterMatch(2);
    input.held = {rules::inputKey(rules::RuleKey::W)};
    press(rules::inputKey(rules::RuleKey::Q));
    frame();
    input.held.clear();
    // Set-up frame, the press's frame and one more: an input datagram in each.
    EXPECT_EQ(count(link->sent, "\"keys\": "), 3);
    EXPECT_EQ(count(link->sent, "\"keys\": 1,\n        \"presses\": [[1, \"Q\"]]"), 2);

    Skyloftball::matchResult.store(testing::resultOf(1, "score").json());
    link->sent.clear();
    frame();
    frame();
    // Only the frame's presence datagrams of a signed-in player.
    EXPECT_EQ(count(link->sent, "\"keys\": "), 0);
    EXPECT_EQ(count(link->sent, "\"online\": true"), static_cast<int>(link->sent.size()));

    // The next match starts with an empty list; its first press is number 2.
    enterMatch(2, 1, true, 9);
    EXPECT_FALSE(Skyloftball::matchResult.isSet());
    EXPECT_EQ(count(link->sent, "\"match_id\": 9,\n        \"keys\": 0,\n        \"presses\": []"), 1);
    press(rules::inputKey(rules::RuleKey::PERIOD));
    EXPECT_EQ(count(link->sent, "\"presses\": [[2, \".\"]]"), 1);
}

TEST_F(OnlineMatchGL, forfeitAsksOnceResumeForgetsTheQuestionTheSecondPressGivesUp)
{
    enterMatch(3);
    press(zid::Input::Keys::P);
    frame();
    ASSERT_TRUE(Skyloftball::pause_);
    auto* forfeit = Skyloftball::forfeitButton;
    ASSERT_NE(forfeit, nullptr);
    ASSERT_TRUE(forfeit->isVisible());

    click(*forfeit);
    EXPECT_EQ(forfeit->getLabel()->getText().toString(), u"Confirm Forfeit (loss)");
    EXPECT_TRUE(Skyloftball::online);
    click(*buttonAt(0));
    EXPECT_FALSE(Skyloftball::pause_);
    EXPECT_EQ(forfeit->getLabel()->getText().toString(), u"Main Menu");
    frame();

    press(zid::Input::Keys::ESCAPE);
    frame();
    ASSERT_TRUE(Skyloftball::pause_);
    click(*forfeit);
    EXPECT_EQ(Skyloftball::scene, 15);
    link->sent.clear();
    click(*forfeit);
    EXPECT_FALSE(Skyloftball::online);
    EXPECT_EQ(Skyloftball::scene, 1);
    ASSERT_EQ(link->sent.size(), 5u);
    EXPECT_EQ(count(link->sent, "\"match_id\": 7,\n        \"forfeit\": true"), 5);
}

TEST_F(OnlineMatchGL, aForfeitResultShowsTheOwnSidesButtonAndItsWords)
{
    enterMatch(3);
    Skyloftball::latestSnapshot.store(testing::snapshotOf(3).checked(3));
    Skyloftball::matchResult.store(testing::resultOf(1, "forfeit").json());
    for (int i = 0; i < 3; ++i)
    {
        frame();
    }
    EXPECT_TRUE(Skyloftball::opponentForfeited);
    const auto& draws = Skyloftball::matchModel.drawList();
    EXPECT_TRUE(std::any_of(draws.begin(), draws.end(),
                            [](const rules::DrawEntry& e) { return e.text == u"Team 2 Forfeits"; }));
    ASSERT_NE(Skyloftball::mainMenuButton, nullptr);
    EXPECT_FALSE(Skyloftball::mainMenuButton->isDisabled());
    EXPECT_TRUE(Skyloftball::mainMenuButton2->isDisabled());
    EXPECT_EQ(Skyloftball::matchModel.team1Score, 5);
    EXPECT_EQ(gl->glGetError(), 0);
}

} // namespace
} // namespace skyloftball
