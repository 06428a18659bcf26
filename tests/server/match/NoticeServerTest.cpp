#include "MatchServerFixture.hpp"
#include "match/NoticeRules.hpp"
#include "store/Tournaments.hpp"

#include <condition_variable>
#include <ctime>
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

constexpr int64_t T0_SECONDS = 1'800'000'000;

// The match server on loopback over a SQLite store with Ada hosting a match Ben has taken the
// seat of; both are headless players over DTLS.
class NoticeServerTest : public MatchServerFixture
{
protected:
    void SetUp() override
    {
        MatchServerFixture::SetUp();
        match = adasMatch(3, 5);
        m = std::to_string(match);
        start();
    }

    std::string requestNotice() const
    {
        return R"({"game":"skyloftball","user":"Ada","add_notification":true,"match_id":)" + m +
               R"(,"match_order":1,"independent_match":true})";
    }

    MatchId match = 0;
    std::string m;
};

// Ada waits in the lobby and asks for Ben; Ben is busy; each side's answer ends the other's push.
TEST_F(NoticeServerTest, requestAndBusyAnswerReachTheOtherPlayer)
{
    auto adaClient = online("Ada");
    auto benClient = online("Ben");
    ASSERT_TRUE(adaClient && benClient);
    adaClient->send(from("Ada", ",\"match_id\":" + m + ",\"connected\":true"));
    adaClient->send(from("Ada", ",\"match_id\":" + m + ",\"add_notification\":true"));
    EXPECT_TRUE(adaClient->receiveExactly(
        R"({"game":"skyloftball","match_id":)" + m + R"(,"stop_notifications":true})", 3s));
    ASSERT_TRUE(benClient->receiveExactly(requestNotice(), 3s));
    // Ben's client answers the repeat and declines.
    benClient->send(from("Ben", ",\"match_id\":" + m + ",\"stop_notifications\":true"));
    benClient->send(from("Ben", ",\"match_id\":" + m + ",\"coming\":false"));
    EXPECT_TRUE(
        benClient->receiveExactly(R"({"game":"skyloftball","match_id":)" + m + R"(,"okay":true})", 3s));
    const std::string busy = R"({"game":"skyloftball","user":"Ben","coming":false,"match_id":)" + m + "}";
    ASSERT_TRUE(adaClient->receiveExactly(busy, 3s));
    adaClient->send(from("Ada", ",\"match_id\":" + m + ",\"okay\":true"));
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(copiesOf(*adaClient, busy, 1500ms), 0);
    EXPECT_EQ(copiesOf(*benClient, requestNotice(), 1500ms), 0);
}

// A request is pushed while its sender waits in the lobby, and no longer once it has left.
TEST_F(NoticeServerTest, leavingTheLobbyWithdrawsTheRequest)
{
    auto adaClient = online("Ada");
    auto benClient = online("Ben");
    ASSERT_TRUE(adaClient && benClient);
    adaClient->send(from("Ada", ",\"match_id\":" + m + ",\"connected\":true"));
    adaClient->send(from("Ada", ",\"match_id\":" + m + ",\"add_notification\":true"));
    ASSERT_TRUE(benClient->receiveExactly(requestNotice(), 3s));
    adaClient->send(from("Ada", ",\"match_id\":" + m + ",\"connected\":false"));
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(copiesOf(*benClient, requestNotice(), 1500ms), 0);
    EXPECT_TRUE(store->read([&](Transaction& t) { return t.heldNotices(ben, std::time(nullptr)); }).empty());
}

// What the sweep holds reaches the players online at once: a blocked pair's match decided.
TEST_F(NoticeServerTest, sweepNoticesArePushedToThoseOnline)
{
    auto adaClient = online("Ada");
    auto benClient = online("Ben");
    ASSERT_TRUE(adaClient && benClient);
    store->write([&](Transaction& t) { t.blockPlayer(ben, ada); });
    Tournaments tournaments(*store);
    NoticeSweep sweep(*store, tournaments, {},
                      [this](std::vector<QueuedNotice> held) { server->offerNotices(std::move(held)); });
    EXPECT_EQ(sweep.run(std::time(nullptr)).size(), 2u);
    const std::string tail =
        R"(,"independent_match":true,"tourney_ended":false,"match_order":1,"tourney_id":null})";
    EXPECT_TRUE(adaClient->receiveExactly(
        R"({"game":"skyloftball","user":"Ada","match_id":)" + m +
            R"(,"blocked_match":"won","blocked_opponent":"Ben","blocked_by_you":false,"blocked_each_other":false)" +
            tail,
        3s));
    EXPECT_TRUE(benClient->receiveExactly(
        R"({"game":"skyloftball","user":"Ben","match_id":)" + m +
            R"(,"blocked_match":"lost","blocked_opponent":"Ada","blocked_by_you":true,"blocked_each_other":false)" +
            tail,
        3s));
}

// The sweep's own thread makes a pass as it starts, and stop() ends the minute's wait at once.
TEST(NoticeSweepThread, passesAtStartAndStopsWithoutWaitingOutTheMinute)
{
    TempFolder folder;
    StoreOptions so;
    so.kind = StoreKind::Sqlite;
    so.dataFolder = folder.path();
    std::unique_ptr<Store> store = openStore(so);
    store->write(
        [&](Transaction& t)
        {
            const AccountId ada = *t.addAccount("Ada", "key-ada");
            const AccountId ben = *t.addAccount("Ben", "key-ben");
            t.takeSeat(ben, t.newMatch(ada, 3, 5, true).id, 2);
            t.blockPlayer(ada, ben);
        });
    Tournaments tournaments(*store);
    std::mutex lock;
    std::condition_variable changed;
    size_t delivered = 0;
    NoticeSweep sweep(
        *store, tournaments, [] { return int64_t{T0_SECONDS}; },
        [&](std::vector<QueuedNotice> held)
        {
            std::lock_guard<std::mutex> guard(lock);
            delivered += held.size();
            changed.notify_all();
        });
    sweep.start();
    {
        std::unique_lock<std::mutex> waiting(lock);
        EXPECT_TRUE(changed.wait_for(waiting, 5s, [&] { return delivered == 2; }));
    }
    const auto before = std::chrono::steady_clock::now();
    sweep.stop();
    EXPECT_LT(std::chrono::steady_clock::now() - before, NoticeSweep::PERIOD / 2);
    sweep.stop();
    std::lock_guard<std::mutex> guard(lock);
    EXPECT_EQ(delivered, 2u);
}

} // namespace
} // namespace skyloftball::server::test
