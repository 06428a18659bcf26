/*
 * Turns raw screen input into events on a tree of actors, and steps and draws that tree. A screen
 * point is converted through the viewport, a hit test picks the target and a pooled event is fired
 * at it; drags and releases go instead to the touch focuses recorded at touch-down. act()
 * refreshes what the pointers are over before it steps the root. Conversions share the scratch
 * vector tempCoords, which is read before listeners run. Stages are listed from construction to
 * destruction, so that a destroyed actor can be cleared from every one of them.
 */
#include "scene/Stage.hpp"

#include "Application.hpp"
#include "Graphics.hpp"
#include "Zid.hpp"
#include "graphics/Camera.hpp"
#include "graphics/GL20.hpp"
#include "graphics/g2d/Batch.hpp"
#include "graphics/g2d/SpriteBatch.hpp"
#include "graphics/glutils/ShapeRenderer.hpp"
#include "math/Rectangle.hpp"
#include "scene/Actor.hpp"
#include "scene/EventListener.hpp"
#include "scene/Group.hpp"
#include "scene/InputEvent.hpp"
#include "scene/utils/FocusListener.hpp"
#include "utils/Errors.hpp"
#include "utils/Pools.hpp"
#include "utils/viewport/Viewport.hpp"

#include <algorithm>
#include <limits>

namespace zid
{

namespace
{

// The stage point of the touch-up that cancels a touch focus.
constexpr auto CANCEL_POINT = static_cast<float>(std::numeric_limits<int32_t>::min());

constexpr int32_t GL_BLEND_CAPABILITY = 3042;

// A pooled event that goes back to its pool however the delivery ends.
template <typename E> class PooledEvent
{
public:
    PooledEvent() : event(Pools::obtain<E>()) {}
    ~PooledEvent()
    {
        if (event != nullptr)
        {
            Pools::free(event);
        }
    }
    // A copy would hand the same event back to the pool twice.
    PooledEvent(const PooledEvent&) = delete;
    PooledEvent& operator=(const PooledEvent&) = delete;

    E* operator->() const noexcept { return event; }
    E& operator*() const noexcept { return *event; }

private:
    E* event;
};

// The same, obtained only when first needed.
class LazyInputEvent
{
public:
    LazyInputEvent() = default;
    ~LazyInputEvent()
    {
        if (event != nullptr)
        {
            Pools::free(event);
        }
    }
    LazyInputEvent(const LazyInputEvent&) = delete;
    LazyInputEvent& operator=(const LazyInputEvent&) = delete;

    bool obtained() const noexcept { return event != nullptr; }
    // Later calls return the same event, so fields set after the first call stay in place for the
    // whole delivery loop.
    InputEvent& obtain()
    {
        if (event == nullptr)
        {
            event = Pools::obtain<InputEvent>();
        }
        return *event;
    }

private:
    InputEvent* event = nullptr;
};

// A key-down or key-up for the given target; true when a listener handled it.
bool fireKeyEvent(Stage& stage, Actor& target, InputEvent::Type type, int32_t keyCode)
{
    PooledEvent<InputEvent> event;
    event->setStage(&stage);
    event->setType(type);
    event->setKeyCode(keyCode);
    target.fire(*event);
    // The answer is read before the guard's destructor returns the event to the pool.
    return event->isHandled();
}

// The stages alive now, so that a dying actor can be forgotten by each of them.
Array<Stage*>& liveStages()
{
    static Array<Stage*> stages(true, 2);
    return stages;
}

// Accepts 0 up to POINTERS − 1 and guards the per-pointer arrays. The hovering mouse's −1 is
// rejected; its state lives in separate fields.
bool validPointer(int32_t pointer)
{
    return pointer >= 0 && pointer < Stage::POINTERS;
}

const Graphics& currentGraphics()
{
    if (Zid::graphics == nullptr)
    {
        throw StateError("Zid::graphics is not set");
    }
    return *Zid::graphics;
}

Viewport* requireViewport(Viewport* viewport)
{
    if (viewport == nullptr)
    {
        throw ArgumentError("viewport cannot be null.");
    }
    return viewport;
}

Batch* requireBatch(Batch* batch)
{
    if (batch == nullptr)
    {
        throw ArgumentError("batch cannot be null.");
    }
    return batch;
}

} // namespace

// The walk of the touch focuses: ends the snapshot and releases the records removed during it once
// no walk is left.
class Stage::FocusWalk
{
public:
    // The size is fixed at the start, so a focus that a listener adds during the walk is not
    // visited by it.
    explicit FocusWalk(Stage& stage_)
        : stage(stage_), items(stage_.touchFocuses.begin()), size(stage_.touchFocuses.size)
    {
    }
    ~FocusWalk()
    {
        // The snapshot must end before the release, which does nothing while one is open. If a
        // listener called from touchUp() cancels focuses, the inner walk leaves one snapshot open
        // and frees nothing; the outer walk then brings the count to 0 and frees the records of
        // both.
        stage.touchFocuses.end();
        stage.releaseRetiredFocuses();
    }
    FocusWalk(const FocusWalk&) = delete;
    FocusWalk& operator=(const FocusWalk&) = delete;

