/*
 * Turns a tag and a message into one finished block of text and puts it out on a C stream. The
 * public methods differ in the stream they pick and in whether a stack trace is appended before
 * the write.
 */
#include "backends/desktop/DesktopApplicationLogger.hpp"

#include "utils/Errors.hpp"
#include "utils/Text.hpp"

#include <cstdio>
#include <sstream>
#include <string>

namespace zid
{
namespace
{

void writeWhole(std::FILE* stream, const std::string& text) noexcept
{
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

// "[" + tag + "] " + message + "\n" as UTF-8.
std::string formatLine(std::u16string_view tag, std::u16string_view message)
{
    std::string line;
    // The 4 covers the two brackets, the space and the newline: "App" and "hi" give 3 + 2 + 4 = 9
    // bytes. Text outside ASCII needs more, and the string then grows.
    line.reserve(tag.size() + message.size() + 4);
    line += '[';
    line += toUtf8(tag);
    line += "] ";
    line += toUtf8(message);
    line += '\n';
    return line;
}

} // namespace

void DesktopApplicationLogger::log(std::u16string_view tag, std::u16string_view message)
{
    writeWhole(stdout, formatLine(tag, message));
}

void DesktopApplicationLogger::log(std::u16string_view tag, std::u16string_view message,
                                   const std::exception_ptr& error)
{
    std::string text = formatLine(tag, message);
    // A null error adds nothing, so the output equals that of the plain form.
    if (error)
    {
        std::ostringstream trace;
        printTrace(error, trace);
        text += trace.str();
    }
    writeWhole(stdout, text);
}

void DesktopApplicationLogger::error(std::u16string_view tag, std::u16string_view message)
{
    writeWhole(stderr, formatLine(tag, message));
}

} // namespace zid
