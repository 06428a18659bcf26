// The lobby through headless players on the real match server: DTLS clients that send the game's
// own lobby datagrams (built by the game's datagram builder), with the lobbies on a clock the test
// moves on.

#include "MatchServerFixture.hpp"
#include "game/link/LinkDatagrams.hpp"

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace skyloftball::server::test
{
namespace
{

using namespace std::chrono_literals;

// A headless player: its DTLS session and the game's builder for its datagrams.
struct Player
{
    std::string name;
    // The name as the game holds it; the sender views it, so it lives as long as the player.
    std::u16string user;
    std::string digest;
    std::unique_ptr<DtlsTestClient> client;
    link::LinkDatagramBuilder builder;

    link::Sender from() const { return {digest, user}; }
};

// Ada hosts a match of 4 a side to 7 (team 1 starts) that Ben joined; Cy is no member.
class LobbyServerTest : public MatchServerFixture
{
protected:
    void SetUp() override
    {
        MatchServerFixture::SetUp();
        match = adasMatch(4, 7);
        store->write(
            [&](Transaction& t)
            {
                addPlayer(t, "Cy");
                t.setPicture(ben, "ben.png", "bytes");
            });
        options.lobbyClock = [this]
        { return std::chrono::steady_clock::time_point(std::chrono::milliseconds(clock.load())); };
        options.lobbyStart = [this](const LobbyStart& start)
        {
            std::lock_guard<std::mutex> held(lock);
            starts.push_back(start);
        };
        start();
    }

    std::unique_ptr<Player> player(const std::string& name, const std::string& code)
    {
        auto p = std::make_unique<Player>();
        p->name = name;
        p->user = std::u16string(name.begin(), name.end());
        p->digest = codeDigest(code);
        p->client = std::make_unique<DtlsTestClient>(credentials());
        if (!p->client->connect(server->port()))
        {
            return nullptr;
        }
        return p;
    }

    // One lobby frame of the game: the presence and the picture (what the client says its
    // picture is does not matter to the server).
    static void frame(Player& p, int64_t matchId)
    {
        p.client->send(std::string(p.builder.lobbyPresence(p.from(), matchId)));
        p.client->send(std::string(p.builder.lobbyPicture(p.from(), matchId, u"../../forged.png")));
    }

    // Runs frames of `players` while the lobby clock moves `span` on, then gives the server's
    // threads a moment.
    void frames(std::vector<Player*> players, std::chrono::milliseconds span)
    {
        for (auto gone = 0ms; gone < span; gone += 50ms)
        {
            for (Player* p : players)
            {
                frame(*p, match);
            }
            std::this_thread::sleep_for(5ms);
            clock += 50;
        }
        std::this_thread::sleep_for(100ms);
    }

    // The newest datagram about this match that arrives within `wait` (empty when none does).
    std::string newest(Player& p, std::chrono::milliseconds wait)
    {
        std::string got;
        const auto until = std::chrono::steady_clock::now() + wait;
        while (std::chrono::steady_clock::now() < until)
        {
            auto text = p.client->receive(20ms);
            if (text && text->find("\"match_id\":" + std::to_string(match)) != std::string::npos)
            {
                got = *text;
            }
        }
        return got;
    }

    // The newest datagram about this match once `expected` has come and nothing else about the
    // match has followed it for 300 ms; the newest seen when `expected` never came. An answer
    // waits for the store's writes and their syncs, which a busy disk can hold up for seconds, so
    // the first wait is long; the quiet after it is what the answer must stand for.
    std::string newestOnceTold(Player& p, const std::string& expected)
    {
        std::string got;
        const auto until = std::chrono::steady_clock::now() + 10s;
        while (got != expected && std::chrono::steady_clock::now() < until)
        {
            auto text = p.client->receive(20ms);
            if (text && text->find("\"match_id\":" + std::to_string(match)) != std::string::npos)
            {
                got = *text;
            }
        }
        const std::string after = newest(p, 300ms);
        return after.empty() ? got : after;
    }

    // The lobbies' starts once at least one has come (or 10 s have gone): the lobby frames that
    // move its clock on may still wait for the store when the frames have been sent.
    std::vector<LobbyStart> startedOnceOne()
    {
        const auto until = std::chrono::steady_clock::now() + 10s;
        while (started().empty() && std::chrono::steady_clock::now() < until)
        {
            std::this_thread::sleep_for(20ms);
        }
        return started();
    }

    std::vector<LobbyStart> started()
    {
        std::lock_guard<std::mutex> held(lock);
        return starts;
    }

    std::string told(const std::string& rest) const
    {
        return "{\"game\":\"skyloftball\",\"match_id\":" + std::to_string(match) + rest + "}";
    }

    std::atomic<int64_t> clock{3'600'000};
    std::mutex lock;
    std::vector<LobbyStart> starts;
    MatchId match = 0;
};

TEST_F(LobbyServerTest, twoMembersCountDownAndTheMatchStarts)
{
    auto host = player("Ada", "ada-code");
    auto guest = player("Ben", "ben-code");
    auto stranger = player("Cy", "cy-code");
    ASSERT_TRUE(host && guest && stranger);

    frame(*host, match);
    const std::string absent = told(R"(,"connected":false,"profile_pic":"ben.png")");
    EXPECT_EQ(newestOnceTold(*host, absent), absent);
    // A stranger's lobby datagrams get nothing and do not count as the missing player.
    frame(*stranger, match);
    EXPECT_EQ(newest(*stranger, 300ms), "");
    // Nothing changed for the host (and the lobbies' clock stands still, so nothing is due).
    EXPECT_EQ(newest(*host, 300ms), "");

    frame(*guest, match);
    const std::string counting = told(R"(,"connected":true,"profile_pic":"UnknownUser.png","countdown":220)");
    EXPECT_EQ(newestOnceTold(*guest, counting), counting);
    frames({host.get(), guest.get()}, 2s);
    EXPECT_TRUE(started().empty());
    frames({host.get(), guest.get()}, 2s);
    ASSERT_EQ(startedOnceOne().size(), 1u);
    EXPECT_EQ(started()[0], (LobbyStart{match, {ada, "Ada"}, {ben, "Ben"}, 4, 7, 1}));
}

TEST_F(LobbyServerTest, theGuestHearsOfTheHostsLeaveAndOfTheDeletion)
{
    auto host = player("Ada", "ada-code");
    auto guest = player("Ben", "ben-code");
    ASSERT_TRUE(host && guest);
    frames({host.get(), guest.get()}, 1s);

    host->client->send(std::string(host->builder.lobbyLeave(host->from(), match)));
    const std::string left = told(R"(,"connected":false,"profile_pic":"UnknownUser.png")");
    EXPECT_EQ(newestOnceTold(*guest, left), left);

    frames({host.get(), guest.get()}, 500ms);
    store->write([&](Transaction& t) { ASSERT_EQ(t.deleteMatch(ada, match), Outcome::Done); });
    host->client->send(std::string(host->builder.matchDeleted(host->from(), match)));
    const std::string deleted = told(R"(,"connected":true,"profile_pic":"UnknownUser.png","deleted":true)");
    EXPECT_EQ(newestOnceTold(*guest, deleted), deleted);
    frames({host.get(), guest.get()}, 5s);
    EXPECT_TRUE(started().empty());
}

TEST_F(LobbyServerTest, theCountdownStartsTheLiveMatchAndTheLobbyFallsSilent)
{
    auto host = player("Ada", "ada-code");
    auto guest = player("Ben", "ben-code");
    ASSERT_TRUE(host && guest);
    frames({host.get(), guest.get()}, 4500ms);
    ASSERT_EQ(startedOnceOne().size(), 1u);
    // Each member's first presence was noted for the tournament rules' expiry.
    EXPECT_EQ(store->read([&](Transaction& t) { return t.lobbyVisitors(match); }),
              (std::vector<AccountId>{ada, ben}));

    // The live match plays on the server's step timer: snapshots reach both.
    for (Player* p : {host.get(), guest.get()})
    {
        bool snapshot = false;
        const auto until = std::chrono::steady_clock::now() + 3s;
        while (!snapshot && std::chrono::steady_clock::now() < until)
        {
            if (auto text = p->client->receive(50ms))
            {
                snapshot = text->find("\"positions\"") != std::string::npos;
            }
        }
        EXPECT_TRUE(snapshot) << p->name;
    }

    // Lobby frames and inputs of the started match open no lobby again: only snapshots come.
    for (int i = 0; i < 20; ++i)
    {
        frame(*host, match);
        guest->client->send(std::string(guest->builder.matchInput(guest->from(), match, 0, {})));
        clock += 50;
        std::this_thread::sleep_for(20ms);
    }
    for (Player* p : {host.get(), guest.get()})
    {
        int snapshots = 0;
        const auto until = std::chrono::steady_clock::now() + 500ms;
        while (std::chrono::steady_clock::now() < until)
        {
            auto text = p->client->receive(20ms);
            if (!text)
            {
                continue;
            }
            EXPECT_EQ(text->find("\"connected\""), std::string::npos) << p->name << " got " << *text;
            snapshots += text->find("\"positions\"") != std::string::npos ? 1 : 0;
        }
        EXPECT_GT(snapshots, 0) << p->name;
    }
}

} // namespace
} // namespace skyloftball::server::test
