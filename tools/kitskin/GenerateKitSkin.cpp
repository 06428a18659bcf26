// Draws the widget kit's skin: one 512 x 256 RGBA page (kit.png) holding the two baked kit fonts
// on its left half and every widget picture on its right half, the atlas that names the regions
// (kit.atlas) and the skin file (kit.json) that builds the styles from them.
//
//   generate-kit-skin OUTPUT_DIR KIT_FONT_PNG KIT_FONT_SMALL_PNG
//
// The font pages are copied in as the regions "kit-font" and "kit-font-small", so the skin builds
// each font on its region (the fonts' own page files are not needed at run time). Every other
// region is drawn here: frames as nine-patches ("split", and "pad" where content is inset; the
// window's top pad is its title band), knobs, tracks, check marks, tree plus and minus, cursor,
// selection and the file chooser's icons. Edges are sampled 4 x 4 per pixel; the output depends
// on nothing but this file and the two font pages, so every run writes the same bytes.

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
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
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>
#if defined(__clang__)
#pragma clang diagnostic pop
#elif defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace
{

// Builds one texture page and the two text files that describe it. Pictures are drawn as separate
// small images and collected in a list of regions, then given places on the page, and only then
// copied onto it and listed in the atlas, because a region's position is 0, 0 until packing has
// run. Image does the pixel work: shapes are painted by coverage and blended, while rectangles and
// copies simply overwrite. The region names link the parts: the skin text refers to pictures by
// the same strings the drawing code registers, so a rename has to be made in both.
constexpr int PAGE_WIDTH = 512;
constexpr int PAGE_HEIGHT = 256;
// Drawn regions are packed in shelves from here to the right edge; the fonts sit left of it.
constexpr int DRAWN_LEFT = 256;

// Straight alpha, not premultiplied: the colour channels keep their full value however transparent
// the pixel is, and blend divides by the resulting alpha to keep it that way.
struct Rgba
{
    uint8_t r, g, b, a;
};

// Takes the bytes in the order red, green, blue, alpha, each cast keeping the low eight bits. For
// example 0x3d7bd999 gives r 61, g 123, b 217 and a 153, which is 60 percent opaque.
constexpr Rgba hex(uint32_t rgba)
{
    return Rgba{static_cast<uint8_t>(rgba >> 24), static_cast<uint8_t>(rgba >> 16),
                static_cast<uint8_t>(rgba >> 8), static_cast<uint8_t>(rgba)};
}

// The kit's palette: a dark frame set with one blue accent.
constexpr Rgba CLEAR = hex(0x00000000);
constexpr Rgba WHITE = hex(0xffffffff);
constexpr Rgba FIELD = hex(0x1e2126ff);
constexpr Rgba TRACK = hex(0x1a1d21ff);
constexpr Rgba PANEL = hex(0x24282eff);
constexpr Rgba FACE = hex(0x3a3f47ff);
constexpr Rgba FACE_OVER = hex(0x46505cff);
constexpr Rgba FACE_DISABLED = hex(0x2c3036ff);
// EDGE, ACCENT_LIGHT, INK and INK_DIM appear again in the skin text as the colours
// "text-disabled", "accent", "text" and "text-dim". The two sets are not linked, so a change here
// needs the same change there.
constexpr Rgba EDGE = hex(0x5a6270ff);
constexpr Rgba EDGE_LIGHT = hex(0x7a8596ff);
constexpr Rgba EDGE_DARK = hex(0x3e434bff);
constexpr Rgba ACCENT = hex(0x3d7bd9ff);
constexpr Rgba ACCENT_DARK = hex(0x2a6fd0ff);
constexpr Rgba ACCENT_DEEP = hex(0x315f9eff);
constexpr Rgba ACCENT_LIGHT = hex(0x5a96eaff);
constexpr Rgba TITLE = hex(0x2f4a70ff);
constexpr Rgba INK = hex(0xe8eaedff);
constexpr Rgba INK_DIM = hex(0x8a919cff);
constexpr Rgba KNOB = hex(0xc8ccd2ff);
constexpr Rgba KNOB_OVER = hex(0xe6e9edff);
constexpr Rgba GOLD = hex(0xf2c744ff);
constexpr Rgba FOLDER = hex(0xd9a441ff);
constexpr Rgba PAPER = hex(0xd5dae1ff);
constexpr Rgba TOOLTIP = hex(0x30343bff);

// An owned RGBA picture, rows from the top down, four bytes per pixel, fully transparent when
// created. Pixel (x, y) starts at byte (y * width + x) * 4, and the drawing methods rely on width
// and height matching the size of pixels.
class Image
{
public:
    Image(int width_, int height_)
        : width(width_), height(height_), pixels(static_cast<size_t>(width_ * height_ * 4), 0)
    {
    }

    // Paints `color` with `coverage` (0..1) over the pixel, source-over.
    void blend(int x, int y, Rgba color, float coverage)
    {
        // Clips to the image, so a shape may reach past the border, and leaves the pixel untouched
        // where the shape does not cover it.
        if (x < 0 || y < 0 || x >= width || y >= height || coverage <= 0.0f)
        {
            return;
        }
        uint8_t* p = &pixels[static_cast<size_t>((y * width + x) * 4)];
        // The colour's own alpha is scaled by the coverage. Half coverage of an opaque colour
        // gives sa = 0.5: over an opaque pixel the result is an even mix with alpha 255, over an
        // empty one it is the pure colour with alpha 128.
        const float sa = color.a / 255.0f * std::min(coverage, 1.0f);
        const float da = p[3] / 255.0f;
        const float oa = sa + da * (1.0f - sa);
        // Reached when a fully transparent colour meets an empty pixel; the division by oa below
        // would otherwise be 0 / 0.
        if (oa <= 0.0f)
        {
            return;
        }
        // Weights both colours by their alpha and divides by the combined alpha, so soft edges on
        // an empty background do not darken towards black.
        const auto mix = [&](uint8_t s, uint8_t d)
        { return static_cast<uint8_t>(std::lround((s * sa + d * da * (1.0f - sa)) / oa)); };
        p[0] = mix(color.r, p[0]);
        p[1] = mix(color.g, p[1]);
        p[2] = mix(color.b, p[2]);
        p[3] = static_cast<uint8_t>(std::lround(oa * 255.0f));
    }

    // Replaces the pixel, alpha included, which is how a pixel can be made transparent again.
    // There is no clipping as in blend: the caller must keep x and y inside the image, since an x
    // equal to width would already address the next row.
    void set(int x, int y, Rgba color)
    {
        uint8_t* p = &pixels[static_cast<size_t>((y * width + x) * 4)];
        p[0] = color.r;
        p[1] = color.g;
        p[2] = color.b;
        p[3] = color.a;
    }

    // Covers every pixel by the share of its 4 x 4 sample points inside the shape (pixel centres
    // at x + 0.5).
    void fillShape(int x0, int y0, int w, int h, Rgba color, const std::function<bool(float, float)>& inside)
    {
        // The shape test gets coordinates relative to the box's top left corner; x0 and y0 are
        // added only when the pixel is painted.
        for (int y = 0; y < h; ++y)
        {
            for (int x = 0; x < w; ++x)
            {
                int hits = 0;
                for (int sy = 0; sy < 4; ++sy)
                {
                    for (int sx = 0; sx < 4; ++sx)
                    {
                        // The sample points lie at 0.125, 0.375, 0.625 and 0.875 of a pixel in
                        // both directions. None falls on a whole coordinate, so shapes with
                        // whole-number edges come out crisp, without partly covered pixels.
                        if (inside(x + (sx + 0.5f) / 4.0f, y + (sy + 0.5f) / 4.0f))
                        {
                            ++hits;
                        }
                    }
                }
                // With 16 samples there are 17 possible coverages; 8 hits, for instance, paint the
                // colour at half strength.
                blend(x0 + x, y0 + y, color, hits / 16.0f);
            }
        }
    }

    // Overwrites instead of blending. The right and bottom ends are exclusive, a width or height
    // of zero or less paints nothing, and the rectangle must lie inside the image.
    void fillRect(int x, int y, int w, int h, Rgba color)
    {
        for (int j = y; j < y + h; ++j)
        {
            for (int i = x; i < x + w; ++i)
            {
                set(i, j, color);
            }
        }
    }

    // Transfers transparent pixels too, so it replaces whatever was in the target area. The whole
    // source has to fit at (x, y); main's size check on the fonts and the places given by pack
    // ensure that for the page.
    void copy(const Image& from, int x, int y)
    {
        for (int j = 0; j < from.height; ++j)
        {
            for (int i = 0; i < from.width; ++i)
            {
                const uint8_t* s = &from.pixels[static_cast<size_t>((j * from.width + i) * 4)];
                set(x + i, y + j, Rgba{s[0], s[1], s[2], s[3]});
            }
        }
    }

    int width;
    int height;
    std::vector<uint8_t> pixels;
};

// One named picture with its stretch and content borders. The image is finished when the region is
// created, while x and y are filled in later by pack.
struct Region
{
    std::string name;
    Image image;
    // An empty split or pad means that its line is left out of the atlas entry.
    std::optional<std::array<int, 4>> split; // left, right, top, bottom
    std::optional<std::array<int, 4>> pad;   // left, right, top, bottom
    int x = 0;
    int y = 0;
};

// A box with a one-pixel border and the four corner pixels cut, filled.
Image frame(int w, int h, Rgba fill, Rgba border)
{
    Image image(w, h);
    // The whole box gets the border colour first and the interior is laid over it, leaving a ring
    // one pixel wide. A 12 x 12 frame has a 10 x 10 interior.
    image.fillRect(0, 0, w, h, border);
    image.fillRect(1, 1, w - 2, h - 2, fill);
    for (const auto& [cx, cy] : {std::pair{0, 0}, {w - 1, 0}, {0, h - 1}, {w - 1, h - 1}})
    {
        // This must be set and not blend, because blending a transparent colour would leave the
        // border pixel as it is.
        image.set(cx, cy, CLEAR);
    }
    return image;
}

Image solid(int w, int h, Rgba fill)
{
    Image image(w, h);
    image.fillRect(0, 0, w, h, fill);
    return image;
}

// Paints a full circle in the rim colour and then a circle with a radius one pixel smaller in the
// fill colour. Size 14 gives the radii 7 and 6 around the point (7, 7), which for an even size
// lies between pixels, so the disc is symmetric.
Image disc(int size, Rgba fill, Rgba rim)
{
    Image image(size, size);
    const float c = size / 2.0f;
    image.fillShape(0, 0, size, size, rim,
                    [&](float x, float y) { return (x - c) * (x - c) + (y - c) * (y - c) <= c * c; });
    const float inner = c - 1.0f;
    image.fillShape(0, 0, size, size, fill,
                    [&](float x, float y) { return (x - c) * (x - c) + (y - c) * (y - c) <= inner * inner; });
    return image;
}

// Distance from (px, py) to the segment (ax, ay)-(bx, by).
float segmentDistance(float px, float py, float ax, float ay, float bx, float by)
{
    const float dx = bx - ax;
    const float dy = by - ay;
    // Position of the nearest point along the segment, 0 at a and 1 at b; the clamp makes points
    // beyond an end measure to that end. For (2.5, 5)-(7.5, 5) and the point (9, 5), t is 6.5 * 5
    // / 25 = 1.3, cut to 1, and the distance is 1.5. The two ends must differ, or the divisor is
    // zero.
    const float t = std::clamp(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy), 0.0f, 1.0f);
    const float ex = px - (ax + t * dx);
    const float ey = py - (ay + t * dy);
    return std::sqrt(ex * ex + ey * ey);
}

