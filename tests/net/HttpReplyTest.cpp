// The reply record the HTTP client fills while a reply arrives: status lines, the announced length
// and the body limit.

#include "net/HttpReply.hpp"

#include "utils/Text.hpp"

#include <string>

#include <gtest/gtest.h>

namespace zid
{
namespace
{

// An expected status of -1 means the line is not accepted as a status line. The name becomes the
// suffix of the generated test, so it must be unique in the list and made of letters and digits,
// as gtest requires.
struct StatusCase
{
    const char* name;
    const char* line;
    int32_t status;
};

class HttpReplyStatusLine : public testing::TestWithParam<StatusCase>
{
};

TEST_P(HttpReplyStatusLine, readsTheCodeOrNothing)
{
    EXPECT_EQ(HttpReply::parseStatusLine(GetParam().line), GetParam().status);
}

// The accepted shape is an upper-case HTTP/, a version, a space and exactly three digits: 20, 2000
// and 2x0 all give -1 instead of a partial number. The reason text and the line end may be absent,
// so "HTTP/1.1 500" still gives 500.
INSTANTIATE_TEST_SUITE_P(Lines, HttpReplyStatusLine,
                         testing::Values(StatusCase{"http11", "HTTP/1.1 200 OK\r\n", 200},
                                         StatusCase{"http10", "HTTP/1.0 404 Not Found\r\n", 404},
                                         StatusCase{"http2NoReason", "HTTP/2 302\r\n", 302},
                                         StatusCase{"noLineEnd", "HTTP/1.1 500", 500},
                                         StatusCase{"header", "Content-Length: 5\r\n", -1},
                                         StatusCase{"empty", "", -1}, StatusCase{"blankLine", "\r\n", -1},
                                         StatusCase{"lowerCase", "http/1.1 200 OK\r\n", -1},
                                         StatusCase{"noVersion", "HTTP/ 200 OK\r\n", -1},
                                         StatusCase{"twoDigits", "HTTP/1.1 20 OK\r\n", -1},
                                         StatusCase{"fourDigits", "HTTP/1.1 2000 OK\r\n", -1},
                                         StatusCase{"letters", "HTTP/1.1 2x0 OK\r\n", -1},
                                         StatusCase{"cutShort", "HTTP/1.1 20", -1},
                                         StatusCase{"noSpace", "HTTP/1.1200 OK\r\n", -1}),
                         [](const testing::TestParamInfo<StatusCase>& p)
                         { return std::string(p.param.name); });

// One record takes the lines of several replies in a row, as when a redirect is followed. The
// second status line must drop the length 5 and the body "moved", or the redirect's bytes would
// end up in front of the final body.
TEST(HttpReply, aNewStatusLineStartsANewReply)
{
    HttpReply reply(100);
    EXPECT_FALSE(reply.statusSeen());
    EXPECT_EQ(reply.statusCode(), -1);
    reply.headerLine("HTTP/1.1 302 Found\r\n");
    // The lower-case name and the extra spaces are deliberate: the name matches in either case and
    // the blanks around the 5 are skipped.
    reply.headerLine("content-length:  5 \r\n");
    EXPECT_EQ(reply.contentLength(), 5);
    ASSERT_TRUE(reply.bodyBytes("moved", 5));
    reply.headerLine("HTTP/1.1 200 OK\r\n");
    EXPECT_EQ(reply.statusCode(), 200);
    EXPECT_EQ(reply.contentLength(), -1);
    EXPECT_TRUE(reply.body().empty());
}

// A length of -1 stands for "not announced", the same value a fresh reply reports.
struct LengthCase
{
    const char* name;
    const char* line;
    int64_t length;
};

class HttpReplyContentLength : public testing::TestWithParam<LengthCase>
{
};

TEST_P(HttpReplyContentLength, isReadOnlyWhenItIsANumber)
{
    HttpReply reply(100);
    reply.headerLine("HTTP/1.1 200 OK\r\n");
    reply.headerLine(GetParam().line);
    EXPECT_EQ(reply.contentLength(), GetParam().length);
}

// A value counts only as a whole, so 4x gives -1 and not 4. Zero is a real length and stays apart
// from -1. A number too big for 64 bits stops at INT64_MAX instead of wrapping round to a small or
// negative length.
INSTANTIATE_TEST_SUITE_P(Headers, HttpReplyContentLength,
                         testing::Values(LengthCase{"plain", "Content-Length: 42\r\n", 42},
                                         LengthCase{"zero", "Content-Length: 0\r\n", 0},
                                         LengthCase{"negative", "Content-Length: -1\r\n", -1},
                                         LengthCase{"notANumber", "Content-Length: 4x\r\n", -1},
                                         LengthCase{"empty", "Content-Length:\r\n", -1},
                                         LengthCase{"huge", "Content-Length: 99999999999999999999999\r\n",
                                                    INT64_MAX},
                                         LengthCase{"otherHeader", "Content-Type: 42\r\n", -1}),
                         [](const testing::TestParamInfo<LengthCase>& p)
                         { return std::string(p.param.name); });

// With a limit of 8, the pieces of 5 and 3 bytes fit exactly. The ninth byte is refused, and the 8
// bytes already held stay as they are.
TEST(HttpReply, theBodyGrowsUpToTheLimitAndNoFurther)
{
    HttpReply reply(8);
    reply.headerLine("HTTP/1.1 200 OK\r\n");
    EXPECT_TRUE(reply.bodyBytes("12345", 5));
    EXPECT_TRUE(reply.bodyBytes("678", 3));
    EXPECT_FALSE(reply.tooLarge());
    EXPECT_FALSE(reply.bodyBytes("9", 1));
    EXPECT_TRUE(reply.tooLarge());
    EXPECT_FALSE(reply.bodyBytes("", 0)) << "a refused body stays refused";
    EXPECT_EQ(reply.body().size(), 8u);
}

// The single byte would fit into 100, but the announced 101 already rules the body out, so nothing
// is stored.
TEST(HttpReply, anAnnouncedLengthPastTheLimitIsRefusedAtTheFirstBytes)
{
    HttpReply reply(100);
    reply.headerLine("HTTP/1.1 200 OK\r\n");
    reply.headerLine("Content-Length: 101\r\n");
    EXPECT_FALSE(reply.bodyBytes("x", 1));
    EXPECT_TRUE(reply.tooLarge());
    EXPECT_TRUE(reply.body().empty());
}

// The limit of 2^40 is about 1.1 trillion bytes and lies above the announced trillion, so the body
// is accepted. The announced length must still not decide how much memory is set aside up front.
TEST(HttpReply, aHugeAnnouncedLengthReservesOnlyALittle)
{
    HttpReply reply(size_t{1} << 40);
    reply.headerLine("HTTP/1.1 200 OK\r\n");
    reply.headerLine("Content-Length: 1000000000000\r\n");
    ASSERT_TRUE(reply.bodyBytes("x", 1));
    EXPECT_LE(reply.body().capacity(), HttpReply::INITIAL_CAPACITY_LIMIT);
}

TEST(HttpReply, theTextIsDecodedOnceWithReplacementCharacters)
{
    HttpReply reply(100);
    reply.headerLine("HTTP/1.1 200 OK\r\n");
    // The bytes c3 a9 are the UTF-8 form of U+00E9, while ff can never occur in UTF-8 and turns
    // into U+FFFD.
    const std::string bytes = "a\xc3\xa9\xff";
    ASSERT_TRUE(reply.bodyBytes(bytes.data(), bytes.size()));
    EXPECT_EQ(reply.takeBodyAsText(), u"a\u00e9\ufffd");
    // The first call takes the body out of the record, so a second one finds it empty.
    EXPECT_EQ(reply.takeBodyAsText(), u"");
}

} // namespace
} // namespace zid
