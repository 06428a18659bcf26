#pragma once

// Lists the GL calls a stretch of frames makes, or what each entry point costs: every entry of the
// GL table is wrapped by one that, while `recording` is set, writes its name and its scalar
// arguments (pointers as "*") to a line of text, and while `timing` is set, adds the calling
// thread's CPU time of the call (two clock reads, about a microsecond, are part of each) and one
// call to the entry point's totals; then it calls the driver's entry as before. Installed over a
// loaded table, which it gives back to be put back afterwards. Main thread only.

#include "backends/desktop/GLFunctions.hpp"

#include <array>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <type_traits>
#include <vector>

namespace zid::bench
{

struct GLCallTrace
{
    bool recording = false;
    std::vector<std::string> lines;
    bool timing = false;
    std::array<int64_t, static_cast<size_t>(GLFunctions::COUNT)> calls{};
    std::array<int64_t, static_cast<size_t>(GLFunctions::COUNT)> nanos{};

    static int64_t threadNanos() noexcept
    {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
    }

    static GLCallTrace& instance()
    {
        static GLCallTrace trace;
        return trace;
    }
};

namespace detail
{

template <typename T> void appendArgument(std::string& line, T value)
{
    char text[32] = {};
    if constexpr (std::is_pointer_v<T>)
    {
        std::snprintf(text, sizeof text, "*");
    }
    else if constexpr (std::is_floating_point_v<T>)
    {
        std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
    }
    else
    {
        std::snprintf(text, sizeof text, "%lld", static_cast<long long>(value));
    }
    if (line.back() != '(')
    {
        line += ", ";
    }
    line += text;
}

template <GLFunctionId Id, typename F> struct TracedGLCall;
template <GLFunctionId Id, typename R, typename... A> struct TracedGLCall<Id, R (*)(A...)>
{
    static inline R (*driver)(A...) = nullptr;

    static R call(A... args)
    {
        GLCallTrace& trace = GLCallTrace::instance();
        if (trace.recording)
        {
            std::string line = GLFunctions::nameOf(Id);
            line += '(';
            (appendArgument(line, args), ...);
            line += ')';
            trace.lines.push_back(std::move(line));
        }
        if (trace.timing)
        {
            const int64_t start = GLCallTrace::threadNanos();
            struct Add
            {
                GLCallTrace& to;
                int64_t start;
                ~Add()
                {
                    to.nanos[static_cast<size_t>(Id)] += GLCallTrace::threadNanos() - start;
                    ++to.calls[static_cast<size_t>(Id)];
                }
            } add{trace, start};
            return driver(args...);
        }
        return driver(args...);
    }
};

} // namespace detail

// Wraps every entry of the loaded table; returns the table as it was.
inline GLFunctions installGLCallTrace()
{
    GLFunctions& t = GLFunctions::table();
    const GLFunctions previous = t;
#define ZID_TRACED_GL_ENTRY(ret, name, params)                                                               \
    detail::TracedGLCall<GLFunctionId::name, GLFunctions::name##_t>::driver = t.name;                        \
    t.name = &detail::TracedGLCall<GLFunctionId::name, GLFunctions::name##_t>::call;
    ZID_GL_FUNCTIONS(ZID_TRACED_GL_ENTRY)
#undef ZID_TRACED_GL_ENTRY
    return previous;
}

} // namespace zid::bench