void stroke(Image& image, const std::vector<std::array<float, 4>>& segments, float halfWidth, Rgba color)
{
    image.fillShape(0, 0, image.width, image.height, color,
                    [&](float x, float y)
                    {
                        for (const auto& s : segments)
                        {
                            if (segmentDistance(x, y, s[0], s[1], s[2], s[3]) <= halfWidth)
                            {
                                return true;
                            }
                        }
                        return false;
                    });
}

// Even-odd test: counts the edges crossed by a horizontal ray going right from the point, an odd
// count meaning inside. For the triangle (13, 6), (19, 6), (16, 10) and the point (16, 8), the
// slanted edges cross that height at 14.5 and 17.5; only 17.5 lies to the right, so the point is
// inside.
bool insidePolygon(const std::vector<std::pair<float, float>>& points, float x, float y)
{
    bool inside = false;
    // j trails i by one, starting at the last point, so the closing edge is included without
    // repeating the first point in the list.
    for (size_t i = 0, j = points.size() - 1; i < points.size(); j = i++)
    {
        const auto [xi, yi] = points[i];
        const auto [xj, yj] = points[j];
        // The first condition takes edges with one end above y and the other not. That skips
        // horizontal edges, which keeps the divisor from being zero, and counts a corner shared by
        // two edges consistently.
        if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi)
        {
            inside = !inside;
        }
    }
    return inside;
}

