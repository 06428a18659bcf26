/*
 * Runs a small state machine over two pointers. A lone press starts as a possible tap with a long
 * press scheduled; leaving the tap rectangle turns it into a pan, and a second pointer turns it
 * into a pinch. touchUp settles the outcome as a tap, the end of a pinch, or a pan stop with or
 * without a fling. VelocityTracker is fed along the way to supply pan deltas and fling speed, and
 * longPressFired silences drags and releases until pointer 0 next goes down alone.
 */
#include "input/GestureDetector.hpp"

#include "Input.hpp"
#include "Zid.hpp"
#include "utils/Numbers.hpp"

#include <chrono>
#include <cmath>
#include <limits>

namespace zid
{
namespace
{

int64_t currentEventTime()
{
    // Without an input all event times are equal, so the mean gap is 0 and velocities read 0.
    return Zid::input != nullptr ? Zid::input->getCurrentEventTime() : 0;
}

bool isPointerTouched(int32_t pointer)
{
    return Zid::input != nullptr && Zid::input->isTouched(pointer);
}

} // namespace

void GestureDetector::VelocityTracker::start(float x, float y, int64_t time) noexcept
{
    lastX = x;
    lastY = y;
    deltaX = 0.0f;
    deltaY = 0.0f;
    numSamples = 0;
    meanX.fill(0.0f);
    meanY.fill(0.0f);
    meanTime.fill(0);
    lastTime = time;
}

void GestureDetector::VelocityTracker::update(float x, float y, int64_t time) noexcept
{
    deltaX = x - lastX;
    deltaY = y - lastY;
    lastX = x;
    lastY = y;
    const int64_t gap = wrapSub64(time, lastTime);
    lastTime = time;
    // The ring overwrites its oldest entry: the 11th sample has numSamples 10 and lands in slot 0.
    const auto slot = static_cast<size_t>(numSamples % 10);
    meanX[slot] = deltaX;
    meanY[slot] = deltaY;
    meanTime[slot] = gap;
    // 2^31 names slot 8, as 18 does.
    numSamples = numSamples == std::numeric_limits<int32_t>::max() ? 18 : numSamples + 1;
}

float GestureDetector::VelocityTracker::velocity(const std::array<float, 10>& movements) const noexcept
{
    // Only filled slots count, so a short press is not averaged with the zeros left by start.
    const int32_t n = numSamples < sampleSize ? numSamples : sampleSize;
    const auto count = static_cast<size_t>(n < 10 ? n : 10);
    if (count == 0)
    {
        return 0.0f;
    }
    float movement = 0.0f;
    int64_t gaps = 0;
    for (size_t i = 0; i < count; ++i)
    {
        movement += movements[i];
        gaps = wrapAdd64(gaps, meanTime[i]);
    }
    // Mean movement over mean gap: movements 4 and 6 with gaps of 10 ms each give 5 / 0.01 s = 500
    // units per second.
    const float meanMovement = movement / static_cast<float>(count);
    const float meanGap = static_cast<float>(gaps / static_cast<int64_t>(count)) / 1e9f;
    if (meanGap == 0.0f)
    {
        return 0.0f;
    }
    return meanMovement / meanGap;
}

float GestureDetector::VelocityTracker::getVelocityX() const noexcept
{
    return velocity(meanX);
}

float GestureDetector::VelocityTracker::getVelocityY() const noexcept
{
    return velocity(meanY);
}

GestureDetector::GestureDetector(float halfTapRectangleWidth, float halfTapRectangleHeight,
                                 float tapCountInterval_, float longPressDuration, float maxFlingDelay_,
                                 GestureListener& listener_)
    : listener(listener_), tapRectangleWidth(halfTapRectangleWidth),
      tapRectangleHeight(halfTapRectangleHeight), tapCountInterval(toLong(tapCountInterval_ * 1000000000.0f)),
      longPressSeconds(longPressDuration), maxFlingDelay(toLong(maxFlingDelay_ * 1000000000.0f)),
      longPressTask(*this)
{
}

bool GestureDetector::touchDown(int32_t x, int32_t y, int32_t pointer, int32_t button)
{
    return touchDown(static_cast<float>(x), static_cast<float>(y), pointer, button);
}

bool GestureDetector::touchDragged(int32_t x, int32_t y, int32_t pointer)
{
    return touchDragged(static_cast<float>(x), static_cast<float>(y), pointer);
}

bool GestureDetector::touchUp(int32_t x, int32_t y, int32_t pointer, int32_t button)
{
    return touchUp(static_cast<float>(x), static_cast<float>(y), pointer, button);
}

bool GestureDetector::touchDown(float x, float y, int32_t pointer, int32_t button)
{
    if (pointer > 1)
    {
        return false;
    }
    if (pointer == 0)
    {
        pointer1.set(x, y);
        touchDownTime = currentEventTime();
        tracker.start(x, y, touchDownTime);
        // Pointer 0 can land while pointer 1 is already held, which starts a pinch just as the
        // opposite order does.
        if (isPointerTouched(1))
        {
            inTapRectangle = false;
            pinching = true;
            initialPointer1.set(pointer1);
            initialPointer2.set(pointer2);
            longPressTask.cancel();
        }
        else
        {
            inTapRectangle = true;
            pinching = false;
            // The one place this flag is cleared, so a handled long press or a cancel lasts until
            // pointer 0 goes down alone.
            longPressFired = false;
            tapRectangleCenterX = x;
            tapRectangleCenterY = y;
            if (!longPressTask.isScheduled())
            {
                Timer::schedule(longPressTask, longPressSeconds);
            }
        }
    }
    else
    {
        pointer2.set(x, y);
        inTapRectangle = false;
        pinching = true;
        // Both start positions are taken at this moment, since pointer 0 may have moved since its
        // own press; zoom and pinch are measured from here.
        initialPointer1.set(pointer1);
        initialPointer2.set(pointer2);
        longPressTask.cancel();
    }
    return listener.touchDown(x, y, pointer, button);
}

bool GestureDetector::touchDragged(float x, float y, int32_t pointer)
{
    if (pointer > 1 || longPressFired)
    {
        return false;
    }
    if (pointer == 0)
    {
        pointer1.set(x, y);
    }
    else
    {
        pointer2.set(x, y);
    }
    if (pinching)
    {
        // Both results are stored before they are combined, so zoom is reported even when pinch
        // was handled.
        const bool pinched = listener.pinch(initialPointer1, initialPointer2, pointer1, pointer2);
        const bool zoomed = listener.zoom(initialPointer1.dst(initialPointer2), pointer1.dst(pointer2));
        return pinched || zoomed;
    }
    // Sampled inside the tap rectangle too, so the velocity covers the movement before the pan
    // began.
    tracker.update(x, y, currentEventTime());
    if (inTapRectangle && !isWithinTapRectangle(x, y, tapRectangleCenterX, tapRectangleCenterY))
    {
        // Leaving is final for this press: coming back inside restores neither the tap nor the
        // long press.
        longPressTask.cancel();
        inTapRectangle = false;
    }
    if (!inTapRectangle)
    {
        panning = true;
        return listener.pan(x, y, tracker.deltaX, tracker.deltaY);
    }
    return false;
}

bool GestureDetector::touchUp(float x, float y, int32_t pointer, int32_t button)
{
    if (pointer > 1)
    {
        return false;
    }
    // The release may lie outside the rectangle with no drag event before it, so the position is
    // tested again.
    if (inTapRectangle && !isWithinTapRectangle(x, y, tapRectangleCenterX, tapRectangleCenterY))
    {
        inTapRectangle = false;
    }
    // Saved because the flag is cleared ahead of the early returns, while panStop further down
    // still depends on it.
    const bool wasPanning = panning;
    panning = false;
    longPressTask.cancel();
    if (longPressFired)
    {
        return false;
    }
    if (inTapRectangle)
    {
        const int64_t now = nanoTime();
        // Each tap is compared with the one before it, not with the first. With an interval of 0.4
        // s, taps at 0, 0.3 and 0.6 s count 1, 2, 3, and one at 1.1 s starts again at 1.
        if (lastTapButton != button || lastTapPointer != pointer ||
            wrapSub64(now, lastTapTime) > tapCountInterval || !isWithinTapRectangle(x, y, lastTapX, lastTapY))
        {
            tapCount = 0;
        }
        tapCount = wrapAdd(tapCount, 1);
        lastTapTime = now;
        lastTapX = x;
        lastTapY = y;
        lastTapButton = button;
        lastTapPointer = pointer;
        touchDownTime = 0;
        return listener.tap(x, y, tapCount, button);
    }
    if (pinching)
    {
        pinching = false;
        listener.pinchStop();
        // The pointer still down carries on as a pan, so its release reports panStop even if it
        // never moves again.
        panning = true;
        const Vector2& stays = pointer == 0 ? pointer2 : pointer1;
        // Restarted at the remaining pointer, or the next delta would include the distance between
        // the two pointers.
        tracker.start(stays.x, stays.y, currentEventTime());
        return false;
    }
    bool handled = false;
    if (wasPanning)
    {
        handled = listener.panStop(x, y, pointer, button);
    }
    const int64_t time = currentEventTime();
    // Measured from the press, not from the last movement: with a limit of 0.15 s, a 0.1 s swipe
    // flings and a 0.2 s one does not.
    if (wrapSub64(time, touchDownTime) <= maxFlingDelay)
    {
        tracker.update(x, y, time);
        // fling stands left of the || so that it is called even when panStop was handled.
        handled = listener.fling(tracker.getVelocityX(), tracker.getVelocityY(), button) || handled;
    }
    touchDownTime = 0;
    return handled;
}

// Leaves pinching, longPressFired and the tap count as they are; the next press of pointer 0 alone
// sets the first two afresh.
void GestureDetector::reset()
{
    longPressTask.cancel();
    touchDownTime = 0;
    panning = false;
    inTapRectangle = false;
    tracker.lastTime = 0;
}

void GestureDetector::cancel()
{
    longPressTask.cancel();
    // Reuses the long-press flag, on which touchDragged and touchUp return early, so no tap, pan
    // stop or fling follows.
    longPressFired = true;
}

void GestureDetector::setTapSquareSize(float halfTapSquareSize) noexcept
{
    tapRectangleWidth = halfTapSquareSize;
    tapRectangleHeight = halfTapSquareSize;
}

int64_t GestureDetector::nanoTime() const
{
    // A steady clock keeps tap gaps free of wall clock changes. These values are compared only
    // with each other, not with event times.
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool GestureDetector::isWithinTapRectangle(float x, float y, float centerX, float centerY) const noexcept
{
    // Strict on both axes: with half sizes of 20 and a centre of 100, 119 is inside and 120 is
    // outside. A half size of 0 rules out taps.
    return std::fabs(x - centerX) < tapRectangleWidth && std::fabs(y - centerY) < tapRectangleHeight;
}

void GestureDetector::LongPressTask::run()
{
    if (!detector.longPressFired)
    {
        // The listener's answer decides: false leaves the press live, so it can still become a pan
        // or a tap.
        detector.longPressFired = detector.listener.longPress(detector.pointer1.x, detector.pointer1.y);
    }
}

} // namespace zid