    Stage& stage;
    TouchFocus* const* items;
    const int32_t size;
};

// Drops the pointers so that a pooled record refers to no actor or listener. Pointer and button
// keep their old numbers until addTouchFocus() overwrites them.
void Stage::TouchFocus::reset()
{
    listenerActor = nullptr;
    listener = nullptr;
    target = nullptr;
}

Stage::Stage(Viewport* viewport_)
    : Stage(requireViewport(viewport_), nullptr, std::make_unique<SpriteBatch>())
{
}

Stage::Stage(Viewport* viewport_, Batch* batch_) : Stage(viewport_, requireBatch(batch_), nullptr)
{
}

// Members are initialised in the order of their declaration, whatever the order written here.
// batch has to read `owned` before ownedBatch moves from it, and ownsBatch has to read ownedBatch
// afterwards, so reordering the declarations would break this.
Stage::Stage(Viewport* viewport_, Batch* batch_, std::unique_ptr<Batch> owned)
    : viewport(requireViewport(viewport_)), batch(owned != nullptr ? owned.get() : batch_),
      ownedBatch(std::move(owned)), ownsBatch(ownedBatch != nullptr), root(std::make_unique<Group>()),
      touchFocuses(true, 4), retiredFocuses(0)
{
    root->setStage(this);
    const Graphics& graphics = currentGraphics();
    viewport->update(graphics.getWidth(), graphics.getHeight(), true);
    // Registered last: if anything above throws, such as a missing Zid::graphics, the list keeps
    // no pointer to a stage that was never completed.
    liveStages().add(this);
}

Stage::~Stage()
{
    // Taken off the list first, so that an actorDestroyed() call during the teardown no longer
    // reaches this stage while it is being dismantled.
    liveStages().removeValue(this, true);
    // Detach the actors (no events), then release the records still held.
    root->clearChildren(false);
    root->setStage(nullptr);
    root.reset();
    // The records go back to their pool without a touch-up being sent. Listeners that need to hear
    // of the cancel get it from clear() or dispose() beforehand.
    for (int32_t i = 0; i < touchFocuses.size; ++i)
    {
        Pools::free(touchFocuses.items[i]);
    }
    touchFocuses.clear();
    for (int32_t i = 0; i < retiredFocuses.size; ++i)
    {
        Pools::free(retiredFocuses.items[i]);
    }
    retiredFocuses.clear();
}

void Stage::draw()
{
    Camera& camera = viewport->getCamera();
    // Updated ahead of the visibility check, so the camera's matrices are current for coordinate
    // conversion even when the root is hidden.
    camera.update();
    if (!root->isVisible())
    {
        return;
    }
    batch->setProjectionMatrix(camera.combined);
    batch->begin();
    root->draw(*batch, 1);
    batch->end();
    // Runs after batch->end(), so the debug shapes land on top of the actors and the batch is
    // closed before the shape renderer begins. A hidden root has returned above and gets no debug
    // shapes either.
    if (debug)
    {
        drawDebug();
    }
}

void Stage::drawDebug()
{
    // Created at the first debug draw, so a stage that never draws debug shapes has no shape
    // renderer. calculateScissors() and dispose() therefore check for null.
    if (debugShapes == nullptr)
    {
        debugShapes = std::make_unique<ShapeRenderer>();
        debugShapes->setAutoShapeType(true);
    }
    if (Zid::gl != nullptr)
    {
        Zid::gl->glEnable(GL_BLEND_CAPABILITY);
    }
    debugShapes->setProjectionMatrix(viewport->getCamera().combined);
    debugShapes->begin();
    root->drawDebug(*debugShapes);
    debugShapes->end();
    if (Zid::gl != nullptr)
    {
        Zid::gl->glDisable(GL_BLEND_CAPABILITY);
    }
}

void Stage::act()
{
    const float delta = Zid::graphics != nullptr ? Zid::graphics->getDeltaTime() : 0.0f;
    // Caps the step at 1/30 second: after a frame of 0.5 s the actors advance by about 0.033 s,
    // slowing down instead of jumping. Without graphics the step is 0.
    act(std::min(delta, 1.0f / 30.0f));
}

void Stage::act(float delta)
{
    for (int32_t pointer = 0; pointer < POINTERS; ++pointer)
    {
        Actor* overLast = pointerOverActors[pointer];
        // A touched pointer is tested again on every call, even when it has not moved, because
        // actors may have moved beneath it.
        if (pointerTouched[pointer])
        {
            pointerOverActors[pointer] =
                fireEnterAndExit(overLast, pointerScreenX[pointer], pointerScreenY[pointer], pointer);
        }
        else if (overLast != nullptr)
        {
            // Cleared before the event is fired, so that if a listener removes the actor,
            // actorRemoved() finds no record for this pointer and sends no second exit.
            pointerOverActors[pointer] = nullptr;
            fireExit(overLast, pointerScreenX[pointer], pointerScreenY[pointer], pointer);
        }
    }

    if (Zid::app != nullptr)
    {
        const Application::ApplicationType type = Zid::app->getType();
        // Hover is tracked just for these application types. Pointer −1 marks the event as coming
        // from the mouse and not from a touch.
        if (type == Application::ApplicationType::Desktop || type == Application::ApplicationType::Applet ||
            type == Application::ApplicationType::WebGL)
        {
            mouseOverActor = fireEnterAndExit(mouseOverActor, mouseScreenX, mouseScreenY, -1);
        }
    }

    root->act(delta);
}

// Returns the actor now under the point for the caller to store. Moving from A to B sends A an
// exit with B as related actor, then B an enter with A. Coming from empty space, just the enter is
// sent, with no related actor; an unchanged actor gets neither.
Actor* Stage::fireEnterAndExit(Actor* overLast, int32_t screenX, int32_t screenY, int32_t pointer)
{
    screenToStageCoordinates(tempCoords.set(static_cast<float>(screenX), static_cast<float>(screenY)));
    Actor* over = hit(tempCoords.x, tempCoords.y, true);
    if (over == overLast)
    {
        return overLast;
    }
    // The point left by the hit test: converted into the root's coordinates.
    const float pointX = tempCoords.x;
    const float pointY = tempCoords.y;

    // This scope returns the exit event to the pool before the enter event is obtained.
    if (overLast != nullptr)
    {
        PooledEvent<InputEvent> event;
        event->setStage(this);
        event->setStageX(pointX);
        event->setStageY(pointY);
        event->setPointer(pointer);
        event->setType(InputEvent::Type::exit);
        event->setRelatedActor(over);
        overLast->fire(*event);
    }
    if (over != nullptr)
    {
        PooledEvent<InputEvent> event;
        event->setStage(this);
        event->setStageX(pointX);
        event->setStageY(pointY);
        event->setPointer(pointer);
        event->setType(InputEvent::Type::enter);
        event->setRelatedActor(overLast);
        over->fire(*event);
    }
    return over;
}

// Dereferences `actor` unchecked, so it must not be null. Both callers clear their own record of
// the actor before calling, and the event uses the pointer's last known screen position.
void Stage::fireExit(Actor* actor, int32_t screenX, int32_t screenY, int32_t pointer)
{
    screenToStageCoordinates(tempCoords.set(static_cast<float>(screenX), static_cast<float>(screenY)));
    PooledEvent<InputEvent> event;
    event->setStage(this);
    event->setStageX(tempCoords.x);
    event->setStageY(tempCoords.y);
    event->setPointer(pointer);
    event->setType(InputEvent::Type::exit);
    event->setRelatedActor(actor);
    actor->fire(*event);
}

bool Stage::touchDown(int32_t screenX, int32_t screenY, int32_t pointer, int32_t button)
{
    // A press outside the viewport is refused before anything is recorded, so it does not mark the
    // pointer as touched.
    if (!validPointer(pointer) || !isInsideViewport(screenX, screenY))
    {
        return false;
    }
    pointerTouched[pointer] = true;
    pointerScreenX[pointer] = screenX;
    pointerScreenY[pointer] = screenY;

    screenToStageCoordinates(tempCoords.set(static_cast<float>(screenX), static_cast<float>(screenY)));
    const float stageX = tempCoords.x;
    const float stageY = tempCoords.y;

    PooledEvent<InputEvent> event;
    event->setType(InputEvent::Type::touchDown);
    event->setStage(this);
    event->setStageX(stageX);
    event->setStageY(stageY);
    event->setPointer(pointer);
    event->setButton(button);

    Actor* target = hit(stageX, stageY, true);
    if (target == nullptr)
    {
        // With nothing hit, the root itself receives the press, but just when its touchable state
        // is exactly `enabled`.
        if (root->getTouchable() == Touchable::enabled)
        {
            root->fire(*event);
        }
    }
    else
    {
        target->fire(*event);
    }
    return event->isHandled();
}

bool Stage::touchDragged(int32_t screenX, int32_t screenY, int32_t pointer)
{
    if (!validPointer(pointer))
    {
        return false;
    }
    // Recorded before the check for focuses, so that act() keeps sending enter and exit for a
    // finger that no listener has claimed. The mouse position follows along for hover and
    // scrolling.
    pointerScreenX[pointer] = screenX;
    pointerScreenY[pointer] = screenY;
    mouseScreenX = screenX;
    mouseScreenY = screenY;
    if (touchFocuses.size == 0)
    {
        return false;
    }

    screenToStageCoordinates(tempCoords.set(static_cast<float>(screenX), static_cast<float>(screenY)));
    PooledEvent<InputEvent> event;
    event->setType(InputEvent::Type::touchDragged);
    event->setStage(this);
    event->setStageX(tempCoords.x);
    event->setStageY(tempCoords.y);
    event->setPointer(pointer);

    FocusWalk walk(*this);
    for (int32_t i = 0; i < walk.size; ++i)
    {
        TouchFocus* focus = walk.items[i];
        // The snapshot may still name a focus that an earlier listener in this loop has cancelled;
        // the look-up in the live list skips it.
        if (focus->pointer != pointer || !touchFocuses.contains(focus, true))
        {
            continue;
        }
        // The listener is called directly and not through fire(), so target and listener actor
        // have to be set by hand from the record. One event serves all the matching focuses and
        // ends up handled if any of them answers true.
        event->setTarget(focus->target);
        event->setListenerActor(focus->listenerActor);
        if (focus->listener->handle(*event))
        {
            event->handle();
        }
    }
    return event->isHandled();
}

bool Stage::touchUp(int32_t screenX, int32_t screenY, int32_t pointer, int32_t button)
{
    if (!validPointer(pointer))
    {
        return false;
    }
    // Cleared even when no focus exists, so the next act() sends the exit for whatever actor this
    // pointer was over. There is no viewport check: a release outside it still reaches the focused
    // listener.
    pointerTouched[pointer] = false;
    pointerScreenX[pointer] = screenX;
    pointerScreenY[pointer] = screenY;
    if (touchFocuses.size == 0)
    {
        return false;
    }

    screenToStageCoordinates(tempCoords.set(static_cast<float>(screenX), static_cast<float>(screenY)));
    PooledEvent<InputEvent> event;
    event->setType(InputEvent::Type::touchUp);
    event->setStage(this);
    event->setStageX(tempCoords.x);
    event->setStageY(tempCoords.y);
    event->setPointer(pointer);
    event->setButton(button);

    FocusWalk walk(*this);
    for (int32_t i = 0; i < walk.size; ++i)
    {
        TouchFocus* focus = walk.items[i];
        // Both must match. With buttons 0 and 1 held on pointer 0, releasing button 1 ends just
        // the focuses that button 1 started.
        if (focus->pointer != pointer || focus->button != button)
        {
            continue;
        }
        // Removed before the listener runs, so a cancel made from inside it cannot deliver a
        // second touch-up. A false answer means an earlier listener already removed this focus.
        if (!touchFocuses.removeValue(focus, true))
        {
            continue;
        }
        // This parks the record without freeing it, which is why its fields can still be read
        // below.
        releaseFocus(focus);
        event->setTarget(focus->target);
        event->setListenerActor(focus->listenerActor);
        if (focus->listener->handle(*event))
        {
            event->handle();
        }
    }
    return event->isHandled();
}

bool Stage::mouseMoved(int32_t screenX, int32_t screenY)
{
    // Stored before the viewport check, so that act() notices the mouse leaving the viewport and
    // can send the exit.
    mouseScreenX = screenX;
    mouseScreenY = screenY;
    if (!isInsideViewport(screenX, screenY))
    {
        return false;
    }

    screenToStageCoordinates(tempCoords.set(static_cast<float>(screenX), static_cast<float>(screenY)));
    const float stageX = tempCoords.x;
    const float stageY = tempCoords.y;

    PooledEvent<InputEvent> event;
    event->setStage(this);
    event->setType(InputEvent::Type::mouseMoved);
    event->setStageX(stageX);
    event->setStageY(stageY);

    Actor* target = hit(stageX, stageY, true);
    if (target == nullptr)
    {
        // Unlike touchDown(), the fallback to the root does not ask whether the root is touchable.
        target = root.get();
    }
    target->fire(*event);
    return event->isHandled();
}

// No hit test is made: the scroll focus, or else the root, gets the event. The call brings no
// position, so the last known mouse position supplies the point.
bool Stage::scrolled(float amountX, float amountY)
{
    Actor* target = scrollFocus != nullptr ? scrollFocus : root.get();
    screenToStageCoordinates(
        tempCoords.set(static_cast<float>(mouseScreenX), static_cast<float>(mouseScreenY)));

    PooledEvent<InputEvent> event;
    event->setStage(this);
    event->setType(InputEvent::Type::scrolled);
    event->setScrollAmountX(amountX);
    event->setScrollAmountY(amountY);
    event->setStageX(tempCoords.x);
    event->setStageY(tempCoords.y);
    target->fire(*event);
    return event->isHandled();
}

// Without a keyboard focus the root is the target, so listeners added through the stage still
// receive keys.
bool Stage::keyDown(int32_t keyCode)
{
    return fireKeyEvent(*this, keyboardFocus != nullptr ? *keyboardFocus : *root, InputEvent::Type::keyDown,
                        keyCode);
}

bool Stage::keyUp(int32_t keyCode)
{
    return fireKeyEvent(*this, keyboardFocus != nullptr ? *keyboardFocus : *root, InputEvent::Type::keyUp,
                        keyCode);
}

bool Stage::keyTyped(char16_t character)
{
    Actor* target = keyboardFocus != nullptr ? keyboardFocus : root.get();
    // Built here and not by fireKeyEvent(), because this kind carries a character in place of a
    // key code.
    PooledEvent<InputEvent> event;
    event->setStage(this);
    event->setType(InputEvent::Type::keyTyped);
    event->setCharacter(character);
    target->fire(*event);
    return event->isHandled();
}

void Stage::addTouchFocus(EventListener* listener, Actor* listenerActor, Actor* target, int32_t pointer,
                          int32_t button)
{
    // The record may be a reused one, so all five fields are set. Duplicates are not looked for:
    // adding the same listener twice gives two deliveries. The listener must stay alive as long as
    // its record is held, since forgetActor() matches actors and not listeners.
    TouchFocus* focus = Pools::obtain<TouchFocus>();
    focus->listenerActor = listenerActor;
    focus->target = target;
    focus->listener = listener;
    focus->pointer = pointer;
    focus->button = button;
    touchFocuses.add(focus);
}

void Stage::cancelTouchFocus(Actor* listenerActor)
{
    // Declared before the walk, so it is destroyed after it. When no focus matches, no event is
    // taken from the pool.
    LazyInputEvent event;
    FocusWalk walk(*this);
    for (int32_t i = 0; i < walk.size; ++i)
    {
        TouchFocus* focus = walk.items[i];
        // Compares the listener actor alone; a focus whose target is this actor but whose listener
        // sits on another one is kept.
        if (focus->listenerActor != listenerActor || !touchFocuses.removeValue(focus, true))
        {
            continue;
        }
        releaseFocus(focus);
        if (!event.obtained())
        {
            InputEvent& e = event.obtain();
            e.setType(InputEvent::Type::touchUp);
            e.setStage(this);
            e.setStageX(CANCEL_POINT);
            e.setStageY(CANCEL_POINT);
        }
        // The type, stage and cancel point were set once above; just the fields that differ
        // between focuses are renewed here.
        InputEvent& e = event.obtain();
        e.setTarget(focus->target);
        e.setListenerActor(focus->listenerActor);
        e.setPointer(focus->pointer);
        e.setButton(focus->button);
        focus->listener->handle(e);
    }
}

void Stage::cancelTouchFocus()
{
    // InputListener registers itself, so its records never hold a null listener and the null pair
    // spares none of them.
    cancelTouchFocusExcept(nullptr, nullptr);
}

void Stage::cancelTouchFocusExcept(EventListener* exceptListener, Actor* exceptActor)
{
    PooledEvent<InputEvent> event;
    event->setType(InputEvent::Type::touchUp);
    event->setStage(this);
    event->setStageX(CANCEL_POINT);
    event->setStageY(CANCEL_POINT);

    FocusWalk walk(*this);
    for (int32_t i = 0; i < walk.size; ++i)
    {
        TouchFocus* focus = walk.items[i];
        // A focus is spared when listener and actor both match. If one listener is attached to A
        // and B and the exception names A, its focus on B is still cancelled.
        if (focus->listener == exceptListener && focus->listenerActor == exceptActor)
        {
            continue;
        }
        if (!touchFocuses.removeValue(focus, true))
        {
            continue;
        }
        releaseFocus(focus);
        event->setTarget(focus->target);
        event->setListenerActor(focus->listenerActor);
        event->setPointer(focus->pointer);
        event->setButton(focus->button);
        focus->listener->handle(*event);
    }
}

void Stage::releaseFocus(TouchFocus* focus)
{
    // A walk still reads the record through its snapshot: it goes back to its pool when the last
    // walk ends.
    retiredFocuses.add(focus);
}

void Stage::releaseRetiredFocuses()
{
    // Some walk may still hold these records in its snapshot; the last one to finish calls this
    // again.
    if (touchFocuses.getSnapshots() > 0)
    {
        return;
    }
    while (retiredFocuses.size > 0)
    {
        Pools::free(retiredFocuses.pop());
    }
}

void Stage::addActor(Actor* actor)
{
    root->addActor(actor);
}

SnapshotArray<Actor*>& Stage::getActors()
{
    return root->getChildren();
}

// Listeners are kept on the root, which is also the fallback target for input that finds no other
// actor.
bool Stage::addListener(EventListener* listener)
{
    return root->addListener(listener);
}

bool Stage::removeListener(EventListener* listener)
{
    return root->removeListener(listener);
}

bool Stage::addCaptureListener(EventListener* listener)
{
    return root->addCaptureListener(listener);
}

bool Stage::removeCaptureListener(EventListener* listener)
{
    return root->removeCaptureListener(listener);
}

// Each record is cleared before its exit is fired, so a listener that triggers another removal of
// the same actor causes no second exit. Pointers still down get their new actor from the next
// act().
void Stage::actorRemoved(Actor* actor)
{
    for (int32_t pointer = 0; pointer < POINTERS; ++pointer)
    {
        if (pointerOverActors[pointer] == actor)
        {
            pointerOverActors[pointer] = nullptr;
            fireExit(actor, pointerScreenX[pointer], pointerScreenY[pointer], pointer);
        }
    }
    if (mouseOverActor == actor)
    {
        mouseOverActor = nullptr;
        fireExit(actor, mouseScreenX, mouseScreenY, -1);
    }
}

// Sends no events, because the actor is already being destroyed: its address is compared and
// nothing is called through it.
void Stage::forgetActor(const Actor* actor)
{
    for (Actor*& over : pointerOverActors)
    {
        if (over == actor)
        {
            over = nullptr;
        }
    }
    if (mouseOverActor == actor)
    {
        mouseOverActor = nullptr;
    }
    if (keyboardFocus == actor)
    {
        keyboardFocus = nullptr;
    }
    if (scrollFocus == actor)
    {
        scrollFocus = nullptr;
    }
    // Runs backwards so that a removal does not shift records still to be checked: after removing
    // index 2, index 1 is still in its place.
    for (int32_t i = touchFocuses.size - 1; i >= 0; --i)
    {
        TouchFocus* focus = touchFocuses.items[i];
        if (focus->listenerActor == actor || focus->target == actor)
        {
            touchFocuses.removeIndex(i);
            releaseFocus(focus);
        }
    }
    // Frees the records at once when no walk is running; otherwise they wait for the last walk to
    // end.
    releaseRetiredFocuses();
}

// Asks every live stage and not just the actor's own, since the focus setters do not check that an
// actor belongs to the stage, and so another one may hold it.
void Stage::actorDestroyed(const Actor* actor)
{
    Array<Stage*>& stages = liveStages();
    for (int32_t i = 0; i < stages.size; ++i)
    {
        stages.items[i]->forgetActor(actor);
    }
}

void Stage::clear()
{
    // Comes before the tree is emptied, so that listeners hear of lost focuses and cancelled
    // touches while their actors are still attached.
    unfocusAll();
    root->clear();
}

void Stage::unfocusAll()
{
    setScrollFocus(nullptr);
    setKeyboardFocus(nullptr);
    cancelTouchFocus();
}

// Touch focuses are cancelled for exactly this actor, while scroll and keyboard focus are tested
// with isDescendantOf() and so are also dropped when held deeper in its subtree.
void Stage::unfocus(Actor* actor)
{
    cancelTouchFocus(actor);
    if (scrollFocus != nullptr && scrollFocus->isDescendantOf(actor))
    {
        setScrollFocus(nullptr);
    }
    if (keyboardFocus != nullptr && keyboardFocus->isDescendantOf(actor))
    {
        setKeyboardFocus(nullptr);
    }
}

// `focus` refers to the stage's own field, so one routine serves keyboard and scroll focus.
// Returns true when the focus is already there or the change went through, and false when a
// listener cancelled it.
bool Stage::changeFocus(Actor*& focus, Actor* actor, FocusListener::FocusEvent::Type type)
{
    if (focus == actor)
    {
        return true;
    }
    PooledEvent<FocusListener::FocusEvent> event;
    event->setStage(this);
    event->setType(type);
    Actor* oldFocus = focus;
    // The present holder is told first and may cancel, in which case the field is not touched and
    // the new actor hears nothing.
    if (oldFocus != nullptr)
    {
        event->setFocused(false);
        event->setRelatedActor(actor);
        oldFocus->fire(*event);
    }
    bool success = !event->isCancelled();
    if (success)
    {
        // Set before the new actor is told, so that a listener asking for the current focus
        // already gets the new one. If B cancels a change from A to B, A is put back and the
        // result is false. A null actor clears the focus with no second event.
        focus = actor;
        if (actor != nullptr)
        {
            event->setFocused(true);
            event->setRelatedActor(oldFocus);
            actor->fire(*event);
            success = !event->isCancelled();
            if (!success)
            {
                focus = oldFocus;
            }
        }
    }
    return success;
}

bool Stage::setKeyboardFocus(Actor* actor)
{
    return changeFocus(keyboardFocus, actor, FocusListener::FocusEvent::Type::keyboard);
}

Actor* Stage::getKeyboardFocus() const
{
    return keyboardFocus;
}

bool Stage::setScrollFocus(Actor* actor)
{
    return changeFocus(scrollFocus, actor, FocusListener::FocusEvent::Type::scroll);
}

Actor* Stage::getScrollFocus() const
{
    return scrollFocus;
}

Viewport& Stage::getViewport() const
{
    return *viewport;
}

void Stage::setViewport(Viewport* viewport_)
{
    // Unlike the constructor, this does not call update(), so the caller has to size the new
    // viewport to the screen.
    viewport = requireViewport(viewport_);
}

float Stage::getWidth() const
{
    return viewport->getWorldWidth();
}

float Stage::getHeight() const
{
    return viewport->getWorldHeight();
}

Camera& Stage::getCamera() const
{
    return viewport->getCamera();
}

Group& Stage::getRoot() const
{
    return *root;
}

Batch& Stage::getBatch() const
{
    return *batch;
}

// The root can have a position, scale or rotation of its own, so the point is first converted into
// its coordinates. This overwrites tempCoords; the arguments arrive by value, so callers may pass
// its components.
Actor* Stage::hit(float stageX, float stageY, bool touchable)
{
    root->parentToLocalCoordinates(tempCoords.set(stageX, stageY));
    return root->hit(tempCoords.x, tempCoords.y, touchable);
}

Vector2& Stage::screenToStageCoordinates(Vector2& screenCoords) const
{
    return viewport->unproject(screenCoords);
}

// Changes the given vector in place. The projected y is measured from the bottom and is flipped
// here: on a screen 600 high, 100 becomes 500.
Vector2& Stage::stageToScreenCoordinates(Vector2& stageCoords) const
{
    viewport->project(stageCoords);
    stageCoords.y = static_cast<float>(currentGraphics().getHeight()) - stageCoords.y;
    return stageCoords;
}

void Stage::calculateScissors(const Rectangle& localRect, Rectangle& scissorRect) const
{
    // The area has to be cut with the transform of whichever renderer is drawing now: the shape
    // renderer during the debug pass, the batch otherwise.
    const Matrix4& transform = debugShapes != nullptr && debugShapes->isDrawing()
                                   ? debugShapes->getTransformMatrix()
                                   : batch->getTransformMatrix();
    viewport->calculateScissors(transform, localRect, scissorRect);
}

bool Stage::getActionsRequestRendering() const
{
    return actionsRequestRendering;
}

const Color& Stage::getDebugColor() const
{
    return debugColor;
}

void Stage::dispose()
{
    // Goes first, while batch and shapes are still usable by listeners. A batch passed in by the
    // caller is not disposed here; that stays with its owner.
    clear();
    if (ownsBatch)
    {
        batch->dispose();
    }
    if (debugShapes != nullptr)
    {
        debugShapes->dispose();
    }
}

bool Stage::isInsideViewport(int32_t screenX, int32_t screenY) const
{
    // 64-bit sums keep the edges from overflowing for extreme positions or sizes.
    const int64_t x0 = viewport->getScreenX();
    const int64_t x1 = x0 + viewport->getScreenWidth();
    const int64_t y0 = viewport->getScreenY();
    const int64_t y1 = y0 + viewport->getScreenHeight();
    // Screen y counts down from the top and the viewport's y up from the bottom, so rows are
    // flipped: with height 600, row 0 becomes 599 and row 599 becomes 0. The far edges are
    // excluded: a viewport at x 0 with width 800 contains 799 but not 800.
    const int64_t flippedY = static_cast<int64_t>(currentGraphics().getHeight()) - 1 - screenY;
    return screenX >= x0 && screenX < x1 && flippedY >= y0 && flippedY < y1;
}

const SnapshotArray<Stage::TouchFocus*>& Stage::getTouchFocuses() const
{
    return touchFocuses;
}

} // namespace zid
