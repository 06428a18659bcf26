/*
 * Stores the first exception of a thread's callbacks until the polling code takes it out.
 */
#include "backends/desktop/CallbackGuard.hpp"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

namespace zid
{
namespace
{

thread_local std::exception_ptr pending;

} // namespace

void CallbackGuard::keep(std::exception_ptr error) noexcept
{
    if (!pending)
    {
        pending = std::move(error);
    }
}

bool CallbackGuard::hasPending() noexcept
{
    return static_cast<bool>(pending);
}

void CallbackGuard::rethrowPending()
{
    if (pending)
    {
        std::exception_ptr error = std::move(pending);
        // A moved-from exception_ptr need not be null, and nothing after the throw could empty the
        // slot.
        pending = nullptr;
        std::rethrow_exception(error);
    }
}

void CallbackGuard::pollEvents()
{
    glfwPollEvents();
    rethrowPending();
}

} // namespace zid
