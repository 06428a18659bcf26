// The scripted front's request reader: whole requests from any split of the bytes, exact raw
// copies, keep-alive, pipelining, and the refusals with their statuses.

#include "testmode/HttpRequestReader.hpp"

#include <string>

#include <gtest/gtest.h>

namespace skyloftball::server
{
namespace
{

using State = HttpRequestReader::State;

// The lower-case header name and the extra blanks around the 5 are deliberate input: the raw copy
// must keep them while the parsed value loses the blanks. The body {"a"} is exactly 5 bytes.
const std::string POST = "POST /getinfo?x=1 HTTP/1.1\r\n"
                         "Host: 127.0.0.1\r\n"
                         "Content-Type: application/json\r\n"
                         "content-length:  5 \r\n"
                         "\r\n"
                         "{\"a\"}";

TEST(HttpRequestReader, readsARequestWhateverTheSplit)
{
    // A step of n makes the first cut after n bytes, so over the whole loop each position in the
    // request is a cut once, from one byte at a time up to the request in one piece.
    for (size_t step = 1; step <= POST.size(); ++step)
    {
        HttpRequestReader reader;
        State state = State::NeedMore;
        for (size_t i = 0; i < POST.size(); i += step)
        {
            // Checked before each further piece: a reader that reports Complete or Bad while bytes
            // are still to come fails here.
            ASSERT_EQ(state, State::NeedMore) << "step " << step;
            state = reader.feed(std::string_view(POST).substr(i, step));
        }
        ASSERT_EQ(state, State::Complete) << "step " << step;
        const ParsedHttpRequest& request = reader.request();
        EXPECT_EQ(request.head.method, "POST");
        EXPECT_EQ(request.head.target, "/getinfo?x=1");
        EXPECT_EQ(request.path(), "/getinfo");
        EXPECT_EQ(request.body, "{\"a\"}");
        EXPECT_EQ(request.raw, POST);
        ASSERT_EQ(request.head.headers.size(), 3u);
        // The name stays as it was sent, and only the value is trimmed. The lookups below show
        // that header() ignores case.
        EXPECT_EQ(request.head.headers[2].first, "content-length");
        EXPECT_EQ(request.head.headers[2].second, "5");
        ASSERT_NE(request.header("Content-Type"), nullptr);
        EXPECT_EQ(*request.header("CONTENT-TYPE"), "application/json");
        EXPECT_TRUE(request.keepAlive);
    }
}

TEST(HttpRequestReader, pipelinedRequestsComeOneAfterAnother)
{
    HttpRequestReader reader;
    std::string second = "GET /pictures/a.png HTTP/1.1\r\nConnection: close\r\n\r\n";
    // One feed carries two whole requests and the start of a third. feed() stops at the first, and
    // next() must find the second in the bytes already held, without another feed.
    ASSERT_EQ(reader.feed(POST + second + "GET /"), State::Complete);
    EXPECT_EQ(reader.request().raw, POST);
    ASSERT_EQ(reader.next(), State::Complete);
    EXPECT_EQ(reader.request().raw, second);
    EXPECT_EQ(reader.request().body, "");
    EXPECT_FALSE(reader.request().keepAlive);
    EXPECT_EQ(reader.next(), State::NeedMore);
    // The unfinished "GET /" is 5 bytes and stays buffered for the next feed.
    EXPECT_EQ(reader.pendingBytes(), 5u);
}

// One row of the keep-alive table. The name becomes part of the test's name, so it may hold only
// letters and digits, as googletest asks.
struct KeepAliveCase
{
    const char* name;
    const char* version;
    const char* connection; // null: no header
    bool keepAlive;
};

class HttpRequestReaderKeepAlive : public ::testing::TestWithParam<KeepAliveCase>
{
};

TEST_P(HttpRequestReaderKeepAlive, followsVersionAndConnectionHeader)
{
    const KeepAliveCase& c = GetParam();
    std::string text = std::string("GET / ") + c.version + "\r\n";
    if (c.connection != nullptr)
    {
        text += std::string("Connection: ") + c.connection + "\r\n";
    }
    text += "\r\n";
    HttpRequestReader reader;
    ASSERT_EQ(reader.feed(text), State::Complete);
    EXPECT_EQ(reader.request().keepAlive, c.keepAlive);
}

// HTTP/1.1 stays open and HTTP/1.0 closes unless the header says otherwise. "Close" with a capital
// shows that the header's value is compared without regard to case.
INSTANTIATE_TEST_SUITE_P(Cases, HttpRequestReaderKeepAlive,
                         ::testing::Values(KeepAliveCase{"http11", "HTTP/1.1", nullptr, true},
                                           KeepAliveCase{"http11Close", "HTTP/1.1", "Close", false},
                                           KeepAliveCase{"http10", "HTTP/1.0", nullptr, false},
                                           KeepAliveCase{"http10KeepAlive", "HTTP/1.0", "keep-alive", true}),
                         [](const ::testing::TestParamInfo<KeepAliveCase>& param)
                         { return std::string(param.param.name); });

// The bytes are a std::string because some rows build their text at run time.
struct RefusalCase
{
    const char* name;
    std::string bytes;
    int status;
};

class HttpRequestReaderRefusal : public ::testing::TestWithParam<RefusalCase>
{
};

TEST_P(HttpRequestReaderRefusal, refusesWithItsStatus)
{
    HttpRequestReader reader;
    EXPECT_EQ(reader.feed(GetParam().bytes), State::Bad);
    EXPECT_EQ(reader.errorStatus(), GetParam().status) << reader.errorReason();
    EXPECT_FALSE(reader.errorReason().empty());
    // Bad is final: even a well-formed request fed afterwards changes nothing, and its bytes are
    // not kept.
    EXPECT_EQ(reader.feed("GET / HTTP/1.1\r\n\r\n"), State::Bad) << "a refused connection reads nothing more";
    EXPECT_EQ(reader.pendingBytes(), 0u);
}

// The length rows sit at the edges: 16385 is one above the largest body, and the twenty nines do
// not fit in 64 bits, so a parser that wrapped around would miss the 413. Both are refused from
// the head alone, with no body sent. headTooLarge has no blank line, so the reader must refuse
// while the head is still incomplete.
INSTANTIATE_TEST_SUITE_P(
    Cases, HttpRequestReaderRefusal,
    ::testing::Values(RefusalCase{"noVersion", "GET /\r\n\r\n", 400},
                      RefusalCase{"targetNotAPath", "GET getinfo HTTP/1.1\r\n\r\n", 400},
                      RefusalCase{"spaceInMethod", "GE\x01T / HTTP/1.1\r\n\r\n", 400},
                      RefusalCase{"otherVersion", "GET / HTTP/2.0\r\n\r\n", 505},
                      RefusalCase{"headerWithoutColon", "GET / HTTP/1.1\r\nHost 1\r\n\r\n", 400},
                      RefusalCase{"foldedHeader", "GET / HTTP/1.1\r\nA: 1\r\n  2\r\n\r\n", 400},
                      RefusalCase{"signedLength", "POST / HTTP/1.1\r\nContent-Length: -1\r\n\r\n", 400},
                      RefusalCase{"differingLengths",
                                  "POST / HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab", 400},
                      RefusalCase{"chunked", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", 501},
                      RefusalCase{"bodyTooLarge", "POST / HTTP/1.1\r\nContent-Length: 16385\r\n\r\n", 413},
                      RefusalCase{"hugeLength",
                                  "POST / HTTP/1.1\r\nContent-Length: 99999999999999999999\r\n\r\n", 413},
                      RefusalCase{"headTooLarge", "GET / HTTP/1.1\r\nA: " + std::string(17000, 'a'), 431},
                      RefusalCase{"tooManyHeaders",
                                  []
                                  {
                                      // 101 headers of 6 bytes make 606 bytes, far less than
                                      // headTooLarge sends, so it is their number that is refused
                                      // and not their size.
                                      std::string text = "GET / HTTP/1.1\r\n";
                                      for (int i = 0; i < 101; ++i)
                                      {
                                          text += "A: 1\r\n";
                                      }
                                      return text + "\r\n";
                                  }(),
                                  431}),
    [](const ::testing::TestParamInfo<RefusalCase>& param) { return std::string(param.param.name); });

TEST(HttpRequestReader, largestBodyIsTaken)
{
    HttpRequestReader reader;
    std::string body(HttpRequestReader::MAX_BODY_BYTES, 'x');
    // The literal 16384 has to equal MAX_BODY_BYTES: with a smaller constant the request would
    // stay incomplete. Together with the bodyTooLarge row this fixes the limit to the byte.
    EXPECT_EQ(reader.feed("POST / HTTP/1.1\r\nContent-Length: 16384\r\n\r\n" + body), State::Complete);
    EXPECT_EQ(reader.request().body, body);
}

} // namespace
} // namespace skyloftball::server
