#pragma once

// A widget group that shows a hierarchy of nodes as indented rows. Each Tree::Node brings an
// actor (the row's content, a child actor of the tree while the node is shown), an optional icon
// and child nodes shown below it while it is expanded; a plus or minus icon left of a node with
// children shows and toggles that state. The tree keeps a selection of nodes with multiple
// selection on, selects ranges with shift and tracks the node under the mouse.
//
// Invariant: the tree's child actors are exactly the actors of the visible nodes (the roots and
// the children of expanded visible nodes) in display order.
//
// Ownership: nodes and their actors are the caller's; the style is shared. A node destroyed
// while the tree knows it (shown, selected, hovered or the range anchor) leaves the tree's
// selection, hover node and anchor and takes its actors out of the tree, so none of them dangles;
// a node that is only removed stays selected. A node actor destroyed while shown takes its node
// (and the node's shown descendants) out of the tree, and the node's actor becomes none: give it
// a new actor before showing it again. A node belongs to one tree at a time. Main thread only.
//
// setStyle refuses a style without its expand icons ("Missing TreeStyle plus.", "Missing
// TreeStyle minus."): rows cannot be sized without them.

#include "math/Rectangle.hpp"
#include "scene/ui/TreeStyle.hpp"
#include "scene/ui/WidgetGroup.hpp"
#include "scene/utils/ClickListener.hpp"
#include "scene/utils/Selection.hpp"
#include "utils/Array.hpp"
#include "utils/ObjectSet.hpp"
#include "utils/reflect/Boxed.hpp"

#include <cstdint>
#include <string>

namespace zid
{

class Drawable;
class Skin;

class Tree : public WidgetGroup
{
public:
    using TreeStyle = zid::TreeStyle;

    // One row of the tree. Abstract: a user of the tree derives the node type, which decides how
    // nodes are made and gain children, icon, value and selectable flag.
    class Node
    {
    public:
        Node(const Node&) = delete;
        Node& operator=(const Node&) = delete;
        // Leaves the tree that knows the node and unlinks it from its parent and children.
        virtual ~Node();

        // The height the row takes in layout; a node type may return more, the extra lying above
        // the row's actor.
        virtual float getHeight() const { return height; }
        bool isSelectable() const { return selectable; }
        const Boxed& getValue() const { return value; }
        Actor* getActor() const { return actor; }
        Node* getParent() const { return parent; }
        Array<Node*>& getChildren() { return children; }
        bool hasChildren() const { return children.size > 0; }
        bool isExpanded() const { return expanded; }
        Drawable* getIcon() const { return icon; }

        // The tree whose child the node's actor is, or none.
        Tree* getTree() const;
        // Shows or hides the children's actors right after this node's actor when in a tree.
        void setExpanded(bool expanded_);
        // Inserts the actor, then (expanded) the children's actors, at `index`; the number inserted.
        int32_t addToTree(Tree& tree, int32_t index);
        // Removes the actor at `index` (unfocusing it), then (expanded) the children's from there.
        void removeFromTree(Tree& tree, int32_t index);
        // 1 when collapsed, else 1 + the children's counts.
        int32_t countActors() const;
        // Takes `child` out of the children (by identity); its actors leave the tree when shown.
        void remove(Node* child);
        void expandAll();
        // Expands every ancestor.
        void expandTo();

        Actor* actor;
        Node* parent = nullptr;
        Array<Node*> children;
        bool selectable = true;
        bool expanded = false;
        Drawable* icon = nullptr;
        // Computed by the tree's sizing.
        float height = 0.0f;
        Boxed value;

    protected:
        // `actor_` is the row's content, the caller's.
        explicit Node(Actor* actor_);
        // Inserts `child` among the children (taking it from a former parent) and shows it when
        // this node is expanded and shown.
        void insertChild(int32_t index, Node* child);
        void addChild(Node* child) { insertChild(children.size, child); }

    private:
        friend class Tree;
        // The tree that keeps a reference to this node, told when the node goes away.
        Tree* watcher = nullptr;
    };

    // Keeps the tree's range anchor in step: none with nothing selected, the node with one.
    class TreeSelection : public Selection<Node*>
    {
    public:
        explicit TreeSelection(Tree& tree_) : tree(tree_) {}

    protected:
        void changed() override;

    private:
        Tree& tree;
    };

    // Left-button clicks choose, toggle and select ranges; moves track the hover node.
    class TreeClickListener : public ClickListener
    {
    public:
        explicit TreeClickListener(Tree& tree_) : tree(tree_) {}

        void clicked(InputEvent& event, float x, float y) override;
        bool mouseMoved(InputEvent& event, float x, float y) override;
        void enter(InputEvent& event, float x, float y, int32_t pointer, Actor* fromActor) override;
        void exit(InputEvent& event, float x, float y, int32_t pointer, Actor* toActor) override;

    private:
        Tree& tree;
    };

