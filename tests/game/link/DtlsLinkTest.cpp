/*
 * Runs the DTLS link against a real DTLS server on loopback, which lives in a thread of the test
 * process. Each suite makes its certificates and key stores in a temporary folder; a test then
 * opens the stores, starts a peer on a free port and connects to it. The tests go from plain
 * traffic and refused handshakes to the whole bring-up, with site probe, stores, handshake and
 * receive thread. Shutdown keeps one order: wake the receiver, join it, then close the link. The
 * refusal and bring-up tests also compare the number of open descriptors, so a socket left open by
 * a failure is noticed.
 */
#include "game/link/DtlsLink.hpp"

#include "game/link/DatagramDispatcher.hpp"
#include "game/link/KeyStore.hpp"
#include "game/link/LinkTestSupport.hpp"
#include "game/link/MatchLinkSession.hpp"
#include "support/TestPaths.hpp"

#include <arpa/inet.h>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <set>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

namespace skyloftball::link
{
namespace
{

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Set before the tests of a suite run, and read by the peer's thread to find its certificate, so
// it must not change while a peer is alive.
fs::path folder;

// A file that cannot be opened gives an empty vector and no error.
std::vector<uint8_t> readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Reads /proc, so it needs Linux. The listing itself holds a descriptor that is counted too, but
// equally in each call, so two results can be compared.
size_t openDescriptors()
{
    return static_cast<size_t>(
        std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

// A DTLS server on loopback that plays a script: it accepts one client with the given server
// certificate, sends its datagrams, then records what arrives until close_notify or stop.
class ScriptedPeer
{
public:
    // The socket is bound before the constructor returns, so the caller can use port at once.
    // Without answers no thread is started: datagrams are accepted by the socket and never read,
    // which is how a silent server is made.
    explicit ScriptedPeer(std::string certificate = "server", bool answers = true)
    {
        fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        // The address was bound with port 0, for which the kernel picks a free port; it is read
        // back here.
        socklen_t length = sizeof address;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
        // Asks for 4 MiB of receive buffer, because UDP drops what does not fit while the peer's
        // thread is busy. The kernel may grant less.
        const int big = 4 << 20;
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &big, sizeof big);
        // A receive gives up after 100000 microseconds, a tenth of a second, so the thread's
        // waiting loops come round to look at stop and the destructor is not held up for long.
        timeval tick{0, 100000};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tick, sizeof tick);
        if (answers)
        {
            // The name is captured by copy, since the parameter is gone once the constructor
            // returns. The thread starts in the body, when the members declared below it already
            // exist.
            thread = std::thread([this, certificate] { run(certificate); });
        }
    }
    ~ScriptedPeer()
    {
        // The thread uses the socket and the members, so it is told to stop and joined before the
        // descriptor is closed. A silent peer has no thread to join.
        stop = true;
        if (thread.joinable())
        {
            thread.join();
        }
        ::close(fd);
    }

    // Must be called before the client connects: the list is not under the lock, and the thread
    // reads it as soon as the handshake is done.
    void script(std::vector<std::string> datagrams) { toSend = std::move(datagrams); }
    // Waits until `count` datagrams have arrived or the time is up.
    bool awaitReceived(size_t count, std::chrono::milliseconds limit = 5s)
    {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < until)
        {
            {
                // Held for the size check only and released before the sleep, so the peer's thread
                // can add datagrams in between.
                std::lock_guard<std::mutex> hold(lock);
                if (received.size() >= count)
                {
                    return true;
                }
            }
            std::this_thread::sleep_for(5ms);
        }
        return false;
    }
    // The flag is set only when the session was ended by the client's close_notify. A client that
    // just goes quiet makes this run into the limit and return false.
    bool awaitCloseNotify(std::chrono::milliseconds limit = 3s)
    {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (!closeNotify && std::chrono::steady_clock::now() < until)
        {
            std::this_thread::sleep_for(5ms);
        }
        return closeNotify;
    }
    // Returns a copy made under the lock, so a test can go through it while the thread still adds
    // datagrams.
    std::vector<std::string> receivedTexts()
    {
        std::lock_guard<std::mutex> hold(lock);
        return received;
    }

