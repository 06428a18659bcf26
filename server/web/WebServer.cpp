#include "web/WebServer.hpp"

#include "utils/Errors.hpp"
#include "utils/ThreadName.hpp"
#include "web/CapSetting.hpp"
#include "web/RequestLog.hpp"
#include "web/RequestPath.hpp"
#include "web/TlsSocket.hpp"
#include "web/WorkerQueue.hpp"

#include <array>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <malloc.h>
#include <mutex>
#include <openssl/ssl.h>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <sys/resource.h>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// Sections: TLS settings and small helpers; Shard (one I/O thread and its connections);
// Connection (one client, from accept to close); Impl (accept and the limits); WebServer.

namespace skyloftball::server
{
namespace
{

namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;
using ErrorCode = boost::system::error_code;
using Clock = std::chrono::steady_clock;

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
    SSL_CTX_set_options(context,
                        SSL_OP_CIPHER_SERVER_PREFERENCE | SSL_OP_NO_RENEGOTIATION | SSL_OP_NO_COMPRESSION);
    // An idle connection keeps no record buffers (some 34 KB of each connection's memory
    // otherwise): OpenSSL takes them again for the next record.
    SSL_CTX_set_mode(context, SSL_MODE_RELEASE_BUFFERS);
    return SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION) == 1 &&
           SSL_CTX_set_cipher_list(context, TLS12_CIPHERS) == 1;
}

// Idle connections cost a descriptor each: take the whole of the hard limit (often 1,024 soft
// against a far larger hard one). Best effort; accept pauses when descriptors run out anyway.
void raiseDescriptorLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max)
    {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

// True when the head names no transfer coding or a lone "chunked", which the parser reads. Any
// other (gzip, or chunked with another coding after it) would leave the body's end unknown, and
// its bytes could be read as a request of their own.
template <class Fields> bool readableTransferCoding(const Fields& fields)
{
    const auto [first, last] = fields.equal_range(http::field::transfer_encoding);
    if (first == last)
    {
        return true;
    }
    if (std::next(first) != last)
    {
        return false;
    }
    std::string_view coding(first->value().data(), first->value().size());
    while (!coding.empty() && (coding.front() == ' ' || coding.front() == '\t'))
    {
        coding.remove_prefix(1);
    }
    while (!coding.empty() && (coding.back() == ' ' || coding.back() == '\t'))
    {
        coding.remove_suffix(1);
    }
    return boost::beast::iequals(coding, "chunked");
}

constexpr std::string_view CONTINUE = "HTTP/1.1 100 Continue\r\n\r\n";
constexpr const char* TEXT = "text/plain; charset=utf-8";
// How long a closing connection waits for the client's close_notify, and how long one whose
// request was refused unread keeps reading (and dropping) what the client still sends, so that
// closing with unread bytes does not reset the connection before the client has the answer.
constexpr auto CLOSE_NOTIFY_WAIT = std::chrono::milliseconds(250);
constexpr auto LINGER = std::chrono::seconds(1);
constexpr size_t LINGER_BYTES = 256 * 1024;
// Once this many connections have closed since the most open at once, the allocator gives the
// memory they freed back to the system (it keeps it otherwise), a moment later so that one trim
// covers a whole burst of closes.
constexpr size_t TRIM_AFTER_CLOSED = 256;
constexpr auto TRIM_DELAY = std::chrono::milliseconds(200);

class Connection;

// One I/O thread, its context and the connections it runs. `connections` and `stopping` are only
// touched on the shard's own thread. The context is declared last so that it goes first: the
// handlers it still holds release their connections while the set exists.
struct Shard
{
    std::unordered_set<Connection*> connections;
    bool stopping = false;
    asio::io_context context{1};
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> keep;
    std::thread thread;
};

} // namespace

struct WebServer::Impl
{
    Impl(Router& router_, const WebServerOptions& options_) : router(router_), options(options_) {}

    void accept();
    void admit(Shard& shard, tcp::socket socket);
    // The per-address count of idle connections.
    void countIdle(const std::string& address, bool idle);
    // A connection has gone: after a burst of them, a trim of the allocator's free memory.
    void noteClosed();
    // On the accepting thread: a trim a moment from now, and another a moment after each trim for
    // as long as connections went on closing, so that the memory of a burst's last connections
    // (fewer than start a trim of their own) is given back too. The open count falls at every
    // step, so the chain ends.
    void trimSoon(size_t openAtLastTrim);
    void log(const std::string& line) const { options.log(line); }

