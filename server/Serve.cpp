#include "Serve.hpp"

#include "PlayerFiles.hpp"
#include "match/DtlsListener.hpp"
#include "match/MatchServer.hpp"
#include "match/NoticeRules.hpp"
#include "store/Credential.hpp"
#include "store/MatchHalfLock.hpp"
#include "store/Tournaments.hpp"
#include "testmode/ControlSocket.hpp"
#include "testmode/ScriptedFront.hpp"
#include "utils/Errors.hpp"
#include "web/Router.hpp"
#include "web/WebServer.hpp"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <optional>
#include <ostream>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace skyloftball::server
{

namespace
{

// "127.0.0.1:11443", "[::1]:11443".
std::string hostAndPort(const std::string& host, int port)
{
    return (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

// The HTTP library binds its listener with SO_REUSEPORT, which would let a second server share
// the port of a running one (the kernel then splits the connections between them). So a server
// first checks that nothing answers on its port. (A bind probe would not do: connections that a
// killed server left behind keep the port bound for a while, without anyone listening.) Every
// interface is probed on the loopback address of its family.
void checkPortFree(const std::string& host, int port)
{
    if (port == 0)
    {
        return;
    }
    sockaddr_storage address{};
    socklen_t length = 0;
    auto* four = reinterpret_cast<sockaddr_in*>(&address);
    auto* six = reinterpret_cast<sockaddr_in6*>(&address);
    if (inet_pton(AF_INET, host.c_str(), &four->sin_addr) == 1)
    {
        four->sin_family = AF_INET;
        four->sin_port = htons(static_cast<uint16_t>(port));
        if (four->sin_addr.s_addr == htonl(INADDR_ANY))
        {
            four->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        }
        length = sizeof(sockaddr_in);
    }
    else if (inet_pton(AF_INET6, host.c_str(), &six->sin6_addr) == 1)
    {
        six->sin6_family = AF_INET6;
        six->sin6_port = htons(static_cast<uint16_t>(port));
        if (IN6_IS_ADDR_UNSPECIFIED(&six->sin6_addr))
        {
            six->sin6_addr = in6addr_loopback;
        }
        length = sizeof(sockaddr_in6);
    }
    else
    {
        throw zid::ArgumentError("not an address to listen on: " + host);
    }
    int probe = ::socket(address.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    timeval limit{2, 0};
    ::setsockopt(probe, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    int connected = ::connect(probe, reinterpret_cast<sockaddr*>(&address), length);
    int error = errno;
    ::close(probe);
    if (connected == 0 || error != ECONNREFUSED)
    {
        throw zid::IoError(
            "cannot listen on " + hostAndPort(host, port) + ": " +
            (connected == 0 ? std::string("another server listens there") : std::strerror(error)));
    }
}

bool isEveryInterface(const std::string& host)
{
    return host == "0.0.0.0" || host == "::";
}

} // namespace

const char* toString(ServeHalves halves)
{
    switch (halves)
    {
    case ServeHalves::Both:
        return "both";
    case ServeHalves::Web:
        return "web";
    case ServeHalves::Match:
        return "match";
    }
    return "?";
}

std::optional<std::string> servedHalvesProblem(ServeHalves halves, StoreKind store, bool testMode)
{
    if (halves == ServeHalves::Both)
    {
        return std::nullopt;
    }
    // SQLite's writes queue on one writer connection of one process, and the memory store lives
    // in this one: the other halves would not see, or would fight over, what this one writes.
    if (store != StoreKind::Postgresql)
    {
        return std::string("--half ") + toString(halves) +
               " needs --store postgresql, a store the other halves share";
    }
    if (testMode)
    {
        return std::string("--test-mode needs both halves, not --half ") + toString(halves);
    }
    return std::nullopt;
}

int serve(const DataFolder& folder, const StoreOptions& storeOptions, const ServeOptions& options,
          std::ostream& log)
{
    if (std::optional<std::string> problem =
            servedHalvesProblem(options.halves, storeOptions.kind, options.testMode))
    {
        throw zid::ArgumentError(*problem);
    }
    if (!Pki::isComplete(folder.pkiFolder()))
    {
        throw zid::StateError("no PKI in " + folder.pkiFolder().string() + " (run skyloftball-server init)");
    }
    const bool runsWeb = options.halves != ServeHalves::Match;
    const bool runsMatch = options.halves != ServeHalves::Web;
    const std::string matchListen = options.matchListen.empty() ? options.listen : options.matchListen;
    const std::string site =
        !options.site.empty()
            ? options.site
            : "https://" +
                  hostAndPort(isEveryInterface(options.listen) ? "127.0.0.1" : options.listen, options.port);
    // Games check the certificate against the host they reach: a site it does not name serves
    // nobody.
    if (runsWeb)
    {
        if (std::optional<std::string> problem = certificateNameProblem(
                folder.pki(), siteHost(site), options.site.empty() ? "--listen" : "--site"))
        {
            throw zid::StateError(*problem);
        }
    }
    SecretKey secret = SecretKey::load(folder.secretKeyFile());
    std::unique_ptr<Store> store = openStore(storeOptions);
    // Held until the process ends: the deployment's one match half.
    std::unique_ptr<MatchHalfLock> matchHalfLock;
    if (runsMatch)
    {
        matchHalfLock = MatchHalfLock::take(storeOptions);
        if (!matchHalfLock)
        {
            throw zid::StateError("another match half serves this store, and a deployment runs one "
                                  "(start the other front-ends with --half web)");
        }
    }

    std::mutex logLock;
    auto writeLine = [&](const std::string& line)
    {
        std::lock_guard<std::mutex> held(logLock);
        log << line << '\n' << std::flush;
    };

    // One engine of the tournament rules for the web's joins, the match results and the sweep. It
    // keeps no state of its own, so the engines of other processes over the store agree with it.
    Tournaments tournaments(*store);

    std::unique_ptr<Router> router;
    std::unique_ptr<WebServer> web;
    if (runsWeb)
    {
        RouterOptions routerOptions;
        routerOptions.tournaments = &tournaments;
        routerOptions.site = site;
        router = std::make_unique<Router>(*store, secret, routerOptions);

        WebServerOptions webOptions;
        webOptions.host = options.listen;
        webOptions.port = options.port;
        webOptions.certificateFile = folder.pki().serverCertificate;
        webOptions.privateKeyFile = folder.pki().serverKey;
        webOptions.log = writeLine;
        if (const char* cap = std::getenv(IDLE_PER_ADDRESS_VARIABLE))
        {
            webOptions.idlePerAddress = idlePerAddressSetting(cap);
        }
        web = std::make_unique<WebServer>(*router, webOptions);
        checkPortFree(options.listen, options.port);
        web->start();
        writeLine("skyloftball-server: serving https://" + hostAndPort(options.listen, web->port()));
    }

    // The match half: the match server, the notices of its tournament results and the sweep.
    std::unique_ptr<MatchServer> match;
    std::unique_ptr<NoticeSweep> sweep;
    std::atomic<int64_t> sweepAdvance{0};
    if (runsMatch)
    {
        MatchServerOptions matchOptions;
        matchOptions.address = matchListen;
        matchOptions.port = options.matchPort;
        matchOptions.certificateFile = folder.pki().serverCertificate;
        matchOptions.privateKeyFile = folder.pki().serverKey;
        matchOptions.caFile = folder.pki().caCertificate;
        matchOptions.log = writeLine;
        matchOptions.tournaments = &tournaments;
        for (auto [variable, cap] :
             {std::pair{PENDING_PER_ADDRESS_VARIABLE, &matchOptions.pendingPerAddress},
              std::pair{UNAUTHENTICATED_PER_ADDRESS_VARIABLE, &matchOptions.unauthenticatedPerAddress},
              std::pair{UNAUTHENTICATED_SESSIONS_VARIABLE, &matchOptions.maxUnauthenticated}})
        {
            if (const char* text = std::getenv(variable))
            {
                *cap = sessionCapSetting(variable, text);
            }
        }
        if (options.testMode)
        {
            // The test mode's trace of the answers, requests and lobby leaves the players' games
            // send, so that a run can tell when a game stopped repeating one, or has left a lobby.
            matchOptions.accepted = [&writeLine](const DatagramResult& taken)
            {
                std::string line =
                    "skyloftball-server: test mode: account " + std::to_string(taken.sender) + " sent ";
                if (taken.kind == DatagramKind::Answer)
                {
                    // The key's parts stand on lines of their own.
                    std::string ended = taken.endedKey;
                    std::replace(ended.begin(), ended.end(), '\n', '/');
                    writeLine(line + "an answer ending " + ended);
                }
                else if (taken.kind == DatagramKind::MatchAnswer || taken.kind == DatagramKind::NoticeRequest)
                {
                    writeLine(line + "a " + toString(taken.kind) + ", answered " + taken.answer);
                }
                else if (taken.lobby == LobbySignal::What::Left)
                {
                    writeLine(line + "a lobby leave for match " + std::to_string(taken.match));
                }
            };
        }
        match = std::make_unique<MatchServer>(*store, secret, matchOptions);
        // What a played tournament match moved (the pairing of the next round, an advance, the
        // winner) becomes its notices at once; expiry and the rest come with the sweep.
        match->setResultHook(
            [&store, &tournaments, &match, &writeLine](const LiveResult& result)
            {
                if (result.tournament.empty())
                {
                    return;
                }
                try
                {
                    std::vector<QueuedNotice> held;
                    store->write(
                        [&](Transaction& t) {
                            holdNotices(t, tournamentNotices(t, result.tournament, false, tournaments.now()),
                                        held);
                        });
                    match->offerNotices(std::move(held));
                }
                catch (const std::exception& e)
                {
                    writeLine(std::string("skyloftball-server: tournament notices of a result not made: ") +
                              e.what());
                }
            });
        match->start();
        writeLine("skyloftball-server: match server on udp " + hostAndPort(matchListen, match->port()));
        // The one sweep: expiry of unplayed matches (the tournament rules' too), blocked matches,
        // warnings and the notices they make, at start and every minute. The test mode moves its
        // clock on through the control socket; a normal serve keeps the system clock.
        NoticeSweep::Clock sweepClock;
        if (options.testMode)
        {
            sweepClock = [&sweepAdvance]
            { return static_cast<int64_t>(std::time(nullptr)) + sweepAdvance.load(); };
        }
        sweep = std::make_unique<NoticeSweep>(
            *store, tournaments, sweepClock,
            [&match](std::vector<QueuedNotice> held) { match->offerNotices(std::move(held)); }, writeLine);
        sweep->start();
    }
    if (!runsWeb || !runsMatch)
    {
        writeLine(std::string("skyloftball-server: the ") + (runsWeb ? "web" : "match") +
                  " half alone; the other half serves elsewhere over the same store");
    }

    // Both halves run here whenever the test mode does (servedHalvesProblem).
    std::unique_ptr<ScriptedFront> front;
    std::unique_ptr<ControlSocket> control;
    if (options.testMode)
    {
        ScriptedFrontOptions frontOptions;
        frontOptions.host = options.listen;
        frontOptions.port = options.testPort;
        frontOptions.certificateFile = folder.pki().serverCertificate;
        frontOptions.privateKeyFile = folder.pki().serverKey;
        frontOptions.log = writeLine;
        front = std::make_unique<ScriptedFront>(
            [&router](const WebRequest& request) { return router->handle(request); }, frontOptions);
        front->start();
        control = std::make_unique<ControlSocket>(*front, folder.testControlSocket(),
                                                  [&sweep, &sweepAdvance](int64_t seconds)
                                                  {
                                                      sweepAdvance += seconds;
                                                      return sweep->run().size();
                                                  });
        control->start();
        writeLine("skyloftball-server: test mode on https://" + hostAndPort(options.listen, front->port()) +
                  ", control socket " + folder.testControlSocket().string());
    }

    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    int received = 0;
    sigwait(&stopSignals, &received);
    writeLine(std::string("skyloftball-server: stopping on ") + (received == SIGTERM ? "SIGTERM" : "SIGINT"));

    if (control)
    {
        control->stop();
    }
    if (front)
    {
        front->stop();
    }
    if (sweep)
    {
        sweep->stop();
    }
    if (match)
    {
        match->stop();
    }
    if (web)
    {
        web->stop();
    }
    writeLine("skyloftball-server: stopped");
    return 0;
}

} // namespace skyloftball::server
