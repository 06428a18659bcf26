// Frames per second drawing 10,000 and 50,000 moving, tinted, rotated 32x32 sprites of one texture
// in a 640x480 window (run under Xvfb; vsync off), through the engine's sprite batch, through a
// raw OpenGL 2.0 baseline (the same vertices streamed through one buffer object, 8191 quads per
// draw) and through SFML's sf::VertexArray. Each scene runs as is (the software rasteriser
// dominates) and with a 1x1 scissor box (no pixel is written: the cost is ours and the driver's
// vertex work). Every scene computes its corners with the engine's table sine and cosine, so the
// scenes differ only in how the quads reach the GPU. The engine scene also reports the heap
// allocations of a steady frame.

#define GLFW_INCLUDE_NONE
#define GL_GLEXT_PROTOTYPES

#include "CountingAllocator.hpp"
#include "Graphics.hpp"
#include "Zid.hpp"
#include "backends/desktop/DesktopGL30.hpp"
#include "graphics/Color.hpp"
#include "graphics/Pixmap.hpp"
#include "graphics/Texture.hpp"
#include "graphics/g2d/SpriteBatch.hpp"
#include "graphics/g2d/TextureRegion.hpp"
#include "math/MathUtils.hpp"
#include "math/Matrix4.hpp"
#include "utils/NativeOps.hpp"

#include <GL/gl.h>
#include <GL/glext.h>
#include <SFML/Graphics.hpp>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include <GLFW/glfw3.h>
#include <benchmark/benchmark.h>

namespace
{

using namespace zid;

constexpr int32_t WIDTH = 640;
constexpr int32_t HEIGHT = 480;
constexpr int32_t SIDE = 32;
constexpr int32_t QUADS_PER_DRAW = 8191;

class WindowGraphics final : public Graphics
{
public:
    int32_t getHeight() const override { return HEIGHT; }
    int32_t getWidth() const override { return WIDTH; }
    int32_t getBackBufferWidth() const override { return WIDTH; }
    int32_t getBackBufferHeight() const override { return HEIGHT; }
};

// Moving sprites, the same start for every scene.
struct Sprites
{
    struct One
    {
        float x, y, vx, vy, rotation, spin;
        uint8_t r, g, b, a;
        float packed;
    };
    std::vector<One> all;

    explicit Sprites(int32_t count)
    {
        uint32_t seed = 12345u;
        const auto next = [&seed]
        {
            seed = seed * 1664525u + 1013904223u;
            return static_cast<float>(seed >> 8) / 16777216.0f;
        };
        for (int32_t i = 0; i < count; ++i)
        {
            One s{};
            s.x = next() * (WIDTH - SIDE);
            s.y = next() * (HEIGHT - SIDE);
            s.vx = next() * 4.0f - 2.0f;
            s.vy = next() * 4.0f - 2.0f;
            s.rotation = next() * 360.0f;
            s.spin = next() * 6.0f - 3.0f;
            s.r = static_cast<uint8_t>(128 + next() * 127);
            s.g = static_cast<uint8_t>(128 + next() * 127);
            s.b = static_cast<uint8_t>(128 + next() * 127);
            s.a = 255;
            s.packed = Color(s.r / 255.0f, s.g / 255.0f, s.b / 255.0f, 1.0f).toFloatBits();
            all.push_back(s);
        }
    }

    void step()
    {
        for (One& s : all)
        {
            s.x += s.vx;
            s.y += s.vy;
            if (s.x < 0.0f || s.x > WIDTH - SIDE)
            {
                s.vx = -s.vx;
            }
            if (s.y < 0.0f || s.y > HEIGHT - SIDE)
            {
                s.vy = -s.vy;
            }
            s.rotation += s.spin;
        }
    }
};

// Corners of a 32x32 quad rotated about its centre with the table sine and cosine, in the
// batch's vertex order (bottom-left, top-left, top-right, bottom-right).
struct Corners
{
    float x[4], y[4];
};

inline Corners cornersOf(const Sprites::One& s)
{
    const float half = SIDE / 2.0f;
    const float c = MathUtils::cosDeg(s.rotation);
    const float sn = MathUtils::sinDeg(s.rotation);
    const float ox = s.x + half;
    const float oy = s.y + half;
    Corners k{};
    k.x[0] = c * -half - sn * -half;
    k.y[0] = sn * -half + c * -half;
    k.x[1] = c * -half - sn * half;
    k.y[1] = sn * -half + c * half;
    k.x[2] = c * half - sn * half;
    k.y[2] = sn * half + c * half;
    k.x[3] = k.x[0] + (k.x[2] - k.x[1]);
    k.y[3] = k.y[2] - (k.y[1] - k.y[0]);
    for (int i = 0; i < 4; ++i)
    {
        k.x[i] += ox;
        k.y[i] += oy;
    }
    return k;
}

// The shared GLFW window and the engine objects living in its context.
struct GlfwScene
{
    GLFWwindow* window = nullptr;
    std::unique_ptr<DesktopGL30> gl;
    WindowGraphics graphics;
    std::unique_ptr<Texture> texture;
    std::unique_ptr<TextureRegion> region;

