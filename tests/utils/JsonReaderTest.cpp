/*
 * Checks by worked examples which trees, failure messages and side effects on its input
 * zid::JsonReader produces. Two tables carry the grammar: one pairs inputs with the expected tree
 * as text, the other pairs inputs with the exact message and cause. Rows of the first go through
 * parseAndDescribe(), which checks the links between nodes before it flattens the tree into one
 * string to compare. The single tests cover what a row cannot express: cut-off error context,
 * extreme nesting, reuse of one reader, and input from character readers, byte streams and
 * subranges. A change to an accepted form or a message has to change the row that pins it.
 */
#include "utils/JsonReader.hpp"

#include "utils/Errors.hpp"
#include "utils/JsonValue.hpp"
#include "utils/Numbers.hpp"
#include "utils/SerializationException.hpp"
#include "utils/Streams.hpp"
#include "utils/Text.hpp"

#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace
{

using zid::JsonReader;
using zid::JsonValue;
using zid::SerializationException;

// An unambiguous description of a tree: objects {name=value,...}, arrays [value,...], strings in
// double quotes, longs 7L(text), doubles 2.5D(text), true, false, null.
std::string describe(const JsonValue& v)
{
    switch (v.type())
    {
    case JsonValue::ValueType::object:
    case JsonValue::ValueType::array:
    {
        std::string out = v.isObject() ? "{" : "[";
        for (const JsonValue* c = v.child; c != nullptr; c = c->next)
        {
            if (c != v.child)
            {
                out += ",";
            }
            if (v.isObject())
            {
                out += c->name() ? zid::toUtf8(*c->name()) : "<none>";
                out += "=";
            }
            // Recursion takes one call frame per nesting level, so this suits the shallow trees of
            // the tables; the deep nesting test walks its tree with a loop instead.
            out += describe(*c);
        }
        return out + (v.isObject() ? "}" : "]");
    }
    case JsonValue::ValueType::stringValue:
        return "\"" + zid::toUtf8(*v.asString()) + "\"";
    case JsonValue::ValueType::longValue:
        return std::to_string(v.asLong()) + "L(" + zid::toUtf8(*v.asString()) + ")";
    case JsonValue::ValueType::doubleValue:
    {
        // formatDouble() returns the number of characters written, and the string is built from
        // that count. Value and source text are both shown, so 1.50 would read 1.5D(1.50) and a
        // change to either is noticed.
        char text[zid::MAX_FLOAT_TEXT];
        const int n = zid::formatDouble(v.asDouble(), text);
        return std::string(text, static_cast<size_t>(n)) + "D(" + zid::toUtf8(*v.asString()) + ")";
    }
    case JsonValue::ValueType::booleanValue:
        return v.asBoolean() ? "true" : "false";
    case JsonValue::ValueType::nullValue:
        return "null";
    }
    // Only a type outside the enumerators gets here.
    return "?";
}

// Checks the link invariants of every container below `root`, without recursion.
void expectLinksConsistent(const JsonValue& root)
{
    // A work list replaces recursion: each node taken from it has its children checked and then
    // added. The visiting order does not matter, as each check looks at one container and its
    // direct children.
    std::vector<const JsonValue*> pending{&root};
    while (!pending.empty())
    {
        const JsonValue* node = pending.back();
        pending.pop_back();
        int32_t count = 0;
        const JsonValue* previous = nullptr;
        for (const JsonValue* c = node->child; c != nullptr; c = c->next)
        {
            // A child must point back to its container and to the sibling before it, with null for
            // the first, and must have a name exactly when the container is an object. The root's
            // own links are not checked, since it is nobody's child here.
            ASSERT_EQ(c->parent, node);
            ASSERT_EQ(c->prev, previous);
            ASSERT_EQ(node->isObject(), c->name().has_value());
            previous = c;
            ++count;
            pending.push_back(c);
        }
        // Holds for leaves too: without children both sides must be 0. A failed ASSERT returns
        // from this function alone, so the caller still goes on to compare the described text.
        ASSERT_EQ(count, node->size);
    }
}

std::string parseAndDescribe(std::u16string_view text)
{
    // A new reader for each call keeps the table rows independent of each other.
    JsonReader reader;
    const std::unique_ptr<JsonValue> root = reader.parse(text);
    if (!root)
    {
        // The reader returns null for input without a value, such as blanks or comments. That is a
        // result of its own and not a failure, so it gets a text the tables can expect.
        return "<none>";
    }
    expectLinksConsistent(*root);
    return describe(*root);
}

// One row of the table of accepted inputs.
struct ParseCase
{
    // Becomes part of the test's name, so it must be unique within the table and made of letters,
    // digits or underscores.
    const char* name;
    // Converted to a view by searching for the terminating zero, so an input containing a zero
    // character would be cut there.
    const char16_t* input;
    const char* expected;
};

class JsonReaderParses : public testing::TestWithParam<ParseCase>
{
};

TEST_P(JsonReaderParses, buildsTheTree)
{
    EXPECT_EQ(parseAndDescribe(GetParam().input), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Grammar, JsonReaderParses,
    testing::Values(
        ParseCase{"typedMembers", u"{a:1,b:2.5,c:true,d:null,e:hello world}",
                  "{a=1L(1),b=2.5D(2.5),c=true,d=null,e=\"hello world\"}"},
        ParseCase{"lineFeedsSeparateElements", u"[1\n2\n3]", "[1L(1),2L(2),3L(3)]"},
        ParseCase{"crLfSeparatesElements", u"[1\r\n2]", "[1L(1),2L(2)]"},
        ParseCase{"blankKeepsOneUnquotedValue", u"[1 2]", "[\"1 2\"]"},
        ParseCase{"unquotedValueRunsToLineEnd", u"{\"a\":1 \"b\":2}", "{a=\"1 \"b\":2\"}"},
        ParseCase{"leadingComma", u"[,1]", "[1L(1)]"}, ParseCase{"trailingComma", u"[1,]", "[1L(1)]"},
        ParseCase{"lonelyCommaInObject", u"{,}", "{}"},
        ParseCase{"trailingCommaAndLineFeed", u"{a:1,\n}", "{a=1L(1)}"},
        ParseCase{"lineBreakThenCommaSeparates", u"{a:1\n,b:2}", "{a=1L(1),b=2L(2)}"},
        ParseCase{"nameWithComma", u"{a,b:1}", "{a,b=1L(1)}"},
        ParseCase{"nameWithBlank", u"{a b : 1}", "{a b=1L(1)}"},
        ParseCase{"keywordAsName", u"{true:1}", "{true=1L(1)}"},
        ParseCase{"bracketsStartNames", u"{[x:1,]y:2,{z:3}", "{[x=1L(1),]y=2L(2),{z=3L(3)}"},
        ParseCase{"quotedTrueIsText", u"[\"true\"]", "[\"true\"]"},
        ParseCase{"escapedKeywordIsTyped", u"[tr\\u0075e]", "[true]"},
        ParseCase{"escapedDigitIsText", u"[1\\u0032]", "[\"12\"]"},
        ParseCase{"unicodeEscape", u"[\"\\u0041\"]", "[\"A\"]"},
        ParseCase{"unicodeEscapeWithPlus", u"[\"\\u+041\"]", "[\"A\"]"},
        ParseCase{"shortEscapes", u"[\"\\\"\\\\\\/\\b\\f\\n\\r\\t\"]", "[\"\"\\/\b\f\n\r\t\"]"},
        ParseCase{"unquotedValuesAreUnescaped", u"[a\\nb]", "[\"a\nb\"]"},
        ParseCase{"backslashEndingTokenIsDropped", u"[a\\]", "[\"a\"]"},
        ParseCase{"namesAreUnescaped", u"{\"a\\tb\":1,c\\u0064:2}", "{a\tb=1L(1),cd=2L(2)}"},
        ParseCase{"rawControlCharactersInQuotes", u"[\"a\nb\x01\"]", "[\"a\nb\x01\"]"},
        ParseCase{"lineCommentEndsAtLineFeed", u"[1 //c\n2]", "[1L(1),2L(2)]"},
        ParseCase{"lineCommentToEnd", u"[1] // done", "[1L(1)]"},
        ParseCase{"blockCommentsBetweenTokens", u"/* a */[/*b*/1/*c*/,/**/2]/* d */", "[1L(1),2L(2)]"},
        ParseCase{"blockCommentThenLineBreak", u"{a:1 /* x\n */\nb:2}", "{a=1L(1),b=2L(2)}"},
        ParseCase{"loneSlashAtEnd", u"[1] /", "[1L(1)]"},
        ParseCase{"slashInsideUnquotedValue", u"[a/b, c/, 1 /x]", "[\"a/b\",\"c/\",\"1 /x\"]"},
        ParseCase{"emptyValueBeforeBrace", u"{\"a\":}", "{a=\"\"}"},
        ParseCase{"hugeExponentIsInfinity", u"1e999", "InfinityD(1e999)"},
        ParseCase{"tinyExponentIsZero", u"1e-999", "0.0D(1e-999)"},
        ParseCase{"largestLong", u"9223372036854775807", "9223372036854775807L(9223372036854775807)"},
        ParseCase{"smallestLong", u"-9223372036854775808", "-9223372036854775808L(-9223372036854775808)"},
        ParseCase{"beyondLongIsText", u"9223372036854775808", "\"9223372036854775808\""},
        ParseCase{"leadingZerosKeepText", u"007", "7L(007)"}, ParseCase{"minusZero", u"-0", "0L(-0)"},
        ParseCase{"plusSign", u"+5", "5L(+5)"},
        ParseCase{"exponentDouble", u"[1e5,1.,.5,-2.5E-3]",
                  "[100000.0D(1e5),1.0D(1.),0.5D(.5),-0.0025D(-2.5E-3)]"},
        ParseCase{"numberLikeTexts", u"[-,.,e,1-2,0x10,1.5f,1e,1.2.3]",
                  "[\"-\",\".\",\"e\",\"1-2\",\"0x10\",\"1.5f\",\"1e\",\"1.2.3\"]"},
        ParseCase{"topLevelText", u"  hello  ", "\"hello\""},
        ParseCase{"topLevelQuoted", u" \"x\" ", "\"x\""},
        ParseCase{"nestedContainers", u"{a:{b:[1,{c:x}],d:[]},e:{}}", "{a={b=[1L(1),{c=\"x\"}],d=[]},e={}}"},
        ParseCase{"duplicateNamesKept", u"{a:1,a:2}", "{a=1L(1),a=2L(2)}"},
        ParseCase{"surrogatePairsPassThrough", u"[\"\U0001F600\", \U0001F600]",
                  "[\"\U0001F600\",\"\U0001F600\"]"},
        ParseCase{"emptyText", u"", "<none>"}, ParseCase{"onlyBlanks", u" \t\r\n ", "<none>"},
        ParseCase{"onlyComments", u"// a\n/* b */", "<none>"}, ParseCase{"loneSlash", u"/", "<none>"},
        ParseCase{"unclosedTopLevelString", u"\"abc", "<none>"}),
    [](const testing::TestParamInfo<ParseCase>& param) { return std::string(param.param.name); });

// One row of the table of rejected inputs.
struct ErrorCase
{
    // Follows the same naming rules as in ParseCase.
    const char* name;
    const char16_t* input;
    // Compared as a whole, so the line number, the surrounding text and the place of the *ERROR*
    // marker are all pinned.
    const char* message;
    // The message of the cause, or null when there must be none.
    const char* cause;
};

class JsonReaderFails : public testing::TestWithParam<ErrorCase>
{
};

TEST_P(JsonReaderFails, withTheMessage)
{
    const ErrorCase& c = GetParam();
    JsonReader reader;
    try
    {
        reader.parse(c.input);
        // FAIL() records the failure and returns from the test. It does not throw, so the handler
        // below cannot mistake it for the expected exception.
        FAIL() << "no failure";
    }
    catch (const SerializationException& e)
    {
        EXPECT_EQ(zid::toUtf8(e.getMessage()), c.message);
        // The absence of a cause is checked as well: a plain syntax error must arrive without one,
        // while a bad escape carries the error that explains it.
        if (c.cause == nullptr)
        {
            EXPECT_FALSE(e.cause());
        }
        else
        {
            ASSERT_TRUE(e.cause());
            try
            {
                // Rethrowing is the way to get at the message inside the exception pointer.
                std::rethrow_exception(e.cause());
            }
            catch (const std::exception& cause)
            {
                EXPECT_EQ(std::string(cause.what()), c.cause);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Grammar, JsonReaderFails,
    testing::Values(
        ErrorCase{"doubleComma", u"[1,,2]", "Error parsing JSON on line 1 near: [1,*ERROR*,2]", nullptr},
        ErrorCase{"doubleCommaInObject", u"{a:1,,b:2}",
                  "Error parsing JSON on line 1 near: {a:1,*ERROR*,b:2}", nullptr},
        ErrorCase{"breakCommaBreakBrace", u"{a:1\n,\n}",
                  "Error parsing JSON on line 3 near: {a:1\n,\n*ERROR*}", nullptr},
        ErrorCase{"breakCommaBracket", u"[1\n,]", "Error parsing JSON on line 2 near: [1\n,*ERROR*]",
                  nullptr},
        ErrorCase{"lineCountsLineFeedsOnly", u"\r\r\n\n[1,,2]",
                  "Error parsing JSON on line 3 near: \r\r\n\n[1,*ERROR*,2]", nullptr},
        ErrorCase{"nameRunsToTheEnd", u"{a}", "Error parsing JSON, unmatched brace.", nullptr},
        ErrorCase{"unclosedStringInArray", u"[\"abc", "Error parsing JSON, unmatched bracket.", nullptr},
        ErrorCase{"unclosedStringInObject", u"{\"a\":\"x", "Error parsing JSON, unmatched brace.", nullptr},
        ErrorCase{"innermostContainerIsReported", u"[{a:[1]", "Error parsing JSON, unmatched brace.",
                  nullptr},
        ErrorCase{"tokenAtEndInContainerIsNotDelivered", u"[1", "Error parsing JSON, unmatched bracket.",
                  nullptr},
        ErrorCase{"trailingBackslashInArrayString", u"[\"a\\", "Error parsing JSON, unmatched bracket.",
                  nullptr},
        ErrorCase{"unclosedCommentInArray", u"[1 /* open", "Error parsing JSON, unmatched bracket.", nullptr},
        ErrorCase{"illegalEscape", u"{a:\\x}", "Error parsing JSON on line 1 near: {a:\\x*ERROR*}",
                  "Illegal escaped character: \\x"},
        ErrorCase{"illegalEscapeInQuotedName", u"{\"a\\q\":1}",
                  "Error parsing JSON on line 1 near: {\"a\\q*ERROR*\":1}", "Illegal escaped character: \\q"},
        ErrorCase{"shortUnicodeEscape", u"[\"\\u00\"]",
                  "Error parsing JSON on line 1 near: [\"\\u00*ERROR*\"]", "Not a number: \"00\""},
        ErrorCase{"negativeUnicodeEscape", u"[\"\\u-041\"]",
                  "Error parsing JSON on line 1 near: [\"\\u-041*ERROR*\"]", "Not a number: \"-041\""},
        ErrorCase{"blockCommentIsNoLineBreak", u"[1 /* c\n */ 2]",
                  "Error parsing JSON on line 2 near: [1 /* c\n */ *ERROR*2]", nullptr},
        ErrorCase{"slashWithoutComment", u"[\"a\" /x]",
                  "Error parsing JSON on line 1 near: [\"a\" /*ERROR*x]", nullptr},
        ErrorCase{"formFeedAfterToken", u"a\f", "Error parsing JSON on line 1 near: a*ERROR*\f", nullptr},
        ErrorCase{"formFeedAloneInArray", u"[\f]", "Error parsing JSON on line 1 near: [*ERROR*\f]", nullptr},
        ErrorCase{"blankBeforeEmptyValue", u"{\"a\": }",
                  "Error parsing JSON on line 1 near: {\"a\":*ERROR* }", nullptr},
        ErrorCase{"blanksBeforeFormFeedName", u"{a:1,  \f:2}",
                  "Error parsing JSON on line 1 near: {a:1,*ERROR*  \f:2}", nullptr},
        ErrorCase{"braceAtTop", u"}", "Error parsing JSON on line 1 near: *ERROR*}", nullptr},
        ErrorCase{"blankThenBraceAtTop", u" }", "Error parsing JSON on line 1 near: *ERROR* }", nullptr},
        ErrorCase{"commaAtTop", u",", "Error parsing JSON on line 1 near: *ERROR*,", nullptr},
        ErrorCase{"colonAtTop", u":", "Error parsing JSON on line 1 near: *ERROR*:", nullptr},
        ErrorCase{"bracketAtTop", u"]", "Error parsing JSON on line 1 near: *ERROR*]", nullptr},
        ErrorCase{"secondValue", u"[1] [2]", "Error parsing JSON on line 1 near: [1] *ERROR*[2]", nullptr},
        ErrorCase{"secondQuotedValue", u"\"a\" \"b\"",
                  "Error parsing JSON on line 1 near: \"a\" *ERROR*\"b\"", nullptr},
        ErrorCase{"tokenStopsAtBrace", u"a}", "Error parsing JSON on line 1 near: a*ERROR*}", nullptr},
        ErrorCase{"braceClosesArray", u"[1}", "Error parsing JSON on line 1 near: [1*ERROR*}", nullptr},
        ErrorCase{"bracketClosesObject", u"{a:1]", "Error parsing JSON on line 1 near: {a:1*ERROR*]",
                  nullptr},
        ErrorCase{"colonStartsObjectBody", u"{:1}", "Error parsing JSON on line 1 near: {*ERROR*:1}",
                  nullptr},
        ErrorCase{"colonInArray", u"[:]", "Error parsing JSON on line 1 near: [*ERROR*:]", nullptr},
        ErrorCase{"quotedNameThenText", u"{\"a\" \"b\":1}",
                  "Error parsing JSON on line 1 near: {\"a\" *ERROR*\"b\":1}", nullptr},
        ErrorCase{"quotedValueThenMember", u"{a:\"x\" b:1}",
                  "Error parsing JSON on line 1 near: {a:\"x\" *ERROR*b:1}", nullptr},
        ErrorCase{"commaBeforeValue", u"{a:,b:1}", "Error parsing JSON on line 1 near: {a:*ERROR*,b:1}",
                  nullptr},
        ErrorCase{"illegalEscapeAtTop", u"a\\x", "Error parsing JSON: a\\x",
                  "Illegal escaped character: \\x"},
        ErrorCase{"trailingBackslashInTopString", u"\"abc\\", "Error parsing JSON: \"abc\\", nullptr},
        ErrorCase{"unclosedCommentAtTop", u"/* open", "Error parsing JSON: /* open", nullptr},
        ErrorCase{"unclosedCommentAfterValue", u"1 /*/", "Error parsing JSON: 1 /*/", nullptr}),
    [](const testing::TestParamInfo<ErrorCase>& param) { return std::string(param.param.name); });

// The text around the stopping position is cut to 32 characters before it and 64 from it on.
TEST(JsonReader, errorContextIsCutTo32BeforeAnd64After)
{
    // The bracket is at index 0, the ones at 1 to 40 and the commas at 41 and 42, so the reader
    // stops at 42, on the second comma.
    const std::u16string head(40, u'1');
    const std::u16string tail(70, u'2');
    const std::u16string input = u"[" + head + u",," + tail + u"]";
    JsonReader reader;
    try
    {
        reader.parse(input);
        FAIL() << "no failure";
    }
    catch (const SerializationException& e)
    {
        // The part before the marker covers indexes 10 to 41: 31 ones and the first comma. The
        // part after it covers 42 to 105: the second comma and 63 twos. The input has 114
        // characters, so both sides really are cut.
        const std::u16string expected = u"Error parsing JSON on line 1 near: " + input.substr(42 - 32, 32) +
                                        u"*ERROR*" + input.substr(42, 64);
        EXPECT_EQ(e.getMessage(), expected);
    }
}

TEST(JsonReader, keepsNumberTextsAndTypes)
{
    JsonReader reader;
    const auto root = reader.parse(u"{price: 1.50, count: 007, big: 1e999}");
    ASSERT_TRUE(root);
    // The text keeps the trailing zero that the numeric value 1.5 cannot show.
    EXPECT_EQ(root->get(u"price")->asString(), u"1.50");
    EXPECT_DOUBLE_EQ(root->get(u"price")->asDouble(), 1.5);
    // Leading zeros do not turn a whole number into text: 007 is the long 7, and its spelling
    // remains available.
    EXPECT_TRUE(root->get(u"count")->isLong());
    EXPECT_EQ(root->get(u"count")->asInt(), 7);
    EXPECT_EQ(root->get(u"count")->asString(), u"007");
    // A double out of range becomes infinity, unlike a whole number beyond the long range, which
    // the table above expects as text.
    EXPECT_TRUE(std::isinf(root->get(u"big")->asDouble()));
}

// Nesting uses explicit stacks: deep documents neither overflow the call stack when parsed nor
// when the tree is destroyed.
TEST(JsonReader, parsesDeepNesting)
{
    struct Case
    {
        int depth;
        char16_t open;
        // Written before each nested container: a name and colon inside objects, nothing inside
        // arrays.
        const char16_t* member;
        char16_t close;
    };
    for (const Case& c :
         {Case{200, u'[', u"", u']'}, Case{1000000, u'[', u"", u']'}, Case{300000, u'{', u"a:", u'}'}})
    {
        std::u16string text;
        // An object level takes four characters: the brace, the two of the member prefix and the
        // closing brace. Reserving that much avoids regrowing the string.
        text.reserve(static_cast<size_t>(c.depth) * 4);
        for (int i = 0; i < c.depth; ++i)
        {
            text += c.open;
            // The innermost container gets no member and stays empty, so depth 3 gives {a:{a:{}}}.
            if (i + 1 < c.depth)
            {
                text += c.member;
            }
        }
        text.append(static_cast<size_t>(c.depth), c.close);
        JsonReader reader;
        std::unique_ptr<JsonValue> root = reader.parse(text);
        ASSERT_TRUE(root);
        // Starts at 1 because the root is itself a container; each step down adds one, to end at
        // exactly c.depth.
        int depth = 1;
        const JsonValue* node = root.get();
        while (node->child != nullptr)
        {
            ASSERT_EQ(node->size, 1);
            ASSERT_EQ(node->child->parent, node);
            node = node->child;
            ++depth;
        }
        EXPECT_EQ(depth, c.depth);
        // The walk ended at a node without children, and its size has to agree with that.
        EXPECT_EQ(node->size, 0);
        // Destroying the tree is part of what is tested, so it gets a step of its own: a
        // destructor recursing once per level would run out of stack here.
        root.reset();
    }
}

TEST(JsonReader, deepFailureFreesThePartialTree)
{
    // The second comma after the value fails while all 500000 arrays are still open, so the
    // partial tree is as deep as it can get when it has to be freed.
    std::u16string text(500000, u'[');
    text += u"1,,";
    JsonReader reader;
    EXPECT_THROW(reader.parse(text), SerializationException);
    // The same reader goes on with a fresh state.
    const auto root = reader.parse(u"[1]");
    ASSERT_TRUE(root);
    EXPECT_EQ(describe(*root), "[1L(1)]");
}

// Each parse hands its tree to the caller: an earlier tree stays intact through later parses.
TEST(JsonReader, oneReaderParsesDocumentsOneAfterAnother)
{
    JsonReader reader;
    const auto first = reader.parse(u"{a:[1,2]}");
    // Fails with two objects still open, so the next parse must not pick up anything from them.
    EXPECT_THROW(reader.parse(u"{a:{b:1"), SerializationException);
    const auto second = reader.parse(u"[x]");
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);
    // The first tree is described only now, after a failed and a successful parse on the same
    // reader, to show that neither touched it.
    EXPECT_EQ(describe(*first), "{a=[1L(1),2L(2)]}");
    EXPECT_EQ(describe(*second), "[\"x\"]");
    // Blank input gives null even on a reader that has just built a tree.
    EXPECT_EQ(reader.parse(u"  "), nullptr);
}

// A character reader that hands out at most `chunk` characters per call and records its close.
class ChunkedReader : public zid::Reader
{
public:
    ChunkedReader(std::u16string text, int32_t chunkSize) : source(std::move(text)), chunk(chunkSize) {}
    int32_t read(char16_t* buffer, int32_t offset, int32_t length) override
    {
        // The failure is checked before the end of the text and only at the start of a call. A
        // call may thus deliver characters beyond failAt, and the next one throws.
        if (failAt >= 0 && position >= static_cast<size_t>(failAt))
        {
            throw zid::IoError("disk gone");
        }
        // Returns -1 once all characters have been handed out, which tells the caller that the
        // input has ended.
        if (position == source.size())
        {
            return -1;
        }
        // The smallest of three limits: what is left, the room the caller offers and the chunk
        // size. The casts are needed because std::min over a list wants a single type. The chunk
        // size must be positive, or a call would deliver nothing and the end would never be
        // reached.
        const size_t n =
            std::min({source.size() - position, static_cast<size_t>(length), static_cast<size_t>(chunk)});
        std::copy_n(source.data() + position, n, buffer + offset);
        position += n;
        return static_cast<int32_t>(n);
    }
    // Counted instead of flagged, so that a second close would be noticed too.
    void close() override { ++closes; }

    std::u16string source;
    int32_t chunk;
    // Index of the next character to hand out.
    size_t position = 0;
    // Position from which read() throws; negative means that it does not fail.
    int failAt = -1;
    int closes = 0;
};

TEST(JsonReader, readsACharacterReaderWhole)
{
    // More than the first buffer of 1024 characters, delivered in odd chunks.
    std::u16string text = u"[";
    // 600 numbers of three characters each, plus the bracket and the last element, make 1806
    // characters. As 97 does not divide 1024, the chunks fall out of step with the buffer and can
    // split a token.
    for (int i = 0; i < 600; ++i)
    {
        text += u"12,";
    }
    text += u"last]";
    ChunkedReader source(text, 97);
    JsonReader reader;
    const auto root = reader.parse(source);
    ASSERT_TRUE(root);
    // The 600 numbers and the final text. A character lost or doubled where two chunks meet would
    // be likely to change this count or the parse itself.
    EXPECT_EQ(root->size, 601);
    EXPECT_EQ(root->child->prev, nullptr);
    EXPECT_EQ(source.closes, 1);
}

TEST(JsonReader, readFailureIsErrorReadingInputAndCloses)
{
    // Blanks alone are valid input, so the only possible failure is the one from the source. It
    // comes at 2000, beyond the first 1024 characters, when part of the input has already been
    // taken in.
    ChunkedReader source(std::u16string(3000, u' '), 1000);
    source.failAt = 2000;
    JsonReader reader;
    try
    {
        reader.parse(source);
        FAIL() << "no failure";
    }
    catch (const SerializationException& e)
    {
        EXPECT_EQ(e.getMessage(), u"Error reading input.");
        ASSERT_TRUE(e.cause());
        // The original error must survive as the cause with its own type, so that callers can tell
        // a broken source from bad syntax.
        EXPECT_THROW(std::rethrow_exception(e.cause()), zid::IoError);
    }
    // The reader closes its source exactly once, even when reading from it failed.
    EXPECT_EQ(source.closes, 1);
}

TEST(JsonReader, parseFailureOfAReaderStillClosesIt)
{
    // With chunks of four, the six characters need at least two calls, and the source itself
    // works; the error comes from the syntax alone.
    ChunkedReader source(u"[1,,2]", 4);
    JsonReader reader;
    EXPECT_THROW(reader.parse(source), SerializationException);
    EXPECT_EQ(source.closes, 1);
}

TEST(JsonReader, decodesUtf8FromStreamsAndBytes)
{
    // The first value ends in a two-byte character, and the second is a byte that cannot occur in
    // UTF-8, which has to turn into U+FFFD instead of failing the parse.
    const std::string utf8 = "{name: \"caf\xC3\xA9\", bad: \"\xFF\"}";
    // The stream is given a pointer into utf8 and a byte count, so the string is kept alive for as
    // long as the stream is read.
    zid::ByteArrayInputStream input(reinterpret_cast<const uint8_t*>(utf8.data()),
                                    static_cast<int32_t>(utf8.size()));
    JsonReader reader;
    const auto fromStream = reader.parse(input);
    ASSERT_TRUE(fromStream);
    EXPECT_EQ(fromStream->getString(u"name", std::nullopt), u"caf\u00E9");
    EXPECT_EQ(fromStream->getString(u"bad", std::nullopt), u"\uFFFD");
    const auto fromBytes = reader.parseUtf8(utf8);
    ASSERT_TRUE(fromBytes);
    // Scanning the bytes directly must give the same tree as decoding the stream, the replaced
    // byte included.
    EXPECT_EQ(describe(*fromBytes), describe(*fromStream));
}

TEST(JsonReader, parsesARangeOfCharacters)
{
    const std::u16string text = u"xx[1,2]yy";
    JsonReader reader;
    // The two numbers are a start and an exclusive end, not a length: 2 to 7 covers [1,2] and
    // leaves out the letters on both sides, which would otherwise make the parse fail.
    const auto root = reader.parse(std::span<const char16_t>(text.data(), text.size()), 2, 7);
    ASSERT_TRUE(root);
    EXPECT_EQ(describe(*root), "[1L(1),2L(2)]");
    // Error positions and context stay inside the range.
    try
    {
        // The range 2 to 5 is [1, without the rest. The closing bracket at index 6 lies outside
        // and must not be seen, so the array counts as unclosed.
        reader.parse(std::span<const char16_t>(text.data(), text.size()), 2, 5);
        FAIL() << "no failure";
    }
    catch (const SerializationException& e)
    {
        EXPECT_EQ(e.getMessage(), u"Error parsing JSON, unmatched bracket.");
    }
    // A negative start, a start behind the end, and an end of 10 in a text of 9 characters. Each
    // is reported as an IndexError, not as a syntax error.
    for (const auto& [offset, end] : {std::pair{-1, 3}, std::pair{4, 3}, std::pair{0, 10}})
    {
        EXPECT_THROW(reader.parse(std::span<const char16_t>(text.data(), text.size()), offset, end),
                     zid::IndexError);
    }
}

} // namespace
