/*
 * Exercises zid::Color from construction and clamping through arithmetic, integer and float
 * packing, text parsing and HSV conversion. Single behaviours get plain tests; the rest are
 * tables, where a struct holds one row of input and expected output, one parameterised body runs
 * it, and the row's name becomes the test's suffix. Two helpers serve the tests: one compares four
 * components exactly, the other builds colours whose components lie outside 0..1. No mutable state
 * is shared, so the tests can run in any order.
 */
#include "graphics/Color.hpp"

#include "utils/Errors.hpp"
#include "utils/Text.hpp"

#include <bit>
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

namespace
{

using zid::Color;

// Compares with exact float equality, so callers write an expected value as the expression that
// yields the same float, such as 128 / 255.0f rather than a rounded decimal. The checks are
// non-fatal, so one call can report several wrong components.
void expectComponents(const Color& c, float r, float g, float b, float a)
{
    EXPECT_EQ(c.r, r);
    EXPECT_EQ(c.g, g);
    EXPECT_EQ(c.b, b);
    EXPECT_EQ(c.a, a);
}

// Writes the fields one by one because the four-float constructor clamps: Color(2, -1, 0.25f, 1)
// would hold 1, 0, 0.25, 1. Tests that need out-of-range input must start here.
Color raw(float r, float g, float b, float a)
{
    Color c;
    c.r = r;
    c.g = g;
    c.b = b;
    c.a = a;
    return c;
}

TEST(Color, constructorsClampOnlyTheFourFloatForm)
{
    expectComponents(Color(), 0, 0, 0, 0);
    expectComponents(Color(2, -1, 0.25f, 1), 1, 0, 0.25f, 1);
    // The packed form is read as RGBA from the top byte down, so 0xFF000080 gives red 255 and
    // alpha 128.
    expectComponents(Color(static_cast<int32_t>(0xFF000080u)), 1, 0, 0, 128 / 255.0f);
    const Color outOfRange = raw(2, -1, 3, -4);
    // Copying must carry the values over untouched, even those outside 0..1.
    expectComponents(Color(outOfRange), 2, -1, 3, -4);
}

TEST(Color, settersClampAsDocumented)
{
    Color c;
    c.set(raw(2, -1, 3, 0.5f));
    expectComponents(c, 2, -1, 3, 0.5f);
    // The extra argument replaces the source's alpha and is the one value clamped here: 7 becomes
    // 1 and, below, -7 becomes 0, while red, green and blue stay out of range.
    c.set(raw(2, -1, 3, 0.5f), 7);
    expectComponents(c, 2, -1, 3, 1);
    c.set(raw(0.1f, 0.2f, 0.3f, 0.5f), -7);
    expectComponents(c, 0.1f, 0.2f, 0.3f, 0);
    c.set(1.5f, 0.5f, -0.5f, 0.75f);
    expectComponents(c, 1, 0.5f, 0, 0.75f);
    // Comparing addresses shows that the setter returns the same object, which is what makes
    // chained calls act on the original.
    EXPECT_EQ(&c.set(static_cast<int32_t>(0x00FF00FFu)), &c);
    expectComponents(c, 0, 1, 0, 1);
}

struct ArithmeticCase
{
    const char* name;
    // Takes the colour by value, so the in-place operation changes the lambda's own copy. A lambda
    // without captures converts to this plain function pointer; one with captures would not
    // compile.
    Color (*apply)(Color);
    float r, g, b, a;
};

class ColorArithmetic : public testing::TestWithParam<ArithmeticCase>
{
};

// Each row starts from 0.6 in all four components, high enough to pass 1 and low enough to drop
// below 0 with small operands. The comparison allows a few units in the last place, because sums
// such as 0.6f + 0.25f are rounded.
TEST_P(ColorArithmetic, changesInPlaceAndClamps)
{
    const ArithmeticCase& c = GetParam();
    const Color result = c.apply(Color(0.6f, 0.6f, 0.6f, 0.6f));
    EXPECT_FLOAT_EQ(result.r, c.r);
    EXPECT_FLOAT_EQ(result.g, c.g);
    EXPECT_FLOAT_EQ(result.b, c.b);
    EXPECT_FLOAT_EQ(result.a, c.a);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ColorArithmetic,
    testing::Values(
        ArithmeticCase{"addColor", [](Color c) { return c.add(Color(0.5f, 0.25f, 0, 0)); }, 1, 0.85f, 0.6f,
                       0.6f},
        ArithmeticCase{"addFloats", [](Color c) { return c.add(0, 0, 0.5f, -1); }, 0.6f, 0.6f, 1, 0},
        ArithmeticCase{"subColor", [](Color c) { return c.sub(Color(1, 0.1f, 0, 0)); }, 0, 0.5f, 0.6f, 0.6f},
        ArithmeticCase{"subFloats", [](Color c) { return c.sub(-1, 0, 0, 0.6f); }, 1, 0.6f, 0.6f, 0},
        ArithmeticCase{"mulColor", [](Color c) { return c.mul(Color(0.5f, 1, 0, 1)); }, 0.3f, 0.6f, 0, 0.6f},
        ArithmeticCase{"mulFloats", [](Color c) { return c.mul(2, 0.5f, -1, 1); }, 1, 0.3f, 0, 0.6f},
        ArithmeticCase{"mulValue", [](Color c) { return c.mul(2.0f); }, 1, 1, 1, 1},
        ArithmeticCase{"lerpColor", [](Color c) { return c.lerp(Color(1, 1, 0, 0.6f), 0.5f); }, 0.8f, 0.8f,
                       0.3f, 0.6f},
        ArithmeticCase{"lerpBeyondTarget", [](Color c) { return c.lerp(1, 0, 0.6f, 1, 2); }, 1, 0, 0.6f, 1},
        ArithmeticCase{"premultiplyAlpha", [](Color c) { return c.premultiplyAlpha(); }, 0.36f, 0.36f, 0.36f,
                       0.6f}),
    [](const testing::TestParamInfo<ArithmeticCase>& param) { return std::string(param.param.name); });

// Unlike the arithmetic above, premultiplying keeps whatever the product gives: with alpha 2, the
// components 2, 3, -1 become 4, 6, -2. Values return to 0..1 when clamp() is called explicitly.
TEST(Color, premultiplyAlphaAndCopiesDoNotClamp)
{
    Color c = raw(2, 3, -1, 2);
    c.premultiplyAlpha();
    expectComponents(c, 4, 6, -2, 2);
    const Color copy = c.cpy();
    EXPECT_NE(&copy, &c);
    expectComponents(copy, 4, 6, -2, 2);
    EXPECT_EQ(&c.clamp(), &c);
    expectComponents(c, 1, 1, 0, 1);
}

// Two colours are equal when their truncated bytes agree. 0.5 * 255 = 127.5 and 0.501 * 255 =
// 127.76 both give 127, while 0.51 gives 130. Alpha takes part as well: 0.99 gives 252 against
// 255.
TEST(Color, equalityFollowsTheEightBitPacking)
{
    const Color a(0.5f, 0, 0, 1);
    const Color b(0.501f, 0, 0, 1);
    EXPECT_TRUE(a.equals(b));
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.hashCode(), b.hashCode());
    // The hash is the packed integer itself, which keeps it consistent with equality: equal bytes
    // give equal hashes.
    EXPECT_EQ(a.hashCode(), a.toIntBits());
    EXPECT_FALSE(a.equals(Color(0.51f, 0, 0, 1)));
    EXPECT_FALSE(a.equals(Color(0.5f, 0, 0, 0.99f)));
}

