#pragma once

// The one log line the web service writes per request: method, path, column, status, time taken
// and account id. It never holds a body, a digest or a code; the column is cut to a short run of
// plain characters so that a client cannot write its own lines into the log.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace skyloftball::server
{

// "POST /getinfo column=teamsize status=200 ms=0.42 account=4294967297", with "account=-" when
// no account was found and " reason=..." after it for refusals.
std::string formatLogLine(std::string_view method, std::string_view path, std::string_view column, int status,
                          double millis, std::optional<int64_t> accountId, std::string_view reason = {});

// The same line written over `line`, which keeps its capacity: a connection that reuses one
// string allocates nothing for its lines once the string has grown to their length.
void writeLogLine(std::string& line, std::string_view method, std::string_view path, std::string_view column,
                  int status, double millis, std::optional<int64_t> accountId, std::string_view reason = {});

} // namespace skyloftball::server
