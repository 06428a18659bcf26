// fontbaker: rasterises a TrueType font into a bitmap font, the BMFont text form (".fnt") and one
// page image (".png", white glyphs whose alpha is the coverage).
//
//   fontbaker --font FILE.ttf --size PX --name NAME --out DIR --page WxH
//             [--line-height N] [--base N] [--chars FIRST-LAST[,FIRST-LAST...]]
//             [--missing-glyph] [--padding T,R,B,L] [--face TEXT] [--map CODE=SOURCE[,...]]
//
// --size is the em size in pixels. Line height and base default to the face's ascent + descent +
// line gap (rounded up) and its ascent (rounded); given values replace them in the header, so a
// font can be baked to fixed metrics. --missing-glyph adds a char line with id 0: a hollow box as
// wide as half the em and as tall as the capitals, which the reader takes as the mark for
// characters the font lacks. --map bakes the character CODE with the face's glyph for SOURCE (both
// decimal): the bullet of the Windows-1252 code page, 149, which text fields mask passwords with,
// is the face's U+2022 (--map 149=8226). Kerning pairs of the face between the baked characters are written
// after a "kernings" line. The output is deterministic: the same inputs give the same bytes.
//
// The header is laid out as the engine's reader expects it: "padding=" with four parts followed
// by a blank on the first line; "common lineHeight= base= scaleW= scaleH= pages= packed=" on the
// second, so that line height, base and page count stand as words 2, 3 and 6.

// clang-format off
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb/stb_truetype.h>
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>
// clang-format on

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace
{

struct Options
{
    std::string fontPath;
    std::string name;
    std::string outDir = ".";
    std::string face;
    int size = 0;
    int pageWidth = 256;
    int pageHeight = 256;
    int lineHeight = -1;
    int base = -1;
    bool missingGlyph = false;
    int pad[4] = {0, 0, 0, 0};
    std::vector<std::pair<int, int>> ranges;
    // Character code -> the code point whose glyph it gets.
    std::vector<std::pair<int, int>> mapped;
};

struct BakedGlyph
{
    int id = 0;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    int xoffset = 0;
    int yoffset = 0;
    int xadvance = 0;
    std::vector<uint8_t> coverage; // width x height, row 0 at the top
};

[[noreturn]] void fail(const std::string& message)
{
    std::cerr << "fontbaker: " << message << '\n';
    std::exit(1);
}

int parseInt(const std::string& text, const char* what)
{
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || end == nullptr || *end != '\0' || value < -100000 || value > 100000)
    {
        fail(std::string("bad ") + what + ": '" + text + "'");
    }
    return static_cast<int>(value);
}

Options parseOptions(int argc, char** argv)
{
    Options o;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        auto value = [&]() -> std::string
        {
            if (i + 1 >= argc)
            {
                fail("missing value after " + arg);
            }
            return argv[++i];
        };
        if (arg == "--font")
        {
            o.fontPath = value();
        }
        else if (arg == "--size")
        {
            o.size = parseInt(value(), "size");
        }
        else if (arg == "--name")
        {
            o.name = value();
        }
        else if (arg == "--out")
        {
            o.outDir = value();
        }
        else if (arg == "--face")
        {
            o.face = value();
        }
        else if (arg == "--line-height")
        {
            o.lineHeight = parseInt(value(), "line height");
        }
        else if (arg == "--base")
        {
            o.base = parseInt(value(), "base");
        }
        else if (arg == "--missing-glyph")
        {
            o.missingGlyph = true;
        }
        else if (arg == "--page")
        {
            const std::string v = value();
            const auto x = v.find('x');
            if (x == std::string::npos)
            {
                fail("page size is WxH, got '" + v + "'");
            }
            o.pageWidth = parseInt(v.substr(0, x), "page width");
            o.pageHeight = parseInt(v.substr(x + 1), "page height");
        }
        else if (arg == "--padding")
        {
            std::stringstream in(value());
            std::string part;
            int n = 0;
            while (std::getline(in, part, ','))
            {
                if (n == 4)
                {
                    fail("padding has four parts");
                }
                o.pad[n++] = parseInt(part, "padding");
            }
            if (n != 4)
            {
                fail("padding has four parts");
            }
        }
        else if (arg == "--chars")
        {
            std::stringstream in(value());
            std::string part;
            while (std::getline(in, part, ','))
            {
                const auto dash = part.find('-');
                const int first = parseInt(part.substr(0, dash), "character");
                const int last =
                    dash == std::string::npos ? first : parseInt(part.substr(dash + 1), "character");
                if (first < 1 || last > 65535 || first > last)
                {
                    fail("character range must lie in 1..65535: '" + part + "'");
                }
                o.ranges.emplace_back(first, last);
            }
        }
        else if (arg == "--map")
        {
            std::stringstream in(value());
            std::string part;
            while (std::getline(in, part, ','))
            {
                const auto equals = part.find('=');
                if (equals == std::string::npos)
                {
                    fail("a mapping is CODE=SOURCE, got '" + part + "'");
                }
                const int code = parseInt(part.substr(0, equals), "character");
                const int source = parseInt(part.substr(equals + 1), "character");
                if (code < 1 || code > 65535 || source < 1)
                {
                    fail("a mapped character must lie in 1..65535: '" + part + "'");
                }
                o.mapped.emplace_back(code, source);
            }
        }
        else
        {
            fail("unknown argument '" + arg + "'");
        }
    }
    if (o.fontPath.empty() || o.name.empty() || o.size <= 0)
    {
        fail("usage: fontbaker --font FILE --size PX --name NAME [--out DIR] [--page WxH] ...");
    }
    if (o.pageWidth <= 0 || o.pageHeight <= 0 || o.pageWidth > 4096 || o.pageHeight > 4096)
    {
        fail("page size must lie in 1..4096");
    }
    if (o.ranges.empty())
    {
        o.ranges.emplace_back(32, 126);
    }
    return o;
}

