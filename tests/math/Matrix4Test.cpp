/*
 * Checks 4x4 float matrices through their raw entries and through the points they map. Most tests
 * start from a default matrix, which has to be the identity, change a few entries directly or
 * through scaling and translation, run an operation and compare. Comparisons are exact except
 * where an inverse is multiplied back. The static mul, inv and prj overwrite the array they are
 * given, so a test that needs its input again copies it first.
 */
#include "math/Matrix4.hpp"

#include "math/Affine2.hpp"
#include "math/Vector3.hpp"
#include "support/VectorMatchers.hpp"

#include <array>
#include <cmath>
#include <cstring>
#include <limits>

#include <gtest/gtest.h>

namespace
{

using zid::Affine2;
using zid::Matrix4;
using zid::Vector3;

// Symmetric, so it reads the same by rows and by columns; a mix-up of the two layouts cannot show
// against it.
constexpr std::array<float, 16> IDENTITY{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Compares with ==, so -0 passes for 0 and a NaN entry fails. The expected list runs column by
// column.
void expectEntries(const Matrix4& m, const std::array<float, 16>& expected)
{
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_EQ(m.val[i], expected[static_cast<size_t>(i)]) << "entry " << i;
    }
}

// Takes a bare pointer, so plain float[16] arrays can be checked too. A tolerance of 0 demands
// equality.
void expectNear(const float* actual, const std::array<float, 16>& expected, float tolerance)
{
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_NEAR(actual[i], expected[static_cast<size_t>(i)], tolerance) << "entry " << i;
    }
}

// Relies on the default matrix being the identity: the entries not set here, M33 = 1 among them,
// keep their identity values.
Matrix4 scaling(float sx, float sy, float sz)
{
    Matrix4 m;
    m.val[Matrix4::M00] = sx;
    m.val[Matrix4::M11] = sy;
    m.val[Matrix4::M22] = sz;
    return m;
}

Matrix4 translation(float x, float y, float z)
{
    Matrix4 m;
    m.val[Matrix4::M03] = x;
    m.val[Matrix4::M13] = y;
    m.val[Matrix4::M23] = z;
    return m;
}

TEST(Matrix4, indicesAreColumnMajor)
{
    // An index is column * 4 + row: M12 is row 1, column 2, so 2 * 4 + 1 = 9.
    EXPECT_EQ(Matrix4::M00, 0);
    EXPECT_EQ(Matrix4::M10, 1);
    EXPECT_EQ(Matrix4::M30, 3);
    EXPECT_EQ(Matrix4::M01, 4);
    EXPECT_EQ(Matrix4::M12, 9);
    EXPECT_EQ(Matrix4::M03, 12);
    EXPECT_EQ(Matrix4::M23, 14);
    EXPECT_EQ(Matrix4::M33, 15);
}

TEST(Matrix4, startsAsIdentityAndIdtRestoresIt)
{
    Matrix4 m;
    expectEntries(m, IDENTITY);
    // Filling all sixteen entries first shows that idt writes the zeros as well as the diagonal.
    for (float& v : m.val)
    {
        v = 7;
    }
    EXPECT_EQ(&m.idt(), &m);
    expectEntries(m, IDENTITY);
}

TEST(Matrix4, setCopiesMatricesAndArrays)
{
    std::array<float, 16> values{};
    for (size_t i = 0; i < 16; ++i)
    {
        // Each slot gets a value of its own with a fraction, so a swapped, skipped or
        // integer-truncated entry would show.
        values[i] = static_cast<float>(i) + 0.5f;
    }
    Matrix4 a;
    a.set(values.data());
    expectEntries(a, values);
    Matrix4 b;
    b.set(a);
    expectEntries(b, values);
}

