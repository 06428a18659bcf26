/*
 * Checks text for strict JSON and well-formed UTF-8, and writes text as JSON strings. The escape
 * template makes all the escaping decisions for 8-bit and 16-bit input, while the put overloads
 * adapt it to a byte string, a StringBuilder or UTF-8 built from UTF-16 units. The public append
 * functions add the quotes where wanted, and the one that goes through Utf8Out must flush it
 * before the closing quote.
 */
#include "utils/JsonStrict.hpp"

#include "utils/JsonStrictScan.hpp"
#include "utils/Text.hpp"

namespace zid
{
namespace
{

using detail::unit;

constexpr char HEX[] = "0123456789abcdef";
constexpr char32_t REPLACEMENT = 0xFFFD;

// Takes both escape marks and text bytes; multi-byte UTF-8 sequences pass through one byte at a
// time.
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

// UTF-8 from 16-bit units as the quoter hands them on: a high surrogate waits for the low one
// that may follow it, and stands as U+FFFD when none does.
struct Utf8Out
{
    std::string& out;
    // Zero means no surrogate is waiting, which is unambiguous because 0 is not a surrogate.
    char16_t high = 0;

    // Has to run before anything other than the awaited low half is written, and once at the end
    // of the text; with nothing waiting it does nothing.
    void flush()
    {
        if (high != 0)
        {
            appendUtf8(out, REPLACEMENT);
            high = 0;
        }
    }
};

void put(Utf8Out& out, char c)
{
    out.flush();
    out.out += c;
}

void put(Utf8Out& out, char16_t c)
{
    // Joins the two halves: D83D DE00 gives high = 0x3D, and 0x10000 + 0xF400 + 0x200 = 0x1F600.
    if (c >= 0xDC00 && c <= 0xDFFF && out.high != 0)
    {
        const auto high = static_cast<char32_t>(out.high - 0xD800);
        appendUtf8(out.out,
                   static_cast<char32_t>(0x10000 + (high << 10) + static_cast<char32_t>(c - 0xDC00)));
        out.high = 0;
        return;
    }
    // A waiting high half found no partner. This also covers two high halves in a row: the first
    // becomes U+FFFD and the second starts waiting.
    out.flush();
    if (c >= 0xD800 && c <= 0xDBFF)
    {
        out.high = c;
    }
    else if (c >= 0xDC00 && c <= 0xDFFF)
    {
        appendUtf8(out.out, REPLACEMENT);
    }
    else
    {
        appendUtf8(out.out, c);
    }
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
        // Whatever gets past this test is below 0x20, which the two-digit form at the end relies
        // on.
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
    return detail::StrictScan<char16_t>(text, options, memberKinds).run();
}

bool scanStrictJson(std::string_view text, const JsonStrictOptions& options,
                    std::vector<JsonStrictKind>* memberKinds)
{
    // Runs over the whole text first, so a refusal here leaves memberKinds untouched.
    if (options.requireUtf8 && !isWellFormedUtf8(text))
    {
        return false;
    }
    return detail::StrictScan<char>(text, options, memberKinds).run();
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
            // Stray continuation bytes (0x80 to 0xBF) and leads from 0xF8 up match none of the
            // patterns above.
            return false;
        }
        // Written as a subtraction that cannot wrap, since i < s.size(). With E2 82 at the end,
        // two bytes remain but three are needed, so the text is refused.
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
            // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
            code = (code << 6) | (d & 0x3Fu);
        }
        // Indexed by the number of continuation bytes. C0 80 decodes to 0, below 0x80, and is
        // refused as overlong; ED A0 80 decodes to the surrogate 0xD800.
        static constexpr uint32_t smallest[] = {0, 0x80, 0x800, 0x10000};
        if (code < smallest[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        {
            return false;
        }
        i += extra + 1;
    }
    return true;
}

// Bytes from 0x80 up are copied unchecked, so the result is valid UTF-8 only if text is.
void appendJsonQuoted(std::string& out, std::string_view text, JsonControlEscapes controls)
{
    out += '"';
    escape(out, text, controls, true);
    out += '"';
}

void appendJsonQuoted(std::string& out, std::u16string_view text, JsonControlEscapes controls)
{
    out += '"';
    Utf8Out utf8{out};
    escape(utf8, text, controls, true);
    // A high surrogate that ends the text is still waiting here; without this it would be lost.
    utf8.flush();
    out += '"';
}

// Units go straight into the 16-bit target, so lone surrogates are kept as they are.
void appendJsonQuoted(StringBuilder& out, std::u16string_view text, JsonControlEscapes controls)
{
    out.append(u'"');
    escape(out, text, controls, true);
    out.append(u'"');
}

std::string jsonQuoted(std::string_view text, JsonControlEscapes controls)
{
    std::string out;
    // Room for the text and its two quotes; escapes make the string grow beyond that.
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
