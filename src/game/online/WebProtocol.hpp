#pragma once

// The one wire form of every web-service request: the JSON body laid out line by line, the
// request record (POST, the site and a path, one Content-Type header), the pending-list rule and
// the log lines of refused replies.
//
// RequestBody fills one template per request into a StringBuilder it keeps, so after the first
// requests of a size it allocates nothing; the code's digest comes from a per-code cache. The
// returned view is valid until the next begin. Main thread only, like every request builder.
//
// The free functions are pure and may run on any thread (the reply listeners call the log-line
// ones on the HTTP workers).

#include "Net.hpp"
#include "game/base/Datagrams.hpp"
#include "utils/StringBuilder.hpp"

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace skyloftball
{

class RequestBody
{
public:
    // The game word of every body.
    static constexpr std::u16string_view GAME = u"skyloftball";

    // Starts a body: the opening line, "lumcode" with the digest of `code`, "game".
    RequestBody& begin(std::u16string_view code);
    // One field each; the value forms are a JSON string, a decimal integer and true or false.
    RequestBody& text(std::u16string_view key, std::u16string_view value);
    RequestBody& number(std::u16string_view key, int64_t value);
    RequestBody& boolean(std::u16string_view key, bool value);
    // Closes the body and returns it.
    std::u16string_view finish();

    // Appends `value` as a JSON string with its quotes: quote, backslash and U+0000..U+001F
    // escaped, everything else as it is.
    static void appendJsonText(zid::StringBuilder& out, std::u16string_view value);

private:
    void key(std::u16string_view name);
    zid::StringBuilder buffer{512};
    CodeDigest digest;
};

// The three paths of the web service.
inline constexpr std::u16string_view GETINFO_PATH = u"/getinfo";
inline constexpr std::u16string_view UPDATEINFO_PATH = u"/updateinfo";
inline constexpr std::u16string_view DENY_PATH = u"/denyskyloftballmatch";

// Whether `site` may be spoken to: an https address (scheme compared ignoring case) with a host.
bool isSecureSite(std::u16string_view site) noexcept;

// A POST of `body` to `site` + `path` with the header Content-Type: application/json, redirects
// not followed (a redirect is a refusal) and `timeOutMillis` for the connect and each wait.
std::unique_ptr<zid::Net::HttpRequest> getHttpRequest(std::u16string_view site, std::u16string_view path,
                                                      std::u16string_view body, int32_t timeOutMillis);

// Adds a label to a pending list: equal labels are kept side by side.
void list(std::vector<std::u16string>& pending, std::u16string_view label);
// Removes the first entry equal to `label`; nothing when there is none.
void unlist(std::vector<std::u16string>& pending, std::u16string_view label);

// A refusal body as it may enter a log line: control characters written as \n, \r, \t or \uXXXX
// and the result cut to MAX_LOGGED_BODY characters, so a server cannot forge or flood lines.
inline constexpr size_t MAX_LOGGED_BODY = 200;
std::u16string loggableBody(std::u16string_view body);

// The line a refused read writes under "getData" for the request `label`.
std::u16string readRefusalLine(std::u16string_view body, std::u16string_view label);
// The line a refused write writes under its own tag.
std::u16string writeRefusalLine(std::u16string_view body);
// A whole decimal number as the service writes one: an optional sign and digits, nothing before
// or after (not even a line break), within 64 bits; none otherwise.
std::optional<int64_t> readWholeNumber(std::u16string_view text) noexcept;

// The datagram that tells the match server the host deleted the match: "lumcode", "user",
// "game", "match_id", "deleted" in the body layout, as UTF-8.
std::string matchDeletedDatagram(std::string_view digest, std::u16string_view user, int64_t matchId);

// The line of a request that did not complete; "null" stands for a missing message.
std::u16string failureLine(std::u16string_view message, bool hasMessage);
// The message of a request's error, as failureLine takes it; `hasMessage` false when it carries no
// text (no error, or one that is not a std::exception).
std::u16string messageOf(const std::exception_ptr& error, bool& hasMessage);

} // namespace skyloftball
