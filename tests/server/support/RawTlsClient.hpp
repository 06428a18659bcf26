/*
 * Opens the TCP connection and runs the TLS handshake in the constructor, which reports a failure
 * only through isConnected(). Sending and reading then share that one blocking session. receive()
 * ends at a byte count, while receiveReply() works out its end from the reply's own head; both
 * also end when a read gives nothing more, and return what came until then.
 */
#pragma once

// A bare TLS client for the tests that need exact bytes on the wire: connects to 127.0.0.1,
// checks the server against a CA file, sends what it is given and reads what comes back.

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace skyloftball::server::test
{

class RawTlsClient
{
public:
    RawTlsClient(int port, const std::string& caFile)
    {
        context = SSL_CTX_new(TLS_client_method());
        SSL_CTX_load_verify_locations(context, caFile.c_str(), nullptr);
        SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
        socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // Set before connecting, so it bounds the handshake's reads too. It limits the wait of a
        // single socket read, not of a whole receive().
        timeval limit{10, 0};
        ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ssl = SSL_new(context);
        SSL_set1_host(ssl, "127.0.0.1");
        // The chain stops at the first step that fails. The handshake succeeds only if the
        // certificate leads to the given CA and names 127.0.0.1.
        connected = ::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                    SSL_set_fd(ssl, socket) == 1 && SSL_connect(ssl) == 1;
        ERR_clear_error();
    }
    ~RawTlsClient()
    {
        // SSL_set_fd does not hand over ownership of the socket, so it is closed separately.
        SSL_free(ssl);
        ::close(socket);
        SSL_CTX_free(context);
    }
    RawTlsClient(const RawTlsClient&) = delete;
    RawTlsClient& operator=(const RawTlsClient&) = delete;

    bool isConnected() const { return connected; }

    bool send(const std::string& bytes)
    {
        return connected &&
               SSL_write(ssl, bytes.data(), static_cast<int>(bytes.size())) == static_cast<int>(bytes.size());
    }

    // Reads until `expected` bytes came, the peer closed, or the read time-out (10 s) passed.
    std::string receive(size_t expected = SIZE_MAX)
    {
        std::string got;
        char chunk[4096];
        while (got.size() < expected)
        {
            int n = SSL_read(ssl, chunk, sizeof chunk);
            if (n <= 0)
            {
                break;
            }
            got.append(chunk, static_cast<size_t>(n));
        }
        ERR_clear_error();
        return got;
    }

    // Reads one reply with a Content-Length body.
    std::string receiveReply()
    {
        std::string got;
        char chunk[4096];
        size_t end = std::string::npos;
        size_t total = SIZE_MAX;
        while (got.size() < total)
        {
            int n = SSL_read(ssl, chunk, sizeof chunk);
            if (n <= 0)
            {
                break;
            }
            got.append(chunk, static_cast<size_t>(n));
            if (end == std::string::npos && (end = got.find("\r\n\r\n")) != std::string::npos)
            {
                // A header missing from the head gives npos or a place in the body, neither below
                // end, so the length is 0. With the blank line at 40 and a length of 9, total is
                // 40 + 4 + 9 = 53.
                size_t at = got.find("Content-Length: ");
                size_t length = at < end ? std::stoul(got.substr(at + 16)) : 0;
                total = end + 4 + length;
            }
        }
        ERR_clear_error();
        return got;
    }

private:
    SSL_CTX* context = nullptr;
    SSL* ssl = nullptr;
    int socket = -1;
    bool connected = false;
};

} // namespace skyloftball::server::test
