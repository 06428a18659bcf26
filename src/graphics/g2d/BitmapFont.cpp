/*
 * Builds a bitmap font from glyph data and page textures and draws text with it. The constructors
 * gather the font data and the page regions, given or loaded from image files, and meet in init(),
 * which settles who owns the textures, creates the glyph cache and has load() turn glyph pixel
 * rectangles into texture coordinates. Text drawing clears that one cache, refills it and sends it
 * to the batch, so each draw replaces the text of the one before. Metrics come from the font data,
 * while the colour lives in the cache. Textures the font made itself must be released through
 * dispose().
 */
#include "graphics/g2d/BitmapFont.hpp"

#include "Zid.hpp"
#include "files/FileHandle.hpp"
#include "graphics/Texture.hpp"
#include "graphics/g2d/BitmapFontCache.hpp"
#include "graphics/g2d/GlyphLayout.hpp"
#include "graphics/g2d/TextureAtlas.hpp"
#include "graphics/g2d/TextureRegion.hpp"
#include "utils/Errors.hpp"
#include "utils/Numbers.hpp"
#include "utils/StringBuilder.hpp"

#include <algorithm>
#include <utility>

namespace zid
{
namespace
{

// Where the built-in font is stored inside the program.
constexpr std::u16string_view BUILT_IN_FONT = u"zid/default-15.fnt";
constexpr std::u16string_view BUILT_IN_PAGE = u"zid/default-15.png";

// The handle of the built-in font and of pages without a font file when no application has set a
// file service (tests, tools): a Classpath or Internal handle names its path as held on every
// platform, so it needs no platform's handle.
class HeldPathFileHandle final : public FileHandle
{
public:
    using FileHandle::FileHandle;

