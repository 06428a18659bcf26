#pragma once

// A minimal DTLS 1.2 client for the match server's tests: a connected non-blocking UDP socket,
// a handshake with a deadline, one datagram out, one datagram in with a wait.

#include <chrono>
#include <filesystem>
#include <openssl/ssl.h>
#include <optional>
#include <string>

namespace skyloftball::server::test
{

struct ClientCredentials
{
    std::filesystem::path keyStore; // PKCS#12 with the client's certificate and key; empty: none
    std::string password;
    std::filesystem::path caFile; // the authority the server's chain must verify against
};

class DtlsTestClient
{
public:
    // `source`: the loopback address the client sends from (load runs spread over 127.0.0.x).
    explicit DtlsTestClient(const ClientCredentials& credentials, std::string source = "127.0.0.1");
    ~DtlsTestClient();
    DtlsTestClient(const DtlsTestClient&) = delete;
    DtlsTestClient& operator=(const DtlsTestClient&) = delete;

    // Runs the handshake to 127.0.0.1:port; false when it failed or the deadline passed.
    bool connect(int port, std::chrono::milliseconds deadline = std::chrono::milliseconds(5000));
    // Sends the ClientHello, answers the cookie request and then goes silent.
    void startAndVanish(int port);
    bool send(const std::string& text);
    // Sends close_notify and closes the socket, as the game does at exit.
    void close();
    // One datagram; none when `wait` passed. Sets closedByPeer on close_notify.
    std::optional<std::string> receive(std::chrono::milliseconds wait);
    // Waits for a datagram whose text equals `text`, skipping others; false when `wait` passed.
    bool receiveExactly(const std::string& text, std::chrono::milliseconds wait);

    bool closedByPeer = false;

private:
    void open(int port);
    std::string source_;
    SSL_CTX* ctx_ = nullptr;
    SSL* ssl_ = nullptr;
    int fd_ = -1;
};

} // namespace skyloftball::server::test
