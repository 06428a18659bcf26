#pragma once

// Lets an actor react to gestures (tap, long press, fling, pan, pan stop, zoom and pinch) instead
// of raw touches. The touch events that reach the listener are fed to its own gesture detector in
// stage coordinates, so the detector's measurements (tap square, pan deltas, velocities) do not
// change when the actor moves under the finger; what the detector reports is converted back into
// the listener actor's coordinates before the hooks run: points as points, amounts (pan deltas,
// fling velocities) with the actor's translation cancelled, so that only its rotation and scale
// apply. Zoom distances are passed on in stage units.
//
// The listener follows one touch sequence at a time. It owns its detector (made once, so events
// allocate nothing) and refers to the actors of the current touch without owning them. The
// detector's long press is a task of the engine timer, so a listener can only be made while an
// application is installed. Main thread only: the conversions use class-wide scratch vectors.

#include "input/GestureDetector.hpp"
#include "math/Vector2.hpp"
#include "scene/EventListener.hpp"

#include <cstdint>

namespace zid
{

class Actor;
class InputEvent;

class ActorGestureListener : public EventListener
{
public:
    // The detector's answers, converted and passed on to the listener's hooks. Every callback but
    // longPress answers true; touchDown and pinchStop are left to the adapter base.
    class DetectorAdapter : public GestureAdapter
    {
    public:
        explicit DetectorAdapter(ActorGestureListener& owner_) noexcept : owner(owner_) {}

        bool tap(float stageX, float stageY, int32_t count, int32_t button) override;
        bool longPress(float stageX, float stageY) override;
        bool fling(float velocityX, float velocityY, int32_t button) override;
        bool pan(float stageX, float stageY, float deltaX, float deltaY) override;
        bool panStop(float stageX, float stageY, int32_t pointer, int32_t button) override;
        bool zoom(float initialDistance, float distance) override;
        bool pinch(const Vector2& stageInitialPointer1, const Vector2& stageInitialPointer2,
                   const Vector2& stagePointer1, const Vector2& stagePointer2) override;

    private:
        // An amount in stage units turned into the actor's axes: converted as a point, minus the
        // converted stage origin.
        void stageToLocalAmount(Actor& local, Vector2& amount) const;

        ActorGestureListener& owner;
        Vector2 initialPointer1;
        Vector2 initialPointer2;
        Vector2 pointer1;
        Vector2 pointer2;
    };

    // Half tap square 20, tap count interval 0.4 s, long press 1.1 s, no fling delay limit.
    ActorGestureListener();
    // The detector's settings: the tap square reaches halfTapSquareSize on each side of the
    // touch-down point; the durations are seconds.
    ActorGestureListener(float halfTapSquareSize, float tapCountInterval, float longPressDuration,
                         float maxFlingDelay);
    ~ActorGestureListener() override = default;
    ActorGestureListener(const ActorGestureListener&) = delete;
    ActorGestureListener& operator=(const ActorGestureListener&) = delete;

    // Touch-down, touch-up and drag events feed the detector and answer true; a touch-up that
    // cancels the touch focus resets the detector and answers false; every other event false.
    bool handle(Event& event) override;

    // Hooks, in the listener actor's coordinates; nothing here.
    virtual void touchDown(InputEvent& event, float x, float y, int32_t pointer, int32_t button);
    virtual void touchUp(InputEvent& event, float x, float y, int32_t pointer, int32_t button);
    virtual void tap(InputEvent& event, float x, float y, int32_t count, int32_t button);
    // True consumes the rest of the touch (no pan, tap or fling follows). False here.
    virtual bool longPress(Actor& actor, float x, float y);
    virtual void fling(InputEvent& event, float velocityX, float velocityY, int32_t button);
    virtual void pan(InputEvent& event, float x, float y, float deltaX, float deltaY);
    virtual void panStop(InputEvent& event, float x, float y, int32_t pointer, int32_t button);
    virtual void zoom(InputEvent& event, float initialDistance, float distance);
    virtual void pinch(InputEvent& event, const Vector2& initialPointer1, const Vector2& initialPointer2,
                       const Vector2& pointer1, const Vector2& pointer2);

    virtual GestureDetector& getGestureDetector() { return detector; }
    // The deepest actor hit by the current touch-down; none between touches.
    virtual Actor* getTouchDownTarget() const { return touchDownTarget; }

private:
    static Vector2& tmpCoords();
    static Vector2& tmpCoords2();

    DetectorAdapter adapter;
    GestureDetector detector;
    // The event being handled while the detector reports from a touch-up or a drag.
    InputEvent* event_ = nullptr;
    // The listener actor of the current touch.
    Actor* actor_ = nullptr;
    Actor* touchDownTarget = nullptr;
};

} // namespace zid
