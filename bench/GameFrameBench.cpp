// The CPU time of a frame of the whole game as a player meets it (Skyloftball::render with the
// game's menus, the match screen and the match link, in a shown window with real GL and vsync off,
// the sound on and the audio updated before each frame as the desktop loop does, each frame
// swapped, and paced at 60 frames a second by the desktop loop's own frame limiter between frames,
// untimed: a frame starts, as in the real program, after the limiter's sleeps, with what the
// machine ran meanwhile in the caches), p50 and p99 over 600 frames an iteration, in five scenes:
// - the signed-out main menu with its attract match (scene 1), seven a side;
// - the signed-in main menu with its attract match (scene 1 with a player's code, name and
//   colours, as after the sign-in; nothing is asked of a web service), seven a side;
// - a local seven-a-side match (scene 15), the keys held in turn and the score limit out of reach;
// - level 5 (the player and 28 items), its clock held up and its shields and player never worn
//   down, so the level runs however long the benchmark does;
// - a seven-a-side online match (scene 15 online), fed a new snapshot every second frame (30 a
//   second at 60 frames a second), stored into the slots as the receive thread stores them, that
//   store not timed; the inputs go to a link that drops them.
// Beside each, the same scene's frames with every GL call going to a sink that does nothing and no
// swap: the share of the frame that is ours, not the driver's. The counters also give the heap
// allocations per steady frame (the counting allocator). As in the real-program benchmark, the
// game writes its state trace (SKYLOFTBALL_TRACE, one line written and flushed a frame) to a file
// in the temporary folder, removed at the end.
//
// With GAME_FRAME_BENCH_GL_CALLS set, each scene's real-GL run first prints the GL calls of one of
// its frames, one a line, to standard error (that frame only goes through the listing). With
// GAME_FRAME_BENCH_GL_TIMES set, it first runs 300 paced frames with every GL call timed and
// prints, per entry point, the calls and the main thread's CPU time a frame (a frame outside any
// call: "outside GL"); the clock reads add about a microsecond to each call.

#include "CountingAllocator.hpp"
#include "FrameTimes.hpp"
#include "GLCallTrace.hpp"
#include "GameWindow.hpp"
#include "OnlineSnapshots.hpp"
#include "backends/desktop/Sync.hpp"
#include "game/Skyloftball.hpp"
#include "game/TeamMember.hpp"
#include "game/match/OnlineMatch.hpp"
#include "game/match/SessionMatchLink.hpp"
#include "game/online/GameSettings.hpp"
#include "game/rules/MatchModel.hpp"
#include "graphics/Color.hpp"
#include "utils/JsonReader.hpp"
#include "utils/JsonValue.hpp"
#include "utils/Text.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <unistd.h>

#include <benchmark/benchmark.h>

namespace
{

using skyloftball::Skyloftball;
namespace rules = skyloftball::rules;

// The real match link, kept offline, its datagrams dropped where it would send them.
class DroppingLink : public skyloftball::SessionMatchLink
{
public:
    DroppingLink() : SessionMatchLink([] { return skyloftball::GameSettings{}; }) {}
    void bringUp() override {}
    void sendUdpPacket(std::string_view) override { ++sent; }
    int64_t sent = 0;
};

class World
{
public:
    World() : window(services(), "game frame", zid::bench::GameRun::Played)
    {
        zid::JsonReader reader;
        for (size_t i = 0; i < snapshots.size(); ++i)
        {
            snapshots[i] = std::shared_ptr<const zid::JsonValue>(
                reader.parse(zid::fromUtf8(skyloftball::bench::snapshotText(static_cast<int>(i)))));
        }
        window.frames(3);
    }

    skyloftball::Services services()
    {
        skyloftball::Services made;
        auto dropping = std::make_unique<DroppingLink>();
        link = dropping.get();
        made.link = std::move(dropping);
        return made;
    }

    static void colours()
    {
        Skyloftball::col = zid::Color::RED;
        Skyloftball::col2 = zid::Color::BLUE;
        Skyloftball::col3 = zid::Color::YELLOW;
        Skyloftball::col4 = zid::Color::CYAN;
        Skyloftball::screenCol = zid::Color::DARK_GRAY;
        Skyloftball::frisbeeCol = zid::Color::ORANGE;
    }

    void leaveOnline()
    {
        Skyloftball::online = false;
        Skyloftball::latestSnapshot.reset();
        Skyloftball::appliedSnapshot.reset();
        Skyloftball::previousSnapshot.reset();
        Skyloftball::matchEvents.clear();
        Skyloftball::currentMatchId = 0;
        Skyloftball::onlineMatchTeamSize = 0;
        Skyloftball::lumcode.store(std::u16string(Skyloftball::UNSET));
        Skyloftball::establishedOnline = false;
        window.releaseKeys();
    }

    void attractMenu()
    {
        leaveOnline();
        window.toMainMenu();
        sevenASide();
    }

