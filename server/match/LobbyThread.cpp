/*
 * Runs a Lobbies object on its own thread and joins it to the rest of the server by callbacks.
 * Signals come in through arrived() on the caller's thread, while run() calls tick() at every
 * lobbyTick; texts from both gather in outbox_ until takeOutbox() collects them. lock_ guards just
 * stop_, and outboxLock_ just the outbox.
 */
#include "match/LobbyThread.hpp"

#include "utils/ThreadName.hpp"

#include <exception>

namespace skyloftball::server
{

LobbyThread::LobbyThread(Store& store, const MatchServerOptions& options) : store_(store), options_(options)
{
}

LobbyThread::~LobbyThread()
{
    stop();
}

void LobbyThread::start(Start start, std::function<void()> wake)
{
    lobbies_ = std::make_unique<Lobbies>(
        store_,
        [this, wake](uint64_t session, const std::string& text)
        {
            {
                std::lock_guard<std::mutex> held(outboxLock_);
                outbox_.emplace_back(session, text);
            }
            // Called after outboxLock_ is released, so a woken loop can take the outbox without
            // waiting for this thread.
            wake();
        },
        [this, start = std::move(start)](const LobbyStart& s)
        {
            if (options_.lobbyStart)
            {
                options_.lobbyStart(s);
            }
            start(
                LiveMatchSetup{s.matchId, s.host.id, s.guest.id, s.teamSize, s.scoreLimit, s.startingPlayer});
        },
        options_.lobbyClock,
        options_.tournaments != nullptr ? Lobbies::VisitClock([this] { return options_.tournaments->now(); })
                                        : Lobbies::VisitClock());
    notices_ = std::make_unique<LobbyNotices>(
        store_, [this](MatchId match, AccountId account) { return lobbies_->present(match, account); },
        options_.noticeClock);
    stop_ = false;
    // Started last, since run() uses lobbies_ without a check.
    thread_ = std::thread(
        [this]
        {
            zid::nameCurrentThread("MatchLobby");
            run();
        });
}

void LobbyThread::stop()
{
    {
        // Set under lock_, so run() cannot miss the notification between testing stop_ and going
        // to sleep.
        std::lock_guard<std::mutex> held(lock_);
        stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable())
    {
        thread_.join();
    }
    // Dropped after the join, when run() no longer uses them, and notices first, because their
    // presence callback reaches into lobbies_.
    notices_.reset();
    lobbies_.reset();
    std::lock_guard<std::mutex> held(outboxLock_);
    outbox_.clear();
}

void LobbyThread::run()
{
    std::unique_lock<std::mutex> held(lock_);
    // False means a timeout, so it is time to tick. The lock is open during the tick, so stop()
    // can set the flag meanwhile.
    while (!wake_.wait_for(held, options_.lobbyTick, [&] { return stop_; }))
    {
        held.unlock();
        try
        {
            lobbies_->tick();
        }
        catch (const std::exception&)
        {
            // Out of memory: the next tick tries again.
        }
        held.lock();
    }
}

void LobbyThread::arrived(uint64_t session, DatagramResult& result)
{
    try
    {
        lobbies_->arrived(LobbySignal{result.match, result.sender, session, *result.lobby});
        // Comes second, so a presence query from the notices already sees this signal.
        notices_->arrived(result.match, result.sender, *result.lobby, result);
    }
    catch (const std::exception&)
    {
        // Out of memory: the client sends its presence again next frame.
    }
}

void LobbyThread::takeOutbox(Outbox& into)
{
    into.clear();
    std::lock_guard<std::mutex> held(outboxLock_);
    into.swap(outbox_);
}

bool LobbyThread::touchStarted(MatchId match)
{
    return lobbies_ && lobbies_->touchStarted(match);
}

void LobbyThread::closeStarted(MatchId match)
{
    if (lobbies_)
    {
        lobbies_->closeStarted(match);
    }
}

} // namespace skyloftball::server
