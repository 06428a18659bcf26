// Frames per second of a bunnymark-like scene in a 640x480 window (run under Xvfb; vsync off):
// 10,000 or 50,000 sprites, each a 32x32 cell of a 256x256 atlas of 64 cells (made here), drawn
// with linear filtering and alpha blending, each with its own position, velocity, rotation, spin
// and tint, all moved every frame. One case draws the scene through every mode in turn:
//   engine      the engine's SpriteBatch at its default size (1000 quads a draw)
//   engine8191  the same batch at its largest size
//   vbo         raw OpenGL 2.0, one stream buffer refilled with glBufferData per draw of 8191 quads
//   client      the same raw program drawing its vertices from client memory
//   sfml        SFML's sf::VertexArray
// The first mode moves by one every time a case runs, so over the repetitions each mode starts a
// round as often as the others, and each ratio divides two figures of the same round: a load
// change between rounds moves both. Each mode also draws empty frames right after its full ones,
// and (frame at N - frame at 0) / N is its CPU and driver cost per sprite. The scissor cases set a
// 1x1 box: no pixel is written, so the fill rate leaves the figure and the vertex path shows.
// Every mode computes its corners with the engine's table sine and cosine, so the modes differ
// only in how the quads reach the GPU.

#define GLFW_INCLUDE_NONE
#define GL_GLEXT_PROTOTYPES

#include "CountingAllocator.hpp"
#include "Graphics.hpp"
#include "Zid.hpp"
#include "backends/desktop/DesktopGL30.hpp"
#include "graphics/Color.hpp"
#include "graphics/GLTexture.hpp"
#include "graphics/Pixmap.hpp"
#include "graphics/Texture.hpp"
#include "graphics/g2d/SpriteBatch.hpp"
#include "graphics/g2d/TextureRegion.hpp"
#include "math/MathUtils.hpp"
#include "math/Matrix4.hpp"
#include "utils/Buffers.hpp"
#include "utils/NativeOps.hpp"

#include <GL/gl.h>
#include <GL/glext.h>
#include <SFML/Graphics.hpp>
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <GLFW/glfw3.h>
#include <benchmark/benchmark.h>

namespace
{

using namespace zid;

constexpr int32_t WIDTH = 640;
constexpr int32_t HEIGHT = 480;
constexpr int32_t SIDE = 32;
constexpr int32_t ATLAS = 256;
constexpr int32_t CELLS_PER_ROW = ATLAS / SIDE;
constexpr int32_t CELLS = CELLS_PER_ROW * CELLS_PER_ROW;
constexpr int32_t QUADS_PER_DRAW = 8191;

class WindowGraphics final : public Graphics
{
public:
    int32_t getHeight() const override { return HEIGHT; }
    int32_t getWidth() const override { return WIDTH; }
    int32_t getBackBufferWidth() const override { return WIDTH; }
    int32_t getBackBufferHeight() const override { return HEIGHT; }
};

// RGBA bytes of the atlas, rows top first: every cell a soft-edged disc of its own colour with a
// darker band at its own height, transparent around it.
std::vector<uint8_t> atlasPixels()
{
    std::vector<uint8_t> pixels(static_cast<size_t>(ATLAS) * ATLAS * 4, 0);
    for (int32_t cell = 0; cell < CELLS; ++cell)
    {
        const int32_t left = cell % CELLS_PER_ROW * SIDE;
        const int32_t top = cell / CELLS_PER_ROW * SIDE;
        const int32_t band = 6 + cell % 20;
        for (int32_t y = 0; y < SIDE; ++y)
        {
            for (int32_t x = 0; x < SIDE; ++x)
            {
                const float dx = static_cast<float>(x) + 0.5f - SIDE / 2.0f;
                const float dy = static_cast<float>(y) + 0.5f - SIDE / 2.0f;
                const float edge = std::clamp(14.5f - std::sqrt(dx * dx + dy * dy), 0.0f, 1.0f);
                const bool dark = y >= band && y < band + 4;
                uint8_t* p =
                    &pixels[(static_cast<size_t>(top + y) * ATLAS + static_cast<size_t>(left + x)) * 4];
                p[0] = static_cast<uint8_t>((64 + cell * 37 % 192) / (dark ? 3 : 1));
                p[1] = static_cast<uint8_t>((64 + cell * 59 % 192) / (dark ? 3 : 1));
                p[2] = static_cast<uint8_t>((64 + cell * 83 % 192) / (dark ? 3 : 1));
                p[3] = static_cast<uint8_t>(edge * 255.0f);
            }
        }
    }
    return pixels;
}

// Moving sprites, the same start for every mode.
struct Sprites
{
    struct One
    {
        float x, y, vx, vy, rotation, spin;
        int32_t cell;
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
            s.cell = static_cast<int32_t>(next() * CELLS) % CELLS;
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
    std::vector<TextureRegion> regions;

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
        Pixmap pixmap(ATLAS, ATLAS, Pixmap::Format::RGBA8888);
        const std::vector<uint8_t> pixels = atlasPixels();
        std::memcpy(pixmap.getPixels()->address(), pixels.data(), pixels.size());
        texture = std::make_unique<Texture>(pixmap);
        pixmap.dispose();
        texture->setFilter(TextureFilter::Linear, TextureFilter::Linear);
        for (int32_t cell = 0; cell < CELLS; ++cell)
        {
            regions.emplace_back(texture.get(), cell % CELLS_PER_ROW * SIDE, cell / CELLS_PER_ROW * SIDE,
                                 SIDE, SIDE);
        }
    }

