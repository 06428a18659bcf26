/*
 * Pins down number formatting, float-to-integer conversion, wrapping integer arithmetic, float
 * hash bits and hex digit parsing by fixed expected values. Float texts are also read back to show
 * that the short form still names the same float. The textOf overloads carry the formatting tests:
 * the argument's type picks float or double formatting.
 */
#include "utils/Numbers.hpp"

#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

namespace
{

// formatFloat fills the caller's buffer and returns the length; the string is built from that
// length, so no terminating zero is needed.
std::string textOf(float v)
{
    char buffer[zid::MAX_FLOAT_TEXT];
    return std::string(buffer, static_cast<size_t>(zid::formatFloat(v, buffer)));
}

std::string textOf(double v)
{
    char buffer[zid::MAX_FLOAT_TEXT];
    return std::string(buffer, static_cast<size_t>(zid::formatDouble(v, buffer)));
}

struct FloatCase
{
    // Becomes part of the test's name, so it must be unique in the list and hold only letters,
    // digits or underscores.
    const char* name;
    float value;
    const char* text;
};

class FloatText : public testing::TestWithParam<FloatCase>
{
};

TEST_P(FloatText, writesShortestForm)
{
    EXPECT_EQ(textOf(GetParam().value), GetParam().text);
}

// Plain notation runs from 0.001 up to just below 1e7; outside it the text is scientific, as in
// 1.0E-4 and 1.0E7. At least one digit follows the point, so the smallest subnormal reads 1.4E-45
// although 1E-45 would also read back.
INSTANTIATE_TEST_SUITE_P(
    Numbers, FloatText,
    testing::Values(FloatCase{"zero", 0.0f, "0.0"}, FloatCase{"negativeZero", -0.0f, "-0.0"},
                    FloatCase{"nan", std::numeric_limits<float>::quiet_NaN(), "NaN"},
                    FloatCase{"infinity", std::numeric_limits<float>::infinity(), "Infinity"},
                    FloatCase{"negativeInfinity", -std::numeric_limits<float>::infinity(), "-Infinity"},
                    FloatCase{"one", 1.0f, "1.0"}, FloatCase{"pointEight", 0.8f, "0.8"},
                    FloatCase{"pointOne", 0.1f, "0.1"}, FloatCase{"width", 640.0f, "640.0"},
                    FloatCase{"hundred", 100.0f, "100.0"}, FloatCase{"oneAndHalf", -1.5f, "-1.5"},
                    FloatCase{"thousandth", 0.001f, "0.001"}, FloatCase{"tenThousandth", 0.0001f, "1.0E-4"},
                    FloatCase{"smallScientific", 1.25e-4f, "1.25E-4"}, FloatCase{"tenMillion", 1e7f, "1.0E7"},
                    FloatCase{"belowTenMillion", 1234567.0f, "1234567.0"},
                    FloatCase{"bigScientific", 1.25e10f, "1.25E10"},
                    FloatCase{"maxFloat", std::numeric_limits<float>::max(), "3.4028235E38"},
                    FloatCase{"minNormal", std::numeric_limits<float>::min(), "1.1754944E-38"},
                    FloatCase{"minSubnormal", std::numeric_limits<float>::denorm_min(), "1.4E-45"},
                    FloatCase{"third", 1.0f / 3.0f, "0.33333334"}, FloatCase{"pi", 3.1415927f, "3.1415927"}),
    [](const testing::TestParamInfo<FloatCase>& param) { return std::string(param.param.name); });

TEST(Numbers, doubleTextJudgesAmongDoubles)
{
    EXPECT_EQ(textOf(0.1), "0.1");
    EXPECT_EQ(textOf(1.0), "1.0");
    EXPECT_EQ(textOf(1e7), "1.0E7");
    EXPECT_EQ(textOf(std::numeric_limits<double>::denorm_min()), "4.9E-324");
    // The float 0.1f prints as 0.1 among floats, but widened to double it needs all these digits
    // to differ from its double neighbours.
    EXPECT_EQ(textOf(static_cast<double>(0.1f)), "0.10000000149011612");
    EXPECT_EQ(textOf(2e23), "2.0E23");
    EXPECT_EQ(textOf(-std::numeric_limits<double>::min()), "-2.2250738585072014E-308");
}

TEST(Numbers, everyFloatTextReadsBack)
{
    // A spread of bit patterns across the whole range, subnormals included.
    for (uint32_t bits = 1; bits < 0x7F800000u; bits += 0x00012345u)
    {
        // The loop ends below 0x7F800000, the pattern of infinity, so each value is finite and
        // positive.
        const float v = zid::intBitsToFloat(static_cast<int32_t>(bits));
        const std::string text = textOf(v);
        EXPECT_EQ(std::strtof(text.c_str(), nullptr), v) << text;
    }
}

TEST(Numbers, floatToIntTruncatesAndSaturates)
{
    EXPECT_EQ(zid::toInt(2.9f), 2);
    EXPECT_EQ(zid::toInt(-2.9f), -2);
    EXPECT_EQ(zid::toInt(std::numeric_limits<float>::quiet_NaN()), 0);
    // 3e9 lies above the int range, where a plain C++ cast would be undefined; the conversion
    // stops at the nearest limit instead, and NaN gives 0.
    EXPECT_EQ(zid::toInt(3e9f), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(zid::toInt(-3e9f), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(zid::toInt(std::numeric_limits<float>::infinity()), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(zid::toLong(1e30), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(zid::toLong(-1e30), std::numeric_limits<int64_t>::min());
    EXPECT_EQ(zid::toLong(std::nan("")), 0);
}

TEST(Numbers, wrappingArithmetic)
{
    EXPECT_EQ(zid::wrapAdd(std::numeric_limits<int32_t>::max(), 1), std::numeric_limits<int32_t>::min());
    // The product is 2^32, whose low 32 bits are 0. Below, negating the smallest int gives 2^31,
    // which wraps back to the smallest int.
    EXPECT_EQ(zid::wrapMul(0x10000, 0x10000), 0);
    EXPECT_EQ(zid::wrapMul(-2147483647 - 1, -1), -2147483647 - 1);
    EXPECT_EQ(zid::wrapAdd64(std::numeric_limits<int64_t>::max(), 1), std::numeric_limits<int64_t>::min());
    EXPECT_EQ(zid::shiftRightUnsigned(-1, 28), 15);
    EXPECT_EQ(zid::shiftRightUnsigned64(-1, 60), 15);
    EXPECT_EQ(zid::shiftLeft(1, 31), std::numeric_limits<int32_t>::min());
}

TEST(Numbers, zeroAndNegativeZeroHashAlike)
{
    // The two zeroes compare equal, so as keys they must hash alike even though their raw bits
    // differ in the sign.
    EXPECT_EQ(zid::floatHashBits(0.0f), zid::floatHashBits(-0.0f));
    EXPECT_NE(zid::floatToRawIntBits(0.0f), zid::floatToRawIntBits(-0.0f));
    EXPECT_EQ(zid::floatHashBits(1.5f), zid::floatToRawIntBits(1.5f));
}

} // namespace

TEST(Numbers, hexDigitValueKnowsTheDigitsOfBothCasesAndNothingElse)
{
    for (char32_t c = 0; c < 0x180; ++c)
    {
        int expected = -1;
        if (c >= U'0' && c <= U'9')
        {
            expected = static_cast<int>(c - U'0');
        }
        else if ((c >= U'a' && c <= U'f') || (c >= U'A' && c <= U'F'))
        {
            // Setting bit 0x20 turns an upper-case letter into lower case: F (0x46) becomes f
            // (0x66), 5 after a, giving 15.
            expected = 10 + static_cast<int>((c | 0x20u) - U'a');
        }
        EXPECT_EQ(zid::hexDigitValue(c), expected) << static_cast<uint32_t>(c);
    }
    // Text readers hand over plain and 16-bit characters; a byte above 0x7f in a signed char
    // comes out as a huge code and is no digit.
    EXPECT_EQ(zid::hexDigitValue('F'), 15);
    EXPECT_EQ(zid::hexDigitValue(u'7'), 7);
    EXPECT_EQ(zid::hexDigitValue(static_cast<char>(0xB9)), -1);
    EXPECT_EQ(zid::hexDigitValue(U'\uFF10'), -1) << "a full-width digit is no hex digit";
}
