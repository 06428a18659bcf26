// The listener under faults, on loopback and bounded in time: silent connections that hold every
// worker, a client that leaves in the middle of the handshake, bodies too large or too slow, the
// keep-alive limit and the idle time-out after a reply, a stop while connections are open, and
// the TLS suites offered.

#include "WebServiceFixture.hpp"
#include "server/support/PageCache.hpp"
#include "utils/Errors.hpp"
#include "web/WebServer.hpp"

#include <arpa/inet.h>
#include <charconv>
#include <chrono>
#include <filesystem>
#include <memory>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <ostream>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace skyloftball::server::test
{
namespace
{

using Clock = std::chrono::steady_clock;

double millisSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A plain TCP connection to the listener, from `source` when given (a 127.0.0.x address);
// closed on destruction.
class Tcp
{
public:
    explicit Tcp(int port, const char* source = nullptr)
    {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (source != nullptr)
        {
            sockaddr_in local{};
            local.sin_family = AF_INET;
            ::inet_pton(AF_INET, source, &local.sin_addr);
            if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0)
            {
                return;
            }
        }
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(port));
        connected = fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~Tcp()
    {
        if (fd >= 0)
        {
            ::close(fd);
        }
    }
    Tcp(const Tcp&) = delete;
    Tcp& operator=(const Tcp&) = delete;
    Tcp(Tcp&& other) noexcept : fd(other.fd), connected(other.connected) { other.fd = -1; }

    int fd = -1;
    bool connected = false;
};

// A TLS client over one connection that does not check the certificate: these tests look at the
// listener's behaviour, not at trust.
class RawTls
{
public:
    explicit RawTls(int port, const char* source = nullptr) : tcp(port, source)
    {
        context = SSL_CTX_new(TLS_client_method());
        ssl = SSL_new(context);
        SSL_set_fd(ssl, tcp.fd);
        ok = tcp.connected && SSL_connect(ssl) == 1;
    }
    ~RawTls()
    {
        SSL_free(ssl);
        SSL_CTX_free(context);
    }

    bool send(const std::string& bytes)
    {
        return SSL_write(ssl, bytes.data(), static_cast<int>(bytes.size())) == static_cast<int>(bytes.size());
    }

    // Reads until `until` appears, the peer closes or `millis` pass; returns what came.
    std::string receive(const std::string& until, int millis)
    {
        std::string got;
        const auto start = Clock::now();
        while (millisSince(start) < millis && got.find(until) == std::string::npos)
        {
            if (SSL_pending(ssl) == 0)
            {
                pollfd p{tcp.fd, POLLIN, 0};
                if (::poll(&p, 1, 100) <= 0)
                {
                    continue;
                }
            }
            char buffer[4096];
            const int n = SSL_read(ssl, buffer, sizeof buffer);
            if (n <= 0)
            {
                closedByPeer = true;
                break;
            }
            got.append(buffer, static_cast<size_t>(n));
        }
        return got;
    }

    Tcp tcp;
    SSL_CTX* context = nullptr;
    SSL* ssl = nullptr;
    bool ok = false;
    bool closedByPeer = false;
};

std::string request(const std::string& body, bool close = false)
{
    return "POST /getinfo HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: " +
           std::to_string(body.size()) + (close ? "\r\nConnection: close" : "") + "\r\n\r\n" + body;
}

class WebServerFaultTest : public testing::Test
{
protected:
    void SetUp() override
    {
        service = std::make_unique<WebService>(StoreKind::Memory);
        ann = service->addPlayer("ann");
    }

    std::string usernameBody() const
    {
        return gameBody({{"lumcode", jsonText(ann.digest)},
                         {"game", jsonText("skyloftball")},
                         {"column", jsonText("username")}});
    }

    std::unique_ptr<WebService> service;
    Player ann;
};

TEST_F(WebServerFaultTest, silentConnectionsOnEveryWorkerStillLeaveAClientAnsweredWithinSevenSeconds)
{
    std::vector<Tcp> silent;
    for (int i = 0; i < 64; ++i)
    {
        silent.emplace_back(service->port());
        ASSERT_TRUE(silent.back().connected);
    }
    // Let the accept loop hand all of them to the workers first.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto start = Clock::now();
    const Reply r = service->send("POST", "/getinfo", usernameBody(), 10000);
    const double took = millisSince(start);
    EXPECT_EQ(r.status, 200) << r.failure;
    EXPECT_EQ(r.body, "ann");
    EXPECT_LT(took, 7000.0);
}

TEST_F(WebServerFaultTest, aClientGoneInTheMiddleOfTheHandshakeDoesNotDisturbOthers)
{
    {
        Tcp half(service->port());
        ASSERT_TRUE(half.connected);
        // The first bytes of a TLS ClientHello, then the client vanishes.
        const char hello[] = {0x16, 0x03, 0x01, 0x02, 0x00, 0x01, 0x00, 0x01, static_cast<char>(0xfc), 0x03};
        ASSERT_EQ(::send(half.fd, hello, sizeof hello, MSG_NOSIGNAL), static_cast<ssize_t>(sizeof hello));
    }
    {
        Tcp reset(service->port());
        linger hard{1, 0};
        ::setsockopt(reset.fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    }
    const auto start = Clock::now();
    const Reply r = service->send("POST", "/getinfo", usernameBody(), 10000);
    EXPECT_EQ(r.status, 200) << r.failure;
    EXPECT_LT(millisSince(start), 2000.0);
}

TEST_F(WebServerFaultTest, bodiesAboveSixteenKibibytesAre413)
{
    const Reply over =
        service->send("POST", "/getinfo", std::string(WebServer::MAX_BODY_BYTES + 1, ' '), 10000);
    EXPECT_EQ(over.status, 413) << over.failure;
    const std::vector<std::string> lines = service->logLines(1);
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines[0].find("POST /getinfo column=- status=413"), std::string::npos) << lines[0];
    // A body of exactly the limit is read and judged by the router.
    std::string body = usernameBody();
    body.insert(0, WebServer::MAX_BODY_BYTES - body.size(), ' ');
    const Reply at = service->send("POST", "/getinfo", body, 10000);
    EXPECT_EQ(at.status, 200) << at.failure;
    EXPECT_EQ(at.body, "ann");
}

TEST_F(WebServerFaultTest, aBodyTrickledAByteASecondIsCutAtTheTimeOut)
{
    RawTls client(service->port());
    ASSERT_TRUE(client.ok);
    const std::string body = usernameBody();
    const std::string whole = request(body);
    const std::string head = whole.substr(0, whole.size() - body.size());
    ASSERT_TRUE(client.send(head));
    const auto start = Clock::now();
    std::string answer;
    for (size_t i = 0; i < body.size() && millisSince(start) < 9000; ++i)
    {
        if (!client.send(body.substr(i, 1)))
        {
            break;
        }
        answer += client.receive("\r\n\r\n", 1000);
        if (client.closedByPeer || !answer.empty())
        {
            break;
        }
    }
    answer += client.receive("\r\n\r\n", 1000);
    const double took = millisSince(start);
    // The listener gives up on the body and closes: never an answer built from part of it.
    EXPECT_EQ(answer.find("200 OK"), std::string::npos) << answer;
    EXPECT_NE(answer.find("HTTP/1.1 408"), std::string::npos) << answer;
    EXPECT_GT(took, 4000.0);
    EXPECT_LT(took, 8000.0);
}

TEST_F(WebServerFaultTest, aConnectionServesAtMostOneHundredRequests)
{
    RawTls client(service->port());
    ASSERT_TRUE(client.ok);
    int answered = 0;
    bool closedAfterLast = false;
    for (int i = 0; i < 101; ++i)
    {
        if (!client.send(request(usernameBody())))
        {
            break;
        }
        const std::string reply = client.receive("ann", 3000);
        if (reply.find("200 OK") == std::string::npos)
        {
            break;
        }
        ++answered;
        closedAfterLast = reply.find("Connection: close") != std::string::npos;
    }
    EXPECT_EQ(answered, 100);
    EXPECT_TRUE(closedAfterLast);
}

TEST_F(WebServerFaultTest, aKeepAliveConnectionIsClosedFiveSecondsAfterItsLastReply)
{
    RawTls client(service->port());
    ASSERT_TRUE(client.ok);
    ASSERT_TRUE(client.send(request(usernameBody())));
    ASSERT_NE(client.receive("ann", 3000).find("200 OK"), std::string::npos);
    // Past half of the first reply's time-out, the connection is still open and answers.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    ASSERT_TRUE(client.send(request(usernameBody())));
    ASSERT_NE(client.receive("ann", 3000).find("200 OK"), std::string::npos);
    const auto lastReply = Clock::now();
    client.receive("never sent", 9000);
    const double took = millisSince(lastReply);
    EXPECT_TRUE(client.closedByPeer);
    EXPECT_GT(took, 4500.0) << "closed on the deadline of the first reply";
    EXPECT_LT(took, 7000.0);
}

TEST_F(WebServerFaultTest, stopEndsWithinFiveSecondsWithConnectionsOpen)
{
    Tcp silent(service->port());
    RawTls idle(service->port());
    ASSERT_TRUE(idle.ok);
    ASSERT_TRUE(idle.send(request(usernameBody())));
    ASSERT_NE(idle.receive("ann", 3000).find("200 OK"), std::string::npos);
    EXPECT_LT(service->stop(), 5500.0);
}

TEST_F(WebServerFaultTest, stopClosesIdleAndSilentConnectionsAtOnce)
{
    std::vector<Tcp> silent;
    for (int i = 0; i < 8; ++i)
    {
        silent.emplace_back(service->port());
        ASSERT_TRUE(silent.back().connected);
    }
    RawTls idle(service->port());
    ASSERT_TRUE(idle.ok);
    ASSERT_TRUE(idle.send(request(usernameBody())));
    ASSERT_NE(idle.receive("ann", 3000).find("200 OK"), std::string::npos);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_LT(service->stop(), 1000.0);
}

// A request still sending its body when the service stops is cut off at once, rather than
// holding the stop for its body deadline; nothing of a write cut so is kept. On either store, for
// the write goes to the store's writer only once its body has come.
TEST(WebServerStop, aRequestStillSendingItsBodyIsCutOffAtOnce)
{
    for (const StoreKind kind : {StoreKind::Memory, StoreKind::Sqlite})
    {
        SCOPED_TRACE(kind == StoreKind::Memory ? "memory" : "sqlite");
        WebService service(kind);
        const Player ann = service.addPlayer("ann");
        RawTls client(service.port());
        ASSERT_TRUE(client.ok);
        const std::string body = gameBody({{"lumcode", jsonText(ann.digest)},
                                           {"game", jsonText("skyloftball")},
                                           {"column", jsonText("teamsize")},
                                           {"value", "4"}});
        const std::string whole = "POST /updateinfo HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: "
                                  "application/json\r\nContent-Length: " +
                                  std::to_string(body.size()) + "\r\n\r\n" + body;
        ASSERT_TRUE(client.send(whole.substr(0, whole.size() - body.size() / 2)));
        // Time for the server to read the head: the request is then waiting for its body.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const double took = service.stop();
        const std::string reply = client.receive("\r\n\r\n", 3000);
        EXPECT_LT(took, 1000.0);
        EXPECT_TRUE(client.closedByPeer);
        EXPECT_EQ(reply.find("HTTP/1.1"), std::string::npos) << reply;
        EXPECT_NE(service.store().read([&](Transaction& t) { return t.value(ann.id, "teamsize"); }), "4")
            << "a write cut off at the stop is not kept";
    }
}

TEST_F(WebServerFaultTest, aHeadTrickledAByteAtATimeIsCutAtItsDeadline)
{
    RawTls client(service->port());
    ASSERT_TRUE(client.ok);
    const std::string whole = request(usernameBody());
    const auto start = Clock::now();
    // A byte every 300 ms never leaves the connection quiet, but the head as a whole is late.
    for (size_t i = 0; i < whole.size() && millisSince(start) < 9000 && !client.closedByPeer; ++i)
    {
        if (!client.send(whole.substr(i, 1)))
        {
            break;
        }
        client.receive("\r\n", 300);
    }
    const double took = millisSince(start);
    EXPECT_TRUE(client.closedByPeer);
    EXPECT_GT(took, 4500.0);
    EXPECT_LT(took, 7000.0);
}

// True when the server closes the connection within `millis`; nothing is ever sent on it.
bool closedWithin(const Tcp& tcp, int millis)
{
    pollfd p{tcp.fd, POLLIN, 0};
    if (::poll(&p, 1, millis) <= 0)
    {
        return false;
    }
    char byte = 0;
    return ::recv(tcp.fd, &byte, 1, MSG_DONTWAIT) <= 0;
}

TEST(WebServerIdleCap, idleConnectionsPerAddressAreCappedAndBusyOnesDoNotCount)
{
    WebService service(StoreKind::Memory, {}, [](WebServerOptions& o) { o.idlePerAddress = 3; });
    const Player ann = service.addPlayer("ann");
    const std::string body = gameBody({{"lumcode", jsonText(ann.digest)},
                                       {"game", jsonText("skyloftball")},
                                       {"column", jsonText("username")}});

    // A request whose head has come is busy: it leaves the address its three idle places.
    RawTls busy(service.port(), "127.0.0.2");
    ASSERT_TRUE(busy.ok);
    const std::string whole = request(body, true);
    ASSERT_TRUE(busy.send(whole.substr(0, whole.size() - 2)));
    // Time for the listener to read the head.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::vector<std::unique_ptr<Tcp>> idle;
    for (int i = 0; i < 3; ++i)
    {
        idle.push_back(std::make_unique<Tcp>(service.port(), "127.0.0.2"));
        ASSERT_TRUE(idle.back()->connected);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    for (const auto& t : idle)
    {
        EXPECT_FALSE(closedWithin(*t, 0));
    }
    // A fourth idle one from that address goes at once; other addresses are not touched.
    const Tcp over(service.port(), "127.0.0.2");
    EXPECT_TRUE(closedWithin(over, 1000));
    const Tcp elsewhere(service.port(), "127.0.0.3");
    EXPECT_FALSE(closedWithin(elsewhere, 300));
    const Reply player = service.send("POST", "/getinfo", body, 10000);
    EXPECT_EQ(player.status, 200) << player.failure;

    // The busy request is answered, and a place freed by a client that left is taken again.
    ASSERT_TRUE(busy.send(whole.substr(whole.size() - 2)));
    EXPECT_NE(busy.receive("ann", 3000).find("200 OK"), std::string::npos);
    idle.pop_back();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const Tcp again(service.port(), "127.0.0.2");
    EXPECT_FALSE(closedWithin(again, 300));
}

// Which requests go to a worker: only those that may wait for the store, that the store does not
// queue and, for a read, that did have to wait. The memory store's reads never wait, so they are
// answered on the I/O threads; SQLite's are tried there on connections that never wait, and go to
// a worker only when a page they need is not in memory (WebServerReadFallback below); the writes
// of both go to the store's writer, never a worker; the page and a refused method never touch the
// store.
struct HandOffCase
{
    const char* name;
    StoreKind kind;
    // Where the store cannot try its reads without waiting (Store::triesReads: SQLite on a file
    // system that cannot tell a page in memory); where it can, no read goes to a worker.
    size_t storeCallsOnWorkers;
};

class WebServerHandOffTest : public testing::TestWithParam<HandOffCase>
{
};

TEST_P(WebServerHandOffTest, onlyRequestsThatMayWaitForTheStoreGoToAWorker)
{
    WebService service(GetParam().kind);
    const Player ann = service.addPlayer("ann");
    const Reply name = service.read(ann, {{"column", jsonText("username")}});
    EXPECT_EQ(name.status, 200) << name.failure;
    EXPECT_EQ(name.body, "ann");
    const Reply written = service.write(ann, {{"column", jsonText("teamsize")}, {"value", "4"}});
    EXPECT_EQ(written.status, 200) << written.failure;
    EXPECT_EQ(service.read(ann, {{"column", jsonText("teamsize")}}).body, "4");
    const Reply page = service.send("GET", "/", "");
    EXPECT_EQ(page.status, 200) << page.failure;
    const Reply wrongMethod = service.send("GET", "/getinfo", "");
    EXPECT_EQ(wrongMethod.status, 405) << wrongMethod.failure;
    const size_t expected = service.store().triesReads() ? 0 : GetParam().storeCallsOnWorkers;
    EXPECT_EQ(service.server().workerRequests(), expected);
}

INSTANTIATE_TEST_SUITE_P(Stores, WebServerHandOffTest,
                         testing::Values(HandOffCase{"Memory", StoreKind::Memory, 0},
                                         HandOffCase{"Sqlite", StoreKind::Sqlite, 2}),
                         [](const testing::TestParamInfo<HandOffCase>& param) { return param.param.name; });

// Each route's hand-off, one request at a time: a request goes to a worker exactly when its route
// may call the store, that call may wait and it is not a write the store queues or a read that
// could be answered without waiting (every read here, where the store tries its reads: its pages
// are in memory; `onWorkerOverSqlite` holds where it does not). A picture path
// whose id is not one the service makes, or a route asked with the wrong method, never reaches the
// store, and so never a worker.
TEST(WebServerHandOff, eachRouteGoesToAWorkerOnlyWhenItsStoreCallMayWait)
{
    struct Case
    {
        const char* method;
        const char* path;
        int status;
        bool onWorkerOverSqlite;
        bool onWorkerOverMemory;
    };
    const std::string picture = "/pictures/0123456789abcdef.png";
    const Case cases[] = {
        {"POST", "/getinfo", 400, true, false},
        {"POST", "/updateinfo", 400, false, false},
        {"POST", "/denyskyloftballmatch", 400, false, false},
        {"GET", picture.c_str(), 404, true, false},
        {"GET", "/pictures/0123456789abcdef.gif", 404, false, false},
        {"GET", "/pictures/..%2Fsecret.key", 404, false, false},
        {"GET", "/pictures/", 404, false, false},
        {"POST", picture.c_str(), 405, false, false},
        {"PUT", "/updateinfo", 405, false, false},
        {"GET", "/skyloftball", 200, false, false},
        {"POST", "/skyloftball", 405, false, false},
        {"GET", "/getinfo/", 404, false, false},
        {"POST", "/nothing", 404, false, false},
    };
    for (const StoreKind kind : {StoreKind::Sqlite, StoreKind::Memory})
    {
        WebService service(kind);
        for (const Case& c : cases)
        {
            const size_t before = service.server().workerRequests();
            const Reply r = service.send(c.method, c.path, "");
            EXPECT_EQ(r.status, c.status) << c.method << " " << c.path << " " << r.failure;
            const bool onWorker = kind == StoreKind::Sqlite
                                      ? c.onWorkerOverSqlite && !service.store().triesReads()
                                      : c.onWorkerOverMemory;
            EXPECT_EQ(service.server().workerRequests() - before, onWorker ? 1u : 0u)
                << c.method << " " << c.path << (kind == StoreKind::Sqlite ? " over SQLite" : " over memory");
        }
    }
}

// A read of SQLite whose pages are not in memory is not answered on the I/O thread: it goes to a
// worker, which answers it as every read was answered before, and the next read, whose pages that
// one brought back, is answered without a worker again.
TEST(WebServerReadFallback, aReadThatWouldWaitGoesToAWorkerAndIsAnsweredTheSame)
{
    WebService service(StoreKind::Sqlite);
    if (!service.store().triesReads())
    {
        GTEST_SKIP()
            << "the file system of the data folder cannot tell a page in memory from one that is not";
    }
    if (!canDropCachedPages(service.folder().root()))
    {
        GTEST_SKIP() << "the file system of the data folder keeps every page in memory or cannot tell";
    }
    const Player ann = service.addPlayer("ann");
    const std::filesystem::path database = service.folder().root() / "store.sqlite3";
    // Each write changes the log, so that the next read reads its pages again. The system may keep
    // a page it was asked to drop: a few tries, each with a new write.
    bool handedOn = false;
    for (int attempt = 0; attempt < 5 && !handedOn; ++attempt)
    {
        const std::string value = std::to_string(4 + attempt % 2);
        const Reply written = service.write(ann, {{"column", jsonText("teamsize")}, {"value", value}});
        ASSERT_EQ(written.status, 200) << written.failure;
        dropCachedPages(database);
        dropCachedPages(database.string() + "-wal");

        const size_t before = service.server().workerRequests();
        const Reply first = service.read(ann, {{"column", jsonText("teamsize")}});
        EXPECT_EQ(first.status, 200) << first.failure;
        EXPECT_EQ(first.body, value);
        handedOn = service.server().workerRequests() - before == 1;
        if (!handedOn)
        {
            continue;
        }
        const Reply again = service.read(ann, {{"column", jsonText("teamsize")}});
        EXPECT_EQ(again.status, 200) << again.failure;
        EXPECT_EQ(again.body, value);
        EXPECT_EQ(service.server().workerRequests() - before, 1u);
    }
    EXPECT_TRUE(handedOn) << "no read went to a worker after its pages were dropped";
}

TEST(WebServerSetting, idlePerAddressTakesOnlyAWholeNumberInRange)
{
    struct Case
    {
        const char* text;
        size_t value;
    };
    for (const Case& c : {Case{"1", 1}, Case{"256", 256}, Case{"1000000", 1000000}})
    {
        EXPECT_EQ(idlePerAddressSetting(c.text), c.value) << c.text;
    }
    for (const char* bad : {"", "0", "-1", "1000001", "12x", " 5", "5 ", "99999999999999999999999"})
    {
        try
        {
            idlePerAddressSetting(bad);
            ADD_FAILURE() << "accepted \"" << bad << "\"";
        }
        catch (const zid::ArgumentError& e)
        {
            EXPECT_EQ(std::string(e.what()),
                      std::string("SKYLOFTBALL_WEB_IDLE_PER_ADDRESS must be a whole number "
                                  "from 1 to 1000000, not \"") +
                          bad + "\"");
        }
    }
}

// Raw requests on their own TLS connection, and what the listener must answer to each.
struct RawCase
{
    const char* name;
    // "BODY" stands for the game's body of a username read, "LENGTH" for its length (HEXLENGTH in
    // hexadecimal), "PAD" for 17 KiB of letters.
    const char* request;
    // Each must appear in the answer, in this order.
    std::vector<const char*> expected;
    // Must not appear in the answer.
    const char* absent;
    bool closes;
};

std::ostream& operator<<(std::ostream& out, const RawCase& c)
{
    return out << c.name;
}

std::string hexadecimal(size_t n)
{
    char digits[20];
    const auto made = std::to_chars(digits, digits + sizeof digits, n, 16);
    return std::string(digits, made.ptr);
}

class WebServerRawTest : public WebServerFaultTest, public testing::WithParamInterface<RawCase>
{
};

TEST_P(WebServerRawTest, answersEachRequestAsHttpAsks)
{
    const RawCase& c = GetParam();
    const std::string body = usernameBody();
    std::string bytes = c.request;
    for (const auto& [word, value] :
         {std::pair<std::string, std::string>{"HEXLENGTH", hexadecimal(body.size())},
          std::pair<std::string, std::string>{"LENGTH", std::to_string(body.size())},
          std::pair<std::string, std::string>{"BODY", body},
          std::pair<std::string, std::string>{"PAD", std::string(17 * 1024, 'a')}})
    {
        for (size_t at = bytes.find(word); at != std::string::npos; at = bytes.find(word))
        {
            bytes.replace(at, word.size(), value);
        }
    }
    RawTls client(service->port());
    ASSERT_TRUE(client.ok);
    ASSERT_TRUE(client.send(bytes));
    const std::string answer = client.receive("\x01never", 1500);
    size_t from = 0;
    for (const char* part : c.expected)
    {
        const size_t at = answer.find(part, from);
        ASSERT_NE(at, std::string::npos) << part << " in " << answer;
        from = at + 1;
    }
    if (c.absent != nullptr)
    {
        EXPECT_EQ(answer.find(c.absent), std::string::npos) << answer;
    }
    EXPECT_EQ(client.closedByPeer, c.closes) << answer;
}

INSTANTIATE_TEST_SUITE_P(
    Requests, WebServerRawTest,
    testing::Values(
        RawCase{"headHasTheLengthWithoutTheBody",
                "HEAD / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n",
                {"HTTP/1.1 200 OK\r\n", "Content-Length: "},
                "how to play",
                false},
        RawCase{"expectContinueIsAnsweredBeforeTheBody",
                "POST /getinfo HTTP/1.1\r\nHost: 127.0.0.1\r\nExpect: 100-continue\r\nContent-Length: "
                "LENGTH\r\n\r\nBODY",
                {"HTTP/1.1 100 Continue\r\n\r\n", "HTTP/1.1 200 OK\r\n", "\r\n\r\nann"},
                nullptr,
                false},
        RawCase{"anEscapedPathIsDecoded",
                "POST /getinf%6F HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: LENGTH\r\n\r\nBODY",
                {"HTTP/1.1 200 OK\r\n", "\r\n\r\nann"},
                nullptr,
                false},
        RawCase{"aQueryIsNotPartOfThePath",
                "POST /getinfo?x=1 HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: LENGTH\r\n\r\nBODY",
                {"HTTP/1.1 200 OK\r\n", "\r\n\r\nann"},
                nullptr,
                false},
        RawCase{"http10ClosesAfterItsAnswer",
                "POST /getinfo HTTP/1.0\r\nContent-Length: LENGTH\r\n\r\nBODY",
                {"HTTP/1.0 200 OK\r\n", "\r\n\r\nann"},
                nullptr,
                true},
        RawCase{"aMalformedHeadIs400", "NOT HTTP AT ALL\r\n\r\n", {"HTTP/1.1 400 "}, "200 OK", true},
        RawCase{
            "aLoneChunkedBodyIsRead",
            "POST /getinfo HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding:  Chunked \r\n\r\nHEXLENGTH\r\n"
            "BODY\r\n0\r\n\r\n",
            {"HTTP/1.1 200 OK\r\n", "\r\n\r\nann"},
            nullptr,
            false},
        RawCase{"chunkedThenGzipIs501",
                "POST /getinfo HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked, gzip\r\n\r\n"
                "HEXLENGTH\r\nBODY\r\n0\r\n\r\nGET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n",
                {"HTTP/1.1 501 "},
                "200 OK",
                true},
        RawCase{"gzipAloneIs501",
                "POST /getinfo HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: gzip\r\n\r\n"
                "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n",
                {"HTTP/1.1 501 "},
                "200 OK",
                true},
        // The parser itself refuses a coding named twice.
        RawCase{"chunkedInTwoFieldsIs400",
                "POST /getinfo HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n"
                "Transfer-Encoding: chunked\r\n\r\nHEXLENGTH\r\nBODY\r\n0\r\n\r\n",
                {"HTTP/1.1 400 "},
                "200 OK",
                true},
        RawCase{"anAnnouncedBodyAboveTheLimitIs413BeforeAnyByte",
                "POST /getinfo HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 16385\r\n\r\n",
                {"HTTP/1.1 413 ", "Payload too large"},
                nullptr,
                true},
        RawCase{"aHeadAboveSixteenKibibytesIs400",
                "GET / HTTP/1.1\r\nX-Long: "
                "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
                "aaaaaaaa"
                "PAD\r\n\r\n",
                {"HTTP/1.1 400 "},
                "200 OK",
                true}),
    [](const testing::TestParamInfo<RawCase>& param) { return std::string(param.param.name); });

// One handshake offering a single suite at one protocol version; the listener must take only
// forward-secret AEAD suites.
struct SuiteCase
{
    const char* name;
    int version;
    const char* suite;
    bool accepted;
};

std::ostream& operator<<(std::ostream& out, const SuiteCase& c)
{
    return out << c.name;
}

class WebServerSuiteTest : public testing::TestWithParam<SuiteCase>
{
protected:
    static void SetUpTestSuite() { service = new WebService(StoreKind::Memory); }
    static void TearDownTestSuite()
    {
        delete service;
        service = nullptr;
    }
    static WebService* service;
};

WebService* WebServerSuiteTest::service = nullptr;

TEST_P(WebServerSuiteTest, offersOnlyForwardSecretAeadSuites)
{
    const SuiteCase& c = GetParam();
    Tcp tcp(service->port());
    ASSERT_TRUE(tcp.connected);
    timeval limit{5, 0};
    ::setsockopt(tcp.fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    ASSERT_NE(context, nullptr);
    // The client's own floor must not be what refuses the old versions.
    SSL_CTX_set_security_level(context, 0);
    SSL_CTX_set_min_proto_version(context, c.version);
    SSL_CTX_set_max_proto_version(context, c.version);
    if (c.version == TLS1_3_VERSION)
    {
        ASSERT_EQ(SSL_CTX_set_ciphersuites(context, c.suite), 1);
    }
    else
    {
        ASSERT_EQ(SSL_CTX_set_cipher_list(context, c.suite), 1) << c.suite;
    }
    SSL* ssl = SSL_new(context);
    SSL_set_fd(ssl, tcp.fd);
    const bool connected = SSL_connect(ssl) == 1;
    std::string chosen = connected ? SSL_get_cipher_name(ssl) : "";
    SSL_free(ssl);
    SSL_CTX_free(context);
    EXPECT_EQ(connected, c.accepted) << c.suite;
    if (c.accepted)
    {
        EXPECT_EQ(chosen, c.suite);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Suites, WebServerSuiteTest,
    testing::Values(SuiteCase{"staticRsaCbcSha1", TLS1_2_VERSION, "AES128-SHA", false},
                    SuiteCase{"staticRsaGcm", TLS1_2_VERSION, "AES256-GCM-SHA384", false},
                    SuiteCase{"ecdheCbcSha1", TLS1_2_VERSION, "ECDHE-RSA-AES128-SHA", false},
                    SuiteCase{"ecdheCbcSha256", TLS1_2_VERSION, "ECDHE-RSA-AES128-SHA256", false},
                    SuiteCase{"dheGcm", TLS1_2_VERSION, "DHE-RSA-AES128-GCM-SHA256", false},
                    SuiteCase{"tls11", TLS1_1_VERSION, "ECDHE-RSA-AES128-SHA", false},
                    SuiteCase{"ecdheGcm", TLS1_2_VERSION, "ECDHE-RSA-AES128-GCM-SHA256", true},
                    SuiteCase{"ecdheChacha", TLS1_2_VERSION, "ECDHE-RSA-CHACHA20-POLY1305", true},
                    SuiteCase{"tls13", TLS1_3_VERSION, "TLS_AES_128_GCM_SHA256", true}),
    [](const testing::TestParamInfo<SuiteCase>& param) { return std::string(param.param.name); });

} // namespace
} // namespace skyloftball::server::test
