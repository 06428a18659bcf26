#pragma once

// The transport the game's sends go through while the match link is up: it forwards each
// datagram to the link of the moment and lets the link be replaced when the server has closed
// its session (a stop or restart sends close_notify, as does a server that closed a session that
// showed no account in time), so that a player outside a live match loses nothing.
//
// A new session is opened at once when the closed one had carried a presence (the signed-in
// game goes quiet once online, and its pushed notices need the session); the newest presence is
// then sent again, which signs the new session in. A session that never carried a presence is
// opened again only once the game has something to send. Failed attempts wait 1 s, then twice as
// long each time, up to 30 s.
//
// Threads: send() from any thread; run() is the body of the link's receive thread; stop() from
// the owning thread, before that thread is joined.

#include "game/link/DtlsLink.hpp"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace skyloftball::link
{

class SessionRelay : public DatagramTransport
{
public:
    // Opens a new link; throws LinkConnectError when it cannot.
    using Connect = std::function<std::unique_ptr<DtlsLink>()>;
    // Receives over a link until it is closed (the receive loop).
    using Receive = std::function<void(DtlsLink&)>;

    SessionRelay(std::unique_ptr<DtlsLink> first, Connect connect, LinkLog& log);

    bool send(std::string_view bytes) override;
    // Receives, and opens a new session each time the server closes one, until stop().
    void run(const Receive& receive);
    // Ends run(): wakes the receive and any wait between attempts. Idempotent.
    void stop();
    // After run() has returned: sends close_notify and closes the link of the moment.
    void close();
    int32_t localPort();

    // The longest wait between two failed attempts.
    static constexpr std::chrono::seconds LONGEST_WAIT{30};

private:
    // Waits until a new session is due (or stop); false on stop.
    bool awaitReason(bool signedIn);
    std::unique_ptr<DtlsLink> reconnect();

    std::mutex lock;
    std::condition_variable wake;
    std::unique_ptr<DtlsLink> current; // none while a new one is being opened
    Connect connect_;
    LinkLog& log_;
    std::string presence; // the newest presence sent
    bool presenceOnLink = false;
    bool wanted = false; // a send came while there was no link
    bool stopping = false;
};

// True for the game's presence datagram, the one that signs a session in.
bool isPresence(std::string_view datagram);

} // namespace skyloftball::link