// The float form drops the lowest bit of the alpha byte, so 127 becomes 126. That bit belongs to
// the float's exponent; with it clear the exponent can't be all ones, so no packed colour turns
// into a NaN or an infinity.
TEST(Color, packsAlphaHalfDifferentlyInIntAndFloatForms)
{
    const Color c(0, 0, 0, 0.5f);
    EXPECT_EQ(static_cast<uint32_t>(c.toIntBits()) >> 24, 127u);
    EXPECT_EQ(std::bit_cast<uint32_t>(c.toFloatBits()) >> 24, 126u);
}

TEST(Color, whiteFloatBits)
{
    EXPECT_EQ(std::bit_cast<uint32_t>(Color::WHITE.toFloatBits()), 0xFEFFFFFFu);
    EXPECT_EQ(std::bit_cast<uint32_t>(Color::WHITE_FLOAT_BITS), 0xFEFFFFFFu);
    EXPECT_FLOAT_EQ(Color::WHITE_FLOAT_BITS, -1.7014117e38f);
    // Float arguments select the overload taking 0..1 and integer arguments the one taking 0..255,
    // so the literal's type matters here: 1.0f is full intensity, while the integer 1 is one step
    // of 255.
    EXPECT_EQ(std::bit_cast<uint32_t>(Color::toFloatBits(1.0f, 1.0f, 1.0f, 1.0f)), 0xFEFFFFFFu);
    EXPECT_EQ(std::bit_cast<uint32_t>(Color::toFloatBits(255, 255, 255, 255)), 0xFEFFFFFFu);
    // Red sits in the lowest byte and alpha in the highest. The even alpha 128 has no low bit to
    // lose and arrives unchanged.
    EXPECT_EQ(std::bit_cast<uint32_t>(Color::toFloatBits(1, 2, 3, 128)), 0x80030201u);
}

