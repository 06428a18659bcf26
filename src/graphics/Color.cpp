/*
 * Converts colours between float components and hexadecimal text, hue-saturation-value triples and
 * packed integers. The unpackers cut an integer into bit fields and divide each by its maximum,
 * while toString packs the components first and then writes out the digits. The parser works
 * channel by channel straight into its target, so the order of its reads decides what a failure
 * leaves behind.
 */
#include "graphics/Color.hpp"

#include "utils/Errors.hpp"
#include "utils/Numbers.hpp"
#include "utils/Text.hpp"

#include <cmath>

namespace zid
{

Color& Color::set(const Color& other, float alpha_) noexcept
{
    r = other.r;
    g = other.g;
    b = other.b;
    a = clampUnit(alpha_);
    return *this;
}

std::u16string Color::toString() const
{
    // Red lands in the top byte so that the digits read RRGGBBAA; (1, 0.5, 0, 1) gives ff7f00ff,
    // as 127.5 is truncated to 127.
    const uint32_t v =
        field(r, 255.0f) << 24 | field(g, 255.0f) << 16 | field(b, 255.0f) << 8 | field(a, 255.0f);
    static constexpr char16_t digits[] = u"0123456789abcdef";
    std::u16string out(8, u'0');
    for (int i = 0; i < 8; ++i)
    {
        // The lowest four bits go to the last character; all eight positions are written, so
        // leading zeros stay.
        out[static_cast<size_t>(7 - i)] = digits[(v >> (4 * i)) & 0xFu];
    }
    return out;
}

float* Color::toHsv(float* hsv) const noexcept
{
    const float max = std::fmax(std::fmax(r, g), b);
    const float min = std::fmin(std::fmin(r, g), b);
    const float range = max - min;
    // A grey has no hue; taking 0 here also avoids dividing by a zero range below.
    if (range == 0.0f)
    {
        hsv[0] = 0.0f;
    }
    else if (max == r)
    {
        // With blue above green the quotient is negative, so 360 is added and fmod wraps the sum:
        // (1, 0, 0.5) gives -30 + 360 = 330, while pure red gives 0 and not 360.
        hsv[0] = std::fmod(60.0f * (g - b) / range + 360.0f, 360.0f);
    }
    else if (max == g)
    {
        hsv[0] = 60.0f * (b - r) / range + 120.0f;
    }
    else
    {
        hsv[0] = 60.0f * (r - g) / range + 240.0f;
    }
    // Black would divide zero by zero, so its saturation is set to 0.
    hsv[1] = max > 0.0f ? 1.0f - min / max : 0.0f;
    hsv[2] = max;
    return hsv;
}

Color& Color::fromHsv(float h, float s, float v) noexcept
{
    // The hue circle becomes six sectors: i picks the sector and f is the position inside it.
    // Adding 6 lifts a small negative hue into range, so -30 gives 5.5.
    const float x = std::fmod(h / 60.0f + 6.0f, 6.0f);
    const int32_t i = toInt(x);
    const float f = x - static_cast<float>(i);
    // p is the lowest channel, q falls and t rises across a sector. Hue 90 with s and v at 1 gives
    // i = 1, f = 0.5 and q = 0.5, hence (0.5, 1, 0).
    const float p = v * (1.0f - s);
    const float q = v * (1.0f - s * f);
    const float t = v * (1.0f - s * (1.0f - f));
    switch (i)
    {
    case 0:
        r = v;
        g = t;
        b = p;
        break;
    case 1:
        r = q;
        g = v;
        b = p;
        break;
    case 2:
        r = p;
        g = v;
        b = t;
        break;
    case 3:
        r = p;
        g = q;
        b = v;
        break;
    case 4:
        r = t;
        g = p;
        b = v;
        break;
    default:
        r = v;
        g = p;
        b = q;
        break;
    }
    return clamp();
}

void Color::argb8888ToColor(Color& target, int32_t value) noexcept
{
    // Unsigned, so the shifts bring in no sign bits; unit then keeps just the low eight bits of
    // each result.
    const auto v = static_cast<uint32_t>(value);
    target.a = unit(v >> 24, 255.0f);
    target.r = unit(v >> 16, 255.0f);
    target.g = unit(v >> 8, 255.0f);
    target.b = unit(v, 255.0f);
}

void Color::abgr8888ToColor(Color& target, int32_t value) noexcept
{
    const auto v = static_cast<uint32_t>(value);
    target.a = unit(v >> 24, 255.0f);
    target.b = unit(v >> 16, 255.0f);
    target.g = unit(v >> 8, 255.0f);
    target.r = unit(v, 255.0f);
}

void Color::rgba4444ToColor(Color& target, int32_t value) noexcept
{
    const auto v = static_cast<uint32_t>(value);
    target.r = static_cast<float>((v & 0x0000F000u) >> 12) / 15.0f;
    target.g = static_cast<float>((v & 0x00000F00u) >> 8) / 15.0f;
    target.b = static_cast<float>((v & 0x000000F0u) >> 4) / 15.0f;
    target.a = static_cast<float>(v & 0x0000000Fu) / 15.0f;
}

void Color::rgb888ToColor(Color& target, int32_t value) noexcept
{
    const auto v = static_cast<uint32_t>(value);
    target.r = unit(v >> 16, 255.0f);
    target.g = unit(v >> 8, 255.0f);
    target.b = unit(v, 255.0f);
}

void Color::rgb565ToColor(Color& target, int32_t value) noexcept
{
    const auto v = static_cast<uint32_t>(value);
    // Green has six bits and the others five, hence 63 against 31; a full field gives exactly 1.
    target.r = static_cast<float>((v & 0x0000F800u) >> 11) / 31.0f;
    target.g = static_cast<float>((v & 0x000007E0u) >> 5) / 63.0f;
    target.b = static_cast<float>(v & 0x0000001Fu) / 31.0f;
}

namespace
{

// The channel in characters [start, start + 2) of text, as a byte divided by 255.
float readChannel(std::u16string_view text, std::u16string_view whole, size_t start)
{
    // Tested before indexing; the message carries the whole text, including a "#" that was
    // stripped.
    if (text.size() < start + 2)
    {
        throw IndexError(u"Colour text too short: " + std::u16string(whole));
    }
    const int high = zid::hexDigitValue(text[start]);
    const int low = zid::hexDigitValue(text[start + 1]);
    if (high < 0 || low < 0)
    {
        throw ArgumentError(u"Not a hexadecimal byte: " + std::u16string(text.substr(start, 2)));
    }
    return static_cast<float>(high * 16 + low) / 255.0f;
}

} // namespace

Color& Color::valueOf(std::u16string_view hex, Color& target)
{
    std::u16string_view text = hex;
    if (!text.empty() && text[0] == u'#')
    {
        text.remove_prefix(1);
    }
    target.r = readChannel(text, hex, 0);
    target.g = readChannel(text, hex, 2);
    target.b = readChannel(text, hex, 4);
    // "#ff000080" leaves eight characters, so alpha is 128 / 255; with seven the odd one is
    // ignored.
    target.a = text.size() == 8 ? readChannel(text, hex, 6) : 1.0f;
    return target;
}

Color Color::valueOf(std::u16string_view hex)
{
    Color c;
    valueOf(hex, c);
    return c;
}

} // namespace zid
