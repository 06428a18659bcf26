/*
 * Builds and composes 2-D affine transforms in place, returning the object itself so that calls
 * can be chained.
 */
#include "math/Affine2.hpp"

#include "math/MathUtils.hpp"
#include "utils/StringBuilder.hpp"

namespace zid
{

Affine2& Affine2::setToTrnRotScl(float x, float y, float degrees, float scaleX, float scaleY) noexcept
{
    m02 = x;
    m12 = y;
    if (degrees == 0.0f)
    {
        m00 = scaleX;
        m01 = 0.0f;
        m10 = 0.0f;
        m11 = scaleY;
    }
    else
    {
        const float s = MathUtils::sinDeg(degrees);
        const float c = MathUtils::cosDeg(degrees);
        // Scale acts before rotation, so scaleX multiplies the first column and scaleY the second.
        // With 90 degrees and scale (2, 3), m01 is about -3 and m10 about 2, so (1, 0) lands at
        // about (x, y + 2).
        m00 = c * scaleX;
        m01 = -s * scaleY;
        m10 = s * scaleX;
        m11 = c * scaleY;
    }
    return *this;
}

Affine2& Affine2::preMul(const Affine2& o) noexcept
{
    // The results wait in locals because each one needs old values from both rows; this also keeps
    // a.preMul(a) correct.
    const float t00 = o.m00 * m00 + o.m01 * m10;
    const float t01 = o.m00 * m01 + o.m01 * m11;
    const float t02 = o.m00 * m02 + o.m01 * m12 + o.m02;
    const float t10 = o.m10 * m00 + o.m11 * m10;
    const float t11 = o.m10 * m01 + o.m11 * m11;
    const float t12 = o.m10 * m02 + o.m11 * m12 + o.m12;
    m00 = t00;
    m01 = t01;
    m02 = t02;
    m10 = t10;
    m11 = t11;
    m12 = t12;
    return *this;
}

std::u16string Affine2::toString() const
{
    StringBuilder out(96);
    out.append(u'[').append(m00).append(u'|').append(m01).append(u'|').append(m02).append(u"]\n");
    out.append(u'[').append(m10).append(u'|').append(m11).append(u'|').append(m12).append(u"]\n");
    out.append(u"[0.0|0.0|1.0]");
    return out.toString();
}

} // namespace zid
