#pragma once

// The sweep of the tournament rules: Tournaments::expire at the engine's clock once at start and
// then every `period` (a minute in the program), on a thread of its own, so that a match nobody
// played within its week is decided even while no request comes. A failing store is logged (at
// most once an hour) and tried again at the next round.
//
// Threads: start() and stop() from one controlling thread; the events hook and the log run on the
// sweep's thread.

#include "store/Tournaments.hpp"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace skyloftball::server
{

class TournamentSweep
{
public:
    // What one round decided, when it decided anything.
    using Events = std::function<void(const TournamentEvents&)>;

    // The engine is borrowed and must outlive the sweep. `log` and `events` may be empty.
    TournamentSweep(Tournaments& tournaments, std::chrono::milliseconds period,
                    std::function<void(const std::string&)> log = {}, Events events = {});
    ~TournamentSweep();
    TournamentSweep(const TournamentSweep&) = delete;
    TournamentSweep& operator=(const TournamentSweep&) = delete;

    // Runs the first round on the sweep's thread at once. Idempotent.
    void start();
    // Ends the sweep's thread (a round under way finishes first). Idempotent.
    void stop();
    // Rounds run so far.
    std::uint64_t rounds() const;

private:
    void run();
    void round();

    Tournaments& tournaments_;
    std::chrono::milliseconds period_;
    std::function<void(const std::string&)> log_;
    Events events_;
    mutable std::mutex lock_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::uint64_t rounds_ = 0;
    std::chrono::steady_clock::time_point lastFailureLog_{};
    bool failureLogged_ = false;
    std::thread thread_;
};

} // namespace skyloftball::server
