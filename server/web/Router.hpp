#pragma once

// The web service's router: every operation the game sends, from the raw request to the answer.
//
// Paths: POST /getinfo (every read), POST /updateinfo (every write), POST /denyskyloftballmatch
// (declining a match request); other methods there answer 405. GET serves the pictures at
// /pictures/<id> and the how-to-play page at / and /skyloftball; everything else is 404.
//
// A body is read strictly (RequestBody): exactly the operation's keys, each once and in its
// form; "game" must be "skyloftball" and "lumcode" 64 lower-case hex digits. The account is the
// one whose key (SecretKey::accountKey of the digest) is stored; a locked account gets "Your
// account is locked" for every request. Each request runs in one store transaction; a store
// failure answers 503 "Service unavailable" with nothing written.
//
// Refusals carry the bodies the game tests: reads "Nice try, hacker. " + a reason, writes exactly
// "Nice try, hacker" (the reason then only goes to the log line).
//
// Threads: handle() may run on any number of threads at once; the router holds no mutable state
// (its tournament engine draws its coin under a lock).

#include "store/Credential.hpp"
#include "store/Store.hpp"
#include "store/Tournaments.hpp"
#include "web/RequestBody.hpp"
#include "web/WebRequest.hpp"

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace skyloftball::server
{

struct RouterOptions
{
    // Scheme, host and port of this service without a trailing slash; picture addresses start
    // with it.
    std::string site = "https://127.0.0.1:11443";
    // The time of a tournament's pairing (seconds since the epoch); empty: the system clock.
    // Unused when `tournaments` is given.
    Tournaments::Clock clock;
    // The tournament rules shared with the match server and the sweep (borrowed; must outlive
    // the router); none: the router makes its own on `clock`.
    Tournaments* tournaments = nullptr;
};

class Router
{
public:
    static constexpr const char* NOT_FOUND = "Couldn't find that";
    static constexpr const char* LOCKED = "Your account is locked";
    static constexpr const char* REFUSED_WRITE = "Nice try, hacker";
    static constexpr const char* REFUSED_READ = "Nice try, hacker. ";
    static constexpr const char* MATCH_ENDED = "Match ended";
    static constexpr const char* UNAVAILABLE = "Service unavailable";

    // The store and the key are borrowed and must outlive the router.
    Router(Store& store, const SecretKey& secret, RouterOptions options = {});

    // One operation of the catalogue, found by path and column (detail of the router, public for
    // its table).
    struct Operation;
    // One entry of the route table: a path, its method, its handler and how it uses the store
    // (detail of the router).
    struct Route;
    // A request whose body passed its operation's checks, ready for the store (detail of the
    // router).
    struct Checked
    {
        std::optional<RequestBody> body;
        const Operation* operation = nullptr;
        // The column word for the log: only words of the catalogue ever reach it.
        std::string logColumn;
        std::string key;
        // Refusals say why (reads and the deny).
        bool read = false;
        // The account the key found, once a transaction looked it up: the log line of a store
        // failure after that names it.
        std::optional<int64_t> accountId;
    };
    // One request as route() found it, handed by the caller from each call below to the next
    // (from the I/O thread to a worker too), so that a request's route is looked up once, and a
    // read that would have waited keeps its checked body and account key for the worker that
    // answers it. Holds no reference into the request; made and used on one thread at a time.
    // Only route() makes one, so its route is always set.
    class Routed
    {
    private:
        friend class Router;
        explicit Routed(const Route& route) : route_(&route) {}
        const Route* route_;
        // Set when the path is known but asked with another method: the 405 names route_'s.
        bool wrongMethod_ = false;
        // Set once the body passed its checks (`checked_` then holds them).
        bool checkedOk_ = false;
        Checked checked_;
    };

    // The route of a request's method and path. Never throws.
    Routed route(const WebRequest& request) const noexcept;

    // The answer to one request. Never throws.
    WebResponse handle(const WebRequest& request) const noexcept;
    // As handle(), for a request that route() found (and tryHandleWithoutWaiting() may have
    // checked already).
    WebResponse handle(const WebRequest& request, Routed& routed) const noexcept;
    // True when handle() may wait for the store (a disk, a network, a lock held across one): the
    // listener then runs it on a worker. Requests that never reach the store (the page, wrong
    // methods, unknown paths) and the reads of a store whose reads never wait are answered without
    // that hand-off. Every call takes the route that route() found in one table, so a route is
    // added once and looked up once a request.
    bool mayWait(const Routed& routed) const noexcept;
    // For a request that mayWait() hands to a worker: when it only reads and the store tries reads
    // that never wait (Store::triesReads), answers it on the caller's thread through
    // Store::tryRead, with handle()'s answer. None when the read would have waited (the caller
    // then hands the request and `routed`, which keeps the checked body, to a worker, whose
    // handle() reads the store again from the start), or when the request is not such a read.
    // Never throws, never waits for the store.
    std::optional<WebResponse> tryHandleWithoutWaiting(const WebRequest& request,
                                                       Routed& routed) const noexcept;
    // True when the request is a write that the store queues on its own writer thread
    // (Store::queuesWrites): the listener then calls handleQueued() on its own thread rather than
    // handing the request to a worker that would only wait.
    bool queuesWrite(const Routed& routed) const noexcept;
    // For a request queuesWrite() takes: reads and checks the body on the caller's thread, then
    // either answers at once (a refusal, a failure) or queues the write with the store and returns
    // none; `done` then gets the answer on a store thread, once the write is kept and synced or
    // has failed. The answers are handle()'s. Never throws.
    std::optional<WebResponse> handleQueued(const WebRequest& request,
                                            std::function<void(WebResponse)> done) const noexcept;

    const RouterOptions& options() const noexcept { return options_; }
    // The tournament rules that "jointournament" runs.
    Tournaments& tournaments() const noexcept { return *tournaments_; }

private:
    // How a handler reads the store: Store::read, or Store::tryRead, which may throw
    // StoreWouldWait.
    enum class Reading
    {
        mayWait,
        withoutWaiting,
    };

    // The table's entry for a request's method and path. A known path asked with another method
    // comes to its entry with `wrongMethod` set, anything else unknown to the not-found entry.
    static const Route& find(const WebRequest& request, bool& wrongMethod) noexcept;

    // The game's reads, writes and deny.
    WebResponse answerApi(const WebRequest& request, Routed& routed, Reading how) const;
    WebResponse answerPage(const WebRequest& request, Routed& routed, Reading how) const;
    WebResponse answerPicture(const WebRequest& request, Routed& routed, Reading how) const;
    WebResponse answerWrongMethod(const WebRequest& request, Routed& routed, Reading how) const;
    WebResponse answerNotFound(const WebRequest& request, Routed& routed, Reading how) const;
    // Runs the route's handler (the wrong-method answer for `wrongMethod_`).
    WebResponse run(const WebRequest& request, Routed& routed, Reading how) const;

    // A checked write waiting in the store's queue.
    struct Queued;
    // Fills `checked`, or returns the refusal (with its column) when the body does not pass.
    std::optional<WebResponse> check(const WebRequest& request, Checked& checked) const;
    // The operation of a checked request, inside its transaction.
    WebResponse runChecked(Checked& checked, Transaction& tx) const;
    // The answer to an exception that ended a request's work (a store failure: 503 naming the
    // column; anything else: 500).
    static WebResponse failed(std::exception_ptr error, std::string_view column) noexcept;

    Store& store;
    const SecretKey& secret;
    RouterOptions options_;
    std::unique_ptr<Tournaments> ownTournaments_;
    Tournaments* tournaments_;
};

} // namespace skyloftball::server
