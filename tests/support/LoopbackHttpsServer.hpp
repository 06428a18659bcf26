#pragma once

// A small HTTPS server on 127.0.0.1 for the network tests, with a certificate authority and a
// server certificate for 127.0.0.1 that it makes with the openssl program in a temporary folder.
// Each connection carries one request and is answered by its path (query ignored):
//   /keep          200, the request body as the reply body, and the connection stays open for
//                  the next request
//   /echo          200, the request body as the reply body
//   /text          200, "h\u00e9llo" and an invalid byte, as UTF-8
//   /missing       404, "no such page"
//   /redirect      302 to /echo;  /redirect-loop  302 to itself;  /redirect-http  302 to plain http
//   /hang          reads the request, never answers (until the server stops)
//   /cut           200 announcing 100 body bytes, sends 10 and closes
//   /garbage       a reply without a status line, then closes
//   /big           200 with 5000 body bytes and their Content-Length
//   /big-unsized   200 with 5000 body bytes and no Content-Length (the connection close ends it)
// With stallHandshake the server accepts connections but never starts TLS on them.
// Every request is recorded. Traffic stays on loopback; the server stops in its destructor.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace zid::test
{

struct RecordedRequest
{
    std::string method;
    std::string target;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // The number of the connection it came on, counting accepted connections from 1.
    int connection = 0;

    // The value of the first header of that name (letter case ignored).
    std::optional<std::string> header(const std::string& name) const;
};

class LoopbackHttpsServer
{
public:
    explicit LoopbackHttpsServer(bool stallHandshake = false);
    ~LoopbackHttpsServer();
    LoopbackHttpsServer(const LoopbackHttpsServer&) = delete;
    LoopbackHttpsServer& operator=(const LoopbackHttpsServer&) = delete;

    // "https://127.0.0.1:" + port + path.
    std::string url(const std::string& path) const;
    int port() const noexcept { return port_; }
    // The PEM file of the authority that signed the server's certificate.
    const std::string& caFile() const noexcept { return caFile_; }

    std::vector<RecordedRequest> requests() const;
    // Waits until at least `count` requests were recorded; false after the time-out.
    bool waitForRequests(size_t count, int millis) const;

    void stop();

private:
    void acceptLoop();
    void serve(int socket);

    std::string folder;
    std::string caFile_;
    void* context = nullptr;
    int listener = -1;
    int port_ = 0;
    bool stallHandshake_;
    std::atomic<bool> stopping{false};
    mutable std::mutex lock;
    mutable std::condition_variable changed;
    std::vector<RecordedRequest> recorded;
    int connectionCount = 0;
    std::list<std::thread> connections;
    std::thread acceptor;
};

} // namespace zid::test
