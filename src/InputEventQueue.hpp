#pragma once

// Keyboard and mouse events waiting between two frames, stored as flat records of ints so that
// queuing an event creates no object.
//
// Record layout: [type, time high half, time low half, arguments...]. Time stamps are nanoseconds
// of a monotonic clock chosen by the producer; the high half is the time shifted right
// arithmetically by 32 bits, the low half its low 32 bits. Scroll amounts are stored as their
// float bit patterns (NaN as the canonical 0x7FC00000). A cancelled record keeps its place and
// its time stamp: its type becomes SKIP and its first argument the number of ints after the time
// stamp, so readers jump over it.
//
// Coalescing: a new mouse move cancels every waiting mouse move, and a new drag cancels every
// waiting drag of the same pointer, so at most one move and one drag per pointer wait at a time.
//
// Threads: every producer and the copying step of drain run under the queue's own lock, so
// producers may run on any thread. Dispatch runs outside the lock on the draining thread and only
// reads `processingQueue`: events queued meanwhile (also by the processor itself) go to `queue`
// and wait for the next drain. getCurrentEventTime is meant for the draining thread.
//
// Costs: both lists keep their storage when cleared, so steady operation allocates nothing. Each
// move or drag rescans the waiting records from the start; the queue holds one frame's events.

#include "utils/IntArray.hpp"

#include <cstdint>
#include <mutex>

namespace zid
{

class InputProcessor;

class InputEventQueue
{
public:
    static constexpr int32_t SKIP = -1;
    static constexpr int32_t KEY_DOWN = 0;
    static constexpr int32_t KEY_UP = 1;
    static constexpr int32_t KEY_TYPED = 2;
    static constexpr int32_t TOUCH_DOWN = 3;
    static constexpr int32_t TOUCH_UP = 4;
    static constexpr int32_t TOUCH_DRAGGED = 5;
    static constexpr int32_t MOUSE_MOVED = 6;
    static constexpr int32_t SCROLLED = 7;

    InputEventQueue() = default;
    InputEventQueue(const InputEventQueue&) = delete;
    InputEventQueue& operator=(const InputEventQueue&) = delete;

    // Delivers every waiting record in arrival order to `processor`, or drops them all when it is
    // null (then the current event time keeps its value). Errors of the processor pass through
    // unchanged; the records of that drain are discarded either way.
    void drain(InputProcessor* processor);

    // The producers append one record each and return false. `time` is in nanoseconds.
    bool keyDown(int32_t keycode, int64_t time);
    bool keyUp(int32_t keycode, int64_t time);
    // The 16-bit code unit is stored zero-extended.
    bool keyTyped(char16_t character, int64_t time);
    bool touchDown(int32_t screenX, int32_t screenY, int32_t pointer, int32_t button, int64_t time);
    bool touchUp(int32_t screenX, int32_t screenY, int32_t pointer, int32_t button, int64_t time);
    // Cancels every waiting drag of `pointer` first.
    bool touchDragged(int32_t screenX, int32_t screenY, int32_t pointer, int64_t time);
    // Cancels every waiting mouse move first.
    bool mouseMoved(int32_t screenX, int32_t screenY, int64_t time);
    bool scrolled(float amountX, float amountY, int64_t time);

    // The time stamp of the event being dispatched (inside a processor operation), else of the last
    // record a drain decoded; 0 before the first.
    int64_t getCurrentEventTime() const noexcept { return currentEventTime; }

private:
    // Appends the two halves of a time stamp. Lock held.
    void queueTime(int64_t time);
    // The index of the first record of `type` at or after the record beginning at `start`, or -1.
    // Throws Error without a message on a type code outside -1..7. Lock held.
    int32_t next(int32_t type, int32_t start) const;

    IntArray queue;
    IntArray processingQueue;
    int64_t currentEventTime = 0;
    std::mutex lock;
};

} // namespace zid
