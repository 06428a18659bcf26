// The game comes online against the real skyloftball-server: the program runs with a deployment
// of its own on free loopback ports, and the real Skyloftball (its create under a GL context, its
// frames, its dispose) reads a settings file that points its web client and match link there.

#include "backends/desktop/DesktopFiles.hpp"
#include "game/Skyloftball.hpp"
#include "game/match/SessionMatchLink.hpp"
#include "game/online/OnlineClient.hpp"
#include "kit/Kit.hpp"
#include "server/support/ServerProgram.hpp"
#include "support/FakeGraphics.hpp"
#include "support/FakeInput.hpp"
#include "support/GLContextFixture.hpp"
#include "utils/Text.hpp"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

namespace skyloftball
{
namespace
{

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using server::test::freePort;
using server::test::runProgram;
using server::test::ServedProgram;

class SessionMatchLinkGL : public zid::testing::GLFramebufferTest<640, 480>
{
protected:
    // One deployment and one server for the suite: "init", a player, then "serve".
    static void SetUpTestSuite()
    {
        GLFramebufferTest::SetUpTestSuite();
        scratch = fs::temp_directory_path() / ("session-link-" + std::to_string(::getpid()));
        fs::remove_all(scratch);
        fs::create_directories(scratch);
        ::chmod(scratch.c_str(), 0700);
        data = scratch / "data";
        ASSERT_EQ(runProgram(scratch, {"--data", data.string(), "init"}).status, 0);
        ASSERT_EQ(runProgram(scratch, {"--data", data.string(), "add-player", "ann", "--code-file",
                                       (scratch / "ann.lumcode").string()})
                      .status,
                  0);
        std::ifstream codeFile(scratch / "ann.lumcode");
        std::getline(codeFile, code);
        webPort = freePort();
        matchPort = freePort();
        served = std::make_unique<ServedProgram>(
            scratch / "server.log",
            std::vector<std::string>{"--data", data.string(), "serve", "--port", std::to_string(webPort),
                                     "--match-port", std::to_string(matchPort)});
        ASSERT_TRUE(served->waitForLog("match server on udp", 20000))
            << server::test::readWhole(scratch / "server.log");
        // A match port that takes datagrams and never answers.
        silent = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        socklen_t size = sizeof address;
        ::getsockname(silent, reinterpret_cast<sockaddr*>(&address), &size);
        silentPort = ntohs(address.sin_port);
    }
    static void TearDownTestSuite()
    {
        served.reset();
        ::close(silent);
        fs::remove_all(scratch);
        GLFramebufferTest::TearDownTestSuite();
    }

    void SetUp() override
    {
        GLFramebufferTest::SetUp();
        zid::Zid::graphics = &graphics;
        zid::Zid::files = &files;
        zid::Zid::input = &input;
        Skyloftball::internetConnection = false;
        Skyloftball::establishedOnline = false;
        Skyloftball::lumcode.reset();
        Skyloftball::name.reset();
    }
    void TearDown() override
    {
        if (game != nullptr)
        {
            game->dispose();
        }
        Skyloftball::releaseResources();
        zid::Kit::dispose();
        game.reset();
        ::unsetenv("SKYLOFTBALL_SETTINGS");
        zid::Zid::graphics = nullptr;
        zid::Zid::files = nullptr;
        zid::Zid::input = nullptr;
        GLFramebufferTest::TearDown();
    }

    // Writes the settings file (the suite's server unless `extra` overrides a key) and creates
    // the game as the window does.
    void start(std::string extra = "")
    {
        if (const size_t at = extra.find("{silent}"); at != std::string::npos)
        {
            extra.replace(at, 8, std::to_string(silentPort));
        }
        const fs::path settings = scratch / "settings.properties";
        std::ofstream(settings) << "tolvaneSite=https://127.0.0.1:" << webPort << "\n"
                                << "keyStoreFolder=" << (data / "pki").string() << "\n"
                                << "mainPort=" << matchPort << "\n"
                                << "handshakeDeadlineMillis=1500\n"
                                << extra;
        ::setenv("SKYLOFTBALL_SETTINGS", settings.c_str(), 1);
        Services services;
        services.online = std::make_unique<OnlineClient>([](const std::string&) {});
        services.link = std::make_unique<SessionMatchLink>();
        game = std::make_unique<Skyloftball>(CommandLine::Options{}, std::move(services));
        game->create();
        game->resize(640, 480);
    }

    void frame()
    {
        app.runPosted();
        game->render();
    }

