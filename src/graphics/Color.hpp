#pragma once

// The engine's RGBA colour: four floats, meant to lie in 0..1. A colour is a mutable value:
// operations change it in place and return it so that calls chain; only cpy and the one-argument
// valueOf make a new colour.
//
// Clamping: the four-float constructor and setter, fromHsv and the arithmetic (except
// premultiplyAlpha) clamp to 0..1; copying, the unpackers, the parser and field writes do not.
// The packers neither clamp nor mask: callers keep components in 0..1.
//
// Colours compare and hash by their ABGR8888 packing, so colours closer than one 8-bit step per
// component are equal. The named constants are constant-initialised and read-only, so they are
// valid before any static initialiser runs and may be read from any thread. Packing, unpacking
// and the arithmetic allocate nothing.

#include "utils/NumberUtils.hpp"
#include "utils/Numbers.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace zid
{

class Color
{
public:
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;

    static const Color CLEAR;
    static const Color CLEAR_WHITE;
    static const Color BLACK;
    static const Color WHITE;
    static const Color LIGHT_GRAY;
    static const Color GRAY;
    static const Color DARK_GRAY;
    static const Color BLUE;
    static const Color NAVY;
    static const Color ROYAL;
    static const Color SLATE;
    static const Color SKY;
    static const Color CYAN;
    static const Color TEAL;
    static const Color GREEN;
    static const Color CHARTREUSE;
    static const Color LIME;
    static const Color FOREST;
    static const Color OLIVE;
    static const Color YELLOW;
    static const Color GOLD;
    static const Color GOLDENROD;
    static const Color ORANGE;
    static const Color BROWN;
    static const Color TAN;
    static const Color FIREBRICK;
    static const Color RED;
    static const Color SCARLET;
    static const Color CORAL;
    static const Color SALMON;
    static const Color PINK;
    static const Color MAGENTA;
    static const Color PURPLE;
    static const Color VIOLET;
    static const Color MAROON;

    // The packed vertex colour of WHITE (bits 0xFEFFFFFF).
    static constexpr float WHITE_FLOAT_BITS = NumberUtils::intToFloatColor(-1);

    // (0, 0, 0, 0).
    constexpr Color() noexcept = default;
    // From a packed RGBA8888 int, not clamped.
    constexpr explicit Color(int32_t rgba8888) noexcept { rgba8888ToColor(*this, rgba8888); }
    // Clamped to 0..1.
    constexpr Color(float r_, float g_, float b_, float a_) noexcept : r(r_), g(g_), b(b_), a(a_) { clamp(); }
    // A copy, not clamped.
    constexpr Color(const Color& other) noexcept = default;
    constexpr Color& operator=(const Color& other) noexcept = default;

    // Copies r, g, b, a (not clamped).
    constexpr Color& set(const Color& other) noexcept
    {
        r = other.r;
        g = other.g;
        b = other.b;
        a = other.a;
        return *this;
    }
    // Copies r, g, b; alpha limited to 0..1.
    Color& set(const Color& other, float alpha_) noexcept;
    // Clamped.
    constexpr Color& set(float r_, float g_, float b_, float a_) noexcept
    {
        r = r_;
        g = g_;
        b = b_;
        a = a_;
        return clamp();
    }
    // As rgba8888ToColor.
    constexpr Color& set(int32_t rgba8888) noexcept
    {
        rgba8888ToColor(*this, rgba8888);
        return *this;
    }

    Color& add(const Color& c) noexcept { return add(c.r, c.g, c.b, c.a); }
    Color& add(float r_, float g_, float b_, float a_) noexcept
    {
        return set(r + r_, g + g_, b + b_, a + a_);
    }
    Color& sub(const Color& c) noexcept { return sub(c.r, c.g, c.b, c.a); }
    Color& sub(float r_, float g_, float b_, float a_) noexcept
    {
        return set(r - r_, g - g_, b - b_, a - a_);
    }
    Color& mul(const Color& c) noexcept { return mul(c.r, c.g, c.b, c.a); }
    Color& mul(float r_, float g_, float b_, float a_) noexcept
    {
        return set(r * r_, g * g_, b * b_, a * a_);
    }
    Color& mul(float value) noexcept { return set(r * value, g * value, b * value, a * value); }
    // Each component c becomes c + t * (target - c), alpha included; clamped.
    Color& lerp(const Color& target, float t) noexcept
    {
        return lerp(target.r, target.g, target.b, target.a, t);
    }
    Color& lerp(float r_, float g_, float b_, float a_, float t) noexcept
    {
        return set(r + t * (r_ - r), g + t * (g_ - g), b + t * (b_ - b), a + t * (a_ - a));
    }
    // r, g and b multiplied by a; not clamped.
    Color& premultiplyAlpha() noexcept
    {
        r *= a;
        g *= a;
        b *= a;
        return *this;
    }
    // Each component limited to 0..1 (NaN is left as it is).
    constexpr Color& clamp() noexcept
    {
        r = clampUnit(r);
        g = clampUnit(g);
        b = clampUnit(b);
        a = clampUnit(a);
        return *this;
    }
    Color cpy() const noexcept { return Color(*this); }

    // The ABGR8888 packing.
    int32_t toIntBits() const noexcept
    {
        return static_cast<int32_t>(field(a, 255.0f) << 24 | field(b, 255.0f) << 16 | field(g, 255.0f) << 8 |
                                    field(r, 255.0f));
    }
    // The packed vertex colour.
    float toFloatBits() const noexcept { return NumberUtils::intToFloatColor(toIntBits()); }
    // Eight lower-case hexadecimal digits RRGGBBAA.
    std::u16string toString() const;

    // Writes hue (degrees), saturation and value (0..1) into hsv[0..2]; returns hsv.
    float* toHsv(float* hsv) const noexcept;
    // Sets r, g, b from hue (degrees, any value), saturation and value; alpha unchanged; clamped.
    Color& fromHsv(float h, float s, float v) noexcept;
    Color& fromHsv(const float* hsv) noexcept { return fromHsv(hsv[0], hsv[1], hsv[2]); }

    // Equal ABGR8888 packings.
    bool equals(const Color& other) const noexcept
    {
        return this == &other || toIntBits() == other.toIntBits();
    }
    bool operator==(const Color& other) const noexcept { return equals(other); }
    // The ABGR8888 packing.
    int32_t hashCode() const noexcept { return toIntBits(); }

    // Packers: each field is component * field maximum in float, truncated toward zero, shifted
    // into place; nothing is clamped or masked.
    static int32_t rgba8888(float r, float g, float b, float a) noexcept
    {
        return static_cast<int32_t>(field(r, 255.0f) << 24 | field(g, 255.0f) << 16 | field(b, 255.0f) << 8 |
                                    field(a, 255.0f));
    }
    static int32_t rgba8888(const Color& c) noexcept { return rgba8888(c.r, c.g, c.b, c.a); }
    // Alpha first.
    static int32_t argb8888(float a, float r, float g, float b) noexcept
    {
        return static_cast<int32_t>(field(a, 255.0f) << 24 | field(r, 255.0f) << 16 | field(g, 255.0f) << 8 |
                                    field(b, 255.0f));
    }
    static int32_t argb8888(const Color& c) noexcept { return argb8888(c.a, c.r, c.g, c.b); }
    static int32_t rgb888(float r, float g, float b) noexcept
    {
        return static_cast<int32_t>(field(r, 255.0f) << 16 | field(g, 255.0f) << 8 | field(b, 255.0f));
    }
    static int32_t rgb888(const Color& c) noexcept { return rgb888(c.r, c.g, c.b); }
    static int32_t rgb565(float r, float g, float b) noexcept
    {
        return static_cast<int32_t>(field(r, 31.0f) << 11 | field(g, 63.0f) << 5 | field(b, 31.0f));
    }
    static int32_t rgb565(const Color& c) noexcept { return rgb565(c.r, c.g, c.b); }
    static int32_t rgba4444(float r, float g, float b, float a) noexcept
    {
        return static_cast<int32_t>(field(r, 15.0f) << 12 | field(g, 15.0f) << 8 | field(b, 15.0f) << 4 |
                                    field(a, 15.0f));
    }
    static int32_t rgba4444(const Color& c) noexcept { return rgba4444(c.r, c.g, c.b, c.a); }
    static int32_t luminanceAlpha(float luminance, float alpha) noexcept
    {
        return static_cast<int32_t>(field(luminance, 255.0f) << 8 | field(alpha, 255.0f));
    }
    static int32_t alpha(float value) noexcept { return toInt(value * 255.0f); }
    // (a << 24) | (b << 16) | (g << 8) | r; the ints are not masked.
    static int32_t toIntBits(int32_t r, int32_t g, int32_t b, int32_t a) noexcept
    {
        return shiftLeft(a, 24) | shiftLeft(b, 16) | shiftLeft(g, 8) | r;
    }
    // The packed vertex colour of the ABGR8888 value of the components.
    static float toFloatBits(float r, float g, float b, float a) noexcept
    {
        return NumberUtils::intToFloatColor(static_cast<int32_t>(
            field(a, 255.0f) << 24 | field(b, 255.0f) << 16 | field(g, 255.0f) << 8 | field(r, 255.0f)));
    }
    static float toFloatBits(int32_t r, int32_t g, int32_t b, int32_t a) noexcept
    {
        return NumberUtils::intToFloatColor(toIntBits(r, g, b, a));
    }

    // Unpackers: each field isolated, shifted down without sign extension and divided by its
    // maximum in float. Nothing is clamped.
    static constexpr void rgba8888ToColor(Color& target, int32_t value) noexcept
    {
        const auto v = static_cast<uint32_t>(value);
        target.r = unit(v >> 24, 255.0f);
        target.g = unit(v >> 16, 255.0f);
        target.b = unit(v >> 8, 255.0f);
        target.a = unit(v, 255.0f);
    }
    static void argb8888ToColor(Color& target, int32_t value) noexcept;
    static void abgr8888ToColor(Color& target, int32_t value) noexcept;
    // The packed vertex colour, widened back to an ABGR8888 int first (alpha 254 becomes 255).
    static void abgr8888ToColor(Color& target, float packed) noexcept
    {
        abgr8888ToColor(target, NumberUtils::floatToIntColor(packed));
    }
    static void rgba4444ToColor(Color& target, int32_t value) noexcept;
    // r, g, b only; the target's alpha stays.
    static void rgb888ToColor(Color& target, int32_t value) noexcept;
    // r, g, b only; the target's alpha stays.
    static void rgb565ToColor(Color& target, int32_t value) noexcept;

    // Parses "RRGGBB" or "RRGGBBAA", optionally after one "#": exactly two hexadecimal digits
    // (0-9, a-f, A-F) per channel; signs, blanks and "0x" are not digits. Alpha is read only when
    // exactly eight characters remain, else it is 1 and characters after the sixth are ignored.
    // Each channel is stored right after it is read, in the order r, g, b, a, and nothing is clamped.
    // Throws IndexError "Colour text too short: " + the text when a channel's two
    // characters are missing (empty text, or fewer than six after the "#"), and
    // ArgumentError "Not a hexadecimal byte: " + the pair when a pair has another
    // character; channels read before the failure keep their new values in the target.
    static Color& valueOf(std::u16string_view hex, Color& target);
    static Color valueOf(std::u16string_view hex);

private:
    static constexpr float clampUnit(float v) noexcept { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }
    // component * max in float, truncated toward zero (saturating), as raw bits for shifting.
    static uint32_t field(float component, float max) noexcept
    {
        return static_cast<uint32_t>(toInt(component * max));
    }
    static constexpr float unit(uint32_t bits, float max) noexcept
    {
        return static_cast<float>(bits & 0xFFu) / max;
    }
};

inline constexpr Color Color::CLEAR{0.0f, 0.0f, 0.0f, 0.0f};
inline constexpr Color Color::CLEAR_WHITE{1.0f, 1.0f, 1.0f, 0.0f};
inline constexpr Color Color::BLACK{0.0f, 0.0f, 0.0f, 1.0f};
inline constexpr Color Color::WHITE{1.0f, 1.0f, 1.0f, 1.0f};
inline constexpr Color Color::LIGHT_GRAY{static_cast<int32_t>(0xBFBFBFFFu)};
inline constexpr Color Color::GRAY{static_cast<int32_t>(0x7F7F7FFFu)};
inline constexpr Color Color::DARK_GRAY{static_cast<int32_t>(0x3F3F3FFFu)};
inline constexpr Color Color::BLUE{0.0f, 0.0f, 1.0f, 1.0f};
inline constexpr Color Color::NAVY{0.0f, 0.0f, 0.5f, 1.0f};
inline constexpr Color Color::ROYAL{static_cast<int32_t>(0x4169E1FFu)};
inline constexpr Color Color::SLATE{static_cast<int32_t>(0x708090FFu)};
inline constexpr Color Color::SKY{static_cast<int32_t>(0x87CEEBFFu)};
inline constexpr Color Color::CYAN{0.0f, 1.0f, 1.0f, 1.0f};
inline constexpr Color Color::TEAL{0.0f, 0.5f, 0.5f, 1.0f};
inline constexpr Color Color::GREEN{static_cast<int32_t>(0x00FF00FFu)};
inline constexpr Color Color::CHARTREUSE{static_cast<int32_t>(0x7FFF00FFu)};
inline constexpr Color Color::LIME{static_cast<int32_t>(0x32CD32FFu)};
inline constexpr Color Color::FOREST{static_cast<int32_t>(0x228B22FFu)};
inline constexpr Color Color::OLIVE{static_cast<int32_t>(0x6B8E23FFu)};
inline constexpr Color Color::YELLOW{static_cast<int32_t>(0xFFFF00FFu)};
inline constexpr Color Color::GOLD{static_cast<int32_t>(0xFFD700FFu)};
inline constexpr Color Color::GOLDENROD{static_cast<int32_t>(0xDAA520FFu)};
inline constexpr Color Color::ORANGE{static_cast<int32_t>(0xFFA500FFu)};
inline constexpr Color Color::BROWN{static_cast<int32_t>(0x8B4513FFu)};
inline constexpr Color Color::TAN{static_cast<int32_t>(0xD2B48CFFu)};
inline constexpr Color Color::FIREBRICK{static_cast<int32_t>(0xB22222FFu)};
inline constexpr Color Color::RED{static_cast<int32_t>(0xFF0000FFu)};
inline constexpr Color Color::SCARLET{static_cast<int32_t>(0xFF341CFFu)};
inline constexpr Color Color::CORAL{static_cast<int32_t>(0xFF7F50FFu)};
inline constexpr Color Color::SALMON{static_cast<int32_t>(0xFA8072FFu)};
inline constexpr Color Color::PINK{static_cast<int32_t>(0xFF69B4FFu)};
inline constexpr Color Color::MAGENTA{1.0f, 0.0f, 1.0f, 1.0f};
inline constexpr Color Color::PURPLE{static_cast<int32_t>(0xA020F0FFu)};
inline constexpr Color Color::VIOLET{static_cast<int32_t>(0xEE82EEFFu)};
inline constexpr Color Color::MAROON{static_cast<int32_t>(0xB03060FFu)};

} // namespace zid
