/*
 * Turns parsed atlas data into textures and drawable regions, and lets a sprite act as the uncut
 * image while drawing just its packed part. Loading first gives each page a texture, undoing its
 * own additions on failure, and only then builds regions on those textures. A region holds the cut
 * border as offsets, which flipping mirrors. A sprite works on its own copy of a region and
 * rescales that copy's offsets on resizing, so its position, size and origin are converted between
 * uncut and packed terms through it.
 */
#include "graphics/g2d/TextureAtlas.hpp"

#include "files/FileHandle.hpp"
#include "graphics/Texture.hpp"

#include <algorithm>
#include <optional>
#include <utility>

namespace zid
{

// ---- AtlasRegion ----

TextureAtlas::AtlasRegion::AtlasRegion(Texture* texture_, int32_t x, int32_t y, int32_t width, int32_t height)
    : TextureRegion(texture_, x, y, width, height), packedWidth(width), packedHeight(height),
      originalWidth(width), originalHeight(height)
{
}

TextureAtlas::AtlasRegion::AtlasRegion(const AtlasRegion& region)
    : TextureRegion(), index(region.index), name(region.name), offsetX(region.offsetX),
      offsetY(region.offsetY), packedWidth(region.packedWidth), packedHeight(region.packedHeight),
      originalWidth(region.originalWidth), originalHeight(region.originalHeight), rotate(region.rotate),
      degrees(region.degrees), names(region.names), values(region.values)
{
    // The coordinate form, as for any copy of a region: the texel size is recomputed by rounding.
    // A region without texture has no texel size to derive, so only its coordinates are taken.
    texture = region.getTexture();
    if (texture != nullptr)
    {
        TextureRegion::setRegion(region.getU(), region.getV(), region.getU2(), region.getV2());
    }
    else
    {
        u = region.getU();
        v = region.getV();
        u2 = region.getU2();
        v2 = region.getV2();
    }
}

// The margins swap sides: with an uncut width of 100, a drawn packed width of 60 and offsetX 10,
// the new offset is 100 - 10 - 60 = 30, and a second flip gives 10 again.
void TextureAtlas::AtlasRegion::flip(bool x, bool y)
{
    TextureRegion::flip(x, y);
    if (x)
    {
        offsetX = static_cast<float>(originalWidth) - offsetX - getRotatedPackedWidth();
    }
    if (y)
    {
        offsetY = static_cast<float>(originalHeight) - offsetY - getRotatedPackedHeight();
    }
}

const std::vector<int32_t>* TextureAtlas::AtlasRegion::findValue(std::u16string_view key) const
{
    if (!names || !values)
    {
        return nullptr;
    }
    const size_t n = std::min(names->size(), values->size());
    for (size_t i = 0; i < n; ++i)
    {
        if ((*names)[i] == key)
        {
            return &(*values)[i];
        }
    }
    return nullptr;
}

// ---- AtlasSprite ----

TextureAtlas::AtlasSprite::AtlasSprite(const AtlasRegion& given)
    : Sprite(), region(std::make_shared<AtlasRegion>(given)), originalOffsetX(given.offsetX),
      originalOffsetY(given.offsetY)
{
    if (given.getTexture() != nullptr)
    {
        setRegion(static_cast<const TextureRegion&>(given));
    }
    // Runs this class's override, which needs region to be set already: an uncut width of 100 with
    // offsetX 10 passes 50 - 10 = 40 to the base.
    setOrigin(static_cast<float>(given.originalWidth) / 2.0f,
              static_cast<float>(given.originalHeight) / 2.0f);
    const auto w = static_cast<float>(given.getRegionWidth());
    const auto h = static_cast<float>(given.getRegionHeight());
    if (given.rotate)
    {
        // A rotated region's page width and height trade places for drawing: 30 by 60 on the page
        // is drawn 60 by 30. The base setBounds is called because the override expects uncut
        // bounds.
        Sprite::rotate90(true);
        Sprite::setBounds(given.offsetX, given.offsetY, h, w);
    }
    else
    {
        Sprite::setBounds(given.offsetX, given.offsetY, w, h);
    }
    Sprite::setColor(1.0f, 1.0f, 1.0f, 1.0f);
}

TextureAtlas::AtlasSprite::AtlasSprite(const AtlasSprite& sprite)
    : Sprite(), region(sprite.region), originalOffsetX(sprite.originalOffsetX),
      originalOffsetY(sprite.originalOffsetY)
{
    Sprite::set(&sprite);
}

// Scales from the original offsets, not the current ones, so repeated resizing does not compound.
// With an uncut width of 100, original offset 10 and packed width 60, a width of 200 gives ratio
// 2, offset 20 and a base width of 120.
void TextureAtlas::AtlasSprite::setBounds(float x_, float y_, float width_, float height_)
{
    const float widthRatio = width_ / static_cast<float>(region->originalWidth);
    const float heightRatio = height_ / static_cast<float>(region->originalHeight);
    region->offsetX = originalOffsetX * widthRatio;
    region->offsetY = originalOffsetY * heightRatio;
    Sprite::setBounds(x_ + region->offsetX, y_ + region->offsetY,
                      region->getRotatedPackedWidth() * widthRatio,
                      region->getRotatedPackedHeight() * heightRatio);
}

// Subtracting the current offset recovers the uncut corner; both arguments are computed before
// setBounds replaces the offsets.
void TextureAtlas::AtlasSprite::setSize(float width_, float height_)
{
    setBounds(x - region->offsetX, y - region->offsetY, width_, height_);
}

void TextureAtlas::AtlasSprite::setOrigin(float originX_, float originY_)
{
    Sprite::setOrigin(originX_ - region->offsetX, originY_ - region->offsetY);
}

// Reverses the scaling in setBounds: a base width of 120, packed 60 and uncut 100 gives 120 / 60 *
// 100 = 200.
float TextureAtlas::AtlasSprite::getWidth() const
{
    return Sprite::getWidth() / region->getRotatedPackedWidth() * static_cast<float>(region->originalWidth);
}

float TextureAtlas::AtlasSprite::getHeight() const
{
    return Sprite::getHeight() / region->getRotatedPackedHeight() *
           static_cast<float>(region->originalHeight);
}

// ---- TextureAtlas ----

TextureAtlas::TextureAtlas(const FileHandle& packFile) : TextureAtlas(packFile, *packFile.parent(), false)
{
}

TextureAtlas::TextureAtlas(const FileHandle& packFile, const FileHandle& imagesDir, bool flip)
{
    TextureAtlasData data(packFile, imagesDir, flip);
    load(data);
}

TextureAtlas::TextureAtlas(TextureAtlasData& data)
{
    load(data);
}

// Defined here because deleting the owned textures needs the complete Texture type, which the
// header only declares.
TextureAtlas::~TextureAtlas() = default;

void TextureAtlas::load(TextureAtlasData& data)
{
    textures.ensureCapacity(data.pages.size);
    // What this call adds, so that a page image that fails to load leaves the atlas as it was.
    std::vector<Texture*> added;
    const size_t ownedBefore = ownedTextures.size();
    try
    {
        for (int32_t i = 0; i < data.pages.size; ++i)
        {
            TextureAtlasData::Page& page = *data.pages.items[i];
            if (page.texture == nullptr)
            {
                // Ownership is recorded before the page points at the texture, so the rollback
                // below can find every texture this call created.
                ownedTextures.push_back(std::make_unique<Texture>(
                    *page.textureFile, std::optional<Pixmap::Format>(page.format), page.useMipMaps));
                page.texture = ownedTextures.back().get();
            }
            page.texture->setFilter(page.minFilter, page.magFilter);
            page.texture->setWrap(page.uWrap, page.vWrap);
            // Only textures new to the set are noted; one that was there before this call must
            // survive a rollback.
            if (textures.add(page.texture))
            {
                added.push_back(page.texture);
            }
        }
    }
    catch (...)
    {
        for (Texture* texture : added)
        {
            textures.remove(texture);
        }
        for (size_t i = ownedBefore; i < ownedTextures.size(); ++i)
        {
            Texture* created = ownedTextures[i].get();
            // Clears the page's pointer before the texture is destroyed, so the caller's data does
            // not dangle and a later load creates the texture afresh.
            for (int32_t p = 0; p < data.pages.size; ++p)
            {
                if (data.pages.items[p]->texture == created)
                {
                    data.pages.items[p]->texture = nullptr;
                }
            }
            created->dispose();
        }
        ownedTextures.resize(ownedBefore);
        throw;
    }

    regions.ensureCapacity(data.regions.size);
    for (int32_t i = 0; i < data.regions.size; ++i)
    {
        const TextureAtlasData::Region& parsed = *data.regions.items[i];
        // The constructor wants the rectangle as it lies on the page: a rotated 60 by 30 image
        // occupies 30 by 60 there. It also sets the original size from that rectangle, which the
        // parsed size replaces below.
        auto region = std::make_unique<AtlasRegion>(parsed.page->texture, parsed.left, parsed.top,
                                                    parsed.rotate ? parsed.height : parsed.width,
                                                    parsed.rotate ? parsed.width : parsed.height);
        region->index = parsed.index;
        region->name = parsed.name;
        region->offsetX = parsed.offsetX;
        region->offsetY = parsed.offsetY;
        region->originalHeight = parsed.originalHeight;
        region->originalWidth = parsed.originalWidth;
        region->rotate = parsed.rotate;
        region->degrees = parsed.degrees;
        region->names = parsed.names;
        region->values = parsed.values;
        // Must follow the assignments above, since flip reads the offset, original height and
        // rotation.
        if (parsed.flip)
        {
            region->flip(false, true);
        }
        regions.add(region.get());
        ownedRegions.push_back(std::move(region));
    }
}

void TextureAtlas::dispose()
{
    for (Texture* texture : textures)
    {
        texture->dispose();
    }
    // The Texture objects themselves stay in ownedTextures until the atlas is destroyed.
    textures.clear(0);
}

} // namespace zid
