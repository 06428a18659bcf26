// The HTTP client against a real HTTPS server on 127.0.0.1 with a test certificate authority.

#include "net/NetPlatformImpl.hpp"

#include "net/NetWorkerPool.hpp"
#include "support/LoopbackHttpsServer.hpp"
#include "utils/Errors.hpp"
#include "utils/Streams.hpp"
#include "utils/Text.hpp"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

namespace zid
{
namespace
{

using test::LoopbackHttpsServer;
using test::RecordedRequest;

// Records the one outcome a request should have, and anything beyond it.
class Recorder : public Net::HttpResponseListener
{
public:
    void handleHttpResponse(Net::HttpResponse& response) override
    {
        // Callbacks come from a worker while the test thread waits, so the counters and texts are
        // written under the lock that waitOutcomes() uses.
        std::unique_lock<std::mutex> held(lock);
        ++responses;
        status = response.getStatus().getStatusCode();
        body = toUtf8(response.getResultAsString());
        // Asks a second time on purpose, so a test can check that the body is handed out only
        // once.
        secondBody = toUtf8(response.getResultAsString());
        worker = NetWorkerPool::currentWorkerName();
        changed.notify_all();
        // The response is counted and announced before the throw. Unwinding then releases the
        // lock, which lets failed() take it when the client reports this same error.
        if (throwInHandler)
        {
            throw std::runtime_error("listener broke");
        }
    }

    void failed(std::exception_ptr error) override
    {
        std::unique_lock<std::mutex> held(lock);
        ++failures;
        // Tells a failure reported inside sendHttpRequest() on the caller's thread from one
        // reported by a worker.
        failedOn = std::this_thread::get_id();
        try
        {
            // An exception_ptr gives no direct access to its text; the error has to be thrown
            // again and caught to read the message.
            std::rethrow_exception(error);
        }
        catch (const std::exception& e)
        {
            message = e.what();
        }
        changed.notify_all();
    }

    void cancelled() override { ++cancellations; }

    // Waits for `count` outcomes of either kind.
    bool waitOutcomes(int count, int millis = 20000)
    {
        std::unique_lock<std::mutex> held(lock);
        // The condition is tested before the first wait, so an outcome that arrived earlier is not
        // missed. The result is false when the time runs out with fewer than `count` outcomes.
        return changed.wait_for(held, std::chrono::milliseconds(millis),
                                [&] { return responses + failures >= count; });
    }

    std::mutex lock;
    std::condition_variable changed;
    bool throwInHandler = false;
    int responses = 0;
    int failures = 0;
    int cancellations = 0;
    // Starts at 0 and not at -1, because -1 is a value the client really reports for a reply
    // without a status.
    int32_t status = 0;
    std::string body;
    std::string secondBody;
    std::string worker;
    std::string message;
    std::thread::id failedOn;
};

// One server serves the whole suite, while each test gets its own client. The server's request
// list therefore grows from test to test, and tests that count requests first note its size.
class NetClient : public testing::Test
{
protected:
    static void SetUpTestSuite() { server = std::make_unique<LoopbackHttpsServer>(); }
    static void TearDownTestSuite() { server.reset(); }

    void SetUp() override { client.setCertificateAuthorities(server->caFile()); }

