// The match server under abuse, on loopback only: a client that opens sessions until it is
// refused and goes away, and half-open handshakes from several addresses while real players
// connect. Clients are spread over 127.0.0.x so that the per-address limits act as they would on
// real players. Every loop is bounded in count and time.
//
// The figures are small for the test pass; SKYLOFTBALL_ABUSE_FULL=1 runs the full ones (the
// benchmark script does).

#include "MatchServerFixture.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace skyloftball::server::test
{
namespace
{

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

bool fullFigures()
{
    const char* full = std::getenv("SKYLOFTBALL_ABUSE_FULL");
    return full != nullptr && std::string(full) == "1";
}

double millisSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::string loopback(int host)
{
    return "127.0.0." + std::to_string(host);
}

class SessionAbuseTest : public MatchServerFixture
{
protected:
    void SetUp() override
    {
        MatchServerFixture::SetUp();
        store->write([&](Transaction& t) { addPlayer(t, "Mallory"); });
    }

    // Sessions from `source` opened one after another until the server refuses one (or `most`
    // were opened); each sends `hello` first when it is not empty.
    std::vector<std::unique_ptr<DtlsTestClient>> openUntilRefused(const std::string& source, int most,
                                                                  const std::string& hello = {})
    {
        std::vector<std::unique_ptr<DtlsTestClient>> opened;
        for (int i = 0; i < most; ++i)
        {
            auto client = std::make_unique<DtlsTestClient>(credentials(), source);
            if (!client->connect(server->port(), 1000ms))
            {
                break;
            }
            if (!hello.empty())
            {
                client->send(hello);
                client->receiveExactly(PRESENCE_ANSWER, 2s);
            }
            opened.push_back(std::move(client));
        }
        return opened;
    }
};

TEST_F(SessionAbuseTest, aClientOpeningSessionsUntilRefusedLeavesRoomForAPlayer)
{
    // A small table for the test pass, so that one address could fill it without the limits.
    options.maxSessions = fullFigures() ? 1024 : 48;
    start();
    const int attempts = static_cast<int>(options.maxSessions) + 8;
    const auto floodStarted = Clock::now();
    auto anonymous = openUntilRefused(loopback(2), attempts);
    // Signed in with an account of its own, the same client holds only a few sessions.
    auto signedIn = openUntilRefused(loopback(3), 12, presence("Mallory", "mallory-code"));
    const double floodMillis = millisSince(floodStarted);
    EXPECT_EQ(anonymous.size(), options.pendingPerAddress);
    EXPECT_EQ(server->counters().sessionsReplaced, signedIn.size() - options.sessionsPerAccount);
    EXPECT_LE(server->openSessions(), options.pendingPerAddress + options.sessionsPerAccount);

    // The client goes away without a word; a player connects within a second.
    anonymous.clear();
    signedIn.clear();
    DtlsTestClient player(credentials(), loopback(9));
    const auto connectStarted = Clock::now();
    ASSERT_TRUE(player.connect(server->port(), 1000ms));
    ASSERT_TRUE(player.send(presence("Ada", "ada-code")));
    EXPECT_TRUE(player.receiveExactly(PRESENCE_ANSWER, 1000ms));
    const double connectMillis = millisSince(connectStarted);
    EXPECT_LT(connectMillis, 1000.0);

    // The anonymous sessions the client left are closed once the account deadline has passed.
    const auto deadline = Clock::now() + options.accountDeadline + 3s;
    while (server->counters().sessionsUnproven < options.pendingPerAddress && Clock::now() < deadline)
    {
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_EQ(server->counters().sessionsUnproven, options.pendingPerAddress);

    // A game that exits closes its session, and the server frees it at once.
    const size_t before = server->openSessions();
    const auto closeStarted = Clock::now();
    player.close();
    while (server->openSessions() == before && millisSince(closeStarted) < 1000.0)
    {
        std::this_thread::sleep_for(1ms);
    }
    const double freedMillis = millisSince(closeStarted);
    EXPECT_EQ(server->openSessions(), before - 1);
    std::printf("session flood: %zu anonymous and %zu signed-in sessions opened in %.0f ms; a player then "
                "connected in %.1f ms; its closed session was freed in %.1f ms\n",
                options.pendingPerAddress, options.sessionsPerAccount, floodMillis, connectMillis,
                freedMillis);
}

TEST_F(SessionAbuseTest, aFloodFromManyAddressesClosesNoSignedInPlayer)
{
    // The full table; the test pass a small one, still filled several times over by the flood.
    const bool full = fullFigures();
    options.maxSessions = full ? 1024 : 64;
    const int addresses = full ? 160 : 24;
    const int perAddress = static_cast<int>(options.pendingPerAddress);
    const int players = 20;
    store->write(
        [&](Transaction& t)
        {
            for (int p = 0; p < players; ++p)
            {
                addPlayer(t, "Player" + std::to_string(p));
            }
        });
    start();
    SSL_CTX* shared = makeClientContext(credentials());
    std::vector<std::unique_ptr<DtlsTestClient>> signedIn;
    for (int p = 0; p < players; ++p)
    {
        auto client = std::make_unique<DtlsTestClient>(shared, loopback(200 + p % 20));
        const std::string name = "Player" + std::to_string(p);
        ASSERT_TRUE(client->connect(server->port()));
        ASSERT_TRUE(client->send(from(name, ",\"online\":true")));
        ASSERT_TRUE(client->receiveExactly(PRESENCE_ANSWER, 3s)) << name;
        signedIn.push_back(std::move(client));
    }

    // Each address opens its sessions one after another and shows no account; a refused one
    // gives up after a short wait. The signed-in players stay quiet meanwhile: they are the
    // sessions idle longest.
    std::atomic<int> opened{0};
    std::atomic<int> refused{0};
    constexpr int THREADS = 16;
    const auto floodStarted = Clock::now();
    const auto floodEnd = floodStarted + (full ? 60s : 20s);
    std::vector<std::vector<std::unique_ptr<DtlsTestClient>>> held(THREADS);
    std::vector<std::thread> flooders;
    for (int t = 0; t < THREADS; ++t)
    {
        flooders.emplace_back(
            [&, t]
            {
                for (int a = t; a < addresses; a += THREADS)
                {
                    for (int i = 0; i < perAddress && Clock::now() < floodEnd; ++i)
                    {
                        auto client = std::make_unique<DtlsTestClient>(shared, loopback(10 + a));
                        if (client->connect(server->port(), 300ms))
                        {
                            ++opened;
                            held[static_cast<size_t>(t)].push_back(std::move(client));
                        }
                        else
                        {
                            ++refused;
                        }
                    }
                }
            });
    }
    for (std::thread& t : flooders)
    {
        t.join();
    }
    const double floodMillis = millisSince(floodStarted);

    // Every signed-in player is still answered on its own session.
    std::vector<double> took;
    int answered = 0;
    for (int p = 0; p < players; ++p)
    {
        DtlsTestClient& client = *signedIn[static_cast<size_t>(p)];
        const auto asked = Clock::now();
        client.send(from("Player" + std::to_string(p), ",\"online\":true"));
        const bool got = client.receiveExactly(PRESENCE_ANSWER, 2s);
        EXPECT_TRUE(got) << "player " << p;
        EXPECT_FALSE(client.closedByPeer) << "player " << p;
        answered += got && !client.closedByPeer ? 1 : 0;
        took.push_back(millisSince(asked));
    }
    const MatchCounters c = server->counters();
    EXPECT_EQ(c.sessionsEvicted, 0u);
    EXPECT_EQ(opened.load() + refused.load(), addresses * perAddress) << "the flood ran out of time";
    EXPECT_LE(static_cast<size_t>(opened.load()), options.maxSessions / 4 + c.sessionsUnproven);
    std::sort(took.begin(), took.end());
    std::printf("many-address flood: %d addresses x %d sessions without an account, table %zu: %d opened, %d "
                "refused in %.0f ms; %d of %d signed-in players answered (median %.1f ms, max %.1f ms), %llu "
                "evicted\n",
                addresses, perAddress, options.maxSessions, opened.load(), refused.load(), floodMillis,
                answered, players, took[took.size() / 2], took.back(),
                static_cast<unsigned long long>(c.sessionsEvicted));
    held.clear();
    signedIn.clear();
    SSL_CTX_free(shared);
}

TEST_F(SessionAbuseTest, halfOpenHandshakesFromTenAddressesDoNotDelayRealOnes)
{
    start();
    const char* given = std::getenv("SKYLOFTBALL_HALF_OPEN_PER_ADDRESS");
    const int perAddress = given != nullptr ? std::max(1, std::atoi(given)) : fullFigures() ? 100 : 20;
    const int addresses = 10;
    // The half-open handshakes run over about this long, paced evenly; the real ones meanwhile.
    const std::chrono::milliseconds span = fullFigures() ? 10s : 3s;
    std::atomic<int> started{0};
    std::vector<std::thread> attackers;
    for (int a = 0; a < addresses; ++a)
    {
        attackers.emplace_back(
            [&, a]
            {
                std::vector<std::unique_ptr<DtlsTestClient>> held;
                const auto gap = span / perAddress;
                const auto begin = Clock::now();
                for (int i = 0; i < perAddress && Clock::now() - begin < span + 5s; ++i)
                {
                    auto client = std::make_unique<DtlsTestClient>(credentials(), loopback(10 + a));
                    client->startAndVanish(server->port());
                    held.push_back(std::move(client));
                    ++started;
                    std::this_thread::sleep_until(begin + gap * (i + 1));
                }
                // Held until every real handshake was tried, then dropped without a word.
                std::this_thread::sleep_until(begin + span + 500ms);
            });
    }
    std::this_thread::sleep_for(span / 5);
    std::vector<double> took;
    const auto realEnd = Clock::now() + span * 3 / 4;
    for (int i = 0; i < 20 && Clock::now() < realEnd; ++i)
    {
        DtlsTestClient player(credentials(), loopback(40));
        const auto begin = Clock::now();
        const bool connected = player.connect(server->port(), 2000ms);
        took.push_back(millisSince(begin));
        EXPECT_TRUE(connected) << "real handshake " << i;
        if (connected)
        {
            player.send(presence("Ada", "ada-code"));
            EXPECT_TRUE(player.receiveExactly(PRESENCE_ANSWER, 2s));
        }
        std::this_thread::sleep_for(span / 40);
    }
    for (std::thread& t : attackers)
    {
        t.join();
    }
    ASSERT_FALSE(took.empty());
    std::sort(took.begin(), took.end());
    EXPECT_LT(took.back(), 1000.0);
    const MatchCounters c = server->counters();
    std::printf(
        "half-open: %d handshakes from %d addresses, %llu refused, %llu timed out; %zu real handshakes, "
        "median %.1f ms, max %.1f ms\n",
        started.load(), addresses, static_cast<unsigned long long>(c.sessionsRefused),
        static_cast<unsigned long long>(c.handshakesTimedOut), took.size(), took[took.size() / 2],
        took.back());
}

} // namespace
} // namespace skyloftball::server::test
