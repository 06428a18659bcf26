#pragma once

// The skyloftball-server program as tests run it: one command to its end with its output, or
// `serve` in the background until the test stops (SIGTERM) or kills (SIGKILL) it.

#include "server/support/FreePort.hpp"
#include "support/TestPaths.hpp"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#ifndef SKYLOFTBALL_SERVER_PROGRAM
#error "SKYLOFTBALL_SERVER_PROGRAM names the program under test"
#endif

namespace skyloftball::server::test
{

struct ProgramRun
{
    int status = -1;
    std::string out;
    std::string err;
};

inline std::string readWhole(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Starts the program with `arguments`, its output into two files; gives the pid.
inline pid_t spawnProgram(const std::vector<std::string>& arguments, const std::filesystem::path& outFile,
                          const std::filesystem::path& errFile)
{
    pid_t pid = ::fork();
    if (pid == 0)
    {
        int out = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0600);
        int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        ::dup2(out, 1);
        ::dup2(err, 2);
        std::vector<char*> argv;
        std::string program = SKYLOFTBALL_SERVER_PROGRAM;
        argv.push_back(program.data());
        std::vector<std::string> copies = arguments;
        for (std::string& a : copies)
        {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        // The test's own blocked signals must not pass on to the program.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    return pid;
}

inline int waitStatus(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR)
    {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Runs one command to its end in `scratch` (output files go there).
inline ProgramRun runProgram(const std::filesystem::path& scratch, const std::vector<std::string>& arguments)
{
    std::filesystem::path out = scratch / "run.out";
    std::filesystem::path err = scratch / "run.err";
    std::filesystem::remove(err);
    ProgramRun run;
    run.status = waitStatus(spawnProgram(arguments, out, err));
    run.out = readWhole(out);
    run.err = readWhole(err);
    return run;
}

// Runs one command in `scratch` as runProgram does, for at most `millis`: a program still running
// then (a server that should have refused to start) is killed and its status is -1.
inline ProgramRun runProgramFor(const std::filesystem::path& scratch,
                                const std::vector<std::string>& arguments, int millis)
{
    std::filesystem::path out = scratch / "run.out";
    std::filesystem::path err = scratch / "run.err";
    std::filesystem::remove(err);
    ProgramRun run;
    pid_t pid = spawnProgram(arguments, out, err);
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(millis);
    int status = 0;
    pid_t ended = 0;
    while ((ended = ::waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < until)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (ended == pid)
    {
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    else
    {
        ::kill(pid, SIGKILL);
        waitStatus(pid);
    }
    run.out = readWhole(out);
    run.err = readWhole(err);
    return run;
}

// `serve` in the background; its standard error (the log) goes to `log`.
class ServedProgram
{
public:
    ServedProgram(const std::filesystem::path& log_, std::vector<std::string> arguments) : log(log_)
    {
        std::filesystem::path out = log.string() + ".out";
        pid = spawnProgram(arguments, out, log);
    }
    ~ServedProgram() { kill(SIGKILL); }
    ServedProgram(const ServedProgram&) = delete;
    ServedProgram& operator=(const ServedProgram&) = delete;

    // Waits until the log shows `line` (the first `count` times); false after `millis` or when
    // the program ended.
    bool waitForLog(const std::string& line, int millis, int count = 1)
    {
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(millis);
        while (std::chrono::steady_clock::now() < until)
        {
            std::string text = readWhole(log);
            int seen = 0;
            for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
            {
                ++seen;
            }
            if (seen >= count)
            {
                return true;
            }
            int status = 0;
            if (pid > 0 && ::waitpid(pid, &status, WNOHANG) == pid)
            {
                pid = -1;
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    // Sends the signal and waits for the end; gives the exit status (or 128 + signal).
    int kill(int signal)
    {
        if (pid <= 0)
        {
            return -1;
        }
        ::kill(pid, signal);
        int status = waitStatus(pid);
        pid = -1;
        return status;
    }
    bool running() const { return pid > 0; }
    // The program's process id, -1 once it ended.
    pid_t processId() const { return pid; }

private:
    std::filesystem::path log;
    pid_t pid = -1;
};

} // namespace skyloftball::server::test
