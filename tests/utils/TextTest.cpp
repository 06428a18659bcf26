/*
 * Checks conversion between UTF-8 and UTF-16 in both directions, including malformed input, which
 * yields U+FFFD instead of an error. Separate tests pin the text hash to exact values and limit
 * case-insensitive comparison to ASCII letters. The functions are called directly and the tests
 * share no state, so they can run in any order.
 */
#include "utils/Text.hpp"

#include <string>
#include <string_view>
#include <utility>

#include <gtest/gtest.h>

namespace
{

struct DecodeCase
{
    const char* name;
    std::string utf8;
    std::u16string text;
};

class Utf8Decode : public testing::TestWithParam<DecodeCase>
{
};

TEST_P(Utf8Decode, decodesOrReplaces)
{
    EXPECT_EQ(zid::fromUtf8(GetParam().utf8), GetParam().text);
}

// A sequence cut short gives one U+FFFD for its valid start, so "\xE2\x82" at the end yields one.
// Where the second byte is not allowed after the first, each byte is replaced separately: 0x80
// can't follow 0xE0, so "\xE0\x80\xAF" yields three. Some literals are split because a following
// "b" or "A" would be read as another hex digit of the escape.
INSTANTIATE_TEST_SUITE_P(
    Text, Utf8Decode,
    testing::Values(DecodeCase{"ascii", "Skyloftball", u"Skyloftball"}, DecodeCase{"empty", "", u""},
                    DecodeCase{"twoBytes", "\xC3\xA9", u"\u00E9"},
                    DecodeCase{"threeBytes", "\xE2\x82\xAC", u"\u20AC"},
                    DecodeCase{"fourBytesMakeSurrogatePair", "\xF0\x9F\x98\x80", u"\U0001F600"},
                    DecodeCase{"loneFF", "\xFF", u"\uFFFD"},
                    DecodeCase{"strayContinuation",
                               "a\x80"
                               "b",
                               u"a\uFFFD"
                               "b"},
                    DecodeCase{"truncatedAtEnd", "a\xE2\x82", u"a\uFFFD"},
                    DecodeCase{"brokenByAscii",
                               "\xE2\x82"
                               "A",
                               u"\uFFFD"
                               "A"},
                    DecodeCase{"overlongSlash", "\xC0\xAF", u"\uFFFD\uFFFD"},
                    DecodeCase{"overlongThreeBytes", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},
                    DecodeCase{"encodedSurrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
                    DecodeCase{"beyondUnicode", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"}),
    [](const testing::TestParamInfo<DecodeCase>& param) { return std::string(param.param.name); });

TEST(Text, encodesAndRoundTrips)
{
    // One character for each encoded length from one to four bytes: 10 bytes in UTF-8, and 5 units
    // in UTF-16 because the last needs a surrogate pair.
    const std::u16string text = u"a\u00E9\u20AC\U0001F600";
    EXPECT_EQ(zid::toUtf8(text), "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
    EXPECT_EQ(zid::fromUtf8(zid::toUtf8(text)), text);
}

// One code point at each edge of the one- to four-byte forms, and each one read back.
TEST(Text, aCodePointIsAppendedInItsShortestForm)
{
    const std::pair<char32_t, std::string_view> cases[] = {
        {0x00, std::string_view("\0", 1)},
        {0x7F, "\x7F"},
        {0x80, "\xC2\x80"},
        {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"},
        {0xFFFF, "\xEF\xBF\xBF"},
        {0x10000, "\xF0\x90\x80\x80"},
        {0x10FFFF, "\xF4\x8F\xBF\xBF"},
    };
    for (const auto& [codePoint, bytes] : cases)
    {
        // The leading "x" shows that existing text is kept; substr(1) below removes it before
        // decoding.
        std::string out = "x";
        zid::appendUtf8(out, codePoint);
        EXPECT_EQ(out, "x" + std::string(bytes)) << static_cast<uint32_t>(codePoint);
        const std::u16string back = zid::fromUtf8(out.substr(1));
        EXPECT_EQ(back.size(), codePoint < 0x10000 ? 1u : 2u) << static_cast<uint32_t>(codePoint);
        // The size check alone would miss a failed decode, since U+FFFD is also a single unit.
        EXPECT_EQ(back.find(u'\uFFFD'), std::u16string::npos) << static_cast<uint32_t>(codePoint);
    }
}

TEST(Text, loneSurrogateEncodesAsReplacement)
{
    // A high surrogate followed by an ordinary letter: only the surrogate is replaced, and the "b"
    // after it must survive.
    const std::u16string lone{u'a', static_cast<char16_t>(0xD800), u'b'};
    EXPECT_EQ(zid::toUtf8(lone), "a\xEF\xBF\xBD"
                                 "b");
    const std::u16string trailing{static_cast<char16_t>(0xDC00)};
    EXPECT_EQ(zid::toUtf8(trailing), "\xEF\xBF\xBD");
}

TEST(Text, hashIsTheWrappingPolynomial)
{
    EXPECT_EQ(zid::textHash(u""), 0);
    EXPECT_EQ(zid::textHash(u"a"), 97);
    // Each step multiplies by 31 and adds the next unit: 97 * 31 + 98 = 3105.
    EXPECT_EQ(zid::textHash(u"ab"), 97 * 31 + 98);
    // Long enough to wrap past 2^31 several times.
    EXPECT_EQ(zid::textHash(u"Skyloftball"), -324907247);
}

TEST(Text, equalsIgnoreAsciiCaseFoldsOnlyAsciiLetters)
{
    struct Case
    {
        std::string_view a;
        std::string_view b;
        bool equal;
    };
    // The unequal one-character pairs differ only in bit 0x20, just as "A" and "a" do (0x5B and
    // 0x7B for the brackets), so a comparison that merely ignored that bit would wrongly match
    // them.
    const Case cases[] = {
        {"", "", true},
        {"GET", "get", true},
        {"Content-Length", "content-LENGTH", true},
        {"--Help", "--help", true},
        {"HEAD", "HEA", false},
        {"HEA", "HEAD", false},
        {"POST", "POSTS", false},
        // '@' and '`' sit next to the letters: no folding makes them equal to 'A' or 'a'.
        {"@", "`", false},
        {"[", "{", false},
        // Bytes above ASCII compare as they are.
        {"\xC4", "\xE4", false},
        {"\xC4x", "\xC4X", true},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(zid::equalsIgnoreAsciiCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
        // Swapped as well, so the result can't depend on which side is longer or in upper case.
        EXPECT_EQ(zid::equalsIgnoreAsciiCase(c.b, c.a), c.equal) << c.b << " / " << c.a;
    }
}

} // namespace