// Reading the float form has to make up for the dropped alpha bit. White carries alpha 0xFE, which
// must come back as exactly 1 and not 254 / 255, while 0x80 still reads as 128 / 255.
TEST(Color, unpackingFloatBitsWidensAlpha)
{
    Color c;
    Color::abgr8888ToColor(c, Color::WHITE_FLOAT_BITS);
    expectComponents(c, 1, 1, 1, 1);
    Color::abgr8888ToColor(c, std::bit_cast<float>(0x80030201u));
    expectComponents(c, 1 / 255.0f, 2 / 255.0f, 3 / 255.0f, 128 / 255.0f);
}

struct PackCase
{
    const char* name;
    // Evaluated while the table of values is built, so the packing has already run when the test
    // body compares the result.
    int32_t actual;
    uint32_t expected;
};

class ColorPacking : public testing::TestWithParam<PackCase>
{
};

// Compares bit patterns as unsigned, since a field that reaches the top bit makes the signed
// result negative.
TEST_P(ColorPacking, truncatesEachField)
{
    EXPECT_EQ(static_cast<uint32_t>(GetParam().actual), GetParam().expected);
}

// Halves show truncation rather than rounding at each field width: 0.5 * 255 = 127.5 gives 0x7F,
// 0.5 * 63 = 31.5 gives 31, 0.5 * 31 = 15.5 gives 15 and 0.5 * 15 = 7.5 gives 7. In the last row
// the integer overload passes 0x1FF through whole, so its ninth bit spills into the green field;
// callers must keep their arguments within 0..255.
INSTANTIATE_TEST_SUITE_P(
    Cases, ColorPacking,
    testing::Values(PackCase{"rgba8888", Color::rgba8888(1, 0.5f, 0, 1), 0xFF7F00FFu},
                    PackCase{"rgba8888Color", Color::rgba8888(Color::SKY), 0x87CEEBFFu},
                    PackCase{"argb8888AlphaFirst", Color::argb8888(0.5f, 1, 0, 0.2f), 0x7FFF0033u},
                    PackCase{"argb8888Color", Color::argb8888(Color(1, 0, 0, 0.5f)), 0x7FFF0000u},
                    PackCase{"rgb888", Color::rgb888(1, 0.5f, 0), 0x00FF7F00u},
                    PackCase{"rgb888Color", Color::rgb888(Color::ROYAL), 0x004169E1u},
                    PackCase{"rgb565", Color::rgb565(1, 0, 1), 0xF81Fu},
                    PackCase{"rgb565Green", Color::rgb565(Color(0, 1, 0, 0)), 0x07E0u},
                    PackCase{"rgb565Half", Color::rgb565(0.5f, 0.5f, 0.5f), (15u << 11) | (31u << 5) | 15u},
                    PackCase{"rgba4444", Color::rgba4444(1, 0, 0.5f, 1), 0xF07Fu},
                    PackCase{"rgba4444Color", Color::rgba4444(Color::WHITE), 0xFFFFu},
                    PackCase{"luminanceAlpha", Color::luminanceAlpha(1, 0.5f), 0xFF7Fu},
                    PackCase{"alpha", Color::alpha(0.5f), 127u},
                    PackCase{"abgr", Color(1, 0.5f, 0, 0.2f).toIntBits(), 0x33007FFFu},
                    PackCase{"intsToAbgr", Color::toIntBits(1, 2, 3, 4), 0x04030201u},
                    PackCase{"intsAreNotMasked", Color::toIntBits(0x1FF, 0, 0, 0), 0x000001FFu}),
    [](const testing::TestParamInfo<PackCase>& param) { return std::string(param.param.name); });

