#pragma once

// The game's fixed 60 Hz step. The window renders at the display's rate (vsync at refresh + 1),
// so everything the game counts in frames (match clocks, speeds, countdowns, banners) advances
// once per game step instead, and draws once per displayed frame from the last step.
//
// StepClock counts the steps due from a monotonic clock: 60 a second, 0, 1 or more per frame,
// at most MAX_STEPS_PER_FRAME after a stall (the rest are dropped, never made up later). Tests
// drive it through a time source of their own.
//
// KeyLatch turns the window's per-frame key polling into per-step input: a key that went down
// since the last step counts as just pressed in exactly one step (the next one), even when it
// was released again in a frame that ran no step; held keys are read when the step begins.
//
// StepListener is the step hook: the screen that plays (a match, a level, the lobby) sets one;
// Skyloftball::render runs it once per due step, before the scene's frame draws.
//
// Main thread only. Nothing here allocates after construction.

#include <array>
#include <cstdint>
#include <functional>
#include <utility>

namespace zid
{
class Input;
}

namespace skyloftball
{

class StepClock
{
public:
    static constexpr int64_t STEPS_PER_SECOND = 60;
    static constexpr int32_t MAX_STEPS_PER_FRAME = 4;
    static constexpr int64_t NANOS_PER_SECOND = 1'000'000'000;

    // Monotonic nanoseconds; any origin.
    using TimeSource = std::function<int64_t()>;

    // The clock over std::chrono::steady_clock.
    StepClock();
    explicit StepClock(TimeSource source);

    // Called once per displayed frame: the number of steps due since the last call, 0 to
    // MAX_STEPS_PER_FRAME. The first call only starts the clock and gives 0.
    int32_t advance();
    // Replaces the time source (tests drive the clock this way) and restarts the clock.
    void setTimeSource(TimeSource source_)
    {
        source = std::move(source_);
        started = false;
    }
    // Forgets the start: the next advance starts the clock again.
    void reset() noexcept { started = false; }
    // Steps counted since the start, dropped ones included.
    int64_t stepsSinceStart() const noexcept { return counted; }

private:
    TimeSource source;
    int64_t origin = 0;
    int64_t counted = 0;
    bool started = false;
};

class KeyLatch
{
public:
    static constexpr int32_t KEY_COUNT = 256;

    // Once per frame, before the frame's steps: collects the keys that went down in this frame.
    void poll(zid::Input& input);
    // At the start of each step: reads the held keys and hands the collected presses to this
    // step (and only this one).
    void beginStep(zid::Input& input);
    // Test and headless form: the step's held keys come from `held`.
    void beginStep(const std::array<bool, KEY_COUNT>& held);
    // Marks a press as collected, as poll does for a key the window reports just pressed.
    void press(int32_t key) noexcept;
    // Forgets collected presses and the held keys (a scene change).
    void clear() noexcept;
    // Forgets the presses collected and not yet handed to a step; the current step keeps its own.
    void dropCollected() noexcept;

    // In the current step: the key is held. Codes outside 0..255 answer false.
    bool isKeyPressed(int32_t key) const noexcept;
    // In the current step: the key went down since the previous step. Codes outside 0..255
    // answer false.
    bool isKeyJustPressed(int32_t key) const noexcept;

private:
    std::array<bool, KEY_COUNT> collected{};
    std::array<bool, KEY_COUNT> held{};
    std::array<bool, KEY_COUNT> justPressed{};
};

// The step hook. Not owned by whoever holds it.
class StepListener
{
public:
    virtual ~StepListener() = default;
    // One game step; `keys` holds this step's held and just-pressed keys.
    virtual void step(const KeyLatch& keys) = 0;
};

// The clock, the latch and the hook together, as Skyloftball::render drives them.
class GameStep
{
public:
    GameStep() = default;
    explicit GameStep(StepClock::TimeSource source) : clock(std::move(source)) {}

    // The start of a frame: counts the steps due and polls the keys (when `input` is given).
    // Returns the number of steps due in this frame.
    int32_t beginFrame(zid::Input* input);
    // Runs every step due in this frame: each takes its key state and calls the hook, when one
    // is set (steps without a hook still use up the latched presses). A hook may replace or
    // clear itself during a step: the remaining steps of the frame go to the hook in place then.
    void runSteps(zid::Input* input);

    // The hook for the following frames, or none. Not owned.
    void setListener(StepListener* listener_) noexcept { listener = listener_; }
    StepListener* getListener() const noexcept { return listener; }

    int32_t stepsThisFrame() const noexcept { return due; }
    StepClock& getClock() noexcept { return clock; }
    KeyLatch& getKeys() noexcept { return keys; }
    const KeyLatch& getKeys() const noexcept { return keys; }

private:
    StepClock clock;
    KeyLatch keys;
    StepListener* listener = nullptr;
    int32_t due = 0;
};

} // namespace skyloftball
