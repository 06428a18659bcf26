#pragma once

// Turns pointer events (down, dragged, up, with pointer index and button) into gestures: taps
// with a tap count, long presses, pans with a pan stop, flings with a velocity and, with two
// pointers, zoom and pinch, reported to a GestureListener.
//
// Coordinates are the caller's (any units, any y direction). Times are nanoseconds: event times
// are the input's current event time (Zid::input->getCurrentEventTime; 0 without an input), tap
// times the monotonic clock (nanoTime). Pointers above 1 are ignored. The long press is a task on
// the engine timer, which runs it on the main thread, so a detector can only be made while an
// application is installed in Zid::app.
//
// Ownership: the listener is not owned and must outlive the detector; the tracker, the four
// vectors and the long-press task are the detector's, made once, so events allocate nothing.
// Threads: main thread only (the input events and the long-press task both arrive there); no
// locks.

#include "InputAdapter.hpp"
#include "math/Vector2.hpp"
#include "utils/Timer.hpp"

#include <array>
#include <cstdint>

namespace zid
{

class GestureDetector : public InputAdapter
{
public:
    // Receives the gestures. Each operation returns whether it handled the gesture, except
    // pinchStop.
    class GestureListener
    {
    public:
        virtual ~GestureListener() = default;

        virtual bool touchDown(float x, float y, int32_t pointer, int32_t button) = 0;
        // `count`: taps in a row within the tap count interval and the tap rectangle.
        virtual bool tap(float x, float y, int32_t count, int32_t button) = 0;
        virtual bool longPress(float x, float y) = 0;
        // Velocity in coordinate units per second.
        virtual bool fling(float velocityX, float velocityY, int32_t button) = 0;
        virtual bool pan(float x, float y, float deltaX, float deltaY) = 0;
        virtual bool panStop(float x, float y, int32_t pointer, int32_t button) = 0;
        virtual bool zoom(float initialDistance, float distance) = 0;
        virtual bool pinch(const Vector2& initialPointer1, const Vector2& initialPointer2,
                           const Vector2& pointer1, const Vector2& pointer2) = 0;
        virtual void pinchStop() = 0;
    };

    // The movement of one pointer: a ring of the last 10 movements and time gaps, averaged into
    // a velocity. Time arithmetic wraps, so no event times can overflow it.
    class VelocityTracker
    {
    public:
        // Position (x, y) at `time` (ns); forgets every sample.
        void start(float x, float y, int64_t time) noexcept;
        // One movement to (x, y) at `time` (ns).
        void update(float x, float y, int64_t time) noexcept;
        // Units per second over the last (up to) 10 movements; 0 when their mean gap is 0.
        float getVelocityX() const noexcept;
        float getVelocityY() const noexcept;

        int32_t sampleSize = 10;
        float lastX = 0.0f;
        float lastY = 0.0f;
        float deltaX = 0.0f;
        float deltaY = 0.0f;
        int64_t lastTime = 0;
        // Samples since the last start. Never negative: past the int range it steps back to a
        // count above the ring size that names the same slot.
        int32_t numSamples = 0;
        std::array<float, 10> meanX{};
        std::array<float, 10> meanY{};
        std::array<int64_t, 10> meanTime{};

    private:
        float velocity(const std::array<float, 10>& movements) const noexcept;
    };

    // `halfTapRectangleWidth`, `halfTapRectangleHeight`: half the size of the tap rectangle;
    // `tapCountInterval`: the longest gap between taps that still counts them (s);
    // `longPressDuration`: delay of the long press (s); `maxFlingDelay`: the longest press that
    // still flings (s). Seconds become nanoseconds as truncations of the single-precision
    // product (saturating). Throws StateError "Zid.app not available." when no
    // application is installed.
    GestureDetector(float halfTapRectangleWidth, float halfTapRectangleHeight, float tapCountInterval,
                    float longPressDuration, float maxFlingDelay, GestureListener& listener);
    ~GestureDetector() override = default;
    GestureDetector(const GestureDetector&) = delete;
    GestureDetector& operator=(const GestureDetector&) = delete;

    // The integer events of an input processor, as floats.
    bool touchDown(int32_t x, int32_t y, int32_t pointer, int32_t button) override;
    bool touchDragged(int32_t x, int32_t y, int32_t pointer) override;
    bool touchUp(int32_t x, int32_t y, int32_t pointer, int32_t button) override;

    bool touchDown(float x, float y, int32_t pointer, int32_t button);
    bool touchDragged(float x, float y, int32_t pointer);
    bool touchUp(float x, float y, int32_t pointer, int32_t button);

    // Back to idle without reporting anything: long press cancelled, no press, not panning.
    void reset();
    // Cancels the long press and silences the rest of the current press.
    void cancel();
    bool isPanning() const noexcept { return panning; }
    // Half width and half height of the tap rectangle both = `halfTapSquareSize`.
    void setTapSquareSize(float halfTapSquareSize) noexcept;

    // Reports the long press at pointer 0's position unless one was reported already.
    class LongPressTask : public Timer::Task
    {
    public:
        explicit LongPressTask(GestureDetector& detector_) : detector(detector_) {}
        void run() override;

    private:
        GestureDetector& detector;
    };

    GestureListener& listener;
    // Half the tap rectangle: a point is inside when it is strictly closer than these to the
    // centre on each axis.
    float tapRectangleWidth;
    float tapRectangleHeight;
    int64_t tapCountInterval;
    float longPressSeconds;
    int64_t maxFlingDelay;
    bool inTapRectangle = false;
    int32_t tapCount = 0;
    int64_t lastTapTime = 0;
    float lastTapX = 0.0f;
    float lastTapY = 0.0f;
    int32_t lastTapButton = 0;
    int32_t lastTapPointer = 0;
    // A long press was reported for the current press, or the press was cancelled.
    bool longPressFired = false;
    bool pinching = false;
    bool panning = false;
    VelocityTracker tracker;
    float tapRectangleCenterX = 0.0f;
    float tapRectangleCenterY = 0.0f;
    // Event time of the current press; 0 when there is none.
    int64_t touchDownTime = 0;
    Vector2 pointer1;
    Vector2 pointer2;
    Vector2 initialPointer1;
    Vector2 initialPointer2;
    LongPressTask longPressTask;

protected:
    // The monotonic clock in nanoseconds, for tap times.
    virtual int64_t nanoTime() const;

private:
    bool isWithinTapRectangle(float x, float y, float centerX, float centerY) const noexcept;
};

// A GestureListener that handles nothing: every operation returns false.
class GestureAdapter : public GestureDetector::GestureListener
{
public:
    bool touchDown(float, float, int32_t, int32_t) override { return false; }
    bool tap(float, float, int32_t, int32_t) override { return false; }
    bool longPress(float, float) override { return false; }
    bool fling(float, float, int32_t) override { return false; }
    bool pan(float, float, float, float) override { return false; }
    bool panStop(float, float, int32_t, int32_t) override { return false; }
    bool zoom(float, float) override { return false; }
    bool pinch(const Vector2&, const Vector2&, const Vector2&, const Vector2&) override { return false; }
    void pinchStop() override {}
};

} // namespace zid