    bool logged(std::u16string_view tag, std::u16string_view message)
    {
        for (const auto& line : app.lines)
        {
            if (line.tag == tag && line.message == message)
            {
                return true;
            }
        }
        return false;
    }
    bool loggedStart(std::u16string_view tag, std::u16string_view start_)
    {
        for (const auto& line : app.lines)
        {
            if (line.tag == tag && line.message.starts_with(start_))
            {
                return true;
            }
        }
        return false;
    }

    static inline fs::path scratch;
    static inline fs::path data;
    static inline std::string code;
    static inline int webPort = 0;
    static inline int matchPort = 0;
    static inline std::unique_ptr<ServedProgram> served;
    static inline int silent = -1;
    static inline int silentPort = 0;

    zid::testing::FakeGraphics graphics{640, 480};
    zid::DesktopFiles files;
    zid::testing::FakeInput input;
    std::unique_ptr<Skyloftball> game;
};

TEST_F(SessionMatchLinkGL, comesOnlineIsAcknowledgedAndClosesWithinABoundedWait)
{
    start();
    ASSERT_TRUE(Skyloftball::internetConnection);

    // Signed in: the frame sends the presence until the server's "online": true comes back.
    Skyloftball::name.store(u"ann");
    Skyloftball::signIn(zid::fromUtf8(code));
    const auto until = std::chrono::steady_clock::now() + 5s;
    while (!Skyloftball::establishedOnline && std::chrono::steady_clock::now() < until)
    {
        frame();
        std::this_thread::sleep_for(16ms);
    }
    // Only now are the log lines read: the receive thread logged its start before it took the
    // answer in, and it logs nothing more while the server keeps to the protocol.
    ASSERT_TRUE(Skyloftball::establishedOnline);
    EXPECT_TRUE(logged(u"Notice", u"Server certificate received and verified"));
    EXPECT_TRUE(logged(u"Notice", u"DTLS handshake completed successfully!"));
    EXPECT_TRUE(loggedStart(u"Main UDP Thread", u"Started on port "));
    EXPECT_FALSE(loggedStart(u"Error", u""));

    // The receive thread is waiting in its receive: closing wakes it, joins it and says so.
    const auto before = std::chrono::steady_clock::now();
    game->dispose();
    const auto took = std::chrono::steady_clock::now() - before;
    EXPECT_LT(took, 3s) << "the receive thread was not woken";
    EXPECT_TRUE(logged(u"Main UDP Thread", u"Stopped"));
    EXPECT_FALSE(logged(u"Warning", Skyloftball::QUIT_WARNING));
    game->dispose();
    game = nullptr;
}

struct OfflineCase
{
    const char* name;
    // Settings lines over the suite's.
    std::string settings;
    std::u16string errorStart;
};

class SessionMatchLinkOffline : public SessionMatchLinkGL, public ::testing::WithParamInterface<OfflineCase>
{
};

TEST_P(SessionMatchLinkOffline, staysOfflineWithOneLineAndClosesQuietly)
{
    start(GetParam().settings);
    EXPECT_FALSE(Skyloftball::internetConnection);
    size_t errors = 0;
    for (const auto& line : app.lines)
    {
        if (line.tag == u"Error")
        {
            ++errors;
            EXPECT_TRUE(line.message.starts_with(GetParam().errorStart)) << zid::toUtf8(line.message);
        }
    }
    EXPECT_EQ(errors, 1u);
    EXPECT_FALSE(loggedStart(u"Main UDP Thread", u""));
    // The password never reaches the log.
    for (const auto& line : app.lines)
    {
        EXPECT_EQ(line.message.find(u"not-the-password"), std::u16string::npos);
    }
    game->dispose();
    EXPECT_FALSE(logged(u"Main UDP Thread", u"Stopped"));
    EXPECT_FALSE(logged(u"Warning", Skyloftball::QUIT_WARNING));
}

INSTANTIATE_TEST_SUITE_P(
    Settings, SessionMatchLinkOffline,
    ::testing::Values(OfflineCase{"wrongPassword", "keyStorePassword=not-the-password\n", u"I/O Error: "},
                      OfflineCase{"silentServer", "mainPort={silent}\n", u"Couldn't connect to 127.0.0.1:"},
                      OfflineCase{"noSite", "tolvaneSite=\n", u"Could not connect to website: "}),
    [](const ::testing::TestParamInfo<OfflineCase>& param) { return std::string(param.param.name); });

} // namespace
} // namespace skyloftball