// The border comes before the fill here, the reverse of frame's order. Both are of the same type,
// so the compiler would not notice a swap.
Image checkBox(bool on, Rgba border, Rgba fill)
{
    Image image = frame(14, 14, fill, border);
    if (on)
    {
        // The two strokes share the point (6, 10), the bottom of the tick.
        stroke(image, {{3.5f, 7.5f, 6.0f, 10.0f}, {6.0f, 10.0f, 10.5f, 4.0f}}, 1.1f, INK);
    }
    return image;
}

// The bar runs along y = 5, the boundary between two pixel rows. With a half width of 0.6 it
// covers two of the four sample rows on either side, so it shows as two rows at half strength. The
// plus adds the same bar turned upright.
Image treeSign(bool plus, Rgba color)
{
    Image image = frame(10, 10, FIELD, color);
    std::vector<std::array<float, 4>> lines{{2.5f, 5.0f, 7.5f, 5.0f}};
    if (plus)
    {
        lines.push_back({5.0f, 2.5f, 5.0f, 7.5f});
    }
    stroke(image, lines, 0.6f, INK);
    return image;
}

// The arrow spans columns 13 to 18. The select box regions use a right split of 12, which fixes
// columns 10 to 21 of the 22, so the arrow keeps its width when the box grows sideways. Moving the
// arrow or changing the width means checking that split again.
Image selectBox(Rgba fill, Rgba border)
{
    Image image = frame(22, 16, fill, border);
    // The arrow stays in the right edge's fixed part.
    image.fillShape(0, 0, 22, 16, INK,
                    [](float x, float y) {
                        return insidePolygon({{13.0f, 6.0f}, {19.0f, 6.0f}, {16.0f, 10.0f}}, x, y);
                    });
    return image;
}

