/*
 * Carries datagrams to and from the match server over DTLS 1.2 on a connected, non-blocking UDP
 * socket, with the server checked against one given authority and the client showing its own
 * certificate. connect() does all the setup and returns a link only after a verified handshake;
 * udpReceiveLoop() then passes what arrives to the dispatcher, while send() can run on another
 * thread. send(), receive() and close() touch the SSL object under sslLock, and the waits for the
 * socket happen outside it. To end, wake() stops the receive wait and close() shuts the connection
 * down.
 */
#include "game/link/DtlsLink.hpp"

#include "game/link/DatagramDispatcher.hpp"
#include "game/link/SessionWatch.hpp"
#include "utils/Text.hpp"

#include <algorithm>
#include <arpa/inet.h>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace skyloftball::link
{

namespace
{

constexpr const char* CIPHERS = "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256:"
                                "ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-RSA-AES256-GCM-SHA384";
constexpr long LINK_MTU = 1500;

// Empties OpenSSL's error queue for this thread, oldest entry first, into one line joined by "; ";
// with an empty queue only `what` comes back.
std::string sslErrors(const char* what)
{
    std::string message = what;
    for (unsigned long code = ERR_get_error(); code != 0; code = ERR_get_error())
    {
        std::array<char, 256> text{};
        ERR_error_string_n(code, text.data(), text.size());
        message += "; ";
        message += text.data();
    }
    return message;
}

struct Address
{
    sockaddr_storage storage{};
    socklen_t length = 0;
};

// The server's addresses, IPv6 first, each family in the resolver's order. No process-wide
// preference is set: the order is ours alone.
std::vector<Address> resolve(const std::string& host, int32_t port)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    const int status = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
    if (status != 0)
    {
        throw LinkConnectError(u"Unknown host: " + zid::fromUtf8(host + ": " + ::gai_strerror(status)),
                               "unknown host");
    }
    std::vector<Address> addresses;
    for (const addrinfo* at = found; at != nullptr; at = at->ai_next)
    {
        if (at->ai_addrlen <= sizeof(sockaddr_storage))
        {
            Address address;
            std::memcpy(&address.storage, at->ai_addr, at->ai_addrlen);
            address.length = at->ai_addrlen;
            addresses.push_back(address);
        }
    }
    ::freeaddrinfo(found);
    // A stable partition keeps each family's own order: v4a, v6a, v4b, v6b becomes v6a, v6b, v4a,
    // v4b.
    std::stable_partition(addresses.begin(), addresses.end(),
                          [](const Address& a) { return a.storage.ss_family == AF_INET6; });
    return addresses;
}

int64_t millisSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
        .count();
}

bool isIpAddress(const std::string& host)
{
    std::array<unsigned char, sizeof(in6_addr)> raw{};
    return ::inet_pton(AF_INET, host.c_str(), raw.data()) == 1 ||
           ::inet_pton(AF_INET6, host.c_str(), raw.data()) == 1;
}

} // namespace