    GlfwScene()
    {
        NativeOps::bindStatic();
        if (glfwInit() != GLFW_TRUE)
        {
            std::fprintf(stderr, "needs a display (run under Xvfb)\n");
            std::exit(1);
        }
        glfwWindowHint(GLFW_RESIZABLE, GLFW_FALSE);
        window = glfwCreateWindow(WIDTH, HEIGHT, "sprite fps", nullptr, nullptr);
        if (window == nullptr)
        {
            std::fprintf(stderr, "no window\n");
            std::exit(1);
        }
        glfwMakeContextCurrent(window);
        glfwSwapInterval(0);
        gl = std::make_unique<DesktopGL30>();
        Zid::gl = gl.get();
        Zid::gl20 = gl.get();
        Zid::gl30 = gl.get();
        Zid::graphics = &graphics;
        Pixmap pixmap(SIDE, SIDE, Pixmap::Format::RGBA8888);
        pixmap.setBlending(Pixmap::Blending::None);
        pixmap.setColor(1.0f, 1.0f, 1.0f, 1.0f);
        pixmap.fill();
        pixmap.setColor(0.2f, 0.2f, 0.2f, 1.0f);
        pixmap.fillRectangle(4, 4, 8, 24);
        pixmap.setColor(1.0f, 1.0f, 1.0f, 0.0f);
        pixmap.fillRectangle(0, 0, 2, 2);
        texture = std::make_unique<Texture>(pixmap);
        pixmap.dispose();
        region = std::make_unique<TextureRegion>(texture.get());
    }

    void makeCurrent() { glfwMakeContextCurrent(window); }
};

GlfwScene& glfwScene()
{
    static GlfwScene scene;
    return scene;
}

void setScissor(bool on)
{
    if (on)
    {
        glEnable(GL_SCISSOR_TEST);
        glScissor(0, 0, 1, 1);
    }
    else
    {
        glDisable(GL_SCISSOR_TEST);
    }
}

void BM_EngineSpriteBatch(benchmark::State& state)
{
    GlfwScene& scene = glfwScene();
    scene.makeCurrent();
    Sprites sprites(static_cast<int32_t>(state.range(0)));
    SpriteBatch batch(static_cast<int32_t>(state.range(2)));
    setScissor(state.range(1) != 0);
    const TextureRegion& region = *scene.region;
    int64_t frames = 0;
    int64_t allocations = 0;
    for (auto _ : state)
    {
        const int64_t before = bench::allocationCount();
        glClear(GL_COLOR_BUFFER_BIT);
        sprites.step();
        batch.begin();
        for (const Sprites::One& s : sprites.all)
        {
            batch.setPackedColor(s.packed);
            batch.draw(region, s.x, s.y, SIDE / 2.0f, SIDE / 2.0f, SIDE, SIDE, 1.0f, 1.0f, s.rotation);
        }
        batch.end();
        glfwSwapBuffers(scene.window);
        if (frames > 0)
        {
            allocations += bench::allocationCount() - before;
        }
        ++frames;
    }
    setScissor(false);
    batch.dispose();
    state.counters["fps"] = benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["allocs_per_frame"] =
        frames > 1 ? static_cast<double>(allocations) / static_cast<double>(frames - 1) : 0.0;
}

const char* const RAW_VERTEX = "attribute vec4 a_position;\n"
                               "attribute vec4 a_color;\n"
                               "attribute vec2 a_texCoord0;\n"
                               "uniform mat4 u_projTrans;\n"
                               "varying vec4 v_color;\n"
                               "varying vec2 v_texCoords;\n"
                               "void main()\n"
                               "{\n"
                               "   v_color = a_color;\n"
                               "   v_color.a = v_color.a * (255.0/254.0);\n"
                               "   v_texCoords = a_texCoord0;\n"
                               "   gl_Position =  u_projTrans * a_position;\n"
                               "}\n";
const char* const RAW_FRAGMENT = "varying vec4 v_color;\n"
                                 "varying vec2 v_texCoords;\n"
                                 "uniform sampler2D u_texture;\n"
                                 "void main()\n"
                                 "{\n"
                                 "  gl_FragColor = v_color * texture2D(u_texture, v_texCoords);\n"
                                 "}";

GLuint compile(GLenum type, const char* source)
{
    const GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok == 0)
    {
        std::fprintf(stderr, "raw shader does not compile\n");
        std::exit(1);
    }
    return shader;
}

