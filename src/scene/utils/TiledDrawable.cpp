/*
 * Fills a rectangle with repeated copies of a texture region. The member draw tints the batch and
 * passes its scale and alignment to the static draw, which turns away degenerate input and handles
 * the single-texel case before drawTiles lays out the quads. drawTiles first splits the rectangle
 * into whole tiles and edge strips, then queues them with texture coordinates cut to match. It
 * divides by the tile size and dereferences the texture unchecked, so it depends on those earlier
 * tests.
 */
#include "scene/utils/TiledDrawable.hpp"

#include "graphics/Texture.hpp"
#include "graphics/g2d/Batch.hpp"
#include "graphics/g2d/TextureRegion.hpp"
#include "utils/Align.hpp"
#include "utils/Errors.hpp"
#include "utils/Numbers.hpp"

#include <cmath>

namespace zid
{
namespace
{

// NaN fails the comparison and infinity fails isfinite, so both are refused along with zero and
// negative values.
bool positiveFinite(float value) noexcept
{
    return value > 0.0f && std::isfinite(value);
}

} // namespace

TiledDrawable::TiledDrawable(TextureRegion* region_) : TextureRegionDrawable(region_)
{
}

TiledDrawable::TiledDrawable(const TextureRegionDrawable& drawable) : TextureRegionDrawable(drawable)
{
}

// Colour, scale and alignment are left out of the initialiser list, so they take their defaults
// instead of the source's values; tint relies on this.
TiledDrawable::TiledDrawable(const TiledDrawable& drawable)
    : Drawable(), TextureRegionDrawable(static_cast<const TextureRegionDrawable&>(drawable))
{
}

void TiledDrawable::draw(Batch& batch, float x, float y, float width, float height)
{
    TextureRegion* tiled = getRegion();
    if (tiled == nullptr)
    {
        return;
    }
    // Saved before the tint is multiplied in, so that later draws with this batch do not inherit
    // it.
    const float oldColor = batch.getPackedColor();
    batch.setColor(batch.getColor().mul(color));
    draw(batch, *tiled, x, y, width, height, scale, align);
    batch.setPackedColor(oldColor);
}

// Overridden because the inherited version would stretch a single copy of the region.
void TiledDrawable::draw(Batch&, float, float, float, float, float, float, float, float, float)
{
    throw UnsupportedOperationError("");
}

void TiledDrawable::draw(Batch& batch, const TextureRegion& region, float x, float y, float width,
                         float height, float scale, int32_t align)
{
    Texture* texture = region.getTexture();
    if (texture == nullptr || !positiveFinite(width) || !positiveFinite(height) || !positiveFinite(scale) ||
        !std::isfinite(x) || !std::isfinite(y))
    {
        return;
    }
    // The product needs its own test: a region of zero width gives 0, and a large scale can
    // overflow to infinity even when the scale itself is finite.
    if (!positiveFinite(static_cast<float>(region.getRegionWidth()) * scale) ||
        !positiveFinite(static_cast<float>(region.getRegionHeight()) * scale))
    {
        return;
    }
    if (texture->getWidth() == 1 && texture->getHeight() == 1)
    {
        // Every texture coordinate of a single-texel texture samples that texel, whatever the
        // filter and wrap: one quad over the whole rectangle gives the pixels of all the tiles.
        batch.draw(*texture, x, y, width, height, region.getU(), region.getV2(), region.getU2(),
                   region.getV());
        return;
    }
    drawTiles(batch, region, x, y, width, height, scale, align);
}

// Quads are queued as left column, bottom row, whole tiles, top row, right column. Each strip
// shows the edge of the region that meets the neighbouring whole tile. Batch::draw takes the
// texture coordinates of the bottom-left corner first, then those of the top-right corner; v is
// the region's top edge and v2 its bottom edge.
void TiledDrawable::drawTiles(Batch& batch, const TextureRegion& region, float x, float y, float width,
                              float height, float scale, int32_t align)
{
    Texture& texture = *region.getTexture();
    const float tileWidth = static_cast<float>(region.getRegionWidth()) * scale;
    const float tileHeight = static_cast<float>(region.getRegionHeight()) * scale;
    // The texture size is scaled too, so a strip's length divided by it is a texture coordinate
    // span. With a 128 texel texture at scale 2, a strip of 16 spans 16 / 256 = 0.0625, which is 8
    // texels.
    const float textureWidth = static_cast<float>(texture.getWidth()) * scale;
    const float textureHeight = static_cast<float>(texture.getHeight()) * scale;
    const float u = region.getU();
    const float v = region.getV();
    const float u2 = region.getU2();
    const float v2 = region.getV2();

    const bool centerHorizontal = Align::isCenterHorizontal(align);
    const bool centerVertical = Align::isCenterVertical(align);

    int32_t columns = toInt(width / tileWidth);
    float left = 0.0f;
    float right = 0.0f;
    // The remainder goes to the side opposite the alignment. Left-aligned, a width of 100 with
    // tiles of 32 gives 3 columns and a right strip of 4.
    if (Align::isLeft(align))
    {
        right = width - tileWidth * static_cast<float>(columns);
    }
    else if (Align::isRight(align))
    {
        left = width - tileWidth * static_cast<float>(columns);
    }
    else if (columns != 0)
    {
        // An odd count keeps one tile in the exact middle. A width of 140 with tiles of 32 holds 4
        // columns, reduced to 3, leaving strips of 0.5 * (140 - 96) = 22 on both sides. A strip
        // stays narrower than a tile, so one quad spans it.
        if (columns % 2 == 0)
        {
            columns -= 1;
        }
        left = right = 0.5f * (width - tileWidth * static_cast<float>(columns));
    }

    int32_t rows = toInt(height / tileHeight);
    float top = 0.0f;
    float bottom = 0.0f;
    // The y axis points up, so aligning to the top leaves the partial row at the bottom, next to
    // y.
    if (Align::isTop(align))
    {
        bottom = height - tileHeight * static_cast<float>(rows);
    }
    else if (Align::isBottom(align))
    {
        top = height - tileHeight * static_cast<float>(rows);
    }
    else if (rows != 0)
    {
        if (rows % 2 == 0)
        {
            rows -= 1;
        }
        top = bottom = 0.5f * (height - tileHeight * static_cast<float>(rows));
    }

    // A centred direction without a whole tile shows the middle of the region at tile scale.
    const bool fullWidthColumn = columns == 0 && centerHorizontal;
    const bool fullHeightRow = rows == 0 && centerVertical;
    // The amount cut from both ends of the region, used only when the rectangle is smaller than a
    // tile. For u from 0 to 0.5 and a width of 16 with a tile of 32, cutU is 0.125, so 0.125 to
    // 0.375 is shown.
    const float cutU = 0.5f * (u2 - u) * (1.0f - width / tileWidth);
    const float cutV = 0.5f * (v2 - v) * (1.0f - height / tileHeight);
    const float bottomV = v + bottom / textureHeight;
    const float topV = v2 - top / textureHeight;

    // An edge column (left or right): its bottom corner, the rows of its middle, its top corner.
    const auto drawEdgeColumn = [&](float columnX, float columnWidth, float columnU, float columnU2)
    {
        const float drawX = columnX;
        float drawY = y;
        if (bottom > 0.0f)
        {
            batch.draw(texture, drawX, drawY, columnWidth, bottom, columnU, bottomV, columnU2, v);
            drawY += bottom;
        }
        if (fullHeightRow)
        {
            batch.draw(texture, drawX, drawY, columnWidth, height, columnU, v2 - cutV, columnU2, v + cutV);
            drawY += height;
        }
        else
        {
            for (int32_t i = 0; i < rows; ++i)
            {
                batch.draw(texture, drawX, drawY, columnWidth, tileHeight, columnU, v2, columnU2, v);
                drawY += tileHeight;
            }
        }
        if (top > 0.0f)
        {
            batch.draw(texture, drawX, drawY, columnWidth, top, columnU, v2, columnU2, topV);
        }
    };

    // An edge row (bottom or top) between the corners: the columns of the middle.
    const auto drawEdgeRow = [&](float rowY, float rowHeight, float rowV, float rowV2)
    {
        float drawX = x + left;
        const float drawY = rowY;
        if (fullWidthColumn)
        {
            batch.draw(texture, drawX, drawY, width, rowHeight, u + cutU, rowV, u2 - cutU, rowV2);
        }
        else
        {
            for (int32_t i = 0; i < columns; ++i)
            {
                batch.draw(texture, drawX, drawY, tileWidth, rowHeight, u, rowV, u2, rowV2);
                drawX += tileWidth;
            }
        }
    };

    if (left > 0.0f)
    {
        // The left strip is the right-hand end of a tile cut off by the rectangle, so its
        // coordinates are measured back from u2.
        drawEdgeColumn(x, left, u2 - left / textureWidth, u2);
    }

    if (bottom > 0.0f)
    {
        drawEdgeRow(y, bottom, bottomV, v);
    }

    {
        const float columnWidth = fullWidthColumn ? width : tileWidth;
        const float rowHeight = fullHeightRow ? height : tileHeight;
        const float tileU = fullWidthColumn ? u + cutU : u;
        const float tileU2 = fullWidthColumn ? u2 - cutU : u2;
        const float tileV = fullHeightRow ? v + cutV : v;
        const float tileV2 = fullHeightRow ? v2 - cutV : v2;
        // A direction without whole tiles has a count of 0 and queues nothing here, unless it is
        // centred, when one cropped quad fills it.
        const int32_t columnCount = fullWidthColumn ? 1 : columns;
        const int32_t rowCount = fullHeightRow ? 1 : rows;
        float drawX = x + left;
        for (int32_t i = 0; i < columnCount; ++i)
        {
            float drawY = y + bottom;
            for (int32_t j = 0; j < rowCount; ++j)
            {
                batch.draw(texture, drawX, drawY, columnWidth, rowHeight, tileU, tileV2, tileU2, tileV);
                drawY += rowHeight;
            }
            drawX += columnWidth;
        }
    }

    if (top > 0.0f)
    {
        drawEdgeRow(y + bottom + tileHeight * static_cast<float>(rows), top, v2, topV);
    }

    if (right > 0.0f)
    {
        // With no whole column and left alignment, this strip starts at x and covers the full
        // width by itself.
        drawEdgeColumn(x + left + tileWidth * static_cast<float>(columns), right, u,
                       u + right / textureWidth);
    }
}

std::unique_ptr<Drawable> TiledDrawable::tint(const Color& tint) const
{
    // The copy constructor has already taken this drawable's insets.
    auto drawable = std::make_unique<TiledDrawable>(*this);
    // The tint replaces the copy's default white; this drawable's own colour is not multiplied in.
    drawable->getColor().set(tint);
    return drawable;
}

} // namespace zid