    uint16_t port = 0;
    std::atomic<bool> sendScript{true};

private:
    // Serves one client in a single pass: find its address, shake hands, send the script, then
    // read until the session ends. Each waiting loop also checks stop, so the destructor can end
    // the thread at any of these stages.
    void run(const std::string& certificate)
    {
        // Learn the client's address from its first datagram, then talk only to it.
        sockaddr_in client{};
        socklen_t length = sizeof client;
        char probe = 0;
        // MSG_PEEK leaves the datagram in the queue. It is the start of the client's handshake,
        // and SSL_accept still has to read it. A timeout returns a negative value and leads to
        // another round.
        while (!stop &&
               ::recvfrom(fd, &probe, 1, MSG_PEEK, reinterpret_cast<sockaddr*>(&client), &length) < 0)
        {
        }
        if (stop)
        {
            return;
        }
        ::connect(fd, reinterpret_cast<sockaddr*>(&client), length);
        SSL_CTX* ctx = SSL_CTX_new(DTLS_server_method());
        SSL_CTX_set_min_proto_version(ctx, DTLS1_2_VERSION);
        SSL_CTX_use_certificate_chain_file(ctx, (folder / (certificate + ".pem")).c_str());
        SSL_CTX_use_PrivateKey_file(ctx, (folder / (certificate + ".key")).c_str(), SSL_FILETYPE_PEM);
        SSL_CTX_load_verify_locations(ctx, (folder / "ca.pem").c_str(), nullptr);
        // The client must present a certificate from the test authority; without one the handshake
        // cannot complete.
        SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, nullptr);
        SSL* ssl = SSL_new(ctx);
        // BIO_NOCLOSE leaves the descriptor to the destructor, which closes it. Freeing the
        // session must not close it a first time.
        BIO* bio = BIO_new_dgram(fd, BIO_NOCLOSE);
        BIO_ADDR* peer = BIO_ADDR_new();
        BIO_ADDR_rawmake(peer, AF_INET, &client.sin_addr, sizeof client.sin_addr, client.sin_port);
        // The socket was connected outside the BIO, so the BIO has to be told the peer's address
        // as well.
        BIO_ctrl_set_connected(bio, peer);
        BIO_ADDR_free(peer);
        // One BIO serves both directions and now belongs to the session, so SSL_free releases it.
        SSL_set_bio(ssl, bio, bio);
        int accepted = 0;
        while (!stop && (accepted = SSL_accept(ssl)) != 1)
        {
            const int error = SSL_get_error(ssl, accepted);
            // A receive that timed out appears as a wish to read and is tried again. Another
            // error, such as the client refusing the certificate, ends the handshake and skips the
            // script.
            if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE)
            {
                break;
            }
            // Resends the last handshake messages if the DTLS timer has run out, and does nothing
            // otherwise. With lost datagrams both sides could wait for each other without it.
            DTLSv1_handle_timeout(ssl);
        }
        if (accepted == 1)
        {
            for (const std::string& text : toSend)
            {
                // Each write becomes one datagram, so the client receives the texts one by one and
                // not as a stream.
                SSL_write(ssl, text.data(), static_cast<int>(text.size()));
            }
            // Larger than the 65535 bytes a UDP datagram can have at most, so no text is split
            // over two reads.
            std::vector<char> buffer(70000);
            while (!stop)
            {
                const int got = SSL_read(ssl, buffer.data(), static_cast<int>(buffer.size()));
                if (got > 0)
                {
                    std::lock_guard<std::mutex> hold(lock);
                    received.emplace_back(buffer.data(), static_cast<size_t>(got));
                    continue;
                }
                const int error = SSL_get_error(ssl, got);
                if (error == SSL_ERROR_ZERO_RETURN)
                {
                    closeNotify = true;
                    break;
                }
                // A timeout only starts another round. Other errors end the reading with
                // closeNotify still false.
                if (error != SSL_ERROR_WANT_READ)
                {
                    break;
                }
            }
        }
        ERR_clear_error();
        SSL_free(ssl);
        SSL_CTX_free(ctx);
    }

    int fd = -1;
    std::thread thread;
    std::atomic<bool> stop{false};
    std::atomic<bool> closeNotify{false};
    std::vector<std::string> toSend;
    // Guards received, the one list that grows while the test reads it.
    std::mutex lock;
    std::vector<std::string> received;
};

