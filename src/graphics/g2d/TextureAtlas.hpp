#pragma once

// A texture atlas: page images holding many packed images, described by a text file (.atlas) that
// names each packed image and gives its rectangle on its page, the transparent border cut away when
// it was packed, its rotation and its index in a numbered sequence.
//
// Sections:
//   TextureAtlasData  the parsed file: pages and regions, no GL objects (CPU only)
//   AtlasRegion       a TextureRegion of a page with its packing information
//   AtlasSprite       a Sprite that restores a packed image to its uncut bounds
//   TextureAtlas      turns the pages into textures and the regions into AtlasRegions
//
// Ownership: the atlas owns its regions and the textures it created for its pages, and disposes
// every texture in its set (including a texture a page already carried) in dispose(). Regions,
// sprites and copies of them refer to those textures without owning them and must not be drawn
// after the atlas is disposed. The parsed data owns its pages and regions and is not kept by the
// atlas. The extra entries of a region (names and values) are shared, never copied, between the
// parsed region, the atlas region and every copy of it.
//
// Main thread only; GL context current while textures are created, filtered and disposed.

#include "graphics/GLTexture.hpp"
#include "graphics/Pixmap.hpp"
#include "graphics/g2d/Sprite.hpp"
#include "graphics/g2d/TextureRegion.hpp"
#include "utils/Array.hpp"
#include "utils/Disposable.hpp"
#include "utils/ObjectSet.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zid
{

class FileHandle;
class Reader;
class Texture;

class TextureAtlas : public Disposable
{
public:
    // Keys of a region's extra entries, in file order.
    using ExtraNames = std::vector<std::u16string>;
    // Values of the extra entries, parallel to the names; each 1 to 4 ints.
    using ExtraValues = std::vector<std::vector<int32_t>>;

    class TextureAtlasData
    {
    public:
        class Page
        {
        public:
            // The page line exactly as read, not trimmed.
            std::u16string name;
            // The images directory's child of that name.
            std::unique_ptr<FileHandle> textureFile;
            // Set when the atlas loads the page; a page that already has one keeps it. Not owned.
            Texture* texture = nullptr;
            // Page size in pixels from the "size" entry.
            float width = 0.0f;
            float height = 0.0f;
            // The minification filter is a mipmap filter.
            bool useMipMaps = false;
            Pixmap::Format format = Pixmap::Format::RGBA8888;
            TextureFilter minFilter = TextureFilter::Nearest;
            TextureFilter magFilter = TextureFilter::Nearest;
            TextureWrap uWrap = TextureWrap::ClampToEdge;
            TextureWrap vWrap = TextureWrap::ClampToEdge;
            // Colours stored premultiplied by alpha.
            bool pma = false;
        };

        class Region
        {
        public:
            // The page the region lies on, owned by the same data.
            Page* page = nullptr;
            // The region line, trimmed.
            std::u16string name;
            // The packed rectangle: pixels from the page's left and top edges; size as drawn
            // (before the packing rotation).
            int32_t left = 0;
            int32_t top = 0;
            int32_t width = 0;
            int32_t height = 0;
            // From the uncut image's left edge, and from its bottom edge up, to the packed image.
            float offsetX = 0.0f;
            float offsetY = 0.0f;
            // Size of the uncut image.
            int32_t originalWidth = 0;
            int32_t originalHeight = 0;
            // 90 for "true", the number given for a number, else 0.
            int32_t degrees = 0;
            // degrees is exactly 90: the rectangle on the page is height wide and width high.
            bool rotate = false;
            // Position in a numbered sequence; -1 for none.
            int32_t index = -1;
            // Extra entries; both null when the region has none.
            std::shared_ptr<const ExtraNames> names;
            std::shared_ptr<const ExtraValues> values;
            // Set on every region of a file read flipped.
            bool flip = false;
        };

        // The parser of one key: reads the current entry's values into a page or a region.
        // `entry` holds the key in slot 0 and the values in slots 1 to `count`.
        template <typename T> struct Field
        {
            using Entry = std::array<std::u16string, 5>;
            // The number of values the parser reads; an entry with fewer fails the load. `indexed`
            // is set by an index other than -1.
            int32_t valuesRead;
            void (*parse)(T& target, const Entry& entry, bool& indexed);
        };

        // Empty data; fill it with load.
        TextureAtlasData();
        // Empty data, then load(packFile, imagesDir, flip).
        TextureAtlasData(const FileHandle& packFile, const FileHandle& imagesDir, bool flip);
        ~TextureAtlasData();
        TextureAtlasData(const TextureAtlasData&) = delete;
        TextureAtlasData& operator=(const TextureAtlasData&) = delete;

        // Reads the .atlas file (UTF-8, through a 1024-character buffer), appending its pages and
        // regions. A file that cannot be opened fails with the file layer's error. Any failure
        // while reading (a read error, a number that is not a 32-bit decimal integer in a known
        // key, an unknown format or filter name, a known key with fewer values than it reads)
        // throws ZidRuntimeException "Error reading texture atlas file: " + packFile's path and,
        // once a line had been read, "\nLine: " + that line as read, with the failure as cause.
        // The reader is closed on every path.
        void load(const FileHandle& packFile, const FileHandle& imagesDir, bool flip);
        // The same reading over an open reader; `path` names the file in messages. The reader is
        // not closed.
        void load(Reader& reader, std::u16string_view path, const FileHandle& imagesDir, bool flip);

        Array<Page*>& getPages() noexcept { return pages; }
        Array<Region*>& getRegions() noexcept { return regions; }

        // In file order.
        Array<Page*> pages;
        // In file order, or sorted by index when any region has an index other than -1.
        Array<Region*> regions;

    private:
        std::vector<std::unique_ptr<Page>> ownedPages;
        std::vector<std::unique_ptr<Region>> ownedRegions;
    };

    class AtlasRegion : public TextureRegion
    {
    public:
        // The pixel rectangle of the texture (which must be present); index -1; packed and
        // original sizes = width x height.
        AtlasRegion(Texture* texture, int32_t x, int32_t y, int32_t width, int32_t height);
        // Takes the texture and coordinates through the coordinate form of setRegion (the texel
        // size is recomputed by rounding), then the packing fields; names and values are shared.
        AtlasRegion(const AtlasRegion& region);
        AtlasRegion& operator=(const AtlasRegion&) = default;
        ~AtlasRegion() override = default;

        // The base flip; the cut border is mirrored with the image.
        void flip(bool x, bool y) override;
        // The values of the first extra entry whose key equals name exactly; null when there is
        // none. Valid while the region (or a copy sharing the entries) lives.
        const std::vector<int32_t>* findValue(std::u16string_view name) const;

        // packedHeight when rotated, else packedWidth: the packed image's width as drawn.
        float getRotatedPackedWidth() const noexcept
        {
            return static_cast<float>(rotate ? packedHeight : packedWidth);
        }
        float getRotatedPackedHeight() const noexcept
        {
            return static_cast<float>(rotate ? packedWidth : packedHeight);
        }

        // The region's name.
        std::u16string toString() const { return name; }

        int32_t index = -1;
        std::u16string name;
        float offsetX = 0.0f;
        float offsetY = 0.0f;
        // The rectangle on the page (for a rotated region: the parsed height and width).
        int32_t packedWidth = 0;
        int32_t packedHeight = 0;
        int32_t originalWidth = 0;
        int32_t originalHeight = 0;
        bool rotate = false;
        int32_t degrees = 0;
        std::shared_ptr<const ExtraNames> names;
        std::shared_ptr<const ExtraValues> values;
    };

    class AtlasSprite : public Sprite
    {
    public:
        // Stands with the uncut image's corner at (0, 0), the packed part drawn at its offset, the
        // origin at the uncut image's centre, white.
        explicit AtlasSprite(const AtlasRegion& region);
        // Shares the other sprite's region; copies the reference offsets and all sprite state.
        AtlasSprite(const AtlasSprite& sprite);
        AtlasSprite& operator=(const AtlasSprite&) = delete;
        ~AtlasSprite() override = default;

        // x, y, width and height describe the uncut image; the offsets scale with the size.
        void setBounds(float x, float y, float width, float height) override;
        void setSize(float width, float height) override;
        // Relative to the uncut image's corner.
        void setOrigin(float originX, float originY) override;
        // The uncut image's size at the sprite's current size.
        float getWidth() const override;
        float getHeight() const override;

        // The sprite's own region, shared with its copies.
        AtlasRegion& getAtlasRegion() noexcept { return *region; }
        const AtlasRegion& getAtlasRegion() const noexcept { return *region; }
        float getOriginalOffsetX() const noexcept { return originalOffsetX; }
        float getOriginalOffsetY() const noexcept { return originalOffsetY; }

        // The region's name.
        std::u16string toString() const { return region->name; }

    private:
        std::shared_ptr<AtlasRegion> region;
        float originalOffsetX = 0.0f;
        float originalOffsetY = 0.0f;
    };

    // Reads packFile with its images in the file's parent directory, not flipped.
    explicit TextureAtlas(const FileHandle& packFile);
    // Parses the file, then builds the atlas from the data.
    TextureAtlas(const FileHandle& packFile, const FileHandle& imagesDir, bool flip);
    // An empty atlas, then load(data).
    explicit TextureAtlas(TextureAtlasData& data);
    // Makes no GL call: dispose() first.
    ~TextureAtlas() override;
    TextureAtlas(const TextureAtlas&) = delete;
    TextureAtlas& operator=(const TextureAtlas&) = delete;

    // Creates the textures of the pages that have none (with the page's format and mipmap
    // choice), sets every page texture's filters and wraps, then appends one region per parsed
    // region. When a page image cannot be loaded the loader's error reaches the caller unchanged,
    // after the textures this call created are disposed and the atlas is left as it was.
    void load(TextureAtlasData& data);

    // The atlas's own list.
    Array<AtlasRegion*>& getRegions() noexcept { return regions; }
    // Every page texture, each once.
    ObjectSet<Texture*>& getTextures() noexcept { return textures; }

    // Disposes every texture in the set, then empties it. The regions stay and refer to disposed
    // textures. A second call finds the set empty.
    void dispose() override;

private:
    ObjectSet<Texture*> textures{4};
    Array<AtlasRegion*> regions;
    std::vector<std::unique_ptr<Texture>> ownedTextures;
    std::vector<std::unique_ptr<AtlasRegion>> ownedRegions;
};

} // namespace zid
