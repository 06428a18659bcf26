#include "DataFolder.hpp"
#include "DtlsTestClient.hpp"
#include "match/MatchServer.hpp"
#include "match/NoticeRules.hpp"
#include "server/store/TempFolder.hpp"
#include "store/Credential.hpp"
#include "store/Tournaments.hpp"

#include <cctype>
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
const std::string PRESENCE_ANSWER = R"({"game":"skyloftball","online":true})";

// The match server on loopback over a SQLite store with Ada hosting a match Ben has taken the
// seat of; both are headless players over DTLS.
class NoticeServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitOptions init;
        init.keyStorePassword = "test-password";
        data = std::make_unique<DataFolder>(DataFolder::init(temp.path() / "data", init));
        StoreOptions so;
        so.kind = StoreKind::Sqlite;
        so.dataFolder = data->root();
        store = openStore(so);
        key = std::make_unique<SecretKey>(SecretKey::load(data->secretKeyFile()));
        store->write(
            [&](Transaction& t)
            {
                ada = *t.addAccount("Ada", key->accountKey(codeDigest("ada-code")));
                ben = *t.addAccount("Ben", key->accountKey(codeDigest("ben-code")));
                match = t.newMatch(ada, 3, 5, true).id;
                t.takeSeat(ben, match, 2);
            });
        m = std::to_string(match);
        MatchServerOptions options;
        options.port = 0;
        options.certificateFile = data->pki().serverCertificate;
        options.privateKeyFile = data->pki().serverKey;
        options.caFile = data->pki().caCertificate;
        server = std::make_unique<MatchServer>(*store, *key, options);
        server->start();
    }

    void TearDown() override
    {
        if (server)
        {
            server->stop();
        }
    }

    static std::string from(const std::string& name, const std::string& rest)
    {
        std::string code;
        for (char c : name)
        {
            code += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        return "{\"lumcode\":\"" + codeDigest(code + "-code") + "\",\"user\":\"" + name +
               "\",\"game\":\"skyloftball\"" + rest + "}";
    }

    std::unique_ptr<DtlsTestClient> online(const std::string& name)
    {
        auto client = std::make_unique<DtlsTestClient>(
            ClientCredentials{data->pki().keyStore, "test-password", data->pki().caCertificate});
        if (!client->connect(server->port()))
        {
            return nullptr;
        }
        client->send(from(name, ",\"online\":true"));
        if (!client->receiveExactly(PRESENCE_ANSWER, 3s))
        {
            return nullptr;
        }
        return client;
    }

    static int copiesOf(DtlsTestClient& client, const std::string& text, std::chrono::milliseconds wait)
    {
        int copies = 0;
        const auto until = std::chrono::steady_clock::now() + wait;
        for (auto now = std::chrono::steady_clock::now(); now < until; now = std::chrono::steady_clock::now())
        {
            if (client.receive(std::chrono::duration_cast<std::chrono::milliseconds>(until - now)) == text)
            {
                ++copies;
            }
        }
        return copies;
    }

    std::string requestNotice() const
    {
        return R"({"game":"skyloftball","user":"Ada","add_notification":true,"match_id":)" + m +
               R"(,"match_order":1,"independent_match":true})";
    }

    TempFolder temp;
    std::unique_ptr<DataFolder> data;
    std::unique_ptr<Store> store;
    std::unique_ptr<SecretKey> key;
    std::unique_ptr<MatchServer> server;
    AccountId ada = 0;
    AccountId ben = 0;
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