// Ten points, 36 degrees apart, alternate between the radii 6.5 and 2.8, starting with a tip
// pointing straight up since y grows downwards. The same points serve as a filled polygon or as an
// outline, so both stars line up when one replaces the other.
Image star(bool filled)
{
    Image image(14, 14);
    std::vector<std::pair<float, float>> points;
    for (int i = 0; i < 10; ++i)
    {
        const double angle = -M_PI / 2.0 + i * M_PI / 5.0;
        const double radius = i % 2 == 0 ? 6.5 : 2.8;
        // The centre sits at 7.4 because the lower tips reach only about 5.3 below it while the
        // top tip reaches 6.5 above; the star then spans roughly 0.9 to 12.7 of the 14 rows.
        points.emplace_back(static_cast<float>(7.0 + radius * std::cos(angle)),
                            static_cast<float>(7.4 + radius * std::sin(angle)));
    }
    if (filled)
    {
        image.fillShape(0, 0, 14, 14, GOLD, [&](float x, float y) { return insidePolygon(points, x, y); });
    }
    else
    {
        std::vector<std::array<float, 4>> edges;
        for (size_t i = 0; i < points.size(); ++i)
        {
            const auto [ax, ay] = points[i];
            // The remainder joins point 9 back to point 0 and closes the outline.
            const auto [bx, by] = points[(i + 1) % points.size()];
            edges.push_back({ax, ay, bx, by});
        }
        stroke(image, edges, 0.55f, INK_DIM);
    }
    return image;
}

Image folder()
{
    Image image(16, 14);
    image.fillShape(0, 0, 16, 14, FOLDER,
                    [](float x, float y) {
                        // The tab and the body are two rectangles touching at y = 4, tested as one
                        // shape.
                        return (x >= 1 && x <= 7 && y >= 2 && y <= 4) ||
                               (x >= 1 && x <= 15 && y >= 4 && y <= 12);
                    });
    // A lighter line one pixel high, just inside the body and exactly as wide as it, columns 1 to
    // 14.
    image.fillRect(1, 5, 14, 1, hex(0xf0c060ff));
    return image;
}

Image file()
{
    Image image(12, 14);
    image.fillShape(0, 0, 12, 14, PAPER,
                    [](float x, float y) {
                        // A page with its upper right corner cut off: the edge from (8, 1) to (11,
                        // 4) is the slant.
                        return insidePolygon(
                            {{1.0f, 1.0f}, {8.0f, 1.0f}, {11.0f, 4.0f}, {11.0f, 13.0f}, {1.0f, 13.0f}}, x, y);
                    });
    stroke(image, {{3.0f, 6.5f, 9.0f, 6.5f}, {3.0f, 8.5f, 9.0f, 8.5f}, {3.0f, 10.5f, 7.0f, 10.5f}}, 0.45f,
           INK_DIM);
    return image;
}

Image arrowUp()
{
    Image image(12, 12);
    // The shaft and both head strokes meet at (6, 2), so moving the tip means changing all three
    // segments.
    stroke(image, {{6.0f, 2.0f, 6.0f, 10.5f}, {2.5f, 5.5f, 6.0f, 2.0f}, {6.0f, 2.0f, 9.5f, 5.5f}}, 0.9f, INK);
    return image;
}

Image home()
{
    Image image(14, 12);
    image.fillShape(0, 0, 14, 12, INK,
                    [](float x, float y)
                    {
                        // The roof triangle ends at y = 6, where the walls begin. The negated part
                        // leaves the door open, three pixels wide from y = 8 to the bottom, and
                        // the background shows through it.
                        return insidePolygon({{7.0f, 0.5f}, {13.5f, 6.0f}, {0.5f, 6.0f}}, x, y) ||
                               (x >= 2.5f && x <= 11.5f && y >= 6.0f && y <= 11.5f &&
                                !(x >= 5.5f && x <= 8.5f && y >= 8.0f));
                    });
    return image;
}

Image cross(Rgba color)
{
    Image image(10, 10);
    stroke(image, {{2.0f, 2.0f, 8.0f, 8.0f}, {8.0f, 2.0f, 2.0f, 8.0f}}, 0.9f, color);
    return image;
}

// The window: a border, a title band of 24 rows under the top border, and the body.
Image window()
{
    Image image = frame(24, 40, PANEL, EDGE);
    // Rows 1 to 24 are the title band, row 25 the dividing line, and the body starts at row 26.
    // The region's top pad of 26 is the sum 1 + 24 + 1, and its top split of 28 keeps the band and
    // line unstretched, so a change of height here affects both.
    image.fillRect(1, 1, 22, 24, TITLE);
    image.fillRect(1, 25, 22, 1, EDGE_DARK);
    return image;
}

