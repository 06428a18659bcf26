/*
 * Tests the input event queue by feeding events to its producer calls and comparing what a
 * processor receives, order and times included. Events are plain values: small builders make them,
 * produce() plays them into the queue and a Recorder turns each callback back into such a value,
 * so whole sequences compare with ==. Fixed cases cover coalescing and extreme values, and random
 * sequences are checked against a small model. Further tests cover events queued during a drain, a
 * throwing processor, allocation and producer threads. The allocation counter replaces the global
 * operator new, so it counts for the whole test program.
 */
#include "InputEventQueue.hpp"

#include "InputAdapter.hpp"
#include "utils/Numbers.hpp"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <new>
#include <ostream>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

// Counts global allocations so that a test can show a steady-state path allocates nothing.
namespace
{
// Atomic because the replaced operator new serves every thread, including the producer threads of
// the last test.
std::atomic<int64_t> allocations{0};
}

void* operator new(size_t size)
{
    // Relaxed order is enough, as the counter publishes no other data.
    allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would be taken for a failure here, while operator new must
    // give a non-null pointer even for size zero.
    if (void* p = std::malloc(size == 0 ? 1 : size))
    {
        return p;
    }
    throw std::bad_alloc();
}
// g++ 12 takes the replaced pair for a mismatch once both are inlined into one caller.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
// Memory from the replaced operator new comes from malloc, so it has to go back through free.
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, size_t) noexcept
{
    std::free(p);
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

namespace zid
{
namespace
{

using Q = InputEventQueue;

// One event as a producer takes it and as a processor receives it. Scroll amounts are kept as bit
// patterns so that -0.0 and NaN compare exactly.
struct Event
{
    // One of the queue's type constants; it decides what the fields a to d hold.
    int32_t type = 0;
    // Key code, typed character, x coordinate or the bits of the first scroll amount.
    int32_t a = 0;
    // The y coordinate or the bits of the second scroll amount.
    int32_t b = 0;
    // Pointer index of touches and drags.
    int32_t c = 0;
    // Button of a touch down or up.
    int32_t d = 0;
    int64_t time = 0;

    // Compares every field, so fields a type does not use must be zero on both sides. The builders
    // and the Recorder both keep to that.
    bool operator==(const Event&) const = default;
};

// Lets a failed comparison print readable events in place of raw bytes.
std::ostream& operator<<(std::ostream& out, const Event& e)
{
    return out << "{type " << e.type << ", " << e.a << ", " << e.b << ", " << e.c << ", " << e.d << ", t "
               << e.time << "}";
}

Event keyDown(int32_t code, int64_t t)
{
    return {Q::KEY_DOWN, code, 0, 0, 0, t};
}
Event keyUp(int32_t code, int64_t t)
{
    return {Q::KEY_UP, code, 0, 0, 0, t};
}
Event typed(char16_t c, int64_t t)
{
    // The character widens without a sign, so 0xFFFF is stored as 65535.
    return {Q::KEY_TYPED, c, 0, 0, 0, t};
}
Event down(int32_t x, int32_t y, int32_t p, int32_t b, int64_t t)
{
    return {Q::TOUCH_DOWN, x, y, p, b, t};
}
Event up(int32_t x, int32_t y, int32_t p, int32_t b, int64_t t)
{
    return {Q::TOUCH_UP, x, y, p, b, t};
}
Event drag(int32_t x, int32_t y, int32_t p, int64_t t)
{
    return {Q::TOUCH_DRAGGED, x, y, p, 0, t};
}
Event move(int32_t x, int32_t y, int64_t t)
{
    return {Q::MOUSE_MOVED, x, y, 0, 0, t};
}
Event scroll(float x, float y, int64_t t)
{
    return {Q::SCROLLED, floatToRawIntBits(x), floatToRawIntBits(y), 0, 0, t};
}

// Feeds one event to the queue through its producer; returns the producer's result.
bool produce(Q& q, const Event& e)
{
    switch (e.type)
    {
    case Q::KEY_DOWN:
        return q.keyDown(e.a, e.time);
    case Q::KEY_UP:
        return q.keyUp(e.a, e.time);
    case Q::KEY_TYPED:
        return q.keyTyped(static_cast<char16_t>(e.a), e.time);
    case Q::TOUCH_DOWN:
        return q.touchDown(e.a, e.b, e.c, e.d, e.time);
    case Q::TOUCH_UP:
        return q.touchUp(e.a, e.b, e.c, e.d, e.time);
    case Q::TOUCH_DRAGGED:
        return q.touchDragged(e.a, e.b, e.c, e.time);
    case Q::MOUSE_MOVED:
        return q.mouseMoved(e.a, e.b, e.time);
    // Takes scrolls, the one kind left, and turns the stored bits back into floats.
    default:
        return q.scrolled(intBitsToFloat(e.a), intBitsToFloat(e.b), e.time);
    }
}

// Records every call with the queue's current event time at the moment of the call.
class Recorder : public InputAdapter
{
public:
    // 256 is above the 103 events that one frame of the allocation test delivers, so the Recorder
    // itself never allocates there.
    explicit Recorder(const Q& queue) : q(queue) { events.reserve(256); }

    // The time is passed as zero in each callback and filled in by add().
    bool keyDown(int32_t k) override { return add({Q::KEY_DOWN, k, 0, 0, 0, 0}); }
    bool keyUp(int32_t k) override { return add({Q::KEY_UP, k, 0, 0, 0, 0}); }
    bool keyTyped(char16_t c) override { return add({Q::KEY_TYPED, c, 0, 0, 0, 0}); }
    bool touchDown(int32_t x, int32_t y, int32_t p, int32_t b) override
    {
        return add({Q::TOUCH_DOWN, x, y, p, b, 0});
    }
    bool touchUp(int32_t x, int32_t y, int32_t p, int32_t b) override
    {
        return add({Q::TOUCH_UP, x, y, p, b, 0});
    }
    bool touchDragged(int32_t x, int32_t y, int32_t p) override
    {
        return add({Q::TOUCH_DRAGGED, x, y, p, 0, 0});
    }
    bool mouseMoved(int32_t x, int32_t y) override { return add({Q::MOUSE_MOVED, x, y, 0, 0, 0}); }
    bool scrolled(float x, float y) override
    {
        return add({Q::SCROLLED, floatToRawIntBits(x), floatToRawIntBits(y), 0, 0, 0});
    }

    std::vector<Event> events;

private:
    bool add(Event e)
    {
        // Read inside the callback, so the test sees the time a processor would see in the middle
        // of a drain, not the one left at its end.
        e.time = q.getCurrentEventTime();
        events.push_back(e);
        return true;
    }
    // A reference, so the queue has to outlive the Recorder.
    const Q& q;
};

// The queue's coalescing rule restated over whole events: a move cancels every waiting move, a drag
// every waiting drag of its pointer; the rest waits in arrival order.
class Model
{
public:
    void add(const Event& e)
    {
        if (e.type == Q::MOUSE_MOVED || e.type == Q::TOUCH_DRAGGED)
        {
            // For a move the type alone decides; for a drag field c, the pointer, must match too.
            // Drags of pointers 0, 1, 0 leave the second and the third.
            std::erase_if(waiting, [&e](const Event& w)
                          { return w.type == e.type && (e.type == Q::MOUSE_MOVED || w.c == e.c); });
        }
        Event stored = e;
        // The queue is expected to deliver any NaN amount as one fixed pattern, so the model
        // converts it on entry; other values, −0.0 included, keep their bits.
        if (stored.type == Q::SCROLLED)
        {
            stored.a = canonical(stored.a);
            stored.b = canonical(stored.b);
        }
        // The new event goes to the end and does not take the place of the one it cancelled.
        waiting.push_back(stored);
    }
    std::vector<Event> drain()
    {
        std::vector<Event> out;
        // The swap leaves the waiting list empty, so the next batch starts without old events to
        // cancel.
        out.swap(waiting);
        return out;
    }

private:
    static int32_t canonical(int32_t bits) { return std::isnan(intBitsToFloat(bits)) ? 0x7FC00000 : bits; }
    std::vector<Event> waiting;
};

struct SequenceCase
{
    // Becomes part of the test name, so it may hold only letters, digits and underscores, and must
    // be unique in the table.
    const char* name;
    std::vector<Event> produced;
    std::vector<Event> delivered;
};

// googletest finds this overload by argument type and prints the case's name, not its bytes.
void PrintTo(const SequenceCase& c, std::ostream* out)
{
    *out << c.name;
}

class InputEventQueueSequence : public ::testing::TestWithParam<SequenceCase>
{
};

TEST_P(InputEventQueueSequence, deliversInOrderWithTimes)
{
    const SequenceCase& c = GetParam();
    Q q;
    Recorder r(q);
    for (const Event& e : c.produced)
    {
        // Every producer call is expected to return false, whatever the event.
        EXPECT_FALSE(produce(q, e));
    }
    q.drain(&r);
    EXPECT_EQ(r.events, c.delivered);
    if (!c.delivered.empty())
    {
        // The newest event is never cancelled, so its time is the current one after the drain.
        EXPECT_EQ(q.getCurrentEventTime(), c.produced.back().time);
    }
}

// Has bits in both 32-bit halves, so a time cut to its low half would fail.
constexpr int64_t HIGH = 0x0000000123456789LL;
constexpr int64_t I64_MIN = std::numeric_limits<int64_t>::min();
constexpr int64_t I64_MAX = std::numeric_limits<int64_t>::max();

// In moveKeyMove the second move removes the first across the key event, so the key comes out
// first. In dragUpDownDrag the old drag goes even though its pointer was lifted and pressed in
// between. The time 0xFFFFFFFF would turn into −1 if its low half were joined with a sign, and the
// characters above 0x7FFF would turn negative as signed 16-bit values.
INSTANTIATE_TEST_SUITE_P(
    Cases, InputEventQueueSequence,
    ::testing::Values(
        SequenceCase{"everyKind",
                     {keyDown(29, 1), typed(u'a', 2), keyUp(29, 3), down(1, 2, 0, 1, 4), up(3, 4, 0, 1, 5),
                      scroll(0.0f, -1.0f, 6), move(7, 8, 7), drag(9, 10, 0, 8)},
                     {keyDown(29, 1), typed(u'a', 2), keyUp(29, 3), down(1, 2, 0, 1, 4), up(3, 4, 0, 1, 5),
                      scroll(0.0f, -1.0f, 6), move(7, 8, 7), drag(9, 10, 0, 8)}},
        SequenceCase{"twoMovesBecomeTheSecond", {move(1, 1, 10), move(2, 3, 20)}, {move(2, 3, 20)}},
        SequenceCase{"moveKeyMove",
                     {move(1, 1, 10), keyDown(5, 20), move(2, 2, 30)},
                     {keyDown(5, 20), move(2, 2, 30)}},
        SequenceCase{"dragUpDownDrag",
                     {drag(1, 1, 0, 10), up(1, 1, 0, 0, 20), down(2, 2, 0, 0, 30), drag(3, 3, 0, 40)},
                     {up(1, 1, 0, 0, 20), down(2, 2, 0, 0, 30), drag(3, 3, 0, 40)}},
        SequenceCase{"dragsOfTwoPointers",
                     {drag(1, 1, 0, 10), drag(2, 2, 1, 20), drag(3, 3, 0, 30)},
                     {drag(2, 2, 1, 20), drag(3, 3, 0, 30)}},
        SequenceCase{"moveDoesNotCancelDrag",
                     {drag(1, 1, 0, 10), move(2, 2, 20)},
                     {drag(1, 1, 0, 10), move(2, 2, 20)}},
        SequenceCase{"timeWithHighHalf", {keyDown(1, HIGH)}, {keyDown(1, HIGH)}},
        SequenceCase{"negativeTime", {keyDown(1, -5)}, {keyDown(1, -5)}},
        SequenceCase{"extremeTimes",
                     {keyDown(1, I64_MIN), keyUp(1, I64_MAX), typed(u'x', 0xFFFFFFFFLL)},
                     {keyDown(1, I64_MIN), keyUp(1, I64_MAX), typed(u'x', 0xFFFFFFFFLL)}},
        SequenceCase{"scrollBitForBit",
                     {scroll(-1.0f, 0.5f, 1), scroll(-0.0f, -0.0f, 2)},
                     {scroll(-1.0f, 0.5f, 1), scroll(-0.0f, -0.0f, 2)}},
        SequenceCase{"scrollNaNBecomesCanonical",
                     {Event{Q::SCROLLED, 0x7FA00001, static_cast<int32_t>(0xFFC00000u), 0, 0, 1}},
                     {Event{Q::SCROLLED, 0x7FC00000, 0x7FC00000, 0, 0, 1}}},
        SequenceCase{"typedAbove7FFF",
                     {typed(char16_t(0xE9FF), 1), typed(char16_t(0xFFFF), 2)},
                     {typed(char16_t(0xE9FF), 1), typed(char16_t(0xFFFF), 2)}},
        SequenceCase{"negativeArguments",
                     {down(-3, -4, 2, 4, 1), keyDown(-1, 2)},
                     {down(-3, -4, 2, 4, 1), keyDown(-1, 2)}}),
    [](const ::testing::TestParamInfo<SequenceCase>& param) { return std::string(param.param.name); });

TEST(InputEventQueue, drainWithoutProcessorDropsAndKeepsTime)
{
    Q q;
    Recorder r(q);
    q.keyDown(1, 100);
    q.drain(&r);
    q.keyDown(2, 200);
    q.mouseMoved(1, 1, 300);
    q.drain(nullptr);
    // The time stays at 100, not 200 or 300: a drain without a processor does not touch it.
    EXPECT_EQ(q.getCurrentEventTime(), 100);
    q.drain(&r);
    // The second drain to the Recorder added nothing, so the null drain had discarded both waiting
    // events.
    EXPECT_EQ(r.events, (std::vector<Event>{keyDown(1, 100)}));
    EXPECT_EQ(q.getCurrentEventTime(), 100);
}

TEST(InputEventQueue, timeStartsAtZeroAndSkippedRecordsSetIt)
{
    Q q;
    EXPECT_EQ(q.getCurrentEventTime(), 0);
    Recorder r(q);
    q.keyDown(1, 10);
    q.mouseMoved(1, 1, 20);
    q.mouseMoved(2, 2, 30);
    q.drain(&r);
    EXPECT_EQ(r.events, (std::vector<Event>{keyDown(1, 10), move(2, 2, 30)}));
    // A cancelled move last in the list still sets the time when the drain passes it.
    Recorder late(q);
    q.mouseMoved(1, 1, 40);
    q.keyDown(3, 50);
    q.mouseMoved(2, 2, 60);
    q.drain(&late);
    EXPECT_EQ(late.events, (std::vector<Event>{keyDown(3, 50), move(2, 2, 60)}));
}

// Processor that queues one more event from inside its first keyDown.
class Requeuer : public Recorder
{
public:
    explicit Requeuer(Q& queue) : Recorder(queue), target(queue) {}
    bool keyDown(int32_t k) override
    {
        Recorder::keyDown(k);
        if (k == 1)
        {
            // Calls a producer while the queue is still inside drain(), so the queue must neither
            // block on itself nor add to the batch in progress.
            target.keyDown(2, 99);
        }
        return true;
    }
    // A second reference is needed because the base class keeps its own private and const.
    Q& target;
};

TEST(InputEventQueue, eventQueuedDuringDispatchWaitsForNextDrain)
{
    Q q;
    Requeuer r(q);
    q.keyDown(1, 10);
    q.keyUp(1, 11);
    q.drain(&r);
    // The key-up that was already waiting still arrives in this drain; the event queued by the
    // callback does not.
    EXPECT_EQ(r.events, (std::vector<Event>{keyDown(1, 10), keyUp(1, 11)}));
    q.drain(&r);
    EXPECT_EQ(r.events, (std::vector<Event>{keyDown(1, 10), keyUp(1, 11), keyDown(2, 99)}));
}

class Thrower : public Recorder
{
public:
    using Recorder::Recorder;
    // Throws before recording, so the failing event never shows in the list.
    bool keyUp(int32_t) override { throw std::logic_error("processor failed"); }
};

TEST(InputEventQueue, processorErrorPassesThroughAndRecordsAreNotDeliveredTwice)
{
    Q q;
    Thrower t(q);
    q.keyDown(1, 10);
    q.keyUp(1, 20);
    q.keyDown(2, 30);
    EXPECT_THROW(q.drain(&t), std::logic_error);
    EXPECT_EQ(t.events, (std::vector<Event>{keyDown(1, 10)}));
    // 20 is the time of the event that threw, so the time is set before the processor is called.
    EXPECT_EQ(q.getCurrentEventTime(), 20);

    Recorder r(q);
    q.keyDown(3, 40);
    q.drain(&r);
    // The key-down at time 30, behind the one that threw, is dropped and not delivered later.
    EXPECT_EQ(r.events, (std::vector<Event>{keyDown(3, 40)}));
}

TEST(InputEventQueue, matchesCoalescingModelOverRandomSequences)
{
    // A fixed seed makes a failing round repeat on every run.
    std::mt19937 random(12345);
    for (int round = 0; round < 200; ++round)
    {
        Q q;
        Model model;
        Recorder r(q);
        std::vector<Event> expected;
        // The shift makes most start times larger than 32 bits; the largest stays below 2^52, far
        // from overflow.
        int64_t time = static_cast<int64_t>(random()) << 20;
        const int steps = 1 + static_cast<int>(random() % 60);
        for (int s = 0; s < steps; ++s)
        {
            // Each step moves the time by −100 to 899.
            time += static_cast<int64_t>(random() % 1000) - 100; // times need not grow
            const auto v = static_cast<int32_t>(random() % 2001) - 1000;
            const auto pointer = static_cast<int32_t>(random() % 3);
            Event e;
            switch (random() % 9)
            {
            case 0:
                e = keyDown(v, time);
                break;
            case 1:
                e = keyUp(v, time);
                break;
            case 2:
                e = typed(static_cast<char16_t>(random()), time);
                break;
            case 3:
                // The mask gives a button from 0 to 3 for negative v as well: −1 & 3 is 3.
                e = down(v, -v, pointer, v & 3, time);
                break;
            case 4:
                e = up(v, v, pointer, 1, time);
                break;
            case 5:
            // Two of the nine values give drags, so with three pointers cancelling happens often.
            case 6:
                e = drag(v, v + 1, pointer, time);
                break;
            case 7:
                e = move(v, v - 1, time);
                break;
            default:
                // Random bits can form a NaN, which exercises the model's conversion as well.
                e = scroll(intBitsToFloat(static_cast<int32_t>(random())), static_cast<float>(v) / 8.0f,
                           time);
                break;
            }
            EXPECT_FALSE(produce(q, e));
            model.add(e);
            if (random() % 7 == 0)
            {
                // Queue and model are emptied at the same step, so an event never cancels one from
                // an earlier batch in either.
                q.drain(&r);
                const std::vector<Event> batch = model.drain();
                expected.insert(expected.end(), batch.begin(), batch.end());
            }
        }
        q.drain(&r);
        const std::vector<Event> batch = model.drain();
        expected.insert(expected.end(), batch.begin(), batch.end());
        ASSERT_EQ(r.events, expected) << "round " << round;
    }
}

TEST(InputEventQueue, steadyStateAllocatesNothing)
{
    Q q;
    Recorder r(q);
    auto frame = [&q, &r](int64_t t)
    {
        // clear() keeps the vector's capacity, so refilling it needs no new memory.
        r.events.clear();
        for (int i = 0; i < 20; ++i)
        {
            q.mouseMoved(i, i, t + i);
            q.touchDragged(i, i, i % 2, t + i);
            q.keyDown(i, t + i);
            q.keyTyped(u'a', t + i);
            q.scrolled(0.5f, 1.0f, t + i);
            q.touchDown(i, i, 0, 0, t + i);
            q.touchUp(i, i, 0, 0, t + i);
        }
        q.drain(&r);
    };
    frame(0);
    frame(1000); // the lists have grown to one frame's size
    // Taken after the warm-up frames, so their allocations do not count.
    const int64_t before = allocations.load();
    for (int f = 2; f < 50; ++f)
    {
        frame(f * 1000);
    }
    EXPECT_EQ(allocations.load() - before, 0);
    // Guards against a pass in which nothing was delivered at all.
    EXPECT_FALSE(r.events.empty());
}

TEST(InputEventQueue, producersOnOtherThreadsKeepTheirOrder)
{
    Q q;
    Recorder r(q);
    // Twice the 20000 events expected.
    r.events.reserve(40000);
    constexpr int THREADS = 4;
    constexpr int PER_THREAD = 5000;
    std::atomic<int> finished{0};
    std::vector<std::thread> producers;
    for (int t = 0; t < THREADS; ++t)
    {
        // t is captured by value because the loop goes on changing it while the thread runs.
        producers.emplace_back(
            [&q, &finished, t]
            {
                for (int i = 0; i < PER_THREAD; ++i)
                {
                    // The code carries both thread and index: thread 2, index 7 gives 10007. The
                    // time repeats the index.
                    q.keyDown(t * PER_THREAD + i, i);
                }
                finished.fetch_add(1);
            });
    }
    while (finished.load() < THREADS)
    {
        q.drain(&r);
    }
    for (std::thread& p : producers)
    {
        p.join();
    }
    // Picks up events queued after the loop's last drain but before the last thread reported that
    // it was done.
    q.drain(&r);
    ASSERT_EQ(r.events.size(), static_cast<size_t>(THREADS * PER_THREAD));
    std::vector<int> lastSeen(THREADS, -1);
    for (const Event& e : r.events)
    {
        const int t = e.a / PER_THREAD;
        // Each index must be exactly one above the last from the same thread, so a lost, doubled
        // or swapped event fails. The order between threads is left open.
        ASSERT_EQ(e.a % PER_THREAD, lastSeen[static_cast<size_t>(t)] + 1);
        ASSERT_EQ(e.time, e.a % PER_THREAD);
        lastSeen[static_cast<size_t>(t)] = e.a % PER_THREAD;
    }
}

} // namespace
} // namespace zid