    void makeCurrent() { glfwMakeContextCurrent(window); }
};

GlfwScene& glfwScene()
{
    static GlfwScene scene;
    return scene;
}

// SFML's own window and the same atlas as an SFML texture, made once.
struct SfmlScene
{
    sf::RenderWindow window{sf::VideoMode(WIDTH, HEIGHT), "sprite fps (SFML)"};
    sf::Texture texture;

    SfmlScene()
    {
        window.setVerticalSyncEnabled(false);
        sf::Image image;
        const std::vector<uint8_t> pixels = atlasPixels();
        image.create(ATLAS, ATLAS, pixels.data());
        texture.loadFromImage(image);
        texture.setSmooth(true);
    }

    // SFML remembers which of its contexts it made current and would skip the switch back after
    // a GLFW scene made its own current: release and take it again.
    void makeCurrent()
    {
        glfwMakeContextCurrent(nullptr);
        window.setActive(false);
        window.setActive(true);
    }
};

SfmlScene& sfmlScene()
{
    static SfmlScene scene;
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

// One way of drawing the scene. Construction makes its context current and its GL objects;
// frame() draws and presents one frame of `sprites` (possibly none).
class Mode
{
public:
    virtual ~Mode() = default;
    virtual void frame(Sprites& sprites) = 0;
    // Waits until the GPU has done everything asked of it, so that a timed span ends complete.
    virtual void finish() { glFinish(); }
};

class EngineMode final : public Mode
{
public:
    explicit EngineMode(int32_t size) : scene(glfwScene()), batch((scene.makeCurrent(), size)) {}
    ~EngineMode() override { batch.dispose(); }

    void frame(Sprites& sprites) override
    {
        glClear(GL_COLOR_BUFFER_BIT);
        sprites.step();
        batch.begin();
        for (const Sprites::One& s : sprites.all)
        {
            batch.setPackedColor(s.packed);
            batch.draw(scene.regions[static_cast<size_t>(s.cell)], s.x, s.y, SIDE / 2.0f, SIDE / 2.0f, SIDE,
                       SIDE, 1.0f, 1.0f, s.rotation);
        }
        batch.end();
        glfwSwapBuffers(scene.window);
    }

private:
    GlfwScene& scene;
    SpriteBatch batch;
};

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

// The raw baseline: one shader and one static index buffer of 8191 quads, written against GL 2.0
// directly. The vertices stream either through one buffer object refilled with glBufferData per
// draw, or straight from client memory.
class RawMode final : public Mode
{
public:
    explicit RawMode(bool clientArrays) : scene(glfwScene()), client(clientArrays)
    {
        scene.makeCurrent();
        vs = compile(GL_VERTEX_SHADER, RAW_VERTEX);
        fs = compile(GL_FRAGMENT_SHADER, RAW_FRAGMENT);
        program = glCreateProgram();
        glAttachShader(program, vs);
        glAttachShader(program, fs);
        glBindAttribLocation(program, 0, "a_position");
        glBindAttribLocation(program, 1, "a_color");
        glBindAttribLocation(program, 2, "a_texCoord0");
        glLinkProgram(program);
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
        glGenBuffers(2, buffers);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(GLushort)),
                     indices.data(), GL_STATIC_DRAW);
        glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(QUADS_PER_DRAW) * 80, nullptr, GL_STREAM_DRAW);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        for (const TextureRegion& region : scene.regions)
        {
            uvs.push_back({region.getU(), region.getV2(), region.getU2(), region.getV()});
        }
    }

    ~RawMode() override
    {
        glDeleteBuffers(2, buffers);
        glDeleteProgram(program);
        glDeleteShader(vs);
        glDeleteShader(fs);
    }

    void frame(Sprites& sprites) override
    {
        glClear(GL_COLOR_BUFFER_BIT);
        sprites.step();
        vertices.resize(sprites.all.size() * 20);
        float* w = vertices.data();
        for (const Sprites::One& s : sprites.all)
        {
            const Corners k = cornersOf(s);
            const float c = s.packed;
            const std::array<float, 4>& t = uvs[static_cast<size_t>(s.cell)];
            w[0] = k.x[0], w[1] = k.y[0], w[2] = c, w[3] = t[0], w[4] = t[1];
            w[5] = k.x[1], w[6] = k.y[1], w[7] = c, w[8] = t[0], w[9] = t[3];
            w[10] = k.x[2], w[11] = k.y[2], w[12] = c, w[13] = t[2], w[14] = t[3];
            w[15] = k.x[3], w[16] = k.y[3], w[17] = c, w[18] = t[2], w[19] = t[1];
            w += 20;
        }
        glBindVertexArray(0);
        glUseProgram(program);
        glUniformMatrix4fv(glGetUniformLocation(program, "u_projTrans"), 1, GL_FALSE, projection.val);
        glUniform1i(glGetUniformLocation(program, "u_texture"), 0);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(scene.texture->getTextureObjectHandle()));
        glEnable(GL_BLEND);
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glBindBuffer(GL_ARRAY_BUFFER, client ? 0 : buffers[0]);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
        glEnableVertexAttribArray(0);
        glEnableVertexAttribArray(1);
        glEnableVertexAttribArray(2);
        const auto total = static_cast<int32_t>(sprites.all.size());
        for (int32_t first = 0; first < total; first += QUADS_PER_DRAW)
        {
            const int32_t n = std::min(QUADS_PER_DRAW, total - first);
            const float* from = vertices.data() + static_cast<size_t>(first) * 20;
            if (client)
            {
                glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 20, from);
                glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, 20, from + 2);
                glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, 20, from + 3);
            }
            else
            {
                glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(n) * 80, from, GL_STREAM_DRAW);
                glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 20, reinterpret_cast<const void*>(0));
                glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, 20, reinterpret_cast<const void*>(8));
                glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, 20, reinterpret_cast<const void*>(12));
            }
            glDrawElements(GL_TRIANGLES, n * 6, GL_UNSIGNED_SHORT, nullptr);
        }
        glDisableVertexAttribArray(0);
        glDisableVertexAttribArray(1);
        glDisableVertexAttribArray(2);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        glDisable(GL_BLEND);
        glfwSwapBuffers(scene.window);
    }

