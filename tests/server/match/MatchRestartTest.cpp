// The real skyloftball-server killed with SIGKILL while a player announces level wins, and
// started again: every announcement it had acknowledged reaches the offline friend as a held
// notice when that friend comes online after the restart.

#include "DataFolder.hpp"
#include "DtlsTestClient.hpp"
#include "match/Announcements.hpp"
#include "pki/Pki.hpp"
#include "server/support/ServerProgram.hpp"
#include "store/Credential.hpp"
#include "store/Store.hpp"

#include <csignal>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>

#include <gtest/gtest.h>

namespace skyloftball::server::test
{
namespace
{

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Used both for the stored times and for the announcements. It must be at least ten, or the loop
// that waits for ten acknowledged levels could never end.
constexpr int LEVELS = 30;

// Builds one client datagram. The code goes out only as its digest, and rest must start with a
// comma when it is not empty. Nothing is escaped, so the name must hold no quotes.
std::string from(const std::string& name, const std::string& code, const std::string& rest)
{
    return "{\"lumcode\":\"" + codeDigest(code) + "\",\"user\":\"" + name + "\",\"game\":\"skyloftball\"" +
           rest + "}";
}

// The exact text Ben should receive, compared as a whole string, so key order matters. For level
// 2, SetUp stores 600 for Ada and 900 + 120 = 1020 for Ben; the difference of 420 is 300 + 60 × 2.
// Changing the times there means changing this formula.
std::string beatenNotice(int level)
{
    // Ben's time is 300 + 60 × level frames slower than Ada's.
    return R"({"game":"skyloftball","user":"Ada","time":")" + timeText(300 + 60 * level) + R"(","level":)" +
           std::to_string(level) + R"(,"check_beaten":true})";
}

class MatchRestartTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ::signal(SIGPIPE, SIG_IGN);
        std::string pattern = (fs::temp_directory_path() / "match-restart-XXXXXX").string();
        // mkdtemp replaces the X characters inside pattern itself, so pattern holds the real path
        // only after this call.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        scratch = pattern;
        data = scratch / "data";
        // Has to run before the folder is opened below, since the secret key loaded there comes
        // from this step.
        ProgramRun init = runProgram(scratch, {"--data", data.string(), "init"});
        ASSERT_EQ(init.status, 0) << init.err;
        // Ada and Ben are friends; Ada is faster than Ben on every level.
        DataFolder folder(data);
        StoreOptions so;
        so.kind = StoreKind::Sqlite;
        so.dataFolder = folder.root();
        // A local handle: it is gone when SetUp returns, before serve() starts a server on the
        // same data folder.
        auto store = openStore(so);
        SecretKey key = SecretKey::load(folder.secretKeyFile());
        store->write(
            [&](Transaction& t)
            {
                AccountId ada = *t.addAccount("Ada", key.accountKey(codeDigest("ada-code")));
                AccountId ben = *t.addAccount("Ben", key.accountKey(codeDigest("ben-code")));
                t.addFriend(ada, ben);
                for (int level = 1; level <= LEVELS; ++level)
                {
                    t.recordLevelTime(ada, level, 600);
                    t.raiseHspl(ada);
                    t.recordLevelTime(ben, level, 900 + 60 * level);
                    t.raiseHspl(ben);
                }
            });
        credentials = ClientCredentials{folder.pki().keyStore, Pki::keyStorePasswordSetting(),
                                        folder.pki().caCertificate};
    }

    void TearDown() override
    {
        // The server object goes first, so that its folder is not removed while it is still held.
        // The error code keeps a failed removal from throwing.
        server.reset();
        std::error_code error;
        fs::remove_all(scratch, error);
    }

    // Starts `serve`; gives the match server's port.
    int serve()
    {
        // Match port 0 lets the system choose a free port, which is why the real one has to be
        // read from the log.
        server = std::make_unique<ServedProgram>(
            scratch / "serve.log", std::vector<std::string>{"--data", data.string(), "serve", "--port",
                                                            std::to_string(freePort()), "--match-port", "0"});
        ++serves;
        const std::string line = "match server on udp 127.0.0.1:";
        // Both starts use the same log file, so the second must wait for the line's second
        // appearance; otherwise the first server's line would satisfy it at once. A result of 0
        // tells the test that the server did not come up.
        if (!server->waitForLog(line, 10000, serves))
        {
            return 0;
        }
        const std::string log = readWhole(scratch / "serve.log");
        return std::atoi(log.c_str() + log.rfind(line) + line.size());
    }