class Link : public ::testing::Test
{
protected:
    // Refusals and BringUp inherit this, so it runs once for each of the three suites, and each
    // works in a newly made folder.
    static void SetUpTestSuite()
    {
        folder = fs::temp_directory_path() / ("dtls-link-" + std::to_string(::getpid()));
        fs::create_directories(folder);
        const std::string at = folder.string();
        // Has to come first: the second script signs with the ca.pem and ca.key that this one
        // leaves in the folder.
        ASSERT_EQ(std::system((std::string("bash ") + LINK_STORES_SCRIPT + " " + at).c_str()), 0);
        // Server certificates the client must refuse: another authority, another host, and one
        // made for clients only.
        const std::string make = R"(set -e
cd "$1"
openssl req -x509 -newkey rsa:2048 -nodes -keyout other-ca.key -out other-ca.pem -days 30 -subj /CN=Other
issue() {
  openssl req -newkey rsa:2048 -nodes -keyout "$1.key" -out "$1.csr" -subj "/CN=$1"
  printf "$3" > "$1.ext"
  openssl x509 -req -in "$1.csr" -CA "$2.pem" -CAkey "$2.key" -CAcreateserial -out "$1.pem" -days 30 -extfile "$1.ext"
}
issue other-ca-server other-ca 'extendedKeyUsage=serverAuth\nsubjectAltName=IP:127.0.0.1\n'
issue wrong-host ca 'extendedKeyUsage=serverAuth\nsubjectAltName=DNS:elsewhere.example\n'
issue client-only ca 'extendedKeyUsage=clientAuth\nsubjectAltName=IP:127.0.0.1\n'
)";
        // In the script, issue takes a name, the signing authority and the extensions. Each
        // certificate is wrong in one respect only: other-ca-server has the right address and use
        // but another authority, wrong-host names another host, and client-only lacks the server
        // use. The temporary stream is closed at the end of this statement, so the script is
        // complete before bash reads it.
        std::ofstream(folder / "make-refused.sh") << make;
        ASSERT_EQ(std::system(("bash " + at + "/make-refused.sh " + at + " > /dev/null 2>&1").c_str()), 0);
    }
    static void TearDownTestSuite() { fs::remove_all(folder); }

    void SetUp() override
    {
        client =
            std::make_unique<KeyStore>(KeyStore::open(readFile(folder / "client-keystore.jks"), "vorplank"));
        trust = std::make_unique<KeyStore>(
            KeyStore::open(readFile(folder / "client-truststore.jks"), "vorplank"));
        key = client->privateKey("client", "vorplank");
    }

    // The deadline is in milliseconds. The default leaves ample time on loopback; a case that
    // wants the deadline to pass gives a short one.
    LinkSettings settingsFor(uint16_t port, int32_t deadline = 5000)
    {
        LinkSettings settings;
        settings.mainPort = port;
        settings.handshakeDeadlineMillis = deadline;
        return settings;
    }

    // The key is only lent to the link and stays with the fixture. A link held in a test body is
    // destroyed before the fixture's members, so key, stores and log outlive it.
    std::unique_ptr<DtlsLink> connect(const LinkSettings& settings)
    {
        return DtlsLink::connect(settings, client->certificate("client"), key.get(),
                                 trust->certificate("tolvane-ca"), log);
    }

    std::unique_ptr<KeyStore> client;
    std::unique_ptr<KeyStore> trust;
    PkeyPtr key;
    testing::RecordingLog log;
};

