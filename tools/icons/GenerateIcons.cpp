// Draws the game's window icons: a flying disc seen from above, with a soft shadow, a darker rim,
// a raised inner ring and a highlight, on a transparent background, at 128, 64, 32 and 16 pixels.
// Writes skyloftball<size>.png into the directory given as the only argument.
//
// Every pixel is sampled 8 x 8 times so the edges stay smooth at 16 pixels; the output depends on
// nothing but this file, so regenerating gives the same bytes.

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wall"
#pragma clang diagnostic ignored "-Wextra"
#pragma clang diagnostic ignored "-Wpedantic"
#elif defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wall"
#pragma GCC diagnostic ignored "-Wextra"
#pragma GCC diagnostic ignored "-Wpedantic"
#endif
#include <stb/stb_image_write.h>
#if defined(__clang__)
#pragma clang diagnostic pop
#elif defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace
{

struct Rgba
{
    float r, g, b, a;
};

// Premultiplied "over".
Rgba over(const Rgba& top, const Rgba& below)
{
    const float k = 1.0f - top.a;
    return {top.r * top.a + below.r * k, top.g * top.a + below.g * k, top.b * top.a + below.b * k,
            top.a + below.a * k};
}

Rgba mix(const Rgba& a, const Rgba& b, float t)
{
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

// The picture at one point of the unit square (y down); premultiplied colour.
Rgba sample(float x, float y)
{
    constexpr float CX = 0.48f;
    constexpr float CY = 0.47f;
    constexpr float RADIUS = 0.43f;
    Rgba result{0, 0, 0, 0};

    // Shadow: the disc moved down and right, slightly squashed, soft at its border.
    const float sx = (x - CX - 0.04f) / RADIUS;
    const float sy = (y - CY - 0.06f) / (RADIUS * 0.92f);
    const float sd = std::sqrt(sx * sx + sy * sy);
    if (sd < 1.0f)
    {
        const float a = 0.35f * std::clamp((1.0f - sd) * 4.0f, 0.0f, 1.0f);
        result = {0.05f * a, 0.10f * a, 0.20f * a, a};
    }

    const float dx = (x - CX) / RADIUS;
    const float dy = (y - CY) / RADIUS;
    const float d = std::sqrt(dx * dx + dy * dy);
    if (d >= 1.0f)
    {
        return result;
    }
    // Body: warm orange, lighter towards the upper left where the light comes from.
    const Rgba light{1.00f, 0.62f, 0.22f, 1};
    const Rgba dark{0.86f, 0.30f, 0.08f, 1};
    const float toLight = std::clamp(0.5f + 0.5f * (dx + dy) * 0.7f + d * 0.25f, 0.0f, 1.0f);
    Rgba disc = mix(light, dark, toLight);
    // Rim: a darker band at the outer edge.
    if (d > 0.82f)
    {
        disc = mix(disc, Rgba{0.62f, 0.16f, 0.05f, 1}, std::clamp((d - 0.82f) / 0.06f, 0.0f, 1.0f) * 0.85f);
    }
    // Inner ring: a light groove around the centre.
    const float ring = std::fabs(d - 0.48f);
    if (ring < 0.07f)
    {
        disc = mix(disc, Rgba{1.0f, 0.86f, 0.55f, 1}, (1.0f - ring / 0.07f) * 0.55f);
    }
    // Highlight: a soft spot on the upper left.
    const float hx = dx + 0.38f;
    const float hy = dy + 0.42f;
    const float h = std::sqrt(hx * hx + hy * hy);
    if (h < 0.35f)
    {
        disc = mix(disc, Rgba{1, 1, 1, 1}, (1.0f - h / 0.35f) * 0.45f);
    }
    return over(disc, result);
}

std::vector<uint8_t> drawIcon(int size)
{
    constexpr int SUB = 8;
    std::vector<uint8_t> pixels(static_cast<size_t>(size) * static_cast<size_t>(size) * 4);
    for (int py = 0; py < size; ++py)
    {
        for (int px = 0; px < size; ++px)
        {
            Rgba sum{0, 0, 0, 0};
            for (int j = 0; j < SUB; ++j)
            {
                for (int i = 0; i < SUB; ++i)
                {
                    const float x = (static_cast<float>(px) + (static_cast<float>(i) + 0.5f) / SUB) /
                                    static_cast<float>(size);
                    const float y = (static_cast<float>(py) + (static_cast<float>(j) + 0.5f) / SUB) /
                                    static_cast<float>(size);
                    const Rgba s = sample(x, y);
                    sum = {sum.r + s.r, sum.g + s.g, sum.b + s.b, sum.a + s.a};
                }
            }
            const float n = SUB * SUB;
            const float a = sum.a / n;
            uint8_t* out =
                pixels.data() +
                (static_cast<size_t>(py) * static_cast<size_t>(size) + static_cast<size_t>(px)) * 4;
            // Back from premultiplied to straight alpha for the PNG.
            const auto channel = [&](float premultiplied)
            {
                const float v = a > 0 ? premultiplied / n / a : 0.0f;
                return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
            };
            out[0] = channel(sum.r);
            out[1] = channel(sum.g);
            out[2] = channel(sum.b);
            out[3] = static_cast<uint8_t>(std::lround(std::clamp(a, 0.0f, 1.0f) * 255.0f));
        }
    }
    return pixels;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s <output directory>\n", argv[0]);
        return 2;
    }
    for (const int size : {128, 64, 32, 16})
    {
        const std::vector<uint8_t> pixels = drawIcon(size);
        const std::string path = std::string(argv[1]) + "/skyloftball" + std::to_string(size) + ".png";
        if (stbi_write_png(path.c_str(), size, size, 4, pixels.data(), size * 4) == 0)
        {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
        std::printf("%s\n", path.c_str());
    }
    return 0;
}
