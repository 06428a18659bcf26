// The strict reading of request bodies: what counts as one flat object, and the key rules.

#include "web/RequestBody.hpp"

#include "RequestBodyReference.hpp"

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace skyloftball::server
{
namespace
{

// Checks how RequestBody reads a body and how it then holds the body's keys to a set of rules. One
// table and a run of random edits pass bodies to bodyDisagreement, where an empty string means
// there is no difference to report. A second table states by hand which bodies parse, so those
// verdicts do not lean on the reference. The last part parses a body first and then calls expect
// on the result, comparing both the verdict and the reason text. The tables share nothing, and
// each row becomes a test of its own.
struct SameCase
{
    // Becomes the end of the test's name, so it has to be unique within its table and made of
    // letters, digits or underscores, as GoogleTest demands.
    const char* name;
    // A std::string and not a C string, because one case carries a NUL byte in the middle of its
    // text.
    std::string body;
};

class RequestBodySameAsReference : public testing::TestWithParam<SameCase>
{
};

// The table states no expected result: well-formed and broken bodies go through the same
// comparison. A new row therefore needs only a name and a body.
TEST_P(RequestBodySameAsReference, readsWhatTheLenientReaderRead)
{
    EXPECT_EQ(bodyDisagreement(GetParam().body), "") << testing::PrintToString(GetParam().body);
}

INSTANTIATE_TEST_SUITE_P(
    Bodies, RequestBodySameAsReference,
    testing::Values(
        SameCase{"gameLayout",
                 "    {\n        \"lumcode\": \"ab\",\n        \"column\": \"teamsize\"\n    }\n"},
        SameCase{"allEscapes", R"({"a": "q\"\\\/\b\f\n\r\t\u00e9\u20AC"})"},
        SameCase{"escapedName", R"({"te\u0061msize": 3, "\n": 1})"},
        SameCase{"nulEscape", R"({"a": "x\u0000y"})"},
        SameCase{"surrogatePair",
                 R"({"a": "\ud83d\ude00", "b": "\uD83D\uDE00z", "c": "\udbff\udfff\ud800\udc00"})"},
        SameCase{"loneHigh", R"({"a": "\ud800", "b": "\ud800x", "c": "x\udbff"})"},
        SameCase{"loneLow", R"({"a": "\udc00", "b": "\udfff\ud800"})"},
        SameCase{"highThenHigh", R"({"a": "\ud800\ud800\udc00"})"},
        SameCase{"highThenOtherEscape", R"({"a": "\ud800\n", "b": "\ud800\u0041"})"},
        SameCase{"highThenRawPair", "{\"a\": \"\\ud800\xf0\x9f\x98\x80\"}"},
        SameCase{"rawPairThenLow", "{\"a\": \"\xf0\x9f\x98\x80\\udc00\"}"},
        SameCase{"rawUtf8", "{\"a\": \"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\", \"\xc3\xa9\": 1}"},
        SameCase{"integers", R"({"a": 0, "b": -0, "c": 9223372036854775807, "d": -9223372036854775808})"},
        SameCase{"integersPastRange",
                 R"({"a": 9223372036854775808, "b": -9223372036854775809, "c": 99999999999999999999999})"},
        SameCase{"otherNumbers", R"({"a": 1.5, "b": 1e3, "c": -0.0, "d": 2E-2, "e": 1e999, "f": 3.0})"},
        SameCase{"literals", R"({"a": true, "b": false, "c": null})"},
        SameCase{"duplicateKeys", R"({"a": 1, "a": "x", "a": null})"},
        SameCase{"emptyNameAndText", R"({"": ""})"},
        SameCase{"blanksEverywhere", " \t\r\n{ \r\n\"a\" \n : \n 1 \n , \r\n \"b\"\t:\t\"x\" \n } \n\t"},
        SameCase{"lineBreakBeforeComma", "{\"a\": 1\n, \"b\": 2}"},
        SameCase{"lineBreakAfterComma", "{\"a\": 1,\n\"b\": 2}"},
        SameCase{"slashInText", R"({"a": "//", "b": "/* x */"})"}, SameCase{"emptyObject", "{}"},
        SameCase{"emptyObjectBlanks", " { \n } "}, SameCase{"nested", R"({"a": {"b": 1}})"},
        SameCase{"emptyNested", R"({"a": {}, "b": []})"}, SameCase{"trailingBytes", R"({"a": 1} x)"},
        SameCase{"secondObject", "{}{}"}, SameCase{"invalidUtf8", "{\"a\": \"\xff\"}"},
        SameCase{"invalidUtf8Outside", "{\"a\": 1}\xc3"},
        SameCase{"encodedSurrogate", "{\"a\": \"\xed\xb0\x80\"}"}, SameCase{"badEscape", R"({"a": "\q"})"},
        SameCase{"plusUnicodeEscape", R"({"a": "\u+041"})"}, SameCase{"cutEscape", "{\"a\": \"\\u00\"}"},
        SameCase{"backslashAtEnd", "{\"a\": \"x\\"}, SameCase{"unquotedWord", R"({"a": teamsize})"},
        SameCase{"comment", "{\"a\": 1 /* c */}"}, SameCase{"leadingZero", R"({"a": 00})"},
        SameCase{"minusOnly", R"({"a": -})"}, SameCase{"nulByte", std::string("{\"a\": \"\0\"}", 10)}),
    [](const testing::TestParamInfo<SameCase>& param) { return std::string(param.param.name); });

// Random edits of the bodies the game sends (a byte changed, dropped, repeated, or one of the
// grammar's own characters put in) land on every path of the scan and the decoding.
TEST(RequestBody, agreesWithTheReferenceOnEditedBodies)
{
    // The seeds are well formed and between them hold the four value forms, escapes, raw UTF-8 of
    // two, three and four bytes, and the largest 64-bit integer, so that a small edit lands next
    // to each of these.
    const std::vector<std::string> seeds = {
        "    {\n        \"lumcode\": \"0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef\",\n"
        "        \"game\": \"skyloftball\",\n        \"column\": \"teamsize\",\n        \"value\": 4\n    "
        "}\n",
        R"({"name": "caf\u00e9 \ud83d\ude00", "teamsize": -12, "starts": true, "note": null, "f": 1.5e3})",
        "{\"t\": \"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\\\\\\\"\\/\", \"big\": 9223372036854775807}",
    };
    // Some pieces are broken on purpose, such as a lone surrogate escape or the first two bytes of
    // a four-byte character. The NUL is built with a count, since the literal "\0" would convert
    // to an empty string and insert nothing.
    const std::string pieces[] = {"\\",   "\\u",      "\\ud800", "\\udc00", "\"",
                                  ",",    ":",        "{",       "}",       "[",
                                  "]",    "\n",       " ",       "-",       "0",
                                  "9",    ".",        "e",       "true",    "null",
                                  "\xc3", "\xf0\x9f", "\x80",    "\x7f",    std::string(1, '\0')};
    // The seed is fixed and the standard defines mt19937's output, so each run makes the same
    // edits and a failure can be repeated. Adding a draw anywhere in the loop changes every body
    // after it.
    std::mt19937 random(20261220);
    int taken = 0;
    for (int round = 0; round < 20000; ++round)
    {
        std::string body = seeds[static_cast<size_t>(round) % seeds.size()];
        // One to three edits: a single one leaves many bodies nearly whole, and several together
        // can combine into damage that no single edit makes.
        const int edits = 1 + static_cast<int>(random() % 3);
        // The emptiness check guards the remainder below, which would divide by zero on an empty
        // body. Three edits drop at most nine bytes, fewer than any present seed holds, so it
        // matters only if a much shorter seed is added.
        for (int e = 0; e < edits && !body.empty(); ++e)
        {
            const size_t at = random() % body.size();
            switch (random() % 4)
            {
            case 0:
                // Any byte value may come up, also the one already there, in which case this edit
                // changes nothing.
                body[at] = static_cast<char>(random() % 256);
                break;
            case 1:
                // Drops one to three bytes; erase stops at the end of the string when fewer are
                // left.
                body.erase(at, 1 + random() % 3);
                break;
            case 2:
                // Doubles a run of one to four bytes: with "abc", position 1 and length 2 the
                // result is "abcbc". substr returns a string of its own, so the insertion does not
                // read from the text it is shifting.
                body.insert(at, body.substr(at, 1 + random() % 4));
                break;
            default:
                // The piece goes in front of an existing byte, so it never becomes the very end of
                // the body.
                body.insert(at, pieces[random() % std::size(pieces)]);
                break;
            }
        }
        const std::string difference = bodyDisagreement(body);
        // An assertion, not an expectation: the first disagreement ends the run and prints its
        // body, instead of repeating one cause over thousands of rounds.
        ASSERT_EQ(difference, "") << testing::PrintToString(body);
        taken += RequestBody::parse(body).has_value() ? 1 : 0;
    }
    // Both outcomes were compared, not only refusals.
    EXPECT_GT(taken, 1000);
    // With 20000 rounds the two bounds ask that more than 5% and fewer than 95% of the bodies
    // parse. Changing the seeds or the number of edits can move the share, and the round count is
    // tied to both figures.
    EXPECT_LT(taken, 19000);
}

struct ParseCase
{
    const char* name;
    std::string body;
    // Whether parse returns a value at all; what it read is checked in readsTheValuesInTheirForms.
    bool parses;
};

class RequestBodyParse : public testing::TestWithParam<ParseCase>
{
};

TEST_P(RequestBodyParse, acceptsOnlyStrictFlatObjects)
{
    EXPECT_EQ(RequestBody::parse(GetParam().body).has_value(), GetParam().parses);
}

// Several refused rows are one step from an accepted one: 1.5e3 parses but "1." does not, and the
// euro sign's three bytes parse but its first two alone do not. An object or array as a value is
// refused even when empty, although it is valid JSON. The 1.5e3 row shows that parse lets a number
// through that is no plain integer; refusing it is left to expect.
INSTANTIATE_TEST_SUITE_P(
    Bodies, RequestBodyParse,
    testing::Values(
        ParseCase{"gameLayout", "    {\n        \"a\": \"x\",\n        \"b\": 5\n    }\n", true},
        ParseCase{"emptyObject", "{}", true},
        ParseCase{"escapes", R"({"a": "q\"\\\/\b\f\n\r\t\u00e9"})", true},
        ParseCase{"rawUtf8", "{\"a\": \"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\"}", true},
        ParseCase{"allForms", R"({"t": "x", "i": -12, "b": false, "n": null, "f": 1.5e3})", true},
        ParseCase{"empty", "", false}, ParseCase{"blank", "   ", false},
        ParseCase{"topLevelText", "\"x\"", false}, ParseCase{"array", "[1]", false},
        ParseCase{"unquotedName", "{a: 1}", false}, ParseCase{"unquotedValue", "{\"a\": x}", false},
        ParseCase{"singleQuotes", "{'a': 1}", false}, ParseCase{"lineComment", "{\"a\": 1 // c\n}", false},
        ParseCase{"newlineAsComma", "{\"a\": 1\n\"b\": 2}", false},
        ParseCase{"trailingComma", "{\"a\": 1,}", false}, ParseCase{"leadingZero", "{\"a\": 01}", false},
        ParseCase{"plusSign", "{\"a\": +1}", false}, ParseCase{"bareDot", "{\"a\": 1.}", false},
        ParseCase{"nested", "{\"a\": {}}", false}, ParseCase{"nestedArray", "{\"a\": []}", false},
        ParseCase{"rawControl", std::string("{\"a\": \"x\ty\"}"), false},
        ParseCase{"badEscape", R"({"a": "\x"})", false},
        ParseCase{"shortUnicodeEscape", R"({"a": "\u12"})", false},
        ParseCase{"unterminated", "{\"a\": \"x", false}, ParseCase{"secondObject", "{}{}", false},
        ParseCase{"overlongUtf8", "{\"a\": \"\xc0\xaf\"}", false},
        ParseCase{"surrogateUtf8", "{\"a\": \"\xed\xa0\x80\"}", false},
        ParseCase{"cutUtf8", "{\"a\": \"\xe2\x82\"}", false},
        ParseCase{"capitalTrue", "{\"a\": True}", false}),
    [](const testing::TestParamInfo<ParseCase>& param) { return std::string(param.param.name); });

TEST(RequestBody, readsTheValuesInTheirForms)
{
    const auto body =
        RequestBody::parse(R"({"t": "caf\u00e9", "i": -9223372036854775808, "b": true, "big": 1e2})");
    // Has to stop the test on failure, because the lines below dereference body.
    ASSERT_TRUE(body);
    EXPECT_EQ(body->find("t")->text, "caf\xc3\xa9");
    // The lowest 64-bit value has no positive counterpart, so reading the digits as a signed
    // number and negating afterwards would overflow on it.
    EXPECT_EQ(body->find("i")->integer, INT64_MIN);
    EXPECT_TRUE(body->find("b")->boolean);
    // 1e2 equals 100, yet the form counts and not the value: the body still parses and the field
    // is only marked unusable.
    EXPECT_TRUE(body->find("big")->unusable) << "an exponent is not a bare integer";
    EXPECT_EQ(body->find("T"), nullptr) << "keys are compared exactly";
}

struct ExpectCase
{
    const char* name;
    std::string body;
    bool accepted;
    // The exact text expect leaves in its out parameter, empty when the body is accepted.
    const char* reason;
};

class RequestBodyExpect : public testing::TestWithParam<ExpectCase>
{
};

TEST_P(RequestBodyExpect, takesExactlyTheKeysOfTheOperation)
{
    // The integer's limits are inclusive: 2 and 7 are accepted below, 1 and 8 refused. Text and
    // boolean rules carry zeros in those two places.
    const std::vector<FieldRule> rules = {{"column", FieldForm::text, 0, 0},
                                          {"teamsize", FieldForm::integer, 2, 7},
                                          {"starts", FieldForm::boolean, 0, 0}};
    const auto body = RequestBody::parse(GetParam().body);
    // Each body in this table must parse, so that a refusal can come only from the key rules.
    ASSERT_TRUE(body);
    std::string reason;
    EXPECT_EQ(body->expect(rules, reason), GetParam().accepted);
    EXPECT_EQ(reason, GetParam().reason);
}

// Each refused body breaks a single rule, so the table does not fix which reason wins when several
// apply. In the row with teamsize 2 and 3 both values are in range, which leaves the repetition as
// the cause and shows that parse keeps both entries. 3.0 is refused although it is whole. The
// reason for an extra key does not repeat the client's key, while the others name the rule's own.
INSTANTIATE_TEST_SUITE_P(
    Keys, RequestBodyExpect,
    testing::Values(ExpectCase{"exact", R"({"column": "c", "teamsize": 2, "starts": false})", true, ""},
                    ExpectCase{"anyOrder", R"({"starts": true, "teamsize": 7, "column": "c"})", true, ""},
                    ExpectCase{"missing", R"({"column": "c", "teamsize": 2})", false, "missing key starts"},
                    ExpectCase{"extra", R"({"column": "c", "teamsize": 2, "starts": true, "lumcode": "x"})",
                               false, "unexpected key"},
                    ExpectCase{"twice", R"({"column": "c", "teamsize": 2, "teamsize": 3, "starts": true})",
                               false, "key given twice: teamsize"},
                    ExpectCase{"belowRange", R"({"column": "c", "teamsize": 1, "starts": true})", false,
                               "teamsize out of range"},
                    ExpectCase{"aboveRange", R"({"column": "c", "teamsize": 8, "starts": true})", false,
                               "teamsize out of range"},
                    ExpectCase{"quotedNumber", R"({"column": "c", "teamsize": "3", "starts": true})", false,
                               "teamsize is not an integer"},
                    ExpectCase{"fraction", R"({"column": "c", "teamsize": 3.0, "starts": true})", false,
                               "teamsize is not an integer"},
                    ExpectCase{"quotedBoolean", R"({"column": "c", "teamsize": 3, "starts": "true"})", false,
                               "starts is not a boolean"},
                    ExpectCase{"numberForText", R"({"column": 1, "teamsize": 3, "starts": true})", false,
                               "column is not a text"},
                    ExpectCase{"nullForText", R"({"column": null, "teamsize": 3, "starts": true})", false,
                               "column is not a text"}),
    [](const testing::TestParamInfo<ExpectCase>& param) { return std::string(param.param.name); });

} // namespace
} // namespace skyloftball::server
