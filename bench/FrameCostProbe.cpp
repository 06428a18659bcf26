// Loaded into the game with LD_PRELOAD by the real-program frame benchmark. It splits the main
// thread's CPU time at the frame limiter: the limiter only sleeps (nanosleep, clock_nanosleep) and
// yields (sched_yield) on that thread, and every frame ends with a buffer swap through GLFW, so a
// frame's own work runs from the return of the last sleep or yield before a swap to the swap's
// return. After each swap one line goes to the descriptor named by FRAME_COST_FD:
//
//     swapNanos ownNanos swapCpuNanos afterNanos limiterNanos minorFaults draws startNanos
//     switches preempted textureUploads bufferBytes programs
//
// swapNanos: the monotonic clock at the swap's return; ownNanos: the main thread's CPU time from
// the frame's start to the swap's return (the swap included); swapCpuNanos: the swap's own part of
// it; afterNanos: the CPU time from the previous swap's return to the limiter's first sleep or
// yield (events polled, tasks run, this probe's own line); limiterNanos: the CPU time from there to
// the frame's start (the limiter's sleeps, yields and the clock reads between them);
// minorFaults: the main thread's minor page faults since the previous swap; draws: the draw calls
// (glDrawArrays, glDrawElements) since then, counted through wrappers that glfwGetProcAddress hands
// out, through which the engine loads every GL entry point. A frame that started without any sleep
// or yield (a late frame) starts at the previous swap's return. The fields after draws tell a slow
// frame's cause: startNanos, the monotonic clock at the frame's start (so that a profile's samples
// can be put into their frames); switches and preempted, the main thread's voluntary and
// involuntary context switches during its own work (a preempted frame waited for a core); and,
// counted like the draws, textureUploads (glTexImage2D, glTexSubImage2D), bufferBytes (the bytes
// given to glBufferData and glBufferSubData) and programs (glCompileShader, glLinkProgram).
//
// Other threads (the driver's, the audio mixer, the web-service workers) pass straight through.
// Without the variable everything only passes through.

#include "PreloadHooks.hpp"

#include <cerrno>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

struct GLFWwindow;

