#include "match/DtlsListener.hpp"

#include "utils/Errors.hpp"
#include "web/CapSetting.hpp"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <sys/epoll.h>
#include <unistd.h>
#include <vector>

namespace skyloftball::server
{

namespace
{

constexpr long LINK_MTU = 1500;

// The client's suites, in its order.
constexpr const char* CIPHERS = "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256:"
                                "ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-RSA-AES256-GCM-SHA384";
// What the CertificateRequest offers, the client's own scheme first.
constexpr const char* CLIENT_SIGALGS = "rsa_pss_rsae_sha256:rsa_pss_rsae_sha384:rsa_pss_rsae_sha512:"
                                       "RSA+SHA256:RSA+SHA384:RSA+SHA512:ECDSA+SHA256:ECDSA+SHA384";

std::string sslErrors()
{
    std::string out;
    while (unsigned long e = ERR_get_error())
    {
        char text[256];
        ERR_error_string_n(e, text, sizeof text);
        if (!out.empty())
        {
            out += "; ";
        }
        out += text;
    }
    return out.empty() ? "no detail" : out;
}

// The cookie secret: drawn once per process, so a cookie proves the peer saw our answer from
// this run and nothing else.
std::array<unsigned char, 32>& cookieSecret()
{
    static std::array<unsigned char, 32> secret = []
    {
        std::array<unsigned char, 32> s{};
        if (RAND_bytes(s.data(), static_cast<int>(s.size())) != 1)
        {
            throw zid::IoError("cannot draw the cookie secret: " + sslErrors());
        }
        return s;
    }();
    return secret;
}

// HMAC-SHA-256 of the peer's address and port; false when the peer is not known.
bool peerCookie(SSL* ssl, unsigned char* out, unsigned int* length)
{
    BIO_ADDR* peer = BIO_ADDR_new();
    if (peer == nullptr)
    {
        return false;
    }
    bool ok = BIO_dgram_get_peer(SSL_get_rbio(ssl), peer) > 0;
    unsigned char raw[32] = {};
    size_t rawLength = sizeof raw - sizeof(unsigned short);
    if (ok)
    {
        ok = BIO_ADDR_rawaddress(peer, raw, &rawLength) == 1;
    }
    if (ok)
    {
        unsigned short port = BIO_ADDR_rawport(peer);
        std::memcpy(raw + rawLength, &port, sizeof port);
        rawLength += sizeof port;
        const auto& secret = cookieSecret();
        ok = HMAC(EVP_sha256(), secret.data(), static_cast<int>(secret.size()), raw, rawLength, out,
                  length) != nullptr;
    }
    BIO_ADDR_free(peer);
    return ok;
}

int generateCookie(SSL* ssl, unsigned char* cookie, unsigned int* length)
{
    return peerCookie(ssl, cookie, length) ? 1 : 0;
}

int verifyCookie(SSL* ssl, const unsigned char* cookie, unsigned int length)
{
    unsigned char expected[EVP_MAX_MD_SIZE];
    unsigned int expectedLength = 0;
    return peerCookie(ssl, expected, &expectedLength) && length == expectedLength &&
                   CRYPTO_memcmp(cookie, expected, length) == 0
               ? 1
               : 0;
}

struct SslFree
{
    void operator()(SSL* s) const { SSL_free(s); }
};
using SslPtr = std::unique_ptr<SSL, SslFree>;

std::string hostKey(const BIO_ADDR* peer)
{
    unsigned char raw[16] = {};
    size_t length = sizeof raw;
    BIO_ADDR_rawaddress(peer, raw, &length);
    return std::string(reinterpret_cast<const char*>(raw), length);
}

std::string addressKey(const BIO_ADDR* peer)
{
    std::string key = hostKey(peer);
    unsigned short port = BIO_ADDR_rawport(peer);
    key.append(reinterpret_cast<const char*>(&port), sizeof port);
    return key;
}

// The peer's address as a socket address, for connect().
socklen_t socketAddress(const BIO_ADDR* peer, sockaddr_storage& to)
{
    if (BIO_ADDR_family(peer) == AF_INET)
    {
        auto* a = reinterpret_cast<sockaddr_in*>(&to);
        a->sin_family = AF_INET;
        size_t l = sizeof a->sin_addr;
        BIO_ADDR_rawaddress(peer, &a->sin_addr, &l);
        a->sin_port = BIO_ADDR_rawport(peer);
        return sizeof *a;
    }
    auto* a = reinterpret_cast<sockaddr_in6*>(&to);
    a->sin6_family = AF_INET6;
    size_t l = sizeof a->sin6_addr;
    BIO_ADDR_rawaddress(peer, &a->sin6_addr, &l);
    a->sin6_port = BIO_ADDR_rawport(peer);
    return sizeof *a;
}

size_t countAt(const std::unordered_map<std::string, size_t>& counts, const std::string& host)
{
    auto it = counts.find(host);
    return it == counts.end() ? 0 : it->second;
}

void moveCount(std::unordered_map<std::string, size_t>& counts, const std::string& host, int by)
{
    if (by > 0)
    {
        ++counts[host];
        return;
    }
    auto it = counts.find(host);
    if (it != counts.end() && --it->second == 0)
    {
        counts.erase(it);
    }
}

} // namespace

size_t sessionCapSetting(const char* variable, std::string_view text)
{
    return capSetting(variable, text);
}

struct DtlsListener::Session
{
    uint64_t tag = 0;
    int fd = -1;
    SslPtr ssl;
    bool open = false; // handshake complete
    Clock::time_point deadline{};
    Clock::time_point lastActivity{};
    Clock::time_point windowStart{};
    unsigned inWindow = 0;
    std::string peerKey;
    // The source address alone (no port), for the per-address limit.
    std::string host;
    // The account of the newest datagram whose code digest and name checked out; 0 before. A
    // session without one counts in the unauthenticated share and its address's limits.
    AccountId shown = 0;
    // Held for each write: threads that share a step may send over one session.
    std::mutex writing;
};

DtlsListener::DtlsListener(const MatchServerOptions& options, SharedCounters& counters, Events events)
    : options_(options), counters_(counters), events_(std::move(events))
{
}

DtlsListener::~DtlsListener()
{
    closeAll();
    release();
}

void DtlsListener::release()
{
    if (listening_ != nullptr)
    {
        SSL_free(listening_);
        listening_ = nullptr;
    }
    if (listenFd_ >= 0)
    {
        ::close(listenFd_);
        listenFd_ = -1;
    }
    if (ctx_ != nullptr)
    {
        SSL_CTX_free(ctx_);
        ctx_ = nullptr;
    }
    epollFd_ = -1;
}

void DtlsListener::open(int epollFd)
{
    epollFd_ = epollFd;
    ctx_ = SSL_CTX_new(DTLS_server_method());
    if (ctx_ == nullptr)
    {
        throw zid::IoError("cannot make the DTLS context: " + sslErrors());
    }
    SSL_CTX_set_min_proto_version(ctx_, DTLS1_2_VERSION);
    SSL_CTX_set_max_proto_version(ctx_, DTLS1_2_VERSION);
    const std::string chain = options_.certificateFile.string();
    const std::string keyFile = options_.privateKeyFile.string();
    const std::string ca = options_.caFile.string();
    if (SSL_CTX_set_cipher_list(ctx_, CIPHERS) != 1 ||
        SSL_CTX_set1_client_sigalgs_list(ctx_, CLIENT_SIGALGS) != 1)
    {
        throw zid::IoError("cannot set the DTLS suites: " + sslErrors());
    }
    if (SSL_CTX_use_certificate_chain_file(ctx_, chain.c_str()) != 1)
    {
        throw zid::IoError("cannot read the server certificate " + chain + ": " + sslErrors());
    }
    if (SSL_CTX_use_PrivateKey_file(ctx_, keyFile.c_str(), SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_check_private_key(ctx_) != 1)
    {
        throw zid::IoError("cannot read the server key " + keyFile + ": " + sslErrors());
    }
    if (SSL_CTX_load_verify_locations(ctx_, ca.c_str(), nullptr) != 1)
    {
        throw zid::IoError("cannot read the certificate authority " + ca + ": " + sslErrors());
    }
    STACK_OF(X509_NAME)* names = SSL_load_client_CA_file(ca.c_str());
    if (names == nullptr)
    {
        throw zid::IoError("cannot read the certificate authority " + ca + ": " + sslErrors());
    }
    SSL_CTX_set_client_CA_list(ctx_, names);
    // A client must show a certificate of our authority made for clients.
    SSL_CTX_set_verify(ctx_, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, nullptr);
    SSL_CTX_set_purpose(ctx_, X509_PURPOSE_SSL_CLIENT);
    SSL_CTX_set_options(ctx_, SSL_OP_COOKIE_EXCHANGE | SSL_OP_NO_QUERY_MTU);
    SSL_CTX_set_read_ahead(ctx_, 1);
    SSL_CTX_set_cookie_generate_cb(ctx_, generateCookie);
    SSL_CTX_set_cookie_verify_cb(ctx_, verifyCookie);
    cookieSecret();

    sockaddr_in6 six{};
    sockaddr_in four{};
    if (inet_pton(AF_INET, options_.address.c_str(), &four.sin_addr) == 1)
    {
        four.sin_family = AF_INET;
        four.sin_port = htons(static_cast<uint16_t>(options_.port));
        std::memcpy(&bound_, &four, sizeof four);
        boundLength_ = sizeof four;
    }
    else if (inet_pton(AF_INET6, options_.address.c_str(), &six.sin6_addr) == 1)
    {
        six.sin6_family = AF_INET6;
        six.sin6_port = htons(static_cast<uint16_t>(options_.port));
        std::memcpy(&bound_, &six, sizeof six);
        boundLength_ = sizeof six;
    }
    else
    {
        throw zid::IoError("not an address to listen on: " + options_.address);
    }
    // The sessions need SO_REUSEPORT on the port, which would also let a second server of the
    // same user bind it and take a share of the new clients. A plain bind first proves the port
    // is free (and picks one when asked for any).
    int probe = ::socket(bound_.ss_family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (probe < 0 || ::bind(probe, reinterpret_cast<sockaddr*>(&bound_), boundLength_) != 0)
    {
        const int error = errno;
        if (probe >= 0)
        {
            ::close(probe);
        }
        throw zid::IoError("cannot bind " + options_.address + ":" + std::to_string(options_.port) + ": " +
                           std::strerror(error));
    }
    socklen_t length = boundLength_;
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&bound_), &length);
    ::close(probe);
    listenFd_ = peerSocket();
    if (listenFd_ < 0 || ::bind(listenFd_, reinterpret_cast<sockaddr*>(&bound_), boundLength_) != 0)
    {
        throw zid::IoError("cannot bind " + options_.address + ":" + std::to_string(options_.port) + ": " +
                           std::strerror(errno));
    }
    boundPort_ = bound_.ss_family == AF_INET ? ntohs(reinterpret_cast<sockaddr_in*>(&bound_)->sin_port)
                                             : ntohs(reinterpret_cast<sockaddr_in6*>(&bound_)->sin6_port);
    watch(listenFd_, LISTENER_TAG);
}

// A non-blocking UDP socket that may share the listening address with the others.
int DtlsListener::peerSocket() const
{
    int fd = ::socket(bound_.ss_family, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
    {
        return -1;
    }
    int on = 1;
    if (::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on) != 0)
    {
        ::close(fd);
        return -1;
    }
    return fd;
}

void DtlsListener::watch(int fd, uint64_t tag)
{
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.u64 = tag;
    if (::epoll_ctl(epollFd_, EPOLL_CTL_ADD, fd, &event) != 0)
    {
        throw zid::IoError(std::string("cannot watch a socket: ") + std::strerror(errno));
    }
}

void DtlsListener::listen()
{
    for (;;)
    {
        if (listening_ == nullptr)
        {
            listening_ = SSL_new(ctx_);
            if (listening_ == nullptr)
            {
                return;
            }
            BIO* bio = BIO_new_dgram(listenFd_, BIO_NOCLOSE);
            SSL_set_bio(listening_, bio, bio);
        }
        BIO_ADDR* peer = BIO_ADDR_new();
        ERR_clear_error();
        int r = DTLSv1_listen(listening_, peer);
        if (r <= 0)
        {
            BIO_ADDR_free(peer);
            if (r < 0)
            {
                SSL_free(listening_);
                listening_ = nullptr;
            }
            return;
        }
        SSL* admitted = listening_;
        listening_ = nullptr;
        admit(admitted, peer);
        BIO_ADDR_free(peer);
    }
}

// A peer that returned our cookie: give it a connected socket of its own and go on with the
// handshake there. Takes `raw`.
void DtlsListener::admit(SSL* raw, const BIO_ADDR* peer)
{
    SslPtr ssl(raw);
    std::string key = addressKey(peer);
    if (auto known = byPeer_.find(key); known != byPeer_.end())
    {
        // A late copy of the hello while its handshake runs: that handshake goes on.
        if (!sessions_.at(known->second)->open)
        {
            return;
        }
        // The same address starting over: the old session is gone on the peer's side.
        close(known->second, false);
    }
    const std::string host = hostKey(peer);
    // A newcomer has no account yet, so it never takes a signed-in session's place here: that
    // waits until it shows one (shown()).
    if (handshaking_ >= options_.maxHandshakes || handshaking_ + unproven_ >= maxUnauthenticated() ||
        countAt(handshakesAt_, host) >= options_.pendingPerAddress ||
        countAt(unprovenAt_, host) >= options_.unauthenticatedPerAddress)
    {
        counters_.add([](MatchCounters& c) { ++c.sessionsRefused; });
        return;
    }
    int fd = peerSocket();
    sockaddr_storage to{};
    const socklen_t toLength = socketAddress(peer, to);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&bound_), boundLength_) != 0 ||
        ::connect(fd, reinterpret_cast<sockaddr*>(&to), toLength) != 0)
    {
        const int error = errno;
        if (fd >= 0)
        {
            ::close(fd);
        }
        counters_.add([](MatchCounters& c) { ++c.sessionsRefused; });
        if (options_.log)
        {
            options_.log(std::string("skyloftball-server: cannot open a session socket: ") +
                         std::strerror(error));
        }
        return;
    }
    BIO* bio = SSL_get_rbio(ssl.get());
    BIO_set_fd(bio, fd, BIO_NOCLOSE);
    BIO_ctrl_set_connected(bio, peer);
    DTLS_set_link_mtu(ssl.get(), LINK_MTU);

    auto session = std::make_unique<Session>();
    session->tag = nextTag_++;
    session->fd = fd;
    session->ssl = std::move(ssl);
    session->deadline = Clock::now() + options_.handshakeDeadline;
    session->lastActivity = Clock::now();
    session->peerKey = key;
    session->host = host;
    count(*session, 1);
    const uint64_t tag = session->tag;
    watch(fd, tag);
    byPeer_[key] = tag;
    sessions_.emplace(tag, std::move(session));
    handshake(*sessions_.at(tag));
}

