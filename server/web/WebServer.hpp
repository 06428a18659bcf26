#pragma once

// The HTTPS listener of the web service, event-driven on Asio with Beast's HTTP/1.1 parser and
// OpenSSL: a few I/O threads accept, run the TLS handshakes, read every request and write every
// reply without blocking, so that an idle or slow connection costs memory and a descriptor but
// never a thread. Only a complete request that may wait for the store goes to a worker
// (WorkerQueue), which runs the Router and hands the reply back to the connection's I/O thread;
// a write that the store queues on its own writer (Router::queuesWrite) is read and checked on
// the I/O thread and answered from the store's thread once synced, with no worker between; a read
// of a store that can tell when it would wait (Router::tryHandleWithoutWaiting, SQLite) is tried
// on the I/O thread and goes to a worker only when it would have waited; the rest (the page,
// refusals, every request over a store that never waits) are answered on the I/O thread at once.
//
// TLS: 1.3, or 1.2 with ECDHE key exchange and AEAD suites only.
//
// Limits, each with its own deadline (timeOutSeconds, 5 s by default):
// - the TLS handshake, from accept;
// - the request head (request line and headers), from the end of the handshake or of the
//   previous reply: a keep-alive connection that sends nothing is closed then too;
// - the body, from the end of the head; a late body is answered 408 and the connection closed;
// - the write of a reply.
// Bodies up to MAX_BODY_BYTES (larger: 413, refused on the announced length before any body
// byte is read), heads up to MAX_HEAD_BYTES (larger or malformed: 400); a transfer coding other
// than a lone "chunked": 501, and the connection closes. A connection serves at
// most MAX_KEEP_ALIVE_REQUESTS requests.
//
// Connections: at most `idlePerAddress` connections from one address may be idle at once (in the
// handshake or waiting for a head); a newcomer beyond that is closed at accept. A connection whose
// head has come counts as busy, so that players behind one NAT address are not refused while
// their requests run. At most `maxConnections` in all. Accept never waits for a worker.
//
// Threads: start, stop and the destructor from the owning thread; stop may also come from a
// thread that watches for SIGTERM. The log callback runs on the I/O threads, one call per
// request after its reply went out, and must be safe to call from several at once.

#include "web/Router.hpp"

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace skyloftball::server
{

// The environment variable that sets WebServerOptions::idlePerAddress for `serve` (a deployment
// with many players behind one NAT address may need more than the default).
inline constexpr const char* IDLE_PER_ADDRESS_VARIABLE = "SKYLOFTBALL_WEB_IDLE_PER_ADDRESS";

// The per-address idle cap written as a whole number from 1 to 1,000,000. Throws
// zid::ArgumentError naming the variable and the bad text.
size_t idlePerAddressSetting(std::string_view text);

struct WebServerOptions
{
    std::string host = "127.0.0.1";
    // 0 takes a free port; port() tells which.
    int port = 11443;
    std::filesystem::path certificateFile;
    std::filesystem::path privateKeyFile;
    // One line per request; the default writes to standard error.
    std::function<void(const std::string&)> log;
    // Threads that run the Router (and the store) for complete requests.
    size_t workers = 64;
    // Complete requests waiting for a worker; beyond it a request is answered 503.
    size_t queueCapacity = 4096;
    // Threads that handshake, read and write (one more accepts).
    size_t ioThreads = 4;
    int timeOutSeconds = 5;
    // Idle connections (handshake or waiting for a request) one address may hold at once.
    size_t idlePerAddress = 256;
    // Connections of every kind at once.
    size_t maxConnections = 10000;
};

class WebServer
{
public:
    static constexpr size_t MAX_BODY_BYTES = 16 * 1024;
    static constexpr size_t MAX_HEAD_BYTES = 16 * 1024;
    static constexpr size_t MAX_KEEP_ALIVE_REQUESTS = 100;

    WebServer(Router& router, WebServerOptions options);
    ~WebServer();
    WebServer(const WebServer&) = delete;
    WebServer& operator=(const WebServer&) = delete;

    // Loads the certificate and key, binds and starts listening on the I/O threads. Throws
    // std::runtime_error when the files do not load or the address cannot be bound.
    void start();
    // The bound port; 0 before start.
    int port() const noexcept { return boundPort; }
    // Stops accepting, closes idle connections and requests still sending their body at once,
    // lets the requests that have come in full be answered and joins every thread. Idempotent.
    void stop();

    // Connections closed at accept for the per-address or the overall limit, since start.
    size_t refusedConnections() const noexcept;
    // Requests handed to a worker since start; the others were answered on their I/O thread
    // (Router::mayWait, Router::tryHandleWithoutWaiting) or queued with the store's writer
    // (Router::queuesWrite).
    size_t workerRequests() const noexcept;

    // The running listener (detail of the server, public for its connections).
    struct Impl;

private:
    Router& router;
    WebServerOptions options;
    std::unique_ptr<Impl> impl;
    int boundPort = 0;
};

} // namespace skyloftball::server