    // Returns a client only after the server has confirmed it is online, so the caller can send
    // right away; a failed connection or no such answer within three seconds gives null.
    std::unique_ptr<DtlsTestClient> online(int port, const std::string& name, const std::string& code)
    {
        auto client = std::make_unique<DtlsTestClient>(credentials);
        if (!client->connect(port))
        {
            return nullptr;
        }
        client->send(from(name, code, R"(,"online":true)"));
        if (!client->receiveExactly(R"({"game":"skyloftball","online":true})", 3s))
        {
            return nullptr;
        }
        return client;
    }

    fs::path scratch;
    fs::path data;
    ClientCredentials credentials;
    std::unique_ptr<ServedProgram> server;
    int serves = 0;
};

TEST_F(MatchRestartTest, everyAcknowledgedAnnouncementIsDeliveredAfterAKill)
{
    int port = serve();
    ASSERT_GT(port, 0) << readWhole(scratch / "serve.log");
    auto ada = online(port, "Ada", "ada-code");
    ASSERT_TRUE(ada);

    // Ada repeats each unanswered announcement, as the game does, until ten are answered; the
    // server dies with the next round in flight.
    std::set<int> acknowledged;
    const std::string prefix = R"({"game":"skyloftball","level":)";
    while (acknowledged.size() < 10)
    {
        for (int level = 1; level <= LEVELS; ++level)
        {
            // Levels already answered are left out, so later rounds shrink to the ones still open.
            if (!acknowledged.contains(level))
            {
                ada->send(from("Ada", "ada-code",
                               ",\"level\":" + std::to_string(level) + ",\"check_beaten\":true"));
            }
        }
        // Reads until 50 ms pass without a datagram, then lets the outer loop send the next round.
        for (auto got = ada->receive(50ms); got; got = ada->receive(50ms))
        {
            // Other datagrams may arrive in between, so both ends are checked. The level is the
            // number right after the prefix: 12 followed by the stop_beaten part is read as 12.
            // The set counts a repeated answer once.
            if (got->rfind(prefix, 0) == 0 && got->ends_with(R"(,"stop_beaten":true})"))
            {
                acknowledged.insert(std::atoi(got->c_str() + prefix.size()));
            }
        }
    }
    // Sends all levels again without reading any answers, so announcements can be in progress when
    // the kill lands. Whatever this round achieves is not added to acknowledged.
    for (int level = 1; level <= LEVELS; ++level)
    {
        ada->send(from("Ada", "ada-code", ",\"level\":" + std::to_string(level) + ",\"check_beaten\":true"));
    }
    // SIGKILL cannot be caught, so the server gets no chance to save anything on the way out; only
    // what it had already stored can survive.
    EXPECT_EQ(server->kill(SIGKILL), 128 + SIGKILL);
    ada.reset();

    port = serve();
    ASSERT_GT(port, 0) << readWhole(scratch / "serve.log");
    // Ada does not reconnect, so what Ben now receives about her levels has to come from what the
    // first server stored.
    auto ben = online(port, "Ben", "ben-code");
    ASSERT_TRUE(ben);
    // Every held notice goes out at once, then again every half second.
    std::set<std::string> received;
    // Two seconds leave room for several of the half-second repeats, so one lost datagram does not
    // fail the test; the set absorbs the duplicates.
    const auto until = std::chrono::steady_clock::now() + 2s;
    while (std::chrono::steady_clock::now() < until)
    {
        if (auto got = ben->receive(100ms))
        {
            received.insert(*got);
        }
    }
    for (int level : acknowledged)
    {
        EXPECT_TRUE(received.contains(beatenNotice(level))) << "level " << level << " was acknowledged";
    }
    // Ben may get more than the acknowledged levels, because the server can have stored an
    // announcement whose answer never reached Ada. Hence at least, not exactly.
    EXPECT_GE(received.size(), acknowledged.size());
}

} // namespace
} // namespace skyloftball::server::test
