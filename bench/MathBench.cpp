// The engine's matrices and camera update against glm doing the same work, in one run.
//
// Pairs: Matrix4::mul against mat4 * mat4; Matrix4::inv against glm::inverse; Affine2::preMul
// against the mat3 product (glm has no 2x3 affine type, so it multiplies the full 3x3);
// OrthographicCamera::update against glm::ortho, glm::lookAt, the product, glm::inverse and the
// same frustum corners and planes written with glm vectors. Also the table sine in degrees over
// 4,096 angles against the index it was first computed with (through double, with the NaN and
// range tests of the saturating conversion) and against std::sin.

#include "graphics/OrthographicCamera.hpp"
#include "math/Affine2.hpp"
#include "math/MathUtils.hpp"
#include "math/Matrix4.hpp"
#include "utils/Numbers.hpp"

#include <array>
#include <cmath>
#include <cstring>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <numbers>
#include <vector>

#include <benchmark/benchmark.h>

namespace
{

// Times each zid operation and its glm counterpart on inputs prepared outside the timed loop. The
// matrix benches hide their inputs from the optimiser on every pass, work on a fresh local result
// and then mark it as used, so the work is neither folded into a constant nor dropped. The sine
// benches instead run through one shared list of angles and report items, which makes their rates
// comparable per angle. Nothing here checks that two sides give the same numbers; only time is
// measured.
constexpr float A_VALUES[16] = {2, 0, 1, 3, 1, 1, 0, 2, 0, 4, 1, 1, 3, 0, 2, 1};
// Both arrays are in column-major order. Here the last four values, 5, 6, 7, 1, are the
// translation column, while A has no such affine shape.
constexpr float B_VALUES[16] = {1, 2, 0, 0, 0, 1, 3, 0, 4, 0, 1, 0, 5, 6, 7, 1};

// The pointer must lead to 16 floats. For B_VALUES the result has m[3] = (5, 6, 7, 1).
glm::mat4 toGlm(const float* v)
{
    glm::mat4 m;
    std::memcpy(&m[0][0], v, 16 * sizeof(float)); // glm is column-major too
    return m;
}

void BM_Matrix4Mul(benchmark::State& state)
{
    zid::Matrix4 a;
    zid::Matrix4 b;
    a.set(A_VALUES);
    b.set(B_VALUES);
    for (auto _ : state)
    {
        // Makes the compiler treat the values as read and possibly changed, so it cannot compute
        // the product once and reuse it for each pass.
        benchmark::DoNotOptimize(a.val);
        benchmark::DoNotOptimize(b.val);
        // mul writes its result over its first argument. The copy keeps a the same for the next
        // pass, and its cost is part of the time.
        zid::Matrix4 r = a;
        zid::Matrix4::mul(r.val, b.val);
        benchmark::DoNotOptimize(r.val);
    }
}
BENCHMARK(BM_Matrix4Mul);

void BM_GlmMul(benchmark::State& state)
{
    glm::mat4 a = toGlm(A_VALUES);
    glm::mat4 b = toGlm(B_VALUES);
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(b);
        glm::mat4 r = a * b;
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_GlmMul);

// The same in place, as Matrix4::mul works.
void BM_GlmMulInPlace(benchmark::State& state)
{
    glm::mat4 a = toGlm(A_VALUES);
    glm::mat4 b = toGlm(B_VALUES);
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(b);
        glm::mat4 r = a;
        r *= b;
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_GlmMulInPlace);

void BM_Matrix4Inv(benchmark::State& state)
{
    zid::Matrix4 a;
    // The determinant of these values is -20, so an inverse exists and the timing covers a real
    // inversion.
    a.set(A_VALUES);
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(a.val);
        zid::Matrix4 r = a;
        // The return value is marked as used along with the matrix, so neither part of the work
        // can be removed.
        benchmark::DoNotOptimize(zid::Matrix4::inv(r.val));
        benchmark::DoNotOptimize(r.val);
    }
}
BENCHMARK(BM_Matrix4Inv);

void BM_GlmInverse(benchmark::State& state)
{
    glm::mat4 a = toGlm(A_VALUES);
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(a);
        glm::mat4 r = glm::inverse(a);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_GlmInverse);

void BM_Affine2PreMul(benchmark::State& state)
{
    zid::Affine2 parent;
    parent.setToTrnRotScl(100, 50, 30, 2, 2);
    zid::Affine2 local;
    local.setToTrnRotScl(10, 20, 45, 1.5f, 0.5f);
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(parent);
        benchmark::DoNotOptimize(local);
        zid::Affine2 r = local;
        r.preMul(parent);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_Affine2PreMul);

void BM_GlmMat3Mul(benchmark::State& state)
{
    // In column-major order the third column holds the translation: 100, 50 here and 10, 20 below,
    // as in the Affine2 pair. The product does the same arithmetic whatever the other entries are.
    glm::mat3 parent(2, 0.5f, 0, -0.5f, 2, 0, 100, 50, 1);
    glm::mat3 local(1.5f, 0.3f, 0, -0.2f, 0.5f, 0, 10, 20, 1);
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(parent);
        benchmark::DoNotOptimize(local);
        glm::mat3 r = parent * local;
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_GlmMat3Mul);

void BM_OrthographicCameraUpdate(benchmark::State& state)
{
    zid::OrthographicCamera camera;
    camera.viewportWidth = 640;
    camera.viewportHeight = 480;
    camera.position.set(320, 240, 0);
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(camera.position);
        camera.update();
        benchmark::DoNotOptimize(camera.frustum);
        benchmark::DoNotOptimize(camera.combined);
    }
}
BENCHMARK(BM_OrthographicCameraUpdate);

