#pragma once

// A window onto one content actor. Each layout decides which bars are needed (a bar that the
// other bar's room makes necessary is shown too), sizes their tracks and knobs from the style,
// gives a layout content its preferred size (at least the widget area) and clamps the scroll
// position. Drawing clips the content to the widget area through the scissor stack and draws the
// bars on top, faded along the fade curve.
//
// The scroll position is held twice per axis: the target amount, which every request sets, and
// the visual amount, which places the content and follows the target in act(). amountY 0 shows
// the content's top edge at the top of the area (y up). "Integer part" below is toInt: truncation,
// with NaN (a zero-size content) giving 0.
//
// Owns its three listeners (members, made once) but not the content, nor the style's drawables.
// A content destroyed while held is forgotten through the group hook. Main thread only.
//
// The listener factories are virtual but are called from the constructor, so a subclass's
// override is not seen there; a subclass that wants its own listeners adds them itself.

#include "math/Rectangle.hpp"
#include "math/Vector2.hpp"
#include "scene/InputListener.hpp"
#include "scene/ui/ScrollPaneStyle.hpp"
#include "scene/ui/WidgetGroup.hpp"
#include "scene/utils/ActorGestureListener.hpp"

#include <cstdint>
#include <memory>
#include <string>

namespace zid
{

class Cullable;
class Skin;

class ScrollPane : public WidgetGroup
{
public:
    using ScrollPaneStyle = zid::ScrollPaneStyle;

    // Capture listener: knob drags and track pages; takes the scroll focus on any press inside.
    class ScrollBarTouchListener : public InputListener
    {
    public:
        explicit ScrollBarTouchListener(ScrollPane& pane_) noexcept : pane(pane_) {}
        bool touchDown(InputEvent& event, float x, float y, int32_t pointer, int32_t button) override;
        void touchDragged(InputEvent& event, float x, float y, int32_t pointer) override;
        void touchUp(InputEvent& event, float x, float y, int32_t pointer, int32_t button) override;
        bool mouseMoved(InputEvent& event, float x, float y) override;

    private:
        ScrollPane& pane;
        // The unclamped knob position summed over the drag, so a knob pulled past an end stays
        // there until the pointer comes back.
        float handlePosition = 0.0f;
    };

    // Pans the content with a dragged pointer and flings it on release.
    class FlickScrollListener : public ActorGestureListener
    {
    public:
        explicit FlickScrollListener(ScrollPane& pane_) : pane(pane_) {}
        bool handle(Event& event) override;
        void pan(InputEvent& event, float x, float y, float deltaX, float deltaY) override;
        void fling(InputEvent& event, float velocityX, float velocityY, int32_t button) override;

    private:
        ScrollPane& pane;
    };

    // Mouse-wheel steps; cancels every wheel event so enclosing panes never scroll with it.
    class WheelScrollListener : public InputListener
    {
    public:
        explicit WheelScrollListener(ScrollPane& pane_) noexcept : pane(pane_) {}
        bool scrolled(InputEvent& event, float x, float y, float amountX, float amountY) override;

    private:
        ScrollPane& pane;
    };

    // Throws ArgumentError "style cannot be null." for a null style. 150 x 150.
    ScrollPane(Actor* actor_, const ScrollPaneStyle* style_);
    // The skin's ScrollPaneStyle of that name; a missing one fails as the skin's lookup does.
    ScrollPane(Actor* actor_, Skin& skin, const std::u16string& styleName = u"default");
    ~ScrollPane() override;
    ScrollPane(const ScrollPane&) = delete;
    ScrollPane& operator=(const ScrollPane&) = delete;

    // Fading, flings, smooth scrolling and overscroll spring-back; asks for a frame while any of
    // them moves.
    void act(float delta) override;
    void layout() override;
    // Nothing without content, not even the background.
    void draw(Batch& batch, float parentAlpha) override;
    void drawDebug(ShapeRenderer& shapes) override;
    // Nothing outside the pane's bounds; the track of a knob being dragged hits the pane itself.
    Actor* hit(float x_, float y_, bool touchable_) override;

    // 0.
    float getMinWidth() override;
    float getMinHeight() override;
    // The content's size plus the background's insets (at least its minimum size), plus the bar
    // thickness of an axis found scrolling at the last layout.
    float getPrefWidth() override;
    float getPrefHeight() override;

