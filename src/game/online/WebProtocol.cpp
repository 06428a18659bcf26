/*
 * Builds what is sent to the web service and reads or words what comes back. RequestBody writes
 * one JSON object into a buffer it reuses: begin, then the fields in the order they should appear,
 * then finish, whose text can go into getHttpRequest. The other functions keep no state; the list
 * of pending labels belongs to the caller. Reply text quoted in a refusal line passes through
 * loggableBody first, and readWholeNumber is the strict decimal reader under the number readers of
 * the board rows.
 */
#include "game/online/WebProtocol.hpp"

#include "utils/JsonStrict.hpp"
#include "utils/Text.hpp"

#include <algorithm>
#include <limits>

namespace skyloftball
{

RequestBody& RequestBody::begin(std::u16string_view code)
{
    // Drops the body built before, so one object serves many requests; a view from an earlier
    // finish must no longer be in use.
    buffer.clear();
    buffer.append(u"    {\n        \"lumcode\": \"");
    // The digest is ASCII hexadecimal digits.
    for (const char c : digest.of(code))
    {
        buffer.append(static_cast<char16_t>(c));
    }
    buffer.append(u"\",\n        \"game\": \"");
    buffer.append(GAME);
    buffer.append(u'"');
    return *this;
}

// Starts with a comma, so it relies on begin having written the fields before it. The name goes in
// unescaped and must hold nothing that JSON would escape.
void RequestBody::key(std::u16string_view name)
{
    // Every field line but the last ends with a comma: the comma goes on when the next one comes.
    buffer.append(u",\n        \"");
    buffer.append(name);
    buffer.append(u"\": ");
}

RequestBody& RequestBody::text(std::u16string_view name, std::u16string_view value)
{
    key(name);
    appendJsonText(buffer, value);
    return *this;
}

RequestBody& RequestBody::number(std::u16string_view name, int64_t value)
{
    key(name);
    buffer.append(value);
    return *this;
}

RequestBody& RequestBody::boolean(std::u16string_view name, bool value)
{
    key(name);
    buffer.append(value ? u"true" : u"false");
    return *this;
}

// Closes the object, so a field added afterwards would land behind the brace. The view points into
// the buffer and holds only until that changes.
std::u16string_view RequestBody::finish()
{
    buffer.append(u"\n    }\n");
    return buffer.view();
}

void RequestBody::appendJsonText(zid::StringBuilder& out, std::u16string_view value)
{
    zid::appendJsonQuoted(out, value);
}

bool isSecureSite(std::u16string_view site) noexcept
{
    constexpr std::u16string_view scheme = u"https://";
    if (site.size() <= scheme.size())
    {
        return false;
    }
    for (size_t i = 0; i < scheme.size(); ++i)
    {
        char16_t c = site[i];
        if (c >= u'A' && c <= u'Z')
        {
            c = static_cast<char16_t>(c - u'A' + u'a');
        }
        if (c != scheme[i])
        {
            return false;
        }
    }
    const char16_t first = site[scheme.size()];
    return first != u'/' && first != u'?' && first != u'#';
}

std::unique_ptr<zid::Net::HttpRequest> getHttpRequest(std::u16string_view site, std::u16string_view path,
                                                      std::u16string_view body, int32_t timeOutMillis)
{
    auto request = std::make_unique<zid::Net::HttpRequest>(zid::Net::HttpMethods::POST);
    std::u16string url(site);
    // Joined as they are: the slash between them must come from the site or the path.
    url.append(path);
    request->setUrl(url);
    request->setHeader(u"Content-Type", u"application/json");
    request->setContent(body);
    request->setTimeOut(timeOutMillis);
    // A redirect is not followed, so the body goes only to the address built here.
    request->setFollowRedirects(false);
    return request;
}

void list(std::vector<std::u16string>& pending, std::u16string_view label)
{
    pending.emplace_back(label);
}

// Takes off the first equal label only, so a label listed twice stays until it is taken off twice.
// An unknown label changes nothing.
void unlist(std::vector<std::u16string>& pending, std::u16string_view label)
{
    const auto found = std::find(pending.begin(), pending.end(), label);
    if (found != pending.end())
    {
        pending.erase(found);
    }
}

std::u16string loggableBody(std::u16string_view body)
{
    // The limit counts characters written, not read. An escape begun just below it can run a few
    // characters over, hence the extra eight here and the cut after the loop.
    zid::StringBuilder out(static_cast<int32_t>(std::min(body.size(), MAX_LOGGED_BODY) + 8));
    for (const char16_t c : body)
    {
        if (static_cast<size_t>(out.size()) >= MAX_LOGGED_BODY)
        {
            break;
        }
        // Escaping line breaks and other control characters keeps the reply on a single log line.
        if (c < 0x20 || c == 0x7F)
        {
            if (c == 0x7F)
            {
                out.append(u"\\u007f");
            }
            else
            {
                // The quoter's named escapes; a control character is neither a quote nor a
                // backslash, so nothing else of its rules applies.
                zid::appendJsonEscaped(out, std::u16string_view(&c, 1), zid::JsonControlEscapes::named,
                                       false);
            }
        }
        else
        {
            out.append(c);
        }
    }
    if (static_cast<size_t>(out.size()) > MAX_LOGGED_BODY)
    {
        out.setLength(static_cast<int32_t>(MAX_LOGGED_BODY));
    }
    return out.toString();
}

std::u16string readRefusalLine(std::u16string_view body, std::u16string_view label)
{
    constexpr std::u16string_view hackerWithReason = u"Nice try, hacker. ";
    constexpr std::u16string_view hacker = u"Nice try, hacker.";
    std::u16string line;
    // Taken only when a blank follows the full stop. "Nice try, hacker. Bad id" leaves " Bad id",
    // so the line starts with "Error:  Bad id", with two blanks; "Nice try, hacker." alone is
    // logged whole.
    if (body.find(hackerWithReason) != std::u16string_view::npos)
    {
        // Every "Nice try, hacker." goes; the blank after the full stop stays.
        std::u16string rest;
        size_t from = 0;
        for (size_t at = body.find(hacker); at != std::u16string_view::npos; at = body.find(hacker, from))
        {
            rest.append(body.substr(from, at - from));
            from = at + hacker.size();
        }
        rest.append(body.substr(from));
        line = u"Error: " + loggableBody(rest);
    }
    else if (body == u"Couldn't find that")
    {
        line = u"Notice: Data was not found";
    }
    else
    {
        line = u"Error: " + loggableBody(body);
    }
    line.append(u" when getting ");
    line.append(label);
    return line;
}

std::u16string writeRefusalLine(std::u16string_view body)
{
    // The whole body must match, without a full stop; other texts are logged as they came.
    if (body == u"Nice try, hacker")
    {
        return u"Error: Something doesn't seem right";
    }
    return u"Error: " + loggableBody(body);
}

std::optional<int64_t> readWholeNumber(std::u16string_view text) noexcept
{
    size_t at = 0;
    const bool negative = !text.empty() && text[0] == u'-';
    if (!text.empty() && (text[0] == u'-' || text[0] == u'+'))
    {
        at = 1;
    }
    if (at == text.size())
    {
        return std::nullopt;
    }
    // Accumulated as a negative number, whose range holds the lowest value too.
    int64_t value = 0;
    constexpr int64_t lowest = std::numeric_limits<int64_t>::min();
    for (; at < text.size(); ++at)
    {
        const char16_t c = text[at];
        if (c < u'0' || c > u'9')
        {
            return std::nullopt;
        }
        const int64_t digit = c - u'0';
        // Tests before multiplying, as signed overflow is undefined. At -922337203685477580 the
        // digit 8 has exactly that bound and gives the lowest value; for 9 the division truncates
        // to a bound ending in 579, so the text is refused.
        if (value < (lowest + digit) / 10)
        {
            return std::nullopt;
        }
        value = value * 10 - digit;
    }
    if (!negative)
    {
        // The lowest value has no positive counterpart: "9223372036854775808" is refused, while
        // the same digits after a minus are read.
        if (value == lowest)
        {
            return std::nullopt;
        }
        value = -value;
    }
    return value;
}

std::string matchDeletedDatagram(std::string_view digest, std::u16string_view user, int64_t matchId)
{
    std::string out("    {\n        \"lumcode\": \"");
    // The digest goes in as it is and must need no escaping; only the user is passed through JSON
    // quoting.
    out.append(digest);
    out.append("\",\n        \"user\": ");
    DatagramBuilder::appendJsonString(out, user);
    out.append(",\n        \"game\": \"skyloftball\",\n        \"match_id\": ");
    out.append(std::to_string(matchId));
    out.append(",\n        \"deleted\": true\n    }\n");
    return out;
}

std::u16string failureLine(std::u16string_view message, bool hasMessage)
{
    std::u16string line(u"Failed: ");
    line.append(hasMessage ? message : u"null");
    return line;
}

// Pairs with failureLine: a null pointer, or a thrown object not derived from std::exception,
// clears the flag and is worded "Failed: null", while an empty message keeps it set and leaves the
// line bare.
std::u16string messageOf(const std::exception_ptr& error, bool& hasMessage)
{
    hasMessage = false;
    if (error == nullptr)
    {
        return {};
    }
    try
    {
        // An exception_ptr gives no direct access to its object, so it is thrown again here and
        // caught by type.
        std::rethrow_exception(error);
    }
    catch (const std::exception& e)
    {
        hasMessage = true;
        return zid::fromUtf8(e.what());
    }
    catch (...)
    {
        return {};
    }
}

} // namespace skyloftball
