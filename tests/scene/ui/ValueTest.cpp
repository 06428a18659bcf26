// Layout values: the shared fixed instances, the size kinds on plain actors and layout nodes,
// the percent kinds.

#include "scene/ui/Value.hpp"

#include "scene/Actor.hpp"
#include "scene/ui/LayoutTestSupport.hpp"
#include "utils/Errors.hpp"

#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

namespace zid
{
namespace
{

using uitest::SizedWidget;

// The shared flag says whether two lookups of the value must return one and the same instance.
struct CacheCase
{
    const char* name;
    float value;
    bool shared;
};

class FixedValueOf : public ::testing::TestWithParam<CacheCase>
{
};

// Looks the same number up twice and compares addresses for sharing, then reads the number back
// through both get() and the value field.
TEST_P(FixedValueOf, sharesWholeNumbersFromMinusTenToHundred)
{
    const CacheCase& c = GetParam();
    // Both results stay held until the end of the test, so two separate instances cannot end up at
    // the same address.
    const auto first = Value::Fixed::valueOf(c.value);
    const auto second = Value::Fixed::valueOf(c.value);
    EXPECT_EQ(first.get() == second.get(), c.shared);
    // Zero has an instance of its own, so a zero added to this table would fail here;
    // zeroOfEitherSignIsTheSharedZero covers it.
    EXPECT_NE(first.get(), Value::zero.get());
    // NaN is unequal even to itself, so the equality checks below would fail on a correct result.
    if (std::isnan(c.value))
    {
        EXPECT_TRUE(std::isnan(first->get()));
    }
    else
    {
        EXPECT_EQ(first->get(), c.value);
        EXPECT_EQ(second->value, c.value);
    }
}

// Both ends of the range, -10 and 100, are shared. The fractions guard against a lookup by
// truncated integer: 5.5 would become 5 and -10.5 would become -10, both inside the range. The
// names become part of the test names, so they must be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Value, FixedValueOf,
    ::testing::Values(CacheCase{"five", 5.0f, true}, CacheCase{"lowest", -10.0f, true},
                      CacheCase{"highest", 100.0f, true}, CacheCase{"one", 1.0f, true},
                      CacheCase{"fraction", 5.5f, false}, CacheCase{"belowWithFraction", -10.5f, false},
                      CacheCase{"belowRange", -11.0f, false}, CacheCase{"aboveRange", 101.0f, false},
                      CacheCase{"notANumber", std::numeric_limits<float>::quiet_NaN(), false}),
    [](const ::testing::TestParamInfo<CacheCase>& param) { return param.param.name; });

// -0.0f compares equal to 0.0f, so both signs must lead to the same instance.
TEST(Value, zeroOfEitherSignIsTheSharedZero)
{
    EXPECT_EQ(Value::Fixed::valueOf(0.0f).get(), Value::zero.get());
    EXPECT_EQ(Value::Fixed::valueOf(-0.0f).get(), Value::zero.get());
    EXPECT_EQ(Value::zero->get(), 0.0f);
}

TEST(Value, theConstructorAlwaysMakesANewInstance)
{
    const Value::Fixed a(5.0f);
    const Value::Fixed b(5.0f);
    EXPECT_NE(&a, &b);
    // A lookup must not hand out an instance that somebody constructed directly, even for a number
    // in the shared range.
    EXPECT_NE(Value::Fixed::valueOf(5.0f).get(), &a);
}

TEST(Value, fixedValuesIgnoreTheContextAndPrintTheirNumber)
{
    Actor actor;
    actor.setSize(30, 20);
    EXPECT_EQ(Value::Fixed::valueOf(3.0f)->get(&actor), 3.0f);
    EXPECT_EQ(Value::Fixed::valueOf(3.0f)->toString(), u"3.0");
    EXPECT_EQ(Value::Fixed(0.5f).toString(), u"0.5");
    // Whole numbers keep a trailing ".0", while a number as small as this one switches to exponent
    // form.
    EXPECT_EQ(Value::Fixed(1.0e-4f).toString(), u"1.0E-4");
}

TEST(Value, sizeKindsReadLayoutSizesAndThePlainSizeOfOtherActors)
{
    Actor plain;
    plain.setSize(30, 20);
    SizedWidget widget(50, 40);
    widget.minWidth = 11;
    widget.minHeight = 12;
    widget.maxWidth = 70;
    widget.maxHeight = 60;
    // The actual size differs from all the layout sizes set above, so a kind that read the plain
    // size of a widget would return 1 or 2 and fail.
    widget.setSize(1, 2);
    Widget bare;
    struct Case
    {
        const char* name;
        const ValuePtr& value;
        float plain;
        float widget;
    };
    for (const Case& c :
         {Case{"minWidth", Value::minWidth, 30, 11}, Case{"minHeight", Value::minHeight, 20, 12},
          Case{"prefWidth", Value::prefWidth, 30, 50}, Case{"prefHeight", Value::prefHeight, 20, 40},
          Case{"maxWidth", Value::maxWidth, 30, 70}, Case{"maxHeight", Value::maxHeight, 20, 60}})
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.value->get(&plain), c.plain);
        EXPECT_EQ(c.value->get(&widget), c.widget);
        EXPECT_EQ(c.value->get(&bare), 0.0f); // a widget with no overrides
        EXPECT_EQ(c.value->get(), 0.0f);
    }
}

// The fraction is applied at each get, not when the value is made: half of 40 is 20, and after the
// resize half of 60 is 30. The context of 1000 would give 500 if it were used.
TEST(Value, percentOfAnActorFollowsThatActorWhateverTheContext)
{
    Actor other;
    other.setSize(40, 10);
    Actor context;
    context.setSize(1000, 1000);
    const ValuePtr width = Value::percentWidth(0.5f, &other);
    const ValuePtr height = Value::percentHeight(0.5f, &other);
    EXPECT_EQ(width->get(&context), 20.0f);
    EXPECT_EQ(height->get(), 5.0f);
    other.setSize(60, 30);
    EXPECT_EQ(width->get(&context), 30.0f);
    EXPECT_EQ(height->get(&context), 15.0f);
}

// Without an actor argument the fraction applies to whatever is passed to get: a quarter of 80 is
// 20, a quarter of 60 is 15.
TEST(Value, percentOfTheContextGivesZeroWithoutOne)
{
    Actor context;
    context.setSize(80, 60);
    const ValuePtr width = Value::percentWidth(0.25f);
    const ValuePtr height = Value::percentHeight(0.25f);
    EXPECT_EQ(width->get(&context), 20.0f);
    EXPECT_EQ(height->get(&context), 15.0f);
    EXPECT_EQ(width->get(), 0.0f);
    EXPECT_EQ(height->get(nullptr), 0.0f);
}

// Leaving the actor out means "use the context", but passing null explicitly is an error raised at
// creation, before any get.
TEST(Value, percentRefusesAMissingActor)
{
    // The unary plus turns each lambda into a plain function pointer; without it the two would
    // have different types and could not share one list.
    for (auto make : {+[] { return Value::percentWidth(0.5f, nullptr); },
                      +[] { return Value::percentHeight(0.5f, nullptr); }})
    {
        try
        {
            make();
            // Unlike FAIL, this does not return from the test, so the other factory is still
            // tried.
            ADD_FAILURE() << "no error";
        }
        catch (const ArgumentError& e)
        {
            EXPECT_STREQ(e.what(), "actor cannot be null.");
        }
    }
}

} // namespace
} // namespace zid
