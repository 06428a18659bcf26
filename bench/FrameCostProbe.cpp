// Loaded into the game with LD_PRELOAD by the real-program frame benchmark. It splits the main
// thread's CPU time at the frame limiter: the limiter only sleeps (nanosleep, clock_nanosleep) and
// yields (sched_yield) on that thread, and every frame ends with a buffer swap through GLFW, so a
// frame's own work runs from the return of the last sleep or yield before a swap to the swap's
// return. After each swap one line goes to the descriptor named by FRAME_COST_FD:
//
//     swapNanos ownNanos swapCpuNanos afterNanos limiterNanos minorFaults draws
//
// swapNanos: the monotonic clock at the swap's return; ownNanos: the main thread's CPU time from
// the frame's start to the swap's return (the swap included); swapCpuNanos: the swap's own part of
// it; afterNanos: the CPU time from the previous swap's return to the limiter's first sleep or
// yield (events polled, tasks run, this probe's own line); limiterNanos: the CPU time from there to
// the frame's start (the limiter's sleeps, yields and the clock reads between them);
// minorFaults: the main thread's minor page faults since the previous swap; draws: the draw calls
// (glDrawArrays, glDrawElements) since then, counted through wrappers that glfwGetProcAddress hands
// out, through which the engine loads every GL entry point. A frame that started without any sleep
// or yield (a late frame) starts at the previous swap's return.
//
// Other threads (the driver's, the audio mixer, the web-service workers) pass straight through.
// Without the variable everything only passes through.

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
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
using Proc = void (*)();
using GetProcAddress = Proc (*)(const char*);
using DrawArrays = void (*)(unsigned, int, int);
using DrawElements = void (*)(unsigned, int, unsigned, const void*);

// GL is used from the main thread only.
int64_t draws = 0;
DrawArrays realDrawArrays = nullptr;
DrawElements realDrawElements = nullptr;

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

template <typename F> F next(const char* name)
{
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

int costFd()
{
    static const int fd = []
    {
        const char* text = std::getenv("FRAME_COST_FD");
        int value = -1;
        if (text != nullptr)
        {
            std::from_chars(text, text + std::strlen(text), value);
        }
        return value;
    }();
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

int64_t minorFaults()
{
    rusage usage{};
    ::getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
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
    frame.lastLimiterEnd = threadCpu();
    // The clock reads leave the call's errno as the caller sees it.
    errno = callErrno;
    return result;
}

void writeLine(int64_t swapNanos, int64_t own, int64_t swapCpu, int64_t after, int64_t limiter,
               int64_t faults)
{
    char line[160];
    char* end = line;
    for (const int64_t value : {swapNanos, own, swapCpu, after, limiter, faults, draws})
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
        realDrawArrays = reinterpret_cast<DrawArrays>(proc);
        return reinterpret_cast<Proc>(&countedDrawArrays);
    }
    if (std::strcmp(name, "glDrawElements") == 0)
    {
        realDrawElements = reinterpret_cast<DrawElements>(proc);
        return reinterpret_cast<Proc>(&countedDrawElements);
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
    const int64_t faults = minorFaults();
    if (frame.started)
    {
        const bool limited = frame.lastLimiterEnd != 0;
        const int64_t start = limited ? frame.lastLimiterEnd : frame.lastSwapEnd;
        writeLine(swapNanos, swapEnd - start, swapEnd - swapStart,
                  limited ? frame.firstLimiterStart - frame.lastSwapEnd : 0,
                  limited ? frame.lastLimiterEnd - frame.firstLimiterStart : 0, faults - frame.faultsAtSwap);
    }
    frame.started = true;
    draws = 0;
    frame.firstLimiterStart = 0;
    frame.lastLimiterEnd = 0;
    frame.faultsAtSwap = faults;
    // The line's own cost falls into the next frame's time after the swap, not into a frame's own.
    frame.lastSwapEnd = threadCpu();
}