    // Declared in the order they may be used while the members below them go: the shards'
    // contexts release their last connections, which count themselves out here.
    Router& router;
    const WebServerOptions& options;
    asio::ssl::context tls{asio::ssl::context::tls_server};
    std::mutex countLock;
    std::unordered_map<std::string, size_t> idleByAddress;
    std::atomic<size_t> open{0};
    std::atomic<size_t> refused{0};
    // Under countLock: the most connections open at once since the last trim, and whether one is
    // on its way.
    size_t mostOpen = 0;
    bool trimDue = false;
    std::atomic<bool> stopping{false};

    // The thread that accepts and trims, apart from the connections' threads: the socket state
    // Asio keeps for each accepted connection (and reuses, never frees) is allocated there, so it
    // does not sit between the connections' memory and keep the allocator from giving it back.
    std::unique_ptr<Shard> accepting;
    std::vector<std::unique_ptr<Shard>> shards;
    // On the accepting thread.
    std::unique_ptr<tcp::acceptor> acceptor;
    std::unique_ptr<asio::steady_timer> acceptPause;
    std::unique_ptr<asio::steady_timer> trimLater;
    size_t nextShard = 0;
    std::unique_ptr<WorkerQueue> workers;
};

namespace
{

// One client connection, from accept to close, always on its shard's thread except for the
// Router's call on a worker. It owns its TLS stream, its deadline timer and the request being
// read; pending handlers hold it alive.
class Connection : public std::enable_shared_from_this<Connection>
{
public:
    Connection(WebServer::Impl& server_, Shard& shard_, tcp::socket socket, std::string address_)
        : server(server_), shard(shard_), stream(std::move(socket), server_.tls.native_handle()),
          timer(shard_.context), address(std::move(address_))
    {
    }

    ~Connection()
    {
        shard.connections.erase(this);
        setIdle(false);
        --server.open;
        server.noteClosed();
    }

    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    void start()
    {
        shard.connections.insert(this);
        if (shard.stopping)
        {
            closeNow();
            return;
        }
        phase = Phase::handshake;
        arm(seconds());
        stream.async_handshake(
            [self = shared_from_this()](ErrorCode ec)
            {
                if (ec || self->shard.stopping)
                {
                    self->closeNow();
                    return;
                }
                self->readHead();
            });
    }

    // At stop: a connection whose request has not come in full goes at once (one still sending
    // its body too: it could hold the stop for the whole body deadline).
    void closeUnlessAnswering()
    {
        if (phase == Phase::handshake || phase == Phase::head || phase == Phase::body)
        {
            closeNow();
        }
    }

private:
    enum class Phase
    {
        fresh,
        handshake,
        head,
        body,
        working,
        writing,
        closing,
        closed,
    };

    std::chrono::seconds seconds() const { return std::chrono::seconds(server.options.timeOutSeconds); }

    // The deadline of the current phase. When it passes, the pending operation is cancelled and
    // its handler sees `expired`. Deadlines only move: the timer's wait stays as it is when it
    // ends no later than the new deadline and, when it ends, waits again for what is left, so a
    // request's phases (head, body, reply) cost no timer cancellation each; only a deadline
    // sooner than the pending wait (the short waits of a close) starts a new one.
    void arm(Clock::duration after)
    {
        expired = false;
        deadline = Clock::now() + after;
        if (timerWaiting && timer.expiry() <= deadline)
        {
            return;
        }
        waitForDeadline();
    }

    // No deadline while a worker has the request: the pending wait, when it ends, finds none.
    void disarm() { deadline = Clock::time_point::max(); }

    void waitForDeadline()
    {
        ++generation;
        timerWaiting = true;
        timer.expires_at(deadline);
        timer.async_wait([self = shared_from_this(), armed = generation](ErrorCode ec)
                         { self->onTimer(ec, armed); });
    }

    void onTimer(ErrorCode ec, uint64_t armed)
    {
        if (armed != generation)
        {
            // Replaced by a wait for a sooner deadline.
            return;
        }
        timerWaiting = false;
        if (ec || phase == Phase::closed || deadline == Clock::time_point::max())
        {
            return;
        }
        if (Clock::now() < deadline)
        {
            waitForDeadline();
            return;
        }
        expired = true;
        ErrorCode ignored;
        stream.next_layer().cancel(ignored);
    }

    void setIdle(bool idle)
    {
        if (idle != countedIdle)
        {
            countedIdle = idle;
            server.countIdle(address, idle);
        }
    }

