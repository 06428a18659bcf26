// The strict reader against the two passes it replaces: every text the strict scan takes gives the
// very tree the lenient reader builds from it, and every text the scan refuses gives no tree.

#include "utils/StrictJsonReader.hpp"

#include "utils/JsonReader.hpp"
#include "utils/JsonStrict.hpp"
#include "utils/JsonValue.hpp"
#include "utils/Text.hpp"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace
{

// Every node in document order: its type, name, text and number, one line each, indented by depth.
void describe(const zid::JsonValue& value, int depth, std::string& out)
{
    out.append(static_cast<size_t>(depth) * 2, ' ');
    out += zid::toString(value.type());
    // An unnamed node prints no name at all, while an empty name prints as "", so the comparison
    // can tell the two apart.
    if (value.name_)
    {
        out += " \"" + zid::toUtf8(*value.name_) + "\"";
    }
    // The text is printed beside the number that follows, so two trees that agree on a number but
    // keep different texts for it still compare unequal. A missing text prints as empty.
    if (value.isValue() && !value.isNull())
    {
        out += " = " + zid::toUtf8(value.asString().value_or(u""));
    }
    if (value.isLong())
    {
        out += " long " + std::to_string(value.asLong());
    }
    // std::to_string writes six decimals, so 2E-3 comes out as 0.002000. Finer differences have to
    // show in the text printed before it.
    if (value.isDouble())
    {
        out += " double " + std::to_string(value.asDouble());
    }
    out += " size " + std::to_string(value.size) + "\n";
    for (const zid::JsonValue* child = value.child; child != nullptr; child = child->next)
    {
        describe(*child, depth + 1, out);
    }
}

// A null tree gives an empty string and a real node gives at least its type line, so a missing
// tree cannot pass for a built one.
std::string describe(const zid::JsonValue* value)
{
    std::string out;
    if (value != nullptr)
    {
        describe(*value, 0, out);
    }
    return out;
}

struct TextCase
{
    const char* name;
    // The tests turn this into a string_view by its terminator, so a text ends at its first NUL
    // character.
    const char16_t* text;
};

class StrictJsonReaderTakes : public ::testing::TestWithParam<TextCase>
{
};

TEST_P(StrictJsonReaderTakes, theTreeOfTheLenientReader)
{
    const std::u16string_view text = GetParam().text;
    // Fails the case at once if the scan refuses the text, since such a text belongs in the table
    // of refusals.
    ASSERT_TRUE(zid::scanStrictJson(text));
    zid::JsonReader lenient;
    const std::unique_ptr<zid::JsonValue> expected = lenient.parse(text);
    zid::StrictJsonReader reader;
    std::unique_ptr<zid::JsonValue> tree;
    ASSERT_TRUE(reader.read(text, tree));
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(describe(tree.get()), describe(expected.get()));
}

INSTANTIATE_TEST_SUITE_P(
    StrictJsonReader, StrictJsonReaderTakes,
    ::testing::Values(
        TextCase{"flatObject", uR"({"game":"skyloftball","match_id":7,"online":true,"pic":null})"},
        TextCase{"nested", uR"({"a":{"b":[1,[2,{"c":[]}],{}],"d":{}},"e":[[[]]]})"},
        TextCase{"blanksEverywhere", u" \t{ \"a\" :\r\n [ 1 , 2 ] ,\n\"b\" : { } } \n"},
        TextCase{"numbers",
                 uR"([0,-0,7,-12,1.5,-0.25,1e5,2E-3,1.0e+2,9223372036854775807,9223372036854775808,1e400])"},
        TextCase{"escapes", uR"({"t\"ab":"line\nbreak \u00e9 \\ \/ \b\f\r\t","u":"\ud83d\ude00"})"},
        TextCase{"repeatedNamesAreAllKept", uR"({"a":1,"a":"two","a":[3]})"},
        TextCase{"emptyNameAndText", uR"({"":""})"}, TextCase{"topLevelArray", uR"([true,false,null,"x"])"},
        TextCase{"topLevelText", uR"("alone")"}, TextCase{"topLevelNumber", u"-3.5"},
        TextCase{"topLevelLiteral", u"false"}, TextCase{"emptyObject", u"{}"}),
    [](const ::testing::TestParamInfo<TextCase>& param) { return std::string(param.param.name); });

