#pragma once

// A group of at most one child that it sizes and places inside its own bounds: the child's
// minimum, preferred and maximum sizes come from Values evaluated for the child, shrunk by four
// pads evaluated for the container, stretched by fill fractions, placed by Align bits and, with
// `round`, snapped to whole units (position down, size up). Optionally draws a background behind
// the child over the whole bounds and clips the child to the padded area.
//
// Owns neither the child nor the background: the caller keeps both alive. A child destroyed
// while held simply leaves (getActor() is null afterwards). The Values are shared (see Value).
// Configuration setters store and return the container without marking its layout: a caller
// that changes a container already laid out invalidates it. Main thread only.
//
// The number and flag forms of fill take exactly float or bool arguments; fill(1, 0) with int
// literals does not compile rather than picking one of them.

#include "scene/ui/Value.hpp"
#include "scene/ui/WidgetGroup.hpp"

#include <cstdint>

namespace zid
{

class Drawable;

class Container : public WidgetGroup
{
public:
    Container();

    // Validates; draws the background, then the child (clipped to the padded area with clip).
    void draw(Batch& batch, float parentAlpha) override;
    void layout() override;
    // Also hands the area to a cullable child when the container fills both axes exactly.
    void setCullingArea(Rectangle* cullingArea_) override;

    // Each throws UnsupportedOperationError "Use Container#setActor.".
    void addActor(Actor* actor_) override;
    void addActorAt(int32_t index, Actor* actor_) override;
    void addActorBefore(Actor* actorBefore, Actor* actor_) override;
    void addActorAfter(Actor* actorAfter, Actor* actor_) override;
    // False for an actor that is not the child; for the child setActor(nullptr) and true. Throws
    // ArgumentError "actor cannot be null.".
    bool removeActor(Actor* actor_) override;
    // False for an actor that is not the child; for the child clears it, then removes it as a
    // group does. Throws ArgumentError "actor cannot be null.".
    bool removeActor(Actor* actor_, bool unfocus) override;
    // The group's removal; clears the child when it is the one removed. Throws the group's index
    // error.
    Actor* removeActorAt(int32_t index, bool unfocus) override;
    using Group::clearChildren;
    // Also forgets the child.
    void clearChildren(bool unfocus) override;

    // Replaces the child: the old one is removed (and unfocused), the new one, when not null,
    // added. The current child again changes nothing. Throws ArgumentError
    // "actor cannot be the Container." when given the container itself.
    virtual void setActor(Actor* actor_);
    virtual Actor* getActor() const;

    // The child's minimum plus the pads.
    float getMinWidth() override;
    float getMinHeight() override;
    // The child's preferred size, raised to the background's minimum size, plus the pads; at
    // least the minimum.
    float getPrefWidth() override;
    float getPrefHeight() override;
    // The child's maximum plus the pads when it is above 0, else that maximum unchanged (none).
    float getMaxWidth() override;
    float getMaxHeight() override;

    // With clip: nothing outside the bounds and nothing when disabled for touches; then the
    // group's hit test (never the container itself for a touch: it is children-only).
    Actor* hit(float x_, float y_, bool touchable_) override;
    void drawDebug(ShapeRenderer& shapes) override;

