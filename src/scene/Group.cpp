/*
 * Keeps child actors in drawing order and passes frames, drawing, hit tests and stage changes down
 * to them. Insertions end in insertChild() and single removals in removeActorAt(), which keep the
 * list, the child's parent and its stage in step. Drawing takes one of two ways: with the
 * transform on, a matrix is set before the children and the old one put back after them; with it
 * off, each child is shifted by the group's position during its own draw call. A group's matrix
 * builds on one stored by an ancestor, so parents must be drawn first.
 */
#include "scene/Group.hpp"

#include "graphics/g2d/Batch.hpp"
#include "graphics/glutils/ShapeRenderer.hpp"
#include "math/Rectangle.hpp"
#include "math/Vector2.hpp"
#include "scene/Stage.hpp"
#include "utils/Errors.hpp"
#include "utils/StringBuilder.hpp"

#include <string>

namespace zid
{

namespace
{

// Ends a walk of a snapshot array however the pass ends.
class Snapshot
{
public:
    // The size is read once, after begin(), so children appended during the walk are not visited
    // in that pass.
    explicit Snapshot(SnapshotArray<Actor*>& list_) : list(list_), items(list_.begin()), size(list_.size) {}
    ~Snapshot() { list.end(); }
    Snapshot(const Snapshot&) = delete;
    Snapshot& operator=(const Snapshot&) = delete;

