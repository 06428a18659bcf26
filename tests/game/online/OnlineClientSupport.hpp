#pragma once

// What the online client's tests with no service share: a network service that keeps what was
// sent so that the test answers each request itself, in the order it chooses, as the HTTP client
// would (on the test's thread), and a fixture holding the client signed in with the code "abc".
// The test runs the posted tasks as the main loop would.

#include "Zid.hpp"
#include "game/Skyloftball.hpp"
#include "game/online/BoardReplies.hpp"
#include "game/online/OnlineClient.hpp"
#include "support/FakeApplication.hpp"
#include "utils/Errors.hpp"

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace skyloftball::test
{

constexpr std::u16string_view SITE = u"https://127.0.0.1:11443";
// The digest of "abc".
constexpr std::u16string_view ABC = u"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

// Keeps every request sent with its listener; with `refuseStart` a request fails at once, as one
// the HTTP client cannot start.
class RecordingNet : public zid::Net
{
public:
    struct Sent
    {
        HttpRequest* request;
        HttpResponseListener* listener;
    };

    void sendHttpRequest(HttpRequest& request, HttpResponseListener& listener) override
    {
        if (refuseStart)
        {
            listener.failed(std::make_exception_ptr(zid::ZidRuntimeException("bad address")));
            return;
        }
        sent.push_back({&request, &listener});
    }
    bool openURI(std::u16string_view) override { return false; }

    std::vector<Sent> sent;
    bool refuseStart = false;
};

class StatusResponse : public zid::Net::HttpResponse
{
public:
    StatusResponse(int32_t status_, std::u16string body_) : status(status_), body(std::move(body_)) {}
    std::u16string getResultAsString() override { return std::exchange(body, {}); }
    zid::HttpStatus getStatus() override { return zid::HttpStatus(status); }

private:
    int32_t status;
    std::u16string body;
};

// The body the client sends for the code "abc", with `fields` after the game's name.
inline std::u16string bodyOf(std::u16string_view fields)
{
    return u"    {\n        \"lumcode\": \"" + std::u16string(ABC) +
           u"\",\n        \"game\": \"skyloftball\"" + std::u16string(fields) + u"\n    }\n";
}

// The lines the game logged, each as "tag: message".
inline std::vector<std::u16string> logLines(const zid::testing::FakeApplication& app)
{
    std::vector<std::u16string> out;
    for (const auto& line : app.lines)
    {
        out.push_back(line.tag + u": " + line.message);
    }
    return out;
}

// The client on the recording network, its site SITE and its time-out 10 s. Subclasses set the
// game's state in their SetUp, Zid::app included.
// A board screen of its own for tests without the game: the boards' replies hand it their rows
// while it lives.
class RecordingBoard : public BoardScreen
{
public:
    RecordingBoard() : previous(BoardScreen::current) { BoardScreen::current = this; }
    ~RecordingBoard() override { BoardScreen::current = previous; }
    RecordingBoard(const RecordingBoard&) = delete;
    RecordingBoard& operator=(const RecordingBoard&) = delete;

private:
    BoardScreen* previous;
};

class RecordedClientTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        client.reset();
        zid::Zid::app = nullptr;
    }

    std::u16string sentBody(size_t i) const { return *net.sent.at(i).request->getContent(); }
    // Answers request `i` with `status` and `body`, as the HTTP client would.
    void answer(size_t i, int32_t status, std::u16string body)
    {
        StatusResponse response(status, std::move(body));
        net.sent.at(i).listener->handleHttpResponse(response);
    }
    std::vector<std::u16string> logLines() const { return test::logLines(app); }

    zid::testing::FakeApplication app;
    RecordingNet net;
    RecordingBoard board;
    std::unique_ptr<OnlineClient> client =
        std::make_unique<OnlineClient>(net, OnlineSettings{std::u16string(SITE), 10000});
};

} // namespace skyloftball::test
