#include "web/RequestLog.hpp"

#include <charconv>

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

void appendInteger(std::string& out, int64_t value)
{
    char digits[24];
    const auto made = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, made.ptr);
}

} // namespace

std::string formatLogLine(std::string_view method, std::string_view path, std::string_view column, int status,
                          double millis, std::optional<int64_t> accountId, std::string_view reason)
{
    std::string line;
    line.reserve(160);
    writeLogLine(line, method, path, column, status, millis, accountId, reason);
    return line;
}

void writeLogLine(std::string& line, std::string_view method, std::string_view path, std::string_view column,
                  int status, double millis, std::optional<int64_t> accountId, std::string_view reason)
{
    line.clear();
    appendClean(line, method, 16);
    line += ' ';
    appendClean(line, path, 128);
    line += " column=";
    appendClean(line, column);
    line += " status=";
    appendInteger(line, status);
    // Two decimals, rounded as printf's "%.2f" rounds (to nearest, ties to even on the exact
    // binary value).
    // Room for the largest double written out in full.
    char ms[320];
    const auto made = std::to_chars(ms, ms + sizeof ms, millis, std::chars_format::fixed, 2);
    line += " ms=";
    line.append(ms, made.ec == std::errc() ? made.ptr : ms);
    line += " account=";
    if (accountId)
    {
        appendInteger(line, *accountId);
    }
    else
    {
        line += '-';
    }
    if (!reason.empty())
    {
        line += " reason=";
        // Reasons are ours, but may quote a key the client sent: keep them to one clean line.
        for (const char c : reason.substr(0, 120))
        {
            line += (c >= ' ' && c < 0x7F) ? c : '?';
        }
    }
}

} // namespace skyloftball::server