    // Sends and waits for the outcome; returns the server's requests recorded since.
    void sendAndWait(Net::HttpRequest& request, Recorder& recorder)
    {
        client.sendHttpRequest(request, recorder);
        ASSERT_TRUE(recorder.waitOutcomes(1));
        // The entries go right after the listener returned; give the worker that moment.
        for (int i = 0; i < 200 && client.isInFlight(request); ++i)
        {
            // At most 200 rounds of 5 ms, so about one second, before the check below fails.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_FALSE(client.isInFlight(request));
    }

    static std::u16string url(const std::string& path) { return fromUtf8(server->url(path)); }

    static inline std::unique_ptr<LoopbackHttpsServer> server;
    NetPlatformImpl client{NetWorkerPool::UNBOUNDED};
};

TEST_F(NetClient, getAppendsTheContentAsQueryAndSendsNoBody)
{
    // Requests of earlier tests are still in the server's list; only what comes after this index
    // belongs to this test.
    const size_t before = server->requests().size();
    Net::HttpRequest request(Net::HttpMethods::GET);
    request.setUrl(url("/echo"));
    request.setContent(u"game=x&column=y");
    Recorder recorder;
    sendAndWait(request, recorder);

    EXPECT_EQ(recorder.responses, 1);
    EXPECT_EQ(recorder.failures, 0);
    EXPECT_EQ(recorder.status, 200);
    EXPECT_EQ(recorder.body, "");
    const auto seen = server->requests();
    ASSERT_EQ(seen.size(), before + 1);
    EXPECT_EQ(seen.back().method, "GET");
    EXPECT_EQ(seen.back().target, "/echo?game=x&column=y");
    EXPECT_EQ(seen.back().body, "");
    // With the content moved into the query there is no body, so no length may be announced
    // either, not even 0.
    EXPECT_FALSE(seen.back().header("Content-Length").has_value());
}

TEST_F(NetClient, postSendsTheContentAsUtf8BodyWithItsHeaders)
{
    Net::HttpRequest request(Net::HttpMethods::POST);
    request.setUrl(url("/echo"));
    // The u with diaeresis is one UTF-16 unit but two bytes, c3 bc, in the UTF-8 body expected
    // below.
    request.setContent(u"{\"name\":\"J\u00fcrgen\"}");
    request.setHeader(u"Content-Type", u"application/json");
    // A header with an empty value must still be sent, not dropped; the server is asked for it
    // below.
    request.setHeader(u"X-Empty", u"");
    Recorder recorder;
    sendAndWait(request, recorder);

    EXPECT_EQ(recorder.status, 200);
    EXPECT_EQ(recorder.body, "{\"name\":\"J\xc3\xbcrgen\"}");
    EXPECT_EQ(recorder.secondBody, "") << "the body is handed out once";
    // rfind with position 0 can only match at the start, so this is a "starts with" check that
    // leaves the worker's number open.
    EXPECT_EQ(recorder.worker.rfind("NetThread", 0), 0u) << recorder.worker;
    const auto last = server->requests().back();
    EXPECT_EQ(last.method, "POST");
    EXPECT_EQ(last.target, "/echo");
    EXPECT_EQ(last.header("Content-Type"), "application/json");
    EXPECT_EQ(last.header("X-Empty"), "");
    // An Expect header would have the client wait for an interim reply before it sends the body.
    EXPECT_FALSE(last.header("Expect").has_value());
}

// The two flags choose which kinds of content the request gets; both may be set, to see which one
// wins. contentLengthSent is separate from sentBody because an empty body can go out with or
// without the header.
struct BodyCase
{
    const char* name;
    const char16_t* method;
    bool content;
    bool stream;
    const char* sentBody;
    bool contentLengthSent;
    const char* target;
};

class NetClientBodies : public NetClient, public testing::WithParamInterface<BodyCase>
{
};

TEST_P(NetClientBodies, sendsTheBodyTheMethodCalls)
{
    const BodyCase& c = GetParam();
    Net::HttpRequest request(c.method);
    request.setUrl(url("/echo"));
    // The stream is only passed by pointer, so it is declared outside the if and lives until the
    // transfer is over. Its six bytes match the length given to setContent().
    ByteArrayInputStream stream(std::vector<uint8_t>{'s', 't', 'r', 'e', 'a', 'm'});
    if (c.content)
    {
        request.setContent(u"a=1");
    }
    if (c.stream)
    {
        request.setContent(&stream, 6);
    }
    Recorder recorder;
    sendAndWait(request, recorder);
    ASSERT_EQ(recorder.responses, 1) << recorder.message;
    const auto last = server->requests().back();
    EXPECT_EQ(last.method, toUtf8(c.method)) << "the method text goes out unchanged";
    EXPECT_EQ(last.body, c.sentBody);
    EXPECT_EQ(last.header("Content-Length").has_value(), c.contentLengthSent);
    EXPECT_EQ(last.target, c.target);
}

// The method's case does not matter for choosing how content is sent, yet the text itself goes out
// as written: "get" with a=1 gives the target /echo?a=1 and the method "get". Text content is
// preferred to a stream, and DELETE sends neither query nor body.
INSTANTIATE_TEST_SUITE_P(
    Methods, NetClientBodies,
    testing::Values(BodyCase{"getWithoutContent", u"GET", false, false, "", false, "/echo"},
                    BodyCase{"lowerCaseGetAppendsQuery", u"get", true, false, "", false, "/echo?a=1"},
                    BodyCase{"putSendsContent", u"PUT", true, false, "a=1", true, "/echo"},
                    BodyCase{"lowerCasePatchSendsContent", u"patch", true, false, "a=1", true, "/echo"},
                    BodyCase{"postSendsStream", u"POST", false, true, "stream", true, "/echo"},
                    BodyCase{"contentWinsOverStream", u"POST", true, true, "a=1", true, "/echo"},
                    BodyCase{"postWithNeitherSendsNoBody", u"POST", false, false, "", false, "/echo"},
                    BodyCase{"deleteIgnoresContent", u"DELETE", true, false, "", false, "/echo"}),
    [](const testing::TestParamInfo<BodyCase>& p) { return std::string(p.param.name); });

// Empty content is not the same as no content: here a length of 0 is announced, while a POST with
// nothing set sends no Content-Length at all.
TEST_F(NetClient, postWithEmptyContentSendsAnEmptyBody)
{
    Net::HttpRequest request(Net::HttpMethods::POST);
    request.setUrl(url("/echo"));
    request.setContent(u"");
    Recorder recorder;
    sendAndWait(request, recorder);
    EXPECT_EQ(server->requests().back().header("Content-Length"), "0");
}

struct ReplyCase
{
    const char* name;
    const char16_t* method;
    const char* path;
    bool followRedirects;
    int32_t status;
    const char* body;
};

class NetClientReplies : public NetClient, public testing::WithParamInterface<ReplyCase>
{
};

TEST_P(NetClientReplies, handsTheReplyToTheListener)
{
    const ReplyCase& c = GetParam();
    Net::HttpRequest request(c.method);
    request.setUrl(url(c.path));
    request.setFollowRedirects(c.followRedirects);
    // Each case carries content, whatever its method, and the expected reply must come out the
    // same.
    request.setContent(u"payload");
    Recorder recorder;
    sendAndWait(request, recorder);
    ASSERT_EQ(recorder.responses, 1) << recorder.message;
    EXPECT_EQ(recorder.failures, 0);
    EXPECT_EQ(recorder.status, c.status);
    EXPECT_EQ(recorder.body, c.body);
}

// An HTTP error such as 404 is a normal response with a readable body, not a failure. With
// redirects off, the 302 itself and its body "moved" reach the listener. A reply without a status
// line also counts as a response, with status -1. The bytes ef bf bd are U+FFFD, put in place of a
// malformed byte.
INSTANTIATE_TEST_SUITE_P(
    Replies, NetClientReplies,
    testing::Values(ReplyCase{"notFoundBodyIsReadable", u"GET", "/missing", true, 404, "no such page"},
                    ReplyCase{"malformedUtf8BecomesReplacement", u"GET", "/text", true, 200,
                              "h\xc3\xa9llo \xef\xbf\xbd!"},
                    ReplyCase{"redirectRefused", u"POST", "/redirect", false, 302, "moved"},
                    ReplyCase{"redirectFollowed", u"GET", "/redirect", true, 200, ""},
                    ReplyCase{"headReadsNoBody", u"HEAD", "/missing", true, 404, ""},
                    ReplyCase{"noStatusLineGivesMinusOne", u"GET", "/garbage", true, -1, ""}),
    [](const testing::TestParamInfo<ReplyCase>& p) { return std::string(p.param.name); });

// The counterpart of the growingBodyTooLarge case: the same path delivers all 5000 bytes under the
// default limit and fails under a limit of 1000.
TEST_F(NetClient, unsizedReplyArrivesWhole)
{
    Net::HttpRequest request(Net::HttpMethods::GET);
    request.setUrl(url("/big-unsized"));
    Recorder recorder;
    sendAndWait(request, recorder);
    EXPECT_EQ(recorder.body, std::string(5000, 'x'));
}

// Only the start of the message is compared, since the rest may carry details of the transfer.
struct FailureCase
{
    const char* name;
    const char* path;
    size_t maxBody;
    const char* messageStart;
};

class NetClientFailures : public NetClient, public testing::WithParamInterface<FailureCase>
{
};

TEST_P(NetClientFailures, reportFailedOnTheWorkerAndNoResponse)
{
    const FailureCase& c = GetParam();
    // The limit is set on the client, not on the request, and has to be in place before the send.
    client.setMaxBodyBytes(c.maxBody);
    Net::HttpRequest request(Net::HttpMethods::GET);
    request.setUrl(url(c.path));
    Recorder recorder;
    sendAndWait(request, recorder);
    EXPECT_EQ(recorder.responses, 0);
    EXPECT_EQ(recorder.failures, 1);
    // These errors show up during the transfer, so they must be reported from another thread than
    // the one that called send.
    EXPECT_NE(recorder.failedOn, std::this_thread::get_id());
    EXPECT_EQ(recorder.message.rfind(c.messageStart, 0), 0u) << recorder.message;
}

// Both oversized bodies give the same message, whether the announced length or the bytes received
// pass the 1000. Running out of redirects, or being sent from https to http, fails the request as
// a whole; the listener does not get the redirect as its response.
INSTANTIATE_TEST_SUITE_P(
    Failures, NetClientFailures,
    testing::Values(
        FailureCase{"bodyCutOff", "/cut", NetPlatformImpl::DEFAULT_MAX_BODY_BYTES, "HTTP reply cut off: "},
        FailureCase{"announcedBodyTooLarge", "/big", 1000, "HTTP reply body larger than 1000 bytes"},
        FailureCase{"growingBodyTooLarge", "/big-unsized", 1000, "HTTP reply body larger than 1000 bytes"},
        FailureCase{"tooManyRedirects", "/redirect-loop", NetPlatformImpl::DEFAULT_MAX_BODY_BYTES,
                    "HTTP request failed: "},
        FailureCase{"neverFromHttpsToHttp", "/redirect-http", NetPlatformImpl::DEFAULT_MAX_BODY_BYTES,
                    "HTTP request failed: "}),
    [](const testing::TestParamInfo<FailureCase>& p) { return std::string(p.param.name); });

TEST_F(NetClient, redirectsStopAfterTenInARow)
{
    const size_t before = server->requests().size();
    Net::HttpRequest request(Net::HttpMethods::GET);
    request.setUrl(url("/redirect-loop"));
    Recorder recorder;
    sendAndWait(request, recorder);
    EXPECT_EQ(recorder.failures, 1);
    // The server sees the first request plus one for each redirect followed; the redirect after
    // the last allowed one is not followed.
    EXPECT_EQ(server->requests().size() - before, 1u + NetPlatformImpl::MAX_REDIRECTS);
}

// The one case here where a listener hears twice: the response is delivered, and the error it
// throws comes back through failed(). sendAndWait() waits for a single outcome, so the waiting is
// written out with a count of 2.
TEST_F(NetClient, anErrorInHandleHttpResponseReachesFailedToo)
{
    Net::HttpRequest request(Net::HttpMethods::GET);
    request.setUrl(url("/echo"));
    Recorder recorder;
    recorder.throwInHandler = true;
    client.sendHttpRequest(request, recorder);
    ASSERT_TRUE(recorder.waitOutcomes(2));
    EXPECT_EQ(recorder.responses, 1);
    EXPECT_EQ(recorder.failures, 1);
    EXPECT_EQ(recorder.message, "listener broke");
    for (int i = 0; i < 200 && client.isInFlight(request); ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_FALSE(client.isInFlight(request));
}

// Changing the content is fine here because sendAndWait() returns only after the first transfer
// has ended. Each outcome must go to the recorder of its own send.
TEST_F(NetClient, aRequestCanBeSentAgainAfterItsOutcome)
{
    Net::HttpRequest request(Net::HttpMethods::POST);
    request.setUrl(url("/echo"));
    request.setContent(u"once");
    Recorder first;
    sendAndWait(request, first);
    request.setContent(u"twice");
    Recorder second;
    sendAndWait(request, second);
    EXPECT_EQ(first.body, "once");
    EXPECT_EQ(second.body, "twice");
}

// Sends its request again, with new content, from inside handleHttpResponse: the way a caller
// sends its next request from the same slot as soon as it is told.
class Resender : public Recorder
{
public:
    // Keeps references only, so client, request and next recorder must all outlive the transfer.
    Resender(NetPlatformImpl& client_, Net::HttpRequest& request_, Recorder& next_)
        : client(client_), request(request_), next(next_)
    {
    }

    void handleHttpResponse(Net::HttpResponse& response) override
    {
        // The base handler returns, and with it gives up its lock, before the next send starts.
        Recorder::handleHttpResponse(response);
        request.setContent(u"second");
        // The first transfer has not finished yet, as its listener is still running. The client
        // must accept the same request object again at this point.
        client.sendHttpRequest(request, next);
    }

    NetPlatformImpl& client;
    Net::HttpRequest& request;
    Recorder& next;
};

// Two transfers share one request object for a moment. The end of the first must not remove or
// answer the second, or `next` would wait in vain.
TEST_F(NetClient, aRequestSentAgainFromItsListenerGetsItsReply)
{
    Net::HttpRequest request(Net::HttpMethods::POST);
    request.setUrl(url("/echo"));
    request.setContent(u"first");
    Recorder next;
    Resender first(client, request, next);
    client.sendHttpRequest(request, first);
    ASSERT_TRUE(first.waitOutcomes(1));
    ASSERT_TRUE(next.waitOutcomes(1, 10000));
    EXPECT_EQ(first.body, "first");
    EXPECT_EQ(next.responses, 1);
    EXPECT_EQ(next.failures, 0);
    EXPECT_EQ(next.body, "second");
    for (int i = 0; i < 200 && client.isInFlight(request); ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_FALSE(client.isInFlight(request));
    // The first listener still has exactly one outcome after the second transfer is done, so the
    // second reply did not go to it.
    EXPECT_EQ(first.responses + first.failures, 1);
}

// An early failure must leave the running transfer's bookkeeping alone, although both belong to
// the same request object.
TEST_F(NetClient, aResendThatFailsEarlyLeavesTheTransferInFlightAlone)
{
    Net::HttpRequest request(Net::HttpMethods::GET);
    request.setUrl(url("/hang"));
    request.setTimeOut(1500);
    Recorder hanging;
    const size_t before = server->requests().size();
    client.sendHttpRequest(request, hanging);
    // Waits until the server has the request, so the transfer is truly under way before the URL is
    // changed.
    ASSERT_TRUE(server->waitForRequests(before + 1, 10000));
    request.setUrl(u"not an address");
    Recorder refused;
    client.sendHttpRequest(request, refused);
    // No wait is needed: a bad URL is reported before sendHttpRequest() returns.
    EXPECT_EQ(refused.failures, 1);
    EXPECT_TRUE(client.isInFlight(request));
    // The transfer in flight still reports to its own listener when the server stays silent.
    ASSERT_TRUE(hanging.waitOutcomes(1));
    // After the 1500 ms timeout the silent server counts as a response with status -1, not as a
    // failure.
    EXPECT_EQ(hanging.responses, 1);
    EXPECT_EQ(hanging.status, -1);
    EXPECT_EQ(refused.responses, 0);
}

// A connection belongs to the client and not to a request: each step builds a new request, yet
// steps a to d must share one connection. The server closes it after d, so e opens a second one
// and f reuses that.
TEST_F(NetClient, requestsToOneHostKeepTheirConnection)
{
    struct Step
    {
        const char* path;
        const char* content;
    };
    // /echo closes the connection after its reply; the next request must connect again.
    const Step steps[] = {{"/keep", "a"}, {"/keep", "b"}, {"/keep", "c"},
                          {"/echo", "d"}, {"/keep", "e"}, {"/keep", "f"}};
    const size_t before = server->requests().size();
    for (const Step& step : steps)
    {
        Net::HttpRequest request(Net::HttpMethods::POST);
        request.setUrl(url(step.path));
        request.setContent(fromUtf8(step.content));
        Recorder recorder;
        sendAndWait(request, recorder);
        EXPECT_EQ(recorder.status, 200) << step.content;
        EXPECT_EQ(recorder.body, step.content);
    }
    const auto seen = server->requests();
    ASSERT_EQ(seen.size(), before + 6);
    // Skips the requests of earlier tests, so r[0] is step a. The size check above makes indexes 0
    // to 5 valid.
    const RecordedRequest* r = seen.data() + before;
    EXPECT_EQ(r[1].connection, r[0].connection);
    EXPECT_EQ(r[2].connection, r[0].connection);
    EXPECT_EQ(r[3].connection, r[0].connection);
    EXPECT_NE(r[4].connection, r[0].connection);
    EXPECT_EQ(r[5].connection, r[4].connection);
}

// A null url or headerName means that the setter is not called at all, which is different from
// passing an empty text.
struct EarlyCase
{
    const char* name;
    const char16_t* method;
    const char16_t* url;
    const char16_t* headerName;
    const char16_t* headerValue;
    const char* message;
};

class NetClientEarlyFailures : public NetClient, public testing::WithParamInterface<EarlyCase>
{
};

// The failure is complete when send returns, so nothing is waited for. A worker count of 0 shows
// that the request was refused before any thread was started for it.
TEST_P(NetClientEarlyFailures, failOnTheCallingThreadBeforeSendReturns)
{
    const EarlyCase& c = GetParam();
    Net::HttpRequest request(c.method);
    if (c.url != nullptr)
    {
        request.setUrl(c.url);
    }
    if (c.headerName != nullptr)
    {
        request.setHeader(c.headerName, c.headerValue);
    }
    Recorder recorder;
    client.sendHttpRequest(request, recorder);
    EXPECT_EQ(recorder.failures, 1);
    EXPECT_EQ(recorder.responses, 0);
    EXPECT_EQ(recorder.failedOn, std::this_thread::get_id());
    EXPECT_EQ(recorder.message, c.message);
    EXPECT_FALSE(client.isInFlight(request));
    EXPECT_EQ(client.workerCount(), 0);
}

// Port 99999 is above 65535, the highest a URL can name. An address without a scheme counts as
// malformed, while ftp parses but is not supported. A line break inside a header value would start
// a new header line, so the whole request is refused, and the message repeats the value unchanged.
INSTANTIATE_TEST_SUITE_P(
    Early, NetClientEarlyFailures,
    testing::Values(
        EarlyCase{"noUrl", u"POST", nullptr, nullptr, nullptr,
                  "can't process a HTTP request without URL set"},
        EarlyCase{"malformedUrl", u"GET", u"https://127.0.0.1:99999/x", nullptr, nullptr,
                  "Malformed URL: https://127.0.0.1:99999/x"},
        EarlyCase{"noScheme", u"GET", u"127.0.0.1/x", nullptr, nullptr, "Malformed URL: 127.0.0.1/x"},
        EarlyCase{"otherProtocol", u"GET", u"ftp://127.0.0.1/x", nullptr, nullptr,
                  "Unsupported protocol: ftp"},
        EarlyCase{"methodRefused", u"GE T", u"https://127.0.0.1/x", nullptr, nullptr,
                  "Invalid HTTP method: GE T"},
        EarlyCase{"headerNameRefused", u"GET", u"https://127.0.0.1/x", u"Bad Name", u"v",
                  "Illegal character(s) in message header field: Bad Name"},
        EarlyCase{"headerValueRefused", u"GET", u"https://127.0.0.1/x", u"X-A", u"v\r\nX-B: injected",
                  "Illegal character(s) in message header value: v\r\nX-B: injected"}),
    [](const testing::TestParamInfo<EarlyCase>& p) { return std::string(p.param.name); });

// The connection stands and the request is out, so running into the timeout gives a response with
// status -1 and an empty body. A timeout while still connecting is a failure instead, as
// aStalledConnectTimesOutAsFailure shows.
TEST_F(NetClient, aServerThatNeverRepliesTimesOutWithoutStatus)
{
    Net::HttpRequest request(Net::HttpMethods::GET);
    request.setUrl(url("/hang"));
    request.setTimeOut(300);
    Recorder recorder;
    const auto start = std::chrono::steady_clock::now();
    sendAndWait(request, recorder);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(recorder.responses, 1) << recorder.message;
    EXPECT_EQ(recorder.status, -1);
    EXPECT_EQ(recorder.body, "");
    // The lower bound shows that the client really waited its 300 ms; the upper one is wide to
    // allow for a slow machine.
    EXPECT_GE(took, std::chrono::milliseconds(300));
    EXPECT_LT(took, std::chrono::seconds(5));
}

// Uses a server of its own, built to stall, instead of the shared one. No request could be sent
// yet, so the timeout is reported through failed() and no response is made.
TEST(NetClientHandshake, aStalledConnectTimesOutAsFailure)
{
    LoopbackHttpsServer stalled(true);
    NetPlatformImpl client(NetWorkerPool::UNBOUNDED);
    client.setCertificateAuthorities(stalled.caFile());
    Net::HttpRequest request(Net::HttpMethods::GET);
    request.setUrl(fromUtf8(stalled.url("/echo")));
    request.setTimeOut(300);
    Recorder recorder;
    const auto start = std::chrono::steady_clock::now();
    client.sendHttpRequest(request, recorder);
    ASSERT_TRUE(recorder.waitOutcomes(1));
    EXPECT_EQ(recorder.failures, 1);
    EXPECT_EQ(recorder.responses, 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(recorder.message.rfind("HTTP request failed: ", 0), 0u) << recorder.message;
}

TEST(NetClientTrust, anUntrustedServerIsRefused)
{
    LoopbackHttpsServer server;
    NetPlatformImpl client(NetWorkerPool::UNBOUNDED);
    // The process id keeps test runs at the same time from writing to the same file.
    const std::string otherFolder = "/tmp/zid-untrusted-ca-" + std::to_string(::getpid()) + ".pem";
    {
        // Trust only an authority that did not sign the server: the one of a second server.
        LoopbackHttpsServer other;
        // The certificate is copied while the second server exists, so the trust file does not
        // depend on it after the block ends.
        std::system(("cp " + other.caFile() + " " + otherFolder).c_str());
    }
    client.setCertificateAuthorities(otherFolder);
    Net::HttpRequest request(Net::HttpMethods::GET);
    request.setUrl(fromUtf8(server.url("/echo")));
    Recorder recorder;
    client.sendHttpRequest(request, recorder);
    ASSERT_TRUE(recorder.waitOutcomes(1));
    EXPECT_EQ(recorder.failures, 1);
    EXPECT_EQ(recorder.responses, 0);
    // The refusal comes during the handshake, before any HTTP is sent, so the server has recorded
    // nothing.
    EXPECT_TRUE(server.requests().empty());
    std::remove(otherFolder.c_str());
}

// The pool may have one worker: the hanging request occupies it and the second one stays in the
// queue. dispose() has to settle both kinds, the running and the waiting.
TEST(NetClientShutdown, disposeAbortsRequestsInFlightAndRefusesNewOnes)
{
    LoopbackHttpsServer server;
    auto client = std::make_unique<NetPlatformImpl>(1);
    client->setCertificateAuthorities(server.caFile());
    Net::HttpRequest hanging(Net::HttpMethods::GET);
    hanging.setUrl(fromUtf8(server.url("/hang")));
    Net::HttpRequest queued(Net::HttpMethods::GET);
    queued.setUrl(fromUtf8(server.url("/echo")));
    Recorder first;
    Recorder second;
    client->sendHttpRequest(hanging, first);
    client->sendHttpRequest(queued, second);
    // Makes sure that the first request is really at the server, so dispose() meets a transfer in
    // progress.
    ASSERT_TRUE(server.waitForRequests(1, 10000));
    EXPECT_EQ(client->workerCount(), 1) << "a bound of one keeps the second request waiting";

    const auto start = std::chrono::steady_clock::now();
    client->dispose();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(client->workerCount(), 0);
    // The counts are read without waiting, so both failures must have been delivered by the time
    // dispose() returns.
    EXPECT_EQ(first.failures, 1);
    EXPECT_EQ(first.message, NetPlatformImpl::SHUT_DOWN_MESSAGE);
    EXPECT_EQ(second.failures, 1);
    EXPECT_EQ(second.message, NetPlatformImpl::SHUT_DOWN_MESSAGE);
    // Only the hanging request reached the server; the queued one was failed without being sent.
    EXPECT_EQ(server.requests().size(), 1u);

    // After dispose() a send is still allowed but fails at once on the calling thread, as no
    // worker is left to report it.
    Recorder late;
    client->sendHttpRequest(queued, late);
    EXPECT_EQ(late.failures, 1);
    EXPECT_EQ(late.failedOn, std::this_thread::get_id());
    EXPECT_EQ(late.message, NetPlatformImpl::SHUT_DOWN_MESSAGE);
}

TEST(NetClientWorkers, aBurstGetsOneWorkerEachNamedInOrder)
{
    LoopbackHttpsServer server;
    NetPlatformImpl client(NetWorkerPool::UNBOUNDED);
    client.setCertificateAuthorities(server.caFile());
    constexpr int COUNT = 4;
    // The list must hold COUNT entries; a longer array would fill up with default-constructed
    // requests.
    Net::HttpRequest requests[COUNT] = {Net::HttpRequest(u"GET"), Net::HttpRequest(u"GET"),
                                        Net::HttpRequest(u"GET"), Net::HttpRequest(u"GET")};
    Recorder recorders[COUNT];
    for (int i = 0; i < COUNT; ++i)
    {
        // The silent path keeps each worker busy for up to 1500 ms, so none becomes free to take a
        // later request and the pool has to start another.
        requests[i].setUrl(fromUtf8(server.url("/hang")));
        requests[i].setTimeOut(1500);
        client.sendHttpRequest(requests[i], recorders[i]);
    }
    // All four wait at the server at once: each runs on its own worker.
    EXPECT_TRUE(server.waitForRequests(COUNT, 10000));
    EXPECT_EQ(client.workerCount(), COUNT);
    std::vector<std::string> names;
    for (Recorder& r : recorders)
    {
        // Each request ends in a timeout, which counts as a response, so handleHttpResponse() runs
        // and notes the worker's name.
        ASSERT_TRUE(r.waitOutcomes(1));
        names.push_back(r.worker);
    }
    // Which worker gets which request is left open, so only the set of names is compared. Sorting
    // as text gives the right order here because the numbers have one digit.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"NetThread0", "NetThread1", "NetThread2", "NetThread3"}));
}

} // namespace
} // namespace zid