class StrictJsonReaderRefuses : public ::testing::TestWithParam<TextCase>
{
};

TEST_P(StrictJsonReaderRefuses, whatTheScanRefuses)
{
    const std::u16string_view text = GetParam().text;
    ASSERT_FALSE(zid::scanStrictJson(text));
    zid::StrictJsonReader reader;
    // The tree starts out non-null, so the null check at the end proves that a refusal resets it
    // and does not merely leave it alone.
    auto tree = std::make_unique<zid::JsonValue>(zid::JsonValue::ValueType::nullValue);
    EXPECT_FALSE(reader.read(text, tree));
    EXPECT_EQ(tree, nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    StrictJsonReader, StrictJsonReaderRefuses,
    ::testing::Values(TextCase{"empty", u""}, TextCase{"blanksOnly", u"  \n"},
                      TextCase{"unquotedNames", u"{game: skyloftball}"},
                      TextCase{"comment", uR"({"a":1 /* x */})"},
                      TextCase{"lineComment", u"{\"a\":1 // x\n}"}, TextCase{"trailingComma", uR"({"a":1,})"},
                      TextCase{"leadingComma", uR"([,1])"}, TextCase{"missingComma", uR"([1 2])"},
                      TextCase{"leadingZero", uR"([01])"}, TextCase{"bareFraction", uR"([.5])"},
                      TextCase{"plusSign", uR"([+1])"}, TextCase{"fractionWithoutDigits", uR"([1.])"},
                      TextCase{"bareWord", uR"([yes])"}, TextCase{"literalGluedToAWord", uR"([truex])"},
                      TextCase{"twoValues", uR"({} {})"}, TextCase{"unclosedObject", uR"({"a":[1])"},
                      TextCase{"unclosedText", uR"({"a":"b})"}, TextCase{"closedTwice", uR"({"a":1}})"},
                      TextCase{"controlCharacterInText", u"[\"a\tb\"]"},
                      TextCase{"unknownEscape", uR"(["\x41"])"},
                      TextCase{"shortUnicodeEscape", uR"(["\u12"])"}, TextCase{"singleQuotes", uR"({'a':1})"},
                      TextCase{"nameWithoutValue", uR"({"a"})"}),
    [](const ::testing::TestParamInfo<TextCase>& param) { return std::string(param.param.name); });

TEST(StrictJsonReader, refusesNestingPastTheDepthLimitAsTheScanDoes)
{
    // Builds depth arrays around a single number: nested(2) is [[1]].
    const auto nested = [](size_t depth)
    { return std::u16string(depth, u'[') + u"1" + std::u16string(depth, u']'); };
    zid::StrictJsonReader reader;
    std::unique_ptr<zid::JsonValue> tree;
    EXPECT_TRUE(reader.read(nested(512), tree));
    // At this point tree still holds the 512 levels read just before, and the refusal has to drop
    // them.
    EXPECT_FALSE(reader.read(nested(513), tree));
    EXPECT_EQ(tree, nullptr);

    zid::JsonStrictOptions shallow;
    shallow.maxDepth = 2;
    // The number does not count as a level: [[1]] is two deep and fits a limit of 2, while [[[1]]]
    // is three deep.
    EXPECT_TRUE(reader.read(u"[[1]]", tree, shallow));
    EXPECT_FALSE(reader.read(u"[[[1]]]", tree, shallow));
}

TEST(StrictJsonReader, aRefusalHalfwayLeavesNothingForTheNextText)
{
    zid::StrictJsonReader reader;
    std::unique_ptr<zid::JsonValue> tree;
    // Refused after an object, a name and values were built.
    EXPECT_FALSE(reader.read(uR"({"a":{"b":[1,2,)", tree));
    // Uses the same reader again, so a name, node or depth left over from the refused text would
    // show up in this tree.
    ASSERT_TRUE(reader.read(uR"({"c":3})", tree));
    // Spells out the format that describe produces, so a change to its layout has to be made here
    // as well.
    EXPECT_EQ(describe(tree.get()), "object size 1\n  longValue \"c\" = 3 long 3 size 0\n");
}

} // namespace