// The half-made link is held by its unique_ptr from the start, so a throw at any step frees
// through the destructor what was made so far. The certificate, key and authority stay the
// caller's: OpenSSL takes its own references.
std::unique_ptr<DtlsLink> DtlsLink::connect(const LinkSettings& settings, X509* clientCertificate,
                                            EVP_PKEY* clientKey, X509* authority, LinkLog& log)
{
    std::unique_ptr<DtlsLink> link(new DtlsLink());
    const std::u16string deadlineLine = u"Couldn't connect to " + zid::fromUtf8(settings.mainUdpServer) +
                                        u":" + zid::fromUtf8(std::to_string(settings.mainPort)) + u".";

    // The socket.
    const std::vector<Address> addresses = resolve(settings.mainUdpServer, settings.mainPort);
    std::string socketError = "no address";
    Address peer;
    // The first address whose socket connects is kept. Connecting a UDP socket sends nothing; it
    // fixes the peer, so that only its datagrams are received and a refused port is reported as an
    // error.
    for (const Address& address : addresses)
    {
        const int candidate =
            ::socket(address.storage.ss_family, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (candidate < 0)
        {
            socketError = std::strerror(errno);
            continue;
        }
        if (::connect(candidate, reinterpret_cast<const sockaddr*>(&address.storage), address.length) != 0)
        {
            socketError = std::strerror(errno);
            ::close(candidate);
            continue;
        }
        link->fd = candidate;
        peer = address;
        break;
    }
    if (link->fd < 0)
    {
        throw LinkConnectError(u"Could not create UDP socket: " + zid::fromUtf8(socketError), socketError);
    }
    sockaddr_storage local{};
    socklen_t localLength = sizeof local;
    if (::getsockname(link->fd, reinterpret_cast<sockaddr*>(&local), &localLength) == 0)
    {
        link->localPort_ =
            ntohs(local.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&local)->sin6_port
                                              : reinterpret_cast<sockaddr_in*>(&local)->sin_port);
    }
    // wake() makes this readable, which ends the poll in receive() at once instead of at its
    // timeout.
    link->wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (link->wakeFd < 0)
    {
        throw LinkConnectError(u"Could not create UDP socket: " + zid::fromUtf8(std::strerror(errno)),
                               "eventfd");
    }

    // The client's configuration.
    ERR_clear_error();
    link->ctx = SSL_CTX_new(DTLS_client_method());
    if (link->ctx == nullptr || SSL_CTX_set_min_proto_version(link->ctx, DTLS1_2_VERSION) != 1 ||
        SSL_CTX_set_max_proto_version(link->ctx, DTLS1_2_VERSION) != 1 ||
        SSL_CTX_set_cipher_list(link->ctx, CIPHERS) != 1 ||
        SSL_CTX_set1_client_sigalgs_list(link->ctx, "rsa_pss_rsae_sha256") != 1)
    {
        throw LinkConnectError(u"", sslErrors("The DTLS client cannot be configured"));
    }
    if (clientCertificate == nullptr || clientKey == nullptr)
    {
        throw LinkConnectError(u"", "The client certificate or its key is missing from the key store.");
    }
    // The key is checked against the certificate here, so a pair that does not match fails before
    // any packet is sent. The authority, when given, joins the chain shown to the server.
    if (SSL_CTX_use_certificate(link->ctx, clientCertificate) != 1 ||
        SSL_CTX_use_PrivateKey(link->ctx, clientKey) != 1 || SSL_CTX_check_private_key(link->ctx) != 1 ||
        (authority != nullptr && SSL_CTX_add1_chain_cert(link->ctx, authority) != 1))
    {
        throw LinkConnectError(
            u"", sslErrors("Certificate encoding error: the client credentials cannot be used"));
    }
    // Trust the authority of the trust store and nothing else.
    X509_STORE* trust = X509_STORE_new();
    if (trust == nullptr || authority == nullptr || X509_STORE_add_cert(trust, authority) != 1)
    {
        // Still ours to free until the context takes it over below; freeing null is allowed.
        X509_STORE_free(trust);
        throw LinkConnectError(u"", "The certificate authority is missing from the trust store.");
    }
    SSL_CTX_set_cert_store(link->ctx, trust);
    SSL_CTX_set_verify(link->ctx, SSL_VERIFY_PEER, nullptr);

    link->ssl = SSL_new(link->ctx);
    if (link->ssl == nullptr)
    {
        throw LinkConnectError(u"", sslErrors("The DTLS connection cannot be made"));
    }
    X509_VERIFY_PARAM* check = SSL_get0_param(link->ssl);
    X509_VERIFY_PARAM_set_purpose(check, X509_PURPOSE_SSL_SERVER);
    X509_VERIFY_PARAM_set_hostflags(check, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    // A literal address is matched against the certificate's IP entries, a name against its host
    // names. Only a name is also sent to the server in the handshake, since the server name
    // extension does not allow addresses.
    const bool byAddress = isIpAddress(settings.mainUdpServer);
    if ((byAddress && X509_VERIFY_PARAM_set1_ip_asc(check, settings.mainUdpServer.c_str()) != 1) ||
        (!byAddress && (SSL_set1_host(link->ssl, settings.mainUdpServer.c_str()) != 1 ||
                        SSL_set_tlsext_host_name(link->ssl, settings.mainUdpServer.c_str()) != 1)))
    {
        throw LinkConnectError(u"", sslErrors("The server's name cannot be checked"));
    }

    // BIO_NOCLOSE leaves the descriptor with the link: freeing the SSL object does not close it.
    BIO* bio = BIO_new_dgram(link->fd, BIO_NOCLOSE);
    BIO_ADDR* peerAddress = BIO_ADDR_new();
    bool peerMade = false;
    if (bio != nullptr && peerAddress != nullptr)
    {
        if (peer.storage.ss_family == AF_INET6)
        {
            const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&peer.storage);
            peerMade = BIO_ADDR_rawmake(peerAddress, AF_INET6, &in6->sin6_addr, sizeof in6->sin6_addr,
                                        in6->sin6_port) == 1;
        }
        else
        {
            const auto* in4 = reinterpret_cast<const sockaddr_in*>(&peer.storage);
            peerMade = BIO_ADDR_rawmake(peerAddress, AF_INET, &in4->sin_addr, sizeof in4->sin_addr,
                                        in4->sin_port) == 1;
        }
    }
    if (!peerMade)
    {
        BIO_ADDR_free(peerAddress);
        BIO_free(bio);
        throw LinkConnectError(u"", sslErrors("The datagram transport cannot be made"));
    }
    // Tells the BIO that its socket is already connected, so it sends without naming an address.
    // The BIO keeps a copy, so the address can be freed right after.
    BIO_ctrl_set_connected(bio, peerAddress);
    BIO_ADDR_free(peerAddress);
    SSL_set_bio(link->ssl, bio, bio);
    // Turns off OpenSSL's own MTU lookup, so the fixed link size counts. It includes the IP and
    // UDP headers: over IPv4, 1500 - 28 leaves 1472 bytes for DTLS.
    SSL_set_options(link->ssl, SSL_OP_NO_QUERY_MTU);
    DTLS_set_link_mtu(link->ssl, LINK_MTU);

    // The handshake, until it ends or the deadline passes; each wait is the shorter of the
    // retransmission timer and what is left of the deadline.
    const auto start = std::chrono::steady_clock::now();
    for (;;)
    {
        // SSL_get_error looks at the thread's error queue, so an old entry left there would make a
        // mere wait look like a failure.
        ERR_clear_error();
        const int result = SSL_connect(link->ssl);
        if (result == 1)
        {
            break;
        }
        const int error = SSL_get_error(link->ssl, result);
        if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE)
        {
            const long verify = SSL_get_verify_result(link->ssl);
            std::string message = sslErrors("The DTLS handshake failed");
            if (verify != X509_V_OK)
            {
                message += "; server certificate: ";
                message += X509_verify_cert_error_string(verify);
            }
            if (error == SSL_ERROR_SYSCALL && errno != 0)
            {
                message += "; ";
                message += std::strerror(errno);
            }
            throw LinkConnectError(u"", message);
        }
        // Tested after the attempt, so at least one is made even with a deadline of 0.
        const int64_t left = settings.handshakeDeadlineMillis - millisSince(start);
        if (left <= 0)
        {
            throw LinkConnectError(deadlineLine, "The handshake did not end in time.");
        }
        int64_t wait = left;
        timeval timer{};
        if (DTLSv1_get_timeout(link->ssl, &timer) == 1)
        {
            // With 4000 ms left and a timer of 1 s and 500000 µs the wait is 1500 ms; with 900 ms
            // left it is 900.
            wait = std::min<int64_t>(wait, static_cast<int64_t>(timer.tv_sec) * 1000 + timer.tv_usec / 1000);
        }
        pollfd watch{link->fd, static_cast<short>(error == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT), 0};
        const int ready = ::poll(&watch, 1, static_cast<int>(wait));
        if (ready == 0)
        {
            // Sends the last flight again if its timer has run out; when the wait ended on the
            // deadline instead, the next round throws unless the handshake has just finished.
            DTLSv1_handle_timeout(link->ssl);
        }
        else if (ready < 0 && errno != EINTR)
        {
            throw LinkConnectError(u"", std::string("The handshake's wait failed: ") + std::strerror(errno));
        }
    }
    // The result is also X509_V_OK when no certificate was shown at all, so its presence is tested
    // as well.
    if (SSL_get_verify_result(link->ssl) != X509_V_OK || SSL_get0_peer_certificate(link->ssl) == nullptr)
    {
        throw LinkConnectError(u"", "The server certificate was not verified.");
    }
    log.log(u"Notice", u"Server certificate received and verified");
    log.log(u"Notice", u"DTLS handshake completed successfully!");
    return link;
}

