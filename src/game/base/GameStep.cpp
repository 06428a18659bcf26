#include "game/base/GameStep.hpp"

#include "Input.hpp"

#include <chrono>

namespace skyloftball
{

namespace
{

int64_t steadyNanos()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

constexpr int64_t STEP_SLACK = StepClock::NANOS_PER_SECOND / StepClock::STEPS_PER_SECOND / 8;

bool inRange(int32_t key) noexcept
{
    return key >= 0 && key < KeyLatch::KEY_COUNT;
}

} // namespace

StepClock::StepClock() : source(steadyNanos)
{
}

StepClock::StepClock(TimeSource source_) : source(std::move(source_))
{
}

int32_t StepClock::advance()
{
    const int64_t now = source();
    if (!started)
    {
        started = true;
        origin = now;
        counted = 0;
        return 0;
    }
    // Counting from one origin (not adding up frame lengths) keeps the rate exact: no rounding
    // error builds up however the frames fall. A clock that went back counts nothing.
    // A step may fall due up to STEP_SLACK early: a display whose rate is 60 Hz or a divisor
    // of it presents frames with a little jitter around the step boundaries, and without the
    // slack it would alternate frames of 0 and 2 steps. The total over time stays exact.
    const int64_t elapsed = now > origin ? now - origin + STEP_SLACK : 0;
    const int64_t target = elapsed / NANOS_PER_SECOND * STEPS_PER_SECOND +
                           elapsed % NANOS_PER_SECOND * STEPS_PER_SECOND / NANOS_PER_SECOND;
    const int64_t pending = target > counted ? target - counted : 0;
    // After a stall the surplus is dropped: the game slows down for that moment instead of
    // racing through the lost time.
    counted = target > counted ? target : counted;
    return pending > MAX_STEPS_PER_FRAME ? MAX_STEPS_PER_FRAME : static_cast<int32_t>(pending);
}

void KeyLatch::poll(zid::Input& input)
{
    if (!input.isKeyJustPressed(-1))
    {
        return;
    }
    for (int32_t key = 0; key < KEY_COUNT; ++key)
    {
        if (input.isKeyJustPressed(key))
        {
            collected[static_cast<size_t>(key)] = true;
        }
    }
}

void KeyLatch::beginStep(zid::Input& input)
{
    for (int32_t key = 0; key < KEY_COUNT; ++key)
    {
        held[static_cast<size_t>(key)] = input.isKeyPressed(key);
    }
    justPressed = collected;
    collected.fill(false);
}

void KeyLatch::beginStep(const std::array<bool, KEY_COUNT>& held_)
{
    held = held_;
    justPressed = collected;
    collected.fill(false);
}

void KeyLatch::press(int32_t key) noexcept
{
    if (inRange(key))
    {
        collected[static_cast<size_t>(key)] = true;
    }
}

void KeyLatch::clear() noexcept
{
    collected.fill(false);
    held.fill(false);
    justPressed.fill(false);
}

void KeyLatch::dropCollected() noexcept
{
    collected.fill(false);
}

bool KeyLatch::isKeyPressed(int32_t key) const noexcept
{
    return inRange(key) && held[static_cast<size_t>(key)];
}

bool KeyLatch::isKeyJustPressed(int32_t key) const noexcept
{
    return inRange(key) && justPressed[static_cast<size_t>(key)];
}

int32_t GameStep::beginFrame(zid::Input* input)
{
    due = clock.advance();
    if (input != nullptr)
    {
        keys.poll(*input);
    }
    return due;
}

void GameStep::runSteps(zid::Input* input)
{
    // Steps without a hook still take the latched presses, so a key pressed on a menu never
    // reaches the first step of the match that follows.
    for (int32_t i = 0; i < due; ++i)
    {
        if (input != nullptr)
        {
            keys.beginStep(*input);
        }
        else
        {
            keys.beginStep(std::array<bool, KeyLatch::KEY_COUNT>{});
        }
        if (listener != nullptr)
        {
            listener->step(keys);
        }
    }
}

} // namespace skyloftball
