/*
 * Implements the base node of the scene tree: geometry, per-frame stepping of actions, event
 * dispatch, hit testing, clipping and coordinate conversion. fire collects the parent chain and
 * calls notify along it, while act steps the attached actions and detaches the finished ones. The
 * setters for position, size, scale and rotation store a value when it differs and then call a
 * change hook, which is empty here. Conversions between spaces repeat two inverse steps, local to
 * parent and parent to local, along the parent links.
 */
#include "scene/Actor.hpp"

#include "Graphics.hpp"
#include "Zid.hpp"
#include "graphics/glutils/ShapeRenderer.hpp"
#include "math/Rectangle.hpp"
#include "math/Vector2.hpp"
#include "scene/Action.hpp"
#include "scene/Event.hpp"
#include "scene/EventListener.hpp"
#include "scene/Group.hpp"
#include "scene/Stage.hpp"
#include "scene/utils/ScissorStack.hpp"
#include "utils/Align.hpp"
#include "utils/Errors.hpp"
#include "utils/Pools.hpp"
#include "utils/ReflectionPool.hpp"
#include "utils/Text.hpp"

#include <cmath>
#include <exception>
#include <limits>
#include <string_view>

namespace zid
{

namespace
{

// π/180 in single precision; the product with the rotation is formed in single precision, its
// cosine and sine in double precision rounded to single.
constexpr float DEGREES_TO_RADIANS = 0.017453292f;

// Because the angle is rounded to single precision first, 90 degrees gives a cosine very near zero
// but not exactly zero.
float cosDegrees(float degrees)
{
    return static_cast<float>(std::cos(static_cast<double>(degrees * DEGREES_TO_RADIANS)));
}

float sinDegrees(float degrees)
{
    return static_cast<float>(std::sin(static_cast<double>(degrees * DEGREES_TO_RADIANS)));
}

// The route of one fire(): pooled, emptied and handed back however the dispatch ends.
class Route
{
public:
    Route() : list(Pools::obtain<Array<Group*>>()) {}
    ~Route()
    {
        list->clear();
        Pools::free(list);
    }
    Route(const Route&) = delete;
    Route& operator=(const Route&) = delete;

