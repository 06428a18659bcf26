// Actions stepped one frame at a time through Actor::act (or directly where the composite rules are
// the point): temporal progress and curves, reverse, delays, sequences and parallel groups, the
// one-shot actions, pooling and reuse, text forms and errors passing through.

#include "scene/actions/Actions.hpp"

#include "graphics/Color.hpp"
#include "math/Interpolation.hpp"
#include "scene/Actor.hpp"
#include "scene/EventListener.hpp"
#include "scene/Group.hpp"
#include "scene/actions/FloatAction.hpp"
#include "scene/actions/ParallelAction.hpp"
#include "utils/Errors.hpp"
#include "utils/Pools.hpp"

#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace zid
{
namespace
{

// Not pooled: records the deltas it is stepped with and answers `finished`.
class RecordingAction : public Action
{
public:
    bool act(float delta) override
    {
        deltas.push_back(delta);
        return finished;
    }
    std::vector<float> deltas;
    bool finished = false;
};

// Not pooled: counts its updates.
class CountingFloatAction : public FloatAction
{
public:
    explicit CountingFloatAction(float seconds) : FloatAction(0.0f, 1.0f, seconds) {}
    int32_t updates = 0;

protected:
    void update(float percent) override
    {
        ++updates;
        FloatAction::update(percent);
    }
};

class ThrowingAction : public Action
{
public:
    bool act(float) override { throw std::runtime_error("boom"); }
};

// Detaches every action of its actor from inside its own step.
class ClearingAction : public Action
{
public:
    bool act(float) override
    {
        getActor()->clearActions();
        return true;
    }
};

class NoopListener : public EventListener
{
public:
    bool handle(Event&) override { return false; }
};

// Steps the actor until its actions are gone; the number of steps taken.
int32_t runToEnd(Actor& actor, float delta, int32_t limit = 1000)
{
    int32_t steps = 0;
    while (actor.hasActions() && steps < limit)
    {
        actor.act(delta);
        ++steps;
    }
    return steps;
}

TEST(Actions, alphaThenFadeInRunsOneChildPerFrame)
{
    Actor actor;
    actor.addAction(Actions::sequence(Actions::alpha(0.0f), Actions::fadeIn(0.4f, &Interpolation::fade)));
    actor.act(0.1f);
    EXPECT_EQ(actor.getColor().a, 0.0f);
    EXPECT_TRUE(actor.hasActions());
    for (float progress : {0.25f, 0.5f, 0.75f})
    {
        actor.act(0.1f);
        EXPECT_NEAR(actor.getColor().a, Interpolation::fade.apply(progress), 1e-5f) << progress;
        EXPECT_TRUE(actor.hasActions());
    }
    actor.act(0.1f);
    EXPECT_EQ(actor.getColor().a, 1.0f);
    EXPECT_FALSE(actor.hasActions());
}

TEST(Actions, fadeOverFourHundredMillisecondsAtSixtyHertzTakesTwentyFourFrames)
{
    Actor actor;
    actor.addAction(Actions::fadeIn(0.4f, &Interpolation::fade));
    actor.getColor().a = 0.0f;
    EXPECT_EQ(runToEnd(actor, 1.0f / 60.0f), 24);
    EXPECT_EQ(actor.getColor().a, 1.0f);
}

TEST(Actions, temporalProgressIsLinearWithoutACurve)
{
    Actor actor;
    actor.getColor().a = 0.2f;
    actor.addAction(Actions::fadeOut(1.0f));
    actor.act(0.25f);
    EXPECT_NEAR(actor.getColor().a, 0.15f, 1e-6f);
    actor.act(0.5f);
    EXPECT_NEAR(actor.getColor().a, 0.05f, 1e-6f);
    actor.act(0.25f);
    EXPECT_EQ(actor.getColor().a, 0.0f);
    EXPECT_FALSE(actor.hasActions());
}

// Reverse runs from the end alpha back to the start alpha.
TEST(Actions, reverseFadeOutRunsBackToTheStart)
{
    Actor actor;
    actor.getColor().a = 0.6f;
    AlphaAction* fade = Actions::fadeOut(1.0f);
    fade->setReverse(true);
    actor.addAction(fade);
    actor.act(0.25f);
    EXPECT_NEAR(actor.getColor().a, 0.15f, 1e-6f);
    actor.act(0.5f);
    EXPECT_NEAR(actor.getColor().a, 0.45f, 1e-6f);
    actor.act(0.25f);
    EXPECT_EQ(actor.getColor().a, 0.6f);
}

TEST(Actions, zeroDurationCompletesOnTheFirstStep)
{
    Actor actor;
    actor.addAction(Actions::alpha(0.3f));
    actor.act(0.0f);
    EXPECT_EQ(actor.getColor().a, 0.3f);
    EXPECT_FALSE(actor.hasActions());
}

TEST(Actions, colorChangesEveryComponentAndClamps)
{
    Actor actor;
    actor.addAction(Actions::color(Color(1.0f, 0.0f, 0.0f, 0.5f), 1.0f));
    actor.act(0.5f);
    EXPECT_EQ(actor.getColor(), Color(1.0f, 0.5f, 0.5f, 0.75f));
    actor.act(0.5f);
    EXPECT_EQ(actor.getColor(), Color(1.0f, 0.0f, 0.0f, 0.5f));

    // An end colour outside 0..1 (written into its components directly) is clamped.
    ColorAction over;
    Color end(0.0f, 0.0f, 0.0f, 1.0f);
    end.r = 3.0f;
    over.setEndColor(end);
    over.setDuration(1.0f);
    Color target(0.0f, 0.0f, 0.0f, 1.0f);
    over.setColor(&target);
    over.act(1.0f);
    EXPECT_EQ(target.r, 1.0f);
}

TEST(Actions, moveToPlacesTheAlignedPoint)
{
    Actor actor;
    actor.setBounds(10.0f, 20.0f, 10.0f, 4.0f);
    actor.addAction(Actions::moveTo(110.0f, 60.0f, 1.0f));
    actor.act(0.5f);
    EXPECT_EQ(actor.getX(), 60.0f);
    EXPECT_EQ(actor.getY(), 40.0f);
    actor.act(0.5f);
    EXPECT_EQ(actor.getX(), 110.0f);
    EXPECT_EQ(actor.getY(), 60.0f);

    MoveToAction* centred = Actions::moveTo(0.0f, 0.0f, 1.0f);
    centred->setAlignment(1);
    actor.addAction(centred);
    actor.act(1.0f);
    // The centre is now at the origin.
    EXPECT_EQ(actor.getX(), -5.0f);
    EXPECT_EQ(actor.getY(), -2.0f);
}

TEST(Actions, floatActionAnimatesItsValue)
{
    FloatAction f(2.0f, 4.0f, 1.0f, &Interpolation::linear);
    f.act(0.25f);
    EXPECT_EQ(f.getValue(), 2.5f);
    f.finish();
    EXPECT_TRUE(f.act(0.0f));
    EXPECT_EQ(f.getValue(), 4.0f);
    const FloatAction plain;
    EXPECT_EQ(plain.getStart(), 0.0f);
    EXPECT_EQ(plain.getEnd(), 1.0f);
}

// The overshoot of the step in which the delay runs out reaches the wrapped action; later steps
// pass their delta on unchanged.
TEST(Actions, delayPassesTheOvershootOn)
{
    Actor actor;
    RecordingAction inner;
    actor.addAction(Actions::delay(1.0f, &inner));
    actor.act(0.6f);
    EXPECT_TRUE(inner.deltas.empty());
    actor.act(0.6f);
    actor.act(0.3f);
    ASSERT_EQ(inner.deltas.size(), 2u);
    EXPECT_NEAR(inner.deltas[0], 0.2f, 1e-6f);
    EXPECT_EQ(inner.deltas[1], 0.3f);
    EXPECT_EQ(inner.getActor(), &actor);
    inner.finished = true;
    actor.act(0.1f);
    EXPECT_FALSE(actor.hasActions());
    // Detaching the delay detached the wrapped action too.
    EXPECT_EQ(inner.getActor(), nullptr);
}

TEST(Actions, delayWithoutAnActionFinishesWhenItRunsOut)
{
    Actor actor;
    actor.addAction(Actions::delay(0.5f, nullptr));
    actor.act(0.4f);
    EXPECT_TRUE(actor.hasActions());
    actor.act(0.1f);
    EXPECT_FALSE(actor.hasActions());
}

TEST(Actions, emptyCompositesFinishOnTheirFirstStep)
{
    Actor actor;
    actor.addAction(Actions::sequence());
    actor.addAction(Actions::action<ParallelAction>());
    actor.act(0.1f);
    EXPECT_FALSE(actor.hasActions());
}

// Finished children stay and answer true at once; the group finishes with its longest child.
TEST(Actions, parallelGroupRunsUntilItsLongestChildFinishes)
{
    Actor actor;
    ParallelAction group;
    CountingFloatAction shortOne(1.0f);
    CountingFloatAction longOne(2.0f);
    group.addAction(&shortOne);
    group.addAction(&longOne);
    group.setActor(&actor);
    EXPECT_EQ(shortOne.getActor(), &actor);
    EXPECT_FALSE(group.act(0.5f));
    EXPECT_FALSE(group.act(0.5f));
    EXPECT_TRUE(shortOne.isComplete());
    const int32_t updatesAtOneSecond = shortOne.updates;
    EXPECT_FALSE(group.act(0.5f));
    EXPECT_EQ(shortOne.updates, updatesAtOneSecond);
    EXPECT_EQ(shortOne.getValue(), 1.0f);
    EXPECT_TRUE(group.act(0.5f));
    EXPECT_EQ(longOne.getValue(), 1.0f);
    EXPECT_TRUE(group.act(0.5f));
    group.setActor(nullptr);
    EXPECT_EQ(shortOne.getActor(), nullptr);
}

// A child added while the group is attached is attached at once; one-shot children repeat their
// effect in every step of the group.
TEST(Actions, parallelOneShotChildrenRepeatTheirEffect)
{
    Actor actor;
    ParallelAction* group = Actions::action<ParallelAction>();
    actor.addAction(group);
    group->addAction(Actions::visible(false));
    CountingFloatAction longOne(1.0f);
    group->addAction(&longOne);
    EXPECT_EQ(longOne.getActor(), &actor);
    actor.act(0.25f);
    EXPECT_FALSE(actor.isVisible());
    actor.setVisible(true);
    actor.act(0.25f);
    EXPECT_FALSE(actor.isVisible());
    actor.clearActions();
    EXPECT_EQ(longOne.getActor(), nullptr);
}

TEST(Actions, sequenceStartsTheNextChildInTheFollowingFrame)
{
    Actor actor;
    RecordingAction first;
    first.finished = true;
    RecordingAction second;
    actor.addAction(Actions::sequence(&first, &second));
    actor.act(0.5f);
    EXPECT_EQ(first.deltas.size(), 1u);
    EXPECT_TRUE(second.deltas.empty());
    actor.act(0.25f);
    ASSERT_EQ(second.deltas.size(), 1u);
    EXPECT_EQ(second.deltas[0], 0.25f);
    EXPECT_EQ(first.deltas.size(), 1u);
    second.finished = true;
    actor.act(0.25f);
    EXPECT_FALSE(actor.hasActions());
}

TEST(Actions, sequenceRestartRunsFromTheFirstChild)
{
    SequenceAction sequence;
    RecordingAction first;
    first.finished = true;
    RecordingAction second;
    second.finished = true;
    sequence.addAction(&first);
    sequence.addAction(&second);
    EXPECT_FALSE(sequence.act(0.1f));
    EXPECT_TRUE(sequence.act(0.1f));
    EXPECT_TRUE(sequence.act(0.1f));
    EXPECT_EQ(first.deltas.size(), 1u);
    sequence.restart();
    EXPECT_FALSE(sequence.act(0.1f));
    EXPECT_EQ(first.deltas.size(), 2u);
}

TEST(Actions, removeActorRemovesOnceUntilRestarted)
{
    Group group;
    Actor actor;
    group.addActor(&actor);
    RemoveActorAction remove;
    remove.setTarget(&actor);
    EXPECT_TRUE(remove.act(0.0f));
    EXPECT_FALSE(actor.hasParent());
    group.addActor(&actor);
    EXPECT_TRUE(remove.act(0.0f));
    EXPECT_TRUE(actor.hasParent());
    remove.restart();
    EXPECT_TRUE(remove.act(0.0f));
    EXPECT_FALSE(actor.hasParent());
}

TEST(Actions, removeListenerTakesTheCaptureOrTheOrdinaryList)
{
    Actor actor;
    NoopListener listener;
    actor.addListener(&listener);
    actor.addCaptureListener(&listener);
    actor.addAction(Actions::removeListener(&listener, true));
    actor.act(0.0f);
    EXPECT_FALSE(actor.getCaptureListeners().contains(&listener, true));
    EXPECT_TRUE(actor.getListeners().contains(&listener, true));
    actor.addAction(Actions::removeListener(&listener, false));
    actor.act(0.0f);
    EXPECT_FALSE(actor.getListeners().contains(&listener, true));
    EXPECT_FALSE(actor.hasActions());
}

TEST(Actions, visibleSetsTheTargetsVisibility)
{
    Actor actor;
    Actor other;
    VisibleAction* hide = Actions::visible(false);
    hide->setTarget(&other);
    actor.addAction(hide);
    actor.act(0.0f);
    EXPECT_TRUE(actor.isVisible());
    EXPECT_FALSE(other.isVisible());
    EXPECT_FALSE(actor.hasActions());
}

// A finished pooled action goes back to its pool reset, and the next factory call of its class
// gets it back with every field at its reset value (the duration is set again by the factory).
TEST(Actions, finishedActionsReturnToTheirPoolReset)
{
    Pool<AlphaAction>& pool = Pools::get<AlphaAction>();
    Actor actor;
    Color other(0.0f, 0.0f, 0.0f, 1.0f);
    AlphaAction* fade = Actions::fadeIn(0.4f, &Interpolation::fade);
    EXPECT_EQ(fade->getPool(), &pool);
    fade->setReverse(true);
    fade->setColor(&other);
    actor.addAction(fade);
    const int32_t freeBefore = pool.getFree();
    runToEnd(actor, 0.1f);
    EXPECT_EQ(pool.getFree(), freeBefore + 1);

    // The duration survives the reset; every factory sets it again.
    AlphaAction* again = Actions::action<AlphaAction>();
    EXPECT_EQ(again, fade);
    EXPECT_EQ(again->getDuration(), 0.4f);
    EXPECT_EQ(again->getActor(), nullptr);
    EXPECT_EQ(again->getTarget(), nullptr);
    EXPECT_EQ(again->getPool(), &pool);
    EXPECT_FALSE(again->isReverse());
    EXPECT_EQ(again->getInterpolation(), nullptr);
    EXPECT_EQ(again->getColor(), nullptr);
    EXPECT_EQ(again->getTime(), 0.0f);
    EXPECT_FALSE(again->isComplete());
    again->setActor(nullptr);
    EXPECT_EQ(pool.getFree(), freeBefore + 1);
}

// Detaching a composite frees its pooled children first, then itself.
TEST(Actions, detachingASequenceFreesItsChildren)
{
    Pool<SequenceAction>& sequences = Pools::get<SequenceAction>();
    Pool<VisibleAction>& visibles = Pools::get<VisibleAction>();
    Actor actor;
    actor.addAction(Actions::sequence(Actions::visible(true), Actions::visible(false)));
    const int32_t sequencesFree = sequences.getFree();
    const int32_t visiblesFree = visibles.getFree();
    actor.clearActions();
    EXPECT_EQ(sequences.getFree(), sequencesFree + 1);
    EXPECT_EQ(visibles.getFree(), visiblesFree + 2);
}

// A sequence that is never attached still hands its children back when it is freed.
TEST(Actions, freeingAnUnattachedSequenceReturnsItsChildren)
{
    Pool<DelayAction>& delays = Pools::get<DelayAction>();
    Pool<RemoveActorAction>& removes = Pools::get<RemoveActorAction>();
    SequenceAction* sequence = Actions::sequence(Actions::delay(1.0f, Actions::removeActor()));
    const int32_t delaysFree = delays.getFree();
    const int32_t removesFree = removes.getFree();
    Pools::free(sequence);
    EXPECT_EQ(delays.getFree(), delaysFree + 1);
    EXPECT_EQ(removes.getFree(), removesFree + 1);
}

// An action whose step detaches the running sequence: the sequence answers true and goes back
// to its pool only once its step is over.
TEST(Actions, sequenceDetachedByItsOwnChildIsFreedAfterTheStep)
{
    Pool<SequenceAction>& sequences = Pools::get<SequenceAction>();
    Actor actor;
    ClearingAction clearing;
    RecordingAction after;
    actor.addAction(Actions::sequence(&clearing, &after));
    const int32_t sequencesFree = sequences.getFree();
    actor.act(0.1f);
    EXPECT_FALSE(actor.hasActions());
    EXPECT_TRUE(after.deltas.empty());
    EXPECT_EQ(sequences.getFree(), sequencesFree + 1);
}

TEST(Actions, parallelDetachedByItsOwnChildStopsStepping)
{
    Pool<ParallelAction>& parallels = Pools::get<ParallelAction>();
    Actor actor;
    ClearingAction clearing;
    RecordingAction after;
    ParallelAction* group = Actions::action<ParallelAction>();
    group->addAction(&clearing);
    group->addAction(&after);
    actor.addAction(group);
    const int32_t parallelsFree = parallels.getFree();
    actor.act(0.1f);
    EXPECT_FALSE(actor.hasActions());
    EXPECT_TRUE(after.deltas.empty());
    EXPECT_EQ(parallels.getFree(), parallelsFree + 1);
}

// An error passes through the composite, delegate and temporal steps unchanged, each of which
// puts its pool back first; the actor wraps it with its own text.
TEST(Actions, errorsPassThroughWithThePoolPutBack)
{
    Actor actor;
    actor.setName(u"hero");
    ThrowingAction throwing;
    SequenceAction* sequence = Actions::sequence(Actions::delay(0.0f, &throwing));
    DelayAction* delay = static_cast<DelayAction*>(sequence->getActions().get(0));
    actor.addAction(sequence);
    try
    {
        sequence->act(0.1f);
        FAIL() << "no error";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ(e.what(), "boom");
    }
    EXPECT_EQ(sequence->getPool(), &Pools::get<SequenceAction>());
    EXPECT_EQ(delay->getPool(), &Pools::get<DelayAction>());

    try
    {
        actor.act(0.1f);
        FAIL() << "no error";
    }
    catch (const Error& e)
    {
        EXPECT_STREQ(e.what(), "Actor: hero");
        EXPECT_NE(e.cause(), nullptr);
    }
    actor.clearActions();
}

// A dialog's fade-out: alpha to 0 over 0.4 s, then its touch blocker listener and the dialog
// itself go; every action is back in its pool afterwards.
TEST(Actions, dialogFadeOutRemovesTheListenerAndTheActor)
{
    Group root;
    Actor dialog;
    NoopListener blocker;
    root.addActor(&dialog);
    dialog.addCaptureListener(&blocker);
    dialog.addAction(Actions::sequence(Actions::fadeOut(0.4f, &Interpolation::fade),
                                       Actions::removeListener(&blocker, true), Actions::removeActor()));
    const int32_t alphasFree = Pools::get<AlphaAction>().getFree();
    const int32_t sequencesFree = Pools::get<SequenceAction>().getFree();
    EXPECT_EQ(runToEnd(dialog, 0.1f), 6);
    EXPECT_EQ(dialog.getColor().a, 0.0f);
    EXPECT_FALSE(dialog.getCaptureListeners().contains(&blocker, true));
    EXPECT_FALSE(dialog.hasParent());
    EXPECT_FALSE(root.hasChildren());
    EXPECT_EQ(Pools::get<AlphaAction>().getFree(), alphasFree + 1);
    EXPECT_EQ(Pools::get<SequenceAction>().getFree(), sequencesFree + 1);
}

struct TextCase
{
    const char* name;
    Action* (*make)(EventListener*);
    const char16_t* text;
};

class ActionText : public ::testing::TestWithParam<TextCase>
{
};

TEST_P(ActionText, namesTheClassesWithoutTheirSuffix)
{
    NoopListener listener;
    Action* action = GetParam().make(&listener);
    EXPECT_EQ(action->toString(), GetParam().text);
    action->setActor(nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Actions, ActionText,
    ::testing::Values(
        TextCase{"dialogFadeOut",
                 [](EventListener* l) -> Action*
                 {
                     return Actions::sequence(Actions::fadeOut(0.4f, &Interpolation::fade),
                                              Actions::removeListener(l, true), Actions::removeActor());
                 },
                 u"Sequence(Alpha, RemoveListener, RemoveActor)"},
        TextCase{"delayedVisibility",
                 [](EventListener*) -> Action* { return Actions::delay(1.0f, Actions::visible(true)); },
                 u"Delay(Visible)"},
        TextCase{"bareDelay", [](EventListener*) -> Action* { return Actions::delay(1.0f, nullptr); },
                 u"Delay"},
        TextCase{"emptyParallel", [](EventListener*) -> Action* { return Actions::action<ParallelAction>(); },
                 u"Parallel()"},
        TextCase{"moveAndColor",
                 [](EventListener*) -> Action*
                 {
                     return Actions::sequence(Actions::moveTo(1.0f, 1.0f, 1.0f),
                                              Actions::color(Color(1.0f, 1.0f, 1.0f, 1.0f), 1.0f));
                 },
                 u"Sequence(MoveTo, Color)"}),
    [](const ::testing::TestParamInfo<TextCase>& param) { return std::string(param.param.name); });

} // namespace
} // namespace zid