// Creates the regions in a fixed order, which is also their order in the atlas. The drawable names
// used in the skin text must be found here; nothing in this program compares the two.
std::vector<Region> drawRegions()
{
    using Box = std::array<int, 4>;
    std::vector<Region> r;
    // Leaving out split and pad suits pictures without stretch or inset data. In both boxes the
    // order is left, right, top, bottom.
    const auto add = [&](std::string name, Image image, std::optional<Box> split = std::nullopt,
                         std::optional<Box> pad = std::nullopt) {
        r.push_back(Region{std::move(name), std::move(image), split, pad});
    };

    // A split of 4 on each side of a 12 x 12 frame leaves a 4 x 4 middle to stretch, while the
    // border and cut corners stay in the fixed parts. All button states share split and pad, so
    // the content keeps its inset when the state changes.
    const Box buttonSplit{4, 4, 4, 4};
    const Box buttonPad{8, 8, 4, 4};
    add("button", frame(12, 12, FACE, EDGE), buttonSplit, buttonPad);
    add("button-over", frame(12, 12, FACE_OVER, EDGE_LIGHT), buttonSplit, buttonPad);
    add("button-down", frame(12, 12, ACCENT_DARK, ACCENT_LIGHT), buttonSplit, buttonPad);
    add("button-checked", frame(12, 12, ACCENT_DEEP, ACCENT_LIGHT), buttonSplit, buttonPad);
    add("button-disabled", frame(12, 12, FACE_DISABLED, EDGE_DARK), buttonSplit, buttonPad);
    const Box fieldSplit{3, 3, 3, 3};
    const Box fieldPad{5, 5, 4, 4};
    add("textfield", frame(12, 12, FIELD, EDGE), fieldSplit, fieldPad);
    add("textfield-focused", frame(12, 12, FIELD, ACCENT), fieldSplit, fieldPad);
    add("textfield-disabled", frame(12, 12, FACE_DISABLED, EDGE_DARK), fieldSplit, fieldPad);
    add("window", window(), Box{6, 6, 28, 6}, Box{8, 8, 26, 8});
    add("pane", frame(10, 10, FIELD, EDGE_DARK), Box{3, 3, 3, 3}, Box{2, 2, 2, 2});
    add("tooltip", frame(10, 10, TOOLTIP, EDGE_LIGHT), Box{3, 3, 3, 3}, Box{6, 6, 4, 4});
    // The skin's "dim" drawable tints this region black at 0.45 alpha; it has to stay pure white
    // for the tint to come out as written.
    add("white", solid(4, 4, WHITE));
    add("cursor", solid(2, 8, INK));
    // The only fill here that is partly transparent, at alpha 153 of 255, so what lies beneath it
    // stays visible.
    add("selection", solid(4, 4, hex(0x3d7bd999)));
    // The three list backgrounds are single-coloured, so the split has no visible border to
    // protect; the equal pads give rows the same inset in each state.
    add("list-selection", solid(4, 4, ACCENT_DARK), Box{1, 1, 1, 1}, Box{4, 4, 2, 2});
    add("list-over", solid(4, 4, FACE), Box{1, 1, 1, 1}, Box{4, 4, 2, 2});
    add("list-down", solid(4, 4, ACCENT_DEEP), Box{1, 1, 1, 1}, Box{4, 4, 2, 2});
    add("scroll-track", frame(10, 10, TRACK, EDGE_DARK), Box{4, 4, 4, 4});
    add("scroll-knob", frame(10, 10, EDGE, EDGE_LIGHT), Box{4, 4, 4, 4});
    add("scroll-corner", solid(10, 10, TRACK));
    // The vertical variants swap width and height, and each fill has its track's size and split,
    // so their borders coincide.
    add("progress-track-h", frame(16, 8, TRACK, EDGE_DARK), Box{3, 3, 3, 3});
    add("progress-fill-h", frame(16, 8, ACCENT, ACCENT_LIGHT), Box{3, 3, 3, 3});
    add("progress-track-v", frame(8, 16, TRACK, EDGE_DARK), Box{3, 3, 3, 3});
    add("progress-fill-v", frame(8, 16, ACCENT, ACCENT_LIGHT), Box{3, 3, 3, 3});
    add("slider-track-h", frame(16, 6, TRACK, EDGE_DARK), Box{2, 2, 2, 2});
    add("slider-fill-h", frame(16, 6, ACCENT, ACCENT_LIGHT), Box{2, 2, 2, 2});
    add("slider-track-v", frame(6, 16, TRACK, EDGE_DARK), Box{2, 2, 2, 2});
    add("slider-fill-v", frame(6, 16, ACCENT, ACCENT_LIGHT), Box{2, 2, 2, 2});
    add("slider-knob", disc(14, KNOB, EDGE));
    add("slider-knob-over", disc(14, KNOB_OVER, EDGE_LIGHT));
    add("slider-knob-down", disc(14, ACCENT_LIGHT, ACCENT_DARK));
    add("slider-knob-disabled", disc(14, EDGE, EDGE_DARK));
    // The right pad of 14 exceeds the right split of 12, which keeps the text clear of the arrow.
    const Box selectSplit{4, 12, 4, 4};
    const Box selectPad{6, 14, 3, 3};
    add("selectbox", selectBox(FACE, EDGE), selectSplit, selectPad);
    add("selectbox-over", selectBox(FACE_OVER, EDGE_LIGHT), selectSplit, selectPad);
    add("selectbox-open", selectBox(ACCENT_DEEP, ACCENT_LIGHT), selectSplit, selectPad);
    add("selectbox-disabled", selectBox(FACE_DISABLED, EDGE_DARK), selectSplit, selectPad);
    add("check-off", checkBox(false, EDGE, FIELD));
    add("check-on", checkBox(true, ACCENT_LIGHT, ACCENT_DARK));
    add("check-off-over", checkBox(false, EDGE_LIGHT, FIELD));
    add("check-on-over", checkBox(true, KNOB_OVER, ACCENT));
    add("check-off-disabled", checkBox(false, EDGE_DARK, FACE_DISABLED));
    add("check-on-disabled", checkBox(true, EDGE_DARK, FACE_DISABLED));
    add("tree-plus", treeSign(true, EDGE));
    add("tree-minus", treeSign(false, EDGE));
    add("tree-plus-over", treeSign(true, ACCENT_LIGHT));
    add("tree-minus-over", treeSign(false, ACCENT_LIGHT));
    add("splitpane-handle", solid(6, 6, EDGE), Box{2, 2, 2, 2});
    add("touchpad", disc(32, FIELD, EDGE));
    add("touchpad-knob", disc(12, KNOB, EDGE));
    add("icon-folder", folder());
    add("icon-file", file());
    add("icon-up", arrowUp());
    add("icon-home", home());
    add("icon-star", star(true));
    add("icon-star-empty", star(false));
    add("icon-close", cross(INK_DIM));
    add("icon-close-over", cross(INK));
    return r;
}

