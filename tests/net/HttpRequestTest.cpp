/*
 * Checks the plain data side of the HTTP client: the request record, its method names, its pooling
 * and the status wrapper. Nothing is sent here; values go in through the setters and are read back
 * through the getters. The central rule is that reset() brings a used record back to its defaults,
 * because the pool hands the same object out again after free(). The text fields tell "not set"
 * (nullopt) apart from an empty text.
 */
#include "Net.hpp"
#include "net/HttpStatus.hpp"
#include "utils/Pool.hpp"
#include "utils/Streams.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace
{

using zid::Net;

TEST(HttpRequest, startsWithTheMethodAndTheInitialValues)
{
    const Net::HttpRequest request(Net::HttpMethods::POST);
    EXPECT_EQ(request.getMethod(), u"POST");
    EXPECT_EQ(request.getUrl(), std::nullopt);
    EXPECT_EQ(request.getContent(), std::nullopt);
    EXPECT_EQ(request.getContentStream(), nullptr);
    EXPECT_EQ(request.getContentLength(), 0);
    EXPECT_EQ(request.getTimeOut(), 0);
    EXPECT_TRUE(request.getFollowRedirects());
    EXPECT_FALSE(request.getIncludeCredentials());
    EXPECT_TRUE(request.getHeaders().isEmpty());
}

TEST(HttpRequest, methodNamesEqualTheirNames)
{
    EXPECT_EQ(Net::HttpMethods::HEAD, u"HEAD");
    EXPECT_EQ(Net::HttpMethods::GET, u"GET");
    EXPECT_EQ(Net::HttpMethods::POST, u"POST");
    EXPECT_EQ(Net::HttpMethods::PUT, u"PUT");
    EXPECT_EQ(Net::HttpMethods::PATCH, u"PATCH");
    EXPECT_EQ(Net::HttpMethods::DELETE, u"DELETE");
}

// Setting a header again replaces its value, so three calls leave two entries, and the other
// header is untouched.
TEST(HttpRequest, setHeaderTwiceKeepsOnlyTheSecondValue)
{
    Net::HttpRequest request(Net::HttpMethods::GET);
    request.setHeader(u"Content-Type", u"text/plain");
    request.setHeader(u"Accept", u"*/*");
    request.setHeader(u"Content-Type", u"application/json");
    EXPECT_EQ(request.getHeaders().size, 2);
    EXPECT_EQ(request.getHeaders().get(u"Content-Type"), u"application/json");
    EXPECT_EQ(request.getHeaders().get(u"Accept"), u"*/*");
}

// The reset runs twice, once with text content and once with a stream, so that both ways of giving
// content are seen to be cleared.
TEST(HttpRequest, resetEmptiesTheSameHeaderMapAndRestoresEveryInitialValue)
{
    zid::ByteArrayInputStream body(std::vector<uint8_t>{1, 2, 3});
    Net::HttpRequest request(Net::HttpMethods::PUT);
    request.setUrl(u"https://127.0.0.1/updateinfo");
    request.setContent(u"{\"a\":1}");
    request.setHeader(u"Content-Type", u"application/json");
    request.setTimeOut(2500);
    request.setFollowRedirects(false);
    request.setIncludeCredentials(true);
    // This reference is kept across the reset to show that the map is emptied in place; callers
    // holding it go on seeing the request's current headers.
    auto& headers = request.getHeaders();

    request.reset();
    EXPECT_EQ(&request.getHeaders(), &headers);
    EXPECT_TRUE(headers.isEmpty());
    EXPECT_EQ(request.getMethod(), std::nullopt);
    EXPECT_EQ(request.getUrl(), std::nullopt);
    EXPECT_EQ(request.getContent(), std::nullopt);
    EXPECT_EQ(request.getTimeOut(), 0);
    EXPECT_TRUE(request.getFollowRedirects());
    EXPECT_FALSE(request.getIncludeCredentials());

    // The record is usable straight after a reset. It hands back the very pointer it was given, so
    // the stream must live as long as the request refers to it.
    request.setContent(&body, 3);
    EXPECT_EQ(request.getContentStream(), &body);
    EXPECT_EQ(request.getContentLength(), 3);
    request.reset();
    EXPECT_EQ(request.getContentStream(), nullptr);
    EXPECT_EQ(request.getContentLength(), 0);
}

// Supplies the one thing the pool leaves to its subclass: how to make a new record when one is
// needed.
class RequestPool : public zid::Pool<Net::HttpRequest>
{
public:
    RequestPool() : Pool(4, 4) {}

protected:
    Net::HttpRequest* newObject() override { return new Net::HttpRequest(); }
};

TEST(HttpRequest, poolResetsARecordWhenItIsFreed)
{
    RequestPool pool;
    Net::HttpRequest* request = pool.obtain();
    request->setMethod(Net::HttpMethods::GET);
    request->setUrl(u"https://127.0.0.1/getinfo");
    request->setHeader(u"X", u"1");
    pool.free(request);
    Net::HttpRequest* again = pool.obtain();
    // Getting the same address back proves that the record was reused, so the empty fields below
    // come from the reset and not from a new object.
    EXPECT_EQ(again, request);
    EXPECT_EQ(again->getUrl(), std::nullopt);
    EXPECT_EQ(again->getMethod(), std::nullopt);
    EXPECT_TRUE(again->getHeaders().isEmpty());
    // The record was obtained and not freed back to the pool, so the test has to delete it itself.
    delete again;
}

// The wrapper keeps -1 unchanged, the value the client reports when a reply had no status line.
TEST(HttpStatus, holdsTheCode)
{
    EXPECT_EQ(zid::HttpStatus(404).getStatusCode(), 404);
    EXPECT_EQ(zid::HttpStatus(-1).getStatusCode(), -1);
}

} // namespace
