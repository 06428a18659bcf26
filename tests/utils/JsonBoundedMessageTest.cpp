// Error texts of the JSON mapper quote a bounded excerpt of the value, so a deep or wide document
// costs the same to refuse as a small one, and nothing but the mapper's own error gets out.

#include "support/HeapWatch.hpp"
#include "utils/Errors.hpp"
#include "utils/Json.hpp"
#include "utils/JsonReader.hpp"
#include "utils/JsonValue.hpp"
#include "utils/SerializationException.hpp"
#include "utils/Text.hpp"

#include <cstdint>
#include <memory>
#include <string>

#include <gtest/gtest.h>

namespace zid
{
namespace
{

std::u16string nestedArrays(int32_t depth)
{
    std::u16string text(static_cast<size_t>(depth), u'[');
    text.append(static_cast<size_t>(depth), u']');
    return text;
}

std::unique_ptr<JsonValue> parse(std::u16string_view text)
{
    JsonReader reader;
    return reader.parse(text);
}

// The message of the error that reading `text` as an int raises, and what that cost.
struct Refusal
{
    std::u16string message;
    size_t heapBytes = 0;
};

Refusal refuseAsInt(const std::u16string& text)
{
    Json json;
    Refusal refusal;
    const testing::HeapWatch watch;
    try
    {
        json.fromJson(&Class::of<int32_t>(), text);
        ADD_FAILURE() << "read a nested array as an int";
    }
    catch (const SerializationException& e)
    {
        refusal.message = e.getMessage();
    }
    refusal.heapBytes = watch.totalBytes();
    return refusal;
}

TEST(JsonBoundedMessage, aDeepDocumentIsRefusedWithTheStartOfItsText)
{
    // Rendered in full, 16,000 nested arrays take one tab a level on every line: about 128
    // million tabs, with a builder doubling up to that.
    const std::u16string text = nestedArrays(16000);
    const Refusal refusal = refuseAsInt(text);
    const std::u16string start = parse(nestedArrays(40))->toString().substr(0, JsonValue::EXCERPT_LENGTH);
    ASSERT_LT(refusal.message.size(), 300u) << "the message quotes the whole document";
    EXPECT_EQ(toUtf8(refusal.message),
              toUtf8(u"Unable to convert value to required type: " + start + u"... (int)"));
    if (testing::HeapWatch::available())
    {
        // The document's own nodes and text, not its rendering.
        EXPECT_LT(refusal.heapBytes, 400 * text.size());
    }
}

TEST(JsonBoundedMessage, nestingBeyondWhatTextCanHoldIsStillTheMappersError)
{
    // In full, the rendering of 100,000 levels would exceed the largest text a builder holds.
    const Refusal refusal = refuseAsInt(nestedArrays(100000));
    ASSERT_LT(refusal.message.size(), 300u);
    EXPECT_EQ(refusal.message.substr(0, 43), u"Unable to convert value to required type: [");
}

TEST(JsonBoundedMessage, aWideFlatDocumentIsCutToo)
{
    std::u16string text = u"[";
    for (int32_t i = 0; i < 100000; ++i)
    {
        text += u"12345,";
    }
    text += u"x]";
    const Refusal refusal = refuseAsInt(text);
    const std::u16string full = parse(text)->toString();
    ASSERT_LT(refusal.message.size(), 300u) << "the message quotes the whole document";
    EXPECT_EQ(refusal.message, u"Unable to convert value to required type: " +
                                   full.substr(0, JsonValue::EXCERPT_LENGTH) + u"... (int)");
}

struct ExcerptCase
{
    const char* name;
    const char16_t* input;
    int32_t length;
};

class JsonValueExcerpt : public ::testing::TestWithParam<ExcerptCase>
{
};

// The excerpt is the start of toString(), whatever the layout does after the cut.
TEST_P(JsonValueExcerpt, isTheStartOfTheFullText)
{
    const ExcerptCase& c = GetParam();
    const std::unique_ptr<JsonValue> root = parse(c.input);
    ASSERT_NE(root, nullptr);
    const std::u16string full = root->toString();
    const std::u16string expected = full.size() <= static_cast<size_t>(c.length)
                                        ? full
                                        : full.substr(0, static_cast<size_t>(c.length)) + u"...";
    EXPECT_EQ(toUtf8(root->excerpt(c.length)), toUtf8(expected));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JsonValueExcerpt,
    ::testing::Values(ExcerptCase{"fitsWhole", u"{a:1,b:[1,2]}", 200},
                      ExcerptCase{"exactlyTheLength", u"[1,2]", 8}, ExcerptCase{"oneOver", u"[1,2]", 7},
                      ExcerptCase{"nothing", u"{a:1}", 0},
                      // Numeric arrays stay on one line; the cut falls inside that line.
                      ExcerptCase{"numericLine", u"[1,2,3,4,5,6,7,8,9,10,11,12]", 10},
                      // The one-line try of a flat object is undone after its first member.
                      ExcerptCase{"flatObjectWraps", u"{a:\"a long text value\",b:2,c:3}", 12},
                      ExcerptCase{"cutInsideTabs", u"[[[[[[[[[[[[1]]]]]]]]]]]]", 30},
                      ExcerptCase{"cutInsideAName", u"{outer:{inner:{deepest:true}}}", 11},
                      ExcerptCase{"namedValue", u"{name:\"value\"}", 3},
                      ExcerptCase{"plainString", u"\"a text longer than five\"", 5}),
    [](const ::testing::TestParamInfo<ExcerptCase>& param) { return std::string(param.param.name); });

} // namespace
} // namespace zid
