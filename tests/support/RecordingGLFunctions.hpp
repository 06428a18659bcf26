#pragma once

// A recording stand-in for the whole table of GL entry points: while an object of this class
// lives, every entry records its calls (which function, with which integer, float, pointer and
// text arguments) instead of reaching a driver, so binding code can be checked without a
// context. Entries that return a value return `returnValue` (or `returnPointer` for pointer
// results). For the functions named in `outputs`, the values are written through the call's first
// writable number pointer, as a driver answering a query would. The previous table comes back
// when the object goes away. One object at a time, main thread only.

#include "backends/desktop/GLFunctions.hpp"

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

namespace zid::testing
{

struct RecordedCall
{
    GLFunctionId id;
    std::vector<int64_t> ints;
    std::vector<double> floats;
    std::vector<const void*> pointers;
    std::vector<std::string> texts;
};

class RecordingGLFunctions
{
public:
    RecordingGLFunctions() : saved(GLFunctions::table())
    {
        current = this;
        GLFunctions& t = GLFunctions::table();
#define ZID_RECORD_ENTRY(ret, name, params)                                                                  \
    t.name = &Recorder<GLFunctionId::name, GLFunctions::name##_t>::call;
        ZID_GL_FUNCTIONS(ZID_RECORD_ENTRY)
#undef ZID_RECORD_ENTRY
    }
    ~RecordingGLFunctions()
    {
        GLFunctions::table() = saved;
        current = nullptr;
    }
    RecordingGLFunctions(const RecordingGLFunctions&) = delete;
    RecordingGLFunctions& operator=(const RecordingGLFunctions&) = delete;

    // The calls of one function, in order.
    std::vector<RecordedCall> callsOf(GLFunctionId id) const
    {
        std::vector<RecordedCall> found;
        for (const RecordedCall& call : calls)
        {
            if (call.id == id)
            {
                found.push_back(call);
            }
        }
        return found;
    }

    // Calls other than the state queries that binding code makes for its own checks.
    std::vector<RecordedCall> callsExceptQueries() const
    {
        std::vector<RecordedCall> found;
        for (const RecordedCall& call : calls)
        {
            if (call.id != GLFunctionId::glGetIntegerv)
            {
                found.push_back(call);
            }
        }
        return found;
    }

    std::vector<RecordedCall> calls;
    int64_t returnValue = 0;
    const void* returnPointer = nullptr;
    std::map<GLFunctionId, std::vector<double>> outputs;

private:
    template <typename T> static void record(RecordedCall& call, T value)
    {
        if constexpr (std::is_same_v<T, const char*>)
        {
            call.texts.emplace_back(value != nullptr ? value : "");
        }
        else if constexpr (std::is_pointer_v<T>)
        {
            call.pointers.push_back(reinterpret_cast<const void*>(value));
        }
        else if constexpr (std::is_floating_point_v<T>)
        {
            call.floats.push_back(value);
        }
        else
        {
            call.ints.push_back(static_cast<int64_t>(value));
        }
    }

    // Writes the configured outputs through the first pointer to writable numbers.
    template <typename T> static void answer(bool& done, const std::vector<double>& values, T value)
    {
        if constexpr (std::is_pointer_v<T>)
        {
            using Pointee = std::remove_pointer_t<T>;
            if constexpr (!std::is_const_v<Pointee> && std::is_arithmetic_v<Pointee>)
            {
                if (!done && value != nullptr)
                {
                    for (size_t i = 0; i < values.size(); ++i)
                    {
                        value[i] = static_cast<Pointee>(values[i]);
                    }
                    done = true;
                }
            }
        }
    }

    template <GLFunctionId Id, typename F> struct Recorder;
    template <GLFunctionId Id, typename R, typename... A> struct Recorder<Id, R (*)(A...)>
    {
        static R call(A... args)
        {
            RecordedCall recorded{Id, {}, {}, {}, {}};
            (record(recorded, args), ...);
            current->calls.push_back(recorded);
            if (auto found = current->outputs.find(Id); found != current->outputs.end())
            {
                [[maybe_unused]] bool done = false;
                (answer(done, found->second, args), ...);
            }
            if constexpr (std::is_pointer_v<R>)
            {
                return static_cast<R>(const_cast<void*>(current->returnPointer));
            }
            else if constexpr (!std::is_void_v<R>)
            {
                return static_cast<R>(current->returnValue);
            }
        }
    };

    static inline RecordingGLFunctions* current = nullptr;
    GLFunctions saved;
};

} // namespace zid::testing
