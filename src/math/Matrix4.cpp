/*
 * Builds, inverts and applies column-major 4x4 matrices in place. The determinant and the inverse
 * share one path: minorsOf takes the 2x2 minors, detOf combines them, and inv uses the same minors
 * again for its cofactors. The projection and view builders start from idt and overwrite only what
 * differs, so nothing previously held in val survives.
 */
#include "math/Matrix4.hpp"

#include "math/Affine2.hpp"
#include "utils/StringBuilder.hpp"

#include <cstddef>
#include <cstring>

namespace zid
{

namespace
{

constexpr float IDENTITY[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

} // namespace

Matrix4& Matrix4::idt() noexcept
{
    std::memcpy(val, IDENTITY, sizeof val);
    return *this;
}

Matrix4& Matrix4::set(const float* values) noexcept
{
    std::memcpy(val, values, sizeof val);
    return *this;
}

Matrix4& Matrix4::set(const Affine2& affine) noexcept
{
    // The affine's third column is its translation; it goes to column 3 here because column 2
    // belongs to z.
    val[M00] = affine.m00;
    val[M10] = affine.m10;
    val[M20] = 0.0f;
    val[M30] = 0.0f;
    val[M01] = affine.m01;
    val[M11] = affine.m11;
    val[M21] = 0.0f;
    val[M31] = 0.0f;
    val[M02] = 0.0f;
    val[M12] = 0.0f;
    val[M22] = 1.0f;
    val[M32] = 0.0f;
    val[M03] = affine.m02;
    val[M13] = affine.m12;
    val[M23] = 0.0f;
    val[M33] = 1.0f;
    return *this;
}

namespace
{

// The 2x2 minors of the top two and the bottom two rows, from which the determinant and every
// cofactor are built (each product of the full expansion appears once).
struct Minors
{
    // Numbers 0 to 5 stand for the column pairs 01, 02, 03, 12, 13 and 23; s takes rows 0 and 1, c
    // takes rows 2 and 3.
    float s0, s1, s2, s3, s4, s5;
    float c0, c1, c2, c3, c4, c5;
};

Minors minorsOf(const float* v) noexcept
{
    const float a00 = v[Matrix4::M00], a01 = v[Matrix4::M01], a02 = v[Matrix4::M02], a03 = v[Matrix4::M03];
    const float a10 = v[Matrix4::M10], a11 = v[Matrix4::M11], a12 = v[Matrix4::M12], a13 = v[Matrix4::M13];
    const float a20 = v[Matrix4::M20], a21 = v[Matrix4::M21], a22 = v[Matrix4::M22], a23 = v[Matrix4::M23];
    const float a30 = v[Matrix4::M30], a31 = v[Matrix4::M31], a32 = v[Matrix4::M32], a33 = v[Matrix4::M33];
    Minors m{};
    m.s0 = a00 * a11 - a10 * a01;
    m.s1 = a00 * a12 - a10 * a02;
    m.s2 = a00 * a13 - a10 * a03;
    m.s3 = a01 * a12 - a11 * a02;
    m.s4 = a01 * a13 - a11 * a03;
    m.s5 = a02 * a13 - a12 * a03;
    m.c5 = a22 * a33 - a32 * a23;
    m.c4 = a21 * a33 - a31 * a23;
    m.c3 = a21 * a32 - a31 * a22;
    m.c2 = a20 * a33 - a30 * a23;
    m.c1 = a20 * a32 - a30 * a22;
    m.c0 = a20 * a31 - a30 * a21;
    return m;
}

float detOf(const Minors& m) noexcept
{
    // Laplace expansion over the top two rows: each s meets the c of the two other columns, so
    // their numbers add up to 5. For diag(2, 3, 4, 5), s0 * c5 = 6 * 20 = 120 and the other
    // products are 0.
    return m.s0 * m.c5 - m.s1 * m.c4 + m.s2 * m.c3 + m.s3 * m.c2 - m.s4 * m.c1 + m.s5 * m.c0;
}

} // namespace

float Matrix4::det(const float* values) noexcept
{
    return detOf(minorsOf(values));
}

bool Matrix4::inv(float* v) noexcept
{
    const Minors m = minorsOf(v);
    const float d = detOf(m);
    if (d == 0.0f)
    {
        return false;
    }
    // Copied before the first write, since later cofactors need the old values: M11 reads a00
    // after M00 is overwritten.
    const float a00 = v[M00], a01 = v[M01], a02 = v[M02], a03 = v[M03];
    const float a10 = v[M10], a11 = v[M11], a12 = v[M12], a13 = v[M13];
    const float a20 = v[M20], a21 = v[M21], a22 = v[M22], a23 = v[M23];
    const float a30 = v[M30], a31 = v[M31], a32 = v[M32], a33 = v[M33];
    const float invDet = 1.0f / d;
    // Adjugate over determinant: columns 0 and 1 use the c minors, columns 2 and 3 the s minors.
    // For diag(2, 3, 4, 5), M00 = 3 * 20 / 120 = 0.5.
    v[M00] = (a11 * m.c5 - a12 * m.c4 + a13 * m.c3) * invDet;
    v[M01] = (-a01 * m.c5 + a02 * m.c4 - a03 * m.c3) * invDet;
    v[M02] = (a31 * m.s5 - a32 * m.s4 + a33 * m.s3) * invDet;
    v[M03] = (-a21 * m.s5 + a22 * m.s4 - a23 * m.s3) * invDet;
    v[M10] = (-a10 * m.c5 + a12 * m.c2 - a13 * m.c1) * invDet;
    v[M11] = (a00 * m.c5 - a02 * m.c2 + a03 * m.c1) * invDet;
    v[M12] = (-a30 * m.s5 + a32 * m.s2 - a33 * m.s1) * invDet;
    v[M13] = (a20 * m.s5 - a22 * m.s2 + a23 * m.s1) * invDet;
    v[M20] = (a10 * m.c4 - a11 * m.c2 + a13 * m.c0) * invDet;
    v[M21] = (-a00 * m.c4 + a01 * m.c2 - a03 * m.c0) * invDet;
    v[M22] = (a30 * m.s4 - a31 * m.s2 + a33 * m.s0) * invDet;
    v[M23] = (-a20 * m.s4 + a21 * m.s2 - a23 * m.s0) * invDet;
    v[M30] = (-a10 * m.c3 + a11 * m.c1 - a12 * m.c0) * invDet;
    v[M31] = (a00 * m.c3 - a01 * m.c1 + a02 * m.c0) * invDet;
    v[M32] = (-a30 * m.s3 + a31 * m.s1 - a32 * m.s0) * invDet;
    v[M33] = (a20 * m.s3 - a21 * m.s1 + a22 * m.s0) * invDet;
    return true;
}

Matrix4& Matrix4::setToOrtho(float left, float right, float bottom, float top, float near, float far) noexcept
{
    // With left = 0 and right = 800 the scale is 0.0025 and tx is -1, so x = 0 lands on -1 and 800
    // on 1. The z scale is negative because the view looks down negative z: z = -near lands on -1,
    // z = -far on 1.
    const float xOrth = 2.0f / (right - left);
    const float yOrth = 2.0f / (top - bottom);
    const float zOrth = -2.0f / (far - near);
    const float tx = -(right + left) / (right - left);
    const float ty = -(top + bottom) / (top - bottom);
    const float tz = -(far + near) / (far - near);
    idt();
    val[M00] = xOrth;
    val[M11] = yOrth;
    val[M22] = zOrth;
    val[M03] = tx;
    val[M13] = ty;
    val[M23] = tz;
    return *this;
}

Matrix4& Matrix4::setToLookAt(const Vector3& direction, const Vector3& up) noexcept
{
    // Worked in locals and stored into the shared axes once.
    Vector3 z = direction;
    z.nor();
    Vector3 x = direction;
    // up need not be perpendicular to direction, as y is rebuilt from x and z.
    x.crs(up).nor();
    Vector3 y = x;
    y.crs(z).nor();
    // Stored after the last read of direction and up, which may themselves refer to these shared
    // axes.
    l_vex = x;
    l_vey = y;
    l_vez = z;
    idt();
    // The axes form the rows, with z negated so that direction maps to negative z.
    val[M00] = x.x;
    val[M01] = x.y;
    val[M02] = x.z;
    val[M10] = y.x;
    val[M11] = y.y;
    val[M12] = y.z;
    val[M20] = -z.x;
    val[M21] = -z.y;
    val[M22] = -z.z;
    return *this;
}

Matrix4& Matrix4::translate(float x, float y, float z) noexcept
{
    for (int32_t r = 0; r < 4; ++r)
    {
        // Only column 3 changes and the sum reads columns 0 to 2, so no copy is needed. With M00 =
        // 2 and M03 = 5, translate(3, 0, 0) gives 5 + 2 * 3 = 11.
        val[12 + r] += val[r] * x + val[4 + r] * y + val[8 + r] * z;
    }
    return *this;
}

void Matrix4::prj(const float* m, float* vectors, int32_t offset, int32_t count, int32_t stride) noexcept
{
    // The entries are read once: the points are written through a float pointer that the compiler
    // would otherwise have to assume might overlap the matrix.
    const float m00 = m[M00], m01 = m[M01], m02 = m[M02], m03 = m[M03];
    const float m10 = m[M10], m11 = m[M11], m12 = m[M12], m13 = m[M13];
    const float m20 = m[M20], m21 = m[M21], m22 = m[M22], m23 = m[M23];
    const float m30 = m[M30], m31 = m[M31], m32 = m[M32], m33 = m[M33];
    for (int32_t i = 0; i < count; ++i)
    {
        // Widened before the multiply, so that i * stride cannot overflow an int.
        float* p = vectors + offset + static_cast<ptrdiff_t>(i) * stride;
        const float x = p[0];
        const float y = p[1];
        const float z = p[2];
        const float w = 1.0f / (m30 * x + m31 * y + m32 * z + m33);
        p[0] = (m00 * x + m01 * y + m02 * z + m03) * w;
        p[1] = (m10 * x + m11 * y + m12 * z + m13) * w;
        p[2] = (m20 * x + m21 * y + m22 * z + m23) * w;
    }
}

std::u16string Matrix4::toString() const
{
    StringBuilder out(128);
    for (int32_t r = 0; r < 4; ++r)
    {
        out.append(u'[');
        for (int32_t c = 0; c < 4; ++c)
        {
            if (c > 0)
            {
                out.append(u'|');
            }
            out.append(val[c * 4 + r]);
        }
        out.append(u']').append(u'\n');
    }
    return out.toString();
}

} // namespace zid
