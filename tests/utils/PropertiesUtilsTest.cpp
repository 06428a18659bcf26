/*
 * Feeds in-memory text to PropertiesUtils::load and compares the map it fills with the expected
 * pairs. TextReader supplies the text, if asked in small pieces or with a failure part-way, and
 * contents turns the filled map into one that gtest can compare. One table covers the syntax and
 * another the malformed escapes. Single tests cover long lines, entries already in the map, null
 * arguments and read errors.
 */
#include "utils/PropertiesUtils.hpp"

#include "utils/Errors.hpp"
#include "utils/Streams.hpp"
#include "utils/Text.hpp"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace
{

using zid::PropertiesUtils;
using Map = zid::ObjectMap<std::u16string, std::u16string>;
using Pairs = std::map<std::u16string, std::u16string>;

// Hands out a text in pieces of at most `step` characters; optionally fails after `failAfter`
// characters.
class TextReader : public zid::Reader
{
public:
    // With the defaults a sample text is handed over in one read, if the caller's buffer has room,
    // and a negative failAfter turns the failure off.
    explicit TextReader(std::u16string text_, int32_t step_ = 1 << 20, int32_t failAfter_ = -1)
        : text(std::move(text_)), step(step_), failAfter(failAfter_)
    {
    }
    int32_t read(char16_t* buffer, int32_t offset, int32_t length) override
    {
        // Checked before the end of the text, so a limit equal to the text's length throws instead
        // of returning -1.
        if (failAfter >= 0 && position >= static_cast<size_t>(failAfter))
        {
            throw zid::IoError("disk gone");
        }
        if (position == text.size())
        {
            return -1;
        }
        size_t n = std::min({text.size() - position, static_cast<size_t>(length), static_cast<size_t>(step)});
        if (failAfter >= 0)
        {
            // Cannot wrap below zero, as the check above throws once position reaches failAfter.
            n = std::min(n, static_cast<size_t>(failAfter) - position);
        }
        std::copy_n(text.data() + position, n, buffer + offset);
        position += n;
        ++reads;
        return static_cast<int32_t>(n);
    }
    bool closed = false;
    void close() override { closed = true; }
    int reads = 0;

private:
    std::u16string text;
    int32_t step;
    int32_t failAfter;
    size_t position = 0;
};

// Copies into a sorted std::map, so a comparison does not depend on the order in which the
// ObjectMap yields its entries.
Pairs contents(Map& map)
{
    Pairs pairs;
    for (auto& entry : map)
    {
        pairs[entry.key] = entry.value;
    }
    return pairs;
}

Pairs load(const std::u16string& text, int32_t step = 1 << 20)
{
    Map map;
    TextReader reader(text, step);
    PropertiesUtils::load(&map, &reader);
    // load must leave the reader open; closing it is up to the caller.
    EXPECT_FALSE(reader.closed);
    return contents(map);
}

struct Case
{
    const char* name;
    std::u16string text;
    Pairs expected;
};

class PropertiesText : public ::testing::TestWithParam<Case>
{
};

TEST_P(PropertiesText, givesThePairs)
{
    const Case& c = GetParam();
    EXPECT_EQ(load(c.text), c.expected);
    // Delivered one character per read, the text gives the same pairs.
    EXPECT_EQ(load(c.text, 1), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    PropertiesUtils, PropertiesText,
    ::testing::Values(
        Case{"separators",
             u"a=1\nb : 2\nc 3\nd\n=5\n",
             {{u"a", u"1"}, {u"b", u"2"}, {u"c", u"3"}, {u"d", u""}, {u"", u"5"}}},
        Case{"colonAndBlanksAroundSeparator",
             u"k1 = v\nk2:v\nk3\t:\tv\nk4\f=v",
             {{u"k1", u"v"}, {u"k2", u"v"}, {u"k3", u"v"}, {u"k4", u"v"}}},
        Case{"valueKeepsInnerAndTrailingBlanks", u"k = a  b  \n", {{u"k", u"a  b  "}}},
        Case{"separatorCharactersInTheValue", u"url=http://x=y\n", {{u"url", u"http://x=y"}}},
        Case{"comments",
             u"   # a note\n! another\nx=1 # not a comment\n#last",
             {{u"x", u"1 # not a comment"}}},
        Case{"blankLines", u"\n\n   \n\t\na=1\n\n", {{u"a", u"1"}}},
        Case{"escapedBackslash", u"path=c:\\\\dir\n", {{u"path", u"c:\\dir"}}},
        Case{"escapedBlankInKey", u"my\\ key=v\n", {{u"my key", u"v"}}},
        Case{"escapedSeparatorsAndCommentSigns", u"\\#a\\=b\\:c=\\!v\n", {{u"#a=b:c", u"!v"}}},
        Case{"controlEscapes", u"k=\\t\\n\\r\\f\\b\\q\n", {{u"k", u"\t\n\r\f\bq"}}},
        Case{"continuationSkipsLeadingBlanks", u"k=one \\\n      two\n", {{u"k", u"one two"}}},
        Case{"continuationAfterCrLf", u"k=one\\\r\n  two\r\nn=2", {{u"k", u"onetwo"}, {u"n", u"2"}}},
        Case{"continuationAfterCr", u"k=one\\\r  two\rn=2", {{u"k", u"onetwo"}, {u"n", u"2"}}},
        Case{"continuationInTheKey", u"ke\\\n  y=v", {{u"key", u"v"}}},
        Case{"unicodeEscape", u"k=\\u0041\\u00e9\\u20AC\n", {{u"k", u"A\u00e9\u20ac"}}},
        Case{"unicodeEscapeBeforeNumberSign", u"\\u0041#=v\n", {{u"A#", u"v"}}},
        Case{"crOnlyLineEnds", u"a=1\rb=2\r", {{u"a", u"1"}, {u"b", u"2"}}},
        Case{"crLfLineEnds", u"a=1\r\nb=2\r\n", {{u"a", u"1"}, {u"b", u"2"}}},
        Case{"repeatedKeyKeepsTheLastValue", u"a=1\na=2\n", {{u"a", u"2"}}},
        Case{"lastLineWithoutLineEnd", u"a=1\nb=2", {{u"a", u"1"}, {u"b", u"2"}}},
        Case{"trailingBackslashAddsNoNul", u"k=v\\", {{u"k", u"v"}}},
        Case{"onlyAnEqualsSign", u"=", {{u"", u""}}}, Case{"emptyText", u"", {}}),
    [](const ::testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });

TEST(PropertiesUtils, longLinesGrowTheBuffer)
{
    const std::u16string key(100, u'k');
    const std::u16string value(5000, u'v');
    // The first line has 100 + 1 + 5000 characters; b=2 after it shows that parsing goes on
    // correctly. The outer parentheses keep the commas in the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(load(key + u"=" + value + u"\nb=2"), (Pairs{{key, value}, {u"b", u"2"}}));
}

TEST(PropertiesUtils, keepsEntriesNotInTheText)
{
    Map map;
    map.put(u"old", u"kept");
    map.put(u"a", u"replaced");
    TextReader reader(u"a=1");
    // load adds to the map without clearing it, overwriting only the keys it meets.
    PropertiesUtils::load(&map, &reader);
    EXPECT_EQ(contents(map), (Pairs{{u"old", u"kept"}, {u"a", u"1"}}));
}

struct ErrorCase
{
    const char* name;
    std::u16string text;
    const char* message;
    Pairs kept;
};

class PropertiesError : public ::testing::TestWithParam<ErrorCase>
{
};

TEST_P(PropertiesError, failsKeepingFinishedLines)
{
    const ErrorCase& c = GetParam();
    Map map;
    TextReader reader(c.text);
    try
    {
        PropertiesUtils::load(&map, &reader);
        FAIL() << "no error";
    }
    catch (const zid::ArgumentError& e)
    {
        EXPECT_STREQ(e.what(), c.message);
    }
    // Pairs from finished lines stay in the map, while the line that failed adds nothing, not even
    // its key.
    EXPECT_EQ(contents(map), c.kept);
}

// A blank counts as a bad digit, but text that ends after two of the four digits gets a message of
// its own.
INSTANTIATE_TEST_SUITE_P(
    PropertiesUtils, PropertiesError,
    ::testing::Values(ErrorCase{"nonHexDigit",
                                u"a=1\nb=\\u00G1\nc=3",
                                "Invalid Unicode sequence: illegal character",
                                {{u"a", u"1"}}},
                      ErrorCase{
                          "blankInEscape", u"b=\\u00 41", "Invalid Unicode sequence: illegal character", {}},
                      ErrorCase{"textEndsInsideEscape",
                                u"a=1\nb=\\u00",
                                "Invalid Unicode sequence: expected format \\uxxxx",
                                {{u"a", u"1"}}}),
    [](const ::testing::TestParamInfo<ErrorCase>& param) { return std::string(param.param.name); });

TEST(PropertiesUtils, refusesMissingArguments)
{
    Map map;
    TextReader reader(u"a=1");
    try
    {
        PropertiesUtils::load(nullptr, &reader);
        FAIL() << "no error";
    }
    catch (const zid::ArgumentError& e)
    {
        EXPECT_STREQ(e.what(), "properties cannot be null");
    }
    try
    {
        PropertiesUtils::load(&map, nullptr);
        FAIL() << "no error";
    }
    catch (const zid::ArgumentError& e)
    {
        EXPECT_STREQ(e.what(), "reader cannot be null");
    }
}

TEST(PropertiesUtils, readErrorPassesUnchanged)
{
    Map map;
    // At most 4 characters per read and 6 in all: load sees a=1, a line end and b= before the
    // error. The unfinished b must not be stored with an empty value.
    TextReader reader(u"a=1\nb=2\nc=3\n", 4, 6);
    EXPECT_THROW(PropertiesUtils::load(&map, &reader), zid::IoError);
    EXPECT_EQ(contents(map), (Pairs{{u"a", u"1"}}));
}

} // namespace