TEST_F(Link, connectsSendsReceivesAndClosesInOrder)
{
    ScriptedPeer peer;
    // The middle datagram, 5000 blanks, must end in an error line, and the one behind it must
    // still take effect: a datagram that cannot be used does not end the receive loop.
    peer.script({R"({"game": "skyloftball", "online": true})", std::string(5000, ' '),
                 R"({"game": "skyloftball", "stop_notifications": true})"});
    std::unique_ptr<DtlsLink> link = connect(settingsFor(peer.port));
    // Both lines are there when connect returns, before the receive thread exists, so their order
    // is fixed and the thread's own line comes third.
    EXPECT_EQ(log.lines, (std::vector<std::u16string>{u"[Notice] Server certificate received and verified",
                                                      u"[Notice] DTLS handshake completed successfully!"}));

    testing::RecordingState state;
    DatagramSender sender(link.get(), log);
    DatagramDispatcher dispatcher(sender, log);
    // A thread cannot be joined with a time limit. The promise lets the test wait two seconds for
    // the loop to end and report a failure if it has not.
    std::promise<void> ended;
    std::thread receiver(
        [&]
        {
            udpReceiveLoop(*link, dispatcher, state, log);
            ended.set_value();
        });

    ASSERT_TRUE(link->send("hello"));
    ASSERT_TRUE(peer.awaitReceived(1));
    EXPECT_EQ(peer.receivedTexts()[0], "hello");
    const auto until = std::chrono::steady_clock::now() + 3s;
    // The receiver is still running, so the effects are read through effectsNow; the plain members
    // are read only after the join.
    while (state.effectsNow().size() < 2 && std::chrono::steady_clock::now() < until)
    {
        std::this_thread::sleep_for(5ms);
    }

    // Shutdown: wake the blocked receiver, join it, then close_notify and the socket.
    link->wake();
    EXPECT_EQ(ended.get_future().wait_for(2s), std::future_status::ready);
    receiver.join();
    link->close();
    EXPECT_TRUE(peer.awaitCloseNotify());
    EXPECT_FALSE(link->send("late"));

    EXPECT_EQ(state.effects, (std::vector<std::string>{"online", "stopMatch"}));
    // Stops the test here if lines are missing, because the next checks index up to 3.
    ASSERT_GE(log.lines.size(), 4u);
    EXPECT_EQ(log.lines[2],
              u"[Main UDP Thread] Started on port " + zid::fromUtf8(std::to_string(link->localPort())));
    // An rfind from position 0 tests for a prefix. What follows the colon is left open.
    EXPECT_EQ(log.lines[3].rfind(u"[Error Main UDP] Couldn't create string out of packet: ", 0), 0u);
}

TEST_F(Link, sendsFromThreeThreadsArriveWhole)
{
    ScriptedPeer peer;
    std::unique_ptr<DtlsLink> link = connect(settingsFor(peer.port));
    DatagramSender sender(link.get(), log);
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t)
    {
        threads.emplace_back(
            [&sender, t]
            {
                LinkDatagramBuilder builder;
                const std::u16string name(1, char16_t(u'a' + t));
                for (int i = 0; i < 300; ++i)
                {
                    sender.sendUdpPacket(builder.okay(Sender{"d", name}, i));
                    // Each thread pauses for a millisecond at i = 0, 50 and so on to 250, six
                    // times in all, which gives the peer time to empty its receive buffer.
                    if (i % 50 == 0)
                    {
                        std::this_thread::sleep_for(1ms);
                    }
                }
            });
    }
    for (auto& thread : threads)
    {
        thread.join();
    }
    ASSERT_TRUE(peer.awaitReceived(900));
    // Every datagram arrives once and whole: the received texts are exactly the sent ones.
    LinkDatagramBuilder check;
    // The threads interleave freely, so the order is not compared. A multiset keeps duplicates,
    // which a set would hide: 3 times 300 texts have to match one for one.
    std::multiset<std::string> expected;
    for (int t = 0; t < 3; ++t)
    {
        for (int i = 0; i < 300; ++i)
        {
            expected.emplace(check.okay(Sender{"d", std::u16string(1, char16_t(u'a' + t))}, i));
        }
    }
    const std::vector<std::string> texts = peer.receivedTexts();
    EXPECT_EQ(std::multiset<std::string>(texts.begin(), texts.end()), expected);
    link->wake();
    link->close();
}

