#pragma once

// The engine's version: the text and its three numbers. The numbers are read from the text at
// compile time by the same rule that Version::parseVersion applies at run time, so a text they
// cannot be read from does not build.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zid
{

// The three numbers of a version text; a missing piece is 0.
struct VersionNumbers
{
    int32_t major = 0;
    int32_t minor = 0;
    int32_t revision = 0;
};

namespace detail
{

// Whether the piece is a decimal int (an optional sign, then at least one digit, within the int
// range) and, if so, its value.
constexpr bool parseVersionPiece(std::u16string_view piece, int32_t& value) noexcept
{
    size_t i = 0;
    bool negative = false;
    if (i < piece.size() && (piece[i] == u'+' || piece[i] == u'-'))
    {
        negative = piece[i] == u'-';
        ++i;
    }
    if (i == piece.size())
    {
        return false;
    }
    int64_t magnitude = 0;
    for (; i < piece.size(); ++i)
    {
        const char16_t c = piece[i];
        if (c < u'0' || c > u'9')
        {
            return false;
        }
        magnitude = magnitude * 10 + (c - u'0');
        if (magnitude > int64_t{2147483648})
        {
            return false;
        }
    }
    if (!negative && magnitude > int64_t{2147483647})
    {
        return false;
    }
    value = static_cast<int32_t>(negative ? -magnitude : magnitude);
    return true;
}

// Splits the text at every "." (empty pieces at the end are dropped, as "2.4." has two pieces
// and "." none; the empty text is one empty piece) and reads the first three pieces into
// `numbers`. Returns the index of the first read piece that is not a number, or -1.
constexpr int parseVersionNumbers(std::u16string_view text, VersionNumbers& numbers) noexcept
{
    numbers = {};
    size_t end = text.size();
    while (end > 0 && text[end - 1] == u'.')
    {
        --end;
    }
    if (end == 0 && !text.empty())
    {
        return -1;
    }
    const std::u16string_view kept = text.substr(0, end);
    int32_t* const targets[3] = {&numbers.major, &numbers.minor, &numbers.revision};
    size_t start = 0;
    for (int index = 0; index < 3 && start <= end; ++index)
    {
        size_t dot = kept.find(u'.', start);
        if (dot == std::u16string_view::npos)
        {
            dot = end;
        }
        if (!parseVersionPiece(kept.substr(start, dot - start), *targets[index]))
        {
            return index;
        }
        start = dot + 1;
    }
    return -1;
}

constexpr VersionNumbers engineVersionNumbers(std::u16string_view text)
{
    VersionNumbers numbers;
    if (parseVersionNumbers(text, numbers) >= 0)
    {
        // Not a constant expression: the engine's version text must be numbers joined by dots.
        throw "invalid engine version text";
    }
    return numbers;
}

} // namespace detail

class Version
{
public:
    static constexpr std::u16string_view VERSION = u"2.4.1";
    static constexpr int32_t MAJOR = detail::engineVersionNumbers(VERSION).major;
    static constexpr int32_t MINOR = detail::engineVersionNumbers(VERSION).minor;
    static constexpr int32_t REVISION = detail::engineVersionNumbers(VERSION).revision;

    Version() = delete;

    // The numbers of a version text, by the rule of detail::parseVersionNumbers. Throws
    // ZidRuntimeException "Invalid version " + text, whose cause (an ArgumentError)
    // names the piece that is not a number.
    static VersionNumbers parseVersion(std::u16string_view text);
};

} // namespace zid