private:
    GlfwScene& scene;
    bool client;
    GLuint vs = 0;
    GLuint fs = 0;
    GLuint program = 0;
    GLuint buffers[2] = {0, 0};
    Matrix4 projection;
    std::vector<std::array<float, 4>> uvs;
    std::vector<float> vertices;
};

class SfmlMode final : public Mode
{
public:
    SfmlMode() : scene(sfmlScene())
    {
        scene.makeCurrent();
        for (int32_t cell = 0; cell < CELLS; ++cell)
        {
            const auto left = static_cast<float>(cell % CELLS_PER_ROW * SIDE);
            const auto top = static_cast<float>(cell / CELLS_PER_ROW * SIDE);
            // SFML's y runs down the window: the scene is flipped so that it matches the others.
            tex.push_back({sf::Vector2f(left, top + SIDE), sf::Vector2f(left, top),
                           sf::Vector2f(left + SIDE, top), sf::Vector2f(left + SIDE, top + SIDE)});
        }
    }

    void frame(Sprites& sprites) override
    {
        scene.window.clear();
        sprites.step();
        quads.resize(sprites.all.size() * 4);
        size_t at = 0;
        for (const Sprites::One& s : sprites.all)
        {
            const Corners k = cornersOf(s);
            const sf::Color color(s.r, s.g, s.b, s.a);
            const std::array<sf::Vector2f, 4>& t = tex[static_cast<size_t>(s.cell)];
            for (size_t i = 0; i < 4; ++i)
            {
                sf::Vertex& vertex = quads[at++];
                vertex.position = sf::Vector2f(k.x[i], HEIGHT - k.y[i]);
                vertex.color = color;
                vertex.texCoords = t[i];
            }
        }
        scene.window.draw(quads, sf::RenderStates(&scene.texture));
        scene.window.display();
    }

private:
    SfmlScene& scene;
    std::vector<std::array<sf::Vector2f, 4>> tex;
    sf::VertexArray quads{sf::Quads};
};

