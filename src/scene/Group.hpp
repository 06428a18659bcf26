#pragma once

// The actor that holds other actors. Index 0 of the children is drawn first (bottom-most); the
// last index is drawn last and hit-tested first. With `transform` on the children are drawn
// through the group's own transform (position, origin, scale, rotation applied to the batch);
// with it off they are drawn offset by the group's position, which changes no batch state.
//
// Invariants: every child has this group as its parent and the group's stage as its stage; an
// actor is the child of at most one group; no actor is held twice. The group does not own its
// children (nor the culling rectangle). Main thread only.

#include "math/Affine2.hpp"
#include "math/Matrix4.hpp"
#include "scene/Actor.hpp"
#include "scene/utils/Cullable.hpp"
#include "utils/SnapshotArray.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace zid
{

class Rectangle;
class StringBuilder;

class Group : public Actor, public Cullable
{
public:
    Group();
    // Detaches the children that are still held (without events).
    ~Group() override;

    using Actor::setDebug;

    // The group's own actions, then every child of a snapshot taken at the start.
    void act(float delta) override;
    void draw(Batch& batch, float parentAlpha) override;
    void drawDebug(ShapeRenderer& shapes) override;
    // The group's transform into stage space, widened to a 4x4 matrix.
    virtual Matrix4& computeTransform();
    virtual void setCullingArea(Rectangle* cullingArea_) override;
    virtual Rectangle* getCullingArea() const;
    Actor* hit(float x_, float y_, bool touchable_) override;

    // Appends the actor on top. An actor already held here stays where it is; one held by
    // another group is first removed there (without unfocusing).
    virtual void addActor(Actor* actor);
    // Inserts at the index; at or beyond the child count appends. Throws ArgumentError
    // "index can't be < 0: " + index for a negative index.
    virtual void addActorAt(int32_t index, Actor* actor);
    // Inserts directly below `actorBefore`. Throws ArgumentError
    // "Actor is not a child: " + its text form when it is not a child of this group.
    virtual void addActorBefore(Actor* actorBefore, Actor* actor);
    // Inserts directly above `actorAfter`; appends when it is the last child or not a child.
    virtual void addActorAfter(Actor* actorAfter, Actor* actor);
    // removeActor(actor, true).
    virtual bool removeActor(Actor* actor);
    // False when the actor is not a child; else removeActorAt(its index, unfocus) and true.
    virtual bool removeActor(Actor* actor, bool unfocus);
    // Takes the child out; on a stage unfocuses it (when asked) and sends it its exit events
    // while it still names this group as its parent. Throws the list's index error.
    virtual Actor* removeActorAt(int32_t index, bool unfocus);
    virtual void clearChildren();
    // Detaches every child; the stage's pointer-over records are left for its next act.
    virtual void clearChildren(bool unfocus);
    void clear() override;
    virtual void clear(bool unfocus);
    // The first actor of that name: direct children first, then each child group depth first.
    virtual Actor* findActor(std::u16string_view name_) const;
    virtual bool swapActor(int32_t first, int32_t second);
    virtual bool swapActor(Actor* first, Actor* second);
    // Throws IndexError "index can't be >= size: " + index + " >= " + size.
    virtual Actor* getChild(int32_t index) const;
    // The live list; walk it with begin()/end() when it may change meanwhile.
    virtual SnapshotArray<Actor*>& getChildren();
    virtual bool hasChildren() const;
    virtual void setTransform(bool transform_);
    virtual bool isTransform() const;
    // Converts a point of this group's coordinates into those of a descendant. Throws
    // ArgumentError "Actor is not a descendant: " + the text form of the top-most actor
    // of the descendant's own tree when it lies outside this group.
    virtual Vector2& localToDescendantCoordinates(const Actor& descendant, Vector2& localCoords) const;
    // The group's flag; when recursive also every child (groups recursively).
    virtual void setDebug(bool enabled, bool recursive);
    // setDebug(true, true); returns the group.
    virtual Group& debugAll();
    // The tree form: the group's own text form, then one line per descendant indented by "|  ".
    std::u16string toString() const override;
    virtual void toString(StringBuilder& buffer, int32_t indent) const;

protected:
    void setStage(Stage* stage_) override;
    virtual void drawChildren(Batch& batch, float parentAlpha);
    virtual void drawDebugChildren(ShapeRenderer& shapes);
    // Saves the batch's transform, then sets `transform_` (the batch flushes first).
    virtual void applyTransform(Batch& batch, const Matrix4& transform_);
    virtual void resetTransform(Batch& batch);
    virtual void applyTransform(ShapeRenderer& shapes, const Matrix4& transform_);
    virtual void resetTransform(ShapeRenderer& shapes);
    // Called after every change of membership (add, insert, remove, clear), not after swaps.
    virtual void childrenChanged();
    // Called from the destructor of a child after it left the children, with no other change
    // announced (no childrenChanged). `child` is half destroyed: compare it, never call through
    // it. Lets a group drop its own references to the child.
    virtual void childDestroyed(const Actor* child);

    SnapshotArray<Actor*> children;
    Affine2 worldTransform;
    Matrix4 computedTransform;
    Matrix4 oldTransform;
    bool transform = true;
    Rectangle* cullingArea = nullptr;

private:
    friend class Actor;
    friend class Stage;

    // Puts a new child into the list at `index` (−1 appends) and attaches it.
    void insertChild(int32_t index, Actor* actor);
    static Vector2& tmp();
};

} // namespace zid