// One colour goes through all the unpackers in turn. The starting 9s would reveal a channel left
// unwritten, and the 0.25 alpha must survive the formats that carry no alpha, up to the first one
// that does.
TEST(Color, unpackersWriteTheirComponents)
{
    Color c = raw(9, 9, 9, 0.25f);
    Color::rgb888ToColor(c, 0x00FF7F00);
    expectComponents(c, 1, 127 / 255.0f, 0, 0.25f);
    Color::rgb565ToColor(c, 0xF81F);
    expectComponents(c, 1, 0, 1, 0.25f);
    Color::rgb565ToColor(c, 0x07E0);
    expectComponents(c, 0, 1, 0, 0.25f);
    Color::rgba4444ToColor(c, 0xF07F);
    // A four-bit field is divided by 15, not 255, so blue 7 reads as 7 / 15.
    expectComponents(c, 1, 0, 7 / 15.0f, 1);
    Color::argb8888ToColor(c, static_cast<int32_t>(0x7FFF0033u));
    expectComponents(c, 1, 0, 0x33 / 255.0f, 127 / 255.0f);
    Color::abgr8888ToColor(c, static_cast<int32_t>(0x33007FFFu));
    expectComponents(c, 1, 127 / 255.0f, 0, 0x33 / 255.0f);
    Color::rgba8888ToColor(c, static_cast<int32_t>(0x80402010u));
    expectComponents(c, 128 / 255.0f, 64 / 255.0f, 32 / 255.0f, 16 / 255.0f);
}

// Packing truncates, so a byte divided by 255 and multiplied back must not land below itself, or
// it would return one lower. All 256 byte values are tried in each field.
TEST(Color, everyByteSurvivesUnpackAndPack)
{
    for (uint32_t n = 0; n < 256; ++n)
    {
        // Each of the four expressions takes 256 different values over the loop, and they keep
        // neighbouring fields apart so that a swapped order shows. For n = 1 the bytes are 01 FE
        // 01 5B.
        const auto value = static_cast<int32_t>(n << 24 | (255 - n) << 16 | n << 8 | (n ^ 0x5A));
        Color c;
        Color::rgba8888ToColor(c, value);
        ASSERT_EQ(Color::rgba8888(c), value) << n;
        Color::argb8888ToColor(c, value);
        ASSERT_EQ(Color::argb8888(c), value) << n;
        Color::abgr8888ToColor(c, value);
        ASSERT_EQ(c.toIntBits(), value) << n;
    }
}

// Digits come in red, green, blue, alpha order and leading zeros are kept, so the length is fixed.
// A component of 0.5, as in NAVY's blue, truncates to 7f.
TEST(Color, textFormIsEightLowerCaseDigits)
{
    EXPECT_EQ(Color::WHITE.toString(), u"ffffffff");
    EXPECT_EQ(Color::BLACK.toString(), u"000000ff");
    EXPECT_EQ(Color::NAVY.toString(), u"00007fff");
    EXPECT_EQ(Color(1, 0, 0, 0).toString(), u"ff000000");
    EXPECT_EQ(Color(0, 0, 0, 0).toString(), u"00000000");
    EXPECT_EQ(Color(static_cast<int32_t>(0x0A0B0C0Du)).toString(), u"0a0b0c0d");
}

