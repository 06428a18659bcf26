#pragma once

// The node of the scene graph: a rectangle with a position, size, origin, scale, rotation and
// colour in its parent's coordinate system (origin bottom-left, y up, rotation in degrees
// counter-clockwise), with two lists of event listeners and a list of running actions.
//
// Groups hold actors as children and a stage holds one root group. An actor refers to its stage
// and parent without owning them; it holds its listeners without owning them and its actions until
// they finish or are removed (pooled actions then return to their pools). Every operation is
// virtual so that groups, widgets and game actors can refine it; the change hooks run only when a
// setter really changes a value (NaN always counts as a change).
//
// Lifetime: an actor destroyed while it is in a group leaves that group's children silently (no
// events, no hooks), and its stage forgets every focus and pointer record that refers to it, so no
// dangling pointer is left behind. Its attached actions are detached (pooled ones go back to their
// pools), so an action without a pool must outlive every actor that holds it.
//
// Main thread only.

#include "graphics/Color.hpp"
#include "scene/Touchable.hpp"
#include "utils/Array.hpp"
#include "utils/DelayedRemovalArray.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <typeinfo>

namespace zid
{

class Action;
class Batch;
class Event;
class EventListener;
class Group;
class ShapeRenderer;
class Stage;
class Vector2;

class Actor
{
public:
    Actor();
    virtual ~Actor();
    Actor(const Actor&) = delete;
    Actor& operator=(const Actor&) = delete;

    // Draws the actor with a begun batch; `parentAlpha` is the accumulated alpha of the
    // ascendants. Nothing here.
    virtual void draw(Batch& batch, float parentAlpha);
    // Runs the actions for a frame of `delta` seconds. An error raised by an action is rethrown as
    // Error "Actor: " + the first 128 characters of toString(), with it as the cause.
    virtual void act(float delta);
    // Delivers the event with this actor as its target: capture listeners from the top ascendant
    // down to this actor, then the normal listeners from this actor up (when the event bubbles),
    // ending early once it is stopped. Returns whether the event ended cancelled.
    virtual bool fire(Event& event);
    // Calls this actor's capture (or normal) listeners for the event; returns whether it is
    // cancelled. Throws ArgumentError "The event target cannot be null." without a
    // target; a listener's error is rethrown wrapped as in act.
    virtual bool notify(Event& event, bool capture);
    // The actor at (x, y) in this actor's coordinates, or none. Right and top edges are outside.
    virtual Actor* hit(float x, float y, bool touchable);
    // Removes the actor from its parent with unfocusing; false without a parent.
    virtual bool remove();

    // False (nothing added) when the listener is already in the list. Throws
    // ArgumentError "listener cannot be null.".
    virtual bool addListener(EventListener* listener);
    // Whether the listener was present; during a dispatch the removal is applied when it ends.
    // Throws ArgumentError "listener cannot be null.".
    virtual bool removeListener(EventListener* listener);
    virtual DelayedRemovalArray<EventListener*>& getListeners();
    // True also when the listener was already there (then it is not added twice). Throws
    // ArgumentError "listener cannot be null.".
    virtual bool addCaptureListener(EventListener* listener);
    virtual bool removeCaptureListener(EventListener* listener);
    virtual DelayedRemovalArray<EventListener*>& getCaptureListeners();

    // Attaches and appends the action (no duplicate check) and asks for a frame when the stage
    // wants one for running actions. A missing action is ignored.
    virtual void addAction(Action* action);
    // Removes the action (identity) when present and detaches it.
    virtual void removeAction(Action* action);
    virtual Array<Action*>& getActions();
    virtual bool hasActions() const;
    // Detaches every action, the last first, then empties the list.
    virtual void clearActions();
    // Empties both listener lists (deferred during a dispatch).
    virtual void clearListeners();
    // clearActions() then clearListeners().
    virtual void clear();

