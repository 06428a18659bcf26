#pragma once

// What the probes that benchmarks load into a program with LD_PRELOAD share: the next definition
// of a symbol they wrap, the descriptor their lines go to, and the handing out of a counting
// wrapper in place of a GL entry point that glfwGetProcAddress found.

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>

namespace zid::bench
{

using Proc = void (*)();
using GetProcAddress = Proc (*)(const char*);

// The definition of `name` after the probe's own, as the program would have called it.
template <typename F> F next(const char* name)
{
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

// The descriptor number in the environment variable `variable`; -1 when it is unset or no number.
inline int descriptorFrom(const char* variable)
{
    const char* text = std::getenv(variable);
    int value = -1;
    if (text != nullptr)
    {
        std::from_chars(text, text + std::strlen(text), value);
    }
    return value;
}

// Keeps `proc` as the entry point `counted` calls on and hands out `counted` instead.
template <typename F> Proc handOut(Proc proc, F& real, F counted)
{
    real = reinterpret_cast<F>(proc);
    return reinterpret_cast<Proc>(counted);
}

} // namespace zid::bench
