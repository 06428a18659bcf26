#pragma once

// The match server's DTLS listener: the DTLS 1.2 context (a client certificate required and
// verified against the deployment's authority), the listening socket, the cookie exchange, the
// admission of new peers, their handshakes and the sessions that follow.
//
// A new peer first proves it owns its address with a stateless cookie (HMAC-SHA-256 of the
// address and port under a secret drawn once per process); only then does it get a session: a
// UDP socket bound to the listening address and connected to the peer, so the kernel sorts its
// datagrams to it.
//
// Limits (from MatchServerOptions):
// - at most `maxHandshakes` handshakes at once, each ending within `handshakeDeadline` (DTLS
//   retransmits on the tick meanwhile), else it is dropped;
// - per source address, at most `pendingPerAddress` handshakes under way and at most
//   `unauthenticatedPerAddress` open sessions that have shown no account;
// - an open session must show a known account (shown()) within `accountDeadline`, else it is
//   closed with close_notify: anyone holding the game holds the client key, so a handshake alone
//   proves nothing;
// - handshakes and sessions without an account, at most `maxUnauthenticated` in all (the
//   unauthenticated share), held beside the signed-in ones: a newcomer that finds the share full
//   is refused, and a flood of them never closes a signed-in session;
// - at most `maxSessions` signed-in sessions; a newcomer that signs in to a full table takes the
//   place of the signed-in session idle longest (closed with close_notify);
// - at most `sessionsPerAccount` signed-in sessions per account; a newer one closes that
//   account's least recently active;
// - a signed-in session lives while it is used, up to `idleLimit`;
// - datagrams over MAX_TEXT or over `datagramsPerSecond` per session are dropped and counted.
// A peer's close_notify (or a broken session) frees its session at once.
//
// Threads: the match server's loop thread calls every method and owns every session and SSL
// object; openSessions() may be read from any thread.

#include "match/SharedCounters.hpp"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <openssl/ssl.h>
#include <span>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <unordered_map>
#include <vector>

namespace skyloftball::server
{

// The environment variables that set the per-address and unauthenticated caps for `serve` (a
// deployment with many players behind one NAT address may need more than the defaults).
inline constexpr const char* PENDING_PER_ADDRESS_VARIABLE = "SKYLOFTBALL_MATCH_PENDING_PER_ADDRESS";
inline constexpr const char* UNAUTHENTICATED_PER_ADDRESS_VARIABLE =
    "SKYLOFTBALL_MATCH_UNAUTHENTICATED_PER_ADDRESS";
inline constexpr const char* UNAUTHENTICATED_SESSIONS_VARIABLE = "SKYLOFTBALL_MATCH_UNAUTHENTICATED_SESSIONS";

// A cap of `variable` written as a whole number from 1 to 1,000,000. Throws zid::ArgumentError
// naming the variable and the bad text.
size_t sessionCapSetting(const char* variable, std::string_view text);

class DtlsListener
{
public:
    using Clock = std::chrono::steady_clock;

    // The epoll tag of the listening socket; sessions have tags from FIRST_SESSION_TAG on, and
    // the tags between are the loop's own.
    static constexpr uint64_t LISTENER_TAG = 0;
    static constexpr uint64_t FIRST_SESSION_TAG = 16;

    struct Events
    {
        // A datagram read over open session `session`, within the size and rate limits; false
        // when it could not be queued (counted as queueFull).
        // The text lives only for the call.
        std::function<bool(uint64_t session, std::string_view text, Clock::time_point received)> datagram;
        // Session `session` is gone; sends to it go nowhere from now on.
        std::function<void(uint64_t session)> closed;
    };

    // `options` and `counters` are borrowed and must outlive the listener.
    DtlsListener(const MatchServerOptions& options, SharedCounters& counters, Events events);
    ~DtlsListener();
    DtlsListener(const DtlsListener&) = delete;
    DtlsListener& operator=(const DtlsListener&) = delete;