    virtual Stage* getStage() const;
    // Whether `actor` is this actor or one of its ascendants. Throws ArgumentError
    // "actor cannot be null.".
    virtual bool isDescendantOf(const Actor* actor) const;
    // Whether this actor is `actor` or one of its ascendants. Throws ArgumentError
    // "actor cannot be null.".
    virtual bool isAscendantOf(const Actor* actor) const;
    // The first actor of class T (or derived from it), starting with this one and walking up;
    // none when there is none.
    template <typename T> T* firstAscendant()
    {
        for (Actor* a = this; a != nullptr; a = a->getParentActor())
        {
            if (T* found = dynamic_cast<T*>(a))
            {
                return found;
            }
        }
        return nullptr;
    }
    virtual bool hasParent() const;
    virtual Group* getParent() const;

    // Whether the touchable setting is `enabled`.
    virtual bool isTouchable() const;
    virtual Touchable getTouchable() const;
    virtual void setTouchable(Touchable touchable_);
    virtual bool isVisible() const;
    virtual void setVisible(bool visible_);
    // False as soon as this actor or an ascendant is invisible.
    virtual bool ascendantsVisible() const;
    // The same test as ascendantsVisible().
    virtual bool ancestorsVisible() const;

    // Focus queries; all false when the actor is on no stage.
    virtual bool hasKeyboardFocus() const;
    virtual bool hasScrollFocus() const;
    // Whether some touch focus of the stage has this actor as its target.
    virtual bool isTouchFocusTarget() const;
    // Whether some touch focus of the stage has this actor as its listener actor.
    virtual bool isTouchFocusListener() const;

    // A free slot for the application; not owned.
    virtual void* getUserObject() const;
    virtual void setUserObject(void* userObject_);

    // Geometry in the parent's coordinates; `alignment` is a set of Align bits (center 1, top 2,
    // bottom 4, left 8, right 16), tested right before left and top before bottom.
    virtual float getX() const;
    virtual float getX(int32_t alignment) const;
    virtual void setX(float x_);
    virtual void setX(float x_, int32_t alignment);
    virtual float getY() const;
    virtual void setY(float y_);
    virtual void setY(float y_, int32_t alignment);
    virtual float getY(int32_t alignment) const;
    virtual void setPosition(float x_, float y_);
    virtual void setPosition(float x_, float y_, int32_t alignment);
    virtual void moveBy(float dx, float dy);
    virtual float getWidth() const;
    virtual void setWidth(float width_);
    virtual float getHeight() const;
    virtual void setHeight(float height_);
    // y + height.
    virtual float getTop() const;
    // x + width.
    virtual float getRight() const;

    virtual void setSize(float width_, float height_);
    virtual void sizeBy(float size);
    virtual void sizeBy(float dw, float dh);
    // The position part first (positionChanged runs with the old size), then the size part.
    virtual void setBounds(float x_, float y_, float width_, float height_);
    virtual float getOriginX() const;
    virtual void setOriginX(float originX_);
    virtual float getOriginY() const;
    virtual void setOriginY(float originY_);
    virtual void setOrigin(float originX_, float originY_);
    // Left before right, bottom before top.
    virtual void setOrigin(int32_t alignment);
    virtual float getScaleX() const;
    virtual void setScaleX(float scaleX_);
    virtual float getScaleY() const;
    virtual void setScaleY(float scaleY_);
    virtual void setScale(float scaleXY);
    virtual void setScale(float scaleX_, float scaleY_);
    virtual void scaleBy(float scale);
    virtual void scaleBy(float sx, float sy);
    virtual float getRotation() const;
    // Stored as given (720 stays 720).
    virtual void setRotation(float degrees);
    // The remainder of (rotation + degrees) by 360 with the sign of the sum.
    virtual void rotateBy(float amountInDegrees);
    // Copies the components without clamping.
    virtual void setColor(const Color& color_);
    // Sets the components, each clamped to 0..1.
    virtual void setColor(float r, float g, float b, float a);
    // The actor's own colour object: changes made to it in place apply to the actor.
    virtual Color& getColor();
    virtual const std::optional<std::u16string>& getName() const;
    virtual void setName(std::optional<std::u16string> name_);

