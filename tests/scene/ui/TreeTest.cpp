// The tree widget on a stage without a window: the actors of the shown nodes in display order,
// sizing and layout, the click rules through the stage's input entry points (expand toggle, ranges
// from the anchor, non-selectable subtrees), hover, the searches, and nodes or node actors that
// are destroyed while the tree knows them.

#include "scene/ui/Tree.hpp"

#include "Input.hpp"
#include "scene/Actor.hpp"
#include "scene/ui/ListTreeTestSupport.hpp"
#include "utils/Errors.hpp"
#include "utils/reflect/Boxed.hpp"

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace zid
{
namespace
{

constexpr float ROW_W = 50.0f;
constexpr float ROW_H = 20.0f;

// A node over a fixed-size actor of its own, named for the test's messages.
class TestNode : public Tree::Node
{
public:
    explicit TestNode(std::string name_) : Node(new Actor()), name(std::move(name_)), ownActor(actor)
    {
        ownActor->setSize(ROW_W, ROW_H);
    }
    void add(TestNode& child) { addChild(&child); }
    std::string name;
    std::unique_ptr<Actor> ownActor;
};

// Records which expand icon each node gets.
class RecordingTree : public Tree
{
public:
    using Tree::Tree;
    std::map<Node*, Drawable*> expandIcons;

protected:
    void drawExpandIcon(Node* node, Drawable& icon, Batch&, float, float) override
    {
        expandIcons[node] = &icon;
    }
};

class TreeFixture : public testing::ListTreeFixture
{
protected:
    void SetUp() override
    {
        ListTreeFixture::SetUp();
        style.plus = &plus;
        style.minus = &minus;
        style.plusOver = &plusOver;
        style.minusOver = &minusOver;
        style.selection = &selectionDrawable;
        tree = std::make_unique<RecordingTree>(style);
        tree->setPosition(100.0f, 100.0f);
        stage->addActor(tree.get());
    }
    void TearDown() override
    {
        tree.reset();
        nodes.clear();
        ListTreeFixture::TearDown();
    }

    TestNode& node(const std::string& name)
    {
        nodes.push_back(std::make_unique<TestNode>(name));
        return *nodes.back();
    }

    // Roots a (children a1, a2 (child a2x)), b (child b1), c; everything expanded.
    void buildFamily()
    {
        TestNode& a = node("a");
        TestNode& a1 = node("a1");
        TestNode& a2 = node("a2");
        TestNode& a2x = node("a2x");
        TestNode& b = node("b");
        TestNode& b1 = node("b1");
        TestNode& c = node("c");
        a.add(a1);
        a.add(a2);
        a2.add(a2x);
        b.add(b1);
        tree->add(&a);
        tree->add(&b);
        tree->add(&c);
        tree->expandAll();
        settle();
    }
    TestNode& named(const std::string& name)
    {
        for (auto& n : nodes)
        {
            if (n->name == name)
            {
                return *n;
            }
        }
        throw std::runtime_error("no node " + name);
    }

    void settle()
    {
        tree->setSize(tree->getPrefWidth(), tree->getPrefHeight());
        tree->validate();
    }

    // The names of the nodes whose actors are the tree's children, in child order.
    std::vector<std::string> shown()
    {
        std::vector<std::string> out;
        for (int32_t i = 0; i < tree->getChildren().size; ++i)
        {
            for (auto& n : nodes)
            {
                if (n->actor == tree->getChildren().items[i])
                {
                    out.push_back(n->name);
                }
            }
        }
        return out;
    }
    std::vector<std::string> selected()
    {
        std::vector<std::string> out;
        const auto& ordered = tree->getSelection().items().orderedItems();
        for (int32_t i = 0; i < ordered.size; ++i)
        {
            out.push_back(static_cast<TestNode*>(ordered.items[i])->name);
        }
        return out;
    }

    // Stage y of the middle of a shown node's actor.
    float yOf(const std::string& name) { return 100.0f + named(name).actor->getY() + ROW_H / 2.0f; }
    // A click on a node's actor, or `dx` units left of it.
    void click(const std::string& name, float dx = 5.0f)
    {
        const float x = 100.0f + named(name).actor->getX() + dx;
        touchDown(x, yOf(name));
        touchUp(x, yOf(name));
    }

    BaseDrawable& plus = drawable(0.0f, 0.0f, 0.0f, 0.0f, 10.0f, 10.0f);
    BaseDrawable& minus = drawable(0.0f, 0.0f, 0.0f, 0.0f, 10.0f, 10.0f);
    BaseDrawable& plusOver = drawable(0.0f, 0.0f, 0.0f, 0.0f, 12.0f, 10.0f);
    BaseDrawable& minusOver = drawable(0.0f, 0.0f, 0.0f, 0.0f, 12.0f, 10.0f);
    BaseDrawable& selectionDrawable = drawable(0.0f, 0.0f, 0.0f, 0.0f);
    BaseDrawable& icon = drawable(0.0f, 0.0f, 0.0f, 0.0f, 8.0f, 30.0f);
    Tree::TreeStyle style;
    std::vector<std::unique_ptr<TestNode>> nodes;
    std::unique_ptr<RecordingTree> tree;
};

TEST_F(TreeFixture, shownActorsFollowExpandAndCollapse)
{
    buildFamily();
    EXPECT_EQ(shown(), (std::vector<std::string>{"a", "a1", "a2", "a2x", "b", "b1", "c"}));

    named("a").setExpanded(false);
    EXPECT_EQ(shown(), (std::vector<std::string>{"a", "b", "b1", "c"}));
    named("a").setExpanded(true); // a2 was expanded before: its child comes back too
    EXPECT_EQ(shown(), (std::vector<std::string>{"a", "a1", "a2", "a2x", "b", "b1", "c"}));

    tree->collapseAll();
    EXPECT_EQ(shown(), (std::vector<std::string>{"a", "b", "c"}));

    tree->insert(0, &named("c")); // moved to the front
    EXPECT_EQ(shown(), (std::vector<std::string>{"c", "a", "b"}));
    tree->remove(&named("a"));
    EXPECT_EQ(shown(), (std::vector<std::string>{"c", "b"}));
    named("b").setExpanded(true);
    named("b").remove(&named("b1"));
    EXPECT_EQ(shown(), (std::vector<std::string>{"c", "b"}));
}

TEST_F(TreeFixture, sizesAndLaysOutIndentedRows)
{
    // Empty: the plus/minus width (the widest hover variant) and the paddings.
    tree->setPadding(3.0f, 4.0f);
    EXPECT_FLOAT_EQ(tree->getPrefWidth(), 12.0f + 7.0f);
    EXPECT_FLOAT_EQ(tree->getPrefHeight(), 0.0f);
    EXPECT_FLOAT_EQ(tree->getIndentSpacing(), 12.0f);

    tree->setPadding(0.0f);
    TestNode& a = node("a");
    TestNode& a1 = node("a1");
    a.add(a1);
    a1.icon = &icon;
    tree->add(&a);
    a.setExpanded(true);
    settle();

    // a1: indent 12 + plus/minus 12 + actor 50 + icon spacing 2 + 2 + icon 8.
    EXPECT_FLOAT_EQ(tree->getPrefWidth(), 86.0f);
    // a: 20 + 4; a1: the icon's 30 + 4.
    EXPECT_FLOAT_EQ(tree->getPrefHeight(), 58.0f);
    EXPECT_FLOAT_EQ(a.actor->getX(), 12.0f + 2.0f);
    EXPECT_FLOAT_EQ(a.actor->getY(), 58.0f - 2.0f - 20.0f);
    EXPECT_FLOAT_EQ(a1.actor->getX(), 12.0f + 12.0f + 2.0f + 2.0f + 8.0f);
    EXPECT_FLOAT_EQ(a1.actor->getY(), 58.0f - 2.0f - 24.0f - 30.0f);

    // Row bands: half a spacing above and below each row.
    EXPECT_EQ(tree->getNodeAt(57.0f), &a);
    EXPECT_EQ(tree->getNodeAt(34.5f), &a);
    EXPECT_EQ(tree->getNodeAt(33.5f), &a1);
    EXPECT_EQ(tree->getNodeAt(0.0f), &a1);
    EXPECT_EQ(tree->getNodeAt(-1.0f), nullptr);
}

TEST_F(TreeFixture, clickLeftOfTheRowTogglesExpansionAndSelectsNothing)
{
    buildFamily();
    click("a", -3.0f);
    EXPECT_FALSE(named("a").isExpanded());
    EXPECT_TRUE(tree->getSelection().isEmpty());
    settle();
    click("a", -3.0f);
    EXPECT_TRUE(named("a").isExpanded());

    // With ctrl held the same click toggles the selection instead.
    settle();
    keyDown(Input::Keys::CONTROL_LEFT);
    click("a", -3.0f);
    EXPECT_TRUE(named("a").isExpanded());
    EXPECT_EQ(selected(), std::vector<std::string>{"a"});
    click("a"); // ctrl-click on a selected node deselects it
    EXPECT_TRUE(tree->getSelection().isEmpty());
}

TEST_F(TreeFixture, clicksThatEndOnAnotherRowOrMissDoNothing)
{
    buildFamily();
    touchDown(160.0f, yOf("a1"));
    touchUp(160.0f, yOf("a2"));
    EXPECT_TRUE(tree->getSelection().isEmpty());

    click("c");
    EXPECT_EQ(selected(), std::vector<std::string>{"c"});
    EXPECT_EQ(tree->getRangeStart(), &named("c"));
}

TEST_F(TreeFixture, shiftRangesRunFromTheAnchorAndSkipNonSelectableSubtrees)
{
    buildFamily();
    click("a1");
    keyDown(Input::Keys::SHIFT_LEFT);
    click("b");
    EXPECT_EQ(selected(), (std::vector<std::string>{"a1", "a2", "a2x", "b"}));
    EXPECT_EQ(tree->getRangeStart(), &named("a1"));

    click("a"); // upwards: still ordered from the anchor
    EXPECT_EQ(selected(), (std::vector<std::string>{"a1", "a"}));
    EXPECT_EQ(tree->getRangeStart(), &named("a1"));

    named("a2").selectable = false;
    click("c");
    EXPECT_EQ(selected(), (std::vector<std::string>{"a1", "b", "b1", "c"}));

    // With ctrl as well the earlier selection stays.
    keyUp(Input::Keys::SHIFT_LEFT);
    click("a"); // a plain click: a alone, the new anchor
    keyDown(Input::Keys::CONTROL_LEFT);
    click("c");
    keyDown(Input::Keys::SHIFT_LEFT);
    click("b1"); // anchor c: b1 is added above it, then the whole set is reversed
    EXPECT_EQ(selected(), (std::vector<std::string>{"b1", "c", "a"}));
}

TEST_F(TreeFixture, nonSelectableNodeOnlyToggles)
{
    buildFamily();
    named("b").selectable = false;
    click("b");
    EXPECT_TRUE(tree->getSelection().isEmpty());
    click("b", -3.0f);
    EXPECT_FALSE(named("b").isExpanded());
}

TEST_F(TreeFixture, findNodeLooksAtALevelBeforeItsChildrenIncludingCollapsedOnes)
{
    buildFamily();
    named("a2x").value = Boxed::ofText(u"deep");
    named("b1").value = Boxed::ofText(u"deep");
    named("a1").value = Boxed::ofText(u"shallow");
    named("c").value = Boxed::ofText(u"shallow");
    tree->collapseAll();

    EXPECT_EQ(tree->findNode(Boxed::ofText(u"shallow")), &named("c"));
    EXPECT_EQ(tree->findNode(Boxed::ofText(u"deep")), &named("a2x"));
    EXPECT_EQ(tree->findNode(Boxed::ofText(u"none")), nullptr);
    try
    {
        tree->findNode(Boxed());
        FAIL() << "no error";
    }
    catch (const ArgumentError& e)
    {
        EXPECT_STREQ(e.what(), "value cannot be null.");
    }
}

TEST_F(TreeFixture, expandedValuesRestoreTheSameNodes)
{
    buildFamily();
    for (auto& n : nodes)
    {
        n->value = Boxed::ofText(std::u16string(n->name.begin(), n->name.end()));
    }
    named("b").setExpanded(false);
    Array<Boxed> values;
    tree->findExpandedValues(values);
    // Every expanded node, leaves included, descendants before their ancestor.
    const std::vector<std::u16string> expected{u"a1", u"a2x", u"a2", u"a", u"c"};
    ASSERT_EQ(values.size, 5);
    for (int32_t i = 0; i < values.size; ++i)
    {
        EXPECT_EQ(values.items[i], Boxed::ofText(expected[static_cast<size_t>(i)]));
    }

    tree->collapseAll();
    tree->restoreExpandedValues(values);
    EXPECT_EQ(shown(), (std::vector<std::string>{"a", "a1", "a2", "a2x", "b", "c"}));
}

TEST_F(TreeFixture, hoverIconOnlyLeftOfTheIconColumnWithoutModifiers)
{
    buildFamily();
    mouseMoved(160.0f, yOf("a"));
    act(1.0f / 60.0f); // the mouse enters the node's actor, inside the tree
    EXPECT_EQ(tree->getOverNode(), &named("a"));

    struct Case
    {
        const char* name;
        float stageX;
        int32_t heldKey; // 0: none
        bool hover;
    };
    for (const Case& c : {Case{"leftOfTheIcons", 105.0f, 0, true}, Case{"overTheActor", 160.0f, 0, false},
                          Case{"withShift", 105.0f, Input::Keys::SHIFT_LEFT, false},
                          Case{"withCtrl", 105.0f, Input::Keys::CONTROL_LEFT, false}})
    {
        SCOPED_TRACE(c.name);
        input.held.clear();
        if (c.heldKey != 0)
        {
            input.held.push_back(c.heldKey);
        }
        mouseMoved(c.stageX, yOf("a"));
        tree->expandIcons.clear();
        tree->draw(batch, 1.0f);
        EXPECT_EQ(tree->expandIcons[&named("a")], c.hover ? &minusOver : &minus);
        EXPECT_EQ(tree->expandIcons[&named("b")], &minus); // not hovered
    }

    mouseMoved(600.0f, 400.0f); // off the tree: the stage's next act sends the exit
    act(1.0f / 60.0f);
    EXPECT_EQ(tree->getOverNode(), nullptr);
}

TEST_F(TreeFixture, removedNodeStaysSelected)
{
    buildFamily();
    click("b1");
    tree->remove(&named("b"));
    EXPECT_EQ(selected(), std::vector<std::string>{"b1"});
    EXPECT_EQ(shown(), (std::vector<std::string>{"a", "a1", "a2", "a2x", "c"}));
}

TEST_F(TreeFixture, destroyedNodeLeavesSelectionHoverAnchorAndActors)
{
    buildFamily();
    click("a2");
    mouseMoved(160.0f, yOf("a2"));
    ASSERT_EQ(tree->getOverNode(), &named("a2"));
    ASSERT_EQ(tree->getRangeStart(), &named("a2"));
    TestNode* a2x = &named("a2x");

    for (auto it = nodes.begin(); it != nodes.end(); ++it)
    {
        if ((*it)->name == "a2")
        {
            nodes.erase(it);
            break;
        }
    }
    EXPECT_TRUE(tree->getSelection().isEmpty());
    EXPECT_EQ(tree->getOverNode(), nullptr);
    EXPECT_EQ(tree->getRangeStart(), nullptr);
    EXPECT_EQ(a2x->getParent(), nullptr);
    EXPECT_EQ(shown(), (std::vector<std::string>{"a", "a1", "b", "b1", "c"}));
    EXPECT_EQ(named("a").getChildren().size, 1);

    // A node removed first but still selected goes from the selection when it is destroyed.
    click("b1");
    tree->remove(&named("b"));
    nodes.erase(std::find_if(nodes.begin(), nodes.end(), [](auto& n) { return n->name == "b1"; }));
    EXPECT_TRUE(tree->getSelection().isEmpty());
    settle();
    click("c");
    EXPECT_EQ(selected(), std::vector<std::string>{"c"});
}

TEST_F(TreeFixture, destroyedNodeActorTakesItsNodeOutOfTheTree)
{
    buildFamily();
    mouseMoved(160.0f, yOf("a"));
    named("a").ownActor.reset();
    EXPECT_EQ(named("a").actor, nullptr);
    EXPECT_EQ(tree->getOverNode(), nullptr);
    EXPECT_EQ(tree->getRootNodes().size, 2);
    EXPECT_EQ(shown(), (std::vector<std::string>{"b", "b1", "c"}));
    settle();
    click("b1");
    EXPECT_EQ(selected(), std::vector<std::string>{"b1"});
}

TEST_F(TreeFixture, styleWithoutItsExpandIconsIsRefused)
{
    for (const bool withPlus : {false, true})
    {
        Tree::TreeStyle broken;
        broken.plus = withPlus ? &plus : nullptr;
        try
        {
            Tree refused(broken);
            ADD_FAILURE() << "no error";
        }
        catch (const ArgumentError& e)
        {
            EXPECT_STREQ(e.what(), withPlus ? "Missing TreeStyle minus." : "Missing TreeStyle plus.");
        }
    }
}

TEST_F(TreeFixture, treeDestroyedBeforeItsNodes)
{
    buildFamily();
    click("a1");
    tree.reset();
    nodes.clear(); // the nodes no longer reach the tree
    SUCCEED();
}

} // namespace
} // namespace zid
