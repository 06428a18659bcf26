/*
 * Drives a gesture detector with scripted touch events and checks the exact sequence of calls its
 * listener receives. The fixture installs a fake application, files and input in the global Zid
 * pointers before a detector is made, and clears them afterwards. The down, drag and up helpers
 * set the event time and the detector's clock, then pass the touch on; the detector answers
 * through the recording listener, whose text lines are compared. Long presses are reached either
 * by waiting briefly and pumping posted tasks, or by running the task directly. The last tests
 * feed the velocity tracker on its own.
 */
#include "input/GestureDetector.hpp"

#include "Zid.hpp"
#include "support/FakeApplication.hpp"
#include "support/FakeInput.hpp"
#include "support/NoFiles.hpp"

#include <chrono>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace
{

using namespace std::chrono_literals;
using zid::GestureDetector;
using zid::Vector2;

// Nanoseconds in one millisecond. Times in these tests are in nanoseconds, so 400 * MS equals the
// tap interval of 0.4 s.
constexpr int64_t MS = 1000000;

using zid::testing::FakeInput;
using zid::testing::NoFiles;
// Posted tasks run when the test pumps them, as the main loop would.
using PumpApplication = zid::testing::FakeApplication;

// Writes every call as one line of text; `handled` is what each operation answers.
class RecordingListener : public GestureDetector::GestureListener
{
public:
    bool handled = false;
    // Kept apart from `handled` because the answer to a long press changes what follows: when
    // true, the rest of the press is silent; when false, the release may still tap.
    bool longPressHandled = true;
    std::vector<std::string> calls;

    bool touchDown(float x, float y, int32_t pointer, int32_t button) override
    {
        // The integers are cast because record takes a list of floats, and a braced list does not
        // allow the narrowing conversion.
        return record("touchDown", {x, y, static_cast<float>(pointer), static_cast<float>(button)});
    }
    bool tap(float x, float y, int32_t count, int32_t button) override
    {
        return record("tap", {x, y, static_cast<float>(count), static_cast<float>(button)});
    }
    bool longPress(float x, float y) override
    {
        record("longPress", {x, y});
        return longPressHandled;
    }
    bool fling(float velocityX, float velocityY, int32_t button) override
    {
        return record("fling", {velocityX, velocityY, static_cast<float>(button)});
    }
    bool pan(float x, float y, float deltaX, float deltaY) override
    {
        return record("pan", {x, y, deltaX, deltaY});
    }
    bool panStop(float x, float y, int32_t pointer, int32_t button) override
    {
        return record("panStop", {x, y, static_cast<float>(pointer), static_cast<float>(button)});
    }
    bool zoom(float initialDistance, float distance) override
    {
        return record("zoom", {initialDistance, distance});
    }
    bool pinch(const Vector2& i1, const Vector2& i2, const Vector2& p1, const Vector2& p2) override
    {
        // The order in the line is the two starting positions, then the two current ones, each as
        // x and y.
        return record("pinch", {i1.x, i1.y, i2.x, i2.y, p1.x, p1.y, p2.x, p2.y});
    }
    void pinchStop() override { record("pinchStop", {}); }

private:
    bool record(const char* name, std::initializer_list<float> values)
    {
        // Default stream formatting drops trailing zeros, so 10.0f is written as 10 and 19.5f as
        // 19.5. Expected strings must use the same form, with at most six significant digits.
        std::ostringstream line;
        line << name;
        for (const float v : values)
        {
            line << ' ' << v;
        }
        calls.push_back(line.str());
        return handled;
    }
};

// Tap times come from `clock` rather than the real monotonic clock.
class TestDetector : public GestureDetector
{
public:
    using GestureDetector::GestureDetector;
    int64_t clock = 0;

protected:
    // Replacing the time source lets a test place taps exactly on the interval's boundary, without
    // sleeping.
    int64_t nanoTime() const override { return clock; }
};

using Calls = std::vector<std::string>;

class GestureDetectorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        zid::Zid::app = &app;
        zid::Zid::files = &files;
        zid::Zid::input = &input;
    }
    void TearDown() override
    {
        // The detector is destroyed first, while the application that its long-press task needs is
        // still installed. The globals are cleared last, so that no pointer to this fixture's
        // members outlives it.
        detector.reset();
        app.closeLastWindow();
        zid::Zid::app = nullptr;
        zid::Zid::files = nullptr;
        zid::Zid::input = nullptr;
    }

    // The scene graph's settings: 20 x 20 half rectangle, 0.4 s, 1.1 s, every release flings.
    std::unique_ptr<TestDetector> make(float longPressSeconds = 1.1f, float maxFlingSeconds = 2147483648.0f)
    {
        return std::make_unique<TestDetector>(20.0f, 20.0f, 0.4f, longPressSeconds, maxFlingSeconds,
                                              listener);
    }

    // Sets both time sources to the same moment before the call, since the detector's clock and
    // the input's event time are separate values. The result is the detector's own answer to the
    // event, which tests compare with what the listener returned.
    bool down(float x, float y, int64_t time, int32_t pointer = 0, int32_t button = 0)
    {
        input.eventTime = time;
        detector->clock = time;
        return detector->touchDown(x, y, pointer, button);
    }
    bool drag(float x, float y, int64_t time, int32_t pointer = 0)
    {
        input.eventTime = time;
        detector->clock = time;
        return detector->touchDragged(x, y, pointer);
    }
    bool up(float x, float y, int64_t time, int32_t pointer = 0, int32_t button = 0)
    {
        input.eventTime = time;
        detector->clock = time;
        return detector->touchUp(x, y, pointer, button);
    }

    PumpApplication app{PumpApplication::ApplicationType::HeadlessDesktop};
    NoFiles files;
    FakeInput input;
    // Declared before the detector holder. Members are destroyed in reverse order, so the listener
    // outlives the detector that reports to it.
    RecordingListener listener;
    // Made after the application is installed (the long-press task needs it).
    struct Holder
    {
        std::unique_ptr<TestDetector> ptr;
        // Lets tests write detector->down-style calls on the detector itself. Mind the difference:
        // detector.reset() destroys the detector, while detector->reset() only returns its gesture
        // state to idle.
        TestDetector* operator->() const { return ptr.get(); }
        void reset() { ptr.reset(); }
    } detector;
};

