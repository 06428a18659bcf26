// The strict JSON scan and the quoter on arbitrary bytes: the 8-bit and 16-bit scans agree on the
// same code units; a flat object is a strict value whose members are all scalars; a text taken
// under the UTF-8 rule is well-formed UTF-8 and survives the trip to 16-bit text and back; the
// strict reader takes what the scan takes and builds the lenient reader's tree from it; and every
// quoted text, 8-bit or 16-bit, in every control form, is one strict JSON string.

#include "utils/JsonReader.hpp"
#include "utils/JsonStrict.hpp"
#include "utils/JsonValue.hpp"
#include "utils/StrictJsonReader.hpp"
#include "utils/StringBuilder.hpp"
#include "utils/Text.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace
{

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "json strict: %s\n", what);
    std::abort();
}

// Whether two trees hold the same nodes: types, names, texts and sizes, in the same order.
bool sameTree(const zid::JsonValue& a, const zid::JsonValue& b)
{
    if (a.type() != b.type() || a.name_ != b.name_ || a.size != b.size ||
        (a.isValue() && a.asString() != b.asString()))
    {
        return false;
    }
    const zid::JsonValue* x = a.child;
    const zid::JsonValue* y = b.child;
    for (; x != nullptr && y != nullptr; x = x->next, y = y->next)
    {
        if (!sameTree(*x, *y))
        {
            return false;
        }
    }
    return x == nullptr && y == nullptr;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // A small limit now and then, so that the limit's edge is reached by short inputs.
    zid::JsonStrictOptions plain;
    if (size > 0 && data[0] == '[' && size % 7 == 0)
    {
        plain.maxDepth = 3;
    }

    const bool taken = zid::scanStrictJson(bytes, plain);
    std::u16string widened;
    widened.reserve(size);
    for (const uint8_t b : std::string_view(reinterpret_cast<const char*>(data), size))
    {
        widened.push_back(static_cast<char16_t>(b));
    }
    if (zid::scanStrictJson(widened, plain) != taken)
    {
        fail("the 8-bit and 16-bit scans disagree");
    }

    zid::StrictJsonReader strictReader;
    std::unique_ptr<zid::JsonValue> tree;
    if (strictReader.read(widened, tree, plain) != taken || (tree != nullptr) != taken)
    {
        fail("the strict reader and the scan disagree");
    }
    if (taken)
    {
        zid::JsonReader lenient;
        const std::unique_ptr<zid::JsonValue> expected = lenient.parse(widened);
        if (expected == nullptr || !sameTree(*tree, *expected))
        {
            fail("the strict reader's tree is not the lenient reader's");
        }
    }

    zid::JsonStrictOptions flat;
    flat.flatObject = true;
    std::vector<zid::JsonStrictKind> kinds;
    if (zid::scanStrictJson(bytes, flat, &kinds))
    {
        if (!taken)
        {
            fail("a flat object that is not a strict value");
        }
        for (const zid::JsonStrictKind kind : kinds)
        {
            if (kind == zid::JsonStrictKind::object || kind == zid::JsonStrictKind::array)
            {
                fail("a container in a flat object");
            }
        }
    }

    zid::JsonStrictOptions utf8 = flat;
    utf8.requireUtf8 = true;
    if (zid::scanStrictJson(bytes, utf8))
    {
        if (!zid::isWellFormedUtf8(bytes) || zid::toUtf8(zid::fromUtf8(bytes)) != bytes)
        {
            fail("a body taken under the UTF-8 rule that is not UTF-8");
        }
    }

    for (const auto controls : {zid::JsonControlEscapes::named, zid::JsonControlEscapes::numeric})
    {
        if (!zid::scanStrictJson(std::string_view(zid::jsonQuoted(bytes, controls)), plain))
        {
            fail("a quoted text that is not a strict string");
        }
        zid::StringBuilder out;
        zid::appendJsonQuoted(out, zid::fromUtf8(bytes), controls);
        if (!zid::scanStrictJson(out.view(), plain))
        {
            fail("a quoted 16-bit text that is not a strict string");
        }
    }
    return 0;
}