TEST(Matrix4, setFromAffineKeepsZAndMapsXY)
{
    Matrix4 m;
    m.val[Matrix4::M32] = 9; // must be cleared
    m.set(Affine2());
    expectEntries(m, IDENTITY);

    Affine2 affine;
    affine.m00 = 2;
    affine.m01 = 3;
    affine.m02 = 4;
    affine.m10 = 5;
    affine.m11 = 6;
    affine.m12 = 7;
    m.set(affine);
    // By columns: (2 5) and (3 6) are the linear part, (4 7) the offset, and the third column
    // leaves z as it is.
    expectEntries(m, {2, 5, 0, 0, 3, 6, 0, 0, 0, 0, 1, 0, 4, 7, 0, 1});
    EXPECT_EQ(Vector3(1, 1, 9).mul(m), Vector3(2 + 3 + 4, 5 + 6 + 7, 9));
}

TEST(Matrix4, mulMultipliesOnTheRight)
{
    // translation x scale scales first, then translates.
    Matrix4 ts = translation(5, 0, 0);
    // ts becomes ts x scale: x = 1 is doubled to 2, then moved to 7. The other order below gives
    // (1 + 5) * 2 = 12.
    ts.mul(scaling(2, 2, 2));
    EXPECT_EQ(Vector3(1, 0, 0).mul(ts), Vector3(7, 0, 0));

    Matrix4 st = scaling(2, 2, 2);
    st.mul(translation(5, 0, 0));
    EXPECT_EQ(Vector3(1, 0, 0).mul(st), Vector3(12, 0, 0));
}

TEST(Matrix4, mulOfGeneralMatricesUsesRowTimesColumn)
{
    // Rows of a: (1 2 3 4) (5 6 7 8) (9 10 11 12) (13 14 15 16); b = transpose(a).
    float a[16];
    float b[16];
    for (int r = 0; r < 4; ++r)
    {
        for (int c = 0; c < 4; ++c)
        {
            // The same value goes to mirrored places: row 1, column 2 holds 7, at a[9] and b[6].
            a[c * 4 + r] = static_cast<float>(r * 4 + c + 1);
            b[r * 4 + c] = static_cast<float>(r * 4 + c + 1);
        }
    }
    Matrix4::mul(a, b);
    // a x transpose(a): entry (r, c) = row r . row c.
    EXPECT_EQ(a[Matrix4::M00], 1 + 4 + 9 + 16);
    EXPECT_EQ(a[Matrix4::M01], 1 * 5 + 2 * 6 + 3 * 7 + 4 * 8);
    EXPECT_EQ(a[Matrix4::M10], 5 * 1 + 6 * 2 + 7 * 3 + 8 * 4);
    EXPECT_EQ(a[Matrix4::M32], 13 * 9 + 14 * 10 + 15 * 11 + 16 * 12);
    EXPECT_EQ(a[Matrix4::M33], 13 * 13 + 14 * 14 + 15 * 15 + 16 * 16);
}

TEST(Matrix4, mulWithItselfSquares)
{
    Matrix4 m = translation(1, 2, 3);
    m.val[Matrix4::M00] = 2;
    // Both arguments are the same array, so the product must not read entries it has already
    // overwritten.
    Matrix4::mul(m.val, m.val);
    // x: 2 * (2x + 1) + 1; y: y + 4; z: z + 6.
    EXPECT_EQ(Vector3(1, 1, 1).mul(m), Vector3(7, 5, 7));
}

