#pragma once

// Rules that fit a source size into a target size. Every apply() writes its answer into one vector
// shared by the whole family (`temp`) and returns it, so read the result before the next apply of
// any rule. The rules are stateless constants; main thread only (because of `temp`).

#include "math/Vector2.hpp"

namespace zid
{

class Scaling
{
public:
    virtual ~Scaling() = default;

    // The size the source takes in the target under this rule.
    virtual Vector2& apply(float sourceWidth, float sourceHeight, float targetWidth,
                           float targetHeight) const = 0;

    // Keeps the aspect ratio and fits inside the target.
    static const Scaling& fit;
    // As fit, but never larger than the source.
    static const Scaling& contain;
    // Keeps the aspect ratio and covers the target, overflowing it in one direction.
    static const Scaling& fill;
    // Keeps the aspect ratio and fills the target's width.
    static const Scaling& fillX;
    // Keeps the aspect ratio and fills the target's height.
    static const Scaling& fillY;
    // The target size.
    static const Scaling& stretch;
    // The target's width, the source's height.
    static const Scaling& stretchX;
    // The source's width, the target's height.
    static const Scaling& stretchY;
    // The source size.
    static const Scaling& none;

    // The vector every apply() answers in.
    static Vector2 temp;

protected:
    constexpr Scaling() noexcept = default;
};

} // namespace zid
