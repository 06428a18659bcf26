// Vertex attribute layouts: sizes, offsets, masks, ordering, hashing, text form and iteration.
// No GL context is needed.

#include "graphics/glutils/VertexAttributes.hpp"

#include "graphics/GL20.hpp"
#include "utils/Errors.hpp"
#include "utils/Text.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace zid
{
namespace
{

using Usage = VertexAttributes::Usage;

// Each call builds a fresh set, so tests can compare two independently made but equal layouts. Two
// floats, four bytes and two floats give offsets 0, 8 and 12 and a vertex of 20 bytes; the text,
// iteration and index tests below depend on these three entries and their order.
VertexAttributes spriteLayout()
{
    return VertexAttributes{VertexAttribute(Usage::Position, 2, u"a_position"),
                            VertexAttribute(Usage::ColorPacked, 4, u"a_color"),
                            VertexAttribute(Usage::TextureCoordinates, 2, u"a_texCoord0")};
}

// Collects the offsets through get() in index order, so that a whole layout can be checked against
// one vector and a failure prints both lists.
std::vector<int32_t> offsetsOf(const VertexAttributes& attributes)
{
    std::vector<int32_t> offsets;
    for (int32_t i = 0; i < attributes.size(); ++i)
    {
        offsets.push_back(attributes.get(i).offset);
    }
    return offsets;
}

TEST(VertexAttribute, shortFormPicksTypeAndNormalisationByUsage)
{
    // The short constructor takes no type: for a packed colour it must choose unsigned bytes that
    // are normalised, so four components take 4 bytes and not the 16 that floats would need. The
    // texture unit defaults to 0.
    const VertexAttribute color(Usage::ColorPacked, 4, u"a_color");
    EXPECT_EQ(color.type, GL20::GL_UNSIGNED_BYTE);
    EXPECT_TRUE(color.normalized);
    EXPECT_EQ(color.getSizeInBytes(), 4);
    EXPECT_EQ(color.unit, 0);

    // The contrasting usage: a normal falls to plain floats, 3 components of 4 bytes each making
    // 12.
    const VertexAttribute normal(Usage::Normal, 3, u"a_normal");
    EXPECT_EQ(normal.type, GL20::GL_FLOAT);
    EXPECT_FALSE(normal.normalized);
    EXPECT_EQ(normal.getSizeInBytes(), 12);
}

// One row of the size table. The expected bytes are the component count times the width of the GL
// type, for example 3 shorts of 2 bytes make 6.
struct SizeCase
{
    const char* name;
    int32_t type;
    int32_t components;
    int32_t bytes;
};

class VertexAttributeSize : public ::testing::TestWithParam<SizeCase>
{
};

TEST_P(VertexAttributeSize, sizeFollowsTheComponentType)
{
    const SizeCase& c = GetParam();
    // The long constructor states the type outright, so the size under test comes from the row's
    // type and not from the choice made by usage.
    const VertexAttribute attribute(Usage::Generic, c.components, c.type, false, u"a_generic");
    EXPECT_EQ(attribute.getSizeInBytes(), c.bytes);
}

// The lambda turns each row's name into the test's suffix. GoogleTest requires these suffixes to
// be unique within the suite and made of letters, digits or underscores, which a new row must
// respect.
INSTANTIATE_TEST_SUITE_P(Types, VertexAttributeSize,
                         ::testing::Values(SizeCase{"float", GL20::GL_FLOAT, 3, 12},
                                           SizeCase{"fixed", GL20::GL_FIXED, 2, 8},
                                           SizeCase{"byte", GL20::GL_BYTE, 3, 3},
                                           SizeCase{"unsignedByte", GL20::GL_UNSIGNED_BYTE, 4, 4},
                                           SizeCase{"short", GL20::GL_SHORT, 3, 6},
                                           SizeCase{"unsignedShort", GL20::GL_UNSIGNED_SHORT, 1, 2}),
                         [](const ::testing::TestParamInfo<SizeCase>& param) { return param.param.name; });

TEST(VertexAttribute, unknownTypeIsRefusedInsteadOfTakingNoRoom)
{
    try
    {
        // Construction itself has to throw, so the temporary is never used. FAIL is reached only
        // if the constructor returns, and the handler then checks that the message carries the
        // numeric value of GL_INT, 5124.
        VertexAttribute(Usage::Generic, 1, GL20::GL_INT, false, u"a_int");
        FAIL() << "GL_INT accepted";
    }
    catch (const ArgumentError& e)
    {
        EXPECT_EQ(std::string(e.what()), "Unsupported vertex attribute type: 5124");
    }
}

TEST(VertexAttribute, equalityIgnoresOffsetButNotAlias)
{
    VertexAttribute a(Usage::TextureCoordinates, 2, u"a_texCoord0");
    VertexAttribute b(Usage::TextureCoordinates, 2, u"a_texCoord0");
    // The offset depends on the set an attribute is placed in, so it must affect neither equality
    // nor the hash. Both are checked together because equal attributes with different hashes would
    // break hashed lookup.
    b.offset = 12;
    EXPECT_TRUE(a.equals(b));
    EXPECT_EQ(a.hashCode(), b.hashCode());
    EXPECT_FALSE(a.equals(VertexAttribute(Usage::TextureCoordinates, 2, u"a_texCoord1")));
    // Only the last argument differs in effect here: the type and normalisation match what the
    // short form picks for this usage, so unit 1 against unit 0 is what makes the two unequal.
    EXPECT_FALSE(
        a.equals(VertexAttribute(Usage::TextureCoordinates, 2, GL20::GL_FLOAT, false, u"a_texCoord0", 1)));
}

TEST(VertexAttribute, hashCombinesKeyComponentsAndAlias)
{
    // key of TextureCoordinates (bit 4) unit 0 is 4 << 8 = 1024.
    const VertexAttribute a(Usage::TextureCoordinates, 2, u"a_texCoord0");
    // The sum is done in unsigned arithmetic because adding the text hash may pass the int32
    // range, and signed overflow is undefined in C++. The part before the alias is 541 * (541 *
    // 1024 + 2) = 299706426; the cast then brings the wrapped total back to the signed type that
    // hashCode returns.
    const int32_t expected =
        static_cast<int32_t>(541u * (541u * 1024u + 2u) + static_cast<uint32_t>(textHash(u"a_texCoord0")));
    EXPECT_EQ(a.getKey(), 1024);
    EXPECT_EQ(a.hashCode(), expected);
}

// One layout with its expected results. The offsets are running sums of the attribute sizes,
// vertexSize is the final sum, and the mask joins the usage bits of the attributes.
struct LayoutCase
{
    const char* name;
    std::vector<VertexAttribute> attributes;
    std::vector<int32_t> offsets;
    int32_t vertexSize;
    int64_t mask;
};

class VertexAttributesLayout : public ::testing::TestWithParam<LayoutCase>
{
};

TEST_P(VertexAttributesLayout, offsetsSizeAndMask)
{
    const LayoutCase& c = GetParam();
    const VertexAttributes attributes(c.attributes);
    // Building from the row's vector must fill in the offsets. Note that vertexSize counts bytes
    // while size() counts attributes: the sprite row gives 20 and 3.
    EXPECT_EQ(offsetsOf(attributes), c.offsets);
    EXPECT_EQ(attributes.vertexSize, c.vertexSize);
    EXPECT_EQ(attributes.getMask(), c.mask);
    EXPECT_EQ(attributes.size(), static_cast<int32_t>(c.attributes.size()));
}

// In the sprite row the usage bits 1, 4 and 16 add up to the mask 21; a normal adds 8, giving 29.
// The shorts row shows that no padding is inserted: three shorts end at byte 6, the single byte
// starts there, and the vertex is 7 bytes long with no rounding up to 8.
INSTANTIATE_TEST_SUITE_P(
    Layouts, VertexAttributesLayout,
    ::testing::Values(LayoutCase{"sprite",
                                 {VertexAttribute(Usage::Position, 2, u"a_position"),
                                  VertexAttribute(Usage::ColorPacked, 4, u"a_color"),
                                  VertexAttribute(Usage::TextureCoordinates, 2, u"a_texCoord0")},
                                 {0, 8, 12},
                                 20,
                                 21},
                      LayoutCase{"immediate",
                                 {VertexAttribute(Usage::Position, 3, u"a_position"),
                                  VertexAttribute(Usage::Normal, 3, u"a_normal"),
                                  VertexAttribute(Usage::ColorPacked, 4, u"a_color"),
                                  VertexAttribute(Usage::TextureCoordinates, 2, u"a_texCoord0")},
                                 {0, 12, 24, 28},
                                 36,
                                 29},
                      LayoutCase{"shorts",
                                 {VertexAttribute(Usage::Generic, 3, GL20::GL_SHORT, false, u"a_s"),
                                  VertexAttribute(Usage::Tangent, 1, GL20::GL_BYTE, true, u"a_b")},
                                 {0, 6},
                                 7,
                                 160}),
    [](const ::testing::TestParamInfo<LayoutCase>& param) { return param.param.name; });

TEST(VertexAttributes, emptySetIsRefused)
{
    try
    {
        // An empty span is passed by its explicit type, so the refusal comes from the
        // constructor's count check. A set therefore holds at least one attribute.
        VertexAttributes attributes(std::span<const VertexAttribute>{});
        FAIL() << "empty set accepted";
    }
    catch (const ArgumentError& e)
    {
        EXPECT_EQ(std::string(e.what()), "attributes must be >= 1");
    }
}

TEST(VertexAttributes, sharedRecordKeepsItsOffsetInEachSet)
{
    // The same attribute value laid out at different places: each set keeps its own offset, and
    // the caller's record is left as given.
    const VertexAttribute color(Usage::ColorPacked, 4, u"a_color");
    const VertexAttributes first{VertexAttribute(Usage::Position, 2, u"a_position"), color};
    const VertexAttributes second{VertexAttribute(Usage::Position, 3, u"a_position"), color};
    // The colour follows two floats in the first set and three in the second, hence 8 and 12 for
    // the same source record.
    EXPECT_EQ(first.get(1).offset, 8);
    EXPECT_EQ(second.get(1).offset, 12);
    EXPECT_EQ(color.offset, 0);
}

TEST(VertexAttributes, getOutsideTheSetIsAnIndexError)
{
    const VertexAttributes attributes = spriteLayout();
    // With three attributes the valid indices are 0 to 2, so 3 is the first one past the end and
    // -1 covers the lower bound.
    EXPECT_THROW(attributes.get(3), IndexError);
    EXPECT_THROW(attributes.get(-1), IndexError);
}

TEST(VertexAttributes, compareIgnoresAliasesWhileEqualsDoesNot)
{
    const VertexAttributes a = spriteLayout();
    const VertexAttributes b{VertexAttribute(Usage::Position, 2, u"p"),
                             VertexAttribute(Usage::ColorPacked, 4, u"c"),
                             VertexAttribute(Usage::TextureCoordinates, 2, u"t")};
    // A result of 0 means the same vertex format, not the same set: code that orders or looks up
    // sets by compareTo treats these two as one, although their shader names differ and equals
    // tells them apart.
    EXPECT_EQ(a.compareTo(b), 0);
    EXPECT_FALSE(a.equals(b));
    EXPECT_TRUE(a.equals(spriteLayout()));
    EXPECT_EQ(a.hashCode(), spriteLayout().hashCode());
}

// Two sets and the exact result of comparing them. The value is checked and not just its sign, so
// a change from differences to plain signs would show up here.
struct CompareCase
{
    const char* name;
    std::vector<VertexAttribute> left;
    std::vector<VertexAttribute> right;
    int32_t expected;
};

class VertexAttributesCompare : public ::testing::TestWithParam<CompareCase>
{
};

// Checks the precedence of the comparison: number of attributes, then mask, then the attributes
// pair by pair starting from the last. A later criterion matters only when the earlier ones tie.
TEST_P(VertexAttributesCompare, ordersByCountMaskThenLastAttributeFirst)
{
    const CompareCase& c = GetParam();
    EXPECT_EQ(VertexAttributes(c.left).compareTo(VertexAttributes(c.right)), c.expected);
}

// Worked rows: unitBeforeComponents gives 0 - 2 = -2 even though 4 components exceed 1, and type
// gives GL_BYTE 5120 - GL_SHORT 5122 = -2. The mask row yields 1 and not the difference of the
// usage bits. In lastAttributeDecides the second pair gives 2 - 1 = 1, where starting at the front
// would have given 1 - 3 = -2.
INSTANTIATE_TEST_SUITE_P(
    Orders, VertexAttributesCompare,
    ::testing::Values(CompareCase{"count",
                                  {VertexAttribute(Usage::Position, 2, u"p")},
                                  {VertexAttribute(Usage::Position, 2, u"p"),
                                   VertexAttribute(Usage::Normal, 3, u"n")},
                                  -1},
                      CompareCase{"mask",
                                  {VertexAttribute(Usage::Normal, 3, u"n")},
                                  {VertexAttribute(Usage::Position, 3, u"p")},
                                  1},
                      CompareCase{"components",
                                  {VertexAttribute(Usage::Position, 3, u"p")},
                                  {VertexAttribute(Usage::Position, 2, u"p")},
                                  1},
                      CompareCase{"unitBeforeComponents",
                                  {VertexAttribute(Usage::Generic, 4, GL20::GL_FLOAT, false, u"g", 0)},
                                  {VertexAttribute(Usage::Generic, 1, GL20::GL_FLOAT, false, u"g", 2)},
                                  -2},
                      CompareCase{"normalized",
                                  {VertexAttribute(Usage::Generic, 4, GL20::GL_BYTE, true, u"g")},
                                  {VertexAttribute(Usage::Generic, 4, GL20::GL_BYTE, false, u"g")},
                                  1},
                      CompareCase{"type",
                                  {VertexAttribute(Usage::Generic, 4, GL20::GL_BYTE, false, u"g")},
                                  {VertexAttribute(Usage::Generic, 4, GL20::GL_SHORT, false, u"g")},
                                  -2},
                      CompareCase{"lastAttributeDecides",
                                  {VertexAttribute(Usage::Generic, 1, GL20::GL_FLOAT, false, u"a", 0),
                                   VertexAttribute(Usage::Generic, 2, GL20::GL_FLOAT, false, u"b", 0)},
                                  {VertexAttribute(Usage::Generic, 3, GL20::GL_FLOAT, false, u"a", 0),
                                   VertexAttribute(Usage::Generic, 1, GL20::GL_FLOAT, false, u"b", 0)},
                                  1}),
    [](const ::testing::TestParamInfo<CompareCase>& param) { return param.param.name; });

TEST(VertexAttributes, textFormListsAliasUsageComponentsAndOffset)
{
    // The usage appears as its bit value, and every entry ends in a newline, including the last,
    // so the closing bracket stands on a line of its own.
    EXPECT_EQ(toUtf8(spriteLayout().toString()),
              "[(a_position, 1, 2, 0)\n(a_color, 4, 4, 8)\n(a_texCoord0, 16, 2, 12)\n]");
}

TEST(VertexAttributes, iteratesInOrder)
{
    VertexAttributes attributes = spriteLayout();
    std::vector<std::string> aliases;
    VertexAttributes::ReadonlyIterator& it = attributes.iterator();
    while (it.hasNext())
    {
        aliases.push_back(toUtf8(it.next().alias));
    }
    EXPECT_EQ(aliases, (std::vector<std::string>{"a_position", "a_color", "a_texCoord0"}));
    // The iterator can itself be asked for an iterator and must return the same object, not a
    // copy, so its position is kept.
    EXPECT_EQ(&it.iterator(), &it);
}

TEST(VertexAttributes, olderIteratorFailsAsNestedAndTheNewerOneWorks)
{
    VertexAttributes attributes = spriteLayout();
    VertexAttributes::ReadonlyIterator& first = attributes.iterator();
    VertexAttributes::ReadonlyIterator& second = attributes.iterator();
    // An assertion that stops the test, since the checks below mean nothing if both requests
    // returned the same object.
    ASSERT_NE(&first, &second);
    try
    {
        // Asking for the second iterator has made the first one invalid. Even the harmless query
        // hasNext must throw, so that nested loops over one set fail loudly instead of disturbing
        // each other.
        first.hasNext();
        FAIL() << "nested use accepted";
    }
    catch (const ZidRuntimeException& e)
    {
        EXPECT_EQ(std::string(e.what()), "#iterator() cannot be used nested.");
    }
    EXPECT_THROW(first.next(), ZidRuntimeException);
    // The failed calls on the older iterator must not have moved or disabled the newer one, which
    // still starts at the first attribute.
    EXPECT_TRUE(second.hasNext());
    EXPECT_EQ(toUtf8(second.next().alias), "a_position");
}

TEST(VertexAttributes, nextPastTheEndCarriesTheIndex)
{
    VertexAttributes attributes{VertexAttribute(Usage::Position, 2, u"a_position")};
    VertexAttributes::ReadonlyIterator& it = attributes.iterator();
    // Uses up the only attribute at index 0. The following call asks for index 1, and that number
    // is the whole error message.
    it.next();
    try
    {
        it.next();
        FAIL() << "next past the end accepted";
    }
    catch (const NoSuchElementError& e)
    {
        EXPECT_EQ(std::string(e.what()), "1");
    }
}

TEST(VertexAttributes, removeIsNeverAllowed)
{
    VertexAttributes attributes = spriteLayout();
    try
    {
        // Called before any next(), so the refusal does not depend on the iterator's position: the
        // set's layout is fixed once built.
        attributes.iterator().remove();
        FAIL() << "remove accepted";
    }
    catch (const ZidRuntimeException& e)
    {
        EXPECT_EQ(std::string(e.what()), "Remove not allowed.");
    }
}

TEST(VertexAttributes, copyHasItsOwnIterators)
{
    VertexAttributes original = spriteLayout();
    VertexAttributes::ReadonlyIterator& it = original.iterator();
    VertexAttributes copy(original);
    // If the copy shared iterators with its source, this request would make the original's
    // iterator the older one, and the hasNext call below would throw.
    copy.iterator();
    EXPECT_TRUE(it.hasNext()); // the copy's request does not invalidate the original's iterator
    EXPECT_TRUE(copy.equals(original));
}

} // namespace
} // namespace zid