TEST_F(GestureDetectorTest, convertsSecondsToNanoseconds)
{
    detector.ptr = make();
    // The exact value matters: 0.4f is slightly above 0.4, and a product in double precision would
    // truncate to 400000005. That would let the case one nanosecond beyond the interval count as a
    // double tap.
    EXPECT_EQ(detector->tapCountInterval, 400000000);
    // 2147483648 s times 10^9 is about 2.1 * 10^18, which still fits in int64, whose maximum is
    // about 9.2 * 10^18.
    EXPECT_EQ(detector->maxFlingDelay, 2147483648000000000);
    EXPECT_FLOAT_EQ(detector->longPressSeconds, 1.1f);
    detector->setTapSquareSize(7.0f);
    EXPECT_EQ(detector->tapRectangleWidth, 7.0f);
    EXPECT_EQ(detector->tapRectangleHeight, 7.0f);
}

TEST_F(GestureDetectorTest, needsAnApplication)
{
    zid::Zid::app = nullptr;
    // The refusal comes from the constructor, so a detector made before the application is
    // installed fails at once and not at the first press.
    EXPECT_THROW(make(), zid::StateError);
}

TEST_F(GestureDetectorTest, pressAndReleaseWithoutMovementTapsOnce)
{
    detector.ptr = make();
    listener.handled = true;
    EXPECT_TRUE(down(10, 12, 1000 * MS));
    // The press starts the long-press countdown and the release must stop it, or a quick tap would
    // be followed by a long press later.
    EXPECT_TRUE(detector->longPressTask.isScheduled());
    EXPECT_TRUE(up(10, 12, 1050 * MS));
    EXPECT_FALSE(detector->longPressTask.isScheduled());
    EXPECT_EQ(listener.calls, (Calls{"touchDown 10 12 0 0", "tap 10 12 1 0"}));
    // Zero stands for no press in progress.
    EXPECT_EQ(detector->touchDownTime, 0);
}

