/*
 * Cuts an image into up to nine parts and turns them into textured quads that are refitted to a
 * rectangle at each draw. The constructors gather an array of part regions by slot and pass it to
 * load(), which calls add() per present part to fix its texture coordinates and record where its
 * 20 floats begin. Each draw then runs prepareVertices(), which uses set() to rewrite positions
 * and colour in that same array before it goes to the batch. Because drawing overwrites this
 * shared array, the transforming draw can alter the positions in place without the changes
 * building up.
 */
#include "graphics/g2d/NinePatch.hpp"

#include "graphics/Texture.hpp"
#include "graphics/g2d/Batch.hpp"
#include "graphics/g2d/TextureRegion.hpp"
#include "math/MathUtils.hpp"
#include "utils/Errors.hpp"

namespace zid
{

// Offsets count from the region's upper left corner, with y running down. A 30 x 20 region split
// by left 10, right 8, top 6 and bottom 5 has a 12 x 9 centre at (10, 6), and its lower right part
// starts at (22, 15).
NinePatch::NinePatch(const TextureRegion* region, int32_t left, int32_t right, int32_t top, int32_t bottom)
{
    if (region == nullptr)
    {
        throw ArgumentError(u"region cannot be null.");
    }
    // Either middle size can be zero or negative, and the tests below then skip that column or
    // row. The right column still starts at left + middleW, which is the region width minus right.
    const int32_t middleW = region->getRegionWidth() - left - right;
    const int32_t middleH = region->getRegionHeight() - top - bottom;

    // The sub-regions live here only while they are loaded; absent slots stay null.
    std::array<TextureRegion, 9> parts;
    std::array<const TextureRegion*, 9> patches{};
    const auto make = [&](int32_t slot, int32_t x, int32_t y, int32_t w, int32_t h)
    {
        parts[static_cast<size_t>(slot)].setRegion(*region, x, y, w, h);
        patches[static_cast<size_t>(slot)] = &parts[static_cast<size_t>(slot)];
    };
    if (top > 0)
    {
        if (left > 0)
        {
            make(TOP_LEFT, 0, 0, left, top);
        }
        if (middleW > 0)
        {
            make(TOP_CENTER, left, 0, middleW, top);
        }
        if (right > 0)
        {
            make(TOP_RIGHT, left + middleW, 0, right, top);
        }
    }
    if (middleH > 0)
    {
        if (left > 0)
        {
            make(MIDDLE_LEFT, 0, top, left, middleH);
        }
        if (middleW > 0)
        {
            make(MIDDLE_CENTER, left, top, middleW, middleH);
        }
        if (right > 0)
        {
            make(MIDDLE_RIGHT, left + middleW, top, right, middleH);
        }
    }
    if (bottom > 0)
    {
        if (left > 0)
        {
            make(BOTTOM_LEFT, 0, top + middleH, left, bottom);
        }
        if (middleW > 0)
        {
            make(BOTTOM_CENTER, left, top + middleH, middleW, bottom);
        }
        if (right > 0)
        {
            make(BOTTOM_RIGHT, left + middleW, top + middleH, right, bottom);
        }
    }

    // A lone right column becomes the centre column, so that it stretches.
    if (left == 0 && middleW == 0)
    {
        // Only the right column has width here. Left there it would keep its source width when
        // drawn; in the centre slots it takes the full rectangle width, since both side widths
        // stay 0.
        patches[TOP_CENTER] = patches[TOP_RIGHT];
        patches[MIDDLE_CENTER] = patches[MIDDLE_RIGHT];
        patches[BOTTOM_CENTER] = patches[BOTTOM_RIGHT];
        patches[TOP_RIGHT] = nullptr;
        patches[MIDDLE_RIGHT] = nullptr;
        patches[BOTTOM_RIGHT] = nullptr;
    }
    // Likewise a lone bottom row becomes the middle row.
    if (top == 0 && middleH == 0)
    {
        // This must follow the column move, because it reads the slots that move may have filled.
        // With left, top and both middle sizes 0, the whole image goes from BOTTOM_RIGHT to
        // BOTTOM_CENTER and then to MIDDLE_CENTER.
        patches[MIDDLE_LEFT] = patches[BOTTOM_LEFT];
        patches[MIDDLE_CENTER] = patches[BOTTOM_CENTER];
        patches[MIDDLE_RIGHT] = patches[BOTTOM_RIGHT];
        patches[BOTTOM_LEFT] = nullptr;
        patches[BOTTOM_CENTER] = nullptr;
        patches[BOTTOM_RIGHT] = nullptr;
    }
    // The array points into the local parts, so load() has to finish with them before this
    // constructor returns. It keeps only their sizes, coordinates and texture pointer.
    load(patches);
}

NinePatch::NinePatch(const TextureRegion& region)
{
    std::array<const TextureRegion*, 9> patches{};
    patches[MIDDLE_CENTER] = &region;
    load(patches);
}

NinePatch::NinePatch(const std::array<const TextureRegion*, 9>& patches)
{
    load(patches);
}

// The copy gets its own vertex array, so drawing one patch leaves the other's positions alone; the
// texture pointer is shared.
NinePatch::NinePatch(const NinePatch& ninePatch, const Color& color_) : NinePatch(ninePatch)
{
    color.set(color_);
}

// Adds the parts in drawing order and derives the column and row sizes from them. A column is as
// wide as its widest part: a bottom left part 10 wide and a top left part 8 wide give leftWidth
// 10, and both are drawn 10 wide.
void NinePatch::load(const std::array<const TextureRegion*, 9>& patches)
{
    // Room for nine quads of four vertices, five floats each (x, y, colour, u, v). Sizing it up
    // front means add() can write through a pointer without the array growing.
    vertices.assign(9 * 20, 0.0f);
    idx = 0;
    texture = nullptr;
    leftWidth = rightWidth = middleWidth = 0.0f;
    topHeight = middleHeight = bottomHeight = 0.0f;
    const auto present = [&](int32_t slot) { return patches[static_cast<size_t>(slot)] != nullptr; };
    const auto region = [&](int32_t slot) -> const TextureRegion&
    { return *patches[static_cast<size_t>(slot)]; };
    const auto w = [&](int32_t slot) { return static_cast<float>(region(slot).getRegionWidth()); };
    const auto h = [&](int32_t slot) { return static_cast<float>(region(slot).getRegionHeight()); };
    const auto raise = [](float& size, float value)
    {
        if (value > size)
        {
            size = value;
        }
    };

    bottomLeft = -1;
    if (present(BOTTOM_LEFT))
    {
        bottomLeft = add(region(BOTTOM_LEFT), false, false);
        leftWidth = w(BOTTOM_LEFT);
        bottomHeight = h(BOTTOM_LEFT);
    }
    bottomCenter = -1;
    if (present(BOTTOM_CENTER))
    {
        // The stretch flags only decide whether add() insets the texture coordinates. An axis is
        // inset when a neighbour exists along it; a centre without neighbours has nothing to blend
        // in and keeps its full extent.
        bottomCenter = add(region(BOTTOM_CENTER), present(BOTTOM_LEFT) || present(BOTTOM_RIGHT), false);
        raise(middleWidth, w(BOTTOM_CENTER));
        raise(bottomHeight, h(BOTTOM_CENTER));
    }
    bottomRight = -1;
    if (present(BOTTOM_RIGHT))
    {
        bottomRight = add(region(BOTTOM_RIGHT), false, false);
        raise(rightWidth, w(BOTTOM_RIGHT));
        raise(bottomHeight, h(BOTTOM_RIGHT));
    }
    middleLeft = -1;
    if (present(MIDDLE_LEFT))
    {
        // A side column stretches vertically only, so just the parts above and below it matter.
        middleLeft = add(region(MIDDLE_LEFT), false, present(TOP_LEFT) || present(BOTTOM_LEFT));
        raise(leftWidth, w(MIDDLE_LEFT));
        raise(middleHeight, h(MIDDLE_LEFT));
    }
    middleCenter = -1;
    if (present(MIDDLE_CENTER))
    {
        middleCenter = add(region(MIDDLE_CENTER), present(MIDDLE_LEFT) || present(MIDDLE_RIGHT),
                           present(TOP_CENTER) || present(BOTTOM_CENTER));
        raise(middleWidth, w(MIDDLE_CENTER));
        raise(middleHeight, h(MIDDLE_CENTER));
    }
    middleRight = -1;
    if (present(MIDDLE_RIGHT))
    {
        middleRight = add(region(MIDDLE_RIGHT), false, present(TOP_RIGHT) || present(BOTTOM_RIGHT));
        raise(rightWidth, w(MIDDLE_RIGHT));
        raise(middleHeight, h(MIDDLE_RIGHT));
    }
    topLeft = -1;
    if (present(TOP_LEFT))
    {
        topLeft = add(region(TOP_LEFT), false, false);
        raise(leftWidth, w(TOP_LEFT));
        raise(topHeight, h(TOP_LEFT));
    }
    topCenter = -1;
    if (present(TOP_CENTER))
    {
        topCenter = add(region(TOP_CENTER), present(TOP_LEFT) || present(TOP_RIGHT), false);
        raise(middleWidth, w(TOP_CENTER));
        raise(topHeight, h(TOP_CENTER));
    }
    topRight = -1;
    if (present(TOP_RIGHT))
    {
        topRight = add(region(TOP_RIGHT), false, false);
        raise(rightWidth, w(TOP_RIGHT));
        raise(topHeight, h(TOP_RIGHT));
    }
    // Drops the space of absent parts: three parts leave idx at 60, and the array shrinks from 180
    // floats to 60.
    if (static_cast<size_t>(idx) < vertices.size())
    {
        vertices.resize(static_cast<size_t>(idx));
        vertices.shrink_to_fit();
    }
}

// Writes the part's texture coordinates at idx and returns that offset, which set() later needs to
// find the quad. The first part added fixes the texture; later ones are compared by pointer, so an
// equal image in another texture object is refused.
int32_t NinePatch::add(const TextureRegion& region, bool isStretchW, bool isStretchH)
{
    if (texture == nullptr)
    {
        texture = region.getTexture();
    }
    else if (texture != region.getTexture())
    {
        throw ArgumentError(u"All regions must be from the same texture.");
    }

    // vTop is the region's v (the image's upper edge), vBottom its v2.
    float u = region.getU();
    float u2 = region.getU2();
    float vTop = region.getV();
    float vBottom = region.getV2();

    // A stretched part samples up to half a texel from its edge; with linear filtering that half
    // texel would blend in the neighbouring part, so the stretched axes are inset by it.
    if (texture->getMagFilter() == TextureFilter::Linear || texture->getMinFilter() == TextureFilter::Linear)
    {
        if (isStretchW)
        {
            // Half a texel in texture coordinates. In a texture 256 wide this is 0.5 / 256, so a
            // part covering texels 10 to 22 samples from 10.5 to 21.5.
            const float halfTexelWidth = 0.5f * 1.0f / static_cast<float>(texture->getWidth());
            u += halfTexelWidth;
            u2 -= halfTexelWidth;
        }
        if (isStretchH)
        {
            const float halfTexelHeight = 0.5f * 1.0f / static_cast<float>(texture->getHeight());
            vTop += halfTexelHeight;
            vBottom -= halfTexelHeight;
        }
    }

    float* quad = vertices.data() + idx;
    // Corners run lower left, upper left, upper right, lower right. set() must use the same order,
    // or the image would be twisted or flipped.
    quad[Batch::U1] = u;
    quad[Batch::V1] = vBottom;
    quad[Batch::U2] = u;
    quad[Batch::V2] = vTop;
    quad[Batch::U3] = u2;
    quad[Batch::V3] = vTop;
    quad[Batch::U4] = u2;
    quad[Batch::V4] = vBottom;

    const int32_t start = idx;
    idx += 20;
    return start;
}

// The index is a float offset returned by add(), not a slot number. Texture coordinates are left
// as they were loaded.
void NinePatch::set(int32_t index, float x, float y, float width, float height, float packedColor) noexcept
{
    const float x2 = x + width;
    const float y2 = y + height;
    float* quad = vertices.data() + index;
    quad[Batch::X1] = x;
    quad[Batch::Y1] = y;
    quad[Batch::C1] = packedColor;
    quad[Batch::X2] = x;
    quad[Batch::Y2] = y2;
    quad[Batch::C2] = packedColor;
    quad[Batch::X3] = x2;
    quad[Batch::Y3] = y2;
    quad[Batch::C3] = packedColor;
    quad[Batch::X4] = x2;
    quad[Batch::Y4] = y;
    quad[Batch::C4] = packedColor;
}

// Fits the grid to the rectangle: outer columns and rows keep their sizes and the centre takes the
// rest. With left 10, right 8, top 6 and bottom 5, a 60 x 40 rectangle at (100, 50) gives a 42 x
// 29 centre at (110, 55), rightX 152 and topY 84. The stored middle sizes play no part.
void NinePatch::prepareVertices(Batch& batch, float x, float y, float width, float height)
{
    const float centerX = x + leftWidth;
    const float centerY = y + bottomHeight;
    const float centerWidth = width - rightWidth - leftWidth;
    const float centerHeight = height - topHeight - bottomHeight;
    const float rightX = x + width - rightWidth;
    const float topY = y + height - topHeight;
    // A local scratch colour rather than a shared one: nothing is allocated either way, and two
    // patches may then be prepared at once.
    Color drawColor(color);
    // Multiplies into the copy, so the patch's own colour is unchanged and the batch colour
    // current at this draw is used.
    drawColor.mul(batch.getColor());
    const float c = drawColor.toFloatBits();
    if (bottomLeft != -1)
    {
        set(bottomLeft, x, y, leftWidth, bottomHeight, c);
    }
    if (bottomCenter != -1)
    {
        set(bottomCenter, centerX, y, centerWidth, bottomHeight, c);
    }
    if (bottomRight != -1)
    {
        set(bottomRight, rightX, y, rightWidth, bottomHeight, c);
    }
    if (middleLeft != -1)
    {
        set(middleLeft, x, centerY, leftWidth, centerHeight, c);
    }
    if (middleCenter != -1)
    {
        set(middleCenter, centerX, centerY, centerWidth, centerHeight, c);
    }
    if (middleRight != -1)
    {
        set(middleRight, rightX, centerY, rightWidth, centerHeight, c);
    }
    if (topLeft != -1)
    {
        set(topLeft, x, topY, leftWidth, topHeight, c);
    }
    if (topCenter != -1)
    {
        set(topCenter, centerX, topY, centerWidth, topHeight, c);
    }
    if (topRight != -1)
    {
        set(topRight, rightX, topY, rightWidth, topHeight, c);
    }
}

void NinePatch::draw(Batch& batch, float x, float y, float width, float height)
{
    // Without parts the texture is still null, so this must return before it is dereferenced
    // below.
    if (idx == 0)
    {
        return;
    }
    prepareVertices(batch, x, y, width, height);
    batch.draw(*texture, vertices, 0, idx);
}

void NinePatch::draw(Batch& batch, float x, float y, float originX, float originY, float width, float height,
                     float scaleX, float scaleY, float rotation)
{
    if (idx == 0)
    {
        return;
    }
    // Restores the untransformed positions first; the loops below start from these, not from the
    // result of the previous draw.
    prepareVertices(batch, x, y, width, height);
    const float worldOriginX = x + originX;
    const float worldOriginY = y + originY;
    float* v = vertices.data();
    if (rotation != 0.0f)
    {
        const float cos = MathUtils::cosDeg(rotation);
        const float sin = MathUtils::sinDeg(rotation);
        for (int32_t i = 0; i < idx; i += 5)
        {
            // Scales before rotating, so scaleX and scaleY act along the patch's own axes. Both
            // offsets are taken before either coordinate is overwritten. An offset of (5, 0) at
            // scale 2 and 90 degrees becomes (10, 0), then (0, 10).
            const float dx = (v[i] - worldOriginX) * scaleX;
            const float dy = (v[i + 1] - worldOriginY) * scaleY;
            v[i] = cos * dx - sin * dy + worldOriginX;
            v[i + 1] = sin * dx + cos * dy + worldOriginY;
        }
    }
    else if (scaleX != 1.0f || scaleY != 1.0f)
    {
        // Without rotation the sine and cosine are skipped. A vertex at x 15 with the origin at 10
        // and scaleX 2 moves to 20.
        for (int32_t i = 0; i < idx; i += 5)
        {
            v[i] = (v[i] - worldOriginX) * scaleX + worldOriginX;
            v[i + 1] = (v[i + 1] - worldOriginY) * scaleY + worldOriginY;
        }
    }
    batch.draw(*texture, vertices, 0, idx);
}

// A value of -1 marks a side as unset, so passing it makes that side's getter follow the column or
// row size again.
void NinePatch::setPadding(float left, float right, float top, float bottom) noexcept
{
    padLeft = left;
    padRight = right;
    padTop = top;
    padBottom = bottom;
}

// Repeated calls compound. Only sizes change here; the vertices pick them up at the next draw.
void NinePatch::scale(float scaleX, float scaleY) noexcept
{
    leftWidth *= scaleX;
    rightWidth *= scaleX;
    topHeight *= scaleY;
    bottomHeight *= scaleY;
    middleWidth *= scaleX;
    middleHeight *= scaleY;
    // The marker must not be scaled: -1 times 2 would be -2, which getPadLeft() would return as a
    // real padding. An unset side still grows, because its getter reads the width scaled above.
    if (padLeft != -1.0f)
    {
        padLeft *= scaleX;
    }
    if (padRight != -1.0f)
    {
        padRight *= scaleX;
    }
    if (padTop != -1.0f)
    {
        padTop *= scaleY;
    }
    if (padBottom != -1.0f)
    {
        padBottom *= scaleY;
    }
}

// Offsets follow loading order rather than slot order, and shift when earlier parts are absent.
// With nine parts TOP_LEFT, slot 0, starts at 120, after the six parts of the lower two rows.
int32_t NinePatch::getPartIndex(int32_t slot) const noexcept
{
    switch (slot)
    {
    case TOP_LEFT:
        return topLeft;
    case TOP_CENTER:
        return topCenter;
    case TOP_RIGHT:
        return topRight;
    case MIDDLE_LEFT:
        return middleLeft;
    case MIDDLE_CENTER:
        return middleCenter;
    case MIDDLE_RIGHT:
        return middleRight;
    case BOTTOM_LEFT:
        return bottomLeft;
    case BOTTOM_CENTER:
        return bottomCenter;
    case BOTTOM_RIGHT:
        return bottomRight;
    default:
        return -1;
    }
}

} // namespace zid
