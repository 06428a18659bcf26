// The game's pictures, drawn from shapes. Coordinates are texels from the top-left corner, y down,
// as the game counts its regions. Every shape is painted with 4 x 4 samples per texel, so edges
// are smooth without any source picture.

#include "AssetFigures.hpp"
#include "Generators.hpp"

// clang-format off
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>
// clang-format on

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace gameassets
{
namespace
{

// Draws every picture listed in PICTURES and writes it as an image file. A Shape is a yes-or-no
// test on a point, and unite and subtract build larger tests from smaller ones. Canvas::paint
// samples such a test across the whole picture and blends a colour in, so within a drawing the
// order of the paint calls is the stacking order. writePictures finds the drawing for each file
// name, compares its size with the promised figures and hands the canvas to writeFile. Colours
// stay floats until Canvas::bytes turns them into bytes for the stb writers.
struct Rgba
{
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 1.0f;
};

using Shape = std::function<bool(float, float)>;

// A straight-alpha RGBA picture, clear at first (the tinted pictures must not carry a ground).
class Canvas
{
public:
    Canvas(int32_t w, int32_t h) : width(w), height(h), texels(static_cast<size_t>(w * h), Rgba{0, 0, 0, 0})
    {
    }

    // Paints `colour(x, y)` source-over wherever `inside` holds, weighted by the covered samples.
    void paint(const Shape& inside, const std::function<Rgba(float, float)>& colour)
    {
        // Samples sit at the middles of a 4 x 4 grid, at offsets 0.125, 0.375, 0.625 and 0.875 in
        // the texel, so coverage comes in sixteenths.
        constexpr int SAMPLES = 4;
        for (int32_t y = 0; y < height; ++y)
        {
            for (int32_t x = 0; x < width; ++x)
            {
                int covered = 0;
                for (int sy = 0; sy < SAMPLES; ++sy)
                {
                    for (int sx = 0; sx < SAMPLES; ++sx)
                    {
                        const float px = static_cast<float>(x) + (static_cast<float>(sx) + 0.5f) / SAMPLES;
                        const float py = static_cast<float>(y) + (static_cast<float>(sy) + 0.5f) / SAMPLES;
                        covered += inside(px, py) ? 1 : 0;
                    }
                }
                // A texel without a covered sample keeps what was painted before, and its colour
                // function is not called.
                if (covered > 0)
                {
                    // The colour is taken once, at the texel's centre. On an edge that centre can
                    // lie just outside the shape, so a colour function must give a sensible value
                    // there too.
                    Rgba source = colour(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
                    // Coverage scales the alpha and leaves the colour alone: 8 of 16 samples under
                    // an opaque colour give alpha 0.5.
                    source.a *= static_cast<float>(covered) / (SAMPLES * SAMPLES);
                    blend(texels[static_cast<size_t>(y * width + x)], source);
                }
            }
        }
    }

    void paint(const Shape& inside, Rgba colour)
    {
        paint(inside, [colour](float, float) { return colour; });
    }

    // Bytes of `channels` (3 or 4) per texel, top row first.
    std::vector<uint8_t> bytes(int channels) const
    {
        // With 3 channels the alpha is dropped, not blended against a ground, so only a fully
        // opaque picture keeps its look that way.
        std::vector<uint8_t> out;
        out.reserve(texels.size() * static_cast<size_t>(channels));
        // Clamping comes before the cast, since a value outside 0..255 would not fit the byte. 0.5
        // becomes 127.5 and rounds to 128.
        auto quantise = [](float v)
        { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
        for (const Rgba& t : texels)
        {
            out.push_back(quantise(t.r));
            out.push_back(quantise(t.g));
            out.push_back(quantise(t.b));
            if (channels == 4)
            {
                out.push_back(quantise(t.a));
            }
        }
        return out;
    }

    const int32_t width;
    const int32_t height;

private:
    static void blend(Rgba& dst, const Rgba& src)
    {
        // Straight alpha needs the weighted colours divided by the new alpha. Half-covered white
        // over a clear texel gives a = 0.5 and r = 1 * 0.5 / 0.5 = 1, so smooth edges stay pure
        // white instead of darkening towards the clear ground's black.
        const float a = src.a + dst.a * (1.0f - src.a);
        // Clear over clear would divide by zero below.
        if (a <= 0.0f)
        {
            dst = Rgba{0, 0, 0, 0};
            return;
        }
        dst.r = (src.r * src.a + dst.r * dst.a * (1.0f - src.a)) / a;
        dst.g = (src.g * src.a + dst.g * dst.a * (1.0f - src.a)) / a;
        dst.b = (src.b * src.a + dst.b * dst.a * (1.0f - src.a)) / a;
        dst.a = a;
    }

    std::vector<Rgba> texels;
};

// The left and top edges belong to the rectangle, the right and bottom ones do not, so two
// rectangles side by side never both claim a sample.
Shape rect(float x, float y, float w, float h)
{
    return [=](float px, float py) { return px >= x && px < x + w && py >= y && py < y + h; };
}

Shape roundRect(float x, float y, float w, float h, float r)
{
    return [=](float px, float py)
    {
        if (px < x || px >= x + w || py < y || py >= y + h)
        {
            return false;
        }
        // (cx, cy) is the nearest point of the rectangle shrunk by r on each side. Along the
        // straight edges the distance to it runs on one axis only; at the corners it traces the
        // quarter circle. The clamps need 2 * r to be no more than w and h.
        const float cx = std::clamp(px, x + r, x + w - r);
        const float cy = std::clamp(py, y + r, y + h - r);
        return (px - cx) * (px - cx) + (py - cy) * (py - cy) <= r * r;
    };
}

Shape ellipse(float cx, float cy, float rx, float ry)
{
    return [=](float px, float py)
    {
        // Scaling by the radii turns the ellipse into a unit circle, so neither radius may be
        // zero.
        const float dx = (px - cx) / rx;
        const float dy = (py - cy) / ry;
        return dx * dx + dy * dy <= 1.0f;
    };
}

Shape circle(float cx, float cy, float r)
{
    return ellipse(cx, cy, r, r);
}

// Points within `r` of the segment (x0, y0)-(x1, y1): a stroke with round ends.
Shape capsule(float x0, float y0, float x1, float y1, float r)
{
    return [=](float px, float py)
    {
        const float dx = x1 - x0;
        const float dy = y1 - y0;
        // t is the position along the segment of the point nearest to the sample. Clamping it to
        // 0..1 measures from an end point beyond the ends, which rounds them. The two ends must
        // differ, as the divisor is the squared length.
        const float t = std::clamp(((px - x0) * dx + (py - y0) * dy) / (dx * dx + dy * dy), 0.0f, 1.0f);
        const float ex = px - (x0 + t * dx);
        const float ey = py - (y0 + t * dy);
        return ex * ex + ey * ey <= r * r;
    };
}

// Even-odd rule over the closed outline.
Shape polygon(std::vector<std::pair<float, float>> points)
{
    return [points = std::move(points)](float px, float py)
    {
        bool inside = false;
        // j trails i by one and starts at the last point, so the closing edge is tested without
        // repeating the first point in the list.
        for (size_t i = 0, j = points.size() - 1; i < points.size(); j = i++)
        {
            const auto [xi, yi] = points[i];
            const auto [xj, yj] = points[j];
            // Counts the edges crossed by a ray going right from the sample. The first test passes
            // only when the ends lie on different sides of py, so yj - yi is not zero in the
            // division.
            if ((yi > py) != (yj > py) && px < (xj - xi) * (py - yi) / (yj - yi) + xi)
            {
                inside = !inside;
            }
        }
        return inside;
    };
}

Shape unite(Shape a, Shape b)
{
    // The returned test owns its two parts, so it can outlive the shapes it was built from.
    return [a = std::move(a), b = std::move(b)](float x, float y) { return a(x, y) || b(x, y); };
}

Shape subtract(Shape a, Shape b)
{
    return [a = std::move(a), b = std::move(b)](float x, float y) { return a(x, y) && !b(x, y); };
}

Rgba mix(const Rgba& a, const Rgba& b, float t)
{
    // Gradients may be asked for positions beyond their ends, as the trophy's is to the right of x
    // = 48; they hold the end colour there.
    t = std::clamp(t, 0.0f, 1.0f);
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

const Rgba WHITE{1, 1, 1, 1};

// White, so that the game's tint gives it its colour.
Canvas arrow()
{
    Canvas c(80, 75);
    // The shaft reaches x = 47 and the head starts at 42, and uniting them leaves no seam. Both
    // are centred on y = 37.5.
    c.paint(unite(rect(3, 27, 44, 21), polygon({{42, 4}, {77, 37.5f}, {42, 71}})), WHITE);
    return c;
}

// All face: the result buttons tile and tint the whole 190 x 55 region.
Canvas button()
{
    Canvas c(190, 55);
    // The rectangle covers all 16 samples of every texel, so the alpha is 1 throughout and the BMP
    // loses nothing by leaving it out.
    c.paint(rect(0, 0, 190, 55), WHITE);
    return c;
}

// The code field's background fills the region (80, 20, 290 x 155); the rest stays clear.
Canvas codeField()
{
    Canvas c(370, 175);
    const Rgba edge{0.28f, 0.40f, 0.58f, 1};
    c.paint(roundRect(80, 20, 290, 155, 14), edge);
    // Inset by 4 on each side, which leaves a border of the edge colour 4 texels wide; the radius
    // shrinks from 14 to 11 to follow the corner.
    c.paint(roundRect(84, 24, 282, 147, 11),
            [](float, float y) {
                return mix(Rgba{1, 1, 1, 1}, Rgba{0.88f, 0.92f, 0.97f, 1}, (y - 24) / 147);
            });
    return c;
}

// The text cursor stands in the region (80, 20, 20 x 50).
Canvas cursor()
{
    Canvas c(100, 70);
    // The bar spans x 87 to 93, centred on the region's middle at 90, and stops 2 texels short of
    // its top and bottom.
    c.paint(roundRect(87, 22, 6, 46, 2), Rgba{0.08f, 0.08f, 0.1f, 1});
    return c;
}

// A disc flying over a floating island under a sky, inside the logo button's 180 x 130.
Canvas logo()
{
    Canvas c(180, 130);
    c.paint(roundRect(0, 0, 180, 130, 20),
            [](float, float y) {
                return mix(Rgba{0.18f, 0.45f, 0.88f, 1}, Rgba{0.62f, 0.86f, 1.0f, 1}, y / 130);
            });
    const Rgba cloud{1, 1, 1, 0.9f};
    // The parts are united before painting because the colour is translucent: painted one by one,
    // overlaps would reach 0.99 coverage against 0.9 elsewhere and show.
    c.paint(
        unite(unite(circle(36, 30, 12), circle(52, 24, 15)), unite(circle(68, 31, 10), rect(36, 30, 32, 11))),
        cloud);
    c.paint(unite(unite(circle(132, 96, 8), circle(145, 91, 11)),
                  unite(circle(157, 97, 7), rect(132, 96, 25, 7))),
            cloud);
    // The island: grass on an earth wedge.
    c.paint(polygon({{30, 100}, {96, 100}, {70, 124}, {52, 124}}), Rgba{0.45f, 0.30f, 0.16f, 1});
    // Painted after the wedge to hide its straight top edge, and 2 texels wider on each side.
    c.paint(ellipse(63, 100, 35, 7), Rgba{0.30f, 0.70f, 0.25f, 1});
    // Speed lines behind the disc.
    for (int i = 0; i < 3; ++i)
    {
        const float y = 52.0f + 9.0f * static_cast<float>(i);
        c.paint(capsule(24.0f + 6.0f * static_cast<float>(i % 2), y, 62, y, 2.0f), Rgba{1, 1, 1, 0.85f});
    }
    c.paint(ellipse(108, 62, 46, 17), Rgba{0.55f, 0.12f, 0.05f, 1});
    // The top face is smaller and 2 texels higher than the dark base, so the base shows 1 texel
    // above, 3 at the sides and 5 below, which gives the disc its thickness.
    c.paint(ellipse(108, 60, 43, 14), Rgba{0.96f, 0.38f, 0.16f, 1});
    c.paint(subtract(ellipse(108, 59, 30, 8.5f), ellipse(108, 59, 25, 6)), Rgba{1.0f, 0.72f, 0.45f, 1});
    return c;
}

// The interception mark: a red cross with a dark rim.
Canvas interception()
{
    Canvas c(32, 39);
    const Shape cross = unite(capsule(6, 7, 26, 32, 4.5f), capsule(26, 7, 6, 32, 4.5f));
    // The same strokes with radius 6 instead of 4.5 leave a rim of 1.5 texels, and reach exactly
    // from x = 0 to x = 32.
    c.paint(unite(capsule(6, 7, 26, 32, 6), capsule(26, 7, 6, 32, 6)), Rgba{0.35f, 0.02f, 0.02f, 1});
    c.paint(cross,
            [](float, float y) {
                return mix(Rgba{1.0f, 0.25f, 0.2f, 1}, Rgba{0.8f, 0.05f, 0.05f, 1}, y / 39);
            });
    return c;
}

// A gold cup with two handles on a dark plinth.
Canvas trophy()
{
    Canvas c(57, 64);
    const Rgba gold{1.0f, 0.76f, 0.18f, 1};
    const Rgba shade{0.78f, 0.52f, 0.08f, 1};
    // Brightest at x = 24 and full shade 24 texels to either side.
    auto goldAt = [gold, shade](float x, float) { return mix(gold, shade, std::abs(x - 24.0f) / 24.0f); };
    const Shape handles = unite(subtract(circle(10, 16, 8.5f), circle(10, 16, 5)),
                                subtract(circle(47, 16, 8.5f), circle(47, 16, 5)));
    // Cuts the rings away between x = 14 and 43, where the cup stands.
    c.paint(subtract(handles, rect(14, 0, 29, 40)), shade);
    // The lower half of an ellipse centred on the rim line y = 5, reaching down to y = 34; the
    // stem starts at 33 to overlap it.
    const Shape bowl = [](float x, float y)
    {
        const float dx = (x - 28.5f) / 19.0f;
        const float dy = (y - 5.0f) / 29.0f;
        return y >= 5.0f && dx * dx + dy * dy <= 1.0f;
    };
    c.paint(unite(bowl, roundRect(7, 2, 43, 6, 2)), goldAt);
    c.paint(capsule(18, 11, 20, 24, 2), Rgba{1, 0.97f, 0.8f, 0.7f});
    c.paint(unite(rect(25, 33, 7, 13), roundRect(18, 44, 21, 5, 2)), goldAt);
    c.paint(roundRect(12, 49, 33, 14, 3), Rgba{0.32f, 0.2f, 0.12f, 1});
    c.paint(roundRect(20, 53, 17, 5, 1), gold);
    return c;
}

// A grey head and shoulders: a player without a picture of their own.
Canvas unknownUser()
{
    Canvas c(64, 64);
    c.paint(roundRect(0, 0, 64, 64, 10), Rgba{0.80f, 0.82f, 0.85f, 1});
    const Rgba figure{0.52f, 0.55f, 0.60f, 1};
    c.paint(circle(32, 24, 12), figure);
    // The ellipse is centred below the picture's visible part; cutting at y = 62 leaves two rows
    // of ground under the shoulders.
    c.paint([](float x, float y) { return y < 62.0f && ellipse(32, 64, 24, 22)(x, y); }, figure);
    return c;
}

void writeFile(const std::string& dir, std::string_view file, const Canvas& canvas)
{
    const std::string path = dir + "/" + std::string(file);
    const bool bmp = file.ends_with(".bmp");
    const int channels = bmp ? 3 : 4;
    const std::vector<uint8_t> bytes = canvas.bytes(channels);
    // Both writers return 0 on failure. The PNG one also takes the row stride, here width *
    // channels because the rows are packed without padding.
    const int ok = bmp ? stbi_write_bmp(path.c_str(), canvas.width, canvas.height, channels, bytes.data())
                       : stbi_write_png(path.c_str(), canvas.width, canvas.height, channels, bytes.data(),
                                        canvas.width * channels);
    if (ok == 0)
    {
        throw std::runtime_error("cannot write " + path);
    }
}

} // namespace

void writePictures(const std::string& dir)
{
    // The names must match those in PICTURES. A drawing named only here is never made.
    const std::pair<std::string_view, Canvas (*)()> drawings[] = {
        {"Arrow.png", arrow},       {"Button.bmp", button},
        {"Button2.png", codeField}, {"cursor.png", cursor},
        {"MyLogo.png", logo},       {"ex.png", interception},
        {"trophy.png", trophy},     {"UnknownUser.png", unknownUser},
    };
    for (const PictureFigures& figures : PICTURES)
    {
        const auto* drawing = std::find_if(std::begin(drawings), std::end(drawings),
                                           [&](const auto& d) { return d.first == figures.file; });
        // An entry added to PICTURES without a drawing stops the run instead of leaving a file
        // out.
        if (drawing == std::end(drawings))
        {
            throw std::runtime_error(std::string("no drawing for ") + figures.file);
        }
        const Canvas canvas = drawing->second();
        // Each drawing states its own size, so this catches a change made in only one of the two
        // places, before the file is written.
        if (canvas.width != figures.width || canvas.height != figures.height)
        {
            throw std::runtime_error(std::string("drawing of the wrong size: ") + figures.file);
        }
        writeFile(dir, figures.file, canvas);
    }
}

} // namespace gameassets
