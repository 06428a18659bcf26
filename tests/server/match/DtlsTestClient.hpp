#pragma once

// A minimal DTLS 1.2 client for the match server's tests and benchmarks: a connected non-blocking
// UDP socket, a handshake with a deadline, one datagram out, one datagram in with a wait or without.

#include <chrono>
#include <filesystem>
#include <openssl/ssl.h>
#include <optional>
#include <span>
#include <string>

namespace skyloftball::server::test
{

struct ClientCredentials
{
    std::filesystem::path keyStore; // PKCS#12 with the client's certificate and key; empty: none
    std::string password;
    std::filesystem::path caFile; // the authority the server's chain must verify against
};

// The game's client side of a deployment: the key store's certificate and key (none when it is
// empty), the authority the server's chain must verify against and the game's suites. The caller
// frees it. Throws std::runtime_error when a file does not read.
SSL_CTX* makeClientContext(const ClientCredentials& credentials);

class DtlsTestClient
{
public:
    // `source`: the loopback address the client sends from (load runs spread over 127.0.0.x).
    explicit DtlsTestClient(const ClientCredentials& credentials, std::string source = "127.0.0.1");
    // Over a context of makeClientContext's that many clients share (each holds a reference).
    DtlsTestClient(SSL_CTX* shared, std::string source);
    ~DtlsTestClient();
    DtlsTestClient(const DtlsTestClient&) = delete;
    DtlsTestClient& operator=(const DtlsTestClient&) = delete;

    // Runs the handshake to 127.0.0.1:port; false when it failed or the deadline passed.
    bool connect(int port, std::chrono::milliseconds deadline = std::chrono::milliseconds(5000));
    // Sends the ClientHello, answers the cookie request and then goes silent; false when no
    // cookie request came within `wait` (the server then holds nothing of this client).
    bool startAndVanish(int port, std::chrono::milliseconds wait = std::chrono::milliseconds(10000));
    bool send(const std::string& text);
    // Sends close_notify and closes the socket, as the game does at exit.
    void close();
    // One datagram; none when `wait` passed. Sets closedByPeer on close_notify.
    std::optional<std::string> receive(std::chrono::milliseconds wait);
    // Waits for a datagram whose text equals `text`, skipping others; false when `wait` passed.
    bool receiveExactly(const std::string& text, std::chrono::milliseconds wait);
    // One datagram already waiting, read into `buffer` without waiting or allocating: its length,
    // or 0 when none is waiting (or the session is over).
    size_t receiveWaiting(std::span<char> buffer);
    // The connected socket (for a caller's own poll), -1 before connect().
    int fd() const noexcept { return fd_; }

    bool closedByPeer = false;

private:
    void open(int port);
    std::string source_;
    SSL_CTX* ctx_ = nullptr;
    SSL* ssl_ = nullptr;
    int fd_ = -1;
};

} // namespace skyloftball::server::test
