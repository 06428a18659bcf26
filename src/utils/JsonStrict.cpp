#include "utils/JsonStrict.hpp"

namespace zid
{
namespace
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

// One pass over the text: a value, or the opening of a container whose first member or element
// follows, then whatever closes containers or moves to the next member or element. Open
// containers are a stack, not recursion, so deep text cannot exhaust the call stack.
template <class Char> class Scan
{
public:
    Scan(std::basic_string_view<Char> text, const JsonStrictOptions& options_,
         std::vector<JsonStrictKind>* kinds_)
        : s(text), options(options_), kinds(kinds_)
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
                    return true;
                }
                if (stack.size() >= options.maxDepth)
                {
                    return false;
                }
                stack.push_back(c == '{' ? 1 : 0);
                if (c == '{' && !memberName())
                {
                    return false;
                }
                continue;
            }
            if (c == '"')
            {
                record(JsonStrictKind::string);
                return string();
            }
            if (c == '-' || isDigit(c))
            {
                JsonStrictKind kind = JsonStrictKind::integer;
                if (!number(kind))
                {
                    return false;
                }
                record(kind);
                return true;
            }
            if (literal("true") || literal("false"))
            {
                record(JsonStrictKind::boolean);
                return true;
            }
            if (literal("null"))
            {
                record(JsonStrictKind::null);
                return true;
            }
            return false;
        }
    }

    // A member's name and its colon, with the blanks after the colon.
    bool memberName()
    {
        if (i >= s.size() || unit(s[i]) != '"' || !string())
        {
            return false;
        }
        blanks();
        if (i >= s.size() || unit(s[i]) != ':')
        {
            return false;
        }
        ++i;
        blanks();
        return true;
    }

    bool string() noexcept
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
    size_t i = 0;
    // 1 for an object, 0 for an array, per open container.
    std::vector<uint8_t> stack;
};

constexpr char HEX[] = "0123456789abcdef";

void put(std::string& out, char c)
{
    out += c;
}

void put(StringBuilder& out, char c)
{
    out.append(static_cast<char16_t>(c));
}

void put(StringBuilder& out, char16_t c)
{
    out.append(c);
}

template <class Out, class Char>
void escape(Out& out, std::basic_string_view<Char> text, JsonControlEscapes controls, bool escapeQuotes)
{
    for (const Char c : text)
    {
        const uint32_t u = unit(c);
        if (u == '\\' || (u == '"' && escapeQuotes))
        {
            put(out, '\\');
            put(out, c);
            continue;
        }
        if (u >= 0x20 ||
            (controls == JsonControlEscapes::lineBreaksAndTabs && u != '\n' && u != '\r' && u != '\t'))
        {
            put(out, c);
            continue;
        }
        char name = 0;
        if (controls != JsonControlEscapes::numeric)
        {
            switch (u)
            {
            case '\b':
                name = 'b';
                break;
            case '\f':
                name = 'f';
                break;
            case '\n':
                name = 'n';
                break;
            case '\r':
                name = 'r';
                break;
            case '\t':
                name = 't';
                break;
            default:
                break;
            }
        }
        put(out, '\\');
        if (name != 0)
        {
            put(out, name);
            continue;
        }
        put(out, 'u');
        put(out, '0');
        put(out, '0');
        put(out, HEX[u >> 4]);
        put(out, HEX[u & 15]);
    }
}

} // namespace

bool scanStrictJson(std::u16string_view text, const JsonStrictOptions& options,
                    std::vector<JsonStrictKind>* memberKinds)
{
    return Scan<char16_t>(text, options, memberKinds).run();
}

bool scanStrictJson(std::string_view text, const JsonStrictOptions& options,
                    std::vector<JsonStrictKind>* memberKinds)
{
    if (options.requireUtf8 && !isWellFormedUtf8(text))
    {
        return false;
    }
    return Scan<char>(text, options, memberKinds).run();
}

bool isWellFormedUtf8(std::string_view s) noexcept
{
    size_t i = 0;
    while (i < s.size())
    {
        const auto c = static_cast<unsigned char>(s[i]);
        size_t extra = 0;
        uint32_t code = 0;
        if (c < 0x80)
        {
            ++i;
            continue;
        }
        if ((c & 0xE0) == 0xC0)
        {
            extra = 1;
            code = c & 0x1Fu;
        }
        else if ((c & 0xF0) == 0xE0)
        {
            extra = 2;
            code = c & 0x0Fu;
        }
        else if ((c & 0xF8) == 0xF0)
        {
            extra = 3;
            code = c & 0x07u;
        }
        else
        {
            return false;
        }
        if (s.size() - i <= extra)
        {
            return false;
        }
        for (size_t k = 1; k <= extra; ++k)
        {
            const auto d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80)
            {
                return false;
            }
            code = (code << 6) | (d & 0x3Fu);
        }
        static constexpr uint32_t smallest[] = {0, 0x80, 0x800, 0x10000};
        if (code < smallest[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        {
            return false;
        }
        i += extra + 1;
    }
    return true;
}

void appendJsonQuoted(std::string& out, std::string_view text, JsonControlEscapes controls)
{
    out += '"';
    escape(out, text, controls, true);
    out += '"';
}

void appendJsonQuoted(StringBuilder& out, std::u16string_view text, JsonControlEscapes controls)
{
    out.append(u'"');
    escape(out, text, controls, true);
    out.append(u'"');
}

std::string jsonQuoted(std::string_view text, JsonControlEscapes controls)
{
    std::string out;
    out.reserve(text.size() + 2);
    appendJsonQuoted(out, text, controls);
    return out;
}

void appendJsonEscaped(StringBuilder& out, std::u16string_view text, JsonControlEscapes controls,
                       bool escapeQuotes)
{
    escape(out, text, controls, escapeQuotes);
}

} // namespace zid