struct ParseCase
{
    const char* name;
    const char16_t* text;
    float r, g, b, a;
};

class ColorValueOf : public testing::TestWithParam<ParseCase>
{
};

// Runs both forms of valueOf on the same text. The target starts at 9 in each channel, so a
// channel the parser skipped would stand out, and the returned reference must be the target
// itself.
TEST_P(ColorValueOf, readsTwoHexDigitsPerChannel)
{
    const ParseCase& c = GetParam();
    expectComponents(Color::valueOf(c.text), c.r, c.g, c.b, c.a);
    Color target = raw(9, 9, 9, 9);
    EXPECT_EQ(&Color::valueOf(c.text, target), &target);
    expectComponents(target, c.r, c.g, c.b, c.a);
}

// Alpha is read when exactly eight digits remain after an optional hash. Seven, nine or ten
// characters leave it at 1, and whatever follows the sixth is not checked, which is why "ff0000
// zz" parses as red.
INSTANTIATE_TEST_SUITE_P(Cases, ColorValueOf,
                         testing::Values(ParseCase{"hashWithAlpha", u"#ff000080", 1, 0, 0, 128 / 255.0f},
                                         ParseCase{"withAlpha", u"ff000080", 1, 0, 0, 128 / 255.0f},
                                         ParseCase{"sixDigits", u"ff0000", 1, 0, 0, 1},
                                         ParseCase{"sevenDigits", u"ff00008", 1, 0, 0, 1},
                                         ParseCase{"tenDigits", u"ff00008000", 1, 0, 0, 1},
                                         ParseCase{"trailingJunkIgnored", u"ff0000 zz", 1, 0, 0, 1},
                                         ParseCase{"upperAndMixedCase", u"FFa5Bc0D", 1, 0xA5 / 255.0f,
                                                   0xBC / 255.0f, 0x0D / 255.0f},
                                         ParseCase{"allDigits", u"#01234567", 1 / 255.0f, 0x23 / 255.0f,
                                                   0x45 / 255.0f, 0x67 / 255.0f}),
                         [](const testing::TestParamInfo<ParseCase>& param)
                         { return std::string(param.param.name); });

struct ParseErrorCase
{
    const char* name;
    const char16_t* text;
    // Selects the expected exception type: true for text that ends too early (IndexError), false
    // for a pair that is not hexadecimal (ArgumentError).
    bool indexError;
    const char* message;
    // Counts the channels stored before the error, in red, green, blue, alpha order.
    int channelsSet;
};

class ColorValueOfErrors : public testing::TestWithParam<ParseErrorCase>
{
};

// Parsing writes each channel as soon as its pair is read, so a failure leaves the target partly
// changed. For "ffffgg" red and green are 1, while blue and alpha still hold 9. Callers that need
// all or nothing must parse into a temporary.
TEST_P(ColorValueOfErrors, raisesAndKeepsChannelsReadSoFar)
{
    const ParseErrorCase& c = GetParam();
    Color target = raw(9, 9, 9, 9);
    try
    {
        Color::valueOf(c.text, target);
        FAIL() << "no error";
    }
    catch (const zid::IndexError& e)
    {
        EXPECT_TRUE(c.indexError);
        EXPECT_STREQ(e.what(), c.message);
    }
    catch (const zid::ArgumentError& e)
    {
        EXPECT_FALSE(c.indexError);
        EXPECT_STREQ(e.what(), c.message);
    }
    // Works for all rows because the valid pairs ahead of an error are always "ff".
    const float expected[4] = {1, 1, 1, 1};
    const float components[4] = {target.r, target.g, target.b, target.a};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(components[i], i < c.channelsSet ? expected[i] : 9.0f) << "channel " << i;
    }
    // The form that returns a new colour must raise as well; the base type is named because the
    // rows produce two different derived errors.
    EXPECT_THROW(Color::valueOf(c.text), zid::Error);
}

