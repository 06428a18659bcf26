#pragma once

// A drawable bitmap font: the font data read from a font file in the BMFont text form (metrics,
// scale and the glyph table, BitmapFont::BitmapFontData), one texture region per page image and
// a font cache of its own through which every draw goes.
//
// Ownership: the font owns its data, its cache and, when it loaded them itself, its page textures
// and their regions (released by dispose() only when ownsTexture() is true). Regions handed in by
// a caller stay the caller's and must outlive the font. Main thread only, with the GL context
// current while textures are made or released.
//
// Sections: Glyph (one character's image, offsets, advance and kerning), BitmapFontData (the
// reader of the font file and the metrics), BitmapFont (construction, drawing, fixed widths).

#include "graphics/Color.hpp"
#include "utils/Array.hpp"
#include "utils/Disposable.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zid
{

namespace detail
{
class FontLineReader;
}
class Batch;
class BitmapFontCache;
class FileHandle;
class GlyphLayout;
class GlyphLayoutRun;
class Texture;
class TextureRegion;

class BitmapFont : public Disposable
{
public:
    // The glyph table is organised in pages of 512 glyphs, 128 pages for the 65,536 codes.
    static constexpr int32_t LOG2_PAGE_SIZE = 9;
    static constexpr int32_t PAGE_SIZE = 1 << LOG2_PAGE_SIZE;
    static constexpr int32_t PAGES = 0x10000 / PAGE_SIZE;
    // The most page images a font file may name; more makes the file fail to load.
    static constexpr int32_t MAX_PAGES = 256;

    // One character's image on a page, its offsets, advance and kerning. A plain record: the font
    // data owns its glyphs, layouts and caches refer to them.
    class Glyph
    {
    public:
        int32_t id = 0;
        // Top-left corner of the image on its page image, y counting down from the top edge.
        int32_t srcX = 0;
        int32_t srcY = 0;
        int32_t width = 0;
        int32_t height = 0;
        // Texture coordinates, set by BitmapFontData::setGlyphRegion.
        float u = 0.0f;
        float v = 0.0f;
        float u2 = 0.0f;
        float v2 = 0.0f;
        int32_t xoffset = 0;
        // Unflipped: y of the image's bottom edge from the top of the line (negative downward);
        // flipped: distance from the top of the line down to the image's top edge.
        int32_t yoffset = 0;
        int32_t xadvance = 0;
        // Up to 128 pages of 512 amounts, indexed by the following character; absent until the
        // first setKerning. Amounts are 32-bit, so every value a font file holds reads back as it
        // was written.
        std::unique_ptr<std::unique_ptr<int32_t[]>[]> kerning;
        bool fixedWidth = false;
        int32_t page = 0;

        // The extra advance before the character `ch`; 0 when none is stored.
        int32_t getKerning(char16_t ch) const noexcept;
        // Stores an amount for the following character ch (0..65535; other codes are ignored).
        void setKerning(int32_t ch, int32_t value);
        // Drops every kerning amount.
        void clearKerning() noexcept { kerning.reset(); }
        // The glyph's character as a one-character text.
        std::u16string toString() const;
    };

    // Everything a bitmap font knows apart from its textures. Owns its glyphs (the missing glyph
    // included) and its font file handle.
    class BitmapFontData
    {
    public:
        // Name of the font file without directory and extension; empty when none.
        std::u16string name;
        // One path per page image; absent until the data is loaded (a present list marks it
        // loaded).
        std::optional<std::vector<std::u16string>> imagePaths;
        std::unique_ptr<FileHandle> fontFile;
        bool flipped = false;
        float padTop = 0.0f;
        float padRight = 0.0f;
        float padBottom = 0.0f;
        float padLeft = 0.0f;
        float lineHeight = 0.0f;
        float capHeight = 1.0f;
        float ascent = 0.0f;
        float descent = 0.0f;
        float down = 0.0f;
        float blankLineScale = 1.0f;
        float scaleX = 1.0f;
        float scaleY = 1.0f;
        bool markupEnabled = false;
        float cursorX = 0.0f;
        // glyphs[c >> 9][c & 511]; a page exists once a glyph is stored on it.
        std::array<std::unique_ptr<std::unique_ptr<Glyph>[]>, PAGES> glyphs;
        std::unique_ptr<Glyph> missingGlyph;
        float spaceXadvance = 0.0f;
        float xHeight = 1.0f;
        std::vector<char16_t> breakChars;
        std::vector<char16_t> xChars{u'x', u'e', u'a', u'o', u'n', u's', u'r',
                                     u'c', u'u', u'm', u'v', u'w', u'z'};
        std::vector<char16_t> capChars{u'M', u'N', u'B', u'D', u'C', u'E', u'F', u'K', u'A',
                                       u'G', u'H', u'I', u'J', u'L', u'O', u'P', u'Q', u'R',
                                       u'S', u'T', u'U', u'V', u'W', u'X', u'Y', u'Z'};

        // Empty data with no image paths; the caller fills it.
        BitmapFontData();
        // Records the file and the flip, then load(fontFile, flip).
        BitmapFontData(const FileHandle& fontFile, bool flip);
        BitmapFontData(const BitmapFontData&) = delete;
        BitmapFontData& operator=(const BitmapFontData&) = delete;
        BitmapFontData(BitmapFontData&&) noexcept;
        BitmapFontData& operator=(BitmapFontData&&) noexcept;
        virtual ~BitmapFontData();

        // Reads the font file. Throws StateError "Already loaded." when image paths
        // exist; failures to open the file come from the handle; every later failure is a
        // ZidRuntimeException "Error loading font file: " + path, with the failure as cause.
        void load(const FileHandle& fontFile, bool flip);

        // Texture coordinates of the glyph within its page region, trimmed where an atlas region
        // was packed without its transparent edges.
        void setGlyphRegion(Glyph& glyph, const TextureRegion& region);

        // Stores the glyph at the code (0..65535; others are ignored) and takes ownership.
        void setGlyph(int32_t ch, std::unique_ptr<Glyph> glyph);
        // The glyph of that code, or null.
        Glyph* getGlyph(char16_t ch) const noexcept
        {
            const auto& page = glyphs[static_cast<uint32_t>(ch) >> LOG2_PAGE_SIZE];
            return page ? page[ch & (PAGE_SIZE - 1)].get() : nullptr;
        }
        bool hasGlyph(char16_t ch) const noexcept
        {
            return missingGlyph != nullptr || getGlyph(ch) != nullptr;
        }
        // The sized glyph with the lowest code. Throws ZidRuntimeException "No glyphs found.".
        Glyph& getFirstGlyph() const;

        // Appends the glyphs of text[start, end) and their advances to the run; lastGlyph is the
        // glyph before start on the same line, or null at a line start.
        void getGlyphs(GlyphLayoutRun& run, std::u16string_view text, int32_t start, int32_t end,
                       Glyph* lastGlyph) const;
        // The index at which a line overflowing at glyphs[start - 1] breaks; 0 when none.
        int32_t getWrapIndex(const Array<Glyph*>& glyphs, int32_t start) const;
        bool isBreakChar(char16_t c) const noexcept;
        static bool isWhitespace(char16_t c) noexcept { return c == 9 || c == 10 || c == 13 || c == 32; }

        // Throws ArgumentError "scaleX cannot be 0." / "scaleY cannot be 0.".
        void setScale(float scaleX_, float scaleY_);
        void setScale(float scaleXY) { setScale(scaleXY, scaleXY); }

        // Image path of a page; the page's index must exist.
        const std::u16string& getImagePath(int32_t index) const;
        std::u16string toString() const;

    private:
        void readFile(detail::FontLineReader& reader, const FileHandle& file, bool flip);
    };

    // The built-in 15-pixel font, unflipped.
    BitmapFont();
    explicit BitmapFont(bool flip);
    explicit BitmapFont(const FileHandle& fontFile);
    BitmapFont(const FileHandle& fontFile, bool flip);
    BitmapFont(const FileHandle& fontFile, const FileHandle& imageFile, bool flip);
    BitmapFont(const FileHandle& fontFile, const FileHandle& imageFile, bool flip, bool integer);
    // The region stays the caller's and becomes page 0.
    BitmapFont(const FileHandle& fontFile, TextureRegion* region, bool flip);
    // With a null region, one texture per page image named in the data.
    BitmapFont(std::unique_ptr<BitmapFontData> data, TextureRegion* region, bool integer);
    // The common construction; with no regions (null or empty), one texture per page image named
    // in the data. Throws ArgumentError "If no regions are specified, the font data
    // must have an images path." and the cache's "The specified font must contain at least one
    // texture page.".
    BitmapFont(std::unique_ptr<BitmapFontData> data, const Array<TextureRegion*>* pageRegions, bool integer);
    BitmapFont(const BitmapFont&) = delete;
    BitmapFont& operator=(const BitmapFont&) = delete;
    ~BitmapFont() override;

    // Lays the text out into the font's own cache and draws it; the returned layout belongs to the
    // cache and is valid until the next draw of this font.
    GlyphLayout& draw(Batch& batch, std::u16string_view text, float x, float y);
    GlyphLayout& draw(Batch& batch, std::u16string_view text, float x, float y, float targetWidth,
                      int32_t halign, bool wrap);
    GlyphLayout& draw(Batch& batch, std::u16string_view text, float x, float y, int32_t start, int32_t end,
                      float targetWidth, int32_t halign, bool wrap);
    GlyphLayout& draw(Batch& batch, std::u16string_view text, float x, float y, int32_t start, int32_t end,
                      float targetWidth, int32_t halign, bool wrap, const std::u16string* truncate);
    // Draws a finished layout, which stays the caller's.
    void draw(Batch& batch, const GlyphLayout& layout, float x, float y);

    Color& getColor();
    void setColor(const Color& color);
    void setColor(float r, float g, float b, float a);
    float getScaleX() const noexcept;
    float getScaleY() const noexcept;
    // Throws StateError "Array is empty." when the font has no region.
    TextureRegion& getRegion() const;
    TextureRegion& getRegion(int32_t index) const;
    const Array<TextureRegion*>& getRegions() const noexcept { return *regions; }
    float getLineHeight() const noexcept;
    float getSpaceXadvance() const noexcept;
    float getXHeight() const noexcept;
    float getCapHeight() const noexcept;
    float getAscent() const noexcept;
    float getDescent() const noexcept;
    bool isFlipped() const noexcept { return flipped; }
    void setUseIntegerPositions(bool integer_);
    bool usesIntegerPositions() const noexcept { return integer; }
    BitmapFontCache& getCache() const noexcept { return *cache; }
    BitmapFontData& getData() const noexcept { return *data; }
    bool ownsTexture() const noexcept { return ownsTexture_; }
    void setOwnsTexture(bool ownsTexture) noexcept { ownsTexture_ = ownsTexture; }
    // A new cache for this font with the font's integer-positions flag; the caller owns it.
    std::unique_ptr<BitmapFontCache> newFontCache();
    // Makes the listed glyphs as wide as the widest of them, centred, without kerning.
    void setFixedWidthGlyphs(std::u16string_view glyphs);
    // The first index >= start at which text holds ch, else the text's length.
    static int32_t indexOf(std::u16string_view text, char16_t ch, int32_t start) noexcept;
    std::u16string toString() const;
    // Releases the page textures when the font owns them; a second call does nothing more.
    void dispose() override;

protected:
    // Gives every glyph its texture coordinates within its page region. Throws the region list's
    // index error for a glyph whose page has no region.
    void load(BitmapFontData& fontData);

private:
    void init(const Array<TextureRegion*>* pageRegions);

    std::unique_ptr<BitmapFontData> data;
    // The page regions: the caller's list, or ownRegions when the font made its own.
    const Array<TextureRegion*>* regions = nullptr;
    std::unique_ptr<BitmapFontCache> cache;
    bool flipped = false;
    bool integer = true;
    bool ownsTexture_ = false;
    // Textures and regions the font made itself, in page order (textures only when it loaded them).
    std::vector<std::unique_ptr<Texture>> ownTextures;
    std::vector<std::unique_ptr<TextureRegion>> ownRegionStore;
    Array<TextureRegion*> ownRegions{1};
};

} // namespace zid
