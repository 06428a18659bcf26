#pragma once

// The scene-graph root that the game draws, acts and feeds with input. It owns a root group (the
// parent of every actor of the stage; the actors themselves are not owned), a batch when it made
// one itself, and a debug shape renderer once the debug overlay has run. The viewport is not owned.
//
// Input routing: touches go to the actor under the point, drags and releases only to the
// listeners that claimed the touch (touch focus), keys to the keyboard focus, wheel scrolls to the
// scroll focus; enter and exit events are derived once per frame in act() from where each
// pointer and the mouse are. Screen coordinates are window pixels with y from the top; stage
// coordinates have y up. Pointers 0..19 are tracked; other pointer indexes are ignored (answer
// false, nothing recorded). The mouse is pointer −1.
//
// The destructor releases no GL resources (call dispose() first); it detaches the remaining
// actors from the stage. Main thread only.

#include "InputAdapter.hpp"
#include "graphics/Color.hpp"
#include "math/Vector2.hpp"
#include "scene/utils/FocusListener.hpp"
#include "utils/Disposable.hpp"
#include "utils/Pool.hpp"
#include "utils/SnapshotArray.hpp"

#include <array>
#include <cstdint>
#include <memory>

namespace zid
{

class Actor;
class Batch;
class Camera;
class EventListener;
class Group;
class Matrix4;
class Rectangle;
class ShapeRenderer;
class Viewport;

class Stage : public InputAdapter, public Disposable
{
public:
    // A listener that claimed a touch: it receives the drags and the release of that pointer.
    class TouchFocus : public Poolable
    {
    public:
        // Clears the listener, listener actor and target; pointer and button stay.
        void reset() override;

        EventListener* listener = nullptr;
        Actor* listenerActor = nullptr;
        Actor* target = nullptr;
        int32_t pointer = 0;
        int32_t button = 0;
    };

    // The number of pointer slots tracked.
    static constexpr int32_t POINTERS = 20;

    // Switched on for good when any actor's debug flag is set; while on, draw() ends with the
    // debug overlay.
    static inline bool debug = false;

    // With a new SpriteBatch that the stage owns (needs the GL context). Throws
    // ArgumentError "viewport cannot be null.".
    explicit Stage(Viewport* viewport);
    // Updates the viewport to the window size with the camera centred. Throws
    // ArgumentError "viewport cannot be null." or "batch cannot be null.".
    Stage(Viewport* viewport, Batch* batch);
    ~Stage() override;
    Stage(const Stage&) = delete;
    Stage& operator=(const Stage&) = delete;

    // Updates the camera, draws the tree with the batch, then the debug overlay when it is on.
    virtual void draw();
    // act(min(frame delta, 1/30 s)).
    virtual void act();
    // Enter and exit bookkeeping, then the root acts.
    virtual void act(float delta);

    bool touchDown(int32_t screenX, int32_t screenY, int32_t pointer, int32_t button) override;
    bool touchDragged(int32_t screenX, int32_t screenY, int32_t pointer) override;
    bool touchUp(int32_t screenX, int32_t screenY, int32_t pointer, int32_t button) override;
    bool mouseMoved(int32_t screenX, int32_t screenY) override;
    bool scrolled(float amountX, float amountY) override;
    bool keyDown(int32_t keyCode) override;
    bool keyUp(int32_t keyCode) override;
    bool keyTyped(char16_t character) override;

    // Appends a pooled touch-focus record; no duplicate check.
    virtual void addTouchFocus(EventListener* listener, Actor* listenerActor, Actor* target, int32_t pointer,
                               int32_t button);
    // Cancels (a touch-up at the cancel point) the touch focuses of that listener actor.
    virtual void cancelTouchFocus(Actor* listenerActor);
    // Cancels every touch focus.
    virtual void cancelTouchFocus();
    // Cancels every touch focus except those of exactly that listener on exactly that actor.
    virtual void cancelTouchFocusExcept(EventListener* exceptListener, Actor* exceptActor);

