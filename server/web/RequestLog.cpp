#include "web/RequestLog.hpp"

#include <cstdio>

namespace skyloftball::server
{
namespace
{

// Printable ASCII without blanks, at most 64 characters; anything else becomes "?".
void appendClean(std::string& out, std::string_view text, size_t limit = 64)
{
    if (text.empty())
    {
        out += '-';
        return;
    }
    size_t n = 0;
    for (const char c : text)
    {
        if (n++ == limit)
        {
            out += "...";
            break;
        }
        out += (c > ' ' && c < 0x7F) ? c : '?';
    }
}

} // namespace

std::string formatLogLine(std::string_view method, std::string_view path, std::string_view column, int status,
                          double millis, std::optional<int64_t> accountId, std::string_view reason)
{
    std::string line;
    line.reserve(160);
    appendClean(line, method, 16);
    line += ' ';
    appendClean(line, path, 128);
    line += " column=";
    appendClean(line, column);
    line += " status=";
    line += std::to_string(status);
    char ms[32];
    std::snprintf(ms, sizeof ms, " ms=%.2f", millis);
    line += ms;
    line += " account=";
    line += accountId ? std::to_string(*accountId) : std::string("-");
    if (!reason.empty())
    {
        line += " reason=";
        // Reasons are ours, but may quote a key the client sent: keep them to one clean line.
        for (const char c : reason.substr(0, 120))
        {
            line += (c >= ' ' && c < 0x7F) ? c : '?';
        }
    }
    return line;
}

} // namespace skyloftball::server
