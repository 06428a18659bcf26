// The strict JSON scan and the quoter on arbitrary bytes: the 8-bit and 16-bit scans agree on the
// same code units; a flat object is a strict value whose members are all scalars; a text taken
// under the UTF-8 rule is well-formed UTF-8 and survives the trip to 16-bit text and back; and
// every quoted text, 8-bit or 16-bit, in every control form, is one strict JSON string.

#include "utils/JsonStrict.hpp"
#include "utils/StringBuilder.hpp"
#include "utils/Text.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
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