// Goes on with a handshake; false when the session was closed.
bool DtlsListener::handshake(Session& s)
{
    ERR_clear_error();
    int r = SSL_accept(s.ssl.get());
    if (r == 1)
    {
        if (countAt(unprovenAt_, s.host) >= options_.unauthenticatedPerAddress)
        {
            // Handshakes of one address that ended together: those beyond its cap go.
            ERR_clear_error();
            SSL_shutdown(s.ssl.get());
            counters_.add([](MatchCounters& c) { ++c.sessionsRefused; });
            close(s.tag, false);
            return false;
        }
        count(s, -1);
        s.open = true;
        count(s, 1);
        s.lastActivity = Clock::now();
        s.deadline = s.lastActivity + options_.accountDeadline;
        ++openCount_;
        counters_.add([](MatchCounters& c) { ++c.sessionsOpened; });
        return true;
    }
    int e = SSL_get_error(s.ssl.get(), r);
    if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE)
    {
        return true;
    }
    counters_.add([](MatchCounters& c) { ++c.handshakesFailed; });
    close(s.tag, false);
    return false;
}

void DtlsListener::close(uint64_t tag, bool notify)
{
    auto it = sessions_.find(tag);
    if (it == sessions_.end())
    {
        return;
    }
    Session& s = *it->second;
    if (notify && s.open)
    {
        ERR_clear_error();
        SSL_shutdown(s.ssl.get());
    }
    if (s.open)
    {
        --openCount_;
    }
    count(s, -1);
    ::epoll_ctl(epollFd_, EPOLL_CTL_DEL, s.fd, nullptr);
    ::close(s.fd);
    byPeer_.erase(s.peerKey);
    sessions_.erase(it);
    if (events_.closed)
    {
        events_.closed(tag);
    }
}

