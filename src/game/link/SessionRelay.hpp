#pragma once

// The transport the game's sends go through while the match link is up: it forwards each
// datagram to the link of the moment and replaces the link when the server has closed its
// session (a stop or restart sends close_notify, as does a server that closed a session that
// showed no account in time) or has lost it without a word (killed, crashed, rebooted: the
// keep-alive of SessionWatch.hpp goes unanswered), so that a player outside a live match loses
// nothing. The old link's close_notify still goes out, in case the server only seemed lost.
//
// A new session is opened at once when the old one had carried a presence (the signed-in game
// goes quiet once online, and its pushed notices need the session); the newest presence is then
// sent again, which signs the new session in. A session that never carried a presence is opened
// again only once the game has something to send. Failed attempts wait 1 s, then twice as long
// each time, up to LONGEST_WAIT, so that a server that answers again has the link back within
// seconds; checkNow() cuts a wait short. Of a run of failed attempts, each different failure is
// logged once.
//
// Threads: send(), checkNow() and hasSession() from any thread; run() is the body of the link's
// receive thread; stop() from the owning thread, before that thread is joined.

#include "game/link/DtlsLink.hpp"
#include "game/link/SessionWatch.hpp"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace skyloftball::link
{

class SessionRelay : public DatagramTransport, private ReceiveWatch
{
public:
    // Opens a new link; throws LinkConnectError when it cannot.
    using Connect = std::function<std::unique_ptr<DtlsLink>()>;
    // Receives over a link until it is closed or the watch finds it lost (the receive loop).
    using Receive = std::function<void(DtlsLink&, ReceiveWatch&)>;
    // Monotonic nanoseconds.
    using Clock = std::function<int64_t()>;

    // `clock` defaults to the steady clock.
    SessionRelay(std::unique_ptr<DtlsLink> first, Connect connect, LinkLog& log, Clock clock = {});

    bool send(std::string_view bytes) override;
    // Receives, and opens a new session each time the server closes or loses one, until stop().
    void run(const Receive& receive);
    // A lobby or a match is being entered: a session not heard from lately is asked at once
    // (lost when its answer does not come within SessionWatch::PROBE_WAIT), and with no session
    // the next attempt starts now.
    void checkNow();
    // Whether a session is open (false while a new one is being opened).
    bool hasSession();
    // Ends run(): wakes the receive and any wait between attempts. Idempotent.
    void stop();
    // After run() has returned: sends close_notify and closes the link of the moment.
    void close();
    int32_t localPort();

    // The longest wait between two failed attempts.
    static constexpr std::chrono::seconds LONGEST_WAIT{5};
    // The longest single wait of a receive while the session is watched, so that a probe's
    // deadline is kept to within this.
    static constexpr int32_t WATCH_TICK_MILLIS = 250;

private:
    void heard() override;
    std::optional<int32_t> nextWait() override;
    // Waits until a new session is due (or stop); false on stop.
    bool awaitReason(bool signedIn);
    std::unique_ptr<DtlsLink> reconnect();

    std::mutex lock;
    std::condition_variable wake;
    std::unique_ptr<DtlsLink> current; // none while a new one is being opened
    Connect connect_;
    LinkLog& log_;
    Clock clock;
    SessionWatch watch;
    std::string presence; // the newest presence sent
    bool presenceOnLink = false;
    bool wanted = false; // a send came while there was no link
    bool hurry = false;  // checkNow() while there was no link
    bool lost = false;   // the watch gave the link up
    bool stopping = false;
};

// True for the game's presence datagram, the one that signs a session in.
bool isPresence(std::string_view datagram);

} // namespace skyloftball::link
