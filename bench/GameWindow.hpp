#pragma once

// The real game for the whole-game benchmarks: Skyloftball with the game's menus (and the services
// given) in a 640x480 window with real GL and vsync off, under the tests' application, graphics and
// input stand-ins, the audio on OpenAL's null device and the game's clock moved a sixtieth of a
// second (one game step) each frame. A frame runs the posted tasks, renders and swaps, as the
// desktop loop does.
//
// Two ways to run it: Quiet (hidden and muted, so that no music piece is loaded mid-run, with the
// GL 3.0 binding), or as the program runs (Played): the window shown with the buffers the
// program's configuration asks for (colour, depth 16, no stencil), the program's GL 2.0 binding
// (so vertex data is bound attribute by attribute, without vertex arrays), the sound on (the title
// music streams from its Ogg files as the menu plays it) and each frame first updating the audio,
// as the desktop loop does before it renders; what such a frame costs the main thread is what the
// real program's frame does. Both bracket the render with the binding's frame state, as the
// desktop window does.
//
// While a SinkDrawing lives, every GL call goes to a sink that does nothing, and a frame does not
// swap: what remains is the game's own share of the frame. The objects made before stay real.
//
// One window per program, main thread only; never destroyed (the program ends with the window,
// the context and the audio device still up).

#include "NullGL.hpp"
#include "Zid.hpp"
#include "backends/desktop/BufferHints.hpp"
#include "backends/desktop/DesktopApplicationConfiguration.hpp"
#include "backends/desktop/DesktopFiles.hpp"
#include "backends/desktop/DesktopGL30.hpp"
#include "backends/desktop/FrameHeap.hpp"
#include "backends/desktop/GLFunctions.hpp"
#include "backends/desktop/audio/OpenALDesktopAudio.hpp"
#include "game/Skyloftball.hpp"
#include "game/menus/GameMenus.hpp"
#include "game/rules/StepInput.hpp"
#include "support/FakeApplication.hpp"
#include "support/FakeGraphics.hpp"
#include "support/FakeInput.hpp"
#include "utils/NativeOps.hpp"

#define GLFW_INCLUDE_NONE
#include <array>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>

#include <GLFW/glfw3.h>

namespace zid::bench
{

enum class GameRun
{
    Quiet,
    Played,
};

class GameWindow
{
public:
    explicit GameWindow(skyloftball::Services services, const char* title, GameRun run_ = GameRun::Quiet)
        : run(run_)
    {
        using skyloftball::Skyloftball;
        NativeOps::bindStatic();
        // The heap kept across frames, as the desktop application keeps it.
        keepFrameHeap();
        if (glfwInit() != GLFW_TRUE)
        {
            throw std::runtime_error("needs a display (run under Xvfb)");
        }
        glfwWindowHint(GLFW_VISIBLE, run == GameRun::Played ? GLFW_TRUE : GLFW_FALSE);
        if (run == GameRun::Played)
        {
            hintBuffers(DesktopApplicationConfiguration{});
        }
        window = glfwCreateWindow(640, 480, title, nullptr, nullptr);
        glfwMakeContextCurrent(window);
        glfwSwapInterval(0);
        if (run == GameRun::Played)
        {
            gl = std::make_unique<DesktopGL20>();
            Zid::gl30 = nullptr;
        }
        else
        {
            auto gl30 = std::make_unique<DesktopGL30>();
            Zid::gl30 = gl30.get();
            gl = std::move(gl30);
        }
        Zid::gl = gl.get();
        Zid::gl20 = gl.get();
        Zid::app = &app;
        Zid::graphics = &graphics;
        Zid::files = &files;
        Zid::input = &input;
        ::setenv("ALSOFT_DRIVERS", "null", 1);
        audio = std::make_unique<OpenALDesktopAudio>(16, 9, 512);
        Zid::audio = audio.get();

        Skyloftball::gameStep.getClock().setTimeSource([this] { return now; });
        if (services.menus == nullptr)
        {
            services.menus = std::make_unique<skyloftball::GameMenus>();
        }
        game = std::make_unique<Skyloftball>(skyloftball::CommandLine::Options{}, std::move(services));
        game->create();
        game->resize(640, 480);
        Skyloftball::muted = run == GameRun::Quiet;
    }

    void frame()
    {
        now += 1'000'000'000 / 60 + 1;
        if (run == GameRun::Played)
        {
            audio->update();
        }
        app.runPosted();
        gl->beginFrameState();
        game->render();
        gl->endFrameState();
        if (!sink)
        {
            glfwSwapBuffers(window);
        }
    }

    void frames(int n)
    {
        for (int i = 0; i < n; ++i)
        {
            frame();
        }
    }

    // The signed-out main menu with its attract match, online as after the link's bring-up (the
    // buttons and the code field shown).
    void toMainMenu()
    {
        using skyloftball::Skyloftball;
        Skyloftball::internetConnection = true;
        // Scene 0 signs out on its own and leads there.
        if (Skyloftball::scene != 1 && Skyloftball::scene != 0)
        {
            Skyloftball::changeScene(1);
        }
        for (int i = 0; i < 10 && !(Skyloftball::scene == 1 && Skyloftball::mainMenuSetup_); ++i)
        {
            frame();
        }
        if (!Skyloftball::mainMenuSetup_)
        {
            throw std::runtime_error("no main menu");
        }
    }

    // Holds the movement and action keys in turn, a new one every 40 frames, as a player might.
    void holdNextKey(int frameNumber)
    {
        using skyloftball::rules::RuleKey;
        static constexpr std::array<RuleKey, 8> keys = {RuleKey::W, RuleKey::D, RuleKey::I, RuleKey::J,
                                                        RuleKey::Q, RuleKey::A, RuleKey::L, RuleKey::E};
        input.held.resize(1);
        input.held[0] =
            skyloftball::rules::inputKey(keys[static_cast<size_t>(frameNumber / 40) % keys.size()]);
    }

    void releaseKeys() { input.held.clear(); }

    GameRun run;
    GLFWwindow* window = nullptr;
    std::unique_ptr<DesktopGL20> gl;
    testing::FakeApplication app;
    testing::FakeGraphics graphics{640, 480};
    DesktopFiles files;
    testing::FakeInput input;
    std::unique_ptr<OpenALDesktopAudio> audio;
    std::unique_ptr<skyloftball::Skyloftball> game;
    int64_t now = 0;
    bool sink = false;
};

// Every GL call into the sink while this lives; the driver's table comes back after.
class SinkDrawing
{
public:
    explicit SinkDrawing(GameWindow& window_) : window(window_), saved(GLFunctions::table())
    {
        installNullGL();
        window.sink = true;
    }
    ~SinkDrawing()
    {
        GLFunctions::table() = saved;
        window.sink = false;
    }
    SinkDrawing(const SinkDrawing&) = delete;
    SinkDrawing& operator=(const SinkDrawing&) = delete;

private:
    GameWindow& window;
    GLFunctions saved;
};

} // namespace zid::bench
