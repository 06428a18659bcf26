#pragma once

// The match server: DTLS 1.2 over UDP with a client certificate required and verified against the
// deployment's certificate authority, carrying the game's match datagrams.
//
// Its parts, each with its own thread and limits stated in its header:
// - the DTLS listener (DtlsListener.hpp): the context, the cookie exchange, admission, the
//   handshakes and the sessions, with the session and handshake limits against abuse;
// - the notice push (NoticePush.hpp): each recipient's held notices over its session, their
//   copies, gaps and marks;
// - the store pool (StorePool.hpp): the datagram handler's store work on a few bounded workers,
//   so a slow store never stalls the loop; an input or forfeit of a live match over a session
//   whose sender the store accepted within `identityRecheck` is read on the loop instead;
// - the lobby thread (LobbyThread.hpp): the lobbies (see Lobbies.hpp), moved on a thread of their
//   own; a lobby that counted down to 0 starts its live match on the loop, and a live match,
//   however started, closes its lobby;
// - the live matches (LiveMatches.hpp), stepped 60 times a second by the step timer
//   (StepTimer.hpp) on the loop and its step threads; their snapshots and results go to the
//   session each player's newest match play came over (else its presence's). The loop reads the
//   readable sessions' records in short batches, so that a step falls due at most one batch late
//   (a batch larger than a claim of the step threads would be decrypted on them).
//
// One event-loop thread ties them: it waits with epoll on the listener's sockets, an eventfd (the
// pool's results, the lobbies' datagrams, work posted by other threads and the stop request), a
// timerfd every 50 ms (pushes, deadlines, retransmission, idle sessions) and the step timer. It
// owns every session, the pushes and the live matches.
//
// Every datagram the server will not read (over the size limit, over a session's rate, from an
// unknown or locked sender, malformed, or beyond a full queue) is dropped and counted.
//
// Threads: start() and stop() from one controlling thread; counters() from any thread.