    void readHead()
    {
        phase = Phase::head;
        setIdle(true);
        arm(seconds());
        parser.emplace();
        parser->header_limit(static_cast<uint32_t>(WebServer::MAX_HEAD_BYTES));
        parser->body_limit(WebServer::MAX_BODY_BYTES);
        http::async_read_header(stream, buffer, *parser,
                                [self = shared_from_this()](ErrorCode ec, size_t) { self->onHead(ec); });
    }

    void onHead(ErrorCode ec)
    {
        if (phase == Phase::closed)
        {
            return;
        }
        if (ec == http::error::body_limit)
        {
            noteRequest();
            refuse(413, "Payload too large", "body too large");
            return;
        }
        if (ec)
        {
            // A parse error is answered; a silent, late or vanished client is not.
            if (ec.category() == http::make_error_code(http::error::bad_method).category() &&
                ec != http::error::end_of_stream && ec != http::error::partial_message && !expired)
            {
                refuse(400, "Bad Request", "malformed request head");
                return;
            }
            closeNow();
            return;
        }
        noteRequest();
        headAt = Clock::now();
        ++served;
        const auto& request = parser->get();
        if (!readableTransferCoding(request))
        {
            refuse(501, "Not implemented", "transfer coding not supported");
            return;
        }
        closeAfter = !request.keep_alive() || served >= WebServer::MAX_KEEP_ALIVE_REQUESTS || shard.stopping;
        phase = Phase::body;
        arm(seconds());
        if (parser->is_done())
        {
            dispatch();
            return;
        }
        if (boost::beast::iequals(request[http::field::expect], "100-continue"))
        {
            asio::async_write(stream, asio::buffer(CONTINUE.data(), CONTINUE.size()),
                              [self = shared_from_this()](ErrorCode failed, size_t)
                              {
                                  if (failed)
                                  {
                                      self->closeNow();
                                      return;
                                  }
                                  self->readBody();
                              });
            return;
        }
        readBody();
    }

    // The head has come: the connection is busy and its request is named in the log line.
    void noteRequest()
    {
        setIdle(false);
        const auto& request = parser->get();
        method = std::string(request.method_string());
        path = requestPath(request.target());
        version = request.version() == 10 ? 10 : 11;
    }

    void readBody()
    {
        http::async_read(stream, buffer, *parser,
                         [self = shared_from_this()](ErrorCode ec, size_t) { self->onBody(ec); });
    }

    void onBody(ErrorCode ec)
    {
        if (phase == Phase::closed)
        {
            return;
        }
        if (ec == http::error::body_limit)
        {
            refuse(413, "Payload too large", "body too large");
            return;
        }
        if (ec && expired)
        {
            // What is left of the body is still on the wire; the answer goes first, then the
            // connection closes.
            refuse(408, "Request timed out", "body not complete within the time-out");
            return;
        }
        if (ec)
        {
            closeNow();
            return;
        }
        dispatch();
    }

    // A complete request that may wait for the store goes to a worker, or, for a write the store
    // queues, to the store's writer, or, for a read that the store can try without waiting and
    // that did not have to wait, is answered here; the reply comes back to this connection's
    // thread. The work guard keeps the thread running while the worker or the store has it. Any
    // other is answered here and now.
    void dispatch()
    {
        phase = Phase::working;
        disarm();
        head = method == "HEAD";
        WebRequest request{head ? std::string("GET") : method, path, std::move(parser->get().body())};
        parser.reset();
        // Routed once; a read handed to a worker takes its route and its checked body along.
        Router::Routed routed = server.router.route(request);
        if (!server.router.mayWait(routed))
        {
            reply(server.router.handle(request, routed));
            return;
        }
        if (server.router.queuesWrite(routed))
        {
            // Read and checked here; the store's writer runs it and its sync answers it, with no
            // worker waiting in between.
            auto done = [self = shared_from_this(),
                         guard = asio::make_work_guard(shard.context)](WebResponse answer) mutable
            {
                asio::io_context& context = self->shard.context;
                asio::post(context, [self = std::move(self), answer = std::move(answer)]() mutable
                           { self->reply(std::move(answer)); });
            };
            if (std::optional<WebResponse> now = server.router.handleQueued(request, std::move(done)))
            {
                reply(std::move(*now));
            }
            return;
        }
        // A read of a store that can tell when it would wait is tried here first; only one that
        // would have waited goes to a worker.
        if (std::optional<WebResponse> now = server.router.tryHandleWithoutWaiting(request, routed))
        {
            reply(std::move(*now));
            return;
        }
        auto task = [self = shared_from_this(), request = std::move(request), routed = std::move(routed),
                     guard = asio::make_work_guard(shard.context)]() mutable
        {
            WebResponse answer = self->server.router.handle(request, routed);
            asio::io_context& context = self->shard.context;
            asio::post(context, [self = std::move(self), answer = std::move(answer)]() mutable
                       { self->reply(std::move(answer)); });
        };
        if (!server.workers->tryEnqueue(std::move(task)))
        {
            closeAfter = true;
            WebResponse busy;
            busy.status = 503;
            busy.body = Router::UNAVAILABLE;
            busy.reason = "no worker free";
            reply(std::move(busy));
        }
    }

