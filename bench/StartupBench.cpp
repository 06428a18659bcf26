// Start-up of the real programs, each started afresh in every iteration under the display of the
// run (Xvfb) and timed by its own frames: a probe loaded with LD_PRELOAD (SwapTimesProbe) reports
// the moment of each buffer swap and the draw calls of the frame it showed, and an iteration's time
// runs from just before the program is started to the swap of the frame asked for. Then the
// program is killed.
// - the bare engine window (BareEngineWindow): its first frame;
// - the game offline (no web service, the match server's port answering nothing): its first menu
//   frame, the first with more draw calls than the loading screen's one text;
// - the game against a local skyloftball-server (free ports, its own data folder): the first menu
//   frame signed out, and with the code file of a player made by add-player, the first frame of
//   the signed-in menu (after the sign-in and the profile's loads; the log must name the load).
// Each run of the game has a fresh data and configuration folder; sound goes to OpenAL's null
// device for all programs alike.

#include "support/TestPaths.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <signal.h>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <benchmark/benchmark.h>

extern char** environ;

namespace
{

namespace fs = std::filesystem;

// The loading screen draws one text. With the web service, a menu's set-up frame draws only its
// buttons (5 to 7 draw calls) and from the next frame on also its attract match and titles (8 and
// more). Offline the menu draws its attract match's shapes, its texts and its buttons in 4 draw
// calls from its first frame on (the members' shapes share one run and the texts one batch).
constexpr int64_t MENU_DRAWS = 8;
constexpr int64_t OFFLINE_MENU_DRAWS = 4;
constexpr int TIME_OUT_MILLIS = 30'000;

int64_t monotonicNanos()
{
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

fs::path privateFolder(const char* stem)
{
    std::string pattern = (fs::temp_directory_path() / (std::string(stem) + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr)
    {
        throw std::runtime_error("cannot make a temporary folder: " + std::string(std::strerror(errno)));
    }
    return pattern;
}

// A UDP port that nothing listens on just now.
int closedUdpPort()
{
    const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (s < 0 || ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    {
        throw std::runtime_error("no free UDP port");
    }
    ::close(s);
    return ntohs(address.sin_port);
}

// Lines from a pipe, each waited for up to a deadline.
class LineReader
{
public:
    explicit LineReader(int fd_) : fd(fd_) {}
    ~LineReader() { ::close(fd); }
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    // The next line, or none at the end of the pipe or when `deadline` (monotonic) passed.
    std::optional<std::string> next(int64_t deadline)
    {
        for (;;)
        {
            if (const size_t end = buffer.find('\n'); end != std::string::npos)
            {
                std::string line = buffer.substr(0, end);
                buffer.erase(0, end + 1);
                return line;
            }
            const int64_t left = (deadline - monotonicNanos()) / 1'000'000;
            if (left <= 0)
            {
                return std::nullopt;
            }
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left)) <= 0)
            {
                continue;
            }
            char chunk[4096];
            const ssize_t n = ::read(fd, chunk, sizeof chunk);
            if (n <= 0)
            {
                return std::nullopt;
            }
            buffer.append(chunk, static_cast<size_t>(n));
        }
    }

private:
    int fd;
    std::string buffer;
};

struct Command
{
    std::string program;
    std::vector<std::string> args;
    // NAME=value entries over the benchmark's own environment.
    std::vector<std::string> environment;
    fs::path folder;
};

// Starts `command` in its folder with the probe's descriptor on 3 and its output in `log`.
pid_t start(const Command& command, int swapFd, const fs::path& log)
{
    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; ++e)
    {
        const std::string_view entry(*e);
        const std::string_view name = entry.substr(0, entry.find('='));
        const bool replaced =
            std::any_of(command.environment.begin(), command.environment.end(),
                        [name](const std::string& own)
                        { return own.compare(0, name.size() + 1, std::string(name) + "=") == 0; });
        if (!replaced && name != "LD_PRELOAD" && name != "SWAP_TIMES_FD")
        {
            environment.emplace_back(entry);
        }
    }
    environment.insert(environment.end(), command.environment.begin(), command.environment.end());
    std::vector<char*> envp;
    for (std::string& e : environment)
    {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);
    std::vector<std::string> args = command.args;
    args.insert(args.begin(), command.program);
    std::vector<char*> argv;
    for (std::string& a : args)
    {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);

