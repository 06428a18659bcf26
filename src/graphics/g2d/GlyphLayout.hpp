#pragma once

// Turns a text and a font into positioned glyphs: one run per visual line (its glyphs, their x
// advances and the line's position), the colour of every glyph (the given colour and, when the
// font data enables markup, colour tags in the text), and the size of the whole text. Lines wrap
// at a target width, an overflowing line can be cut short with a truncation text, and lines align
// left, centred or right. Nothing is drawn here: the font cache turns a layout into quads.
//
// Units: pixels of the font scaled by its data's scale; y of a run is 0 for the first line and one
// `down` per line after it (negative lines for an unflipped font).
//
// Ownership: a layout owns its runs until reset() hands them back to the shared run pool (at most
// 100 free runs kept). Runs refer to glyphs of the font data, which must outlive the layout.
// Main thread only: the run pool and the colour stack are shared by every layout, so no two
// layouts are computed at the same time. Once warm, laying out allocates nothing.

#include "graphics/g2d/BitmapFont.hpp"
#include "utils/Align.hpp"
#include "utils/Array.hpp"
#include "utils/FloatArray.hpp"
#include "utils/IntArray.hpp"
#include "utils/Pool.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace zid
{

class Color;

// One visual line of a layout (GlyphLayout::GlyphRun). `xAdvances` holds one entry more than
// `glyphs` whenever the run has glyphs: entry 0 is the first glyph's offset from `x`, entry k
// (1 <= k < n) the advance from glyph k - 1 to glyph k with kerning, entry n the visible width
// of the last glyph; all already multiplied by the font's scaleX.
class GlyphLayoutRun : public Poolable
{
public:
    Array<BitmapFont::Glyph*> glyphs;
    FloatArray xAdvances;
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;

    // Appends the other run's glyphs; drops this run's last advance (when it has one) and appends
    // all of the other's, whose first advance must continue from this run's last glyph.
    void appendRun(const GlyphLayoutRun& run);
    // Clears both lists, keeping their capacity.
    void reset() override;
    // The glyphs' characters, then ", " x ", " y ", " width.
    std::u16string toString() const;
};

class GlyphLayout : public Poolable
{
public:
    using GlyphRun = GlyphLayoutRun;

    // The visual lines that hold glyphs, top line first.
    Array<GlyphRun*> runs{1};
    // Pairs (first glyph index, packed ABGR colour), indices strictly ascending from 0.
    IntArray colors{2};
    int32_t glyphCount = 0;
    float width = 0.0f;
    float height = 0.0f;

    GlyphLayout() = default;
    GlyphLayout(const GlyphLayout&) = delete;
    GlyphLayout& operator=(const GlyphLayout&) = delete;
    // Hands the runs back to the pool.
    ~GlyphLayout() override;

    // The whole text in the font's current colour, no target width, left aligned, no wrap.
    void setText(BitmapFont& font, std::u16string_view text);
    void setText(BitmapFont& font, std::u16string_view text, const Color& color, float targetWidth,
                 int32_t halign, bool wrap);
    // Lays out text[start, end); halign holds Align bits (left wins over center; neither aligns
    // right); truncate may be null. Throws IndexError when the
    // range does not lie within the text.
    void setText(BitmapFont& font, std::u16string_view text, int32_t start, int32_t end, const Color& color,
                 float targetWidth, int32_t halign, bool wrap, const std::u16string* truncate);
    // The same with font data alone, for measuring without a font (no texture needed).
    void setText(const BitmapFont::BitmapFontData& data, std::u16string_view text, int32_t start, int32_t end,
                 const Color& color, float targetWidth, int32_t halign, bool wrap,
                 const std::u16string* truncate);

    // Returns every run to the pool and empties the layout.
    void reset() override;
    // Empty without runs; else width "x" height, then one line per run.
    std::u16string toString() const;

    // The pool shared by every layout's runs (at most 100 free runs).
    static Pool<GlyphRun>& glyphRunPool();

private:
    const BitmapFont::BitmapFontData* data = nullptr;
    bool markup = false;

    void truncateRun(GlyphRun& run, float targetWidth, std::u16string_view truncate);
    GlyphRun* wrapRun(GlyphRun* first, int32_t wrapIndex);
    void calculateWidths();
    void alignRuns(float targetWidth, int32_t halign);
    int32_t parseColorMarkup(std::u16string_view text, int32_t start, int32_t end);
    float getGlyphWidth(const BitmapFont::Glyph& glyph) const noexcept;
    void setLastGlyphXAdvance(GlyphRun& run) const noexcept;
    float getLineOffset(const Array<BitmapFont::Glyph*>& glyphs) const noexcept;
};

} // namespace zid
