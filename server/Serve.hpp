#pragma once

// `skyloftball-server serve`: the web service on its HTTPS port, the match server on its DTLS
// port and, in test mode, the scripted
// front on a second port with its control socket, until SIGTERM or SIGINT.
//
// A process may run one half alone. The halves share nothing but the store: the web half's
// requests each run in one transaction, and the match half reads what the web wrote (seats,
// drops, deletions, notification flags, declined requests) from the store, so any number of web
// halves can serve one deployment over one PostgreSQL store. The match half, its notice sweep and
// its tournament results stay one per deployment: the sweep's tournament expiry must have one
// caller, and the notices it holds are pushed over the match half's own sessions.
//
// Threads: runs on the calling thread, which waits for the signal with sigwait; the signals must
// be blocked in every thread of the process before the first thread starts (Main.cpp does so).

#include "DataFolder.hpp"
#include "store/Store.hpp"

#include <iosfwd>
#include <optional>
#include <string>

namespace skyloftball::server
{

// Which halves a serve process runs.
enum class ServeHalves
{
    Both,  // the web service and the match server (with the sweep)
    Web,   // the web service alone
    Match, // the match server and the sweep alone
};

// "both", "web" or "match".
const char* toString(ServeHalves halves);

// Why `serve` cannot run these halves over this store with these options, or nullopt when it
// can: a half alone needs a store other processes share (PostgreSQL), and the test mode's
// scripted front and sweep control need both halves in one process.
std::optional<std::string> servedHalvesProblem(ServeHalves halves, StoreKind store, bool testMode);

struct ServeOptions
{
    ServeHalves halves = ServeHalves::Both;
    // The address both halves listen on: IPv4 or IPv6, 0.0.0.0 or :: for every interface.
    std::string listen = "127.0.0.1";
    // The match server's own address where it is not `listen`; empty: `listen`.
    std::string matchListen;
    int port = 11443;
    // The match server's DTLS port; 0 picks a free one.
    int matchPort = 11442;
    // The address the players reach the web service at, which pictures are served under; its host
    // must be one of the server certificate's names. Empty: `listen` and `port` (127.0.0.1 when
    // `listen` is every interface).
    std::string site;
    bool testMode = false;
    int testPort = 11444;
};

// Serves until SIGTERM or SIGINT; gives the exit status. Log lines go to `log`. Throws
// zid::ArgumentError with servedHalvesProblem's text for halves it cannot run, zid::StateError
// when the site's host is not among the server certificate's names.
int serve(const DataFolder& folder, const StoreOptions& store, const ServeOptions& options,
          std::ostream& log);

} // namespace skyloftball::server
