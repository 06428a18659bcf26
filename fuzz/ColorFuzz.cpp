// Feeds arbitrary text to the colour parser: only the parser's index and argument errors may
// escape, a parsed colour has every component at a byte / 255, and every text form reads back as
// the same text. The input's bytes are read as 16-bit code units (little-endian pairs); its first
// 16 bytes are also used as four raw floats for the text-form round trip.

#include "graphics/Color.hpp"
#include "utils/Errors.hpp"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{

bool isHex(char16_t c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

void check(bool condition)
{
    if (!condition)
    {
        std::abort();
    }
}

bool isByteFraction(float v)
{
    const float scaled = v * 255.0f;
    return v >= 0.0f && v <= 1.0f && std::round(scaled) == scaled;
}

void roundTrip(const zid::Color& c)
{
    const std::u16string text = c.toString();
    check(text.size() == 8);
    const zid::Color back = zid::Color::valueOf(text);
    check(back.toString() == text);
    check(zid::Color::valueOf(u"#" + text).toString() == text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::u16string text(size / 2, u'\0');
    for (size_t i = 0; i < text.size(); ++i)
    {
        text[i] = static_cast<char16_t>(data[2 * i] | data[2 * i + 1] << 8);
    }
    const std::u16string_view rest =
        !text.empty() && text[0] == u'#' ? std::u16string_view(text).substr(1) : text;
    const size_t digitsRead = rest.size() == 8 ? 8 : 6;

    try
    {
        const zid::Color c = zid::Color::valueOf(text);
        check(rest.size() >= 6);
        for (size_t i = 0; i < digitsRead; ++i)
        {
            check(isHex(rest[i]));
        }
        check(isByteFraction(c.r) && isByteFraction(c.g) && isByteFraction(c.b) && isByteFraction(c.a));
        roundTrip(c);
    }
    catch (const zid::IndexError&)
    {
        check(rest.size() < 6);
    }
    catch (const zid::ArgumentError&)
    {
        bool foundBad = false;
        for (size_t i = 0; i < digitsRead && i < rest.size(); ++i)
        {
            foundBad = foundBad || !isHex(rest[i]);
        }
        check(foundBad);
    }

    if (size >= 16)
    {
        float components[4];
        std::memcpy(components, data, sizeof components);
        roundTrip(zid::Color(components[0], components[1], components[2], components[3]));
    }
    return 0;
}
