#pragma once

// One image drawn into a rectangle of any size by cutting it into up to nine parts: the corners
// keep their size, the top and bottom edges stretch horizontally, the left and right edges
// vertically and the centre both ways. Each present part keeps its 20 vertex floats in the batch's
// layout; texture coordinates are fixed when the part is loaded, positions and colour are rewritten
// by every draw, and all parts go to the batch in one vertex-array draw.
//
// Parts lie in the array in loading order: bottom row left to right, then the middle row, then the
// top row. Sizes are pixels of the source regions, possibly scaled; sizes are not clamped when the
// rectangle is smaller than the corners (the corners overlap, the centre gets a negative size).
//
// Holds no GL resource and does not own its texture. Main thread only; drawing allocates nothing.

#include "graphics/Color.hpp"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace zid
{

class Batch;
class Texture;
class TextureRegion;

class NinePatch
{
public:
    static constexpr int32_t TOP_LEFT = 0;
    static constexpr int32_t TOP_CENTER = 1;
    static constexpr int32_t TOP_RIGHT = 2;
    static constexpr int32_t MIDDLE_LEFT = 3;
    static constexpr int32_t MIDDLE_CENTER = 4;
    static constexpr int32_t MIDDLE_RIGHT = 5;
    static constexpr int32_t BOTTOM_LEFT = 6;
    static constexpr int32_t BOTTOM_CENTER = 7;
    static constexpr int32_t BOTTOM_RIGHT = 8;

    // Cuts the region by its split sizes (pixels from the left, right, top and bottom edges).
    // Throws ArgumentError "region cannot be null." when region is null. Split sizes
    // larger than the region leave that middle column or row absent.
    NinePatch(const TextureRegion* region, int32_t left, int32_t right, int32_t top, int32_t bottom);
    // The region alone as the middle-centre part, stretched on neither axis.
    explicit NinePatch(const TextureRegion& region);
    // Up to nine regions (null for an absent part) in the slots TOP_LEFT ... BOTTOM_RIGHT, all of
    // one texture object. Throws ArgumentError "All regions must be from the same
    // texture." otherwise.
    explicit NinePatch(const std::array<const TextureRegion*, 9>& patches);
    // A copy of the parts, sizes and paddings with its own colour.
    NinePatch(const NinePatch& ninePatch, const Color& color);
    NinePatch(const NinePatch&) = default;
    NinePatch& operator=(const NinePatch&) = default;

    // Draws the parts into the rectangle, tinted by the patch colour times the batch colour. Does
    // nothing when the patch has no part.
    void draw(Batch& batch, float x, float y, float width, float height);
    // As above, then scales and rotates (degrees, counter-clockwise) every vertex about
    // (x + originX, y + originY): corners scale too.
    void draw(Batch& batch, float x, float y, float originX, float originY, float width, float height,
              float scaleX, float scaleY, float rotation);

    Color& getColor() noexcept { return color; }
    void setColor(const Color& tint) noexcept { color.set(tint); }

    float getLeftWidth() const noexcept { return leftWidth; }
    float getRightWidth() const noexcept { return rightWidth; }
    float getMiddleWidth() const noexcept { return middleWidth; }
    float getMiddleHeight() const noexcept { return middleHeight; }
    float getTopHeight() const noexcept { return topHeight; }
    float getBottomHeight() const noexcept { return bottomHeight; }
    float getTotalWidth() const noexcept { return leftWidth + middleWidth + rightWidth; }
    float getTotalHeight() const noexcept { return topHeight + middleHeight + bottomHeight; }

    void setPadding(float left, float right, float top, float bottom) noexcept;
    // The padding when set, else the size of that column or row.
    float getPadLeft() const noexcept { return padLeft == -1.0f ? leftWidth : padLeft; }
    float getPadRight() const noexcept { return padRight == -1.0f ? rightWidth : padRight; }
    float getPadTop() const noexcept { return padTop == -1.0f ? topHeight : padTop; }
    float getPadBottom() const noexcept { return padBottom == -1.0f ? bottomHeight : padBottom; }

    // Multiplies the column widths by scaleX, the row heights by scaleY and every set padding by
    // the factor of its axis; unset paddings stay unset.
    void scale(float scaleX, float scaleY) noexcept;

    // Null while the patch has no part.
    Texture* getTexture() const noexcept { return texture; }
    // The floats of the present parts, as last prepared.
    std::span<const float> getVertices() const noexcept
    {
        return {vertices.data(), static_cast<size_t>(idx)};
    }
    // Start of a part's 20 floats (slot as TOP_LEFT ... BOTTOM_RIGHT), or -1 when it is absent.
    int32_t getPartIndex(int32_t slot) const noexcept;

private:
    void load(const std::array<const TextureRegion*, 9>& patches);
    int32_t add(const TextureRegion& region, bool isStretchW, bool isStretchH);
    void prepareVertices(Batch& batch, float x, float y, float width, float height);
    void set(int32_t index, float x, float y, float width, float height, float packedColor) noexcept;

    Texture* texture = nullptr;
    int32_t bottomLeft = -1;
    int32_t bottomCenter = -1;
    int32_t bottomRight = -1;
    int32_t middleLeft = -1;
    int32_t middleCenter = -1;
    int32_t middleRight = -1;
    int32_t topLeft = -1;
    int32_t topCenter = -1;
    int32_t topRight = -1;
    float leftWidth = 0.0f;
    float rightWidth = 0.0f;
    float middleWidth = 0.0f;
    float middleHeight = 0.0f;
    float topHeight = 0.0f;
    float bottomHeight = 0.0f;
    std::vector<float> vertices;
    int32_t idx = 0;
    Color color{1.0f, 1.0f, 1.0f, 1.0f};
    float padLeft = -1.0f;
    float padRight = -1.0f;
    float padTop = -1.0f;
    float padBottom = -1.0f;
};

} // namespace zid
