/*
 * Runs a TLS server on loopback, with one thread accepting connections and one more thread serving
 * each of them. The constructor makes the certificates, loads them into the TLS context, binds a
 * port and only then starts the acceptor. A serving thread reads a request, records it and picks
 * the reply by path. The mutex guards the recorded requests and the connection counter, and one
 * condition variable wakes both tests waiting for requests and handlers waiting for the stop.
 * Stopping sets a flag, wakes the waiters and joins the acceptor before the handlers.
 */
#include "support/LoopbackHttpsServer.hpp"

#include <arpa/inet.h>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace zid::test
{
namespace
{

std::string lower(std::string s)
{
    for (char& c : s)
    {
        // Only ASCII letters change, whatever the locale; other bytes pass through as they are.
        if (c >= 'A' && c <= 'Z')
        {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return s;
}

void run(const std::string& command)
{
    // The command goes through the shell with its output discarded, so the exit status is the only
    // sign of failure.
    if (std::system((command + " >/dev/null 2>&1").c_str()) != 0)
    {
        throw std::runtime_error("test certificate command failed: " + command);
    }
}

bool writeAll(SSL* ssl, const std::string& data)
{
    size_t done = 0;
    // SSL_write may take only part of the data, so the loop goes on from the first unsent byte.
    // Empty data succeeds without a call.
    while (done < data.size())
    {
        const int n = SSL_write(ssl, data.data() + done, static_cast<int>(data.size() - done));
        if (n <= 0)
        {
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

std::string reply(int code, const std::string& reason, const std::string& body, const std::string& extra = "")
{
    // The extra text lands directly before Content-Length, so it must be empty or whole header
    // lines, each ending in CRLF. The length counts bytes, not characters.
    return "HTTP/1.1 " + std::to_string(code) + " " + reason +
           "\r\nContent-Type: text/plain; charset=utf-8\r\n" + extra +
           "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

} // namespace

std::optional<std::string> RecordedRequest::header(const std::string& name) const
{
    for (const auto& [key, value] : headers)
    {
        if (lower(key) == lower(name))
        {
            return value;
        }
    }
    return std::nullopt;
}

LoopbackHttpsServer::LoopbackHttpsServer(bool stallHandshake) : stallHandshake_(stallHandshake)
{
    // mkdtemp writes the chosen name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/zid-https-XXXXXX";
    if (mkdtemp(pattern) == nullptr)
    {
        throw std::runtime_error("no temporary folder");
    }
    folder = pattern;
    caFile_ = folder + "/ca.pem";
    {
        // The inner scope closes the stream, so the extension file is fully written before openssl
        // reads it below.
        std::ofstream ext(folder + "/server.ext");
        ext << "subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n";
    }
    // With -nodes the keys are stored unencrypted, so no command stops to ask for a passphrase.
    const std::string ec = "-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
    run("openssl req -x509 " + ec + " -keyout " + folder + "/ca.key -out " + caFile_ +
        " -days 2 -subj /CN=ZidTestAuthority -addext basicConstraints=critical,CA:TRUE"
        " -addext keyUsage=critical,keyCertSign,cRLSign");
    run("openssl req " + ec + " -keyout " + folder + "/server.key -out " + folder +
        "/server.csr -subj /CN=127.0.0.1");
    // Signing comes last because it needs the authority's certificate and key, the request and the
    // extension file from the steps above.
    run("openssl x509 -req -in " + folder + "/server.csr -CA " + caFile_ + " -CAkey " + folder +
        "/ca.key -CAcreateserial -out " + folder + "/server.pem -days 2 -extfile " + folder + "/server.ext");

    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    if (ctx == nullptr ||
        SSL_CTX_use_certificate_file(ctx, (folder + "/server.pem").c_str(), SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_use_PrivateKey_file(ctx, (folder + "/server.key").c_str(), SSL_FILETYPE_PEM) != 1)
    {
        throw std::runtime_error("test server TLS set-up failed");
    }
    context = ctx;

    listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port; getsockname below reads back which one it was.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener, 64) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    {
        throw std::runtime_error("test server cannot listen on loopback");
    }
    port_ = ntohs(address.sin_port);
    // Started last, because the new thread uses the listener at once and its handlers need the
    // context and the port.
    acceptor = std::thread([this] { acceptLoop(); });
}

LoopbackHttpsServer::~LoopbackHttpsServer()
{
    // The handler threads use the TLS context, so they must have ended before it is freed.
    stop();
    SSL_CTX_free(static_cast<SSL_CTX*>(context));
    run("rm -rf " + folder);
}

std::string LoopbackHttpsServer::url(const std::string& path) const
{
    return "https://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<RecordedRequest> LoopbackHttpsServer::requests() const
{
    std::lock_guard<std::mutex> held(lock);
    return recorded;
}

bool LoopbackHttpsServer::waitForRequests(size_t count, int millis) const
{
    std::unique_lock<std::mutex> held(lock);
    // The condition is tested before sleeping, so a count already reached returns true at once.
    return changed.wait_for(held, std::chrono::milliseconds(millis),
                            [&] { return recorded.size() >= count; });
}

void LoopbackHttpsServer::stop()
{
    // Only the first call does the work, so a test may stop the server itself and the destructor's
    // call then returns here.
    if (stopping.exchange(true))
    {
        return;
    }
    {
        // Taking the lock after setting the flag means a handler has either seen the flag or is
        // already asleep. Without it the wake-up could fall between its check and its sleep, and
        // the join below would wait forever.
        std::lock_guard<std::mutex> held(lock);
        changed.notify_all();
    }
    if (acceptor.joinable())
    {
        acceptor.join();
    }
    // Only the acceptor adds to this list, so once it is joined the list can be walked without a
    // lock.
    for (std::thread& t : connections)
    {
        t.join();
    }
    connections.clear();
    if (listener >= 0)
    {
        close(listener);
        listener = -1;
    }
}

void LoopbackHttpsServer::acceptLoop()
{
    while (!stopping.load())
    {
        pollfd p{listener, POLLIN, 0};
        // The 50 ms limit bounds how long a quiet listener delays noticing the stop flag.
        if (poll(&p, 1, 50) <= 0)
        {
            continue;
        }
        const int client = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
        {
            continue;
        }
        connections.emplace_back([this, client] { serve(client); });
    }
}

void LoopbackHttpsServer::serve(int client)
{
    // Reads time out so that a silent client never holds the server past its stop.
    timeval limit{5, 0};
    setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    if (stallHandshake_)
    {
        std::unique_lock<std::mutex> held(lock);
        changed.wait(held, [this] { return stopping.load(); });
        close(client);
        return;
    }
    int connection = 0;
    {
        std::lock_guard<std::mutex> held(lock);
        // Counted before the handshake, so a connection whose handshake fails still uses up a
        // number, while stalled ones never get here.
        connection = ++connectionCount;
    }
    SSL* ssl = SSL_new(static_cast<SSL_CTX*>(context));
    SSL_set_fd(ssl, client);
    const bool accepted = SSL_accept(ssl) == 1;
    std::string data;
    // One request after another while they ask for /keep; any other path ends the connection.
    bool keep = accepted;
    while (keep)
    {
        keep = false;
        RecordedRequest request;
        request.connection = connection;
        bool complete = false;
        {
            char buffer[4096];
            size_t headerEnd = std::string::npos;
            size_t bodyLength = 0;
            while (true)
            {
                // With the blank line found at 40 and a body of 5 bytes, the request is complete
                // at 40 + 4 + 5 = 49 bytes.
                if (headerEnd != std::string::npos && data.size() >= headerEnd + 4 + bodyLength)
                {
                    complete = true;
                    break;
                }
                const int n = SSL_read(ssl, buffer, sizeof buffer);
                // A close, an error or the read time-out ends up here with complete still false,
                // so a partial request is neither recorded nor answered and the connection ends.
                if (n <= 0)
                {
                    break;
                }
                data.append(buffer, static_cast<size_t>(n));
                // The search covers all the data so far, so a blank line split over two reads is
                // still found. The headers are parsed once, as headerEnd is set from then on.
                if (headerEnd == std::string::npos &&
                    (headerEnd = data.find("\r\n\r\n")) != std::string::npos)
                {
                    size_t lineEnd = data.find("\r\n");
                    const std::string first = data.substr(0, lineEnd);
                    const size_t space1 = first.find(' ');
                    const size_t space2 = first.find(' ', space1 + 1);
                    request.method = first.substr(0, space1);
                    // For "GET /echo?x=1 HTTP/1.1" the spaces are at 3 and 13, so the target is
                    // the 9 characters from 4, query included.
                    request.target = first.substr(space1 + 1, space2 - space1 - 1);
                    size_t at = lineEnd + 2;
                    // headerEnd is the CRLF that closes the last header line, so that line is
                    // still parsed and then the position passes headerEnd. A request without
                    // headers skips the loop.
                    while (at < headerEnd)
                    {
                        const size_t end = data.find("\r\n", at);
                        const std::string line = data.substr(at, end - at);
                        const size_t colon = line.find(':');
                        std::string value = colon == std::string::npos ? "" : line.substr(colon + 1);
                        while (!value.empty() && value.front() == ' ')
                        {
                            value.erase(0, 1);
                        }
                        request.headers.emplace_back(line.substr(0, colon), value);
                        at = end + 2;
                    }
                    if (auto length = request.header("Content-Length"))
                    {
                        bodyLength = std::stoul(*length);
                    }
                }
            }
            if (complete)
            {
                request.body = data.substr(headerEnd + 4, bodyLength);
                // Removes just this request; bytes read beyond it stay at the front for the next
                // round.
                data.erase(0, headerEnd + 4 + bodyLength);
            }
        }
        if (complete)
        {
            const std::string path = request.target.substr(0, request.target.find('?'));
            {
                std::lock_guard<std::mutex> held(lock);
                // Recorded before the reply is sent, so a client that has its answer can already
                // find the request in the list.
                recorded.push_back(request);
                changed.notify_all();
            }
            const std::string base = "https://127.0.0.1:" + std::to_string(port_);
            if (path == "/keep")
            {
                // Written by hand because reply() would announce that the connection closes.
                writeAll(ssl, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(request.body.size()) +
                                  "\r\n\r\n" + request.body);
                keep = true;
            }
            else if (path == "/echo")
            {
                writeAll(ssl, reply(200, "OK", request.body));
            }
            else if (path == "/text")
            {
                // The body is 9 bytes: the accented letter takes two, and 0xff never occurs in
                // valid UTF-8.
                writeAll(ssl, reply(200, "OK", "h\xc3\xa9llo \xff!"));
            }
            else if (path == "/missing")
            {
                writeAll(ssl, reply(404, "Not Found", "no such page"));
            }
            else if (path == "/redirect")
            {
                writeAll(ssl, reply(302, "Found", "moved", "Location: " + base + "/echo\r\n"));
            }
            else if (path == "/redirect-loop")
            {
                writeAll(ssl, reply(302, "Found", "again", "Location: " + base + "/redirect-loop\r\n"));
            }
            else if (path == "/redirect-http")
            {
                writeAll(ssl, reply(302, "Found", "down",
                                    "Location: http://127.0.0.1:" + std::to_string(port_) + "/echo\r\n"));
            }
            else if (path == "/hang")
            {
                std::unique_lock<std::mutex> held(lock);
                // Waiting releases the mutex, so other connections go on recording meanwhile.
                changed.wait(held, [this] { return stopping.load(); });
            }
            else if (path == "/cut")
            {
                writeAll(ssl,
                         "HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\n0123456789");
            }
            else if (path == "/garbage")
            {
                writeAll(ssl, "this is not a status line\r\n\r\n");
            }
            else if (path == "/big")
            {
                writeAll(ssl, reply(200, "OK", std::string(5000, 'x')));
            }
            else if (path == "/big-unsized")
            {
                writeAll(ssl, "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + std::string(5000, 'x'));
            }
            else
            {
                writeAll(ssl, reply(500, "Server Error", "unknown path"));
            }
        }
    }
    SSL_shutdown(ssl);
    SSL_free(ssl);
    // SSL_free leaves a descriptor given through SSL_set_fd open, so it is closed here.
    close(client);
}

} // namespace zid::test
