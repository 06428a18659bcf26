#pragma once

// Support for the game's tests in a real context under Xvfb: a 640x480 framebuffer with the game's
// services installed (the real files, sounds on OpenAL Soft's null output counted as they play),
// golden images under tests/data/game/golden, and a fixture that runs the real Skyloftball frame by
// frame with the step clock driven by the test. With ZID_UPDATE_GOLDEN=1 a golden check writes the
// picture it drew instead of comparing, and skips.

#include "Zid.hpp"
#include "audio/Sound.hpp"
#include "backends/desktop/DesktopFiles.hpp"
#include "backends/desktop/audio/OpenALDesktopAudio.hpp"
#include "game/MatchScreen.hpp"
#include "game/Skyloftball.hpp"
#include "kit/Kit.hpp"
#include "scene/Actor.hpp"
#include "scene/Stage.hpp"
#include "support/FakeGraphics.hpp"
#include "support/FakeInput.hpp"
#include "support/GLContextFixture.hpp"
#include "support/TestPaths.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace skyloftball::testing
{

// Counts the sounds and music made and every play of a sound, over the real audio service when it
// has a device (with none, a counted sound plays nothing).
class CountingAudio : public zid::Audio
{
public:
    class CountingSound : public zid::Sound
    {
    public:
        CountingSound(std::unique_ptr<zid::Sound> real_, int& plays_) : real(std::move(real_)), plays(plays_)
        {
        }
        int64_t play() override
        {
            ++plays;
            return real != nullptr ? real->play() : 0;
        }
        void dispose() override
        {
            if (real != nullptr)
            {
                real->dispose();
            }
        }

    private:
        std::unique_ptr<zid::Sound> real;
        int& plays;
    };

    explicit CountingAudio(zid::OpenALDesktopAudio* real_) : real(real_) {}
    std::unique_ptr<zid::Sound> newSound(const zid::FileHandle& file) override
    {
        ++soundsMade;
        return std::make_unique<CountingSound>(
            real != nullptr && !real->noDevice ? real->newSound(file) : nullptr, plays);
    }
    std::unique_ptr<zid::Music> newMusic(const zid::FileHandle& file) override
    {
        ++musicMade;
        return real->newMusic(file);
    }

    zid::OpenALDesktopAudio* real;
    int plays = 0;
    int soundsMade = 0;
    int musicMade = 0;
};

// Remembers the input processor the game chooses and answers for the keys that went down in this
// frame (-1 asks for any).
class KeyInput : public zid::testing::FakeInput
{
public:
    void setInputProcessor(zid::InputProcessor* processor_) override { processor = processor_; }
    zid::InputProcessor* getInputProcessor() override { return processor; }
    bool isKeyJustPressed(int32_t key) override
    {
        return key == -1 ? !justPressed.empty()
                         : std::find(justPressed.begin(), justPressed.end(), key) != justPressed.end();
    }
    zid::InputProcessor* processor = nullptr;
    std::vector<int32_t> justPressed;
};

// Back to the values of program start, so that cases also pass when one process runs them all.
inline void resetGameState()
{
    Skyloftball::scene = 0;
    Skyloftball::sceneChanged = false;
    Skyloftball::buttonsRegulated = false;
    Skyloftball::mainMenuSetup_ = false;
    Skyloftball::firstNotificationShowing = false;
    Skyloftball::pastFileChooser = false;
    Skyloftball::pause_ = false;
    Skyloftball::internetConnection = false;
    Skyloftball::col.reset();
    Skyloftball::col2.reset();
    Skyloftball::col3.reset();
    Skyloftball::col4.reset();
    Skyloftball::screenCol.reset();
    Skyloftball::frisbeeCol.reset();
    Skyloftball::teamSize = 0;
    Skyloftball::scoreLimit = 0;
    Skyloftball::muted = false;
    Skyloftball::lumcode.reset();
    Skyloftball::lumcodefile.reset();
    Skyloftball::lumcodeError.clear();
    Skyloftball::name.reset();
    Skyloftball::establishedOnline = false;
    Skyloftball::online = false;
    Skyloftball::matchResult.reset();
    Skyloftball::opponent.reset();
    Skyloftball::currentMatchId = 0;
    Skyloftball::tourneyId = 0;
    Skyloftball::isTourney = false;
    Skyloftball::onlineMatchTeamSize = 0;
    Skyloftball::matchHost = false;
    Skyloftball::latestSnapshot.reset();
    Skyloftball::appliedSnapshot.reset();
    Skyloftball::previousSnapshot.reset();
    Skyloftball::matchEvents.clear();
    Skyloftball::opponentForfeited = false;
    Skyloftball::onlineGamesWon = 0;
    Skyloftball::onlineGamesLost = 0;
    Skyloftball::timerMilliSecs = 0;
    Skyloftball::singlePlayerLevel = 0;
    Skyloftball::updatedTime = false;
    Skyloftball::loadingData.clear();
    Skyloftball::savingData.clear();
    Skyloftball::notSavedFrames = 0;
    Skyloftball::loadedObjects.clear();
    Skyloftball::notifications_.clear();
    Skyloftball::recentNotices.clear();
    Skyloftball::recentNotices.clock = nullptr;
    Skyloftball::matchesToRespond.clear();
    Skyloftball::answerTags.clear();
    Skyloftball::titleMusic.reset();
    Skyloftball::mainMenuButton = nullptr;
    Skyloftball::mainMenuButton2 = nullptr;
    Skyloftball::setStepHook(nullptr);
}

// A 640x480 framebuffer with the graphics, files and counted audio services installed. The real
// audio service lives for the whole suite; each case gets fresh counts.
class GameGLTest : public zid::testing::GLFramebufferTest<640, 480>
{
protected:
    static void SetUpTestSuite()
    {
        GLFramebufferTest::SetUpTestSuite();
        // OpenAL Soft's null output: sounds load and play without a device.
        ::setenv("ALSOFT_DRIVERS", "null", 1);
        realAudio = std::make_unique<zid::OpenALDesktopAudio>(16, 9, 512);
    }
    static void TearDownTestSuite()
    {
        realAudio->dispose();
        realAudio.reset();
        GLFramebufferTest::TearDownTestSuite();
    }

    void SetUp() override
    {
        GLFramebufferTest::SetUp();
        zid::Zid::graphics = &graphics;
        zid::Zid::files = &files;
        zid::Zid::audio = &audio;
    }

    void TearDown() override
    {
        zid::Zid::graphics = nullptr;
        zid::Zid::files = nullptr;
        zid::Zid::audio = nullptr;
        GLFramebufferTest::TearDown();
    }

    // A click at the middle of `actor`, through the button stage's real touch entry points.
    static void click(zid::Actor& actor)
    {
        const auto x = static_cast<int32_t>(actor.getX() + actor.getWidth() / 2);
        const auto y = static_cast<int32_t>(480 - (actor.getY() + actor.getHeight() / 2));
        Skyloftball::screen->touchDown(x, y, 0, 0);
        Skyloftball::screen->touchUp(x, y, 0, 0);
    }

    // The framebuffer against tests/data/game/golden/<name>.png, each channel within 2.
    void expectGolden(const std::string& name)
    {
        namespace fs = std::filesystem;
        const std::vector<uint8_t> actual = readFramebuffer().topDown();
        const fs::path path = fs::path(ZID_TEST_DATA_DIR) / "game" / "golden" / (name + ".png");
        const char* update = std::getenv("ZID_UPDATE_GOLDEN");
        if (update != nullptr && std::string(update) == "1")
        {
            ASSERT_NE(stbi_write_png(path.string().c_str(), WIDTH, HEIGHT, 4, actual.data(), WIDTH * 4), 0);
            GTEST_SKIP() << "wrote " << path;
        }
        int width = 0;
        int height = 0;
        int channels = 0;
        stbi_uc* expected = stbi_load(path.string().c_str(), &width, &height, &channels, 4);
        ASSERT_NE(expected, nullptr) << "missing golden image " << path;
        ASSERT_EQ(width, WIDTH);
        ASSERT_EQ(height, HEIGHT);
        int differing = 0;
        for (size_t i = 0; i < actual.size(); ++i)
        {
            differing += std::abs(static_cast<int>(actual[i]) - static_cast<int>(expected[i])) > 2 ? 1 : 0;
        }
        stbi_image_free(expected);
        EXPECT_EQ(differing, 0) << "channels beyond the tolerance in " << name;
    }

    // The part of the framebuffer at world (x, y), `width` by `height` (y up, origin bottom-left),
    // against tests/data/game/golden/<name>.png, each channel within 2; ZID_UPDATE_GOLDEN=1 writes it.
    void expectGoldenRegion(const std::string& name, int x, int y, int width, int height)
    {
        namespace fs = std::filesystem;
        ASSERT_TRUE(x >= 0 && y >= 0 && width > 0 && height > 0 && x + width <= WIDTH &&
                    y + height <= HEIGHT);
        const std::vector<uint8_t> frame = readFramebuffer().topDown();
        std::vector<uint8_t> actual;
        actual.reserve(static_cast<size_t>(width * height * 4));
        for (int row = HEIGHT - (y + height); row < HEIGHT - y; ++row)
        {
            const auto from = frame.begin() + (static_cast<ptrdiff_t>(row) * WIDTH + x) * 4;
            actual.insert(actual.end(), from, from + static_cast<ptrdiff_t>(width) * 4);
        }
        const fs::path path = fs::path(ZID_TEST_DATA_DIR) / "game" / "golden" / (name + ".png");
        const char* update = std::getenv("ZID_UPDATE_GOLDEN");
        if (update != nullptr && std::string(update) == "1")
        {
            ASSERT_NE(stbi_write_png(path.string().c_str(), width, height, 4, actual.data(), width * 4), 0);
            GTEST_SKIP() << "wrote " << path;
        }
        int goldenWidth = 0;
        int goldenHeight = 0;
        int channels = 0;
        stbi_uc* expected = stbi_load(path.string().c_str(), &goldenWidth, &goldenHeight, &channels, 4);
        ASSERT_NE(expected, nullptr) << "missing golden image " << path;
        ASSERT_EQ(goldenWidth, width);
        ASSERT_EQ(goldenHeight, height);
        int differing = 0;
        for (size_t i = 0; i < actual.size(); ++i)
        {
            differing += std::abs(static_cast<int>(actual[i]) - static_cast<int>(expected[i])) > 2 ? 1 : 0;
        }
        stbi_image_free(expected);
        EXPECT_EQ(differing, 0) << "channels beyond the tolerance in " << name;
    }

    static inline std::unique_ptr<zid::OpenALDesktopAudio> realAudio;
    zid::testing::FakeGraphics graphics{640, 480};
    zid::DesktopFiles files;
    CountingAudio audio{realAudio.get()};
};

// The real game in the context: its state reset before and after each case, the step clock on the
// test's `now`, keys through `input`. Each fixture makes `game` its own way; TearDown releases it.
class RunningGameGLTest : public GameGLTest
{
protected:
    void SetUp() override
    {
        GameGLTest::SetUp();
        zid::Zid::input = &input;
        resetGameState();
        Skyloftball::gameStep.getClock().setTimeSource([this] { return now; });
    }

    void TearDown() override
    {
        Skyloftball::releaseResources();
        zid::Kit::dispose();
        game.reset();
        resetGameState();
        zid::Zid::input = nullptr;
        GameGLTest::TearDown();
    }

    // One frame as the window runs it: posted tasks, then render, a sixtieth of a second later
    // (one game step).
    void frame()
    {
        now += StepClock::NANOS_PER_SECOND / 60 + 1;
        app.runPosted();
        game->render();
    }

    MatchScreen& screen() { return static_cast<MatchScreen&>(Skyloftball::matches()); }

    KeyInput input;
    std::unique_ptr<Skyloftball> game;
    int64_t now = 0;
};

} // namespace skyloftball::testing
