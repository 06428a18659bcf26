// Actor: geometry setters and their hooks, alignment, hit test, sibling order, listener and action
// lists, tree queries, coordinate conversions, text form and lifetime.

#include "scene/Actor.hpp"

#include "math/Vector2.hpp"
#include "scene/Action.hpp"
#include "scene/EventListener.hpp"
#include "scene/Group.hpp"
#include "scene/Stage.hpp"
#include "utils/Errors.hpp"
#include "utils/Pools.hpp"
#include "utils/Text.hpp"

#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace zid
{
namespace
{

// Single bits, so edges can be combined: TOP | RIGHT is 2 + 16 = 18.
constexpr int32_t CENTER = 1;
constexpr int32_t TOP = 2;
constexpr int32_t BOTTOM = 4;
constexpr int32_t LEFT = 8;
constexpr int32_t RIGHT = 16;

// Logs each hook together with the size in place when it ran.
class HookActor : public Actor
{
public:
    std::vector<std::string> hooks;

protected:
    void positionChanged() override
    {
        // The width tells whether the hook ran before or after a new size was stored. Going from
        // width 10 to 30 in one setBounds call must log position@10, not position@30.
        hooks.push_back("position@" + std::to_string(static_cast<int>(getWidth())));
    }
    void sizeChanged() override { hooks.push_back("size"); }
    void scaleChanged() override { hooks.push_back("scale"); }
    void rotationChanged() override { hooks.push_back("rotation"); }
};

// One row of the hook table: a change applied to the prepared actor and the log it must leave, in
// order. An empty list means that no hook may run.
struct HookCase
{
    // Becomes the suffix of the test's name, so it must be unique within the suite and hold only
    // letters, digits and underscores, as GoogleTest requires.
    const char* name;
    std::function<void(Actor&)> change;
    std::vector<std::string> expected;
};

class ActorHooks : public ::testing::TestWithParam<HookCase>
{
};

// Starting from a 10 x 20 actor at (5, 5), scale 1, rotation 0.
TEST_P(ActorHooks, runOnlyWhenAValueChanges)
{
    HookActor actor;
    actor.setBounds(5, 5, 10, 20);
    // The setBounds call above runs hooks of its own on the fresh actor; they must not count
    // towards the case.
    actor.hooks.clear();
    GetParam().change(actor);
    EXPECT_EQ(actor.hooks, GetParam().expected);
}

// Compares unequal to every value, itself included. A setter that tests for a change with !=
// therefore sees one, and any range check written with < or >= is false for it.
const float NaN = std::numeric_limits<float>::quiet_NaN();

// The centre of a 10 x 20 actor at (5, 5) is (5 + 5, 5 + 10) = (10, 15), which is why
// setPositionAlignedSame expects no hook. A rotation of 720 looks the same as 0 but is a different
// stored value, so its hook runs.
INSTANTIATE_TEST_SUITE_P(
    Actor, ActorHooks,
    ::testing::Values(
        HookCase{"setXSame", [](Actor& a) { a.setX(5); }, {}},
        HookCase{"setXNew", [](Actor& a) { a.setX(6); }, {"position@10"}},
        HookCase{"setXNaN", [](Actor& a) { a.setX(NaN); }, {"position@10"}},
        HookCase{"setPositionSame", [](Actor& a) { a.setPosition(5, 5); }, {}},
        HookCase{"setPositionOneAxis", [](Actor& a) { a.setPosition(5, 7); }, {"position@10"}},
        HookCase{"setPositionAlignedSame", [](Actor& a) { a.setPosition(10, 15, CENTER); }, {}},
        HookCase{"moveByZero", [](Actor& a) { a.moveBy(0, 0); }, {}},
        HookCase{"moveBy", [](Actor& a) { a.moveBy(0, 1); }, {"position@10"}},
        HookCase{"setBoundsPositionOnly", [](Actor& a) { a.setBounds(1, 2, 10, 20); }, {"position@10"}},
        HookCase{"setBoundsPositionBeforeSize",
                 [](Actor& a) { a.setBounds(1, 2, 30, 40); },
                 {"position@10", "size"}},
        HookCase{"setBoundsSizeOnly", [](Actor& a) { a.setBounds(5, 5, 30, 20); }, {"size"}},
        HookCase{"setSizeSame", [](Actor& a) { a.setSize(10, 20); }, {}},
        HookCase{"setWidthNew", [](Actor& a) { a.setWidth(11); }, {"size"}},
        HookCase{"sizeByZero", [](Actor& a) { a.sizeBy(0); }, {}},
        HookCase{"sizeByBoth", [](Actor& a) { a.sizeBy(0, 2); }, {"size"}},
        HookCase{"setScaleSame", [](Actor& a) { a.setScale(1); }, {}},
        HookCase{"setScaleOneAxis", [](Actor& a) { a.setScale(1, 2); }, {"scale"}},
        HookCase{"scaleByZero", [](Actor& a) { a.scaleBy(0, 0); }, {}},
        HookCase{"scaleBy", [](Actor& a) { a.scaleBy(0.5f); }, {"scale"}},
        HookCase{"setRotationSame", [](Actor& a) { a.setRotation(0); }, {}},
        HookCase{"setRotation", [](Actor& a) { a.setRotation(720); }, {"rotation"}},
        HookCase{"rotateByZero", [](Actor& a) { a.rotateBy(0); }, {}},
        HookCase{"originNeverHooks",
                 [](Actor& a)
                 {
                     // Both calls move the origin, first to (5, 10) and then to (3, 4), and the
                     // log must still stay empty.
                     a.setOrigin(CENTER);
                     a.setOrigin(3, 4);
                 },
                 {}}),
    [](const ::testing::TestParamInfo<HookCase>& param) { return std::string(param.param.name); });

struct AlignCase
{
    const char* name;
    int32_t alignment;
    // Where the bottom left corner must end up, as getX() and getY() without an alignment report
    // it.
    float expectedX;
    float expectedY;
};

class ActorAlignment : public ::testing::TestWithParam<AlignCase>
{
};

// A 10 by 20 actor positioned at (100, 100) by the given point; right wins over left, top over
// bottom.
TEST_P(ActorAlignment, placesTheAlignedPoint)
{
    const AlignCase& c = GetParam();
    Actor actor;
    actor.setSize(10, 20);
    actor.setPosition(100, 100, c.alignment);
    EXPECT_EQ(actor.getX(), c.expectedX);
    EXPECT_EQ(actor.getY(), c.expectedY);
    // Reading back with the same alignment must undo the offset and give the requested point
    // again.
    EXPECT_EQ(actor.getX(c.alignment), 100);
    EXPECT_EQ(actor.getY(c.alignment), 100);

    // The one-axis setters have to agree with setPosition. A second actor is used so that the
    // first placement cannot hide a setter that does nothing.
    Actor single;
    single.setSize(10, 20);
    single.setX(100, c.alignment);
    single.setY(100, c.alignment);
    EXPECT_EQ(single.getX(), c.expectedX);
    EXPECT_EQ(single.getY(), c.expectedY);
}

// Centre takes off half the size, 100 - 5 = 95 and 100 - 10 = 90; right and top take off all of
// it, 100 - 10 = 90 and 100 - 20 = 80; left and bottom take off nothing. These values are exact in
// a float, so plain equality is enough.
INSTANTIATE_TEST_SUITE_P(
    Actor, ActorAlignment,
    ::testing::Values(AlignCase{"center", CENTER, 95, 90}, AlignCase{"topRight", TOP | RIGHT, 90, 80},
                      AlignCase{"bottomLeft", BOTTOM | LEFT, 100, 100},
                      AlignCase{"leftAndRightTakesRight", LEFT | RIGHT | BOTTOM, 90, 100},
                      AlignCase{"topAndBottomTakesTop", TOP | BOTTOM | LEFT, 100, 80}),
    [](const ::testing::TestParamInfo<AlignCase>& param) { return std::string(param.param.name); });

TEST(Actor, setOriginByAlignmentPrefersLeftAndBottom)
{
    Actor actor;
    actor.setSize(10, 20);
    actor.setOrigin(CENTER);
    EXPECT_EQ(actor.getOriginX(), 5);
    EXPECT_EQ(actor.getOriginY(), 10);
    actor.setOrigin(TOP | RIGHT);
    EXPECT_EQ(actor.getOriginX(), 10);
    EXPECT_EQ(actor.getOriginY(), 20);
    // Contradictory bits: left and bottom win here, unlike getX and getY.
    actor.setOrigin(LEFT | RIGHT | TOP | BOTTOM);
    EXPECT_EQ(actor.getOriginX(), 0);
    EXPECT_EQ(actor.getOriginY(), 0);
    // The actor was never moved, so its right edge is 0 + 10 and its top 0 + 20; changing the
    // origin has no effect on them.
    EXPECT_EQ(actor.getX(RIGHT), 10);
    EXPECT_EQ(actor.getRight(), 10);
    EXPECT_EQ(actor.getTop(), 20);
}

TEST(Actor, rotateByKeepsTheRemainderWithTheSignOfTheSum)
{
    Actor actor;
    // One full turn is dropped: 0 + 370 leaves 10.
    actor.rotateBy(370);
    EXPECT_EQ(actor.getRotation(), 10);
    actor.setRotation(0);
    actor.rotateBy(-30);
    EXPECT_EQ(actor.getRotation(), -30);
    // The sum is -30 - 340 = -370, and the remainder keeps its minus sign: -10, not 350. Callers
    // cannot count on a range of 0 to 360.
    actor.rotateBy(-340);
    EXPECT_EQ(actor.getRotation(), -10);
    // Only rotateBy reduces the angle. setRotation stores what it is given, so getRotation can
    // return more than a full turn.
    actor.setRotation(720);
    EXPECT_EQ(actor.getRotation(), 720);
}

TEST(Actor, setColorCopiesUnclampedButTheFourValueFormClamps)
{
    Actor actor;
    // Writing the fields directly puts values outside 0 to 1 into the colour, and the setter that
    // takes a whole colour must pass them on as they are.
    Color wild;
    wild.r = 2.0f;
    wild.a = -1.0f;
    actor.setColor(wild);
    EXPECT_EQ(actor.getColor().r, 2.0f);
    EXPECT_EQ(actor.getColor().a, -1.0f);
    // Each component is limited to 0 to 1: 2.0 becomes 1, -3.0 becomes 0, and 0.5 stays.
    actor.setColor(2.0f, 0.5f, -3.0f, 1.0f);
    EXPECT_EQ(actor.getColor().r, 1.0f);
    EXPECT_EQ(actor.getColor().g, 0.5f);
    EXPECT_EQ(actor.getColor().b, 0.0f);
    // The colour object is the actor's own: changes in place apply.
    actor.getColor().a = 0.25f;
    EXPECT_EQ(actor.getColor().a, 0.25f);
}

struct HitCase
{
    const char* name;
    float width;
    float height;
    bool visible;
    Touchable touchable;
    float x;
    float y;
    // Passed as the third argument of hit. When true, an actor that is not Touchable::enabled is
    // missed; when false, the touch setting is ignored, but an invisible actor is still missed.
    bool askTouchable;
    bool hit;
};

class ActorHit : public ::testing::TestWithParam<HitCase>
{
};

// The point is in the actor's own coordinates, so no position is set and the box starts at (0, 0).
TEST_P(ActorHit, answersTheActorOnlyInsideTheHalfOpenBox)
{
    const HitCase& c = GetParam();
    Actor actor;
    actor.setSize(c.width, c.height);
    actor.setVisible(c.visible);
    actor.setTouchable(c.touchable);
    EXPECT_EQ(actor.hit(c.x, c.y, c.askTouchable), c.hit ? &actor : nullptr);
}

// Inside means 0 <= x < 10 and 0 <= y < 20, so x = 10 and y = 20 miss, and two actors side by side
// do not both claim the shared edge. With width -10 no x can satisfy both bounds. NaN misses only
// while the check is written as acceptance; a rejection such as x < 0 || x >= width would be false
// for NaN and let it through.
INSTANTIATE_TEST_SUITE_P(
    Actor, ActorHit,
    ::testing::Values(HitCase{"origin", 10, 20, true, Touchable::enabled, 0, 0, true, true},
                      HitCase{"rightEdgeOutside", 10, 20, true, Touchable::enabled, 10, 0, true, false},
                      HitCase{"topEdgeOutside", 10, 20, true, Touchable::enabled, 0, 20, true, false},
                      HitCase{"negative", 10, 20, true, Touchable::enabled, -0.01f, 5, true, false},
                      HitCase{"notANumber", 10, 20, true, Touchable::enabled, NaN, 5, true, false},
                      HitCase{"negativeSize", -10, 20, true, Touchable::enabled, -5, 5, true, false},
                      HitCase{"invisible", 10, 20, false, Touchable::enabled, 1, 1, false, false},
                      HitCase{"disabledAsked", 10, 20, true, Touchable::disabled, 1, 1, true, false},
                      HitCase{"disabledNotAsked", 10, 20, true, Touchable::disabled, 1, 1, false, true},
                      HitCase{"childrenOnlyAsked", 10, 20, true, Touchable::childrenOnly, 1, 1, true, false},
                      HitCase{"childrenOnlyNotAsked", 10, 20, true, Touchable::childrenOnly, 1, 1, false,
                              true}),
    [](const ::testing::TestParamInfo<HitCase>& param) { return std::string(param.param.name); });

TEST(Actor, setZIndexMovesAmongSiblings)
{
    Group group;
    Actor a;
    Actor b;
    Actor c;
    group.addActor(&a);
    group.addActor(&b);
    group.addActor(&c);
    // An index past the end is cut to the last place, so 99 becomes 2 and the order a, b, c turns
    // into b, c, a.
    EXPECT_TRUE(a.setZIndex(99));
    EXPECT_EQ(a.getZIndex(), 2);
    EXPECT_EQ(group.getChild(0), &b);
    // After the cut the target is again index 2, where the actor already is, so nothing moves and
    // the answer is false.
    EXPECT_FALSE(a.setZIndex(99));
    // The order is now c, b, a; moving b to the front below makes it c, a, b. Front is the end of
    // the list, back is index 0.
    c.toBack();
    EXPECT_EQ(group.getChild(0), &c);
    b.toFront();
    EXPECT_EQ(group.getChild(2), &b);
    // The inner catch checks the message and throws on, so that EXPECT_THROW can check the type.
    EXPECT_THROW(
        {
            try
            {
                a.setZIndex(-1);
            }
            catch (const ArgumentError& e)
            {
                EXPECT_STREQ(e.what(), "ZIndex cannot be < 0.");
                throw;
            }
        },
        ArgumentError);

    // A sole child has nowhere to move, and an actor without a parent has no siblings at all; both
    // get false, and the detached one reports index -1.
    Group single;
    Actor only;
    single.addActor(&only);
    EXPECT_FALSE(only.setZIndex(0));
    Actor detached;
    EXPECT_FALSE(detached.setZIndex(3));
    EXPECT_EQ(detached.getZIndex(), -1);
}

// Only the pointer's identity matters in the list test, which sends no events.
class NullListener : public EventListener
{
public:
    bool handle(Event&) override { return false; }
};

TEST(Actor, listenerListsRefuseDuplicatesAndMissingListeners)
{
    Actor actor;
    NullListener listener;
    EXPECT_TRUE(actor.addListener(&listener));
    EXPECT_FALSE(actor.addListener(&listener));
    EXPECT_EQ(actor.getListeners().size, 1);
    // The capture list refuses duplicates too, but its add answers true both times. Only the size
    // shows that the second call added nothing.
    EXPECT_TRUE(actor.addCaptureListener(&listener));
    EXPECT_TRUE(actor.addCaptureListener(&listener));
    EXPECT_EQ(actor.getCaptureListeners().size, 1);
    EXPECT_TRUE(actor.removeListener(&listener));
    EXPECT_FALSE(actor.removeListener(&listener));
    EXPECT_TRUE(actor.removeCaptureListener(&listener));

    // All four methods must reject null with the same message. The failure line after the call is
    // reached only when nothing was thrown.
    for (const auto& call : std::vector<std::function<void()>>{[&] { actor.addListener(nullptr); },
                                                               [&] { actor.removeListener(nullptr); },
                                                               [&] { actor.addCaptureListener(nullptr); },
                                                               [&] { actor.removeCaptureListener(nullptr); }})
    {
        try
        {
            call();
            ADD_FAILURE() << "no error";
        }
        catch (const ArgumentError& e)
        {
            EXPECT_STREQ(e.what(), "listener cannot be null.");
        }
    }
}

// An action that finishes after a given number of steps and logs each step; optionally runs a
// side effect on its step.
class CountingAction : public Action
{
public:
    CountingAction(std::string name_, int32_t steps_, std::vector<std::string>& log_)
        : label(std::move(name_)), steps(steps_), log(log_)
    {
    }
    // Logs the step's time in whole milliseconds, so 0.5 s reads as "first:500". The return value
    // tells the actor whether the action is finished.
    bool act(float delta) override
    {
        log.push_back(label + ":" + std::to_string(static_cast<int>(delta * 1000)));
        // Runs before the step is counted, so the effect changes the actor's list while this
        // action is still in it.
        if (effect)
        {
            effect();
        }
        // Counts down to the finish: with steps = 2 the first call leaves 1 and returns false, the
        // second leaves 0 and returns true.
        return --steps <= 0;
    }

    std::string label;
    int32_t steps;
    // Held by reference, so the log must outlive the action; the tests declare it first.
    std::vector<std::string>& log;
    std::function<void()> effect;
};

TEST(Actor, actRunsActionsInOrderAndDetachesFinishedOnesInTheSamePass)
{
    std::vector<std::string> log;
    Actor actor;
    CountingAction first("first", 1, log);
    CountingAction second("second", 2, log);
    actor.addAction(&first);
    actor.addAction(&second);
    // addAction sets both links, and a finished action loses its actor again.
    EXPECT_EQ(first.getActor(), &actor);
    EXPECT_EQ(first.getTarget(), &actor);

    actor.act(0.5f);
    // The first action leaves the list during this pass and the second moves down to index 0. The
    // pass must not skip it because of that shift.
    EXPECT_EQ(log, (std::vector<std::string>{"first:500", "second:500"}));
    EXPECT_EQ(first.getActor(), nullptr);
    ASSERT_EQ(actor.getActions().size, 1);
    EXPECT_EQ(actor.getActions().items[0], &second);

    actor.act(0.25f);
    EXPECT_FALSE(actor.hasActions());
    EXPECT_EQ(second.getActor(), nullptr);
}

TEST(Actor, actionsAddedDuringThePassRunInItAndRemovedOnesAreFoundByIdentity)
{
    std::vector<std::string> log;
    Actor actor;
    CountingAction added("added", 1, log);
    CountingAction first("first", 1, log);
    CountingAction second("second", 5, log);
    // The first action removes a later one and appends another before it finishes.
    first.effect = [&]
    {
        // The list goes from first, second to first, and then to first, added. When this action
        // finishes, the pass has to remove it from the changed list and go on to the new entry.
        actor.removeAction(&second);
        actor.addAction(&added);
    };
    actor.addAction(&first);
    actor.addAction(&second);
    actor.act(0.001f);
    // The removed action had five steps left and must not log even one, while the appended one
    // runs in the same pass with the same time.
    EXPECT_EQ(log, (std::vector<std::string>{"first:1", "added:1"}));
    EXPECT_FALSE(actor.hasActions());
    EXPECT_EQ(second.getActor(), nullptr);
}

TEST(Actor, clearActionsDetachesEveryAction)
{
    std::vector<std::string> log;
    Actor actor;
    // With three steps each, neither action could finish by itself here, so the empty list and the
    // cleared links come from clearActions alone.
    CountingAction a("a", 3, log);
    CountingAction b("b", 3, log);
    actor.addAction(&a);
    actor.addAction(&b);
    actor.clearActions();
    EXPECT_EQ(a.getActor(), nullptr);
    EXPECT_EQ(b.getActor(), nullptr);
    EXPECT_FALSE(actor.hasActions());
    actor.act(1);
    EXPECT_TRUE(log.empty());
}

class ThrowingAction : public Action
{
public:
    bool act(float) override { throw StateError("broken step"); }
};

TEST(Actor, anActionErrorIsWrappedWithTheStartOfTheTextForm)
{
    struct Case
    {
        std::u16string name;
        std::string message;
    };
    // Longer than the limit, to show the cut: 128 characters of the name remain after the "Actor:
    // " prefix.
    const std::u16string longName(200, u'n');
    for (const Case& c : {Case{u"hero", "Actor: hero"}, Case{longName, "Actor: " + std::string(128, 'n')}})
    {
        Actor actor;
        actor.setName(c.name);
        ThrowingAction action;
        actor.addAction(&action);
        try
        {
            actor.act(0.1f);
            ADD_FAILURE() << "no error";
        }
        catch (const Error& e)
        {
            EXPECT_EQ(std::string(e.what()), c.message);
            // The original error travels inside the wrapper as an exception pointer. Rethrowing it
            // is the way to check its type and message.
            ASSERT_TRUE(e.cause() != nullptr);
            try
            {
                std::rethrow_exception(e.cause());
            }
            catch (const StateError& cause)
            {
                EXPECT_STREQ(cause.what(), "broken step");
            }
        }
        // The action stays in the list as it was.
        EXPECT_EQ(actor.getActions().size, 1);
        // The action is declared after the actor and so is destroyed first. Clearing the list
        // keeps the actor from holding a pointer to a dead action.
        actor.clearActions();
    }
}

// A pooled action comes back to its pool when it finishes and is reset there.
class PooledStep : public Action
{
public:
    bool act(float) override { return true; }
    void restart() override { ++restarts; }
    // Counts the resets, so the test can tell that the action was reset exactly once on its way
    // back.
    int32_t restarts = 0;
};

TEST(Actor, aFinishedPooledActionReturnsToItsPoolReset)
{
    Pool<PooledStep>& pool = Pools::get<PooledStep>();
    PooledStep* action = pool.obtain();
    // This link is what sends the action back when it finishes; the test took it from the pool
    // directly and sets the link itself.
    action->setPool(&pool);
    // The count is compared with its earlier value, not with a fixed number, because the pool is
    // reached through Pools and may already hold free objects.
    const int32_t freeBefore = pool.getFree();
    Actor actor;
    actor.addAction(action);
    actor.act(0.1f);
    EXPECT_EQ(pool.getFree(), freeBefore + 1);
    EXPECT_EQ(action->getPool(), nullptr);
    EXPECT_EQ(action->getTarget(), nullptr);
    EXPECT_EQ(action->restarts, 1);
    // Taking the action out again matters for the delete below: left in the pool, it would be
    // handed out later as a dangling pointer.
    EXPECT_EQ(pool.obtain(), action);
    delete action;
}

TEST(Actor, treeQueriesWalkTheParentLinks)
{
    Group top;
    Group middle;
    Actor leaf;
    Actor stranger;
    top.addActor(&middle);
    middle.addActor(&leaf);
    // An actor counts as its own descendant. The search in firstAscendant starts at the actor
    // itself too, so middle finds middle and not top.
    EXPECT_TRUE(leaf.isDescendantOf(&leaf));
    EXPECT_TRUE(leaf.isDescendantOf(&top));
    EXPECT_FALSE(top.isDescendantOf(&leaf));
    EXPECT_TRUE(top.isAscendantOf(&leaf));
    EXPECT_FALSE(stranger.isAscendantOf(&leaf));
    EXPECT_EQ(leaf.firstAscendant<Group>(), &middle);
    EXPECT_EQ(middle.firstAscendant<Group>(), &middle);
    // The whole chain is searched without finding a Stage, and the answer is null, not an error.
    EXPECT_EQ(leaf.firstAscendant<Stage>(), nullptr);
    try
    {
        leaf.isDescendantOf(nullptr);
        ADD_FAILURE() << "no error";
    }
    catch (const ArgumentError& e)
    {
        EXPECT_STREQ(e.what(), "actor cannot be null.");
    }
    EXPECT_THROW(leaf.isAscendantOf(nullptr), ArgumentError);

    EXPECT_TRUE(leaf.ascendantsVisible());
    // Only the topmost group is hidden; leaf and middle keep their own visible flags. The answer
    // turns false only if the walk goes all the way up.
    top.setVisible(false);
    EXPECT_FALSE(leaf.ascendantsVisible());
    EXPECT_FALSE(leaf.ancestorsVisible());
}

TEST(Actor, removeAsksTheParent)
{
    Group group;
    Actor actor;
    // Without a parent there is nobody to ask, so the answer is false. After a successful removal
    // both sides must be unlinked, the actor's parent and the group's child list.
    EXPECT_FALSE(actor.remove());
    group.addActor(&actor);
    EXPECT_TRUE(actor.remove());
    EXPECT_FALSE(actor.hasParent());
    EXPECT_FALSE(group.hasChildren());
}

// Adds nothing but a class name of its own. It sits in an unnamed namespace inside zid, so the
// text form has to drop those qualifiers.
class NamedWidget : public Actor
{
};

TEST(Actor, textFormIsTheNameOrTheUnqualifiedClassName)
{
    Actor plain;
    EXPECT_EQ(plain.toString(), u"Actor");
    NamedWidget widget;
    EXPECT_EQ(widget.toString(), u"NamedWidget");
    widget.setName(u"ok button");
    EXPECT_EQ(widget.toString(), u"ok button");
    // An absent name brings back the class name.
    widget.setName(std::nullopt);
    EXPECT_EQ(widget.toString(), u"NamedWidget");
}

struct ConversionCase
{
    const char* name;
    // The rows below fill these by position, so the order here must match theirs.
    float x, y, originX, originY, scaleX, scaleY, rotation;
    Vector2 local;
    Vector2 parent;
};

class ActorConversion : public ::testing::TestWithParam<ConversionCase>
{
};

// Each path of the conversion (translation only, scale, rotation) against a worked point, and the
// way back.
TEST_P(ActorConversion, localToParentAndBack)
{
    const ConversionCase& c = GetParam();
    Actor actor;
    actor.setPosition(c.x, c.y);
    actor.setOrigin(c.originX, c.originY);
    actor.setScale(c.scaleX, c.scaleY);
    actor.setRotation(c.rotation);
    Vector2 p = c.local;
    // The conversion changes the given vector in place and returns a reference to that same
    // object, which comparing the addresses proves.
    EXPECT_EQ(&actor.localToParentCoordinates(p), &p);
    EXPECT_NEAR(p.x, c.parent.x, 1e-4f);
    EXPECT_NEAR(p.y, c.parent.y, 1e-4f);
    // The way back starts from the computed parent point, so this checks that the two conversions
    // are inverse to each other.
    EXPECT_EQ(&actor.parentToLocalCoordinates(p), &p);
    EXPECT_NEAR(p.x, c.local.x, 1e-4f);
    EXPECT_NEAR(p.y, c.local.y, 1e-4f);
}

// In the translation row the origin (3, 4) must have no effect, since nothing is scaled or turned
// about it: (1 + 10, 2 + 20) = (11, 22).
INSTANTIATE_TEST_SUITE_P(
    Actor, ActorConversion,
    ::testing::Values(ConversionCase{"translation", 10, 20, 3, 4, 1, 1, 0, {1, 2}, {11, 22}},
                      // ((1 - 3) * 2 + 3) + 10 = 9; ((2 - 4) * 3 + 4) + 20 = 18
                      ConversionCase{"scaleAboutOrigin", 10, 20, 3, 4, 2, 3, 0, {1, 2}, {9, 18}},
                      // A quarter turn about the origin (0, 0): (1, 0) goes to (0, 1).
                      ConversionCase{"quarterTurn", 10, 20, 0, 0, 1, 1, 90, {1, 0}, {10, 21}},
                      // About the origin (5, 5) with scale 2: (7, 5) is 2 right of it, scaled 4,
                      // turned to 4 above it.
                      ConversionCase{"turnScaleAboutOrigin", 0, 0, 5, 5, 2, 2, 90, {7, 5}, {5, 9}}),
    [](const ::testing::TestParamInfo<ConversionCase>& param) { return std::string(param.param.name); });

TEST(Actor, stageCoordinatesRoundTripThroughNestedTransforms)
{
    Group root;
    Group outer;
    Actor inner;
    root.addActor(&outer);
    outer.addActor(&inner);
    root.setPosition(3, -2);
    outer.setBounds(100, 50, 40, 40);
    // The middle of the 40 x 40 group, so its turn and its uneven scale act about the centre and
    // the origin terms of the conversion matter.
    outer.setOrigin(20, 20);
    outer.setRotation(33);
    outer.setScale(1.5f, 0.75f);
    inner.setPosition(7, 9);
    inner.setRotation(-71);
    inner.setScale(2);
    // No Stage is involved: the conversion climbs to the topmost parent. Rounding builds up over
    // the nested levels in both directions, so the result is compared with a tolerance.
    for (const Vector2& start : {Vector2(0, 0), Vector2(13.5f, -4), Vector2(-200, 321)})
    {
        Vector2 p = start;
        inner.localToStageCoordinates(p);
        inner.stageToLocalCoordinates(p);
        EXPECT_NEAR(p.x, start.x, 1e-3f);
        EXPECT_NEAR(p.y, start.y, 1e-3f);
    }

    // The root's own position counts in both directions.
    Actor child;
    root.addActor(&child);
    Vector2 p(1, 1);
    child.localToStageCoordinates(p);
    // The child sits at (0, 0) and the root at (3, -2), so (1, 1) becomes (1 + 3, 1 - 2) = (4,
    // -1).
    EXPECT_EQ(p, Vector2(4, -1));

    // Into a sibling's coordinates.
    Vector2 q(0, 0);
    // The child and inner share only the root, so the point has to go up from one and down into
    // the other. The return trip must end at (0, 0) again.
    child.localToActorCoordinates(inner, q);
    Vector2 back = q;
    inner.localToActorCoordinates(child, back);
    EXPECT_NEAR(back.x, 0, 1e-3f);
    EXPECT_NEAR(back.y, 0, 1e-3f);
}

TEST(Actor, aZeroScaleMakesTheWayBackNonFinite)
{
    Group parent;
    Actor actor;
    parent.addActor(&actor);
    actor.setSize(10, 10);
    actor.setScale(0, 1);
    Vector2 p(5, 5);
    // The way back divides by the scale, here an x offset of 5 by 0, which gives infinity in
    // floating point and raises no error. Such a point then fails the bounds check in hit, so a
    // flattened actor is not hit.
    actor.parentToLocalCoordinates(p);
    EXPECT_FALSE(std::isfinite(p.x));
    EXPECT_EQ(actor.hit(p.x, p.y, true), nullptr);
}

TEST(Actor, localToAscendantRefusesAnActorOutsideTheChain)
{
    Group top;
    Group mid;
    Actor leaf;
    Actor other;
    other.setName(u"other");
    top.addActor(&mid);
    mid.addActor(&leaf);
    mid.setPosition(5, 5);
    Vector2 p(1, 1);
    leaf.localToAscendantCoordinates(&mid, p);
    // The result is in mid's own coordinates, so mid's position is not added yet: leaf sits at (0,
    // 0) and the point stays (1, 1). Going on to top adds (5, 5).
    EXPECT_EQ(p, Vector2(1, 1));
    leaf.localToAscendantCoordinates(&top, p);
    EXPECT_EQ(p, Vector2(6, 6));
    leaf.setName(u"leaf");
    // The leaf itself is refused as well, although isDescendantOf accepts an actor as its own
    // descendant. The message names the actor passed in, not the one being converted.
    for (const Actor* wrong : {static_cast<const Actor*>(&leaf), static_cast<const Actor*>(&other)})
    {
        try
        {
            Vector2 v;
            leaf.localToAscendantCoordinates(wrong, v);
            ADD_FAILURE() << "no error";
        }
        catch (const ArgumentError& e)
        {
            EXPECT_EQ(std::string(e.what()), "Actor is not an ascendant: " + toUtf8(wrong->toString()));
        }
    }
}

TEST(Actor, clipBeginRefusesEmptyAreasAndActorsOffStage)
{
    Actor actor;
    actor.setSize(10, 10);
    EXPECT_FALSE(actor.clipBegin(0, 0, 0, 10));
    EXPECT_FALSE(actor.clipBegin(0, 0, 10, -1));
    // The actor's own 10 x 10 area is not empty, so this refusal comes from the missing stage.
    EXPECT_FALSE(actor.clipBegin());
}

TEST(Actor, debugSwitchesOnTheStageOverlayForGood)
{
    // The flag is static and shared with the other tests in the process, so its value is saved
    // here and put back at the end.
    const bool before = Stage::debug;
    Stage::debug = false;
    Actor actor;
    actor.setDebug(false);
    EXPECT_FALSE(Stage::debug);
    // Returns the actor itself for chaining, and switches on both the actor's own flag and the one
    // on Stage.
    EXPECT_EQ(&actor.debug(), &actor);
    EXPECT_TRUE(actor.getDebug());
    EXPECT_TRUE(Stage::debug);
    // Switching off one actor leaves the shared flag on; setDebug(false) does not lower it.
    actor.setDebug(false);
    EXPECT_TRUE(Stage::debug);
    Stage::debug = before;
}

TEST(Actor, anActorDestroyedInAGroupLeavesItsChildren)
{
    Group group;
    Actor kept;
    group.addActor(&kept);
    {
        // Destroyed at the end of this block while still in the group. Its destructor has to take
        // it out of the list, or the group would keep a dangling pointer.
        Actor gone;
        group.addActor(&gone);
        EXPECT_EQ(group.getChildren().size, 2);
    }
    ASSERT_EQ(group.getChildren().size, 1);
    EXPECT_EQ(group.getChild(0), &kept);

    // And a group destroyed first leaves its children detached.
    Actor orphan;
    {
        // The group does not own its children, so the orphan outlives it. The group's destructor
        // has to clear the child's parent link, which would otherwise point to a dead object.
        Group parent;
        parent.addActor(&orphan);
    }
    EXPECT_FALSE(orphan.hasParent());
}

} // namespace
} // namespace zid
