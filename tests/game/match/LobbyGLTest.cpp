// The lobby screen in the real game under Xvfb, its web requests going to the real web service
// on loopback (behind its scripted front, which can hold a request), and its datagrams recorded
// by the match link: the buttons, the two-press deletion, "Come Back Later", the three datagrams
// of a frame, the name request (one in flight) and its replies.

#include "GameGLSupport.hpp"
#include "OnlineServerSupport.hpp"
#include "game/Skyloftball.hpp"
#include "game/match/SessionMatchLink.hpp"
#include "game/online/OnlineClient.hpp"
#include "scene/Stage.hpp"
#include "scene/ui/TextButton.hpp"
#include "testmode/ScriptedFront.hpp"
#include "utils/AllocationCounter.hpp"
#include "utils/Text.hpp"
#include "web/Router.hpp"

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace skyloftball
{
namespace
{

using server::test::Player;

// The match link with its datagrams recorded instead of sent; it never comes up.
class RecordingLink : public SessionMatchLink
{
public:
    RecordingLink() : SessionMatchLink([] { return GameSettings{}; }) {}
    void bringUp() override {}
    void sendUdpPacket(std::string_view text) override
    {
        ++count;
        if (keep)
        {
            sent.emplace_back(text);
        }
    }
    std::vector<std::string> sent;
    // Off: only counted (a frame whose allocations are counted).
    bool keep = true;
    size_t count = 0;
};

// The online client on the test's service: the settings file and environment are not read.
class ServiceClient : public OnlineClient
{
public:
    using OnlineClient::OnlineClient;
    void start() override {}
};

// Ann hosts a match of 3 a side to 5 that Bob has joined.
class LobbyGL : public testing::RunningGameGLTest, protected test::ScriptedService
{
protected:
    void SetUp() override
    {
        RunningGameGLTest::SetUp();
        startService();
        zid::Zid::net = net.get();
        ann = service.addPlayer("ann");
        bob = service.addPlayer("bob");
        service.store().write(
            [&](server::Transaction& t)
            {
                match = t.newMatch(ann.id, 3, 5, true).id;
                ASSERT_EQ(t.takeSeat(bob.id, match, 2), server::Outcome::Done);
            });
        Services services;
        services.online = std::make_unique<ServiceClient>(*net, settings());
        auto made = std::make_unique<RecordingLink>();
        link = made.get();
        services.link = std::move(made);
        game = std::make_unique<Skyloftball>(CommandLine::Options{}, std::move(services));
        game->create();
        game->resize(640, 480);
        for (int i = 0; i < 5 && !(Skyloftball::scene == 1 && Skyloftball::mainMenuSetup_); ++i)
        {
            frame();
        }
        ASSERT_EQ(Skyloftball::scene, 1);
        for (auto* c : {&Skyloftball::col, &Skyloftball::col2, &Skyloftball::col3, &Skyloftball::col4,
                        &Skyloftball::screenCol, &Skyloftball::frisbeeCol})
        {
            *c = zid::Color::WHITE;
        }
    }

    void TearDown() override
    {
        front->releaseHangs();
        net->client.dispose();
        app.runPosted();
        RunningGameGLTest::TearDown();
        front->stop();
        zid::Zid::net = nullptr;
        Skyloftball::currentMatchId = 0;
        Skyloftball::matchHost = false;
        Skyloftball::isTourney = false;
        Skyloftball::deletedMatch = false;
        Skyloftball::matchEnded = false;
        Skyloftball::otherPlayerConnected = false;
        Skyloftball::timeTillMatchStart = 220;
        Skyloftball::otherPlayerAcceptsMatchNotifications = false;
        Skyloftball::profilePic.reset();
        Skyloftball::deleteMatchButton = nullptr;
        Skyloftball::exitButton = nullptr;
    }

    // Signed in as the host or the guest, the lobby of the match shown (its first frame drawn).
    void enterLobby(bool host, bool tournament = false)
    {
        const Player& who = host ? ann : bob;
        Skyloftball::lumcode.store(zid::fromUtf8(who.code));
        Skyloftball::name.store(zid::fromUtf8(who.name));
        Skyloftball::profilePic = u"own.png";
        // The presence was answered: the frame loop sends no presence of its own.
        Skyloftball::establishedOnline = true;
        Skyloftball::currentMatchId = match;
        Skyloftball::matchHost = host;
        Skyloftball::isTourney = tournament;
        Skyloftball::deletedMatch = false;
        Skyloftball::matchEnded = false;
        Skyloftball::changeScene(23);
        frame();
    }

    // Frames of the lobby while `done` does not hold, at most `limit`, with a pause between them
    // so that replies arrive; none once another scene shows (its screens are not this test's).
    bool framesUntil(const std::function<bool()>& done, int limit = 400)
    {
        for (int i = 0; i < limit; ++i)
        {
            now += StepClock::NANOS_PER_SECOND / 60 + 1;
            app.runPosted();
            if (done())
            {
                return true;
            }
            if (Skyloftball::scene != 23)
            {
                return false;
            }
            game->render();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return done();
    }

    size_t requestsFor(const std::string& column) const
    {
        const auto recorded = front->recordings();
        return static_cast<size_t>(std::count_if(
            recorded.begin(), recorded.end(),
            [&](const auto& r) { return r.body.find("\"" + column + "\"") != std::string::npos; }));
    }

    bool onStage(const zid::Actor* actor) const
    {
        const auto& actors = Skyloftball::screen->getActors();
        for (int32_t i = 0; i < actors.size; ++i)
        {
            if (actors.get(i) == actor)
            {
                return true;
            }
        }
        return false;
    }

    Player ann;
    Player bob;
    int64_t match = 0;
    RecordingLink* link = nullptr;
};

TEST_F(LobbyGL, onlyTheHostOfAMatchOutsideATournamentMayDeleteIt)
{
    struct Row
    {
        const char* name;
        bool host;
        bool tournament;
        bool deleteButton;
    };
    for (const Row& row :
         {Row{"host", true, false, true}, Row{"guest", false, false, false},
          Row{"tournament host", true, true, false}, Row{"tournament guest", false, true, false}})
    {
        SCOPED_TRACE(row.name);
        enterLobby(row.host, row.tournament);
        EXPECT_EQ(Skyloftball::deleteMatchButton != nullptr, row.deleteButton);
        if (row.deleteButton)
        {
            EXPECT_TRUE(onStage(Skyloftball::deleteMatchButton));
            EXPECT_EQ(Skyloftball::deleteMatchButton->getX(), 190);
        }
        ASSERT_NE(Skyloftball::exitButton, nullptr);
        EXPECT_EQ(std::u16string(Skyloftball::exitButton->getText().toString()), u"Come Back Later");
        EXPECT_EQ(Skyloftball::exitButton->getX(), 190);
        EXPECT_EQ(Skyloftball::exitButton->getY(), 110);
    }
}

TEST_F(LobbyGL, enteringResetsTheOtherPlayerAndTheCountOfAnEarlierLobby)
{
    Skyloftball::otherPlayerConnected = true;
    Skyloftball::timeTillMatchStart = 3;
    Skyloftball::profilePic2.store(std::u16string(u"earlier.png"));
    enterLobby(true);
    EXPECT_FALSE(Skyloftball::otherPlayerConnected);
    EXPECT_EQ(Skyloftball::timeTillMatchStart, 220);
    EXPECT_TRUE(Skyloftball::profilePic2.load()->empty());
    EXPECT_EQ(requestsFor("opponent"), 0u);
}

TEST_F(LobbyGL, eachFrameSendsTheNoticeRequestPresenceAndPictureUntilTheRequestIsStopped)
{
    enterLobby(true);
    link->sent.clear();
    frame();
    ASSERT_EQ(link->sent.size(), 3u);
    EXPECT_NE(link->sent[0].find("\"add_notification\": true"), std::string::npos) << link->sent[0];
    EXPECT_NE(link->sent[1].find("\"connected\": true"), std::string::npos) << link->sent[1];
    EXPECT_NE(link->sent[2].find("\"profile_pic\": \"own.png\""), std::string::npos) << link->sent[2];
    for (const std::string& text : link->sent)
    {
        EXPECT_NE(text.find("\"match_id\": " + std::to_string(match)), std::string::npos) << text;
    }

    // The server's "stop_notifications" ends the request; presence and picture go on.
    Skyloftball::otherPlayerAcceptsMatchNotifications = false;
    link->sent.clear();
    frame();
    frame();
    ASSERT_EQ(link->sent.size(), 4u);
    EXPECT_NE(link->sent[0].find("\"connected\": true"), std::string::npos);
    EXPECT_NE(link->sent[1].find("\"profile_pic\""), std::string::npos);
}

TEST_F(LobbyGL, theDemonstrationPassesAndASteadyFrameAllocatesNothing)
{
    enterLobby(true);
    const rules::MatchModel& model = Skyloftball::matchModel;
    ASSERT_EQ(model.team1.size(), 1u);
    ASSERT_EQ(model.team2.size(), 1u);
    EXPECT_EQ(model.member(model.team1[0]).x, 143);
    EXPECT_EQ(model.member(model.team2[0]).x, 497);
    // The member the frisbee lies on picks it up, throws it after the timer's three counts, and
    // the other catches it.
    rules::MemberId firstHolder = rules::NO_MEMBER;
    bool flew = false;
    bool passed = false;
    for (int i = 0; i < 900 && !passed; ++i)
    {
        frame();
        flew = flew || model.direction != rules::Direction::Empty;
        if (model.playerWithFrisbee != rules::NO_MEMBER)
        {
            if (firstHolder == rules::NO_MEMBER)
            {
                firstHolder = model.playerWithFrisbee;
            }
            passed = model.playerWithFrisbee != firstHolder;
        }
    }
    EXPECT_NE(firstHolder, rules::NO_MEMBER);
    EXPECT_TRUE(flew);
    EXPECT_TRUE(passed);

    link->keep = false;
    long allocations = 0;
    const size_t before = link->count;
    for (int i = 0; i < 60; ++i)
    {
        alloccount::CountAllocations counting;
        frame();
        allocations += counting.count();
    }
    EXPECT_EQ(link->count - before, 180u);
    EXPECT_EQ(allocations, 0);
}

TEST_F(LobbyGL, comeBackLaterSendsOneLeaveAndNoWebRequest)
{
    enterLobby(false);
    const size_t requests = front->recordings().size();
    link->sent.clear();
    click(*Skyloftball::exitButton);
    ASSERT_EQ(link->sent.size(), 1u);
    EXPECT_NE(link->sent[0].find("\"connected\": false"), std::string::npos) << link->sent[0];
    EXPECT_EQ(Skyloftball::scene, 1);
    EXPECT_FALSE(Skyloftball::online);
    app.runPosted();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(front->recordings().size(), requests);
    EXPECT_TRUE(Skyloftball::savingData.empty());
    EXPECT_TRUE(Skyloftball::loadingData.empty());
}

TEST_F(LobbyGL, deleteMatchAsksOnceThenDeletesOnTheWebAndTellsTheServer)
{
    enterLobby(true);
    zid::TextButton* button = Skyloftball::deleteMatchButton;
    ASSERT_NE(button, nullptr);
    click(*button);
    EXPECT_EQ(std::u16string(button->getText().toString()), u"Confirm Delete Match");
    EXPECT_EQ(button->getX(), 220);
    EXPECT_EQ(requestsFor("deletematch"), 0u);
    EXPECT_TRUE(Skyloftball::savingData.empty());
    frame();

    link->sent.clear();
    click(*button);
    ASSERT_TRUE(framesUntil([] { return Skyloftball::scene == 1; }));
    EXPECT_EQ(requestsFor("deletematch"), 1u);
    const auto deleted =
        service.store().read([&](server::Transaction& t) { return t.matchInfo(ann.id, match); });
    EXPECT_EQ(deleted.outcome, server::Outcome::NotFound);
    EXPECT_EQ(std::count_if(link->sent.begin(), link->sent.end(),
                            [](const std::string& s)
                            { return s.find("\"deleted\": true") != std::string::npos; }),
              1);
    EXPECT_FALSE(Skyloftball::online);
}

TEST_F(LobbyGL, aShownZeroAsksForTheNameOnceAtATime)
{
    server::Script hold;
    hold.path = "/getinfo";
    hold.column = "opponent";
    hold.fault = server::ScriptedFault::Hang;
    front->addScript(hold);
    enterLobby(true);
    Skyloftball::otherPlayerConnected = true;
    Skyloftball::timeTillMatchStart = 55;
    framesUntil([] { return false; }, 20);
    EXPECT_EQ(requestsFor("opponent"), 0u);

    Skyloftball::timeTillMatchStart = 54;
    framesUntil([] { return false; }, 60);
    ASSERT_TRUE(front->waitForRecordings(1, 2000));
    EXPECT_EQ(requestsFor("opponent"), 1u);
    EXPECT_TRUE(SessionMatchLink::nameRequestInFlight());
    EXPECT_EQ(std::count(Skyloftball::loadingData.begin(), Skyloftball::loadingData.end(),
                         std::u16string(SessionMatchLink::OPPONENT_LABEL)),
              1);
}

TEST_F(LobbyGL, aNameRequestThatFailsWithoutAReplyIsAskedAgain)
{
    server::Script cut;
    cut.path = "/getinfo";
    cut.column = "host";
    cut.fault = server::ScriptedFault::Reset;
    front->addScript(cut);
    enterLobby(false);
    Skyloftball::otherPlayerConnected = true;
    Skyloftball::timeTillMatchStart = 10;
    // A cut connection is no answer of the web service: the match is not taken for deleted.
    EXPECT_TRUE(framesUntil([] { return Skyloftball::scene == 15; }))
        << "deleted " << Skyloftball::deletedMatch;
    EXPECT_EQ(requestsFor("host"), 2u);
    EXPECT_EQ(Skyloftball::opponent.value_or(u""), u"ann");
}

TEST_F(LobbyGL, theNameRepliesOpenTheMatchEndOrDeleteIt)
{
    struct Row
    {
        const char* name;
        bool host;
        // What happens to the match on the web before the count reaches 0.
        enum Change
        {
            None,
            Ended,
            Deleted,
        } change;
        int scene;
        bool ended;
        bool deleted;
        std::u16string opponent;
    };
    const Row rows[] = {{"200 to the host", true, Row::None, 15, false, false, u"bob"},
                        {"200 to the guest", false, Row::None, 15, false, false, u"ann"},
                        {"403: ended", true, Row::Ended, 23, true, false, u""},
                        {"404: deleted", false, Row::Deleted, 23, false, true, u""}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        service.store().write(
            [&](server::Transaction& t)
            {
                match = t.newMatch(ann.id, 3, 5, true).id;
                t.takeSeat(bob.id, match, 2);
                if (row.change == Row::Ended)
                {
                    t.dropPlayer(ann.id, match, 1);
                }
                else if (row.change == Row::Deleted)
                {
                    t.deleteMatch(ann.id, match);
                }
            });
        Skyloftball::opponent.reset();
        enterLobby(row.host);
        Skyloftball::otherPlayerConnected = true;
        Skyloftball::timeTillMatchStart = 0;
        const size_t asked = requestsFor(row.host ? "opponent" : "host");
        ASSERT_TRUE(framesUntil(
            [] { return Skyloftball::scene != 23 || Skyloftball::matchEnded || Skyloftball::deletedMatch; }));
        EXPECT_EQ(requestsFor(row.host ? "opponent" : "host"), asked + 1);
        EXPECT_EQ(Skyloftball::scene, row.scene);
        EXPECT_EQ(static_cast<bool>(Skyloftball::matchEnded), row.ended);
        EXPECT_EQ(static_cast<bool>(Skyloftball::deletedMatch), row.deleted);
        EXPECT_EQ(Skyloftball::opponent.value_or(u""), row.opponent);
        if (row.scene == 23)
        {
            // The lobby stays in its text state with the leave button relabelled, and asks no more.
            framesUntil([] { return false; }, 10);
            EXPECT_EQ(std::u16string(Skyloftball::exitButton->getText().toString()), u"Main Menu");
            EXPECT_EQ(requestsFor(row.host ? "opponent" : "host"), asked + 1);
        }
        // A datagram of the match without "deleted" leaves the web's verdict.
        link::LinkShared::Receiver(Skyloftball::linkShared).setDeletedMatch(false);
        EXPECT_EQ(static_cast<bool>(Skyloftball::deletedMatch), row.deleted);
        Skyloftball::changeScene(1);
        frame();
    }
}

// The match server gone silent while the lobby shows the other player: ten seconds after the last
// lobby datagram of the match the other player is shown gone, and reported as dropped once. A
// lobby still waiting for the other player has nobody to miss.
TEST_F(LobbyGL, aSilentServerShowsThePresentPlayerGoneAndReportsItsDrop)
{
    constexpr int64_t SECOND = 1'000'000'000;
    int64_t clock = 0;
    link->setSnapshotClock([&clock] { return clock; });
    link::LinkShared::Receiver receiver(Skyloftball::linkShared);
    size_t reports = 0;
    for (const bool host : {true, false})
    {
        SCOPED_TRACE(host ? "host" : "guest");
        const std::string seat = host ? "dropplayer2" : "dropplayer1";
        clock = 0;
        enterLobby(host);
        frame();
        clock = 20 * SECOND;
        frame();
        EXPECT_EQ(requestsFor(seat), 0u);

        Skyloftball::otherPlayerConnected = true;
        Skyloftball::timeTillMatchStart = 165;
        frame();
        clock = 26 * SECOND;
        receiver.heardLobby();
        frame();
        clock = 36 * SECOND - 1;
        frame();
        EXPECT_TRUE(Skyloftball::otherPlayerConnected);
        clock = 36 * SECOND;
        frame();
        EXPECT_FALSE(Skyloftball::otherPlayerConnected);
        EXPECT_EQ(Skyloftball::timeTillMatchStart, 220);
        EXPECT_EQ(SessionMatchLink::lobbyLine(true).word(0), u"WAITING");
        ++reports;
        ASSERT_TRUE(front->waitForRecordings(reports, 2000));
        // Writes about one match go in turn: the next report waits for this one's reply.
        ASSERT_TRUE(framesUntil([] { return Skyloftball::savingData.empty(); }));
        clock = 60 * SECOND;
        frame();
        EXPECT_EQ(requestsFor(seat), 1u);
    }
}

TEST_F(LobbyGL, aLateReplyForAnotherMatchChangesNothing)
{
    server::Script refuse;
    refuse.path = "/getinfo";
    refuse.column = "opponent";
    refuse.status = 404;
    refuse.body = "Not found";
    front->addScript(refuse);
    enterLobby(true);
    Skyloftball::otherPlayerConnected = true;
    Skyloftball::timeTillMatchStart = 0;
    // The request leaves; before its reply is applied the player has gone to the lobby of
    // another match (the reply waits among the posted tasks, or comes later still).
    frame();
    ASSERT_TRUE(front->waitForRecordings(1, 2000));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Skyloftball::changeScene(1);
    service.store().write([&](server::Transaction& t) { match = t.newMatch(ann.id, 2, 3, false).id; });
    enterLobby(true);
    framesUntil([] { return false; }, 30);
    EXPECT_FALSE(Skyloftball::deletedMatch);
    EXPECT_EQ(Skyloftball::scene, 23);
    EXPECT_EQ(Skyloftball::loadingData.size(), 0u);
}

} // namespace
} // namespace skyloftball
