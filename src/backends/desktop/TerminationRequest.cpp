#include "backends/desktop/TerminationRequest.hpp"

#include <atomic>
#include <csignal>

namespace zid::TerminationRequest
{

namespace
{

std::atomic<bool> requested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the handler may only touch a lock-free flag");

extern "C" void noteTermination(int)
{
    requested.store(true, std::memory_order_relaxed);
}

} // namespace

void install()
{
    struct sigaction action
    {
    };
    action.sa_handler = noteTermination;
    sigemptyset(&action.sa_mask);
    // One-shot: the next signal ends the process. Restarted calls keep blocking reads whole.
    action.sa_flags = SA_RESETHAND | SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

bool take() noexcept
{
    return requested.exchange(false, std::memory_order_relaxed);
}

} // namespace zid::TerminationRequest
