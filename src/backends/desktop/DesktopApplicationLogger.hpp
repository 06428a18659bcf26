#pragma once

// The desktop's application logger: each line is "[" + tag + "] " + message + "\n", encoded as
// UTF-8; log lines go to standard output, error lines to standard error. Tag and message are
// written unchanged, line breaks inside the message included.
//
// Threads: callable from any thread; it keeps no state. Each line (with the stack trace that
// follows it, for the error form of log) is built first and written with one call on the C
// stream, which holds the stream's lock for the call, and then flushed: lines of different
// threads never mix, and every line has reached the stream's file before the call returns.

#include "ApplicationLogger.hpp"

#include <exception>
#include <string_view>

namespace zid
{

class DesktopApplicationLogger : public ApplicationLogger
{
public:
    void log(std::u16string_view tag, std::u16string_view message) override;
    // The line, then the error's stack trace (zid::printTrace), both on standard output.
    void log(std::u16string_view tag, std::u16string_view message, const std::exception_ptr& error) override;
    void error(std::u16string_view tag, std::u16string_view message) override;
};

} // namespace zid