// The raw baseline: one shader, one stream buffer of 8191 quads and one static index buffer,
// written against GL 2.0 directly.
void BM_RawGL20(benchmark::State& state)
{
    GlfwScene& scene = glfwScene();
    scene.makeCurrent();
    Sprites sprites(static_cast<int32_t>(state.range(0)));

    const GLuint vs = compile(GL_VERTEX_SHADER, RAW_VERTEX);
    const GLuint fs = compile(GL_FRAGMENT_SHADER, RAW_FRAGMENT);
    const GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glBindAttribLocation(program, 0, "a_position");
    glBindAttribLocation(program, 1, "a_color");
    glBindAttribLocation(program, 2, "a_texCoord0");
    glLinkProgram(program);
    Matrix4 projection;
    projection.setToOrtho2D(0, 0, WIDTH, HEIGHT);

    std::vector<GLushort> indices(static_cast<size_t>(QUADS_PER_DRAW) * 6);
    for (size_t i = 0, j = 0; i < indices.size(); i += 6, j += 4)
    {
        const GLushort b = static_cast<GLushort>(j);
        indices[i] = b;
        indices[i + 1] = static_cast<GLushort>(b + 1);
        indices[i + 2] = static_cast<GLushort>(b + 2);
        indices[i + 3] = static_cast<GLushort>(b + 2);
        indices[i + 4] = static_cast<GLushort>(b + 3);
        indices[i + 5] = b;
    }
    GLuint buffers[2] = {0, 0};
    glGenBuffers(2, buffers);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(GLushort)),
                 indices.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(QUADS_PER_DRAW) * 80, nullptr, GL_STREAM_DRAW);

    std::vector<float> vertices(sprites.all.size() * 20);
    const float u = scene.region->getU(), v = scene.region->getV2(), u2 = scene.region->getU2(),
                v2 = scene.region->getV();
    setScissor(state.range(1) != 0);
    for (auto _ : state)
    {
        glClear(GL_COLOR_BUFFER_BIT);
        sprites.step();
        float* w = vertices.data();
        for (const Sprites::One& s : sprites.all)
        {
            const Corners k = cornersOf(s);
            const float c = s.packed;
            w[0] = k.x[0], w[1] = k.y[0], w[2] = c, w[3] = u, w[4] = v;
            w[5] = k.x[1], w[6] = k.y[1], w[7] = c, w[8] = u, w[9] = v2;
            w[10] = k.x[2], w[11] = k.y[2], w[12] = c, w[13] = u2, w[14] = v2;
            w[15] = k.x[3], w[16] = k.y[3], w[17] = c, w[18] = u2, w[19] = v;
            w += 20;
        }
        glUseProgram(program);
        glUniformMatrix4fv(glGetUniformLocation(program, "u_projTrans"), 1, GL_FALSE, projection.val);
        glUniform1i(glGetUniformLocation(program, "u_texture"), 0);
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(scene.texture->getTextureObjectHandle()));
        glEnable(GL_BLEND);
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
        glEnableVertexAttribArray(0);
        glEnableVertexAttribArray(1);
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 20, reinterpret_cast<const void*>(0));
        glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, 20, reinterpret_cast<const void*>(8));
        glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, 20, reinterpret_cast<const void*>(12));
        const auto total = static_cast<int32_t>(sprites.all.size());
        for (int32_t first = 0; first < total; first += QUADS_PER_DRAW)
        {
            const int32_t n = std::min(QUADS_PER_DRAW, total - first);
            glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(n) * 80, vertices.data() + first * 20,
                         GL_STREAM_DRAW);
            glDrawElements(GL_TRIANGLES, n * 6, GL_UNSIGNED_SHORT, nullptr);
        }
        glDisableVertexAttribArray(0);
        glDisableVertexAttribArray(1);
        glDisableVertexAttribArray(2);
        glDisable(GL_BLEND);
        glfwSwapBuffers(scene.window);
    }
    setScissor(false);
    glDeleteBuffers(2, buffers);
    glDeleteProgram(program);
    glDeleteShader(vs);
    glDeleteShader(fs);
    state.counters["fps"] = benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);
}