// Takes no lock, so no other thread may still be using the link.
DtlsLink::~DtlsLink()
{
    // Without close(): no close_notify, but nothing leaks (a failed handshake ends here).
    if (ssl != nullptr)
    {
        SSL_free(ssl);
    }
    if (ctx != nullptr)
    {
        SSL_CTX_free(ctx);
    }
    if (fd >= 0)
    {
        ::close(fd);
    }
    if (wakeFd >= 0)
    {
        ::close(wakeFd);
    }
}

// Tries up to 20 times with a wait of at most 10 ms after each, so a full send buffer holds the
// caller for about 200 ms before false comes back. Each try takes the lock anew, which lets
// receive() and close() in between.
bool DtlsLink::send(std::string_view bytes)
{
    if (bytes.size() > static_cast<size_t>(INT32_MAX))
    {
        return false;
    }
    for (int attempt = 0; attempt < 20; ++attempt)
    {
        int error = SSL_ERROR_NONE;
        {
            std::lock_guard<std::mutex> hold(sslLock);
            if (ssl == nullptr || stopping)
            {
                return false;
            }
            ERR_clear_error();
            const int written = SSL_write(ssl, bytes.data(), static_cast<int>(bytes.size()));
            if (written == static_cast<int>(bytes.size()))
            {
                return true;
            }
            error = SSL_get_error(ssl, written);
            ERR_clear_error();
        }
        if (error != SSL_ERROR_WANT_WRITE && error != SSL_ERROR_WANT_READ)
        {
            return false;
        }
        // The socket's send buffer is full: wait a little for room, outside the lock.
        pollfd watch{fd, POLLOUT, 0};
        ::poll(&watch, 1, 10);
    }
    return false;
}

