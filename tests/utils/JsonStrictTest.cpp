// The strict scan and the quoter against the scanners and quoters they replaced: the former code
// is kept below, unchanged, so that every input of the fuzz corpora and of the tables must be
// taken or refused alike, with the same member kinds, and every text quoted byte for byte alike.

#include "utils/JsonStrict.hpp"

#include "support/TestPaths.hpp"
#include "utils/JsonWriter.hpp"
#include "utils/StringBuilder.hpp"
#include "utils/Text.hpp"

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace
{

// The datagram scanner of the match link, as it was (on 16-bit text).
namespace former_link
{

// This is the size of the scanner's stack array as well as the nesting limit. Only a container
// with something in it takes a place: 512 brackets around 1 pass and 513 do not, while 513
// brackets around nothing still pass because the innermost pair is empty.
constexpr size_t MAX_DEPTH = 512;

bool isBlank(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

bool isDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

bool isHex(char16_t c)
{
    return isDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// The scanner walks the text once with one index, i, that only moves forward, and remembers the
// open containers in stack and depth. Nothing sets these back, so an object serves for one scan.
// After a refusal i simply stays where the scan gave up.
class StrictScanner
{
public:
    // Only a view is kept, so the caller's text must live until scan() has returned.
    explicit StrictScanner(std::u16string_view text) : s(text) {}

    // Each turn of the outer loop reads one value, and the inner loop then handles what may follow
    // it. For [1,[2]] the first turn opens the array and reads 1, the comma leads to a second turn
    // that opens the inner array and reads 2, and the inner loop closes both brackets, leaving
    // depth 0 with i at 7, the text's size.
    bool scan()
    {
        blanks();
        for (;;)
        {
            if (!value())
            {
                return false;
            }
            // After a value: close containers or move to the next member or element.
            for (;;)
            {
                blanks();
                if (depth == 0)
                {
                    // With no container open the outermost value is complete, so nothing but
                    // blanks may remain. For {}{} the index stops at 2 of 4 and the text is
                    // refused.
                    return i == s.size();
                }
                if (i >= s.size())
                {
                    return false;
                }
                const char16_t c = s[i];
                // Depth is at least 1 here, since zero has returned above, so the index stays in
                // range.
                const bool inObject = stack[depth - 1];
                if (c == u',')
                {
                    ++i;
                    blanks();
                    // In an object the comma must be followed by another name, which is what
                    // refuses {"a":1,}. In an array the next turn's value() meets the bracket of
                    // [1,] and refuses it there.
                    if (inObject && !memberName())
                    {
                        return false;
                    }
                    // This leaves only the inner loop; the outer one then reads the value after
                    // the comma.
                    break;
                }
                // The bracket has to match the innermost open container, so [1} falls through to
                // the refusal. Closing one container completes a value of the one around it, hence
                // the loop goes round again instead of reading a new value.
                if ((inObject && c == u'}') || (!inObject && c == u']'))
                {
                    ++i;
                    --depth;
                    continue;
                }
                return false;
            }
        }
    }

private:
    void blanks()
    {
        while (i < s.size() && isBlank(s[i]))
        {
            ++i;
        }
    }

    // A value, or the opening of a container whose first member or element follows; an empty
    // container is a whole value.
    bool value()
    {
        if (i >= s.size())
        {
            return false;
        }
        const char16_t c = s[i];
        if (c == u'{' || c == u'[')
        {
            ++i;
            blanks();
            const char16_t closing = c == u'{' ? u'}' : u']';
            // An empty container is finished on the spot and never pushed, so it does not count
            // towards the depth limit and scan() sees it like any other finished value.
            if (i < s.size() && s[i] == closing)
            {
                ++i;
                return true;
            }
            // The test comes before the write below, which keeps the index into stack between 0
            // and 511.
            if (depth == MAX_DEPTH)
            {
                return false;
            }
            stack[depth++] = c == u'{';
            if (c == u'{' && !memberName())
            {
                return false;
            }
            blanks();
            // The first member or element is read by recursion. Each such call comes after a push
            // onto stack, so the depth limit also bounds the recursion, and a run of opening
            // brackets cannot go deeper than that.
            return value();
        }
        if (c == u'"')
        {
            return string();
        }
        if (c == u'-' || isDigit(c))
        {
            return number();
        }
        // The character after the word is not looked at here. In {"a":nulls} the word null is
        // taken, and scan() then refuses the s because it is neither a comma nor the closing
        // brace.
        return literal(u"true") || literal(u"false") || literal(u"null");
    }

    // A member's name and its colon, with the blanks after the colon.
    bool memberName()
    {
        // The quote must be checked before the call, because string() steps over its first
        // character without looking at it.
        if (i >= s.size() || s[i] != u'"' || !string())
        {
            return false;
        }
        blanks();
        if (i >= s.size() || s[i] != u':')
        {
            return false;
        }
        ++i;
        blanks();
        return true;
    }

    // Expects i to stand on the opening quote and leaves it just past the closing one. Text that
    // ends before a closing quote is refused.
    bool string()
    {
        ++i;
        while (i < s.size())
        {
            const char16_t c = s[i];
            if (c == u'"')
            {
                ++i;
                return true;
            }
            // Raw control characters, NUL among them, must be written as escapes. Characters from
            // 0x20 up pass as they are, so 0x7f is accepted.
            if (c < 0x20)
            {
                return false;
            }
            if (c == u'\\')
            {
                if (++i >= s.size())
                {
                    return false;
                }
                const char16_t e = s[i];
                if (e == u'u')
                {
                    for (int k = 1; k <= 4; ++k)
                    {
                        if (i + k >= s.size() || !isHex(s[i + k]))
                        {
                            return false;
                        }
                    }
                    // Steps past the u and its four digits. The continue is needed to skip the ++i
                    // at the end of the loop, which would swallow the character after the escape.
                    i += 5;
                    continue;
                }
                if (e != u'"' && e != u'\\' && e != u'/' && e != u'b' && e != u'f' && e != u'n' &&
                    e != u'r' && e != u't')
                {
                    return false;
                }
            }
            // Moves past an ordinary character or past the letter of a two-character escape. An
            // escaped quote is therefore consumed here and not mistaken for the end of the string.
            ++i;
        }
        return false;
    }

    // Gives true only if at least one digit was read, which is how number() refuses a lone minus,
    // 1. and 1e+.
    bool digits()
    {
        const size_t start = i;
        while (i < s.size() && isDigit(s[i]))
        {
            ++i;
        }
        return i > start;
    }

    bool number()
    {
        if (s[i] == u'-')
        {
            ++i;
        }
        // After a leading zero no further digit is read. For 01 the number ends at the 0, and
        // scan() refuses the 1 that is left, as it is no comma, bracket or end of text.
        if (i < s.size() && s[i] == u'0')
        {
            ++i;
        }
        else if (!digits())
        {
            return false;
        }
        if (i < s.size() && s[i] == u'.')
        {
            ++i;
            if (!digits())
            {
                return false;
            }
        }
        if (i < s.size() && (s[i] == u'e' || s[i] == u'E'))
        {
            ++i;
            if (i < s.size() && (s[i] == u'+' || s[i] == u'-'))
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

    bool literal(std::u16string_view word)
    {
        // The substr call needs i to be no greater than the size, which value() has checked. Near
        // the end of the text substr gives a shorter piece, so tru compares unequal to true
        // without reading past the end.
        if (s.substr(i, word.size()) == word)
        {
            i += word.size();
            return true;
        }
        return false;
    }

    std::u16string_view s;
    size_t i = 0;
    // true for an object, false for an array, per open container.
    std::array<bool, MAX_DEPTH> stack{};
    size_t depth = 0;
};

bool scan(std::u16string_view text)
{
    return StrictScanner(text).scan();
}

} // namespace former_link

// The request-body scanner of the web service, as it was (on bytes).
namespace former_body
{

// What the strict scan saw as a member's value.
enum class RawKind : uint8_t
{
    // The kinds tell apart how a value was written, not what it amounts to: -0 is an integer,
    // while 1.0 and 1e5 are otherNumber because they have a fraction or an exponent.
    quoted,
    integer,
    otherNumber,
    boolean,
    null,
};

// Decodes each sequence to its code point, because the shape of the bytes alone does not settle
// validity. For C3 A9 the lead byte gives 3 and one byte to follow, and (3 << 6) | 0x29 gives
// 0xE9, which is in range for two bytes. Empty text is valid.
bool validUtf8(std::string_view s) noexcept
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
            // A byte that is neither ASCII nor one of the three lead patterns ends up here: a
            // continuation byte without a lead, such as 0x80, or a byte from 0xF8 up.
            return false;
        }
        // The bytes left, counted from the lead byte, must be more than the number of continuation
        // bytes. With E2 82 at the end two are left and two must follow the lead, so the sequence
        // is cut short and the loop below would read past the text.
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
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        static constexpr uint32_t smallest[] = {0, 0x80, 0x800, 0x10000};
        // Indexed by the number of continuation bytes, the table gives the least code point that
        // needs that length. C0 AF decodes to 0x2F, under 0x80, and is refused as overlong; ED A0
        // 80 gives the surrogate 0xD800, and F4 90 80 80 gives 0x110000, past the last code point.
        if (code < smallest[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        {
            return false;
        }
        i += extra + 1;
    }
    return true;
}

// A scan over the bytes of one strict flat object; records each member's value kind.
class StrictScan
{
public:
    explicit StrictScan(std::string_view text_) : text(text_) {}

    // Adds one kind per member in the order of the text, a repeated name included, so
    // {"a":1,"a":"b"} gives integer and quoted. The vector is not cleared first and keeps the
    // members read so far on a refusal, so it means something only when the result is true.
    bool run(std::vector<RawKind>& kinds)
    {
        skipBlanks();
        if (!take('{'))
        {
            return false;
        }
        skipBlanks();
        if (take('}'))
        {
            return atEnd();
        }
        while (true)
        {
            // Reached for the first member and again after each comma. As a string has to follow,
            // a comma before the closing brace is refused.
            skipBlanks();
            if (!string())
            {
                return false;
            }
            skipBlanks();
            if (!take(':'))
            {
                return false;
            }
            skipBlanks();
            RawKind kind = RawKind::null;
            // An object or an array as the value is refused in value(), which has no case for
            // either opening bracket. That is what keeps the accepted object flat.
            if (!value(kind))
            {
                return false;
            }
            kinds.push_back(kind);
            skipBlanks();
            if (take(','))
            {
                continue;
            }
            if (take('}'))
            {
                return atEnd();
            }
            return false;
        }
    }

private:
    bool atEnd()
    {
        skipBlanks();
        return at == text.size();
    }

    void skipBlanks() noexcept
    {
        while (at < text.size() &&
               (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r'))
        {
            ++at;
        }
    }

    // Moves on only when the character matches, so a failed call has no effect and several can be
    // tried in a row. At the end of the text it gives false.
    bool take(char c) noexcept
    {
        if (at < text.size() && text[at] == c)
        {
            ++at;
            return true;
        }
        return false;
    }

    static bool isHex(char c) noexcept
    {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    }

    bool string() noexcept
    {
        if (!take('"'))
        {
            return false;
        }
        while (at < text.size())
        {
            // The index moves past the character as it is read, so the branches below find at
            // already on what follows the quote or the backslash.
            const char c = text[at++];
            if (c == '"')
            {
                return true;
            }
            if (static_cast<unsigned char>(c) < 0x20)
            {
                return false;
            }
            if (c == '\\')
            {
                if (at >= text.size())
                {
                    return false;
                }
                const char e = text[at++];
                if (e == 'u')
                {
                    // The four digits are known to exist before the loop reads them without a
                    // bounds check. The subtraction cannot wrap, since at never exceeds the size.
                    if (text.size() - at < 4)
                    {
                        return false;
                    }
                    for (int k = 0; k < 4; ++k)
                    {
                        if (!isHex(text[at++]))
                        {
                            return false;
                        }
                    }
                }
                else if (std::string_view("\"\\/bfnrt").find(e) == std::string_view::npos)
                {
                    return false;
                }
            }
        }
        return false;
    }

    bool digits() noexcept
    {
        const size_t first = at;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9')
        {
            ++at;
        }
        return at > first;
    }

    bool number(RawKind& kind) noexcept
    {
        // The minus is optional, so the result is ignored. A plus sign never gets this far, as
        // value() calls number() only for a minus or a digit.
        take('-');
        if (take('0'))
        {
            // A digit after a leading zero is refused right here, whereas the link scanner stops
            // after the zero and leaves the refusal to its caller. Both turn 01 down.
            if (at < text.size() && text[at] >= '0' && text[at] <= '9')
            {
                return false;
            }
        }
        else if (!digits())
        {
            return false;
        }
        kind = RawKind::integer;
        if (take('.'))
        {
            kind = RawKind::otherNumber;
            if (!digits())
            {
                return false;
            }
        }
        if (take('e') || take('E'))
        {
            kind = RawKind::otherNumber;
            // At most one sign is taken: the minus is tried only when there was no plus, so 1e+-2
            // fails for want of digits.
            if (!take('+'))
            {
                take('-');
            }
            if (!digits())
            {
                return false;
            }
        }
        return true;
    }

    bool word(std::string_view w) noexcept
    {
        if (text.substr(at, w.size()) != w)
        {
            return false;
        }
        at += w.size();
        return true;
    }

    bool value(RawKind& kind) noexcept
    {
        if (at >= text.size())
        {
            return false;
        }
        const char c = text[at];
        if (c == '"')
        {
            kind = RawKind::quoted;
            return string();
        }
        if (c == '-' || (c >= '0' && c <= '9'))
        {
            return number(kind);
        }
        // The order of these tests does not matter, because word() leaves the index alone when it
        // does not match. As in the link scanner, a longer word such as nulls is refused by the
        // caller, which finds an s where a comma or brace must stand.
        if (word("true") || word("false"))
        {
            kind = RawKind::boolean;
            return true;
        }
        if (word("null"))
        {
            kind = RawKind::null;
            return true;
        }
        return false;
    }

    std::string_view text;
    size_t at = 0;
};

// What RequestBody::parse asked of a body: well-formed UTF-8, then one flat object.
std::optional<std::vector<RawKind>> scan(std::string_view utf8)
{
    // The bytes are checked over the whole body first, because the scan itself lets bytes from
    // 0x80 up pass inside strings. A malformed byte anywhere therefore gives nullopt, which
    // differs from the empty list that {} gives.
    if (!validUtf8(utf8))
    {
        return std::nullopt;
    }
    std::vector<RawKind> kinds;
    if (!StrictScan(utf8).run(kinds))
    {
        return std::nullopt;
    }
    return kinds;
}

} // namespace former_body

// The quoters, as they were.
namespace former_quoters
{

using OutputType = zid::JsonWriter::OutputType;

bool contains(std::u16string_view text, std::u16string_view part) noexcept
{
    return text.find(part) != std::u16string_view::npos;
}

// The callers ask this of the raw text. Escaping adds no slash or star and never splits two that
// stand together, so the answer holds for the escaped text as well.
bool hasCommentStart(std::u16string_view text) noexcept
{
    return contains(text, u"//") || contains(text, u"/*");
}

// Characters the reader trims from the end of an unquoted token; a bare text ending in one of
// them would lose it. Tab, CR and LF never reach the end of an escaped text.
bool endsWithTrimmedBlank(std::u16string_view escaped) noexcept
{
    // A form feed can still be last here, because writerEscaped turns it into an escape only under
    // json.
    return !escaped.empty() && (escaped.back() == u' ' || escaped.back() == u'\f');
}

// Wraps out[start, length) in double quotes, putting a backslash before each double quote in it.
// Works in place from the end, so the escaped text is not copied to a temporary.
void wrapInQuotes(zid::StringBuilder& out, int32_t start)
{
    // The quotes are counted first so that the final length is known before anything moves. For
    // a"b the length goes from 3 to 6: the closing quote goes to index 5, b to 4, the inner quote
    // to 3, its backslash to 2, a to 1 and the opening quote to 0.
    int32_t quotes = 0;
    for (int32_t i = start; i < out.length; ++i)
    {
        quotes += out.chars[static_cast<size_t>(i)] == u'"' ? 1 : 0;
    }
    const int32_t oldLength = out.length;
    out.setLength(oldLength + quotes + 2);
    // The pointer is taken after setLength, since growing can move the characters elsewhere.
    char16_t* chars = out.chars.data();
    int32_t dst = out.length - 1;
    chars[dst--] = u'"';
    // Going backwards, the write position stays ahead of the read position by one place for the
    // opening quote and one for each inner quote still to come. No character is overwritten before
    // it has been read.
    for (int32_t i = oldLength - 1; i >= start; --i)
    {
        const char16_t c = chars[i];
        chars[dst--] = c;
        if (c == u'"')
        {
            chars[dst--] = u'\\';
        }
    }
    chars[start] = u'"';
}

// Appends the text with backslash, CR, LF and tab escaped (every control character under json).
void writerEscaped(OutputType type, zid::StringBuilder& out, std::u16string_view text)
{
    static constexpr char16_t hex[] = u"0123456789abcdef";
    // Double quotes are left alone here, since wrapInQuotes puts the backslash before them;
    // escaping them in both places would double it. In the switch, continue goes on to the next
    // character, while the default's break leads to the control character test below.
    for (const char16_t c : text)
    {
        switch (c)
        {
        case u'\\':
            out.append(u'\\').append(u'\\');
            continue;
        case u'\r':
            out.append(u'\\').append(u'r');
            continue;
        case u'\n':
            out.append(u'\\').append(u'n');
            continue;
        case u'\t':
            out.append(u'\\').append(u't');
            continue;
        default:
            break;
        }
        if (c < 0x20 && type == OutputType::json)
        {
            if (c == u'\b')
            {
                out.append(u'\\').append(u'b');
            }
            else if (c == u'\f')
            {
                out.append(u'\\').append(u'f');
            }
            else
            {
                out.append(u"\\u00").append(hex[c >> 4]).append(hex[c & 15]);
            }
            continue;
        }
        out.append(c);
    }
}

void oldQuotedValue(OutputType type, zid::StringBuilder& out, std::u16string_view text)
{
    // The text is appended after what the builder already holds, and start marks where it begins,
    // so that only the new part is examined and wrapped.
    const int32_t start = out.length;
    writerEscaped(type, out, text);
    // A string reading true, false or null is quoted even under minimal, because bare it would
    // look the same as the literal of that name. Under json and javascript a value always gets its
    // quotes.
    if (type == OutputType::minimal && text != u"true" && text != u"false" && text != u"null" &&
        !hasCommentStart(text))
    {
        // This view points into the builder's own characters, so it holds only until the builder
        // changes. It is last used before wrapInQuotes resizes it.
        const std::u16string_view escaped(out.chars.data() + start, static_cast<size_t>(out.length - start));
        // A bare text must not begin with "}" (the reader ends the token there, leaving it empty)
        // nor end with a blank the reader trims.
        if (!escaped.empty() && !endsWithTrimmedBlank(escaped) && escaped[0] != u'}' &&
            zid::JsonWriter::matchesMinimalValue(escaped))
        {
            return;
        }
    }
    wrapInQuotes(out, start);
}

void oldQuotedName(OutputType type, zid::StringBuilder& out, std::u16string_view memberName)
{
    const int32_t start = out.length;
    writerEscaped(type, out, memberName);
    const std::u16string_view escaped(out.chars.data() + start, static_cast<size_t>(out.length - start));
    // Unlike a value, a name has no test here for the words true, false and null or for a leading
    // brace; matchesMinimalName decides alone on the escaped text.
    if (type == OutputType::minimal && !hasCommentStart(memberName) && !endsWithTrimmedBlank(escaped) &&
        zid::JsonWriter::matchesMinimalName(escaped))
    {
        return;
    }
    // Under minimal this is a second chance for a name that failed the test above. Under json
    // neither branch applies, so the name is always wrapped.
    if ((type == OutputType::minimal || type == OutputType::javascript) &&
        zid::JsonWriter::matchesJavascript(escaped))
    {
        return;
    }
    wrapInQuotes(out, start);
}

// The online client's request bodies.
void webEscape(zid::StringBuilder& out, char16_t c)
{
    constexpr char16_t HEX[] = u"0123456789abcdef";
    switch (c)
    {
    case u'\b':
        out.append(u"\\b");
        return;
    case u'\f':
        out.append(u"\\f");
        return;
    case u'\n':
        out.append(u"\\n");
        return;
    case u'\r':
        out.append(u"\\r");
        return;
    case u'\t':
        out.append(u"\\t");
        return;
    default:
        break;
    }
    // Meant for characters below 0x20, which is how webText calls it. The output has only two
    // digits for the value, so the upper half of a larger character would be lost.
    out.append(u"\\u00");
    out.append(HEX[(c >> 4) & 0xF]);
    out.append(HEX[c & 0xF]);
}

void webText(zid::StringBuilder& out, std::u16string_view value)
{
    out.append(u'"');
    for (const char16_t c : value)
    {
        if (c == u'"' || c == u'\\')
        {
            out.append(u'\\');
            out.append(c);
        }
        else if (c < 0x20)
        {
            webEscape(out, c);
        }
        else
        {
            out.append(c);
        }
    }
    out.append(u'"');
}

// The match server's notices (Announcements, NoticeRules).
void announcementQuoted(std::string& out, std::string_view text)
{
    out += '"';
    for (char c : text)
    {
        // The comparison with 0x20 needs the unsigned value. Where char is signed, a UTF-8 byte
        // such as 0xC3 is negative and would be written as a control character.
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\')
        {
            out += '\\';
            out += c;
        }
        else if (u < 0x20)
        {
            // The escape is six characters and a closing NUL, seven bytes in all, because the
            // value is below 0x20 and fits the four padded digits.
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", u);
            out += escape;
        }
        else
        {
            out += c;
        }
    }
    out += '"';
}

// The lobbies' replies.
void lobbyString(std::string& out, std::string_view text)
{
    static constexpr char HEX[] = "0123456789abcdef";
    out += '"';
    for (char c : text)
    {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\')
        {
            out += '\\';
            out += c;
        }
        else if (u < 0x20)
        {
            out += "\\u00";
            out += HEX[u >> 4];
            out += HEX[u & 15];
        }
        else
        {
            out += c;
        }
    }
    out += '"';
}

// The test-mode control socket's replies.
std::string controlQuoted(std::string_view text)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string out = "\"";
    for (char c : text)
    {
        auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\')
        {
            out += '\\';
            out += c;
        }
        else if (byte < 0x20)
        {
            out += "\\u00";
            out += digits[byte >> 4];
            out += digits[byte & 0xf];
        }
        else
        {
            out += c;
        }
    }
    return out + "\"";
}

// The game's datagram texts: 16-bit text quoted straight into UTF-8.
void datagramString(std::string& out, std::u16string_view text)
{
    static constexpr char HEX[] = "0123456789abcdef";
    out.push_back('"');
    for (size_t i = 0; i < text.size(); ++i)
    {
        char32_t c = text[i];
        // A high surrogate counts as half of a pair only if a low one follows directly. The bounds
        // test comes before the reads of i + 1, so a high surrogate at the very end falls to the
        // next branch.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF)
        {
            // Each half supplies ten bits. For D83D DE00 this is 0x10000 + (0x3D << 10) + 0x200,
            // which is 0x1F600. The extra step of i keeps the low half from being read again as a
            // lone one.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        else if (c >= 0xD800 && c <= 0xDFFF)
        {
            // A surrogate without its partner has no UTF-8 form, so the replacement character
            // stands in for it and the output stays well formed.
            c = 0xFFFD;
        }
        switch (c)
        {
        case u'"':
            out += "\\\"";
            break;
        case u'\\':
            out += "\\\\";
            break;
        case u'\n':
            out += "\\n";
            break;
        case u'\r':
            out += "\\r";
            break;
        case u'\t':
            out += "\\t";
            break;
        case u'\b':
            out += "\\b";
            break;
        case u'\f':
            out += "\\f";
            break;
        default:
            if (c < 0x20)
            {
                out += "\\u00";
                out.push_back(HEX[c >> 4]);
                out.push_back(HEX[c & 0xF]);
            }
            else
            {
                zid::appendUtf8(out, c);
            }
        }
    }
    out.push_back('"');
}

} // namespace former_quoters

// Inputs.

// The member kinds as letters, so that a mismatch reads plainly: s string, i integer, n other
// number, b boolean, 0 null (o object, a array never appear in a flat object).
using Scanned = std::optional<std::string>;

Scanned formerBody(std::string_view bytes)
{
    const auto kinds = former_body::scan(bytes);
    if (!kinds)
    {
        // A refusal stays distinct from an accepted object without members, which gives an empty
        // string.
        return std::nullopt;
    }
    std::string out;
    for (const former_body::RawKind kind : *kinds)
    {
        switch (kind)
        {
        case former_body::RawKind::quoted:
            out += 's';
            break;
        case former_body::RawKind::integer:
            out += 'i';
            break;
        case former_body::RawKind::otherNumber:
            out += 'n';
            break;
        case former_body::RawKind::boolean:
            out += 'b';
            break;
        case former_body::RawKind::null:
            out += '0';
            break;
        }
    }
    return out;
}

// These two options together ask the new scan for what former_body::scan demands: one object
// without containers inside it, in well-formed UTF-8.
zid::JsonStrictOptions bodyOptions()
{
    zid::JsonStrictOptions options;
    options.flatObject = true;
    options.requireUtf8 = true;
    return options;
}

Scanned newBody(std::string_view bytes)
{
    std::vector<zid::JsonStrictKind> kinds;
    if (!zid::scanStrictJson(bytes, bodyOptions(), &kinds))
    {
        return std::nullopt;
    }
    std::string out;
    for (const zid::JsonStrictKind kind : kinds)
    {
        switch (kind)
        {
        case zid::JsonStrictKind::string:
            out += 's';
            break;
        case zid::JsonStrictKind::integer:
            out += 'i';
            break;
        case zid::JsonStrictKind::otherNumber:
            out += 'n';
            break;
        case zid::JsonStrictKind::boolean:
            out += 'b';
            break;
        case zid::JsonStrictKind::null:
            out += '0';
            break;
        // The former scanner has no such kinds, so an o or an a in the result can only show up as
        // a mismatch.
        case zid::JsonStrictKind::object:
            out += 'o';
            break;
        case zid::JsonStrictKind::array:
            out += 'a';
            break;
        }
    }
    return out;
}

// The datagram rule: bytes become 16-bit text first (malformed bytes turn into U+FFFD).
bool formerDatagram(std::string_view bytes)
{
    // The decoded text is a temporary that lives until the end of this statement, long enough for
    // the view the scanner keeps. Since malformed bytes are replaced before the scan, they pass
    // inside a string and are refused outside one.
    return former_link::scan(zid::fromUtf8(bytes));
}

bool newDatagram(std::string_view bytes)
{
    return zid::scanStrictJson(zid::fromUtf8(bytes));
}

std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Each seed, the seed without the two leading bytes the link target reads as its scene and
// match, the body after an HTTP head, and for small seeds every prefix and every one-byte change
// to a byte that matters to a scanner.
std::vector<std::string> variants(const std::string& seed)
{
    std::vector<std::string> out{seed};
    if (seed.size() > 2)
    {
        out.push_back(seed.substr(2));
    }
    // Each blank line found in the seed yields one more text, not just the first, so a body that
    // itself contains a blank line is also tried from there on.
    for (size_t at = seed.find("\r\n\r\n"); at != std::string::npos; at = seed.find("\r\n\r\n", at + 4))
    {
        out.push_back(seed.substr(at + 4));
    }
    // The count is fixed before the loop adds to the list. Otherwise each prefix and each changed
    // text would be expanded in its turn and the list would grow out of hand.
    const size_t whole = out.size();
    // Every byte of the literal, its closing NUL too (a byte that matters to a scanner).
    static constexpr char SWAP_BYTES[] = "{}[]\",:\\u0-.e \t\x01\x7f\x80\xc3\xed\xff";
    static constexpr std::string_view SWAPS(SWAP_BYTES, sizeof(SWAP_BYTES));
    for (size_t k = 0; k < whole; ++k)
    {
        // A copy is needed, because the push_back calls below can move the vector's elements and
        // leave a reference dangling.
        const std::string base = out[k];
        // The work grows with the length: a text of n bytes gives n prefixes and 22 changed copies
        // for each byte, so 512 bytes already make 11,776 inputs.
        if (base.size() > 512)
        {
            continue;
        }
        // Starts with the empty text and stops one byte short of the whole, which is in the list
        // already.
        for (size_t length = 0; length < base.size(); ++length)
        {
            out.push_back(base.substr(0, length));
        }
        for (size_t at = 0; at < base.size(); ++at)
        {
            for (const char swap : SWAPS)
            {
                std::string changed = base;
                changed[at] = swap;
                out.push_back(std::move(changed));
            }
        }
    }
    return out;
}

// The parameter is the name of a seed folder under ZID_FUZZ_CORPUS_DIR.
class FormerScanners : public testing::TestWithParam<const char*>
{
};

TEST_P(FormerScanners, agreeOnEveryVariantOfTheCorpus)
{
    const std::filesystem::path folder = std::filesystem::path(ZID_FUZZ_CORPUS_DIR) / GetParam();
    // Stops the test with a readable message; the directory_iterator below would throw on a
    // missing folder.
    ASSERT_TRUE(std::filesystem::is_directory(folder)) << folder;
    // Without this flag a folder that holds no seeds would pass, having compared nothing.
    bool seen = false;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
    {
        seen = true;
        for (const std::string& input : variants(readFile(entry.path())))
        {
            ASSERT_EQ(newDatagram(input), formerDatagram(input)) << entry.path() << " datagram: " << input;
            const std::u16string decoded = zid::fromUtf8(input);
            ASSERT_EQ(zid::scanStrictJson(decoded), former_link::scan(decoded)) << entry.path();
            ASSERT_EQ(newBody(input), formerBody(input)) << entry.path() << " body: " << input;
        }
    }
    EXPECT_TRUE(seen) << "no seeds in " << folder;
}

INSTANTIATE_TEST_SUITE_P(Corpora, FormerScanners,
                         testing::Values("link_dispatcher", "http_request_reader", "json_strict",
                                         "json_reader"),
                         [](const testing::TestParamInfo<const char*>& param)
                         {
                             std::string name = param.param;
                             // GoogleTest asks for test names without underscores, so
                             // http_request_reader becomes httpXrequestXreader.
                             for (char& c : name)
                             {
                                 c = c == '_' ? 'X' : c;
                             }
                             return name;
                         });

std::string nested(size_t levels, std::string_view inside)
{
    return std::string(levels, '[') + std::string(inside) + std::string(levels, ']');
}

struct ScanCase
{
    const char* name;
    std::string bytes;
    // Whether the match link takes it as a datagram.
    bool datagram;
    // The member kinds the web service sees in it as a body, or none when it refuses it.
    Scanned body;
};

// GoogleTest finds this by argument lookup and prints the case's name in its messages instead of a
// dump of the struct's bytes.
void PrintTo(const ScanCase& c, std::ostream* out)
{
    *out << c.name;
}

std::vector<ScanCase> scanCases()
{
    // Refused is no value at all, while the empty string in the first row means an accepted object
    // with no members.
    const Scanned refused = std::nullopt;
    return {
        {"emptyObject", "{}", true, ""},
        {"blanksAround", " \t\r\n{ \"a\" : 1 }\n", true, "i"},
        {"everyKind", R"({"s":"x","i":-0,"n":1.5e-3,"e":2E+1,"t":true,"f":false,"z":null})", true, "sinnbb0"},
        {"duplicateKeys", R"({"a":1,"a":"b"})", true, "is"},
        {"topLevelString", R"("x")", true, refused},
        {"topLevelNumber", "12", true, refused},
        {"topLevelArray", "[1,2]", true, refused},
        {"nestedObject", R"({"a":{"b":[]}})", true, refused},
        {"emptyNestedArray", R"({"a":[]})", true, refused},
        {"depthAtLimit", nested(512, "1"), true, refused},
        {"depthPastLimit", nested(513, "1"), false, refused},
        {"emptyContainerPastLimit", nested(513, ""), true, refused},
        {"emptyContainerTwoPastLimit", nested(514, ""), false, refused},
        {"objectsAtLimit",
         []
         {
             std::string s;
             // Opens 512 objects, each the value of the one before, and puts an empty object in
             // the innermost. That one adds no depth, so the text sits exactly at the limit and is
             // still taken.
             for (int k = 0; k < 512; ++k)
             {
                 s += "{\"a\":";
             }
             s += "{}";
             return s + std::string(512, '}');
         }(),
         true, refused},
        {"badEscape", R"({"a":"\x"})", false, refused},
        {"shortUnicodeEscape", R"({"a":"\u12"})", false, refused},
        {"nonHexUnicodeEscape", R"({"a":"\u12G4"})", false, refused},
        {"escapeAtEnd", "{\"a\":\"\\", false, refused},
        {"escapedLoneSurrogate", R"({"a":"\uD800"})", true, "s"},
        {"encodedLoneSurrogate", "{\"a\":\"\xed\xa0\x80\"}", true, refused},
        {"overlongSlash", "{\"a\":\"\xc0\xaf\"}", true, refused},
        {"truncatedSequence", "{\"a\":\"\xe2\x82\"}", true, refused},
        {"pastLastCodePoint", "{\"a\":\"\xf4\x90\x80\x80\"}", true, refused},
        {"strayContinuation", "{\"a\":\"\x80\"}", true, refused},
        {"wellFormedUtf8", "{\"a\":\"\xc3\xa9\xe2\x80\xa8\xf0\x9f\x98\x80\"}", true, "s"},
        {"invalidByteOutsideString", "{\"a\":1}\xff", false, refused},
        {"controlInString", "{\"a\":\"x\ty\"}", false, refused},
        {"delInString", "{\"a\":\"x\x7fy\"}", true, "s"},
        {"trailingValue", "{}{}", false, refused},
        {"trailingComma", R"({"a":1,})", false, refused},
        {"trailingArrayComma", "[1,]", false, refused},
        {"trailingWord", "{} x", false, refused},
        {"unclosed", R"({"a":1)", false, refused},
        {"missingColon", R"({"a" 1})", false, refused},
        {"bareName", "{a:1}", false, refused},
        {"leadingZero", R"({"a":01})", false, refused},
        {"loneMinus", R"({"a":-})", false, refused},
        {"fractionWithoutDigits", R"({"a":1.})", false, refused},
        {"exponentWithoutDigits", R"({"a":1e+})", false, refused},
        {"plusSign", R"({"a":+1})", false, refused},
        {"shortLiteral", R"({"a":tru})", false, refused},
        {"longLiteral", R"({"a":nulls})", false, refused},
        {"comment", "{} // x", false, refused},
        {"empty", "", false, refused},
        {"blanksOnly", " \n", false, refused},
        {"nulByte", std::string("{}\0", 3), false, refused},
    };
}

class StrictScanCases : public testing::TestWithParam<ScanCase>
{
};

TEST_P(StrictScanCases, datagramAndBodyRulesHoldAsBefore)
{
    const ScanCase& c = GetParam();
    // Checking the former scanners against the table first shows that the expectations are really
    // their behaviour; the new scan is then held to the same values.
    EXPECT_EQ(formerDatagram(c.bytes), c.datagram);
    EXPECT_EQ(newDatagram(c.bytes), c.datagram);
    EXPECT_EQ(formerBody(c.bytes), c.body);
    EXPECT_EQ(newBody(c.bytes), c.body);
}

INSTANTIATE_TEST_SUITE_P(Cases, StrictScanCases, testing::ValuesIn(scanCases()),
                         [](const testing::TestParamInfo<ScanCase>& param)
                         { return std::string(param.param.name); });

TEST(StrictScan, depthLimitIsAnOption)
{
    zid::JsonStrictOptions shallow;
    // With a limit of 2, [[1]] just fits, [[[]]] fits because its third pair is empty, and [[[1]]]
    // does not. The last line scans that text without the option and expects it to pass, so it is
    // the option that refuses it.
    shallow.maxDepth = 2;
    EXPECT_TRUE(zid::scanStrictJson(std::string_view("[[1]]"), shallow));
    EXPECT_TRUE(zid::scanStrictJson(std::string_view("[[[]]]"), shallow));
    EXPECT_FALSE(zid::scanStrictJson(std::string_view("[[[1]]]"), shallow));
    EXPECT_TRUE(zid::scanStrictJson(std::string_view("[[[1]]]")));
}

TEST(StrictScan, deepTextNeedsNoDeepStack)
{
    // Far past the limit, and far past what a recursive scan would survive.
    const std::string deep = nested(1'000'000, "");
    EXPECT_FALSE(zid::scanStrictJson(std::string_view(deep)));
    zid::JsonStrictOptions unlimited;
    // With the limit lifted, the scan has to go through all million levels and accept the text, so
    // an early refusal cannot hide a scan that recurses once per level.
    unlimited.maxDepth = SIZE_MAX;
    EXPECT_TRUE(zid::scanStrictJson(std::string_view(deep), unlimited));
}

TEST(StrictScan, kindsAreThoseOfTheOutermostObjectOnly)
{
    std::vector<zid::JsonStrictKind> kinds;
    // Three kinds are expected for a, e and f. The members b and c and the element true lie deeper
    // and must not add any.
    ASSERT_TRUE(zid::scanStrictJson(std::u16string_view(uR"({"a":{"b":1,"c":"d"},"e":[true],"f":null})"), {},
                                    &kinds));
    EXPECT_EQ(kinds,
              (std::vector<zid::JsonStrictKind>{zid::JsonStrictKind::object, zid::JsonStrictKind::array,
                                                zid::JsonStrictKind::null}));
}

// The quoter.

std::vector<std::string> quoterSamples()
{
    // The sample with a NUL inside is given its length, 6, because a string made from the bare
    // literal would end at the NUL.
    std::vector<std::string> out{"",
                                 "plain",
                                 "a\"b\"",
                                 "\\",
                                 "back\\slash\\\"",
                                 "/slash",
                                 "\x7f",
                                 "caf\xc3\xa9",
                                 "line\xe2\x80\xa8sep\xe2\x80\xa9",
                                 "\xf0\x9f\x98\x80",
                                 "bad\xff\xc0",
                                 "true",
                                 "null",
                                 "a b ",
                                 "}x",
                                 "x//y",
                                 "$id_9",
                                 std::string("nul\0in", 6),
                                 "\"\\\n\t\r\b\f\x1f mixed\x01"};
    // Puts each of the 32 control characters between two letters, so that each escape form is
    // compared, NUL included.
    for (int c = 0; c < 0x20; ++c)
    {
        out.push_back("x" + std::string(1, static_cast<char>(c)) + "y");
    }
    return out;
}

std::vector<std::u16string> quoterSamples16()
{
    std::vector<std::u16string> out;
    for (const std::string& sample : quoterSamples())
    {
        out.push_back(zid::fromUtf8(sample));
    }
    out.push_back(std::u16string(1, u'\xD800'));
    // The literal is split because a hex escape takes in as many hex digits as follow, and the b
    // would become part of it.
    out.push_back(u"a\xDC00"
                  u"b");
    out.push_back(u"\x2028\x2029\xFFFF");
    return out;
}

TEST(JsonQuoter, matchesTheServerQuotersByteForByte)
{
    for (const std::string& sample : quoterSamples())
    {
        std::string former;
        former_quoters::announcementQuoted(former, sample);
        std::string now;
        // One result is compared with both the announcement and the lobby quoter, which is sound
        // because their outputs are meant to be the same; jsonQuoted is then checked against the
        // third quoter.
        zid::appendJsonQuoted(now, sample, zid::JsonControlEscapes::numeric);
        EXPECT_EQ(now, former) << "announcements: " << sample;

        former.clear();
        former_quoters::lobbyString(former, sample);
        EXPECT_EQ(now, former) << "lobbies: " << sample;

        EXPECT_EQ(zid::jsonQuoted(sample, zid::JsonControlEscapes::numeric),
                  former_quoters::controlQuoted(sample))
            << "control socket: " << sample;
    }
}

TEST(JsonQuoter, matchesTheGameQuotersByteForByte)
{
    using OutputType = zid::JsonWriter::OutputType;
    for (const std::u16string& sample : quoterSamples16())
    {
        zid::StringBuilder former;
        former_quoters::webText(former, sample);
        zid::StringBuilder now;
        zid::appendJsonQuoted(now, sample);
        EXPECT_EQ(std::u16string(now.view()), std::u16string(former.view()))
            << "request body: " << zid::toUtf8(sample);

        // The three types take different paths in the former quoters: json always wraps,
        // javascript may leave a name bare, and minimal may leave both names and values bare.
        for (const OutputType type : {OutputType::json, OutputType::javascript, OutputType::minimal})
        {
            zid::StringBuilder formerValue;
            former_quoters::oldQuotedValue(type, formerValue, sample);
            zid::StringBuilder value;
            zid::appendQuotedValue(type, value, sample);
            EXPECT_EQ(std::u16string(value.view()), std::u16string(formerValue.view()))
                << "writer value " << zid::toString(type) << ": " << zid::toUtf8(sample);

            zid::StringBuilder formerName;
            former_quoters::oldQuotedName(type, formerName, sample);
            zid::StringBuilder name;
            zid::appendQuotedName(type, name, sample);
            EXPECT_EQ(std::u16string(name.view()), std::u16string(formerName.view()))
                << "writer name " << zid::toString(type) << ": " << zid::toUtf8(sample);
        }
    }
}

// Surrogates wherever they can stand: a pair, either half alone, a high one before a character
// that is escaped, at the end, and two highs before one low.
TEST(JsonQuoter, writesSixteenBitTextAsUtf8AsTheDatagramQuoterDid)
{
    std::vector<std::u16string> samples = quoterSamples16();
    // In the row with two high halves before a low one, the first is alone and becomes U+FFFD,
    // while the second joins the low half as U+1F600. The row ending in 0xE000 tests the character
    // just past the low surrogates, which must not complete a pair.
    const std::u16string edges[] = {u"\U0001F600",
                                    std::u16string{u'\xD83D'},
                                    std::u16string{u'\xDE00'},
                                    std::u16string{u'a', u'\xD83D', u'"', u'b'},
                                    std::u16string{u'\xD83D', u'\n'},
                                    std::u16string{u'\xD83D', u'\x01'},
                                    std::u16string{u'\xD83D', u'\xD83D', u'\xDE00'},
                                    std::u16string{u'\xDE00', u'\xD83D'},
                                    std::u16string{u'\xD83D', u'\xE000'},
                                    std::u16string{u'x', u'\xDBFF', u'\xDFFF', u'y'}};
    samples.insert(samples.end(), std::begin(edges), std::end(edges));
    for (const std::u16string& sample : samples)
    {
        std::string former;
        former_quoters::datagramString(former, sample);
        // Starting from a string that is not empty shows that the quoter appends and leaves what
        // was there untouched.
        std::string now = "kept";
        zid::appendJsonQuoted(now, sample);
        EXPECT_EQ(now, "kept" + former) << zid::toUtf8(sample);
    }
}

// The former quoters differed on the control characters that have a short escape: the game's
// wrote \n, the server's \u000a. Each caller keeps its form.
TEST(JsonQuoter, controlFormsDifferAsTheCallersDid)
{
    struct Form
    {
        zid::JsonControlEscapes controls;
        const char* expected;
    };
    // One input goes through the three forms. The last form escapes only newline, carriage return
    // and tab, leaving the other control characters raw. The quote and backslash are escaped in
    // each form, and the slash in none.
    const Form forms[] = {
        {zid::JsonControlEscapes::named, R"("\b\f\n\r\t\u0001\u001f\"\\/")"},
        {zid::JsonControlEscapes::numeric, R"("\u0008\u000c\u000a\u000d\u0009\u0001\u001f\"\\/")"},
        {zid::JsonControlEscapes::lineBreaksAndTabs, "\"\b\f\\n\\r\\t\x01\x1f\\\"\\\\/\""},
    };
    for (const Form& form : forms)
    {
        EXPECT_EQ(zid::jsonQuoted("\b\f\n\r\t\x01\x1f\"\\/", form.controls), form.expected);
    }
}

TEST(JsonQuoter, quotedTextScansAsStrictJson)
{
    for (const std::string& sample : quoterSamples())
    {
        // The form lineBreaksAndTabs is left out, because it lets some control characters through
        // raw and a strict scan refuses those inside a string.
        for (const auto controls : {zid::JsonControlEscapes::named, zid::JsonControlEscapes::numeric})
        {
            const std::string quoted = zid::jsonQuoted(sample, controls);
            EXPECT_TRUE(zid::scanStrictJson(std::string_view(quoted))) << quoted;
        }
    }
}

} // namespace
