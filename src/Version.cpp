/*
 * Reads a version text at run time by the rule the header applies at compile time, and turns the
 * index of a failing piece into an exception naming it.
 */
#include "Version.hpp"

#include "utils/Errors.hpp"

#include <exception>
#include <string>

namespace zid
{

VersionNumbers Version::parseVersion(std::u16string_view text)
{
    VersionNumbers numbers;
    const int failed = detail::parseVersionNumbers(text, numbers);
    if (failed < 0)
    {
        return numbers;
    }
    // The failing piece again, for the cause's message.
    size_t start = 0;
    // With "1.x.3" failed is 1: start passes one dot to 2.
    for (int i = 0; i < failed; ++i)
    {
        start = text.find(u'.', start) + 1;
    }
    const size_t dot = text.find(u'.', start);
    const std::u16string_view piece =
        text.substr(start, dot == std::u16string_view::npos ? dot : dot - start);
    const std::exception_ptr cause =
        std::make_exception_ptr(ArgumentError(u"not a decimal int: \"" + std::u16string(piece) + u"\""));
    throw ZidRuntimeException(u"Invalid version " + std::u16string(text), cause);
}

} // namespace zid