TEST(Matrix4, determinant)
{
    EXPECT_EQ(Matrix4::det(IDENTITY.data()), 1.0f);
    EXPECT_EQ(Matrix4::det(scaling(2, 3, 4).val), 24.0f);
    // Swapping two rows flips the sign.
    const float swapped[16] = {0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    EXPECT_EQ(Matrix4::det(swapped), -1.0f);
    // Rows (1 2 3 4) (5 6 7 8) ... are linearly dependent.
    float dependent[16];
    for (int i = 0; i < 16; ++i)
    {
        // Walks the values by rows but stores by columns: i = 6 is row 1, column 2, so 7 lands at
        // index 9.
        dependent[(i % 4) * 4 + i / 4] = static_cast<float>(i + 1);
    }
    EXPECT_EQ(Matrix4::det(dependent), 0.0f);
    const float general[16] = {2, 0, 1, 3, 1, 1, 0, 2, 0, 4, 1, 1, 3, 0, 2, 1};
    EXPECT_EQ(Matrix4::det(general), -20.0f);
}

TEST(Matrix4, invOfIdentityAndOfAGeneralMatrix)
{
    float id[16];
    std::memcpy(id, IDENTITY.data(), sizeof id);
    EXPECT_TRUE(Matrix4::inv(id));
    expectNear(id, IDENTITY, 0.0f);

    const float general[16] = {2, 0, 1, 3, 1, 1, 0, 2, 0, 4, 1, 1, 3, 0, 2, 1};
    float inverse[16];
    std::memcpy(inverse, general, sizeof inverse);
    // The in-place result is only usable when inv returns true, hence ASSERT before the products.
    ASSERT_TRUE(Matrix4::inv(inverse));
    float product[16];
    std::memcpy(product, general, sizeof product);
    // The inverse is tried on both sides. mul leaves its result in product, which is therefore
    // refilled in between.
    Matrix4::mul(product, inverse);
    expectNear(product, IDENTITY, 1e-5f);
    std::memcpy(product, inverse, sizeof product);
    Matrix4::mul(product, general);
    expectNear(product, IDENTITY, 1e-5f);
}

TEST(Matrix4, invOfTranslationNegatesIt)
{
    Matrix4 m = translation(3, -4, 5);
    ASSERT_TRUE(Matrix4::inv(m.val));
    expectEntries(m, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -3, 4, -5, 1});
}

TEST(Matrix4, invOfSingularMatrixChangesNothing)
{
    Matrix4 m = translation(3, 4, 5);
    m.val[Matrix4::M01] = 2;
    m.val[Matrix4::M11] = 0; // with M13 cleared, the second row is all zero
    m.val[Matrix4::M13] = 0;
    std::array<float, 16> before{};
    // The snapshot is taken after the last edit, so it holds exactly what inv receives.
    std::memcpy(before.data(), m.val, sizeof m.val);
    EXPECT_FALSE(Matrix4::inv(m.val));
    expectEntries(m, before);
}

TEST(Matrix4, invWithNaNDeterminantDoesNotFail)
{
    Matrix4 m;
    m.val[Matrix4::M00] = std::numeric_limits<float>::quiet_NaN();
    // NaN compares unequal to zero, so the determinant does not count as singular; inv reports
    // success and the NaN spreads to other entries.
    EXPECT_TRUE(Matrix4::inv(m.val));
    EXPECT_TRUE(std::isnan(m.val[Matrix4::M11]));
}

TEST(Matrix4, setToOrtho2DMapsTheAreaToTheUnitCube)
{
    Matrix4 m;
    m.val[Matrix4::M30] = 3; // overwritten
    m.setToOrtho2D(0, 0, 640, 480);
    // The depth entries -2 and -1 send z = 0 to -1 and z = -1 to 1.
    expectEntries(m, {2.0f / 640, 0, 0, 0, 0, 2.0f / 480, 0, 0, 0, 0, -2, 0, -1, -1, -1, 1});
}

TEST(Matrix4, setToOrthoMapsNearToMinusOne)
{
    Matrix4 m;
    m.setToOrtho(-10, 30, 5, 25, 1, 11);
    // The near and far distances 1 and 11 lie at z = -1 and z = -11, since the view looks down the
    // negative z axis.
    EXPECT_EQ(Vector3(-10, 5, -1).prj(m), Vector3(-1, -1, -1));
    EXPECT_EQ(Vector3(30, 25, -11).prj(m), Vector3(1, 1, 1));
    EXPECT_EQ(Vector3(10, 15, -6).prj(m), Vector3(0, 0, 0));
}

TEST(Matrix4, setToOrthoWithEmptyBoxGivesNonFiniteEntries)
{
    Matrix4 m;
    // Left equals right, so the x scale divides by a width of zero.
    m.setToOrtho(1, 1, 0, 2, 0, 1);
    EXPECT_TRUE(std::isinf(m.val[Matrix4::M00]));
    EXPECT_TRUE(std::isnan(m.val[Matrix4::M03]) || std::isinf(m.val[Matrix4::M03]));
}