    SnapshotArray<Actor*>& list;
    Actor* const* items;
    const int32_t size;
};

void requireActor(const Actor* actor)
{
    if (actor == nullptr)
    {
        throw ArgumentError("actor cannot be null.");
    }
}

} // namespace

// One point shared by all groups: a call into another group may overwrite it, so nothing may rely
// on its value after such a call.
Vector2& Group::tmp()
{
    static Vector2 point;
    return point;
}

Group::Group() : children(true, 4)
{
}

// Children are not deleted with the group. They are left without parent and stage, and a child
// group passes the null stage on to its own subtree.
Group::~Group()
{
    for (int32_t i = 0; i < children.size; ++i)
    {
        Actor* child = children.items[i];
        child->parent = nullptr;
        child->setStage(nullptr);
    }
    children.clear();
}

void Group::act(float delta)
{
    // The group's own actions run before the snapshot is taken, so children they add already act
    // in this frame.
    Actor::act(delta);
    Snapshot snapshot(children);
    for (int32_t i = 0; i < snapshot.size; ++i)
    {
        snapshot.items[i]->act(delta);
    }
}

// The transform flag is read again after the children to decide on restoring the matrix, so it
// must not change during the pass.
void Group::draw(Batch& batch, float parentAlpha)
{
    if (transform)
    {
        applyTransform(batch, computeTransform());
    }
    drawChildren(batch, parentAlpha);
    if (transform)
    {
        resetTransform(batch);
    }
}

void Group::drawChildren(Batch& batch, float parentAlpha)
{
    // Alphas multiply down the tree: 0.5 from above and 0.5 here give the children 0.25.
    parentAlpha *= color.a;
    Snapshot snapshot(children);
    const Rectangle* cull = cullingArea;
    float cullLeft = 0;
    float cullRight = 0;
    float cullBottom = 0;
    float cullTop = 0;
    if (cull != nullptr)
    {
        cullLeft = cull->x;
        cullRight = cullLeft + cull->width;
        cullBottom = cull->y;
        cullTop = cullBottom + cull->height;
    }
    const auto inside = [&](const Actor& child)
    {
        // Compares the child's plain rectangle, ignoring its scale and rotation, with touching
        // edges counted as inside. With a culling area from x 0 to 100, a child at x 100 is drawn
        // and one at 101 is not.
        return cull == nullptr || (child.x <= cullRight && child.y <= cullTop &&
                                   child.x + child.width >= cullLeft && child.y + child.height >= cullBottom);
    };

    if (transform)
    {
        for (int32_t i = 0; i < snapshot.size; ++i)
        {
            Actor* child = snapshot.items[i];
            if (child->isVisible() && inside(*child))
            {
                child->draw(batch, parentAlpha);
            }
        }
        return;
    }

    // No transform: the children are drawn shifted by the group's position while the group's own
    // position reads (0, 0), so nested untransformed groups accumulate their offsets.
    const float offsetX = x;
    // For example, an inner group at (10, 5) inside an untransformed group at (100, 50) reads
    // (110, 55) here, so its child at (3, 4) is drawn at (113, 59).
    const float offsetY = y;
    x = 0;
    y = 0;
    for (int32_t i = 0; i < snapshot.size; ++i)
    {
        Actor* child = snapshot.items[i];
        if (!child->isVisible() || !inside(*child))
        {
            continue;
        }
        const float cx = child->x;
        const float cy = child->y;
        // Writes the fields directly, so positionChanged() does not run for the temporary shift.
        // The restore below also overwrites any position the child sets while drawing.
        child->x = cx + offsetX;
        child->y = cy + offsetY;
        child->draw(batch, parentAlpha);
        child->x = cx;
        child->y = cy;
    }
    x = offsetX;
    y = offsetY;
}

void Group::drawDebug(ShapeRenderer& shapes)
{
    // The outline is in the parent's coordinates, so it has to be drawn before this group's matrix
    // is applied.
    drawDebugBounds(shapes);
    if (transform)
    {
        applyTransform(shapes, computeTransform());
    }
    drawDebugChildren(shapes);
    if (transform)
    {
        resetTransform(shapes);
    }
}

void Group::drawDebugChildren(ShapeRenderer& shapes)
{
    Snapshot snapshot(children);
    if (transform)
    {
        for (int32_t i = 0; i < snapshot.size; ++i)
        {
            Actor* child = snapshot.items[i];
            if (!child->isVisible())
            {
                continue;
            }
            // A group is visited even with its own debug flag off, because a descendant may have
            // it on.
            if (!child->getDebug() && dynamic_cast<Group*>(child) == nullptr)
            {
                continue;
            }
            child->drawDebug(shapes);
        }
        shapes.flush();
        return;
    }

    const float offsetX = x;
    const float offsetY = y;
    x = 0;
    y = 0;
    for (int32_t i = 0; i < snapshot.size; ++i)
    {
        Actor* child = snapshot.items[i];
        if (!child->isVisible())
        {
            continue;
        }
        if (!child->getDebug() && dynamic_cast<Group*>(child) == nullptr)
        {
            continue;
        }
        const float cx = child->x;
        const float cy = child->y;
        child->x = cx + offsetX;
        child->y = cy + offsetY;
        child->drawDebug(shapes);
        child->x = cx;
        child->y = cy;
    }
    x = offsetX;
    y = offsetY;
}

// Scales and rotates about the origin. With x 100, originX 10, scaleX 2 and no rotation, local x
// 10 stays at 110 while local x 0 lands at 90.
Matrix4& Group::computeTransform()
{
    worldTransform.setToTrnRotScl(x + originX, y + originY, rotation, scaleX, scaleY);
    if (originX != 0 || originY != 0)
    {
        worldTransform.translate(-originX, -originY);
    }
    // Ancestors drawn without transform have already shifted this group's position.
    Group* parentGroup = parent;
    while (parentGroup != nullptr && !parentGroup->transform)
    {
        parentGroup = parentGroup->parent;
    }
    if (parentGroup != nullptr)
    {
        // Puts the ancestor's matrix in front, so a point goes through this group's transform
        // first. The ancestor's matrix is the one stored by its last computeTransform(), hence the
        // parent-first order.
        worldTransform.preMul(parentGroup->worldTransform);
    }
    computedTransform.set(worldTransform);
    return computedTransform;
}

// There is a single saved matrix per group, so each apply needs its reset before the same group
// applies again. The debug pass shares that slot.
void Group::applyTransform(Batch& batch, const Matrix4& transform_)
{
    oldTransform.set(batch.getTransformMatrix());
    batch.setTransformMatrix(transform_);
}

void Group::resetTransform(Batch& batch)
{
    batch.setTransformMatrix(oldTransform);
}

void Group::applyTransform(ShapeRenderer& shapes, const Matrix4& transform_)
{
    oldTransform.set(shapes.getTransformMatrix());
    shapes.setTransformMatrix(transform_);
    shapes.flush();
}

void Group::resetTransform(ShapeRenderer& shapes)
{
    shapes.setTransformMatrix(oldTransform);
}

void Group::setCullingArea(Rectangle* cullingArea_)
{
    cullingArea = cullingArea_;
}

Rectangle* Group::getCullingArea() const
{
    return cullingArea;
}

// A disabled group hides its whole subtree from touch tests. Children are tried from the last,
// which is drawn on top, and before the group itself, so a child reaching outside the group's
// bounds can still be hit.
Actor* Group::hit(float x_, float y_, bool touchable_)
{
    if (touchable_ && getTouchable() == Touchable::disabled)
    {
        return nullptr;
    }
    if (!isVisible())
    {
        return nullptr;
    }
    Vector2& point = tmp();
    for (int32_t i = children.size - 1; i >= 0; --i)
    {
        Actor* child = children.items[i];
        // Set afresh from the arguments for each child, since the conversion changes the point in
        // place and nested groups reuse it. The coordinates then go to hit() by value.
        child->parentToLocalCoordinates(point.set(x_, y_));
        if (Actor* hitActor = child->hit(point.x, point.y, touchable_))
        {
            return hitActor;
        }
    }
    return Actor::hit(x_, y_, touchable_);
}

// Runs after an insertion, a removal or a clearing, but not after swapActor().
void Group::childrenChanged()
{
}

void Group::childDestroyed(const Actor*)
{
}

// A negative index or one past the last child appends: with three children, both -1 and 3 do. The
// hook comes last, so it sees the child with its parent and stage set. The actor must already be
// out of its former group.
void Group::insertChild(int32_t index, Actor* actor)
{
    if (index < 0 || index >= children.size)
    {
        children.add(actor);
    }
    else
    {
        children.insert(index, actor);
    }
    actor->setParent(this);
    actor->setStage(getStage());
    childrenChanged();
}

// Adding a present child again changes nothing, not even its index. An actor from another group is
// removed there first, without a call to unfocus it.
void Group::addActor(Actor* actor)
{
    requireActor(actor);
    if (actor->parent != nullptr)
    {
        if (actor->parent == this)
        {
            return;
        }
        actor->parent->removeActor(actor, false);
    }
    insertChild(-1, actor);
}

void Group::addActorAt(int32_t index, Actor* actor)
{
    requireActor(actor);
    if (index < 0)
    {
        throw ArgumentError("index can't be < 0: " + std::to_string(index));
    }
    if (actor->parent != nullptr)
    {
        if (actor->parent == this)
        {
            return;
        }
        actor->parent->removeActor(actor, false);
    }
    insertChild(index, actor);
}

void Group::addActorBefore(Actor* actorBefore, Actor* actor)
{
    requireActor(actor);
    if (actor->parent == this)
    {
        return;
    }
    // Checked before the actor leaves its old parent, so a wrong neighbour leaves both groups as
    // they were.
    if (actorBefore == nullptr || !children.contains(actorBefore, true))
    {
        throw ArgumentError(u"Actor is not a child: " +
                            (actorBefore == nullptr ? std::u16string(u"null") : actorBefore->toString()));
    }
    if (actor->parent != nullptr)
    {
        actor->parent->removeActor(actor, false);
    }
    // Looked up only after the removal, whose hooks may have changed this list.
    insertChild(children.indexOf(actorBefore, true), actor);
}

void Group::addActorAfter(Actor* actorAfter, Actor* actor)
{
    requireActor(actor);
    if (actor->parent != nullptr)
    {
        if (actor->parent == this)
        {
            return;
        }
        actor->parent->removeActor(actor, false);
    }
    const int32_t index = children.indexOf(actorAfter, true);
    // An unknown neighbour means appending rather than an error. A neighbour at index 2 gives 3,
    // which insertChild() also turns into an append when there are just three children.
    insertChild(index == -1 ? -1 : index + 1, actor);
}

bool Group::removeActor(Actor* actor)
{
    return removeActor(actor, true);
}

bool Group::removeActor(Actor* actor, bool unfocus)
{
    const int32_t index = children.indexOf(actor, true);
    if (index == -1)
    {
        return false;
    }
    removeActorAt(index, unfocus);
    return true;
}

// The stage is told while the actor still refers to its parent and stage, though it has already
// left the list. The actor is handed back, not deleted.
Actor* Group::removeActorAt(int32_t index, bool unfocus)
{
    Actor* actor = children.removeIndex(index);
    if (Stage* s = getStage())
    {
        if (unfocus)
        {
            s->unfocus(actor);
        }
        s->actorRemoved(actor);
    }
    actor->setParent(nullptr);
    actor->setStage(nullptr);
    childrenChanged();
    return actor;
}

void Group::clearChildren()
{
    clearChildren(true);
}

void Group::clearChildren(bool unfocus)
{
    {
        Snapshot snapshot(children);
        for (int32_t i = 0; i < snapshot.size; ++i)
        {
            Actor* child = snapshot.items[i];
            if (unfocus)
            {
                if (Stage* s = getStage())
                {
                    s->unfocus(child);
                }
            }
            child->setStage(nullptr);
            child->setParent(nullptr);
        }
    }
    // The block above ends the snapshot before the list is emptied. The hook then runs once for
    // all children, even if there were none.
    children.clear();
    childrenChanged();
}

void Group::clear()
{
    Actor::clear();
    clearChildren(true);
}

void Group::clear(bool unfocus)
{
    Actor::clear();
    clearChildren(unfocus);
}

// Direct children win over deeper ones, whatever their index; after that each child group is
// searched completely before the next. Actors without a name never match.
Actor* Group::findActor(std::u16string_view name_) const
{
    for (int32_t i = 0; i < children.size; ++i)
    {
        Actor* child = children.items[i];
        const std::optional<std::u16string>& childName = child->getName();
        if (childName && *childName == name_)
        {
            return child;
        }
    }
    for (int32_t i = 0; i < children.size; ++i)
    {
        if (const auto* group = dynamic_cast<const Group*>(children.items[i]))
        {
            if (Actor* found = group->findActor(name_))
            {
                return found;
            }
        }
    }
    return nullptr;
}

void Group::setStage(Stage* stage_)
{
    Actor::setStage(stage_);
    for (int32_t i = 0; i < children.size; ++i)
    {
        children.items[i]->setStage(stage_);
    }
}

bool Group::swapActor(int32_t first, int32_t second)
{
    const int32_t n = children.size;
    if (first < 0 || first >= n || second < 0 || second >= n)
    {
        return false;
    }
    children.swap(first, second);
    return true;
}

bool Group::swapActor(Actor* first, Actor* second)
{
    const int32_t firstIndex = children.indexOf(first, true);
    const int32_t secondIndex = children.indexOf(second, true);
    if (firstIndex == -1 || secondIndex == -1)
    {
        return false;
    }
    children.swap(firstIndex, secondIndex);
    return true;
}

Actor* Group::getChild(int32_t index) const
{
    return children.get(index);
}

// This is the live list: changing it directly skips the parent and stage updates and the
// childrenChanged() hook.
SnapshotArray<Actor*>& Group::getChildren()
{
    return children;
}

bool Group::hasChildren() const
{
    return children.size > 0;
}

void Group::setTransform(bool transform_)
{
    transform = transform_;
}

bool Group::isTransform() const
{
    return transform;
}

// Climbs from the descendant to this group, then converts on the way back down, outermost first.
// If the climb misses this group, the error is thrown before any conversion, so the point is
// unchanged, and its text names the topmost actor reached. Passing this group itself also throws.
Vector2& Group::localToDescendantCoordinates(const Actor& descendant, Vector2& localCoords) const
{
    const Group* parentGroup = descendant.parent;
    if (parentGroup == nullptr)
    {
        throw ArgumentError(u"Actor is not a descendant: " + descendant.toString());
    }
    if (parentGroup != this)
    {
        localToDescendantCoordinates(*parentGroup, localCoords);
    }
    descendant.parentToLocalCoordinates(localCoords);
    return localCoords;
}

void Group::setDebug(bool enabled, bool recursive)
{
    setDebug(enabled);
    if (!recursive)
    {
        return;
    }
    for (int32_t i = 0; i < children.size; ++i)
    {
        Actor* child = children.items[i];
        // Groups need the two-argument overload to carry the setting further down; other actors
        // have only their own flag.
        if (auto* group = dynamic_cast<Group*>(child))
        {
            group->setDebug(enabled, true);
        }
        else
        {
            child->setDebug(enabled);
        }
    }
}

Group& Group::debugAll()
{
    setDebug(true, true);
    return *this;
}

std::u16string Group::toString() const
{
    StringBuilder buffer(128);
    toString(buffer, 1);
    // Drops the final line break; at least one is present, because the group's own line ends with
    // one.
    buffer.setLength(buffer.length - 1);
    return buffer.toString();
}

// The caller writes the prefix of this group's own line; `indent` counts the prefixes for its
// children, so direct children of the top group get one and grandchildren two.
void Group::toString(StringBuilder& buffer, int32_t indent) const
{
    buffer.append(Actor::toString());
    buffer.append(u'\n');
    for (int32_t i = 0; i < children.size; ++i)
    {
        for (int32_t ii = 0; ii < indent; ++ii)
        {
            buffer.append(std::u16string_view(u"|  "));
        }
        const Actor* child = children.items[i];
        if (const auto* group = dynamic_cast<const Group*>(child))
        {
            group->toString(buffer, indent + 1);
        }
        else
        {
            buffer.append(child->toString());
            buffer.append(u'\n');
        }
    }
}

} // namespace zid
