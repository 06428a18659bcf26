/*
 * Turns a byte stream into whole HTTP requests, one at a time. feed() appends bytes to a buffer
 * and advance() works on it in two stages: find and parse the head, then wait until the body it
 * announces has arrived. The parsed head survives between feeds, so a body that comes in pieces
 * does not cause a second parse. After Complete the caller must use next(), which cuts the request
 * off the buffer and tries the bytes behind it. A refusal goes through fail() and is final for the
 * reader.
 */
#include "testmode/HttpRequestReader.hpp"

#include <algorithm>
#include <cctype>

namespace skyloftball::server
{

namespace
{

// The cast matters: isalnum is undefined for a negative char, which a byte of 0x80 or more can be.
bool isTokenChar(char c)
{
    if (std::isalnum(static_cast<unsigned char>(c)))
    {
        return true;
    }
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// Empty text is no token, so a header line starting with ":" is refused. A blank is no token
// character either, which refuses "Host : x".
bool isToken(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), isTokenChar);
}

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    // The sizes are compared first because std::equal takes its length from a alone and would read
    // past a shorter b.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) {
                                                  return std::tolower(static_cast<unsigned char>(x)) ==
                                                         std::tolower(static_cast<unsigned char>(y));
                                              });
}

std::string_view trimBlanks(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
    {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
    {
        text.remove_suffix(1);
    }
    return text;
}

} // namespace

std::string ParsedHttpRequest::path() const
{
    // Without a "?" find() gives npos and substr() keeps the whole target; "/getinfo?x=1" gives
    // "/getinfo".
    return head.target.substr(0, head.target.find('?'));
}

const std::string* ParsedHttpRequest::header(std::string_view name) const
{
    for (const auto& [key, value] : head.headers)
    {
        if (equalsIgnoringCase(key, name))
        {
            // Points into this request's own header list, so it must not be used after the request
            // is replaced or destroyed.
            return &value;
        }
    }
    return nullptr;
}

HttpRequestReader::State HttpRequestReader::feed(std::string_view bytes)
{
    if (state_ == State::Bad)
    {
        return state_;
    }
    // A reader that needs more holds at most one head or one head and its body: advance() refuses
    // anything longer, so the buffer stays bounded as long as callers feed only while NeedMore.
    buffer.append(bytes);
    // Bytes arriving after a complete request are kept but not parsed; next() gets to them.
    if (state_ == State::Complete)
    {
        return state_;
    }
    return advance();
}

HttpRequestReader::State HttpRequestReader::next()
{
    if (state_ != State::Complete)
    {
        return state_;
    }
    // Uses both lengths before they are zeroed below. What stays in the buffer is the start of the
    // next request.
    buffer.erase(0, headLength + bodyLength);
    current = ParsedHttpRequest();
    haveHead = false;
    headLength = 0;
    bodyLength = 0;
    state_ = State::NeedMore;
    return advance();
}

HttpRequestReader::State HttpRequestReader::fail(int status, std::string reason)
{
    state_ = State::Bad;
    errorStatus_ = status;
    errorReason_ = std::move(reason);
    // Nothing after a malformed head can be framed, so the held bytes are dropped.
    buffer.clear();
    return state_;
}

HttpRequestReader::State HttpRequestReader::advance()
{
    if (!haveHead)
    {
        // Blank lines before a request line are allowed between requests.
        size_t start = 0;
        // A lone "\r" at the end of the buffer is left until the byte after it arrives. Skipped
        // blank lines are erased and so do not show up in raw.
        while (start + 1 < buffer.size() && buffer[start] == '\r' && buffer[start + 1] == '\n')
        {
            start += 2;
        }
        if (start > 0)
        {
            buffer.erase(0, start);
        }
        size_t end = buffer.find("\r\n\r\n");
        if (end == std::string::npos)
        {
            // Bounds a head whose end has not come: at 16384 bytes the reader still waits, at
            // 16385 it refuses.
            if (buffer.size() > MAX_HEAD_BYTES)
            {
                return fail(431, "request head too large");
            }
            return state_ = State::NeedMore;
        }
        // One large feed can bring an overlong head together with its end, so the size is checked
        // here too, counting the empty line.
        if (end + 4 > MAX_HEAD_BYTES)
        {
            return fail(431, "request head too large");
        }
        // Passing end + 2 bytes keeps the last line's CRLF, so parseHead() finds one after every
        // line. For "GET / HTTP/1.1\r\n\r\n" end is 14 and 16 bytes are passed.
        if (!parseHead(std::string_view(buffer).substr(0, end + 2)))
        {
            return state_;
        }
        haveHead = true;
        headLength = end + 4;
    }
    if (buffer.size() < headLength + bodyLength)
    {
        return state_ = State::NeedMore;
    }
    current.raw = buffer.substr(0, headLength + bodyLength);
    current.body = buffer.substr(headLength, bodyLength);
    return state_ = State::Complete;
}