// The second tap relative to the first: the gap runs from the first release to the second press,
// and dx and dy are the shift of its position.
struct SecondTapCase
{
    const char* name;
    int64_t gap;
    float dx;
    float dy;
    int32_t button;
    int32_t count;
};

class GestureDetectorSecondTap : public GestureDetectorTest,
                                 public ::testing::WithParamInterface<SecondTapCase>
{
};

TEST_P(GestureDetectorSecondTap, countsOnlyCloseQuickTapsOfTheSameButton)
{
    const SecondTapCase& c = GetParam();
    detector.ptr = make();
    down(100, 100, 5000 * MS);
    up(100, 100, 5010 * MS);
    // The second press and release share one moment, so the gap is the only time that varies
    // between rows.
    const int64_t second = 5010 * MS + c.gap;
    down(100 + c.dx, 100 + c.dy, second, 0, c.button);
    up(100 + c.dx, 100 + c.dy, second, 0, c.button);
    // Each tap yields a touchDown and a tap line. Stopping here on a wrong count protects the
    // access to index 3, the second tap's line.
    ASSERT_EQ(listener.calls.size(), 4u);
    std::ostringstream expected;
    expected << "tap " << 100 + c.dx << ' ' << 100 + c.dy << ' ' << c.count << ' ' << c.button;
    EXPECT_EQ(listener.calls[3], expected.str());
}

// The two limits differ at their edges: a gap of exactly 400 ms still counts as a double tap and
// one nanosecond more does not, while a distance of exactly 20 is already too far.
INSTANTIATE_TEST_SUITE_P(Table, GestureDetectorSecondTap,
                         ::testing::Values(SecondTapCase{"quickAndClose", 390 * MS, 19.5f, -19.5f, 0, 2},
                                           SecondTapCase{"gapOfExactlyTheInterval", 400 * MS, 0, 0, 0, 2},
                                           SecondTapCase{"gapBeyondTheInterval", 400 * MS + 1, 0, 0, 0, 1},
                                           SecondTapCase{"otherButton", 100 * MS, 0, 0, 1, 1},
                                           SecondTapCase{"twentyAwayOnX", 100 * MS, 20, 0, 0, 1},
                                           SecondTapCase{"twentyAwayOnY", 100 * MS, 0, -20, 0, 1}),
                         [](const ::testing::TestParamInfo<SecondTapCase>& param)
                         { return std::string(param.param.name); });

// The gaps from release to next press are 99 ms, well inside the interval, and the count goes on
// rising instead of restarting after a double tap.
TEST_F(GestureDetectorTest, thirdQuickTapCountsThree)
{
    detector.ptr = make();
    for (int i = 0; i < 3; ++i)
    {
        down(0, 0, i * 100 * MS);
        up(0, 0, i * 100 * MS + MS);
    }
    EXPECT_EQ(listener.calls.back(), "tap 0 0 3 0");
}

struct LeaveCase
{
    const char* name;
    float x;
    float y;
    bool pans;
};

class GestureDetectorTapRectangle : public GestureDetectorTest,
                                    public ::testing::WithParamInterface<LeaveCase>
{
};

TEST_P(GestureDetectorTapRectangle, isLeftAtADistanceOfExactlyTheHalfSize)
{
    const LeaveCase& c = GetParam();
    detector.ptr = make();
    down(50, 50, 0);
    // One drag to the offset decides it. At 19.99 the press is still a tap candidate; at exactly
    // 20 it becomes a pan.
    drag(50 + c.x, 50 + c.y, 10 * MS);
    EXPECT_EQ(detector->isPanning(), c.pans);
    EXPECT_EQ(detector->longPressTask.isScheduled(), !c.pans)
        << "leaving the rectangle cancels the long press";
    up(50 + c.x, 50 + c.y, 20 * MS);
    // rfind with position 0 matches only at the start of the line, so this is a prefix test. Index
    // 0 holds the touchDown, and index 1 is the first gesture reported.
    EXPECT_EQ(listener.calls[1].rfind(c.pans ? "pan " : "tap ", 0), 0u) << listener.calls[1];
}