void DtlsListener::closeAll()
{
    for (auto& [tag, session] : sessions_)
    {
        if (session->open)
        {
            ERR_clear_error();
            SSL_shutdown(session->ssl.get());
        }
        ::close(session->fd);
    }
    sessions_.clear();
    byPeer_.clear();
    handshakesAt_.clear();
    unprovenAt_.clear();
    handshaking_ = 0;
    unproven_ = 0;
    signedIn_ = 0;
    openCount_ = 0;
}

DtlsListener::Standing DtlsListener::standingOf(const Session& s)
{
    return !s.open ? Standing::handshake : s.shown == 0 ? Standing::unproven : Standing::signedIn;
}

// Counts `s` in (by 1) or out (by -1) of the totals and per-address counts of its standing.
void DtlsListener::count(const Session& s, int by)
{
    const auto step = [by](size_t& n) { n = by > 0 ? n + 1 : n - 1; };
    switch (standingOf(s))
    {
    case Standing::handshake:
        step(handshaking_);
        moveCount(handshakesAt_, s.host, by);
        return;
    case Standing::unproven:
        step(unproven_);
        moveCount(unprovenAt_, s.host, by);
        return;
    case Standing::signedIn:
        step(signedIn_);
        return;
    }
}

size_t DtlsListener::maxUnauthenticated() const
{
    return options_.maxUnauthenticated != 0 ? options_.maxUnauthenticated
                                            : std::max<size_t>(1, options_.maxSessions / 4);
}

