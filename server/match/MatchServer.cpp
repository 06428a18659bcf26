#include "match/MatchServer.hpp"

#include "match/NoticeRules.hpp"
#include "utils/Errors.hpp"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <deque>
#include <exception>
#include <future>
#include <mutex>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <pthread.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/timerfd.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace skyloftball::server
{

namespace
{

using Clock = std::chrono::steady_clock;

constexpr uint64_t LISTENER_TAG = 0;
constexpr uint64_t WAKE_TAG = 1;
constexpr uint64_t TIMER_TAG = 2;
constexpr uint64_t STEP_TAG = 3;
constexpr long STEP_NANOS = 1'000'000'000 / STEPS_PER_SECOND;
constexpr size_t LATENESS_RING = 8192;
constexpr uint64_t FIRST_SESSION_TAG = 16;
constexpr long TICK_NANOS = 50'000'000;
// A presence this long after the recipient's previous one starts its pushes afresh; the client
// repeats its presence every frame until the answer comes, which is one presence.
constexpr auto NEXT_PRESENCE = std::chrono::seconds(1);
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

struct Session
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
    // The account whose presence came over this session; 0 before.
    AccountId account = 0;
    // The account of the newest datagram whose code digest and name checked out; 0 before. A
    // session without one is pending and counts towards its address's limit.
    AccountId shown = 0;
};

// Store work for the pool: a datagram to handle, a notice whose pushes are over, or notices about
// to be sent for the first time.
struct Job
{
    uint64_t tag = 0;
    std::string text;
    AccountId finishFor = 0; // non-zero: finish notice `finishId` of this recipient
    int64_t finishId = 0;
    Clock::time_point received{}; // a datagram: when the loop read it
    // Non-empty: mark these notices (recipient, id) sent, in one transaction.
    std::vector<std::pair<AccountId, int64_t>> marks{};
};

struct Done
{
    uint64_t tag = 0;
    DatagramResult result;
    bool datagram = true;
    std::vector<std::pair<AccountId, int64_t>> marked{};
    Clock::time_point received{};
};

// One held notice being pushed over a session.
struct Push
{
    HeldNotice notice;
    unsigned copies = 0;
    Clock::time_point next{};
    // A notice with an answer goes out only once the store has it marked sent, so that the
    // answer to this copy ends it there and the answer to an older one of its key does not.
    bool marked = false;
    bool marking = false;
    Clock::time_point firstSent{};
};

// A recipient's push state: the session its newest presence came over and what goes there.
struct Recipient
{
    uint64_t session = 0; // 0: offline
    Clock::time_point lastPresence{};
    std::vector<Push> pushes;
    // Notices with an answer that used up their copies in this session.
    std::unordered_set<int64_t> spent;
    // The answers it sent in this session, each with the newest notice it ended: a presence read
    // by the pool before an answer was kept may come back after it, and must not start that
    // push again (a newer notice of the same answer still goes).
    std::unordered_map<std::string, int64_t> ended;
};

// Marks the notices sent, each recipient's (listed together) at once.
void markSent(Transaction& t, const std::vector<std::pair<AccountId, int64_t>>& marks)
{
    std::vector<int64_t> ids;
    for (size_t i = 0; i < marks.size();)
    {
        const AccountId recipient = marks[i].first;
        ids.clear();
        for (; i < marks.size() && marks[i].first == recipient; ++i)
        {
            ids.push_back(marks[i].second);
        }
        t.markNoticesSent(recipient, ids);
    }
}

std::string hostKey(const BIO_ADDR* peer)
{
    unsigned char raw[16] = {};
    size_t length = sizeof raw;
    BIO_ADDR_rawaddress(peer, raw, &length);
    return std::string(reinterpret_cast<const char*>(raw), length);
}

std::string addressKey(const BIO_ADDR* peer)
{
    unsigned char raw[16] = {};
    size_t length = sizeof raw;
    BIO_ADDR_rawaddress(peer, raw, &length);
    std::string key(reinterpret_cast<const char*>(raw), length);
    unsigned short port = BIO_ADDR_rawport(peer);
    key.append(reinterpret_cast<const char*>(&port), sizeof port);
    return key;
}

} // namespace

struct MatchServer::Impl
{
    Impl(Store& s, const SecretKey& key, MatchServerOptions o)
        : store(s), handler(s, key, o.noticeClock), options(std::move(o)),
          live(s, [this](AccountId to, std::string_view text) { sendTo(to, text); })
    {
        live.setTournaments(options.tournaments);
    }

    Store& store;
    DatagramHandler handler;
    MatchServerOptions options;
    SSL_CTX* ctx = nullptr;
    int listenFd = -1;
    int epollFd = -1;
    int wakeFd = -1;
    int timerFd = -1;
    int stepFd = -1;
    sockaddr_storage bound{};
    socklen_t boundLength = 0;
    int boundPort = 0;
    std::thread loop;
    std::vector<std::thread> workers;
    std::atomic<bool> stopping{false};
    bool started = false;

