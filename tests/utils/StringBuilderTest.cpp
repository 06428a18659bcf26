/*
 * Checks a growable UTF-16 text builder through its text, its used length and its exact capacity.
 * Larger groups are tables: a case struct holds the input and the expected outcome, one
 * parameterised body runs it, and the instantiated list supplies the rows. Exact capacities are
 * part of the contract here, so a different growth formula fails even when the text is right.
 * Refused edits are checked twice, for the error and for content that stayed as it was. The tests
 * build their own builders and share no mutable state, so they can run in any order.
 */
#include "utils/StringBuilder.hpp"

#include "utils/Errors.hpp"
#include "utils/Text.hpp"

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <utility>

#include <gtest/gtest.h>

namespace
{

using zid::StringBuilder;

// Turns a case name into the suffix googletest adds to the test name, so names must be unique
// within a table and made of letters, digits and underscores.
std::string nameOf(const char* name)
{
    return name;
}

// Fills the initial capacity of 16 exactly, so the next added character has to make the builder
// grow.
StringBuilder full16()
{
    StringBuilder sb;
    sb.append(u"abcdefghijklmnop");
    return sb;
}

// ---- growth ------------------------------------------------------------------------------------

struct GrowthCase
{
    const char* name;
    // A factory instead of a ready builder, so that a run starts from fresh storage with a known
    // capacity.
    std::function<StringBuilder()> make;
    std::function<void(StringBuilder&)> act;
    int32_t capacity;
    std::u16string text;
};

class Growth : public testing::TestWithParam<GrowthCase>
{
};

TEST_P(Growth, reachesCapacity)
{
    StringBuilder sb = GetParam().make();
    GetParam().act(sb);
    EXPECT_EQ(sb.capacity(), GetParam().capacity);
    EXPECT_EQ(sb.toString(), GetParam().text);
}

// Two growth rules are pinned down. Appends and setLength go to capacity + capacity / 2 + 2, so 16
// becomes 26 and 2 becomes 5. Opening a gap by insert or replace doubles and adds two, so 16
// becomes 34. Under both rules a larger need wins: 100 appended characters give 100, and 40
// inserted before 16 give 56. Where the room suffices, as with 5 characters in a capacity of 19,
// nothing changes.
INSTANTIATE_TEST_SUITE_P(
    StringBuilder, Growth,
    testing::Values(
        GrowthCase{"sixteenCharsFitTheInitialCapacity", [] { return StringBuilder(); },
                   [](StringBuilder& sb)
                   {
                       // Appends 'a' to 'p' one by one, which reaches the capacity of 16 without
                       // passing it.
                       for (char16_t c = u'a'; c < u'a' + 16; ++c)
                       {
                           sb.append(c);
                       }
                   },
                   16, u"abcdefghijklmnop"},
        GrowthCase{"seventeenthCharGrowsByHalfPlusTwo", full16, [](StringBuilder& sb) { sb.append(u'q'); },
                   26, u"abcdefghijklmnopq"},
        GrowthCase{"longTextGrowsStraightToItsSize", [] { return StringBuilder(); },
                   [](StringBuilder& sb) { sb.append(std::u16string(100, u'x')); }, 100,
                   std::u16string(100, u'x')},
        GrowthCase{"shortTextTakesTheGrowthStep", full16, [](StringBuilder& sb) { sb.append(u"xy"); }, 26,
                   u"abcdefghijklmnopxy"},
        GrowthCase{"nullCountsAsFourCharacters", [] { return StringBuilder(2); },
                   [](StringBuilder& sb) { sb.appendNull(); }, 5, u"null"},
        GrowthCase{"gapBeyondRoomDoublesPlusTwo", full16,
                   [](StringBuilder& sb) { sb.replace(u'c', u"123456"); }, 34, u"ab123456defghijklmnop"},
        GrowthCase{"insertionIntoFullBufferDoubles", full16, [](StringBuilder& sb) { sb.insert(3, u"Z"); },
                   34, u"abcZdefghijklmnop"},
        GrowthCase{"gapWithinRoomKeepsCapacity", [] { return StringBuilder(u"abc"); },
                   [](StringBuilder& sb) { sb.insert(1, u"XY"); }, 19, u"aXYbc"},
        GrowthCase{"gapLargerThanDoublingTakesTheNeededSize", full16,
                   [](StringBuilder& sb) { sb.insert(0, std::u16string(40, u'-')); }, 56,
                   std::u16string(40, u'-') + u"abcdefghijklmnop"},
        // Integer appends grow as single-character appends would: 0 -> 2 -> 5 -> 9, not straight to 6.
        GrowthCase{"integerDigitsGrowOneCharacterAtATime", [] { return StringBuilder(0); },
                   [](StringBuilder& sb) { sb.append(int32_t{123456}); }, 9, u"123456"},
        GrowthCase{"paddingGrowsOneCharacterAtATime", [] { return StringBuilder(0); },
                   [](StringBuilder& sb) { sb.append(int32_t{-5}, 3, u'0'); }, 5, u"-005"},
        GrowthCase{"setLengthBeyondCapacityTakesTheGrowthStep", [] { return StringBuilder(); },
                   [](StringBuilder& sb) { sb.setLength(20); }, 26, std::u16string(20, u'\0')}),
    [](const testing::TestParamInfo<GrowthCase>& param) { return nameOf(param.param.name); });

TEST(StringBuilder, constructionSetsCapacity)
{
    EXPECT_EQ(StringBuilder().capacity(), 16);
    EXPECT_EQ(StringBuilder(0).capacity(), 0);
    const StringBuilder fromText(u"hello");
    // Building from a text leaves 16 characters of spare room: 5 + 16 = 21.
    EXPECT_EQ(fromText.capacity(), 21);
    EXPECT_EQ(fromText.length, 5);
    EXPECT_EQ(fromText.toString(), u"hello");
    // Zero is a valid capacity, as checked above, so the refusal starts at -1.
    EXPECT_THROW(StringBuilder(-1), zid::NegativeSizeError);
}

TEST(StringBuilder, movedFromBuilderIsEmptyAndUsable)
{
    StringBuilder source(u"abc");
    StringBuilder target(std::move(source));
    EXPECT_EQ(target.toString(), u"abc");
    // The moved-from state is what is checked here.
    EXPECT_EQ(source.length, 0);
    // The source must be able to obtain storage again after giving its own away, for single
    // characters as well as for digits.
    source.append(u'x').append(int32_t{12});
    EXPECT_EQ(source.toString(), u"x12");

    StringBuilder assigned(u"long enough to matter");
    // The target already holds a longer text, so leftovers from it would show behind x12 if the
    // length were not taken over too.
    assigned = std::move(source);
    EXPECT_EQ(assigned.toString(), u"x12");
    EXPECT_EQ(source.length, 0);
    source.append(u"again");
    EXPECT_EQ(source.toString(), u"again");
}

TEST(StringBuilder, clearKeepsStorageAndOldCharacters)
{
    StringBuilder sb = full16();
    sb.append(u'q');
    sb.clear();
    EXPECT_EQ(sb.length, 0);
    // 26 is the capacity reached by the seventeenth character, so clear has released nothing.
    EXPECT_EQ(sb.capacity(), 26);
    // Reads the storage directly: the old 'a' is still there although the length is 0. Code that
    // uses chars must therefore stop at length.
    EXPECT_EQ(sb.chars[0], u'a');
    EXPECT_EQ(sb.toString(), u"");
}

// ---- integers ----------------------------------------------------------------------------------

struct IntCase
{
    const char* name;
    int64_t value;
    // Selects the int64_t overload. When false, value is narrowed to int32_t, so a row must then
    // hold a number that fits.
    bool wide;
    // Counts digits without the sign: -5 with a minimum of 3 gives -005, which is four characters.
    int32_t minLength;
    char16_t pad;
    std::u16string text;
};

class IntegerText : public testing::TestWithParam<IntCase>
{
};

TEST_P(IntegerText, writesDecimal)
{
    const IntCase& c = GetParam();
    StringBuilder sb;
    // The brackets frame the number, so a digit count that is off by one shows as a damaged
    // neighbour or a stray character.
    sb.append(u'<');
    if (c.wide)
    {
        sb.append(c.value, c.minLength, c.pad);
    }
    else
    {
        sb.append(static_cast<int32_t>(c.value), c.minLength, c.pad);
    }
    sb.append(u'>');
    EXPECT_EQ(sb.toString(), u"<" + c.text + u">");
}

// Both limits are held as int64_t so that they can be stored in a case and compared with 64-bit
// values without narrowing.
constexpr int64_t INT_MIN_32 = std::numeric_limits<int32_t>::min();
constexpr int64_t INT_MAX_32 = std::numeric_limits<int32_t>::max();

// Padding goes between the sign and the digits, and a minimum at or below the digit count adds
// nothing. The smallest int32_t is an exception to padding: with a minimum of 14 it still gives
// its plain ten digits and sign. The rows at the limits matter because the magnitude of the
// smallest value does not fit its own signed type.
INSTANTIATE_TEST_SUITE_P(
    StringBuilder, IntegerText,
    testing::Values(
        IntCase{"zero", 0, false, 0, u'0', u"0"}, IntCase{"minusSeven", -7, false, 0, u'0', u"-7"},
        IntCase{"paddingFollowsTheSign", -5, false, 3, u'0', u"-005"},
        IntCase{"minLengthOnePadsNothing", 42, false, 1, u'0', u"42"},
        IntCase{"minLengthBelowDigitCountPadsNothing", 12345, false, 3, u'0', u"12345"},
        IntCase{"spacePad", 7, false, 4, u' ', u"   7"}, IntCase{"zeroPadded", 0, false, 3, u'0', u"000"},
        IntCase{"mostNegativeInt", INT_MIN_32, false, 0, u'0', u"-2147483648"},
        IntCase{"mostNegativeIntIgnoresPadding", INT_MIN_32, false, 14, u'0', u"-2147483648"},
        IntCase{"largestInt", INT_MAX_32, false, 0, u'0', u"2147483647"},
        IntCase{"tenDigitsWithZeros", 1000000000, false, 0, u'0', u"1000000000"},
        IntCase{"longZero", 0, true, 0, u'0', u"0"}, IntCase{"longPadded", -42, true, 6, u'0', u"-000042"},
        IntCase{"mostNegativeLong", std::numeric_limits<int64_t>::min(), true, 0, u'0',
                u"-9223372036854775808"},
        IntCase{"largestLong", std::numeric_limits<int64_t>::max(), true, 0, u'0', u"9223372036854775807"},
        IntCase{"longTenToTheEighteen", 1000000000000000000LL, true, 0, u'0', u"1000000000000000000"},
        IntCase{"longBeyondIntRange", -2147483649LL, true, 0, u'0', u"-2147483649"}),
    [](const testing::TestParamInfo<IntCase>& param) { return nameOf(param.param.name); });

// Every decimal length, at and around each power of ten, in both widths.
TEST(StringBuilder, integerAppendsAgreeWithStandardConversion)
{
    StringBuilder sb;
    // 10^18 is the largest power of ten an int64_t can hold, and 9 * 10^18 still fits below
    // 9223372036854775807. One more step would overflow.
    for (int exponent = 0; exponent <= 18; ++exponent)
    {
        int64_t power = 1;
        for (int e = 0; e < exponent; ++e)
        {
            power *= 10;
        }
        // For exponent 3 this gives 999, 1000, 1001, 9000, -1000 and -999, so the digit count is
        // tested on both sides of the change. For exponent 0 it also covers zero.
        for (const int64_t v : {power - 1, power, power + 1, 9 * power, -power, -(power - 1)})
        {
            // One builder serves the whole loop, so it has to be emptied before each conversion.
            sb.clear();
            sb.append(v);
            EXPECT_EQ(sb.toString(), zid::fromLatin1(std::to_string(v))) << v;
            // Values outside the int32_t range would change when narrowed: 1000000000 is tried in
            // both widths, 9000000000 in the wide one alone.
            if (v >= INT_MIN_32 && v <= INT_MAX_32)
            {
                sb.clear();
                sb.append(static_cast<int32_t>(v));
                EXPECT_EQ(sb.toString(), zid::fromLatin1(std::to_string(v))) << v;
            }
        }
    }
}

// ---- floating point ----------------------------------------------------------------------------

struct FloatCase
{
    const char* name;
    double value;
    // Narrows value to float before the append, so the shortest text is judged among floats: 0.1
    // must give 0.1 and not the longer digits of its double expansion.
    bool single;
    std::u16string text;
};

class FloatText : public testing::TestWithParam<FloatCase>
{
};

TEST_P(FloatText, writesShortestForm)
{
    const FloatCase& c = GetParam();
    StringBuilder sb;
    if (c.single)
    {
        sb.append(static_cast<float>(c.value));
    }
    else
    {
        sb.append(c.value);
    }
    EXPECT_EQ(sb.toString(), c.text);
}

// Plain notation covers magnitudes from 0.001 up to, but not including, 10^7; 0.0001 and 1e7
// switch to an exponent. At least one digit follows the point in both forms, hence 100.0 and
// 1.0E7. Zero is written plainly and keeps its sign. The smallest float passes through double
// unharmed, because every float value is exact there.
INSTANTIATE_TEST_SUITE_P(
    StringBuilder, FloatText,
    testing::Values(
        FloatCase{"doubleOne", 1.0, false, u"1.0"}, FloatCase{"doubleTenth", 0.1, false, u"0.1"},
        FloatCase{"floatTenth", 0.1, true, u"0.1"}, FloatCase{"floatJudgedAmongFloats", 0.3, true, u"0.3"},
        FloatCase{"tenToTheSeven", 1e7, false, u"1.0E7"},
        FloatCase{"justBelowTenToTheSeven", 1234567.0, false, u"1234567.0"},
        FloatCase{"oneThousandth", 0.001, false, u"0.001"},
        FloatCase{"tenThousandth", 0.0001, false, u"1.0E-4"},
        FloatCase{"floatHundred", 100.0, true, u"100.0"}, FloatCase{"negative", -1.5, false, u"-1.5"},
        FloatCase{"scientificWithDigits", 1.25e10, false, u"1.25E10"},
        FloatCase{"smallestDouble", std::numeric_limits<double>::denorm_min(), false, u"4.9E-324"},
        FloatCase{"smallestFloat", static_cast<double>(std::numeric_limits<float>::denorm_min()), true,
                  u"1.4E-45"},
        FloatCase{"notANumber", std::nan(""), false, u"NaN"},
        FloatCase{"infinity", std::numeric_limits<double>::infinity(), false, u"Infinity"},
        FloatCase{"negativeInfinity", -std::numeric_limits<double>::infinity(), true, u"-Infinity"},
        FloatCase{"zero", 0.0, false, u"0.0"}, FloatCase{"negativeZero", -0.0, true, u"-0.0"}),
    [](const testing::TestParamInfo<FloatCase>& param) { return nameOf(param.param.name); });

// ---- other appends -----------------------------------------------------------------------------

TEST(StringBuilder, absentValuesAppendNullAndBooleansTheirNames)
{
    StringBuilder sb;
    // The pointers are typed so that the calls pick the text and the builder overload; a null of
    // either kind is written as the word null.
    const char16_t* absentText = nullptr;
    const StringBuilder* absentBuilder = nullptr;
    sb.append(absentText).append(u'|').append(absentBuilder).append(u'|').appendBoolean(true).append(u'|');
    sb.appendBoolean(false);
    EXPECT_EQ(sb.toString(), u"null|null|true|false");
}

TEST(StringBuilder, appendsAnotherBuildersUsedCharactersOnly)
{
    StringBuilder other(u"abcdef");
    // Shortening leaves def in the storage behind the length, which the append must not copy.
    other.setLength(3);
    StringBuilder sb(u"x");
    sb.append(other);
    EXPECT_EQ(sb.toString(), u"xabc");
}

TEST(StringBuilder, appendsItselfWhileGrowing)
{
    StringBuilder sb = full16();
    // The source is the very storage that has to grow: 16 characters plus 16 need 32, more than
    // the step to 26. The old characters must stay readable until they have been copied.
    sb.append(sb);
    EXPECT_EQ(sb.toString(), u"abcdefghijklmnopabcdefghijklmnop");
    // A view into the builder's own storage survives the growth it causes.
    StringBuilder viewed(u"0123456789");
    viewed.append(std::u16string(6, u'.'));
    viewed.append(viewed.view().substr(2, 4));
    EXPECT_EQ(viewed.toString(), u"0123456789......2345");
    // Opening a gap at the front moves the characters the view points at, yet the inserted text
    // must be the 012 that stood there when the call was made.
    viewed.insert(0, viewed.view().substr(0, 3));
    EXPECT_EQ(viewed.toString(), u"0120123456789......2345");
}

struct RangeCase
{
    const char* name;
    int32_t offset;
    int32_t count;
    const char* message; // nullptr: the append succeeds
    std::u16string text;
};

class RangeAppend : public testing::TestWithParam<RangeCase>
{
};

// The array length is passed apart from the offset and count, so the range can be checked against
// it before anything is copied. After a refusal the builder must still hold its initial x.
TEST_P(RangeAppend, copiesOrRefuses)
{
    const RangeCase& c = GetParam();
    const char16_t array[] = {u'a', u'b', u'c', u'd'};
    StringBuilder sb(u"x");
    if (c.message == nullptr)
    {
        sb.append(array, 4, c.offset, c.count);
    }
    else
    {
        try
        {
            sb.append(array, 4, c.offset, c.count);
            // FAIL leaves the test function at once, so a missing error is not followed by a
            // second, misleading failure on the text.
            FAIL() << "no error";
        }
        catch (const zid::IndexError& e)
        {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    EXPECT_EQ(sb.toString(), c.text);
}

// An offset equal to the array length is valid with a count of 0. The message names the value at
// fault: offset 5 is reported as the offset, while offset 1 with count 4 ends at 5 in an array of
// 4 and is reported as the length.
INSTANTIATE_TEST_SUITE_P(
    StringBuilder, RangeAppend,
    testing::Values(RangeCase{"whole", 0, 4, nullptr, u"xabcd"}, RangeCase{"middle", 1, 2, nullptr, u"xbc"},
                    RangeCase{"emptyAtEnd", 4, 0, nullptr, u"x"},
                    RangeCase{"offsetBeyondArray", 5, 0, "Offset out of bounds: 5", u"x"},
                    RangeCase{"negativeOffset", -1, 1, "Offset out of bounds: -1", u"x"},
                    RangeCase{"negativeLength", 0, -1, "Length out of bounds: -1", u"x"},
                    RangeCase{"lengthPastEnd", 1, 4, "Length out of bounds: 4", u"x"}),
    [](const testing::TestParamInfo<RangeCase>& param) { return nameOf(param.param.name); });

// ---- queries -----------------------------------------------------------------------------------

TEST(StringBuilder, charAtRefusesIndicesOutsideTheUsedCharacters)
{
    StringBuilder sb(u"abc");
    EXPECT_EQ(sb.charAt(0), u'a');
    EXPECT_EQ(sb.charAt(2), u'c');
    // 3 is the length itself, and 16 lies inside the storage of 19 characters, so the bound has to
    // be the used length and not the capacity.
    for (const int32_t index : {-1, 3, 16})
    {
        try
        {
            (void)sb.charAt(index);
            ADD_FAILURE() << "no error for " << index;
        }
        catch (const zid::IndexError& e)
        {
            // The error text is the bare index, without any wording around it.
            EXPECT_EQ(std::string(e.what()), std::to_string(index));
        }
    }
}

TEST(StringBuilder, substringTakesAHalfOpenRange)
{
    const StringBuilder sb(u"abcde");
    EXPECT_EQ(sb.substring(2, 2), u"");
    EXPECT_EQ(sb.substring(1, 4), u"bcd");
    EXPECT_EQ(sb.substring(0, 5), u"abcde");
    EXPECT_EQ(sb.subSequence(3, 5), u"de");
    // Unlike the end of a range replacement, an end past the length is refused here and not
    // clamped.
    EXPECT_THROW((void)sb.substring(0, 6), zid::IndexError);
    EXPECT_THROW((void)sb.substring(-1, 2), zid::IndexError);
    EXPECT_THROW((void)sb.substring(3, 2), zid::IndexError);
}

TEST(StringBuilder, toStringOfEmptyBuilderIsEmptyAndBuilderStaysUsable)
{
    StringBuilder sb;
    EXPECT_EQ(sb.toString(), u"");
    sb.append(u"ok");
    EXPECT_EQ(sb.toString(), u"ok");
}

struct IndexCase
{
    const char* name;
    std::u16string content;
    std::u16string text;
    int32_t start;
    // Position of the match counted from the start of the content, or -1 when there is none.
    int32_t index;
};

class IndexOf : public testing::TestWithParam<IndexCase>
{
};

TEST_P(IndexOf, findsFirstOccurrence)
{
    const IndexCase& c = GetParam();
    StringBuilder sb(64);
    // Left-overs beyond the length must never match.
    sb.append(c.content + u"\n\nab");
    // Cuts the length back to the content while the line breaks and the ab stay in storage. Thus a
    // search for a line break in an empty builder must give -1 although one stands at position 0
    // of the storage.
    sb.setLength(static_cast<int32_t>(c.content.size()));
    EXPECT_EQ(sb.indexOf(c.text, c.start), c.index);
}

// A negative start counts as 0. An empty text matches at the start position, limited to the
// length, so start 7 in abc gives 3. In aaab the search for aab fails on its third character at 0
// and must resume at 1, not behind the characters already compared.
INSTANTIATE_TEST_SUITE_P(StringBuilder, IndexOf,
                         testing::Values(IndexCase{"lineBreakThirdCharacter", u"ab\ncd", u"\n", 0, 2},
                                         IndexCase{"noLineBreak", u"abcd", u"\n", 0, -1},
                                         IndexCase{"emptyBuilder", u"", u"\n", 0, -1},
                                         IndexCase{"afterStart", u"ab\ncd\n", u"\n", 3, 5},
                                         IndexCase{"negativeStartCountsAsZero", u"\nab", u"\n", -4, 0},
                                         IndexCase{"retriesAfterPartialMatch", u"aaab", u"aab", 0, 1},
                                         IndexCase{"matchAtLastPosition", u"xyzab", u"ab", 0, 3},
                                         IndexCase{"startBeyondLastPosition", u"xyzab", u"ab", 4, -1},
                                         IndexCase{"textLongerThanContent", u"ab", u"abc", 0, -1},
                                         IndexCase{"emptyTextAtStart", u"abc", u"", 1, 1},
                                         IndexCase{"emptyTextInEmptyBuilder", u"", u"", 0, 0},
                                         IndexCase{"emptyTextBeyondLength", u"abc", u"", 7, 3}),
                         [](const testing::TestParamInfo<IndexCase>& param)
                         { return nameOf(param.param.name); });

// ---- edits -------------------------------------------------------------------------------------

TEST(StringBuilder, setLengthFillsWithNulOrTruncates)
{
    StringBuilder sb(u"abcde");
    sb.setLength(2);
    // Growing back over cde must overwrite it with NUL characters; otherwise removed text would
    // reappear.
    sb.setLength(5);
    // Built from a list because a literal with embedded NULs would be cut at the first one when
    // converted by its terminator. The outer parentheses keep the macro from splitting at the
    // commas.
    EXPECT_EQ(sb.toString(), (std::u16string{u'a', u'b', 0, 0, 0}));

    StringBuilder three(u"xyz");
    three.setLength(1);
    EXPECT_EQ(three.toString(), u"x");

    try
    {
        three.setLength(-3);
        FAIL() << "no error";
    }
    catch (const zid::IndexError& e)
    {
        // The message is the refused length itself, and the check after it shows that the text is
        // kept.
        EXPECT_STREQ(e.what(), "-3");
    }
    EXPECT_EQ(three.toString(), u"x");
}

struct CharReplaceCase
{
    const char* name;
    std::u16string content;
    char16_t c;
    std::u16string text;
    std::u16string result;
};

class ReplaceCharacter : public testing::TestWithParam<CharReplaceCase>
{
};

TEST_P(ReplaceCharacter, replacesEveryOccurrence)
{
    const CharReplaceCase& c = GetParam();
    StringBuilder sb(c.content);
    // Comparing addresses shows that replace returns the builder itself, so calls can be chained.
    EXPECT_EQ(&sb.replace(c.c, c.text), &sb);
    EXPECT_EQ(sb.toString(), c.result);
}

// The search must go on behind the inserted text: xax with x replaced by xx ends as xxaxx, whereas
// rescanning the insertion would find x again without end. With an empty replacement the next
// character moves into the freed position and has to be examined too, or xxa would keep one x.
INSTANTIATE_TEST_SUITE_P(
    StringBuilder, ReplaceCharacter,
    testing::Values(CharReplaceCase{"quotesGetOneBackslash", u"say \"hi\" \"", u'"', u"\\\"",
                                    u"say \\\"hi\\\" \\\""},
                    CharReplaceCase{"textContainingTheCharacterTerminates", u"axbxx", u'x', u"x", u"axbxx"},
                    CharReplaceCase{"textRepeatingTheCharacter", u"xax", u'x', u"xx", u"xxaxx"},
                    CharReplaceCase{"emptyTextRemovesRuns", u"xxa", u'x', u"", u"a"},
                    CharReplaceCase{"shorterText", u"a--b", u'-', u"", u"ab"},
                    CharReplaceCase{"noOccurrence", u"abc", u'z', u"123", u"abc"},
                    CharReplaceCase{"onlyOccurrences", u"zzz", u'z', u"ab", u"ababab"},
                    CharReplaceCase{"emptyBuilder", u"", u'z', u"ab", u""}),
    [](const testing::TestParamInfo<CharReplaceCase>& param) { return nameOf(param.param.name); });

struct RangeReplaceCase
{
    const char* name;
    int32_t start;
    // Exclusive, and limited to the length: 4 to 99 in abcdef replaces ef.
    int32_t end;
    std::u16string text;
    std::u16string result; // empty: an index error, builder unchanged
};

class ReplaceRange : public testing::TestWithParam<RangeReplaceCase>
{
};

TEST_P(ReplaceRange, replacesOrRefuses)
{
    const RangeReplaceCase& c = GetParam();
    StringBuilder sb(u"abcdef");
    // An empty result marks a refusal, so this table cannot describe a replacement that succeeds
    // and leaves the builder empty.
    if (c.result.empty())
    {
        try
        {
            sb.replace(c.start, c.end, c.text);
            FAIL() << "no error";
        }
        catch (const zid::IndexError& e)
        {
            EXPECT_STREQ(e.what(), "");
        }
        EXPECT_EQ(sb.toString(), u"abcdef");
        return;
    }
    sb.replace(c.start, c.end, c.text);
    EXPECT_EQ(sb.toString(), c.result);
}

// The start may equal the length, which appends, so 6 is accepted and 7 refused for six
// characters. Equal start and end insert without removing. A shorter text pulls the tail left, as
// in 1 to 4 replaced by X giving aXef, and a longer one pushes it right.
INSTANTIATE_TEST_SUITE_P(StringBuilder, ReplaceRange,
                         testing::Values(RangeReplaceCase{"sameLength", 1, 3, u"XY", u"aXYdef"},
                                         RangeReplaceCase{"shorterShiftsTailLeft", 1, 4, u"X", u"aXef"},
                                         RangeReplaceCase{"removal", 0, 2, u"", u"cdef"},
                                         RangeReplaceCase{"longerOpensGap", 2, 3, u"1234", u"ab1234def"},
                                         RangeReplaceCase{"endClampedToLength", 4, 99, u"!", u"abcd!"},
                                         RangeReplaceCase{"emptyRangeInserts", 3, 3, u"--", u"abc--def"},
                                         RangeReplaceCase{"atLengthAppends", 6, 8, u"gh", u"abcdefgh"},
                                         RangeReplaceCase{"negativeStart", -1, 2, u"X", u""},
                                         RangeReplaceCase{"startBeyondLength", 7, 9, u"X", u""}),
                         [](const testing::TestParamInfo<RangeReplaceCase>& param)
                         { return nameOf(param.param.name); });

TEST(StringBuilder, absentReplacementTextIsRefusedBeforeAnyChange)
{
    StringBuilder sb(u"a\"b");
    const char16_t* absent = nullptr;
    // Replacement differs from append and insert, which write a missing text as null: here it is
    // an error. The content holds a quote, so there is an occurrence that could have been changed.
    EXPECT_THROW(sb.replace(u'"', absent), zid::ArgumentError);
    EXPECT_THROW(sb.replace(0, 1, absent), zid::ArgumentError);
    EXPECT_EQ(sb.toString(), u"a\"b");
}

TEST(StringBuilder, insertionRefusesIndicesOutsideTheText)
{
    StringBuilder sb(u"abc");
    const char16_t* absent = nullptr;
    StringBuilder withNull(u"ab");
    // A missing text is inserted as the four characters null.
    withNull.insert(1, absent);
    EXPECT_EQ(withNull.toString(), u"anullb");

    // Traces to abcd, then _abcd, and the empty insertion changes nothing. Index 3 equals the
    // length at that moment, so inserting at the very end is allowed.
    sb.insert(3, u"d").insert(0, u"_").insert(2, u"");
    EXPECT_EQ(sb.toString(), u"_abcd");
    // The text now has five characters, so 6 is the first index behind the permitted end position.
    for (const int32_t index : {-1, 6})
    {
        try
        {
            sb.insert(index, u"x");
            // Unlike FAIL, this records the failure and lets the loop go on to the next index.
            ADD_FAILURE() << "no error for " << index;
        }
        catch (const zid::IndexError& e)
        {
            EXPECT_EQ(std::string(e.what()), std::to_string(index));
        }
    }
    EXPECT_EQ(sb.toString(), u"_abcd");
}

// ---- equality ----------------------------------------------------------------------------------

TEST(StringBuilder, equalityIgnoresCapacityAndLeftOvers)
{
    StringBuilder small(16);
    StringBuilder large(100);
    small.append(u"abc");
    large.append(u"abcXYZ");
    // Leaves XYZ in the larger storage, so equality and hash must stop at the length to agree with
    // the smaller builder.
    large.setLength(3);
    EXPECT_TRUE(small.equals(large));
    EXPECT_TRUE(large == small);
    EXPECT_EQ(small.hashCode(), large.hashCode());

    StringBuilder differentLast(u"abd");
    EXPECT_FALSE(small.equals(differentLast));
    StringBuilder prefix(u"ab");
    EXPECT_FALSE(small.equals(prefix));
    // The cast selects the pointer overload; a null builder is unequal and raises no error.
    EXPECT_FALSE(small.equals(static_cast<const StringBuilder*>(nullptr)));
    EXPECT_TRUE(small.equals(small));
}

TEST(StringBuilder, hashStartsFromLengthAndWraps)
{
    // h = 31 + 3 = 34, then 34 * 31 + 'a' = 1151, 1151 * 31 + 'b' = 35779, 35779 * 31 + 'c' = 1109248.
    EXPECT_EQ(StringBuilder(u"abc").hashCode(), 1109248);
    EXPECT_EQ(StringBuilder(0).hashCode(), 31);
    // Long texts wrap past 2^31 many times; equal content still hashes alike.
    const std::u16string longText(1000, u'\uFFFF');
    StringBuilder grown;
    grown.append(longText);
    // The two builders hold the same text in different capacities, 1016 from construction and 1000
    // from the append, so the hash must not depend on storage.
    EXPECT_EQ(StringBuilder(longText).hashCode(), grown.hashCode());
}

// ---- digit counting ----------------------------------------------------------------------------

TEST(StringBuilder, numCharsCountsDigitsAndSign)
{
    EXPECT_EQ(StringBuilder::numChars(int32_t{0}, 10), 1);
    EXPECT_EQ(StringBuilder::numChars(int32_t{9}, 10), 1);
    EXPECT_EQ(StringBuilder::numChars(int32_t{10}, 10), 2);
    EXPECT_EQ(StringBuilder::numChars(int32_t{-1}, 10), 2);
    // Ten digits and the sign. Negating this value would overflow int32_t, so the count cannot
    // rest on a plain negation in that type.
    EXPECT_EQ(StringBuilder::numChars(std::numeric_limits<int32_t>::min(), 10), 11);
    EXPECT_EQ(StringBuilder::numChars(int32_t{255}, 16), 2);
    EXPECT_EQ(StringBuilder::numChars(int32_t{256}, 16), 3);
    EXPECT_EQ(StringBuilder::numChars(std::numeric_limits<int64_t>::min(), 10), 20);
    EXPECT_EQ(StringBuilder::numChars(std::numeric_limits<int64_t>::max(), 10), 19);
    // 8 is 1000 in binary, four digits, and the sign makes five.
    EXPECT_EQ(StringBuilder::numChars(int64_t{-8}, 2), 5);
    // Radices that never reach a zero quotient or divide by zero are refused.
    for (const int32_t radix : {1, 0, -1})
    {
        EXPECT_THROW((void)StringBuilder::numChars(int32_t{5}, radix), zid::ArgumentError) << radix;
        EXPECT_THROW((void)StringBuilder::numChars(int64_t{5}, radix), zid::ArgumentError) << radix;
    }
}

} // namespace

TEST(StringBuilder, textsBeyondTheLargestCapacityAreRefusedWithTheEnginesError)
{
    // Only the claimed length is looked at: each call refuses before it reads a character.
    const char16_t one[1] = {u'x'};
    // 2^31 is one more than the largest int32_t, so narrowing the length before checking it would
    // turn it negative. The shift starts from size_t because the same shift on an int would not
    // fit.
    const std::u16string_view huge(one, size_t{1} << 31);
    // Takes any callable, so construction, append, insert and replace are held to the same error
    // and message.
    const auto refuses = [](auto&& call)
    {
        try
        {
            call();
            ADD_FAILURE() << "no error";
        }
        catch (const zid::ZidRuntimeException& e)
        {
            EXPECT_STREQ(e.what(), "StringBuilder capacity exceeds 2147483647");
        }
    };
    refuses([&] { const zid::StringBuilder made(huge); });
    zid::StringBuilder b(u"abc");
    refuses([&] { b.append(huge); });
    refuses([&] { b.insert(1, huge); });
    refuses([&] { b.replace(0, 1, huge); });
    // Covers the three refused edits together: none of them may have moved or removed a character
    // first.
    EXPECT_EQ(b.toString(), u"abc");
}