std::vector<unsigned char> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
    {
        fail("cannot read " + path);
    }
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A hollow box: the missing-glyph mark.
BakedGlyph makeMissingGlyph(int size, int capHeight, int base)
{
    BakedGlyph g;
    g.id = 0;
    g.width = std::max(3, size / 2);
    g.height = std::max(3, capHeight);
    const int stroke = std::max(1, size / 15);
    g.xoffset = std::max(1, size / 15);
    g.yoffset = base - g.height;
    g.xadvance = g.width + 2 * g.xoffset;
    g.coverage.assign(static_cast<size_t>(g.width * g.height), 0);
    for (int y = 0; y < g.height; ++y)
    {
        for (int x = 0; x < g.width; ++x)
        {
            const bool edge = x < stroke || y < stroke || x >= g.width - stroke || y >= g.height - stroke;
            g.coverage[static_cast<size_t>(y * g.width + x)] = edge ? 255 : 0;
        }
    }
    return g;
}

// Shelf packing, tallest glyphs first, one pixel between glyphs and at the page edges. Glyphs
// without an image stay at (0, 0).
void pack(std::vector<BakedGlyph>& glyphs, int pageWidth, int pageHeight)
{
    std::vector<BakedGlyph*> order;
    for (auto& g : glyphs)
    {
        if (g.width > 0 && g.height > 0)
        {
            order.push_back(&g);
        }
    }
    std::stable_sort(order.begin(), order.end(),
                     [](const BakedGlyph* a, const BakedGlyph* b)
                     { return a->height != b->height ? a->height > b->height : a->id < b->id; });
    int x = 1;
    int y = 1;
    int shelf = 0;
    for (BakedGlyph* g : order)
    {
        if (x + g->width + 1 > pageWidth)
        {
            x = 1;
            y += shelf + 1;
            shelf = 0;
        }
        if (g->width + 2 > pageWidth || y + g->height + 1 > pageHeight)
        {
            fail("the glyphs do not fit on one " + std::to_string(pageWidth) + "x" +
                 std::to_string(pageHeight) + " page");
        }
        g->x = x;
        g->y = y;
        x += g->width + 1;
        shelf = std::max(shelf, g->height);
    }
}

} // namespace