    // Loads the certificates, binds the listening address and watches it on `epollFd` under
    // LISTENER_TAG. Throws zid::IoError when the files cannot be read or the address cannot be
    // bound.
    void open(int epollFd);
    // The bound port, after open().
    int port() const noexcept { return boundPort_; }

    // The listening socket is readable: answers hellos with cookies, admits peers that return one.
    void listen();
    // Session `session`'s socket is readable: its handshake goes on, or its datagrams are read.
    void readable(uint64_t session);
    // Runs work(i) for every i below n, on the calling thread or on others, returning when all
    // have run.
    using Share = std::function<void(size_t n, const std::function<void(size_t)>& work)>;
    // The sessions of `tags` are readable (each once): handshakes go on here, open sessions'
    // records are decrypted side by side through `share`, and then their datagrams are handed on
    // here, in the order of `tags`.
    void readable(std::span<const uint64_t> tags, const Share& share);
    // Deadlines, retransmission and idle sessions.
    void tick(Clock::time_point now);

    // Sends `text` over open session `session`; false when it is not open, the text is over
    // MAX_TEXT or the write failed (its reader then closes the session). Other threads may send
    // too while the loop waits for them (the step's shared part): the table is not changed then,
    // and each session's writes take its own lock.
    bool send(uint64_t session, std::string_view text);
    bool isOpen(uint64_t session) const;
    // A datagram of `account` checked out over `session`: it is signed in, and the account's
    // sessions beyond its limit are closed.
    void shown(uint64_t session, AccountId account);

    // close_notify to every open session, then every session is gone (no closed events).
    void closeAll();
    // Frees the context and the listening socket. Idempotent.
    void release();

    // Sessions whose handshake is complete.
    size_t openSessions() const noexcept { return openCount_; }

private:
    struct Session;
    // What one open session gave in a shared read.
    struct Reading
    {
        uint64_t tag = 0;
        Session* session = nullptr;
        std::vector<std::string> texts;
        size_t count = 0;
        Clock::time_point at{};
        unsigned oversized = 0;
        unsigned flooded = 0;
        bool broken = false;
    };

    void readOpen(Reading& r) const;

    void admit(SSL* ssl, const BIO_ADDR* peer);
    bool handshake(Session& s);
    void close(uint64_t session, bool notify);
    // What one session counts in, as it moves from handshake to open to signed in.
    enum class Standing
    {
        handshake,
        unproven,
        signedIn,
    };
    static Standing standingOf(const Session& s);
    void count(const Session& s, int by);
    size_t maxUnauthenticated() const;
    bool evictIdlest(const Session& spared);
    int peerSocket() const;
    void watch(int fd, uint64_t tag);

    const MatchServerOptions& options_;
    SharedCounters& counters_;
    Events events_;
    SSL_CTX* ctx_ = nullptr;
    int epollFd_ = -1;
    int listenFd_ = -1;
    sockaddr_storage bound_{};
    socklen_t boundLength_ = 0;
    int boundPort_ = 0;
    // The SSL object that waits for the next cookie; it becomes the admitted peer's.
    SSL* listening_ = nullptr;

    std::unordered_map<uint64_t, std::unique_ptr<Session>> sessions_;
    std::unordered_map<std::string, uint64_t> byPeer_;
    uint64_t nextTag_ = FIRST_SESSION_TAG;
    size_t handshaking_ = 0;
    // Open sessions that have shown no account, and signed-in ones.
    size_t unproven_ = 0;
    size_t signedIn_ = 0;
    // Per source address: handshakes under way, and open sessions that have shown no account.
    std::unordered_map<std::string, size_t> handshakesAt_;
    std::unordered_map<std::string, size_t> unprovenAt_;
    std::array<char, 4096> buffer_{};
    // The shared reads' slots, their capacity kept.
    std::vector<Reading> readings_;
    std::atomic<size_t> openCount_{0};
};

} // namespace skyloftball::server
