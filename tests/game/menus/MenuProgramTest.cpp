// The real skyloftball program against the real skyloftball-server (test mode: its scripted front
// beside the main port, the match server on a free UDP port), on the test's display (Xvfb). The
// program is started with a sign-in code file made by add-player; the test reads its log, asks the
// front's control socket for the requests it recorded, and clicks into the window through XTest
// at the menu's button corners, as a player would. The processes, the display and the input come
// from the end-to-end harness (tests/e2e).

#include "GameProcess.hpp"
#include "GameScreen.hpp"
#include "LocalServer.hpp"
#include "Waiting.hpp"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

namespace
{

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using skyloftball::e2e::GameProcess;
using skyloftball::e2e::GameScreen;
using skyloftball::e2e::GameSettings;
using skyloftball::e2e::LocalServer;
using skyloftball::e2e::readFile;

// The columns the recorded reads asked for, oldest first.
std::vector<std::string> readColumns(const LocalServer& server)
{
    std::vector<std::string> columns;
    const std::regex column("\"column\": \"([a-z_0-9]+)\"");
    for (const std::string& raw : server.recordedRequests())
    {
        std::smatch found;
        if (raw.rfind("POST /getinfo ", 0) == 0 && std::regex_search(raw, found, column))
        {
            columns.push_back(found[1].str());
        }
    }
    return columns;
}

// The request lines ("POST /getinfo HTTP/1.1") of the front's recordings, oldest first.
std::vector<std::string> recordedRequestLines(const LocalServer& server)
{
    std::vector<std::string> lines;
    for (const std::string& raw : server.recordedRequests())
    {
        lines.push_back(raw.substr(0, raw.find("\r\n")));
    }
    return lines;
}

class MenuProgram : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(screen.ok()) << "needs a display (run under Xvfb)";
        folder = fs::path(::testing::TempDir()) /
                 ("menu-program-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        server = std::make_unique<LocalServer>(folder / "data");
        codePath = server->addPlayer("ann");
        ASSERT_TRUE(server->start(true)) << server->log();
        game = std::make_unique<GameProcess>(folder, "game");
    }

    // The account's six colours, written through the main port (the front records nothing of it).
    void setColours()
    {
        const std::pair<const char*, const char*> colours[] = {
            {"color1", "ff0000ff"}, {"color2", "00ff00ff"},     {"color3", "0000ffff"},
            {"color4", "ffff00ff"}, {"fieldcolor", "000080ff"}, {"frisbeecolor", "ffffffff"},
        };
        for (const auto& [column, value] : colours)
        {
            ASSERT_TRUE(server->writeProfile(codePath, column, value)) << column << "\n" << server->log();
        }
    }

    void TearDown() override
    {
        game.reset();
        server.reset();
        fs::remove_all(folder);
    }

    fs::path codeFile() const { return codePath; }
    std::string output() const { return game->output(); }

    // The program with the settings of a deployment whose web service is on `webPort`, and
    // `arguments`.
    void launch(int webPort, const std::vector<std::string>& arguments)
    {
        game->start(GameSettings{webPort, server->keyStoreFolder(), server->matchPort(), {}}, arguments);
        window = screen.waitForWindow(
            game->pid(), [this] { return game->running(); }, 15s);
        ASSERT_TRUE(window.has_value()) << "no window titled Skyloftball:\n" << output();
    }

    bool running() { return game->running(); }

    bool waitForLines(const std::string& prefix, size_t count, std::chrono::milliseconds limit)
    {
        return game->waitForLines(prefix, count, limit);
    }

    size_t countLines(const std::string& prefix) const { return game->countLines(prefix); }

    void clickAt(float x, float y)
    {
        screen.clickAt(*window, static_cast<int>(x), static_cast<int>(y));
        std::this_thread::sleep_for(200ms);
    }

    // Signed in from the code file: the 19 profile items in, then a moment for the menu's build.
    void expectSignedInFromTheCodeFile()
    {
        ASSERT_TRUE(waitForLines("[Load]", 19, 20s)) << output();
        std::this_thread::sleep_for(1500ms);
        ASSERT_TRUE(running()) << output();
        EXPECT_EQ(countLines("[Load]"), 19u) << output();
        EXPECT_EQ(countLines("[Error]"), 0u) << output();
    }

    void expectExitZeroAfter(const char* what)
    {
        const std::optional<int> status = game->waitForExit(10s);
        ASSERT_TRUE(status.has_value()) << "not ended with a status 10 s after " << what << ":\n" << output();
        EXPECT_EQ(*status, 0) << output();
    }

    GameScreen screen;
    fs::path folder;
    fs::path codePath;
    std::unique_ptr<LocalServer> server;
    std::unique_ptr<GameProcess> game;
    std::optional<unsigned long> window;
};

