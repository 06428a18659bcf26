#include "scene/ui/LineGroup.hpp"

#include "graphics/glutils/ShapeRenderer.hpp"
#include "scene/Stage.hpp"
#include "scene/Touchable.hpp"
#include "scene/ui/HorizontalGroup.hpp"
#include "scene/ui/VerticalGroup.hpp"
#include "utils/Align.hpp"

#include <algorithm>

namespace zid
{

namespace
{

int32_t withSide(int32_t align, int32_t side, int32_t opposite)
{
    return (align | side) & ~opposite;
}

} // namespace

template <typename Self> LineGroup<Self>::LineGroup(int32_t align) : align_(align)
{
    setTouchable(Touchable::childrenOnly);
}

template <typename Self> Self& LineGroup<Self>::self()
{
    return static_cast<Self&>(*this);
}

template <typename Self> void LineGroup<Self>::drawDebugBounds(ShapeRenderer& shapes)
{
    WidgetGroup::drawDebugBounds(shapes);
    if (!getDebug())
    {
        return;
    }
    shapes.set(ShapeRenderer::ShapeType::Line);
    if (Stage* s = getStage())
    {
        shapes.setColor(s->getDebugColor());
    }
    shapes.rect(getX() + padLeft_, getY() + padBottom_, getOriginX(), getOriginY(),
                getWidth() - padLeft_ - padRight_, getHeight() - padBottom_ - padTop_, getScaleX(),
                getScaleY(), getRotation());
}

template <typename Self> void LineGroup<Self>::setRound(bool round_)
{
    round = round_;
}

template <typename Self> Self& LineGroup<Self>::reverse()
{
    return reverse(true);
}

template <typename Self> Self& LineGroup<Self>::reverse(bool reverse)
{
    reverse_ = reverse;
    return self();
}

template <typename Self> bool LineGroup<Self>::getReverse() const
{
    return reverse_;
}

template <typename Self> Self& LineGroup<Self>::space(float space)
{
    space_ = space;
    return self();
}

template <typename Self> float LineGroup<Self>::getSpace() const
{
    return space_;
}

template <typename Self> Self& LineGroup<Self>::wrapSpace(float wrapSpace)
{
    wrapSpace_ = wrapSpace;
    return self();
}

template <typename Self> float LineGroup<Self>::getWrapSpace() const
{
    return wrapSpace_;
}

template <typename Self> Self& LineGroup<Self>::pad(float pad_)
{
    return pad(pad_, pad_, pad_, pad_);
}

template <typename Self> Self& LineGroup<Self>::pad(float top_, float left_, float bottom_, float right_)
{
    padTop_ = top_;
    padLeft_ = left_;
    padBottom_ = bottom_;
    padRight_ = right_;
    return self();
}

template <typename Self> Self& LineGroup<Self>::padTop(float padTop)
{
    padTop_ = padTop;
    return self();
}

template <typename Self> Self& LineGroup<Self>::padLeft(float padLeft)
{
    padLeft_ = padLeft;
    return self();
}

template <typename Self> Self& LineGroup<Self>::padBottom(float padBottom)
{
    padBottom_ = padBottom;
    return self();
}

template <typename Self> Self& LineGroup<Self>::padRight(float padRight)
{
    padRight_ = padRight;
    return self();
}

template <typename Self> float LineGroup<Self>::getPadTop() const
{
    return padTop_;
}

template <typename Self> float LineGroup<Self>::getPadLeft() const
{
    return padLeft_;
}

template <typename Self> float LineGroup<Self>::getPadBottom() const
{
    return padBottom_;
}

template <typename Self> float LineGroup<Self>::getPadRight() const
{
    return padRight_;
}

template <typename Self> Self& LineGroup<Self>::align(int32_t align)
{
    align_ = align;
    return self();
}

template <typename Self> int32_t LineGroup<Self>::getAlign() const
{
    return align_;
}

template <typename Self> Self& LineGroup<Self>::center()
{
    return align(Align::center);
}

template <typename Self> Self& LineGroup<Self>::top()
{
    return align(withSide(align_, Align::top, Align::bottom));
}

template <typename Self> Self& LineGroup<Self>::left()
{
    return align(withSide(align_, Align::left, Align::right));
}

template <typename Self> Self& LineGroup<Self>::bottom()
{
    return align(withSide(align_, Align::bottom, Align::top));
}

template <typename Self> Self& LineGroup<Self>::right()
{
    return align(withSide(align_, Align::right, Align::left));
}

template <typename Self> Self& LineGroup<Self>::fill()
{
    return fill(1.0f);
}

template <typename Self> Self& LineGroup<Self>::fill(float fill)
{
    fill_ = fill;
    return self();
}

template <typename Self> float LineGroup<Self>::getFill() const
{
    return fill_;
}

template <typename Self> Self& LineGroup<Self>::expand()
{
    return expand(true);
}

template <typename Self> Self& LineGroup<Self>::expand(bool expand)
{
    expand_ = expand;
    return self();
}

template <typename Self> bool LineGroup<Self>::getExpand() const
{
    return expand_;
}

template <typename Self> Self& LineGroup<Self>::grow()
{
    expand_ = true;
    fill_ = 1.0f;
    return self();
}

template <typename Self> Self& LineGroup<Self>::wrap()
{
    return wrap(true);
}

template <typename Self> Self& LineGroup<Self>::wrap(bool wrap)
{
    wrap_ = wrap;
    return self();
}

template <typename Self> bool LineGroup<Self>::getWrap() const
{
    return wrap_;
}

template <typename Self> Self& LineGroup<Self>::setLineAlign(int32_t lineAlign)
{
    lineAlign_ = lineAlign;
    return self();
}

template <typename Self> Self& LineGroup<Self>::setLineSide(int32_t side, int32_t opposite)
{
    return setLineAlign(withSide(lineAlign_, side, opposite));
}

template <typename Self> float LineGroup<Self>::measuredWidth(Actor* child, Layout* node)
{
    return node != nullptr ? node->getPrefWidth() : child->getWidth();
}

template <typename Self> float LineGroup<Self>::measuredHeight(Actor* child, Layout* node)
{
    return node != nullptr ? node->getPrefHeight() : child->getHeight();
}

template <typename Self> float LineGroup<Self>::clampWidth(float w, Layout* node)
{
    w = std::max(w, node->getMinWidth());
    const float maxWidth = node->getMaxWidth();
    return maxWidth > 0.0f && w > maxWidth ? maxWidth : w;
}

template <typename Self> float LineGroup<Self>::clampHeight(float h, Layout* node)
{
    h = std::max(h, node->getMinHeight());
    const float maxHeight = node->getMaxHeight();
    return maxHeight > 0.0f && h > maxHeight ? maxHeight : h;
}

template class LineGroup<HorizontalGroup>;
template class LineGroup<VerticalGroup>;

} // namespace zid
