// Event propagation (Actor::fire and notify) and the listener base classes: order of the capture
// and bubble phases, stop, cancel and handled, lists changed during a notification, errors, and
// how InputListener, ChangeListener and FocusListener split events.

#include "scene/Event.hpp"

#include "math/Vector2.hpp"
#include "scene/Actor.hpp"
#include "scene/Group.hpp"
#include "scene/InputEvent.hpp"
#include "scene/InputListener.hpp"
#include "scene/utils/ChangeListener.hpp"
#include "scene/utils/FocusListener.hpp"
#include "utils/Errors.hpp"
#include "utils/Pools.hpp"
#include "utils/Text.hpp"

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace zid
{
namespace
{

// Logs "<name>" for each call and then runs an optional reaction; answers `result`.
class LoggingListener : public EventListener
{
public:
    // The listener owns its name but holds the log by reference, so several listeners write into
    // one shared list and the order of calls across actors can be compared. The log has to outlive
    // the listener. `result` defaults to false, so a listener that only logs does not mark the
    // event handled.
    LoggingListener(std::string name_, std::vector<std::string>& log_, bool result_ = false)
        : name(std::move(name_)), log(log_), result(result_)
    {
    }
    // The name is logged before the reaction runs, so a reaction that throws still leaves its
    // entry. `result` is read after the reaction.
    bool handle(Event& event) override
    {
        log.push_back(name);
        if (reaction)
        {
            reaction(event);
        }
        return result;
    }

    std::string name;
    std::vector<std::string>& log;
    bool result;
    std::function<void(Event&)> reaction;
};

// A (top) > B > C (parent) > T (target), each with one capture and one normal listener.
class EventRoute : public ::testing::Test
{
protected:
    // Builds the chain from the top down and fills both listener vectors in that same order. Index
    // 0 is therefore A and index 3 is T in `capture` and in `normal`; the tests rely on these
    // positions when they attach reactions.
    void SetUp() override
    {
        a.addActor(&b);
        b.addActor(&c);
        c.addActor(&t);
        struct Entry
        {
            Actor* actor;
            const char* name;
        };
        for (const Entry& e : {Entry{&a, "A"}, Entry{&b, "B"}, Entry{&c, "C"}, Entry{&t, "T"}})
        {
            capture.emplace_back(std::make_unique<LoggingListener>(std::string("capture ") + e.name, log));
            normal.emplace_back(std::make_unique<LoggingListener>(std::string("bubble ") + e.name, log));
            // The actors are handed raw pointers while the vectors own the listeners. Each
            // listener is a separate heap object, so its address stays valid when the vectors
            // grow.
            e.actor->addCaptureListener(capture.back().get());
            e.actor->addListener(normal.back().get());
        }
    }

    // Parents are declared before their children. Members are destroyed in reverse order, so T
    // goes first and A last, and each actor ends while its parent still exists.
    Group a;
    Group b;
    Group c;
    Actor t;
    std::vector<std::string> log;
    std::vector<std::unique_ptr<LoggingListener>> capture;
    std::vector<std::unique_ptr<LoggingListener>> normal;
    Event event;
};

TEST_F(EventRoute, capturesDownwardsThenBubblesUpwards)
{
    // The return value of fire tells whether the event was cancelled. Nothing cancels here, so it
    // is false although every listener ran.
    EXPECT_FALSE(t.fire(event));
    EXPECT_EQ(log, (std::vector<std::string>{"capture A", "capture B", "capture C", "capture T", "bubble T",
                                             "bubble C", "bubble B", "bubble A"}));
    EXPECT_EQ(event.getTarget(), &t);
    // The event keeps the state of its last notification: A was reached last, in the bubble phase,
    // so the listener actor is A and the capture flag is off.
    EXPECT_EQ(event.getListenerActor(), &a);
    EXPECT_FALSE(event.isCapture());
    EXPECT_FALSE(event.isHandled());
}

TEST_F(EventRoute, aStopInTheTopCaptureKeepsTheEventFromEveryOtherActor)
{
    // A second capture listener on the same actor shows the reach of stop(): the rest of A's list
    // still runs, and the walk ends before B.
    LoggingListener second("capture A again", log);
    a.addCaptureListener(&second);
    capture[0]->reaction = [](Event& e) { e.stop(); };
    // A stop alone is not a cancel, so fire still answers false.
    EXPECT_FALSE(t.fire(event));
    EXPECT_EQ(log, (std::vector<std::string>{"capture A", "capture A again"}));
}

TEST_F(EventRoute, aCancelAtTheTargetEndsBubblingAndAnswersTrue)
{
    // Registered after T's own normal listener, so it runs once the cancel has already happened.
    // It is still called, because the actor's list is finished before the route is cut.
    LoggingListener later("bubble T later", log);
    t.addListener(&later);
    normal[3]->reaction = [](Event& e) { e.cancel(); };
    EXPECT_TRUE(t.fire(event));
    EXPECT_EQ(log.back(), "bubble T later");
    // Four captures, then two normal listeners on T, make 6 entries; C, B and A get no bubble
    // call.
    EXPECT_EQ(log.size(), 6u);
    // No listener answered true here, so the handled flag comes from cancel() itself.
    EXPECT_TRUE(event.isHandled());
}

TEST_F(EventRoute, handledDoesNotStopBubbling)
{
    // Answering true from handle() is what marks the event handled. It affects neither the route
    // nor the result of fire: all 4 captures and 4 bubble calls take place, which gives 8.
    normal[3]->result = true;
    EXPECT_FALSE(t.fire(event));
    EXPECT_EQ(log.size(), 8u);
    EXPECT_TRUE(event.isHandled());
}

TEST_F(EventRoute, anEventThatDoesNotBubbleStopsAtTheTarget)
{
    // Switching bubbling off shortens only the way up. The capture phase still passes A, B and C,
    // so the log holds 4 captures plus T's normal listener, 5 in total.
    event.setBubbles(false);
    t.fire(event);
    EXPECT_EQ(log.back(), "bubble T");
    EXPECT_EQ(log.size(), 5u);
}

TEST(Event, anActorWithoutParentRunsCaptureThenNormalListeners)
{
    std::vector<std::string> log;
    Actor alone;
    LoggingListener normal("normal", log);
    LoggingListener capture("capture", log);
    // The normal listener is added first on purpose: the expected order then proves that the phase
    // decides, not the order of registration.
    alone.addListener(&normal);
    alone.addCaptureListener(&capture);
    normal.reaction = [](Event& e) { e.cancel(); };
    Event event;
    EXPECT_TRUE(alone.fire(event));
    EXPECT_EQ(log, (std::vector<std::string>{"capture", "normal"}));
}

TEST(Event, listenersChangedDuringANotificationTakeEffectAfterIt)
{
    std::vector<std::string> log;
    Actor actor;
    LoggingListener first("first", log);
    LoggingListener second("second", log);
    LoggingListener added("added", log);
    // The reaction changes the very list that is being walked. The running pass keeps to the
    // listeners present at its start, so `second` is still called after its removal and `added`
    // has to wait for the next fire.
    first.reaction = [&](Event&)
    {
        actor.removeListener(&second);
        actor.addListener(&added);
    };
    actor.addListener(&first);
    actor.addListener(&second);
    Event event;
    actor.fire(event);
    EXPECT_EQ(log, (std::vector<std::string>{"first", "second"}));
    log.clear();
    // Without clearing the reaction, the second pass would remove and add the same listeners again
    // and blur what is being checked.
    first.reaction = nullptr;
    Event again;
    actor.fire(again);
    EXPECT_EQ(log, (std::vector<std::string>{"first", "added"}));
}

TEST(Event, aListenerErrorIsWrappedAndTheListClosesItsIteration)
{
    std::vector<std::string> log;
    Group parent;
    Actor actor;
    parent.addActor(&actor);
    actor.setName(u"broken");
    LoggingListener remover("remover", log);
    LoggingListener doomed("doomed", log);
    LoggingListener thrower("thrower", log);
    // `doomed` is removed while the list is being walked, and a later listener then throws. This
    // checks that a pending removal is carried out even when the walk is left through an
    // exception.
    remover.reaction = [&](Event&) { actor.removeListener(&doomed); };
    thrower.reaction = [](Event&) { throw StateError("listener failed"); };
    actor.addListener(&remover);
    actor.addListener(&doomed);
    actor.addListener(&thrower);
    Event event;
    try
    {
        actor.fire(event);
        // Reached only when fire returns normally. Without it, a missing exception would let the
        // test pass with no check made.
        ADD_FAILURE() << "no error";
    }
    catch (const Error& e)
    {
        // The outer error names the actor whose listener failed, using the actor's text form; the
        // original exception travels along as its cause.
        EXPECT_STREQ(e.what(), "Actor: broken");
        try
        {
            // Rethrowing is the way to look at a stored exception by type. A cause of another type
            // would leave this block uncaught and fail the test.
            std::rethrow_exception(e.cause());
        }
        catch (const StateError& cause)
        {
            EXPECT_STREQ(cause.what(), "listener failed");
        }
    }
    // The removal recorded before the error has been applied, and the list accepts new walks.
    EXPECT_FALSE(actor.getListeners().contains(&doomed, true));
    // Of the three listeners, `remover` and `thrower` are left.
    EXPECT_EQ(actor.getListeners().size, 2);
    // The thrower has to go before the next fire, or that fire would fail too. `remover` still
    // tries to remove `doomed`, which is no longer in the list, and this has no effect.
    actor.removeListener(&thrower);
    log.clear();
    Event again;
    actor.fire(again);
    EXPECT_EQ(log, (std::vector<std::string>{"remover"}));
}

TEST(Event, notifyRefusesAnEventWithoutTarget)
{
    Actor actor;
    Event event;
    try
    {
        // notify is called directly. A call to fire would set the target first, so this check
        // could not be reached that way.
        actor.notify(event, false);
        ADD_FAILURE() << "no error";
    }
    catch (const ArgumentError& e)
    {
        EXPECT_STREQ(e.what(), "The event target cannot be null.");
    }
}

TEST(Event, resetRestoresTheInitialState)
{
    Actor actor;
    Event event;
    // Each setter moves a field away from its initial value, so the checks after reset() cannot
    // pass merely because nothing was touched. cancel() covers the handled flag as well.
    event.cancel();
    event.setBubbles(false);
    event.setCapture(true);
    event.setTarget(&actor);
    event.setListenerActor(&actor);
    event.reset();
    EXPECT_EQ(event.getTarget(), nullptr);
    EXPECT_EQ(event.getListenerActor(), nullptr);
    EXPECT_EQ(event.getStage(), nullptr);
    EXPECT_TRUE(event.getBubbles());
    EXPECT_FALSE(event.isCapture());
    EXPECT_FALSE(event.isHandled());
    EXPECT_FALSE(event.isStopped());
    EXPECT_FALSE(event.isCancelled());
}

TEST(InputEvent, aRecycledEventKeepsItsFieldsButTheButtonAndRelatedActor)
{
    Actor actor;
    InputEvent event;
    // Type, stage position and key code are set here because they are expected to survive reset().
    // Whoever reuses an event must set again each of these fields it relies on, or it will see the
    // values of the previous use.
    event.setType(InputEvent::Type::keyTyped);
    event.setStageX(3);
    event.setKeyCode(29);
    event.setButton(2);
    event.setRelatedActor(&actor);
    event.reset();
    // -1 is the button value after a reset; the 2 set above must not leak into the next use.
    EXPECT_EQ(event.getButton(), -1);
    EXPECT_EQ(event.getRelatedActor(), nullptr);
    EXPECT_EQ(event.getStageX(), 3);
    EXPECT_EQ(event.getKeyCode(), 29);
    // The text form is the name of the type, so this also proves that the type was kept.
    EXPECT_EQ(event.toString(), u"keyTyped");
    EXPECT_TRUE(event.getTouchFocus());
}

TEST(InputEvent, theCancelPointIsTheSmallestIntegerOnEitherAxis)
{
    // The smallest 32-bit integer is -2147483648, a power of two in size, so a float holds it
    // exactly and the comparison with the stage coordinate needs no tolerance.
    const auto cancel = static_cast<float>(std::numeric_limits<int32_t>::min());
    InputEvent event;
    EXPECT_FALSE(event.isTouchFocusCancel());
    event.setStageX(cancel);
    EXPECT_TRUE(event.isTouchFocusCancel());
    // X is put back to an ordinary value so that the next check depends on Y alone.
    event.setStageX(0);
    event.setStageY(cancel);
    EXPECT_TRUE(event.isTouchFocusCancel());
}

// Records every per-type call and answers `answer` where an answer is asked for.
class RecordingInputListener : public InputListener
{
public:
    // The fixed answer is returned by the methods with a bool result. The void methods drop it, so
    // for those types the handled state must come from InputListener itself.
    explicit RecordingInputListener(bool answer_) : answer(answer_) {}

    bool touchDown(InputEvent&, float x, float y, int32_t, int32_t) override
    {
        return note("touchDown", x, y);
    }
    void touchUp(InputEvent&, float x, float y, int32_t, int32_t) override { note("touchUp", x, y); }
    void touchDragged(InputEvent&, float x, float y, int32_t) override { note("touchDragged", x, y); }
    bool mouseMoved(InputEvent&, float x, float y) override { return note("mouseMoved", x, y); }
    void enter(InputEvent&, float x, float y, int32_t, Actor*) override { note("enter", x, y); }
    void exit(InputEvent&, float x, float y, int32_t, Actor*) override { note("exit", x, y); }
    bool scrolled(InputEvent&, float x, float y, float, float) override { return note("scrolled", x, y); }
    // Key calls carry no position, so zeros are recorded in its place.
    bool keyDown(InputEvent&, int32_t) override { return note("keyDown", 0, 0); }
    bool keyUp(InputEvent&, int32_t) override { return note("keyUp", 0, 0); }
    bool keyTyped(InputEvent&, char16_t) override { return note("keyTyped", 0, 0); }

    // The names pile up in `calls` while the coordinates are overwritten, so seenX and seenY
    // belong to the latest call only.
    bool note(const char* what, float x_, float y_)
    {
        calls.push_back(what);
        seenX = x_;
        seenY = y_;
        return answer;
    }

    bool answer;
    std::vector<std::string> calls;
    float seenX = 0;
    float seenY = 0;
};

// `answer` is what the listener returns and `handled` is what the event must report afterwards.
// The two differ for the types whose result does not depend on the listener.
struct SplitCase
{
    const char* name;
    InputEvent::Type type;
    bool answer;
    bool handled;
};

class InputListenerSplit : public ::testing::TestWithParam<SplitCase>
{
};

// A touch at stage (110, 60) on a child of a group at (100, 50): the group's listener sees
// (10, 10), in the group's own coordinates. The answer counts as handled only where the type
// passes it on.
TEST_P(InputListenerSplit, passesEachTypeOnInTheListenersActorCoordinates)
{
    const SplitCase& c = GetParam();
    Group root;
    Group group;
    Actor child;
    root.addActor(&group);
    group.addActor(&child);
    // The child's own offset of (5, 5) tells the two coordinate systems apart: relative to the
    // child the touch would be at (5, 5), relative to the group it is 110 - 100 = 10 and 60 - 50 =
    // 10.
    group.setPosition(100, 50);
    child.setPosition(5, 5);
    RecordingInputListener listener(c.answer);
    group.addListener(&listener);

    InputEvent event;
    event.setType(c.type);
    event.setStageX(110);
    event.setStageY(60);
    // Fired on the child, the event reaches the listener by bubbling, so the target and the
    // listener's actor are different objects.
    child.fire(event);
    // The event's text form equals the name that the recorder logs for the matching method.
    // Comparing the whole list also rules out a second call for the same event.
    ASSERT_EQ(listener.calls, std::vector<std::string>{toUtf8(event.toString())});
    EXPECT_EQ(event.isHandled(), c.handled);
    // For key types the recorder stores zeros, so the position check would fail and is left out.
    const bool keyEvent = c.type == InputEvent::Type::keyDown || c.type == InputEvent::Type::keyUp ||
                          c.type == InputEvent::Type::keyTyped;
    if (!keyEvent)
    {
        EXPECT_EQ(listener.seenX, 10);
        EXPECT_EQ(listener.seenY, 10);
    }
}

// Touch-down runs with both answers to show that the answer is passed on. Touch-up and dragging
// answer false and still count as handled; enter and exit answer true and still do not.
INSTANTIATE_TEST_SUITE_P(
    InputListener, InputListenerSplit,
    ::testing::Values(SplitCase{"touchDownTrue", InputEvent::Type::touchDown, true, true},
                      SplitCase{"touchDownFalse", InputEvent::Type::touchDown, false, false},
                      SplitCase{"touchUpAlways", InputEvent::Type::touchUp, false, true},
                      SplitCase{"touchDraggedAlways", InputEvent::Type::touchDragged, false, true},
                      SplitCase{"mouseMoved", InputEvent::Type::mouseMoved, true, true},
                      SplitCase{"enterNever", InputEvent::Type::enter, true, false},
                      SplitCase{"exitNever", InputEvent::Type::exit, true, false},
                      SplitCase{"scrolled", InputEvent::Type::scrolled, true, true},
                      SplitCase{"keyDown", InputEvent::Type::keyDown, true, true},
                      SplitCase{"keyUpFalse", InputEvent::Type::keyUp, false, false},
                      SplitCase{"keyTyped", InputEvent::Type::keyTyped, true, true}),
    [](const ::testing::TestParamInfo<SplitCase>& param) { return std::string(param.param.name); });

TEST(InputListener, ignoresOtherEventsAndEventsWithoutAType)
{
    // The listener answers true, so an event wrongly routed to one of its methods would show up
    // both as a recorded call and as a handled event.
    RecordingInputListener listener(true);
    Actor actor;
    actor.addListener(&listener);
    Event plain;
    // An input event whose type was never set belongs to none of the per-type methods, so it is
    // passed over just like the plain event.
    InputEvent untyped;
    actor.fire(plain);
    actor.fire(untyped);
    EXPECT_TRUE(listener.calls.empty());
    EXPECT_FALSE(plain.isHandled());
    EXPECT_FALSE(untyped.isHandled());
}

class ChangeRecorder : public ChangeListener
{
public:
    // The cancel makes the later fire answer true, which shows that a change callback can refuse
    // the change to whoever fired it.
    void changed(ChangeEvent& event, Actor* actor) override
    {
        changedActor = actor;
        event.cancel();
    }
    Actor* changedActor = nullptr;
};

class FocusRecorder : public FocusListener
{
public:
    // The actor's text form is logged together with the direction of the change, so one string
    // shows which method was chosen, which actor was passed and what the flag said.
    void keyboardFocusChanged(FocusEvent&, Actor* actor, bool focused) override
    {
        calls.push_back("keyboard " + toUtf8(actor->toString()) + (focused ? " gained" : " lost"));
    }
    void scrollFocusChanged(FocusEvent&, Actor* actor, bool focused) override
    {
        calls.push_back("scroll " + toUtf8(actor->toString()) + (focused ? " gained" : " lost"));
    }
    std::vector<std::string> calls;
};

TEST(ChangeListener, reportsTheTargetAndNeverMarksTheEventHandled)
{
    Group parent;
    Actor widget;
    parent.addActor(&widget);
    ChangeRecorder listener;
    parent.addListener(&listener);
    // The event is borrowed from the pool and must be given back with Pools::free; after that the
    // pointer is not to be used.
    ChangeListener::ChangeEvent* event = Pools::obtain<ChangeListener::ChangeEvent>();
    EXPECT_TRUE(widget.fire(*event));
    // The listener sits on the parent, yet it is told about the widget: it receives the event's
    // target, not the actor it is attached to.
    EXPECT_EQ(listener.changedActor, &widget);
    // Cancelling inside the callback marks it handled through cancel(), but the listener's own
    // answer is false: another event passes unhandled.
    Pools::free(event);
    InputEvent other;
    // handle() is called directly, without an actor. An input event is not a change event, so the
    // listener answers false and leaves it alone.
    EXPECT_FALSE(listener.handle(other));
    EXPECT_FALSE(other.isHandled());
}

TEST(FocusListener, splitsByTypeWithTheTargetAndNeverHandles)
{
    Group parent;
    Actor field;
    field.setName(u"field");
    parent.addActor(&field);
    FocusRecorder listener;
    parent.addListener(&listener);
    FocusListener::FocusEvent event;
    event.setType(FocusListener::FocusEvent::Type::keyboard);
    event.setFocused(true);
    field.fire(event);
    // The same event object is fired again with another type. This works because the first pass
    // neither stopped nor cancelled it.
    event.setType(FocusListener::FocusEvent::Type::scroll);
    event.setFocused(false);
    field.fire(event);
    EXPECT_EQ(listener.calls, (std::vector<std::string>{"keyboard field gained", "scroll field lost"}));
    EXPECT_FALSE(event.isHandled());

    event.setRelatedActor(&parent);
    // reset() drops the related actor but keeps the type, so a reused focus event still says
    // `scroll` until its type is set again.
    event.reset();
    EXPECT_EQ(event.getRelatedActor(), nullptr);
    EXPECT_EQ(event.getType(), FocusListener::FocusEvent::Type::scroll);
}

} // namespace
} // namespace zid
