/*
 * Converts between UTF-8, Latin-1 and 16-bit text, and hashes or compares short texts. Decoding
 * checks each sequence by its lead byte and second byte and puts U+FFFD in place of what is
 * malformed, so bad input never stops a conversion. Encoding joins surrogate pairs before writing
 * bytes and replaces lone surrogates the same way. The functions share no state.
 */
#include "utils/Text.hpp"

namespace zid
{
namespace
{

constexpr char16_t REPLACEMENT = u'\uFFFD';

// Code points from U+10000 up become a surrogate pair: U+1F600 less 0x10000 is 0xF600, whose upper
// bits 0x3D give D83D and whose lower ten bits 0x200 give DE00.
void appendCodePoint(std::u16string& out, uint32_t cp)
{
    if (cp < 0x10000)
    {
        out.push_back(static_cast<char16_t>(cp));
    }
    else
    {
        cp -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    }
}

} // namespace

// The lead byte carries the length mark and the top bits, and each following byte carries six
// more: U+20AC becomes E2 82 AC. The range of the code point is not checked here, so callers must
// pass a valid one.
void appendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80)
    {
        out.push_back(static_cast<char>(cp));
    }
    else if (cp < 0x800)
    {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
    else if (cp < 0x10000)
    {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
    else
    {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

std::u16string fromUtf8(std::string_view utf8)
{
    std::u16string out;
    // No input byte yields more than one unit (four bytes give two), so this capacity is enough
    // for the whole result.
    out.reserve(utf8.size());
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const size_t n = utf8.size();
    size_t i = 0;
    while (i < n)
    {
        const unsigned char b0 = p[i];
        if (b0 < 0x80)
        {
            out.push_back(b0);
            ++i;
            continue;
        }
        int extra = 0;
        uint32_t cp = 0;
        uint32_t min = 0;
        // C0 and C1 are left out because they could only start overlong forms of ASCII; leads
        // above F4 would pass U+10FFFF.
        if (b0 >= 0xC2 && b0 <= 0xDF)
        {
            extra = 1;
            cp = b0 & 0x1F;
            min = 0x80;
        }
        else if (b0 >= 0xE0 && b0 <= 0xEF)
        {
            extra = 2;
            cp = b0 & 0x0F;
            min = 0x800;
        }
        else if (b0 >= 0xF0 && b0 <= 0xF4)
        {
            extra = 3;
            cp = b0 & 0x07;
            min = 0x10000;
        }
        else
        {
            // A continuation byte without a lead, or a lead that is never valid.
            out.push_back(REPLACEMENT);
            ++i;
            continue;
        }
        // Consume the longest valid prefix; a broken sequence is replaced once and the byte that
        // broke it is examined again as the start of the next sequence.
        size_t j = i + 1;
        bool ok = true;
        for (int k = 0; k < extra; ++k, ++j)
        {
            if (j >= n || (p[j] & 0xC0) != 0x80)
            {
                ok = false;
                break;
            }
            cp = (cp << 6) | (p[j] & 0x3F);
            // Reject overlong and out-of-range forms as soon as the second byte shows them.
            if (k == 0)
            {
                // After E0 a smaller second byte would be overlong, after ED a larger one would be
                // a surrogate, after F0 a smaller one overlong, and after F4 a larger one above
                // U+10FFFF. The break leaves j on that second byte, so it is read again: E0 80 80
                // gives three U+FFFD.
                if ((extra == 2 && b0 == 0xE0 && p[j] < 0xA0) || (extra == 2 && b0 == 0xED && p[j] > 0x9F) ||
                    (extra == 3 && b0 == 0xF0 && p[j] < 0x90) || (extra == 3 && b0 == 0xF4 && p[j] > 0x8F))
                {
                    ok = false;
                    break;
                }
            }
        }
        if (!ok || cp < min)
        {
            out.push_back(REPLACEMENT);
            i = j;
            continue;
        }
        appendCodePoint(out, cp);
        i = j;
    }
    return out;
}

std::string toUtf8(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    const size_t n = text.size();
    for (size_t i = 0; i < n; ++i)
    {
        const uint32_t c = text[i];
        // The bound is tested before the next unit is read, so a high surrogate at the end of the
        // text falls through to the replacement branch.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
        {
            const uint32_t cp =
                0x10000 + ((c - 0xD800) << 10) + (static_cast<uint32_t>(text[i + 1]) - 0xDC00);
            appendUtf8(out, cp);
            // Skips the low half, which would otherwise be read again as a lone surrogate.
            ++i;
        }
        else if (c >= 0xD800 && c <= 0xDFFF)
        {
            appendUtf8(out, REPLACEMENT);
        }
        else
        {
            appendUtf8(out, c);
        }
    }
    return out;
}

std::u16string fromLatin1(std::string_view text)
{
    std::u16string out;
    out.resize(text.size());
    for (size_t i = 0; i < text.size(); ++i)
    {
        // Without the unsigned cast, a signed char such as 0xE9 would widen to 0xFFE9 instead of
        // 0x00E9.
        out[i] = static_cast<unsigned char>(text[i]);
    }
    return out;
}

int32_t textHash(std::u16string_view text) noexcept
{
    // Unsigned arithmetic makes the wrap-around well defined; only the result is turned into a
    // signed number. "ab" gives 31 * 97 + 98 = 3105.
    uint32_t h = 0;
    for (const char16_t c : text)
    {
        h = 31u * h + c;
    }
    return static_cast<int32_t>(h);
}

bool equalsIgnoreAsciiCase(std::string_view a, std::string_view b) noexcept
{
    // Equal lengths let one index run over both texts below.
    if (a.size() != b.size())
    {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i)
    {
        char x = a[i];
        char y = b[i];
        if (x >= 'A' && x <= 'Z')
        {
            x = static_cast<char>(x - 'A' + 'a');
        }
        if (y >= 'A' && y <= 'Z')
        {
            y = static_cast<char>(y - 'A' + 'a');
        }
        if (x != y)
        {
            return false;
        }
    }
    return true;
}

} // namespace zid
