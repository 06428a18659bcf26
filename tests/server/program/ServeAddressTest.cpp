// Where `serve` listens and which site it takes: both halves on the address --listen gives (the
// match half on --match-listen's where given) and on no other, and a site whose host the server
// certificate does not name refused before anything listens.

#include "server/support/EngineClient.hpp"
#include "server/support/ServerProgram.hpp"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

namespace skyloftball::server
{
namespace
{

namespace fs = std::filesystem;
using test::ProgramRun;
using test::ServedProgram;

// `host` and `port` as a socket address of the host's family.
socklen_t socketAddress(const std::string& host, int port, sockaddr_storage& to)
{
    // Clearing the whole storage first leaves the fields not set below, such as the IPv6 scope and
    // flow label, at zero for whichever family is chosen.
    to = {};
    auto* four = reinterpret_cast<sockaddr_in*>(&to);
    auto* six = reinterpret_cast<sockaddr_in6*>(&to);
    if (inet_pton(AF_INET, host.c_str(), &four->sin_addr) == 1)
    {
        four->sin_family = AF_INET;
        four->sin_port = htons(static_cast<uint16_t>(port));
        return sizeof(sockaddr_in);
    }
    // An EXPECT in a helper that returns a value records the failure and carries on, so a host of
    // neither family fails the test but still yields an IPv6 length.
    EXPECT_EQ(inet_pton(AF_INET6, host.c_str(), &six->sin6_addr), 1) << host;
    six->sin6_family = AF_INET6;
    six->sin6_port = htons(static_cast<uint16_t>(port));
    return sizeof(sockaddr_in6);
}

// Whether a TCP connection to `host`:`port` is refused at once (nothing listens there).
bool tcpRefused(const std::string& host, int port)
{
    sockaddr_storage to{};
    const socklen_t length = socketAddress(host, port, to);
    const int s = ::socket(to.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // errno means something only after connect has failed, hence the order of the two conditions,
    // and it is read before close can overwrite it. A failure other than ECONNREFUSED, an
    // unreachable network for example, does not count as refused.
    const bool refused = ::connect(s, reinterpret_cast<sockaddr*>(&to), length) != 0 && errno == ECONNREFUSED;
    ::close(s);
    return refused;
}

// Whether a plain UDP socket can bind `host`:`port`: the match server's sockets share their
// address among themselves only, so another bind fails wherever it listens.
bool udpFree(const std::string& host, int port)
{
    sockaddr_storage at{};
    const socklen_t length = socketAddress(host, port, at);
    const int s = ::socket(at.ss_family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    // No address reuse option is set, so a socket already bound to this address and port makes the
    // bind fail. The probe's own socket is closed right after, which leaves the port as it was
    // found.
    const bool bound = ::bind(s, reinterpret_cast<sockaddr*>(&at), length) == 0;
    ::close(s);
    return bound;
}

// "https://[::1]:1" for an IPv6 address.
std::string site(const std::string& host, int port)
{
    return "https://" + (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" +
           std::to_string(port);
}

// Gives each test its own scratch directory and web port. A test calls init first to create the
// deployment under `data`, and only then starts `serve` on it.
class ServeAddressTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "serve-address-test-XXXXXX").string();
        // mkdtemp replaces the X characters in place, so it needs a writable buffer, and `scratch`
        // can be set only after the call.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        scratch = pattern;
        data = scratch / "data";
        port = test::freePort();
    }
    void TearDown() override
    {
        // The server goes first because its log and its data directory lie inside the tree removed
        // below. In tests that never started one the pointer is empty and this does nothing.
        server.reset();
        std::error_code error;
        // With an error_code, remove_all reports trouble without throwing, so a failed cleanup
        // does not fail the test.
        fs::remove_all(scratch, error);
    }

    ProgramRun run(std::vector<std::string> arguments)
    {
        // --data goes ahead of the subcommand: run({"init"}) executes with --data, the directory,
        // then init.
        arguments.insert(arguments.begin(), {"--data", data.string()});
        return test::runProgram(scratch, arguments);
    }
    void init(const std::vector<std::string>& hosts)
    {
        // Each host gets its own --host; an empty list runs a plain init.
        std::vector<std::string> arguments{"init"};
        for (const std::string& host : hosts)
        {
            arguments.insert(arguments.end(), {"--host", host});
        }
        const ProgramRun made = run(arguments);
        // A fatal assertion leaves only this helper, so callers wrap init in
        // ASSERT_NO_FATAL_FAILURE to stop the test as well.
        ASSERT_EQ(made.status, 0) << made.err;
    }
    std::string log() const { return test::readWhole(scratch / "serve.log"); }
    // The port after `prefix` in the log, -1 when it is not there.
    int portAfter(const std::string& prefix) const
    {
        const std::string text = log();
        const size_t at = text.find(prefix);
        // atoi stops at the first character that is not a digit, so the rest of the log does no
        // harm. It gives 0 when no digits follow the prefix.
        return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + prefix.size());
    }

