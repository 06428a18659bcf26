#pragma once

// The HTTPS listener of the web service: cpp-httplib's SSLServer with our own worker queue,
// bounded bodies, time-outs and keep-alive, a log line per request, every request handed to the
// Router.
//
// TLS: 1.3, or 1.2 with ECDHE key exchange and AEAD suites only.
//
// Limits: bodies up to MAX_BODY_BYTES (larger: 413); read and write time-outs of 5 s, which also
// bound a TLS handshake that never comes; a connection serves at most 100 requests and is closed
// after 5 s idle. Workers: WorkerQueue (64 threads, 256 waiting connections, the accept loop
// blocks when the queue is full).
//
// Threads: start, stop and the destructor from the owning thread; stop may also come from a
// thread that watches for SIGTERM. The log callback runs on the workers, one call per request,
// and must be safe to call from several at once.

#include "web/Router.hpp"

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_set>

namespace httplib
{
class SSLServer;
}

namespace skyloftball::server
{

struct WebServerOptions
{
    std::string host = "127.0.0.1";
    // 0 takes a free port; port() tells which.
    int port = 11443;
    std::filesystem::path certificateFile;
    std::filesystem::path privateKeyFile;
    // One line per request; the default writes to standard error.
    std::function<void(const std::string&)> log;
    size_t workers = 64;
    size_t queueCapacity = 256;
    int timeOutSeconds = 5;
};

class WebServer
{
public:
    static constexpr size_t MAX_BODY_BYTES = 16 * 1024;
    static constexpr size_t MAX_KEEP_ALIVE_REQUESTS = 100;

    WebServer(Router& router, WebServerOptions options);
    ~WebServer();
    WebServer(const WebServer&) = delete;
    WebServer& operator=(const WebServer&) = delete;

    // Loads the certificate and key, binds and starts listening on a thread of its own. Throws
    // std::runtime_error when the files do not load or the address cannot be bound.
    void start();
    // The bound port; 0 before start.
    int port() const noexcept { return boundPort; }
    // Stops accepting, closes idle connections at once, lets the requests in flight end (at most
    // the time-out) and joins every thread. Idempotent.
    void stop();

private:
    void beginRequest(const std::string& address, int port);
    void endRequest(const std::string& address, int port);
    void closeIdleConnections();

    Router& router;
    WebServerOptions options;
    std::unique_ptr<httplib::SSLServer> server;
    std::thread listener;
    std::atomic<bool> listenEnded{false};
    int boundPort = 0;
    // "address:port" of the peers whose request is being answered.
    std::mutex inFlightLock;
    std::unordered_set<std::string> inFlight;
};

} // namespace skyloftball::server