INSTANTIATE_TEST_SUITE_P(Table, GestureDetectorTapRectangle,
                         ::testing::Values(LeaveCase{"insideOnX", 19.99f, 0, false},
                                           LeaveCase{"insideOnY", 0, -19.99f, false},
                                           LeaveCase{"exactlyTwentyOnX", 20, 0, true},
                                           LeaveCase{"exactlyTwentyOnY", 0, -20, true}),
                         [](const ::testing::TestParamInfo<LeaveCase>& param)
                         { return std::string(param.param.name); });

TEST_F(GestureDetectorTest, dragThenReleasePansStopsAndFlingsWithTheAveragedVelocity)
{
    detector.ptr = make();
    down(0, 0, 0);
    EXPECT_FALSE(drag(10, 0, 10 * MS)) << "a movement inside the rectangle is swallowed";
    // This drag reaches exactly 20 and starts the pan. Its delta is 10, measured from the previous
    // event at x = 10 and not from the press, so the swallowed movement still updates the last
    // position.
    drag(20, 0, 20 * MS);
    drag(30, 0, 30 * MS);
    listener.handled = true;
    // The release counts as a movement too, here of 0 units, which lowers the average from 10 to
    // 7.5 units per 10 ms, or 750 per second.
    EXPECT_TRUE(up(30, 0, 40 * MS));
    // Four movements of 10, 10, 10 and 0 units, 10 ms apart: 7.5 units per 10 ms.
    EXPECT_EQ(listener.calls, (Calls{"touchDown 0 0 0 0", "pan 20 0 10 0", "pan 30 0 10 0",
                                     "panStop 30 0 0 0", "fling 750 0 0"}));
    EXPECT_FALSE(detector->isPanning());
}

TEST_F(GestureDetectorTest, flingWithEveryEventAtOneTimeHasVelocityZero)
{
    detector.ptr = make();
    down(0, 0, 7 * MS);
    drag(0, 40, 7 * MS);
    drag(0, 80, 7 * MS);
    up(0, 80, 7 * MS);
    // With no time between samples the average time is 0. The result must be a velocity of 0 and
    // not an infinity from the division.
    EXPECT_EQ(listener.calls.back(), "fling 0 0 0");
}

TEST_F(GestureDetectorTest, pressLongerThanTheFlingDelayOnlyStopsThePan)
{
    detector.ptr = make(1.1f, 1.0f);
    down(0, 0, 0);
    drag(50, 0, 500 * MS);
    // The limit is 1 s from the press, and this release comes one nanosecond later, so panStop
    // stays the last call and no fling follows.
    up(50, 0, 1000 * MS + 1);
    EXPECT_EQ(listener.calls.back(), "panStop 50 0 0 0");
}

