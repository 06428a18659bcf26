/*
 * Builds ready-to-run actions by drawing an object from its class's pool through action<T>() and
 * then writing the caller's values into it. The factories keep no state of their own; what they
 * share is the set of global pools. Since an object may have been used before, the value-taking
 * factories set each parameter they deal in, including fixed ones such as a zero duration or a
 * null curve. Arguments are passed on unchecked.
 */
#include "scene/actions/Actions.hpp"

#include "graphics/Color.hpp"

namespace zid
{

SequenceAction* Actions::sequence()
{
    return action<SequenceAction>();
}

// The children are appended to whatever the pooled sequence holds, so it has to come out of the
// pool empty.
SequenceAction* Actions::sequence(Action* action1)
{
    SequenceAction* made = action<SequenceAction>();
    made->addAction(action1);
    return made;
}

SequenceAction* Actions::sequence(Action* action1, Action* action2)
{
    SequenceAction* made = action<SequenceAction>();
    made->addAction(action1);
    made->addAction(action2);
    return made;
}

// The order of the addAction calls is the running order, so swapping them changes the behaviour.
SequenceAction* Actions::sequence(Action* action1, Action* action2, Action* action3)
{
    SequenceAction* made = action<SequenceAction>();
    made->addAction(action1);
    made->addAction(action2);
    made->addAction(action3);
    return made;
}

// There is no curve parameter; the null written here keeps a reused action from running with an
// earlier caller's curve.
ColorAction* Actions::color(const Color& color, float duration)
{
    ColorAction* made = action<ColorAction>();
    made->setEndColor(color);
    made->setDuration(duration);
    made->setInterpolation(nullptr);
    return made;
}

AlphaAction* Actions::alpha(float a)
{
    AlphaAction* made = action<AlphaAction>();
    made->setAlpha(a);
    made->setDuration(0.0f);
    made->setInterpolation(nullptr);
    return made;
}

AlphaAction* Actions::fadeIn(float duration, const Interpolation* interpolation)
{
    AlphaAction* made = action<AlphaAction>();
    made->setAlpha(1.0f);
    made->setDuration(duration);
    made->setInterpolation(interpolation);
    return made;
}

// Only the end value is given: fadeOut(0.5f) yields end alpha 0, duration 0.5 and a null curve.
AlphaAction* Actions::fadeOut(float duration, const Interpolation* interpolation)
{
    AlphaAction* made = action<AlphaAction>();
    made->setAlpha(0.0f);
    made->setDuration(duration);
    made->setInterpolation(interpolation);
    return made;
}

MoveToAction* Actions::moveTo(float x, float y, float duration, const Interpolation* interpolation)
{
    MoveToAction* made = action<MoveToAction>();
    made->setPosition(x, y);
    made->setDuration(duration);
    made->setInterpolation(interpolation);
    return made;
}

// A null action_ is still written, which replaces any action set before.
DelayAction* Actions::delay(float duration, Action* action_)
{
    DelayAction* made = action<DelayAction>();
    made->setDuration(duration);
    made->setAction(action_);
    return made;
}

RemoveActorAction* Actions::removeActor()
{
    return action<RemoveActorAction>();
}

RemoveListenerAction* Actions::removeListener(EventListener* listener, bool capture)
{
    RemoveListenerAction* made = action<RemoveListenerAction>();
    made->setListener(listener);
    made->setCapture(capture);
    return made;
}

VisibleAction* Actions::visible(bool visible)
{
    VisibleAction* made = action<VisibleAction>();
    made->setVisible(visible);
    return made;
}

} // namespace zid
