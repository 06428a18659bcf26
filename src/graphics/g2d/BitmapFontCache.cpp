/*
 * Turns laid-out texts of one font into textured quads held in one vertex array per font page,
 * then draws, recolours or moves them without laying them out again. Text goes through a pooled
 * layout and from there into the layout overload of addText, which counts glyphs per page,
 * reserves room and writes the quads. The layout list, the per-page float counts and the vertex
 * arrays must stay in step, because tint() finds a glyph's quad by replaying the layouts in the
 * order they were added. clear() resets all three together while keeping the arrays' memory, and
 * draw() hands over just the floats in use.
 */
#include "graphics/g2d/BitmapFontCache.hpp"

#include "graphics/g2d/Batch.hpp"
#include "graphics/g2d/BitmapFont.hpp"
#include "graphics/g2d/GlyphLayout.hpp"
#include "graphics/g2d/TextureRegion.hpp"
#include "utils/Errors.hpp"
#include "utils/NumberUtils.hpp"
#include "utils/Numbers.hpp"
#include "utils/Pools.hpp"

#include <cmath>
#include <span>
#include <string>

namespace zid
{
namespace
{

// Nearest whole number, halves toward positive infinity (2.5 -> 3, -2.5 -> -2).
float roundHalfUp(float value) noexcept
{
    // std::round would take halves away from zero (-2.5 to -3); going through floor moves a half
    // step the same way on both sides of zero.
    const float down = std::floor(value);
    return value - down >= 0.5f ? down + 1.0f : down;
}

float packedLayoutColor(int32_t abgr) noexcept
{
    return NumberUtils::intToFloatColor(abgr);
}

Pool<GlyphLayout>& layoutPool()
{
    // The pool is looked up on the first call and the reference is kept for later ones.
    static Pool<GlyphLayout>& pool = Pools::get<GlyphLayout>();
    return pool;
}

} // namespace

BitmapFontCache::BitmapFontCache(BitmapFont& font_) : BitmapFontCache(font_, font_.usesIntegerPositions())
{
}

BitmapFontCache::BitmapFontCache(BitmapFont& font_, bool integer_) : font(font_), integer(integer_)
{
    const int32_t pages = font_.getRegions().size;
    if (pages == 0)
    {
        throw ArgumentError("The specified font must contain at least one texture page.");
    }
    // The arrays start without floats; a page gets memory once a text puts a glyph on it.
    pageVertices.resize(static_cast<size_t>(pages));
    idx.assign(static_cast<size_t>(pages), 0);
    tempGlyphCount.assign(static_cast<size_t>(pages), 0);
}

BitmapFontCache::~BitmapFontCache()
{
    // Layouts handed in by a caller are absent from this list, so they are not released here.
    layoutPool().freeAll(pooledLayouts);
}

GlyphLayout& BitmapFontCache::setText(std::u16string_view text, float px, float py)
{
    // Clearing also sets the recorded offset back to 0, so setPosition() counts from where this
    // text is placed: after setText at x = 100, setPosition(10, 0) moves the glyphs to start from
    // 110.
    clear();
    return addText(text, px, py);
}

void BitmapFontCache::setText(const GlyphLayout& layout, float px, float py)
{
    clear();
    addText(layout, px, py);
}

GlyphLayout& BitmapFontCache::addText(std::u16string_view text, float px, float py)
{
    return addText(text, px, py, 0, static_cast<int32_t>(text.size()), 0.0f, Align::left, false, nullptr);
}

GlyphLayout& BitmapFontCache::addText(std::u16string_view text, float px, float py, float targetWidth,
                                      int32_t halign, bool wrap)
{
    return addText(text, px, py, 0, static_cast<int32_t>(text.size()), targetWidth, halign, wrap, nullptr);
}

GlyphLayout& BitmapFontCache::addText(std::u16string_view text, float px, float py, int32_t start,
                                      int32_t end, float targetWidth, int32_t halign, bool wrap)
{
    return addText(text, px, py, start, end, targetWidth, halign, wrap, nullptr);
}

GlyphLayout& BitmapFontCache::addText(std::u16string_view text, float px, float py, int32_t start,
                                      int32_t end, float targetWidth, int32_t halign, bool wrap,
                                      const std::u16string* truncate)
{
    GlyphLayout* layout = layoutPool().obtain();
    // Recorded before the layout is filled, so that it still goes back to the pool at clear() if
    // the layout or the adding below throws, or if the text yields no runs and never reaches the
    // layout list.
    pooledLayouts.add(layout);
    layout->setText(font, text, start, end, color, targetWidth, halign, wrap, truncate);
    addText(*layout, px, py);
    return *layout;
}

// Catches up with a font that has gained regions since the cache was built. Existing pages keep
// their vertices and counts, new ones start at 0, and the page count never goes down. The scratch
// counts may be wiped whole because each user zeroes them first.
void BitmapFontCache::ensurePages()
{
    const auto pages = static_cast<size_t>(font.getRegions().size);
    if (pageVertices.size() < pages)
    {
        pageVertices.resize(pages);
        idx.resize(pages, 0);
        tempGlyphCount.assign(pages, 0);
    }
}

void BitmapFontCache::requireGlyphs(int32_t page, int32_t glyphCount)
{
    std::vector<float>& vertices = pageVertices[static_cast<size_t>(page)];
    // Counted in floats, 20 per glyph on top of those in use: with 40 in use and 3 more glyphs,
    // 100 are needed.
    const size_t needed =
        static_cast<size_t>(idx[static_cast<size_t>(page)]) + 20u * static_cast<size_t>(glyphCount);
    if (vertices.size() < needed)
    {
        // Exactly the length needed, keeping the floats in use; arrays never shrink.
        std::vector<float> grown;
        grown.reserve(needed);
        // Just the floats in use are copied; anything behind them is left over from before a
        // clear().
        grown.assign(vertices.begin(), vertices.begin() + idx[static_cast<size_t>(page)]);
        grown.resize(needed, 0.0f);
        vertices = std::move(grown);
    }
}

void BitmapFontCache::addText(const GlyphLayout& layout, float px, float py)
{
    if (layout.runs.size == 0)
    {
        return;
    }
    // Must come before the page count is read, since the counting, the page check and the
    // reserving below all go by it.
    ensurePages();
    const int32_t pageCount = static_cast<int32_t>(pageVertices.size());
    layouts.add(&layout);

    // Reserve room per page; glyphs naming a page the font does not have are refused before
    // anything is written.
    for (int32_t page = 0; page < pageCount; ++page)
    {
        tempGlyphCount[static_cast<size_t>(page)] = 0;
    }
    for (int32_t r = 0; r < layout.runs.size; ++r)
    {
        const GlyphLayout::GlyphRun& run = *layout.runs.items[r];
        for (int32_t i = 0; i < run.glyphs.size; ++i)
        {
            const int32_t page = run.glyphs.items[i]->page;
            if (page < 0 || page >= pageCount)
            {
                // Takes back the entry added above, so the layout list again matches the vertices,
                // which are still untouched. The check matters because addGlyph() and tint() index
                // the page arrays without testing.
                layouts.pop();
                throw IndexError("The font has no page " + std::to_string(page) + ".");
            }
            tempGlyphCount[static_cast<size_t>(page)]++;
        }
    }
    for (int32_t page = 0; page < pageCount; ++page)
    {
        if (tempGlyphCount[static_cast<size_t>(page)] > 0)
        {
            requireGlyphs(page, tempGlyphCount[static_cast<size_t>(page)]);
        }
    }

    // The colours are pairs of glyph index and packed colour, with glyphs counted across all runs
    // of the layout. For {0, A, 3, B}, glyph 0 switches to A and waits for 3, glyph 3 switches to
    // B, and the next index becomes -1, which no glyph matches, so B holds to the end.
    const IntArray& colors = layout.colors;
    int32_t colorsIndex = 0;
    int32_t nextColorGlyphIndex = 0;
    int32_t glyphIndex = 0;
    float lastColorFloatBits = 0.0f;
    const float originY = py + font.getData().ascent;
    for (int32_t r = 0; r < layout.runs.size; ++r)
    {
        const GlyphLayout::GlyphRun& run = *layout.runs.items[r];
        const BitmapFont::Glyph* const* glyphs = run.glyphs.items;
        const float* xAdvances = run.xAdvances.items;
        float gx = px + run.x;
        const float gy = originY + run.y;
        // A glyph without an advance gets no quad. tint() uses the same minimum; if the two
        // differed, its colours would land on the wrong quads.
        const int32_t n = std::min(run.glyphs.size, run.xAdvances.size);
        for (int32_t i = 0; i < n; ++i)
        {
            if (glyphIndex++ == nextColorGlyphIndex && colorsIndex + 1 < colors.size)
            {
                lastColorFloatBits = packedLayoutColor(colors.items[colorsIndex + 1]);
                colorsIndex += 2;
                nextColorGlyphIndex = colorsIndex < colors.size ? colors.items[colorsIndex] : -1;
            }
            // The advance is added before the glyph is placed, so entry i leads up to glyph i and
            // the first one shifts the start of the run.
            gx += xAdvances[i];
            addGlyph(glyphs[i], gx, gy, lastColorFloatBits);
        }
    }

    // The new glyphs carry their layout colours untinted; unless the tint in force is opaque
    // white, the cache now holds glyphs of two tints.
    if (floatToRawIntBits(currentTint) != floatToRawIntBits(Color::WHITE_FLOAT_BITS))
    {
        tintUniform = false;
    }
}

// The pointer must refer to a BitmapFont::Glyph, and requireGlyphs() must already have made room
// on its page, as nothing is checked here.
void BitmapFontCache::addGlyph(const void* glyphPointer, float px, float py, float packedColor)
{
    const auto& glyph = *static_cast<const BitmapFont::Glyph*>(glyphPointer);
    const BitmapFont::BitmapFontData& data = font.getData();
    float gx = px + static_cast<float>(glyph.xoffset) * data.scaleX;
    float gy = py + static_cast<float>(glyph.yoffset) * data.scaleY;
    float w = static_cast<float>(glyph.width) * data.scaleX;
    float h = static_cast<float>(glyph.height) * data.scaleY;
    if (integer)
    {
        // Position and size are rounded apart, so a glyph keeps the same size wherever it stands:
        // x = 10.5 and width = 7.4 give edges at 11 and 18.
        gx = roundHalfUp(gx);
        gy = roundHalfUp(gy);
        w = roundHalfUp(w);
        h = roundHalfUp(h);
    }
    const float gx2 = gx + w;
    const float gy2 = gy + h;
    const auto page = static_cast<size_t>(glyph.page);
    float* v = pageVertices[page].data() + idx[page];
    // The next glyph on this page goes directly behind this one, which keeps each page in the
    // order of the layouts.
    idx[page] += 20;
    v[0] = gx;
    v[1] = gy;
    v[2] = packedColor;
    v[3] = glyph.u;
    v[4] = glyph.v;
    v[5] = gx;
    v[6] = gy2;
    v[7] = packedColor;
    v[8] = glyph.u;
    v[9] = glyph.v2;
    v[10] = gx2;
    v[11] = gy2;
    v[12] = packedColor;
    v[13] = glyph.u2;
    v[14] = glyph.v2;
    v[15] = gx2;
    v[16] = gy;
    v[17] = packedColor;
    v[18] = glyph.u2;
    v[19] = glyph.v;
}

void BitmapFontCache::draw(Batch& batch)
{
    const Array<TextureRegion*>& regions = font.getRegions();
    // The font's region list and the cache's pages can differ in number, so just the pages both
    // have are drawn.
    const auto pages = std::min(pageVertices.size(), static_cast<size_t>(regions.size));
    for (size_t page = 0; page < pages; ++page)
    {
        if (idx[page] > 0)
        {
            // The span covers the whole array, but the count limits the draw to the floats in use,
            // leaving out stale ones from earlier texts.
            batch.draw(*regions.items[page]->getTexture(), std::span<const float>(pageVertices[page]), 0,
                       idx[page]);
        }
    }
}

void BitmapFontCache::clear()
{
    x = 0.0f;
    y = 0.0f;
    layoutPool().freeAll(pooledLayouts);
    // Emptied after the release so that no layout goes back to the pool twice; the layout list
    // must go too, as it may point to the same objects. The text colour and the tint in force are
    // left as they are.
    pooledLayouts.clear();
    layouts.clear();
    for (int32_t& count : idx)
    {
        count = 0;
    }
}

void BitmapFontCache::tint(const Color& tintColor)
{
    const float packed = tintColor.toFloatBits();
    // Compared as bits because a packed colour is a bit pattern, and a pattern that reads as NaN
    // would not even equal itself with ==.
    if (tintUniform && floatToRawIntBits(packed) == floatToRawIntBits(currentTint))
    {
        return;
    }
    currentTint = packed;
    tintUniform = true;

    // The scratch counts now serve as a cursor per page, telling how many of its glyphs have been
    // recoloured.
    for (int32_t& count : tempGlyphCount)
    {
        count = 0;
    }
    // One scratch colour shared by every cache (main thread only).
    static Color tempColor;
    for (int32_t l = 0; l < layouts.size; ++l)
    {
        const GlyphLayout& layout = *layouts.items[l];
        const IntArray& colors = layout.colors;
        int32_t colorsIndex = 0;
        int32_t nextColorGlyphIndex = 0;
        int32_t glyphIndex = 0;
        float lastColorFloatBits = 0.0f;
        for (int32_t r = 0; r < layout.runs.size; ++r)
        {
            const GlyphLayout::GlyphRun& run = *layout.runs.items[r];
            const int32_t n = std::min(run.glyphs.size, run.xAdvances.size);
            for (int32_t i = 0; i < n; ++i)
            {
                if (glyphIndex++ == nextColorGlyphIndex && colorsIndex + 1 < colors.size)
                {
                    // Starts again from the layout's colour, not from the vertices, so tints
                    // replace each other: a red of 1.0 tinted by 0.5 and later by 0.8 ends at 0.8,
                    // not 0.4. mul() changes the scratch colour, hence the reload for each entry.
                    Color::abgr8888ToColor(tempColor, colors.items[colorsIndex + 1]);
                    lastColorFloatBits = tempColor.mul(tintColor).toFloatBits();
                    colorsIndex += 2;
                    nextColorGlyphIndex = colorsIndex < colors.size ? colors.items[colorsIndex] : -1;
                }
                const auto page = static_cast<size_t>(run.glyphs.items[i]->page);
                // The third glyph met on a page finds the cursor at 2 and so starts at float 40.
                // This holds only while the layouts are unchanged since they were added.
                const size_t offset = static_cast<size_t>(tempGlyphCount[page]++) * 20u;
                float* v = pageVertices[page].data() + offset;
                v[2] = lastColorFloatBits;
                v[7] = lastColorFloatBits;
                v[12] = lastColorFloatBits;
                v[17] = lastColorFloatBits;
            }
        }
    }
}

void BitmapFontCache::translate(float xAmount, float yAmount)
{
    if (xAmount == 0.0f && yAmount == 0.0f)
    {
        return;
    }
    if (integer)
    {
        // Rounded before being recorded, so the stored offset matches what the vertices really
        // moved: 0.4 moves nothing and records nothing, 0.5 moves and records 1.
        xAmount = roundHalfUp(xAmount);
        yAmount = roundHalfUp(yAmount);
    }
    x += xAmount;
    y += yAmount;
    for (size_t page = 0; page < pageVertices.size(); ++page)
    {
        float* v = pageVertices[page].data();
        // Each vertex takes 5 floats, the first two being its position; colour and texture
        // coordinates are stepped over.
        for (int32_t i = 0, n = idx[page]; i < n; i += 5)
        {
            v[i] += xAmount;
            v[i + 1] += yAmount;
        }
    }
}

const std::vector<float>& BitmapFontCache::getVertices(int32_t page) const
{
    if (page < 0 || static_cast<size_t>(page) >= pageVertices.size())
    {
        throw IndexError("The cache has no page " + std::to_string(page) + ".");
    }
    return pageVertices[static_cast<size_t>(page)];
}

int32_t BitmapFontCache::getVertexCount(int32_t page) const
{
    // Called just for its page check, which throws before the count is indexed. The result is a
    // number of floats, not of vertices: two glyphs give 40.
    getVertices(page);
    return idx[static_cast<size_t>(page)];
}

} // namespace zid