// A full table: the signed-in session idle longest but `spared` is closed (its game sees the
// alert and may come back). False when there is none.
bool DtlsListener::evictIdlest(const Session& spared)
{
    const Session* idlest = nullptr;
    for (const auto& [tag, session] : sessions_)
    {
        if (session->shown != 0 && session.get() != &spared &&
            (idlest == nullptr || session->lastActivity < idlest->lastActivity))
        {
            idlest = session.get();
        }
    }
    if (idlest == nullptr)
    {
        return false;
    }
    close(idlest->tag, true);
    counters_.add([](MatchCounters& c) { ++c.sessionsEvicted; });
    return true;
}

void DtlsListener::shown(uint64_t session, AccountId account)
{
    auto found = sessions_.find(session);
    if (found == sessions_.end() || !found->second->open)
    {
        return;
    }
    Session& s = *found->second;
    if (s.shown == account)
    {
        return;
    }
    // Counted out of the unauthenticated share, and in among the signed-in sessions.
    count(s, -1);
    s.shown = account;
    count(s, 1);
    for (;;)
    {
        size_t held = 0;
        const Session* oldest = nullptr;
        for (const auto& [tag, other] : sessions_)
        {
            if (other->shown != account)
            {
                continue;
            }
            ++held;
            if (other.get() != &s && (oldest == nullptr || other->lastActivity < oldest->lastActivity))
            {
                oldest = other.get();
            }
        }
        if (held <= std::max<size_t>(1, options_.sessionsPerAccount) || oldest == nullptr)
        {
            break;
        }
        close(oldest->tag, true);
        counters_.add([](MatchCounters& c) { ++c.sessionsReplaced; });
    }
    // Only now, with its account shown, may the newcomer take a signed-in session's place.
    while (signedIn_ > std::max<size_t>(1, options_.maxSessions))
    {
        if (!evictIdlest(s))
        {
            break;
        }
    }
}

