// A level's clock at the display's rate: the game step runs the level frame 60 times a second
// whether the window draws at 60 or at 144 Hz.

#include "game/base/GameStep.hpp"
#include "game/rules/MatchModel.hpp"

#include <gtest/gtest.h>

namespace skyloftball
{
namespace
{

using namespace rules;

class LevelHook : public StepListener
{
public:
    void step(const KeyLatch&) override
    {
        model.onePlayerGame(input);
        input.pause = model.input().pause;
    }
    MatchModel model;
    StepInput input;
};

TEST(LevelStep, theClockLosesSixtyFramesASecondAtEveryDisplayRate)
{
    for (const int64_t hz : {60, 144, 75})
    {
        int64_t now = 0;
        GameStep game{[&now] { return now; }};
        LevelHook hook;
        hook.input.scene = 5;
        hook.model.seed(9);
        hook.model.setSinglePlayerGame(false);
        game.setListener(&hook);
        game.beginFrame(nullptr);
        game.runSteps(nullptr);
        const int start = hook.model.timerMilliSecs;
        for (int64_t frame = 1; frame <= 10 * hz; ++frame)
        {
            now = frame * StepClock::NANOS_PER_SECOND / hz;
            game.beginFrame(nullptr);
            game.runSteps(nullptr);
        }
        EXPECT_EQ(start - hook.model.timerMilliSecs, 600) << hz << " Hz";
    }
}

} // namespace
} // namespace skyloftball
