#pragma once

// A 2-D affine transform: a 3x3 matrix whose last row is fixed at 0, 0, 1 and not stored. A point
// (x, y) maps to (m00 x + m01 y + m02, m10 x + m11 y + m12). The scene graph composes each
// transformed group with its parent in this type every frame, so the operations work in place and
// allocate nothing (toString excepted). Main thread only.

#include <string>

namespace zid
{

class Affine2
{
public:
    float m00 = 1.0f;
    float m01 = 0.0f;
    float m02 = 0.0f;
    float m10 = 0.0f;
    float m11 = 1.0f;
    float m12 = 0.0f;

    // The identity.
    constexpr Affine2() noexcept = default;

    // translation(x, y) x rotation(degrees, counter-clockwise with y up) x scale. The sine and
    // cosine come from the engine's lookup table; an angle of exactly 0 skips it.
    Affine2& setToTrnRotScl(float x, float y, float degrees, float scaleX, float scaleY) noexcept;
    // this = this x translation(x, y).
    Affine2& translate(float x, float y) noexcept
    {
        m02 += m00 * x + m01 * y;
        m12 += m10 * x + m11 * y;
        return *this;
    }
    // this = other x this.
    Affine2& preMul(const Affine2& other) noexcept;

    // "[m00|m01|m02]\n[m10|m11|m12]\n[0.0|0.0|1.0]" (no line feed at the end).
    std::u16string toString() const;
};

} // namespace zid
