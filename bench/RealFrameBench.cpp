// The frame of the real skyloftball program as a player runs it: the program itself, started with
// its own command line against a local skyloftball-server (free loopback ports, its own data
// folder), signed in with a player's code file, in a window on the run's display (Xvfb, Mesa), its
// frame limiter at 60 frames a second. FrameCostProbe (LD_PRELOAD) reports every frame of the main
// thread; each benchmark starts a fresh game, brings it to its screen, lets it run WARM_UP frames
// and then reads the next FRAMES frames (REAL_FRAME_BENCH_FRAMES overrides it, and the warm-up is
// no longer than it; the smoke run uses a few). Two screens:
// - the signed-in main menu with its attract match, seven a side (the menu draws the size at random:
//   the game is started again until it is seven, but for the short run);
// - a local seven-a-side match (the profile's team size 7 and score limit 15, reached through
//   "Two Player", "Offline Multiplayer", the match configuration and the two picture choosers,
//   both cancelled), nobody pressing a key.
// The counters, per frame of the main thread:
// - own_*: CPU time from the frame's start (the limiter's return) to the buffer swap's return, the
//   swap included: the frame's own work; swap_us the swap's part of it;
// - after_us: CPU time after the swap outside the limiter (events, posted tasks, the limiter's
//   clock reads);
// - limiter_us: CPU time inside the limiter's sleeps and yields;
// - thread_us: the main thread's user and system time from /proc over the whole span (10 ms
//   ticks), all of the above together;
// - interval_p50_ms / interval_p99_ms: time between swaps; faults: minor page faults; draws: draw
//   calls;
// - late: frames that started without the limiter (the previous frame ran past its slot).
// The benchmark's time is the mean of own, the frame's work.
//
// The state trace the run steers by (SKYLOFTBALL_TRACE, one line written and flushed a frame) is
// on in both; team_size is the match's (the attract match's in the menu).
//
// REAL_FRAME_BENCH_KEEP names a folder that receives, for each measured game, the probe's lines
// (`<screen>-frames.txt`, every field the probe writes) and the game's state trace
// (`<screen>-trace.txt`), to look into single frames afterwards.

#include "GameProcess.hpp"
#include "GameScreen.hpp"
#include "GameTrace.hpp"
#include "LocalServer.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <optional>
#include <signal.h>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include <benchmark/benchmark.h>

namespace
{

namespace fs = std::filesystem;
namespace e2e = skyloftball::e2e;
using namespace std::chrono_literals;

constexpr int WARM_UP = 120;
constexpr int FRAMES = 900;
constexpr std::chrono::milliseconds LIMIT = 30s;
// Starts of the game for a seven-a-side attract match (each one has a chance of one in six).
constexpr int MENU_TRIES = 20;

// The signed-in menu's and the next screens' buttons (world positions, origin at the lower left).
constexpr std::pair<int, int> TWO_PLAYER{220, 290};
constexpr std::pair<int, int> OFFLINE_MULTIPLAYER{160, 290};
constexpr std::pair<int, int> NEXT{330, 40};
constexpr std::pair<int, int> CHOOSER_CANCEL{520, 80};
constexpr int MATCH_SCENE = 15;
// The player's colours: team 1, team 2, the humans' numbers, the field and the frisbee. With all
// six set the game logs each one as it loads it, nineteen profile items in all.
constexpr std::pair<const char*, const char*> COLOURS[] = {
    {"color1", "ff0000ff"}, {"color2", "00ff00ff"},     {"color3", "0000ffff"},
    {"color4", "ffff00ff"}, {"fieldcolor", "000080ff"}, {"frisbeecolor", "ffffffff"},
};
constexpr size_t PROFILE_ITEMS = 19;

int framesToRead()
{
    const char* text = std::getenv("REAL_FRAME_BENCH_FRAMES");
    int frames = FRAMES;
    if (text != nullptr)
    {
        std::from_chars(text, text + std::strlen(text), frames);
    }
    return std::max(frames, 10);
}

// The probe the build puts beside this program.
fs::path frameCostProbe()
{
    return fs::read_symlink("/proc/self/exe").parent_path() / FRAME_COST_PROBE_NAME;
}

struct FrameLine
{
    int64_t swapNanos = 0;
    int64_t own = 0;
    int64_t swap = 0;
    int64_t after = 0;
    int64_t limiter = 0;
    int64_t faults = 0;
    int64_t draws = 0;
};

std::optional<FrameLine> parseLine(const std::string& line)
{
    FrameLine f;
    const char* p = line.data();
    const char* end = p + line.size();
    for (int64_t* field : {&f.swapNanos, &f.own, &f.swap, &f.after, &f.limiter, &f.faults, &f.draws})
    {
        while (p < end && *p == ' ')
        {
            ++p;
        }
        const auto [next, error] = std::from_chars(p, end, *field);
        if (error != std::errc())
        {
            return std::nullopt;
        }
        p = next;
    }
    return f;
}

// The probe's lines, written to a file the game holds open on an inherited descriptor.
class FrameFile
{
public:
    explicit FrameFile(const fs::path& path_) : path(path_)
    {
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_APPEND, 0600);
        if (fd < 0)
        {
            throw std::runtime_error("cannot make " + path.string() + ": " + std::strerror(errno));
        }
    }
    ~FrameFile() { ::close(fd); }
    FrameFile(const FrameFile&) = delete;
    FrameFile& operator=(const FrameFile&) = delete;

