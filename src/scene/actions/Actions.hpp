#pragma once

// Factory operations for actions. Each takes an action from the global pool of its exact class
// (Pools), records that pool in it and fills it in, so that an action finished and detached goes
// back to its pool: once the pools are warm, making and running actions allocates nothing.
//
// Ownership: the caller owns the returned action until it hands it to an actor (Actor::addAction)
// or to a composite action; children handed to a composite belong to it. Main thread only.

#include "scene/actions/AlphaAction.hpp"
#include "scene/actions/ColorAction.hpp"
#include "scene/actions/DelayAction.hpp"
#include "scene/actions/MoveToAction.hpp"
#include "scene/actions/RemoveActorAction.hpp"
#include "scene/actions/RemoveListenerAction.hpp"
#include "scene/actions/SequenceAction.hpp"
#include "scene/actions/VisibleAction.hpp"
#include "utils/Pools.hpp"

#include <type_traits>

namespace zid
{

class Color;
class EventListener;
class Interpolation;

class Actions
{
public:
    Actions() = delete;

    // An action of exactly class T from its global pool, with that pool recorded.
    template <typename T> static T* action()
    {
        static_assert(std::is_base_of_v<Action, T>, "Actions::action makes actions only");
        Pool<T>& pool = Pools::get<T>();
        T* made = pool.obtain();
        made->setPool(&pool);
        return made;
    }

    // Pooled sequences of the given children, in order.
    static SequenceAction* sequence();
    static SequenceAction* sequence(Action* action1);
    static SequenceAction* sequence(Action* action1, Action* action2);
    static SequenceAction* sequence(Action* action1, Action* action2, Action* action3);

    // Changes the target's colour to `color` over `duration` seconds, linearly.
    static ColorAction* color(const Color& color, float duration);
    // Sets the target's alpha on the first step (duration 0, linear).
    static AlphaAction* alpha(float a);
    // Alpha to 1 (fadeIn) or 0 (fadeOut) over `duration` seconds along the curve (none: linear).
    static AlphaAction* fadeIn(float duration, const Interpolation* interpolation = nullptr);
    static AlphaAction* fadeOut(float duration, const Interpolation* interpolation = nullptr);
    // Moves the target's bottom-left corner to (x, y) over `duration` seconds along the curve.
    static MoveToAction* moveTo(float x, float y, float duration,
                                const Interpolation* interpolation = nullptr);
    // Waits `duration` seconds, then runs `action` (may be none).
    static DelayAction* delay(float duration, Action* action);
    static RemoveActorAction* removeActor();
    static RemoveListenerAction* removeListener(EventListener* listener, bool capture);
    static VisibleAction* visible(bool visible);
};

} // namespace zid