#include "match/DatagramHandler.hpp"
#include "match/LiveMatches.hpp"
#include "match/Lobbies.hpp"
#include "store/Tournaments.hpp"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace skyloftball::server
{

struct MatchLoop;

struct MatchServerOptions
{
    std::string address = "127.0.0.1";
    // 0 picks a free port (tests); port() tells which.
    int port = 11442;
    std::filesystem::path certificateFile; // server certificate, then the authority (PEM)
    std::filesystem::path privateKeyFile;  // PEM
    std::filesystem::path caFile;          // the authority the clients' certificates chain to
    // Signed-in sessions; a newcomer that signs in to a full table takes the place of the
    // signed-in session idle longest.
    size_t maxSessions = 1024;
    // Handshakes and sessions that have shown no account yet, beside the signed-in ones; a
    // newcomer that finds them full is refused, so a flood never closes a signed-in player.
    // 0: a quarter of maxSessions (at least 1).
    size_t maxUnauthenticated = 0;
    size_t maxHandshakes = 128;
    // From the verified cookie to the end of the handshake: a peer that answers the cookie and
    // stalls holds a handshake slot no longer than this.
    std::chrono::milliseconds handshakeDeadline{3'000};
    // From the end of the handshake to the first datagram of a known account (its code digest
    // and name check out); a session that shows none by then is closed.
    std::chrono::milliseconds accountDeadline{5'000};
    // Handshakes under way, and sessions whose handshake ended but that have shown no account,
    // each per source address (several players may share one address behind a NAT).
    size_t pendingPerAddress = 8;
    size_t unauthenticatedPerAddress = 8;
    // Signed-in sessions of one account; a newer one closes that account's least recently active.
    size_t sessionsPerAccount = 4;
    // A signed-in game goes quiet once online and cannot come back on its own (pushed notices
    // need its session), so the limit is long.
    std::chrono::milliseconds idleLimit{std::chrono::hours(24)};
    // Displays above 60 Hz send several datagrams per frame.
    unsigned datagramsPerSecond = 1000;
    std::chrono::milliseconds answerableRepeat{500};
    unsigned answerableCopies = 20;
    std::chrono::milliseconds plainGap{150};
    unsigned plainCopies = 3;
    std::chrono::milliseconds playWindow{2000};
    // How long the store's word on who sent a session's datagrams stands for that session's
    // match inputs: within it, an input or forfeit of a live match that names the same sign-in
    // digest and name is read on the loop, without the store; a locked account's inputs stop at
    // most this much later. 0: every datagram goes to the store.
    std::chrono::milliseconds identityRecheck{1000};
    // Tests: no step timer; the match steps only through advanceSteps().
    bool manualSteps = false;
    // Threads that share each step of the live matches, the loop among them; 0: one per core
    // the process may run on.
    size_t stepThreads = 0;
    size_t storeWorkers = 4;
    size_t storeQueue = 4096;
    // One line per event worth a look (a store failure at most once a minute); may be empty.
    std::function<void(const std::string&)> log;
    // Called on the lobby thread for each match whose lobby counted down to 0, before its live
    // match starts on the loop; may be empty.
    Lobbies::StartHook lobbyStart;
    // The tournament rules (borrowed, may be null): a decided match of a tree moves the tree on
    // in the transaction that stores the result; its clock also dates the lobby visits.
    Tournaments* tournaments = nullptr;
    // The lobbies' clock (tests); empty: the steady clock.
    Lobbies::Clock lobbyClock;
    // How often the lobby thread moves the lobbies on.
    std::chrono::milliseconds lobbyTick{20};
    // Seconds since the epoch for the notices the datagrams and lobbies make (tests); empty: the
    // system clock.
    std::function<int64_t()> noticeClock;
    // Called on the loop for each datagram the handler accepted, before it is acted on (the test
    // mode's trace); may be empty. It must not block.
    std::function<void(const DatagramResult&)> accepted;
};

// How late the 60 Hz steps ran, over the last few thousand steps (nanoseconds).
struct StepTiming
{
    uint64_t steps = 0;
    int64_t p99 = 0;
    int64_t max = 0;
    // CPU time inside the steps (the models, the snapshots and their sends), of the loop thread
    // and the threads that share the steps.
    int64_t stepCpu = 0;
};

// What the server dropped or refused, by cause.
struct MatchCounters
{
    uint64_t sessionsOpened = 0;
    uint64_t sessionsRefused = 0; // over the handshake, unauthenticated or per-address limit
    uint64_t handshakesFailed = 0;
    uint64_t handshakesTimedOut = 0;
    uint64_t sessionsIdled = 0;
    uint64_t sessionsUnproven = 0; // closed for showing no account in time
    uint64_t sessionsEvicted = 0;  // gave way to a newcomer that signed in to a full table
    uint64_t sessionsReplaced = 0; // over the account's session limit
    uint64_t oversized = 0;
    uint64_t flooded = 0;   // over a session's datagram rate
    uint64_t queueFull = 0; // store work refused because the pool's queue was full
    uint64_t answered = 0;
    uint64_t noticesPushed = 0; // copies of notices sent
    uint64_t playRouted = 0;    // match inputs and forfeits handed to the live matches
    // Handler drops, indexed by DropReason.
    std::array<uint64_t, 8> dropped{};
};

class MatchServer
{
public:
    // The largest text the server sends or reads: a 1,500-byte path less the smallest IP and UDP
    // headers and the DTLS record overhead of the AES-GCM suites.
    static constexpr size_t MAX_TEXT = 1435;

    // `store` and `key` are borrowed and must outlive the server.
    MatchServer(Store& store, const SecretKey& key, MatchServerOptions options);
    ~MatchServer();
    MatchServer(const MatchServer&) = delete;
    MatchServer& operator=(const MatchServer&) = delete;

    // Loads the certificates, binds and starts the loop and the pool. Throws zid::IoError when
    // the files cannot be read or the address cannot be bound.
    void start();
    // The bound port, after start().
    int port() const;
    // Sends close_notify to every session, ends the loop and the pool and joins them.
    // Idempotent.
    void stop();

    // Starts a live match on the loop (any thread) and closes its lobby; `started`, when given,
    // runs there with the outcome of LiveMatches::start.
    void startLiveMatch(const LiveMatchSetup& setup, std::function<void(bool)> started = {});
    // Pushes notices held elsewhere (the notice sweep) to those of their recipients online (any
    // thread, while the server runs); the others get them at their next presence.
    void offerNotices(std::vector<QueuedNotice> notices);
    // Called on the loop after each decision is stored. Set before start().
    void setResultHook(LiveMatches::ResultHook hook);
    // With manualSteps: runs n steps on the loop and returns once they have run. Only while the
    // server runs (the call waits for the loop).
    void advanceSteps(int n);
    // The decision of a live match, none while it plays or when it is unknown (any thread, only
    // while the server runs: waits for the loop).
    std::optional<MatchDecision> decisionOf(MatchId match);
    // The lateness covers the steps after the first `since` (of the last few thousand).
    StepTiming stepTiming(uint64_t since = 0) const;
    // CPU time used so far by the loop thread, the step threads and the store pool
    // (nanoseconds), while running.
    int64_t cpuNanos() const;

    MatchCounters counters() const;
    // Sessions whose handshake is complete.
    size_t openSessions() const;

private:
    // The loop and the parts it ties (MatchLoop.hpp).
    std::unique_ptr<MatchLoop> impl_;
};

} // namespace skyloftball::server