    // Owned by the loop thread.
    std::unordered_map<uint64_t, std::unique_ptr<Session>> sessions;
    std::unordered_map<std::string, uint64_t> byPeer;
    uint64_t nextTag = FIRST_SESSION_TAG;
    size_t handshaking = 0;
    // Sessions not signed in yet (handshakes included), per source address.
    std::unordered_map<std::string, size_t> pendingAt;
    SslPtr listening;
    Clock::time_point lastStoreLog{};
    bool storeLogged = false;
    std::array<char, 4096> buffer{};
    std::unordered_map<AccountId, Recipient> recipients;
    // When each account last sent a lobby or input datagram.
    std::unordered_map<AccountId, Clock::time_point> lastPlay;
    LiveMatches live;
    // The session each account's newest match play came over (else its presence's).
    std::unordered_map<AccountId, uint64_t> playSession;
    Clock::time_point firstStep{};
    uint64_t stepsRun = 0;
    // Loop work asked for by other threads (starts, test steps), run after the wake.
    std::mutex tasksLock;
    std::vector<std::function<void()>> tasks;
    // How late each recent step ran, for stepTiming().
    std::vector<int64_t> lateness = std::vector<int64_t>(LATENESS_RING, 0);
    uint64_t latenessCount = 0;
    int64_t stepCpu = 0;
    // Recipients offered notices while the results of the store work were read.
    std::vector<AccountId> fresh;
    // Notices (recipient, id) a push of this pass found due but not yet marked sent.
    std::vector<std::pair<AccountId, int64_t>> marking;

    // Shared with the workers.
    std::mutex poolLock;
    std::condition_variable poolWake;
    std::deque<Job> jobs;
    bool poolStop = false;
    std::mutex doneLock;
    std::vector<Done> done;

    // Lobby datagrams (session, text) for the loop to send; under doneLock.
    std::vector<std::pair<uint64_t, std::string>> outbox;
    std::unique_ptr<Lobbies> lobbies;
    std::unique_ptr<LobbyNotices> lobbyNotices;
    std::thread lobbyThread;
    std::mutex lobbyLock;
    std::condition_variable lobbyWake;
    bool lobbyStop = false;

    mutable std::mutex countersLock;
    MatchCounters counts;
    std::atomic<size_t> openCount{0};

    ~Impl() { release(); }

    void log(const std::string& line)
    {
        if (options.log)
        {
            options.log(line);
        }
    }

    template <class F> void count(F&& f)
    {
        std::lock_guard<std::mutex> held(countersLock);
        f(counts);
    }

    void release()
    {
        listening.reset();
        for (int* fd : {&listenFd, &epollFd, &wakeFd, &timerFd, &stepFd})
        {
            if (*fd >= 0)
            {
                ::close(*fd);
            }
            *fd = -1;
        }
        if (ctx != nullptr)
        {
            SSL_CTX_free(ctx);
        }
        ctx = nullptr;
    }

