/*
 * Keeps the actors of visible nodes as one flat child list in display order, so expanding,
 * collapsing, inserting and removing nodes become runs of child insertions and removals at a
 * computed index. Sizing stores a height in the visible nodes, and layout uses the heights to
 * place rows from the top down. Row search, drawing and range selection walk the nodes in that
 * same order and rely on sizes and positions already being computed. The click listener finds a
 * row by its y and from it updates the selection, hover node and range anchor. Tree and nodes
 * point at each other through watch() and forgetNode(), so that whichever is destroyed first can
 * clear the other's pointers.
 */
#include "scene/ui/Tree.hpp"

#include "Application.hpp"
#include "Input.hpp"
#include "Zid.hpp"
#include "graphics/Color.hpp"
#include "graphics/g2d/Batch.hpp"
#include "math/MathUtils.hpp"
#include "math/Vector2.hpp"
#include "scene/InputEvent.hpp"
#include "scene/ui/Layout.hpp"
#include "scene/ui/Skin.hpp"
#include "scene/utils/Drawable.hpp"
#include "scene/utils/UIUtils.hpp"
#include "utils/Errors.hpp"

#include <algorithm>

namespace zid
{

namespace
{

// One scratch vector serves every tree (main thread only).
Vector2& scratch()
{
    static Vector2 v;
    return v;
}

float prefWidthOf(Actor& actor)
{
    // An actor that offers a Layout is asked for its preferred size; a plain actor counts with its
    // current size.
    Layout* layout = detail::layoutOf(&actor);
    return layout != nullptr ? layout->getPrefWidth() : actor.getWidth();
}

float prefHeightOf(Actor& actor)
{
    Layout* layout = detail::layoutOf(&actor);
    return layout != nullptr ? layout->getPrefHeight() : actor.getHeight();
}

} // namespace

// ---- Node

Tree::Node::Node(Actor* actor_) : actor(actor_)
{
    // Holds at construction only: childDestroyed() may set the actor to null later, which is why
    // the walks over nodes test it.
    if (actor_ == nullptr)
    {
        throw ArgumentError("actor cannot be null.");
    }
}

Tree::Node::~Node()
{
    // The tree goes first: forgetNode() walks this node's children to take their shown actors out,
    // so the child array must still be whole.
    if (watcher != nullptr)
    {
        watcher->forgetNode(this);
    }
    for (int32_t i = 0; i < children.size; ++i)
    {
        if (children.items[i]->parent == this)
        {
            children.items[i]->parent = nullptr;
        }
    }
    // The parent's array is edited directly, because the tree has already dropped the actors and
    // Node::remove would look for them again.
    if (parent != nullptr)
    {
        parent->children.removeValue(this, true);
    }
}

Tree* Tree::Node::getTree() const
{
    if (actor == nullptr)
    {
        return nullptr;
    }
    // The cast yields null both for an actor without a parent and for one sitting in some other
    // group, so a hidden node reports no tree.
    return dynamic_cast<Tree*>(actor->getParent());
}

void Tree::Node::setExpanded(bool expanded_)
{
    if (expanded_ == expanded)
    {
        return;
    }
    // The flag is set even when the node is hidden or has no children; addToTree() reads it when
    // the node is shown later.
    expanded = expanded_;
    if (children.size == 0)
    {
        return;
    }
    Tree* tree = getTree();
    if (tree == nullptr)
    {
        return;
    }
    // The children's rows start directly behind this node's own actor.
    int32_t actorIndex = actor->getZIndex() + 1;
    if (expanded_)
    {
        for (int32_t i = 0; i < children.size; ++i)
        {
            actorIndex += children.items[i]->addToTree(*tree, actorIndex);
        }
    }
    else
    {
        for (int32_t i = 0; i < children.size; ++i)
        {
            // The index stays the same for each child, because a removal moves the following
            // actors down into the freed place.
            children.items[i]->removeFromTree(*tree, actorIndex);
        }
    }
}

int32_t Tree::Node::addToTree(Tree& tree, int32_t index)
{
    // Must come before the actor is added: a node still known to another tree is released by that
    // tree here, which also takes its actor out there.
    tree.watch(this);
    tree.addActorAt(index, actor);
    if (!expanded)
    {
        return 1;
    }
    // An expanded node with two collapsed children added at 5 puts actors at 5, 6 and 7;
    // childIndex ends at 8 and 8 - 5 = 3 is returned, which callers add to their own index.
    int32_t childIndex = index + 1;
    for (int32_t i = 0; i < children.size; ++i)
    {
        childIndex += children.items[i]->addToTree(tree, childIndex);
    }
    return childIndex - index;
}

void Tree::Node::removeFromTree(Tree& tree, int32_t index)
{
    // Relies on the expanded flags being the same as when the actors were added; otherwise the
    // recursion would remove a different number of actors than this node has in the tree.
    tree.removeActorAt(index, true);
    if (!expanded)
    {
        return;
    }
    for (int32_t i = 0; i < children.size; ++i)
    {
        children.items[i]->removeFromTree(tree, index);
    }
}

int32_t Tree::Node::countActors() const
{
    // Counts from the flags alone, so for a shown node the result equals the length of its run in
    // the tree's child list.
    if (!expanded)
    {
        return 1;
    }
    int32_t count = 1;
    for (int32_t i = 0; i < children.size; ++i)
    {
        count += children.items[i]->countActors();
    }
    return count;
}

void Tree::Node::remove(Node* child)
{
    if (!children.removeValue(child, true))
    {
        return;
    }
    child->parent = nullptr;
    // The children of a collapsed node have no actors in the tree, so unlinking is enough.
    if (!expanded)
    {
        return;
    }
    Tree* tree = getTree();
    if (tree != nullptr && child->actor != nullptr && child->actor->getParent() == tree)
    {
        child->removeFromTree(*tree, child->actor->getZIndex());
    }
}

void Tree::Node::expandAll()
{
    // Expanding the parent first puts the children into the tree, so their own expansion then
    // inserts actors at their real position.
    setExpanded(true);
    for (int32_t i = 0; i < children.size; ++i)
    {
        children.items[i]->expandAll();
    }
}

void Tree::Node::expandTo()
{
    // Works from the nearest ancestor outwards. Ancestors that are still hidden just get their
    // flag set; when a visible one expands, addToTree() brings in the whole opened branch.
    for (Node* node = parent; node != nullptr; node = node->parent)
    {
        node->setExpanded(true);
    }
}

void Tree::Node::insertChild(int32_t index, Node* child)
{
    // The child leaves its old place first, either under a parent or as a root of the tree its
    // actor is in, so that it is never listed twice.
    if (child->parent != nullptr)
    {
        child->parent->remove(child);
    }
    else if (Tree* tree = child->getTree(); tree != nullptr)
    {
        tree->remove(child);
    }
    // Clamped after the removal above, which may have shortened this same array: moving the first
    // of three children to index 3 leaves two, so 3 becomes 2 and the child goes last.
    index = std::clamp(index, 0, children.size);
    children.insert(index, child);
    child->parent = this;
    if (!expanded)
    {
        return;
    }
    Tree* tree = getTree();
    if (tree == nullptr)
    {
        return;
    }
    int32_t actorIndex = actor->getZIndex() + 1;
    if (index > 0)
    {
        Node* previous = children.items[index - 1];
        // Skips the previous sibling's whole visible branch: a sibling at child index 4 showing
        // two collapsed children counts 3, so the new actor goes to 7. Inserting at previous + 1
        // would split that branch.
        actorIndex = previous->actor->getZIndex() + previous->countActors();
    }
    child->addToTree(*tree, actorIndex);
}

// ---- Selection and click listener

void Tree::TreeSelection::changed()
{
    // Every change appends its new nodes at the end, and every node selected before is watched
    // already (a node another tree takes over leaves this selection), so the scan stops at the
    // first watched one from the end.
    const Array<Node*>& ordered = selected.orderedItems();
    for (int32_t i = ordered.size - 1; i >= 0 && ordered.items[i]->watcher != &tree; --i)
    {
        tree.watch(ordered.items[i]);
    }
    // With two or more nodes selected the anchor stays as it is, so a range can be extended again
    // from the same row.
    switch (size())
    {
    case 0:
        tree.rangeStart = nullptr;
        break;
    case 1:
        tree.rangeStart = first();
        break;
    default:
        break;
    }
}

void Tree::TreeClickListener::clicked(InputEvent&, float px, float py)
{
    Node* node = tree.getNodeAt(py);
    // Press and release must hit the same row; a drag from one row to another is no click.
    if (node == nullptr || node != tree.getNodeAt(getTouchDownY()))
    {
        return;
    }
    TreeSelection& chosen = tree.selection;
    if (chosen.getMultiple() && chosen.notEmpty() && UIUtils::shift())
    {
        if (tree.rangeStart == nullptr || tree.rangeStart->actor == nullptr)
        {
            tree.rangeStart = node;
            tree.watch(node);
        }
        // Remembered because rebuilding the selection below runs TreeSelection::changed(), which
        // clears the anchor at size 0 and moves it to the first node at size 1.
        Node* kept = tree.rangeStart;
        if (!UIUtils::ctrl())
        {
            chosen.clear();
        }
        const float start = kept->actor->getY();
        const float end = node->actor->getY();
        // y grows upwards, so a larger y means the anchor lies above the clicked row, and the
        // top-down walk already adds the anchor first.
        if (start > end)
        {
            tree.selectNodes(tree.rootNodes, end, start);
        }
        else
        {
            tree.selectNodes(tree.rootNodes, start, end);
            // With the anchor below, the walk adds it last. Anchor y 20 and clicked y 80 give 80,
            // 50, 20, reversed to 20, 50, 80, so the order again starts at the anchor.
            chosen.items().orderedItems().reverse();
        }
        chosen.fireChangeEvent();
        tree.rangeStart = kept;
        return;
    }
    // Comes before the selectable test, so a node that cannot be selected can still be opened and
    // closed. With multiple selection on, ctrl turns the click into a plain selection click.
    if (node->children.size > 0 && (!chosen.getMultiple() || !UIUtils::ctrl()))
    {
        float rowX = node->actor->getX();
        if (node->icon != nullptr)
        {
            // Steps back from the actor to the icon's left edge, undoing layoutNodes(): actor x
            // 32, right spacing 2 and icon width 16 give 14, and a click left of 14 toggles the
            // node.
            rowX -= tree.iconSpacingRight + node->icon->getMinWidth();
        }
        if (px < rowX)
        {
            node->setExpanded(!node->expanded);
            return;
        }
    }
    if (!node->isSelectable())
    {
        return;
    }
    chosen.choose(node);
    // The choice may have deselected the clicked node while others remain; it becomes the anchor
    // even then. With nothing left selected, changed() has already dropped the anchor.
    if (!chosen.isEmpty())
    {
        tree.rangeStart = node;
    }
}

bool Tree::TreeClickListener::mouseMoved(InputEvent&, float, float py)
{
    tree.setOverNode(tree.getNodeAt(py));
    return false;
}

void Tree::TreeClickListener::enter(InputEvent& event, float px, float py, int32_t pointer, Actor* fromActor)
{
    ClickListener::enter(event, px, py, pointer, fromActor);
    tree.setOverNode(tree.getNodeAt(py));
}

void Tree::TreeClickListener::exit(InputEvent& event, float px, float py, int32_t pointer, Actor* toActor)
{
    ClickListener::exit(event, px, py, pointer, toActor);
    // Moving onto an actor inside the tree, such as a row's content, also ends up here and must
    // not drop the hover node.
    if (toActor == nullptr || !toActor->isDescendantOf(&tree))
    {
        tree.setOverNode(nullptr);
    }
}

// ---- Tree

Tree::Tree(Skin& skin) : Tree(skin.get<TreeStyle>())
{
}

Tree::Tree(Skin& skin, const std::u16string& styleName) : Tree(skin.get<TreeStyle>(styleName))
{
}

// The selection and the listener only store the reference to the tree while it is still being
// built.
Tree::Tree(TreeStyle& style_) : selection(*this), clickListener(*this)
{
    selection.setActor(this);
    selection.setMultiple(true);
    setStyle(style_);
    addListener(&clickListener);
}

Tree::~Tree()
{
    // Nodes belong to the caller and may outlive the tree; without this their destructor would
    // call forgetNode() on a destroyed tree.
    for (Node* node : watched)
    {
        if (node->watcher == this)
        {
            node->watcher = nullptr;
        }
    }
}

void Tree::setStyle(TreeStyle& style_)
{
    // Both icons are checked before anything is assigned, so a refused style leaves the current
    // one in place.
    if (style_.plus == nullptr)
    {
        throw ArgumentError("Missing TreeStyle plus.");
    }
    if (style_.minus == nullptr)
    {
        throw ArgumentError("Missing TreeStyle minus.");
    }
    style = &style_;
    // Filled in just while it is 0: once a width has been derived, a later style with other icon
    // widths keeps the earlier indent.
    if (indentSpacing == 0.0f)
    {
        indentSpacing = plusMinusWidth();
    }
}

float Tree::plusMinusWidth() const
{
    // Takes the widest of the plus, minus and hover icons, so that rows do not shift when the icon
    // changes: widths 12, 10 and 14 reserve 14.
    float rowWidth = std::max(style->plus->getMinWidth(), style->minus->getMinWidth());
    if (style->plusOver != nullptr)
    {
        rowWidth = std::max(rowWidth, style->plusOver->getMinWidth());
    }
    if (style->minusOver != nullptr)
    {
        rowWidth = std::max(rowWidth, style->minusOver->getMinWidth());
    }
    return rowWidth;
}

void Tree::insert(int32_t index, Node* node)
{
    if (node->parent != nullptr)
    {
        node->parent->remove(node);
        node->parent = nullptr;
    }
    else
    {
        // A root of another tree is not found here; watch() inside addToTree() takes it away from
        // that tree.
        const int32_t existing = rootNodes.indexOf(node, true);
        if (existing != -1)
        {
            if (existing == index)
            {
                return;
            }
            // Removing the node moves later roots down by one. With roots A, B, C, inserting A at
            // 2 becomes index 1 and gives B, A, C: still in front of the former index 2.
            if (existing < index)
            {
                --index;
            }
            rootNodes.removeIndex(existing);
            if (node->actor != nullptr && node->actor->getParent() == this)
            {
                node->removeFromTree(*this, node->actor->getZIndex());
            }
        }
    }
    index = std::clamp(index, 0, rootNodes.size);
    rootNodes.insert(index, node);

    int32_t actorIndex = 0;
    if (index == 0)
    {
        actorIndex = 0;
    }
    else if (index < rootNodes.size - 1)
    {
        // The next root's actor stands right behind everything shown by the roots before it, so
        // its index is the insertion point.
        actorIndex = rootNodes.items[index + 1]->actor->getZIndex();
    }
    else
    {
        Node* before = rootNodes.items[index - 1];
        // As the last root, the node goes behind the whole visible branch of the one before: actor
        // index 3 with two child rows shown gives 3 + 3 = 6.
        actorIndex = before->actor->getZIndex() + before->countActors();
    }
    node->addToTree(*this, actorIndex);
}

void Tree::remove(Node* node)
{
    // A nested node is listed in its parent, not among the roots, and the parent also takes its
    // actors out.
    if (node->parent != nullptr)
    {
        node->parent->remove(node);
        return;
    }
    if (!rootNodes.removeValue(node, true))
    {
        return;
    }
    if (node->actor != nullptr && node->actor->getParent() == this)
    {
        node->removeFromTree(*this, node->actor->getZIndex());
    }
}

void Tree::clearChildren(bool unfocus)
{
    // The nodes keep their child links, expanded flags and watcher, so they can be added again and
    // still report their destruction.
    WidgetGroup::clearChildren(unfocus);
    setOverNode(nullptr);
    rootNodes.clear();
    selection.clear();
}

void Tree::invalidate()
{
    WidgetGroup::invalidate();
    // The sizes are worked out on demand by the next getPrefWidth(), getPrefHeight() or layout().
    sizeInvalid = true;
}

void Tree::updateRootNodes()
{
    // A first pass takes the branches out and a second adds them back; mixing the two would make
    // the running index count actors not yet removed.
    for (int32_t i = 0; i < rootNodes.size; ++i)
    {
        Node* node = rootNodes.items[i];
        if (node->actor != nullptr && node->actor->getParent() == this)
        {
            node->removeFromTree(*this, node->actor->getZIndex());
        }
    }
    for (int32_t i = 0, actorIndex = 0; i < rootNodes.size; ++i)
    {
        actorIndex += rootNodes.items[i]->addToTree(*this, actorIndex);
    }
}

Boxed Tree::getSelectedValue() const
{
    Node* node = selection.first();
    return node != nullptr ? node->value : Boxed();
}

Boxed Tree::getOverValue() const
{
    return overNode != nullptr ? overNode->value : Boxed();
}

void Tree::setOverNode(Node* node)
{
    if (node != nullptr)
    {
        // The hover node is watched like a shown one, so that its destruction clears overNode.
        watch(node);
    }
    overNode = node;
}

void Tree::setPadding(float padding)
{
    setPadding(padding, padding);
}

void Tree::setPadding(float left, float right)
{
    paddingLeft = left;
    paddingRight = right;
}

void Tree::setIndentSpacing(float indentSpacing_)
{
    indentSpacing = indentSpacing_;
}

void Tree::setYSpacing(float ySpacing_)
{
    ySpacing = ySpacing_;
}

void Tree::setIconSpacing(float left, float right)
{
    iconSpacingLeft = left;
    iconSpacingRight = right;
}

// ---- Sizing and layout

float Tree::getPrefWidth()
{
    if (sizeInvalid)
    {
        computeSize();
    }
    return prefWidth;
}

float Tree::getPrefHeight()
{
    if (sizeInvalid)
    {
        computeSize();
    }
    return prefHeight;
}

void Tree::computeSize()
{
    sizeInvalid = false;
    const float rowWidth = plusMinusWidth();
    // The width starts at the icon column, so an empty tree still has a preferred width; the
    // padding is added once after the recursion, not per level.
    prefWidth = rowWidth;
    prefHeight = 0.0f;
    computeSize(rootNodes, 0.0f, rowWidth);
    prefWidth += paddingLeft + paddingRight;
}

void Tree::computeSize(Array<Node*>& nodes, float indent, float plusMinusWidth_)
{
    for (int32_t i = 0; i < nodes.size; ++i)
    {
        Node* node = nodes.items[i];
        if (node->actor == nullptr)
        {
            continue;
        }
        // The row width is the indent, icon column and actor, plus the icon with both its
        // spacings: 0 + 12 + 80 + (2 + 2 + 16) = 112. The tree takes the widest row, while heights
        // add up.
        float rowWidth = indent + plusMinusWidth_ + prefWidthOf(*node->actor);
        node->height = prefHeightOf(*node->actor);
        if (node->icon != nullptr)
        {
            rowWidth += iconSpacingLeft + iconSpacingRight + node->icon->getMinWidth();
            node->height = std::max(node->height, node->icon->getMinHeight());
        }
        prefWidth = std::max(prefWidth, rowWidth);
        prefHeight += node->height + ySpacing;
        if (node->expanded)
        {
            computeSize(node->children, indent + indentSpacing, plusMinusWidth_);
        }
    }
}

void Tree::layout()
{
    if (sizeInvalid)
    {
        computeSize();
    }
    // Starts half a gap below the top so that half of ySpacing lies on either side of a row.
    // Height 72 and spacing 4 start at 70; a row 20 high gets actor y 50 and a highlight from 48
    // to 72.
    layoutNodes(rootNodes, paddingLeft, getHeight() - ySpacing / 2.0f, plusMinusWidth());
}

float Tree::layoutNodes(Array<Node*>& nodes, float indent, float py, float plusMinusWidth_)
{
    for (int32_t i = 0; i < nodes.size; ++i)
    {
        Node* node = nodes.items[i];
        if (node->actor == nullptr)
        {
            continue;
        }
        // Padding 0, a 12 wide column and a 16 wide icon put the actor at 12 + 2 + 2 + 16 = 32.
        float px = indent + plusMinusWidth_;
        if (node->icon != nullptr)
        {
            px += iconSpacingLeft + iconSpacingRight + node->icon->getMinWidth();
        }
        else
        {
            px += iconSpacingLeft;
        }
        Actor& actor = *node->actor;
        if (Layout* layout = detail::layoutOf(&actor); layout != nullptr)
        {
            layout->pack();
        }
        // The actor sits at the bottom of the row, so any extra that a node type returns from
        // getHeight() ends up above it.
        py -= node->getHeight();
        actor.setPosition(px, py);
        py -= ySpacing;
        if (node->expanded)
        {
            // The recursion returns the y below the last descendant, where the next sibling
            // continues.
            py = layoutNodes(node->children, indent + indentSpacing, py, plusMinusWidth_);
        }
    }
    return py;
}

// ---- Drawing

void Tree::draw(Batch& batch, float parentAlpha)
{
    // The order sets what covers what: the background, then highlights and icons, and the row
    // actors on top.
    drawBackground(batch, parentAlpha);
    const Color& tint = getColor();
    const float a = tint.a * parentAlpha;
    // Set again because drawing the background may have left another colour in the batch.
    batch.setColor(tint.r, tint.g, tint.b, a);
    drawIcons(batch, tint.r, tint.g, tint.b, a, nullptr, rootNodes, paddingLeft, plusMinusWidth());
    WidgetGroup::draw(batch, parentAlpha);
}

void Tree::drawBackground(Batch& batch, float parentAlpha)
{
    if (style->background != nullptr)
    {
        const Color& tint = getColor();
        batch.setColor(tint.r, tint.g, tint.b, tint.a * parentAlpha);
        style->background->draw(batch, getX(), getY(), getWidth(), getHeight());
    }
}

void Tree::drawIcons(Batch& batch, float r, float g, float b, float a, Node*, Array<Node*>& nodes,
                     float indent, float plusMinusWidth_)
{
    const Rectangle* cull = getCullingArea();
    float cullBottom = 0.0f;
    float cullTop = 0.0f;
    if (cull != nullptr)
    {
        cullBottom = cull->y;
        cullTop = cull->y + cull->height;
    }
    const float px = getX();
    const float py = getY();
    const float expandX = px + indent;
    const float iconX = expandX + plusMinusWidth_ + iconSpacingLeft;
    for (int32_t i = 0; i < nodes.size; ++i)
    {
        Node* node = nodes.items[i];
        if (node->actor == nullptr)
        {
            continue;
        }
        Actor& actor = *node->actor;
        const float actorY = actor.getY();
        const float rowHeight = node->height;
        // Compares in the tree's own coordinates. A row above the area is not drawn, yet its
        // children are still visited below because they lie lower and may be visible.
        if (cull == nullptr || (actorY + rowHeight >= cullBottom && actorY <= cullTop))
        {
            if (selection.contains(node) && style->selection != nullptr)
            {
                // The highlight covers the row plus half the spacing on each side, the same band
                // findNodeAt() tests. A selected row with a selection drawable does not show the
                // hover one.
                drawSelection(node, *style->selection, batch, px, py + actorY - ySpacing / 2.0f, getWidth(),
                              rowHeight + ySpacing);
            }
            else if (node == overNode && style->over != nullptr)
            {
                drawOver(node, *style->over, batch, px, py + actorY - ySpacing / 2.0f, getWidth(),
                         rowHeight + ySpacing);
            }
            if (node->icon != nullptr)
            {
                // Centres the icon in the row, with the offset rounded to a whole number: a row of
                // 24 and an icon of 16 give 4.
                const float iconY =
                    py + actorY +
                    static_cast<float>(MathUtils::round((rowHeight - node->icon->getMinHeight()) / 2.0f));
                const Color& actorColor = actor.getColor();
                // The icon takes the row actor's colour with the tree's alpha multiplied in; the
                // tree's tint is restored afterwards for the expand icon and later rows.
                batch.setColor(actorColor.r, actorColor.g, actorColor.b, actorColor.a * a);
                drawIcon(node, *node->icon, batch, iconX, iconY);
                batch.setColor(r, g, b, a);
            }
            if (node->children.size > 0)
            {
                Drawable* expandIcon = getExpandIcon(node, iconX);
                const float iconY =
                    py + actorY +
                    static_cast<float>(MathUtils::round((rowHeight - expandIcon->getMinHeight()) / 2.0f));
                drawExpandIcon(node, *expandIcon, batch, expandX, iconY);
            }
        }
        else if (actorY < cullBottom)
        {
            // Rows only go further down from here, so the rest of this level can be skipped. The
            // calling level goes on to its next node, which lies lower still and stops there too.
            return;
        }
        if (node->expanded && node->children.size > 0)
        {
            drawIcons(batch, r, g, b, a, node, node->children, indent + indentSpacing, plusMinusWidth_);
        }
    }
}

void Tree::drawSelection(Node*, Drawable& selection_, Batch& batch, float px, float py, float rowWidth,
                         float rowHeight)
{
    selection_.draw(batch, px, py, rowWidth, rowHeight);
}

void Tree::drawOver(Node*, Drawable& over, Batch& batch, float px, float py, float rowWidth, float rowHeight)
{
    over.draw(batch, px, py, rowWidth, rowHeight);
}

void Tree::drawExpandIcon(Node*, Drawable& expandIcon, Batch& batch, float px, float py)
{
    expandIcon.draw(batch, px, py, expandIcon.getMinWidth(), expandIcon.getMinHeight());
}

void Tree::drawIcon(Node*, Drawable& icon, Batch& batch, float px, float py)
{
    icon.draw(batch, px, py, icon.getMinWidth(), icon.getMinHeight());
}

Drawable* Tree::getExpandIcon(Node* node, float iconX)
{
    // The hover icon follows what clicked() would do: with multiple selection on, ctrl suppresses
    // toggling and shift can select a range, so the plain icon is shown then.
    if (node == overNode && Zid::app != nullptr &&
        Zid::app->getType() == Application::ApplicationType::Desktop && Zid::input != nullptr &&
        (!selection.getMultiple() || (!UIUtils::ctrl() && !UIUtils::shift())))
    {
        Vector2& point = scratch();
        point.set(static_cast<float>(Zid::input->getX()), 0.0f);
        // getX() is added because iconX, as passed by drawIcons(), includes the tree's own x. The
        // y does not matter, since the hover node already fixes the row.
        const float mouseX = screenToLocalCoordinates(point).x + getX();
        if (mouseX >= 0.0f && mouseX < iconX)
        {
            Drawable* hover = node->expanded ? style->minusOver : style->plusOver;
            if (hover != nullptr)
            {
                return hover;
            }
        }
    }
    return node->expanded ? style->minus : style->plus;
}

// ---- Row search, ranges, values

Tree::Node* Tree::getNodeAt(float py)
{
    // The result travels through foundNode, because findNodeAt() needs its return value for the
    // running row top; it is cleared again so that no pointer stays behind.
    foundNode = nullptr;
    findNodeAt(rootNodes, py, getHeight());
    Node* found = foundNode;
    foundNode = nullptr;
    return found;
}

float Tree::findNodeAt(Array<Node*>& nodes, float py, float rowTop)
{
    for (int32_t i = 0; i < nodes.size; ++i)
    {
        Node* node = nodes.items[i];
        if (node->actor == nullptr)
        {
            continue;
        }
        const float rowHeight = node->height;
        // Skips the extra height a node type asks for above its actor; a y in that strip belongs
        // to no row.
        rowTop -= node->getHeight() - rowHeight;
        // Tree height 72, rows of 20 and spacing 4 give the bands 48 to 72, 24 to 48 and 0 to 24,
        // the upper end excluded, so a shared edge belongs to the upper row.
        if (py >= rowTop - rowHeight - ySpacing && py < rowTop)
        {
            foundNode = node;
            // Not a marker to test for: a row top may be negative in its own right, so callers
            // look at foundNode instead.
            return -1.0f;
        }
        rowTop -= rowHeight + ySpacing;
        if (node->expanded)
        {
            rowTop = findNodeAt(node->children, py, rowTop);
            if (foundNode != nullptr)
            {
                return -1.0f;
            }
        }
    }
    return rowTop;
}

void Tree::selectNodes(Array<Node*>& nodes, float low, float high)
{
    for (int32_t i = 0; i < nodes.size; ++i)
    {
        Node* node = nodes.items[i];
        if (node->actor == nullptr)
        {
            continue;
        }
        // Rows descend in y, so the first one below the range ends this level. Both ends of the
        // range are included, since low and high are the y of the end rows' actors.
        if (node->actor->getY() < low)
        {
            break;
        }
        if (!node->isSelectable())
        {
            continue;
        }
        if (node->actor->getY() <= high)
        {
            selection.add(node);
        }
        if (node->expanded)
        {
            selectNodes(node->children, low, high);
        }
    }
}

Tree::Node* Tree::findNode(const Boxed& value)
{
    if (value.tag() == Boxed::Tag::None)
    {
        throw ArgumentError("value cannot be null.");
    }
    return findNode(rootNodes, value);
}

Tree::Node* Tree::findNode(Array<Node*>& nodes, const Boxed& value)
{
    // Checks a whole level of siblings before going deeper, then takes the branches one by one.
    // For duplicate values, a match deep under the first root therefore wins over a child of the
    // second root.
    for (int32_t i = 0; i < nodes.size; ++i)
    {
        if (value == nodes.items[i]->value)
        {
            return nodes.items[i];
        }
    }
    for (int32_t i = 0; i < nodes.size; ++i)
    {
        if (Node* found = findNode(nodes.items[i]->children, value); found != nullptr)
        {
            return found;
        }
    }
    return nullptr;
}

void Tree::findExpandedValues(Array<Boxed>& values)
{
    findExpandedValues(rootNodes, values);
}

void Tree::findExpandedValues(Array<Node*>& nodes, Array<Boxed>& values)
{
    for (int32_t i = 0; i < nodes.size; ++i)
    {
        Node* node = nodes.items[i];
        // Stops at collapsed nodes, so an expanded node hidden inside a collapsed one is not
        // reported.
        if (node->expanded)
        {
            findExpandedValues(node->children, values);
            values.add(node->value);
        }
    }
}

void Tree::restoreExpandedValues(const Array<Boxed>& values)
{
    for (int32_t i = 0; i < values.size; ++i)
    {
        // Values without a matching node are skipped, but a none entry makes findNode() throw,
        // leaving the entries before it already restored.
        Node* node = findNode(values.items[i]);
        if (node != nullptr)
        {
            node->setExpanded(true);
            node->expandTo();
        }
    }
}

void Tree::collapseAll()
{
    collapseAll(rootNodes);
}

void Tree::collapseAll(Array<Node*>& nodes)
{
    for (int32_t i = 0; i < nodes.size; ++i)
    {
        Node* node = nodes.items[i];
        // Collapsing takes the whole visible branch out at once; the recursion then only clears
        // flags on hidden nodes, so reopening a node shows one level.
        node->setExpanded(false);
        collapseAll(node->children);
    }
}

void Tree::expandAll()
{
    for (int32_t i = 0; i < rootNodes.size; ++i)
    {
        rootNodes.items[i]->expandAll();
    }
}

// ---- Lifetimes

void Tree::watch(Node* node)
{
    if (node->watcher == this)
    {
        return;
    }
    // A node has one watcher at a time, so the former tree first drops its references and takes
    // the node's actors out.
    if (node->watcher != nullptr)
    {
        node->watcher->forgetNode(node);
    }
    node->watcher = this;
    watched.add(node);
}

void Tree::forgetNode(Node* node)
{
    watched.remove(node);
    node->watcher = nullptr;
    // Works on the set itself, so TreeSelection::changed() does not run; the anchor is therefore
    // cleared separately below.
    selection.items().remove(node);
    if (overNode == node)
    {
        overNode = nullptr;
    }
    if (rangeStart == node)
    {
        rangeStart = nullptr;
    }
    if (foundNode == node)
    {
        foundNode = nullptr;
    }
    rootNodes.removeValue(node, true);
    // The node may be going away after its actor (a member of the node type): only an actor still
    // among the children is known to be alive.
    const int32_t index = children.indexOf(node->actor, true);
    if (index != -1)
    {
        node->removeFromTree(*this, index);
    }
}

Tree::Node* Tree::findShownNode(Array<Node*>& nodes, const Actor* actor)
{
    for (int32_t i = 0; i < nodes.size; ++i)
    {
        Node* node = nodes.items[i];
        // Compares the pointer without using the actor, which may be in the middle of its
        // destruction. Collapsed nodes are not entered, as their children have no actors in the
        // tree.
        if (node->actor == actor)
        {
            return node;
        }
        if (node->expanded)
        {
            if (Node* found = findShownNode(node->children, actor); found != nullptr)
            {
                return found;
            }
        }
    }
    return nullptr;
}

void Tree::removeShownDescendants(Node& node)
{
    if (!node.expanded)
    {
        return;
    }
    for (int32_t i = 0; i < node.children.size; ++i)
    {
        Node* child = node.children.items[i];
        if (child->actor != nullptr)
        {
            // Goes by actor, since removeFromTree() would begin by removing the node's own actor,
            // which is already gone.
            removeActor(child->actor, true);
        }
        removeShownDescendants(*child);
    }
}

void Tree::childDestroyed(const Actor* child)
{
    Node* node = findShownNode(rootNodes, child);
    if (node == nullptr)
    {
        return;
    }
    // Cleared before the steps below, so that none of them reaches the dying actor through the
    // node.
    node->actor = nullptr;
    if (node->parent != nullptr)
    {
        node->parent->children.removeValue(node, true);
        node->parent = nullptr;
    }
    else
    {
        rootNodes.removeValue(node, true);
    }
    // The node keeps its children and expanded flag; just their actors leave, because their rows
    // have no visible parent any more.
    removeShownDescendants(*node);
    if (overNode == node)
    {
        overNode = nullptr;
    }
    // The rows below move up and the preferred size changes, which the tree's ancestors must learn
    // as well.
    invalidateHierarchy();
}

} // namespace zid