    // Each throws UnsupportedOperationError "Use ScrollPane#setActor.".
    void addActor(Actor* actor_) override;
    void addActorAt(int32_t index, Actor* actor_) override;
    void addActorBefore(Actor* actorBefore, Actor* actor_) override;
    void addActorAfter(Actor* actorAfter, Actor* actor_) override;
    // Throws ArgumentError "actor cannot be null."; false for a stranger; the content goes
    // through setActor(nullptr).
    bool removeActor(Actor* actor_) override;
    // Throws ArgumentError "actor cannot be null."; false for a stranger; forgets the content,
    // then removes it as a group does.
    bool removeActor(Actor* actor_, bool unfocus) override;
    Actor* removeActorAt(int32_t index, bool unfocus) override;
    using Group::clearChildren;
    // Also forgets the content.
    void clearChildren(bool unfocus) override;

    // Throws ArgumentError "actor cannot be the ScrollPane.". Replaces the content (the old one
    // removed with unfocus); null leaves the pane empty.
    virtual void setActor(Actor* actor_);
    virtual Actor* getActor() const { return actor; }
    void setWidget(Actor* actor_) { setActor(actor_); }
    Actor* getWidget() const { return actor; }
    // Throws ArgumentError "style cannot be null.".
    virtual void setStyle(const ScrollPaneStyle* style_);
    virtual const ScrollPaneStyle& getStyle() const { return *style; }

    // Clamped to 0..max, no overscroll.
    void setScrollX(float pixels);
    void setScrollY(float pixels);
    float getScrollX() const { return amountX; }
    float getScrollY() const { return amountY; }
    void setScrollPercentX(float percentX);
    void setScrollPercentY(float percentY);
    // 0 when the maximum is 0.
    float getScrollPercentX() const;
    float getScrollPercentY() const;
    // 0 on an axis that does not scroll.
    float getVisualScrollX() const;
    float getVisualScrollY() const;
    float getVisualScrollPercentX() const;
    float getVisualScrollPercentY() const;
    // A jump of the visual amounts to the targets, without animation.
    void updateVisualScroll();
    // Brings a rectangle of the content's coordinates into view; only the targets change.
    void scrollTo(float x_, float y_, float width_, float height_);
    void scrollTo(float x_, float y_, float width_, float height_, bool centerHorizontal,
                  bool centerVertical);
    float getMaxX() const { return maxX; }
    float getMaxY() const { return maxY; }
    float getScrollWidth() const { return actorArea.width; }
    float getScrollHeight() const { return actorArea.height; }
    // 0 on an axis that does not scroll, else the bar's thickness.
    float getScrollBarHeight() const;
    float getScrollBarWidth() const;
    bool isScrollX() const { return scrollX_; }
    bool isScrollY() const { return scrollY_; }
    bool isLeftEdge() const;
    bool isRightEdge() const;
    bool isTopEdge() const;
    bool isBottomEdge() const;
    const Rectangle& getActorArea() const { return actorArea; }
    const Rectangle& getHScrollBounds() const { return hScrollBounds; }
    const Rectangle& getHKnobBounds() const { return hKnobBounds; }
    const Rectangle& getVScrollBounds() const { return vScrollBounds; }
    const Rectangle& getVKnobBounds() const { return vKnobBounds; }

    // Layout settings: the first and setScrollbarsOnTop mark the pane; the others show at the
    // next layout.
    void setScrollingDisabled(bool x_, bool y_);
    bool isScrollingDisabledX() const { return disableX; }
    bool isScrollingDisabledY() const { return disableY; }
    void setForceScroll(bool x_, bool y_);
    bool isForceScrollX() const { return forceScrollX; }
    bool isForceScrollY() const { return forceScrollY; }
    void setScrollBarPositions(bool bottom, bool right);
    void setScrollbarsOnTop(bool onTop);
    void setVariableSizeKnobs(bool variable) { variableSizeKnobs = variable; }
    bool getVariableSizeKnobs() const { return variableSizeKnobs; }