    void makeContext()
    {
        ctx = SSL_CTX_new(DTLS_server_method());
        if (ctx == nullptr)
        {
            throw zid::IoError("cannot make the DTLS context: " + sslErrors());
        }
        SSL_CTX_set_min_proto_version(ctx, DTLS1_2_VERSION);
        SSL_CTX_set_max_proto_version(ctx, DTLS1_2_VERSION);
        const std::string chain = options.certificateFile.string();
        const std::string keyFile = options.privateKeyFile.string();
        const std::string ca = options.caFile.string();
        if (SSL_CTX_set_cipher_list(ctx, CIPHERS) != 1 ||
            SSL_CTX_set1_client_sigalgs_list(ctx, CLIENT_SIGALGS) != 1)
        {
            throw zid::IoError("cannot set the DTLS suites: " + sslErrors());
        }
        if (SSL_CTX_use_certificate_chain_file(ctx, chain.c_str()) != 1)
        {
            throw zid::IoError("cannot read the server certificate " + chain + ": " + sslErrors());
        }
        if (SSL_CTX_use_PrivateKey_file(ctx, keyFile.c_str(), SSL_FILETYPE_PEM) != 1 ||
            SSL_CTX_check_private_key(ctx) != 1)
        {
            throw zid::IoError("cannot read the server key " + keyFile + ": " + sslErrors());
        }
        if (SSL_CTX_load_verify_locations(ctx, ca.c_str(), nullptr) != 1)
        {
            throw zid::IoError("cannot read the certificate authority " + ca + ": " + sslErrors());
        }
        STACK_OF(X509_NAME)* names = SSL_load_client_CA_file(ca.c_str());
        if (names == nullptr)
        {
            throw zid::IoError("cannot read the certificate authority " + ca + ": " + sslErrors());
        }
        SSL_CTX_set_client_CA_list(ctx, names);
        // A client must show a certificate of our authority made for clients.
        SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, nullptr);
        SSL_CTX_set_purpose(ctx, X509_PURPOSE_SSL_CLIENT);
        SSL_CTX_set_options(ctx, SSL_OP_COOKIE_EXCHANGE | SSL_OP_NO_QUERY_MTU);
        SSL_CTX_set_read_ahead(ctx, 1);
        SSL_CTX_set_cookie_generate_cb(ctx, generateCookie);
        SSL_CTX_set_cookie_verify_cb(ctx, verifyCookie);
        cookieSecret();
    }

    void bindListener()
    {
        sockaddr_in6 six{};
        sockaddr_in four{};
        if (inet_pton(AF_INET, options.address.c_str(), &four.sin_addr) == 1)
        {
            four.sin_family = AF_INET;
            four.sin_port = htons(static_cast<uint16_t>(options.port));
            std::memcpy(&bound, &four, sizeof four);
            boundLength = sizeof four;
        }
        else if (inet_pton(AF_INET6, options.address.c_str(), &six.sin6_addr) == 1)
        {
            six.sin6_family = AF_INET6;
            six.sin6_port = htons(static_cast<uint16_t>(options.port));
            std::memcpy(&bound, &six, sizeof six);
            boundLength = sizeof six;
        }
        else
        {
            throw zid::IoError("not an address to listen on: " + options.address);
        }
        // The sessions need SO_REUSEPORT on the port, which would also let a second server of the
        // same user bind it and take a share of the new clients. A plain bind first proves the
        // port is free (and picks one when asked for any).
        int probe = ::socket(bound.ss_family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (probe < 0 || ::bind(probe, reinterpret_cast<sockaddr*>(&bound), boundLength) != 0)
        {
            const int error = errno;
            if (probe >= 0)
            {
                ::close(probe);
            }
            throw zid::IoError("cannot bind " + options.address + ":" + std::to_string(options.port) + ": " +
                               std::strerror(error));
        }
        socklen_t length = boundLength;
        ::getsockname(probe, reinterpret_cast<sockaddr*>(&bound), &length);
        ::close(probe);
        listenFd = peerSocket();
        if (listenFd < 0 || ::bind(listenFd, reinterpret_cast<sockaddr*>(&bound), boundLength) != 0)
        {
            throw zid::IoError("cannot bind " + options.address + ":" + std::to_string(options.port) + ": " +
                               std::strerror(errno));
        }
        boundPort = bound.ss_family == AF_INET ? ntohs(reinterpret_cast<sockaddr_in*>(&bound)->sin_port)
                                               : ntohs(reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port);
    }

    // A non-blocking UDP socket that may share the listening address with the others.
    int peerSocket() const
    {
        int fd = ::socket(bound.ss_family, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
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

    void watch(int fd, uint64_t tag)
    {
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.u64 = tag;
        if (::epoll_ctl(epollFd, EPOLL_CTL_ADD, fd, &event) != 0)
        {
            throw zid::IoError(std::string("cannot watch a socket: ") + std::strerror(errno));
        }
    }

    void start()
    {
        makeContext();
        bindListener();
        epollFd = ::epoll_create1(EPOLL_CLOEXEC);
        wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        timerFd = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
        if (epollFd < 0 || wakeFd < 0 || timerFd < 0)
        {
            throw zid::IoError(std::string("cannot make the event loop: ") + std::strerror(errno));
        }
        itimerspec tick{};
        tick.it_interval.tv_nsec = TICK_NANOS;
        tick.it_value.tv_nsec = TICK_NANOS;
        ::timerfd_settime(timerFd, 0, &tick, nullptr);
        watch(listenFd, LISTENER_TAG);
        watch(wakeFd, WAKE_TAG);
        watch(timerFd, TIMER_TAG);
        if (!options.manualSteps)
        {
            stepFd = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
            if (stepFd < 0)
            {
                throw zid::IoError(std::string("cannot make the step timer: ") + std::strerror(errno));
            }
            itimerspec steps{};
            steps.it_interval.tv_nsec = STEP_NANOS;
            steps.it_value.tv_nsec = STEP_NANOS;
            firstStep = Clock::now() + std::chrono::nanoseconds(STEP_NANOS);
            ::timerfd_settime(stepFd, 0, &steps, nullptr);
            watch(stepFd, STEP_TAG);
        }
        lobbies = std::make_unique<Lobbies>(
            store,
            [this](uint64_t session, const std::string& text)
            {
                {
                    std::lock_guard<std::mutex> held(doneLock);
                    outbox.emplace_back(session, text);
                }
                wake();
            },
            [this](const LobbyStart& s)
            {
                if (options.lobbyStart)
                {
                    options.lobbyStart(s);
                }
                post(
                    [this, s] {
                        startLive(LiveMatchStart{s.matchId, s.host.id, s.guest.id, s.teamSize, s.scoreLimit,
                                                 s.startingPlayer});
                    });
            },
            options.lobbyClock,
            options.tournaments != nullptr
                ? Lobbies::VisitClock([this] { return options.tournaments->now(); })
                : Lobbies::VisitClock());
        lobbyNotices = std::make_unique<LobbyNotices>(
            store, [this](MatchId match, AccountId account) { return lobbies->present(match, account); },
            options.noticeClock);
        lobbyStop = false;
        lobbyThread = std::thread([this] { moveLobbies(); });
        for (size_t i = 0; i < std::max<size_t>(1, options.storeWorkers); ++i)
        {
            workers.emplace_back([this] { work(); });
        }
        loop = std::thread([this] { run(); });
        started = true;
    }

    void stop()
    {
        if (!started)
        {
            return;
        }
        started = false;
        stopping = true;
        wake();
        loop.join();
        {
            std::lock_guard<std::mutex> held(poolLock);
            poolStop = true;
        }
        poolWake.notify_all();
        for (std::thread& w : workers)
        {
            w.join();
        }
        workers.clear();
        {
            std::lock_guard<std::mutex> held(lobbyLock);
            lobbyStop = true;
        }
        lobbyWake.notify_all();
        if (lobbyThread.joinable())
        {
            lobbyThread.join();
        }
        lobbies.reset();
        outbox.clear();
        release();
    }

    void wake() const
    {
        uint64_t one = 1;
        [[maybe_unused]] ssize_t n = ::write(wakeFd, &one, sizeof one);
    }

    // --- the pool -------------------------------------------------------------------------------

    void work()
    {
        for (;;)
        {
            Job job;
            {
                std::unique_lock<std::mutex> held(poolLock);
                poolWake.wait(held, [&] { return poolStop || !jobs.empty(); });
                if (poolStop)
                {
                    return;
                }
                job = std::move(jobs.front());
                jobs.pop_front();
            }
            DatagramResult result;
            const bool datagram = job.finishFor == 0 && job.marks.empty();
            try
            {
                if (datagram)
                {
                    result = handler.handle(job.text);
                }
                else if (!job.marks.empty())
                {
                    store.write([&](Transaction& t) { markSent(t, job.marks); });
                }
                else
                {
                    store.write([&](Transaction& t) { t.finishNotice(job.finishFor, job.finishId); });
                }
            }
            catch (const std::exception&)
            {
                // Out of memory, or the store failed: nothing was acknowledged, the client repeats;
                // an unfinished notice is pushed again at its recipient's next presence.
                result = DatagramResult{};
                result.dropped = DropReason::StoreFailed;
            }
            if (datagram && result.dropped == DropReason::None && result.lobby)
            {
                try
                {
                    lobbies->arrived(LobbySignal{result.match, result.sender, job.tag, *result.lobby});
                    lobbyNotices->arrived(result.match, result.sender, *result.lobby, result);
                }
                catch (const std::exception&)
                {
                    // Out of memory: the client sends its presence again next frame.
                }
            }
            {
                std::lock_guard<std::mutex> held(doneLock);
                done.push_back(
                    Done{job.tag, std::move(result), datagram, std::move(job.marks), job.received});
            }
            wake();
        }
    }

    void moveLobbies()
    {
        std::unique_lock<std::mutex> held(lobbyLock);
        while (!lobbyWake.wait_for(held, options.lobbyTick, [&] { return lobbyStop; }))
        {
            held.unlock();
            try
            {
                lobbies->tick();
            }
            catch (const std::exception&)
            {
                // Out of memory: the next tick tries again.
            }
            held.lock();
        }
    }

    bool submit(Job job)
    {
        {
            std::lock_guard<std::mutex> held(poolLock);
            if (jobs.size() >= options.storeQueue)
            {
                return false;
            }
            jobs.push_back(std::move(job));
        }
        poolWake.notify_one();
        return true;
    }

    // --- the loop -------------------------------------------------------------------------------

    void run()
    {
        std::array<epoll_event, 64> events{};
        while (!stopping)
        {
            int n = ::epoll_wait(epollFd, events.data(), static_cast<int>(events.size()), -1);
            if (n < 0)
            {
                if (errno == EINTR)
                {
                    continue;
                }
                log(std::string("skyloftball-server: match loop stopped: ") + std::strerror(errno));
                break;
            }
            for (int i = 0; i < n && !stopping; ++i)
            {
                const uint64_t tag = events[static_cast<size_t>(i)].data.u64;
                if (tag == LISTENER_TAG)
                {
                    listen();
                }
                else if (tag == WAKE_TAG)
                {
                    drainResults();
                }
                else if (tag == TIMER_TAG)
                {
                    tick();
                }
                else if (tag == STEP_TAG)
                {
                    stepTimer();
                }
                else
                {
                    readable(tag);
                }
            }
        }
        // close_notify to every peer that finished its handshake.
        for (auto& [tag, session] : sessions)
        {
            if (session->open)
            {
                ERR_clear_error();
                SSL_shutdown(session->ssl.get());
            }
            ::close(session->fd);
        }
        sessions.clear();
        byPeer.clear();
        pendingAt.clear();
        recipients.clear();
        openCount = 0;
    }

    void listen()
    {
        for (;;)
        {
            if (!listening)
            {
                listening.reset(SSL_new(ctx));
                if (!listening)
                {
                    return;
                }
                BIO* bio = BIO_new_dgram(listenFd, BIO_NOCLOSE);
                SSL_set_bio(listening.get(), bio, bio);
            }
            BIO_ADDR* peer = BIO_ADDR_new();
            ERR_clear_error();
            int r = DTLSv1_listen(listening.get(), peer);
            if (r <= 0)
            {
                BIO_ADDR_free(peer);
                if (r < 0)
                {
                    listening.reset();
                }
                return;
            }
            admit(SslPtr(listening.release()), peer);
            BIO_ADDR_free(peer);
        }
    }

    // A peer that returned our cookie: give it a connected socket of its own and go on with the
    // handshake there.
    void admit(SslPtr ssl, const BIO_ADDR* peer)
    {
        std::string key = addressKey(peer);
        if (auto known = byPeer.find(key); known != byPeer.end())
        {
            // A late copy of the hello while its handshake runs: that handshake goes on.
            if (!sessions.at(known->second)->open)
            {
                return;
            }
            // The same address starting over: the old session is gone on the peer's side.
            close(known->second, false);
        }
        const std::string host = hostKey(peer);
        if (handshaking >= options.maxHandshakes || pendingOf(host) >= options.pendingPerAddress ||
            (sessions.size() >= options.maxSessions && !evictIdlest()))
        {
            count([](MatchCounters& c) { ++c.sessionsRefused; });
            return;
        }
        int fd = peerSocket();
        sockaddr_storage to{};
        socklen_t toLength = 0;
        if (BIO_ADDR_family(peer) == AF_INET)
        {
            auto* a = reinterpret_cast<sockaddr_in*>(&to);
            a->sin_family = AF_INET;
            size_t l = sizeof a->sin_addr;
            BIO_ADDR_rawaddress(peer, &a->sin_addr, &l);
            a->sin_port = BIO_ADDR_rawport(peer);
            toLength = sizeof *a;
        }
        else
        {
            auto* a = reinterpret_cast<sockaddr_in6*>(&to);
            a->sin6_family = AF_INET6;
            size_t l = sizeof a->sin6_addr;
            BIO_ADDR_rawaddress(peer, &a->sin6_addr, &l);
            a->sin6_port = BIO_ADDR_rawport(peer);
            toLength = sizeof *a;
        }
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&bound), boundLength) != 0 ||
            ::connect(fd, reinterpret_cast<sockaddr*>(&to), toLength) != 0)
        {
            if (fd >= 0)
            {
                ::close(fd);
            }
            count([](MatchCounters& c) { ++c.sessionsRefused; });
            log(std::string("skyloftball-server: cannot open a session socket: ") + std::strerror(errno));
            return;
        }
        BIO* bio = SSL_get_rbio(ssl.get());
        BIO_set_fd(bio, fd, BIO_NOCLOSE);
        BIO_ctrl_set_connected(bio, peer);
        DTLS_set_link_mtu(ssl.get(), LINK_MTU);

        auto session = std::make_unique<Session>();
        session->tag = nextTag++;
        session->fd = fd;
        session->ssl = std::move(ssl);
        session->deadline = Clock::now() + options.handshakeDeadline;
        session->lastActivity = Clock::now();
        session->peerKey = key;
        session->host = host;
        ++pendingAt[host];
        const uint64_t tag = session->tag;
        watch(fd, tag);
        byPeer[key] = tag;
        sessions.emplace(tag, std::move(session));
        ++handshaking;
        handshake(*sessions.at(tag));
    }

    // Goes on with a handshake; false when the session was closed.
    bool handshake(Session& s)
    {
        ERR_clear_error();
        int r = SSL_accept(s.ssl.get());
        if (r == 1)
        {
            s.open = true;
            s.lastActivity = Clock::now();
            s.deadline = s.lastActivity + options.accountDeadline;
            --handshaking;
            ++openCount;
            count([](MatchCounters& c) { ++c.sessionsOpened; });
            return true;
        }
        int e = SSL_get_error(s.ssl.get(), r);
        if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE)
        {
            return true;
        }
        count([](MatchCounters& c) { ++c.handshakesFailed; });
        close(s.tag, false);
        return false;
    }

    void close(uint64_t tag, bool notify)
    {
        auto it = sessions.find(tag);
        if (it == sessions.end())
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
            --openCount;
        }
        else
        {
            --handshaking;
        }
        if (s.shown == 0)
        {
            releasePending(s.host);
        }
        if (s.account != 0)
        {
            auto r = recipients.find(s.account);
            if (r != recipients.end() && r->second.session == tag)
            {
                recipients.erase(r);
            }
        }
        std::erase_if(playSession, [&](const auto& entry) { return entry.second == tag; });
        ::epoll_ctl(epollFd, EPOLL_CTL_DEL, s.fd, nullptr);
        ::close(s.fd);
        byPeer.erase(s.peerKey);
        sessions.erase(it);
    }

    size_t pendingOf(const std::string& host) const
    {
        auto it = pendingAt.find(host);
        return it == pendingAt.end() ? 0 : it->second;
    }

    void releasePending(const std::string& host)
    {
        auto it = pendingAt.find(host);
        if (it != pendingAt.end() && --it->second == 0)
        {
            pendingAt.erase(it);
        }
    }

    // A full table: the signed-in session idle longest is closed (its game sees the alert and
    // may come back). False when no session is signed in.
    bool evictIdlest()
    {
        const Session* idlest = nullptr;
        for (const auto& [tag, session] : sessions)
        {
            if (session->shown != 0 && (idlest == nullptr || session->lastActivity < idlest->lastActivity))
            {
                idlest = session.get();
            }
        }
        if (idlest == nullptr)
        {
            return false;
        }
        close(idlest->tag, true);
        count([](MatchCounters& c) { ++c.sessionsEvicted; });
        return true;
    }

    // A datagram of `account` checked out over `s`: the session is signed in, and the account's
    // least recently active session beyond its limit is closed.
    void shown(Session& s, AccountId account)
    {
        if (s.shown == account)
        {
            return;
        }
        if (s.shown == 0)
        {
            releasePending(s.host);
        }
        s.shown = account;
        for (;;)
        {
            size_t held = 0;
            const Session* oldest = nullptr;
            for (const auto& [tag, session] : sessions)
            {
                if (session->shown != account)
                {
                    continue;
                }
                ++held;
                if (session.get() != &s &&
                    (oldest == nullptr || session->lastActivity < oldest->lastActivity))
                {
                    oldest = session.get();
                }
            }
            if (held <= std::max<size_t>(1, options.sessionsPerAccount) || oldest == nullptr)
            {
                return;
            }
            close(oldest->tag, true);
            count([](MatchCounters& c) { ++c.sessionsReplaced; });
        }
    }

    void readable(uint64_t tag)
    {
        auto it = sessions.find(tag);
        if (it == sessions.end())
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
            int n = SSL_read(s.ssl.get(), buffer.data(), static_cast<int>(buffer.size()));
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
            if (static_cast<size_t>(n) > MAX_TEXT)
            {
                count([](MatchCounters& c) { ++c.oversized; });
                continue;
            }
            if (now - s.windowStart >= std::chrono::seconds(1))
            {
                s.windowStart = now;
                s.inWindow = 0;
            }
            if (++s.inWindow > options.datagramsPerSecond)
            {
                count([](MatchCounters& c) { ++c.flooded; });
                continue;
            }
            Job job;
            job.tag = tag;
            job.text.assign(buffer.data(), static_cast<size_t>(n));
            job.received = now;
            if (!submit(std::move(job)))
            {
                count([](MatchCounters& c) { ++c.queueFull; });
            }
        }
    }

    void drainResults()
    {
        uint64_t value = 0;
        [[maybe_unused]] ssize_t n = ::read(wakeFd, &value, sizeof value);
        runTasks();
        std::vector<Done> ready;
        std::vector<std::pair<uint64_t, std::string>> lobbyTexts;
        {
            std::lock_guard<std::mutex> held(doneLock);
            ready.swap(done);
            lobbyTexts.swap(outbox);
        }
        for (const auto& [tag, text] : lobbyTexts)
        {
            auto it = sessions.find(tag);
            if (it == sessions.end() || !it->second->open || text.size() > MAX_TEXT)
            {
                continue;
            }
            ERR_clear_error();
            SSL_write(it->second->ssl.get(), text.data(), static_cast<int>(text.size()));
        }
        for (Done& d : ready)
        {
            if (d.datagram)
            {
                count([&](MatchCounters& c) { ++c.dropped[static_cast<size_t>(d.result.dropped)]; });
            }
            if (d.result.dropped == DropReason::StoreFailed)
            {
                const auto now = Clock::now();
                if (!storeLogged || now - lastStoreLog >= std::chrono::minutes(1))
                {
                    storeLogged = true;
                    lastStoreLog = now;
                    log("skyloftball-server: the store failed; match datagrams go unanswered until it works");
                }
            }
            if (!d.marked.empty())
            {
                marked(d.marked);
            }
            if (!d.datagram || d.result.dropped != DropReason::None)
            {
                continue;
            }
            if (options.accepted)
            {
                options.accepted(d.result);
            }
            if (auto s = sessions.find(d.tag); s != sessions.end() && s->second->open && d.result.sender != 0)
            {
                shown(*s->second, d.result.sender);
            }
            auto it = sessions.find(d.tag);
            if (it != sessions.end() && it->second->open)
            {
                noticesOf(*it->second, d.result, d.received);
            }
            if (d.result.kind == DatagramKind::MatchPlay)
            {
                if (it != sessions.end() && it->second->open)
                {
                    playSession[d.result.sender] = d.tag;
                }
                live.play(d.result.sender, d.result);
                if (d.result.input || d.result.forfeit)
                {
                    count([](MatchCounters& c) { ++c.playRouted; });
                }
            }
            // The answers sent to others ride on the pushes; what is queued reaches those online.
            for (QueuedNotice& q : d.result.queued)
            {
                offer(q.recipient, std::move(q.notice), Clock::now());
            }
            for (const auto& [account, id] : d.result.withdrawn)
            {
                if (auto r = recipients.find(account); r != recipients.end())
                {
                    std::erase_if(r->second.pushes, [id = id](const Push& p) { return p.notice.id == id; });
                }
            }
            if (d.result.answer.empty() || d.result.answer.size() > MAX_TEXT)
            {
                continue;
            }
            if (it == sessions.end() || !it->second->open)
            {
                continue;
            }
            ERR_clear_error();
            if (SSL_write(it->second->ssl.get(), d.result.answer.data(),
                          static_cast<int>(d.result.answer.size())) > 0)
            {
                count([](MatchCounters& c) { ++c.answered; });
            }
        }
        // New notices go out at once, after the answers; their repeats follow the timer.
        const auto now = Clock::now();
        uint64_t sent = 0;
        for (AccountId account : fresh)
        {
            if (auto r = recipients.find(account); r != recipients.end())
            {
                sent += pushTo(account, r->second, now);
            }
        }
        fresh.clear();
        submitMarks();
        if (sent != 0)
        {
            count([&](MatchCounters& c) { c.noticesPushed += sent; });
        }
    }

    // --- live matches -----------------------------------------------------------------------------

    void post(std::function<void()> task)
    {
        {
            std::lock_guard<std::mutex> held(tasksLock);
            tasks.push_back(std::move(task));
        }
        wake();
    }

    void runTasks()
    {
        std::vector<std::function<void()>> ready;
        {
            std::lock_guard<std::mutex> held(tasksLock);
            ready.swap(tasks);
        }
        for (auto& task : ready)
        {
            task();
        }
    }

    // On the loop: the live match starts and its lobby, if any, closes.
    // A match that cannot start (deleted or ended meanwhile, gone, a bad size, the store failing)
    // is logged once; one that is live already is not news.
    bool startLive(const LiveMatchStart& start)
    {
        const bool already = live.find(start.match) != nullptr;
        const bool ok = live.start(start.match, start.host, start.guest, start.teamSize, start.scoreLimit,
                                   start.startingPlayer);
        if (ok && lobbies)
        {
            lobbies->closeStarted(start.match);
        }
        if (!ok && !already)
        {
            log("skyloftball-server: match " + std::to_string(start.match) +
                " did not start: it is deleted, ended or unknown, its team size is not 2 to 7, or the store "
                "failed");
        }
        return ok;
    }

    void sendTo(AccountId account, std::string_view text)
    {
        uint64_t tag = 0;
        if (auto p = playSession.find(account); p != playSession.end())
        {
            tag = p->second;
        }
        else if (auto r = recipients.find(account); r != recipients.end())
        {
            tag = r->second.session;
        }
        auto it = sessions.find(tag);
        if (it == sessions.end() || !it->second->open || text.size() > MAX_TEXT)
        {
            return;
        }
        ERR_clear_error();
        SSL_write(it->second->ssl.get(), text.data(), static_cast<int>(text.size()));
    }

    void stepTimer()
    {
        uint64_t expirations = 0;
        if (::read(stepFd, &expirations, sizeof expirations) != static_cast<ssize_t>(sizeof expirations))
        {
            return;
        }
        // A loop that fell behind catches up: every expiration is a step.
        for (uint64_t i = 0; i < expirations; ++i)
        {
            const auto due =
                firstStep + std::chrono::nanoseconds(static_cast<int64_t>(stepsRun) * STEP_NANOS);
            const int64_t late = std::max<int64_t>(
                0, std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - due).count());
            ++stepsRun;
            timespec before{};
            timespec after{};
            ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &before);
            live.step();
            ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &after);
            std::lock_guard<std::mutex> held(countersLock);
            lateness[latenessCount++ % LATENESS_RING] = late;
            stepCpu += (after.tv_sec - before.tv_sec) * 1'000'000'000 + (after.tv_nsec - before.tv_nsec);
        }
    }

    // --- the notice push -------------------------------------------------------------------------

    // What a sender's own datagram means for the pushes: its presence brings its held notices,
    // its play holds back those without "match_id", its answer ends the pushes it answers.
    void noticesOf(Session& s, DatagramResult& result, Clock::time_point received)
    {
        const auto now = Clock::now();
        switch (result.kind)
        {
        case DatagramKind::Presence:
        {
            if (s.account != 0 && s.account != result.sender)
            {
                // Signed in as another player over the same link.
                auto old = recipients.find(s.account);
                if (old != recipients.end() && old->second.session == s.tag)
                {
                    recipients.erase(old);
                }
            }
            Recipient& r = recipients[result.sender];
            if (r.session != s.tag || now - r.lastPresence >= NEXT_PRESENCE)
            {
                r.pushes.clear();
                r.spent.clear();
                r.ended.clear();
            }
            r.session = s.tag;
            r.lastPresence = now;
            s.account = result.sender;
            for (HeldNotice& n : result.held)
            {
                offer(r, std::move(n), now);
            }
            if (!r.pushes.empty())
            {
                fresh.push_back(result.sender);
            }
            break;
        }
        case DatagramKind::MatchPlay:
            lastPlay[result.sender] = now;
            break;
        case DatagramKind::Answer:
            if (!result.endedKey.empty())
            {
                auto r = recipients.find(result.sender);
                if (r != recipients.end())
                {
                    int64_t newest = 0;
                    std::erase_if(r->second.pushes,
                                  [&](const Push& p)
                                  {
                                      // An answer names the announcer and the level only; a newer
                                      // notice of the two that had not gone out when the answer
                                      // came (held back while the recipient plays) is not what it
                                      // answers.
                                      if (p.notice.answerKey != result.endedKey || p.copies == 0 ||
                                          p.firstSent > received)
                                      {
                                          return false;
                                      }
                                      newest = std::max(newest, p.notice.id);
                                      return true;
                                  });
                    if (newest != 0)
                    {
                        int64_t& known = r->second.ended[result.endedKey];
                        known = std::max(known, newest);
                    }
                }
            }
            break;
        default:
            break;
        }
    }

    // The store has these notices marked sent (or failed to: then they go all the same, and an
    // answer leaves them held, to come again at a later presence).
    void marked(const std::vector<std::pair<AccountId, int64_t>>& marks)
    {
        for (const auto& [account, id] : marks)
        {
            auto r = recipients.find(account);
            if (r == recipients.end())
            {
                continue;
            }
            for (Push& p : r->second.pushes)
            {
                if (p.marking && p.notice.id == id)
                {
                    p.marking = false;
                    p.marked = true;
                    fresh.push_back(account);
                }
            }
        }
    }

    // One job marks what every recipient's pushes of this pass are about to send.
    void submitMarks()
    {
        if (marking.empty())
        {
            return;
        }
        Job job;
        job.marks = marking;
        if (!submit(std::move(job)))
        {
            // Asked again on the next tick.
            count([](MatchCounters& c) { ++c.queueFull; });
            for (const auto& [account, id] : marking)
            {
                if (auto r = recipients.find(account); r != recipients.end())
                {
                    for (Push& p : r->second.pushes)
                    {
                        if (p.notice.id == id)
                        {
                            p.marking = false;
                        }
                    }
                }
            }
        }
        marking.clear();
    }

    void offer(AccountId recipient, HeldNotice notice, Clock::time_point now)
    {
        auto r = recipients.find(recipient);
        if (r != recipients.end() && r->second.session != 0)
        {
            offer(r->second, std::move(notice), now);
            fresh.push_back(recipient);
        }
    }

    void offer(Recipient& r, HeldNotice notice, Clock::time_point now)
    {
        if (notice.text.size() > MAX_TEXT || r.spent.contains(notice.id))
        {
            return;
        }
        if (auto e = r.ended.find(notice.answerKey); e != r.ended.end() && notice.id <= e->second)
        {
            return;
        }
        for (const Push& p : r.pushes)
        {
            if (p.notice.id == notice.id)
            {
                return;
            }
        }
        const bool marked = notice.sent || notice.answerKey.empty();
        r.pushes.push_back(Push{std::move(notice), 0, now, marked, false});
    }

    // Every recipient's copies that are due, on the timer.
    void push(Clock::time_point now)
    {
        uint64_t sent = 0;
        for (auto& [account, r] : recipients)
        {
            sent += pushTo(account, r, now);
        }
        submitMarks();
        std::erase_if(lastPlay, [&](const auto& entry) { return now - entry.second >= options.playWindow; });
        if (sent != 0)
        {
            count([&](MatchCounters& c) { c.noticesPushed += sent; });
        }
    }

    // The copies due to one recipient; gives how many went.
    uint64_t pushTo(AccountId account, Recipient& r, Clock::time_point now)
    {
        uint64_t sent = 0;
        {
            if (r.pushes.empty())
            {
                return 0;
            }
            auto it = sessions.find(r.session);
            if (it == sessions.end() || !it->second->open)
            {
                return 0;
            }
            SSL* ssl = it->second->ssl.get();
            auto played = lastPlay.find(account);
            const bool playing = played != lastPlay.end() && now - played->second < options.playWindow;
            for (size_t i = 0; i < r.pushes.size();)
            {
                Push& p = r.pushes[i];
                const bool due = !(playing && !p.notice.forMatch) && now >= p.next;
                if (!due || !p.marked)
                {
                    // Only a notice about to go is marked: one held back stays unseen.
                    if (due && !p.marking)
                    {
                        p.marking = true;
                        marking.emplace_back(account, p.notice.id);
                    }
                    ++i;
                    continue;
                }
                ERR_clear_error();
                if (SSL_write(ssl, p.notice.text.data(), static_cast<int>(p.notice.text.size())) <= 0)
                {
                    break; // the session is failing; its reader closes it
                }
                ++sent;
                if (p.copies++ == 0)
                {
                    p.firstSent = now;
                }
                const bool answerable = !p.notice.answerKey.empty();
                p.next = now + (answerable ? options.answerableRepeat : options.plainGap);
                if (answerable && p.copies >= options.answerableCopies)
                {
                    r.spent.insert(p.notice.id);
                    r.pushes.erase(r.pushes.begin() + static_cast<ptrdiff_t>(i));
                }
                else if (!answerable && p.copies >= options.plainCopies)
                {
                    Job job;
                    job.finishFor = account;
                    job.finishId = p.notice.id;
                    if (!submit(std::move(job)))
                    {
                        count([](MatchCounters& c) { ++c.queueFull; });
                    }
                    r.pushes.erase(r.pushes.begin() + static_cast<ptrdiff_t>(i));
                }
                else
                {
                    ++i;
                }
            }
        }
        return sent;
    }

    void tick()
    {
        uint64_t expirations = 0;
        [[maybe_unused]] ssize_t n = ::read(timerFd, &expirations, sizeof expirations);
        const auto now = Clock::now();
        push(now);
        std::vector<uint64_t> late;
        std::vector<uint64_t> unproven;
        std::vector<uint64_t> idle;
        for (auto& [tag, session] : sessions)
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
            else if (now - session->lastActivity >= options.idleLimit)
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
            count(
                [&](MatchCounters& c)
                {
                    c.handshakesTimedOut += late.size();
                    c.sessionsUnproven += unproven.size();
                    c.sessionsIdled += idle.size();
                });
        }
    }
};

