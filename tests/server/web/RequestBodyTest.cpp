// The strict reading of request bodies: what counts as one flat object, and the key rules.

#include "web/RequestBody.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace skyloftball::server
{
namespace
{

struct ParseCase
{
    const char* name;
    std::string body;
    bool parses;
};

class RequestBodyParse : public testing::TestWithParam<ParseCase>
{
};

TEST_P(RequestBodyParse, acceptsOnlyStrictFlatObjects)
{
    EXPECT_EQ(RequestBody::parse(GetParam().body).has_value(), GetParam().parses);
}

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
    ASSERT_TRUE(body);
    EXPECT_EQ(body->find("t")->text, "caf\xc3\xa9");
    EXPECT_EQ(body->find("i")->integer, INT64_MIN);
    EXPECT_TRUE(body->find("b")->boolean);
    EXPECT_TRUE(body->find("big")->unusable) << "an exponent is not a bare integer";
    EXPECT_EQ(body->find("T"), nullptr) << "keys are compared exactly";
}

struct ExpectCase
{
    const char* name;
    std::string body;
    bool accepted;
    const char* reason;
};

class RequestBodyExpect : public testing::TestWithParam<ExpectCase>
{
};

TEST_P(RequestBodyExpect, takesExactlyTheKeysOfTheOperation)
{
    const std::vector<FieldRule> rules = {{"column", FieldForm::text, 0, 0},
                                          {"teamsize", FieldForm::integer, 2, 7},
                                          {"starts", FieldForm::boolean, 0, 0}};
    const auto body = RequestBody::parse(GetParam().body);
    ASSERT_TRUE(body);
    std::string reason;
    EXPECT_EQ(body->expect(rules, reason), GetParam().accepted);
    EXPECT_EQ(reason, GetParam().reason);
}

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
