#pragma once

// The secured datagram connection to the match server: DTLS 1.2 over a connected UDP socket.
//
// The client offers DTLS 1.2 only, four ECDHE AES-GCM suites, and answers a certificate request
// with the chain [client, authority], signing with rsa_pss_rsae_sha256. It accepts the server
// only when the server's chain verifies against the trust store's authority alone (no system
// roots), the certificate is fit for a server, and it names the host or address that
// `mainUdpServer` gives; anything else ends the handshake.
//
// The handshake runs on the caller's thread until it ends or its deadline passes; a failure
// closes the socket at once. Afterwards every call into the SSL object (reads, writes, timers,
// shutdown) holds one mutex, with OpenSSL's error queue cleared first, and waits happen outside
// it in poll() over the socket and an eventfd, so that a send is never held up by a waiting
// receive and close() can wake the receiver.
//
// Shutdown order: wake() (the receiver returns Closed), the receiver's thread is joined, then
// close() sends close_notify and closes the socket.

#include "game/link/LinkState.hpp"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

typedef struct x509_st X509;
typedef struct evp_pkey_st EVP_PKEY;
typedef struct ssl_st SSL;
typedef struct ssl_ctx_st SSL_CTX;

namespace skyloftball::link
{

// The link's settings, read from the settings file by the game.
struct LinkSettings
{
    std::string mainUdpServer = "127.0.0.1";
    int32_t mainPort = 11442;
    int32_t handshakeDeadlineMillis = 10000;
};

// A bring-up failure of the socket or the handshake. `line` is the text for the "Error" log, or
// empty when the failure is only printed with its trace.
class LinkConnectError : public std::runtime_error
{
public:
    LinkConnectError(std::u16string errorLine, const std::string& message)
        : std::runtime_error(message), line(std::move(errorLine))
    {
    }
    std::u16string line;
};

class DtlsLink : public DatagramTransport
{
public:
    // What one receive gave.
    enum class Received : uint8_t
    {
        Datagram,
        TimedOut,
        // A record longer than the buffer: it was read whole and dropped.
        TooLong,
        Closed,
    };

    // Resolves the server (IPv6 addresses first), connects a UDP socket and runs the handshake.
    // The credentials are not taken over (the link keeps its own references). Logs the two
    // "Notice" lines on success. Throws LinkConnectError.
    static std::unique_ptr<DtlsLink> connect(const LinkSettings& settings, X509* clientCertificate,
                                             EVP_PKEY* clientKey, X509* authority, LinkLog& log);

    ~DtlsLink() override;
    DtlsLink(const DtlsLink&) = delete;
    DtlsLink& operator=(const DtlsLink&) = delete;

    // One datagram, whole. False when the link is closed or refuses it. Any thread.
    bool send(std::string_view bytes) override;
    // Waits up to `waitMillis` for one datagram; `length` is its size. Receive thread only.
    Received receive(std::span<char> buffer, int32_t waitMillis, size_t& length);
    // Makes a waiting and every later receive return Closed. Any thread.
    void wake();
    // Sends close_notify and closes the socket (after wake and the join of the receiver). Idempotent.
    void close();

    int32_t localPort() const { return localPort_; }

private:
    DtlsLink() = default;

    std::mutex sslLock;
    SSL_CTX* ctx = nullptr;
    SSL* ssl = nullptr;
    int fd = -1;
    int wakeFd = -1;
    int32_t localPort_ = 0;
    std::atomic<bool> stopping{false};
};

// What the receive loop asks of its owner between receives (the session's keep-alive, see
// SessionWatch.hpp). Receive thread only.
class ReceiveWatch
{
public:
    virtual ~ReceiveWatch() = default;
    // A record came from the server.
    virtual void heard() = 0;
    // Before each receive: the longest wait in milliseconds, or none when the session is lost.
    virtual std::optional<int32_t> nextWait() = 0;
};

// The body of the receive thread: logs "Started on port N" under "Main UDP Thread", then hands
// every datagram to the dispatcher until the link is closed or `watch` finds the session lost.
// The server's keep-alive answers go to the watch alone. A wait without a datagram only starts
// the next receive.
class DatagramDispatcher;
void udpReceiveLoop(DtlsLink& link, DatagramDispatcher& dispatcher, LinkSharedState& state, LinkLog& log,
                    ReceiveWatch* watch = nullptr);

} // namespace skyloftball::link