// SFML's own window and texture, made once.
struct SfmlScene
{
    sf::RenderWindow window{sf::VideoMode(WIDTH, HEIGHT), "sprite fps (SFML)"};
    sf::Texture texture;

    SfmlScene()
    {
        window.setVerticalSyncEnabled(false);
        sf::Image image;
        image.create(SIDE, SIDE, sf::Color::White);
        for (unsigned y = 4; y < 28; ++y)
        {
            for (unsigned x = 4; x < 12; ++x)
            {
                image.setPixel(x, y, sf::Color(51, 51, 51));
            }
        }
        texture.loadFromImage(image);
    }
};

void BM_SfmlVertexArray(benchmark::State& state)
{
    static SfmlScene scene;
    // SFML remembers which of its contexts it made current and would skip the switch back after
    // a GLFW scene made its own current: release and take it again.
    glfwMakeContextCurrent(nullptr);
    scene.window.setActive(false);
    scene.window.setActive(true);
    Sprites sprites(static_cast<int32_t>(state.range(0)));
    sf::VertexArray quads(sf::Quads, sprites.all.size() * 4);
    // SFML's y runs down the window: flip so that the scene matches the others.
    const sf::Vector2f tex[4] = {{0, SIDE}, {0, 0}, {SIDE, 0}, {SIDE, SIDE}};
    sf::RenderStates states(&scene.texture);
    scene.window.clear();
    setScissor(state.range(1) != 0);
    for (auto _ : state)
    {
        scene.window.clear();
        sprites.step();
        size_t at = 0;
        for (const Sprites::One& s : sprites.all)
        {
            const Corners k = cornersOf(s);
            const sf::Color color(s.r, s.g, s.b, s.a);
            for (int i = 0; i < 4; ++i)
            {
                sf::Vertex& vertex = quads[at++];
                vertex.position = sf::Vector2f(k.x[i], HEIGHT - k.y[i]);
                vertex.color = color;
                vertex.texCoords = tex[i];
            }
        }
        scene.window.draw(quads, states);
        scene.window.display();
    }
    setScissor(false);
    state.counters["fps"] = benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);
}

// Each case runs for at least this long; SPRITE_FPS_MIN_SECONDS shortens it for a smoke run.
double minSeconds()
{
    const char* text = std::getenv("SPRITE_FPS_MIN_SECONDS");
    const double seconds = text != nullptr ? std::atof(text) : 0.0;
    return seconds > 0.0 ? seconds : 1.0;
}

void sceneArgs(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"sprites", "scissor"});
    for (int64_t scissor : {0, 1})
    {
        for (int64_t count : {10000, 50000})
        {
            b->Args({count, scissor});
        }
    }
    b->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(minSeconds());
}

// The engine also runs with the largest batch, which sends as many quads per draw as the raw
// baseline; every screen of the game uses the default 1000.
void engineArgs(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"sprites", "scissor", "batch"});
    for (int64_t scissor : {0, 1})
    {
        for (int64_t count : {10000, 50000})
        {
            for (int64_t size : {1000, 8191})
            {
                b->Args({count, scissor, size});
            }
        }
    }
    b->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(minSeconds());
}

BENCHMARK(BM_EngineSpriteBatch)->Apply(engineArgs);
BENCHMARK(BM_RawGL20)->Apply(sceneArgs);
BENCHMARK(BM_SfmlVertexArray)->Apply(sceneArgs);

} // namespace

BENCHMARK_MAIN();