TEST_F(Link, aRefusedPortAfterSetUpDoesNotEndTheReceive)
{
    auto peer = std::make_unique<ScriptedPeer>();
    std::unique_ptr<DtlsLink> link = connect(settingsFor(peer->port));
    // Joins the peer's thread and closes its socket. The thread frees its session without sending
    // close_notify, so the client learns of the end only through the refused port.
    peer.reset();
    // The server is gone: the datagram comes back as a refused port, reported by the socket.
    EXPECT_TRUE(link->send("anyone?"));
    std::array<char, 4096> buffer{};
    size_t length = 0;
    // The refusal must look like 300 ms in which nothing came, not like a closed link.
    EXPECT_EQ(link->receive(buffer, 300, length), DtlsLink::Received::TimedOut);
    link->send("still here");
    EXPECT_EQ(link->receive(buffer, 300, length), DtlsLink::Received::TimedOut);
    link->wake();
    // The wake also holds for a receive that starts after it, so a receiver that was between two
    // calls still learns that it has to end.
    EXPECT_EQ(link->receive(buffer, 300, length), DtlsLink::Received::Closed);
    link->close();
}

struct RefusalCase
{
    const char* name;
    // The server certificate, or empty for a silent server, or "none" for no listener.
    std::string certificate;
    // In milliseconds. Where silence is expected the whole time has to pass; elsewhere the failure
    // must come sooner.
    int32_t deadline;
    // Whether the error carries a line for the log; if not, its line must be empty.
    bool errorLine;
};

void PrintTo(const RefusalCase& c, std::ostream* out)
{
    *out << c.name;
}

class Refusals : public Link, public ::testing::WithParamInterface<RefusalCase>
{
};

TEST_P(Refusals, endTheHandshakeAndCloseTheSocket)
{
    const RefusalCase& c = GetParam();
    // Counted before the peer exists and again after the block that destroys it, so the peer's own
    // socket does not show in the comparison.
    const size_t before = openDescriptors();
    {
        std::unique_ptr<ScriptedPeer> peer;
        uint16_t port = 0;
        if (c.certificate == "none")
        {
            // Bound only to learn a port number. It is closed at the end of this branch, so
            // nothing listens there when the client connects.
            ScriptedPeer closed("server", false);
            port = closed.port;
        }
        else
        {
            peer = std::make_unique<ScriptedPeer>(c.certificate.empty() ? "server" : c.certificate,
                                                  !c.certificate.empty());
            port = peer->port;
        }
        const auto start = std::chrono::steady_clock::now();
        try
        {
            connect(settingsFor(port, c.deadline));
            FAIL() << "connected";
        }
        catch (const LinkConnectError& error)
        {
            const auto took = std::chrono::steady_clock::now() - start;
            if (c.errorLine)
            {
                EXPECT_EQ(error.line,
                          u"Couldn't connect to 127.0.0.1:" + zid::fromUtf8(std::to_string(port)) + u".");
                // A silent server gives no sign at all, so only the deadline can end the attempt.
                EXPECT_GE(took, std::chrono::milliseconds(c.deadline));
            }
            else
            {
                EXPECT_EQ(error.line, u"") << error.what();
                EXPECT_LT(took, std::chrono::milliseconds(c.deadline));
            }
        }
        // Connect throws its line instead of logging it, and a refused certificate must not have
        // left the notice that it was verified.
        EXPECT_TRUE(log.lines.empty());
    }
    EXPECT_EQ(openDescriptors(), before);
}

