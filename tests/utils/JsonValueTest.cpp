/*
 * Exercises JsonValue, the node of a parsed JSON tree, from direct construction through lookup,
 * conversion, editing and printing. Tests that need a tree get it through the parse helper, which
 * hands over ownership of the root; child, next, prev and parent then lead through the nodes
 * without owning them in the tests. Conversions, failure messages and print layouts are
 * table-driven: a struct holds the input and expected result, and a parameterized test runs once
 * per row. The printing tests close the loop by parsing printed text again and comparing the
 * nodes. The last test depends on thread-local destruction order, so it runs its parse on a thread
 * of its own.
 */
#include "utils/JsonValue.hpp"

#include "utils/Errors.hpp"
#include "utils/JsonReader.hpp"
#include "utils/JsonWriter.hpp"
#include "utils/Text.hpp"

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace
{

using zid::JsonReader;
using zid::JsonValue;
using OutputType = zid::JsonWriter::OutputType;

// Reports an absent root as a non-fatal failure and still returns the null pointer, because an
// ASSERT macro cannot be used in a function that returns a value. Callers therefore assert the
// result before following it. The reader is local, so the returned tree must stay usable after its
// reader is gone.
std::unique_ptr<JsonValue> parse(std::u16string_view text)
{
    JsonReader reader;
    auto root = reader.parse(text);
    if (!root)
    {
        ADD_FAILURE() << "no value in " << zid::toUtf8(text);
    }
    return root;
}

TEST(JsonValue, constructorsSetTypeAndPayload)
{
    const JsonValue text(u"x");
    EXPECT_TRUE(text.isString());
    EXPECT_EQ(text.asString(), u"x");
    // A null text pointer makes a null value, not an empty string, and asString then answers
    // nullopt instead of throwing. The cast gives the pointer the type of a text.
    const JsonValue absent(static_cast<const char16_t*>(nullptr));
    EXPECT_TRUE(absent.isNull());
    EXPECT_EQ(absent.asString(), std::nullopt);
    // The text passed beside the number is returned verbatim, so "2.50" keeps its final zero,
    // while asLong works from the number and drops the fraction.
    const JsonValue number(2.5, u"2.50");
    EXPECT_TRUE(number.isDouble());
    EXPECT_TRUE(number.isNumber());
    EXPECT_EQ(number.asString(), u"2.50");
    EXPECT_EQ(number.asLong(), 2);
    const JsonValue integer(int64_t{-7});
    EXPECT_TRUE(integer.isLong());
    EXPECT_EQ(integer.asDouble(), -7.0);
    EXPECT_EQ(integer.asString(), u"-7");
    const JsonValue flag(true);
    EXPECT_TRUE(flag.isBoolean());
    EXPECT_EQ(flag.asLong(), 1);
    // A value built from a bare container type starts without children: size 0 and a null first
    // child.
    const JsonValue container(JsonValue::ValueType::array);
    EXPECT_TRUE(container.isArray());
    EXPECT_FALSE(container.isValue());
    EXPECT_EQ(container.size, 0);
    EXPECT_EQ(container.child, nullptr);
}

TEST(JsonValue, setChangesTheKind)
{
    // One object goes through five kinds here, so each set must also replace what the previous
    // kind left behind, such as the text "5" of the initial number.
    JsonValue v(int64_t{5}, u"5");
    v.set(std::optional<std::u16string>());
    EXPECT_TRUE(v.isNull());
    v.set(u"now text");
    EXPECT_TRUE(v.isString());
    EXPECT_TRUE(v.asString() == u"now text");
    // With nullopt as its text the number has to produce its own, which is "NaN". Converting NaN
    // to an integer gives 0 and does not throw.
    v.set(std::nan(""), std::nullopt);
    EXPECT_TRUE(v.isDouble());
    EXPECT_EQ(v.asLong(), 0);
    EXPECT_EQ(v.asString(), u"NaN");
    v.set(false);
    EXPECT_TRUE(v.isBoolean());
    EXPECT_EQ(v.asString(), u"false");
}

TEST(JsonValue, getIgnoresCaseAndFindsTheFirst)
{
    const auto root = parse(u"{font: 1, Font: 2, \u00C9t\u00E9: 3, \u03A3\u03B9: 4, \u0416: 5, x\u0130: 6}");
    ASSERT_TRUE(root);
    ASSERT_NE(root->get(u"FONT"), nullptr);
    EXPECT_EQ(root->get(u"FONT")->asInt(), 1);
    EXPECT_EQ(root->get(u"fOnT")->asInt(), 1);
    EXPECT_EQ(root->get(u"\u00E9T\u00C9")->asInt(), 3);
    EXPECT_EQ(root->get(u"\u03C3\u0399")->asInt(), 4);
    EXPECT_EQ(root->get(u"\u0436")->asInt(), 5);
    EXPECT_EQ(root->get(u"Xi")->asInt(), 6);
    // The whole name has to match: neither a prefix of "font" nor a longer word that starts with
    // it finds the member.
    EXPECT_EQ(root->get(u"fon"), nullptr);
    EXPECT_EQ(root->get(u"fonts"), nullptr);
    EXPECT_EQ(root->get(std::nullopt), nullptr);
    EXPECT_TRUE(root->has(u"font"));
    EXPECT_FALSE(root->has(u"size"));
    const JsonValue empty(JsonValue::ValueType::object);
    EXPECT_EQ(empty.get(u"font"), nullptr);
}

TEST(JsonValue, getSkipsUnnamedChildren)
{
    // Array elements have no name, which is different from having an empty one, so a lookup of the
    // empty name must pass over them.
    const auto root = parse(u"[1, 2]");
    ASSERT_TRUE(root);
    EXPECT_EQ(root->get(u""), nullptr);
}

TEST(JsonValue, getChildIsTheFirstChildOfTheMember)
{
    // An empty array, a plain string and an absent member all end in a null pointer, so a caller
    // cannot tell these cases apart by getChild alone.
    const auto root = parse(u"{list: [7, 8], none: [], text: x}");
    ASSERT_TRUE(root);
    ASSERT_NE(root->getChild(u"LIST"), nullptr);
    EXPECT_EQ(root->getChild(u"LIST")->asInt(), 7);
    EXPECT_EQ(root->getChild(u"none"), nullptr);
    EXPECT_EQ(root->getChild(u"text"), nullptr);
    EXPECT_EQ(root->getChild(u"missing"), nullptr);
}

TEST(JsonValue, getStringFallsBackForMissingContainersAndNull)
{
    const auto root = parse(u"{o: {}, a: [], n: null, num: 12, t: hi, b: true}");
    ASSERT_TRUE(root);
    // The four names stand for an absent member, an object, an array and a null. Each yields the
    // default, whereas asString called directly on a container throws.
    for (const char16_t* name : {u"x", u"o", u"a", u"n"})
    {
        EXPECT_EQ(root->getString(name, u"d"), u"d") << zid::toUtf8(name);
    }
    EXPECT_EQ(root->getString(u"x", std::nullopt), std::nullopt);
    EXPECT_EQ(root->getString(u"num", u"d"), u"12");
    EXPECT_EQ(root->getString(u"T", u"d"), u"hi");
    EXPECT_EQ(root->getString(u"b", u"d"), u"true");
}

TEST(JsonValue, numberConversionsTruncateSaturateAndWrap)
{
    // Two rules meet here. A double loses its fraction toward zero, is clamped to the range of the
    // target and turns NaN into 0. A long going to a narrower type keeps its low bits instead.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(JsonValue(3.9).asInt(), 3);
    EXPECT_EQ(JsonValue(-3.9).asInt(), -3);
    EXPECT_EQ(JsonValue(1.0E20).asInt(), 2147483647);
    EXPECT_EQ(JsonValue(-1.0E20).asInt(), -2147483647 - 1);
    EXPECT_EQ(JsonValue(nan).asInt(), 0);
    EXPECT_EQ(JsonValue(1.0E30).asLong(), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(JsonValue(-1.0E30).asLong(), std::numeric_limits<int64_t>::min());
    EXPECT_EQ(JsonValue(nan).asLong(), 0);
    // Wrapping by 256 gives 300 - 256 = 44 and -129 + 256 = 127. For short, 65537 - 65536 = 1, and
    // for int, 4294967298 - 4294967296 = 2.
    EXPECT_EQ(JsonValue(int64_t{300}).asByte(), 44);
    EXPECT_EQ(JsonValue(int64_t{-129}).asByte(), 127);
    EXPECT_EQ(JsonValue(int64_t{65537}).asShort(), 1);
    EXPECT_EQ(JsonValue(int64_t{4294967298}).asInt(), 2);
    EXPECT_EQ(JsonValue(int64_t{0x80000000}).asInt(), -2147483647 - 1);
    // Doubles reach short and byte through the saturated int.
    EXPECT_EQ(JsonValue(1.0E20).asShort(), -1);
    // The fraction goes first, leaving 300, which then wraps to 44. In the line before, 1.0E20 is
    // clamped to 2147483647, whose low sixteen bits are all set and so read as -1.
    EXPECT_EQ(JsonValue(300.7).asByte(), 44);
    EXPECT_EQ(JsonValue(true).asLong(), 1);
    EXPECT_EQ(JsonValue(false).asDouble(), 0.0);
    EXPECT_EQ(JsonValue(true).asFloat(), 1.0f);
    EXPECT_EQ(JsonValue(0.1).asFloat(), 0.1f);
    // Narrowing to float does not clamp: a double beyond the float range becomes infinity.
    EXPECT_TRUE(std::isinf(JsonValue(1.0E300).asFloat()));
    // Two to the power 53 is still exact as a double, so the comparison needs no tolerance.
    EXPECT_EQ(JsonValue(int64_t{1} << 53).asDouble(), 9007199254740992.0);
}

TEST(JsonValue, booleanConversions)
{
    // A string is true when it spells "true" in whatever case. Nothing is trimmed and "1" does not
    // count, as the second list shows with its trailing blank.
    for (const char16_t* yes : {u"true", u"TRUE", u"True"})
    {
        EXPECT_TRUE(JsonValue(yes).asBoolean()) << zid::toUtf8(yes);
    }
    for (const char16_t* no : {u"yes", u"1", u"", u"true "})
    {
        EXPECT_FALSE(JsonValue(no).asBoolean()) << zid::toUtf8(no);
    }
    // Numbers are true when they differ from zero. NaN differs from zero, so it is true, while
    // -0.0 equals zero and is false.
    EXPECT_TRUE(JsonValue(std::numeric_limits<double>::quiet_NaN()).asBoolean());
    EXPECT_FALSE(JsonValue(0.0).asBoolean());
    EXPECT_FALSE(JsonValue(-0.0).asBoolean());
    EXPECT_TRUE(JsonValue(int64_t{-1}).asBoolean());
}

// One text together with what each numeric conversion must make of it. The five results are
// independent, since a text can be a valid double and no integer, or fit a long and overflow a
// byte.
struct TextCase
{
    // Becomes the suffix of the generated test's name, so it has to be unique within the table and
    // made of letters, digits or underscores.
    const char* name;
    const char16_t* text;
    // Expected results; nullopt where the text must not read as that kind.
    std::optional<double> asDouble;
    std::optional<int64_t> asLong;
    std::optional<int32_t> asInt;
    std::optional<int16_t> asShort;
    std::optional<int8_t> asByte;
};

class JsonValueText : public testing::TestWithParam<TextCase>
{
};

// Unreadable or out-of-range text must raise ArgumentError. That is distinct from the StateError
// which a null or a container raises when converted to a number.
TEST_P(JsonValueText, readsAsNumbers)
{
    const TextCase& c = GetParam();
    const JsonValue v(c.text);
    // The conversion arrives as a callable, so that it runs inside the expectation and a throw is
    // caught there. Passing its result instead would let the exception escape before the check
    // began.
    const auto check = [](auto expected, auto read)
    {
        if (expected)
        {
            EXPECT_EQ(read(), *expected);
        }
        else
        {
            EXPECT_THROW(read(), zid::ArgumentError);
        }
    };
    // NaN compares unequal to itself, so an equality check could not pass and this expectation has
    // to go through isnan.
    if (c.asDouble && std::isnan(*c.asDouble))
    {
        EXPECT_TRUE(std::isnan(v.asDouble()));
    }
    else
    {
        check(c.asDouble, [&] { return v.asDouble(); });
    }
    check(c.asLong, [&] { return v.asLong(); });
    check(c.asInt, [&] { return v.asInt(); });
    check(c.asShort, [&] { return v.asShort(); });
    check(c.asByte, [&] { return v.asByte(); });
}

constexpr double inf = std::numeric_limits<double>::infinity();

// Integers are read more strictly than doubles: a sign is accepted, but a blank, a point, an
// exponent or a type letter is not. Their range is checked too, so the text "128" fails as a byte
// where the number 300 wraps. Hexadecimal doubles need a binary exponent: 0x1.8p1 is 1.5 * 2 = 3,
// and -0X10P-4d is -(16 / 16) = -1. Too large an exponent gives infinity and too small a one gives
// 0, neither being an error.
INSTANTIATE_TEST_SUITE_P(
    Texts, JsonValueText,
    testing::Values(
        TextCase{"small", u"12", 12.0, 12, 12, 12, 12}, TextCase{"signs", u"+12", 12.0, 12, 12, 12, 12},
        TextCase{"negative", u"-128", -128.0, -128, -128, -128, -128},
        TextCase{"beyondByte", u"128", 128.0, 128, 128, 128, std::nullopt},
        TextCase{"beyondShort", u"-32769", -32769.0, -32769, -32769, std::nullopt, std::nullopt},
        TextCase{"beyondInt", u"2147483648", 2147483648.0, 2147483648, std::nullopt, std::nullopt,
                 std::nullopt},
        TextCase{"largestLong", u"9223372036854775807", 9223372036854775807.0,
                 std::numeric_limits<int64_t>::max(), std::nullopt, std::nullopt, std::nullopt},
        TextCase{"beyondLong", u"-9223372036854775809", -9223372036854775809.0, std::nullopt, std::nullopt,
                 std::nullopt, std::nullopt},
        TextCase{"decimal", u"1.50", 1.5, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        TextCase{"surroundingBlanks", u" \t1.5e2\n", 150.0, std::nullopt, std::nullopt, std::nullopt,
                 std::nullopt},
        TextCase{"blankBeforeInteger", u" 5", 5.0, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        TextCase{"typeLetter", u"2.5f", 2.5, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        TextCase{"typeLetterD", u"-.5D", -0.5, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        TextCase{"trailingPoint", u"3.", 3.0, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        TextCase{"hexadecimal", u"0x1.8p1", 3.0, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        TextCase{"hexadecimalNegativeExponent", u"-0X10P-4d", -1.0, std::nullopt, std::nullopt, std::nullopt,
                 std::nullopt},
        TextCase{"hexadecimalNeedsExponent", u"0x10", std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                 std::nullopt},
        TextCase{"infinity", u"-Infinity", -inf, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        TextCase{"notANumber", u"NaN", std::numeric_limits<double>::quiet_NaN(), std::nullopt, std::nullopt,
                 std::nullopt, std::nullopt},
        TextCase{"overflow", u"1e999", inf, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        TextCase{"longMantissaOverflow", u"-123456789e400", -inf, std::nullopt, std::nullopt, std::nullopt,
                 std::nullopt},
        TextCase{"underflow", u"1e-999", 0.0, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        TextCase{"smallestSubnormal", u"4.9E-324", 4.9E-324, std::nullopt, std::nullopt, std::nullopt,
                 std::nullopt},
        TextCase{"noDigits", u".", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        TextCase{"exponentWithoutDigits", u"1e", std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                 std::nullopt},
        TextCase{"wrongCaseKeyword", u"infinity", std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                 std::nullopt},
        TextCase{"word", u"abc", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        TextCase{"loneSign", u"-", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        TextCase{"empty", u"", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt}),
    [](const testing::TestParamInfo<TextCase>& param) { return std::string(param.param.name); });

// The long text lies just above 1 + 2^-24, the midpoint between 1 and the next float, so the
// correct result is that next float. A double cannot hold the tiny excess: it would land exactly
// on the midpoint, and the tie would then go to the even neighbour, 1. The conversion must
// therefore go from text to float directly.
TEST(JsonValue, floatTextIsRoundedOnceToSinglePrecision)
{
    // Read as a double first and then narrowed, this text would round up twice.
    EXPECT_EQ(JsonValue(u"1.00000005960464477539062500001").asFloat(), 1.00000011920928955078125f);
    EXPECT_EQ(JsonValue(u"0.1").asFloat(), 0.1f);
    // A text above the largest float, about 3.4e38, reads as infinity; text that is no number at
    // all still throws.
    EXPECT_TRUE(std::isinf(JsonValue(u"3.5e38").asFloat()));
    EXPECT_THROW(JsonValue(u"x").asFloat(), zid::ArgumentError);
}

TEST(JsonValue, asStringOfNumbersKeepsTheReadText)
{
    // The leading zeros of 007 and the exponent of 1e999 would be lost if the text were rebuilt
    // from the number, the latter becoming an infinity.
    const auto root = parse(u"[1.50, 007, 1e999]");
    ASSERT_TRUE(root);
    EXPECT_EQ(root->child->asString(), u"1.50");
    EXPECT_EQ(root->child->next->asString(), u"007");
    EXPECT_EQ(root->child->next->next->asString(), u"1e999");
    // Without a text, the shortest decimal form.
    EXPECT_EQ(JsonValue(2.5).asString(), u"2.5");
    // A large double without a text switches to exponent form and keeps a digit after the point.
    EXPECT_EQ(JsonValue(1.0E20).asString(), u"1.0E20");
    EXPECT_EQ(JsonValue(int64_t{-42}).asString(), u"-42");
}

// A value type, the conversion to attempt on it and the complete message expected from the
// failure.
struct ErrorCase
{
    const char* name;
    JsonValue::ValueType type;
    // Selects the conversion by name in the test's chain of comparisons and also appears in the
    // expected message, so the two have to agree.
    const char* kind;
    const char* message;
};

class JsonValueConversionError : public testing::TestWithParam<ErrorCase>
{
};

// Uses try and catch instead of EXPECT_THROW because the message has to be compared as well. A
// kind that matches none of the named branches goes to asBoolean.
TEST_P(JsonValueConversionError, namesTheKindAndType)
{
    const ErrorCase& c = GetParam();
    // Built from the type alone, which is enough: the conversions must refuse a null or a
    // container whatever it holds.
    const JsonValue v(c.type);
    const std::string kind = c.kind;
    try
    {
        if (kind == "string")
        {
            (void)v.asString();
        }
        else if (kind == "float")
        {
            (void)v.asFloat();
        }
        else if (kind == "double")
        {
            (void)v.asDouble();
        }
        else if (kind == "long")
        {
            (void)v.asLong();
        }
        else if (kind == "int")
        {
            (void)v.asInt();
        }
        else if (kind == "short")
        {
            (void)v.asShort();
        }
        else if (kind == "byte")
        {
            (void)v.asByte();
        }
        else
        {
            (void)v.asBoolean();
        }
        // Reached when the conversion returned normally. FAIL leaves the test by returning, not by
        // throwing, so the handler below does not see it.
        FAIL() << "no failure";
    }
    catch (const zid::StateError& e)
    {
        EXPECT_STREQ(e.what(), c.message);
    }
}

// A null converted to string has no row, since that conversion answers nullopt and does not fail.
INSTANTIATE_TEST_SUITE_P(Kinds, JsonValueConversionError,
                         testing::Values(ErrorCase{"stringOfArray", JsonValue::ValueType::array, "string",
                                                   "Value cannot be converted to string: array"},
                                         ErrorCase{"floatOfNull", JsonValue::ValueType::nullValue, "float",
                                                   "Value cannot be converted to float: nullValue"},
                                         ErrorCase{"doubleOfObject", JsonValue::ValueType::object, "double",
                                                   "Value cannot be converted to double: object"},
                                         ErrorCase{"longOfNull", JsonValue::ValueType::nullValue, "long",
                                                   "Value cannot be converted to long: nullValue"},
                                         ErrorCase{"intOfObject", JsonValue::ValueType::object, "int",
                                                   "Value cannot be converted to int: object"},
                                         ErrorCase{"shortOfArray", JsonValue::ValueType::array, "short",
                                                   "Value cannot be converted to short: array"},
                                         ErrorCase{"byteOfNull", JsonValue::ValueType::nullValue, "byte",
                                                   "Value cannot be converted to byte: nullValue"},
                                         ErrorCase{"booleanOfNull", JsonValue::ValueType::nullValue,
                                                   "boolean",
                                                   "Value cannot be converted to boolean: nullValue"}),
                         [](const testing::TestParamInfo<ErrorCase>& param)
                         { return std::string(param.param.name); });

TEST(JsonValue, traceGivesThePathFromTheRoot)
{
    // The doubled escapes produce a member named a."b", whose dot and quotes would make an
    // unquoted path ambiguous.
    const auto root = parse(u"{styles: [a, b, {name: x, \"a.\\\"b\\\"\": 1}], plain: {inner: 2}}");
    ASSERT_TRUE(root);
    EXPECT_EQ(root->trace(), u"{}");
    // Two steps along next from the first child reach index 2, the number expected in the paths
    // below.
    const JsonValue* third = root->get(u"styles")->child->next->next;
    EXPECT_EQ(third->get(u"name")->trace(), u"{}.styles[2].name");
    // The awkward name appears quoted and escaped, so its dot cannot be taken for a step between
    // members.
    EXPECT_EQ(third->child->next->trace(), u"{}.styles[2].\"a.\\\"b\\\"\"");
    EXPECT_EQ(root->get(u"plain")->get(u"inner")->trace(), u"{}.plain.inner");
    const auto array = parse(u"[[x]]");
    ASSERT_TRUE(array);
    EXPECT_EQ(array->trace(), u"[]");
    EXPECT_EQ(array->child->trace(), u"[][0]");
    EXPECT_EQ(array->child->child->trace(), u"[][0][0]");
    // A value without a parent that is not a container has an empty path, while a root container
    // shows its brackets.
    EXPECT_EQ(JsonValue(u"x").trace(), u"");
}

// Removes a first, a middle and the last child in one walk, since each relinks different pointers.
// After each removal the walk must go on with the following child, and size must drop by one.
TEST(JsonValue, iteratorWalksAndRemoves)
{
    const auto root = parse(u"{a: 1, b: 2, c: 3, d: 4}");
    ASSERT_TRUE(root);
    auto it = root->iterator();
    // Removing the first child makes the second the new first child.
    ASSERT_TRUE(it.hasNext());
    EXPECT_EQ(*it.next()->name(), u"a");
    // Removal takes the child that next returned last and hands it back. The node can still be
    // read afterwards.
    const JsonValue* removed = it.remove();
    EXPECT_EQ(*removed->name(), u"a");
    // The removed node keeps its own links.
    EXPECT_EQ(removed->parent, root.get());
    // The removed node still points to b, but nothing in the tree points back to it: b is now the
    // first child and its prev is null.
    EXPECT_EQ(removed->next, root->get(u"b"));
    EXPECT_EQ(root->child, root->get(u"b"));
    EXPECT_EQ(root->child->prev, nullptr);
    EXPECT_EQ(root->size, 3);
    // A middle child.
    EXPECT_EQ(*it.next()->name(), u"b");
    EXPECT_EQ(*it.next()->name(), u"c");
    // Taking out c joins its neighbours in both directions, so b's next is d and d's prev is b.
    it.remove();
    EXPECT_EQ(root->child->next, root->get(u"d"));
    EXPECT_EQ(root->get(u"d")->prev, root->child);
    EXPECT_EQ(root->size, 2);
    // remove needs a next first.
    try
    {
        // The previous remove used up the current child and next has not been called since, so
        // there is nothing to remove.
        it.remove();
        FAIL() << "no failure";
    }
    catch (const zid::StateError& e)
    {
        EXPECT_STREQ(e.what(), "next must be called before remove.");
    }
    // The last child.
    EXPECT_EQ(*it.next()->name(), u"d");
    it.remove();
    EXPECT_EQ(root->child->next, nullptr);
    EXPECT_FALSE(it.hasNext());
    // Walking past the end throws instead of returning null, which is why hasNext has to be asked
    // first.
    EXPECT_THROW(it.next(), zid::NoSuchElementError);
    EXPECT_EQ(root->toString(), u"{\nb: 2\n}");
}

// Covers removal while a range-for is running, then removal of the single remaining child, which
// must leave the array with a null first child and size 0.
TEST(JsonValue, iteratorRemovesTheOnlyChildInARangeFor)
{
    const auto root = parse(u"[[1, 2], x]");
    ASSERT_TRUE(root);
    auto it = root->iterator();
    int visited = 0;
    // The loop walks the named iterator itself, so calling remove on it affects the child just
    // visited. Removing the inner array must neither skip x nor end the loop early, hence two
    // visits.
    for (JsonValue* c : it)
    {
        ++visited;
        if (c->isArray())
        {
            it.remove();
        }
    }
    EXPECT_EQ(visited, 2);
    ASSERT_EQ(root->size, 1);
    EXPECT_EQ(root->child->asString(), u"x");
    // A new iterator starts again at the first remaining child, the first one having reached the
    // end.
    auto only = root->iterator();
    only.next();
    only.remove();
    EXPECT_EQ(root->child, nullptr);
    EXPECT_EQ(root->size, 0);
}

// A named node prints its name in front of its value even when printed by itself, and a double
// read from text prints that text. An object with members goes over several lines without commas.
TEST(JsonValue, toStringOfValuesAndContainers)
{
    const auto root = parse(u"{n: null, o: {}, s: text, d: 2.50, a: 1, b: 2}");
    ASSERT_TRUE(root);
    EXPECT_EQ(root->get(u"n")->toString(), u"n: null");
    EXPECT_EQ(root->get(u"o")->toString(), u"o: {}");
    EXPECT_EQ(root->get(u"s")->toString(), u"s: text");
    EXPECT_EQ(root->get(u"d")->toString(), u"d: 2.50");
    EXPECT_EQ(JsonValue(std::optional<std::u16string>()).toString(), u"null");
    EXPECT_EQ(JsonValue(u"bare").toString(), u"bare");
    const auto flat = parse(u"{a: 1, b: 2}");
    ASSERT_TRUE(flat);
    EXPECT_EQ(flat->toString(), u"{\na: 1\nb: 2\n}");
}

// One input tree, the settings to print it with and the exact text expected.
struct PrintCase
{
    const char* name;
    const char16_t* input;
    OutputType outputType;
    // The width up to which a container may stay on one line; 0 makes a flat object break over
    // several lines.
    int32_t columns;
    // Number arrays stay on one line whatever the width unless this is set.
    bool wrapNumericArrays;
    const char16_t* expected;
};

class JsonValuePrettyPrint : public testing::TestWithParam<PrintCase>
{
};

TEST_P(JsonValuePrettyPrint, rendersTheTree)
{
    const PrintCase& c = GetParam();
    const auto root = parse(c.input);
    ASSERT_TRUE(root);
    JsonValue::PrettyPrintSettings settings;
    settings.outputType = c.outputType;
    settings.singleLineColumns = c.columns;
    settings.wrapNumericArrays = c.wrapNumericArrays;
    // Both sides are converted to UTF-8 so that a failure message shows readable text.
    EXPECT_EQ(zid::toUtf8(root->prettyPrint(settings)), zid::toUtf8(c.expected));
}

// The one-line form of {a:1,b:2} is 18 characters under json, so it fits in 20 columns and breaks
// at 16. A container that holds containers breaks even when wide enough, and indentation starts at
// the second level of nesting. Numbers are printed from their value, not their text: 3.0 becomes 3
// while -0.0 keeps its sign. Infinity is quoted under json, which has no such literal, and the
// string "true" is quoted under minimal so that it does not read back as a boolean.
INSTANTIATE_TEST_SUITE_P(
    Layouts, JsonValuePrettyPrint,
    testing::Values(
        PrintCase{"flatObjectOnOneLine", u"{a:1,b:2}", OutputType::json, 20, false,
                  u"{ \"a\": 1, \"b\": 2 }"},
        PrintCase{"flatObjectTooWide", u"{a:1,b:2}", OutputType::json, 16, false,
                  u"{\n\"a\": 1,\n\"b\": 2\n}"},
        PrintCase{"minimalMultiLineHasNoCommas", u"{a:1,b:2}", OutputType::minimal, 0, false,
                  u"{\na: 1\nb: 2\n}"},
        PrintCase{"numericArrayNeverWraps", u"[1,2]", OutputType::json, 0, false, u"[ 1, 2 ]"},
        PrintCase{"numericArrayWrapsWhenAsked", u"[1,2]", OutputType::json, 0, true, u"[\n1,\n2\n]"},
        PrintCase{"mixedArrayWraps", u"[1,x]", OutputType::minimal, 0, false, u"[\n1\nx\n]"},
        PrintCase{"emptyContainers", u"{o:{},a:[]}", OutputType::javascript, 80, false,
                  u"{\no: {},\na: []\n}"},
        PrintCase{"nestedIndentation", u"{a:{b:{c:1}},d:[[1],{}]}", OutputType::minimal, 0, false,
                  u"{\na: {\n\tb: {\n\t\tc: 1\n\t}\n}\nd: [\n\t[ 1 ]\n\t{}\n]\n}"},
        PrintCase{"nestedInsideOneLineChild", u"[{a:1},{b:2}]", OutputType::json, 40, false,
                  u"[\n{ \"a\": 1 },\n{ \"b\": 2 }\n]"},
        PrintCase{"doubles", u"[2.5, 1.5e-5, 1e20, 3.0, -0.0, 9.3e18]", OutputType::json, 200, false,
                  u"[ 2.5, 1.5E-5, 1.0E20, 3, -0.0, 9.3E18 ]"},
        PrintCase{"infinityQuotedUnderJson", u"[1e999, -1e999]", OutputType::json, 200, false,
                  u"[ \"Infinity\", \"-Infinity\" ]"},
        PrintCase{"infinityBareUnderMinimal", u"[1e999]", OutputType::minimal, 200, false, u"[ Infinity ]"},
        PrintCase{"jsonEscapesControlCharacters", u"[\"a\\u0001\\b\\f\\n\\\"\"]", OutputType::json, 200,
                  false, u"[ \"a\\u0001\\b\\f\\n\\\"\" ]"},
        PrintCase{"minimalStringsAndNames", u"{\"a b\": \"x y\", \"t\": \"true\", \"\": \"\"}",
                  OutputType::minimal, 200, false, u"{ a b: x y, t: \"true\", \"\": \"\" }"},
        PrintCase{"plainValueAtTop", u"\"say \\\"hi\\\"\"", OutputType::json, 0, false,
                  u"\"say \\\"hi\\\"\""},
        PrintCase{"booleansAndNull", u"[true,false,null]", OutputType::json, 200, false,
                  u"[ true, false, null ]"}),
    [](const testing::TestParamInfo<PrintCase>& param) { return std::string(param.param.name); });

TEST(JsonValue, prettyPrintNeedsAnOutputType)
{
    // Default settings carry no output type, and printing refuses them even for an empty array
    // instead of choosing one.
    const JsonValue v(JsonValue::ValueType::array);
    EXPECT_THROW(v.prettyPrint(JsonValue::PrettyPrintSettings{}), zid::ArgumentError);
}

TEST(JsonValue, prettyPrintRendersDeepTreesWithoutRecursion)
{
    // The depth is meant to strain a printer that calls itself once per level. Indentation grows
    // with each level, so the output is also large, about nine million characters.
    constexpr int depth = 3000;
    std::u16string text(depth, u'[');
    text += u"x";
    text.append(depth, u']');
    const auto root = parse(text);
    ASSERT_TRUE(root);
    const std::u16string printed = root->prettyPrint(OutputType::minimal, 0);
    // Every level but the innermost opens on a line of its own and closes indented like its opener.
    EXPECT_EQ(printed.substr(0, 5), u"[\n[\n\t");
    EXPECT_EQ(printed.substr(printed.size() - 6), u"\t]\n]\n]");
    // Checking both ends says nothing about the middle, so the printed text is parsed again and
    // its levels are counted down to the single string inside.
    JsonReader reader;
    const auto again = reader.parse(printed);
    ASSERT_TRUE(again);
    int levels = 0;
    const JsonValue* node = again.get();
    for (; node->isArray(); node = node->child)
    {
        ++levels;
    }
    EXPECT_EQ(levels, depth);
    EXPECT_EQ(node->asString(), u"x");
}

// Texts that are hard to print bare, as member names and values, in flat and nested containers:
// the printed tree reads back with the same names and texts under every output type and width.
TEST(JsonValue, prettyPrintedTreesReadBack)
{
    // The set mixes empty text, outer blanks, brackets, separators, comment openings, escapes,
    // control characters, and words or numbers that would change kind if printed bare.
    const std::u16string texts[] = {u"",       u"plain",  u"a b", u"trail ", u"}x",  u"x]",
                                    u"x,y",    u"x:y",    u"//x", u"x/*",    u"x/",  u"\"q\"",
                                    u"back\\", u"\t\r\n", u"\f",  u"x\f",    u"\fx", u"\x01",
                                    u"true",   u"null",   u"-5",  u"1e999",  u"NaN", u"\u00e9"};
    // The source text comes from JsonWriter, which takes care of quoting these texts, so the tree
    // under test begins with exactly the names and values listed.
    zid::StringWriter source;
    zid::JsonWriter writer(source);
    writer.object();
    for (const std::u16string& text : texts)
    {
        // Each text serves as both name and value, because the two can need quoting for different
        // reasons.
        writer.name(text).value(std::u16string_view(text));
    }
    writer.name(u"list").array();
    for (const std::u16string& text : texts)
    {
        writer.value(std::u16string_view(text));
    }
    // The first pop ends the list. The last three end the inner array, "deeper" and "nested",
    // leaving the root object for close.
    writer.pop().name(u"nested").object().name(u"deeper").array().array().value(u"x ").pop().pop().pop();
    writer.close();
    const auto root = parse(source.toString());
    ASSERT_TRUE(root);

    for (const OutputType type : {OutputType::json, OutputType::javascript, OutputType::minimal})
    {
        // Width 0 breaks the flat containers over lines, 100000 leaves them on one line, and 40
        // lies between, so separators are tried as both line breaks and commas.
        for (const int32_t columns : {0, 40, 100000})
        {
            const std::u16string printed = root->prettyPrint(type, columns);
            JsonReader reader;
            std::unique_ptr<JsonValue> again;
            ASSERT_NO_THROW(again = reader.parse(printed)) << toString(type) << " " << columns << "\n"
                                                           << zid::toUtf8(printed);
            ASSERT_TRUE(again);
            const JsonValue* list = again->get(u"list");
            ASSERT_NE(list, nullptr);
            // The members and the list elements were written in the order of the texts, so both
            // chains can be walked in step with the array. The null checks stop the test if either
            // chain comes out short.
            const JsonValue* member = again->child;
            const JsonValue* element = list->child;
            for (const std::u16string& text : texts)
            {
                ASSERT_NE(member, nullptr);
                ASSERT_NE(element, nullptr);
                EXPECT_EQ(member->name(), text) << toString(type) << " " << columns;
                // Texts are compared, not kinds, so "-5" may come back as a number. "null" may not
                // come back as a null, whose asString is nullopt.
                EXPECT_EQ(member->asString(), text) << toString(type) << " " << columns;
                EXPECT_EQ(element->asString(), text) << toString(type) << " " << columns;
                member = member->next;
                element = element->next;
            }
            const JsonValue* deeper = again->get(u"nested")->get(u"deeper");
            ASSERT_NE(deeper, nullptr);
            EXPECT_EQ(deeper->child->child->asString(), u"x ");
        }
    }
}

} // namespace

namespace
{

// A thread-local object made before the thread's first parse, so it is destroyed after the
// reader's block cache of that thread, as a static value is at the program's end.
struct LateHolder
{
    std::unique_ptr<JsonValue> value;
    // Points to a flag owned by the test, which must outlive the thread that sets it. Null means
    // nobody is waiting for the signal.
    bool* released = nullptr;

    ~LateHolder()
    {
        // The tree is released before the flag is raised, so a raised flag proves that the release
        // ran to its end.
        value.reset();
        if (released != nullptr)
        {
            *released = true;
        }
    }
};

// The holder is constructed at a thread's first call, and thread-local objects are destroyed in
// reverse order of construction. Calling this before the thread's first parse is therefore what
// makes the holder outlast the block cache.
LateHolder& lateHolder()
{
    thread_local LateHolder holder;
    return holder;
}

} // namespace

// Whole blocks of a value go back to its thread's cache; a value that outlives the cache frees
// them itself (under the address sanitizer a return into the destroyed cache is a use after free
// or a leak).
TEST(JsonValue, aValueDestroyedAfterItsThreadsBlockCacheFreesItsBlocks)
{
    std::u16string text = u"[\"";
    text += std::u16string(100, u'x');
    text += u"\"";
    // Adds 3000 numbers after the long string, giving the 3001 elements checked below.
    for (int i = 0; i < 3000; ++i)
    {
        text += u"," + zid::fromUtf8(std::to_string(i));
    }
    text += u"]";
    bool released = false;
    std::thread thread(
        [&]
        {
            // This line must stay ahead of the parse. In the other order the holder would be
            // destroyed first and the tree would go back to a cache that still exists, leaving the
            // intended case untested.
            LateHolder& holder = lateHolder();
            holder.released = &released;
            holder.value = parse(text);
            ASSERT_NE(holder.value, nullptr);
            EXPECT_EQ(holder.value->size, 3001);
        });
    // The thread's thread-local objects are destroyed before join returns, so the flag can be read
    // afterwards without further synchronization.
    thread.join();
    EXPECT_TRUE(released);
}
