#include "match/MatchServer.hpp"

#include "DataFolder.hpp"
#include "DtlsTestClient.hpp"
#include "server/store/TempFolder.hpp"
#include "store/Credential.hpp"

#include <memory>
#include <thread>

#include <gtest/gtest.h>

namespace skyloftball::server::test
{
namespace
{

using namespace std::chrono_literals;

const std::string PRESENCE_ANSWER = R"({"game":"skyloftball","online":true})";

// A data folder made by init, its SQLite store with Ada (signed in with "ada-code") and locked
// Cy, and a match server on a free loopback port.
class MatchServerTest : public ::testing::Test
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
                t.addAccount("Ada", key->accountKey(codeDigest("ada-code")));
                AccountId cy = *t.addAccount("Cy", key->accountKey(codeDigest("cy-code")));
                t.setLocked(cy, true);
            });
        options.port = 0;
        options.certificateFile = data->pki().serverCertificate;
        options.privateKeyFile = data->pki().serverKey;
        options.caFile = data->pki().caCertificate;
    }

    void TearDown() override
    {
        if (server)
            server->stop();
    }

    void start()
    {
        server = std::make_unique<MatchServer>(*store, *key, options);
        server->start();
    }

    ClientCredentials credentials() const
    {
        return ClientCredentials{data->pki().keyStore, "test-password", data->pki().caCertificate};
    }

    static std::string presence(const std::string& name, const std::string& code)
    {
        return "    {\n        \"lumcode\": \"" + codeDigest(code) + "\",\n        \"user\": \"" + name +
               "\",\n        \"game\": \"skyloftball\",\n        \"online\": true\n    }\n";
    }

    // Polls until `condition` holds or five seconds pass (the sanitizer builds are slow).
    template <class F> bool eventually(F&& condition)
    {
        for (int i = 0; i < 500; ++i)
        {
            if (condition())
                return true;
            std::this_thread::sleep_for(10ms);
        }
        return condition();
    }

    TempFolder temp;
    std::unique_ptr<DataFolder> data;
    std::unique_ptr<Store> store;
    std::unique_ptr<SecretKey> key;
    MatchServerOptions options;
    std::unique_ptr<MatchServer> server;
};

TEST_F(MatchServerTest, answersPresenceOverTheSecuredLink)
{
    start();
    DtlsTestClient client(credentials());
    ASSERT_TRUE(client.connect(server->port()));
    ASSERT_TRUE(client.send(presence("Ada", "ada-code")));
    EXPECT_EQ(client.receive(3s), PRESENCE_ANSWER);
    // The count follows the send, so it may trail the datagram a little.
    EXPECT_TRUE(eventually([&] { return server->counters().answered == 1; }));
}

TEST_F(MatchServerTest, dropsStrangersButKeepsTheirSession)
{
    start();
    DtlsTestClient client(credentials());
    ASSERT_TRUE(client.connect(server->port()));
    client.send(presence("Nobody", "no-code"));
    client.send(presence("Cy", "cy-code"));
    client.send(presence("Cy", "ada-code"));
    client.send("not json");
    // The good one after the bad ones still gets through: the session lives on.
    client.send(presence("Ada", "ada-code"));
    EXPECT_TRUE(client.receiveExactly(PRESENCE_ANSWER, 3s));
    EXPECT_FALSE(client.receive(200ms).has_value()) << "a dropped datagram was answered";
    // Several workers read the store, so the drops may be counted after the answer went out.
    auto dropped = [&](DropReason r) { return server->counters().dropped[static_cast<std::size_t>(r)]; };
    EXPECT_TRUE(eventually([&] { return dropped(DropReason::Malformed) == 1; }));
    MatchCounters c = server->counters();
    EXPECT_EQ(c.dropped[static_cast<std::size_t>(DropReason::UnknownSender)], 1u);
    EXPECT_EQ(c.dropped[static_cast<std::size_t>(DropReason::LockedSender)], 1u);
    EXPECT_EQ(c.dropped[static_cast<std::size_t>(DropReason::NameMismatch)], 1u);
    EXPECT_EQ(c.dropped[static_cast<std::size_t>(DropReason::Malformed)], 1u);
}

TEST_F(MatchServerTest, refusesAClientWithoutCertificate)
{
    start();
    DtlsTestClient client(ClientCredentials{{}, "", data->pki().caCertificate});
    EXPECT_FALSE(client.connect(server->port(), 3s));
    EXPECT_TRUE(eventually([&] { return server->counters().handshakesFailed == 1; }));
    EXPECT_EQ(server->openSessions(), 0u);
}

TEST_F(MatchServerTest, refusesAClientOfAnotherDeployment)
{
    InitOptions init;
    init.keyStorePassword = "test-password";
    DataFolder other = DataFolder::init(temp.path() / "other", init);
    start();
    // The other deployment's client certificate, while trusting this server's authority.
    DtlsTestClient client(ClientCredentials{other.pki().keyStore, "test-password", data->pki().caCertificate});
    EXPECT_FALSE(client.connect(server->port(), 3s));
    EXPECT_TRUE(eventually([&] { return server->counters().handshakesFailed == 1; }));
    EXPECT_EQ(server->counters().sessionsOpened, 0u);
}

