#include "web/WebServer.hpp"

#include "web/RequestLog.hpp"
#include "web/WorkerQueue.hpp"

#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <httplib.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <stdexcept>
#include <sys/socket.h>
#include <system_error>
#include <vector>

namespace skyloftball::server
{
namespace
{

// What the handler learnt about the request, for the logger that cpp-httplib calls afterwards on
// the same worker thread. Requests refused before any handler (an oversized body) leave it empty.
struct LogFacts
{
    bool set = false;
    std::string column;
    std::optional<int64_t> accountId;
    std::string reason;
    double millis = 0;
};

thread_local LogFacts facts;

int localPort(const sockaddr_storage& address);

// TLS 1.3 with its own (all AEAD) suites, and for TLS 1.2 only forward-secret ECDHE key exchange
// with AEAD ciphers: no static-RSA key exchange, no CBC with SHA-1 MACs, which OpenSSL's default
// list still offers.
constexpr const char* TLS12_CIPHERS = "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256:"
                                      "ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-RSA-AES256-GCM-SHA384:"
                                      "ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-RSA-CHACHA20-POLY1305";

bool restrictSuites(SSL_CTX* context)
{
    if (context == nullptr)
    {
        return false;
    }
    SSL_CTX_set_options(context, SSL_OP_CIPHER_SERVER_PREFERENCE | SSL_OP_NO_RENEGOTIATION);
    return SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION) == 1 &&
           SSL_CTX_set_cipher_list(context, TLS12_CIPHERS) == 1;
}

// cpp-httplib listens with a backlog of 5, fixed when the library was built. Connections that the
// full worker queue leaves waiting belong in the kernel's backlog, and with 5 places a burst of
// clients sees its connection attempts dropped and retried a second later. Listening again on the
// same socket only changes the backlog; the socket is found as the listening one bound to our port.
void raiseBacklog(int port)
{
    for (int fd = 0; fd < 4096; ++fd)
    {
        int listening = 0;
        socklen_t size = sizeof listening;
        if (::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) != 0 || listening == 0)
        {
            continue;
        }
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        {
            continue;
        }
        if (localPort(address) == port)
        {
            ::listen(fd, SOMAXCONN);
            return;
        }
    }
}

// The local port of a socket, 0 when it is none or not an internet socket.
int localPort(const sockaddr_storage& address)
{
    if (address.ss_family == AF_INET)
    {
        return ntohs(reinterpret_cast<const sockaddr_in*>(&address)->sin_port);
    }
    if (address.ss_family == AF_INET6)
    {
        return ntohs(reinterpret_cast<const sockaddr_in6*>(&address)->sin6_port);
    }
    return 0;
}

// "address:port" of a connection's peer, as cpp-httplib names it in a request.
std::string peerName(const sockaddr_storage& address)
{
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET)
    {
        ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(&address)->sin_addr, text, sizeof text);
    }
    else if (address.ss_family == AF_INET6)
    {
        ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(&address)->sin6_addr, text, sizeof text);
    }
    return std::string(text) + ":" + std::to_string(localPort(address));
}

} // namespace

WebServer::WebServer(Router& router_, WebServerOptions options_)
    : router(router_), options(std::move(options_))
{
    if (!options.log)
    {
        options.log = [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); };
    }
}

WebServer::~WebServer()
{
    stop();
}

