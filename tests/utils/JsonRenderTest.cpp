// The texts a value tree renders to (prettyPrint under each output type and width, toString, excerpt),
// compared byte for byte with texts kept in tests/data/utils/rendered-trees.txt: deep, wide and
// mixed trees, escapes, numbers and empty containers. The kept file holds, for each case, a line
// "<name> <byte count>" and then that many bytes of UTF-8 and a newline. Then what a deep
// rendering asks of the heap: about the text's own bytes, once.

#include "support/HeapWatch.hpp"
#include "support/TestPaths.hpp"
#include "utils/Errors.hpp"
#include "utils/JsonReader.hpp"
#include "utils/JsonValue.hpp"
#include "utils/JsonWriter.hpp"
#include "utils/Text.hpp"

#include <cstdint>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace
{

using zid::JsonReader;
using zid::JsonValue;
using OutputType = zid::JsonWriter::OutputType;

std::u16string repeated(std::u16string_view piece, int count)
{
    std::u16string text;
    for (int i = 0; i < count; ++i)
    {
        text += piece;
    }
    return text;
}

struct Input
{
    const char* name;
    std::u16string text;
};

std::vector<Input> inputs()
{
    return {
        {"deepArrays", repeated(u"[", 48) + u"x" + repeated(u"]", 48)},
        {"deepArraysWithSiblings", repeated(u"[1,", 40) + u"[]" + repeated(u",\"s\"]", 40)},
        {"deepObjects", repeated(u"{a:", 40) + u"{v:1}" + repeated(u"}", 40)},
        {"deepMixed", repeated(u"[{k:[true,", 20) + u"null" + repeated(u"],n:2.5},3]", 20)},
        {"wideFlat",
         u"{s:\"a b\",e:\"q\\\"\\\\\\n\\t\\u0001\",t:\"true\",n:null,i:-12,d:2.50,z:-0.0,big:1e20,"
         u"tiny:1.5e-5,inf:1e999,\"a:b\":\"x,y\",\"\":\"\",\"//c\":\"}x\",u:\"\u00e9\u4e2d\",b:false}"},
        {"numbers", u"[[1,2,3],[4.5,-6,7e300],[],[0.1,0.2,0.30000000000000004,9.3e18,-9.3e18]]"},
        {"emptyAndSingle", u"{o:{},a:[],b:[[]],c:[{}],d:[[[1]]],e:{f:{}}}"},
        {"longLines", u"{first:\"" + repeated(u"word ", 30) + u"\",list:[" + repeated(u"\"item\",", 40) +
                          u"\"end\"],deep:[[" + repeated(u"12345,", 30) + u"6]]}"},
        {"plainString", u"\"say \\\"hi\\\"\""},
        {"plainNumber", u"12.50"},
    };
}

// One way of rendering a tree.
struct Rendering
{
    const char* name;
    // prettyPrint with these settings when set, else toString() or excerpt(excerptLength).
    std::optional<OutputType> outputType;
    int32_t columns = 0;
    bool wrapNumericArrays = false;
    int32_t excerptLength = -1;
    // Rendered from the root's first child (a named member of an object) rather than the root.
    bool firstChild = false;
};

const Rendering RENDERINGS[] = {
    {"minimal0", OutputType::minimal, 0},
    {"json40", OutputType::json, 40},
    {"javascriptWide", OutputType::javascript, 100000},
    {"jsonWrapNumbers", OutputType::json, 0, true},
    {"minimal60Wrap", OutputType::minimal, 60, true},
    {"toString", std::nullopt},
    {"excerpt200", std::nullopt, 0, false, 200},
    {"excerpt31", std::nullopt, 0, false, 31},
    {"excerpt0", std::nullopt, 0, false, 0},
    {"firstChildToString", std::nullopt, 0, false, -1, true},
    {"firstChildJson40", OutputType::json, 40, false, -1, true},
};

std::u16string render(const JsonValue& root, const Rendering& how)
{
    const JsonValue& value = how.firstChild && root.child != nullptr ? *root.child : root;
    if (how.outputType)
    {
        JsonValue::PrettyPrintSettings settings;
        settings.outputType = how.outputType;
        settings.singleLineColumns = how.columns;
        settings.wrapNumericArrays = how.wrapNumericArrays;
        return value.prettyPrint(settings);
    }
    return how.excerptLength >= 0 ? value.excerpt(how.excerptLength) : value.toString();
}

std::map<std::string, std::string> keptTexts()
{
    std::ifstream file(std::string(ZID_TEST_DATA_DIR) + "/utils/rendered-trees.txt", std::ios::binary);
    std::map<std::string, std::string> kept;
    std::string header;
    while (std::getline(file, header))
    {
        std::istringstream fields(header);
        std::string name;
        size_t bytes = 0;
        if (!(fields >> name >> bytes))
        {
            ADD_FAILURE() << "bad header: " << header;
            break;
        }
        std::string text(bytes, '\0');
        file.read(text.data(), static_cast<std::streamsize>(bytes));
        file.get();
        kept[name] = text;
    }
    return kept;
}

struct RenderCase
{
    Input input;
    Rendering rendering;
};

class JsonRender : public testing::TestWithParam<RenderCase>
{
protected:
    static void SetUpTestSuite() { kept = keptTexts(); }
    static inline std::map<std::string, std::string> kept;
};

TEST_P(JsonRender, givesTheKeptText)
{
    const RenderCase& c = GetParam();
    JsonReader reader;
    const std::unique_ptr<JsonValue> root = reader.parse(c.input.text);
    ASSERT_TRUE(root);
    const std::string key = std::string(c.input.name) + "." + c.rendering.name;
    const auto found = kept.find(key);
    ASSERT_NE(found, kept.end()) << "no kept text for " << key;
    const std::string rendered = zid::toUtf8(render(*root, c.rendering));
    EXPECT_EQ(rendered.size(), found->second.size());
    EXPECT_TRUE(rendered == found->second) << rendered;
}

std::vector<RenderCase> renderCases()
{
    std::vector<RenderCase> cases;
    for (const Input& input : inputs())
    {
        for (const Rendering& rendering : RENDERINGS)
        {
            cases.push_back({input, rendering});
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Trees, JsonRender, testing::ValuesIn(renderCases()),
                         [](const testing::TestParamInfo<RenderCase>& param)
                         { return std::string(param.param.input.name) + "_" + param.param.rendering.name; });

// Nested arrays `depth` deep, each level holding a number and the next level.
std::unique_ptr<JsonValue> nested(int depth)
{
    JsonReader reader;
    return reader.parse(repeated(u"[1,", depth) + u"x" + repeated(u"]", depth));
}

// The text of a tree 3,000 deep is nine million characters, nearly all indentation: rendering it
// requests those bytes once, not a growing buffer and then a copy of it.
TEST(JsonRenderMemory, aDeepTreeAsksForItsTextOnce)
{
    if (!zid::testing::HeapWatch::available())
    {
        GTEST_SKIP() << "the heap cannot be watched in this build";
    }
    const auto root = nested(3000);
    ASSERT_TRUE(root);
    for (const bool pretty : {false, true})
    {
        SCOPED_TRACE(pretty ? "prettyPrint" : "toString");
        size_t requested = 0;
        size_t textBytes = 0;
        {
            zid::testing::HeapWatch watch;
            const std::u16string text = pretty ? root->prettyPrint(OutputType::json, 40) : root->toString();
            requested = watch.totalBytes();
            textBytes = (text.size() + 1) * sizeof(char16_t);
        }
        EXPECT_GT(textBytes, size_t{17'000'000});
        EXPECT_LE(requested, textBytes + textBytes / 20);
    }
}

// Nested 66,000 deep, the text would be over four billion characters: refused with the string
// builder's capacity error before any of it is made.
TEST(JsonRenderMemory, aTextPastTheCapacityIsRefusedBeforeItIsMade)
{
    const auto root = nested(66000);
    ASSERT_TRUE(root);
    const bool watched = zid::testing::HeapWatch::available();
    for (const bool pretty : {false, true})
    {
        SCOPED_TRACE(pretty ? "prettyPrint" : "toString");
        zid::testing::HeapWatch watch;
        try
        {
            (void)(pretty ? root->prettyPrint(OutputType::minimal, 0) : root->toString());
            ADD_FAILURE() << "no error";
        }
        catch (const zid::ZidRuntimeException& error)
        {
            EXPECT_STREQ(error.what(), "StringBuilder capacity exceeds 2147483647");
        }
        if (watched)
        {
            // The walk's own stack of 66,000 levels is a few megabytes; the text would be 8 GB.
            EXPECT_LT(watch.largestRequest(), size_t{64} << 20);
        }
    }
}

} // namespace