// Shelves, tallest first, one pixel of space around each region.
bool pack(std::vector<Region>& regions)
{
    // Sorting pointers leaves the list itself in drawing order, while the places are still written
    // into its elements. The list must not grow as long as these pointers are in use.
    std::vector<Region*> order;
    for (Region& region : regions)
    {
        order.push_back(&region);
    }
    // Many regions share a height. The stable sort keeps those in drawing order, so the layout
    // does not depend on how the library's sort treats ties.
    std::stable_sort(order.begin(), order.end(),
                     [](const Region* a, const Region* b) { return a->image.height > b->image.height; });
    int x = DRAWN_LEFT + 1;
    int y = 1;
    int shelf = 0;
    for (Region* region : order)
    {
        // The extra 1 keeps the page's last column free. On the first shelf the window, the
        // touchpad, the 16-pixel-high regions and the four slider knobs bring x to 499;
        // "check-off" would need 499 + 14 + 1 = 514, more than 512, and starts the next shelf.
        // Regions must be at most 254 wide to fit a shelf at all.
        if (x + region->image.width + 1 > PAGE_WIDTH)
        {
            x = DRAWN_LEFT + 1;
            // The first region on a shelf is its tallest. The 40-pixel window sets the first
            // shelf, so the second starts at 1 + 40 + 1 = 42.
            y += shelf + 1;
            shelf = 0;
        }
        if (y + region->image.height + 1 > PAGE_HEIGHT)
        {
            // Regions handled so far keep their places and the rest stay at 0, 0, so the caller
            // must not use the list after a failure.
            return false;
        }
        region->x = x;
        region->y = y;
        x += region->image.width + 1;
        shelf = std::max(shelf, region->image.height);
    }
    return true;
}

// Returns an empty optional when the file cannot be opened or decoded.
std::optional<Image> readPng(const std::string& path)
{
    int w = 0;
    int h = 0;
    int channels = 0;
    // The final 4 asks for RGBA whatever the file holds, which matches Image's layout; channels
    // receives the file's own count and is not used.
    stbi_uc* data = stbi_load(path.c_str(), &w, &h, &channels, 4);
    if (data == nullptr)
    {
        return std::nullopt;
    }
    Image image(w, h);
    std::copy(data, data + static_cast<size_t>(w * h * 4), image.pixels.begin());
    // The pixels have been copied into the image, so the library's buffer is released here with
    // its own function.
    stbi_image_free(data);
    return image;
}

std::string box(const std::array<int, 4>& v)
{
    return std::to_string(v[0]) + ", " + std::to_string(v[1]) + ", " + std::to_string(v[2]) + ", " +
           std::to_string(v[3]);
}

// Writes one atlas entry: the name on a line of its own, then indented properties, with split and
// pad only where present. Bounds are x, y, width, height in page pixels from the top left.
void writeRegion(std::ostream& atlas, const std::string& name, int x, int y, int w, int h,
                 const std::optional<std::array<int, 4>>& split, const std::optional<std::array<int, 4>>& pad)
{
    atlas << name << "\n";
    atlas << "  bounds: " << x << ", " << y << ", " << w << ", " << h << "\n";
    if (split)
    {
        atlas << "  split: " << box(*split) << "\n";
    }
    if (pad)
    {
        atlas << "  pad: " << box(*pad) << "\n";
    }
    atlas << "  index: -1\n";
}