    fs::path scratch;
    fs::path data;
    // Port of the web half. The match half is started with port 0, and its real port is read from
    // the log.
    int port = 0;
    std::unique_ptr<ServedProgram> server;
};

struct ListenCase
{
    // Becomes part of the test's name, so it must be unique in the suite and hold only letters,
    // digits and underscores.
    const char* name;
    // Also given to init as a --host, so that the certificate names the address the client
    // connects to.
    const char* listen;
    // --match-listen; none: the match half on `listen` too.
    const char* matchListen;
    // How each half's address reads in the log.
    const char* webShown;
    const char* matchShown;
};

class ServeListen : public ServeAddressTest, public ::testing::WithParamInterface<ListenCase>
{
};

TEST_P(ServeListen, bothHalvesListenOnTheirAddressAndNotOnTheLoopbackOne)
{
    const ListenCase& c = GetParam();
    const std::string matchHost = c.matchListen != nullptr ? c.matchListen : c.listen;
    ASSERT_NO_FATAL_FAILURE(init({c.listen}));
    std::vector<std::string> arguments{"--data", data.string(),        "serve",        "--listen", c.listen,
                                       "--port", std::to_string(port), "--match-port", "0"};
    if (c.matchListen != nullptr)
    {
        arguments.insert(arguments.end(), {"--match-listen", c.matchListen});
    }
    server = std::make_unique<ServedProgram>(scratch / "serve.log", arguments);
    // The closing colon makes the prefix end exactly where the port begins, so the same string
    // serves for the wait and for portAfter.
    const std::string matchLine = std::string("match server on udp ") + c.matchShown + ":";
    ASSERT_TRUE(server->waitForLog(matchLine, 10000)) << log();
    EXPECT_NE(log().find(std::string("serving ") + c.webShown + ":" + std::to_string(port)),
              std::string::npos)
        << log();
    const int matchPort = portAfter(matchLine);
    // The UDP probes below need the real port; with -1 or 0 they would say nothing about the
    // server.
    ASSERT_GT(matchPort, 0) << log();

    test::EngineClient client((data / "pki" / "ca.pem").string());
    const test::Outcome page = client.send(zid::Net::HttpMethods::GET, site(c.listen, port) + "/", "");
    EXPECT_EQ(page.status, 200) << page.failure;
    EXPECT_TRUE(tcpRefused("127.0.0.1", port)) << "the web service is not on 127.0.0.1";
    EXPECT_FALSE(udpFree(matchHost, matchPort)) << "the match server holds its address";
    // The same port number as in the probe above, on another address: a match server bound to
    // every interface would make this bind fail.
    EXPECT_TRUE(udpFree("127.0.0.1", matchPort)) << "the match server is not on 127.0.0.1";
    EXPECT_EQ(server->kill(SIGTERM), 0);
}

INSTANTIATE_TEST_SUITE_P(Addresses, ServeListen,
                         ::testing::Values(ListenCase{"secondLoopback", "127.0.0.2", nullptr,
                                                      "https://127.0.0.2", "127.0.0.2"},
                                           ListenCase{"ipv6", "::1", nullptr, "https://[::1]", "[::1]"},
                                           ListenCase{"matchElsewhere", "127.0.0.2", "127.0.0.3",
                                                      "https://127.0.0.2", "127.0.0.3"}),
                         [](const ::testing::TestParamInfo<ListenCase>& param)
                         { return std::string(param.param.name); });

// Every interface takes the loopback address too.
TEST_F(ServeAddressTest, everyInterfaceIsReachedOnLoopback)
{
    ASSERT_NO_FATAL_FAILURE(init({}));
    server = std::make_unique<ServedProgram>(
        scratch / "serve.log",
        std::vector<std::string>{"--data", data.string(), "serve", "--listen", "0.0.0.0", "--port",
                                 std::to_string(port), "--match-port", "0"});
    ASSERT_TRUE(server->waitForLog("match server on udp 0.0.0.0:", 10000)) << log();
    test::EngineClient client((data / "pki" / "ca.pem").string());
    EXPECT_EQ(client.send(zid::Net::HttpMethods::GET, site("127.0.0.1", port) + "/", "").status, 200);
    EXPECT_FALSE(udpFree("127.0.0.1", portAfter("match server on udp 0.0.0.0:")));
}

struct SiteCase
{
    const char* name;
    std::vector<std::string> hosts;
    // Added after the common arguments; the text PORT in an option stands for the port, which is
    // not known until SetUp runs.
    std::vector<std::string> options;
    // The one line serve ends with; empty: it serves.
    const char* refusal;
};

class ServeSite : public ServeAddressTest, public ::testing::WithParamInterface<SiteCase>
{
};

// The games check the server certificate against the site's host: a site it does not name is
// refused at start with the way out, and one it names serves.
TEST_P(ServeSite, aSiteOutsideTheCertificateIsRefusedWithOneLine)
{
    const SiteCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(init(c.hosts));
    std::vector<std::string> arguments{
        "--data", data.string(), "serve", "--port", std::to_string(port), "--match-port", "0"};
    for (std::string option : c.options)
    {
        const size_t at = option.find("PORT");
        arguments.push_back(at == std::string::npos ? option : option.replace(at, 4, std::to_string(port)));
    }
    if (*c.refusal == '\0')
    {
        server = std::make_unique<ServedProgram>(scratch / "serve.log", arguments);
        EXPECT_TRUE(server->waitForLog("match server on udp", 10000)) << log();
        return;
    }
    // A server that started would serve until stopped: it is given 10 s to say no.
    const ProgramRun refused = test::runProgramFor(scratch, arguments, 10000);
    EXPECT_EQ(refused.status, 1);
    // The whole error output is compared, so any extra line fails the test too.
    EXPECT_EQ(refused.err, std::string("skyloftball-server: ") + c.refusal + "\n");
    EXPECT_TRUE(tcpRefused("127.0.0.1", port)) << "nothing listened";
}

// In the refusals the certificate's names are the two defaults followed by the --host values, and
// an IPv6 host appears without its URL brackets. The serving cases show that letter case in the
// host does not matter, and that listening on :: does not require the certificate to name ::.
INSTANTIATE_TEST_SUITE_P(
    Sites, ServeSite,
    ::testing::Values(
        SiteCase{
            "nameOutside",
            {},
            {"--site", "https://game.example.org:PORT"},
            "the server certificate does not name game.example.org, the host of --site (it names 127.0.0.1, "
            "localhost); a deployment for that name is made with init --host game.example.org"},
        SiteCase{"addressOutside",
                 {"game.example.org"},
                 {"--site", "https://[fd00::7]:PORT"},
                 "the server certificate does not name fd00::7, the host of --site (it names 127.0.0.1, "
                 "localhost, game.example.org); a deployment for that name is made with init --host fd00::7"},
        SiteCase{"listenOutsideWithoutSite",
                 {},
                 {"--listen", "127.0.0.2"},
                 "the server certificate does not name 127.0.0.2, the host of --listen (it names 127.0.0.1, "
                 "localhost); a deployment for that name is made with init --host 127.0.0.2"},
        SiteCase{"nameInside", {"game.example.org"}, {"--site", "https://game.example.org:PORT"}, ""},
        SiteCase{
            "nameInsideInOtherCase", {"game.example.org"}, {"--site", "https://Game.Example.org:PORT"}, ""},
        SiteCase{"everyInterfaceWithTheDefaultSite", {}, {"--listen", "::"}, ""}),
    [](const ::testing::TestParamInfo<SiteCase>& param) { return std::string(param.param.name); });

TEST_F(ServeAddressTest, listenTakesOnlyAddresses)
{
    ASSERT_NO_FATAL_FAILURE(init({}));
    for (const char* option : {"--listen", "--match-listen"})
    {
        // A host name, an octet above 255, the bracketed form that belongs in URLs, and an empty
        // string.
        for (const char* bad : {"example.org", "127.0.0.300", "[::1]", ""})
        {
            const ProgramRun refused = run({"serve", option, bad});
            // Status 2 marks a bad command line, unlike the 1 that a site outside the certificate
            // gives.
            EXPECT_EQ(refused.status, 2) << option << " " << bad;
            // Only the first line is compared, so more output may follow it.
            EXPECT_EQ(refused.err.substr(0, refused.err.find('\n')),
                      std::string("skyloftball-server: ") + option +
                          " takes an IPv4 or IPv6 address (0.0.0.0 or :: for every one), not \"" + bad +
                          "\"");
        }
    }
}

} // namespace
} // namespace skyloftball::server
