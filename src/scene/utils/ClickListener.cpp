/*
 * Follows one press from touchDown through touchDragged to touchUp, with pressedPointer tying the
 * three together so that drags and releases of other pointers are ignored. isOver judges each
 * later position by a hit test, with the tap square as fallback. touchUp counts the tap and calls
 * clicked before it resets the press state.
 */
#include "scene/utils/ClickListener.hpp"

#include "scene/Actor.hpp"
#include "scene/InputEvent.hpp"
#include "utils/Numbers.hpp"

#include <chrono>
#include <cmath>

namespace zid
{

ClickListener::ClickListener(int32_t button_) : button(button_)
{
}

bool ClickListener::touchDown(InputEvent&, float x, float y, int32_t pointer, int32_t button_)
{
    if (pressed)
    {
        return false;
    }
    // The button filter applies to pointer 0 only; other pointers are accepted with whatever
    // button they report.
    if (pointer == 0 && button != -1 && button_ != button)
    {
        return false;
    }
    pressed = true;
    pressedPointer = pointer;
    pressedButton = button_;
    touchDownX = x;
    touchDownY = y;
    setVisualPressed(true);
    return true;
}

void ClickListener::touchDragged(InputEvent& event, float x, float y, int32_t pointer)
{
    if (pointer != pressedPointer || cancelled)
    {
        return;
    }
    Actor* actor = event.getListenerActor();
    // Recomputed on each drag, so moving back onto the actor makes the press active again.
    pressed = actor != nullptr ? isOver(*actor, x, y) : inTapSquare(x, y);
    if (!pressed)
    {
        // Once outside, only a real hit on the actor counts as over.
        invalidateTapSquare();
    }
}

void ClickListener::touchUp(InputEvent& event, float x, float y, int32_t pointer, int32_t button_)
{
    if (pointer != pressedPointer)
    {
        return;
    }
    if (!cancelled)
    {
        Actor* actor = event.getListenerActor();
        bool touchUpOver = actor != nullptr ? isOver(*actor, x, y) : inTapSquare(x, y);
        if (touchUpOver && pointer == 0 && button != -1 && button_ != button)
        {
            touchUpOver = false;
        }
        if (touchUpOver)
        {
            const int64_t time = nanoTime();
            // With the default 400000000 ns, a tap 300 ms after the last raises the count from 1
            // to 2, while one after 500 ms restarts it at 1.
            if (wrapSub64(time, lastTapTime) > tapCountInterval)
            {
                tapCount = 0;
            }
            tapCount = wrapAdd(tapCount, 1);
            lastTapTime = time;
            // Count and time are updated first, so an override of clicked reads the count
            // including this tap; the pressed pointer and button are still set too.
            clicked(event, x, y);
        }
    }
    pressed = false;
    pressedPointer = -1;
    pressedButton = -1;
    cancelled = false;
}

void ClickListener::enter(InputEvent&, float, float, int32_t pointer, Actor*)
{
    if (pointer == -1 && !cancelled)
    {
        over = true;
    }
}

void ClickListener::exit(InputEvent&, float, float, int32_t pointer, Actor*)
{
    if (pointer == -1 && !cancelled)
    {
        over = false;
    }
}

void ClickListener::cancel()
{
    if (pressedPointer == -1)
    {
        return;
    }
    // pressedPointer stays set so that the matching touchUp still gets through to clear this flag.
    cancelled = true;
    pressed = false;
}

void ClickListener::clicked(InputEvent&, float, float)
{
}

bool ClickListener::isOver(Actor& actor, float x, float y)
{
    Actor* hit = actor.hit(x, y, true);
    if (hit == nullptr || !hit->isDescendantOf(&actor))
    {
        // A press at x = 5 with the size 14 still counts at x = 18 (distance 13) but not at x = 19
        // (distance 14).
        return inTapSquare(x, y);
    }
    return true;
}

bool ClickListener::inTapSquare(float x, float y) const
{
    if (touchDownX == -1.0f && touchDownY == -1.0f)
    {
        return false;
    }
    return std::abs(x - touchDownX) < tapSquareSize && std::abs(y - touchDownY) < tapSquareSize;
}

bool ClickListener::inTapSquare() const
{
    return touchDownX != -1.0f;
}

void ClickListener::invalidateTapSquare()
{
    touchDownX = -1.0f;
    touchDownY = -1.0f;
}

bool ClickListener::isVisualPressed()
{
    if (pressed)
    {
        return true;
    }
    if (visualPressedTime <= 0)
    {
        return false;
    }
    if (visualPressedTime > millis())
    {
        return true;
    }
    // Clearing the expired deadline lets later calls return without reading the clock.
    visualPressedTime = 0;
    return false;
}

void ClickListener::setVisualPressed(bool visualPressed)
{
    if (visualPressed)
    {
        // Stores a deadline, not a start time: 0.1 seconds gives the current time plus 100 ms.
        visualPressedTime = wrapAdd64(millis(), toLong(visualPressedDuration * 1000.0f));
    }
    else
    {
        visualPressedTime = 0;
    }
}

void ClickListener::setTapCountInterval(float tapCountIntervalSeconds)
{
    tapCountInterval = toLong(tapCountIntervalSeconds * 1000000000.0f);
}

int64_t ClickListener::nanoTime() const
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int64_t ClickListener::millis() const
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

} // namespace zid