    // Motion and input.
    // True shows the bars fully and restarts their fade timing; false hides them at once.
    void setScrollbarsVisible(bool visible_);
    // Ends a knob drag and stops the current touch from panning or flinging.
    void cancel();
    // Every other touch focus on the stage (a button pressed inside the content) is cancelled.
    void cancelTouchFocus();
    void fling(float time, float velocityX_, float velocityY_);
    // With clamping on: the targets limited to 0..max, or by the overscroll distance beyond.
    void clamp();
    // One wheel unit, in content units.
    virtual float getMouseWheelX() const;
    virtual float getMouseWheelY() const;
    bool isDragging() const { return draggingPointer != -1; }
    bool isPanning() const;
    bool isFlinging() const { return flingTimer > 0.0f; }
    void setVelocityX(float v) { velocityX = v; }
    float getVelocityX() const { return velocityX; }
    void setVelocityY(float v) { velocityY = v; }
    float getVelocityY() const { return velocityY; }
    void setFlickScroll(bool flickScroll_);
    void setFlickScrollTapSquareSize(float halfTapSquareSize);
    void setFlingTime(float flingTime_) { flingTime = flingTime_; }
    void setOverscroll(bool x_, bool y_);
    void setupOverscroll(float distance, float speedMin, float speedMax);
    float getOverscrollDistance() const { return overscrollDistance; }
    void setClamp(bool clamp__) { clamp_ = clamp__; }
    void setFadeScrollBars(bool fadeScrollBars_);
    void setupFadeScrollBars(float fadeAlphaSeconds_, float fadeDelaySeconds_);
    bool getFadeScrollBars() const { return fadeScrollBars; }
    void setScrollBarTouch(bool on) { scrollBarTouch = on; }
    void setSmoothScrolling(bool on) { smoothScrolling = on; }
    void setCancelTouchFocus(bool on) { cancelTouchFocus_ = on; }
    // The factory below takes the name; adding a listener keeps the actor's form.
    using Actor::addCaptureListener;

protected:
    // The listener factories, called once by the constructor in this order.
    virtual void addCaptureListener();
    virtual std::unique_ptr<FlickScrollListener> getFlickScrollListener();
    virtual void addScrollListener();
    virtual void drawScrollBars(Batch& batch, float r, float g, float b, float a);
    // The points through which every amount is stored.
    virtual void scrollX(float pixelsX);
    virtual void scrollY(float pixelsY);
    virtual void visualScrollX(float pixelsX);
    virtual void visualScrollY(float pixelsY);
    // Places the content by the visual amounts and hands a cullable content its visible area.
    void updateActorPosition();
    void childDestroyed(const Actor* child) override;

    bool disableX = false;
    bool disableY = false;

private:
    void setContentChild(Actor* actor_);
    float horizontalBarHeight() const;
    float verticalBarWidth() const;

    const ScrollPaneStyle* style = nullptr;
    Actor* actor = nullptr;
    // The content seen as Cullable, found once when it is set.
    Cullable* cullable = nullptr;
    Rectangle actorArea;
    Rectangle hScrollBounds;
    Rectangle hKnobBounds;
    Rectangle vScrollBounds;
    Rectangle vKnobBounds;
    Rectangle actorCullingArea;
    std::unique_ptr<ScrollBarTouchListener> barListener;
    std::unique_ptr<FlickScrollListener> flickScrollListener;
    std::unique_ptr<WheelScrollListener> wheelListener;
    bool scrollX_ = false;
    bool scrollY_ = false;
    bool vScrollOnRight = true;
    bool hScrollOnBottom = true;
    float amountX = 0.0f;
    float amountY = 0.0f;
    float visualAmountX = 0.0f;
    float visualAmountY = 0.0f;
    float maxX = 0.0f;
    float maxY = 0.0f;
    bool touchScrollH = false;
    bool touchScrollV = false;
    Vector2 lastPoint;
    bool fadeScrollBars = true;
    bool smoothScrolling = true;
    bool scrollBarTouch = true;
    float fadeAlpha = 0.0f;
    float fadeAlphaSeconds = 1.0f;
    float fadeDelay = 0.0f;
    float fadeDelaySeconds = 1.0f;
    bool cancelTouchFocus_ = true;
    bool flickScroll = true;
    float flingTime = 1.0f;
    float flingTimer = 0.0f;
    float velocityX = 0.0f;
    float velocityY = 0.0f;
    bool overscrollX = true;
    bool overscrollY = true;
    float overscrollDistance = 50.0f;
    float overscrollSpeedMin = 30.0f;
    float overscrollSpeedMax = 200.0f;
    bool forceScrollX = false;
    bool forceScrollY = false;
    bool clamp_ = true;
    bool scrollbarsOnTop = false;
    bool variableSizeKnobs = true;
    int32_t draggingPointer = -1;
};

} // namespace zid