// Pairs are cut by position before they are checked, so the message quotes two characters such as
// "-f" or " f". Signs, blanks and a 0x prefix, which general number parsers may accept, are
// refused. One leading hash is removed and a second counts as a bad digit. The too-short message
// quotes the whole input, hash included. U+FF11 is a digit in Unicode but not a hexadecimal one
// here, and appears in the message as UTF-8.
INSTANTIATE_TEST_SUITE_P(
    Cases, ColorValueOfErrors,
    testing::Values(ParseErrorCase{"empty", u"", true, "Colour text too short: ", 0},
                    ParseErrorCase{"hashOnly", u"#", true, "Colour text too short: #", 0},
                    ParseErrorCase{"oneDigit", u"f", true, "Colour text too short: f", 0},
                    ParseErrorCase{"redOnly", u"#ff", true, "Colour text too short: #ff", 1},
                    ParseErrorCase{"redAndGreen", u"ffff0", true, "Colour text too short: ffff0", 2},
                    ParseErrorCase{"notHex", u"zz0000", false, "Not a hexadecimal byte: zz", 0},
                    ParseErrorCase{"plusSign", u"+f0000", false, "Not a hexadecimal byte: +f", 0},
                    ParseErrorCase{"minusSign", u"ff-f00", false, "Not a hexadecimal byte: -f", 1},
                    ParseErrorCase{"blank", u"ff ff00", false, "Not a hexadecimal byte:  f", 1},
                    ParseErrorCase{"hexPrefix", u"0xffffff", false, "Not a hexadecimal byte: 0x", 0},
                    ParseErrorCase{"secondHash", u"##ffffff", false, "Not a hexadecimal byte: #f", 0},
                    ParseErrorCase{"badBlue", u"ffffgg", false, "Not a hexadecimal byte: gg", 2},
                    ParseErrorCase{"badAlpha", u"ffffffgx", false, "Not a hexadecimal byte: gx", 3},
                    ParseErrorCase{"fullWidthDigits", u"\uFF11\uFF11ffff", false,
                                   "Not a hexadecimal byte: \xEF\xBC\x91\xEF\xBC\x91", 0}),
    [](const testing::TestParamInfo<ParseErrorCase>& param) { return std::string(param.param.name); });

TEST(Color, textFormReadsBack)
{
    for (uint32_t n = 0; n < 256; ++n)
    {
        // The multipliers 7 and 13 are odd, so modulo 256 each field still takes all byte values
        // over the loop. For n = 1 the bytes are 01 FE 07 0D.
        const Color c(
            static_cast<int32_t>(n << 24 | (n ^ 0xFF) << 16 | ((n * 7) & 0xFF) << 8 | ((n * 13) & 0xFF)));
        const std::u16string text = c.toString();
        ASSERT_EQ(Color::valueOf(text).toString(), text) << zid::toUtf8(text);
        ASSERT_EQ(Color::valueOf(u"#" + text), c);
    }
    // Components between bytes also round-trip through their truncated bytes.
    const Color between(0.3f, 0.6f, 0.9f, 0.1f);
    EXPECT_EQ(Color::valueOf(between.toString()).toString(), between.toString());
}

struct HsvCase
{
    const char* name;
    Color color;
    float h, s, v;
};

class ColorToHsv : public testing::TestWithParam<HsvCase>
{
};

// The array starts at -1, which no row expects, so an element left unwritten fails. The function
// returns the pointer it was given.
TEST_P(ColorToHsv, givesHueInDegrees)
{
    const HsvCase& c = GetParam();
    float hsv[3] = {-1, -1, -1};
    EXPECT_EQ(c.color.toHsv(hsv), hsv);
    EXPECT_FLOAT_EQ(hsv[0], c.h);
    EXPECT_FLOAT_EQ(hsv[1], c.s);
    EXPECT_FLOAT_EQ(hsv[2], c.v);
}

