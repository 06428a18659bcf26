#pragma once

// Runs a piece of code in a forked child whose standard output and standard error are pipes, and
// returns how the child ended and what it wrote. For code that ends the process.

#include <cstdio>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace zid::test
{

struct ChildResult
{
    // The exit status, or -1 when the child did not exit normally.
    int status = -1;
    std::string out;
    std::string err;
};

// Runs `body` in a child process. A body that returns makes the child end with status 99.
inline ChildResult runInChild(const std::function<void()>& body)
{
    ChildResult result;
    int outPipe[2] = {-1, -1};
    int errPipe[2] = {-1, -1};
    if (pipe(outPipe) != 0 || pipe(errPipe) != 0)
    {
        return result;
    }
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0)
    {
        return result;
    }
    if (pid == 0)
    {
        dup2(outPipe[1], STDOUT_FILENO);
        dup2(errPipe[1], STDERR_FILENO);
        close(outPipe[0]);
        close(outPipe[1]);
        close(errPipe[0]);
        close(errPipe[1]);
        body();
        _exit(99);
    }
    close(outPipe[1]);
    close(errPipe[1]);
    // The child writes little, far below a pipe's capacity, so reading one pipe after the other
    // cannot dead-lock.
    auto drain = [](int fd, std::string& into)
    {
        char buffer[4096];
        ssize_t n = 0;
        while ((n = read(fd, buffer, sizeof(buffer))) > 0)
        {
            into.append(buffer, static_cast<size_t>(n));
        }
        close(fd);
    };
    drain(outPipe[0], result.out);
    drain(errPipe[0], result.err);
    int wstatus = 0;
    if (waitpid(pid, &wstatus, 0) == pid && WIFEXITED(wstatus))
    {
        result.status = WEXITSTATUS(wstatus);
    }
    return result;
}

} // namespace zid::test
