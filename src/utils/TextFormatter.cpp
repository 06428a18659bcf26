/*
 * Fills numbered placeholders in message texts in one of two ways, chosen at construction by
 * whether a message formatter is created. In message-format mode the pattern is first rewritten
 * into quoted form, then parsed into literal pieces and argument indexes, and finally written out
 * with grouped, rounded numbers. In simple mode a single pass over the pattern copies text and
 * inserts arguments directly. Both modes build their result in the formatter's one buffer, which
 * is cleared at the start of each use, so a call that threw leaves nothing behind for the next.
 */
#include "utils/TextFormatter.hpp"

#include "utils/Errors.hpp"
#include "utils/Text.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

namespace zid
{
namespace detail
{

// The locale-aware message formatter of message-format mode: {n} placeholders and quoting. Each
// applied pattern replaces the last one; parts and literal text keep their storage.
class MessageFormat
{
public:
    explicit MessageFormat(Locale locale_) : locale(std::move(locale_)) {}

    const Locale& getLocale() const noexcept { return locale; }

    // Collects all unquoted literal text in one string and records each part as a range of it:
    // "a{0}b" gives the literals "ab" with the parts (0, 1, argument 0) and (1, 2, -1). A throw
    // leaves the parts incomplete, so format must follow only a call that succeeded.
    void applyPattern(std::u16string_view pattern)
    {
        literals.clear();
        parts.clear();
        bool quoted = false;
        size_t literalStart = 0;
        for (size_t i = 0; i < pattern.size();)
        {
            const char16_t c = pattern[i];
            if (c == u'\'')
            {
                // Tested before the single quote, inside quoted text as well, so a doubled quote
                // gives one quote character and leaves the quoting state as it is.
                if (i + 1 < pattern.size() && pattern[i + 1] == u'\'')
                {
                    literals += u'\'';
                    i += 2;
                }
                else
                {
                    // A quote that is never closed makes the rest of the pattern literal, with no
                    // error.
                    quoted = !quoted;
                    ++i;
                }
                continue;
            }
            if (quoted || c != u'{')
            {
                literals += c;
                ++i;
                continue;
            }
            // Takes the first closing brace, so an opening brace inside a placeholder becomes part
            // of the number text and is refused by parseIndex.
            const size_t close = pattern.find(u'}', i + 1);
            if (close == std::u16string_view::npos)
            {
                throw ArgumentError("Unmatched braces in the pattern.");
            }
            const std::u16string_view number = pattern.substr(i + 1, close - i - 1);
            parts.push_back(Part{literalStart, literals.size(), parseIndex(number)});
            literalStart = literals.size();
            i = close + 1;
        }
        // Added even when no text is left, so the last part always carries -1 and an empty pattern
        // has exactly one part.
        parts.push_back(Part{literalStart, literals.size(), -1});
    }

    void format(std::span<const TextFormatter::Argument> args, StringBuilder& out) const
    {
        out.clear();
        // Taking substr of a view avoids a new string for each part.
        const std::u16string_view text = literals;
        for (const Part& part : parts)
        {
            out.append(text.substr(part.literalStart, part.literalEnd - part.literalStart));
            if (part.argument < 0)
            {
                continue;
            }
            // An index beyond the arguments is no error in this mode: the placeholder is written
            // back from its parsed index.
            if (static_cast<size_t>(part.argument) >= args.size())
            {
                out.append(u'{');
                out.append(part.argument);
                out.append(u'}');
                continue;
            }
            appendArgument(args[static_cast<size_t>(part.argument)], out);
        }
    }

private:
    struct Part
    {
        // The literal text before the placeholder, in `literals`.
        size_t literalStart;
        // One past the last unit; equal to literalStart when no text comes before the placeholder.
        size_t literalEnd;
        // The argument index, or -1 for the literal text that ends the pattern.
        int32_t argument;
    };

    static int32_t parseIndex(std::u16string_view number)
    {
        int64_t index = 0;
        bool valid = !number.empty();
        for (const char16_t c : number)
        {
            if (c < u'0' || c > u'9')
            {
                valid = false;
                break;
            }
            index = index * 10 + (c - u'0');
            // Checking after every digit keeps the 64-bit value far from overflow, however many
            // digits follow.
            if (index > std::numeric_limits<int32_t>::max())
            {
                valid = false;
                break;
            }
        }
        if (!valid)
        {
            throw ArgumentError(u"can't parse argument number: " + std::u16string(number));
        }
        return static_cast<int32_t>(index);
    }

