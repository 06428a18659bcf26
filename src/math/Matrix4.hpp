#pragma once

// A 4x4 float matrix in column-major order: the entry of row r and column c lies at val[c * 4 + r];
// the translation of an affine transform lies in M03, M13, M23. The camera, the batches and the
// scene graph rebuild matrices every frame, so every operation works in place on `val` and
// allocates nothing (toString excepted). Operations return the matrix so that calls chain.
//
// The class-wide operations take plain 16-float arrays; the caller keeps them that long (and, for
// prj, long enough for every point). Main thread only: setToLookAt writes the shared axes
// l_vex, l_vey and l_vez.

#include "math/Vector3.hpp"

#include <cstdint>
#include <cstring>
#include <string>

namespace zid
{

class Affine2;

class Matrix4
{
public:
    static constexpr int32_t M00 = 0;
    static constexpr int32_t M01 = 4;
    static constexpr int32_t M02 = 8;
    static constexpr int32_t M03 = 12;
    static constexpr int32_t M10 = 1;
    static constexpr int32_t M11 = 5;
    static constexpr int32_t M12 = 9;
    static constexpr int32_t M13 = 13;
    static constexpr int32_t M20 = 2;
    static constexpr int32_t M21 = 6;
    static constexpr int32_t M22 = 10;
    static constexpr int32_t M23 = 14;
    static constexpr int32_t M30 = 3;
    static constexpr int32_t M31 = 7;
    static constexpr int32_t M32 = 11;
    static constexpr int32_t M33 = 15;

    // Scratch axes of the last setToLookAt (x, y, z), shared by every matrix.
    static inline Vector3 l_vex{};
    static inline Vector3 l_vey{};
    static inline Vector3 l_vez{};

    float val[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    // The identity.
    constexpr Matrix4() noexcept = default;

    // The identity.
    Matrix4& idt() noexcept;
    Matrix4& set(const Matrix4& other) noexcept { return set(other.val); }
    // Copies 16 floats in column-major order.
    Matrix4& set(const float* values) noexcept;
    // The 2-D affine transform embedded: x and y map as by the affine, z is left unchanged.
    Matrix4& set(const Affine2& affine) noexcept;

    // this = this x other.
    Matrix4& mul(const Matrix4& other) noexcept
    {
        mul(val, other.val);
        return *this;
    }
    // a = a x b for two 16-entry column-major arrays; b may be a itself. Inline: the batches and
    // the camera multiply every frame.
    static void mul(float* a, const float* b) noexcept;
    // The determinant of the matrix in values.
    static float det(const float* values) noexcept;
    // Inverts values in place and returns true; returns false and leaves values untouched when the
    // determinant is exactly 0. A NaN or infinite determinant is not 0: the entries become NaN or 0.
    static bool inv(float* values) noexcept;

    // Orthographic projection of the box to the cube -1..1 (near maps to z = -1). Equal bounds
    // divide by zero and give infinite or NaN entries.
    Matrix4& setToOrtho(float left, float right, float bottom, float top, float near, float far) noexcept;
    // setToOrtho(x, x + width, y, y + height, 0, 1).
    Matrix4& setToOrtho2D(float x, float y, float width, float height) noexcept
    {
        return setToOrtho(x, x + width, y, y + height, 0.0f, 1.0f);
    }
    // View rotation looking along direction with the given up; no translation. The axes stay in
    // l_vex, l_vey, l_vez.
    Matrix4& setToLookAt(const Vector3& direction, const Vector3& up) noexcept;
    // this = this x translation(x, y, z).
    Matrix4& translate(float x, float y, float z) noexcept;

    // Projects `count` points stored as x, y, z at vectors[offset + i * stride] in place through
    // the matrix, dividing by each point's w term. A count of 0 or less does nothing.
    static void prj(const float* matrix, float* vectors, int32_t offset, int32_t count,
                    int32_t stride) noexcept;

    // Four lines "[m(r,0)|m(r,1)|m(r,2)|m(r,3)]", each ending with a line feed.
    std::u16string toString() const;
};

inline void Matrix4::mul(float* a, const float* b) noexcept
{
    // The left operand is read into locals first, and each column of b is read before the same
    // column of a is written, so b may alias a. Entry (row, c) sums left(row, k) * right(k, c)
    // for k = 0..3 in increasing order; the work runs over whole columns so that the compiler can
    // keep a column of four in one vector register.
    float l[16];
    std::memcpy(l, a, sizeof l);
    for (int32_t c = 0; c < 4; ++c)
    {
        const float r0 = b[c * 4 + 0];
        const float r1 = b[c * 4 + 1];
        const float r2 = b[c * 4 + 2];
        const float r3 = b[c * 4 + 3];
        float column[4];
        for (int32_t row = 0; row < 4; ++row)
        {
            column[row] = l[row] * r0 + l[4 + row] * r1 + l[8 + row] * r2 + l[12 + row] * r3;
        }
        std::memcpy(a + c * 4, column, sizeof column);
    }
}

} // namespace zid
