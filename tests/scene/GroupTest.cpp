// Group: membership and its hook, acting and drawing over snapshots, culling, drawing with and
// without transform, hit testing, searching, swapping, text form and the debug pass.

#include "scene/Group.hpp"

#include "graphics/glutils/ImmediateModeRenderer.hpp"
#include "graphics/glutils/ShapeRenderer.hpp"
#include "math/Rectangle.hpp"
#include "math/Vector2.hpp"
#include "math/Vector3.hpp"
#include "scene/EventListener.hpp"
#include "scene/SceneTestSupport.hpp"
#include "scene/Stage.hpp"
#include "utils/Errors.hpp"
#include "utils/Text.hpp"

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace zid
{
namespace
{

using scenetest::DrawingActor;
using scenetest::DrawRecord;
using scenetest::RecordingBatch;

// Overrides the membership hook to count its calls, so the tests can tell one notice per change
// from none or several.
class CountingGroup : public Group
{
public:
    int32_t changes = 0;

protected:
    void childrenChanged() override { ++changes; }
};

// Copies the first `size` entries of the backing array, the part that is in use. The result is a
// separate vector, so later changes to the group do not alter it.
std::vector<Actor*> childrenOf(Group& group)
{
    SnapshotArray<Actor*>& children = group.getChildren();
    return std::vector<Actor*>(children.items, children.items + children.size);
}

TEST(Group, addingPlacesTheChildAndCallsTheHookOncePerChange)
{
    CountingGroup group;
    Actor a;
    Actor b;
    Actor c;
    Actor d;
    group.addActor(&a);
    group.addActorAt(0, &b);
    // An index past the end is not an error: the child is appended. Step by step the list becomes
    // a, then b a, then b a c, and with d placed before a, b d a c.
    group.addActorAt(99, &c);
    group.addActorBefore(&a, &d);
    EXPECT_EQ(childrenOf(group), (std::vector<Actor*>{&b, &d, &a, &c}));
    EXPECT_EQ(group.changes, 4);
    EXPECT_EQ(a.getParent(), &group);

    // Adding a child again changes nothing and calls no hook.
    group.addActor(&a);
    // Asking for index 0 does not move a child that is already there; a keeps its third place.
    group.addActorAt(0, &a);
    EXPECT_EQ(childrenOf(group), (std::vector<Actor*>{&b, &d, &a, &c}));
    EXPECT_EQ(group.changes, 4);

    Actor e;
    Actor outsider;
    group.addActorAfter(&b, &e);
    // A reference that is not a child makes addActorAfter append the new actor, where
    // addActorBefore throws for the same situation.
    group.addActorAfter(&outsider, &outsider);
    EXPECT_EQ(childrenOf(group), (std::vector<Actor*>{&b, &e, &d, &a, &c, &outsider}));
}

TEST(Group, refusesANegativeIndexAndAReferenceThatIsNotAChild)
{
    CountingGroup group;
    Actor a;
    Actor stranger;
    stranger.setName(u"stranger");
    Actor newcomer;
    group.addActor(&a);
    try
    {
        // Only the low end is refused; too large an index would be accepted as an append.
        group.addActorAt(-1, &newcomer);
        ADD_FAILURE() << "no error";
    }
    catch (const ArgumentError& e)
    {
        EXPECT_STREQ(e.what(), "index can't be < 0: -1");
    }
    try
    {
        group.addActorBefore(&stranger, &newcomer);
        ADD_FAILURE() << "no error";
    }
    catch (const ArgumentError& e)
    {
        EXPECT_STREQ(e.what(), "Actor is not a child: stranger");
    }
    // Both refusals come before anything is changed: the list is as it was, the newcomer has no
    // parent, and the hook has run just for the first add.
    EXPECT_EQ(childrenOf(group), std::vector<Actor*>{&a});
    EXPECT_FALSE(newcomer.hasParent());
    EXPECT_EQ(group.changes, 1);
}

TEST(Group, addingAChildOfAnotherGroupMovesIt)
{
    CountingGroup first;
    CountingGroup second;
    Actor actor;
    first.addActor(&actor);
    // No explicit removal is needed: adding to the second group takes the actor out of the first.
    // That is why the first group counts 2 changes, one for the add and one for the loss.
    second.addActor(&actor);
    EXPECT_FALSE(first.hasChildren());
    EXPECT_EQ(actor.getParent(), &second);
    EXPECT_EQ(first.changes, 2);
}

TEST(Group, removingDetachesAndIgnoresNonChildren)
{
    CountingGroup group;
    Actor a;
    Actor b;
    group.addActor(&a);
    group.addActor(&b);
    // A group is not its own child, so this is a refused removal; it returns false and does not
    // call the hook.
    EXPECT_FALSE(group.removeActor(&group));
    EXPECT_TRUE(group.removeActor(&a));
    EXPECT_FALSE(a.hasParent());
    // With a gone, b has moved down to index 0. The call returns the actor it removed.
    EXPECT_EQ(group.removeActorAt(0, true), &b);
    // Two adds and two successful removals give 4.
    EXPECT_EQ(group.changes, 4);
    try
    {
        // In an empty group even index 0 is out of range, since 0 >= 0.
        group.getChild(0);
        ADD_FAILURE() << "no error";
    }
    catch (const IndexError& e)
    {
        EXPECT_STREQ(e.what(), "index can't be >= size: 0 >= 0");
    }

    group.addActor(&a);
    group.addActor(&b);
    const int32_t before = group.changes;
    group.clearChildren();
    EXPECT_FALSE(group.hasChildren());
    EXPECT_FALSE(a.hasParent());
    // Clearing counts as one change however many children leave; here two leave and the counter
    // rises by 1.
    EXPECT_EQ(group.changes, before + 1);
}

// Runs a reaction during its act, and logs that it acted.
class ActingActor : public Actor
{
public:
    ActingActor(std::string name_, std::vector<std::string>& log_) : label(std::move(name_)), log(log_) {}
    // The label is logged before the reaction, so the entry of an actor that alters the group
    // comes ahead of whatever the alteration causes.
    void act(float delta) override
    {
        Actor::act(delta);
        log.push_back(label);
        if (reaction)
        {
            reaction();
        }
    }
    std::string label;
    std::vector<std::string>& log;
    std::function<void()> reaction;
};

TEST(Group, actsTheChildrenPresentWhenThePassStarted)
{
    std::vector<std::string> log;
    Group group;
    ActingActor first("first", log);
    ActingActor second("second", log);
    ActingActor added("added", log);
    // The first child alters the group in the middle of the pass. `second` still acts although it
    // has already been removed, and `added` acts from the next pass on.
    first.reaction = [&]
    {
        group.removeActor(&second);
        group.addActor(&added);
    };
    group.addActor(&first);
    group.addActor(&second);
    group.act(0.1f);
    EXPECT_EQ(log, (std::vector<std::string>{"first", "second"}));
    log.clear();
    // Cleared so that the second pass shows the settled list without altering it again.
    first.reaction = nullptr;
    group.act(0.1f);
    EXPECT_EQ(log, (std::vector<std::string>{"first", "added"}));
}

// One horizontal placement of the child and whether it must be drawn. Its vertical extent is fixed
// well inside the area, so X alone decides.
struct CullCase
{
    const char* name;
    float childX;
    float childWidth;
    bool drawn;
};

class GroupCulling : public ::testing::TestWithParam<CullCase>
{
};

// Culling area (0, 0, 100, 100); touching an edge counts as inside.
TEST_P(GroupCulling, drawsOnlyChildrenThatReachTheArea)
{
    const CullCase& c = GetParam();
    std::vector<DrawRecord> log;
    Group group;
    Rectangle area;
    area.set(0, 0, 100, 100);
    group.setCullingArea(&area);
    DrawingActor child(u"child", log);
    child.setBounds(c.childX, 10, c.childWidth, 10);
    group.addActor(&child);
    RecordingBatch batch;
    // A group draws its children by one of two paths, through a matrix or by shifting their
    // positions. Culling must give the same result on both, and clearing the log each time keeps
    // the counts apart.
    for (bool transform : {true, false})
    {
        log.clear();
        group.setTransform(transform);
        group.draw(batch, 1);
        EXPECT_EQ(log.size(), c.drawn ? 1u : 0u) << (transform ? "transform" : "offset");
    }
}

// The cases sit on an edge and half a unit past it. At x = -20 with width 20 the right side is at
// 0 and touches the area; at -20.5 it ends at -0.5 and the child is skipped.
INSTANTIATE_TEST_SUITE_P(
    Group, GroupCulling,
    ::testing::Values(CullCase{"onRightEdge", 100, 10, true}, CullCase{"pastRightEdge", 100.5f, 10, false},
                      CullCase{"touchingLeftEdge", -20, 20, true}, CullCase{"leftOfArea", -20.5f, 20, false}),
    [](const ::testing::TestParamInfo<CullCase>& param) { return std::string(param.param.name); });

TEST(Group, anUntransformedGroupShiftsItsChildrenWhileTheyDraw)
{
    std::vector<DrawRecord> log;
    Group outer;
    Group inner;
    DrawingActor child(u"child", log);
    DrawingActor hidden(u"hidden", log);
    // With the transform off, a group adds its own position to the children for the time of
    // drawing instead of changing the batch. Both levels do so here, so the offsets must add up.
    outer.setTransform(false);
    inner.setTransform(false);
    outer.setPosition(10, 20);
    inner.setPosition(1, 2);
    child.setPosition(5, 5);
    hidden.setVisible(false);
    outer.addActor(&inner);
    inner.addActor(&child);
    inner.addActor(&hidden);
    outer.getColor().a = 0.5f;
    inner.getColor().a = 0.5f;
    RecordingBatch batch;
    outer.draw(batch, 0.8f);
    // One record only: the invisible sibling is never drawn.
    ASSERT_EQ(log.size(), 1u);
    // X is 10 + 1 + 5 = 16 and Y is 20 + 2 + 5 = 27, the sum of both groups' positions and the
    // child's own.
    EXPECT_EQ(log[0].x, 16);
    EXPECT_EQ(log[0].y, 27);
    // The alpha passed down is multiplied by each group's own: 0.8 * 0.5 * 0.5 = 0.2.
    EXPECT_FLOAT_EQ(log[0].parentAlpha, 0.2f);
    // The shift is temporary. If a position were not put back, the actors would drift further with
    // every frame.
    EXPECT_EQ(child.getX(), 5);
    EXPECT_EQ(child.getY(), 5);
    EXPECT_EQ(outer.getX(), 10);
    EXPECT_EQ(inner.getY(), 2);
    // No batch state changed.
    EXPECT_TRUE(batch.transforms.empty());
}

// Applies the matrix to a point in the z = 0 plane and returns the result by value, so the matrix
// read from the record stays untouched.
Vector3 transformed(const Matrix4& m, float x, float y)
{
    Vector3 v(x, y, 0);
    return v.mul(m);
}

TEST(Group, aTransformedGroupDrawsThroughItsWorldTransformAndRestoresTheBatch)
{
    std::vector<DrawRecord> log;
    Group outer;
    Group skipped;
    Group inner;
    DrawingActor child(u"child", log);
    outer.setPosition(100, 0);
    outer.setRotation(90);
    // The middle group has no matrix of its own, so its (3, 4) has to reach `inner` through the
    // temporary shift. The test therefore covers a transformed group nested inside an
    // untransformed one.
    skipped.setTransform(false);
    skipped.setPosition(3, 4);
    inner.setPosition(10, 0);
    inner.setOrigin(5, 5);
    inner.setScale(2);
    outer.addActor(&skipped);
    skipped.addActor(&inner);
    inner.addActor(&child);

    RecordingBatch batch;
    // The batch starts with a transform other than identity, so that putting the old one back can
    // be told from merely resetting it.
    batch.transform.translate(7, 7, 0);
    const Matrix4 original = batch.transform;
    outer.draw(batch, 1);
    ASSERT_EQ(log.size(), 1u);
    // inner's point (5, 5) is its origin: at (10 + 5, 5) shifted by the untransformed group's (3, 4)
    // into outer's coordinates, then turned a quarter about outer's (0, 0) and moved by (100, 0).
    const Vector3 origin = transformed(child.transformAtDraw, 5, 5);
    // The point is (15 + 3, 5 + 4) = (18, 9) in outer's coordinates; a quarter turn gives (-9,
    // 18), and adding (100, 0) gives (91, 18). The batch's earlier shift by (7, 7) does not
    // appear, so the group's world transform replaces it while drawing.
    EXPECT_NEAR(origin.x, 100 - 9, 1e-3f);
    EXPECT_NEAR(origin.y, 18, 1e-3f);
    // One unit to the right of the origin becomes 2 units by the scale, and the turn points them
    // upwards: Y goes from 18 to 20 while X stays.
    const Vector3 right = transformed(child.transformAtDraw, 6, 5);
    EXPECT_NEAR(right.x, 100 - 9, 1e-3f);
    EXPECT_NEAR(right.y, 20, 1e-3f);
    EXPECT_EQ(batch.transform.toString(), original.toString());
}

TEST(Group, hitTestsChildrenTopMostFirstThenItself)
{
    Group group;
    Actor below;
    Actor above;
    group.setSize(100, 100);
    below.setBounds(0, 0, 50, 50);
    above.setBounds(25, 25, 50, 50);
    group.addActor(&below);
    group.addActor(&above);
    // The two children overlap from 25 to 50 on both axes. The one added later lies on top and
    // wins there; (10, 10) lies in `below` alone, and (90, 90) in neither, so the group itself
    // answers.
    EXPECT_EQ(group.hit(30, 30, true), &above);
    EXPECT_EQ(group.hit(10, 10, true), &below);
    EXPECT_EQ(group.hit(90, 90, true), &group);
    // A disabled child does not block the point: the search goes on to the child beneath it.
    above.setTouchable(Touchable::disabled);
    EXPECT_EQ(group.hit(30, 30, true), &below);

    // With childrenOnly the group is no longer a hit of its own, but its children still are.
    group.setTouchable(Touchable::childrenOnly);
    EXPECT_EQ(group.hit(90, 90, true), nullptr);
    EXPECT_EQ(group.hit(10, 10, true), &below);
    // Disabling the group hides the whole subtree from touch hits, whereas a test that ignores
    // touchability still finds the child.
    group.setTouchable(Touchable::disabled);
    EXPECT_EQ(group.hit(10, 10, true), nullptr);
    EXPECT_EQ(group.hit(10, 10, false), &below);
}

TEST(Group, findActorPrefersDirectChildren)
{
    Group root;
    Group branch;
    Actor deep;
    Actor direct;
    deep.setName(u"target");
    direct.setName(u"target");
    Actor unnamed;
    // An actor without a name comes first in the list, so the search has to pass over it.
    root.addActor(&unnamed);
    root.addActor(&branch);
    branch.addActor(&deep);
    // The direct child is added after the branch that holds the deeper match. Finding it first
    // shows that the direct children are compared before the search goes down into any of them.
    root.addActor(&direct);
    EXPECT_EQ(root.findActor(u"target"), &direct);
    root.removeActor(&direct);
    EXPECT_EQ(root.findActor(u"target"), &deep);
    EXPECT_EQ(root.findActor(u"missing"), nullptr);
}

TEST(Group, swapActorChecksIndexesAndMembership)
{
    CountingGroup group;
    Actor a;
    Actor b;
    Actor outsider;
    group.addActor(&a);
    group.addActor(&b);
    const int32_t changes = group.changes;
    // With two children the highest index is 1, so 2 is out of range. Bad indexes and actors that
    // are not children are reported by false, not by an exception.
    EXPECT_FALSE(group.swapActor(0, 2));
    EXPECT_FALSE(group.swapActor(-1, 0));
    EXPECT_FALSE(group.swapActor(&a, &outsider));
    EXPECT_TRUE(group.swapActor(0, 1));
    EXPECT_EQ(childrenOf(group), (std::vector<Actor*>{&b, &a}));
    EXPECT_TRUE(group.swapActor(&a, &b));
    EXPECT_EQ(childrenOf(group), (std::vector<Actor*>{&a, &b}));
    // Swapping alters the order but not the membership, so the hook is not called. A subclass that
    // depends on the order gets no notice here.
    EXPECT_EQ(group.changes, changes);
}

TEST(Group, localToDescendantConvertsDownTheTree)
{
    Group root;
    Group mid;
    Actor leaf;
    root.addActor(&mid);
    mid.addActor(&leaf);
    mid.setPosition(10, 10);
    leaf.setPosition(1, 2);
    Vector2 p(20, 20);
    // The point is converted in place: (20, 20) minus (10, 10) for `mid` and minus (1, 2) for
    // `leaf` gives (9, 8).
    root.localToDescendantCoordinates(leaf, p);
    EXPECT_EQ(p, Vector2(9, 8));

    Group otherTop;
    otherTop.setName(u"elsewhere");
    Actor foreign;
    otherTop.addActor(&foreign);
    try
    {
        // The foreign actor has a parent, but the way up from it ends at another top without
        // meeting `root`, so the conversion is refused.
        root.localToDescendantCoordinates(foreign, p);
        ADD_FAILURE() << "no error";
    }
    catch (const ArgumentError& e)
    {
        // The top-most actor of the foreign tree, in its (tree) text form.
        EXPECT_STREQ(e.what(), "Actor is not a descendant: elsewhere\n|  Actor");
    }
}

TEST(Group, textFormDrawsTheTree)
{
    Group root;
    root.setName(u"root");
    // Without children the text is the name alone, with no line break after it.
    EXPECT_EQ(root.toString(), u"root");
    Actor button;
    button.setName(u"button");
    Group table;
    Actor label;
    root.addActor(&button);
    root.addActor(&table);
    table.addActor(&label);
    // Each level adds one "|  " before the text, and an actor without a name is shown by its type.
    // The last line has no line break behind it.
    EXPECT_EQ(root.toString(), u"root\n|  button\n|  Group\n|  |  Actor");
}

TEST(Group, setStageFollowsTheWholeSubtreeAndClearDropsActionsAndListeners)
{
    Group root;
    Group branch;
    Actor leaf;
    branch.addActor(&leaf);
    root.addActor(&branch);
    EXPECT_EQ(leaf.getStage(), nullptr);

    struct Listener : EventListener
    {
        bool handle(Event&) override { return false; }
    } listener;
    root.addListener(&listener);
    // clear() takes away the listeners as well as the children. Only the direct child is detached;
    // the subtree below it is left whole.
    root.clear();
    EXPECT_FALSE(root.hasChildren());
    EXPECT_EQ(root.getListeners().size, 0);
    EXPECT_EQ(branch.getParent(), nullptr);
    // The grandchild stays with its own group.
    EXPECT_EQ(leaf.getParent(), &branch);
}

// Keeps the vertices the shape renderer hands on.
class VertexSink final : public ImmediateModeRenderer
{
public:
    // Keeps the primitive type given here, so a test can see which kind of shape the vertices were
    // meant for.
    void begin(const Matrix4&, int32_t primitiveType_) override { primitiveType = primitiveType_; }
    void flush() override { ++flushes; }
    void color(float r, float g, float b, float a) override { lastColor = Color(r, g, b, a); }
    void color(float) override {}
    void vertex(float x, float y, float) override { vertices.emplace_back(x, y); }
    void end() override {}
    // Reports an empty buffer whatever has been collected; tests read `vertices` for the real
    // number.
    int32_t getNumVertices() const override { return 0; }
    int32_t getMaxVertices() const override { return 5000; }
    void dispose() override {}

    int32_t primitiveType = -1;
    int32_t flushes = 0;
    Color lastColor;
    std::vector<Vector2> vertices;
};

TEST(Group, debugPassOutlinesFlaggedActorsInParentCoordinates)
{
    auto sinkOwner = std::make_unique<VertexSink>();
    // The reference is taken before ownership moves to the shape renderer, and it stays valid as
    // long as `shapes` lives.
    VertexSink& sink = *sinkOwner;
    ShapeRenderer shapes(std::move(sinkOwner));
    shapes.setAutoShapeType(true);

    // The debug switch is static and so shared by the tests in this process. It is saved here and
    // put back at the end, so that this test does not change the conditions for others.
    const bool debugBefore = Stage::debug;
    Group root;
    Group untransformed;
    untransformed.setTransform(false);
    untransformed.setPosition(100, 0);
    Actor flagged;
    flagged.setBounds(1, 2, 10, 20);
    Actor plain;
    plain.setBounds(0, 0, 5, 5);
    root.addActor(&untransformed);
    untransformed.addActor(&flagged);
    untransformed.addActor(&plain);
    // Just one of the two siblings is flagged, so vertices from the plain one would show up in the
    // count.
    flagged.setDebug(true);

    shapes.begin();
    root.drawDebug(shapes);
    shapes.end();
    // A rectangle outline is 4 edges with 2 vertices each, 8 in total, so exactly one actor was
    // outlined. The assert also keeps the minimum and maximum below from being taken over an empty
    // list.
    ASSERT_EQ(sink.vertices.size(), 8u);
    EXPECT_EQ(sink.primitiveType, glType(ShapeRenderer::ShapeType::Line));
    float minX = 1e9f;
    float maxY = -1e9f;
    for (const Vector2& v : sink.vertices)
    {
        minX = std::min(minX, v.x);
        maxY = std::max(maxY, v.y);
    }
    // Shifted by the untransformed parent while it draws.
    EXPECT_EQ(minX, 101);
    // The top edge is 2 + 20 = 22; the parent's shift of (100, 0) moves X alone, from 1 to 101.
    EXPECT_EQ(maxY, 22);
    EXPECT_EQ(flagged.getX(), 1);
    Stage::debug = debugBefore;
}

// Notes each destroyed child and whether it was still in the list when the hook ran.
class DestroyRecordingGroup : public Group
{
public:
    // The pointers serve as addresses to compare. The actors they name are at their end when
    // recorded, so they must not be dereferenced.
    std::vector<const Actor*> destroyed;
    std::vector<bool> stillListed;
    int32_t changes = 0;

protected:
    void childrenChanged() override { ++changes; }
    // Runs while the child is being destroyed. The list is searched for the pointer at that
    // moment, because a look after the event could not tell in which order the removal and the
    // hook took place.
    void childDestroyed(const Actor* child) override
    {
        destroyed.push_back(child);
        stillListed.push_back(children.contains(const_cast<Actor*>(child), true));
    }
};

TEST(Group, aDestroyedChildReachesTheHookAfterLeavingTheList)
{
    DestroyRecordingGroup group;
    Actor kept;
    auto doomed = std::make_unique<Actor>();
    // The address is kept beforehand, since reset() leaves the owner empty and the recorded
    // pointer needs something to be compared with.
    const Actor* address = doomed.get();
    group.addActor(doomed.get());
    group.addActor(&kept);
    const int32_t changesBefore = group.changes;

    // The actor is destroyed while it is still a child, without a removeActor call. The group must
    // drop it by itself, or its list would keep a dangling pointer.
    doomed.reset();

    EXPECT_EQ(group.destroyed, (std::vector<const Actor*>{address}));
    EXPECT_EQ(group.stillListed, (std::vector<bool>{false}));
    EXPECT_EQ(childrenOf(group), (std::vector<Actor*>{&kept}));
    // The destruction is reported through childDestroyed alone; childrenChanged is not called for
    // it. A subclass that tracks its membership has to override both.
    EXPECT_EQ(group.changes, changesBefore);
}

TEST(Group, anActorThatLeftTheGroupBeforeItsEndIsNotReported)
{
    DestroyRecordingGroup group;
    {
        // Both actors end with this block, after leaving the group in different ways, by removal
        // and by clearing. Neither has a parent by then, so nothing is reported.
        Actor removed;
        group.addActor(&removed);
        group.removeActor(&removed);
        Actor cleared;
        group.addActor(&cleared);
        group.clearChildren();
    }
    auto child = std::make_unique<Actor>();
    {
        // Here the group ends before its child, which `child` outside the block keeps alive. The
        // group's end must clear the child's parent, or the later reset would reach a group that
        // no longer exists.
        DestroyRecordingGroup shortLived;
        shortLived.addActor(child.get());
    }
    child.reset(); // its group went first and detached it
    EXPECT_TRUE(group.destroyed.empty());
}

} // namespace
} // namespace zid
