/*
 * Applies a Matrix4 to a 3-D vector, with or without a perspective division, and gives the vector
 * equality, a hash and text. Equality and hash read the same floatToIntBits patterns, so equal
 * vectors hash alike.
 */
#include "math/Vector3.hpp"

#include "math/Matrix4.hpp"
#include "utils/NumberUtils.hpp"
#include "utils/StringBuilder.hpp"

namespace zid
{

Vector3& Vector3::mul(const Matrix4& m) noexcept
{
    const float* v = m.val;
    // All three sums are worked out from the old x, y and z before set stores them; the M30 to M33
    // terms are not read.
    return set(x * v[Matrix4::M00] + y * v[Matrix4::M01] + z * v[Matrix4::M02] + v[Matrix4::M03],
               x * v[Matrix4::M10] + y * v[Matrix4::M11] + z * v[Matrix4::M12] + v[Matrix4::M13],
               x * v[Matrix4::M20] + y * v[Matrix4::M21] + z * v[Matrix4::M22] + v[Matrix4::M23]);
}

Vector3& Vector3::prj(const Matrix4& m) noexcept
{
    const float* v = m.val;
    // With M30 to M33 as (0, 0, 1, 0) and z = 4, w is 0.25, so a row sum of 8 becomes 2.
    const float w =
        1.0f / (x * v[Matrix4::M30] + y * v[Matrix4::M31] + z * v[Matrix4::M32] + v[Matrix4::M33]);
    return set((x * v[Matrix4::M00] + y * v[Matrix4::M01] + z * v[Matrix4::M02] + v[Matrix4::M03]) * w,
               (x * v[Matrix4::M10] + y * v[Matrix4::M11] + z * v[Matrix4::M12] + v[Matrix4::M13]) * w,
               (x * v[Matrix4::M20] + y * v[Matrix4::M21] + z * v[Matrix4::M22] + v[Matrix4::M23]) * w);
}

bool Vector3::equals(const Vector3& other) const noexcept
{
    return NumberUtils::floatToIntBits(x) == NumberUtils::floatToIntBits(other.x) &&
           NumberUtils::floatToIntBits(y) == NumberUtils::floatToIntBits(other.y) &&
           NumberUtils::floatToIntBits(z) == NumberUtils::floatToIntBits(other.z);
}

int32_t Vector3::hashCode() const noexcept
{
    int32_t h = wrapAdd(31, NumberUtils::floatToIntBits(x));
    // Each step multiplies what came before by 31: (0, 0, 0) goes 31, 961, 29791.
    h = wrapAdd(wrapMul(31, h), NumberUtils::floatToIntBits(y));
    return wrapAdd(wrapMul(31, h), NumberUtils::floatToIntBits(z));
}

std::u16string Vector3::toString() const
{
    StringBuilder out(32);
    out.append(u'(').append(x).append(u',').append(y).append(u',').append(z).append(u')');
    return out.toString();
}

} // namespace zid