MatchServer::MatchServer(Store& store, const SecretKey& key, MatchServerOptions options)
    : impl_(std::make_unique<Impl>(store, key, std::move(options)))
{
}

MatchServer::~MatchServer()
{
    stop();
}

void MatchServer::start()
{
    try
    {
        impl_->start();
    }
    catch (...)
    {
        impl_->release();
        throw;
    }
}

int MatchServer::port() const
{
    return impl_->boundPort;
}

void MatchServer::startLiveMatch(const LiveMatchStart& start, std::function<void(bool)> started)
{
    impl_->post(
        [this, start, started = std::move(started)]
        {
            const bool ok = impl_->startLive(start);
            if (started)
            {
                started(ok);
            }
        });
}

void MatchServer::offerNotices(std::vector<QueuedNotice> notices)
{
    impl_->post(
        [this, notices = std::move(notices)]() mutable
        {
            for (QueuedNotice& q : notices)
            {
                impl_->offer(q.recipient, std::move(q.notice), Clock::now());
            }
        });
}

void MatchServer::setResultHook(LiveMatches::ResultHook hook)
{
    impl_->live.setResultHook(std::move(hook));
}

void MatchServer::advanceSteps(int n)
{
    std::promise<void> done;
    std::future<void> ran = done.get_future();
    impl_->post(
        [this, n, &done]
        {
            for (int i = 0; i < n; ++i)
            {
                impl_->live.step();
            }
            done.set_value();
        });
    ran.wait();
}