    void reply(WebResponse answer)
    {
        if (phase == Phase::closed)
        {
            return;
        }
        logged = true;
        status = answer.status;
        column = std::move(answer.column);
        accountId = answer.accountId;
        reason = std::move(answer.reason);
        millis = std::chrono::duration<double, std::milli>(Clock::now() - headAt).count();
        response = {};
        response.version(version);
        response.result(static_cast<unsigned>(answer.status));
        response.set(http::field::content_type, answer.contentType);
        if (!answer.allow.empty())
        {
            response.set(http::field::allow, answer.allow);
        }
        response.body() = std::move(answer.body);
        closeAfter = closeAfter || shard.stopping;
        response.keep_alive(!closeAfter);
        response.prepare_payload();
        if (head)
        {
            // The length of the body a GET would have had, and no body.
            response.body().clear();
        }
        write();
    }

    // An answer given on this thread without the Router; the connection closes after it, still
    // reading what the client sends for a while when the request was not read to its end.
    void refuse(int code, const char* text, const char* why)
    {
        disarm();
        closeAfter = true;
        lingerAfter = code != 503;
        head = false;
        if (headAt == Clock::time_point{})
        {
            headAt = Clock::now();
        }
        WebResponse answer;
        answer.status = code;
        answer.body = text;
        answer.contentType = TEXT;
        answer.reason = why;
        reply(std::move(answer));
    }

    void write()
    {
        phase = Phase::writing;
        arm(seconds());
        http::async_write(stream, response,
                          [self = shared_from_this()](ErrorCode ec, size_t) { self->onWritten(ec); });
    }

    void onWritten(ErrorCode ec)
    {
        if (phase == Phase::closed)
        {
            return;
        }
        if (logged)
        {
            logged = false;
            writeLogLine(logLine, method, path, column, status, millis, accountId, reason);
            server.log(logLine);
        }
        headAt = {};
        // The reply's head and body are not kept while the connection waits for the next request.
        response = {};
        if (ec)
        {
            closeNow();
            return;
        }
        if (closeAfter)
        {
            finish();
            return;
        }
        if (buffer.size() == 0)
        {
            buffer.shrink_to_fit();
        }
        readHead();
    }

    void finish()
    {
        phase = Phase::closing;
        if (lingerAfter)
        {
            ErrorCode ignored;
            stream.next_layer().shutdown(tcp::socket::shutdown_send, ignored);
            scratch = std::make_unique<std::array<char, 4096>>();
            arm(LINGER);
            drain();
            return;
        }
        arm(CLOSE_NOTIFY_WAIT);
        stream.async_shutdown([self = shared_from_this()](ErrorCode) { self->closeNow(); });
    }

    void drain()
    {
        stream.next_layer().async_read_some(asio::buffer(*scratch),
                                            [self = shared_from_this()](ErrorCode ec, size_t n)
                                            {
                                                self->drained += n;
                                                if (ec || self->drained > LINGER_BYTES)
                                                {
                                                    self->closeNow();
                                                    return;
                                                }
                                                self->drain();
                                            });
    }

    void closeNow()
    {
        if (phase == Phase::closed)
        {
            return;
        }
        phase = Phase::closed;
        disarm();
        // The pending wait holds the connection: it goes now, not at the deadline.
        ++generation;
        timer.cancel();
        setIdle(false);
        ErrorCode ignored;
        stream.next_layer().close(ignored);
    }

    WebServer::Impl& server;
    Shard& shard;
    TlsSocket stream;
    asio::steady_timer timer;
    std::string address;
    Phase phase = Phase::fresh;
    uint64_t generation = 0;
    Clock::time_point deadline = Clock::time_point::max();
    bool timerWaiting = false;
    bool expired = false;
    // Counted in the per-address idle connections (the server counted it at accept).
    bool countedIdle = true;

