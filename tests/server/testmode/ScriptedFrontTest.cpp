// The scripted front on loopback: routing of what is not scripted, scripted answers by path and
// column, each fault as the engine's HTTPS client reports it, byte-exact recordings and the
// control socket.

#include "testmode/ScriptedFront.hpp"

#include "DataFolder.hpp"
#include "server/support/EngineClient.hpp"
#include "server/support/RawTlsClient.hpp"
#include "testmode/ControlSocket.hpp"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

namespace skyloftball::server
{
namespace
{

namespace fs = std::filesystem;
using test::EngineClient;
using test::RawTlsClient;

// The data folder with its CA and server certificate is made once for the suite and shared. The
// front and the routed counter belong to the fixture object, which googletest makes anew for each
// test, so scripts, recordings and counts do not carry over.
class ScriptedFrontTest : public ::testing::Test
{
protected:
    // SIGPIPE is ignored because a write to a connection the other side has closed would otherwise
    // end the whole test process.
    static void SetUpTestSuite()
    {
        ::signal(SIGPIPE, SIG_IGN);
        // mkdtemp replaces the six X in place, so the string must be writable and holds the real
        // folder name only after the call.
        std::string pattern = (fs::temp_directory_path() / "front-test-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        base = new fs::path(pattern);
        folder = new DataFolder(DataFolder::init(*base / "data", InitOptions{}));
    }
    static void TearDownTestSuite()
    {
        // The overload with an error code does not throw, so a failed removal still lets the two
        // deletes run.
        std::error_code error;
        fs::remove_all(*base, error);
        delete folder;
        delete base;
    }

    void SetUp() override
    {
        ScriptedFrontOptions options;
        options.certificateFile = folder->pki().serverCertificate;
        options.privateKeyFile = folder->pki().serverKey;
        // The handler echoes method, path and body, which lets a test tell a routed answer from a
        // scripted one and see what reached the handler. The counter is atomic so that it can be
        // raised and read on different threads.
        front = std::make_unique<ScriptedFront>(
            [this](const WebRequest& request)
            {
                ++routed;
                WebResponse response;
                response.body = "routed " + request.method + " " + request.path + " " + request.body;
                return response;
            },
            options);
        front->start();
    }
    void TearDown() override { front->stop(); }

    // SetUp asks for no particular port, so the address is built from the one the running front
    // reports.
    std::string url(const std::string& path) const
    {
        return "https://127.0.0.1:" + std::to_string(front->port()) + path;
    }
    static std::string columnBody(const std::string& column)
    {
        return test::gameBody(std::string(64, 'a'), "        \"column\": \"" + column + "\"");
    }

    // Plain pointers, set in SetUpTestSuite and deleted in TearDownTestSuite, so the folder lives
    // exactly as long as the suite's tests need it.
    static fs::path* base;
    static DataFolder* folder;
    std::unique_ptr<ScriptedFront> front;
    std::atomic<int> routed{0};
};
fs::path* ScriptedFrontTest::base = nullptr;
DataFolder* ScriptedFrontTest::folder = nullptr;

TEST_F(ScriptedFrontTest, unscriptedRequestsGoToTheHandler)
{
    EngineClient client(folder->pki().caCertificate);
    test::Outcome outcome = client.post(url("/getinfo"), columnBody("teamsize"));
    ASSERT_TRUE(outcome.answered) << outcome.failure;
    EXPECT_EQ(outcome.status, 200);
    EXPECT_EQ(outcome.body, "routed POST /getinfo " + columnBody("teamsize"));
}

TEST_F(ScriptedFrontTest, scriptAnswersTheNextRequestsOfItsPathAndColumnOnly)
{
    // The script holds for two requests. Of the five below, the wrong column and the wrong path
    // are routed without using it up, the next two get 503, and the last is routed again, which
    // makes 3 routed in all.
    front->addScript(Script{"/getinfo", "teamsize", 2, ScriptedFault::Answer, 503, "scripted"});
    EngineClient client(folder->pki().caCertificate);
    test::Outcome other = client.post(url("/getinfo"), columnBody("scorelimit"));
    test::Outcome otherPath = client.post(url("/updateinfo"), columnBody("teamsize"));
    test::Outcome first = client.post(url("/getinfo"), columnBody("teamsize"));
    test::Outcome second = client.post(url("/getinfo"), columnBody("teamsize"));
    test::Outcome third = client.post(url("/getinfo"), columnBody("teamsize"));
    EXPECT_EQ(other.body.rfind("routed", 0), 0u) << other.body;
    EXPECT_EQ(otherPath.body.rfind("routed", 0), 0u) << otherPath.body;
    EXPECT_EQ(first.status, 503);
    EXPECT_EQ(first.body, "scripted");
    EXPECT_EQ(second.status, 503);
    EXPECT_EQ(third.status, 200);
    EXPECT_EQ(third.body.rfind("routed", 0), 0u);
    EXPECT_EQ(routed.load(), 3);
}

TEST_F(ScriptedFrontTest, scriptWithoutColumnTakesAnyColumn)
{
    // The request's body is not JSON, so there is no column to compare, and the script must match
    // on the path alone.
    front->addScript(Script{"/getinfo", "", 1, ScriptedFault::Answer, 404, "Couldn't find that"});
    EngineClient client(folder->pki().caCertificate);
    test::Outcome outcome = client.post(url("/getinfo"), "not json at all");
    EXPECT_EQ(outcome.status, 404);
    EXPECT_EQ(outcome.body, "Couldn't find that");
}

// What the engine's client makes of a fault: `failed`, or a response with status -1 (its answer
// when the request went out and no status line came back).
enum class Report
{
    Failed,
    MinusOne,
    // Accepts both outcomes: the test rules out an answer only for Failed and a failure only for
    // MinusOne.
    FailedOrMinusOne,
};

struct FaultCase
{
    const char* name;
    ScriptedFault fault;
    // Above 0, the test also checks that the client waited at least this long; 0 leaves that check
    // out.
    int timeOutMillis;
    Report report;
};

// Joins the fixture with a parameter, so each fault runs against a fresh front of its own.
class ScriptedFaults : public ScriptedFrontTest, public ::testing::WithParamInterface<FaultCase>
{
};

TEST_P(ScriptedFaults, reachTheEngineClientAsItReportsThem)
{
    const FaultCase& c = GetParam();
    // The status 200 and the text "partial" must not come through as a normal answer: whichever
    // way the client reports the fault, the checks below allow only -1 with an empty body, or a
    // failure with a reason.
    front->addScript(Script{"/updateinfo", "teamsize", 1, c.fault, 200, "partial"});
    EngineClient client(folder->pki().caCertificate);
    auto started = std::chrono::steady_clock::now();
    test::Outcome outcome = client.post(url("/updateinfo"), columnBody("teamsize"), c.timeOutMillis);
    auto took = std::chrono::steady_clock::now() - started;
    ASSERT_NE(outcome.failure, "no outcome in time");
    if (outcome.answered)
    {
        EXPECT_NE(c.report, Report::Failed) << "answered " << outcome.status << " " << outcome.body;
        EXPECT_EQ(outcome.status, -1);
        EXPECT_EQ(outcome.body, "");
    }
    else
    {
        EXPECT_NE(c.report, Report::MinusOne) << outcome.failure;
        EXPECT_FALSE(outcome.failure.empty());
    }
    if (c.timeOutMillis > 0)
    {
        EXPECT_GE(took, std::chrono::milliseconds(c.timeOutMillis))
            << "the client gave up on its own time-out";
    }
    // An upper bound for all the faults, so a client that reports the right result far too late
    // fails as well.
    EXPECT_LT(took, std::chrono::seconds(15));
    // Lets go of a connection that the Hang case still holds before the front is used again.
    front->releaseHangs();
    // The script is used up: the next request is routed.
    test::Outcome next = client.post(url("/updateinfo"), columnBody("teamsize"));
    EXPECT_EQ(next.status, 200) << next.failure;
    EXPECT_EQ(next.body.rfind("routed", 0), 0u);
}

// Only the hang has a client time-out. It must give -1, since the request went out and nothing
// came back. A cut body must be a failure, because a status line did arrive there. For the other
// two either report is accepted.
INSTANTIATE_TEST_SUITE_P(
    Faults, ScriptedFaults,
    ::testing::Values(FaultCase{"hangTimesOut", ScriptedFault::Hang, 1000, Report::MinusOne},
                      FaultCase{"reset", ScriptedFault::Reset, 0, Report::FailedOrMinusOne},
                      FaultCase{"cutBody", ScriptedFault::CutBody, 0, Report::Failed},
                      FaultCase{"brokenStatusLine", ScriptedFault::BrokenStatusLine, 0,
                                Report::FailedOrMinusOne}),
    [](const ::testing::TestParamInfo<FaultCase>& param) { return std::string(param.param.name); });

TEST_F(ScriptedFrontTest, hangEndsWhenReleased)
{
    front->addScript(Script{"/getinfo", "", 1, ScriptedFault::Hang, 200, ""});
    RawTlsClient raw(front->port(), folder->pki().caCertificate.string());
    ASSERT_TRUE(raw.isConnected());
    ASSERT_TRUE(raw.send("POST /getinfo HTTP/1.1\r\nContent-Length: 0\r\n\r\n"));
    // The recording shows that the front has read the request. Releasing earlier could come before
    // there is a hang to release.
    ASSERT_TRUE(front->waitForRecordings(1, 5000));
    // The delay gives the main thread time to be waiting in receive(). Only EXPECT checks stand
    // between here and join(): an ASSERT that returned early would destroy a joinable thread,
    // which ends the process.
    std::thread releaser(
        [this]
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            front->releaseHangs();
        });
    auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(raw.receive(), "") << "a hang answers nothing";
    // The raw client's own read time-out is 10 s, so an end within 5 s can only come from the
    // release and not from the client giving up.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    releaser.join();
}

TEST_F(ScriptedFrontTest, recordingsAreByteExactOverKeepAlive)
{
    // The lower-case name, the repeated X-Order with b before a, the two-byte character and the
    // tab would each show a copy that was rebuilt or sorted. The body is 9 bytes, as é counts for
    // two.
    const std::string first = "POST /getinfo HTTP/1.1\r\nhost: 127.0.0.1\r\nX-Order: b\r\nX-Order: a\r\n"
                              "Content-Length: 9\r\n\r\n{\"\xc3\xa9\":\t1}";
    const std::string second = "GET /pictures/x.png?y HTTP/1.1\r\nConnection: close\r\n\r\n";
    RawTlsClient raw(front->port(), folder->pki().caCertificate.string());
    ASSERT_TRUE(raw.isConnected());
    ASSERT_TRUE(raw.send(first));
    // The connection stays open, so the end must come from Content-Length; a plain receive() would
    // sit out its time-out here.
    std::string reply = raw.receiveReply();
    EXPECT_EQ(reply.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << reply;
    EXPECT_NE(reply.find("Connection: keep-alive"), std::string::npos);
    ASSERT_TRUE(raw.send(second));
    // This request asks for close, so receive() ends when the front closes. The blank right after
    // x.png shows that the handler's path comes without the query, while the recording keeps it.
    EXPECT_NE(raw.receive().find("routed GET /pictures/x.png "), std::string::npos);
    std::vector<ParsedHttpRequest> recorded = front->recordings();
    ASSERT_EQ(recorded.size(), 2u);
    EXPECT_EQ(recorded[0].raw, first);
    EXPECT_EQ(recorded[1].raw, second);
    // host, two X-Order and Content-Length: repeated headers are neither merged nor reordered.
    ASSERT_EQ(recorded[0].head.headers.size(), 4u);
    EXPECT_EQ(recorded[0].head.headers[1].second, "b");
    EXPECT_EQ(recorded[0].head.headers[2].second, "a");
    front->reset();
    EXPECT_TRUE(front->recordings().empty());
}

TEST_F(ScriptedFrontTest, malformedRequestIsRefusedAndClosed)
{
    RawTlsClient raw(front->port(), folder->pki().caCertificate.string());
    ASSERT_TRUE(raw.isConnected());
    ASSERT_TRUE(raw.send("POST /getinfo HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n"));
    // Without a byte count this returns early only if the front closes the connection after its
    // refusal.
    std::string reply = raw.receive();
    EXPECT_EQ(reply.rfind("HTTP/1.1 501 ", 0), 0u) << reply;
    EXPECT_NE(reply.find("Connection: close"), std::string::npos);
    EXPECT_EQ(routed.load(), 0);
}

// One command line over the control socket, one answer line back.
std::string control(const fs::path& socketPath, const std::string& line)
{
    int client = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Copies at most one byte less than the field holds; the zeroed address supplies the
    // terminator.
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    std::string reply;
    // If connecting fails, the reply stays empty, and the caller's comparison shows it.
    if (::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
    {
        std::string sent = line + "\n";
        ::send(client, sent.data(), sent.size(), MSG_NOSIGNAL);
        char chunk[65536];
        // A stream may deliver one answer in several pieces, so reading goes on until the newline
        // that ends it.
        while (reply.find('\n') == std::string::npos)
        {
            ssize_t n = ::recv(client, chunk, sizeof chunk, 0);
            if (n <= 0)
            {
                break;
            }
            reply.append(chunk, static_cast<size_t>(n));
        }
    }
    ::close(client);
    return reply;
}

TEST_F(ScriptedFrontTest, controlSocketScriptsReportsAndResets)
{
    fs::path socketPath = folder->testControlSocket();
    ControlSocket socket(*front, socketPath);
    socket.start();
    // The keyword is needed because stat is also the name of a function.
    struct stat info
    {
    };
    // lstat looks at the path itself, so a symbolic link to a socket would not pass. The mode 0600
    // keeps other users from giving commands.
    ASSERT_EQ(::lstat(socketPath.c_str(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // Neither a count nor a fault is given, so this also tests their defaults: the next matching
    // request gets the plain scripted answer.
    EXPECT_EQ(control(socketPath,
                      R"({"command": "script", "path": "/getinfo", "column": "hspl", "status": 500,)"
                      R"( "body": "down"})"),
              "{\"ok\": true}\n");
    EngineClient client(folder->pki().caCertificate);
    test::Outcome outcome = client.post(url("/getinfo"), columnBody("hspl"));
    EXPECT_EQ(outcome.status, 500);
    EXPECT_EQ(outcome.body, "down");

    std::string recordings = control(socketPath, R"({"command": "recordings"})");
    // Only the start is compared, because the rest of the recording depends on the headers the
    // client adds. Hex lets arbitrary request bytes travel inside a JSON string on one line.
    EXPECT_EQ(recordings.rfind("{\"ok\": true, \"recordings\": [\"504f5354202f676574696e666f20", 0), 0u)
        << recordings; // "POST /getinfo " in hex
    EXPECT_EQ(control(socketPath, R"({"command": "reset"})"), "{\"ok\": true}\n");
    EXPECT_EQ(control(socketPath, R"({"command": "recordings"})"), "{\"ok\": true, \"recordings\": []}\n");

    struct Refusal
    {
        const char* line;
        const char* error;
    };
    for (const Refusal& refusal :
         {Refusal{"[1]", "a command is a JSON object"},
          Refusal{R"({"command": "dance"})", "unknown command \"dance\""},
          Refusal{R"({"command": "script", "path": "getinfo"})", "\"path\" must start with /"},
          Refusal{R"({"command": "script", "path": "/x", "fault": "melt"})", "unknown fault \"melt\""},
          Refusal{R"({"command": "script", "path": "/x", "count": 0})",
                  "\"count\" is not an integer from 1 to 1000000"}})
    {
        std::string expected = refusal.error;
        std::string escaped;
        for (char c : expected)
        {
            // The table holds the messages as people read them; the answer is JSON, so "dance"
            // arrives with a backslash before each quote. The messages contain no other character
            // that needs escaping.
            escaped += c == '"' ? std::string("\\\"") : std::string(1, c);
        }
        EXPECT_EQ(control(socketPath, refusal.line), "{\"ok\": false, \"error\": \"" + escaped + "\"}\n")
            << refusal.line;
    }
    socket.stop();
    // Stopping must also remove the socket's file.
    EXPECT_FALSE(fs::exists(socketPath));
}

// The sweep line moves the clock by the seconds asked (the moves add up in the server's hook) and
// reports what the pass held; a server without a sweep, and moves back or beyond ten years, are
// refused without calling it.
TEST_F(ScriptedFrontTest, controlSocketSweepMovesTheClockAndReportsTheHeldNotices)
{
    std::vector<int64_t> moves;
    // The commands go straight to answer(), so this socket is never started, and the answers lack
    // the newline that ends them on the wire.
    ControlSocket socket(*front, folder->testControlSocket(),
                         [&moves](int64_t seconds)
                         {
                             moves.push_back(seconds);
                             // Gives 2 for the first call and 4 for the second, so a held count
                             // that is fixed or left from an earlier sweep would show.
                             return moves.size() * 2;
                         });
    EXPECT_EQ(socket.answer(R"({"command": "sweep", "advance": 345600})"), R"({"ok": true, "held": 2})");
    EXPECT_EQ(socket.answer(R"({"command": "sweep"})"), R"({"ok": true, "held": 4})");
    // 345600 seconds are 4 days. A sweep without "advance" still calls the hook, with 0.
    EXPECT_EQ(moves, (std::vector<int64_t>{345600, 0}));

    struct Refusal
    {
        const char* line;
        const char* error;
    };
    // 316224000 is 3660 days of 86400 seconds, and the second row is one second more. The third
    // has a number in quotes, which is not taken as an integer. Here the messages are written with
    // their JSON escapes already in place.
    for (const Refusal& refusal : {Refusal{R"({"command": "sweep", "advance": -1})",
                                           "\\\"advance\\\" is not an integer from 0 to 316224000"},
                                   Refusal{R"({"command": "sweep", "advance": 316224001})",
                                           "\\\"advance\\\" is not an integer from 0 to 316224000"},
                                   Refusal{R"({"command": "sweep", "advance": "1"})",
                                           "\\\"advance\\\" is not an integer from 0 to 316224000"}})
    {
        EXPECT_EQ(socket.answer(refusal.line),
                  std::string("{\"ok\": false, \"error\": \"") + refusal.error + "\"}")
            << refusal.line;
    }
    // Still the two moves from above: the refused lines did not reach the hook.
    EXPECT_EQ(moves.size(), 2u);

    // Built without a hook, so even a valid advance is refused.
    ControlSocket without(*front, folder->testControlSocket());
    EXPECT_EQ(without.answer(R"({"command": "sweep", "advance": 60})"),
              R"({"ok": false, "error": "this server has no sweep"})");
}

} // namespace
} // namespace skyloftball::server