    const pid_t pid = ::fork();
    if (pid == 0)
    {
        const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int in = ::open("/dev/null", O_RDONLY);
        if (out < 0 || in < 0 || ::chdir(command.folder.c_str()) != 0 || ::dup2(in, 0) < 0 ||
            ::dup2(out, 1) < 0 || ::dup2(out, 2) < 0 || (swapFd >= 0 && ::dup2(swapFd, 3) < 0))
        {
            ::_exit(127);
        }
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    if (pid < 0)
    {
        throw std::runtime_error("cannot start " + command.program);
    }
    return pid;
}

void stop(pid_t pid, int signal)
{
    ::kill(pid, signal);
    int status = 0;
    ::waitpid(pid, &status, 0);
}

std::string readAll(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct FirstFrame
{
    double seconds = 0;
    int64_t swaps = 0;
};

// What the program's output must show by the frame; empty: nothing.
using OutputCheck = bool (*)(const std::string& output);

// Runs `command` with the probe until a swap shows a frame of at least `draws` draw calls; its
// time from the start and the swaps up to it. Throws with the program's output when no such frame
// came within the time-out, or when the output by then fails `check`.
FirstFrame timeToFrame(Command command, int64_t draws, OutputCheck check)
{
    int fds[2];
    if (::pipe(fds) != 0)
    {
        throw std::runtime_error("no pipe");
    }
    command.environment.push_back(std::string("LD_PRELOAD=") + SWAP_TIMES_PROBE);
    command.environment.push_back("SWAP_TIMES_FD=3");
    const fs::path log = command.folder / "program.log";
    const int64_t begin = monotonicNanos();
    const pid_t pid = start(command, fds[1], log);
    ::close(fds[1]);
    LineReader swaps(fds[0]);
    const int64_t deadline = begin + int64_t{TIME_OUT_MILLIS} * 1'000'000;
    FirstFrame result;
    while (const std::optional<std::string> line = swaps.next(deadline))
    {
        int64_t at = 0;
        int64_t drawn = 0;
        const char* p = line->data();
        const char* end = p + line->size();
        const auto [afterTime, timeError] = std::from_chars(p, end, at);
        const auto [afterDraws, drawsError] = std::from_chars(afterTime + 1, end, drawn);
        ++result.swaps;
        if (timeError == std::errc() && drawsError == std::errc() && drawn >= draws)
        {
            result.seconds = static_cast<double>(at - begin) / 1e9;
            stop(pid, SIGKILL);
            if (check != nullptr && !check(readAll(log)))
            {
                throw std::runtime_error("the frame came before the output it needs; the program wrote:\n" +
                                         readAll(log));
            }
            return result;
        }
    }
    stop(pid, SIGKILL);
    throw std::runtime_error("no frame of " + std::to_string(draws) + " draw calls within " +
                             std::to_string(TIME_OUT_MILLIS / 1000) + " s; the program wrote:\n" +
                             readAll(log));
}

// A skyloftball-server on free ports with its own data folder, and one player made by add-player.
class LocalServer
{
public:
    LocalServer() : data(privateFolder("skyloftball-bench-server"))
    {
        run({"--data", data.string(), "init"});
        int fds[2];
        if (::pipe(fds) != 0)
        {
            throw std::runtime_error("no pipe");
        }
        pid = startWithOutput({"--data", data.string(), "serve", "--port", "0", "--match-port", "0"}, fds[1]);
        ::close(fds[1]);
        LineReader output(fds[0]);
        const int64_t deadline = monotonicNanos() + int64_t{TIME_OUT_MILLIS} * 1'000'000;
        while ((webPort == 0 || matchPort == 0))
        {
            const std::optional<std::string> line = output.next(deadline);
            if (!line)
            {
                throw std::runtime_error("skyloftball-server did not tell its ports");
            }
            webPort = webPort != 0 ? webPort : portAfter(*line, "serving https://127.0.0.1:");
            matchPort = matchPort != 0 ? matchPort : portAfter(*line, "match server on udp 127.0.0.1:");
        }
        codeFile = data / "bench.lumcode";
        run({"--data", data.string(), "add-player", "Bench", "--code-file", codeFile.string()});
    }

    ~LocalServer()
    {
        if (pid > 0)
        {
            stop(pid, SIGTERM);
        }
        std::error_code ignored;
        fs::remove_all(data, ignored);
    }

    LocalServer(const LocalServer&) = delete;
    LocalServer& operator=(const LocalServer&) = delete;

    std::string settings() const
    {
        return "tolvaneSite=https://127.0.0.1:" + std::to_string(webPort) +
               "\nkeyStoreFolder=" + (data / "pki").string() +
               "\nmainUdpServer=127.0.0.1\nmainPort=" + std::to_string(matchPort) + "\n";
    }

    fs::path data;
    fs::path codeFile;

private:
    static int portAfter(const std::string& line, std::string_view prefix)
    {
        const size_t at = line.find(prefix);
        int port = 0;
        if (at != std::string::npos)
        {
            const char* digits = line.data() + at + prefix.size();
            std::from_chars(digits, line.data() + line.size(), port);
        }
        return port;
    }

    pid_t startWithOutput(const std::vector<std::string>& args, int outFd)
    {
        std::vector<std::string> all = args;
        all.insert(all.begin(), SKYLOFTBALL_SERVER);
        std::vector<char*> argv;
        for (std::string& a : all)
        {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        const pid_t child = ::fork();
        if (child == 0)
        {
            const int in = ::open("/dev/null", O_RDONLY);
            if (in < 0 || ::dup2(in, 0) < 0 || ::dup2(outFd, 1) < 0 || ::dup2(outFd, 2) < 0)
            {
                ::_exit(127);
            }
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        if (child < 0)
        {
            throw std::runtime_error("cannot start skyloftball-server");
        }
        return child;
    }

    void run(const std::vector<std::string>& args)
    {
        int fds[2];
        if (::pipe(fds) != 0)
        {
            throw std::runtime_error("no pipe");
        }
        const pid_t child = startWithOutput(args, fds[1]);
        ::close(fds[1]);
        std::string output;
        {
            LineReader lines(fds[0]);
            const int64_t deadline = monotonicNanos() + int64_t{TIME_OUT_MILLIS} * 1'000'000;
            while (const std::optional<std::string> line = lines.next(deadline))
            {
                output += *line + "\n";
            }
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        {
            throw std::runtime_error("skyloftball-server " + args[2] + " failed:\n" + output);
        }
    }

    pid_t pid = -1;
    int webPort = 0;
    int matchPort = 0;
};

std::unique_ptr<LocalServer> server;

LocalServer& localServer()
{
    if (server == nullptr)
    {
        server = std::make_unique<LocalServer>();
    }
    return *server;
}

// The game's command with fresh data, configuration and settings in a folder of its own.
Command game(const std::string& settings, std::vector<std::string> args = {})
{
    Command command;
    command.program = SKYLOFTBALL_PROGRAM;
    command.args = std::move(args);
    command.folder = privateFolder("skyloftball-bench-game");
    const fs::path settingsFile = command.folder / "settings.properties";
    std::ofstream(settingsFile) << settings;
    command.environment = {"XDG_DATA_HOME=" + (command.folder / "data").string(),
                           "XDG_CONFIG_HOME=" + (command.folder / "config").string(),
                           "SKYLOFTBALL_SETTINGS=" + settingsFile.string(), "ALSOFT_DRIVERS=null"};
    return command;
}

// The profile's nineteen items logged as loaded (the six colours one by one, or at once when the
// player has none set): the signed-in menu, not a sign-out.
bool profileLoaded(const std::string& output)
{
    int loaded = 0;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);)
    {
        if (line.find("[Load] Game has loaded all the colors.") != std::string::npos)
        {
            loaded += 6;
        }
        else if (line.find("[Load] Game has loaded ") != std::string::npos)
        {
            ++loaded;
        }
    }
    return loaded >= 19;
}

template <typename Make>
void timeStarts(benchmark::State& state, Make make, int64_t draws, OutputCheck check = nullptr)
{
    int64_t swaps = 0;
    double fastest = 1e9;
    double slowest = 0;
    for (auto _ : state)
    {
        Command command = make();
        try
        {
            const FirstFrame first = timeToFrame(command, draws, check);
            state.SetIterationTime(first.seconds);
            swaps += first.swaps;
            fastest = std::min(fastest, first.seconds);
            slowest = std::max(slowest, first.seconds);
        }
        catch (const std::exception& e)
        {
            state.SkipWithError(e.what());
        }
        std::error_code ignored;
        fs::remove_all(command.folder, ignored);
        if (state.error_occurred())
        {
            return;
        }
    }
    state.counters["swaps_to_frame"] = static_cast<double>(swaps) / static_cast<double>(state.iterations());
    state.counters["fastest_ms"] = fastest * 1e3;
    state.counters["slowest_ms"] = slowest * 1e3;
}

void BM_BareEngineWindowFirstFrame(benchmark::State& state)
{
    timeStarts(
        state,
        []
        {
            Command command;
            command.program = BARE_ENGINE_WINDOW;
            command.folder = privateFolder("skyloftball-bench-bare");
            command.environment = {"ALSOFT_DRIVERS=null"};
            return command;
        },
        0);
}

void BM_GameFirstMenuFrameOffline(benchmark::State& state)
{
    timeStarts(
        state, [] { return game("tolvaneSite=\nmainPort=" + std::to_string(closedUdpPort()) + "\n"); },
        OFFLINE_MENU_DRAWS);
}

void BM_GameFirstMenuFrameLocalServer(benchmark::State& state)
{
    timeStarts(
        state, [] { return game(localServer().settings()); }, MENU_DRAWS);
}

void BM_GameSignedInMenuLocalServer(benchmark::State& state)
{
    timeStarts(
        state, [] { return game(localServer().settings(), {localServer().codeFile.string()}); }, MENU_DRAWS,
        profileLoaded);
}

void starts(benchmark::internal::Benchmark* b)
{
    b->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_BareEngineWindowFirstFrame)->Apply(starts);
BENCHMARK(BM_GameFirstMenuFrameOffline)->Apply(starts);
BENCHMARK(BM_GameFirstMenuFrameLocalServer)->Apply(starts);
BENCHMARK(BM_GameSignedInMenuLocalServer)->Apply(starts);

} // namespace

int main(int argc, char** argv)
{
    ::signal(SIGPIPE, SIG_IGN);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    server.reset();
    return 0;
}
