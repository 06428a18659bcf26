/*
 * Serves HTTP over TLS, answering from queued scripts where one matches and from the handler
 * otherwise. start() opens the listener and the accept thread, which gives each connection its own
 * thread running serve(). There each request is read, recorded, matched against the scripts, then
 * answered or met with a scripted fault. One lock guards connections, scripts, recordings and the
 * release generation, and one condition variable wakes both hanging connections and callers
 * waiting for recordings. stop() wakes everything, joins the accept thread first and the
 * connection threads after it, and frees the TLS context last.
 */
#include "testmode/ScriptedFront.hpp"

#include "utils/Errors.hpp"
#include "utils/JsonReader.hpp"
#include "utils/JsonValue.hpp"
#include "utils/Text.hpp"
#include "web/RequestLog.hpp"

#include <arpa/inet.h>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace skyloftball::server
{

namespace
{

// Gives the untyped context its OpenSSL type back. Null stays null, which SSL_CTX_free accepts.
SSL_CTX* ctx(void* context)
{
    return static_cast<SSL_CTX*>(context);
}

const char* reasonPhrase(int status)
{
    switch (status)
    {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 413:
        return "Content Too Large";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 501:
        return "Not Implemented";
    case 503:
        return "Service Unavailable";
    case 505:
        return "HTTP Version Not Supported";
    default:
        // A script may name any status; 418 gives "HTTP/1.1 418 Status", still a well-formed
        // status line.
        return "Status";
    }
}

// The Connection header must match what serve() does afterwards, and on a kept connection
// Content-Length is how the client finds the end of the body.
std::string replyText(const WebResponse& response, bool keepAlive)
{
    std::string text =
        "HTTP/1.1 " + std::to_string(response.status) + " " + reasonPhrase(response.status) + "\r\n";
    text += "Content-Type: ";
    text += response.contentType;
    text += "\r\n";
    if (!response.allow.empty())
    {
        text += "Allow: " + response.allow + "\r\n";
    }
    text += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
    text += keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
    text += response.body;
    return text;
}

// The "column" of a JSON object body, or empty text.
std::string columnOf(const std::string& body)
{
    // A body that is not JSON is no error here: the request is still recorded and answered, and
    // matches only scripts without a column.
    try
    {
        zid::JsonReader reader;
        std::unique_ptr<zid::JsonValue> root = reader.parseUtf8(body);
        if (root == nullptr || !root->isObject())
        {
            return {};
        }
        zid::JsonValue* column = root->get(std::u16string_view(u"column"));
        if (column == nullptr || !column->isString())
        {
            return {};
        }
        return zid::toUtf8(root->getString(std::u16string_view(u"column"), std::u16string()).value_or(u""));
    }
    catch (const std::exception&)
    {
        return {};
    }
}

bool writeAll(SSL* ssl, const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size())
    {
        int n = SSL_write(ssl, bytes.data() + done, static_cast<int>(bytes.size() - done));
        // Covers a peer that is gone as well as the send time-out; some of the bytes may already
        // be out.
        if (n <= 0)
        {
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

void setTimeOut(int socket, int seconds)
{
    timeval limit{};
    limit.tv_sec = seconds;
    ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
}

} // namespace

// These words are also what parseScriptedFault() compares with, so the two directions cannot drift
// apart. A new fault needs a case here and an entry in that function's list.
const char* toString(ScriptedFault fault)
{
    switch (fault)
    {
    case ScriptedFault::Answer:
        return "answer";
    case ScriptedFault::Hang:
        return "hang";
    case ScriptedFault::Reset:
        return "reset";
    case ScriptedFault::BrokenStatusLine:
        return "broken-status";
    case ScriptedFault::CutBody:
        return "cut-body";
    }
    return "answer";
}

std::optional<ScriptedFault> parseScriptedFault(std::string_view text)
{
    for (ScriptedFault fault : {ScriptedFault::Answer, ScriptedFault::Hang, ScriptedFault::Reset,
                                ScriptedFault::BrokenStatusLine, ScriptedFault::CutBody})
    {
        if (text == toString(fault))
        {
            return fault;
        }
    }
    return std::nullopt;
}

ScriptedFront::ScriptedFront(Handler handler_, ScriptedFrontOptions options_)
    : handler(std::move(handler_)), options(std::move(options_))
{
}

ScriptedFront::~ScriptedFront()
{
    // The threads use this object, and destroying a std::thread that was not joined ends the
    // process.
    stop();
}

void ScriptedFront::start()
{
    SSL_CTX* context_ = SSL_CTX_new(TLS_server_method());
    if (context_ == nullptr)
    {
        throw zid::IoError("cannot make a TLS context");
    }
    // Stored before anything below can throw, so that stop() frees it after a failed start.
    context = context_;
    SSL_CTX_set_min_proto_version(context_, TLS1_2_VERSION);
    if (SSL_CTX_use_certificate_chain_file(context_, options.certificateFile.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(context_, options.privateKeyFile.c_str(), SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_check_private_key(context_) != 1)
    {
        // OpenSSL keeps its errors in a queue per thread; leftovers could be taken for the failure
        // of a later call.
        ERR_clear_error();
        throw zid::IoError("cannot load the certificate " + options.certificateFile.string() + " and key " +
                           options.privateKeyFile.string());
    }
    listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Lets a restarted server bind the port while old connections still linger in TIME_WAIT.
    int yes = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(options.port));
    if (inet_pton(AF_INET, options.host.c_str(), &address.sin_addr) != 1)
    {
        throw zid::IoError("not an IPv4 address: " + options.host);
    }
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 64) != 0)
    {
        // Saved first, because close() may overwrite errno.
        int error = errno;
        ::close(listener);
        listener = -1;
        throw zid::IoError("cannot listen on " + options.host + ":" + std::to_string(options.port) + ": " +
                           std::strerror(error));
    }
    // With port 0 the system picks a free port, so the real one is read back from the socket.
    socklen_t size = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
    boundPort = ntohs(address.sin_port);
    // Started last: the thread relies on the listener and the context being set.
    acceptor = std::thread([this] { acceptLoop(); });
}

void ScriptedFront::stop()
{
    // The first caller does the work; a later one returns at once, even if the first is still
    // joining. start() does not clear the flag, so a stopped front does not serve again.
    if (stopping.exchange(true))
    {
        return;
    }
    if (listener >= 0)
    {
        ::shutdown(listener, SHUT_RDWR);
    }
    {
        std::lock_guard<std::mutex> held(lock);
        // The new generation ends hangs, while the shutdowns below wake threads blocked in reading
        // or writing.
        ++releaseGeneration;
        for (Connection& connection : connections)
        {
            // A finished connection has set -1 under this same lock, so a descriptor number the
            // system has since reused is never shut down here.
            if (connection.socket >= 0)
            {
                ::shutdown(connection.socket, SHUT_RDWR);
            }
        }
        changed.notify_all();
    }
    if (acceptor.joinable())
    {
        acceptor.join();
    }
    // No thread adds connections any more.
    for (Connection& connection : connections)
    {
        // The lock must be free during these joins: each connection thread takes it to close its
        // socket, and joining under it would deadlock.
        if (connection.thread.joinable())
        {
            connection.thread.join();
        }
    }
    connections.clear();
    // Closed only after the join, so the accept thread never polls a number that has come to mean
    // another file.
    if (listener >= 0)
    {
        ::close(listener);
    }
    listener = -1;
    SSL_CTX_free(ctx(context));
    context = nullptr;
}

void ScriptedFront::reapFinished()
{
    std::list<Connection> finished;
    {
        std::lock_guard<std::mutex> held(lock);
        for (auto it = connections.begin(); it != connections.end();)
        {
            // Steps on before the splice, which moves the current node into the other list.
            auto current = it++;
            if (current->done.load())
            {
                finished.splice(finished.end(), connections, current);
            }
        }
    }
    // Joined outside the lock, so ending threads do not hold up requests and scripts.
    for (Connection& connection : finished)
    {
        connection.thread.join();
    }
}

void ScriptedFront::acceptLoop()
{
    while (!stopping.load())
    {
        pollfd waiting{listener, POLLIN, 0};
        // The 200 ms limit lets finished threads be reaped even when no client comes.
        int ready = ::poll(&waiting, 1, 200);
        reapFinished();
        if (ready <= 0 || stopping.load())
        {
            continue;
        }
        int socket = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (socket < 0)
        {
            continue;
        }
        std::lock_guard<std::mutex> held(lock);
        // Checked again under the lock. stop() sets the flag before it takes the lock, so a
        // connection is either listed in time for its shutdown or refused here. Finished
        // connections not yet reaped count towards the limit.
        if (stopping.load() || connections.size() >= MAX_CONNECTIONS)
        {
            ::close(socket);
            continue;
        }
        // List nodes do not move, so the reference held by the thread stays valid while others
        // come and go. The lock is held until the thread member is set, and the new thread needs
        // it to report itself done, so reapFinished() never meets a done connection without its
        // thread.
        Connection& connection = connections.emplace_back();
        connection.socket = socket;
        connection.thread = std::thread(
            [this, &connection]
            {
                serve(connection);
                // Closing, clearing and marking done happen under one lock, so stop() cannot see a
                // closed descriptor as open.
                std::lock_guard<std::mutex> closing(lock);
                ::close(connection.socket);
                connection.socket = -1;
                connection.done.store(true);
            });
    }
}

void ScriptedFront::addScript(Script script)
{
    std::lock_guard<std::mutex> held(lock);
    // A count of zero or less is dropped, because takeScript() would still hand such a script out
    // once.
    if (script.count > 0)
    {
        scripts.push_back(std::move(script));
    }
}

void ScriptedFront::releaseHangs()
{
    std::lock_guard<std::mutex> held(lock);
    // Ends the hangs waiting now; one that starts later remembers the new number and waits for the
    // next release.
    ++releaseGeneration;
    changed.notify_all();
}

void ScriptedFront::reset()
{
    std::lock_guard<std::mutex> held(lock);
    scripts.clear();
    recorded.clear();
    ++releaseGeneration;
    changed.notify_all();
}

std::vector<ParsedHttpRequest> ScriptedFront::recordings() const
{
    std::lock_guard<std::mutex> held(lock);
    return recorded;
}

bool ScriptedFront::waitForRecordings(size_t count, int millis) const
{
    std::unique_lock<std::mutex> held(lock);
    // Gives the condition's value at the end, so false means the time ran out first. A count of 0
    // returns true at once.
    return changed.wait_for(held, std::chrono::milliseconds(millis),
                            [&] { return recorded.size() >= count; });
}

std::optional<Script> ScriptedFront::takeScript(const std::string& path, const std::string& column)
{
    std::lock_guard<std::mutex> held(lock);
    for (auto it = scripts.begin(); it != scripts.end(); ++it)
    {
        // The oldest match wins, and a script without a column matches any column. With count 2
        // the first request leaves 1, the second erases the script, and a third goes to a later
        // match or the handler.
        if (it->path == path && (it->column.empty() || it->column == column))
        {
            Script taken = *it;
            if (--it->count <= 0)
            {
                scripts.erase(it);
            }
            return taken;
        }
    }
    return std::nullopt;
}

void ScriptedFront::waitForRelease()
{
    std::unique_lock<std::mutex> held(lock);
    // Compared by number rather than by a flag, so one release ends every current hang and nobody
    // has to reset anything.
    uint64_t generation = releaseGeneration;
    changed.wait_for(held, std::chrono::seconds(HANG_LIMIT_SECONDS),
                     [&] { return releaseGeneration != generation || stopping.load(); });
}

void ScriptedFront::serve(Connection& connection)
{
    // The handshake and every wait for request bytes are bounded by the idle time.
    setTimeOut(connection.socket, IDLE_SECONDS);
    SSL* ssl = SSL_new(ctx(context));
    if (ssl == nullptr)
    {
        return;
    }
    SSL_set_fd(ssl, connection.socket);
    // On failure just the SSL object is freed: SSL_set_fd leaves the socket's ownership alone, and
    // the connection's thread closes it after serve() returns.
    if (SSL_accept(ssl) != 1)
    {
        SSL_free(ssl);
        ERR_clear_error();
        return;
    }
    HttpRequestReader reader;
    std::array<char, 16 * 1024> chunk{};
    bool open = true;
    bool graceful = true;
    while (open && !stopping.load())
    {
        // After next() a pipelined request may already be complete; reading first would then block
        // although there is work to do.
        if (reader.state() == HttpRequestReader::State::NeedMore)
        {
            int n = SSL_read(ssl, chunk.data(), static_cast<int>(chunk.size()));
            // Ends the connection when the peer closes, the idle time runs out or stop() shuts the
            // socket down.
            if (n <= 0)
            {
                break;
            }
            reader.feed(std::string_view(chunk.data(), static_cast<size_t>(n)));
        }
        if (reader.state() == HttpRequestReader::State::Bad)
        {
            WebResponse refusal;
            refusal.status = reader.errorStatus();
            refusal.body = reader.errorReason();
            // Answered with "Connection: close", since the start of a next request can no longer
            // be found. A refused request is not recorded.
            writeAll(ssl, replyText(refusal, false));
            if (options.log)
            {
                options.log(
                    formatLogLine("-", "-", "-", refusal.status, 0.0, std::nullopt, reader.errorReason()));
            }
            break;
        }
        if (reader.state() != HttpRequestReader::State::Complete)
        {
            continue;
        }

        auto started = std::chrono::steady_clock::now();
        // A copy, because next() clears the reader's own request.
        ParsedHttpRequest request = reader.request();
        std::string path = request.path();
        std::string column = columnOf(request.body);
        {
            std::lock_guard<std::mutex> held(lock);
            // Recorded before a script is taken or the handler runs, so waitForRecordings() can
            // see a request that is still hanging.
            recorded.push_back(request);
            changed.notify_all();
        }
        std::optional<Script> script = takeScript(path, column);
        WebResponse response;
        bool keepAlive = request.keepAlive;
        if (!script)
        {
            response = handler(WebRequest{request.head.method, path, request.body});
        }
        else
        {
            switch (script->fault)
            {
            case ScriptedFault::Answer:
                response.status = script->status;
                response.body = script->body;
                response.column = column.empty() ? "-" : column;
                break;
            case ScriptedFault::Hang:
                // Nothing is sent; once released, the connection is torn down without an answer.
                waitForRelease();
                open = false;
                graceful = false;
                break;
            case ScriptedFault::Reset:
            {
                // A zero linger turns the close into a reset.
                linger abort{1, 0};
                ::setsockopt(connection.socket, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
                // The reset goes out when the thread closes the socket after serve() returns.
                open = false;
                graceful = false;
                break;
            }
            case ScriptedFault::BrokenStatusLine:
                writeAll(ssl, "HTPT/1.1 two hundred\r\nContent-Length: 0\r\n\r\n");
                open = false;
                graceful = false;
                break;
            case ScriptedFault::CutBody:
            {
                // The length promises 100 bytes more than are sent: "cut" is 3 bytes under a
                // Content-Length of 103, so the client sees the body end early.
                std::string body = script->body.empty() ? std::string("cut") : script->body;
                writeAll(ssl, "HTTP/1.1 " + std::to_string(script->status) + " " +
                                  reasonPhrase(script->status) +
                                  "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " +
                                  std::to_string(body.size() + 100) + "\r\n\r\n" + body);
                open = false;
                graceful = false;
                break;
            }
            }
        }
        // Taken before the answer is written: it covers the handler or the hang, not a slow
        // client.
        double millis =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
        // Faults have already done their sending, so they skip the normal reply and are logged
        // with status 0.
        if (script && script->fault != ScriptedFault::Answer)
        {
            if (options.log)
            {
                options.log(formatLogLine(request.head.method, path, column.empty() ? "-" : column, 0, millis,
                                          std::nullopt, std::string("scripted ") + toString(script->fault)));
            }
            break;
        }
        // A failed write ends the connection without a log line.
        if (!writeAll(ssl, replyText(response, keepAlive)))
        {
            break;
        }
        if (options.log)
        {
            options.log(formatLogLine(request.head.method, path, response.column, response.status, millis,
                                      response.accountId, response.reason));
        }
        if (!keepAlive)
        {
            break;
        }
        // May find the next request complete already, in which case the loop goes on without
        // reading.
        reader.next();
    }
    // Faults skip the closing alert: the peer sees the connection torn down, not ended.
    if (graceful)
    {
        SSL_shutdown(ssl);
    }
    SSL_free(ssl);
    ERR_clear_error();
}

} // namespace skyloftball::server