    int descriptor() const { return fd; }
    const fs::path& file() const { return path; }
    // Lines of the file taken so far, kept or not.
    size_t taken() const { return linesTaken; }

    // Every whole line written since the last call.
    std::vector<FrameLine> take()
    {
        std::ifstream in(path, std::ios::binary);
        in.seekg(static_cast<std::streamoff>(read));
        std::string chunk((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<FrameLine> lines;
        size_t begin = 0;
        for (size_t end = chunk.find('\n'); end != std::string::npos; end = chunk.find('\n', begin))
        {
            if (std::optional<FrameLine> line = parseLine(chunk.substr(begin, end - begin)))
            {
                lines.push_back(*line);
            }
            ++linesTaken;
            begin = end + 1;
        }
        read += begin;
        return lines;
    }

    // Waits for `count` more frames; throws when they do not come within the limit.
    std::vector<FrameLine> frames(size_t count, e2e::GameProcess& game)
    {
        std::vector<FrameLine> got;
        const auto deadline =
            std::chrono::steady_clock::now() + LIMIT + std::chrono::milliseconds(count * 40);
        while (got.size() < count)
        {
            if (!game.running() || std::chrono::steady_clock::now() > deadline)
            {
                throw std::runtime_error("the game showed " + std::to_string(got.size()) + " of " +
                                         std::to_string(count) + " frames; it wrote:\n" + game.output());
            }
            std::vector<FrameLine> more = take();
            got.insert(got.end(), more.begin(), more.end());
            std::this_thread::sleep_for(20ms);
        }
        // Lines past the count are dropped with the rest that came in the same read.
        got.resize(count);
        return got;
    }

private:
    fs::path path;
    int fd = -1;
    size_t read = 0;
    size_t linesTaken = 0;
};

// The main thread's user and system time in nanoseconds, from /proc (ticks of the kernel's clock).
int64_t mainThreadCpu(pid_t pid)
{
    const std::string file = "/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/stat";
    std::ifstream in(file);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Fields after the command's closing parenthesis: state is field 3, utime 14 and stime 15.
    const size_t close = text.rfind(')');
    if (close == std::string::npos)
    {
        throw std::runtime_error("cannot read " + file);
    }
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    int64_t utime = 0;
    int64_t stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i)
    {
        if (i == 14)
        {
            utime = std::stoll(field);
        }
        else if (i == 15)
        {
            stime = std::stoll(field);
        }
    }
    return (utime + stime) * (1'000'000'000 / ::sysconf(_SC_CLK_TCK));
}

class Run
{
public:
    Run() : scratch(fs::temp_directory_path() / ("skyloftball-real-frame-" + std::to_string(::getpid())))
    {
        if (!screen.ok())
        {
            throw std::runtime_error("needs a display (run under Xvfb)");
        }
        fs::remove_all(scratch);
        fs::create_directories(scratch);
        server = std::make_unique<e2e::LocalServer>(scratch);
        codeFile = server->addPlayer("bench");
        if (!server->start(false))
        {
            throw std::runtime_error("skyloftball-server did not start:\n" + server->log());
        }
        bool written =
            server->writeProfile(codeFile, "teamsize", 7) && server->writeProfile(codeFile, "scorelimit", 15);
        for (const auto& [column, value] : COLOURS)
        {
            written = written && server->writeProfile(codeFile, column, value);
        }
        if (!written)
        {
            throw std::runtime_error("the profile was not written:\n" + server->log());
        }
    }

    // The server stops before its folder goes.
    ~Run()
    {
        server.reset();
        std::error_code ignored;
        fs::remove_all(scratch, ignored);
    }
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    // A fresh game signed in, its window shown and its profile loaded.
    struct Game
    {
        std::unique_ptr<e2e::GameProcess> process;
        std::unique_ptr<FrameFile> frames;
        unsigned long window = 0;
    };

    Game start(const std::string& name)
    {
        Game game;
        game.process = std::make_unique<e2e::GameProcess>(scratch, name + std::to_string(++started));
        game.frames = std::make_unique<FrameFile>(scratch / (name + std::to_string(started) + "-frames.txt"));
        std::vector<std::string> wrapper = {"env", "LD_PRELOAD=" + frameCostProbe().string(),
                                            "FRAME_COST_FD=" + std::to_string(game.frames->descriptor())};
        game.process->start(
            e2e::GameSettings{server->webPort(), server->keyStoreFolder(), server->matchPort(), {}},
            {codeFile.string()}, wrapper);
        const std::optional<unsigned long> window = screen.waitForWindow(
            game.process->pid(), [&] { return game.process->running(); }, LIMIT);
        if (!window)
        {
            throw std::runtime_error("no window of the game:\n" + game.process->output());
        }
        game.window = *window;
        if (!game.process->waitForLines("[Load]", PROFILE_ITEMS, LIMIT))
        {
            throw std::runtime_error(std::string("the profile was not loaded (the game ") +
                                     (game.process->running() ? "still runs" : "has ended") + "):\n" +
                                     game.process->output());
        }
        screen.restPointer(game.window);
        return game;
    }

    // Clicks at `at`, then waits until the trace shows a scene built after the click and a few
    // steps of it.
    void clickThrough(Game& game, e2e::GameTrace& trace, std::pair<int, int> at, const char* what)
    {
        const int64_t builds = trace.latest().builds;
        screen.clickAt(game.window, at.first, at.second);
        screen.restPointer(game.window);
        const std::optional<e2e::TracedState> built =
            trace.waitFor([&](const e2e::TracedState& s) { return s.builds > builds; }, LIMIT);
        if (!built || !trace.waitForSteps(built->step, 20, LIMIT))
        {
            throw std::runtime_error(std::string("no screen after ") + what + ":\n" + game.process->output());
        }
    }

    e2e::GameScreen screen;
    fs::path scratch;
    std::unique_ptr<e2e::LocalServer> server;
    fs::path codeFile;
    int started = 0;
};

// Made by the first benchmark that runs; ended by main.
Run* instance = nullptr;

Run& run()
{
    if (instance == nullptr)
    {
        instance = new Run();
    }
    return *instance;
}

double percentile(std::vector<int64_t> values, double q)
{
    std::sort(values.begin(), values.end());
    return static_cast<double>(values[static_cast<size_t>(q * static_cast<double>(values.size() - 1))]);
}

double mean(const std::vector<FrameLine>& frames, int64_t FrameLine::*field)
{
    double sum = 0;
    for (const FrameLine& f : frames)
    {
        sum += static_cast<double>(f.*field);
    }
    return sum / static_cast<double>(frames.size());
}

// Copies the game's frame lines and state trace into the folder REAL_FRAME_BENCH_KEEP names, with
// the line number (from 0) of the first measured frame.
void keepFiles(Run::Game& game, const char* screenName, size_t firstMeasured)
{
    const char* folder = std::getenv("REAL_FRAME_BENCH_KEEP");
    if (folder == nullptr || *folder == '\0')
    {
        return;
    }
    const fs::path to(folder);
    fs::create_directories(to);
    const std::string prefix = screenName;
    fs::copy_file(game.frames->file(), to / (prefix + "-frames.txt"), fs::copy_options::overwrite_existing);
    fs::copy_file(game.process->traceFile(), to / (prefix + "-trace.txt"),
                  fs::copy_options::overwrite_existing);
    std::ofstream(to / (prefix + "-measured.txt")) << firstMeasured << "\n";
}

// Reads the frames of a game at its screen and reports them; the game is killed after.
void measure(benchmark::State& state, Run::Game& game, const char* screenName)
{
    // The warm-up counts from the screen on: the frames shown on the way there (the menus of the
    // match, the frame that builds the match and its first draws) are left out.
    game.frames->take();
    game.frames->frames(static_cast<size_t>(std::min(WARM_UP, framesToRead())), *game.process);
    const size_t firstMeasured = game.frames->taken();
    const pid_t pid = game.process->pid();
    const int64_t cpuBefore = mainThreadCpu(pid);
    const std::vector<FrameLine> frames =
        game.frames->frames(static_cast<size_t>(framesToRead()), *game.process);
    const int64_t cpuAfter = mainThreadCpu(pid);
    game.process->kill();
    keepFiles(game, screenName, firstMeasured);

    std::vector<int64_t> own;
    std::vector<int64_t> intervals;
    int64_t late = 0;
    int64_t faults = 0;
    for (size_t i = 0; i < frames.size(); ++i)
    {
        own.push_back(frames[i].own);
        if (i > 0)
        {
            intervals.push_back(frames[i].swapNanos - frames[i - 1].swapNanos);
        }
        late += frames[i].limiter == 0 ? 1 : 0;
        faults += frames[i].faults;
    }
    const double count = static_cast<double>(frames.size());
    const double ownMean = mean(frames, &FrameLine::own);
    state.SetIterationTime(ownMean / 1e9);
    state.counters["own_mean_us"] = ownMean / 1e3;
    state.counters["own_p50_us"] = percentile(own, 0.50) / 1e3;
    state.counters["own_p99_us"] = percentile(own, 0.99) / 1e3;
    state.counters["swap_us"] = mean(frames, &FrameLine::swap) / 1e3;
    state.counters["after_us"] = mean(frames, &FrameLine::after) / 1e3;
    state.counters["limiter_us"] = mean(frames, &FrameLine::limiter) / 1e3;
    // The span of /proc's reading starts after the warm-up's last line was read, so one frame
    // more or less may fall into it; over hundreds of frames that is within the ticks' grain.
    state.counters["thread_us"] = static_cast<double>(cpuAfter - cpuBefore) / count / 1e3;
    state.counters["interval_p50_ms"] = percentile(intervals, 0.50) / 1e6;
    state.counters["interval_p99_ms"] = percentile(intervals, 0.99) / 1e6;
    state.counters["faults"] = static_cast<double>(faults) / count;
    state.counters["draws"] = mean(frames, &FrameLine::draws);
    state.counters["late"] = static_cast<double>(late);
}

// The members of team 1 on the field of the trace's newest line.
int teamSizeOf(const e2e::TracedState& state)
{
    return static_cast<int>(std::count_if(state.members.begin(), state.members.end(),
                                          [](const e2e::TracedMember& m) { return m.kind == '1'; }));
}

void BM_RealSignedInMenu(benchmark::State& state)
{
    for (auto _ : state)
    {
        try
        {
            // The menu draws its attract match's team size at random: a full run starts the game
            // again until it is seven a side (the most to draw), a short run takes the first.
            const int tries = framesToRead() >= FRAMES ? MENU_TRIES : 1;
            for (int i = 1;; ++i)
            {
                Run::Game game = run().start("menu");
                e2e::GameTrace trace(game.process->traceFile());
                const std::optional<e2e::TracedState> shown = trace.waitFor(
                    [](const e2e::TracedState& s) { return s.step > 30 && !s.members.empty(); }, LIMIT);
                if (!shown)
                {
                    throw std::runtime_error("no attract match:\n" + game.process->output());
                }
                const int size = teamSizeOf(*shown);
                if (size == 7 || i >= tries)
                {
                    state.counters["team_size"] = size;
                    measure(state, game, "menu");
                    break;
                }
            }
        }
        catch (const std::exception& e)
        {
            state.SkipWithError(e.what());
            return;
        }
    }
}

void BM_RealLocalMatch(benchmark::State& state)
{
    for (auto _ : state)
    {
        try
        {
            Run& r = run();
            Run::Game game = r.start("match");
            e2e::GameTrace trace(game.process->traceFile());
            if (!trace.waitFor([](const e2e::TracedState& s) { return s.step > 30; }, LIMIT))
            {
                throw std::runtime_error("no trace of the menu:\n" + game.process->output());
            }
            r.clickThrough(game, trace, TWO_PLAYER, "Two Player");
            r.clickThrough(game, trace, OFFLINE_MULTIPLAYER, "Offline Multiplayer");
            r.clickThrough(game, trace, NEXT, "Next");
            r.clickThrough(game, trace, CHOOSER_CANCEL, "the first chooser's Cancel");
            r.screen.clickAt(game.window, CHOOSER_CANCEL.first, CHOOSER_CANCEL.second);
            r.screen.restPointer(game.window);
            if (!trace.waitFor([](const e2e::TracedState& s) { return s.scene == MATCH_SCENE; }, LIMIT))
            {
                throw std::runtime_error("no match:\n" + game.process->output());
            }
            state.counters["team_size"] = teamSizeOf(trace.latest());
            measure(state, game, "match");
        }
        catch (const std::exception& e)
        {
            state.SkipWithError(e.what());
            return;
        }
    }
}

BENCHMARK(BM_RealSignedInMenu)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RealLocalMatch)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    ::signal(SIGPIPE, SIG_IGN);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::fflush(stdout);
    std::fflush(stderr);
    // The server and the display stay up to here; the run's folder goes with the server.
    delete instance;
    return 0;
}
