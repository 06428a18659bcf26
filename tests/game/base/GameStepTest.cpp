#include "game/base/GameStep.hpp"

#include "support/FakeInput.hpp"

#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

namespace skyloftball
{
namespace
{

using zid::Input;

// Keys held and keys that went down in the current frame, as the window reports them.
class FrameInput : public zid::testing::FakeInput
{
public:
    bool isKeyJustPressed(int32_t key) override
    {
        if (key == Input::Keys::ANY_KEY)
        {
            return !downThisFrame.empty();
        }
        return std::find(downThisFrame.begin(), downThisFrame.end(), key) != downThisFrame.end();
    }
    std::vector<int32_t> downThisFrame;
};

struct DrivenClock
{
    int64_t now = 0;
    StepClock::TimeSource source()
    {
        return [this] { return now; };
    }
};

struct RateCase
{
    const char* name;
    int32_t hertz;
};

class StepClockAtRate : public ::testing::TestWithParam<RateCase>
{
};

TEST_P(StepClockAtRate, countsSixtyStepsASecond)
{
    DrivenClock time;
    StepClock clock(time.source());
    const int64_t frames = 10 * GetParam().hertz;
    int64_t steps = clock.advance();
    int32_t most = 0;
    for (int64_t frame = 1; frame <= frames; ++frame)
    {
        time.now = frame * StepClock::NANOS_PER_SECOND / GetParam().hertz;
        const int32_t due = clock.advance();
        most = std::max(most, due);
        steps += due;
    }
    EXPECT_EQ(steps, 600);
    // Fast displays never see more than one step a frame, slow ones never more than the ratio.
    EXPECT_EQ(most, GetParam().hertz >= 60 ? 1 : (60 + GetParam().hertz - 1) / GetParam().hertz);
}

INSTANTIATE_TEST_SUITE_P(Rates, StepClockAtRate,
                         ::testing::Values(RateCase{"hz144", 144}, RateCase{"hz120", 120},
                                           RateCase{"hz60", 60}, RateCase{"hz50", 50}, RateCase{"hz30", 30}),
                         [](const ::testing::TestParamInfo<RateCase>& param) { return param.param.name; });

TEST(StepClock, stallGivesAtMostFourStepsAndDropsTheRest)
{
    DrivenClock time;
    StepClock clock(time.source());
    EXPECT_EQ(clock.advance(), 0);
    time.now = StepClock::NANOS_PER_SECOND;
    EXPECT_EQ(clock.advance(), 4);
    // The dropped 56 steps never come back: the next sixtieth gives one step.
    time.now += StepClock::NANOS_PER_SECOND / 60 + 1;
    EXPECT_EQ(clock.advance(), 1);
}

TEST(StepClock, clockGoingBackCountsNothing)
{
    DrivenClock time;
    time.now = 5 * StepClock::NANOS_PER_SECOND;
    StepClock clock(time.source());
    clock.advance();
    time.now = 0;
    EXPECT_EQ(clock.advance(), 0);
    time.now = 5 * StepClock::NANOS_PER_SECOND + StepClock::NANOS_PER_SECOND / 60;
    EXPECT_EQ(clock.advance(), 1);
}

// Records what each step saw of the W key.
class WatchW : public StepListener
{
public:
    void step(const KeyLatch& keys) override
    {
        pressed.push_back(keys.isKeyJustPressed(Input::Keys::W));
        held.push_back(keys.isKeyPressed(Input::Keys::W));
    }
    std::vector<bool> pressed;
    std::vector<bool> held;
};

class GameStepFrames : public ::testing::Test
{
protected:
    // One displayed frame `nanos` after the previous one, with `down` going down during it.
    void frame(int64_t nanos, std::vector<int32_t> down = {})
    {
        time.now += nanos;
        input.downThisFrame = std::move(down);
        game.beginFrame(&input);
        game.runSteps(&input);
    }

    static constexpr int64_t SIXTIETH = StepClock::NANOS_PER_SECOND / 60 + 1;
    DrivenClock time;
    GameStep game{time.source()};
    FrameInput input;
    WatchW watch;

    void SetUp() override
    {
        game.setListener(&watch);
        frame(0);
    }
};

TEST_F(GameStepFrames, pressReleasedInAFrameWithoutStepCountsOnceInTheNextStep)
{
    frame(SIXTIETH / 3, {Input::Keys::W}); // no step: the press is latched, the key already up
    frame(SIXTIETH / 3);                   // no step
    frame(SIXTIETH / 2);                   // the step
    frame(SIXTIETH);                       // the following step
    EXPECT_EQ(watch.pressed, (std::vector<bool>{true, false}));
    EXPECT_EQ(watch.held, (std::vector<bool>{false, false}));
}

TEST_F(GameStepFrames, twoStepsInOneFrameSeeThePressOnce)
{
    input.held = {Input::Keys::W};
    frame(2 * SIXTIETH, {Input::Keys::W});
    EXPECT_EQ(watch.pressed, (std::vector<bool>{true, false}));
    // Held keys are read at each step.
    EXPECT_EQ(watch.held, (std::vector<bool>{true, true}));
}

TEST_F(GameStepFrames, stepsWithoutHookUseUpThePresses)
{
    game.setListener(nullptr);
    frame(SIXTIETH, {Input::Keys::W});
    game.setListener(&watch);
    frame(SIXTIETH);
    EXPECT_EQ(watch.pressed, (std::vector<bool>{false}));
}

TEST(KeyLatch, codesOutsideTheKeyRangeAnswerFalse)
{
    KeyLatch keys;
    keys.press(-1);
    keys.press(256);
    std::array<bool, KeyLatch::KEY_COUNT> held{};
    held.fill(true);
    keys.beginStep(held);
    for (const int32_t key : {-1, 256, 1000})
    {
        EXPECT_FALSE(keys.isKeyPressed(key)) << key;
        EXPECT_FALSE(keys.isKeyJustPressed(key)) << key;
    }
    EXPECT_TRUE(keys.isKeyPressed(255));
}

} // namespace
} // namespace skyloftball
