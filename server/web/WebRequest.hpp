#pragma once

// One request as the router sees it and the answer it gives, apart from any HTTP library, so that
// the listener, the test mode's scripted front and the fuzz target feed the router alike.

#include <cstdint>
#include <optional>
#include <string>

namespace skyloftball::server
{

struct WebRequest
{
    std::string method;
    // The path without its query.
    std::string path;
    std::string body;
};

struct WebResponse
{
    int status = 200;
    std::string body;
    // One of the service's fixed texts (never built per answer).
    const char* contentType = "text/plain; charset=utf-8";
    // The methods a 405 answer names in its Allow header.
    std::string allow;
    // For the log line only: the column asked for ("-" when none was read) and the account.
    std::string column = "-";
    std::optional<int64_t> accountId;
    // For the log line only: why a request was refused; never holds a body, digest or code.
    std::string reason;
};

} // namespace skyloftball::server