TEST_F(MatchServerTest, dropsAHandshakeThatStopsHalfway)
{
    options.handshakeDeadline = 300ms;
    start();
    DtlsTestClient vanishing(credentials());
    vanishing.startAndVanish(server->port());
    EXPECT_TRUE(eventually([&] { return server->counters().handshakesTimedOut == 1; }))
        << "failed " << server->counters().handshakesFailed << ", refused " << server->counters().sessionsRefused
        << ", opened " << server->counters().sessionsOpened;
    // The listener still takes new clients.
    DtlsTestClient client(credentials());
    ASSERT_TRUE(client.connect(server->port()));
    client.send(presence("Ada", "ada-code"));
    EXPECT_EQ(client.receive(3s), PRESENCE_ANSWER);
}

TEST_F(MatchServerTest, oversizedAndFloodingDatagramsAreDroppedWithoutHarmingOthers)
{
    options.datagramsPerSecond = 50;
    start();
    DtlsTestClient flooder(credentials());
    DtlsTestClient other(credentials());
    ASSERT_TRUE(flooder.connect(server->port()));
    ASSERT_TRUE(other.connect(server->port()));
    std::string big = presence("Ada", "ada-code");
    big.insert(big.size() - 7, std::string(MatchServer::MAX_TEXT + 1 - big.size(), ' '));
    ASSERT_EQ(big.size(), MatchServer::MAX_TEXT + 1);
    flooder.send(big);
    for (int i = 0; i < 300; ++i)
        flooder.send(presence("Ada", "ada-code"));
    other.send(presence("Ada", "ada-code"));
    EXPECT_TRUE(other.receiveExactly(PRESENCE_ANSWER, 3s));
    EXPECT_TRUE(eventually([&] { return server->counters().flooded > 0; }));
    MatchCounters c = server->counters();
    EXPECT_EQ(c.oversized, 1u);
    // Within one second the flooder got at most its rate's worth through.
    EXPECT_LE(c.answered, 50u + 1u + 50u);
}

TEST_F(MatchServerTest, refusesSessionsBeyondTheLimit)
{
    options.maxSessions = 1;
    start();
    DtlsTestClient first(credentials());
    ASSERT_TRUE(first.connect(server->port()));
    DtlsTestClient second(credentials());
    EXPECT_FALSE(second.connect(server->port(), 1500ms));
    EXPECT_GE(server->counters().sessionsRefused, 1u);
    first.send(presence("Ada", "ada-code"));
    EXPECT_EQ(first.receive(3s), PRESENCE_ANSWER);
}

TEST_F(MatchServerTest, refusesAPortAnotherServerHolds)
{
    start();
    MatchServerOptions second = options;
    second.port = server->port();
    MatchServer other(*store, *key, second);
    EXPECT_THROW(other.start(), zid::IoError);
    // The first one is unharmed.
    DtlsTestClient client(credentials());
    ASSERT_TRUE(client.connect(server->port()));
    client.send(presence("Ada", "ada-code"));
    EXPECT_EQ(client.receive(3s), PRESENCE_ANSWER);
}

TEST_F(MatchServerTest, stopSendsCloseNotifyToEachPeer)
{
    start();
    DtlsTestClient a(credentials());
    DtlsTestClient b(credentials());
    ASSERT_TRUE(a.connect(server->port()));
    ASSERT_TRUE(b.connect(server->port()));
    ASSERT_TRUE(eventually([&] { return server->openSessions() == 2; }));
    server->stop();
    a.receive(2s);
    b.receive(2s);
    EXPECT_TRUE(a.closedByPeer);
    EXPECT_TRUE(b.closedByPeer);
    server->stop(); // twice is harmless
}

TEST_F(MatchServerTest, aFailingStoreAnswersNothingAndLogsOnce)
{
    std::vector<std::string> lines;
    std::mutex linesLock;
    options.log = [&](const std::string& line)
    {
        std::lock_guard<std::mutex> held(linesLock);
        lines.push_back(line);
    };
    // Opened read-only, the store refuses the write a match answer needs.
    StoreOptions so;
    so.kind = StoreKind::Sqlite;
    so.dataFolder = data->root();
    so.readOnly = true;
    store = openStore(so);
    start();
    DtlsTestClient client(credentials());
    ASSERT_TRUE(client.connect(server->port()));
    const std::string answer = "{\"lumcode\":\"" + codeDigest("ada-code") +
                               "\",\"user\":\"Ada\",\"game\":\"skyloftball\",\"match_id\":4294967297,\"coming\":false}";
    for (int i = 0; i < 3; ++i)
        client.send(answer);
    EXPECT_FALSE(client.receive(500ms).has_value());
    EXPECT_TRUE(eventually(
        [&] { return server->counters().dropped[static_cast<std::size_t>(DropReason::StoreFailed)] == 3; }));
    std::lock_guard<std::mutex> held(linesLock);
    EXPECT_EQ(lines.size(), 1u);
}

} // namespace
} // namespace skyloftball::server::test