    std::filesystem::path file() const override { return file_; }
    std::unique_ptr<FileHandle> withPath(std::u16string_view path, Files::FileType type) const override
    {
        return std::make_unique<HeldPathFileHandle>(path, type);
    }
};

// A handle through the file service; when no application has set one, a handle of the same kind
// as `sameKind` (the font file), else a held-path handle.
std::unique_ptr<FileHandle> fileHandle(std::u16string_view path, Files::FileType type,
                                       const FileHandle* sameKind = nullptr)
{
    if (Zid::files != nullptr)
    {
        return Zid::files->getFileHandle(path, type);
    }
    if (sameKind != nullptr)
    {
        return sameKind->withPath(path, type);
    }
    return std::make_unique<HeldPathFileHandle>(path, type);
}

std::unique_ptr<BitmapFont::BitmapFontData> readData(const FileHandle& fontFile, bool flip)
{
    return std::make_unique<BitmapFont::BitmapFontData>(fontFile, flip);
}

} // namespace

// ---- BitmapFontData: texture coordinates ----

void BitmapFont::BitmapFontData::setGlyphRegion(Glyph& glyph, const TextureRegion& region)
{
    // The region must have a texture. Coordinates are fractions of the whole texture, not of the
    // region, hence the division by the texture's size.
    const Texture& texture = *region.getTexture();
    const float invTexWidth = 1.0f / static_cast<float>(texture.getWidth());
    const float invTexHeight = 1.0f / static_cast<float>(texture.getHeight());
    const float regionU = region.getU();
    const float regionV = region.getV();
    const auto regionWidth = static_cast<float>(region.getRegionWidth());
    const auto regionHeight = static_cast<float>(region.getRegionHeight());

    // Pixels an atlas stripped at the left and at the top of the page region; plain regions
    // strip nothing.
    float offsetX = 0.0f;
    float offsetY = 0.0f;
    if (const auto* atlasRegion = dynamic_cast<const TextureAtlas::AtlasRegion*>(&region))
    {
        offsetX = atlasRegion->offsetX;
        // The atlas's offsetY counts from the bottom, so the top strip is what remains: original
        // height 128, packed height 120 and offsetY 5 give 3 rows.
        offsetY = static_cast<float>(atlasRegion->originalHeight) -
                  static_cast<float>(atlasRegion->packedHeight) - atlasRegion->offsetY;
    }

    // Both edges are fixed from the untrimmed size before any trimming, because the steps below
    // rewrite the glyph's width and height.
    float x = static_cast<float>(glyph.srcX);
    float x2 = static_cast<float>(glyph.srcX) + static_cast<float>(glyph.width);
    float y = static_cast<float>(glyph.srcY);
    float y2 = static_cast<float>(glyph.srcY) + static_cast<float>(glyph.height);
    if (offsetX > 0.0f)
    {
        // Moves the glyph into the stripped region and cuts what fell off the left. With offsetX
        // 3, srcX 1 and width 10, x becomes -2, so the width drops to 8, xoffset grows by 2 to
        // keep the visible part in place, and x2 ends at 8.
        x -= offsetX;
        if (x < 0.0f)
        {
            glyph.width = toInt(static_cast<float>(glyph.width) + x);
            glyph.xoffset = toInt(static_cast<float>(glyph.xoffset) - x);
            x = 0.0f;
        }
        x2 -= offsetX;
        if (x2 > regionWidth)
        {
            // A cut on the right narrows the glyph without moving it, so xoffset stays.
            glyph.width = toInt(static_cast<float>(glyph.width) - (x2 - regionWidth));
            x2 = regionWidth;
        }
    }
    if (offsetY > 0.0f)
    {
        y -= offsetY;
        if (y < 0.0f)
        {
            // A glyph lying wholly in the stripped rows would get a negative height: height 2 with
            // y at -5 gives -3, held at 0.
            glyph.height = std::max(0, toInt(static_cast<float>(glyph.height) + y));
            y = 0.0f;
        }
        y2 -= offsetY;
        if (y2 > regionHeight)
        {
            const float amount = y2 - regionHeight;
            glyph.height = toInt(static_cast<float>(glyph.height) - amount);
            // Only the cut at the bottom moves yoffset; the cut at the top leaves it alone.
            glyph.yoffset = toInt(static_cast<float>(glyph.yoffset) + amount);
            y2 = regionHeight;
        }
    }
    glyph.u = regionU + x * invTexWidth;
    glyph.u2 = regionU + x2 * invTexWidth;
    if (flipped)
    {
        glyph.v = regionV + y * invTexHeight;
        glyph.v2 = regionV + y2 * invTexHeight;
    }
    else
    {
        // Image rows count downwards, so y is the glyph's top row. Unflipped fonts take v from the
        // bottom row and v2 from the top one; flipped fonts swap the two.
        glyph.v2 = regionV + y * invTexHeight;
        glyph.v = regionV + y2 * invTexHeight;
    }
}

// ---- BitmapFont: construction ----

BitmapFont::BitmapFont() : BitmapFont(false)
{
}

// The two handles are temporaries that live until the delegated constructor returns.
BitmapFont::BitmapFont(bool flip)
    : BitmapFont(*fileHandle(BUILT_IN_FONT, Files::FileType::Classpath),
                 *fileHandle(BUILT_IN_PAGE, Files::FileType::Classpath), flip, true)
{
}

BitmapFont::BitmapFont(const FileHandle& fontFile) : BitmapFont(fontFile, false)
{
}

// The cast selects the overload taking a region array, since a bare nullptr would also match the
// single region pointer. The null array makes init() load the pages named by the font data.
BitmapFont::BitmapFont(const FileHandle& fontFile, bool flip)
    : BitmapFont(readData(fontFile, flip), static_cast<const Array<TextureRegion*>*>(nullptr), true)
{
}

BitmapFont::BitmapFont(const FileHandle& fontFile, const FileHandle& imageFile, bool flip)
    : BitmapFont(fontFile, imageFile, flip, true)
{
}

BitmapFont::BitmapFont(const FileHandle& fontFile, const FileHandle& imageFile, bool flip, bool integer_)
    : data(readData(fontFile, flip)), integer(integer_)
{
    ownTextures.push_back(std::make_unique<Texture>(imageFile, false));
    try
    {
        // ownRegionStore owns the region, while ownRegions only lists its address in the form
        // init() takes.
        ownRegionStore.push_back(std::make_unique<TextureRegion>(ownTextures.back().get()));
        ownRegions.add(ownRegionStore.back().get());
        init(&ownRegions);
    }
    catch (...)
    {
        // Destroying a Texture makes no GL call, so its GL object must be deleted explicitly
        // before the error leaves.
        ownTextures.back()->dispose();
        throw;
    }
    // Set after init(), which clears the flag whenever it is handed regions.
    ownsTexture_ = true;
}

BitmapFont::BitmapFont(const FileHandle& fontFile, TextureRegion* region, bool flip)
    : BitmapFont(readData(fontFile, flip), region, true)
{
}

BitmapFont::BitmapFont(std::unique_ptr<BitmapFontData> fontData, TextureRegion* region, bool integer_)
    : data(std::move(fontData)), integer(integer_)
{
    // A null region leaves the list empty, and init() then falls back to the image paths. A given
    // region stays the caller's.
    if (region != nullptr)
    {
        ownRegions.add(region);
    }
    init(&ownRegions);
}

// A non-empty array is kept by pointer, not copied, so it and its regions must outlive their use
// by this font.
BitmapFont::BitmapFont(std::unique_ptr<BitmapFontData> fontData, const Array<TextureRegion*>* pageRegions,
                       bool integer_)
    : data(std::move(fontData)), integer(integer_)
{
    init(pageRegions);
}

void BitmapFont::init(const Array<TextureRegion*>* pageRegions)
{
    if (!data)
    {
        throw ArgumentError("data cannot be null.");
    }
    flipped = data->flipped;
    // Null and empty both mean that the font loads its own pages, one texture per image path and
    // in path order, because glyphs refer to their page by index.
    if (pageRegions == nullptr || pageRegions->size == 0)
    {
        if (!data->imagePaths)
        {
            throw ArgumentError("If no regions are specified, the font data must have an images path.");
        }
        const std::vector<std::u16string>& paths = *data->imagePaths;
        ownRegions.clear();
        ownRegions.ensureCapacity(static_cast<int32_t>(paths.size()));
        try
        {
            for (const std::u16string& path : paths)
            {
                // Pages are opened with the font file's own file type; data without a font file
                // uses internal files.
                const std::unique_ptr<FileHandle> file =
                    data->fontFile ? fileHandle(path, data->fontFile->type(), data->fontFile.get())
                                   : fileHandle(path, Files::FileType::Internal);
                ownTextures.push_back(std::make_unique<Texture>(*file, false));
                ownRegionStore.push_back(std::make_unique<TextureRegion>(ownTextures.back().get()));
                ownRegions.add(ownRegionStore.back().get());
            }
        }
        catch (...)
        {
            // Releases the pages already made: if the third of three fails, the first two still
            // hold GL objects.
            for (auto& texture : ownTextures)
            {
                texture->dispose();
            }
            throw;
        }
        regions = &ownRegions;
        ownsTexture_ = true;
    }
    else
    {
        regions = pageRegions;
        ownsTexture_ = false;
    }
    try
    {
        // The cache receives this font, so it is created once the data, regions and integer
        // setting are in place.
        cache = newFontCache();
        load(*data);
    }
    catch (...)
    {
        // Regions handed in are left alone here. The constructor taking an image file arrives with
        // the flag still false and disposes its texture itself.
        if (ownsTexture_)
        {
            for (auto& texture : ownTextures)
            {
                texture->dispose();
            }
        }
        throw;
    }
}

// Frees memory only; GL objects are deleted by dispose(), which has to run before this.
BitmapFont::~BitmapFont() = default;

void BitmapFont::load(BitmapFontData& fontData)
{
    // The glyph table is sparse: whole pages and single entries may be null. Each glyph's page
    // number must be a valid index into the regions. Note that a glyph page here is a block of
    // PAGE_SIZE characters, whereas glyph->page selects the texture region.
    for (const auto& page : fontData.glyphs)
    {
        if (!page)
        {
            continue;
        }
        for (int32_t i = 0; i < PAGE_SIZE; ++i)
        {
            if (Glyph* glyph = page[i].get())
            {
                fontData.setGlyphRegion(*glyph, *regions->get(glyph->page));
            }
        }
    }
    // The missing glyph has a pointer of its own outside the table, so it gets its coordinates
    // separately.
    if (fontData.missingGlyph)
    {
        fontData.setGlyphRegion(*fontData.missingGlyph, *regions->get(fontData.missingGlyph->page));
    }
}

// ---- BitmapFont: drawing ----

GlyphLayout& BitmapFont::draw(Batch& batch, std::u16string_view text, float x, float y)
{
    // Without the clear, text from the previous draw would be sent again with this one.
    cache->clear();
    GlyphLayout& layout = cache->addText(text, x, y);
    cache->draw(batch);
    return layout;
}

GlyphLayout& BitmapFont::draw(Batch& batch, std::u16string_view text, float x, float y, float targetWidth,
                              int32_t halign, bool wrap)
{
    cache->clear();
    GlyphLayout& layout = cache->addText(text, x, y, targetWidth, halign, wrap);
    cache->draw(batch);
    return layout;
}

GlyphLayout& BitmapFont::draw(Batch& batch, std::u16string_view text, float x, float y, int32_t start,
                              int32_t end, float targetWidth, int32_t halign, bool wrap)
{
    return draw(batch, text, x, y, start, end, targetWidth, halign, wrap, nullptr);
}

GlyphLayout& BitmapFont::draw(Batch& batch, std::u16string_view text, float x, float y, int32_t start,
                              int32_t end, float targetWidth, int32_t halign, bool wrap,
                              const std::u16string* truncate)
{
    cache->clear();
    GlyphLayout& layout = cache->addText(text, x, y, start, end, targetWidth, halign, wrap, truncate);
    cache->draw(batch);
    return layout;
}

void BitmapFont::draw(Batch& batch, const GlyphLayout& layout, float x, float y)
{
    cache->clear();
    cache->addText(layout, x, y);
    cache->draw(batch);
}

// ---- BitmapFont: state ----

Color& BitmapFont::getColor()
{
    return cache->getColor();
}

void BitmapFont::setColor(const Color& color)
{
    // The font stores no colour itself; this writes into the cache's live object, the same one
    // getColor() returns.
    cache->getColor().set(color);
}

void BitmapFont::setColor(float r, float g, float b, float a)
{
    cache->getColor().set(r, g, b, a);
}

float BitmapFont::getScaleX() const noexcept
{
    return data->scaleX;
}

float BitmapFont::getScaleY() const noexcept
{
    return data->scaleY;
}

TextureRegion& BitmapFont::getRegion() const
{
    return *regions->first();
}

TextureRegion& BitmapFont::getRegion(int32_t index) const
{
    return *regions->get(index);
}

float BitmapFont::getLineHeight() const noexcept
{
    return data->lineHeight;
}

float BitmapFont::getSpaceXadvance() const noexcept
{
    return data->spaceXadvance;
}

float BitmapFont::getXHeight() const noexcept
{
    return data->xHeight;
}

float BitmapFont::getCapHeight() const noexcept
{
    return data->capHeight;
}

float BitmapFont::getAscent() const noexcept
{
    return data->ascent;
}

float BitmapFont::getDescent() const noexcept
{
    return data->descent;
}

void BitmapFont::setUseIntegerPositions(bool integer_)
{
    // Kept in both places: the field serves caches made later by newFontCache(), the call updates
    // the existing one.
    integer = integer_;
    cache->setUseIntegerPositions(integer_);
}

std::unique_ptr<BitmapFontCache> BitmapFont::newFontCache()
{
    return std::make_unique<BitmapFontCache>(*this, integer);
}

// Gives the listed characters one common advance, the widest among them, and centres each within
// it. With a maximum of 12, a glyph of advance 7 and xoffset 1 shifts by 5 / 2 = 2 to xoffset 3.
// Characters without a glyph are skipped, and a repeated character shifts by 0 the second time
// because its advance already equals the maximum.
void BitmapFont::setFixedWidthGlyphs(std::u16string_view glyphs)
{
    int32_t maxAdvance = 0;
    for (const char16_t c : glyphs)
    {
        const Glyph* glyph = data->getGlyph(c);
        if (glyph != nullptr && glyph->xadvance > maxAdvance)
        {
            maxAdvance = glyph->xadvance;
        }
    }
    for (const char16_t c : glyphs)
    {
        Glyph* glyph = data->getGlyph(c);
        if (glyph == nullptr)
        {
            continue;
        }
        // Computed wide: advances read from a file may lie anywhere in the 32-bit range.
        const int64_t shift = (static_cast<int64_t>(maxAdvance) - glyph->xadvance) / 2;
        glyph->xoffset =
            static_cast<int32_t>(std::clamp<int64_t>(glyph->xoffset + shift, INT32_MIN, INT32_MAX));
        glyph->xadvance = maxAdvance;
        // Kerning would change the distance between particular pairs and so break the equal
        // spacing.
        glyph->clearKerning();
        glyph->fixedWidth = true;
    }
}

// Returns the text's length, not -1, when the character is absent or start lies past the end, so
// callers can use the result directly as an end position. A negative start searches from 0.
int32_t BitmapFont::indexOf(std::u16string_view text, char16_t ch, int32_t start) noexcept
{
    const auto n = static_cast<int32_t>(text.size());
    for (int32_t i = std::max(0, start); i < n; ++i)
    {
        if (text[static_cast<size_t>(i)] == ch)
        {
            return i;
        }
    }
    return n;
}

std::u16string BitmapFont::toString() const
{
    if (!data->name.empty())
    {
        return data->name;
    }
    StringBuilder text(32);
    text.append(u"BitmapFont@");
    text.append(static_cast<int32_t>(identityHash(this)));
    return text.toString();
}

void BitmapFont::dispose()
{
    // Textures behind regions the caller supplied are not the font's to delete.
    if (!ownsTexture_)
    {
        return;
    }
    for (int32_t i = 0; i < regions->size; ++i)
    {
        // Regions may lack a texture. Several may also share one, which is harmless because a
        // second Texture::dispose() returns at once.
        if (Texture* texture = regions->items[i]->getTexture())
        {
            texture->dispose();
        }
    }
}

} // namespace zid