    explicit Tree(Skin& skin);
    Tree(Skin& skin, const std::u16string& styleName);
    explicit Tree(TreeStyle& style_);
    Tree(const Tree&) = delete;
    Tree& operator=(const Tree&) = delete;
    ~Tree() override;

    // An indent spacing of 0 becomes the plus/minus width.
    void setStyle(TreeStyle& style_);
    TreeStyle& getStyle() const { return *style; }

    void add(Node* node) { insert(rootNodes.size, node); }
    // Inserts a root node at `index` (taking it from a former parent or root place).
    void insert(int32_t index, Node* node);
    void remove(Node* node);
    using WidgetGroup::remove;
    void clearChildren(bool unfocus) override;
    using WidgetGroup::clearChildren;
    void invalidate() override;
    // Takes every root's actors out and adds them again from child index 0.
    void updateRootNodes();

    Array<Node*>& getRootNodes() { return rootNodes; }
    Array<Node*>& getNodes() { return rootNodes; }
    TreeSelection& getSelection() { return selection; }
    Node* getSelectedNode() const { return selection.first(); }
    // The selected node's value; none without one.
    Boxed getSelectedValue() const;
    Node* getOverNode() const { return overNode; }
    Boxed getOverValue() const;
    void setOverNode(Node* node);
    // The range anchor, or none.
    Node* getRangeStart() const { return rangeStart; }
    // The node whose row band holds local y, or none.
    Node* getNodeAt(float localY);
    // Shallow nodes first, collapsed ones included. Throws ArgumentError "value cannot be null."
    // for a none value.
    Node* findNode(const Boxed& value);
    // Appends the values of expanded nodes, descendants before their ancestor.
    void findExpandedValues(Array<Boxed>& values);
    void restoreExpandedValues(const Array<Boxed>& values);
    void collapseAll();
    void expandAll();

    void setPadding(float padding);
    void setPadding(float left, float right);
    void setIndentSpacing(float indentSpacing_);
    float getIndentSpacing() const { return indentSpacing; }
    void setYSpacing(float ySpacing_);
    float getYSpacing() const { return ySpacing; }
    void setIconSpacing(float left, float right);

    float getPrefWidth() override;
    float getPrefHeight() override;
    void layout() override;
    void draw(Batch& batch, float parentAlpha) override;

    TreeClickListener& getClickListener() { return clickListener; }

protected:
    virtual void drawBackground(Batch& batch, float parentAlpha);
    // The icons and highlights of one level, then of its expanded nodes' children.
    virtual void drawIcons(Batch& batch, float r, float g, float b, float a, Node* parentNode,
                           Array<Node*>& nodes, float indent, float plusMinusWidth);
    virtual void drawSelection(Node* node, Drawable& selection_, Batch& batch, float px, float py,
                               float rowWidth, float rowHeight);
    virtual void drawOver(Node* node, Drawable& over, Batch& batch, float px, float py, float rowWidth,
                          float rowHeight);
    virtual void drawExpandIcon(Node* node, Drawable& expandIcon, Batch& batch, float px, float py);
    virtual void drawIcon(Node* node, Drawable& icon, Batch& batch, float px, float py);
    // The hover variant while the mouse is left of the icon column of the hovered row (desktop,
    // without ctrl or shift when multiple selection is on); else plus or minus.
    virtual Drawable* getExpandIcon(Node* node, float iconX);

    void childDestroyed(const Actor* child) override;

private:
    friend class Node;
    friend class TreeSelection;

    float plusMinusWidth() const;
    void computeSize();
    void computeSize(Array<Node*>& nodes, float indent, float plusMinusWidth_);
    float layoutNodes(Array<Node*>& nodes, float indent, float rowY, float plusMinusWidth_);
    float findNodeAt(Array<Node*>& nodes, float localY, float rowTop);
    void selectNodes(Array<Node*>& nodes, float low, float high);
    static Node* findNode(Array<Node*>& nodes, const Boxed& value);
    static void findExpandedValues(Array<Node*>& nodes, Array<Boxed>& values);
    static void collapseAll(Array<Node*>& nodes);
    static Node* findShownNode(Array<Node*>& nodes, const Actor* actor);
    void removeShownDescendants(Node& node);
    // Remembers that this tree refers to `node`, so that it hears of the node's end.
    void watch(Node* node);
    // Drops every reference to a node that is going away.
    void forgetNode(Node* node);

    TreeStyle* style = nullptr;
    Array<Node*> rootNodes;
    TreeSelection selection;
    float ySpacing = 4.0f;
    float iconSpacingLeft = 2.0f;
    float iconSpacingRight = 2.0f;
    float paddingLeft = 0.0f;
    float paddingRight = 0.0f;
    float indentSpacing = 0.0f;
    float prefWidth = 0.0f;
    float prefHeight = 0.0f;
    bool sizeInvalid = true;
    Node* foundNode = nullptr;
    Node* overNode = nullptr;
    Node* rangeStart = nullptr;
    ObjectSet<Node*> watched;
    TreeClickListener clickListener;
};

} // namespace zid
