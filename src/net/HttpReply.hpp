#pragma once

// What the HTTP client keeps of one reply while the transport delivers it: the status code of the
// last status line, the Content-Length of that reply and its body bytes, which grow as they
// arrive up to a maximum size instead of being allocated at once from the announced length.
//
// The transport hands over header lines one at a time (line end included; a status line starts a
// new reply, as after "100 Continue" or a followed redirect) and body bytes in pieces. Everything
// it hands over is outside input: nothing here trusts a length, and malformed lines are ignored.
//
// Threads: one reply belongs to the worker that runs its request.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zid
{

class HttpReply
{
public:
    // Room reserved for a body up front at most, whatever Content-Length announces.
    static constexpr size_t INITIAL_CAPACITY_LIMIT = 64 * 1024;

    explicit HttpReply(size_t maxBodyBytes) noexcept : maxBodyBytes_(maxBodyBytes) {}

    // One header line. A line "HTTP/" version, a space and three digits (then a space or the line
    // end) is a status line: it sets the status, forgets the previous reply's length and body.
    void headerLine(std::string_view line);

    // Appends body bytes; false, keeping nothing more, once the body would pass the maximum or the
    // announced length already does.
    bool bodyBytes(const char* data, size_t size);

    // The status code of the last status line, or -1 when none was read.
    int32_t statusCode() const noexcept { return statusCode_; }
    bool statusSeen() const noexcept { return statusCode_ >= 0; }
    // The last reply's Content-Length, or -1 when absent or not a number.
    int64_t contentLength() const noexcept { return contentLength_; }
    // True once the body was refused for its size.
    bool tooLarge() const noexcept { return tooLarge_; }
    size_t maxBodyBytes() const noexcept { return maxBodyBytes_; }

    const std::vector<uint8_t>& body() const noexcept { return body_; }

    // The body decoded as UTF-8 (malformed bytes become U+FFFD), handed out once: later calls
    // return the empty text.
    std::u16string takeBodyAsText();

    // The status code of a status line, or -1 when the line is not one.
    static int32_t parseStatusLine(std::string_view line) noexcept;

private:
    size_t maxBodyBytes_;
    int32_t statusCode_ = -1;
    int64_t contentLength_ = -1;
    bool tooLarge_ = false;
    bool taken = false;
    std::vector<uint8_t> body_;
};

} // namespace zid
