#pragma once

// The match link's life: bring-up at start, the receive thread while online, shutdown at exit.
//
// Bring-up, on the calling (main) thread, in order; the first failure logs its line under "Error"
// (or prints the failure with its trace), closes whatever it opened and leaves the game offline:
//   probe the web site (an HTTPS connection, certificate chain and host verified, 5 s at most);
//   read the client store and its "client" entry, then the trust store and its "tolvane-ca"
//   entry; open the connected socket and run the handshake, whose deadline ends it with
//   "Couldn't connect to <host>:<port>."; start the receive thread. The caller then marks the
//   game online. There is no watchdog thread: the deadline lives in the handshake loop.
//
// While online: when the server closes the session (it stopped or restarted, or closed a session
// that showed no account in time) or has lost it (killed or crashed: its keep-alive goes
// unanswered), the receive thread opens a new one (SessionRelay.hpp).
//
// Shutdown: the stop flag and the eventfd wake the receive thread, which is joined; then
// close_notify goes to the server, the socket is closed and "Stopped" is logged under
// "Main UDP Thread".
//
// Owns the link, the dispatcher and the receive thread; the shared state and the log outlive it.

#include "game/link/DatagramDispatcher.hpp"
#include "game/link/DtlsLink.hpp"
#include "game/link/LinkDatagrams.hpp"
#include "game/link/LinkState.hpp"
#include "game/link/SessionRelay.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace skyloftball::link
{

struct BringUpSettings
{
    LinkSettings link;
    // The web service's root address (HTTPS).
    std::string tolvaneSite;
    // The certificate authority file for the web site's probe; empty: the system's.
    std::string webCaFile;
    // A deployment's key store folder; none: the stores inside the program.
    std::optional<std::string> keyStoreFolder;
    // Opens both stores and the private key. Never logged.
    std::string keyStorePassword = "vorplank";
};

// Connects to the site and lets go; on failure puts the reason into `error` and returns false.
using SiteProbe = std::function<bool(const BringUpSettings& settings, std::string& error)>;

// The probe with libcurl: connect only, chain and host verified, 5 s time-out.
bool probeWebSite(const BringUpSettings& settings, std::string& error);

class MatchLinkSession
{
public:
    // Runs the bring-up; none when a step failed (its line is logged).
    static std::unique_ptr<MatchLinkSession> bringUp(const BringUpSettings& settings, LinkSharedState& state,
                                                     LinkLog& log, const SiteProbe& probe = probeWebSite);
    ~MatchLinkSession();
    MatchLinkSession(const MatchLinkSession&) = delete;
    MatchLinkSession& operator=(const MatchLinkSession&) = delete;

    // Sends one datagram; any thread.
    DatagramSender& sender() { return sender_; }
    int32_t localPort() { return relay.localPort(); }
    // A lobby or a match is being entered: the session is checked at once (SessionRelay::checkNow).
    // Any thread.
    void checkSession() { relay.checkNow(); }
    // Whether the link has a session now (none while a new one is being opened). Any thread.
    bool hasSession() { return relay.hasSession(); }
    // Stops the receive thread and closes the link, in that order. Idempotent.
    void shutdown();

private:
    MatchLinkSession(std::unique_ptr<DtlsLink> connected, SessionRelay::Connect reconnect,
                     LinkSharedState& state, LinkLog& log);

    LinkLog& log_;
    SessionRelay relay;
    DatagramSender sender_;
    DatagramDispatcher dispatcher;
    std::thread receiver;
    bool closed = false;
};

} // namespace skyloftball::link
