// Loaded into a program with LD_PRELOAD by the start-up benchmark. Each buffer swap through GLFW
// writes, once it has returned, one line to the descriptor named by SWAP_TIMES_FD: the monotonic
// clock in nanoseconds and the draw calls (glDrawArrays and glDrawElements) of the frame it
// showed. The clock is the system-wide one, so the benchmark compares the lines with the moment it
// started the program; the draw calls tell a loading screen (a clear and a text) from a menu.
// The draw entry points are counted by handing out wrappers from glfwGetProcAddress, through which
// the engine loads every GL entry point. Without the variable everything only passes through.

#include "PreloadHooks.hpp"

#include <atomic>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <unistd.h>

struct GLFWwindow;

namespace
{

using SwapBuffers = void (*)(GLFWwindow*);
using zid::bench::GetProcAddress;
using zid::bench::handOut;
using zid::bench::next;
using zid::bench::Proc;
using DrawArrays = void (*)(unsigned, int, int);
using DrawElements = void (*)(unsigned, int, unsigned, const void*);

// The frame's draw calls; GL is used from the main thread only, but the swap may read from another.
std::atomic<int64_t> draws{0};
DrawArrays realDrawArrays = nullptr;
DrawElements realDrawElements = nullptr;

void countedDrawArrays(unsigned mode, int first, int count)
{
    draws.fetch_add(1, std::memory_order_relaxed);
    realDrawArrays(mode, first, count);
}

void countedDrawElements(unsigned mode, int count, unsigned type, const void* indices)
{
    draws.fetch_add(1, std::memory_order_relaxed);
    realDrawElements(mode, count, type, indices);
}

int swapTimesFd()
{
    static const int fd = zid::bench::descriptorFrom("SWAP_TIMES_FD");
    return fd;
}

} // namespace

extern "C" Proc glfwGetProcAddress(const char* name)
{
    static const auto real = next<GetProcAddress>("glfwGetProcAddress");
    const Proc proc = real(name);
    if (proc == nullptr || swapTimesFd() < 0)
    {
        return proc;
    }
    if (std::strcmp(name, "glDrawArrays") == 0)
    {
        return handOut(proc, realDrawArrays, &countedDrawArrays);
    }
    if (std::strcmp(name, "glDrawElements") == 0)
    {
        return handOut(proc, realDrawElements, &countedDrawElements);
    }
    return proc;
}

extern "C" void glfwSwapBuffers(GLFWwindow* window)
{
    static const auto real = next<SwapBuffers>("glfwSwapBuffers");
    real(window);
    const int fd = swapTimesFd();
    if (fd < 0)
    {
        return;
    }
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    // Each number has at most 20 digits: room for both, the space and the end of the line.
    char line[48];
    char* end =
        std::to_chars(line, line + 22, static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec).ptr;
    *end++ = ' ';
    end = std::to_chars(end, line + sizeof line - 1, draws.exchange(0, std::memory_order_relaxed)).ptr;
    *end++ = '\n';
    // A reader that has gone only ends the lines, never the program.
    if (::write(fd, line, static_cast<size_t>(end - line)) < 0)
    {
        return;
    }
}