    boost::beast::flat_buffer buffer;
    std::optional<http::request_parser<http::string_body>> parser;
    http::response<http::string_body> response;
    size_t served = 0;
    unsigned version = 11;
    bool head = false;
    bool closeAfter = false;
    bool lingerAfter = false;
    std::unique_ptr<std::array<char, 4096>> scratch;
    size_t drained = 0;

    // The log line of the request being answered.
    bool logged = false;
    Clock::time_point headAt{};
    std::string method;
    std::string path;
    std::string column = "-";
    int status = 0;
    double millis = 0;
    std::optional<int64_t> accountId;
    std::string reason;
    // Kept from one request's line to the next.
    std::string logLine;
};

} // namespace

void WebServer::Impl::accept()
{
    Shard& target = *shards[nextShard++ % shards.size()];
    acceptor->async_accept(target.context,
                           [this, &target](ErrorCode ec, tcp::socket socket)
                           {
                               if (!acceptor->is_open() || ec == asio::error::operation_aborted)
                               {
                                   return;
                               }
                               if (ec)
                               {
                                   // Out of descriptors or memory: the rest wait in the backlog a
                                   // moment instead of spinning here.
                                   acceptPause->expires_after(std::chrono::milliseconds(50));
                                   acceptPause->async_wait(
                                       [this](ErrorCode waited)
                                       {
                                           if (!waited && acceptor->is_open())
                                           {
                                               accept();
                                           }
                                       });
                                   return;
                               }
                               // The rest of the admission (the limits, the TLS state) runs
                               // on the connection's own thread, so that a burst of newcomers
                               // is spread over every I/O thread.
                               asio::post(target.context, [this, &target, taken = std::move(socket)]() mutable
                                          { admit(target, std::move(taken)); });
                               accept();
                           });
}

void WebServer::Impl::admit(Shard& shard, tcp::socket socket)
{
    ErrorCode ec;
    const tcp::endpoint peer = socket.remote_endpoint(ec);
    if (ec)
    {
        socket.close(ec);
        return;
    }
    std::string address = peer.address().to_string();
    {
        std::lock_guard<std::mutex> held(countLock);
        size_t& idle = idleByAddress[address];
        if (open >= options.maxConnections || idle >= options.idlePerAddress)
        {
            if (idle == 0)
            {
                idleByAddress.erase(address);
            }
            ++refused;
            socket.close(ec);
            return;
        }
        ++idle;
        mostOpen = std::max(mostOpen, ++open);
    }
    // Heads and bodies go out in two writes; without this the body waits for the client's
    // delayed acknowledgement (some 40 ms a reply).
    socket.set_option(tcp::no_delay(true), ec);
    std::make_shared<Connection>(*this, shard, std::move(socket), std::move(address))->start();
}

void WebServer::Impl::countIdle(const std::string& address, bool idle)
{
    std::lock_guard<std::mutex> held(countLock);
    if (idle)
    {
        ++idleByAddress[address];
        return;
    }
    const auto found = idleByAddress.find(address);
    if (found != idleByAddress.end() && --found->second == 0)
    {
        idleByAddress.erase(found);
    }
}

void WebServer::Impl::noteClosed()
{
    {
        std::lock_guard<std::mutex> held(countLock);
        if (trimDue || mostOpen < open + TRIM_AFTER_CLOSED || stopping)
        {
            return;
        }
        trimDue = true;
    }
    asio::post(accepting->context, [this] { trimSoon(SIZE_MAX); });
}

void WebServer::Impl::trimSoon(size_t openAtLastTrim)
{
    trimLater->expires_after(TRIM_DELAY);
    trimLater->async_wait(
        [this, openAtLastTrim](ErrorCode ec)
        {
            const size_t openNow = open;
            if (!ec && openNow < openAtLastTrim)
            {
                ::malloc_trim(0);
                std::lock_guard<std::mutex> held(countLock);
                if (!stopping)
                {
                    trimSoon(openNow);
                    return;
                }
            }
            std::lock_guard<std::mutex> held(countLock);
            mostOpen = open;
            trimDue = false;
        });
}