    // The Value forms throw ArgumentError "<argument> cannot be null." for the first null
    // argument, changing nothing. The number forms use Value::Fixed::valueOf.
    Container& size(ValuePtr size_);
    Container& size(ValuePtr width_, ValuePtr height_);
    Container& size(float size_);
    Container& size(float width_, float height_);
    Container& width(ValuePtr width_);
    Container& width(float width_);
    Container& height(ValuePtr height_);
    Container& height(float height_);
    Container& minSize(ValuePtr size_);
    Container& minSize(ValuePtr width_, ValuePtr height_);
    Container& minSize(float size_);
    Container& minSize(float width_, float height_);
    Container& minWidth(ValuePtr minWidth);
    Container& minWidth(float minWidth);
    Container& minHeight(ValuePtr minHeight);
    Container& minHeight(float minHeight);
    Container& prefSize(ValuePtr size_);
    Container& prefSize(ValuePtr width_, ValuePtr height_);
    Container& prefSize(float size_);
    Container& prefSize(float width_, float height_);
    Container& prefWidth(ValuePtr prefWidth);
    Container& prefWidth(float prefWidth);
    Container& prefHeight(ValuePtr prefHeight);
    Container& prefHeight(float prefHeight);
    Container& maxSize(ValuePtr size_);
    Container& maxSize(ValuePtr width_, ValuePtr height_);
    Container& maxSize(float size_);
    Container& maxSize(float width_, float height_);
    Container& maxWidth(ValuePtr maxWidth);
    Container& maxWidth(float maxWidth);
    Container& maxHeight(ValuePtr maxHeight);
    Container& maxHeight(float maxHeight);
    Container& pad(ValuePtr pad_);
    Container& pad(ValuePtr top_, ValuePtr left_, ValuePtr bottom_, ValuePtr right_);
    Container& pad(float pad_);
    Container& pad(float top_, float left_, float bottom_, float right_);
    Container& padTop(ValuePtr padTop);
    Container& padTop(float padTop);
    Container& padLeft(ValuePtr padLeft);
    Container& padLeft(float padLeft);
    Container& padBottom(ValuePtr padBottom);
    Container& padBottom(float padBottom);
    Container& padRight(ValuePtr padRight);
    Container& padRight(float padRight);

    Container& fill();
    Container& fillX();
    Container& fillY();
    Container& fill(float x_, float y_);
    Container& fill(bool x_, bool y_);
    Container& fill(bool both);
    Container& align(int32_t align);
    // The centre bit alone.
    Container& center();
    // Sets one side bit and clears the opposite one.
    Container& top();
    Container& left();
    Container& bottom();
    Container& right();
    Container& background(Drawable* background);
    Container& clip();
    Container& clip(bool enabled);

    // setBackground(drawable, true).
    virtual void setBackground(Drawable* drawable);
    // The same drawable again changes nothing. Otherwise stores it and, with adjustPadding, sets
    // the pads to its insets (zero for none) and invalidates.
    virtual void setBackground(Drawable* drawable, bool adjustPadding);
    Drawable* getBackground() const;
    // Also turns the group transform on or off with it; invalidates.
    virtual void setClip(bool enabled);
    bool getClip() const;
    // Stored only; takes effect at the next layout.
    virtual void setRound(bool round_);

    float getPadTop();
    float getPadLeft();
    float getPadBottom();
    float getPadRight();
    float getPadX();
    float getPadY();
    const ValuePtr& getMinHeightValue() const;
    const ValuePtr& getPrefWidthValue() const;
    const ValuePtr& getPrefHeightValue() const;
    const ValuePtr& getMaxWidthValue() const;
    const ValuePtr& getMaxHeightValue() const;
    const ValuePtr& getPadTopValue() const;
    const ValuePtr& getPadLeftValue() const;
    const ValuePtr& getPadBottomValue() const;
    const ValuePtr& getPadRightValue() const;
    float getFillX() const;
    float getFillY() const;
    int32_t getAlign() const;

protected:
    // Draws the background (when there is one) at x, y over the whole bounds in the container's
    // colour times parentAlpha, and leaves the batch in that colour.
    virtual void drawBackground(Batch& batch, float parentAlpha, float x_, float y_);
    void childDestroyed(const Actor* child) override;

private:
    Actor* actor = nullptr;
    ValuePtr minWidth_ = Value::minWidth;
    ValuePtr minHeight_ = Value::minHeight;
    ValuePtr prefWidth_ = Value::prefWidth;
    ValuePtr prefHeight_ = Value::prefHeight;
    ValuePtr maxWidth_ = Value::zero;
    ValuePtr maxHeight_ = Value::zero;
    ValuePtr padTop_ = Value::zero;
    ValuePtr padLeft_ = Value::zero;
    ValuePtr padBottom_ = Value::zero;
    ValuePtr padRight_ = Value::zero;
    float fillX_ = 0.0f;
    float fillY_ = 0.0f;
    int32_t align_ = 0;
    Drawable* background_ = nullptr;
    bool clip_ = false;
    bool round = true;
};

} // namespace zid