// The code file's account signs in: 19 profile items, their requests recorded (14 together, then
// 5 after the first colour), and the signed-in menu, whose Quit (at 220, 90, where the signed-out
// menu has nothing) ends the program with 0.
TEST_F(MenuProgram, aCodeFileArgumentSignsInToTheSignedInMenu)
{
    setColours();
    launch(server->frontPort(), {codeFile().string()});
    expectSignedInFromTheCodeFile();
    const std::vector<std::string> lines = recordedRequestLines(*server);
    size_t profile = 0;
    for (const std::string& line : lines)
    {
        profile += line.rfind("POST /getinfo ", 0) == 0 ? 1 : 0;
    }
    // The sign-in check and the 19 profile reads: the five colours after the first go out only
    // once the first is in, so they are recorded after it.
    EXPECT_EQ(profile, 20u) << ::testing::PrintToString(lines);
    const std::vector<std::string> columns = readColumns(*server);
    ASSERT_EQ(columns.size(), 20u) << ::testing::PrintToString(columns);
    EXPECT_EQ(columns[0], "username");
    const auto at = [&](const std::string& name)
    { return std::find(columns.begin(), columns.end(), name) - columns.begin(); };
    for (const char* later : {"color2", "color3", "color4", "frisbeecolor", "fieldcolor"})
    {
        EXPECT_GT(at(later), at("color1")) << later;
        EXPECT_GE(at(later), 15) << later;
    }
    clickAt(220, 90);
    expectExitZeroAfter("a click on Quit");
}

TEST_F(MenuProgram, aCodeFileArgumentSignsInAgainstTheMainPort)
{
    setColours();
    launch(server->webPort(), {codeFile().string()});
    expectSignedInFromTheCodeFile();
    clickAt(220, 90);
    expectExitZeroAfter("a click on Quit");
}

// A wrong code typed into the field and sent: the check goes out, the game stays on the signed-out
// menu, whose Quit sits at (220, 170).
TEST_F(MenuProgram, aWrongTypedCodeLeavesTheMenuSignedOut)
{
    launch(server->frontPort(), {});
    std::this_thread::sleep_for(3s);
    ASSERT_TRUE(running()) << output();
    const size_t before = recordedRequestLines(*server).size();
    clickAt(240, 40);
    screen.typeText("wrongcode");
    clickAt(405, 90);
    std::this_thread::sleep_for(2s);
    EXPECT_GT(recordedRequestLines(*server).size(), before);
    EXPECT_EQ(countLines("[Load]"), 0u) << output();
    clickAt(220, 170);
    expectExitZeroAfter("a click on Quit");
}

// Save LUMCode File with "mine" typed: mine.lumcode in the chooser's folder (home) holds the code
// and a line feed, readable by its owner only.
TEST_F(MenuProgram, saveCodeFileWritesTheCodeThere)
{
    setColours();
    launch(server->frontPort(), {codeFile().string()});
    expectSignedInFromTheCodeFile();
    clickAt(220, 170);
    std::this_thread::sleep_for(1500ms);
    // The chooser's name field, below its list.
    clickAt(244, 119);
    screen.typeText("mine");
    screen.pressKey("Return");
    const fs::path saved = game->home() / "mine.lumcode";
    for (int i = 0; i < 50 && !fs::exists(saved); ++i)
    {
        std::this_thread::sleep_for(100ms);
    }
    ASSERT_TRUE(fs::exists(saved)) << output();
    std::string code = readFile(codeFile());
    code = code.substr(0, code.find('\n'));
    EXPECT_EQ(readFile(saved), code + "\n");
    struct stat info
    {
    };
    ASSERT_EQ(::stat(saved.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    screen.close(*window);
    expectExitZeroAfter("the close request");
}

// An account without colours gets the six drawn at its first sign-in, written at once; the front
// refuses those writes with 500: each is logged under "updateData", the game goes on (the program
// does not end on a refusal) and ends with 0 when its window is closed.
TEST_F(MenuProgram, aRefusedColourWriteIsLoggedAndTheGameGoesOn)
{
    const std::string scripted = server->control(
        R"({"command": "script", "path": "/updateinfo", "count": 6, "status": 500, "body": "refused"})");
    ASSERT_NE(scripted.find("\"ok\": true"), std::string::npos) << scripted;
    launch(server->frontPort(), {codeFile().string()});
    ASSERT_TRUE(waitForLines("[updateData]", 1, 20s)) << output();
    ASSERT_TRUE(waitForLines("[Load] Game has loaded all the colors.", 1, 10s)) << output();
    std::this_thread::sleep_for(2s);
    ASSERT_TRUE(running()) << output();
    size_t refused = 0;
    for (const std::string& raw : server->recordedRequests())
    {
        refused += raw.rfind("POST /updateinfo ", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(refused, 6u);
    EXPECT_EQ(countLines("[updateData]"), 6u) << output();
    screen.close(*window);
    expectExitZeroAfter("the close request");
}

} // namespace