    Array<Group*>& operator*() const noexcept { return *list; }

private:
    Array<Group*>* list;
};

// Closes an opened iteration of a listener list, also when a listener's error passes through, so
// that removals recorded during it are not lost.
class Iteration
{
public:
    explicit Iteration(DelayedRemovalArray<EventListener*>& list_) : list(list_) { list.begin(); }
    ~Iteration() { list.end(); }
    Iteration(const Iteration&) = delete;
    Iteration& operator=(const Iteration&) = delete;

private:
    DelayedRemovalArray<EventListener*>& list;
};

} // namespace

namespace detail
{

// Scans once and remembers the position after the last separator seen at depth zero. For
// "zid::Box<zid::Item>" the first separator sets the start to 5, the one inside the angle brackets
// is ignored, and the result is "Box<zid::Item>".
std::u16string simpleClassName(const std::type_info& type)
{
    const std::string full = typeFullName(type);
    // The part after the last "::" that is not inside template arguments or parentheses.
    size_t start = 0;
    int depth = 0;
    for (size_t i = 0; i < full.size(); ++i)
    {
        const char c = full[i];
        if (c == '<' || c == '(')
        {
            ++depth;
        }
        else if (c == '>' || c == ')')
        {
            --depth;
        }
        else if (depth == 0 && c == ':' && i + 1 < full.size() && full[i + 1] == ':')
        {
            start = i + 2;
            // Steps over the second colon, so that it is not examined as the start of another
            // separator.
            ++i;
        }
    }
    return fromUtf8(std::string_view(full).substr(start));
}

} // namespace detail

Actor::Actor() : listeners(0), captureListeners(0), actions(0)
{
}

Actor::~Actor()
{
    // Not virtual dispatch here: the derived parts are gone already.
    for (int32_t i = actions.size - 1; i >= 0; --i)
    {
        // A pooled action goes back to its pool in this call, so its pointer must not be used
        // afterwards.
        actions.items[i]->setActor(nullptr);
    }
    actions.clear();
    Stage::actorDestroyed(this);
    if (parent != nullptr)
    {
        // The parent's child list holds a plain pointer to this actor, which has to leave the list
        // before the memory goes away.
        parent->children.removeValue(this, true);
        parent->childDestroyed(this);
    }
}

void Actor::draw(Batch&, float)
{
}

// Steps the actions in list order. An action may change the list while it runs, so the size is
// read afresh on each pass and the position of a finished action is checked again before it is
// removed.
void Actor::act(float delta)
{
    if (actions.size == 0)
    {
        return;
    }
    if (stage != nullptr && stage->getActionsRequestRendering() && Zid::graphics != nullptr)
    {
        Zid::graphics->requestRendering();
    }
    try
    {
        for (int32_t i = 0; i < actions.size; ++i)
        {
            Action* action = actions.items[i];
            if (action->act(delta) && i < actions.size)
            {
                Action* current = actions.items[i];
                // Usually the action is still at i and no search is needed. Otherwise it is looked
                // up by identity, and -1 means that it was already removed, so it must not be
                // detached a second time.
                const int32_t actionIndex = current == action ? i : actions.indexOf(action, true);
                if (actionIndex != -1)
                {
                    // Removal comes before detaching, because setActor(nullptr) can hand a pooled
                    // action back and the list would then still point to it.
                    actions.removeIndex(actionIndex);
                    action->setActor(nullptr);
                    // The following action has moved into this slot. When the first of two actions
                    // finishes, i drops to -1 and the loop raises it to 0, so the second still
                    // runs in this frame.
                    --i;
                }
            }
        }
    }
    catch (const std::exception&)
    {
        rethrowWrapped();
    }
}

// Dispatches in four steps: capture listeners from the root down to the parent, capture listeners
// of this actor, its normal listeners, then, if the event bubbles, normal listeners from the
// parent up to the root. A stopped event ends the walk after the current actor. The result tells
// whether the event was cancelled, not whether it was handled.
bool Actor::fire(Event& event)
{
    if (event.getStage() == nullptr)
    {
        event.setStage(getStage());
    }
    event.setTarget(this);

    // The chain is recorded before the first listener runs, so reparenting by a listener does not
    // change who is visited.
    Route route;
    Array<Group*>& ascendants = *route;
    for (Group* p = parent; p != nullptr; p = p->parent)
    {
        ascendants.add(p);
    }

    // The route is stored from the parent outwards. With group G inside root R it is [G, R], so
    // counting down visits R before G.
    for (int32_t i = ascendants.size - 1; i >= 0; --i)
    {
        ascendants.items[i]->notify(event, true);
        if (event.isStopped())
        {
            return event.isCancelled();
        }
    }

    notify(event, true);
    if (event.isStopped())
    {
        return event.isCancelled();
    }

    notify(event, false);
    if (!event.getBubbles() || event.isStopped())
    {
        return event.isCancelled();
    }

    for (int32_t i = 0; i < ascendants.size; ++i)
    {
        ascendants.items[i]->notify(event, false);
        if (event.isStopped())
        {
            return event.isCancelled();
        }
    }
    return event.isCancelled();
}

// Calls one of this actor's two listener lists. Stopping the event does not cut the loop short:
// the remaining listeners of the same actor still hear it, and fire looks at the stop flag
// afterwards. With an empty list the event keeps its previous listener actor and capture flag.
bool Actor::notify(Event& event, bool capture)
{
    if (event.getTarget() == nullptr)
    {
        throw ArgumentError("The event target cannot be null.");
    }
    DelayedRemovalArray<EventListener*>& list = capture ? captureListeners : listeners;
    if (list.size == 0)
    {
        return event.isCancelled();
    }
    event.setListenerActor(this);
    event.setCapture(capture);
    if (event.getStage() == nullptr)
    {
        event.setStage(stage);
    }
    try
    {
        Iteration iteration(list);
        // The count is fixed up front, so a listener appended during the dispatch is first called
        // for a later event. Removals wait until the iteration closes, which keeps the indices
        // below n valid.
        const int32_t n = list.size;
        for (int32_t i = 0; i < n; ++i)
        {
            if (list.items[i]->handle(event))
            {
                event.handle();
            }
        }
    }
    catch (const std::exception&)
    {
        rethrowWrapped();
    }
    return event.isCancelled();
}

// Must be called from inside a catch block, since it attaches the exception being handled as the
// cause. The actor's text is cut to 128 UTF-16 units, not counting the prefix.
void Actor::rethrowWrapped() const
{
    std::u16string text = toString();
    if (text.size() > 128)
    {
        text.resize(128);
    }
    throw Error(u"Actor: " + text, std::current_exception());
}

// Takes a point in the actor's own coordinates. The left and bottom edges belong to the actor and
// the far edges do not: with width 40, x = 0 hits and x = 40 misses. The touchable state matters
// when the caller asks for it, while an invisible actor is never hit here.
Actor* Actor::hit(float x_, float y_, bool touchable_)
{
    if (touchable_ && touchable != Touchable::enabled)
    {
        return nullptr;
    }
    if (!isVisible())
    {
        return nullptr;
    }
    return x_ >= 0 && x_ < width && y_ >= 0 && y_ < height ? this : nullptr;
}

bool Actor::remove()
{
    return parent != nullptr && parent->removeActor(this, true);
}

bool Actor::addListener(EventListener* listener)
{
    if (listener == nullptr)
    {
        throw ArgumentError("listener cannot be null.");
    }
    // Duplicates are recognised by identity, so two distinct but equal listeners can both be
    // registered.
    if (listeners.contains(listener, true))
    {
        return false;
    }
    listeners.add(listener);
    return true;
}

bool Actor::removeListener(EventListener* listener)
{
    if (listener == nullptr)
    {
        throw ArgumentError("listener cannot be null.");
    }
    return listeners.removeValue(listener, true);
}

DelayedRemovalArray<EventListener*>& Actor::getListeners()
{
    return listeners;
}

bool Actor::addCaptureListener(EventListener* listener)
{
    if (listener == nullptr)
    {
        throw ArgumentError("listener cannot be null.");
    }
    if (!captureListeners.contains(listener, true))
    {
        captureListeners.add(listener);
    }
    // Returns true for a listener that was already present too, unlike addListener, which returns
    // false then.
    return true;
}

bool Actor::removeCaptureListener(EventListener* listener)
{
    if (listener == nullptr)
    {
        throw ArgumentError("listener cannot be null.");
    }
    return captureListeners.removeValue(listener, true);
}

DelayedRemovalArray<EventListener*>& Actor::getCaptureListeners()
{
    return captureListeners;
}

void Actor::addAction(Action* action)
{
    if (action == nullptr)
    {
        return;
    }
    // Attaching makes this actor the target of an action that has none yet, so a target chosen by
    // the caller has to be set beforehand.
    action->setActor(this);
    actions.add(action);
    if (stage != nullptr && stage->getActionsRequestRendering() && Zid::graphics != nullptr)
    {
        // Asks for a frame, because the action advances when act is called and an application that
        // does not render continuously might otherwise stay idle.
        Zid::graphics->requestRendering();
    }
}

void Actor::removeAction(Action* action)
{
    // An action that is not in this list is left alone, so one that belongs to another actor is
    // not detached by mistake. After a successful removal a pooled action belongs to its pool
    // again.
    if (action != nullptr && actions.removeValue(action, true))
    {
        action->setActor(nullptr);
    }
}

Array<Action*>& Actor::getActions()
{
    return actions;
}

bool Actor::hasActions() const
{
    return actions.size > 0;
}

void Actor::clearActions()
{
    for (int32_t i = actions.size - 1; i >= 0; --i)
    {
        actions.items[i]->setActor(nullptr);
    }
    actions.clear();
}

void Actor::clearListeners()
{
    listeners.clear();
    captureListeners.clear();
}

void Actor::clear()
{
    clearActions();
    clearListeners();
}

Stage* Actor::getStage() const
{
    return stage;
}

void Actor::setStage(Stage* stage_)
{
    // Stores the pointer and nothing more; actions, listeners and the parent link stay as they
    // are.
    stage = stage_;
}

bool Actor::isDescendantOf(const Actor* actor) const
{
    if (actor == nullptr)
    {
        throw ArgumentError("actor cannot be null.");
    }
    // The walk starts at this actor itself, so an actor counts as its own descendant.
    // isAscendantOf makes the same walk from the other actor and likewise accepts the actor
    // itself.
    for (const Actor* a = this; a != nullptr; a = a->parent)
    {
        if (a == actor)
        {
            return true;
        }
    }
    return false;
}

bool Actor::isAscendantOf(const Actor* actor) const
{
    if (actor == nullptr)
    {
        throw ArgumentError("actor cannot be null.");
    }
    for (const Actor* a = actor; a != nullptr; a = a->parent)
    {
        if (a == this)
        {
            return true;
        }
    }
    return false;
}

Actor* Actor::getParentActor() const noexcept
{
    return parent;
}

bool Actor::hasParent() const
{
    return parent != nullptr;
}

Group* Actor::getParent() const
{
    return parent;
}

void Actor::setParent(Group* parent_)
{
    // The child lists of the old and the new parent are not touched here, so the caller has to
    // keep them in step with this link.
    parent = parent_;
}

bool Actor::isTouchable() const
{
    return touchable == Touchable::enabled;
}

Touchable Actor::getTouchable() const
{
    return touchable;
}

void Actor::setTouchable(Touchable touchable_)
{
    touchable = touchable_;
}

bool Actor::isVisible() const
{
    return visible;
}

void Actor::setVisible(bool visible_)
{
    visible = visible_;
}

// Includes this actor in the test: one invisible actor anywhere from here to the root gives false.
bool Actor::ascendantsVisible() const
{
    for (const Actor* a = this; a != nullptr; a = a->parent)
    {
        if (!a->isVisible())
        {
            return false;
        }
    }
    return true;
}

bool Actor::ancestorsVisible() const
{
    return ascendantsVisible();
}

bool Actor::hasKeyboardFocus() const
{
    return stage != nullptr && stage->getKeyboardFocus() == this;
}

bool Actor::hasScrollFocus() const
{
    return stage != nullptr && stage->getScrollFocus() == this;
}

// Searches the stage's touch focus entries for one whose target is this actor.
// isTouchFocusListener makes the same search on the listener actor of each entry, so the two can
// give different answers.
bool Actor::isTouchFocusTarget() const
{
    if (stage == nullptr)
    {
        return false;
    }
    const SnapshotArray<Stage::TouchFocus*>& focuses = stage->touchFocuses;
    for (int32_t i = 0; i < focuses.size; ++i)
    {
        if (focuses.items[i]->target == this)
        {
            return true;
        }
    }
    return false;
}

bool Actor::isTouchFocusListener() const
{
    if (stage == nullptr)
    {
        return false;
    }
    const SnapshotArray<Stage::TouchFocus*>& focuses = stage->touchFocuses;
    for (int32_t i = 0; i < focuses.size; ++i)
    {
        if (focuses.items[i]->listenerActor == this)
        {
            return true;
        }
    }
    return false;
}

void* Actor::getUserObject() const
{
    return userObject;
}

void Actor::setUserObject(void* userObject_)
{
    userObject = userObject_;
}

float Actor::getX() const
{
    return x;
}

// Gives the x of the chosen edge, or of the centre when the alignment names neither left nor
// right. With x = 10 and width 40, left gives 10, centre 30 and right 50.
float Actor::getX(int32_t alignment) const
{
    float result = x;
    if (Align::isRight(alignment))
    {
        result += width;
    }
    else if (!Align::isLeft(alignment))
    {
        result += width / 2;
    }
    return result;
}

void Actor::setX(float x_)
{
    if (x != x_)
    {
        x = x_;
        positionChanged();
    }
}

// Moves the actor so that its chosen edge or centre lies at x_. With width 40 and x_ = 100, right
// stores 60 and centre stores 80. The inverse of getX with the same alignment.
void Actor::setX(float x_, int32_t alignment)
{
    if (Align::isRight(alignment))
    {
        x_ -= width;
    }
    else if (!Align::isLeft(alignment))
    {
        x_ -= width / 2;
    }
    // The comparison is made after the alignment shift, so the hook stays silent when the actor
    // already lies there.
    if (x != x_)
    {
        x = x_;
        positionChanged();
    }
}

float Actor::getY() const
{
    return y;
}

void Actor::setY(float y_)
{
    if (y != y_)
    {
        y = y_;
        positionChanged();
    }
}

// Works like the aligned setX, with top in the role of right: height 20 and y_ = 50 store 30 for
// top and 40 for the centre.
void Actor::setY(float y_, int32_t alignment)
{
    if (Align::isTop(alignment))
    {
        y_ -= height;
    }
    else if (!Align::isBottom(alignment))
    {
        y_ -= height / 2;
    }
    if (y != y_)
    {
        y = y_;
        positionChanged();
    }
}

float Actor::getY(int32_t alignment) const
{
    float result = y;
    if (Align::isTop(alignment))
    {
        result += height;
    }
    else if (!Align::isBottom(alignment))
    {
        result += height / 2;
    }
    return result;
}

// Changes both coordinates before the hook runs, so positionChanged is called once and never sees
// a half-updated position, as it would with setX followed by setY.
void Actor::setPosition(float x_, float y_)
{
    if (x != x_ || y != y_)
    {
        x = x_;
        y = y_;
        positionChanged();
    }
}

void Actor::setPosition(float x_, float y_, int32_t alignment)
{
    if (Align::isRight(alignment))
    {
        x_ -= width;
    }
    else if (!Align::isLeft(alignment))
    {
        x_ -= width / 2;
    }
    if (Align::isTop(alignment))
    {
        y_ -= height;
    }
    else if (!Align::isBottom(alignment))
    {
        y_ -= height / 2;
    }
    if (x != x_ || y != y_)
    {
        x = x_;
        y = y_;
        positionChanged();
    }
}

void Actor::moveBy(float dx, float dy)
{
    // The offsets are tested rather than the resulting position, so moving by zero on both axes
    // raises no notification.
    if (dx != 0 || dy != 0)
    {
        x += dx;
        y += dy;
        positionChanged();
    }
}

float Actor::getWidth() const
{
    return width;
}

void Actor::setWidth(float width_)
{
    if (width != width_)
    {
        width = width_;
        sizeChanged();
    }
}

float Actor::getHeight() const
{
    return height;
}

void Actor::setHeight(float height_)
{
    if (height != height_)
    {
        height = height_;
        sizeChanged();
    }
}

float Actor::getTop() const
{
    return y + height;
}

float Actor::getRight() const
{
    return x + width;
}

void Actor::positionChanged()
{
}

void Actor::sizeChanged()
{
}

void Actor::scaleChanged()
{
}

void Actor::rotationChanged()
{
}

void Actor::setSize(float width_, float height_)
{
    if (width != width_ || height != height_)
    {
        width = width_;
        height = height_;
        sizeChanged();
    }
}

// Adds the amount to both dimensions and is not a factor: 40 by 20 with size 5 becomes 45 by 25. A
// negative amount shrinks, and nothing here stops a dimension from going below zero.
void Actor::sizeBy(float size)
{
    if (size != 0)
    {
        width += size;
        height += size;
        sizeChanged();
    }
}

void Actor::sizeBy(float dw, float dh)
{
    if (dw != 0 || dh != 0)
    {
        width += dw;
        height += dh;
        sizeChanged();
    }
}

// Position and size are compared separately, so zero, one or two hooks run. When both change,
// positionChanged comes first and still sees the old size.
void Actor::setBounds(float x_, float y_, float width_, float height_)
{
    if (x != x_ || y != y_)
    {
        x = x_;
        y = y_;
        positionChanged();
    }
    if (width != width_ || height != height_)
    {
        width = width_;
        height = height_;
        sizeChanged();
    }
}

float Actor::getOriginX() const
{
    return originX;
}

void Actor::setOriginX(float originX_)
{
    originX = originX_;
}

float Actor::getOriginY() const
{
    return originY;
}

void Actor::setOriginY(float originY_)
{
    originY = originY_;
}

void Actor::setOrigin(float originX_, float originY_)
{
    originX = originX_;
    originY = originY_;
}

// Computes the origin from the size at the time of the call. A later resize does not move it, so a
// centred origin has to be set again after the size changes.
void Actor::setOrigin(int32_t alignment)
{
    if (Align::isLeft(alignment))
    {
        originX = 0;
    }
    else if (Align::isRight(alignment))
    {
        originX = width;
    }
    else
    {
        originX = width / 2;
    }
    if (Align::isBottom(alignment))
    {
        originY = 0;
    }
    else if (Align::isTop(alignment))
    {
        originY = height;
    }
    else
    {
        originY = height / 2;
    }
}

float Actor::getScaleX() const
{
    return scaleX;
}

void Actor::setScaleX(float scaleX_)
{
    if (scaleX != scaleX_)
    {
        scaleX = scaleX_;
        scaleChanged();
    }
}

float Actor::getScaleY() const
{
    return scaleY;
}

void Actor::setScaleY(float scaleY_)
{
    if (scaleY != scaleY_)
    {
        scaleY = scaleY_;
        scaleChanged();
    }
}

void Actor::setScale(float scaleXY)
{
    if (scaleX != scaleXY || scaleY != scaleXY)
    {
        scaleX = scaleXY;
        scaleY = scaleXY;
        scaleChanged();
    }
}

void Actor::setScale(float scaleX_, float scaleY_)
{
    if (scaleX != scaleX_ || scaleY != scaleY_)
    {
        scaleX = scaleX_;
        scaleY = scaleY_;
        scaleChanged();
    }
}

// Adds to the scale instead of multiplying it: a scale of 1 with an amount of 0.5 becomes 1.5, and
// from 2 the same call gives 2.5.
void Actor::scaleBy(float scale)
{
    if (scale != 0)
    {
        scaleX += scale;
        scaleY += scale;
        scaleChanged();
    }
}

void Actor::scaleBy(float sx, float sy)
{
    if (sx != 0 || sy != 0)
    {
        scaleX += sx;
        scaleY += sy;
        scaleChanged();
    }
}

float Actor::getRotation() const
{
    return rotation;
}

void Actor::setRotation(float degrees)
{
    if (rotation != degrees)
    {
        rotation = degrees;
        rotationChanged();
    }
}

void Actor::rotateBy(float amountInDegrees)
{
    if (amountInDegrees != 0)
    {
        // fmod keeps the sign of its first argument, so the result lies strictly between -360 and
        // 360: 350 plus 20 gives 10, and -350 minus 20 gives -10. setRotation stores its value
        // without this wrapping.
        rotation = std::fmod(rotation + amountInDegrees, 360.0f);
        rotationChanged();
    }
}

void Actor::setColor(const Color& color_)
{
    color.set(color_);
}

void Actor::setColor(float r, float g, float b, float a)
{
    color.set(r, g, b, a);
}

Color& Actor::getColor()
{
    // Hands out the actor's own colour, so changes made through the reference apply directly and
    // call no hook.
    return color;
}

const std::optional<std::u16string>& Actor::getName() const
{
    return name;
}

void Actor::setName(std::optional<std::u16string> name_)
{
    name = std::move(name_);
}

void Actor::toFront()
{
    // Relies on setZIndex to lower the value to the last valid index.
    setZIndex(std::numeric_limits<int32_t>::max());
}

void Actor::toBack()
{
    setZIndex(0);
}

// Moves this actor within its parent's child list and returns true when the order really changed.
// An actor without a parent, an only child or one already at the index gives false.
bool Actor::setZIndex(int32_t index)
{
    if (index < 0)
    {
        throw ArgumentError("ZIndex cannot be < 0.");
    }
    Group* p = parent;
    if (p == nullptr)
    {
        return false;
    }
    SnapshotArray<Actor*>& children = p->children;
    if (children.size <= 1)
    {
        return false;
    }
    // The limit is the last index, which is also the append position once this actor is taken out.
    // In [A, B, C], asking for 5 on A gives 2; the list becomes [B, C] and inserting at 2 yields
    // [B, C, A].
    index = std::min(index, children.size - 1);
    if (children.items[index] == this)
    {
        return false;
    }
    if (!children.removeValue(this, true))
    {
        return false;
    }
    children.insert(index, this);
    return true;
}

int32_t Actor::getZIndex() const
{
    if (parent == nullptr)
    {
        return -1;
    }
    // The search compares pointers, so the const_cast serves to match the element type and does
    // not modify the actor.
    return parent->children.indexOf(const_cast<Actor*>(this), true);
}

bool Actor::clipBegin()
{
    return clipBegin(x, y, width, height);
}

// Returns true when a clip area was pushed, and then the caller has to call clipEnd. After false
// nothing was pushed, and clipEnd would pop an area that belongs to someone else.
bool Actor::clipBegin(float x_, float y_, float width_, float height_)
{
    if (width_ <= 0 || height_ <= 0)
    {
        return false;
    }
    if (stage == nullptr)
    {
        return false;
    }
    // A shared scratch rectangle, so its contents are good for this call and must not be relied on
    // later.
    Rectangle& tableBounds = Rectangle::tmp;
    tableBounds.set(x_, y_, width_, height_);
    Rectangle* scissorBounds = Pools::obtain<Rectangle>();
    try
    {
        stage->calculateScissors(tableBounds, *scissorBounds);
        if (ScissorStack::pushScissors(scissorBounds))
        {
            // The pooled rectangle stays with the scissor stack from here on; clipEnd pops it and
            // returns it to the pool. On the other paths it is freed in this method.
            return true;
        }
    }
    catch (...)
    {
        Pools::free(scissorBounds);
        throw;
    }
    Pools::free(scissorBounds);
    return false;
}

void Actor::clipEnd()
{
    Pools::free(ScissorStack::popScissors());
}

Vector2& Actor::screenToLocalCoordinates(Vector2& screenCoords) const
{
    // Without a stage there is no screen mapping, so the vector comes back unchanged.
    if (stage == nullptr)
    {
        return screenCoords;
    }
    return stageToLocalCoordinates(stage->screenToStageCoordinates(screenCoords));
}

Vector2& Actor::stageToLocalCoordinates(Vector2& stageCoords) const
{
    if (parent != nullptr)
    {
        // The ancestors convert first, from the root downwards, because parentToLocalCoordinates
        // expects a point already in the parent's space.
        parent->stageToLocalCoordinates(stageCoords);
    }
    parentToLocalCoordinates(stageCoords);
    return stageCoords;
}

// Undoes localToParentCoordinates in place: subtract position and origin, turn back by the
// rotation, divide by the scale, add the origin again. With x = 10, originX = 5 and scaleX = 2, a
// parent x of 25 becomes (25 - 10 - 5) / 2 + 5 = 10.
Vector2& Actor::parentToLocalCoordinates(Vector2& parentCoords) const
{
    if (rotation == 0)
    {
        if (scaleX == 1 && scaleY == 1)
        {
            parentCoords.x -= x;
            parentCoords.y -= y;
        }
        else
        {
            parentCoords.x = ((parentCoords.x - x) - originX) / scaleX + originX;
            parentCoords.y = ((parentCoords.y - y) - originY) / scaleY + originY;
        }
    }
    else
    {
        const float c = cosDegrees(rotation);
        const float s = sinDegrees(rotation);
        // Both offsets are taken before either coordinate is overwritten, since each result needs
        // the old x and the old y.
        const float tx = (parentCoords.x - x) - originX;
        const float ty = (parentCoords.y - y) - originY;
        parentCoords.x = (tx * c + ty * s) / scaleX + originX;
        parentCoords.y = (tx * -s + ty * c) / scaleY + originY;
    }
    return parentCoords;
}

Vector2& Actor::localToScreenCoordinates(Vector2& localCoords) const
{
    if (stage == nullptr)
    {
        return localCoords;
    }
    return stage->stageToScreenCoordinates(localToStageCoordinates(localCoords));
}

Vector2& Actor::localToStageCoordinates(Vector2& localCoords) const
{
    return localToAscendantCoordinates(nullptr, localCoords);
}

// Scales and rotates about the origin, then adds the position, changing the vector in place. With
// x = 10, originX = 5 and scaleX = 2, a local x of 10 becomes (10 - 5) * 2 + 5 + 10 = 25.
Vector2& Actor::localToParentCoordinates(Vector2& localCoords) const
{
    if (rotation == 0)
    {
        if (scaleX == 1 && scaleY == 1)
        {
            localCoords.x += x;
            localCoords.y += y;
        }
        else
        {
            localCoords.x = ((localCoords.x - originX) * scaleX + originX) + x;
            localCoords.y = ((localCoords.y - originY) * scaleY + originY) + y;
        }
    }
    else
    {
        const float c = cosDegrees(rotation);
        const float s = sinDegrees(rotation);
        const float tx = (localCoords.x - originX) * scaleX;
        const float ty = (localCoords.y - originY) * scaleY;
        // A positive angle turns the x axis towards the y axis: at 90 degrees, with no offset and
        // scale 1, the point (1, 0) lands at about (0, 1).
        localCoords.x = ((tx * c - ty * s) + originX) + x;
        localCoords.y = ((tx * s + ty * c) + originY) + y;
    }
    return localCoords;
}

// Converts one level at a time until the given ascendant is reached; null means up to and
// including the root. The test follows the first step, so passing this actor itself finds no match
// and ends in the error, with the vector already converted.
Vector2& Actor::localToAscendantCoordinates(const Actor* ascendant, Vector2& localCoords) const
{
    const Actor* actor = this;
    do
    {
        actor->localToParentCoordinates(localCoords);
        actor = actor->parent;
        if (actor == ascendant)
        {
            return localCoords;
        }
    } while (actor != nullptr);
    // Reached with a non-null ascendant only, because a null one matches when the climb runs past
    // the root.
    throw ArgumentError(u"Actor is not an ascendant: " + ascendant->toString());
}

// Goes up to the root and down again on the other side, so the result is meaningful when both
// actors hang under the same root.
Vector2& Actor::localToActorCoordinates(const Actor& actor, Vector2& localCoords) const
{
    localToStageCoordinates(localCoords);
    return actor.stageToLocalCoordinates(localCoords);
}

void Actor::drawDebug(ShapeRenderer& shapes)
{
    drawDebugBounds(shapes);
}

void Actor::drawDebugBounds(ShapeRenderer& shapes)
{
    if (!debug_)
    {
        return;
    }
    shapes.set(ShapeRenderer::ShapeType::Line);
    if (stage != nullptr)
    {
        // Without a stage the renderer keeps the colour it already has.
        shapes.setColor(stage->getDebugColor());
    }
    shapes.rect(x, y, originX, originY, width, height, scaleX, scaleY, rotation);
}

void Actor::setDebug(bool enabled)
{
    debug_ = enabled;
    if (enabled)
    {
        // The stage-wide flag is switched on along with the first debugged actor. Switching an
        // actor off leaves it set, since other actors may still use it.
        Stage::debug = true;
    }
}

bool Actor::getDebug() const
{
    return debug_;
}

Actor& Actor::debug()
{
    setDebug(true);
    return *this;
}

std::u16string Actor::toString() const
{
    // A name that was set wins even when it is empty; the class name is used when there is no name
    // at all.
    if (name)
    {
        return *name;
    }
    return detail::simpleClassName(typeid(*this));
}

} // namespace zid