void DtlsListener::readable(uint64_t tag)
{
    auto it = sessions_.find(tag);
    if (it == sessions_.end())
    {
        return;
    }
    Session& s = *it->second;
    if (!s.open)
    {
        if (!handshake(s) || !s.open)
        {
            return;
        }
    }
    for (;;)
    {
        ERR_clear_error();
        int n = SSL_read(s.ssl.get(), buffer_.data(), static_cast<int>(buffer_.size()));
        if (n <= 0)
        {
            int e = SSL_get_error(s.ssl.get(), n);
            if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE)
            {
                return;
            }
            // close_notify from the peer, or a broken session: it is over either way.
            close(tag, false);
            return;
        }
        const auto now = Clock::now();
        s.lastActivity = now;
        if (static_cast<size_t>(n) > MatchServer::MAX_TEXT)
        {
            counters_.add([](MatchCounters& c) { ++c.oversized; });
            continue;
        }
        if (now - s.windowStart >= std::chrono::seconds(1))
        {
            s.windowStart = now;
            s.inWindow = 0;
        }
        if (++s.inWindow > options_.datagramsPerSecond)
        {
            counters_.add([](MatchCounters& c) { ++c.flooded; });
            continue;
        }
        if (!events_.datagram(tag, std::string_view(buffer_.data(), static_cast<size_t>(n)), now))
        {
            counters_.add([](MatchCounters& c) { ++c.queueFull; });
        }
        // The socket is watched level-triggered: a datagram still queued wakes the loop again, so
        // no read is spent learning that none is left. (The datagram callback may have closed it.)
        auto still = sessions_.find(tag);
        if (still == sessions_.end() || !SSL_has_pending(still->second->ssl.get()))
        {
            return;
        }
    }
}