int main(int argc, char** argv)
{
    const Options o = parseOptions(argc, argv);
    const std::vector<unsigned char> ttf = readFile(o.fontPath);
    stbtt_fontinfo font;
    if (!stbtt_InitFont(&font, ttf.data(), stbtt_GetFontOffsetForIndex(ttf.data(), 0)))
    {
        fail("not a TrueType font: " + o.fontPath);
    }
    const float scale = stbtt_ScaleForMappingEmToPixels(&font, static_cast<float>(o.size));
    int ascent = 0;
    int descent = 0;
    int lineGap = 0;
    stbtt_GetFontVMetrics(&font, &ascent, &descent, &lineGap);
    const int base = o.base >= 0 ? o.base : static_cast<int>(std::lround(static_cast<float>(ascent) * scale));
    const int lineHeight =
        o.lineHeight >= 0
            ? o.lineHeight
            : static_cast<int>(std::ceil(static_cast<float>(ascent - descent + lineGap) * scale));

    // Each baked character: its code in the font file and the code point whose glyph it shows.
    struct Baked
    {
        int code;
        int source;
    };
    std::vector<Baked> chars;
    auto has = [&chars](int code)
    { return std::any_of(chars.begin(), chars.end(), [code](const Baked& b) { return b.code == code; }); };
    for (const auto& [code, source] : o.mapped)
    {
        if (stbtt_FindGlyphIndex(&font, source) == 0)
        {
            fail("the face has no glyph for " + std::to_string(source));
        }
        if (!has(code))
        {
            chars.push_back({code, source});
        }
    }
    for (const auto& [first, last] : o.ranges)
    {
        for (int c = first; c <= last; ++c)
        {
            if (!has(c) && (c == 32 || stbtt_FindGlyphIndex(&font, c) != 0))
            {
                chars.push_back({c, c});
            }
        }
    }
    std::sort(chars.begin(), chars.end(), [](const Baked& a, const Baked& b) { return a.code < b.code; });

    std::vector<BakedGlyph> glyphs;
    int capHeight = 0;
    for (const auto& [id, c] : chars)
    {
        BakedGlyph g;
        g.id = id;
        int advance = 0;
        int bearing = 0;
        stbtt_GetCodepointHMetrics(&font, c, &advance, &bearing);
        g.xadvance = static_cast<int>(std::lround(static_cast<float>(advance) * scale));
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        stbtt_GetCodepointBitmapBox(&font, c, scale, scale, &x0, &y0, &x1, &y1);
        if (x1 > x0 && y1 > y0)
        {
            g.width = x1 - x0;
            g.height = y1 - y0;
            g.xoffset = x0;
            g.yoffset = base + y0; // y0 is negative above the baseline
            g.coverage.assign(static_cast<size_t>(g.width * g.height), 0);
            stbtt_MakeCodepointBitmap(&font, g.coverage.data(), g.width, g.height, g.width, scale, scale, c);
        }
        if (id == 'M')
        {
            capHeight = g.height;
        }
        glyphs.push_back(std::move(g));
    }
    if (o.missingGlyph)
    {
        glyphs.insert(glyphs.begin(), makeMissingGlyph(o.size, capHeight > 0 ? capHeight : base, base));
    }
    pack(glyphs, o.pageWidth, o.pageHeight);

    std::vector<uint8_t> rgba(static_cast<size_t>(o.pageWidth * o.pageHeight * 4), 0);
    for (size_t i = 0; i < rgba.size(); i += 4)
    {
        rgba[i] = rgba[i + 1] = rgba[i + 2] = 255;
    }
    for (const auto& g : glyphs)
    {
        for (int y = 0; y < g.height; ++y)
        {
            for (int x = 0; x < g.width; ++x)
            {
                const size_t at = (static_cast<size_t>(g.y + y) * static_cast<size_t>(o.pageWidth) +
                                   static_cast<size_t>(g.x + x)) *
                                      4 +
                                  3;
                rgba[at] = g.coverage[static_cast<size_t>(y * g.width + x)];
            }
        }
    }
    const std::string pageName = o.name + ".png";
    const std::string pagePath = o.outDir + "/" + pageName;
    if (!stbi_write_png(pagePath.c_str(), o.pageWidth, o.pageHeight, 4, rgba.data(), o.pageWidth * 4))
    {
        fail("cannot write " + pagePath);
    }

    std::vector<std::string> kernings;
    for (const Baked& a : chars)
    {
        for (const Baked& b : chars)
        {
            const int raw = stbtt_GetCodepointKernAdvance(&font, a.source, b.source);
            const int amount = static_cast<int>(std::lround(static_cast<float>(raw) * scale));
            if (amount != 0)
            {
                kernings.push_back("kerning first=" + std::to_string(a.code) +
                                   " second=" + std::to_string(b.code) + " amount=" + std::to_string(amount));
            }
        }
    }

    std::ostringstream fnt;
    const std::string face = o.face.empty() ? o.name : o.face;
    fnt << "info face=\"" << face << "\" size=" << o.size
        << " bold=0 italic=0 charset=\"\" unicode=1 stretchH=100"
        << " smooth=1 aa=1 padding=" << o.pad[0] << ',' << o.pad[1] << ',' << o.pad[2] << ',' << o.pad[3]
        << " spacing=1,1\n";
    fnt << "common lineHeight=" << lineHeight << " base=" << base << " scaleW=" << o.pageWidth
        << " scaleH=" << o.pageHeight << " pages=1 packed=0\n";
    fnt << "page id=0 file=\"" << pageName << "\"\n";
    fnt << "chars count=" << glyphs.size() << '\n';
    for (const auto& g : glyphs)
    {
        fnt << "char id=" << g.id << " x=" << g.x << " y=" << g.y << " width=" << g.width
            << " height=" << g.height << " xoffset=" << g.xoffset << " yoffset=" << g.yoffset
            << " xadvance=" << g.xadvance << " page=0 chnl=0\n";
    }
    if (!kernings.empty())
    {
        fnt << "kernings count=" << kernings.size() << '\n';
        for (const auto& k : kernings)
        {
            fnt << k << '\n';
        }
    }
    const std::string fntPath = o.outDir + "/" + o.name + ".fnt";
    std::ofstream out(fntPath, std::ios::binary | std::ios::trunc);
    const std::string text = fnt.str();
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    if (!out)
    {
        fail("cannot write " + fntPath);
    }
    return 0;
}