size_t idlePerAddressSetting(std::string_view text)
{
    return capSetting(IDLE_PER_ADDRESS_VARIABLE, text);
}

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
    if (impl)
    {
        throw std::runtime_error("the web server is already started");
    }
    auto made = std::make_unique<Impl>(router, options);
    ErrorCode ec;
    made->tls.use_certificate_chain_file(options.certificateFile.string(), ec);
    if (!ec)
    {
        made->tls.use_private_key_file(options.privateKeyFile.string(), asio::ssl::context::pem, ec);
    }
    if (ec)
    {
        throw std::runtime_error("cannot load the server certificate " + options.certificateFile.string() +
                                 " or its key " + options.privateKeyFile.string());
    }
    if (!restrictSuites(made->tls.native_handle()))
    {
        throw std::runtime_error("cannot restrict the TLS suites of the web server");
    }
    raiseDescriptorLimit();

    const size_t threads = options.ioThreads == 0 ? 1 : options.ioThreads;
    for (size_t i = 0; i < threads; ++i)
    {
        made->shards.push_back(std::make_unique<Shard>());
    }
    made->accepting = std::make_unique<Shard>();
    asio::io_context& first = made->accepting->context;
    const std::string where = options.host + ":" + std::to_string(options.port);
    tcp::resolver resolver(first);
    const auto found = resolver.resolve(options.host, std::to_string(options.port),
                                        tcp::resolver::numeric_service | tcp::resolver::passive, ec);
    if (ec || found.empty())
    {
        throw std::runtime_error("cannot listen on " + where);
    }
    made->acceptor = std::make_unique<tcp::acceptor>(first);
    const tcp::endpoint endpoint = found.begin()->endpoint();
    made->acceptor->open(endpoint.protocol(), ec);
    if (!ec)
    {
        made->acceptor->set_option(tcp::acceptor::reuse_address(true), ec);
    }
    if (!ec)
    {
        made->acceptor->bind(endpoint, ec);
    }
    if (!ec)
    {
        made->acceptor->listen(asio::socket_base::max_listen_connections, ec);
    }
    if (ec)
    {
        throw std::runtime_error("cannot listen on " + where);
    }
    made->acceptPause = std::make_unique<asio::steady_timer>(first);
    made->trimLater = std::make_unique<asio::steady_timer>(first);
    made->workers = std::make_unique<WorkerQueue>(options.workers, options.queueCapacity);
    boundPort = made->acceptor->local_endpoint().port();

    Impl* running = made.get();
    asio::post(first, [running] { running->accept(); });
    for (size_t i = 0; i <= threads; ++i)
    {
        Shard& shard = i < threads ? *made->shards[i] : *made->accepting;
        shard.keep.emplace(shard.context.get_executor());
        shard.thread = std::thread(
            [running, &shard, name = i < threads ? "WebIo" + std::to_string(i) : std::string("WebAccept")]
            {
                zid::nameCurrentThread(name);
                while (true)
                {
                    try
                    {
                        shard.context.run();
                        return;
                    }
                    catch (const std::exception& e)
                    {
                        running->log(std::string("web server: ") + e.what());
                    }
                }
            });
    }
    impl = std::move(made);
}

void WebServer::stop()
{
    if (!impl)
    {
        return;
    }
    Impl* running = impl.get();
    {
        // No trim is started from here on: the contexts may be going.
        std::lock_guard<std::mutex> held(running->countLock);
        running->stopping = true;
    }
    asio::post(running->accepting->context,
               [running]
               {
                   ErrorCode ignored;
                   running->acceptor->close(ignored);
                   running->acceptPause->cancel();
                   running->trimLater->cancel();
               });
    running->accepting->keep.reset();
    // Idle connections and requests still sending their body go at once; a request that has come
    // in full is answered, with "Connection: close", and then the connection closes.
    for (const auto& shard : running->shards)
    {
        Shard* s = shard.get();
        asio::post(s->context,
                   [s]
                   {
                       s->stopping = true;
                       std::vector<std::shared_ptr<Connection>> all;
                       all.reserve(s->connections.size());
                       for (Connection* c : s->connections)
                       {
                           all.push_back(c->shared_from_this());
                       }
                       for (const auto& c : all)
                       {
                           c->closeUnlessAnswering();
                       }
                   });
        s->keep.reset();
    }
    // Each thread ends once its connections are gone and no worker holds one of its requests.
    for (const auto& shard : running->shards)
    {
        if (shard->thread.joinable())
        {
            shard->thread.join();
        }
    }
    if (running->accepting->thread.joinable())
    {
        running->accepting->thread.join();
    }
    running->workers->shutdown();
    impl.reset();
}

size_t WebServer::refusedConnections() const noexcept
{
    return impl ? impl->refused.load() : 0;
}

size_t WebServer::workerRequests() const noexcept
{
    return impl ? impl->workers->accepted() : 0;
}

} // namespace skyloftball::server