// Silence and a closed port are told apart: the silent peer uses up its 700 ms and gives a line,
// while the missing listener has its datagram refused and fails well within 4000 ms without one.
INSTANTIATE_TEST_SUITE_P(Link, Refusals,
                         ::testing::Values(RefusalCase{"silentPeerAtTheDeadline", "", 700, true},
                                           RefusalCase{"noListener", "none", 4000, false},
                                           RefusalCase{"otherAuthority", "other-ca-server", 4000, false},
                                           RefusalCase{"wrongHost", "wrong-host", 4000, false},
                                           RefusalCase{"clientCertificateAsServer", "client-only", 4000,
                                                       false}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(Link, missingClientCredentialsFailWithoutAnErrorLine)
{
    ScriptedPeer peer;
    try
    {
        // Null stands for a missing certificate and key. The attempt must end in a
        // LinkConnectError with an empty line, although the server and its authority are in order.
        DtlsLink::connect(settingsFor(peer.port), nullptr, nullptr, trust->certificate("tolvane-ca"), log);
        FAIL() << "connected";
    }
    catch (const LinkConnectError& error)
    {
        EXPECT_EQ(error.line, u"");
    }
}

TEST_F(Link, anUnknownHostHasItsLine)
{
    LinkSettings settings = settingsFor(1);
    // Names under .invalid are reserved and never resolve, so the attempt ends at the lookup and
    // port 1 is not used.
    settings.mainUdpServer = "no-such-host.invalid";
    try
    {
        connect(settings);
        FAIL() << "connected";
    }
    catch (const LinkConnectError& error)
    {
        EXPECT_EQ(error.line.rfind(u"Unknown host: no-such-host.invalid", 0), 0u);
    }
}

// The bring-up as a whole, against a deployment folder of stores that each case may spoil.
struct BringUpCase
{
    // Also names the folder the case works in, so it has to be unique and fit for a path.
    const char* name;
    // Shell commands run in the store folder before the bring-up (the openssl tool is at hand).
    std::string spoil;
    // The server certificate; empty: a silent server; "none": no listener.
    std::string server;
    // True leaves the site probe to bringUp itself; false hands it a fake that reports the site as
    // reachable.
    bool realProbe;
    std::string password;
    // The one "Error" line expected (its start), or empty for a failure printed with its trace.
    std::u16string errorLine;
    bool succeeds;
};

void PrintTo(const BringUpCase& c, std::ostream* out)
{
    *out << c.name;
}

class BringUp : public Link, public ::testing::WithParamInterface<BringUpCase>
{
};

TEST_P(BringUp, failsWithItsLineOrComesOnline)
{
    const BringUpCase& c = GetParam();
    const fs::path stores = folder / (std::string("deploy-") + c.name);
    fs::create_directories(stores);
    // Others must not have write access at the start, since one case expects a store to be refused
    // for exactly that.
    fs::permissions(stores, fs::perms::owner_all);
    for (const char* name : {"client-keystore.jks", "client-truststore.jks"})
    {
        // Each case gets its own copies, so spoiling a store does not reach the other cases.
        fs::copy_file(folder / name, stores / name, fs::copy_options::overwrite_existing);
    }
    if (!c.spoil.empty())
    {
        // F gives the commands the path to the suite's certificates and keys. The parentheses put
        // all of them under one redirection, and a command that fails stops the test, so a case
        // never runs with stores that were not spoiled as intended.
        ASSERT_EQ(std::system(("cd " + stores.string() + " && F=" + folder.string() + " && (" + c.spoil +
                               ") > /dev/null 2>&1")
                                  .c_str()),
                  0);
    }
    const size_t before = openDescriptors();
    {
        std::unique_ptr<ScriptedPeer> peer;
        uint16_t port = 0;
        if (c.server == "none")
        {
            ScriptedPeer closed("server", false);
            port = closed.port;
        }
        else
        {
            peer = std::make_unique<ScriptedPeer>(c.server.empty() ? "server" : c.server, !c.server.empty());
            port = peer->port;
        }
        BringUpSettings settings;
        // Only the silent server gets the short 600 ms, because that case has to wait for the
        // deadline to pass.
        settings.link = settingsFor(port, c.server.empty() ? 600 : 5000);
        // The real probe is pointed at port 1 of loopback, where the table expects it to fail.
        settings.tolvaneSite = "https://127.0.0.1:1/";
        settings.keyStoreFolder = stores.string();
        settings.keyStorePassword = c.password;
        testing::RecordingState state;
        bool probed = false;
        // The assignment yields true, so one expression records the call and reports success.
        const SiteProbe fakeProbe = [&probed](const BringUpSettings&, std::string&) { return probed = true; };
        std::unique_ptr<MatchLinkSession> session =
            c.realProbe ? MatchLinkSession::bringUp(settings, state, log)
                        : MatchLinkSession::bringUp(settings, state, log, fakeProbe);
        EXPECT_EQ(session != nullptr, c.succeeds);
        if (session)
        {
            const auto until = std::chrono::steady_clock::now() + 3s;
            // The third line comes from the receive thread, which may still be starting when
            // bringUp returns.
            while (log.linesNow().size() < 3 && std::chrono::steady_clock::now() < until)
            {
                std::this_thread::sleep_for(5ms);
            }
            const std::u16string started =
                u"[Main UDP Thread] Started on port " + zid::fromUtf8(std::to_string(session->localPort()));
            EXPECT_EQ(log.linesNow(), (std::vector<std::u16string>{
                                          u"[Notice] Server certificate received and verified",
                                          u"[Notice] DTLS handshake completed successfully!", started}));
            // The peer has no script here, so this one effect comes from the bring-up itself and
            // not from a datagram.
            EXPECT_EQ(state.effectsNow(), (std::vector<std::string>{"countdown=220"}));
            session->shutdown();
            // After the shutdown the log is read directly, and the receive thread's farewell has
            // to be its last line.
            EXPECT_EQ(log.lines.back(), u"[Main UDP Thread] Stopped");
            EXPECT_TRUE(peer->awaitCloseNotify());
        }
        else if (!c.errorLine.empty())
        {
            ASSERT_EQ(log.lines.size(), 1u);
            // The word deadline is a key and not a text: that line contains the port, which is
            // known only now.
            const std::u16string expected =
                c.errorLine == u"deadline"
                    ? u"[Error] Couldn't connect to 127.0.0.1:" + zid::fromUtf8(std::to_string(port)) + u"."
                    : u"[Error] " + c.errorLine;
            EXPECT_EQ(log.lines[0].rfind(expected, 0), 0u) << zid::toUtf8(log.lines[0]);
            EXPECT_TRUE(log.traces.empty());
        }
        else
        {
            // Failures without a line of their own must log nothing and leave exactly one trace.
            EXPECT_TRUE(log.lines.empty());
            EXPECT_EQ(log.traces.size(), 1u);
        }
        if (c.realProbe)
        {
            EXPECT_FALSE(probed);
        }
    }
    EXPECT_EQ(openDescriptors(), before);
}

// The rows also fix the order of the steps. siteDownOpensNothingElse removes the client store, yet
// expects the website line, so the probe comes before the stores. wrongPassword differs in its
// last letter and fails with the line of the client store. In missingClientFailsAtTheHandshake the
// store opens, but its entry is called other and not client, so the failure comes later and is
// printed with its trace.
INSTANTIATE_TEST_SUITE_P(
    Link, BringUp,
    ::testing::Values(
        BringUpCase{"comesOnline", "", "server", false, "vorplank", u"", true},
        BringUpCase{"siteDownOpensNothingElse", "rm client-keystore.jks", "server", true, "vorplank",
                    u"Could not connect to website: ", false},
        BringUpCase{"wrongPassword", "", "server", false, "vorplanc", u"I/O Error: ", false},
        BringUpCase{"clientStoreNotPkcs12", "cp $F/ca.pem client-keystore.jks", "server", false, "vorplank",
                    u"I/O Error: ", false},
        BringUpCase{"trustStoreNotPkcs12", "cp $F/ca.pem client-truststore.jks", "server", false, "vorplank",
                    u"I/O Error at truststore: ", false},
        BringUpCase{"storeFolderOthersCanWrite", "chmod o+w client-truststore.jks", "server", false,
                    "vorplank", u"Could not get truststore: ", false},
        BringUpCase{"legacyStoreComesOnline",
                    "openssl pkcs12 -export -legacy -passout pass:vorplank -name client -inkey $F/client.key"
                    " -in $F/client.pem -out client-keystore.jks",
                    "server", false, "vorplank", u"", true},
        BringUpCase{
            "missingClientFailsAtTheHandshake",
            "openssl pkcs12 -export -passout pass:vorplank -name other -inkey $F/server.key -in $F/server.pem"
            " -out client-keystore.jks",
            "server", false, "vorplank", u"", false},
        BringUpCase{"otherAuthority", "", "other-ca-server", false, "vorplank", u"", false},
        BringUpCase{"wrongHost", "", "wrong-host", false, "vorplank", u"", false},
        BringUpCase{"silentPeerAtTheDeadline", "", "", false, "vorplank", u"deadline", false},
        BringUpCase{"noListener", "", "none", false, "vorplank", u"", false}),
    [](const auto& param) { return std::string(param.param.name); });

} // namespace
} // namespace skyloftball::link