bool HttpRequestReader::parseHead(std::string_view head)
{
    size_t lineEnd = head.find("\r\n");
    std::string_view requestLine = head.substr(0, lineEnd);
    size_t firstSpace = requestLine.find(' ');
    size_t lastSpace = requestLine.rfind(' ');
    // Equal positions mean a single space, so a part is missing. With more than two spaces the
    // extras land in the target, which the check below refuses.
    if (firstSpace == std::string_view::npos || firstSpace == lastSpace)
    {
        return fail(400, "malformed request line"), false;
    }
    std::string_view method = requestLine.substr(0, firstSpace);
    std::string_view target = requestLine.substr(firstSpace + 1, lastSpace - firstSpace - 1);
    std::string_view version = requestLine.substr(lastSpace + 1);
    if (!isToken(method))
    {
        return fail(400, "malformed method"), false;
    }
    if (target.empty() || target.front() != '/' ||
        !std::all_of(target.begin(), target.end(), [](char c) { return c > 0x20 && c < 0x7f; }))
    {
        return fail(400, "malformed target"), false;
    }
    if (version != "HTTP/1.1" && version != "HTTP/1.0")
    {
        // "HTTP/2.0" gets 505, a version that does not start with "HTTP/" gets 400.
        return fail(version.substr(0, 5) == "HTTP/" ? 505 : 400, "unsupported version"), false;
    }
    current.head.method = method;
    current.head.target = target;
    current.head.version = version;

    bool sawLength = false;
    size_t position = lineEnd + 2;
    while (position < head.size())
    {
        size_t end = head.find("\r\n", position);
        std::string_view line = head.substr(position, end - position);
        position = end + 2;
        // Checked before adding, so 100 headers pass and the 101st is refused.
        if (current.head.headers.size() >= MAX_HEADERS)
        {
            return fail(431, "too many headers"), false;
        }
        size_t colon = line.find(':');
        // A folded line starts with a blank, so its name part fails the token check.
        if (colon == std::string_view::npos || !isToken(line.substr(0, colon)))
        {
            return fail(400, "malformed header line"), false;
        }
        std::string_view value = trimBlanks(line.substr(colon + 1));
        // The cast keeps bytes from 0x80 up from counting as negative and so as control
        // characters.
        if (std::any_of(value.begin(), value.end(),
                        [](char c)
                        { return (static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7f; }))
        {
            return fail(400, "control character in a header"), false;
        }
        std::string_view name = line.substr(0, colon);
        current.head.headers.emplace_back(std::string(name), std::string(value));
        if (equalsIgnoringCase(name, "Transfer-Encoding"))
        {
            return fail(501, "transfer codings are not taken"), false;
        }
        if (equalsIgnoringCase(name, "Content-Length"))
        {
            // At most nine digits means at most 999999999, so the conversion below can neither
            // overflow nor throw.
            if (value.empty() || value.size() > 9 ||
                !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; }))
            {
                return fail(value.size() > 9 && std::all_of(value.begin(), value.end(),
                                                            [](char c) { return c >= '0' && c <= '9'; })
                                ? 413
                                : 400,
                            "malformed Content-Length"),
                       false;
            }
            size_t length = std::stoul(std::string(value));
            // Numbers are compared, not text: "5" and "05" agree.
            if (sawLength && length != bodyLength)
            {
                return fail(400, "differing Content-Length headers"), false;
            }
            sawLength = true;
            bodyLength = length;
        }
    }
    // Refused as soon as the head is read, before advance() waits for any of the body.
    if (bodyLength > MAX_BODY_BYTES)
    {
        return fail(413, "body too large"), false;
    }
    const std::string* connection = current.header("Connection");
    if (current.head.version == "HTTP/1.1")
    {
        current.keepAlive = connection == nullptr || !equalsIgnoringCase(*connection, "close");
    }
    else
    {
        current.keepAlive = connection != nullptr && equalsIgnoringCase(*connection, "keep-alive");
    }
    return true;
}

} // namespace skyloftball::server
