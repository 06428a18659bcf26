/*
 * Stores timed input events as runs of ints in one list and later replays them in order to an
 * InputProcessor. The producers append to `queue` under `lock`; drain moves everything to
 * `processingQueue` under the same lock and delivers with the lock released, so a processor may
 * queue new events, which wait for the next drain. A record is its type, the two halves of its
 * time and its arguments, and argumentCount gives the step to the next one.
 */
#include "InputEventQueue.hpp"

#include "InputProcessor.hpp"
#include "utils/Errors.hpp"
#include "utils/Numbers.hpp"

#include <cmath>
#include <string_view>

namespace zid
{
namespace
{

constexpr int32_t CANONICAL_NAN_BITS = 0x7FC00000;

// Ints after the time stamp of the record at `index` of `list`, which holds `size` ints. A type
// outside -1..7, or a record running past the end, is a corrupt list: a runtime error without a
// message (producers never write one).
int32_t argumentCount(const IntArray& list, int32_t index, int32_t size)
{
    int32_t count = 0;
    switch (list.items[index])
    {
    case InputEventQueue::SKIP:
        // A skipped record keeps its argument count in its first argument slot. If that slot is
        // past the end, -1 leads to the error below.
        count = index + 3 < size ? list.items[index + 3] : -1;
        break;
    case InputEventQueue::KEY_DOWN:
    case InputEventQueue::KEY_UP:
    case InputEventQueue::KEY_TYPED:
        count = 1;
        break;
    case InputEventQueue::TOUCH_DOWN:
    case InputEventQueue::TOUCH_UP:
        count = 4;
        break;
    case InputEventQueue::TOUCH_DRAGGED:
        count = 3;
        break;
    case InputEventQueue::MOUSE_MOVED:
    case InputEventQueue::SCROLLED:
        count = 2;
        break;
    default:
        count = -1;
        break;
    }
    // Refusing counts below 1 makes each step at least 4 ints long, so a scan always ends. The
    // subtraction cannot overflow, as index + 3 + count could with a huge count. A KEY_DOWN at 0
    // with size 3 gives 1 > 0 and throws.
    if (count < 1 || count > size - index - 3)
    {
        throw Error(std::string_view{});
    }
    return count;
}

// Stores every NaN as one bit pattern, whatever its sign or payload.
int32_t floatBits(float v) noexcept
{
    return std::isnan(v) ? CANONICAL_NAN_BITS : floatToRawIntBits(v);
}

// Inverse of queueTime. The low half goes through uint32_t first, because a negative int would
// otherwise spread its sign over the high half: high 1 and low -1 give 8589934591.
int64_t rebuildTime(int32_t high, int32_t low) noexcept
{
    const uint64_t bits =
        (static_cast<uint64_t>(static_cast<uint32_t>(high)) << 32) | static_cast<uint32_t>(low);
    return static_cast<int64_t>(bits);
}

// Clears the list on every way out of a dispatch, so that records of a drain that a processor
// error cut short are never delivered a second time by the next drain.
struct ClearOnExit
{
    IntArray& list;
    ~ClearOnExit() { list.clear(); }
};

} // namespace

// Needs `lock` held and must directly follow the type; the high half goes first, as drain reads
// it.
void InputEventQueue::queueTime(int64_t time)
{
    const auto bits = static_cast<uint64_t>(time);
    queue.add(static_cast<int32_t>(static_cast<uint32_t>(bits >> 32)),
              static_cast<int32_t>(static_cast<uint32_t>(bits)));
}

// Finds the first record of `type` from `start` on, or -1. Needs `lock` held, and `start` must be
// the first int of a record or the end of the list, since an argument can have the same value as a
// type.
int32_t InputEventQueue::next(int32_t type, int32_t start) const
{
    const int32_t size = queue.size;
    int32_t i = start;
    while (i < size)
    {
        if (queue.items[i] == type)
        {
            return i;
        }
        i += 3 + argumentCount(queue, i, size);
    }
    return -1;
}

void InputEventQueue::drain(InputProcessor* processor)
{
    {
        std::lock_guard<std::mutex> guard(lock);
        if (processor == nullptr)
        {
            queue.clear();
            return;
        }
        // This appends, so it relies on ClearOnExit having emptied the list after the previous
        // dispatch. The list is read without the lock from here on, so only one drain may run at a
        // time and a processor must not call drain.
        processingQueue.addAll(queue);
        queue.clear();
    }
    ClearOnExit clearing{processingQueue};
    const int32_t size = processingQueue.size;
    int32_t i = 0;
    while (i < size)
    {
        const int32_t* q = processingQueue.items;
        const int32_t type = q[i];
        const int32_t count = argumentCount(processingQueue, i, size);
        // Set before the callback, so that it holds the time of the event being delivered.
        // argumentCount has already checked that both halves lie inside the list.
        currentEventTime = rebuildTime(q[i + 1], q[i + 2]);
        const int32_t a = i + 3;
        switch (type)
        {
        case KEY_DOWN:
            processor->keyDown(q[a]);
            break;
        case KEY_UP:
            processor->keyUp(q[a]);
            break;
        case KEY_TYPED:
            processor->keyTyped(static_cast<char16_t>(static_cast<uint32_t>(q[a]) & 0xFFFFu));
            break;
        case TOUCH_DOWN:
            processor->touchDown(q[a], q[a + 1], q[a + 2], q[a + 3]);
            break;
        case TOUCH_UP:
            processor->touchUp(q[a], q[a + 1], q[a + 2], q[a + 3]);
            break;
        case TOUCH_DRAGGED:
            processor->touchDragged(q[a], q[a + 1], q[a + 2]);
            break;
        case MOUSE_MOVED:
            processor->mouseMoved(q[a], q[a + 1]);
            break;
        case SCROLLED:
            processor->scrolled(intBitsToFloat(q[a]), intBitsToFloat(q[a + 1]));
            break;
        default: // SKIP
            break;
        }
        i = a + count;
    }
}

bool InputEventQueue::keyDown(int32_t keycode, int64_t time)
{
    // One lock spans the whole record, so records of two threads cannot mix and drain never takes
    // half of one.
    std::lock_guard<std::mutex> guard(lock);
    queue.add(KEY_DOWN);
    queueTime(time);
    queue.add(keycode);
    return false;
}

bool InputEventQueue::keyUp(int32_t keycode, int64_t time)
{
    std::lock_guard<std::mutex> guard(lock);
    queue.add(KEY_UP);
    queueTime(time);
    queue.add(keycode);
    return false;
}

bool InputEventQueue::keyTyped(char16_t character, int64_t time)
{
    std::lock_guard<std::mutex> guard(lock);
    queue.add(KEY_TYPED);
    queueTime(time);
    queue.add(static_cast<int32_t>(character));
    return false;
}

bool InputEventQueue::touchDown(int32_t screenX, int32_t screenY, int32_t pointer, int32_t button,
                                int64_t time)
{
    std::lock_guard<std::mutex> guard(lock);
    queue.add(TOUCH_DOWN);
    queueTime(time);
    queue.add(screenX, screenY);
    queue.add(pointer, button);
    return false;
}

bool InputEventQueue::touchUp(int32_t screenX, int32_t screenY, int32_t pointer, int32_t button, int64_t time)
{
    std::lock_guard<std::mutex> guard(lock);
    queue.add(TOUCH_UP);
    queueTime(time);
    queue.add(screenX, screenY);
    queue.add(pointer, button);
    return false;
}

bool InputEventQueue::touchDragged(int32_t screenX, int32_t screenY, int32_t pointer, int64_t time)
{
    std::lock_guard<std::mutex> guard(lock);
    // Keeps only the newest waiting drag of each pointer, whatever other records lie between. The
    // scan must come before the new record is added, or it would skip that one too. A drag is 6
    // ints long, with its pointer at i + 5.
    for (int32_t i = next(TOUCH_DRAGGED, 0); i >= 0; i = next(TOUCH_DRAGGED, i + 6))
    {
        if (queue.items[i + 5] == pointer)
        {
            queue.items[i] = SKIP;
            // Replaces the old x with the argument count, so scans still step 3 + 3 = 6 ints.
            // Nothing is shifted and the other records keep their order.
            queue.items[i + 3] = 3;
        }
    }
    queue.add(TOUCH_DRAGGED);
    queueTime(time);
    queue.add(screenX, screenY);
    queue.add(pointer);
    return false;
}

bool InputEventQueue::mouseMoved(int32_t screenX, int32_t screenY, int64_t time)
{
    std::lock_guard<std::mutex> guard(lock);
    // Merges like touchDragged but without a pointer test: every earlier move, 5 ints long, is
    // skipped. Scrolls are not merged.
    for (int32_t i = next(MOUSE_MOVED, 0); i >= 0; i = next(MOUSE_MOVED, i + 5))
    {
        queue.items[i] = SKIP;
        queue.items[i + 3] = 2;
    }
    queue.add(MOUSE_MOVED);
    queueTime(time);
    queue.add(screenX, screenY);
    return false;
}

bool InputEventQueue::scrolled(float amountX, float amountY, int64_t time)
{
    std::lock_guard<std::mutex> guard(lock);
    queue.add(SCROLLED);
    queueTime(time);
    // The amounts travel as bit patterns, so fractions survive the int list; 1.0 is stored as
    // 0x3F800000.
    queue.add(floatBits(amountX), floatBits(amountY));
    return false;
}

} // namespace zid