enum class ModeId
{
    Engine,
    Engine8191,
    Vbo,
    Client,
    Sfml,
};
constexpr std::array<ModeId, 5> MODES = {ModeId::Engine, ModeId::Engine8191, ModeId::Vbo, ModeId::Client,
                                         ModeId::Sfml};

const char* nameOf(ModeId id)
{
    switch (id)
    {
    case ModeId::Engine:
        return "engine";
    case ModeId::Engine8191:
        return "engine8191";
    case ModeId::Vbo:
        return "vbo";
    case ModeId::Client:
        return "client";
    case ModeId::Sfml:
        return "sfml";
    }
    return "?";
}

std::unique_ptr<Mode> makeMode(ModeId id)
{
    switch (id)
    {
    case ModeId::Engine:
        return std::make_unique<EngineMode>(SpriteBatch::DEFAULT_SIZE);
    case ModeId::Engine8191:
        return std::make_unique<EngineMode>(SpriteBatch::MAX_SIZE);
    case ModeId::Vbo:
        return std::make_unique<RawMode>(false);
    case ModeId::Client:
        return std::make_unique<RawMode>(true);
    case ModeId::Sfml:
        return std::make_unique<SfmlMode>();
    }
    return nullptr;
}

// Each mode draws each sprite count for at least this long; SPRITE_FPS_MIN_SECONDS shortens it
// for a smoke run.
double minSeconds()
{
    const char* text = std::getenv("SPRITE_FPS_MIN_SECONDS");
    const double seconds = text != nullptr ? std::atof(text) : 0.0;
    return seconds > 0.0 ? seconds : 0.75;
}

struct Timing
{
    double secondsPerFrame = 0.0;
    int64_t allocationsPerFrame = 0;
};

// Frames of `count` sprites for at least minSeconds() (at least three), after two untimed ones
// that settle the shader's lookups and the buffers' sizes.
Timing measure(Mode& mode, int32_t count)
{
    using Clock = std::chrono::steady_clock;
    Sprites sprites(count);
    mode.frame(sprites);
    mode.frame(sprites);
    mode.finish();
    const double least = minSeconds();
    const int64_t allocationsBefore = bench::allocationCount();
    const Clock::time_point start = Clock::now();
    int64_t frames = 0;
    double elapsed = 0.0;
    while (frames < 3 || elapsed < least)
    {
        mode.frame(sprites);
        ++frames;
        if (frames % 4 == 0 || elapsed + 0.05 >= least)
        {
            mode.finish();
        }
        elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    }
    mode.finish();
    elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    const int64_t allocations = bench::allocationCount() - allocationsBefore;
    return {elapsed / static_cast<double>(frames), allocations / frames};
}

void BM_SpriteScene(benchmark::State& state)
{
    const auto count = static_cast<int32_t>(state.range(0));
    const bool scissor = state.range(1) != 0;
    // Rounds run so far per case, which decides the first mode of this one.
    static std::map<std::pair<int32_t, bool>, size_t> rounds;
    const size_t first = rounds[{count, scissor}]++ % MODES.size();

    std::array<Timing, MODES.size()> full{};
    std::array<Timing, MODES.size()> empty{};
    for (auto _ : state)
    {
        for (size_t k = 0; k < MODES.size(); ++k)
        {
            const size_t m = (first + k) % MODES.size();
            std::unique_ptr<Mode> mode = makeMode(MODES[m]);
            setScissor(scissor);
            full[m] = measure(*mode, count);
            empty[m] = measure(*mode, 0);
            setScissor(false);
        }
    }
    const size_t vbo = static_cast<size_t>(ModeId::Vbo);
    for (size_t m = 0; m < MODES.size(); ++m)
    {
        const std::string name = nameOf(MODES[m]);
        state.counters[name + "_fps"] = 1.0 / full[m].secondsPerFrame;
        if (m != vbo)
        {
            state.counters[name + "_x_vbo"] = full[vbo].secondsPerFrame / full[m].secondsPerFrame;
        }
        state.counters[name + "_us_per_sprite"] =
            (full[m].secondsPerFrame - empty[m].secondsPerFrame) * 1e6 / static_cast<double>(count);
    }
    state.counters["engine_allocs_per_frame"] =
        static_cast<double>(full[static_cast<size_t>(ModeId::Engine)].allocationsPerFrame);
}

// One iteration is one round of every mode; repetitions give more rounds.
BENCHMARK(BM_SpriteScene)
    ->ArgNames({"sprites", "scissor"})
    ->Args({10000, 0})
    ->Args({50000, 0})
    ->Args({10000, 1})
    ->Args({50000, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