    // Digits grouped by three with ",".
    static void appendGrouped(std::string_view digits, StringBuilder& out)
    {
        for (size_t i = 0; i < digits.size(); ++i)
        {
            // A comma goes where the digits still to be written are a multiple of three: for
            // "1234567" that is before index 1 (six left) and index 4 (three left).
            if (i > 0 && (digits.size() - i) % 3 == 0)
            {
                out.append(u',');
            }
            out.append(static_cast<char16_t>(digits[i]));
        }
    }

    static void appendInteger(int64_t value, StringBuilder& out)
    {
        // Negating in unsigned arithmetic also works for the smallest int64_t, whose magnitude,
        // 9223372036854775808, does not fit in the signed type.
        uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
        char digits[24];
        size_t n = 0;
        // Runs at least once, so zero gives "0". The digits come out last one first and are
        // reversed below.
        do
        {
            digits[n++] = static_cast<char>('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude != 0);
        char ordered[24];
        for (size_t i = 0; i < n; ++i)
        {
            ordered[i] = digits[n - 1 - i];
        }
        if (value < 0)
        {
            out.append(u'-');
        }
        appendGrouped(std::string_view(ordered, n), out);
    }

    static void appendDecimal(double value, StringBuilder& out)
    {
        if (std::isnan(value))
        {
            out.append(u"NaN");
            return;
        }
        // signbit is also true for negative zero, and the sign is written before rounding, so
        // -0.0001 comes out as "-0".
        if (std::signbit(value))
        {
            out.append(u'-');
        }
        if (std::isinf(value))
        {
            out.append(u'\u221e');
            return;
        }
        // The C library rounds the exact binary value, ties to even: 0.0625 -> "0.062".
        char text[400];
        // The largest double has 309 digits before the point, so the text fits the array. The sign
        // is already written, hence the absolute value.
        const int length = std::snprintf(text, sizeof text, "%.3f", std::fabs(value));
        std::string_view digits(text, length > 0 ? static_cast<size_t>(length) : 0);
        const size_t point = digits.find('.');
        std::string_view fraction =
            point == std::string_view::npos ? std::string_view() : digits.substr(point + 1);
        // Trailing zeros go, and the point with them if nothing is left: "2.500" becomes "2.5" and
        // "3.000" becomes "3".
        while (!fraction.empty() && fraction.back() == '0')
        {
            fraction.remove_suffix(1);
        }
        appendGrouped(digits.substr(0, point), out);
        if (!fraction.empty())
        {
            out.append(u'.');
            for (const char c : fraction)
            {
                out.append(static_cast<char16_t>(c));
            }
        }
    }

    static void appendArgument(const TextFormatter::Argument& arg, StringBuilder& out)
    {
        using Kind = TextFormatter::Argument::Kind;
        switch (arg.kind)
        {
        case Kind::Null:
            out.appendNull();
            return;
        case Kind::Text:
            out.append(arg.text);
            return;
        case Kind::Integer:
            appendInteger(arg.integer, out);
            return;
        // Both kinds keep their value in the same double field, and with three fraction digits at
        // most they need no separate treatment.
        case Kind::Float:
        case Kind::Double:
            appendDecimal(arg.floating, out);
            return;
        case Kind::Boolean:
            out.appendBoolean(arg.boolean);
            return;
        }
    }

    // Every locale is written in the English number form (see TextFormatter.hpp).
    Locale locale;
    // Literal text of the whole pattern with its quoting already resolved; the ranges in parts
    // index into it.
    std::u16string literals;
    std::vector<Part> parts;
};

} // namespace detail

namespace
{

// The engine's own text of an argument, for simple mode.
void appendText(const TextFormatter::Argument& arg, StringBuilder& out)
{
    using Kind = TextFormatter::Argument::Kind;
    switch (arg.kind)
    {
    case Kind::Null:
        out.appendNull();
        return;
    case Kind::Text:
        out.append(arg.text);
        return;
    case Kind::Integer:
        out.append(arg.integer);
        return;
    case Kind::Float:
        // The argument holds a float widened to double. Narrowing it gives back the exact float,
        // so that 0.1f is written as a float and not with the extra digits of its double value.
        out.append(static_cast<float>(arg.floating));
        return;
    case Kind::Double:
        out.append(arg.floating);
        return;
    case Kind::Boolean:
        out.appendBoolean(arg.boolean);
        return;
    }
}

} // namespace

TextFormatter::TextFormatter(const Locale& locale, bool useMessageFormat)
{
    if (useMessageFormat)
    {
        messageFormat = std::make_unique<detail::MessageFormat>(locale);
        // Gives the formatter its one empty closing part from the start.
        messageFormat->applyPattern(u"");
    }
}

// Defined here because destroying the unique_ptr needs the complete MessageFormat, which the
// header only declares.
TextFormatter::~TextFormatter() = default;

std::u16string TextFormatter::format(std::u16string_view pattern, std::span<const Argument> args)
{
    if (messageFormat)
    {
        // The rewritten pattern may be a view of the buffer. applyPattern copies what it needs
        // into its own storage, so the buffer may be cleared and reused by the next line; parsing
        // must therefore come first.
        messageFormat->applyPattern(replaceEscapeChars(pattern));
        messageFormat->format(args, buffer);
        return buffer.toString();
    }
    return simpleFormat(pattern, args);
}

// Rewrites "it's {{x}" as "it''s '{'x}". A lone opening brace is copied unchanged and still starts
// a placeholder.
std::u16string_view TextFormatter::replaceEscapeChars(std::u16string_view pattern)
{
    buffer.clear();
    bool changed = false;
    for (size_t i = 0; i < pattern.size();)
    {
        const char16_t c = pattern[i];
        if (c == u'\'')
        {
            changed = true;
            buffer.append(u"''");
            ++i;
            continue;
        }
        if (c != u'{')
        {
            buffer.append(c);
            ++i;
            continue;
        }
        size_t end = i;
        while (end < pattern.size() && pattern[end] == u'{')
        {
            ++end;
        }
        const size_t run = end - i;
        // Each pair of braces stands for one literal brace, and an odd one left over opens a
        // placeholder: "{{{0}" becomes "'{'{0}".
        const size_t literal = run / 2;
        if (literal > 0)
        {
            changed = true;
            // All literal braces of a run share one pair of quotes. Quoting each on its own would
            // put two quotes side by side, which the formatter reads as a quote character.
            buffer.append(u'\'');
            for (size_t k = 0; k < literal; ++k)
            {
                buffer.append(u'{');
            }
            buffer.append(u'\'');
        }
        if (run % 2 == 1)
        {
            buffer.append(u'{');
        }
        i = end;
    }
    // When nothing had to be escaped, the copy in the buffer equals the pattern, so the caller's
    // own view is returned.
    return changed ? buffer.view() : pattern;
}

// A scan with two states, told apart by the sign of index: copying text, or reading the digits of
// a placeholder. Braces pair up from the left, so "{{{0}" gives a literal brace and then argument
// 0.
std::u16string TextFormatter::simpleFormat(std::u16string_view pattern, std::span<const Argument> args)
{
    buffer.clear();
    bool sawBrace = false;
    // The index being read, or -1 outside a placeholder.
    int64_t index = -1;
    for (size_t i = 0; i < pattern.size(); ++i)
    {
        const char16_t c = pattern[i];
        if (index < 0)
        {
            if (c == u'{')
            {
                sawBrace = true;
                if (i + 1 < pattern.size() && pattern[i + 1] == u'{')
                {
                    buffer.append(c);
                    ++i;
                }
                else
                {
                    index = 0;
                }
            }
            else
            {
                buffer.append(c);
            }
            continue;
        }
        if (c == u'}')
        {
            // The range is tested before the empty placeholder, so "{}" without arguments reports
            // index 0 as out of bounds, and with arguments reports the missing index.
            if (index >= static_cast<int64_t>(args.size()))
            {
                throw ArgumentError("Argument index out of bounds: " + std::to_string(index));
            }
            // A preceding character exists here, because index is only set after an opening brace
            // was read.
            if (pattern[i - 1] == u'{')
            {
                throw ArgumentError("Missing argument index after a left curly brace");
            }
            appendText(args[static_cast<size_t>(index)], buffer);
            index = -1;
        }
        else if (c >= u'0' && c <= u'9')
        {
            // Capping at the int32_t maximum after each digit keeps the next multiplication within
            // 64 bits, so a very long number ends as out of bounds and does not wrap to a valid
            // index.
            index = std::min<int64_t>(index * 10 + (c - u'0'), std::numeric_limits<int32_t>::max());
        }
        else
        {
            throw ArgumentError(u"Unexpected '" + std::u16string(1, c) + u"' while parsing argument index");
        }
    }
    // The pattern ended inside a placeholder, as in "{0".
    if (index >= 0)
    {
        throw ArgumentError("Unmatched braces in the pattern.");
    }
    // Without an opening brace every character was copied unchanged, so the pattern itself is the
    // result.
    return sawBrace ? buffer.toString() : std::u16string(pattern);
}

} // namespace zid
