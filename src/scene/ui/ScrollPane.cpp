/*
 * Shows one child through a clipped window and moves it by scroll bars, drags, flings and the
 * mouse wheel. Layout decides which axes scroll and sets the window, the scroll ranges and the bar
 * rectangles, so those are valid only after it has run. Input and the setters move the target
 * offset, act brings the visible offset towards it, and draw places the content and knobs by the
 * visible one. Vertical offsets count down from the top of the content although y grows upward,
 * which is why signs and percentages flip on that axis.
 */
#include "scene/ui/ScrollPane.hpp"

#include "Graphics.hpp"
#include "Zid.hpp"
#include "graphics/g2d/Batch.hpp"
#include "graphics/glutils/ShapeRenderer.hpp"
#include "math/Interpolation.hpp"
#include "scene/InputEvent.hpp"
#include "scene/Stage.hpp"
#include "scene/ui/Layout.hpp"
#include "scene/ui/Skin.hpp"
#include "scene/utils/Cullable.hpp"
#include "scene/utils/Drawable.hpp"
#include "utils/Errors.hpp"
#include "utils/Numbers.hpp"

#include <algorithm>
#include <cmath>

// Sections: construction and content; layout; drawing and hit testing; scroll position;
// settings; per-frame motion; the three listeners.

namespace zid
{

namespace
{

// A missing drawable counts as zero, so bar sizes can be taken from whichever of knob and track is
// present.
float minWidthOf(const Drawable* d)
{
    return d != nullptr ? d->getMinWidth() : 0.0f;
}
float minHeightOf(const Drawable* d)
{
    return d != nullptr ? d->getMinHeight() : 0.0f;
}

// Lower bound first, as the scroll rules read: a range whose ends cross gives the upper end.
float clampTo(float v, float lo, float hi)
{
    if (v < lo)
    {
        return lo;
    }
    return v > hi ? hi : v;
}

float truncated(float v)
{
    // Content and knob offsets pass through here so that they land on whole units.
    return static_cast<float>(toInt(v));
}

} // namespace

ScrollPane::ScrollPane(Actor* actor_, const ScrollPaneStyle* style_)
{
    if (style_ == nullptr)
    {
        throw ArgumentError("style cannot be null.");
    }
    // The style is set before anything else because the measuring methods read it without a null
    // check.
    style = style_;
    setActor(actor_);
    setSize(150.0f, 150.0f);
    addCaptureListener();
    // Calls made in a constructor reach this class's versions, so a subclass that wants another
    // listener cannot supply it by overriding alone.
    flickScrollListener = getFlickScrollListener();
    Actor::addListener(flickScrollListener.get());
    addScrollListener();
}

ScrollPane::ScrollPane(Actor* actor_, Skin& skin, const std::u16string& styleName)
    : ScrollPane(actor_, &skin.get<ScrollPaneStyle>(styleName))
{
}

// The stage drops the touch focuses of a destroyed actor without calling their listeners.
ScrollPane::~ScrollPane() = default;

void ScrollPane::addCaptureListener()
{
    // The pane holds the listener and registers a plain pointer to it. Being a capture listener,
    // it sees a press on a bar before the content's listeners do.
    barListener = std::make_unique<ScrollBarTouchListener>(*this);
    Actor::addCaptureListener(barListener.get());
}

std::unique_ptr<ScrollPane::FlickScrollListener> ScrollPane::getFlickScrollListener()
{
    return std::make_unique<FlickScrollListener>(*this);
}

void ScrollPane::addScrollListener()
{
    wheelListener = std::make_unique<WheelScrollListener>(*this);
    Actor::addListener(wheelListener.get());
}

void ScrollPane::setActor(Actor* actor_)
{
    // The pane would otherwise become its own child.
    if (actor_ == this)
    {
        throw ArgumentError("actor cannot be the ScrollPane.");
    }
    if (actor != nullptr)
    {
        // Through the virtual two-argument removal, which forgets the content.
        WidgetGroup::removeActor(actor);
    }
    // Set after the old content is gone, because that removal clears the field. Passing null
    // simply leaves the pane empty.
    setContentChild(actor_);
    if (actor_ != nullptr)
    {
        // Named through the base class because this class's own addActor throws.
        WidgetGroup::addActor(actor_);
    }
}

void ScrollPane::setContentChild(Actor* actor_)
{
    actor = actor_;
    // The cast is done once here and kept in step with the content, so placing the content each
    // frame needs no cast.
    cullable = actor_ != nullptr ? dynamic_cast<Cullable*>(actor_) : nullptr;
}

void ScrollPane::addActor(Actor*)
{
    // The pane has exactly one content child, and layout and drawing position only that one; a
    // child added here would never be placed.
    throw UnsupportedOperationError("Use ScrollPane#setActor.");
}
void ScrollPane::addActorAt(int32_t, Actor*)
{
    throw UnsupportedOperationError("Use ScrollPane#setActor.");
}
void ScrollPane::addActorBefore(Actor*, Actor*)
{
    throw UnsupportedOperationError("Use ScrollPane#setActor.");
}
void ScrollPane::addActorAfter(Actor*, Actor*)
{
    throw UnsupportedOperationError("Use ScrollPane#setActor.");
}

bool ScrollPane::removeActor(Actor* actor_)
{
    if (actor_ == nullptr)
    {
        throw ArgumentError("actor cannot be null.");
    }
    if (actor_ != actor)
    {
        return false;
    }
    // Ends up in the two-argument removal through setActor, so both overloads forget the content
    // in the same place.
    setActor(nullptr);
    return true;
}

bool ScrollPane::removeActor(Actor* actor_, bool unfocus)
{
    if (actor_ == nullptr)
    {
        throw ArgumentError("actor cannot be null.");
    }
    if (actor_ != actor)
    {
        return false;
    }
    // Forgotten before the base class removes it, so code that runs during the removal finds the
    // pane without content.
    setContentChild(nullptr);
    return WidgetGroup::removeActor(actor_, unfocus);
}

Actor* ScrollPane::removeActorAt(int32_t index, bool unfocus)
{
    Actor* removed = WidgetGroup::removeActorAt(index, unfocus);
    // Only the base class knows which child sits at the index, so the content is compared after
    // the removal.
    if (removed == actor)
    {
        setContentChild(nullptr);
    }
    return removed;
}

void ScrollPane::clearChildren(bool unfocus)
{
    WidgetGroup::clearChildren(unfocus);
    setContentChild(nullptr);
}

void ScrollPane::childDestroyed(const Actor* child)
{
    if (child == actor)
    {
        // Only the address is compared and the child is not touched. Keeping the pointer would
        // leave layout and draw using a destroyed actor, and the preferred size changes with the
        // content gone.
        setContentChild(nullptr);
        invalidateHierarchy();
    }
}

void ScrollPane::setStyle(const ScrollPaneStyle* style_)
{
    if (style_ == nullptr)
    {
        throw ArgumentError("style cannot be null.");
    }
    style = style_;
    invalidateHierarchy();
}

float ScrollPane::horizontalBarHeight() const
{
    // The thicker of knob and track counts, so neither is cut when their sizes differ.
    return std::max(minHeightOf(style->hScrollKnob), minHeightOf(style->hScroll));
}

float ScrollPane::verticalBarWidth() const
{
    return std::max(minWidthOf(style->vScrollKnob), minWidthOf(style->vScroll));
}

void ScrollPane::layout()
{
    const Drawable* bg = style->background;
    const Drawable* hScrollKnob = style->hScrollKnob;
    const Drawable* vScrollKnob = style->vScrollKnob;
    float bgLeft = 0.0f;
    float bgRight = 0.0f;
    float bgTop = 0.0f;
    float bgBottom = 0.0f;
    if (bg != nullptr)
    {
        bgLeft = bg->getLeftWidth();
        bgRight = bg->getRightWidth();
        bgTop = bg->getTopHeight();
        bgBottom = bg->getBottomHeight();
    }
    const float width_ = getWidth();
    const float height_ = getHeight();
    // The window starts as the pane minus the background's borders; bars that do not lie on top
    // are taken off below.
    actorArea.set(bgLeft, bgBottom, width_ - bgLeft - bgRight, height_ - bgTop - bgBottom);

    if (actor == nullptr)
    {
        return;
    }

    const float scrollbarHeight = horizontalBarHeight();
    const float scrollbarWidth = verticalBarWidth();

    float actorWidth = 0.0f;
    float actorHeight = 0.0f;
    Layout* layoutContent = detail::layoutOf(actor);
    if (layoutContent != nullptr)
    {
        // Content that can lay itself out is asked for its preferred size and resized at the end;
        // a plain actor keeps the size it has.
        actorWidth = layoutContent->getPrefWidth();
        actorHeight = layoutContent->getPrefHeight();
    }
    else
    {
        actorWidth = actor->getWidth();
        actorHeight = actor->getHeight();
    }

    // A first guess against the full window; room taken by one bar can still make the other
    // necessary below.
    scrollX_ = forceScrollX || (actorWidth > actorArea.width && !disableX);
    scrollY_ = forceScrollY || (actorHeight > actorArea.height && !disableY);

    if (!scrollbarsOnTop)
    {
        if (scrollY_)
        {
            actorArea.width -= scrollbarWidth;
            if (!vScrollOnRight)
            {
                actorArea.x += scrollbarWidth;
            }
            // The vertical bar may have taken the width the content needed: in a window 150 wide,
            // content 145 wide fits, but a bar of 10 leaves 140 and the horizontal axis has to
            // scroll too.
            if (!scrollX_ && actorWidth > actorArea.width && !disableX)
            {
                scrollX_ = true;
            }
        }
        if (scrollX_)
        {
            actorArea.height -= scrollbarHeight;
            if (hScrollOnBottom)
            {
                actorArea.y += scrollbarHeight;
            }
            if (!scrollY_ && actorHeight > actorArea.height && !disableY)
            {
                // The mirrored case, where the horizontal bar took the height. The width must be
                // reduced here because the vertical branch above has already been passed.
                scrollY_ = true;
                actorArea.width -= scrollbarWidth;
                if (!vScrollOnRight)
                {
                    actorArea.x += scrollbarWidth;
                }
            }
        }
    }

    // The content always fills the window, and on a disabled axis it gets exactly the window's
    // size, which makes that range zero. Content 400 wide in a window of 150 gives a range of 250.
    actorWidth = disableX ? actorArea.width : std::max(actorArea.width, actorWidth);
    actorHeight = disableY ? actorArea.height : std::max(actorArea.height, actorHeight);

    maxX = std::max(0.0f, actorWidth - actorArea.width);
    maxY = std::max(0.0f, actorHeight - actorArea.height);
    // A smaller range may leave the old offset outside it. This also ends any overscroll at once,
    // while the visible offset is left for act to bring along.
    scrollX(clampTo(amountX, 0.0f, maxX));
    scrollY(clampTo(amountY, 0.0f, maxY));

    if (scrollX_)
    {
        if (hScrollKnob != nullptr)
        {
            const float x_ = scrollbarsOnTop ? bgLeft : actorArea.x;
            const float y_ = hScrollOnBottom ? bgBottom : height_ - bgTop - scrollbarHeight;
            hScrollBounds.set(x_, y_, actorArea.width, scrollbarHeight);
            // Bars on top did not shrink the window, so the horizontal bar gives up the shared
            // corner here; otherwise the window's width already accounts for it.
            if (scrollY_ && scrollbarsOnTop)
            {
                hScrollBounds.width -= scrollbarWidth;
                if (!vScrollOnRight)
                {
                    hScrollBounds.x += scrollbarWidth;
                }
            }
            float knobWidth = hScrollKnob->getMinWidth();
            if (variableSizeKnobs)
            {
                // The knob shows the visible share of the content: a bar of 200 with a window of
                // 200 over content of 800 gives 50, but never less than the drawable's minimum.
                knobWidth =
                    std::max(knobWidth, truncated(hScrollBounds.width * actorArea.width / actorWidth));
            }
            if (knobWidth > actorWidth)
            {
                // A zero size marks the bar as not drawn, since drawScrollBars tests the knob's
                // extent.
                knobWidth = 0.0f;
            }
            hKnobBounds.width = knobWidth;
            hKnobBounds.height = hScrollKnob->getMinHeight();
            // The knob travels over the bar's length less its own: with 200 and 50, half way is an
            // offset of 75. This uses the target offset; draw places it again by the visible one.
            hKnobBounds.x =
                hScrollBounds.x + truncated((hScrollBounds.width - knobWidth) * getScrollPercentX());
            hKnobBounds.y = hScrollBounds.y;
        }
        else
        {
            // Without a knob drawable the whole bar is dropped, its track included, because
            // drawing requires a knob with some width.
            hScrollBounds.set(0.0f, 0.0f, 0.0f, 0.0f);
            hKnobBounds.set(0.0f, 0.0f, 0.0f, 0.0f);
        }
    }
    if (scrollY_)
    {
        if (vScrollKnob != nullptr)
        {
            const float x_ = vScrollOnRight ? width_ - bgRight - scrollbarWidth : bgLeft;
            const float y_ = scrollbarsOnTop ? bgBottom : actorArea.y;
            vScrollBounds.set(x_, y_, scrollbarWidth, actorArea.height);
            if (scrollX_ && scrollbarsOnTop)
            {
                // As with the horizontal bar, only bars on top still have to make room for each
                // other.
                vScrollBounds.height -= scrollbarHeight;
                if (hScrollOnBottom)
                {
                    vScrollBounds.y += scrollbarHeight;
                }
            }
            vKnobBounds.width = vScrollKnob->getMinWidth();
            float knobHeight = vScrollKnob->getMinHeight();
            if (variableSizeKnobs)
            {
                knobHeight =
                    std::max(knobHeight, truncated(vScrollBounds.height * actorArea.height / actorHeight));
            }
            if (knobHeight > actorHeight)
            {
                knobHeight = 0.0f;
            }
            vKnobBounds.height = knobHeight;
            // The knob hugs the pane's outer edge.
            vKnobBounds.x = vScrollOnRight ? width_ - bgRight - vScrollKnob->getMinWidth() : bgLeft;
            // Inverted because the offset grows downward: at percent 0, a knob of 50 in a bar of
            // 200 sits at 150, the upper end.
            vKnobBounds.y = vScrollBounds.y +
                            truncated((vScrollBounds.height - knobHeight) * (1.0f - getScrollPercentY()));
        }
        else
        {
            vScrollBounds.set(0.0f, 0.0f, 0.0f, 0.0f);
            vKnobBounds.set(0.0f, 0.0f, 0.0f, 0.0f);
        }
    }

    updateActorPosition();
    if (layoutContent != nullptr)
    {
        actor->setSize(actorWidth, actorHeight);
        // The content is laid out now, at its final size, so its children are in place within the
        // same pass.
        layoutContent->validate();
    }
}

void ScrollPane::updateActorPosition()
{
    // Needs content, which both callers check first. Scrolling right moves the content left.
    const float x_ = actorArea.x - (scrollX_ ? truncated(visualAmountX) : 0.0f);
    // At offset 0 the content hangs below the window by the whole range, so its top is in view:
    // content 500 high in a window of 200 is placed 300 below the window's lower edge, and at
    // offset 300 the two lower edges meet.
    const float y_ = actorArea.y - truncated(scrollY_ ? maxY - visualAmountY : maxY);
    actor->setPosition(x_, y_);
    if (cullable != nullptr)
    {
        // The window expressed in the content's own coordinates: scrolled right by 60, the content
        // sits at -60 from the window and the visible part starts at 60.
        actorCullingArea.set(actorArea.x - x_, actorArea.y - y_, actorArea.width, actorArea.height);
        cullable->setCullingArea(&actorCullingArea);
    }
}

void ScrollPane::draw(Batch& batch, float parentAlpha)
{
    // An empty pane draws nothing at all, not even its background.
    if (actor == nullptr)
    {
        return;
    }
    // Layout has to be current before the bar rectangles and ranges are used below.
    validate();
    applyTransform(batch, computeTransform());

    if (scrollX_)
    {
        // Layout placed the knobs by the target offset; while a glide runs they must follow what
        // is on screen.
        hKnobBounds.x = hScrollBounds.x +
                        truncated((hScrollBounds.width - hKnobBounds.width) * getVisualScrollPercentX());
    }
    if (scrollY_)
    {
        vKnobBounds.y = vScrollBounds.y + truncated((vScrollBounds.height - vKnobBounds.height) *
                                                    (1.0f - getVisualScrollPercentY()));
    }
    updateActorPosition();

    const Color& c = getColor();
    const float r = c.r;
    const float g = c.g;
    const float b = c.b;
    float alpha = c.a * parentAlpha;
    if (style->background != nullptr)
    {
        batch.setColor(r, g, b, alpha);
        style->background->draw(batch, 0.0f, 0.0f, getWidth(), getHeight());
    }

    // Clipping affects whatever is drawn while it is on, so the background still waiting in the
    // batch has to go out first.
    batch.flush();
    if (clipBegin(actorArea.x, actorArea.y, actorArea.width, actorArea.height))
    {
        drawChildren(batch, parentAlpha);
        // The children must reach the screen before the clip ends, or they would be drawn
        // unclipped. When clipBegin refuses, there is nothing to draw and no clip to end.
        batch.flush();
        clipEnd();
    }

    // The children may have changed the batch colour.
    batch.setColor(r, g, b, alpha);
    if (fadeScrollBars)
    {
        // fadeAlpha is the fade time left in seconds, so the division gives the share left, which
        // the curve then shapes; 0.25 of 1 second enters as 0.25.
        alpha *= Interpolation::fade.apply(fadeAlpha / fadeAlphaSeconds);
    }
    drawScrollBars(batch, r, g, b, alpha);
    resetTransform(batch);
}

void ScrollPane::drawScrollBars(Batch& batch, float r, float g, float b, float a)
{
    if (a <= 0.0f)
    {
        return;
    }
    batch.setColor(r, g, b, a);
    // An axis that scrolls but got a knob of zero size in layout shows no bar.
    const bool x_ = scrollX_ && hKnobBounds.width > 0.0f;
    const bool y_ = scrollY_ && vKnobBounds.height > 0.0f;
    if (x_ && y_ && style->corner != nullptr)
    {
        style->corner->draw(batch, hScrollBounds.x + hScrollBounds.width, hScrollBounds.y,
                            vScrollBounds.width, vScrollBounds.y);
    }
    if (x_)
    {
        if (style->hScroll != nullptr)
        {
            style->hScroll->draw(batch, hScrollBounds.x, hScrollBounds.y, hScrollBounds.width,
                                 hScrollBounds.height);
        }
        if (style->hScrollKnob != nullptr)
        {
            style->hScrollKnob->draw(batch, hKnobBounds.x, hKnobBounds.y, hKnobBounds.width,
                                     hKnobBounds.height);
        }
    }
    if (y_)
    {
        if (style->vScroll != nullptr)
        {
            style->vScroll->draw(batch, vScrollBounds.x, vScrollBounds.y, vScrollBounds.width,
                                 vScrollBounds.height);
        }
        if (style->vScrollKnob != nullptr)
        {
            style->vScrollKnob->draw(batch, vKnobBounds.x, vKnobBounds.y, vKnobBounds.width,
                                     vKnobBounds.height);
        }
    }
}

void ScrollPane::drawDebug(ShapeRenderer& shapes)
{
    drawDebugBounds(shapes);
    applyTransform(shapes, computeTransform());
    if (clipBegin(actorArea.x, actorArea.y, actorArea.width, actorArea.height))
    {
        drawDebugChildren(shapes);
        // As in draw, queued shapes must go out while the clip is still on.
        shapes.flush();
        clipEnd();
    }
    resetTransform(shapes);
}

Actor* ScrollPane::hit(float x_, float y_, bool touchable_)
{
    // Parts of the content outside the pane are clipped from view and must not be touchable
    // either. The right and upper edges do not belong to the pane.
    if (x_ < 0.0f || x_ >= getWidth() || y_ < 0.0f || y_ >= getHeight())
    {
        return nullptr;
    }
    if (touchable_ && getTouchable() == Touchable::enabled && isVisible())
    {
        // While a knob is being dragged, the pane itself answers for the bar area, so content
        // beneath the bar is not found there.
        if (scrollX_ && touchScrollH && hScrollBounds.contains(x_, y_))
        {
            return this;
        }
        if (scrollY_ && touchScrollV && vScrollBounds.contains(x_, y_))
        {
            return this;
        }
    }
    return WidgetGroup::hit(x_, y_, touchable_);
}

float ScrollPane::getMinWidth()
{
    // The content can be scrolled, so the pane may shrink to nothing whatever the content needs.
    return 0.0f;
}
float ScrollPane::getMinHeight()
{
    return 0.0f;
}

float ScrollPane::getPrefWidth()
{
    float w = 0.0f;
    if (actor != nullptr)
    {
        Layout* layoutContent = detail::layoutOf(actor);
        w = layoutContent != nullptr ? layoutContent->getPrefWidth() : actor->getWidth();
    }
    if (const Drawable* bg = style->background)
    {
        w = std::max(w + bg->getLeftWidth() + bg->getRightWidth(), bg->getMinWidth());
    }
    // Uses the axis state found by the last layout, so the preferred width can grow once layout
    // has decided that the vertical bar is needed.
    if (scrollY_)
    {
        w += verticalBarWidth();
    }
    return w;
}

float ScrollPane::getPrefHeight()
{
    float h = 0.0f;
    if (actor != nullptr)
    {
        Layout* layoutContent = detail::layoutOf(actor);
        h = layoutContent != nullptr ? layoutContent->getPrefHeight() : actor->getHeight();
    }
    if (const Drawable* bg = style->background)
    {
        h = std::max(h + bg->getTopHeight() + bg->getBottomHeight(), bg->getMinHeight());
    }
    if (scrollX_)
    {
        h += horizontalBarHeight();
    }
    return h;
}

void ScrollPane::scrollX(float pixelsX)
{
    // The plain setter: no bounds are applied, so overscrolled offsets can pass through.
    // setScrollX is the one that clamps.
    amountX = pixelsX;
}
void ScrollPane::scrollY(float pixelsY)
{
    amountY = pixelsY;
}
void ScrollPane::visualScrollX(float pixelsX)
{
    visualAmountX = pixelsX;
}
void ScrollPane::visualScrollY(float pixelsY)
{
    visualAmountY = pixelsY;
}

void ScrollPane::setScrollX(float pixels)
{
    // Moves only the target; with smooth scrolling the picture follows over later act calls. The
    // range is the one from the last layout.
    scrollX(clampTo(pixels, 0.0f, maxX));
}
void ScrollPane::setScrollY(float pixels)
{
    scrollY(clampTo(pixels, 0.0f, maxY));
}
void ScrollPane::setScrollPercentX(float percentX)
{
    // The fraction is clamped before scaling, so 1.2 means the far end.
    scrollX(maxX * clampTo(percentX, 0.0f, 1.0f));
}
void ScrollPane::setScrollPercentY(float percentY)
{
    scrollY(maxY * clampTo(percentY, 0.0f, 1.0f));
}

float ScrollPane::getScrollPercentX() const
{
    // A zero range has no meaningful fraction and would divide by zero. The clamp keeps an
    // overscrolled offset from pushing the knob off its bar.
    return maxX == 0.0f ? 0.0f : clampTo(amountX / maxX, 0.0f, 1.0f);
}
float ScrollPane::getScrollPercentY() const
{
    return maxY == 0.0f ? 0.0f : clampTo(amountY / maxY, 0.0f, 1.0f);
}
float ScrollPane::getVisualScrollX() const
{
    return scrollX_ ? visualAmountX : 0.0f;
}
float ScrollPane::getVisualScrollY() const
{
    return scrollY_ ? visualAmountY : 0.0f;
}
float ScrollPane::getVisualScrollPercentX() const
{
    return maxX == 0.0f ? 0.0f : clampTo(visualAmountX / maxX, 0.0f, 1.0f);
}
float ScrollPane::getVisualScrollPercentY() const
{
    return maxY == 0.0f ? 0.0f : clampTo(visualAmountY / maxY, 0.0f, 1.0f);
}

void ScrollPane::updateVisualScroll()
{
    // Drops the glide: called after setScrollX or setScrollY, it makes the content appear at the
    // new place without moving there.
    visualAmountX = amountX;
    visualAmountY = amountY;
}

void ScrollPane::scrollTo(float x_, float y_, float width_, float height_)
{
    scrollTo(x_, y_, width_, height_, false, false);
}

void ScrollPane::scrollTo(float x_, float y_, float width_, float height_, bool centerHorizontal,
                          bool centerVertical)
{
    // The window and the ranges used below come from layout, so a pending one must run first.
    validate();
    float a = amountX;
    if (centerHorizontal)
    {
        // Puts both middles together: a rectangle at 300, 50 wide, in a window of 200 gives 225,
        // which shows 225 to 425 around the middle 325.
        a = x_ + (width_ - actorArea.width) / 2.0f;
    }
    else
    {
        a = clampTo(a, x_, x_ + width_ - actorArea.width);
    }
    scrollX(clampTo(a, 0.0f, maxX));

    // Converts from y upward to an offset counted from the top. In this arithmetic y_ is the
    // rectangle's upper edge and the height extends downward: with range 300, window 200, y 400
    // and height 50, centring gives -100 + 125 = 25, showing 275 to 475 around 375.
    const float top = maxY - y_;
    a = amountY;
    if (centerVertical)
    {
        a = top + (actorArea.height + height_) / 2.0f;
    }
    else
    {
        a = clampTo(a, top + height_, top + actorArea.height);
    }
    scrollY(clampTo(a, 0.0f, maxY));
}

float ScrollPane::getScrollBarHeight() const
{
    return scrollX_ ? horizontalBarHeight() : 0.0f;
}
float ScrollPane::getScrollBarWidth() const
{
    return scrollY_ ? verticalBarWidth() : 0.0f;
}
bool ScrollPane::isLeftEdge() const
{
    // An axis that does not scroll counts as being at both of its edges, and so does an offset
    // pulled past the edge.
    return !scrollX_ || amountX <= 0.0f;
}
bool ScrollPane::isRightEdge() const
{
    return !scrollX_ || amountX >= maxX;
}
bool ScrollPane::isTopEdge() const
{
    return !scrollY_ || amountY <= 0.0f;
}
bool ScrollPane::isBottomEdge() const
{
    return !scrollY_ || amountY >= maxY;
}

void ScrollPane::setScrollingDisabled(bool x_, bool y_)
{
    if (x_ == disableX && y_ == disableY)
    {
        return;
    }
    disableX = x_;
    disableY = y_;
    invalidate();
}

void ScrollPane::setForceScroll(bool x_, bool y_)
{
    // Read only by layout and no layout is requested here, so the setting shows the next time one
    // runs.
    forceScrollX = x_;
    forceScrollY = y_;
}

void ScrollPane::setScrollBarPositions(bool bottom, bool right)
{
    hScrollOnBottom = bottom;
    vScrollOnRight = right;
}

void ScrollPane::setScrollbarsOnTop(bool onTop)
{
    scrollbarsOnTop = onTop;
    invalidate();
}

void ScrollPane::setScrollbarsVisible(bool visible_)
{
    if (visible_)
    {
        // Restores full strength and restarts the waiting time, so repeated calls during use keep
        // the bars from fading. Hiding clears both, and touchDown then ignores the bars.
        fadeAlpha = fadeAlphaSeconds;
        fadeDelay = fadeDelaySeconds;
    }
    else
    {
        fadeAlpha = 0.0f;
        fadeDelay = 0.0f;
    }
}

void ScrollPane::cancel()
{
    // -1 stands for no knob drag, which lets touchDown accept a new pointer. The gesture detector
    // is reset too, so a pan does not carry on after the drag state is gone.
    draggingPointer = -1;
    touchScrollH = false;
    touchScrollV = false;
    flickScrollListener->getGestureDetector().cancel();
}

void ScrollPane::cancelTouchFocus()
{
    if (stage != nullptr)
    {
        // Once the pane is being dragged, whatever in the content had taken the press must let go
        // of it; only the flick listener keeps receiving the touch.
        stage->cancelTouchFocusExcept(flickScrollListener.get(), this);
    }
}

void ScrollPane::fling(float time, float velocityX_, float velocityY_)
{
    // Only arms the motion, which act carries out. Speed is scaled by the time left relative to
    // flingTime, so passing that same length starts at full speed.
    flingTimer = time;
    velocityX = velocityX_;
    velocityY = velocityY_;
}

void ScrollPane::clamp()
{
    if (!clamp_)
    {
        return;
    }
    // With range 300 and an overscroll distance of 50 the offset may lie from -50 to 350, without
    // overscroll from 0 to 300. act and pan change the offsets directly and rely on this call
    // afterwards.
    scrollX(overscrollX ? clampTo(amountX, -overscrollDistance, maxX + overscrollDistance)
                        : clampTo(amountX, 0.0f, maxX));
    scrollY(overscrollY ? clampTo(amountY, -overscrollDistance, maxY + overscrollDistance)
                        : clampTo(amountY, 0.0f, maxY));
}

float ScrollPane::getMouseWheelX() const
{
    // One wheel step is a quarter of the larger of 90 percent of the window and 10 percent of the
    // range, capped at one window so no content is skipped. Window 400 with range 1000 gives 90;
    // with range 20000 it would be 500 and becomes 400.
    return std::min(actorArea.width, std::max(actorArea.width * 0.9f, maxX * 0.1f) / 4.0f);
}

float ScrollPane::getMouseWheelY() const
{
    return std::min(actorArea.height, std::max(actorArea.height * 0.9f, maxY * 0.1f) / 4.0f);
}

bool ScrollPane::isPanning() const
{
    return flickScrollListener->getGestureDetector().isPanning();
}

void ScrollPane::setFlickScroll(bool flickScroll_)
{
    // Without this check, repeating the same setting would register the listener again.
    if (flickScroll == flickScroll_)
    {
        return;
    }
    flickScroll = flickScroll_;
    if (flickScroll)
    {
        Actor::addListener(flickScrollListener.get());
    }
    else
    {
        // Only unregistered, not destroyed: cancel and isPanning still use its gesture detector.
        Actor::removeListener(flickScrollListener.get());
    }
    invalidate();
}

void ScrollPane::setFlickScrollTapSquareSize(float halfTapSquareSize)
{
    flickScrollListener->getGestureDetector().setTapSquareSize(halfTapSquareSize);
}

void ScrollPane::setOverscroll(bool x_, bool y_)
{
    overscrollX = x_;
    overscrollY = y_;
}

void ScrollPane::setupOverscroll(float distance, float speedMin, float speedMax)
{
    overscrollDistance = distance;
    overscrollSpeedMin = speedMin;
    overscrollSpeedMax = speedMax;
}

void ScrollPane::setFadeScrollBars(bool fadeScrollBars_)
{
    if (fadeScrollBars == fadeScrollBars_)
    {
        return;
    }
    fadeScrollBars = fadeScrollBars_;
    if (!fadeScrollBars)
    {
        // A bar that had faded out must be restored, since touchDown turns presses away while
        // fadeAlpha is 0 even when fading is off.
        fadeAlpha = fadeAlphaSeconds;
    }
    invalidate();
}

void ScrollPane::setupFadeScrollBars(float fadeAlphaSeconds_, float fadeDelaySeconds_)
{
    fadeAlphaSeconds = fadeAlphaSeconds_;
    fadeDelaySeconds = fadeDelaySeconds_;
}

void ScrollPane::act(float delta)
{
    WidgetGroup::act(delta);
    bool animating = false;
    const bool panning = isPanning();

    // The countdown rests while the user is panning or holding a knob. The delay is used up first,
    // then the fade time itself runs down to exactly 0.
    if (fadeAlpha > 0.0f && fadeScrollBars && !panning && !touchScrollH && !touchScrollV)
    {
        fadeDelay -= delta;
        if (fadeDelay <= 0.0f)
        {
            fadeAlpha = std::max(0.0f, fadeAlpha - delta);
        }
        animating = true;
    }

    if (flingTimer > 0.0f)
    {
        setScrollbarsVisible(true);
        const float alpha = flingTimer / flingTime;
        // The speed falls in a straight line with the time left: at 600 units per second, half the
        // time left and a step of 0.02 seconds, the content moves 6 units.
        amountX -= velocityX * alpha * delta;
        amountY -= velocityY * alpha * delta;
        clamp();
        // The exact comparison works because clamp stores this very bound. At the overscroll limit
        // the speed is dropped, so the spring back below does not have to fight it.
        if (amountX == -overscrollDistance || amountX >= maxX + overscrollDistance)
        {
            velocityX = 0.0f;
        }
        if (amountY == -overscrollDistance || amountY >= maxY + overscrollDistance)
        {
            velocityY = 0.0f;
        }
        flingTimer -= delta;
        if (flingTimer <= 0.0f)
        {
            velocityX = 0.0f;
            velocityY = 0.0f;
        }
        animating = true;
    }

    // Pans and flings must track the finger or their own slowdown directly, so gliding applies
    // only to other changes of the target.
    bool smooth = smoothScrolling && flingTimer <= 0.0f && !panning;
    // A knob drag moving the content only a little per knob unit is followed at once.
    if (smooth && touchScrollH &&
        !(scrollX_ && maxX / (hScrollBounds.width - hKnobBounds.width) > actorArea.width * 0.1f))
    {
        // With a window of 200 the limit is 20 content units per knob unit: a range of 600 over
        // 150 units of knob travel gives 4 and is followed directly, a range of 6000 gives 40 and
        // keeps the glide.
        smooth = false;
    }
    if (smooth && touchScrollV &&
        !(scrollY_ && maxY / (vScrollBounds.height - vKnobBounds.height) > actorArea.height * 0.1f))
    {
        smooth = false;
    }
    if (smooth)
    {
        if (visualAmountX != amountX)
        {
            // Covers seven times the remaining distance per second, but at least 200 units per
            // second so the end is not approached forever. Over 0.01 seconds, 300 units left gives
            // a step of 21 and 10 left gives 2.
            const float step = std::max(200.0f * delta, std::abs(amountX - visualAmountX) * 7.0f * delta);
            // Stopping at the target prevents overshoot on a long frame and makes the two offsets
            // exactly equal, which ends the glide.
            visualScrollX(visualAmountX < amountX ? std::min(amountX, visualAmountX + step)
                                                  : std::max(amountX, visualAmountX - step));
            animating = true;
        }
        if (visualAmountY != amountY)
        {
            const float step = std::max(200.0f * delta, std::abs(amountY - visualAmountY) * 7.0f * delta);
            visualScrollY(visualAmountY < amountY ? std::min(amountY, visualAmountY + step)
                                                  : std::max(amountY, visualAmountY - step));
            animating = true;
        }
    }
    else
    {
        if (visualAmountX != amountX)
        {
            visualScrollX(amountX);
        }
        if (visualAmountY != amountY)
        {
            visualScrollY(amountY);
        }
    }

    // Springs back only once the finger is off. This runs after the visible offset was updated, so
    // the change appears with the next act call, for which a frame is requested below.
    if (!panning)
    {
        const float speedRange = overscrollSpeedMax - overscrollSpeedMin;
        if (overscrollX && scrollX_)
        {
            if (amountX < 0.0f)
            {
                setScrollbarsVisible(true);
                // The further out, the faster the return: with speeds 30 to 200 and distance 50,
                // an offset of -25 returns at 115 units per second. A step that crosses the edge
                // is set to the edge itself.
                amountX += (overscrollSpeedMin + speedRange * -amountX / overscrollDistance) * delta;
                if (amountX > 0.0f)
                {
                    scrollX(0.0f);
                }
                animating = true;
            }
            else if (amountX > maxX)
            {
                setScrollbarsVisible(true);
                amountX -= (overscrollSpeedMin + speedRange * (amountX - maxX) / overscrollDistance) * delta;
                if (amountX < maxX)
                {
                    scrollX(maxX);
                }
                animating = true;
            }
        }
        if (overscrollY && scrollY_)
        {
            if (amountY < 0.0f)
            {
                setScrollbarsVisible(true);
                amountY += (overscrollSpeedMin + speedRange * -amountY / overscrollDistance) * delta;
                if (amountY > 0.0f)
                {
                    scrollY(0.0f);
                }
                animating = true;
            }
            else if (amountY > maxY)
            {
                setScrollbarsVisible(true);
                // The excess past the end of the range drives the speed here, and crossing back
                // stops exactly at the range.
                amountY -= (overscrollSpeedMin + speedRange * (amountY - maxY) / overscrollDistance) * delta;
                if (amountY < maxY)
                {
                    scrollY(maxY);
                }
                animating = true;
            }
        }
    }

    if (animating && stage != nullptr && stage->getActionsRequestRendering() && Zid::graphics != nullptr)
    {
        // Requested only while something moves, so a resting pane causes no extra frames.
        Zid::graphics->requestRendering();
    }
}

bool ScrollPane::ScrollBarTouchListener::touchDown(InputEvent& event, float x, float y, int32_t pointer,
                                                   int32_t button)
{
    // One pointer drags a knob at a time; further touches are left to others until touchUp clears
    // the field.
    if (pane.draggingPointer != -1)
    {
        return false;
    }
    if (pointer == 0 && button != 0)
    {
        return false;
    }
    if (pane.stage != nullptr)
    {
        // Taken even when the press misses the bars, so the wheel then scrolls this pane.
        pane.stage->setScrollFocus(&pane);
    }
    // With flick scrolling on, a press does not bring back faded bars, and the check below lets it
    // through to the content beneath them.
    if (!pane.flickScroll)
    {
        pane.setScrollbarsVisible(true);
    }
    if (pane.fadeAlpha == 0.0f)
    {
        return false;
    }
    if (pane.scrollBarTouch && pane.scrollX_ && pane.hScrollBounds.contains(x, y))
    {
        // The press belongs to the bar, so the content must not react to it as well.
        event.stop();
        pane.setScrollbarsVisible(true);
        if (pane.hKnobBounds.contains(x, y))
        {
            pane.lastPoint.set(x, y);
            // The drag works from the knob's place at the press plus the pointer's movement, so
            // the knob does not jump to the pointer.
            handlePosition = pane.hKnobBounds.x;
            pane.touchScrollH = true;
            pane.draggingPointer = pointer;
            return true;
        }
        // A press beside the knob moves one window towards it and starts no drag, since
        // draggingPointer stays -1.
        pane.setScrollX(pane.amountX + pane.actorArea.width * (x < pane.hKnobBounds.x ? -1.0f : 1.0f));
        return true;
    }
    if (pane.scrollBarTouch && pane.scrollY_ && pane.vScrollBounds.contains(x, y))
    {
        event.stop();
        pane.setScrollbarsVisible(true);
        if (pane.vKnobBounds.contains(x, y))
        {
            pane.lastPoint.set(x, y);
            handlePosition = pane.vKnobBounds.y;
            pane.touchScrollV = true;
            pane.draggingPointer = pointer;
            return true;
        }
        // The signs are opposite to the horizontal case: a press below the knob scrolls down,
        // which raises the offset.
        pane.setScrollY(pane.amountY + pane.actorArea.height * (y < pane.vKnobBounds.y ? 1.0f : -1.0f));
        return true;
    }
    return false;
}

void ScrollPane::ScrollBarTouchListener::touchDragged(InputEvent&, float x, float y, int32_t pointer)
{
    if (pointer != pane.draggingPointer)
    {
        return;
    }
    if (pane.touchScrollH)
    {
        const Rectangle& track = pane.hScrollBounds;
        const Rectangle& knob = pane.hKnobBounds;
        // Accumulates without a limit while only the position below is held to the bar. With
        // travel ending at 150, dragging 30 further gives 180; the knob waits at 150 until the
        // pointer has come back those 30 units.
        handlePosition += x - pane.lastPoint.x;
        const float position =
            std::min(track.x + track.width - knob.width, std::max(track.x, handlePosition));
        const float total = track.width - knob.width;
        // A knob as long as its bar has no travel, and the division would fail.
        if (total != 0.0f)
        {
            pane.setScrollPercentX((position - track.x) / total);
        }
        pane.lastPoint.set(x, y);
    }
    else if (pane.touchScrollV)
    {
        const Rectangle& track = pane.vScrollBounds;
        const Rectangle& knob = pane.vKnobBounds;
        handlePosition += y - pane.lastPoint.y;
        const float position =
            std::min(track.y + track.height - knob.height, std::max(track.y, handlePosition));
        const float total = track.height - knob.height;
        if (total != 0.0f)
        {
            // The upper end of the bar is percent 0, so the share of travel is inverted.
            pane.setScrollPercentY(1.0f - (position - track.y) / total);
        }
        pane.lastPoint.set(x, y);
    }
}

void ScrollPane::ScrollBarTouchListener::touchUp(InputEvent&, float, float, int32_t pointer, int32_t)
{
    // Releasing another finger must not end the drag.
    if (pointer != pane.draggingPointer)
    {
        return;
    }
    pane.cancel();
}

bool ScrollPane::ScrollBarTouchListener::mouseMoved(InputEvent&, float, float)
{
    if (!pane.flickScroll)
    {
        pane.setScrollbarsVisible(true);
    }
    // The movement is only observed, to keep the bars visible, and is not claimed as handled.
    return false;
}

bool ScrollPane::FlickScrollListener::handle(Event& event)
{
    auto* input = dynamic_cast<InputEvent*>(&event);
    if (ActorGestureListener::handle(event))
    {
        if (input != nullptr && input->getType() == InputEvent::Type::touchDown)
        {
            // Pressing on moving content stops it where it is.
            pane.flingTimer = 0.0f;
        }
        return true;
    }
    if (input != nullptr && input->isTouchFocusCancel())
    {
        // When the touch is taken away there is no ordinary release, so the drag state is cleared
        // here.
        pane.cancel();
    }
    return false;
}

void ScrollPane::FlickScrollListener::pan(InputEvent&, float, float, float deltaX, float deltaY)
{
    pane.setScrollbarsVisible(true);
    // Movement along an axis that does not scroll is zeroed, so it neither shifts the content nor
    // takes the touch from the content's listeners below.
    if (!pane.scrollX_)
    {
        deltaX = 0.0f;
    }
    if (!pane.scrollY_)
    {
        deltaY = 0.0f;
    }
    // The content follows the finger: dragging right by 10 lowers the horizontal offset by 10,
    // dragging up by 10 raises the vertical one.
    pane.amountX -= deltaX;
    pane.amountY += deltaY;
    pane.clamp();
    if (pane.cancelTouchFocus_ && (deltaX != 0.0f || deltaY != 0.0f))
    {
        pane.cancelTouchFocus();
    }
}

void ScrollPane::FlickScrollListener::fling(InputEvent&, float speedX, float speedY, int32_t)
{
    // Speeds up to 150 units per second count as a plain release. The vertical speed is negated
    // because act subtracts it while the offset grows as the content moves up.
    const float vx = std::abs(speedX) > 150.0f && pane.scrollX_ ? speedX : 0.0f;
    const float vy = std::abs(speedY) > 150.0f && pane.scrollY_ ? -speedY : 0.0f;
    if (vx != 0.0f || vy != 0.0f)
    {
        if (pane.cancelTouchFocus_)
        {
            pane.cancelTouchFocus();
        }
        pane.fling(pane.flingTime, vx, vy);
    }
}

bool ScrollPane::WheelScrollListener::scrolled(InputEvent& event, float, float, float stepX, float stepY)
{
    event.cancel();
    // Shows the bars even if neither axis scrolls, in which case the step is then reported as not
    // handled.
    pane.setScrollbarsVisible(true);
    if (!pane.scrollX_ && !pane.scrollY_)
    {
        return false;
    }
    // With a single scrolling axis, a wheel that reports only the other direction still moves the
    // pane; when both scroll, each step stays on its own axis.
    if (pane.scrollY_ && !pane.scrollX_ && stepY == 0.0f)
    {
        stepY = stepX;
    }
    else if (pane.scrollX_ && !pane.scrollY_ && stepX == 0.0f)
    {
        stepX = stepY;
    }
    // The clamping setters are used, so the wheel stops at the ends and never overscrolls.
    pane.setScrollY(pane.amountY + pane.getMouseWheelY() * stepY);
    pane.setScrollX(pane.amountX + pane.getMouseWheelX() * stepX);
    return true;
}

} // namespace zid
