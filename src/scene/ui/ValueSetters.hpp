#pragma once

// The null checks and assignments that the cell, the container and the table share in their
// size, space and pad setters. Every argument is checked before anything is assigned, so a
// refused call changes nothing. Main thread only, like the setters.

#include "scene/ui/Value.hpp"
#include "utils/Errors.hpp"

#include <string>

namespace zid::detail
{

// ArgumentError "<name> cannot be null." for a null value; else the value.
inline const ValuePtr& requireValue(const ValuePtr& value, const char* name)
{
    if (value == nullptr)
    {
        throw ArgumentError(std::string(name) + " cannot be null.");
    }
    return value;
}

// A width and height pair from one value, named "size" when null.
inline void setPair(ValuePtr& width, ValuePtr& height, const ValuePtr& size)
{
    requireValue(size, "size");
    width = size;
    height = size;
}

// A width and height pair from a value each, named "width" and "height" when null.
inline void setPair(ValuePtr& width, ValuePtr& height, const ValuePtr& widthValue,
                    const ValuePtr& heightValue)
{
    requireValue(widthValue, "width");
    requireValue(heightValue, "height");
    width = widthValue;
    height = heightValue;
}

// The four sides of a pad or space from one value, named `name` when null.
inline void setSides(ValuePtr& top, ValuePtr& left, ValuePtr& bottom, ValuePtr& right, const ValuePtr& all,
                     const char* name)
{
    requireValue(all, name);
    top = all;
    left = all;
    bottom = all;
    right = all;
}

// The four sides from a value each, named "top", "left", "bottom" and "right" when null.
inline void setSides(ValuePtr& top, ValuePtr& left, ValuePtr& bottom, ValuePtr& right,
                     const ValuePtr& topValue, const ValuePtr& leftValue, const ValuePtr& bottomValue,
                     const ValuePtr& rightValue)
{
    requireValue(topValue, "top");
    requireValue(leftValue, "left");
    requireValue(bottomValue, "bottom");
    requireValue(rightValue, "right");
    top = topValue;
    left = leftValue;
    bottom = bottomValue;
    right = rightValue;
}

} // namespace zid::detail