namespace
{

using SwapBuffers = void (*)(GLFWwindow*);
using NanoSleep = int (*)(const timespec*, timespec*);
using ClockNanoSleep = int (*)(clockid_t, int, const timespec*, timespec*);
using SchedYield = int (*)();
using zid::bench::GetProcAddress;
using zid::bench::handOut;
using zid::bench::next;
using zid::bench::Proc;
using DrawArrays = void (*)(unsigned, int, int);
using DrawElements = void (*)(unsigned, int, unsigned, const void*);
using TexImage2D = void (*)(unsigned, int, int, int, int, int, unsigned, unsigned, const void*);
using TexSubImage2D = void (*)(unsigned, int, int, int, int, int, unsigned, unsigned, const void*);
using BufferData = void (*)(unsigned, std::ptrdiff_t, const void*, unsigned);
using BufferSubData = void (*)(unsigned, std::ptrdiff_t, std::ptrdiff_t, const void*);
using OneName = void (*)(unsigned);

// GL is used from the main thread only.
int64_t draws = 0;
int64_t textureUploads = 0;
int64_t bufferBytes = 0;
int64_t programs = 0;
DrawArrays realDrawArrays = nullptr;
DrawElements realDrawElements = nullptr;
TexImage2D realTexImage2D = nullptr;
TexSubImage2D realTexSubImage2D = nullptr;
BufferData realBufferData = nullptr;
BufferSubData realBufferSubData = nullptr;
OneName realCompileShader = nullptr;
OneName realLinkProgram = nullptr;

void countedDrawArrays(unsigned mode, int first, int count)
{
    ++draws;
    realDrawArrays(mode, first, count);
}

void countedDrawElements(unsigned mode, int count, unsigned type, const void* indices)
{
    ++draws;
    realDrawElements(mode, count, type, indices);
}

void countedTexImage2D(unsigned target, int level, int internal, int width, int height, int border,
                       unsigned format, unsigned type, const void* pixels)
{
    ++textureUploads;
    realTexImage2D(target, level, internal, width, height, border, format, type, pixels);
}

void countedTexSubImage2D(unsigned target, int level, int x, int y, int width, int height, unsigned format,
                          unsigned type, const void* pixels)
{
    ++textureUploads;
    realTexSubImage2D(target, level, x, y, width, height, format, type, pixels);
}

void countedBufferData(unsigned target, std::ptrdiff_t size, const void* data, unsigned usage)
{
    bufferBytes += size;
    realBufferData(target, size, data, usage);
}

void countedBufferSubData(unsigned target, std::ptrdiff_t offset, std::ptrdiff_t size, const void* data)
{
    bufferBytes += size;
    realBufferSubData(target, offset, size, data);
}

void countedCompileShader(unsigned shader)
{
    ++programs;
    realCompileShader(shader);
}

void countedLinkProgram(unsigned program)
{
    ++programs;
    realLinkProgram(program);
}

int costFd()
{
    static const int fd = zid::bench::descriptorFrom("FRAME_COST_FD");
    return fd;
}

bool onMainThread()
{
    return costFd() >= 0 && static_cast<pid_t>(::syscall(SYS_gettid)) == ::getpid();
}

int64_t nanosOf(clockid_t clock)
{
    timespec t{};
    ::clock_gettime(clock, &t);
    return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

int64_t threadCpu()
{
    return nanosOf(CLOCK_THREAD_CPUTIME_ID);
}

rusage threadUsage()
{
    rusage usage{};
    ::getrusage(RUSAGE_THREAD, &usage);
    return usage;
}

// Main thread only.
struct Frame
{
    bool started = false;
    int64_t lastSwapEnd = 0;
    // The CPU clock at the first limiter call and at the return of the last one since the last
    // swap; 0: none yet.
    int64_t firstLimiterStart = 0;
    int64_t lastLimiterEnd = 0;
    int64_t faultsAtSwap = 0;
    // The monotonic clock and the context switches at the return of the last limiter call (or
    // of the last swap while none has come since).
    int64_t startNanos = 0;
    int64_t switchesAtStart = 0;
    int64_t preemptedAtStart = 0;
    bool inSwap = false;
};

Frame frame;

// Around one limiter call on the main thread (never one made inside the swap).
template <typename Call> auto limiterCall(Call call)
{
    if (!onMainThread() || frame.inSwap || !frame.started)
    {
        return call();
    }
    const int64_t before = threadCpu();
    if (frame.firstLimiterStart == 0)
    {
        frame.firstLimiterStart = before;
    }
    auto result = call();
    const int callErrno = errno;
    // The frame's other starting figures are read first, so that their cost falls inside the
    // limiter's time.
    const rusage usage = threadUsage();
    frame.switchesAtStart = usage.ru_nvcsw;
    frame.preemptedAtStart = usage.ru_nivcsw;
    frame.startNanos = nanosOf(CLOCK_MONOTONIC);
    frame.lastLimiterEnd = threadCpu();
    // The clock reads leave the call's errno as the caller sees it.
    errno = callErrno;
    return result;
}

void writeLine(int64_t swapNanos, int64_t own, int64_t swapCpu, int64_t after, int64_t limiter,
               int64_t faults, int64_t switches, int64_t preempted)
{
    char line[320];
    char* end = line;
    for (const int64_t value : {swapNanos, own, swapCpu, after, limiter, faults, draws, frame.startNanos,
                                switches, preempted, textureUploads, bufferBytes, programs})
    {
        end = std::to_chars(end, line + sizeof line - 2, value).ptr;
        *end++ = ' ';
    }
    end[-1] = '\n';
    // A reader that has gone only ends the lines, never the program.
    if (::write(costFd(), line, static_cast<size_t>(end - line)) < 0)
    {
        return;
    }
}

} // namespace

extern "C" Proc glfwGetProcAddress(const char* name)
{
    static const auto real = next<GetProcAddress>("glfwGetProcAddress");
    const Proc proc = real(name);
    if (proc == nullptr || costFd() < 0)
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
    if (std::strcmp(name, "glTexImage2D") == 0)
    {
        return handOut(proc, realTexImage2D, &countedTexImage2D);
    }
    if (std::strcmp(name, "glTexSubImage2D") == 0)
    {
        return handOut(proc, realTexSubImage2D, &countedTexSubImage2D);
    }
    if (std::strcmp(name, "glBufferData") == 0)
    {
        return handOut(proc, realBufferData, &countedBufferData);
    }
    if (std::strcmp(name, "glBufferSubData") == 0)
    {
        return handOut(proc, realBufferSubData, &countedBufferSubData);
    }
    if (std::strcmp(name, "glCompileShader") == 0)
    {
        return handOut(proc, realCompileShader, &countedCompileShader);
    }
    if (std::strcmp(name, "glLinkProgram") == 0)
    {
        return handOut(proc, realLinkProgram, &countedLinkProgram);
    }
    return proc;
}

extern "C" int nanosleep(const timespec* request, timespec* remaining)
{
    static const auto real = next<NanoSleep>("nanosleep");
    return limiterCall([&] { return real(request, remaining); });
}

extern "C" int clock_nanosleep(clockid_t clock, int flags, const timespec* request, timespec* remaining)
{
    static const auto real = next<ClockNanoSleep>("clock_nanosleep");
    return limiterCall([&] { return real(clock, flags, request, remaining); });
}

extern "C" int sched_yield()
{
    static const auto real = next<SchedYield>("sched_yield");
    return limiterCall([&] { return real(); });
}

extern "C" void glfwSwapBuffers(GLFWwindow* window)
{
    static const auto real = next<SwapBuffers>("glfwSwapBuffers");
    if (!onMainThread())
    {
        real(window);
        return;
    }
    const int64_t swapStart = threadCpu();
    frame.inSwap = true;
    real(window);
    frame.inSwap = false;
    const int64_t swapEnd = threadCpu();
    const int64_t swapNanos = nanosOf(CLOCK_MONOTONIC);
    const rusage usage = threadUsage();
    const int64_t faults = usage.ru_minflt;
    if (frame.started)
    {
        const bool limited = frame.lastLimiterEnd != 0;
        const int64_t start = limited ? frame.lastLimiterEnd : frame.lastSwapEnd;
        writeLine(swapNanos, swapEnd - start, swapEnd - swapStart,
                  limited ? frame.firstLimiterStart - frame.lastSwapEnd : 0,
                  limited ? frame.lastLimiterEnd - frame.firstLimiterStart : 0, faults - frame.faultsAtSwap,
                  usage.ru_nvcsw - frame.switchesAtStart, usage.ru_nivcsw - frame.preemptedAtStart);
    }
    frame.started = true;
    draws = 0;
    textureUploads = 0;
    bufferBytes = 0;
    programs = 0;
    frame.firstLimiterStart = 0;
    frame.lastLimiterEnd = 0;
    frame.faultsAtSwap = faults;
    // The line's own cost falls into the next frame's time after the swap, not into a frame's own.
    const rusage after = threadUsage();
    frame.switchesAtStart = after.ru_nvcsw;
    frame.preemptedAtStart = after.ru_nivcsw;
    frame.startNanos = nanosOf(CLOCK_MONOTONIC);
    frame.lastSwapEnd = threadCpu();
}
