/*
 * Runs a background thread that repeatedly has the tournament engine settle overdue matches and
 * hands the resulting events to a hook. start() launches run(), which alternates round() with a
 * timed wait; stop() raises stopping_, wakes that wait and joins. lock_ guards stopping_ and
 * rounds_, the state shared with the controlling thread.
 */
#include "store/TournamentSweep.hpp"

#include <exception>

namespace skyloftball::server
{

TournamentSweep::TournamentSweep(Tournaments& tournaments, std::chrono::milliseconds period,
                                 std::function<void(const std::string&)> log, Events events)
    : tournaments_(tournaments), period_(period), log_(std::move(log)), events_(std::move(events))
{
}

TournamentSweep::~TournamentSweep() { stop(); }

void TournamentSweep::start()
{
    if (thread_.joinable())
        return;
    {
        std::lock_guard<std::mutex> held(lock_);
        // Cleared before the thread exists, so a sweep that was stopped can be started again.
        stopping_ = false;
    }
    thread_ = std::thread([this] { run(); });
}

void TournamentSweep::stop()
{
    {
        std::lock_guard<std::mutex> held(lock_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

std::uint64_t TournamentSweep::rounds() const
{
    std::lock_guard<std::mutex> held(lock_);
    return rounds_;
}

void TournamentSweep::run()
{
    std::unique_lock<std::mutex> held(lock_);
    while (!stopping_)
    {
        // The round runs unlocked, so stop() and rounds() need not wait for the store.
        held.unlock();
        round();
        held.lock();
        ++rounds_;
        // The predicate ends the wait at once on stop() and resumes it after a spurious wakeup.
        wake_.wait_for(held, period_, [this] { return stopping_; });
    }
}

void TournamentSweep::round()
{
    TournamentEvents events;
    try
    {
        events = tournaments_.expire(tournaments_.now());
    }
    catch (const std::exception& e)
    {
        const auto now = std::chrono::steady_clock::now();
        // failureLogged_ lets the first failure through, whatever the steady clock reads.
        if (log_ && (!failureLogged_ || now - lastFailureLog_ >= std::chrono::hours(1)))
        {
            failureLogged_ = true;
            lastFailureLog_ = now;
            log_(std::string("skyloftball-server: the tournament sweep failed: ") + e.what());
        }
        return;
    }
    if (events.empty())
        return;
    if (log_)
        log_("skyloftball-server: the tournament sweep expired matches (" + std::to_string(events.size()) +
             (events.size() == 1 ? " event)" : " events)"));
    if (events_)
        events_(events);
}

} // namespace skyloftball::server
