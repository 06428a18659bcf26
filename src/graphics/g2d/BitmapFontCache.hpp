#pragma once

// Ready-made sprite vertices of one or more laid-out texts of one font, so that text that does not
// change is laid out once and then drawn every frame with one batch call per font page. Texts
// added one after another accumulate; translate, tint and draw act on all of them together.
//
// Vertices: 20 floats per glyph in the batch's sprite layout (bottom-left, top-left, top-right,
// bottom-right; each x, y, packed colour, u, v), one array per font page, grown to exactly the
// size needed and kept across clear() for reuse. The arrays hold exactly the glyphs of `layouts`
// in the order they were added, which tint() relies on to find a glyph's vertices.
//
// Ownership: the font is not owned and must outlive the cache. Layouts the cache laid out itself
// come from the engine's pool and go back to it at clear(); a layout given by the caller stays the
// caller's and must not change until the cache is cleared. Main thread only.

#include "graphics/Color.hpp"
#include "utils/Array.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zid
{

class Batch;
class BitmapFont;
class GlyphLayout;

class BitmapFontCache
{
public:
    // A cache with the font's integer-positions flag.
    explicit BitmapFontCache(BitmapFont& font);
    // Throws ArgumentError "The specified font must contain at least one texture
    // page." for a font without page regions.
    BitmapFontCache(BitmapFont& font, bool integer);
    BitmapFontCache(const BitmapFontCache&) = delete;
    BitmapFontCache& operator=(const BitmapFontCache&) = delete;
    // Returns the pooled layouts.
    ~BitmapFontCache();

    // clear(), then addText; the returned layout belongs to the cache until the next clear().
    GlyphLayout& setText(std::u16string_view text, float x, float y);
    void setText(const GlyphLayout& layout, float x, float y);

    // Lays the text out with the cache's colour and adds it; (x, y) is the left edge and the top
    // of the first line's capitals. The returned layout belongs to the cache.
    GlyphLayout& addText(std::u16string_view text, float x, float y);
    GlyphLayout& addText(std::u16string_view text, float x, float y, float targetWidth, int32_t halign,
                         bool wrap);
    GlyphLayout& addText(std::u16string_view text, float x, float y, int32_t start, int32_t end,
                         float targetWidth, int32_t halign, bool wrap);
    // truncate may be null (no truncation).
    GlyphLayout& addText(std::u16string_view text, float x, float y, int32_t start, int32_t end,
                         float targetWidth, int32_t halign, bool wrap, const std::u16string* truncate);
    // Adds the glyphs of a finished layout, which stays the caller's.
    void addText(const GlyphLayout& layout, float x, float y);

    // One vertex-array draw per page that holds glyphs; the batch's tint does not apply.
    void draw(Batch& batch);
    // Empties the cache and returns its pooled layouts; the vertex arrays keep their size.
    void clear();

    // Recolours every cached glyph: its layout colour times the tint. Free when every glyph
    // already carries this tint.
    void tint(const Color& tint);
    // Moves every cached glyph (snapped to whole steps with integer positions).
    void translate(float xAmount, float yAmount);
    void setPosition(float px, float py) { translate(px - x, py - y); }
    float getX() const noexcept { return x; }
    float getY() const noexcept { return y; }

    // The colour of texts added from now on (live object).
    Color& getColor() noexcept { return color; }
    // Copied as it is, not clamped.
    void setColor(const Color& c) noexcept { color.set(c); }
    void setColor(float r, float g, float b, float a) noexcept { color.set(r, g, b, a); }
    BitmapFont& getFont() const noexcept { return font; }
    void setUseIntegerPositions(bool use) noexcept { integer = use; }
    bool usesIntegerPositions() const noexcept { return integer; }

    // The layouts in the cache, in the order they were added.
    const Array<const GlyphLayout*>& getLayouts() const noexcept { return layouts; }
    // The vertex floats of a page, of which vertexCount(page) are in use.
    const std::vector<float>& getVertices(int32_t page) const;
    int32_t getVertexCount(int32_t page) const;

private:
    void ensurePages();
    void requireGlyphs(int32_t page, int32_t glyphCount);
    void addGlyph(const void* glyph, float gx, float gy, float color);

    BitmapFont& font;
    bool integer;
    Array<const GlyphLayout*> layouts{1};
    Array<GlyphLayout*> pooledLayouts{0};
    float x = 0.0f;
    float y = 0.0f;
    Color color{1.0f, 1.0f, 1.0f, 1.0f};
    float currentTint = Color::WHITE_FLOAT_BITS;
    // False once text was added while a tint other than opaque white was in force: the older
    // glyphs carry that tint and the new ones none, so the next tint recolours every glyph,
    // whatever its colour.
    bool tintUniform = true;
    // Per page: the vertex array (empty until the page receives a glyph), the floats in use and a
    // scratch glyph count.
    std::vector<std::vector<float>> pageVertices;
    std::vector<int32_t> idx;
    std::vector<int32_t> tempGlyphCount;
};

} // namespace zid
