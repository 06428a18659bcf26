#pragma once

// The match server's loop: one thread waits with epoll on the listener's sockets, an eventfd (the
// pool's results, the lobbies' datagrams, tasks of other threads and the stop request), a 50 ms
// timerfd (the pushes and the session deadlines) and the 60 Hz step timerfd, and ties the parts
// together (see MatchServer.hpp).
//
// MatchServer owns one and reaches its parts directly: the parts state which thread may call
// what. start() and stop() from the controlling thread, post() from any thread; everything else
// runs on the loop.

#include "match/DatagramHandler.hpp"
#include "match/DtlsListener.hpp"
#include "match/KnownSenders.hpp"
#include "match/LiveMatches.hpp"
#include "match/LobbyThread.hpp"
#include "match/MatchServer.hpp"
#include "match/NoticePush.hpp"
#include "match/SharedCounters.hpp"
#include "match/StepTimer.hpp"
#include "match/StorePool.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

namespace skyloftball::server
{

struct MatchLoop
{
    using Clock = std::chrono::steady_clock;

    // `store` and `key` are borrowed and must outlive the loop.
    MatchLoop(Store& store, const SecretKey& key, MatchServerOptions options);
    ~MatchLoop();
    MatchLoop(const MatchLoop&) = delete;
    MatchLoop& operator=(const MatchLoop&) = delete;

    Store& store;
    DatagramHandler handler;
    MatchServerOptions options;
    SharedCounters counts;
    DtlsListener listener;
    NoticePush push;
    StorePool pool;
    LobbyThread lobbies;
    LiveMatches live;
    StepTimer steps;
    KnownSenders senders;
    int epollFd = -1;
    int wakeFd = -1;
    int timerFd = -1;
    std::thread loop;
    std::atomic<bool> stopping{false};
    bool started = false;

    // Owned by the loop thread.
    Clock::time_point lastStoreLog{};
    bool storeLogged = false;
    std::vector<StoreDone> ready;
    LobbyThread::Outbox lobbyTexts;
    // The session each account's newest match play came over (else its presence's).
    std::unordered_map<AccountId, uint64_t> playSession;
    // The sessions of this pass of the loop whose sockets are readable.
    std::vector<uint64_t> readableTags;

    // Loop work asked for by other threads (starts, test steps), run after the wake.
    std::mutex tasksLock;
    std::vector<std::function<void()>> tasks;

    void log(const std::string& line);
    // Closes the files; the listener and the step timer let go of theirs.
    void release();
    void watch(int fd, uint64_t tag);
    // Makes the files, starts the lobby thread, the pool and the loop. Throws zid::IoError.
    void start();
    void stop();
    void wake() const;
    void run();

    // A datagram read over `session`: a keep-alive is answered at once (KeepAlive.hpp); a live
    // match's input or forfeit that the known senders may read here is acted on at once;
    // everything else goes to the pool. False when the pool's queue is full.
    bool arrived(uint64_t session, std::string_view text, Clock::time_point received);
    // A session is gone: nothing more goes over it.
    void closed(uint64_t session);
    void drainResults();
    // One job of the pool, done.
    void done(StoreDone& d);

    void post(std::function<void()> task);
    void runTasks();
    // On the loop: the live match starts and its lobby, if any, closes.
    bool startLive(const LiveMatchSetup& start);
    void sendTo(AccountId account, std::string_view text);
    void tick();
};

} // namespace skyloftball::server
