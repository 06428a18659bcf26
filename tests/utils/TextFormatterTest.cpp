/*
 * Feeds tables of patterns and arguments through the formatter in its two modes, chosen by the
 * constructor's flag: false writes values plainly, true groups and rounds numbers by locale.
 * Further tests check the exact error messages, that one formatter stays usable after a failure,
 * and that its buffer carries nothing from one call to the next. The locale tests at the end cover
 * text form, equality, parsing of POSIX names and the replaceable default.
 */
#include "utils/TextFormatter.hpp"

#include "utils/Errors.hpp"
#include "utils/Locale.hpp"
#include "utils/Text.hpp"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace
{

using zid::Locale;
using zid::TextFormatter;
using Arg = TextFormatter::Argument;

// A row for either formatter mode. The name becomes part of the test's name, so it must be unique
// within its suite and hold only letters, digits and underscores.
struct Case
{
    const char* name;
    std::u16string pattern;
    std::vector<Arg> args;
    std::u16string expected;
};

std::string nameOf(const ::testing::TestParamInfo<Case>& param)
{
    return param.param.name;
}

class SimpleFormat : public ::testing::TestWithParam<Case>
{
};

TEST_P(SimpleFormat, fillsPlaceholders)
{
    const Case& c = GetParam();
    TextFormatter formatter(Locale(u"en"), false);
    // Compared as UTF-8 so that a failure prints readable text.
    EXPECT_EQ(zid::toUtf8(formatter.format(c.pattern, c.args)), zid::toUtf8(c.expected));
}

// Index 10 is the last element, "k". Stopping after the first digit of "{10}" would select "b"
// instead.
const std::vector<Arg> eleven = {u"a", u"b", u"c", u"d", u"e", u"f", u"g", u"h", u"i", u"j", u"k"};

// In "{{0}}" the doubled brace gives one literal "{", and the rest, "0}}", is copied as it stands
// because a closing brace means nothing outside a placeholder. Hence "{0}}" and not "{0}". Quotes
// have no escaping role either, so '{0}' is still filled in.
INSTANTIATE_TEST_SUITE_P(
    TextFormatter, SimpleFormat,
    ::testing::Values(
        Case{"oneArgument", u"Hello {0}!", {u"World"}, u"Hello World!"},
        Case{"reordered", u"{1} {0}", {u"a", u"b"}, u"b a"}, Case{"twoDigitIndex", u"{10}", eleven, u"k"},
        Case{"doubleBraceIsLiteral", u"{{0}}", {u"x"}, u"{0}}"},
        Case{"quoteIsOrdinary", u"It's '{0}'", {u"x"}, u"It's 'x'"},
        Case{"absentArgument", u"v={0}", {Arg()}, u"v=null"},
        Case{"nullText", u"v={0}", {static_cast<const char16_t*>(nullptr)}, u"v=null"},
        Case{
            "engineTextOfValues", u"{0} {1} {2} {3} {4}", {42, 1.5f, 0.1, -7LL, true}, u"42 1.5 0.1 -7 true"},
        Case{"closingBraceIsOrdinary", u"}{0}}", {u"x"}, u"}x}"},
        Case{"noPlaceholder", u"plain text", {}, u"plain text"}),
    nameOf);

class MessageFormatMode : public ::testing::TestWithParam<Case>
{
};

TEST_P(MessageFormatMode, fillsPlaceholders)
{
    const Case& c = GetParam();
    TextFormatter formatter(Locale(u"en"), true);
    EXPECT_EQ(zid::toUtf8(formatter.format(c.pattern, c.args)), zid::toUtf8(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    TextFormatter, MessageFormatMode,
    ::testing::Values(
        Case{"quoteIsOrdinary", u"It's {0}", {u"x"}, u"It's x"},
        Case{"quotesAroundPlaceholder", u"'{0}'", {u"x"}, u"'x'"},
        Case{"threeBracesGiveLiteralAndPlaceholder", u"{{{0}", {u"x"}, u"{x"},
        Case{"doubleBraceIsLiteral", u"{{0}}", {u"x"}, u"{0}}"},
        Case{"reordered", u"{1} {0}!", {u"a", u"b"}, u"b a!"},
        Case{"missingArgumentStaysWritten", u"a{3}", {u"x"}, u"a{3}"},
        Case{"closingBraceIsOrdinary", u"a}b{0}", {u"x"}, u"a}bx"},
        Case{"groupedInteger", u"{0}", {1234567}, u"1,234,567"},
        Case{"negativeInteger", u"{0}", {-1234}, u"-1,234"}, Case{"smallInteger", u"{0}", {999}, u"999"},
        Case{"lowestInteger", u"{0}", {std::numeric_limits<int64_t>::min()}, u"-9,223,372,036,854,775,808"},
        Case{"threeFractionDigits", u"{0}", {3.14159}, u"3.142"},
        Case{"halfToEven", u"{0}", {0.0625}, u"0.062"}, Case{"groupedDecimal", u"{0}", {1234.5}, u"1,234.5"},
        Case{"wholeFloat", u"{0}", {1.0f}, u"1"}, Case{"negativeZero", u"{0}", {-0.0}, u"-0"},
        Case{"notANumber", u"{0}", {std::nan("")}, u"NaN"},
        Case{"infinity", u"{0}", {-std::numeric_limits<double>::infinity()}, u"-\u221e"},
        Case{"booleanAndAbsent", u"{0} {1}", {false, Arg()}, u"false null"}),
    nameOf);

// Like Case, but with the mode in the row, so one suite covers both modes, and with the exact
// error text in place of a result.
struct ErrorCase
{
    const char* name;
    bool messageFormat;
    std::u16string pattern;
    std::vector<Arg> args;
    const char* message;
};

class FormatError : public ::testing::TestWithParam<ErrorCase>
{
};

TEST_P(FormatError, failsAndStaysUsable)
{
    const ErrorCase& c = GetParam();
    TextFormatter formatter(Locale(u"en"), c.messageFormat);
    try
    {
        formatter.format(c.pattern, c.args);
        // Reached only when format returns normally; an exception of another type escapes the
        // handler and fails the test as well.
        FAIL() << "no error";
    }
    catch (const zid::ArgumentError& e)
    {
        EXPECT_STREQ(e.what(), c.message);
    }
    // The failed call may have stopped halfway through a pattern, as with "a {0". The same object
    // must then start afresh, with no partial text in front.
    EXPECT_EQ(formatter.format(u"ok {0}", u"then"), u"ok then");
}

// The result for "{}" depends on the argument count: with none it is reported as index 0 out of
// bounds, with one as a missing index. An index too large for an int is reported as the largest
// int, 2147483647, and does not wrap to a small number that might be in range.
INSTANTIATE_TEST_SUITE_P(
    TextFormatter, FormatError,
    ::testing::Values(
        ErrorCase{"letterIndex", false, u"{a}", {u"x"}, "Unexpected 'a' while parsing argument index"},
        ErrorCase{"blankInIndex", false, u"{ 0}", {u"x"}, "Unexpected ' ' while parsing argument index"},
        ErrorCase{"unclosed", false, u"{0", {u"x"}, "Unmatched braces in the pattern."},
        ErrorCase{"indexBeyondArguments", false, u"{5}", {u"a", u"b"}, "Argument index out of bounds: 5"},
        ErrorCase{"emptyWithoutArguments", false, u"{}", {}, "Argument index out of bounds: 0"},
        ErrorCase{
            "emptyWithArguments", false, u"{}", {u"a"}, "Missing argument index after a left curly brace"},
        ErrorCase{"hugeIndex", false, u"{99999999999}", {u"a"}, "Argument index out of bounds: 2147483647"},
        ErrorCase{"messageFormatUnclosed", true, u"a {0", {u"x"}, "Unmatched braces in the pattern."},
        ErrorCase{"messageFormatBadIndex", true, u"{x}", {u"x"}, "can't parse argument number: x"}),
    [](const ::testing::TestParamInfo<ErrorCase>& param) { return std::string(param.param.name); });

TEST(TextFormatter, reusesItsBufferAcrossCalls)
{
    TextFormatter simple(Locale(), false);
    EXPECT_EQ(simple.format(u"{0}{0}{0}", u"long argument"), u"long argumentlong argumentlong argument");
    // One character after a result of 39: leftovers from the longer text would show here.
    EXPECT_EQ(simple.format(u"{0}", u"s"), u"s");
    TextFormatter message(Locale(), true);
    EXPECT_EQ(message.format(u"It's {0}", u"long argument"), u"It's long argument");
    EXPECT_EQ(message.format(u"{0}", 12345), u"12,345");
}

struct LocaleCase
{
    const char* name;
    Locale locale;
    std::u16string text;
};

class LocaleText : public ::testing::TestWithParam<LocaleCase>
{
};

TEST_P(LocaleText, leavesTrailingEmptyPartsOff)
{
    EXPECT_EQ(GetParam().locale.toString(), GetParam().text);
}

// An empty country between language and variant keeps its separator, giving "en__WIN", so that
// "WIN" can't be taken for a country. Language is brought to lower case and country to upper case,
// so "EN" and "us" give "en_US".
INSTANTIATE_TEST_SUITE_P(
    Locale, LocaleText,
    ::testing::Values(LocaleCase{"root", Locale(), u""}, LocaleCase{"language", Locale(u"en"), u"en"},
                      LocaleCase{"country", Locale(u"en", u"US"), u"en_US"},
                      LocaleCase{"variant", Locale(u"en", u"US", u"WIN"), u"en_US_WIN"},
                      LocaleCase{"variantWithoutCountry", Locale(u"en", u"", u"WIN"), u"en__WIN"},
                      LocaleCase{"normalisedCase", Locale(u"EN", u"us"), u"en_US"}),
    [](const ::testing::TestParamInfo<LocaleCase>& param) { return std::string(param.param.name); });

TEST(Locale, equalityComparesTheThreeCodes)
{
    // Equal because case is normalised before the codes are compared.
    EXPECT_EQ(Locale(u"en", u"US"), Locale(u"EN", u"us"));
    EXPECT_NE(Locale(u"en", u"US"), Locale(u"en"));
    EXPECT_NE(Locale(u"en", u"US", u"WIN"), Locale(u"en", u"US"));
    EXPECT_TRUE(Locale().isRoot());
    EXPECT_FALSE(Locale(u"en").isRoot());
}

// The encoding after "." and the modifier after "@" are dropped, so "sr_RS@latin" keeps only
// language and country. The names "C" and "POSIX", and an empty name, carry no language and fall
// back to English.
TEST(Locale, readsPosixNames)
{
    EXPECT_EQ(Locale::fromPosix("de_DE.UTF-8"), Locale(u"de", u"DE"));
    EXPECT_EQ(Locale::fromPosix("fr"), Locale(u"fr"));
    EXPECT_EQ(Locale::fromPosix("sr_RS@latin"), Locale(u"sr", u"RS"));
    EXPECT_EQ(Locale::fromPosix("C"), Locale(u"en"));
    EXPECT_EQ(Locale::fromPosix("POSIX"), Locale(u"en"));
    EXPECT_EQ(Locale::fromPosix("C.UTF-8"), Locale(u"en"));
    EXPECT_EQ(Locale::fromPosix(""), Locale(u"en"));
}

TEST(Locale, defaultCanBeReplaced)
{
    // Held by value, so replacing the default can't change it. The default is shared by the whole
    // process and has to be put back for later tests.
    const Locale saved = Locale::getDefault();
    Locale::setDefault(Locale(u"de", u"DE"));
    EXPECT_EQ(Locale::getDefault(), Locale(u"de", u"DE"));
    Locale::setDefault(saved);
    EXPECT_EQ(Locale::getDefault(), saved);
}

} // namespace
