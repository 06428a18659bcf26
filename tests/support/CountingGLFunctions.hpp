#pragma once

// A counting layer over the table of GL entry points: while an object of this class lives, every
// entry point counts its calls and then forwards them, unchanged, to the entry that was in the
// table before (the real driver, once loaded). Tests use it to show how many GL calls, or draw
// calls, a step makes; "no GL call" is a total of 0. The previous table comes back when the object
// goes away. One object at a time, main thread only.

#include "backends/desktop/GLFunctions.hpp"

#include <array>
#include <cstdint>
#include <initializer_list>

namespace zid::testing
{

class CountingGLFunctions
{
public:
    CountingGLFunctions() : saved(GLFunctions::table())
    {
        current = this;
        GLFunctions& t = GLFunctions::table();
#define ZID_COUNT_ENTRY(ret, name, params)                                                                   \
    t.name = &Counter<GLFunctionId::name, GLFunctions::name##_t, &GLFunctions::name>::call;
        ZID_GL_FUNCTIONS(ZID_COUNT_ENTRY)
#undef ZID_COUNT_ENTRY
    }
    ~CountingGLFunctions()
    {
        GLFunctions::table() = saved;
        current = nullptr;
    }
    CountingGLFunctions(const CountingGLFunctions&) = delete;
    CountingGLFunctions& operator=(const CountingGLFunctions&) = delete;

    int64_t count(GLFunctionId id) const { return counts[static_cast<size_t>(id)]; }
    int64_t count(std::initializer_list<GLFunctionId> ids) const
    {
        int64_t sum = 0;
        for (GLFunctionId id : ids)
        {
            sum += count(id);
        }
        return sum;
    }
    // Every call through the table since construction or the last reset.
    int64_t total() const
    {
        int64_t sum = 0;
        for (int64_t c : counts)
        {
            sum += c;
        }
        return sum;
    }
    // glDrawArrays and glDrawElements.
    int64_t drawCalls() const { return count({GLFunctionId::glDrawArrays, GLFunctionId::glDrawElements}); }
    void reset() { counts.fill(0); }

private:
    // Counts, then calls the entry of the same name in the saved table.
    template <GLFunctionId Id, typename F, F GLFunctions::*Entry> struct Counter;
    template <GLFunctionId Id, typename R, typename... A, R (*GLFunctions::*Entry)(A...)>
    struct Counter<Id, R (*)(A...), Entry>
    {
        static R call(A... args)
        {
            ++current->counts[static_cast<size_t>(Id)];
            return (current->saved.*Entry)(args...);
        }
    };

    static inline CountingGLFunctions* current = nullptr;
    GLFunctions saved;
    std::array<int64_t, static_cast<size_t>(GLFunctions::COUNT)> counts{};
};

} // namespace zid::testing
