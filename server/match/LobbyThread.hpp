#pragma once

// The match server's lobbies on a thread of their own: the pool hands them the lobby datagrams
// it identified (with what they mean for notices), the thread moves them on every `lobbyTick`,
// and the datagrams they send wait in an outbox for the loop. A lobby that counted down to 0
// calls the options' lobbyStart hook there, then hands its live match to `start` (which must
// only queue it for the loop).
//
// Threads: start() and stop() from the controlling thread; arrived() from the pool's workers;
// takeOutbox() and closeStarted() from the loop.

#include "match/Lobbies.hpp"
#include "match/MatchServer.hpp"
#include "match/NoticeRules.hpp"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace skyloftball::server
{

class LobbyThread
{
public:
    using Start = std::function<void(const LiveMatchSetup&)>;
    // (session, text) pairs for the loop to send.
    using Outbox = std::vector<std::pair<uint64_t, std::string>>;

    // `store` and `options` are borrowed and must outlive this.
    LobbyThread(Store& store, const MatchServerOptions& options);
    ~LobbyThread();
    LobbyThread(const LobbyThread&) = delete;
    LobbyThread& operator=(const LobbyThread&) = delete;

    // `wake` runs whenever the outbox gets a datagram.
    void start(Start start, std::function<void()> wake);
    // Ends and joins the thread; the lobbies and the outbox are dropped. Idempotent.
    void stop();

    // One lobby datagram the handler accepted over `session`; adds what it held or withdrew to
    // the result's notices.
    void arrived(uint64_t session, DatagramResult& result);
    // Moves the queued datagrams into `into` (emptied first).
    void takeOutbox(Outbox& into);
    // A live match started: its lobby, if any, closes.
    void closeStarted(MatchId match);
    // An input of a live match read on the loop: its started lobby stays remembered (any thread).
    // False when the lobbies do not know it as started; arrived() must then read it.
    bool touchStarted(MatchId match);

private:
    void run();

    Store& store_;
    const MatchServerOptions& options_;
    std::unique_ptr<Lobbies> lobbies_;
    std::unique_ptr<LobbyNotices> notices_;
    std::mutex outboxLock_;
    Outbox outbox_;
    std::thread thread_;
    std::mutex lock_;
    std::condition_variable wake_;
    bool stop_ = false;
};

} // namespace skyloftball::server
