/*
 * Turns the header lines and body pieces of one transfer into a status code, an announced length
 * and a bounded byte buffer. A status line resets the length, the buffer and the refusal flag, so
 * what remains at the end belongs to the last reply received. Body pieces are checked against that
 * length and the maximum before they are appended, and the collected bytes are finally decoded to
 * text and released.
 */
#include "net/HttpReply.hpp"

#include "utils/Text.hpp"

#include <algorithm>

namespace zid
{
namespace
{

bool isDigit(char c) noexcept
{
    return c >= '0' && c <= '9';
}

std::string_view trim(std::string_view s) noexcept
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
    {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    {
        s.remove_suffix(1);
    }
    return s;
}

// A decimal length, or -1 when the text is not all digits. Values past 64 bits saturate.
int64_t parseLength(std::string_view digits) noexcept
{
    if (digits.empty())
    {
        return -1;
    }
    int64_t value = 0;
    for (char c : digits)
    {
        if (!isDigit(c))
        {
            return -1;
        }
        // Stops before value * 10 + 9 could overflow. Once saturated, the value stays at
        // INT64_MAX, while the remaining characters are still checked to be digits.
        if (value > (INT64_MAX - 9) / 10)
        {
            value = INT64_MAX;
            continue;
        }
        value = value * 10 + (c - '0');
    }
    return value;
}

} // namespace

int32_t HttpReply::parseStatusLine(std::string_view line) noexcept
{
    if (line.substr(0, 5) != "HTTP/")
    {
        return -1;
    }
    size_t i = 5;
    // The version: digits with at most one point ("1.1", "2").
    const size_t versionStart = i;
    while (i < line.size() && (isDigit(line[i]) || line[i] == '.'))
    {
        ++i;
    }
    if (i == versionStart || !isDigit(line[versionStart]))
    {
        return -1;
    }
    if (i >= line.size() || line[i] != ' ')
    {
        return -1;
    }
    ++i;
    // The length test comes first, so the three digit reads stay inside the line.
    if (i + 3 > line.size() || !isDigit(line[i]) || !isDigit(line[i + 1]) || !isDigit(line[i + 2]))
    {
        return -1;
    }
    const int32_t code = (line[i] - '0') * 100 + (line[i + 1] - '0') * 10 + (line[i + 2] - '0');
    const size_t after = i + 3;
    // A fourth digit makes the line invalid: "HTTP/1.1 2000" gives -1, not 200.
    if (after < line.size() && line[after] != ' ' && line[after] != '\r' && line[after] != '\n')
    {
        return -1;
    }
    return code;
}

void HttpReply::headerLine(std::string_view line)
{
    const int32_t code = parseStatusLine(line);
    if (code >= 0)
    {
        statusCode_ = code;
        contentLength_ = -1;
        body_.clear();
        tooLarge_ = false;
        return;
    }
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos)
    {
        return;
    }
    // A repeated Content-Length replaces the earlier one, and a malformed repeat sets it back to
    // -1.
    if (equalsIgnoreAsciiCase(trim(line.substr(0, colon)), "content-length"))
    {
        contentLength_ = parseLength(trim(line.substr(colon + 1)));
    }
}

bool HttpReply::bodyBytes(const char* data, size_t size)
{
    if (tooLarge_)
    {
        return false;
    }
    // The buffer never exceeds the maximum, so the subtraction cannot wrap as adding the sizes
    // could. With a maximum of 100 and 90 bytes held, a piece of 20 is refused whole.
    if ((contentLength_ > 0 && static_cast<uint64_t>(contentLength_) > maxBodyBytes_) ||
        size > maxBodyBytes_ - body_.size())
    {
        tooLarge_ = true;
        return false;
    }
    if (body_.capacity() == 0 && contentLength_ > 0)
    {
        body_.reserve(std::min(static_cast<size_t>(contentLength_), INITIAL_CAPACITY_LIMIT));
    }
    body_.insert(body_.end(), data, data + size);
    return true;
}

std::u16string HttpReply::takeBodyAsText()
{
    if (taken)
    {
        return {};
    }
    taken = true;
    std::u16string text =
        fromUtf8(std::string_view(reinterpret_cast<const char*>(body_.data()), body_.size()));
    // The text owns its own characters, so the raw bytes can go.
    body_.clear();
    body_.shrink_to_fit();
    return text;
}

} // namespace zid