    // Drawing order among siblings: a higher index is drawn on top.
    virtual void toFront();
    virtual void toBack();
    // Moves the actor to the index among its siblings (cut to the last one); false when nothing
    // moves. Throws ArgumentError "ZIndex cannot be < 0." for a negative index.
    virtual bool setZIndex(int32_t index);
    // −1 without a parent.
    virtual int32_t getZIndex() const;

    // Pushes the window rectangle of the actor's bounds as a scissor; true when something is left
    // to draw (then clipEnd() must follow exactly once).
    virtual bool clipBegin();
    // The same for a rectangle in the coordinates of the batch's current transform.
    virtual bool clipBegin(float x_, float y_, float width_, float height_);
    virtual void clipEnd();

    // Coordinate conversions change the point in place and return it.
    // Window pixels (y from the top) to this actor's coordinates; unchanged without a stage.
    virtual Vector2& screenToLocalCoordinates(Vector2& screenCoords) const;
    virtual Vector2& stageToLocalCoordinates(Vector2& stageCoords) const;
    virtual Vector2& parentToLocalCoordinates(Vector2& parentCoords) const;
    // To window pixels (y from the top); unchanged without a stage.
    virtual Vector2& localToScreenCoordinates(Vector2& localCoords) const;
    virtual Vector2& localToStageCoordinates(Vector2& localCoords) const;
    virtual Vector2& localToParentCoordinates(Vector2& localCoords) const;
    // Up to `ascendant` (none: through the top of the tree). Throws ArgumentError
    // "Actor is not an ascendant: " + the ascendant's text form when the top is passed without
    // meeting it.
    virtual Vector2& localToAscendantCoordinates(const Actor* ascendant, Vector2& localCoords) const;
    virtual Vector2& localToActorCoordinates(const Actor& actor, Vector2& localCoords) const;

    // The debug pass, with the stage's shape renderer begun.
    virtual void drawDebug(ShapeRenderer& shapes);
    // Setting true also switches on the stage-wide debug overlay (for good).
    virtual void setDebug(bool enabled);
    virtual bool getDebug() const;
    // setDebug(true); returns the actor.
    virtual Actor& debug();
    // The name when there is one, else the most-derived class name without namespaces.
    virtual std::u16string toString() const;

protected:
    // Only stores the stage; groups pass it on to their subtrees.
    virtual void setStage(Stage* stage_);
    // Only stores the parent.
    virtual void setParent(Group* parent_);
    // Change hooks, called after the fields of the change are stored; nothing here.
    virtual void positionChanged();
    virtual void sizeChanged();
    virtual void scaleChanged();
    virtual void rotationChanged();
    // The actor's outline (when its debug flag is set) in its parent's coordinates.
    virtual void drawDebugBounds(ShapeRenderer& shapes);

    Stage* stage = nullptr;
    Group* parent = nullptr;
    DelayedRemovalArray<EventListener*> listeners;
    DelayedRemovalArray<EventListener*> captureListeners;
    Array<Action*> actions;
    std::optional<std::u16string> name;
    Touchable touchable = Touchable::enabled;
    bool visible = true;
    bool debug_ = false;
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    float originX = 0.0f;
    float originY = 0.0f;
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    float rotation = 0.0f;
    Color color{1.0f, 1.0f, 1.0f, 1.0f};
    void* userObject = nullptr;

private:
    friend class Group;
    friend class Stage;

    Actor* getParentActor() const noexcept;
    // Rethrows the error in flight as Error "Actor: " + the start of toString().
    [[noreturn]] void rethrowWrapped() const;
};

namespace detail
{

// The unqualified name of a class ("TiledDrawable" for zid::TiledDrawable).
std::u16string simpleClassName(const std::type_info& type);

} // namespace detail

} // namespace zid