void WebServer::start()
{
    if (server)
    {
        throw std::runtime_error("the web server is already started");
    }
    server =
        std::make_unique<httplib::SSLServer>(options.certificateFile.c_str(), options.privateKeyFile.c_str());
    if (!server->is_valid())
    {
        server.reset();
        throw std::runtime_error("cannot load the server certificate " + options.certificateFile.string() +
                                 " or its key " + options.privateKeyFile.string());
    }
    if (!restrictSuites(server->ssl_context()))
    {
        server.reset();
        throw std::runtime_error("cannot restrict the TLS suites of the web server");
    }
    const size_t workers = options.workers;
    const size_t capacity = options.queueCapacity;
    server->new_task_queue = [workers, capacity] { return new WorkerQueue(workers, capacity); };
    server->set_payload_max_length(MAX_BODY_BYTES);
    server->set_read_timeout(options.timeOutSeconds, 0);
    server->set_write_timeout(options.timeOutSeconds, 0);
    server->set_keep_alive_max_count(MAX_KEEP_ALIVE_REQUESTS);
    server->set_keep_alive_timeout(options.timeOutSeconds);
    // Headers and body go out in two writes; without this the body waits for the client's
    // delayed acknowledgement (some 40 ms a reply).
    server->set_tcp_nodelay(true);

    // Answers one request whose body has been read, and notes for the log line what it learnt.
    auto answer = [this](const httplib::Request& req, httplib::Response& res, std::string body,
                         std::chrono::steady_clock::time_point started)
    {
        WebResponse reply = router.handle(WebRequest{req.method, req.path, std::move(body)});
        res.status = reply.status;
        res.set_content(reply.body, reply.contentType.c_str());
        if (!reply.allow.empty())
        {
            res.set_header("Allow", reply.allow);
        }
        facts.set = true;
        facts.column = std::move(reply.column);
        facts.accountId = reply.accountId;
        facts.reason = std::move(reply.reason);
        facts.millis =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    };
    auto withoutBody = [this, answer](const httplib::Request& req, httplib::Response& res)
    {
        beginRequest(req.remote_addr, req.remote_port);
        answer(req, res, req.body, std::chrono::steady_clock::now());
    };
    // Bodies are read here, chunk by chunk, against one deadline for the whole body: the socket's
    // time-out only bounds each wait, so a client sending a byte a second would otherwise hold a
    // worker for as long as it likes.
    const auto limit = std::chrono::seconds(options.timeOutSeconds);
    auto withBody = [this, answer, limit](const httplib::Request& req, httplib::Response& res,
                                          const httplib::ContentReader& reader)
    {
        beginRequest(req.remote_addr, req.remote_port);
        const auto started = std::chrono::steady_clock::now();
        std::string body;
        bool tooLarge = false;
        const bool complete = reader(
            [&](const char* data, size_t length)
            {
                if (std::chrono::steady_clock::now() - started > limit)
                {
                    return false;
                }
                if (body.size() + length > MAX_BODY_BYTES)
                {
                    tooLarge = true;
                    return false;
                }
                body.append(data, length);
                return true;
            });
        if (!complete)
        {
            // cpp-httplib refuses an announced length above the limit before any byte is read.
            const std::string announced = req.get_header_value("Content-Length");
            tooLarge = tooLarge ||
                       (!announced.empty() && std::strtoull(announced.c_str(), nullptr, 10) > MAX_BODY_BYTES);
            // What is left of a trickled body is still on the wire; the listener reads it as the
            // next request, refuses it and closes, or drops the connection when it stays silent.
            // Late or broken off: either way the body did not come within the time-out.
            res.status = tooLarge ? 413 : 408;
            res.set_content(tooLarge ? "Payload too large" : "Request timed out",
                            "text/plain; charset=utf-8");
            facts.set = true;
            facts.reason = tooLarge ? "body too large" : "body not complete within the time-out";
            return;
        }
        answer(req, res, std::move(body), started);
    };
    // Every path goes to the router, which owns the table of paths and methods (405 and 404).
    const std::string any = ".*";
    server->Get(any, withoutBody);
    server->Options(any, withoutBody);
    server->Post(any, withBody);
    server->Put(any, withBody);
    server->Patch(any, withBody);
    server->Delete(any, withBody);
    server->set_logger(
        [this](const httplib::Request& req, const httplib::Response& res)
        {
            // The reply has been written: the connection is idle again.
            endRequest(req.remote_addr, req.remote_port);
            LogFacts seen = std::move(facts);
            facts = LogFacts{};
            options.log(formatLogLine(req.method, req.path, seen.set ? seen.column : "-", res.status,
                                      seen.millis, seen.accountId, seen.reason));
        });

    if (options.port == 0)
    {
        boundPort = server->bind_to_any_port(options.host);
    }
    else if (server->bind_to_port(options.host, options.port))
    {
        boundPort = options.port;
    }
    if (boundPort <= 0)
    {
        server.reset();
        boundPort = 0;
        throw std::runtime_error("cannot listen on " + options.host + ":" + std::to_string(options.port));
    }
    raiseBacklog(boundPort);
    listenEnded = false;
    listener = std::thread(
        [this]
        {
            server->listen_after_bind();
            listenEnded = true;
        });
    // stop() only reaches a loop that runs: wait for it, so that a stop right after start ends it.
    while (!server->is_running() && !listenEnded)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void WebServer::stop()
{
    if (!server)
    {
        return;
    }
    server->stop();
    // The listener's thread ends once every worker is done. Idle keep-alive connections, silent
    // ones and handshakes would each hold their worker for the whole time-out: they are shut at
    // once, and again for any the accept loop took in the meantime. A request whose headers
    // have come is in flight and is let finish; its connection closes after the reply.
    while (!listenEnded)
    {
        closeIdleConnections();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (listener.joinable())
    {
        listener.join();
    }
    server.reset();
}

void WebServer::beginRequest(const std::string& address, int port)
{
    std::lock_guard<std::mutex> held(inFlightLock);
    inFlight.insert(address + ":" + std::to_string(port));
}

void WebServer::endRequest(const std::string& address, int port)
{
    std::lock_guard<std::mutex> held(inFlightLock);
    inFlight.erase(address + ":" + std::to_string(port));
}

void WebServer::closeIdleConnections()
{
    // The workers own the connections' descriptors; they are found as the connected sockets on
    // our port. Shutting one down (never closing it) makes its worker's next read end.
    std::vector<int> descriptors;
    std::error_code failed;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", failed))
    {
        descriptors.push_back(std::atoi(entry.path().filename().c_str()));
    }
    for (const int fd : descriptors)
    {
        int listening = 1;
        socklen_t size = sizeof listening;
        if (::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) != 0 || listening != 0)
        {
            continue;
        }
        sockaddr_storage local{};
        socklen_t length = sizeof local;
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0 ||
            localPort(local) != boundPort)
        {
            continue;
        }
        sockaddr_storage peer{};
        length = sizeof peer;
        if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0)
        {
            continue;
        }
        bool busy = false;
        {
            std::lock_guard<std::mutex> held(inFlightLock);
            busy = inFlight.contains(peerName(peer));
        }
        if (!busy)
        {
            ::shutdown(fd, SHUT_RDWR);
        }
    }
}

} // namespace skyloftball::server
