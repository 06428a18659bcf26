#pragma once

// The common base of the drawables: it stores the four insets, the minimum size and an optional
// name, and draws nothing itself. The skin names the drawables it creates; toString shows the
// name, or the class's short name when there is none.
//
// Copying a drawable (the copy constructor from any Drawable) takes its sizes, and its name when
// the source is a BaseDrawable. Main thread only.

#include "scene/utils/Drawable.hpp"

#include <optional>
#include <string>

namespace zid
{

class BaseDrawable : public virtual Drawable
{
public:
    // Every size 0, no name.
    BaseDrawable() = default;
    // The insets and the minimum size of `drawable`, and its name when it is a BaseDrawable.
    explicit BaseDrawable(const Drawable& drawable);
    BaseDrawable(const BaseDrawable& drawable);
    BaseDrawable& operator=(const BaseDrawable&) = default;
    ~BaseDrawable() override = default;

    // Draws nothing.
    void draw(Batch& batch, float x, float y, float width, float height) override;

    float getLeftWidth() const override { return leftWidth; }
    void setLeftWidth(float leftWidth_) override { leftWidth = leftWidth_; }
    float getRightWidth() const override { return rightWidth; }
    void setRightWidth(float rightWidth_) override { rightWidth = rightWidth_; }
    float getTopHeight() const override { return topHeight; }
    void setTopHeight(float topHeight_) override { topHeight = topHeight_; }
    float getBottomHeight() const override { return bottomHeight; }
    void setBottomHeight(float bottomHeight_) override { bottomHeight = bottomHeight_; }
    float getMinWidth() const override { return minWidth; }
    void setMinWidth(float minWidth_) override { minWidth = minWidth_; }
    float getMinHeight() const override { return minHeight; }
    void setMinHeight(float minHeight_) override { minHeight = minHeight_; }

    // The four insets; note the argument order top, left, bottom, right.
    virtual void setPadding(float top, float left, float bottom, float right);
    virtual void setMinSize(float minWidth_, float minHeight_);

    // The name, or none.
    virtual const std::optional<std::u16string>& getName() const { return name; }
    virtual void setName(std::optional<std::u16string> name_) { name = std::move(name_); }

    // The name; without one, the class's name without its namespace ("TiledDrawable").
    virtual std::u16string toString() const;

private:
    std::optional<std::u16string> name;
    float leftWidth = 0.0f;
    float rightWidth = 0.0f;
    float topHeight = 0.0f;
    float bottomHeight = 0.0f;
    float minWidth = 0.0f;
    float minHeight = 0.0f;
};

} // namespace zid
