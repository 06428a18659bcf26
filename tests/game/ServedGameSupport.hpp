#pragma once

// What the end-to-end tests of the real game against the real skyloftball-server program share:
// the code file's first line, the engine's HTTP client as the network service, `serve` started on
// a free web port with the match port it picks, the game's settings file naming both, and the
// fixture that sets all of it up around the real game.

#include "GameGLSupport.hpp"
#include "Net.hpp"
#include "Zid.hpp"
#include "game/Skyloftball.hpp"
#include "game/match/SessionMatchLink.hpp"
#include "game/online/OnlineClient.hpp"
#include "kit/Kit.hpp"
#include "net/NetPlatformImpl.hpp"
#include "scene/Stage.hpp"
#include "server/support/ServerProgram.hpp"
#include "store/Store.hpp"
#include "support/FakeInput.hpp"
#include "utils/Text.hpp"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

namespace skyloftball::test
{

inline std::string readCode(const std::filesystem::path& file)
{
    std::ifstream in(file);
    std::string code;
    std::getline(in, code);
    return code;
}

// The engine's HTTP client as the application's network service; the game's client hands it the
// deployment's CA.
class HttpsNet : public zid::Net
{
public:
    HttpsNet() : client(4) {}
    void sendHttpRequest(HttpRequest& request, HttpResponseListener& listener) override
    {
        client.sendHttpRequest(request, listener);
    }
    bool openURI(std::u16string_view) override { return false; }

    zid::NetPlatformImpl client;
};

// Starts `serve` of `data` on a free web port (kept in `webPort`) and a match port of its own
// choosing, read from its log into `matchPort`; its log is scratch/server.log.
inline void serveOnFreePorts(const std::filesystem::path& scratch, const std::filesystem::path& data,
                             std::unique_ptr<server::test::ServedProgram>& served, int& webPort,
                             int& matchPort)
{
    webPort = server::test::freePort();
    served = std::make_unique<server::test::ServedProgram>(
        scratch / "server.log", std::vector<std::string>{"--data", data.string(), "serve", "--port",
                                                         std::to_string(webPort), "--match-port", "0"});
    ASSERT_TRUE(served->waitForLog("match server on udp", 20000))
        << server::test::readWhole(scratch / "server.log");
    const std::string log = server::test::readWhole(scratch / "server.log");
    const std::string_view marker = "match server on udp 127.0.0.1:";
    const auto at = log.find(marker);
    ASSERT_NE(at, std::string::npos);
    matchPort = std::stoi(log.substr(at + marker.size()));
}

// The game's settings file for that server (its site, the deployment's key stores, its match
// port), named by SKYLOFTBALL_SETTINGS.
inline void pointGameAt(const std::filesystem::path& scratch, const std::filesystem::path& data, int webPort,
                        int matchPort)
{
    const std::filesystem::path settings = scratch / "settings.properties";
    std::ofstream(settings) << "tolvaneSite=https://127.0.0.1:" << webPort << "\n"
                            << "keyStoreFolder=" << (data / "pki").string() << "\n"
                            << "mainPort=" << matchPort << "\n";
    ::setenv("SKYLOFTBALL_SETTINGS", settings.c_str(), 1);
}

// The frame of a game test against the real server program: a scratch folder of the test's own
// holding a deployment with its players (each with a code file), `serve` on free ports, the
// network and input services, and the real game once startGame runs. The tear-down disposes the
// game, ends the HTTP workers before the game's reply listeners go, stops the server and puts the
// game's state back to program start.
class ServedGameGLTest : public testing::GameGLTest
{
protected:
    // Makes the deployment in temp/<scratchName>-<pid> with `players`, whose codes land in
    // `codes`. Call serve() next, after any seeding of the store.
    void makeDeployment(const std::string& scratchName, std::initializer_list<const char*> players)
    {
        GameGLTest::SetUp();
        scratch = std::filesystem::temp_directory_path() / (scratchName + "-" + std::to_string(::getpid()));
        std::filesystem::remove_all(scratch);
        std::filesystem::create_directories(scratch);
        ::chmod(scratch.c_str(), 0700);
        data = scratch / "data";
        ASSERT_EQ(server::test::runProgram(scratch, {"--data", data.string(), "init"}).status, 0);
        for (const char* who : players)
        {
            const std::filesystem::path codeFile = scratch / (std::string(who) + ".lumcode");
            ASSERT_EQ(server::test::runProgram(scratch, {"--data", data.string(), "add-player", who,
                                                         "--code-file", codeFile.string()})
                          .status,
                      0);
            codes[who] = readCode(codeFile);
        }
    }

    // Starts the server and installs the services, the game not yet signed in.
    void serve()
    {
        ASSERT_NO_FATAL_FAILURE(serveOnFreePorts(scratch, data, served, webPort, matchPort));
        zid::Zid::input = &input;
        zid::Zid::net = &net;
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
        net.client.dispose();
        Skyloftball::releaseResources();
        zid::Kit::dispose();
        game.reset();
        zid::Zid::net = nullptr;
        ::unsetenv("SKYLOFTBALL_SETTINGS");
        zid::Zid::input = nullptr;
        testing::resetGameState();
        served.reset();
        std::filesystem::remove_all(scratch);
        GameGLTest::TearDown();
    }

    // The game pointed at the server, with its web client and match link and the other services
    // given here, created at 640x480.
    void startGame(Services services = {})
    {
        pointGameAt(scratch, data, webPort, matchPort);
        services.online = std::make_unique<OnlineClient>([this](const std::string& ca)
                                                         { net.client.setCertificateAuthorities(ca); });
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

    // Game frames, about 60 a second, with `beside` run before each, until `done` holds.
    bool framesUntil(const std::function<bool()>& done, std::chrono::milliseconds limit,
                     const std::function<void()>& beside = {})
    {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (!done())
        {
            if (std::chrono::steady_clock::now() >= until)
            {
                return false;
            }
            if (beside)
            {
                beside();
            }
            frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
        }
        return true;
    }

    std::string logText() const
    {
        std::string out;
        for (const auto& line : app.lines)
        {
            out += zid::toUtf8(line.tag) + ": " + zid::toUtf8(line.message) + "\n";
        }
        return out;
    }

    // The deployment's store, opened beside the running server.
    std::unique_ptr<server::Store> openStore() const
    {
        server::StoreOptions so;
        so.kind = server::StoreKind::Sqlite;
        so.dataFolder = data;
        return server::openStore(so);
    }

    std::filesystem::path scratch;
    std::filesystem::path data;
    std::map<std::string, std::string> codes;
    int webPort = 0;
    int matchPort = 0;
    std::unique_ptr<server::test::ServedProgram> served;
    HttpsNet net;
    zid::testing::FakeInput input;
    std::unique_ptr<Skyloftball> game;
};

} // namespace skyloftball::test
