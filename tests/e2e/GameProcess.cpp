/*
 * Runs the game as a child process and watches it from outside. start writes the settings, forks
 * and replaces the child with the program, whose output goes to a file that the counting and
 * waiting methods read anew each time. The child's id is the shared state: running and kill reap
 * the process and set it to -1, which marks it as ended and keeps its wait status.
 */
#include "GameProcess.hpp"

#include "Waiting.hpp"
#include "support/TestPaths.hpp"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#ifndef ZID_SKYLOFTBALL_PROGRAM
#error "ZID_SKYLOFTBALL_PROGRAM names the game program"
#endif

namespace skyloftball::e2e
{

namespace fs = std::filesystem;

GameProcess::GameProcess(const fs::path& scratch, const std::string& name) : folder(scratch / name)
{
    for (const char* sub : {"config", "cache", "share", "home"})
    {
        fs::create_directories(folder / sub);
    }
}

GameProcess::~GameProcess()
{
    kill();
}

void GameProcess::start(const GameSettings& settings, const std::vector<std::string>& arguments,
                        const std::vector<std::string>& wrapper)
{
    const fs::path settingsFile = givenSettings.value_or(folder / "settings.properties");
    if (!givenSettings)
    {
        // The stream closes with this block, so the file is complete before the child starts.
        // Ports of 0 or less write no line.
        std::ofstream out(settingsFile);
        if (settings.webPort > 0)
        {
            out << "tolvaneSite=https://127.0.0.1:" << settings.webPort << "\n";
        }
        if (settings.keyStoreFolder)
        {
            out << "keyStoreFolder=" << settings.keyStoreFolder->string() << "\n";
        }
        if (settings.matchPort > 0)
        {
            out << "mainUdpServer=127.0.0.1\nmainPort=" << settings.matchPort << "\n";
        }
        for (const std::string& line : settings.extra)
        {
            out << line << "\n";
        }
    }
    // The wrapper comes first, so it is what gets executed, with the program and its arguments at
    // its end.
    std::vector<std::string> command = wrapper;
    command.emplace_back(ZID_SKYLOFTBALL_PROGRAM);
    command.insert(command.end(), arguments.begin(), arguments.end());
    const fs::path out = folder / "output.txt";
    child = ::fork();
    if (child == 0)
    {
        // Truncates the log, so a second start does not count lines of the first.
        const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, 1);
        ::dup2(fd, 2);
        if (::chdir(folder.c_str()) != 0)
        {
            // _Exit leaves without running the exit handlers and stream flushes copied from the
            // test process.
            std::_Exit(126);
        }
        ::setenv("SKYLOFTBALL_SETTINGS", settingsFile.c_str(), 1);
        ::setenv("HOME", (folder / "home").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (folder / "share").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (folder / "cache").c_str(), 1);
        ::setenv("ALSOFT_DRIVERS", "null", 1);
        ::setenv("SKYLOFTBALL_TRACE", (folder / "trace.txt").c_str(), 1);
        // The program's exit is checked for memory errors but not for leaks in the sanitizer
        // build: the X and GL libraries it loads are unloaded by then (see OfflineProgramTest).
        if (const char* options = std::getenv("ASAN_OPTIONS"))
        {
            // Appended last, because a later option overrides an earlier one.
            const std::string withoutLeaks = std::string(options) + ":detect_leaks=0";
            ::setenv("ASAN_OPTIONS", withoutLeaks.c_str(), 1);
        }
        // A signal mask survives exec, so signals blocked in the test process would stay blocked
        // in the game.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        std::vector<char*> argv;
        for (std::string& a : command)
        {
            argv.push_back(a.data());
        }
        // execvp needs the closing null; the pointers refer to the strings in command, which must
        // stay unchanged until then.
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        // Reached only when exec fails; 127 is also the shell's status for a command not found.
        std::_Exit(127);
    }
}

bool GameProcess::running()
{
    int got = 0;
    // WNOHANG returns 0 at once while the child lives. After reaping, the id may be given to
    // another process, so it is dropped.
    if (child > 0 && ::waitpid(child, &got, WNOHANG) == child)
    {
        child = -1;
        status = got;
    }
    return child > 0;
}

std::optional<int> GameProcess::waitForExit(std::chrono::milliseconds limit)
{
    if (!waitUntil([this] { return !running(); }, limit, std::chrono::milliseconds(20)) || !WIFEXITED(status))
    {
        return std::nullopt;
    }
    return WEXITSTATUS(status);
}

void GameProcess::kill()
{
    // Does nothing once the process has been reaped; otherwise waits for its end, so no zombie
    // remains.
    if (child > 0)
    {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        child = -1;
    }
}

std::string readFile(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string GameProcess::output() const
{
    return readFile(folder / "output.txt");
}

size_t GameProcess::countLines(const std::string& prefix) const
{
    size_t count = 0;
    std::istringstream lines(output());
    for (std::string line; std::getline(lines, line);)
    {
        // rfind at position 0 looks only at the line's start.
        count += line.rfind(prefix, 0) == 0 ? 1 : 0;
    }
    return count;
}

bool GameProcess::waitForLines(const std::string& prefix, size_t count, std::chrono::milliseconds limit)
{
    waitUntil([&] { return countLines(prefix) >= count || !running(); }, limit);
    // Counts again, since the process may write its last lines and end between the two checks
    // above.
    return countLines(prefix) >= count;
}

} // namespace skyloftball::e2e