    virtual void addActor(Actor* actor);
    // The root's children (live).
    virtual SnapshotArray<Actor*>& getActors();
    // The listener operations of the root.
    virtual bool addListener(EventListener* listener);
    virtual bool removeListener(EventListener* listener);
    virtual bool addCaptureListener(EventListener* listener);
    virtual bool removeCaptureListener(EventListener* listener);
    // Sends exit events for every pointer and the mouse recorded over the removed actor itself.
    virtual void actorRemoved(Actor* actor);
    // unfocusAll(), then the root is cleared (its own listeners and actions too).
    virtual void clear();
    virtual void unfocusAll();
    // Cancels the actor's touch focuses and drops keyboard and scroll focus on it or inside it.
    virtual void unfocus(Actor* actor);
    // True when the change stands (also when nothing changes); false when a listener cancelled it.
    virtual bool setKeyboardFocus(Actor* actor);
    virtual Actor* getKeyboardFocus() const;
    virtual bool setScrollFocus(Actor* actor);
    virtual Actor* getScrollFocus() const;
    virtual Viewport& getViewport() const;
    virtual void setViewport(Viewport* viewport_);
    // The viewport's world size.
    virtual float getWidth() const;
    virtual float getHeight() const;
    virtual Camera& getCamera() const;
    virtual Group& getRoot() const;
    virtual Batch& getBatch() const;
    // The touchable (when asked) actor at a stage point, or none.
    virtual Actor* hit(float stageX, float stageY, bool touchable);
    // Window point (y from the top) to stage coordinates, in place.
    virtual Vector2& screenToStageCoordinates(Vector2& screenCoords) const;
    // Stage point to a window point with y from the top, in place.
    virtual Vector2& stageToScreenCoordinates(Vector2& stageCoords) const;
    // The window rectangle covered by `localRect` (coordinates of the batch's current transform,
    // or the debug shape renderer's while the overlay draws).
    virtual void calculateScissors(const Rectangle& localRect, Rectangle& scissorRect) const;
    // Always true.
    virtual bool getActionsRequestRendering() const;
    virtual const Color& getDebugColor() const;
    // clear(), then the owned batch and the debug shape renderer are disposed.
    void dispose() override;
    // Whether a window point (y from the top) lies inside the viewport's rectangle.
    virtual bool isInsideViewport(int32_t screenX, int32_t screenY) const;

    // The touch focuses in registration order (live).
    virtual const SnapshotArray<TouchFocus*>& getTouchFocuses() const;

private:
    friend class Actor;
    class FocusWalk;

    Stage(Viewport* viewport_, Batch* batch_, std::unique_ptr<Batch> owned);
    Actor* fireEnterAndExit(Actor* overLast, int32_t screenX, int32_t screenY, int32_t pointer);
    void fireExit(Actor* actor, int32_t screenX, int32_t screenY, int32_t pointer);
    void drawDebug();
    // Drops every reference to an actor that is going away, without events.
    void forgetActor(const Actor* actor);
    // forgetActor on every live stage: a stage may still record an actor that has already left
    // it (a cleared group's children keep their pointer-over records until the next act).
    static void actorDestroyed(const Actor* actor);
    // A record taken out of the live list goes back to its pool once no walk can still read it.
    void releaseFocus(TouchFocus* focus);
    void releaseRetiredFocuses();
    bool changeFocus(Actor*& focus, Actor* actor, FocusListener::FocusEvent::Type type);

    Viewport* viewport;
    Batch* batch;
    std::unique_ptr<Batch> ownedBatch;
    bool ownsBatch;
    std::unique_ptr<Group> root;
    mutable Vector2 tempCoords;
    std::array<Actor*, POINTERS> pointerOverActors{};
    std::array<bool, POINTERS> pointerTouched{};
    std::array<int32_t, POINTERS> pointerScreenX{};
    std::array<int32_t, POINTERS> pointerScreenY{};
    int32_t mouseScreenX = 0;
    int32_t mouseScreenY = 0;
    Actor* mouseOverActor = nullptr;
    Actor* keyboardFocus = nullptr;
    Actor* scrollFocus = nullptr;
    SnapshotArray<TouchFocus*> touchFocuses;
    // Records removed from touchFocuses while a walk was under way.
    Array<TouchFocus*> retiredFocuses;
    bool actionsRequestRendering = true;
    std::unique_ptr<ShapeRenderer> debugShapes;
    Color debugColor{0.0f, 1.0f, 0.0f, 0.85f};
};

} // namespace zid
