/*
 * Sizes, places, draws and optionally clips a single child inside padding, over an optional
 * background. The field `actor` mirrors the one entry in the group's child list, so both change
 * together: setActor and the removal overrides keep them in step, and the inherited add methods
 * refuse to work. Size constraints are Values read against the child, pads are Values read against
 * the container, and both are evaluated afresh at every layout or size query. The chained
 * constraint setters only store; a change made after a layout shows once something invalidates the
 * container.
 */
#include "scene/ui/Container.hpp"

#include "graphics/g2d/Batch.hpp"
#include "graphics/glutils/ShapeRenderer.hpp"
#include "scene/Touchable.hpp"
#include "scene/ui/ValueSetters.hpp"
#include "scene/utils/Cullable.hpp"
#include "scene/utils/Drawable.hpp"
#include "utils/Align.hpp"
#include "utils/Errors.hpp"

#include <algorithm>
#include <cmath>

namespace zid
{

namespace
{

ValuePtr fixed(float value)
{
    return Value::Fixed::valueOf(value);
}

} // namespace

Container::Container()
{
    setTouchable(Touchable::childrenOnly);
    // Transforming follows the clip flag from here on: setClip switches both, because draw clips
    // only in its transformed branch.
    setTransform(false);
}

void Container::draw(Batch& batch, float parentAlpha)
{
    // Brings the child's bounds up to date before anything is drawn with them.
    validate();
    if (isTransform())
    {
        applyTransform(batch, computeTransform());
        // Drawn at the origin because the applied transform already carries the container's
        // position; the branch without a transform passes the position itself. It comes before the
        // clip starts, so the background also covers the padding.
        drawBackground(batch, parentAlpha, 0.0f, 0.0f);
        if (clip_)
        {
            // Sprites queued so far have to reach the screen before the clip area changes, or they
            // would be cut off by it as well.
            batch.flush();
            const float left = padLeft_->get(this);
            const float bottom = padBottom_->get(this);
            // The clip area is the container less its pads: a width of 100 with pads of 10 and 5
            // leaves 85, starting at 10. When clipBegin returns false the child is not drawn, and
            // clipEnd must not be called either.
            if (clipBegin(left, bottom, getWidth() - left - padRight_->get(this),
                          getHeight() - bottom - padTop_->get(this)))
            {
                drawChildren(batch, parentAlpha);
                // The child's sprites are drawn out while the clip is still in force; flushed
                // after clipEnd they would appear unclipped.
                batch.flush();
                clipEnd();
            }
        }
        else
        {
            drawChildren(batch, parentAlpha);
        }
        resetTransform(batch);
    }
    else
    {
        drawBackground(batch, parentAlpha, getX(), getY());
        WidgetGroup::draw(batch, parentAlpha);
    }
}

// Covers the full size of the container, pads included. The alpha is the product of both: a colour
// alpha of 0.5 under a parent alpha of 0.5 draws at 0.25. The batch keeps this colour afterwards.
void Container::drawBackground(Batch& batch, float parentAlpha, float x_, float y_)
{
    if (background_ == nullptr)
    {
        return;
    }
    const Color& tint = getColor();
    batch.setColor(tint.r, tint.g, tint.b, tint.a * parentAlpha);
    background_->draw(batch, x_, y_, getWidth(), getHeight());
}

// Works out the child's size first and its position second, since right, top and centred placement
// depend on the final size.
void Container::layout()
{
    if (actor == nullptr)
    {
        return;
    }
    const float left = padLeft_->get(this);
    const float bottom = padBottom_->get(this);
    const float containerWidth = getWidth() - left - padRight_->get(this);
    const float containerHeight = getHeight() - bottom - padTop_->get(this);
    const float minW = minWidth_->get(actor);
    const float minH = minHeight_->get(actor);
    const float prefW = prefWidth_->get(actor);
    const float prefH = prefHeight_->get(actor);
    const float maxW = maxWidth_->get(actor);
    const float maxH = maxHeight_->get(actor);

    // A positive fill takes that share of the inner width; otherwise the preferred width is used,
    // up to the inner width. With 180 inside and a fill of 0.5 this gives 90, which a minimum of
    // 100 raises to 100 and a maximum of 80 then cuts to 80. The minimum can push the child beyond
    // the inner width.
    float w = fillX_ > 0.0f ? containerWidth * fillX_ : std::min(prefW, containerWidth);
    if (w < minW)
    {
        w = minW;
    }
    // Applied after the minimum, so a maximum below the minimum wins.
    if (maxW > 0.0f && w > maxW)
    {
        w = maxW;
    }
    float h = fillY_ > 0.0f ? containerHeight * fillY_ : std::min(prefH, containerHeight);
    if (h < minH)
    {
        h = minH;
    }
    if (maxH > 0.0f && h > maxH)
    {
        h = maxH;
    }

    // With a left pad of 10, an inner width of 180 and a child 80 wide, right alignment gives 10 +
    // 100 = 110, left gives 10 and neither gives 10 + 50 = 60. The right bit wins when both are
    // set. A child wider than the inner width gets a negative remainder and, when centred, hangs
    // over both sides equally.
    float childX = left;
    if ((align_ & Align::right) != 0)
    {
        childX += containerWidth - w;
    }
    else if ((align_ & Align::left) == 0)
    {
        childX += (containerWidth - w) / 2.0f;
    }
    // The y axis points up, so the bottom pad is the starting point and top alignment adds the
    // whole remainder.
    float childY = bottom;
    if ((align_ & Align::top) != 0)
    {
        childY += containerHeight - h;
    }
    else if ((align_ & Align::bottom) == 0)
    {
        childY += (containerHeight - h) / 2.0f;
    }
    // The placement above uses the unrounded size.
    if (round)
    {
        // Positions go down and sizes go up: an x of 10.5 becomes 10 and a width of 50.2 becomes
        // 51. Rounding therefore never takes a child below its minimum, though it can exceed a
        // fractional maximum by less than one unit.
        childX = std::floor(childX);
        childY = std::floor(childY);
        w = std::ceil(w);
        h = std::ceil(h);
    }
    actor->setBounds(childX, childY, w, h);
    // The child is laid out in the same pass, so its own children are placed before drawing. A
    // child without a layout face gives null and is skipped.
    if (auto* child = detail::layoutOf(actor))
    {
        child->validate();
    }
}

void Container::setCullingArea(Rectangle* cullingArea_)
{
    WidgetGroup::setCullingArea(cullingArea_);
    // The child receives the same rectangle only when it fills both axes completely; with a fill
    // of 0.5 the area stays with the container. The test is made at this call alone. An empty
    // container is covered too, as the cast of a null pointer gives null.
    if (fillX_ == 1.0f && fillY_ == 1.0f)
    {
        if (auto* child = dynamic_cast<Cullable*>(actor))
        {
            child->setCullingArea(cullingArea_);
        }
    }
}

// A child added this way would enter the group's list without `actor` knowing of it, so this and
// the three positional variants throw. setActor gets past the override by naming
// WidgetGroup::addActor explicitly.
void Container::addActor(Actor*)
{
    throw UnsupportedOperationError("Use Container#setActor.");
}

void Container::addActorAt(int32_t, Actor*)
{
    throw UnsupportedOperationError("Use Container#setActor.");
}

void Container::addActorBefore(Actor*, Actor*)
{
    throw UnsupportedOperationError("Use Container#setActor.");
}

void Container::addActorAfter(Actor*, Actor*)
{
    throw UnsupportedOperationError("Use Container#setActor.");
}

bool Container::removeActor(Actor* actor_)
{
    if (actor_ == nullptr)
    {
        throw ArgumentError("actor cannot be null.");
    }
    if (actor_ != actor)
    {
        return false;
    }
    // Reaches the two-argument override below by way of the group's own one-argument removal, so
    // the field and the child list are cleared together.
    setActor(nullptr);
    return true;
}

bool Container::removeActor(Actor* actor_, bool unfocus)
{
    if (actor_ == nullptr)
    {
        throw ArgumentError("actor cannot be null.");
    }
    if (actor_ != actor)
    {
        return false;
    }
    // Cleared ahead of the group's removal, so that code called back during the removal already
    // finds the container empty.
    actor = nullptr;
    return WidgetGroup::removeActor(actor_, unfocus);
}

Actor* Container::removeActorAt(int32_t index, bool unfocus)
{
    Actor* removed = WidgetGroup::removeActorAt(index, unfocus);
    // The index does not tell which actor it names until the group has removed it, so here the
    // field can only be cleared afterwards.
    if (removed == actor)
    {
        actor = nullptr;
    }
    return removed;
}

void Container::clearChildren(bool unfocus)
{
    // Cleared first: the children-changed hook of the clearing may already read the child.
    actor = nullptr;
    WidgetGroup::clearChildren(unfocus);
}

void Container::childDestroyed(const Actor* child)
{
    // The child is already being destroyed, so only its address is compared. The field is cleared
    // before the invalidation, whose handlers could otherwise read the dying child.
    if (child == actor)
    {
        actor = nullptr;
        invalidateHierarchy();
    }
}

// Replaces the child in a fixed order: take the old one out, store the new one, then add it to the
// group. Null just empties the container.
void Container::setActor(Actor* actor_)
{
    if (actor_ == this)
    {
        throw ArgumentError("actor cannot be the Container.");
    }
    // Setting the current child again does nothing, so it is not removed and added back.
    if (actor_ == actor)
    {
        return;
    }
    if (actor != nullptr)
    {
        // Through the virtual two-argument removal, which clears the field.
        WidgetGroup::removeActor(actor);
    }
    // Set after the removal, which nulls the field, and before the addition, so that hooks run by
    // the addition already see the new child.
    actor = actor_;
    if (actor_ != nullptr)
    {
        WidgetGroup::addActor(actor_);
    }
}

Actor* Container::getActor() const
{
    return actor;
}

// The Values receive a null actor while the container is empty, so a Value used as a size
// constraint has to cope with null. The background does not count towards the minimum, only
// towards the preferred size.
float Container::getMinWidth()
{
    return minWidth_->get(actor) + padLeft_->get(this) + padRight_->get(this);
}

float Container::getMinHeight()
{
    return minHeight_->get(actor) + padTop_->get(this) + padBottom_->get(this);
}

// The background is compared with the child before the pads are added. A child preferring 50, a
// background at least 80 wide and pads of 10 on each side give 80 + 20 = 100. The result never
// falls below the minimum width.
float Container::getPrefWidth()
{
    float v = prefWidth_->get(actor);
    if (background_ != nullptr)
    {
        v = std::max(v, background_->getMinWidth());
    }
    return std::max(getMinWidth(), v + padLeft_->get(this) + padRight_->get(this));
}

float Container::getPrefHeight()
{
    float v = prefHeight_->get(actor);
    if (background_ != nullptr)
    {
        v = std::max(v, background_->getMinHeight());
    }
    return std::max(getMinHeight(), v + padTop_->get(this) + padBottom_->get(this));
}

float Container::getMaxWidth()
{
    float v = maxWidth_->get(actor);
    // Zero or less means no maximum and is returned as it is. Adding pads of 20 to it would turn
    // "no limit" into a limit of 20.
    if (v > 0.0f)
    {
        v += padLeft_->get(this) + padRight_->get(this);
    }
    return v;
}

float Container::getMaxHeight()
{
    float v = maxHeight_->get(actor);
    if (v > 0.0f)
    {
        v += padTop_->get(this) + padBottom_->get(this);
    }
    return v;
}

Actor* Container::hit(float x_, float y_, bool touchable_)
{
    if (clip_)
    {
        if (touchable_ && getTouchable() == Touchable::disabled)
        {
            return nullptr;
        }
        // With clipping on, a child hanging over the edge cannot be hit outside the container. The
        // test uses the full size and not the padded clip area, and the right and top edges lie
        // outside: at a width of 100, an x of 100 misses.
        if (x_ < 0.0f || x_ >= getWidth() || y_ < 0.0f || y_ >= getHeight())
        {
            return nullptr;
        }
    }
    return WidgetGroup::hit(x_, y_, touchable_);
}

void Container::drawDebug(ShapeRenderer& shapes)
{
    validate();
    // The clip area below is given in local coordinates, which exist only once the transform is
    // applied; without one the group's own path is taken.
    if (!isTransform())
    {
        WidgetGroup::drawDebug(shapes);
        return;
    }
    applyTransform(shapes, computeTransform());
    if (clip_)
    {
        // Shapes queued earlier are drawn out before the clip area changes, for the same reason as
        // the batch in draw.
        shapes.flush();
        float left = 0.0f;
        float bottom = 0.0f;
        float w = getWidth();
        float h = getHeight();
        if (background_ != nullptr)
        {
            left = padLeft_->get(this);
            bottom = padBottom_->get(this);
            w -= left + padRight_->get(this);
            h -= bottom + padTop_->get(this);
        }
        if (clipBegin(left, bottom, w, h))
        {
            drawDebugChildren(shapes);
            clipEnd();
        }
    }
    else
    {
        drawDebugChildren(shapes);
    }
    resetTransform(shapes);
}

// Equal minimum, preferred and maximum fix the child's size: with size(40), layout raises a
// smaller result to 40 and cuts a larger one to 40, even when a fill is set.
Container& Container::size(ValuePtr size_)
{
    detail::setPair(minWidth_, minHeight_, size_);
    detail::setPair(prefWidth_, prefHeight_, size_);
    detail::setPair(maxWidth_, maxHeight_, size_);
    return *this;
}

Container& Container::size(ValuePtr width_, ValuePtr height_)
{
    detail::setPair(minWidth_, minHeight_, width_, height_);
    detail::setPair(prefWidth_, prefHeight_, width_, height_);
    detail::setPair(maxWidth_, maxHeight_, width_, height_);
    return *this;
}

Container& Container::size(float size_)
{
    return size(fixed(size_));
}

Container& Container::size(float width_, float height_)
{
    return size(fixed(width_), fixed(height_));
}

Container& Container::width(ValuePtr width_)
{
    // The check comes first, so a null leaves all three widths as they were.
    detail::requireValue(width_, "width");
    minWidth_ = width_;
    prefWidth_ = width_;
    maxWidth_ = width_;
    return *this;
}

Container& Container::width(float width_)
{
    return width(fixed(width_));
}

Container& Container::height(ValuePtr height_)
{
    detail::requireValue(height_, "height");
    minHeight_ = height_;
    prefHeight_ = height_;
    maxHeight_ = height_;
    return *this;
}

Container& Container::height(float height_)
{
    return height(fixed(height_));
}

// Only the lower bounds change. In layout they apply after fill and preferred size, but a positive
// maximum still has the last word.
Container& Container::minSize(ValuePtr size_)
{
    detail::setPair(minWidth_, minHeight_, size_);
    return *this;
}

Container& Container::minSize(ValuePtr width_, ValuePtr height_)
{
    detail::setPair(minWidth_, minHeight_, width_, height_);
    return *this;
}

Container& Container::minSize(float size_)
{
    return minSize(fixed(size_));
}

Container& Container::minSize(float width_, float height_)
{
    return minSize(fixed(width_), fixed(height_));
}

Container& Container::minWidth(ValuePtr minWidth)
{
    // requireValue hands back the Value it has checked, so the field is assigned only after the
    // check has passed.
    minWidth_ = detail::requireValue(minWidth, "minWidth");
    return *this;
}

Container& Container::minWidth(float minWidth)
{
    // The parameter hides the method of the same name, so the call needs this->. The other float
    // setters of this shape do the same.
    return this->minWidth(fixed(minWidth));
}

Container& Container::minHeight(ValuePtr minHeight)
{
    minHeight_ = detail::requireValue(minHeight, "minHeight");
    return *this;
}

Container& Container::minHeight(float minHeight)
{
    return this->minHeight(fixed(minHeight));
}

// In layout the preferred size matters only on an axis whose fill is 0, since a positive fill
// replaces it. It still counts towards the size the container reports to its parent.
Container& Container::prefSize(ValuePtr size_)
{
    detail::setPair(prefWidth_, prefHeight_, size_);
    return *this;
}

Container& Container::prefSize(ValuePtr width_, ValuePtr height_)
{
    detail::setPair(prefWidth_, prefHeight_, width_, height_);
    return *this;
}

Container& Container::prefSize(float size_)
{
    return prefSize(fixed(size_));
}

Container& Container::prefSize(float width_, float height_)
{
    return prefSize(fixed(width_), fixed(height_));
}

Container& Container::prefWidth(ValuePtr prefWidth)
{
    prefWidth_ = detail::requireValue(prefWidth, "prefWidth");
    return *this;
}

Container& Container::prefWidth(float prefWidth)
{
    return this->prefWidth(fixed(prefWidth));
}

Container& Container::prefHeight(ValuePtr prefHeight)
{
    prefHeight_ = detail::requireValue(prefHeight, "prefHeight");
    return *this;
}

Container& Container::prefHeight(float prefHeight)
{
    return this->prefHeight(fixed(prefHeight));
}

// A maximum of 0 or less removes the limit on that axis, in layout as well as in the reported
// maximum.
Container& Container::maxSize(ValuePtr size_)
{
    detail::setPair(maxWidth_, maxHeight_, size_);
    return *this;
}

Container& Container::maxSize(ValuePtr width_, ValuePtr height_)
{
    detail::setPair(maxWidth_, maxHeight_, width_, height_);
    return *this;
}

Container& Container::maxSize(float size_)
{
    return maxSize(fixed(size_));
}

Container& Container::maxSize(float width_, float height_)
{
    return maxSize(fixed(width_), fixed(height_));
}

Container& Container::maxWidth(ValuePtr maxWidth)
{
    maxWidth_ = detail::requireValue(maxWidth, "maxWidth");
    return *this;
}

Container& Container::maxWidth(float maxWidth)
{
    return this->maxWidth(fixed(maxWidth));
}

Container& Container::maxHeight(ValuePtr maxHeight)
{
    maxHeight_ = detail::requireValue(maxHeight, "maxHeight");
    return *this;
}

Container& Container::maxHeight(float maxHeight)
{
    return this->maxHeight(fixed(maxHeight));
}

// Pads are evaluated with the container as their actor, unlike the size constraints, so a Value
// that depends on its actor measures the container here.
Container& Container::pad(ValuePtr pad_)
{
    detail::setSides(padTop_, padLeft_, padBottom_, padRight_, pad_, "pad");
    return *this;
}

Container& Container::pad(ValuePtr top_, ValuePtr left_, ValuePtr bottom_, ValuePtr right_)
{
    detail::setSides(padTop_, padLeft_, padBottom_, padRight_, top_, left_, bottom_, right_);
    return *this;
}

Container& Container::pad(float pad_)
{
    return pad(fixed(pad_));
}

// The order is top, left, bottom, right, counter-clockwise from the top.
Container& Container::pad(float top_, float left_, float bottom_, float right_)
{
    return pad(fixed(top_), fixed(left_), fixed(bottom_), fixed(right_));
}

Container& Container::padTop(ValuePtr padTop)
{
    padTop_ = detail::requireValue(padTop, "padTop");
    return *this;
}

Container& Container::padTop(float padTop)
{
    return this->padTop(fixed(padTop));
}

Container& Container::padLeft(ValuePtr padLeft)
{
    padLeft_ = detail::requireValue(padLeft, "padLeft");
    return *this;
}

Container& Container::padLeft(float padLeft)
{
    return this->padLeft(fixed(padLeft));
}

Container& Container::padBottom(ValuePtr padBottom)
{
    padBottom_ = detail::requireValue(padBottom, "padBottom");
    return *this;
}

Container& Container::padBottom(float padBottom)
{
    return this->padBottom(fixed(padBottom));
}

Container& Container::padRight(ValuePtr padRight)
{
    padRight_ = detail::requireValue(padRight, "padRight");
    return *this;
}

Container& Container::padRight(float padRight)
{
    return this->padRight(fixed(padRight));
}

Container& Container::fill()
{
    fillX_ = 1.0f;
    fillY_ = 1.0f;
    return *this;
}

Container& Container::fillX()
{
    fillX_ = 1.0f;
    return *this;
}

Container& Container::fillY()
{
    fillY_ = 1.0f;
    return *this;
}

// The numbers are shares of the inner size: 0.5 is half of it, while 0 or less falls back to the
// preferred size. A share above 1 makes the child larger than the inner area unless a maximum
// holds it.
Container& Container::fill(float x_, float y_)
{
    fillX_ = x_;
    fillY_ = y_;
    return *this;
}

// Plain integer arguments would be ambiguous between this overload and the float one, so calls
// need true and false or float literals.
Container& Container::fill(bool x_, bool y_)
{
    fillX_ = x_ ? 1.0f : 0.0f;
    fillY_ = y_ ? 1.0f : 0.0f;
    return *this;
}

Container& Container::fill(bool both)
{
    return fill(both, both);
}

// Stored without a check. Layout looks at right before left and at top before bottom, and centres
// an axis on which neither bit is set.
Container& Container::align(int32_t align)
{
    align_ = align;
    return *this;
}

// Replaces the whole value, so side bits from earlier calls are lost; the four methods below
// change one axis and keep the other.
Container& Container::center()
{
    align_ = Align::center;
    return *this;
}

Container& Container::top()
{
    align_ = (align_ | Align::top) & ~Align::bottom;
    return *this;
}

Container& Container::left()
{
    align_ = (align_ | Align::left) & ~Align::right;
    return *this;
}

Container& Container::bottom()
{
    align_ = (align_ | Align::bottom) & ~Align::top;
    return *this;
}

Container& Container::right()
{
    align_ = (align_ | Align::right) & ~Align::left;
    return *this;
}

// Also overwrites the pads with the drawable's border sizes, so custom pads have to be set after
// this call in a chain.
Container& Container::background(Drawable* background)
{
    setBackground(background);
    return *this;
}

Container& Container::clip()
{
    setClip(true);
    return *this;
}

Container& Container::clip(bool enabled)
{
    setClip(enabled);
    return *this;
}

void Container::setBackground(Drawable* drawable)
{
    setBackground(drawable, true);
}

void Container::setBackground(Drawable* drawable, bool adjustPadding)
{
    // Setting the same drawable again returns early, so pads changed by hand in the meantime are
    // not put back.
    if (background_ == drawable)
    {
        return;
    }
    background_ = drawable;
    if (!adjustPadding)
    {
        return;
    }
    if (drawable == nullptr)
    {
        // Removing the background zeroes all four pads, including ones that were set by hand.
        pad(Value::zero);
    }
    else
    {
        // The border sizes are copied as numbers at this moment; a drawable that changes them
        // later does not move the pads.
        pad(drawable->getTopHeight(), drawable->getLeftWidth(), drawable->getBottomHeight(),
            drawable->getRightWidth());
    }
    invalidate();
}

Drawable* Container::getBackground() const
{
    return background_;
}

void Container::setClip(bool enabled)
{
    clip_ = enabled;
    // The transform follows the flag both ways: turning clipping off also turns off a transform
    // that was enabled separately.
    setTransform(enabled);
    invalidate();
}

bool Container::getClip() const
{
    return clip_;
}

// Read by the next layout; a child already placed keeps its bounds until then.
void Container::setRound(bool round_)
{
    round = round_;
}

// Evaluates the Value at each call, so the result can differ between calls when the Value depends
// on the container.
float Container::getPadTop()
{
    return padTop_->get(this);
}

float Container::getPadLeft()
{
    return padLeft_->get(this);
}

float Container::getPadBottom()
{
    return padBottom_->get(this);
}

float Container::getPadRight()
{
    return padRight_->get(this);
}

float Container::getPadX()
{
    return padLeft_->get(this) + padRight_->get(this);
}

float Container::getPadY()
{
    return padTop_->get(this) + padBottom_->get(this);
}

// Hands out the Value itself and not a number. The reference is to the field, so it shows later
// changes and must not outlive the container; the other Value getters work the same way.
const ValuePtr& Container::getMinHeightValue() const
{
    return minHeight_;
}

const ValuePtr& Container::getPrefWidthValue() const
{
    return prefWidth_;
}

const ValuePtr& Container::getPrefHeightValue() const
{
    return prefHeight_;
}

const ValuePtr& Container::getMaxWidthValue() const
{
    return maxWidth_;
}

const ValuePtr& Container::getMaxHeightValue() const
{
    return maxHeight_;
}

const ValuePtr& Container::getPadTopValue() const
{
    return padTop_;
}

const ValuePtr& Container::getPadLeftValue() const
{
    return padLeft_;
}

const ValuePtr& Container::getPadBottomValue() const
{
    return padBottom_;
}

const ValuePtr& Container::getPadRightValue() const
{
    return padRight_;
}

float Container::getFillX() const
{
    return fillX_;
}

float Container::getFillY() const
{
    return fillY_;
}

int32_t Container::getAlign() const
{
    return align_;
}

} // namespace zid
