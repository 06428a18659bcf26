/*
 * Checks the text that JsonWriter emits under its json, javascript and minimal output types, the
 * errors it raises on wrong call orders, and whether JsonReader gets the same data back. The first
 * half is table driven: a case struct supplies input and expected text, and a parameterized test
 * runs it against a fresh writer over a StringWriter. RecordingWriter takes the place of
 * StringWriter where a test has to count closes or provoke a failing write. The closing round-trip
 * tests write many values into one document, parse it, and walk the child and next links in the
 * order of writing.
 */
#include "utils/JsonWriter.hpp"

#include "utils/Errors.hpp"
#include "utils/JsonReader.hpp"
#include "utils/JsonValue.hpp"
#include "utils/Text.hpp"

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace
{

using zid::JsonWriter;
using zid::StringWriter;
using OutputType = JsonWriter::OutputType;

// Records what is written and whether it was closed; can be told to fail.
class RecordingWriter : public zid::Writer
{
public:
    // The flag is tested before the append, so a failed write leaves the recorded text exactly as
    // it was.
    void write(std::u16string_view text) override
    {
        if (failWrites)
        {
            throw zid::IoError("disk full");
        }
        written.append(text);
    }
    // Counts instead of setting a flag, so that closing twice would show up as 2.
    void close() override { ++closes; }

    std::u16string written;
    bool failWrites = false;
    int closes = 0;
};

// Converts to UTF-8 so that the result can be compared with the plain char literals in the case
// tables.
std::string written(const StringWriter& out)
{
    return zid::toUtf8(out.toString());
}

struct DocumentCase
{
    // Becomes the suffix of the generated test name, so it must be unique in its table and hold
    // only characters GoogleTest accepts there: letters, digits and underscores.
    const char* name;
    OutputType outputType;
    const char* expected;
};

class JsonWriterDocument : public testing::TestWithParam<DocumentCase>
{
};

TEST_P(JsonWriterDocument, followsTheQuotingRules)
{
    // Declared before json so that it outlives the writer that sends text to it.
    StringWriter out;
    JsonWriter json(out);
    json.setOutputType(GetParam().outputType);
    // set gives a name and its value in one call, while name alone leaves the name waiting for the
    // next item, here the array. The first pop closes that array and the second the object.
    json.object().set(u"name", u"x").name(u"list").array().value(1).value(2.5).pop().pop();
    // The std::string on the left makes this a comparison of characters, although expected is only
    // a pointer.
    EXPECT_EQ(written(out), GetParam().expected);
}

// The three rows share one call sequence and differ only in quotes: json puts them around names
// and texts, javascript drops them from the name, and minimal drops them from both.
INSTANTIATE_TEST_SUITE_P(
    OutputTypes, JsonWriterDocument,
    testing::Values(DocumentCase{"json", OutputType::json, "{\"name\":\"x\",\"list\":[1,2.5]}"},
                    DocumentCase{"javascript", OutputType::javascript, "{name:\"x\",list:[1,2.5]}"},
                    DocumentCase{"minimal", OutputType::minimal, "{name:x,list:[1,2.5]}"}),
    [](const testing::TestParamInfo<DocumentCase>& param) { return std::string(param.param.name); });

struct ValueCase
{
    const char* name;
    OutputType outputType;
    bool quoteLongValues;
    // Gets a writer whose settings are already applied. The test never calls close, so a function
    // that opens an array has to pop it for the closing bracket to appear.
    std::function<void(JsonWriter&)> write;
    const char* expected;
};

class JsonWriterValue : public testing::TestWithParam<ValueCase>
{
};

TEST_P(JsonWriterValue, writesItsTextForm)
{
    StringWriter out;
    JsonWriter json(out);
    json.setOutputType(GetParam().outputType);
    json.setQuoteLongValues(GetParam().quoteLongValues);
    GetParam().write(json);
    EXPECT_EQ(written(out), GetParam().expected);
}

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// A double without a fraction prints as an integer while it fits 64 bits: 3.0 gives 3, but 1e20
// lies above the limit of about 9.2e18 and gives 1.0E20. With long values quoted, int64_t 5 and
// double 3.0 become "5" and "3.0", while int32_t and float stay bare. Items at top level get no
// separator, hence 1{}"x".
INSTANTIATE_TEST_SUITE_P(
    Values, JsonWriterValue,
    testing::Values(
        ValueCase{"wholeDoubleAsInteger", OutputType::json, false, [](JsonWriter& j) { j.value(3.0); }, "3"},
        ValueCase{"fraction", OutputType::json, false, [](JsonWriter& j) { j.value(2.5); }, "2.5"},
        // Negative zero keeps its sign, so it does not read back as 0.
        ValueCase{"negativeZero", OutputType::minimal, false,
                  [](JsonWriter& j) { j.array().value(-0.0).value(-0.0f).value(0.0).pop(); },
                  "[-0.0,-0.0,0]"},
        ValueCase{"smallDouble", OutputType::json, false, [](JsonWriter& j) { j.value(1.5e-5); }, "1.5E-5"},
        ValueCase{"doubleBeyondLong", OutputType::json, false, [](JsonWriter& j) { j.value(1e20); },
                  "1.0E20"},
        ValueCase{"floatShortestForItsPrecision", OutputType::json, false,
                  [](JsonWriter& j) { j.value(0.1f); }, "0.1"},
        ValueCase{"wholeFloat", OutputType::json, false, [](JsonWriter& j) { j.value(1e10f); },
                  "10000000000"},
        ValueCase{"absent", OutputType::json, false, [](JsonWriter& j) { j.value(nullptr); }, "null"},
        ValueCase{"absentText", OutputType::minimal, false,
                  [](JsonWriter& j) { j.value(static_cast<const char16_t*>(nullptr)); }, "null"},
        ValueCase{"booleans", OutputType::json, false,
                  [](JsonWriter& j) { j.array().valueBoolean(true).valueBoolean(false).pop(); },
                  "[true,false]"},
        ValueCase{"integers", OutputType::json, false,
                  [](JsonWriter& j)
                  {
                      // Each argument type picks its own overload. The value 4000000000 is above
                      // the int32_t maximum, so passing through a signed 32-bit type would print
                      // -294967296. The int64_t minimum comes from numeric_limits because its
                      // digits without the sign do not fit int64_t.
                      j.array()
                          .value(int32_t{-5})
                          .value(std::numeric_limits<int64_t>::min())
                          .value(int16_t{7})
                          .value(uint32_t{4000000000u});
                      j.pop();
                  },
                  "[-5,-9223372036854775808,7,4000000000]"},
        ValueCase{"quotedLong", OutputType::json, true,
                  [](JsonWriter& j) { j.array().value(int64_t{5}).value(int32_t{5}).pop(); }, "[\"5\",5]"},
        ValueCase{"quotedDoubleKeepsItsText", OutputType::json, true,
                  [](JsonWriter& j) { j.array().value(3.0).value(3.0f).pop(); }, "[\"3.0\",3]"},
        ValueCase{"quotedLongUnderMinimalReadsAsNumber", OutputType::minimal, true,
                  [](JsonWriter& j) { j.value(int64_t{5}); }, "5"},
        ValueCase{"nonFiniteQuotedUnderJson", OutputType::json, false,
                  [](JsonWriter& j)
                  { j.array().value(nan).value(inf).value(-inf).value(static_cast<float>(inf)).pop(); },
                  "[\"NaN\",\"Infinity\",\"-Infinity\",\"Infinity\"]"},
        ValueCase{"nonFiniteBareUnderJavascript", OutputType::javascript, false,
                  [](JsonWriter& j) { j.array().value(nan).value(-inf).pop(); }, "[NaN,-Infinity]"},
        ValueCase{"jsonEscapesEveryControlCharacter", OutputType::json, false,
                  [](JsonWriter& j) { j.value(u"\\ \r\n\t\b\f\x01\x1f\x7f\""); },
                  "\"\\\\ \\r\\n\\t\\b\\f\\u0001\\u001f\x7f\\\"\""},
        ValueCase{"javascriptEscapesOnlyTheBasics", OutputType::javascript, false,
                  [](JsonWriter& j) { j.value(u"\\\n\x01\""); }, "\"\\\\\\n\x01\\\"\""},
        ValueCase{"topLevelItemsBackToBack", OutputType::json, false,
                  [](JsonWriter& j) { j.value(1).object().pop().value(u"x"); }, "1{}\"x\""}),
    [](const testing::TestParamInfo<ValueCase>& param) { return std::string(param.param.name); });

// Holds separate results for value and name because the rules differ: under minimal, a,b needs
// quotes as a value but not as a name, and a:b the other way round.
struct QuoteCase
{
    const char* name;
    OutputType outputType;
    const char16_t* text;
    const char* value;
    const char* memberName;
};

class JsonWriterQuote : public testing::TestWithParam<QuoteCase>
{
};

TEST_P(JsonWriterQuote, quotesValuesAndNames)
{
    const QuoteCase& c = GetParam();
    EXPECT_EQ(zid::toUtf8(quoteValue(c.outputType, std::u16string_view(c.text))), c.value);
    EXPECT_EQ(zid::toUtf8(quoteName(c.outputType, c.text)), c.memberName);
}

// Under minimal, the text true is quoted as a value because bare it would read as a boolean, yet
// -5 stays bare and may come back as a number. Position matters too: a quote or closing brace in
// first place forces quotes, an inner quote does not. A line break is escaped without adding
// quotes. Under javascript only names can go bare, so $x is still quoted as a value.
INSTANTIATE_TEST_SUITE_P(
    Texts, JsonWriterQuote,
    testing::Values(QuoteCase{"keyword", OutputType::minimal, u"true", "\"true\"", "true"},
                    QuoteCase{"nullKeyword", OutputType::minimal, u"null", "\"null\"", "null"},
                    QuoteCase{"number", OutputType::minimal, u"-5", "-5", "-5"},
                    QuoteCase{"innerBlank", OutputType::minimal, u"a b", "a b", "a b"},
                    QuoteCase{"trailingBlank", OutputType::minimal, u"a ", "\"a \"", "\"a \""},
                    QuoteCase{"trailingFormFeed", OutputType::minimal, u"a\f", "\"a\f\"", "\"a\f\""},
                    QuoteCase{"empty", OutputType::minimal, u"", "\"\"", "\"\""},
                    QuoteCase{"comma", OutputType::minimal, u"a,b", "\"a,b\"", "a,b"},
                    QuoteCase{"openBrace", OutputType::minimal, u"{x", "\"{x\"", "{x"},
                    QuoteCase{"leadingCloseBrace", OutputType::minimal, u"}a", "\"}a\"", "\"}a\""},
                    QuoteCase{"lineComment", OutputType::minimal, u"a//b", "\"a//b\"", "\"a//b\""},
                    QuoteCase{"blockComment", OutputType::minimal, u"a/*b", "\"a/*b\"", "\"a/*b\""},
                    QuoteCase{"slash", OutputType::minimal, u"a/b", "a/b", "a/b"},
                    QuoteCase{"lineBreak", OutputType::minimal, u"a\nb", "a\\nb", "a\\nb"},
                    QuoteCase{"colon", OutputType::minimal, u"a:b", "a:b", "\"a:b\""},
                    QuoteCase{"digitFirst", OutputType::minimal, u"1x", "1x", "1x"},
                    QuoteCase{"innerQuote", OutputType::minimal, u"a\"b", "a\"b", "a\"b"},
                    QuoteCase{"leadingQuote", OutputType::minimal, u"\"a", "\"\\\"a\"", "\"\\\"a\""},
                    QuoteCase{"javascriptIdentifier", OutputType::javascript, u"$x", "\"$x\"", "$x"},
                    QuoteCase{"javascriptDigitFirst", OutputType::javascript, u"1x", "\"1x\"", "\"1x\""},
                    QuoteCase{"javascriptBlank", OutputType::javascript, u"a b", "\"a b\"", "\"a b\""},
                    QuoteCase{"jsonIdentifier", OutputType::json, u"abc", "\"abc\"", "\"abc\""}),
    [](const testing::TestParamInfo<QuoteCase>& param) { return std::string(param.param.name); });

// The hand-written matchers agree with the published patterns.
TEST(JsonWriter, patternMatchersAgreeWithThePatterns)
{
    // regex_match succeeds only when the pattern covers the whole text, so a partial match counts
    // as a mismatch here.
    const std::regex javascript(JsonWriter::javascriptPattern);
    const std::regex minimalName(JsonWriter::minimalNamePattern);
    const std::regex minimalValue(JsonWriter::minimalValuePattern);
    // Several characters appear both first and last, as in "}a" and "a}", since a text's right to
    // stay bare can depend on where the character sits.
    const std::vector<std::string> texts = {
        "",    "a",  "_a1", "$",    "1a",   "a b", " a", "a:", ":a",   "\"a",  "a\"",
        ",a",  "a,", "}a",  "a}",   "{a",   "a{",  "[a", "]a", "a]",   "/a",   "a/",
        "a-b", "-5", "x:y", "ab:c", "a\nb", "\t",  "\\", "}",  "a b:", "Z_9$", "\xC3\xA9"};
    for (const std::string& text : texts)
    {
        // The matchers take UTF-16 while the regexes run over UTF-8 bytes. The last text is
        // therefore one unit for the matcher and two chars for the regex, and both must still
        // reach the same verdict.
        const std::u16string wide = zid::fromUtf8(text);
        EXPECT_EQ(JsonWriter::matchesJavascript(wide), std::regex_match(text, javascript)) << text;
        EXPECT_EQ(JsonWriter::matchesMinimalName(wide), std::regex_match(text, minimalName)) << text;
        EXPECT_EQ(JsonWriter::matchesMinimalValue(wide), std::regex_match(text, minimalValue)) << text;
    }
}

// Splits each case into calls that must succeed and one call that must throw; a StateError from
// setUp would escape the test's try block and fail it.
struct MisuseCase
{
    const char* name;
    std::function<void(JsonWriter&)> setUp;
    std::function<void(JsonWriter&)> misuse;
    const char* message;
};

class JsonWriterMisuse : public testing::TestWithParam<MisuseCase>
{
};

TEST_P(JsonWriterMisuse, failsBeforeWriting)
{
    const MisuseCase& c = GetParam();
    StringWriter out;
    JsonWriter json(out);
    c.setUp(json);
    // A copy of the text before the bad call. Comparing it afterwards proves that the check runs
    // before any output, so not even a separating comma slips out.
    const std::u16string before = out.toString();
    try
    {
        c.misuse(json);
        // Reached only if nothing was thrown. FAIL returns from the test, so the comparison at the
        // end is skipped.
        FAIL() << "no failure";
    }
    catch (const zid::StateError& e)
    {
        EXPECT_STREQ(e.what(), c.message);
    }
    EXPECT_EQ(out.toString(), before);
}

// In the first row set has already used up the name a, so the following value has none. In the
// last row the array is closed again, which leaves nothing for the second pop.
INSTANTIATE_TEST_SUITE_P(
    Calls, JsonWriterMisuse,
    testing::Values(MisuseCase{"valueWithoutName", [](JsonWriter& j) { j.object().set(u"a", 1); },
                               [](JsonWriter& j) { j.value(2); }, "Name must be set."},
                    MisuseCase{"objectWithoutName", [](JsonWriter& j) { j.object(); },
                               [](JsonWriter& j) { j.object(); }, "Name must be set."},
                    MisuseCase{"nameInArray", [](JsonWriter& j) { j.array().value(1); },
                               [](JsonWriter& j) { j.name(u"a"); }, "Current item must be an object."},
                    MisuseCase{"nameAtTop", [](JsonWriter&) {}, [](JsonWriter& j) { j.name(u"a"); },
                               "Current item must be an object."},
                    MisuseCase{"popAfterName", [](JsonWriter& j) { j.object().name(u"a"); },
                               [](JsonWriter& j) { j.pop(); },
                               "Expected an object, array, or value since a name was set."},
                    MisuseCase{"popWithNothingOpen", [](JsonWriter& j) { j.array().pop(); },
                               [](JsonWriter& j) { j.pop(); }, "Array is empty."}),
    [](const testing::TestParamInfo<MisuseCase>& param) { return std::string(param.param.name); });

TEST(JsonWriter, closeClosesEveryContainerThenTheWriter)
{
    RecordingWriter out;
    JsonWriter json(out);
    // Leaves an array open inside an object, so close has to emit the inner bracket before the
    // outer brace.
    json.object().name(u"a").array().value(1);
    json.close();
    EXPECT_EQ(out.written, u"{\"a\":[1]}");
    EXPECT_EQ(out.closes, 1);
}

TEST(JsonWriter, writerFailuresPassThroughAndKeepWhatWasWritten)
{
    RecordingWriter out;
    JsonWriter json(out);
    json.array().value(1);
    // Switched on only after [1 has reached the writer. The next value needs a comma first, so
    // nothing further may be recorded.
    out.failWrites = true;
    EXPECT_THROW(json.value(2), zid::IoError);
    EXPECT_EQ(out.written, u"[1");
}

TEST(JsonWriter, isItselfATextWriter)
{
    RecordingWriter out;
    JsonWriter json(out);
    // Calls through the base class, where write passes text on unquoted, unlike value.
    zid::Writer& plain = json;
    plain.write(u"raw ");
    json.value(u"x");
    EXPECT_EQ(out.written, u"raw \"x\"");
}

// Texts that are hard to leave bare: each must read back unchanged as a name and as a value (under
// minimal a text may come back as a number, then with that very text).
const std::vector<std::u16string>& trickyTexts()
{
    static const std::vector<std::u16string> texts = {
        u"",     u"plain", u"a b",   u" lead", u"trail ", u"}x",     u"]x",         u"{x",      u"[x",
        u"x}",   u"x]",    u"x,y",   u"x:y",   u":x",     u",x",     u"//x",        u"x//",     u"/*x",
        u"x/*",  u"x/",    u"/",     u"\"",    u"a\"b",   u"\\",     u"x\\",        u"\\u0041", u"tab\t",
        u"\r\n", u"\f",    u"x\f",   u"\fx",   u"\x01",   u"\x7f",   u"true",       u"false",   u"null",
        u"-5",   u"007",   u"1e999", u"1.5",   u"NaN",    u"\u00e9", u"\U0001F600", u"#",       u"a\u2028b"};
    return texts;
}

TEST(JsonWriter, everyTextReadsBackUnderEveryOutputType)
{
    for (const OutputType type : {OutputType::json, OutputType::javascript, OutputType::minimal})
    {
        StringWriter out;
        JsonWriter json(out);
        json.setOutputType(type);
        // Each text is used as a name, as a member value and as an array element, because the
        // bare-text rules differ between names and values.
        json.object();
        for (const std::u16string& text : trickyTexts())
        {
            json.name(text);
            json.value(std::u16string_view(text));
        }
        json.name(u"list").array();
        for (const std::u16string& text : trickyTexts())
        {
            json.value(std::u16string_view(text));
        }
        // Closes both the array and the object, which are still open here.
        json.close();

        zid::JsonReader reader;
        // Declared outside the assertion because the macro runs its statement in a block of its
        // own.
        std::unique_ptr<zid::JsonValue> root;
        ASSERT_NO_THROW(root = reader.parse(out.toString()))
            << toString(type) << ": " << zid::toUtf8(out.toString());
        ASSERT_TRUE(root);
        // Members are followed by position, not looked up by name, so the order of writing is
        // checked as well.
        const zid::JsonValue* member = root->child;
        const zid::JsonValue* list = root->get(u"list");
        ASSERT_NE(list, nullptr);
        const zid::JsonValue* element = list->child;
        for (const std::u16string& text : trickyTexts())
        {
            // ASSERT leaves the test at once, which keeps a short document from leading to a null
            // dereference below.
            ASSERT_NE(member, nullptr);
            ASSERT_NE(element, nullptr);
            EXPECT_EQ(member->name(), text) << toString(type) << " " << zid::toUtf8(text);
            for (const zid::JsonValue* v : {member, element})
            {
                // Holds for numbers too: under minimal, -5 is written bare and may be parsed as a
                // number, but its text must still be -5.
                EXPECT_EQ(v->asString(), text) << toString(type) << " " << zid::toUtf8(text);
                // Only minimal lets a text come back as a number, and then with the same text.
                EXPECT_TRUE(v->isString() || (type == OutputType::minimal && v->isNumber()))
                    << toString(type) << " " << zid::toUtf8(text);
            }
            member = member->next;
            element = element->next;
        }
    }
}

TEST(JsonWriter, numbersReadBackUnderEveryOutputType)
{
    for (const OutputType type : {OutputType::json, OutputType::javascript, OutputType::minimal})
    {
        StringWriter out;
        JsonWriter json(out);
        json.setOutputType(type);
        json.array()
            .value(0.1)
            .value(-2.5e-300)
            .value(1e300)
            .value(std::numeric_limits<int64_t>::max())
            .value(0.1f)
            .value(-0.0);
        json.value(nan).value(-inf);
        json.close();
        zid::JsonReader reader;
        const auto root = reader.parse(out.toString());
        ASSERT_TRUE(root);
        // The checks below advance v inside the assertions, which evaluate their arguments once,
        // so they must stay in the order of the writes above.
        const zid::JsonValue* v = root->child;
        EXPECT_EQ(v->asDouble(), 0.1);
        EXPECT_EQ((v = v->next)->asDouble(), -2.5e-300);
        EXPECT_EQ((v = v->next)->asDouble(), 1e300);
        // The int64_t maximum has no exact double, so a detour through double would change it.
        EXPECT_EQ((v = v->next)->asLong(), std::numeric_limits<int64_t>::max());
        // Read as a float because the writer emits the short form 0.1, which as a double differs
        // from 0.1f.
        EXPECT_EQ((v = v->next)->asFloat(), 0.1f);
        v = v->next;
        EXPECT_EQ(v->asDouble(), 0.0);
        // Needed besides the comparison above, since -0.0 equals 0.0.
        EXPECT_TRUE(std::signbit(v->asDouble()));
        // Non-finite numbers come back as texts that read as the same number.
        EXPECT_TRUE(std::isnan((v = v->next)->asDouble()));
        EXPECT_EQ((v = v->next)->asDouble(), -inf);
    }
}

} // namespace
