// The match rules stepped by the game's 60 Hz step: the latch's keys become the step's input
// record, so a key pressed once throws once however many steps a frame runs.

#include "Input.hpp"
#include "game/base/GameStep.hpp"
#include "game/rules/MatchModel.hpp"

#include <gtest/gtest.h>

namespace skyloftball
{
namespace
{

using namespace rules;
using Keys = zid::Input::Keys;

class RulesHook : public StepListener
{
public:
    void step(const KeyLatch& keys) override
    {
        input.held = keySetOf([&keys](int32_t code) { return keys.isKeyPressed(code); });
        input.pressed = keySetOf([&keys](int32_t code) { return keys.isKeyJustPressed(code); });
        model.step(input);
        tosses += static_cast<int>(model.sounds().size());
        ++steps;
    }
    MatchModel model;
    StepInput input;
    int tosses = 0;
    int steps = 0;
};

TEST(MatchStep, latchedPressThrowsOnceInAFrameOfTwoSteps)
{
    int64_t now = 0;
    GameStep game{[&now] { return now; }};
    RulesHook hook;
    MatchModel& m = hook.model;
    hook.input.scene = 15;
    const MemberId holder = m.addMember(300, 200);
    const MemberId other = m.addMember(500, 400);
    const MemberId frisbee = m.addMember(300, 200);
    m.team1 = {holder};
    m.team2 = {other};
    m.player = holder;
    m.player2 = other;
    m.frisbeePossesed = frisbee;
    m.playerWithFrisbee = holder;
    m.numMembers = m.resetPositions = 2;
    m.line1 = 103;
    m.line2 = 537;
    game.setListener(&hook);
    game.beginFrame(nullptr);
    game.runSteps(nullptr);

    game.getKeys().press(Keys::W);
    now += 2 * (StepClock::NANOS_PER_SECOND / 60 + 1);
    game.beginFrame(nullptr);
    game.runSteps(nullptr);
    EXPECT_EQ(hook.steps, 2);
    EXPECT_EQ(hook.tosses, 1);
    EXPECT_EQ(m.direction, Direction::Forward);
    EXPECT_EQ(m.lastPlayer, holder);
    // Two steps of flight at 3 a step from 25 in front.
    EXPECT_FLOAT_EQ(m.member(frisbee).x, 300 + 25 + 3 + 3);
}

} // namespace
} // namespace skyloftball
