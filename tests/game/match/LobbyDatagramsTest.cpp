// The server's lobby datagrams (its compact form) as the receive thread takes them into the game's
// state in the lobby: the other's presence and picture, the count, and the match's deletion next
// to the web's verdict.

#include "game/Skyloftball.hpp"
#include "game/link/DatagramDispatcher.hpp"
#include "game/link/LinkTestSupport.hpp"
#include "game/match/SessionMatchLink.hpp"

#include <string>

#include <gtest/gtest.h>

namespace skyloftball
{
namespace
{

using link::testing::RecordingLog;
using link::testing::RecordingTransport;

constexpr int64_t MATCH = 4294967297;

class LobbyDatagrams : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Skyloftball::scene = 23;
        Skyloftball::currentMatchId = MATCH;
        Skyloftball::profilePic2.store(std::u16string());
        Skyloftball::otherPlayerConnected = false;
        Skyloftball::timeTillMatchStart = 220;
        Skyloftball::deletedMatch = false;
    }
    void TearDown() override
    {
        Skyloftball::scene = 0;
        Skyloftball::currentMatchId = 0;
        Skyloftball::profilePic2.reset();
        Skyloftball::otherPlayerConnected = false;
        Skyloftball::timeTillMatchStart = 220;
        Skyloftball::deletedMatch = false;
    }

    // One datagram as the server's lobbies write it.
    void receive(const std::string& rest, int64_t match = MATCH)
    {
        dispatcher.dispatch("{\"game\":\"skyloftball\",\"match_id\":" + std::to_string(match) + rest + "}",
                            state);
    }

    link::LinkShared::Receiver state{Skyloftball::linkShared, [] {}};
    RecordingLog log;
    RecordingTransport transport;
    link::DatagramSender sender{&transport, log};
    link::DatagramDispatcher dispatcher{sender, log};
};

TEST_F(LobbyDatagrams, theCountdownAndThePictureOfTheOtherArrive)
{
    receive(R"(,"connected":false,"profile_pic":"ben.png")");
    EXPECT_FALSE(Skyloftball::otherPlayerConnected);
    EXPECT_EQ(*Skyloftball::profilePic2.load(), u"ben.png");

    receive(R"(,"connected":true,"profile_pic":"other.png","countdown":165)");
    EXPECT_TRUE(Skyloftball::otherPlayerConnected);
    EXPECT_EQ(Skyloftball::timeTillMatchStart, 165);
    // The first picture stays.
    EXPECT_EQ(*Skyloftball::profilePic2.load(), u"ben.png");

    // The other leaves: back to the full count, whatever was counted.
    receive(R"(,"connected":false,"profile_pic":"ben.png")");
    EXPECT_FALSE(Skyloftball::otherPlayerConnected);
    EXPECT_EQ(Skyloftball::timeTillMatchStart, 220);

    // Another match's datagram changes nothing.
    receive(R"(,"connected":true,"countdown":3)", MATCH + 1);
    EXPECT_FALSE(Skyloftball::otherPlayerConnected);
    EXPECT_EQ(Skyloftball::timeTillMatchStart, 220);
}

TEST_F(LobbyDatagrams, theServersWordOnDeletionComesAndGoesButTheWebsStays)
{
    receive(R"(,"connected":true,"deleted":true)");
    EXPECT_TRUE(Skyloftball::deletedMatch);
    EXPECT_TRUE(Skyloftball::deletedMatch.byDatagram);
    receive(R"(,"connected":true,"countdown":100)");
    EXPECT_FALSE(Skyloftball::deletedMatch);

    // The name reply's 404 (the web's verdict): the next lobby datagram does not erase it.
    Skyloftball::deletedMatch.byWeb = true;
    receive(R"(,"connected":true,"countdown":99)");
    EXPECT_TRUE(Skyloftball::deletedMatch);
    EXPECT_FALSE(Skyloftball::deletedMatch.byDatagram);
    // Entering a new match clears both.
    Skyloftball::deletedMatch = false;
    EXPECT_FALSE(Skyloftball::deletedMatch.byWeb);
}

} // namespace
} // namespace skyloftball
