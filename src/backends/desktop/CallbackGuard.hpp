#pragma once

// Keeps exceptions out of GLFW's C frames. Every GLFW callback of the desktop backend runs its
// body through CallbackGuard::run, which catches whatever the body throws and keeps it; the code
// that polls GLFW calls rethrowPending once the poll has returned (pollEvents does both), so the
// error surfaces on the polling thread with its type and message unchanged.
//
// Only the first exception since the last rethrow is kept: later ones inside the same poll are
// usually consequences of the first and are dropped. Callbacks keep running after a failure,
// because GLFW delivers the rest of the poll's events anyway.
//
// The kept exception is per thread (GLFW calls back on the thread that polls).

#include <exception>
#include <utility>

namespace zid
{

class CallbackGuard
{
public:
    CallbackGuard() = delete;

    // Runs `body`; an exception it throws is kept instead of leaving this call.
    template <typename Body> static void run(Body&& body) noexcept
    {
        try
        {
            std::forward<Body>(body)();
        }
        catch (...)
        {
            keep(std::current_exception());
        }
    }

    // Keeps `error` unless an earlier one is still waiting.
    static void keep(std::exception_ptr error) noexcept;
    static bool hasPending() noexcept;
    // Rethrows the kept exception, if any, and forgets it.
    static void rethrowPending();
    // glfwPollEvents, then rethrowPending.
    static void pollEvents();
};

} // namespace zid