TEST_F(GestureDetectorTest, holdingStillReportsTheLongPressOnceAndTheReleaseNothing)
{
    detector.ptr = make(0.01f);
    down(5, 6, 0);
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // The 10 ms delay runs in real time, and the listener is called only when runPosted hands the
    // task over on this thread. The deadline keeps a detector that never fires from hanging the
    // test.
    while (listener.calls.size() < 2 && std::chrono::steady_clock::now() < deadline)
    {
        app.runPosted();
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(listener.calls, (Calls{"touchDown 5 6 0 0", "longPress 5 6"}));
    EXPECT_FALSE(detector->longPressTask.isScheduled());
    // A second run of the task (a late hand-over) reports nothing more.
    detector->longPressTask.run();
    // The handled long press has used up this press: a drag of 35, well outside the rectangle, and
    // the release both report nothing.
    EXPECT_FALSE(drag(40, 6, 20 * MS));
    EXPECT_FALSE(up(40, 6, 30 * MS));
    EXPECT_EQ(listener.calls.size(), 2u);
}

TEST_F(GestureDetectorTest, longPressNotHandledLetsTheReleaseTap)
{
    detector.ptr = make();
    listener.longPressHandled = false;
    down(5, 6, 0);
    // Runs the task by hand instead of waiting 1.1 s, so the only thing that differs is the
    // listener's answer.
    detector->longPressTask.run();
    up(5, 6, 1200 * MS);
    EXPECT_EQ(listener.calls, (Calls{"touchDown 5 6 0 0", "longPress 5 6", "tap 5 6 1 0"}));
}

TEST_F(GestureDetectorTest, twoPointersPinchAndZoomThenTheRemainingPointerPans)
{
    detector.ptr = make();
    down(0, 0, 0, 0);
    EXPECT_TRUE(detector->longPressTask.isScheduled());
    // The fake's touch state is set by hand, because the down helper only sets times and forwards
    // the event.
    input.pointers[1].touched = true;
    down(10, 0, 5 * MS, 1);
    EXPECT_FALSE(detector->longPressTask.isScheduled());
    listener.handled = true;
    // The second finger moves from 10 to 30 while the first stays at 0, so the one drag reports
    // both a pinch and a zoom from distance 10 to 30.
    EXPECT_TRUE(drag(30, 0, 10 * MS, 1));
    listener.handled = false;
    // Lifting one finger ends the pinch and turns the other into a pan right away, without a new
    // press or a rectangle to leave first.
    EXPECT_FALSE(up(0, 0, 20 * MS, 0)) << "the end of a pinch is not handled";
    EXPECT_TRUE(detector->isPanning());
    // The delta is 5 because tracking restarts at the remaining finger's last position, 30. The
    // fling then averages movements of 5 and 0 over 10 ms each: 2.5 units per 10 ms, or 250 per
    // second.
    drag(35, 0, 30 * MS, 1);
    up(35, 0, 40 * MS, 1);
    EXPECT_EQ(listener.calls,
              (Calls{"touchDown 0 0 0 0", "touchDown 10 0 1 0", "pinch 0 0 10 0 0 0 30 0", "zoom 10 30",
                     "pinchStop", "pan 35 0 5 0", "panStop 35 0 1 0", "fling 250 0 0"}));
}

TEST_F(GestureDetectorTest, firstPointerDownWhileTheSecondIsDownStartsAPinch)
{
    detector.ptr = make();
    input.pointers[1].touched = true;
    // Gives the second finger a known position without a press event, so the start distance is 40.
    // Moving the first finger to -10 makes it 50.
    detector->pointer2.set(40, 0);
    down(0, 0, 0, 0);
    EXPECT_FALSE(detector->longPressTask.isScheduled());
    drag(-10, 0, MS, 0);
    EXPECT_EQ(listener.calls, (Calls{"touchDown 0 0 0 0", "pinch 0 0 40 0 -10 0 40 0", "zoom 40 50"}));
}

TEST_F(GestureDetectorTest, pointersAboveOneAreIgnored)
{
    detector.ptr = make();
    listener.handled = true;
    // The listener would answer true, so a false result together with an empty call list shows
    // that the event never reached it.
    EXPECT_FALSE(down(1, 1, 0, 2));
    EXPECT_FALSE(drag(90, 1, MS, 2));
    EXPECT_FALSE(up(90, 1, 2 * MS, 2));
    EXPECT_TRUE(listener.calls.empty());
    EXPECT_FALSE(detector->longPressTask.isScheduled());
}

TEST_F(GestureDetectorTest, cancelSilencesTheRestOfThePress)
{
    detector.ptr = make();
    down(0, 0, 0);
    detector->cancel();
    EXPECT_FALSE(detector->longPressTask.isScheduled());
    EXPECT_FALSE(drag(100, 0, MS));
    EXPECT_FALSE(up(100, 0, 2 * MS));
    EXPECT_EQ(listener.calls, (Calls{"touchDown 0 0 0 0"}));
    // The next press is heard again.
    down(0, 0, 3 * MS);
    up(0, 0, 4 * MS);
    // The count is 1: the cancelled press reported no tap, so this one has nothing to follow on
    // from.
    EXPECT_EQ(listener.calls.back(), "tap 0 0 1 0");
}

TEST_F(GestureDetectorTest, resetReturnsToIdleWithoutReportingAPanStopOrTap)
{
    detector.ptr = make();
    down(0, 0, 0);
    drag(60, 0, 10 * MS);
    ASSERT_TRUE(detector->isPanning());
    detector->reset();
    EXPECT_FALSE(detector->isPanning());
    EXPECT_FALSE(detector->longPressTask.isScheduled());
    EXPECT_EQ(detector->touchDownTime, 0);
    // A release after the reset no longer has a pan to stop or a press to turn into a tap.
    up(60, 0, 20 * MS);
    for (const std::string& call : listener.calls)
    {
        // The prefix check tells panStop apart from the ordinary pan line recorded before the
        // reset, which is allowed to stay.
        EXPECT_NE(call.rfind("panStop", 0), 0u);
        EXPECT_NE(call.rfind("tap", 0), 0u);
    }
}

TEST_F(GestureDetectorTest, integerEventsArriveAsFloats)
{
    detector.ptr = make();
    // Calls through the base interface select the integer versions, which must forward to the
    // float ones. The clock stays at 0 here, and a press and release at the same moment still
    // count as a tap.
    zid::InputProcessor& processor = *detector.ptr;
    processor.touchDown(3, 4, 0, 1);
    processor.touchUp(3, 4, 0, 1);
    EXPECT_EQ(listener.calls, (Calls{"touchDown 3 4 0 1", "tap 3 4 1 1"}));
}

TEST(VelocityTracker, averagesTheLastTenMovements)
{
    GestureDetector::VelocityTracker tracker;
    tracker.start(0, 0, 0);
    float x = 0;
    for (int i = 1; i <= 12; ++i)
    {
        x += static_cast<float>(i);
        // The tracker takes positions and works out the movements itself, so x is a running sum
        // whose step number i is i units long.
        tracker.update(x, -x, i * MS);
    }
    // Movements 3 to 12 (mean 7.5), 1 ms apart.
    EXPECT_FLOAT_EQ(tracker.getVelocityX(), 7500.0f);
    EXPECT_FLOAT_EQ(tracker.getVelocityY(), -7500.0f);
    EXPECT_EQ(tracker.deltaX, 12.0f);
    // Starting again drops the old samples, and with none the velocity is 0.
    tracker.start(1, 1, 0);
    EXPECT_EQ(tracker.getVelocityX(), 0.0f) << "no samples";
}

TEST(VelocityTracker, extremeTimesAndCountsStayDefined)
{
    GestureDetector::VelocityTracker tracker;
    tracker.start(0, 0, std::numeric_limits<int64_t>::min());
    // The true difference between these times does not fit in int64, so a plain signed subtraction
    // would be undefined behaviour.
    tracker.update(1, 0, std::numeric_limits<int64_t>::max());
    tracker.numSamples = std::numeric_limits<int32_t>::max();
    tracker.update(2, 0, 0);
    // Counting past the int32 maximum would overflow. The count goes to 18 instead: 2^31 leaves 8
    // when divided by 10, so 18 keeps the next slot right and still says that all ten are filled.
    EXPECT_EQ(tracker.numSamples, 18);
    tracker.update(3, 0, 1);
    EXPECT_EQ(tracker.meanX[8], 1.0f) << "slot of sample 2^31";
    // NaN is the one value that does not equal itself, so this comparison fails only for NaN.
    EXPECT_TRUE(tracker.getVelocityX() == tracker.getVelocityX()) << "not NaN";
}

} // namespace
