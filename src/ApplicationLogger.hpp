#pragma once

// Where the application's log and error lines go once the log level let them through.
// Implementations may be called from any thread.

#include <exception>
#include <string_view>

namespace zid
{

class ApplicationLogger
{
public:
    virtual ~ApplicationLogger() = default;

    virtual void log(std::u16string_view tag, std::u16string_view message) = 0;
    // The line, then the error's stack trace (nothing more for a null error).
    virtual void log(std::u16string_view tag, std::u16string_view message,
                     const std::exception_ptr& error) = 0;
    virtual void error(std::u16string_view tag, std::u16string_view message) = 0;
};

} // namespace zid