// The skin file: every section named by its type's full name, texts naming earlier resources,
// the select box's two styles nested in it, one tinted drawable.
const char* const SKIN = R"({
"zid.graphics.g2d.BitmapFont": {
    "default-font": { "file": "kit-font.fnt" },
    "small-font": { "file": "kit-font-small.fnt" }
},
"zid.graphics.Color": {
    "white": { "r": 1, "g": 1, "b": 1, "a": 1 },
    "text": { "hex": "e8eaed" },
    "text-dim": { "hex": "8a919c" },
    "text-disabled": { "hex": "5a6270" },
    "accent": { "hex": "5a96ea" },
    "title": "white"
},
"zid.scene.ui.Skin$TintedDrawable": {
    "dim": { "name": "white", "color": { "r": 0, "g": 0, "b": 0, "a": 0.45 } }
},
"zid.scene.ui.Label$LabelStyle": {
    "default": { "font": "default-font", "fontColor": "text" },
    "small": { "font": "small-font", "fontColor": "text-dim" },
    "title": { "font": "default-font", "fontColor": "title" }
},
"zid.scene.ui.Button$ButtonStyle": {
    "default": { "up": "button", "over": "button-over", "down": "button-down", "checked": "button-checked",
        "disabled": "button-disabled" }
},
"zid.scene.ui.TextButton$TextButtonStyle": {
    "default": { "up": "button", "over": "button-over", "down": "button-down", "disabled": "button-disabled",
        "font": "default-font", "fontColor": "text", "disabledFontColor": "text-disabled" },
    "toggle": { "up": "button", "over": "button-over", "down": "button-down", "checked": "button-checked",
        "disabled": "button-disabled", "font": "default-font", "fontColor": "text",
        "disabledFontColor": "text-disabled" }
},
"zid.scene.ui.ImageButton$ImageButtonStyle": {
    "default": { "up": "button", "over": "button-over", "down": "button-down", "disabled": "button-disabled" },
    "close": { "imageUp": "icon-close", "imageOver": "icon-close-over" },
    "favorite": { "up": "button", "over": "button-over", "down": "button-down", "imageUp": "icon-star-empty",
        "imageChecked": "icon-star" },
    "parent": { "up": "button", "over": "button-over", "down": "button-down", "imageUp": "icon-up" },
    "home": { "up": "button", "over": "button-over", "down": "button-down", "imageUp": "icon-home" }
},
"zid.scene.ui.ImageTextButton$ImageTextButtonStyle": {
    "default": { "up": "button", "over": "button-over", "down": "button-down", "font": "default-font",
        "fontColor": "text" },
    "folder": { "over": "list-over", "down": "list-down", "checked": "list-selection", "font": "default-font",
        "fontColor": "text", "imageUp": "icon-folder" }
},
"zid.scene.ui.CheckBox$CheckBoxStyle": {
    "default": { "checkboxOn": "check-on", "checkboxOff": "check-off", "checkboxOnOver": "check-on-over",
        "checkboxOver": "check-off-over", "checkboxOnDisabled": "check-on-disabled",
        "checkboxOffDisabled": "check-off-disabled", "font": "default-font", "fontColor": "text",
        "disabledFontColor": "text-disabled" }
},
"zid.scene.ui.TextField$TextFieldStyle": {
    "default": { "font": "default-font", "fontColor": "text", "disabledFontColor": "text-disabled",
        "background": "textfield", "focusedBackground": "textfield-focused",
        "disabledBackground": "textfield-disabled", "cursor": "cursor", "selection": "selection",
        "messageFont": "default-font", "messageFontColor": "text-dim" }
},
"zid.scene.ui.Window$WindowStyle": {
    "default": { "background": "window", "titleFont": "default-font", "titleFontColor": "title" },
    "dialog": { "background": "window", "titleFont": "default-font", "titleFontColor": "title",
        "stageBackground": "dim" }
},
"zid.scene.ui.List$ListStyle": {
    "default": { "font": "default-font", "fontColorSelected": "white", "fontColorUnselected": "text",
        "selection": "list-selection", "over": "list-over", "down": "list-down" }
},
"zid.scene.ui.ScrollPane$ScrollPaneStyle": {
    "default": { "background": "pane", "corner": "scroll-corner", "hScroll": "scroll-track",
        "hScrollKnob": "scroll-knob", "vScroll": "scroll-track", "vScrollKnob": "scroll-knob" },
    "list": { "hScroll": "scroll-track", "hScrollKnob": "scroll-knob", "vScroll": "scroll-track",
        "vScrollKnob": "scroll-knob" }
},
"zid.scene.ui.ProgressBar$ProgressBarStyle": {
    "default-horizontal": { "background": "progress-track-h", "knobBefore": "progress-fill-h" },
    "default-vertical": { "background": "progress-track-v", "knobBefore": "progress-fill-v" }
},
"zid.scene.ui.Slider$SliderStyle": {
    "default-horizontal": { "background": "slider-track-h", "knob": "slider-knob", "knobOver": "slider-knob-over",
        "knobDown": "slider-knob-down", "disabledKnob": "slider-knob-disabled", "knobBefore": "slider-fill-h" },
    "default-vertical": { "background": "slider-track-v", "knob": "slider-knob", "knobOver": "slider-knob-over",
        "knobDown": "slider-knob-down", "disabledKnob": "slider-knob-disabled", "knobBefore": "slider-fill-v" }
},
"zid.scene.ui.SelectBox$SelectBoxStyle": {
    "default": { "font": "default-font", "fontColor": "text", "disabledFontColor": "text-disabled",
        "background": "selectbox", "backgroundOver": "selectbox-over", "backgroundOpen": "selectbox-open",
        "backgroundDisabled": "selectbox-disabled",
        "scrollStyle": { "background": "pane", "vScroll": "scroll-track", "vScrollKnob": "scroll-knob" },
        "listStyle": { "font": "default-font", "fontColorSelected": "white", "fontColorUnselected": "text",
            "selection": "list-selection", "over": "list-over" } }
},
"zid.scene.ui.Tree$TreeStyle": {
    "default": { "plus": "tree-plus", "minus": "tree-minus", "plusOver": "tree-plus-over",
        "minusOver": "tree-minus-over", "over": "list-over", "selection": "list-selection" }
},
"zid.scene.ui.SplitPane$SplitPaneStyle": {
    "default-horizontal": { "handle": "splitpane-handle" },
    "default-vertical": { "handle": "splitpane-handle" },
    "default": { "handle": "splitpane-handle" }
},
"zid.scene.ui.Touchpad$TouchpadStyle": {
    "default": { "background": "touchpad", "knob": "touchpad-knob" }
},
"zid.scene.ui.TextTooltip$TextTooltipStyle": {
    "default": { "label": "small", "background": "tooltip", "wrapWidth": 200 }
}
}
)";

} // namespace

