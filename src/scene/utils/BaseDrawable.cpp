#include "scene/utils/BaseDrawable.hpp"

#include "utils/ReflectionPool.hpp"
#include "utils/Text.hpp"

#include <typeinfo>

namespace zid
{

BaseDrawable::BaseDrawable(const Drawable& drawable)
    : leftWidth(drawable.getLeftWidth()), rightWidth(drawable.getRightWidth()),
      topHeight(drawable.getTopHeight()), bottomHeight(drawable.getBottomHeight()),
      minWidth(drawable.getMinWidth()), minHeight(drawable.getMinHeight())
{
    if (const auto* base = dynamic_cast<const BaseDrawable*>(&drawable))
    {
        name = base->getName();
    }
}

// Written out so that the copy goes through the virtual getters, as the copy from any drawable
// does; a subclass that reports other sizes is copied as it reports them.
BaseDrawable::BaseDrawable(const BaseDrawable& drawable)
    : BaseDrawable(static_cast<const Drawable&>(drawable))
{
}

void BaseDrawable::draw(Batch&, float, float, float, float)
{
}

void BaseDrawable::setPadding(float top, float left, float bottom, float right)
{
    setTopHeight(top);
    setLeftWidth(left);
    setBottomHeight(bottom);
    setRightWidth(right);
}

void BaseDrawable::setMinSize(float minWidth_, float minHeight_)
{
    setMinWidth(minWidth_);
    setMinHeight(minHeight_);
}

std::u16string BaseDrawable::toString() const
{
    if (name.has_value())
    {
        return *name;
    }
    const std::string full = typeFullName(typeid(*this));
    const size_t colons = full.rfind("::");
    return fromUtf8(colons == std::string::npos ? full : full.substr(colons + 2));
}

} // namespace zid