    void signedInMenu()
    {
        leaveOnline();
        colours();
        window.toMainMenu();
        Skyloftball::lumcode.store(u"benchcode");
        Skyloftball::name.store(u"Bench");
        // The profile's items, as the sign-in's reads mark them loaded.
        Skyloftball::loadedObjects.clear();
        for (int i = 0; i < Skyloftball::REQUIRED_LOAD_OBJECTS; ++i)
        {
            Skyloftball::loadedObjects.push_back(u"item" + zid::fromUtf8(std::to_string(i)));
        }
        sevenASide();
        if (!Skyloftball::signedIn())
        {
            throw std::runtime_error("the menu signed out");
        }
    }

    // The menu built afresh with a seven-a-side attract match (the most to draw), as the profile of
    // the real-program benchmark's player has it; a signed-out menu whose colours are held keeps
    // the team size too.
    void sevenASide()
    {
        Skyloftball::teamSize = 7;
        Skyloftball::mainMenuSetup_ = false;
        Skyloftball::changeScene(1);
        window.frames(30);
        if (Skyloftball::teamSize != 7 || !Skyloftball::mainMenuSetup_)
        {
            throw std::runtime_error("no seven-a-side attract match: scene " +
                                     std::to_string(Skyloftball::scene.load()) + ", team size " +
                                     std::to_string(Skyloftball::teamSize) +
                                     (Skyloftball::mainMenuSetup_ ? ", set up" : ", not set up"));
        }
    }

    void localMatch()
    {
        leaveOnline();
        colours();
        Skyloftball::teamSize = 7;
        Skyloftball::scoreLimit = 1000;
        Skyloftball::changeScene(15);
        window.frames(30);
    }

    void level()
    {
        leaveOnline();
        colours();
        Skyloftball::singlePlayerLevel = 5;
        Skyloftball::changeScene(5);
        window.frames(2);
        rules::MatchModel& model = Skyloftball::matchModel;
        if (!model.hasFrisbeeRain)
        {
            throw std::runtime_error("no level on the field");
        }
        for (rules::MemberId id : model.frisbeeRain[rules::SHIELDS])
        {
            model.member(id).health = 1'000'000;
        }
        holdLevel();
        window.frames(30);
    }

    // The level's clock and the player's health held up before a frame.
    static void holdLevel()
    {
        rules::MatchModel& model = Skyloftball::matchModel;
        model.timerMilliSecs = 25200;
        model.playerHealth = 1'000'000;
    }

    void onlineMatch()
    {
        leaveOnline();
        colours();
        Skyloftball::lumcode.store(u"benchcode");
        Skyloftball::name.store(u"Ann");
        Skyloftball::establishedOnline = true;
        Skyloftball::online = true;
        Skyloftball::onlineMatchTeamSize = skyloftball::bench::SNAPSHOT_TEAM_SIZE;
        Skyloftball::startingPlayer = 1;
        Skyloftball::matchHost = true;
        Skyloftball::currentMatchId = 7;
        Skyloftball::changeScene(15);
        window.frame();
        for (int i = 0; i < 60; ++i)
        {
            feed(i);
            window.frame();
        }
        if (Skyloftball::appliedSnapshot == nullptr || link->sent == 0)
        {
            throw std::runtime_error("the online match applied no snapshot or sent no input");
        }
    }

    // Every second frame a new snapshot, as the receive thread stores it, with its two events.
    void feed(int frameNumber)
    {
        window.holdNextKey(frameNumber);
        if (frameNumber % 2 == 0)
        {
            Skyloftball::matchEvents.push(u"catch");
            Skyloftball::matchEvents.push(u"toss");
            skyloftball::bench::storeSnapshot(snapshots[static_cast<size_t>(nextSnapshot)]);
            nextSnapshot = (nextSnapshot + 1) % static_cast<int>(snapshots.size());
        }
    }

    // Throws when a frame left the scene the benchmark measures.
    static void expectScene(int32_t scene)
    {
        if (Skyloftball::scene != scene)
        {
            throw std::runtime_error("the game left scene " + std::to_string(scene) + " for " +
                                     std::to_string(Skyloftball::scene.load()));
        }
    }

