/*
 * Checks that a dotted version text is split into major, minor and revision numbers, and that bad
 * text is refused with an error naming both the whole text and the piece at fault. Two tables
 * drive the parameterised tests, one of accepted texts and one of refused ones. A row's name
 * serves both as the test's suffix and as its printed form, so names must be unique within a table
 * and hold only letters, digits or underscores.
 */
#include "Version.hpp"

#include "utils/Errors.hpp"
#include "utils/Text.hpp"

#include <ostream>
#include <string>

#include <gtest/gtest.h>

namespace zid
{
namespace
{

TEST(Version, numbersAreReadFromTheVersionText)
{
    const VersionNumbers parsed = Version::parseVersion(Version::VERSION);
    EXPECT_EQ(toUtf8(Version::VERSION), "2.4.1");
    EXPECT_EQ(Version::MAJOR, parsed.major);
    EXPECT_EQ(Version::MINOR, parsed.minor);
    EXPECT_EQ(Version::REVISION, parsed.revision);
    // Literal numbers pin the constants themselves; the checks above would also pass if the text
    // and the constants changed together. A new version means editing these three lines and the
    // text above.
    EXPECT_EQ(Version::MAJOR, 2);
    EXPECT_EQ(Version::MINOR, 4);
    EXPECT_EQ(Version::REVISION, 1);
}

struct ValidCase
{
    const char* name;
    const char16_t* text;
    int32_t major;
    int32_t minor;
    int32_t revision;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// type; without it a failing row is shown as raw bytes.
void PrintTo(const ValidCase& c, std::ostream* out)
{
    *out << c.name;
}

class VersionValid : public testing::TestWithParam<ValidCase>
{
};

TEST_P(VersionValid, readsUpToThreePieces)
{
    const ValidCase& c = GetParam();
    const VersionNumbers numbers = Version::parseVersion(c.text);
    EXPECT_EQ(numbers.major, c.major);
    EXPECT_EQ(numbers.minor, c.minor);
    EXPECT_EQ(numbers.revision, c.revision);
}

// Absent pieces count as 0, so "7" gives 7, 0, 0. Dots at the end are dropped, which makes "2.4.."
// read like "2.4", and a fourth piece is not even checked for being a number.
INSTANTIATE_TEST_SUITE_P(
    Version, VersionValid,
    testing::Values(
        ValidCase{"threePieces", u"2.4.1", 2, 4, 1}, ValidCase{"multiDigit", u"10.20.300", 10, 20, 300},
        ValidCase{"onePiece", u"7", 7, 0, 0}, ValidCase{"twoPieces", u"3.9", 3, 9, 0},
        ValidCase{"trailingDotsDropped", u"2.4..", 2, 4, 0}, ValidCase{"onlyDots", u"...", 0, 0, 0},
        ValidCase{"fourthPieceNotRead", u"1.2.3.beta", 1, 2, 3}, ValidCase{"signs", u"+1.-2.0", 1, -2, 0},
        ValidCase{"intLimits", u"2147483647.-2147483648", 2147483647, -2147483648, 0},
        ValidCase{"leadingZeros", u"02.004.1", 2, 4, 1}),
    [](const testing::TestParamInfo<ValidCase>& param) { return std::string(param.param.name); });

struct InvalidCase
{
    const char* name;
    const char16_t* text;
    const char* causeMessage;
};

void PrintTo(const InvalidCase& c, std::ostream* out)
{
    *out << c.name;
}

class VersionInvalid : public testing::TestWithParam<InvalidCase>
{
};

TEST_P(VersionInvalid, raisesWithTheTextAndTheBadPieceAsCause)
{
    const InvalidCase& c = GetParam();
    try
    {
        Version::parseVersion(c.text);
        FAIL() << "no error";
    }
    catch (const ZidRuntimeException& e)
    {
        EXPECT_EQ(std::string(e.what()), "Invalid version " + toUtf8(c.text));
        // Must be fatal, since rethrowing a null exception pointer is undefined.
        ASSERT_TRUE(e.cause());
        try
        {
            std::rethrow_exception(e.cause());
        }
        catch (const ArgumentError& cause)
        {
            EXPECT_EQ(std::string(cause.what()), c.causeMessage);
        }
    }
}

// An empty piece is an error at the start or in the middle, unlike at the end: "2..1" fails on "".
// 2147483648 is one more than a 32-bit int holds.
INSTANTIATE_TEST_SUITE_P(Version, VersionInvalid,
                         testing::Values(InvalidCase{"empty", u"", "not a decimal int: \"\""},
                                         InvalidCase{"letters", u"2.x.1", "not a decimal int: \"x\""},
                                         InvalidCase{"emptyMiddlePiece", u"2..1", "not a decimal int: \"\""},
                                         InvalidCase{"leadingDot", u".2", "not a decimal int: \"\""},
                                         InvalidCase{"suffix", u"2.4.1b", "not a decimal int: \"1b\""},
                                         InvalidCase{"signAlone", u"2.-", "not a decimal int: \"-\""},
                                         InvalidCase{"aboveIntRange", u"2147483648",
                                                     "not a decimal int: \"2147483648\""},
                                         InvalidCase{"blank", u"2. 4", "not a decimal int: \" 4\""}),
                         [](const testing::TestParamInfo<InvalidCase>& param)
                         { return std::string(param.param.name); });

} // namespace
} // namespace zid
