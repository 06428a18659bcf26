// The receive thread's dispatcher over the game's own shared state: what each server datagram
// changes in Skyloftball, and what it answers.

#include "game/match/SessionMatchLink.hpp"

#include "game/FakeServices.hpp"
#include "game/Skyloftball.hpp"
#include "game/link/DatagramDispatcher.hpp"
#include "game/link/LinkTestSupport.hpp"
#include "game/link/NoticeQueue.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace skyloftball
{
namespace
{

using link::testing::RecordingLog;
using link::testing::RecordingTransport;

class GameLinkState : public ::testing::Test
{
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }

    static void reset()
    {
        Skyloftball::scene = 1;
        Skyloftball::currentMatchId = 0;
        Skyloftball::announcedLevel = Skyloftball::NO_LEVEL;
        Skyloftball::otherPlayerAcceptsBeatenNotifications.reset();
        Skyloftball::otherPlayerAcceptsLevelNotifications = false;
        Skyloftball::otherPlayerAcceptsMatchNotifications = false;
        Skyloftball::establishedOnline = false;
        Skyloftball::muted = false;
        Skyloftball::profilePic2.reset();
        Skyloftball::otherPlayerConnected = false;
        Skyloftball::timeTillMatchStart = 0;
        Skyloftball::lumcode.store(u"code");
        Skyloftball::name.store(u"Ann");
        std::lock_guard<std::mutex> hold(Skyloftball::noticeLock);
        Skyloftball::notifications_.clear();
        Skyloftball::matchesToRespond.clear();
    }

    void receive(const std::string& members)
    {
        dispatcher.dispatch("{\"game\":\"skyloftball\"," + members + "}", state);
    }

    int sounds = 0;
    link::LinkShared::Receiver state{Skyloftball::linkShared, [this] { ++sounds; }};
    RecordingLog log;
    RecordingTransport transport;
    link::DatagramSender sender{&transport, log};
    link::DatagramDispatcher dispatcher{sender, log};
};

TEST_F(GameLinkState, presenceAnswerMarksThePlayerOnline)
{
    receive(R"("online":true)");
    EXPECT_TRUE(Skyloftball::establishedOnline);
    EXPECT_TRUE(transport.sent.empty());
}

TEST_F(GameLinkState, okayRemovesOnlyTheAnswerOfItsMatch)
{
    Skyloftball::matchesToRespond.put(7, Skyloftball::Coming::Yes);
    Skyloftball::matchesToRespond.put(8, Skyloftball::Coming::No);
    receive(R"("okay":true,"match_id":7)");
    receive(R"("okay":true,"match_id":99)");
    EXPECT_FALSE(Skyloftball::matchesToRespond.containsKey(7));
    EXPECT_TRUE(Skyloftball::matchesToRespond.containsKey(8));
    EXPECT_EQ(Skyloftball::matchesToRespond.size, 1);
}

TEST_F(GameLinkState, lobbyDatagramOfTheCurrentMatchKeepsTheFirstPicture)
{
    Skyloftball::scene = 23;
    Skyloftball::currentMatchId = 9;
    receive(R"("match_id":9,"connected":false,"countdown":100,"profile_pic":"first")");
    EXPECT_FALSE(Skyloftball::otherPlayerConnected);
    EXPECT_EQ(Skyloftball::timeTillMatchStart, 100);
    receive(R"("match_id":9,"connected":true,"profile_pic":"second")");
    EXPECT_TRUE(Skyloftball::otherPlayerConnected);
    ASSERT_NE(Skyloftball::profilePic2.load(), nullptr);
    EXPECT_EQ(*Skyloftball::profilePic2.load(), u"first");
}

struct StopCase
{
    const char* name;
    link::BeatenFlag::State before;
    int32_t announced;
    const char* members;
    link::BeatenFlag::State after;
};

class BeatenStop : public GameLinkState, public ::testing::WithParamInterface<StopCase>
{
};

// The stop moves the game's flag true to false only, and only for the level announced.
TEST_P(BeatenStop, changesTheGamesFlagAsTheAnnouncementAllows)
{
    const StopCase& c = GetParam();
    if (c.before != link::BeatenFlag::State::Unset)
    {
        Skyloftball::otherPlayerAcceptsBeatenNotifications.claimWin();
    }
    if (c.before == link::BeatenFlag::State::False)
    {
        Skyloftball::otherPlayerAcceptsBeatenNotifications.stop();
    }
    Skyloftball::announcedLevel = c.announced;
    receive(c.members);
    EXPECT_EQ(Skyloftball::otherPlayerAcceptsBeatenNotifications.get(), c.after);
}

using State = link::BeatenFlag::State;
INSTANTIATE_TEST_SUITE_P(
    Stops, BeatenStop,
    ::testing::Values(StopCase{"sameLevel", State::True, 3, R"("stop_beaten":true,"level":3)", State::False},
                      StopCase{"otherLevel", State::True, 4, R"("stop_beaten":true,"level":3)", State::True},
                      StopCase{"noLevelNamed", State::True, 4, R"("stop_beaten":true)", State::False},
                      StopCase{"beforeTheWin", State::Unset, 3, R"("stop_beaten":true,"level":3)",
                               State::Unset}),
    [](const ::testing::TestParamInfo<StopCase>& param) { return std::string(param.param.name); });

// The level screen's tellFriends on a link that never came up: the level is named for the stop
// answers and the mail request goes to the online service once however many frames ask; the
// announcements have no connection to leave by.
TEST_F(GameLinkState, tellFriendsNamesTheLevelAndAsksForTheMailOncePerWin)
{
    testing::FakeServices fakes;
    Services services = fakes.make();
    services.link = std::make_unique<SessionMatchLink>([] { return GameSettings{}; });
    Skyloftball game(CommandLine::Options{}, std::move(services));
    Skyloftball::sendNotifications = true;
    Skyloftball::otherPlayerAcceptsLevelNotifications = true;
    for (int frame = 0; frame < 3; ++frame)
    {
        Skyloftball::matchLink().tellFriends(3);
    }
    EXPECT_EQ(fakes.calls, testing::Calls{"emailLosers(3)"});
    EXPECT_EQ(Skyloftball::announcedLevel, 3);
    EXPECT_EQ(Skyloftball::otherPlayerAcceptsBeatenNotifications.get(), link::BeatenFlag::State::True);
    EXPECT_TRUE(transport.sent.empty());

    // The stop answer for the level announced ends the beaten announcements; the later frames of
    // the win ask for no second mail.
    receive(R"("stop_beaten":true,"level":3)");
    EXPECT_EQ(Skyloftball::otherPlayerAcceptsBeatenNotifications.get(), link::BeatenFlag::State::False);
    Skyloftball::matchLink().tellFriends(3);
    EXPECT_EQ(fakes.calls.size(), 1u);
    Skyloftball::sendNotifications = false;
}

TEST_F(GameLinkState, aRepeatedNoticeIsQueuedOnceAndAnswered)
{
    const std::string beaten = R"("check_beaten":true,"user":"Bo Rin","time":"0:03","level":5)";
    receive(beaten);
    receive(beaten);
    {
        std::lock_guard<std::mutex> hold(Skyloftball::noticeLock);
        ASSERT_EQ(Skyloftball::notifications_.size(), 1u);
        const auto& values = Skyloftball::notifications_.front().values;
        EXPECT_EQ(std::get<std::u16string>(values.at(u"user")), u"Bo Rin");
    }
    EXPECT_EQ(sounds, 1);
    // The second copy sends the stop answer naming the beater and the level.
    ASSERT_EQ(transport.sent.size(), 1u);
    EXPECT_NE(transport.sent[0].find("\"beater\": \"Bo Rin\""), std::string::npos) << transport.sent[0];
    EXPECT_NE(transport.sent[0].find("\"level\": 5"), std::string::npos) << transport.sent[0];
}

TEST_F(GameLinkState, answersForTwoMatchesAreTwoNoticesAndMutedOnesMakeNoSound)
{
    Skyloftball::muted = true;
    receive(R"("coming":true,"user":"Bo","match_id":1)");
    receive(R"("coming":true,"user":"Bo","match_id":2)");
    std::lock_guard<std::mutex> hold(Skyloftball::noticeLock);
    EXPECT_EQ(Skyloftball::notifications_.size(), 2u);
    EXPECT_EQ(sounds, 0);
    // The answer's match is no "match_id" key: the screens would take it for a match request.
    for (const auto& notice : Skyloftball::notifications_)
    {
        EXPECT_EQ(notice.values.count(u"match_id"), 0u);
    }
}

// The four kinds that are answered when a copy meets an equal pending record.
struct FullListCase
{
    const char* name;
    const char* members;
};

class FullList : public GameLinkState, public ::testing::WithParamInterface<FullListCase>
{
protected:
    // One hundred tournament-winner notices, none of them answerable.
    void fill()
    {
        for (int i = 0; i < static_cast<int>(link::MAX_PENDING_NOTICES); ++i)
        {
            receive(R"("winner":"Cy","user":"Ann","tourney_id":)" + std::to_string(i));
        }
        std::lock_guard<std::mutex> hold(Skyloftball::noticeLock);
        ASSERT_EQ(Skyloftball::notifications_.size(), link::MAX_PENDING_NOTICES);
    }
    static bool lastIs(std::u16string_view key)
    {
        std::lock_guard<std::mutex> hold(Skyloftball::noticeLock);
        return Skyloftball::notifications_.back().values.contains(key);
    }
};

TEST_P(FullList, dropsAnAnswerableNoticeUnansweredUntilThereIsRoom)
{
    ASSERT_NO_FATAL_FAILURE(fill());
    const int soundsBefore = sounds;
    // Neither the first copy nor a repeat is taken for pending: nothing answers, so the server
    // keeps sending it.
    receive(GetParam().members);
    receive(GetParam().members);
    EXPECT_TRUE(transport.sent.empty()) << transport.sent.front();
    EXPECT_EQ(sounds, soundsBefore);
    {
        std::lock_guard<std::mutex> hold(Skyloftball::noticeLock);
        EXPECT_EQ(Skyloftball::notifications_.size(), link::MAX_PENDING_NOTICES);
        Skyloftball::notifications_.erase(Skyloftball::notifications_.begin());
    }
    receive(GetParam().members);
    EXPECT_FALSE(lastIs(u"winner"));
    EXPECT_EQ(sounds, soundsBefore + 1);
    EXPECT_TRUE(transport.sent.empty());
    // Now a copy meets the record and is answered.
    receive(GetParam().members);
    EXPECT_EQ(transport.sent.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    AnswerableKinds, FullList,
    ::testing::Values(FullListCase{"beaten", R"("check_beaten":true,"user":"Bo","time":"0:03","level":5)"},
                      FullListCase{"newLevel", R"("new_hspl":true,"user":"Bo","time":"0:03","level":5)"},
                      FullListCase{"matchAnswer", R"("coming":true,"user":"Bo","match_id":3)"},
                      FullListCase{"matchRequest",
                                   R"("add_notification":true,"match_id":9,"user":"Bo","match_order":1,)"
                                   R"("independent_match":true)"}),
    [](const ::testing::TestParamInfo<FullListCase>& param) { return std::string(param.param.name); });

} // namespace
} // namespace skyloftball
