/*
 * Turns the input events given to handle() into hook calls on a subclass. Touches go to the
 * detector in stage coordinates, and the detector answers through DetectorAdapter, which converts
 * the values to the actor's axes and calls the matching hook. The touchDown and touchUp hooks
 * bypass that path: handle() calls them itself, after the detector has run, so a tap reported on
 * release arrives before touchUp. The recorded event and actor link the two halves, so they must
 * be set before the detector is fed. Two static vectors shared by all listeners carry the
 * conversions.
 */
#include "scene/utils/ActorGestureListener.hpp"

#include "scene/Actor.hpp"
#include "scene/InputEvent.hpp"
#include "scene/Stage.hpp"

namespace zid
{

ActorGestureListener::ActorGestureListener() : ActorGestureListener(20.0f, 0.4f, 1.1f, 2147483648.0f)
{
}

// The adapter is declared before the detector in the class, so it already exists when the detector
// is given a reference to it. One half size serves both axes, which makes the tap area a square.
ActorGestureListener::ActorGestureListener(float halfTapSquareSize, float tapCountInterval,
                                           float longPressDuration, float maxFlingDelay)
    : adapter(*this), detector(halfTapSquareSize, halfTapSquareSize, tapCountInterval, longPressDuration,
                               maxFlingDelay, adapter)
{
}

// Each use overwrites the one before, whichever listener made it, so a result needed past the next
// conversion has to be copied out first.
Vector2& ActorGestureListener::tmpCoords()
{
    static Vector2 coords;
    return coords;
}

// Kept apart from tmpCoords() because stageToLocalAmount() converts the stage origin while the
// caller's amount still sits in tmpCoords().
Vector2& ActorGestureListener::tmpCoords2()
{
    static Vector2 coords;
    return coords;
}

bool ActorGestureListener::handle(Event& e)
{
    auto* input = dynamic_cast<InputEvent*>(&e);
    if (input == nullptr || !input->getType().has_value())
    {
        return false;
    }
    InputEvent& ev = *input;
    switch (*ev.getType())
    {
    case InputEvent::Type::touchDown:
    {
        // The actor is recorded before the detector runs, since a long press reported later by the
        // timer needs it. The event is not recorded here.
        actor_ = ev.getListenerActor();
        touchDownTarget = ev.getTarget();
        detector.touchDown(ev.getStageX(), ev.getStageY(), ev.getPointer(), ev.getButton());
        if (actor_ != nullptr)
        {
            actor_->stageToLocalCoordinates(tmpCoords().set(ev.getStageX(), ev.getStageY()));
            touchDown(ev, tmpCoords().x, tmpCoords().y, ev.getPointer(), ev.getButton());
        }
        // The flag is read after the touchDown hook has run, so a change the hook makes to the
        // event still counts.
        if (ev.getTouchFocus() && ev.getStage() != nullptr)
        {
            ev.getStage()->addTouchFocus(this, ev.getListenerActor(), ev.getTarget(), ev.getPointer(),
                                         ev.getButton());
        }
        return true;
    }
    case InputEvent::Type::touchUp:
    {
        bool handled = false;
        if (ev.isTouchFocusCancel())
        {
            // A cancelled touch ends without the touchUp hook, and the event stays unrecorded, so
            // no hook that takes an event can run from here.
            detector.reset();
        }
        else
        {
            event_ = &ev;
            actor_ = ev.getListenerActor();
            detector.touchUp(ev.getStageX(), ev.getStageY(), ev.getPointer(), ev.getButton());
            // Tested again because hooks have run inside the detector call: one that leads to a
            // nested touch-up on this listener leaves actor_ null.
            if (actor_ != nullptr)
            {
                actor_->stageToLocalCoordinates(tmpCoords().set(ev.getStageX(), ev.getStageY()));
                touchUp(ev, tmpCoords().x, tmpCoords().y, ev.getPointer(), ev.getButton());
            }
            handled = true;
        }
        // Cleared on both paths and after the last hook, so hooks can still ask for the touch-down
        // target, while a long press reported after the touch finds no actor and is refused.
        event_ = nullptr;
        actor_ = nullptr;
        touchDownTarget = nullptr;
        return handled;
    }
    case InputEvent::Type::touchDragged:
        // Drags have no hook of their own; a subclass sees the movement as whatever gesture the
        // detector makes of it during this call.
        event_ = &ev;
        actor_ = ev.getListenerActor();
        detector.touchDragged(ev.getStageX(), ev.getStageY(), ev.getPointer());
        // The actor stays recorded for a long press of the touch in progress; the event goes back
        // to its pool after this call and is not kept.
        event_ = nullptr;
        return true;
    default:
        return false;
    }
}

void ActorGestureListener::touchDown(InputEvent&, float, float, int32_t, int32_t)
{
}

void ActorGestureListener::touchUp(InputEvent&, float, float, int32_t, int32_t)
{
}

void ActorGestureListener::tap(InputEvent&, float, float, int32_t, int32_t)
{
}

bool ActorGestureListener::longPress(Actor&, float, float)
{
    return false;
}

void ActorGestureListener::fling(InputEvent&, float, float, int32_t)
{
}

void ActorGestureListener::pan(InputEvent&, float, float, float, float)
{
}

void ActorGestureListener::panStop(InputEvent&, float, float, int32_t, int32_t)
{
}

void ActorGestureListener::zoom(InputEvent&, float, float)
{
}

void ActorGestureListener::pinch(InputEvent&, const Vector2&, const Vector2&, const Vector2&, const Vector2&)
{
}

// The detector reports only from within handle() (the event and the actor are then recorded)
// and, for the long press, from the timer while the actor of the touch is recorded. A report
// arriving without them (the detector driven directly) reaches no hook.

bool ActorGestureListener::DetectorAdapter::tap(float stageX, float stageY, int32_t count, int32_t button)
{
    if (owner.event_ == nullptr || owner.actor_ == nullptr)
    {
        return true;
    }
    Vector2& point = owner.actor_->stageToLocalCoordinates(tmpCoords().set(stageX, stageY));
    owner.tap(*owner.event_, point.x, point.y, count, button);
    return true;
}

bool ActorGestureListener::DetectorAdapter::longPress(float stageX, float stageY)
{
    // Only the actor is required, because the timer reports outside handle(), when no event is
    // recorded. This is also why the hook takes an actor instead of an event, and its answer goes
    // back to the detector.
    if (owner.actor_ == nullptr)
    {
        return false;
    }
    Vector2& point = owner.actor_->stageToLocalCoordinates(tmpCoords().set(stageX, stageY));
    return owner.longPress(*owner.actor_, point.x, point.y);
}

bool ActorGestureListener::DetectorAdapter::fling(float velocityX, float velocityY, int32_t button)
{
    if (owner.event_ == nullptr || owner.actor_ == nullptr)
    {
        return true;
    }
    // A velocity is a direction and size rather than a place, so converting it as a plain point
    // would add the actor's position to it.
    Vector2& velocity = tmpCoords().set(velocityX, velocityY);
    stageToLocalAmount(*owner.actor_, velocity);
    owner.fling(*owner.event_, velocity.x, velocity.y, button);
    return true;
}

bool ActorGestureListener::DetectorAdapter::pan(float stageX, float stageY, float deltaX, float deltaY)
{
    if (owner.event_ == nullptr || owner.actor_ == nullptr)
    {
        return true;
    }
    Vector2& delta = tmpCoords().set(deltaX, deltaY);
    stageToLocalAmount(*owner.actor_, delta);
    // Copied out because the next conversion reuses tmpCoords(), the vector that delta refers to;
    // without the copies the hook would get the point's coordinates as its deltas.
    const float localDeltaX = delta.x;
    const float localDeltaY = delta.y;
    Vector2& point = owner.actor_->stageToLocalCoordinates(tmpCoords().set(stageX, stageY));
    owner.pan(*owner.event_, point.x, point.y, localDeltaX, localDeltaY);
    return true;
}

bool ActorGestureListener::DetectorAdapter::panStop(float stageX, float stageY, int32_t pointer,
                                                    int32_t button)
{
    if (owner.event_ == nullptr || owner.actor_ == nullptr)
    {
        return true;
    }
    Vector2& point = owner.actor_->stageToLocalCoordinates(tmpCoords().set(stageX, stageY));
    owner.panStop(*owner.event_, point.x, point.y, pointer, button);
    return true;
}

bool ActorGestureListener::DetectorAdapter::zoom(float initialDistance, float distance)
{
    // Distances are passed on unconverted, so no actor is needed here.
    if (owner.event_ == nullptr)
    {
        return true;
    }
    owner.zoom(*owner.event_, initialDistance, distance);
    return true;
}

bool ActorGestureListener::DetectorAdapter::pinch(const Vector2& stageInitialPointer1,
                                                  const Vector2& stageInitialPointer2,
                                                  const Vector2& stagePointer1, const Vector2& stagePointer2)
{
    if (owner.event_ == nullptr || owner.actor_ == nullptr)
    {
        return true;
    }
    // Four points must be valid at once, more than the shared vectors can hold, so the adapter
    // keeps its own. Copying also leaves the detector's const points unchanged by the in-place
    // conversion. The next pinch overwrites these vectors, so a hook that wants to keep a point
    // must copy it.
    owner.actor_->stageToLocalCoordinates(initialPointer1.set(stageInitialPointer1));
    owner.actor_->stageToLocalCoordinates(initialPointer2.set(stageInitialPointer2));
    owner.actor_->stageToLocalCoordinates(pointer1.set(stagePointer1));
    owner.actor_->stageToLocalCoordinates(pointer2.set(stagePointer2));
    owner.pinch(*owner.event_, initialPointer1, initialPointer2, pointer1, pointer2);
    return true;
}

void ActorGestureListener::DetectorAdapter::stageToLocalAmount(Actor& local, Vector2& amount) const
{
    // For an unrotated, parentless actor at (100, 50) with scale 2 and its origin at zero, the
    // amount (10, 0) converts to (-45, -25) and the stage origin to (-50, -25); the difference (5,
    // 0) is the amount in the actor's units. The amount passed in must not be tmpCoords2() itself,
    // which is overwritten before the subtraction.
    local.stageToLocalCoordinates(amount);
    amount.sub(local.stageToLocalCoordinates(tmpCoords2().set(0.0f, 0.0f)));
}

} // namespace zid