std::optional<MatchDecision> MatchServer::decisionOf(MatchId match)
{
    std::promise<std::optional<MatchDecision>> done;
    std::future<std::optional<MatchDecision>> answer = done.get_future();
    impl_->post(
        [this, match, &done]
        {
            const LiveMatch* m = impl_->live.find(match);
            done.set_value(m != nullptr ? m->decision() : std::nullopt);
        });
    return answer.get();
}

int64_t MatchServer::cpuNanos() const
{
    int64_t total = 0;
    auto add = [&](std::thread& t)
    {
        clockid_t clock{};
        timespec used{};
        if (t.joinable() && ::pthread_getcpuclockid(t.native_handle(), &clock) == 0 &&
            ::clock_gettime(clock, &used) == 0)
        {
            total += static_cast<int64_t>(used.tv_sec) * 1'000'000'000 + used.tv_nsec;
        }
    };
    add(impl_->loop);
    for (std::thread& w : impl_->workers)
    {
        add(w);
    }
    return total;
}

StepTiming MatchServer::stepTiming() const
{
    std::vector<int64_t> recent;
    StepTiming timing;
    {
        std::lock_guard<std::mutex> held(impl_->countersLock);
        timing.steps = impl_->latenessCount;
        timing.stepCpu = impl_->stepCpu;
        const size_t n = std::min<uint64_t>(impl_->latenessCount, LATENESS_RING);
        recent.assign(impl_->lateness.begin(), impl_->lateness.begin() + static_cast<ptrdiff_t>(n));
    }
    if (recent.empty())
    {
        return timing;
    }
    std::sort(recent.begin(), recent.end());
    timing.p99 = recent[(recent.size() - 1) * 99 / 100];
    timing.max = recent.back();
    return timing;
}

void MatchServer::stop()
{
    impl_->stop();
}

MatchCounters MatchServer::counters() const
{
    std::lock_guard<std::mutex> held(impl_->countersLock);
    return impl_->counts;
}

size_t MatchServer::openSessions() const
{
    return impl_->openCount;
}

} // namespace skyloftball::server
