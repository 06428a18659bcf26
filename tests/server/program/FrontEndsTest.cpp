// One deployment served by three skyloftball-server processes over one throw-away PostgreSQL
// database: two web front-ends (`serve --half web`) and one match half (`serve --half match`).
// A match is made on one front-end and joined on the other, its players' notice and play go
// through the match half, and each front-end reads what the others wrote. The halves share
// nothing but the store, which the ports show: each half leaves the other's port alone.

#include "DataFolder.hpp"
#include "pki/Pki.hpp"
#include "server/match/DtlsTestClient.hpp"
#include "server/store/PostgresCluster.hpp"
#include "server/support/EngineClient.hpp"
#include "server/support/ServerProgram.hpp"
#include "store/Credential.hpp"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace skyloftball::server
{
namespace
{

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::EngineClient;
using test::ProgramRun;
using test::ServedProgram;

const std::string PRESENCE_ANSWER = R"({"game":"skyloftball","online":true})";

std::string field(const std::string& name, const std::string& value)
{
    return "        \"" + name + "\": " + value;
}

std::string column(const std::string& name)
{
    return field("column", "\"" + name + "\"");
}

// A player of the test: its code as add-player printed it and the datagrams its game sends.
struct Player
{
    std::string name;
    std::string code;

    std::string datagram(const std::string& rest) const
    {
        return "{\"lumcode\":\"" + codeDigest(code) + "\",\"user\":\"" + name +
               "\",\"game\":\"skyloftball\"" + rest + "}";
    }
};

class FrontEndsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ::signal(SIGPIPE, SIG_IGN);
        test::PostgresCluster& cluster = test::PostgresCluster::shared();
        if (!cluster.binariesFound())
        {
            GTEST_SKIP() << cluster.reason();
        }
        ASSERT_TRUE(cluster.available()) << cluster.reason();
        store = {"--store", "postgresql", "--pg", cluster.createDatabase()};
        std::string pattern = (fs::temp_directory_path() / "front-ends-test-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        scratch = pattern;
        data = scratch / "data";
        ProgramRun init = run({"init"});
        ASSERT_EQ(init.status, 0) << init.err;
    }
    void TearDown() override
    {
        programs.clear();
        std::error_code error;
        fs::remove_all(scratch, error);
    }

    // The program with the deployment's folder and store, to its end (or killed after `millis`).
    ProgramRun run(std::vector<std::string> arguments, int millis = 30000)
    {
        arguments.insert(arguments.begin(), store.begin(), store.end());
        arguments.insert(arguments.begin(), {"--data", data.string()});
        return test::runProgramFor(scratch, arguments, millis);
    }
    Player addPlayer(const std::string& name)
    {
        ProgramRun added = run({"add-player", name});
        EXPECT_EQ(added.status, 0) << added.err;
        return Player{name, added.out.substr(0, 20)};
    }
    // `serve` with these options in the background; true once its log shows `ready`.
    bool serve(const std::string& name, std::vector<std::string> options, const std::string& ready)
    {
        std::vector<std::string> arguments = {"--data", data.string()};
        arguments.insert(arguments.end(), store.begin(), store.end());
        arguments.emplace_back("serve");
        arguments.insert(arguments.end(), options.begin(), options.end());
        const fs::path log = scratch / (name + ".log");
        programs.push_back(std::make_unique<ServedProgram>(log, arguments));
        return programs.back()->waitForLog(ready, 15000);
    }
    std::string log(const std::string& name) const { return test::readWhole(scratch / (name + ".log")); }

    test::Outcome post(int port, const std::string& path, const Player& who, const std::string& fields)
    {
        return client->post("https://127.0.0.1:" + std::to_string(port) + path,
                            test::gameBody(codeDigest(who.code), fields));
    }
    test::Outcome read(int port, const Player& who, const std::string& fields)
    {
        return post(port, "/getinfo", who, fields);
    }
    test::Outcome write(int port, const Player& who, const std::string& fields)
    {
        return post(port, "/updateinfo", who, fields);
    }

    std::unique_ptr<test::DtlsTestClient> online(const Player& who, int matchPort)
    {
        const DataFolder folder(data);
        auto dtls = std::make_unique<test::DtlsTestClient>(test::ClientCredentials{
            folder.pki().keyStore, Pki::keyStorePasswordSetting(), folder.pki().caCertificate});
        if (!dtls->connect(matchPort))
        {
            return nullptr;
        }
        dtls->send(who.datagram(",\"online\":true"));
        if (!dtls->receiveExactly(PRESENCE_ANSWER, 5s))
        {
            return nullptr;
        }
        return dtls;
    }

    std::vector<std::string> store;
    fs::path scratch;
    fs::path data;
    std::vector<std::unique_ptr<ServedProgram>> programs;
    std::unique_ptr<EngineClient> client;
};

TEST_F(FrontEndsTest, aMatchAndANoticeAcrossTwoWebFrontEndsAndOneMatchHalf)
{
    const Player ada = addPlayer("Ada");
    const Player ben = addPlayer("Ben");
    client = std::make_unique<EngineClient>(DataFolder(data).pki().caCertificate.string());

    // Web A takes the UDP port the match half is given, and the match half web A's TCP port: each
    // starts only if the other half left that port alone.
    const int portA = test::freePort();
    const int portB = test::freePort();
    const int matchPort = test::freePort();
    ASSERT_TRUE(
        serve("web-a",
              {"--half", "web", "--port", std::to_string(portA), "--match-port", std::to_string(matchPort)},
              "serving https://127.0.0.1:" + std::to_string(portA)))
        << log("web-a");
    ASSERT_TRUE(
        serve("match",
              {"--half", "match", "--port", std::to_string(portA), "--match-port", std::to_string(matchPort)},
              "match server on udp 127.0.0.1:" + std::to_string(matchPort)))
        << log("match");
    ASSERT_TRUE(
        serve("web-b",
              {"--half", "web", "--port", std::to_string(portB), "--match-port", std::to_string(matchPort)},
              "serving https://127.0.0.1:" + std::to_string(portB)))
        << log("web-b");
    EXPECT_EQ(log("web-a").find("match server on udp"), std::string::npos) << log("web-a");
    EXPECT_EQ(log("match").find("serving https"), std::string::npos) << log("match");

    // Made on A, listed and joined on B, its guest seen on A.
    const test::Outcome made = write(portA, ada,
                                     column("newmatch") + ",\n" + field("teamsize", "2") + ",\n" +
                                         field("scorelimit", "3") + ",\n" + field("player1_starts", "true"));
    ASSERT_EQ(made.status, 200) << made.body;
    const std::string m = made.body;
    const test::Outcome open =
        read(portB, ben, column("leaderboard_matches") + ",\n" + field("prioritize", "\"teamsize\""));
    EXPECT_NE(open.body.find(",Ada," + m + ","), std::string::npos) << open.body;
    const std::string onMatch = field("match_id", m) + ",\n";
    ASSERT_EQ(write(portB, ben, onMatch + column("player2")).status, 200);
    EXPECT_EQ(read(portA, ada, onMatch + column("opponent")).body, "Ben");

    // The notice: Ada asks for Ben from the lobby; the match half pushes it to Ben, whose seat
    // it read from the store; Ben declines on A, and B sees that decline.
    auto adaGame = online(ada, matchPort);
    auto benGame = online(ben, matchPort);
    ASSERT_TRUE(adaGame && benGame);
    adaGame->send(ada.datagram(",\"match_id\":" + m + ",\"connected\":true"));
    adaGame->send(ada.datagram(",\"match_id\":" + m + ",\"add_notification\":true"));
    const std::string request = R"({"game":"skyloftball","user":"Ada","add_notification":true,"match_id":)" +
                                m + R"(,"match_order":1,"independent_match":true})";
    ASSERT_TRUE(benGame->receiveExactly(request, 5s));
    benGame->send(ben.datagram(",\"match_id\":" + m + ",\"stop_notifications\":true"));
    const std::string deny = field("player", "\"Ben\"") + ",\n" + field("matchid", m);
    EXPECT_EQ(post(portA, "/denyskyloftballmatch", ben, deny).status, 200);
    EXPECT_EQ(post(portB, "/denyskyloftballmatch", ben, deny).status, 404) << "declined already, on A";

    // Both come to the lobby; the countdown starts the live match on the match half.
    auto playing = [&](test::DtlsTestClient& game)
    {
        for (auto text = game.receive(0ms); text; text = game.receive(0ms))
        {
            if (text->find("\"positions\"") != std::string::npos)
            {
                return true;
            }
        }
        return false;
    };
    bool adaPlays = false;
    bool benPlays = false;
    for (auto until = std::chrono::steady_clock::now() + 15s;
         !(adaPlays && benPlays) && std::chrono::steady_clock::now() < until;)
    {
        for (auto [who, game] : {std::pair{&ada, adaGame.get()}, std::pair{&ben, benGame.get()}})
        {
            // The game's lobby frames, then its inputs once the match is on.
            game->send(who->datagram(",\"match_id\":" + m + ",\"connected\":true"));
            game->send(who->datagram(",\"match_id\":" + m + ",\"keys\":0,\"presses\":[]"));
        }
        std::this_thread::sleep_for(50ms);
        adaPlays = adaPlays || playing(*adaGame);
        benPlays = benPlays || playing(*benGame);
    }
    ASSERT_TRUE(adaPlays && benPlays) << log("match");

    // Ben gives his seat up on B while the match plays: the match half reads the drop from the
    // store and ends the match as Ben's forfeit.
    ASSERT_EQ(write(portB, ben, onMatch + column("dropplayer2")).status, 200);
    const std::string result = R"({"game":"skyloftball","match_id":)" + m + R"(,"winningTeam":1,)";
    bool told = false;
    for (auto until = std::chrono::steady_clock::now() + 10s;
         !told && std::chrono::steady_clock::now() < until;)
    {
        adaGame->send(ada.datagram(",\"match_id\":" + m + ",\"keys\":0,\"presses\":[]"));
        for (auto text = adaGame->receive(50ms); text && !told; text = adaGame->receive(0ms))
        {
            told = text->starts_with(result) && text->find(R"("reason":"forfeit")") != std::string::npos;
        }
    }
    EXPECT_TRUE(told) << "no forfeit result for Ada; " << log("match");

    // The result reads the same on either front-end.
    for (int port : {portA, portB})
    {
        EXPECT_EQ(read(port, ada, column("onlinegameswon")).body, "1") << port;
        EXPECT_EQ(read(port, ben, column("onlinegameslost")).body, "1") << port;
        const test::Outcome board =
            read(port, ben, column("leaderboard_online") + ",\n" + field("prioritize", "\"wld\""));
        EXPECT_NE(board.body.find(",Ada,1,0,"), std::string::npos) << port << ": " << board.body;
        EXPECT_EQ(
            read(port, ada, column("leaderboard_yourmatches") + ",\n" + field("matchtype", "\"Independent\""))
                .body.find("," + m + ","),
            std::string::npos)
            << "an ended match is nobody's live match";
    }

    for (auto& program : programs)
    {
        EXPECT_EQ(program->kill(SIGTERM), 0);
    }
}

// A deployment runs one match half: a second one over the same store, alone or with a web half,
// is refused at start, and the first goes on. Once the first has ended, another may start.
TEST_F(FrontEndsTest, aSecondMatchHalfOverTheSameStoreIsRefused)
{
    ASSERT_TRUE(serve("match", {"--half", "match", "--match-port", "0"}, "match server on udp 127.0.0.1:"))
        << log("match");
    const std::string refusal = "skyloftball-server: another match half serves this store, and a deployment "
                                "runs one (start the other front-ends with --half web)\n";
    for (const std::vector<std::string>& second :
         {std::vector<std::string>{"serve", "--half", "match", "--match-port", "0"},
          std::vector<std::string>{"serve", "--port", std::to_string(test::freePort()), "--match-port", "0"}})
    {
        // A second one that started would serve until stopped: it is given 15 s to say no.
        const ProgramRun refused = run(second, 15000);
        EXPECT_EQ(refused.status, 1) << refused.err;
        EXPECT_EQ(refused.err, refusal);
    }
    ASSERT_TRUE(programs.back()->running()) << "the first match half goes on";
    EXPECT_EQ(programs.back()->kill(SIGKILL), 128 + SIGKILL);
    EXPECT_TRUE(
        serve("match-again", {"--half", "match", "--match-port", "0"}, "match server on udp 127.0.0.1:"))
        << log("match-again");
}

struct RefusedLine
{
    const char* name;
    std::vector<std::string> arguments;
    const char* message;
};

class FrontEndsCommandLine : public ::testing::TestWithParam<RefusedLine>
{
};

// Halves that could not work apart are refused before anything starts, with the usage.
TEST_P(FrontEndsCommandLine, refusesWithTheUsage)
{
    std::string pattern = (fs::temp_directory_path() / "front-ends-line-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path scratch = pattern;
    std::vector<std::string> arguments = {"--data", (scratch / "data").string()};
    ASSERT_EQ(test::runProgram(scratch, {arguments[0], arguments[1], "init"}).status, 0);
    arguments.insert(arguments.end(), GetParam().arguments.begin(), GetParam().arguments.end());
    const ProgramRun refused = test::runProgram(scratch, arguments);
    EXPECT_EQ(refused.status, 2) << refused.err;
    EXPECT_EQ(refused.err.substr(0, refused.err.find('\n')),
              std::string("skyloftball-server: ") + GetParam().message);
    EXPECT_NE(refused.err.find("serve [--half web|match|both]"), std::string::npos) << refused.err;
    std::error_code error;
    fs::remove_all(scratch, error);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, FrontEndsCommandLine,
    ::testing::Values(
        RefusedLine{"badHalf", {"serve", "--half", "front"}, "--half is web, match or both, not \"front\""},
        RefusedLine{"webOnSqlite",
                    {"serve", "--half", "web"},
                    "--half web needs --store postgresql, a store the other halves share"},
        RefusedLine{"matchOnSqlite",
                    {"--store", "sqlite", "serve", "--half", "match"},
                    "--half match needs --store postgresql, a store the other halves share"},
        RefusedLine{"testModeWithOneHalf",
                    {"--store", "postgresql", "--pg", "dbname=none", "serve", "--half", "web", "--test-mode"},
                    "--test-mode needs both halves, not --half web"},
        RefusedLine{"noConnections",
                    {"--pg-connections", "0", "serve"},
                    "--pg-connections takes a number from 1 to 1000, not \"0\""}),
    [](const ::testing::TestParamInfo<RefusedLine>& p) { return std::string(p.param.name); });

} // namespace
} // namespace skyloftball::server
