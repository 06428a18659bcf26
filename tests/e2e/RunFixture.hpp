#pragma once

// The frame of every end-to-end run: a scratch folder of its own and the test's display; for the
// runs against the server, the server serving from that folder with Ann as its first player.

#include "GameProcess.hpp"
#include "GameScreen.hpp"
#include "LocalServer.hpp"
#include "Waiting.hpp"

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace skyloftball::e2e
{

// The texts the attract match runs over on the signed-in menu (the title and the player's record
// lie beneath its players; the buttons above them): left out of the menu's golden image.
inline const std::vector<Area> UNDER_THE_MATCH{{0, 370, 640, 45}, {0, 445, 640, 35}, {150, 15, 340, 25}};

// The profile colours the golden images are made with: team 1, team 2, the humans' numbers "1"
// and "2", the field and the frisbee.
inline constexpr std::pair<const char*, const char*> GOLDEN_COLOURS[] = {
    {"color1", "ff0000ff"}, {"color2", "00ff00ff"},     {"color3", "0000ffff"},
    {"color4", "ffff00ff"}, {"fieldcolor", "000080ff"}, {"frisbeecolor", "ffffffff"},
};

// SKYLOFTBALL_E2E_UPDATE=1: the run makes its golden images instead of holding the screens
// against them.
inline bool updatingGoldens()
{
    const char* update = std::getenv("SKYLOFTBALL_E2E_UPDATE");
    return update != nullptr && std::string(update) == "1";
}

class RunFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(screen.ok()) << "needs a display (run under Xvfb)";
        scratch = std::filesystem::path(::testing::TempDir()) /
                  ("e2e-" + std::to_string(::getpid()) + "-" + runningTestName());
        std::filesystem::remove_all(scratch);
        std::filesystem::create_directories(scratch);
    }

    // A failed run keeps the games' state traces for a look afterwards.
    void TearDown() override
    {
        if (HasFailure())
        {
            std::error_code ignored;
            for (const auto& entry : std::filesystem::recursive_directory_iterator(scratch, ignored))
            {
                if (entry.path().filename() == "trace.txt")
                {
                    const std::filesystem::path kept =
                        keptFile(entry.path().parent_path().filename().string() + "-trace.txt");
                    std::filesystem::copy_file(entry.path(), kept,
                                               std::filesystem::copy_options::overwrite_existing, ignored);
                    std::cout << "the game's state trace is in " << kept.string() << "\n";
                }
            }
        }
        std::filesystem::remove_all(scratch);
    }

    // Starts `game` and waits for its window.
    unsigned long launch(GameProcess& game, const GameSettings& settings,
                         const std::vector<std::string>& arguments,
                         const std::vector<std::string>& wrapper = {})
    {
        if (givenSettings)
        {
            game.readSettingsFrom(*givenSettings);
        }
        game.start(settings, arguments, wrapper);
        const std::optional<unsigned long> window = screen.waitForWindow(
            game.pid(), [&] { return game.running(); }, START_LIMIT);
        EXPECT_TRUE(window.has_value()) << "no window of the game:\n" << game.output();
        return window.value_or(0);
    }

    // The program ends with status 0 after `what`.
    static void expectExitZero(GameProcess& game, const char* what)
    {
        const std::optional<int> status = game.waitForExit(STEP_LIMIT);
        ASSERT_TRUE(status.has_value()) << "not ended with a status " << what << ":\n" << game.output();
        EXPECT_EQ(*status, 0) << game.output();
    }

    std::filesystem::path scratch;
    GameScreen screen;
    // When set, every game the run launches reads this settings file (a deployment's player
    // files) and none written from its GameSettings.
    std::optional<std::filesystem::path> givenSettings;
};

// A run against the real server: SetUp makes its data folder in the scratch folder, adds Ann
// (whose code file is `codeFile`), lets the run add what else the store needs before the server
// serves, starts it (in test mode where the run asks for it) and then lets the run fix its
// profiles. The server is stopped before the scratch folder goes. Owned by the test's thread.
class ServedRunFixture : public RunFixture
{
protected:
    void SetUp() override
    {
        RunFixture::SetUp();
        if (HasFatalFailure())
        {
            return;
        }
        server = std::make_unique<LocalServer>(scratch, listenAddress());
        codeFile = server->addPlayer("ann");
        ASSERT_NO_FATAL_FAILURE(beforeServing());
        ASSERT_TRUE(server->start(testMode())) << server->log();
        ASSERT_NO_FATAL_FAILURE(serving());
    }

    void TearDown() override
    {
        server.reset();
        RunFixture::TearDown();
    }

    // Whether the server serves in test mode (its scripted front and sweep clock).
    virtual bool testMode() const { return false; }
    // The loopback address the server listens on.
    virtual std::string listenAddress() const { return "127.0.0.1"; }
    // Players, friends and blocks made after Ann and before the server serves.
    virtual void beforeServing() {}
    // Profile writes and the like once the server serves.
    virtual void serving() {}

    // The game's settings for this server: its ports and its key store.
    GameSettings settings() const
    {
        return GameSettings{server->webPort(), server->keyStoreFolder(), server->matchPort(), {}};
    }

    // Starts `game` signed in with Ann's code file (under `wrapper` when one is given) and waits
    // for her whole profile and the signed-in menu's golden image; `window` is the game's window.
    void startSignedIn(GameProcess& game, unsigned long& window, const std::vector<std::string>& wrapper = {})
    {
        window = launch(game, settings(), {codeFile.string()}, wrapper);
        ASSERT_NE(window, 0u);
        ASSERT_TRUE(game.waitForLines("[Load]", 19, STEP_LIMIT)) << game.output();
        screen.restPointer(window);
        ASSERT_TRUE(screen
                        .waitForPicture(window, "signed-in-menu", Area{}, Match::Colours, PICTURE_LIMIT,
                                        UNDER_THE_MATCH)
                        .matches);
    }

    // The golden images' colours and two players a side (which keeps the attract match from
    // covering much of the menu) in the profile of `code`, and `scoreLimit` when one is given.
    void fixProfile(const std::filesystem::path& code, std::optional<int> scoreLimit = std::nullopt)
    {
        for (const auto& [column, value] : GOLDEN_COLOURS)
        {
            ASSERT_TRUE(server->writeProfile(code, column, value)) << column << "\n" << server->log();
        }
        ASSERT_TRUE(server->writeProfile(code, "teamsize", 2)) << server->log();
        if (scoreLimit)
        {
            ASSERT_TRUE(server->writeProfile(code, "scorelimit", *scoreLimit)) << server->log();
        }
    }

    std::unique_ptr<LocalServer> server;
    std::filesystem::path codeFile;
};

} // namespace skyloftball::e2e