// Reads first and waits only when nothing was there, since OpenSSL may already hold data that poll
// cannot see on the socket. `length` is 0 for every result but Datagram.
DtlsLink::Received DtlsLink::receive(std::span<char> buffer, int32_t waitMillis, size_t& length)
{
    length = 0;
    const auto start = std::chrono::steady_clock::now();
    const int capacity = static_cast<int>(std::min<size_t>(buffer.size(), INT32_MAX));
    for (;;)
    {
        if (stopping)
        {
            return Received::Closed;
        }
        {
            std::lock_guard<std::mutex> hold(sslLock);
            if (ssl == nullptr)
            {
                return Received::Closed;
            }
            ERR_clear_error();
            const int got = SSL_read(ssl, buffer.data(), capacity);
            if (got > 0)
            {
                // More pending than was read means the record is larger than the buffer. One of
                // exactly the buffer's size leaves nothing pending and is a normal datagram.
                if (SSL_pending(ssl) > 0)
                {
                    // The rest of a record that did not fit: read and dropped with it.
                    std::array<char, 1024> rest{};
                    while (SSL_pending(ssl) > 0 &&
                           SSL_read(ssl, rest.data(), static_cast<int>(rest.size())) > 0)
                    {
                    }
                    ERR_clear_error();
                    return Received::TooLong;
                }
                length = static_cast<size_t>(got);
                return Received::Datagram;
            }
            const int error = SSL_get_error(ssl, got);
            // Saved at once, before a later call can change errno.
            const int cause = errno;
            ERR_clear_error();
            if (error == SSL_ERROR_ZERO_RETURN || error == SSL_ERROR_SSL)
            {
                return Received::Closed;
            }
            // A refused port (the server restarting) is reported by the socket once; the link
            // itself is still whole, so the receive goes on.
            if (error == SSL_ERROR_SYSCALL && cause != ECONNREFUSED && cause != EINTR && cause != EAGAIN)
            {
                return Received::Closed;
            }
        }
        // Counted from the call's start, so wake-ups that bring no datagram do not lengthen the
        // wait. With a waitMillis of 0 the socket is read once without waiting.
        const int64_t left = waitMillis - millisSince(start);
        if (left <= 0)
        {
            return Received::TimedOut;
        }
        // Waited on without the lock, so that send() can go on meanwhile.
        std::array<pollfd, 2> watch{pollfd{fd, POLLIN, 0}, pollfd{wakeFd, POLLIN, 0}};
        const int ready = ::poll(watch.data(), watch.size(), static_cast<int>(left));
        if (ready < 0 && errno != EINTR)
        {
            return Received::Closed;
        }
        if (watch[1].revents != 0)
        {
            return Received::Closed;
        }
        if (ready == 0)
        {
            return Received::TimedOut;
        }
    }
}