    DroppingLink* link = nullptr;
    zid::bench::GameWindow window;
    std::array<std::shared_ptr<const zid::JsonValue>, 30> snapshots;
    int nextSnapshot = 0;
};

World& world()
{
    static World* instance = new World();
    return *instance;
}

// The program's foreground frame rate.
constexpr int32_t FRAME_RATE = 60;

// The frames an iteration: zid::bench::FRAMES, or GAME_FRAME_BENCH_FRAMES (the smoke run's few).
int framesToMeasure()
{
    const char* text = std::getenv("GAME_FRAME_BENCH_FRAMES");
    return text != nullptr ? std::max(std::atoi(text), 1) : zid::bench::FRAMES;
}

void printGLCallsOfAFrame(World& w)
{
    const zid::GLFunctions driver = zid::bench::installGLCallTrace();
    zid::bench::GLCallTrace& trace = zid::bench::GLCallTrace::instance();
    trace.lines.clear();
    trace.recording = true;
    w.window.frame();
    trace.recording = false;
    zid::GLFunctions::table() = driver;
    for (const std::string& line : trace.lines)
    {
        std::fprintf(stderr, "%s\n", line.c_str());
    }
    std::fprintf(stderr, "%zu GL calls in the frame\n", trace.lines.size());
}

void printGLTimesOfFrames(World& w)
{
    constexpr int FRAMES = 300;
    const zid::GLFunctions driver = zid::bench::installGLCallTrace();
    zid::bench::GLCallTrace& trace = zid::bench::GLCallTrace::instance();
    trace.calls.fill(0);
    trace.nanos.fill(0);
    zid::Sync limiter;
    int64_t frameNanos = 0;
    for (int i = 0; i < FRAMES; ++i)
    {
        limiter.sync(60);
        const int64_t start = zid::bench::GLCallTrace::threadNanos();
        trace.timing = true;
        w.window.frame();
        trace.timing = false;
        frameNanos += zid::bench::GLCallTrace::threadNanos() - start;
    }
    zid::GLFunctions::table() = driver;
    int64_t inGL = 0;
    for (size_t id = 0; id < trace.calls.size(); ++id)
    {
        if (trace.calls[id] == 0)
        {
            continue;
        }
        inGL += trace.nanos[id];
        std::fprintf(stderr, "%-24s %6.1f calls %8.1f us a frame\n",
                     zid::GLFunctions::nameOf(static_cast<zid::GLFunctionId>(id)),
                     static_cast<double>(trace.calls[id]) / FRAMES,
                     static_cast<double>(trace.nanos[id]) / FRAMES / 1e3);
    }
    std::fprintf(stderr, "%-24s %6s       %8.1f us a frame\n%-24s %6s       %8.1f us a frame\n", "outside GL",
                 "", static_cast<double>(frameNanos - inGL) / FRAMES / 1e3, "the frame", "",
                 static_cast<double>(frameNanos) / FRAMES / 1e3);
}

enum class Drawing
{
    Real,
    Sink,
};

// The scene set up with real GL, then its frames measured with the drawing asked for; a failed
// set-up or a frame that left the scene fails the benchmark.
template <typename SetUp, typename Between>
void run(benchmark::State& state, int32_t scene, SetUp setUp, Between between)
{
    try
    {
        World& w = world();
        setUp(w);
        if (static_cast<Drawing>(state.range(0)) == Drawing::Real && std::getenv("GAME_FRAME_BENCH_GL_CALLS"))
        {
            printGLCallsOfAFrame(w);
        }
        if (static_cast<Drawing>(state.range(0)) == Drawing::Real && std::getenv("GAME_FRAME_BENCH_GL_TIMES"))
        {
            printGLTimesOfFrames(w);
        }
        std::unique_ptr<zid::bench::SinkDrawing> sink;
        if (static_cast<Drawing>(state.range(0)) == Drawing::Sink)
        {
            sink = std::make_unique<zid::bench::SinkDrawing>(w.window);
        }
        zid::Sync limiter;
        zid::bench::measureFrames(
            state, [&w] { w.window.frame(); },
            [&](int i)
            {
                limiter.sync(FRAME_RATE);
                between(i);
            },
            framesToMeasure());
        World::expectScene(scene);
    }
    catch (const std::exception& e)
    {
        state.SkipWithError(e.what());
    }
}

void BM_AttractMenuFrame(benchmark::State& state)
{
    run(
        state, 1, [](World& w) { w.attractMenu(); }, [](int) {});
}

void BM_SignedInMenuFrame(benchmark::State& state)
{
    run(
        state, 1, [](World& w) { w.signedInMenu(); }, [](int) {});
}

void BM_LocalMatchFrame(benchmark::State& state)
{
    run(
        state, 15, [](World& w) { w.localMatch(); }, [](int i) { world().window.holdNextKey(i); });
}

void BM_LevelFrame(benchmark::State& state)
{
    run(
        state, 5, [](World& w) { w.level(); }, [](int) { World::holdLevel(); });
}

void BM_OnlineMatchFrame(benchmark::State& state)
{
    run(
        state, 15, [](World& w) { w.onlineMatch(); }, [](int i) { world().feed(i); });
}

void sceneArgs(benchmark::internal::Benchmark* b)
{
    b->ArgName("sink")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_AttractMenuFrame)->Apply(sceneArgs);
BENCHMARK(BM_SignedInMenuFrame)->Apply(sceneArgs);
BENCHMARK(BM_LocalMatchFrame)->Apply(sceneArgs);
BENCHMARK(BM_LevelFrame)->Apply(sceneArgs);
BENCHMARK(BM_OnlineMatchFrame)->Apply(sceneArgs);

} // namespace

// The world's window, context, audio device and game stay up to the end: the program ends at once
// after the report, without running static destructors over them.
int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    const std::filesystem::path trace = std::filesystem::temp_directory_path() /
                                        ("GameFrameBench-trace-" + std::to_string(::getpid()) + ".txt");
    ::setenv("SKYLOFTBALL_TRACE", trace.c_str(), 1);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    std::filesystem::remove(trace, ignored);
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(0);
}
