#pragma once

// The scripted front's HTTP/1.1 request reader: bytes in, whole requests out, keeping every byte
// of a request as it came so that a recording is exact.
//
// What it takes: a request line "METHOD SP TARGET SP HTTP/1.x", header lines ending in CRLF, an
// empty line, and a body of Content-Length bytes (none without the header). Limits: the head
// (request line and headers) at most MAX_HEAD_BYTES and MAX_HEADERS lines, the body at most
// MAX_BODY_BYTES. It refuses chunked and other transfer codings, folded header lines, a
// Content-Length that is not plain digits or that differs between repeated headers, and bytes a
// head cannot hold. The reader checks sizes before it keeps anything, so hostile input costs at
// most the limits.
//
// Threads: one reader per connection, used by that connection's thread.

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace skyloftball::server
{

struct HttpRequestHead
{
    std::string method;
    std::string target;
    std::string version; // "HTTP/1.0" or "HTTP/1.1"
    // In the order sent, names as sent; values without the blanks around them.
    std::vector<std::pair<std::string, std::string>> headers;
};

struct ParsedHttpRequest
{
    HttpRequestHead head;
    std::string body;
    // Every byte of the request as received: request line, headers, empty line and body.
    std::string raw;
    // Whether the connection stays open after the answer (HTTP/1.1 unless "Connection: close",
    // HTTP/1.0 only with "Connection: keep-alive").
    bool keepAlive = true;

    // The target up to its "?".
    std::string path() const;
    // The value of the first header of that name (letter case ignored), or null.
    const std::string* header(std::string_view name) const;
};

class HttpRequestReader
{
public:
    static constexpr size_t MAX_HEAD_BYTES = 16 * 1024;
    static constexpr size_t MAX_HEADERS = 100;
    static constexpr size_t MAX_BODY_BYTES = 16 * 1024;

    enum class State
    {
        NeedMore, // no whole request yet
        Complete, // request() holds one; call next() before reading on
        Bad,      // refused: errorStatus() and errorReason() say why; the connection ends
    };

    // Appends `bytes` and reads as far as they go. After Bad, further bytes are ignored. Feed only
    // while NeedMore (after Complete, call next() first): that keeps what is held bounded.
    State feed(std::string_view bytes);
    State state() const noexcept { return state_; }

    // The request read; valid while state() is Complete.
    const ParsedHttpRequest& request() const noexcept { return current; }
    // Drops the complete request and reads on from the bytes that came after it (pipelining).
    State next();

    // 400 (malformed), 413 (body too large), 431 (head too large), 501 (transfer coding) when Bad.
    int errorStatus() const noexcept { return errorStatus_; }
    const std::string& errorReason() const noexcept { return errorReason_; }

    // Bytes held that belong to no complete request yet.
    size_t pendingBytes() const noexcept { return buffer.size(); }

private:
    State advance();
    State fail(int status, std::string reason);
    bool parseHead(std::string_view head);

    std::string buffer;
    ParsedHttpRequest current;
    State state_ = State::NeedMore;
    bool haveHead = false;
    size_t headLength = 0;
    size_t bodyLength = 0;
    int errorStatus_ = 0;
    std::string errorReason_;
};

} // namespace skyloftball::server