struct GlmPlane
{
    glm::vec3 normal;
    float d;
};

void BM_GlmCameraUpdate(benchmark::State& state)
{
    // At the centre of a 640 by 480 view: the projection spans -320 to 320 and -240 to 240, so the
    // visible area is x 0 to 640 and y 0 to 480.
    glm::vec3 position(320, 240, 0);
    const glm::vec3 direction(0, 0, -1);
    const glm::vec3 up(0, 1, 0);
    float zoom = 1;
    float width = 640;
    float height = 480;
    // The first four corners are the near face and the last four the far face, both in the same
    // order around, so corner i + 4 lies behind corner i. The face table depends on this order.
    const std::array<glm::vec4, 8> clip{
        glm::vec4(-1, -1, -1, 1), glm::vec4(1, -1, -1, 1), glm::vec4(1, 1, -1, 1), glm::vec4(-1, 1, -1, 1),
        glm::vec4(-1, -1, 1, 1),  glm::vec4(1, -1, 1, 1),  glm::vec4(1, 1, 1, 1),  glm::vec4(-1, 1, 1, 1)};
    std::array<glm::vec3, 8> corners{};
    std::array<GlmPlane, 6> planes{};
    // Three corners for each plane: near, far, left, right, top, bottom. Their order sets the sign
    // of the cross product so that the normals point into the view; swapping two of them turns a
    // plane round.
    const int faces[6][3] = {{1, 0, 2}, {4, 5, 7}, {0, 4, 3}, {5, 1, 6}, {2, 3, 6}, {4, 0, 1}};
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(position);
        benchmark::DoNotOptimize(zoom);
        const glm::mat4 projection = glm::ortho(-(zoom * width) / 2, zoom * (width / 2),
                                                -(zoom * (height / 2)), (zoom * height) / 2, 0.0f, 100.0f);
        const glm::mat4 view = glm::lookAt(position, position + direction, up);
        const glm::mat4 combined = projection * view;
        const glm::mat4 inverse = glm::inverse(combined);
        for (size_t i = 0; i < 8; ++i)
        {
            const glm::vec4 p = inverse * clip[i];
            corners[i] = glm::vec3(p) / p.w;
        }
        for (size_t i = 0; i < 6; ++i)
        {
            const glm::vec3& p1 = corners[static_cast<size_t>(faces[i][0])];
            const glm::vec3& p2 = corners[static_cast<size_t>(faces[i][1])];
            const glm::vec3& p3 = corners[static_cast<size_t>(faces[i][2])];
            planes[i].normal = glm::normalize(glm::cross(p1 - p2, p2 - p3));
            // Makes dot(normal, p) + d zero on the plane. The far face lies at z = -100 with
            // normal (0, 0, 1), so d is 100 and a point at z = -50 gives +50, the inner side.
            planes[i].d = -glm::dot(p1, planes[i].normal);
        }
        benchmark::DoNotOptimize(planes);
        benchmark::DoNotOptimize(combined);
    }
}
BENCHMARK(BM_GlmCameraUpdate);

} // namespace

// Angles of a few turns either way, as a sprite's rotation runs.
const std::vector<float>& angles()
{
    static const std::vector<float> all = []
    {
        std::vector<float> a;
        uint32_t seed = 99u;
        for (int i = 0; i < 4096; ++i)
        {
            // The unsigned product wraps, which is well defined, and the fixed start gives the
            // same angles in every run.
            seed = seed * 1664525u + 1013904223u;
            // The top 24 bits fit a float exactly and scale to 0 up to just under 1, then to -1080
            // up to just under 1080 degrees, three turns each way. A middle value of 8388608 gives
            // 0.5 and so 0 degrees.
            a.push_back(static_cast<float>(seed >> 8) / 16777216.0f * 2160.0f - 1080.0f);
        }
        return a;
    }();
    return all;
}

void BM_SinDegTable(benchmark::State& state)
{
    const std::vector<float>& a = angles();
    std::vector<float> out(a.size());
    for (auto _ : state)
    {
        for (size_t i = 0; i < a.size(); ++i)
        {
            const float degrees = a[i];
            out[i] = zid::MathUtils::sinDeg(degrees);
        }
        benchmark::DoNotOptimize(out.data());
        // Forces the writes to out to count as seen, so the loop filling it is kept.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(a.size()));
}
BENCHMARK(BM_SinDegTable);

void BM_SinDegTableThroughDouble(benchmark::State& state)
{
    const std::vector<float>& a = angles();
    std::vector<float> out(a.size());
    for (auto _ : state)
    {
        for (size_t i = 0; i < a.size(); ++i)
        {
            const int32_t entry = zid::toInt(static_cast<double>(a[i] * zid::MathUtils::degToIndex));
            // The mask folds any index, negative ones too, into 0 to SIN_MASK: an entry of -1
            // lands on the last slot.
            out[i] = zid::MathUtils::Sin::table[static_cast<size_t>(entry & zid::MathUtils::SIN_MASK)];
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(a.size()));
}
BENCHMARK(BM_SinDegTableThroughDouble);

void BM_StdSinDegrees(benchmark::State& state)
{
    const std::vector<float>& a = angles();
    std::vector<float> out(a.size());
    for (auto _ : state)
    {
        for (size_t i = 0; i < a.size(); ++i)
        {
            const float degrees = a[i];
            // The factor is a compile-time constant, so each angle costs one float multiplication
            // besides the sine.
            out[i] = std::sin(degrees * (std::numbers::pi_v<float> / 180.0f));
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(a.size()));
}
BENCHMARK(BM_StdSinDegrees);

BENCHMARK_MAIN();
