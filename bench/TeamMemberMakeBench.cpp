// Making the fifteen member views of a match (each builds its body renderer over the members'
// shared shader program) beside making one shape renderer (which compiles a program of its own),
// in a hidden window's real GL context (run under Xvfb). Each made object is disposed again in
// the same iteration.

#include "Graphics.hpp"
#include "Zid.hpp"
#include "backends/desktop/DesktopGL30.hpp"
#include "game/Skyloftball.hpp"
#include "game/TeamMember.hpp"
#include "graphics/glutils/ShapeRenderer.hpp"
#include "utils/NativeOps.hpp"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <GLFW/glfw3.h>
#include <benchmark/benchmark.h>

namespace
{

using namespace zid;
using skyloftball::Skyloftball;

class BenchGraphics : public Graphics
{
public:
    int32_t getHeight() const override { return 480; }
    int32_t getWidth() const override { return 640; }
    int32_t getBackBufferWidth() const override { return 640; }
    int32_t getBackBufferHeight() const override { return 480; }
    float getDeltaTime() const override { return 1.0f / 60.0f; }
};

struct Context
{
    Context()
    {
        NativeOps::bindStatic();
        if (glfwInit() != GLFW_TRUE)
        {
            std::fprintf(stderr, "needs a display (run under Xvfb)\n");
            std::exit(1);
        }
        glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
        window = glfwCreateWindow(640, 480, "members", nullptr, nullptr);
        if (window == nullptr)
        {
            std::fprintf(stderr, "no window\n");
            std::exit(1);
        }
        glfwMakeContextCurrent(window);
        gl = std::make_unique<DesktopGL30>();
        Zid::gl = gl.get();
        Zid::gl20 = gl.get();
        Zid::gl30 = gl.get();
        Zid::graphics = &graphics;
        for (int i = 0; i < 15; ++i)
        {
            Skyloftball::matchModel.addMember(static_cast<float>(40 * i), 240);
        }
    }

    GLFWwindow* window = nullptr;
    std::unique_ptr<DesktopGL30> gl;
    BenchGraphics graphics;
};

Context& context()
{
    static Context c;
    return c;
}

void BM_MakeFifteenMembers(benchmark::State& state)
{
    context();
    // The shared program is compiled once, by the first member the game makes.
    Skyloftball::TeamMember first(0);
    std::array<std::unique_ptr<Skyloftball::TeamMember>, 15> members;
    for (auto _ : state)
    {
        for (size_t i = 0; i < members.size(); ++i)
        {
            members[i] = std::make_unique<Skyloftball::TeamMember>(static_cast<int32_t>(i));
        }
        for (auto& m : members)
        {
            m->dispose();
            m.reset();
        }
    }
    first.dispose();
}
BENCHMARK(BM_MakeFifteenMembers)->Unit(benchmark::kMicrosecond);

void BM_MakeOneShapeRenderer(benchmark::State& state)
{
    context();
    for (auto _ : state)
    {
        ShapeRenderer shapes;
        shapes.dispose();
    }
}
BENCHMARK(BM_MakeOneShapeRenderer)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