// Takes no lock, so it does not wait for a read or write in progress. The flag is set before the
// event is written, so a receive() that is woken finds it; the event is not read back and stays
// signalled.
void DtlsLink::wake()
{
    stopping = true;
    if (wakeFd >= 0)
    {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(wakeFd, &one, sizeof one);
    }
}

// Waits for a read or write in progress, then sends close_notify while the socket is still open,
// without waiting for the server's reply. The null pointer and the -1 left behind keep a second
// call and the destructor from freeing either twice; the context and the wake descriptor are left
// to the destructor.
void DtlsLink::close()
{
    std::lock_guard<std::mutex> hold(sslLock);
    stopping = true;
    if (ssl != nullptr)
    {
        ERR_clear_error();
        SSL_shutdown(ssl);
        ERR_clear_error();
        SSL_free(ssl);
        ssl = nullptr;
    }
    if (fd >= 0)
    {
        ::close(fd);
        fd = -1;
    }
}

// Blocks its thread until the link closes or the watch gives no further wait.
void udpReceiveLoop(DtlsLink& link, DatagramDispatcher& dispatcher, LinkSharedState& state, LinkLog& log,
                    ReceiveWatch* watch)
{
    log.log(u"Main UDP Thread", u"Started on port " + zid::fromUtf8(std::to_string(link.localPort())));
    std::array<char, 4096> buffer{};
    for (;;)
    {
        int32_t wait = 10000;
        if (watch != nullptr)
        {
            const std::optional<int32_t> next = watch->nextWait();
            if (!next)
            {
                return;
            }
            wait = *next;
        }
        size_t length = 0;
        const DtlsLink::Received received = link.receive(buffer, wait, length);
        // Marked before the handling, and for a record too long as well, since that too came from
        // the server.
        if (watch != nullptr &&
            (received == DtlsLink::Received::Datagram || received == DtlsLink::Received::TooLong))
        {
            watch->heard();
        }
        switch (received)
        {
        case DtlsLink::Received::Datagram:
            // With a watch, a keep-alive has done its work by being heard and does not reach the
            // dispatcher.
            if (watch == nullptr || std::string_view(buffer.data(), length) != KEEP_ALIVE)
            {
                dispatcher.dispatch(std::string_view(buffer.data(), length), state);
            }
            break;
        case DtlsLink::Received::TooLong:
            log.log(u"Error Main UDP",
                    u"Couldn't create string out of packet: a record longer than the 4096-byte buffer");
            break;
        case DtlsLink::Received::TimedOut:
            break;
        case DtlsLink::Received::Closed:
            return;
        }
    }
}

} // namespace skyloftball::link