// One open session's records, on whichever thread shares the read: it touches only the session
// and `r` (the counters are added later, on the loop).
void DtlsListener::readOpen(Reading& r) const
{
    thread_local std::array<char, 4096> buffer{};
    Session& s = *r.session;
    for (;;)
    {
        ERR_clear_error();
        const int n = SSL_read(s.ssl.get(), buffer.data(), static_cast<int>(buffer.size()));
        if (n <= 0)
        {
            const int e = SSL_get_error(s.ssl.get(), n);
            r.broken = e != SSL_ERROR_WANT_READ && e != SSL_ERROR_WANT_WRITE;
            return;
        }
        const auto now = Clock::now();
        s.lastActivity = now;
        if (static_cast<size_t>(n) > MatchServer::MAX_TEXT)
        {
            ++r.oversized;
            continue;
        }
        if (now - s.windowStart >= std::chrono::seconds(1))
        {
            s.windowStart = now;
            s.inWindow = 0;
        }
        if (++s.inWindow > options_.datagramsPerSecond)
        {
            ++r.flooded;
            continue;
        }
        if (r.count == r.texts.size())
        {
            r.texts.emplace_back();
        }
        r.texts[r.count++].assign(buffer.data(), static_cast<size_t>(n));
        r.at = now;
        // Level-triggered: a datagram still queued wakes the loop again.
        if (!SSL_has_pending(s.ssl.get()))
        {
            return;
        }
    }
}

