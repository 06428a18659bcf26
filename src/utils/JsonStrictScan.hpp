#pragma once

// The strict JSON grammar as one pass over a text, shared by the plain check (scanStrictJson) and
// the strict reader (StrictJsonReader), which builds its tree from the same pass. The pass tells a
// sink what it meets, in text order: a container opened (an empty one is opened and closed at
// once), closed, a member's name and a value, each as its raw characters between the quotes (or
// the number or literal itself) with whether a backslash stands in it. The plain check's sink does
// nothing, so it costs nothing there. A sink may throw; the pass then stops with it.
//
// Open containers are a stack, not recursion, so deep text cannot exhaust the call stack.

#include "utils/JsonStrict.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace zid::detail
{

constexpr uint32_t unit(char c) noexcept
{
    return static_cast<unsigned char>(c);
}

constexpr uint32_t unit(char16_t c) noexcept
{
    return c;
}

constexpr bool isBlank(uint32_t c) noexcept
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

constexpr bool isDigit(uint32_t c) noexcept
{
    return c >= '0' && c <= '9';
}

constexpr bool isHex(uint32_t c) noexcept
{
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The sink of the plain check.
template <class Char> struct NoJsonSink
{
    void open(bool /*object*/) noexcept {}
    void close() noexcept {}
    void name(std::basic_string_view<Char> /*raw*/, bool /*escaped*/) noexcept {}
    void value(std::basic_string_view<Char> /*raw*/, bool /*escaped*/, bool /*quoted*/) noexcept {}
};

// One pass over the text: a value, or the opening of a container whose first member or element
// follows, then whatever closes containers or moves to the next member or element.
template <class Char, class Sink = NoJsonSink<Char>> class StrictScan
{
public:
    StrictScan(std::basic_string_view<Char> text, const JsonStrictOptions& options_,
               std::vector<JsonStrictKind>* kinds_, Sink sink_ = {})
        : s(text), options(options_), kinds(kinds_), sink(sink_)
    {
    }

    bool run()
    {
        blanks();
        if (options.flatObject && (i >= s.size() || unit(s[i]) != '{'))
        {
            return false;
        }
        for (;;)
        {
            if (!value())
            {
                return false;
            }
            for (;;)
            {
                blanks();
                if (stack.empty())
                {
                    return i == s.size();
                }
                if (i >= s.size())
                {
                    return false;
                }
                const uint32_t c = unit(s[i]);
                const bool inObject = stack.back() != 0;
                if (c == ',')
                {
                    ++i;
                    blanks();
                    if (inObject && !memberName())
                    {
                        return false;
                    }
                    break;
                }
                if ((inObject && c == '}') || (!inObject && c == ']'))
                {
                    ++i;
                    stack.pop_back();
                    sink.close();
                    continue;
                }
                return false;
            }
        }
    }

private:
    void blanks() noexcept
    {
        while (i < s.size() && isBlank(unit(s[i])))
        {
            ++i;
        }
    }

    void record(JsonStrictKind kind)
    {
        // A member of the outermost object is read while exactly that object is open.
        if (kinds != nullptr && stack.size() == 1 && stack[0] != 0)
        {
            kinds->push_back(kind);
        }
    }

    // Opening a container goes straight on to its first value in this loop, not by calling itself:
    // the nesting lives in `stack` alone, whatever the optimiser does.
    bool value()
    {
        for (;;)
        {
            if (i >= s.size())
            {
                return false;
            }
            const uint32_t c = unit(s[i]);
            if (c == '{' || c == '[')
            {
                if (options.flatObject && !stack.empty())
                {
                    return false;
                }
                record(c == '{' ? JsonStrictKind::object : JsonStrictKind::array);
                ++i;
                blanks();
                const uint32_t closing = c == '{' ? '}' : ']';
                if (i < s.size() && unit(s[i]) == closing)
                {
                    ++i;
                    sink.open(c == '{');
                    sink.close();
                    return true;
                }
                if (stack.size() >= options.maxDepth)
                {
                    return false;
                }
                stack.push_back(c == '{' ? 1 : 0);
                sink.open(c == '{');
                if (c == '{' && !memberName())
                {
                    return false;
                }
                continue;
            }
            if (c == '"')
            {
                record(JsonStrictKind::string);
                const size_t first = i + 1;
                bool escaped = false;
                if (!string(escaped))
                {
                    return false;
                }
                sink.value(s.substr(first, i - 1 - first), escaped, true);
                return true;
            }
            const size_t first = i;
            if (c == '-' || isDigit(c))
            {
                JsonStrictKind kind = JsonStrictKind::integer;
                if (!number(kind))
                {
                    return false;
                }
                record(kind);
            }
            else if (literal("true") || literal("false"))
            {
                record(JsonStrictKind::boolean);
            }
            else if (literal("null"))
            {
                record(JsonStrictKind::null);
            }
            else
            {
                return false;
            }
            sink.value(s.substr(first, i - first), false, false);
            return true;
        }
    }

    // A member's name and its colon, with the blanks after the colon.
    bool memberName()
    {
        const size_t first = i + 1;
        bool escaped = false;
        if (i >= s.size() || unit(s[i]) != '"' || !string(escaped))
        {
            return false;
        }
        const size_t last = i - 1;
        blanks();
        if (i >= s.size() || unit(s[i]) != ':')
        {
            return false;
        }
        ++i;
        blanks();
        sink.name(s.substr(first, last - first), escaped);
        return true;
    }

    // From the opening quote to just past the closing one; `escaped` tells whether a backslash
    // stood in between.
    bool string(bool& escaped) noexcept
    {
        ++i;
        while (i < s.size())
        {
            const uint32_t c = unit(s[i]);
            if (c == '"')
            {
                ++i;
                return true;
            }
            if (c < 0x20)
            {
                return false;
            }
            if (c == '\\')
            {
                escaped = true;
                if (++i >= s.size())
                {
                    return false;
                }
                const uint32_t e = unit(s[i]);
                if (e == 'u')
                {
                    for (size_t k = 1; k <= 4; ++k)
                    {
                        if (i + k >= s.size() || !isHex(unit(s[i + k])))
                        {
                            return false;
                        }
                    }
                    i += 5;
                    continue;
                }
                if (e != '"' && e != '\\' && e != '/' && e != 'b' && e != 'f' && e != 'n' && e != 'r' &&
                    e != 't')
                {
                    return false;
                }
            }
            ++i;
        }
        return false;
    }

    bool digits() noexcept
    {
        const size_t start = i;
        while (i < s.size() && isDigit(unit(s[i])))
        {
            ++i;
        }
        return i > start;
    }

    bool number(JsonStrictKind& kind) noexcept
    {
        if (unit(s[i]) == '-')
        {
            ++i;
        }
        if (i < s.size() && unit(s[i]) == '0')
        {
            ++i;
            // A leading zero is the whole integer part.
            if (i < s.size() && isDigit(unit(s[i])))
            {
                return false;
            }
        }
        else if (!digits())
        {
            return false;
        }
        if (i < s.size() && unit(s[i]) == '.')
        {
            kind = JsonStrictKind::otherNumber;
            ++i;
            if (!digits())
            {
                return false;
            }
        }
        if (i < s.size() && (unit(s[i]) == 'e' || unit(s[i]) == 'E'))
        {
            kind = JsonStrictKind::otherNumber;
            ++i;
            if (i < s.size() && (unit(s[i]) == '+' || unit(s[i]) == '-'))
            {
                ++i;
            }
            if (!digits())
            {
                return false;
            }
        }
        return true;
    }

    bool literal(std::string_view word) noexcept
    {
        if (s.size() - i < word.size())
        {
            return false;
        }
        for (size_t k = 0; k < word.size(); ++k)
        {
            if (unit(s[i + k]) != unit(word[k]))
            {
                return false;
            }
        }
        i += word.size();
        return true;
    }

    std::basic_string_view<Char> s;
    const JsonStrictOptions& options;
    std::vector<JsonStrictKind>* kinds;
    Sink sink;
    size_t i = 0;
    // 1 for an object, 0 for an array, per open container.
    std::vector<uint8_t> stack;
};

} // namespace zid::detail