TEST(Matrix4, lookAtAlongMinusZIsIdentity)
{
    Matrix4 m;
    m.val[Matrix4::M03] = 8; // the translation is cleared
    m.setToLookAt(Vector3(0, 0, -1), Vector3(0, 1, 0));
    expectEntries(m, IDENTITY);
    // The axes stay readable in shared static vectors after the call. l_vez holds the direction
    // itself, while the matrix row for z holds its negative.
    EXPECT_TRUE(sameValues(Matrix4::l_vez, Vector3(0, 0, -1)));
    EXPECT_TRUE(sameValues(Matrix4::l_vex, Vector3(1, 0, 0)));
    EXPECT_TRUE(sameValues(Matrix4::l_vey, Vector3(0, 1, 0)));
}

TEST(Matrix4, lookAtPutsTheDirectionInFront)
{
    Matrix4 m;
    // Unnormalised direction: z is normalised, x uses the raw direction before normalising.
    m.setToLookAt(Vector3(3, 0, 0), Vector3(0, 2, 0));
    // z becomes (1,0,0); x is (3,0,0) x (0,2,0) = (0,0,6), scaled to (0,0,1); y is (0,1,0). The
    // rows are x, y and -z.
    expectEntries(m, {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1});
    EXPECT_EQ(Vector3(5, 0, 0).mul(m), Vector3(0, 0, -5));
    EXPECT_EQ(Vector3(0, 1, 0).mul(m), Vector3(0, 1, 0));
}

TEST(Matrix4, translateComposesOnTheRight)
{
    Matrix4 m;
    m.translate(5, 0, 0);
    EXPECT_EQ(m.val[Matrix4::M03], 5.0f);

    Matrix4 scaled = scaling(2, 1, 1);
    EXPECT_EQ(&scaled.translate(5, 0, 0), &scaled);
    EXPECT_EQ(scaled.val[Matrix4::M03], 10.0f);
    EXPECT_EQ(scaled.val[Matrix4::M13], 0.0f);

    Matrix4 projective;
    projective.val[Matrix4::M30] = 1;
    // The bottom row takes part as well: M33 becomes 1 * 3 + 1 = 4.
    projective.translate(3, 0, 0);
    EXPECT_EQ(projective.val[Matrix4::M33], 4.0f);
}

TEST(Matrix4, prjWalksOffsetAndStride)
{
    Matrix4 m = translation(10, 20, 30);
    m.val[Matrix4::M33] = 2;
    // Two points at offset 1 with stride 4; the gaps must stay untouched.
    float buffer[9] = {-7, 2, 4, 6, -7, 0, 0, 0, -7};
    // Points start at indices 1 and 5. Here w is 2, so (2,4,6) becomes (12,24,36) / 2 = (6,12,18).
    Matrix4::prj(m.val, buffer, 1, 2, 4);
    const float expected[9] = {-7, 6, 12, 18, -7, 5, 10, 15, -7};
    for (int i = 0; i < 9; ++i)
    {
        EXPECT_EQ(buffer[i], expected[i]) << "index " << i;
    }

    float untouched[3] = {1, 2, 3};
    // A count of zero or below leaves the array alone.
    Matrix4::prj(m.val, untouched, 0, 0, 3);
    Matrix4::prj(m.val, untouched, 0, -1, 3);
    EXPECT_EQ(untouched[0], 1.0f);
    EXPECT_EQ(untouched[2], 3.0f);

    Matrix4 flat;
    flat.val[Matrix4::M33] = 0;
    float point[3] = {1, 1, 1};
    Matrix4::prj(flat.val, point, 0, 1, 3);
    EXPECT_TRUE(std::isinf(point[0]));
}

TEST(Matrix4, printsOneLinePerRow)
{
    EXPECT_EQ(Matrix4().toString(),
              u"[1.0|0.0|0.0|0.0]\n[0.0|1.0|0.0|0.0]\n[0.0|0.0|1.0|0.0]\n[0.0|0.0|0.0|1.0]\n");
    Matrix4 m = translation(5, -0.25f, 1e7f);
    EXPECT_EQ(m.toString(),
              u"[1.0|0.0|0.0|5.0]\n[0.0|1.0|0.0|-0.25]\n[0.0|0.0|1.0|1.0E7]\n[0.0|0.0|0.0|1.0]\n");
}

} // namespace