void DtlsListener::readable(std::span<const uint64_t> tags, const Share& share)
{
    // Handshakes first: one that ends may hand a datagram on, which may close other sessions.
    for (uint64_t tag : tags)
    {
        if (auto it = sessions_.find(tag); it != sessions_.end() && !it->second->open)
        {
            readable(tag);
        }
    }
    size_t used = 0;
    for (uint64_t tag : tags)
    {
        auto it = sessions_.find(tag);
        if (it == sessions_.end() || !it->second->open)
        {
            continue;
        }
        if (used == readings_.size())
        {
            readings_.emplace_back();
        }
        Reading& r = readings_[used++];
        r.tag = tag;
        r.session = it->second.get();
        r.count = 0;
        r.oversized = 0;
        r.flooded = 0;
        r.broken = false;
    }
    share(used, [this](size_t i) { readOpen(readings_[i]); });
    for (size_t i = 0; i < used; ++i)
    {
        Reading& r = readings_[i];
        if (r.oversized != 0 || r.flooded != 0)
        {
            counters_.add(
                [&](MatchCounters& c)
                {
                    c.oversized += r.oversized;
                    c.flooded += r.flooded;
                });
        }
        // A datagram handed on before may have closed a session (its account's limit).
        for (size_t k = 0; k < r.count && sessions_.contains(r.tag); ++k)
        {
            if (!events_.datagram(r.tag, r.texts[k], r.at))
            {
                counters_.add([](MatchCounters& c) { ++c.queueFull; });
            }
        }
        // close_notify from the peer, or a broken session: it is over either way.
        if (r.broken)
        {
            close(r.tag, false);
        }
        r.session = nullptr;
    }
}

bool DtlsListener::send(uint64_t session, std::string_view text)
{
    auto it = sessions_.find(session);
    if (it == sessions_.end() || !it->second->open || text.size() > MatchServer::MAX_TEXT)
    {
        return false;
    }
    std::lock_guard<std::mutex> held(it->second->writing);
    // No SSL_get_error follows a write, so the error queue needs clearing only after a failed one
    // (for the reads on this thread); clearing it before every write was a cost of every snapshot.
    if (SSL_write(it->second->ssl.get(), text.data(), static_cast<int>(text.size())) > 0)
    {
        return true;
    }
    ERR_clear_error();
    return false;
}

bool DtlsListener::isOpen(uint64_t session) const
{
    auto it = sessions_.find(session);
    return it != sessions_.end() && it->second->open;
}

void DtlsListener::tick(Clock::time_point now)
{
    std::vector<uint64_t> late;
    std::vector<uint64_t> unproven;
    std::vector<uint64_t> idle;
    for (auto& [tag, session] : sessions_)
    {
        if (!session->open)
        {
            if (now >= session->deadline)
            {
                late.push_back(tag);
            }
            else
            {
                ERR_clear_error();
                DTLSv1_handle_timeout(session->ssl.get());
            }
        }
        else if (session->shown == 0)
        {
            if (now >= session->deadline)
            {
                unproven.push_back(tag);
            }
        }
        else if (now - session->lastActivity >= options_.idleLimit)
        {
            idle.push_back(tag);
        }
    }
    for (uint64_t tag : late)
    {
        close(tag, false);
    }
    for (uint64_t tag : unproven)
    {
        close(tag, true);
    }
    for (uint64_t tag : idle)
    {
        close(tag, true);
    }
    if (!late.empty() || !unproven.empty() || !idle.empty())
    {
        counters_.add(
            [&](MatchCounters& c)
            {
                c.handshakesTimedOut += late.size();
                c.sessionsUnproven += unproven.size();
                c.sessionsIdled += idle.size();
            });
    }
}

} // namespace skyloftball::server
