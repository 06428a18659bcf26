#pragma once

// The frame of every end-to-end run: a scratch folder of its own and the test's display.

#include "GameProcess.hpp"
#include "GameScreen.hpp"
#include "Waiting.hpp"

#include <filesystem>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

namespace skyloftball::e2e
{

class RunFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(screen.ok()) << "needs a display (run under Xvfb)";
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(test->test_suite_name()) + "-" + test->name();
        for (char& c : name)
        {
            c = (c == '/') ? '-' : c;
        }
        scratch =
            std::filesystem::path(::testing::TempDir()) / ("e2e-" + std::to_string(::getpid()) + "-" + name);
        std::filesystem::remove_all(scratch);
        std::filesystem::create_directories(scratch);
    }

    void TearDown() override { std::filesystem::remove_all(scratch); }

    // Starts `game` and waits for its window.
    unsigned long launch(GameProcess& game, const GameSettings& settings,
                         const std::vector<std::string>& arguments,
                         const std::vector<std::string>& wrapper = {})
    {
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
};

} // namespace skyloftball::e2e
