// The JSON reader on arbitrary UTF-8 input: only SerializationException may escape a parse, read
// from the decoded text or straight from the bytes, with the same outcome both ways; every
// tree it returns has consistent links; and the tree pretty-printed under each output type reads
// back as an equal tree (under json without raw control characters).
//
// Only trees at most MAX_RENDERED_DEPTH deep are rendered: indentation grows with the depth, so a
// short input nested thousands deep renders to hundreds of millions of characters, which is the
// text's own size and not a fault (a benchmark shows rendering cost follows that size). Deeper
// trees are compared node by node instead.

#include "utils/JsonReader.hpp"
#include "utils/JsonValue.hpp"
#include "utils/JsonWriter.hpp"
#include "utils/SerializationException.hpp"
#include "utils/Text.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace
{

using zid::JsonValue;
using OutputType = zid::JsonWriter::OutputType;

[[noreturn]] void fail(const char* what, std::u16string_view text)
{
    std::fprintf(stderr, "%s\n%s\n", what, zid::toUtf8(text).c_str());
    std::abort();
}

constexpr int32_t MAX_RENDERED_DEPTH = 64;

// Checks the links and gives the depth of the deepest node (the root is 1).
int32_t checkLinks(const JsonValue& root)
{
    if (root.parent != nullptr || root.prev != nullptr || root.next != nullptr || root.name())
    {
        fail("root has links or a name", u"");
    }
    int32_t deepest = 0;
    std::vector<std::pair<const JsonValue*, int32_t>> pending{{&root, 1}};
    while (!pending.empty())
    {
        const auto [node, depth] = pending.back();
        pending.pop_back();
        deepest = std::max(deepest, depth);
        if (node->isValue() && (node->child != nullptr || node->size != 0))
        {
            fail("plain value with children", u"");
        }
        int32_t count = 0;
        const JsonValue* previous = nullptr;
        for (const JsonValue* c = node->child; c != nullptr; c = c->next)
        {
            if (c->parent != node || c->prev != previous || node->isObject() != c->name().has_value())
            {
                fail("inconsistent child links", node->trace());
            }
            if (c->isString() && !c->asString())
            {
                fail("string without text", c->trace());
            }
            previous = c;
            ++count;
            pending.emplace_back(c, depth + 1);
        }
        if (count != node->size)
        {
            fail("size differs from the chain", node->trace());
        }
    }
    return deepest;
}

// Whether two trees read from the same text are the same: types, names, sizes and texts.
bool identicalTrees(const JsonValue& first, const JsonValue& second)
{
    std::vector<std::pair<const JsonValue*, const JsonValue*>> pending{{&first, &second}};
    while (!pending.empty())
    {
        const auto [a, b] = pending.back();
        pending.pop_back();
        if (a->type() != b->type() || a->name() != b->name() || a->size != b->size)
        {
            return false;
        }
        if (a->isValue() && a->asString() != b->asString())
        {
            return false;
        }
        for (const JsonValue *x = a->child, *y = b->child; x != nullptr && y != nullptr;
             x = x->next, y = y->next)
        {
            pending.emplace_back(x, y);
        }
    }
    return true;
}

bool isWholeLong(double v)
{
    return v == std::trunc(v) && v >= -9223372036854775808.0 && v < 9223372036854775808.0;
}

// Whether `b`, read back from the printed form of `a`, holds the same value. Numbers compare by
// value (a whole double prints as an integer, negative zero as -0.0); a non-finite double prints as its text;
// under minimal a text that looks like a number reads back as that number, with the same text.
bool sameValue(const JsonValue& a, const JsonValue& b, OutputType type)
{
    switch (a.type())
    {
    case JsonValue::ValueType::stringValue:
        return (b.isString() || (type == OutputType::minimal && b.isNumber())) &&
               a.asString() == b.asString();
    case JsonValue::ValueType::longValue:
        return b.isLong() && a.asLong() == b.asLong();
    case JsonValue::ValueType::doubleValue:
    {
        const double d = a.asDouble();
        if (!std::isfinite(d))
        {
            if (!b.isString())
            {
                return false;
            }
            const double back = b.asDouble();
            return std::isnan(d) ? std::isnan(back) : back == d;
        }
        if (d == 0.0 && std::signbit(d))
        {
            // Negative zero prints as "-0.0", so that it reads back with its sign.
            return b.isDouble() && b.asDouble() == 0.0 && std::signbit(b.asDouble());
        }
        if (isWholeLong(d))
        {
            return b.isLong() && static_cast<double>(b.asLong()) == d;
        }
        return b.isDouble() && b.asDouble() == d;
    }
    case JsonValue::ValueType::booleanValue:
        return b.isBoolean() && a.asBoolean() == b.asBoolean();
    case JsonValue::ValueType::nullValue:
        return b.isNull();
    case JsonValue::ValueType::object:
    case JsonValue::ValueType::array:
        return b.type() == a.type() && b.size == a.size;
    }
    return false;
}

void compareTrees(const JsonValue& original, const JsonValue& reread, OutputType type,
                  std::u16string_view printed)
{
    std::vector<std::pair<const JsonValue*, const JsonValue*>> pending{{&original, &reread}};
    while (!pending.empty())
    {
        const auto [a, b] = pending.back();
        pending.pop_back();
        if (!sameValue(*a, *b, type) || a->name() != b->name())
        {
            fail("printed tree reads back different", printed);
        }
        for (const JsonValue *x = a->child, *y = b->child; x != nullptr; x = x->next, y = y->next)
        {
            pending.emplace_back(x, y);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::u16string text = zid::fromUtf8(bytes);
    zid::JsonReader reader;
    std::unique_ptr<JsonValue> root;
    std::string textError;
    try
    {
        root = reader.parse(text);
    }
    catch (const zid::SerializationException& e)
    {
        textError = e.what();
    }

    // Read straight from the bytes, the document gives what its decoded text gives: the same tree
    // or the same error.
    std::unique_ptr<JsonValue> fromBytes;
    std::string bytesError;
    try
    {
        fromBytes = reader.parseUtf8(bytes);
    }
    catch (const zid::SerializationException& e)
    {
        bytesError = e.what();
    }
    if (textError != bytesError)
    {
        fail("reading the bytes and reading the text fail differently",
             zid::fromUtf8(textError + "\n" + bytesError));
    }
    if ((root == nullptr) != (fromBytes == nullptr) ||
        (root != nullptr && !identicalTrees(*root, *fromBytes)))
    {
        fail("reading the bytes and reading the text give different trees", text);
    }
    if (!root)
    {
        return 0;
    }
    if (checkLinks(*root) > MAX_RENDERED_DEPTH)
    {
        return 0;
    }
    if (root->toString() != fromBytes->toString())
    {
        fail("the trees of the bytes and of the text render differently", text);
    }

    JsonValue::PrettyPrintSettings settings;
    settings.singleLineColumns = size > 0 ? data[0] % 64 : 0;
    settings.wrapNumericArrays = size > 0 && (data[0] & 0x40) != 0;
    for (const OutputType type : {OutputType::json, OutputType::javascript, OutputType::minimal})
    {
        settings.outputType = type;
        const std::u16string printed = root->prettyPrint(settings);
        if (type == OutputType::json)
        {
            for (const char16_t c : printed)
            {
                if (c < 0x20 && c != u'\n' && c != u'\t')
                {
                    fail("raw control character in json output", printed);
                }
            }
        }
        std::unique_ptr<JsonValue> again;
        try
        {
            again = reader.parse(printed);
        }
        catch (const zid::SerializationException& e)
        {
            fail(e.what(), printed);
        }
        if (!again)
        {
            fail("printed tree reads back as nothing", printed);
        }
        checkLinks(*again);
        compareTrees(*root, *again, type, printed);
    }
    return 0;
}