// Returns 2 for a wrong argument count and 1 when a later check fails. The inputs are read and the
// layout settled before the first file is written, so those failures leave the output directory
// untouched.
int main(int argc, char** argv)
{
    if (argc != 4)
    {
        std::cerr << "usage: generate-kit-skin OUTPUT_DIR KIT_FONT_PNG KIT_FONT_SMALL_PNG\n";
        return 2;
    }
    const std::string out = argv[1];
    const std::optional<Image> font = readPng(argv[2]);
    const std::optional<Image> small = readPng(argv[3]);
    if (!font || !small)
    {
        std::cerr << "generate-kit-skin: cannot read the font pages\n";
        return 1;
    }
    // The pages are stacked, the small font below the default one, so each width counts alone and
    // the heights add up. Exact fits pass: two pages of 256 x 128 fill the left half completely.
    if (font->width > DRAWN_LEFT || small->width > DRAWN_LEFT || font->height + small->height > PAGE_HEIGHT)
    {
        std::cerr << "generate-kit-skin: the font pages do not fit the left half of the page\n";
        return 1;
    }
    std::vector<Region> regions = drawRegions();
    if (!pack(regions))
    {
        std::cerr << "generate-kit-skin: the regions do not fit the page\n";
        return 1;
    }

    Image page(PAGE_WIDTH, PAGE_HEIGHT);
    // These two positions are repeated in the writeRegion calls for the fonts below and must stay
    // equal to them.
    page.copy(*font, 0, 0);
    page.copy(*small, 0, font->height);
    for (const Region& region : regions)
    {
        page.copy(region.image, region.x, region.y);
    }
    // The last argument is the row length in bytes, 512 * 4 = 2048, as the rows follow each other
    // without gaps. The call returns 0 on failure, and main then stops before the atlas and skin
    // are written.
    if (stbi_write_png((out + "/kit.png").c_str(), PAGE_WIDTH, PAGE_HEIGHT, 4, page.pixels.data(),
                       PAGE_WIDTH * 4) == 0)
    {
        std::cerr << "generate-kit-skin: cannot write kit.png\n";
        return 1;
    }

    std::ostringstream atlas;
    atlas << "kit.png\n"
          << "size: " << PAGE_WIDTH << ", " << PAGE_HEIGHT << "\n"
          << "format: RGBA8888\n"
          << "filter: Nearest, Nearest\n"
          << "repeat: none\n";
    // The region names equal the base names of the font files given in the skin text,
    // "kit-font.fnt" and "kit-font-small.fnt".
    writeRegion(atlas, "kit-font", 0, 0, font->width, font->height, std::nullopt, std::nullopt);
    writeRegion(atlas, "kit-font-small", 0, font->height, small->width, small->height, std::nullopt,
                std::nullopt);
    for (const Region& region : regions)
    {
        writeRegion(atlas, region.name, region.x, region.y, region.image.width, region.image.height,
                    region.split, region.pad);
    }
    // Binary mode prevents newline translation, so the text files have the same bytes on each
    // platform. The temporary stream is flushed and closed at the end of the statement.
    std::ofstream(out + "/kit.atlas", std::ios::binary) << atlas.str();
    std::ofstream(out + "/kit.json", std::ios::binary) << SKIN;
    return 0;
}