INSTANTIATE_TEST_SUITE_P(Cases, ColorToHsv,
                         testing::Values(HsvCase{"grey", Color(0.5f, 0.5f, 0.5f, 1), 0, 0, 0.5f},
                                         HsvCase{"black", Color(0, 0, 0, 1), 0, 0, 0},
                                         HsvCase{"red", Color(1, 0, 0, 1), 0, 1, 1},
                                         HsvCase{"yellow", Color(1, 1, 0, 1), 60, 1, 1},
                                         HsvCase{"green", Color(0, 1, 0, 1), 120, 1, 1},
                                         HsvCase{"blue", Color(0, 0, 1, 1), 240, 1, 1},
                                         HsvCase{"magenta", Color(1, 0, 1, 1), 300, 1, 1},
                                         HsvCase{"darkOrange", Color(0.5f, 0.25f, 0, 1), 30, 1, 0.5f},
                                         HsvCase{"paleCyan", Color(0.5f, 1, 1, 1), 180, 0.5f, 1}),
                         [](const testing::TestParamInfo<HsvCase>& param)
                         { return std::string(param.param.name); });

struct FromHsvCase
{
    const char* name;
    float h, s, v;
    float r, g, b;
};

class ColorFromHsv : public testing::TestWithParam<FromHsvCase>
{
};

// Setting from HSV replaces red, green and blue and leaves alpha as it was, for the three-float
// form and the array form alike.
TEST_P(ColorFromHsv, wrapsHueAndKeepsAlpha)
{
    const FromHsvCase& c = GetParam();
    Color color(0, 0, 0, 0.25f);
    EXPECT_EQ(&color.fromHsv(c.h, c.s, c.v), &color);
    EXPECT_NEAR(color.r, c.r, 1e-6f);
    EXPECT_NEAR(color.g, c.g, 1e-6f);
    EXPECT_NEAR(color.b, c.b, 1e-6f);
    EXPECT_EQ(color.a, 0.25f);
    const float hsv[3] = {c.h, c.s, c.v};
    Color fromArray(0, 0, 0, 0.75f);
    fromArray.fromHsv(hsv);
    // The two colours differ in alpha on purpose, so the mask removes the top byte, where alpha is
    // packed.
    EXPECT_EQ(fromArray.toIntBits() & 0xFFFFFF, color.toIntBits() & 0xFFFFFF);
    EXPECT_EQ(fromArray.a, 0.75f);
}

// Hue wraps in both directions: 360 reads as 0 and -60 as 300. With saturation 0 the hue has no
// effect, so 77 still gives grey. A value of 2 would make red 2, which is clamped to 1. At hue 30
// green is halfway up its ramp, so value 0.5 gives 0.5, 0.25, 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, ColorFromHsv,
    testing::Values(FromHsvCase{"red", 0, 1, 1, 1, 0, 0}, FromHsvCase{"redAtFullTurn", 360, 1, 1, 1, 0, 0},
                    FromHsvCase{"magenta", 300, 1, 1, 1, 0, 1},
                    FromHsvCase{"magentaNegative", -60, 1, 1, 1, 0, 1},
                    FromHsvCase{"yellow", 60, 1, 1, 1, 1, 0}, FromHsvCase{"green", 120, 1, 1, 0, 1, 0},
                    FromHsvCase{"cyan", 180, 1, 1, 0, 1, 1}, FromHsvCase{"blue", 240, 1, 1, 0, 0, 1},
                    FromHsvCase{"orangeHalfValue", 30, 1, 0.5f, 0.5f, 0.25f, 0},
                    FromHsvCase{"grey", 77, 0, 0.5f, 0.5f, 0.5f, 0.5f},
                    FromHsvCase{"valueClamped", 0, 1, 2, 1, 0, 0}),
    [](const testing::TestParamInfo<FromHsvCase>& param) { return std::string(param.param.name); });

// Conversion there and back may drift by 1e-5 at most, far less than one byte step of about
// 0.0039.
TEST(Color, hsvRoundTripsThroughBytes)
{
    for (uint32_t n = 0; n < 256; n += 5)
    {
        const Color c(static_cast<int32_t>(n << 24 | ((n * 3) & 0xFF) << 16 | ((255 - n) << 8) | 0xFF));
        float hsv[3];
        c.toHsv(hsv);
        Color back(0, 0, 0, 1);
        back.fromHsv(hsv);
        for (float component : {back.r - c.r, back.g - c.g, back.b - c.b})
        {
            ASSERT_NEAR(component, 0.0f, 1e-5f) << n;
        }
    }
}

} // namespace
