#pragma once

// A texture region with a position, size, origin, scale, rotation and colour, kept at all times as
// the 20 floats of one quad in the batch's layout (bottom-left, top-left, top-right, bottom-right;
// x, y, packed colour, u, v each). Drawing hands those floats to the batch unchanged. The corner
// positions are recomputed lazily, only after a change of origin, rotation or scale, or of position
// and size while a rotation or scale is in force; otherwise position and size setters write the
// eight position slots at once.
//
// Units: world units, y up; rotation in degrees, counter-clockwise, about (x + originX,
// y + originY); sine and cosine come from the engine's table.
//
// A sprite owns its vertex array and its colour object and holds no GL resource; it does not own
// its texture. Main thread only; nothing allocates.

#include "graphics/Color.hpp"
#include "graphics/g2d/TextureRegion.hpp"

#include <cstdint>
#include <span>

namespace zid
{

class Batch;

class Sprite : public TextureRegion
{
public:
    static constexpr int32_t VERTEX_SIZE = 5;
    static constexpr int32_t SPRITE_SIZE = 20;

    // No texture, size 0, origin 0, scale 1, rotation 0, white.
    Sprite() noexcept;
    // The region's texture and coordinates, white, its size in texels and the origin at the centre.
    explicit Sprite(const TextureRegion& region);
    // A copy through set().
    Sprite(const Sprite& sprite);
    Sprite& operator=(const Sprite& sprite);
    ~Sprite() override = default;

    // Makes this sprite a copy of the other: vertices, region, bounds, origin, rotation, scale,
    // colour and the dirty state. Throws ArgumentError "sprite cannot be null." when
    // sprite is null; nothing changes then.
    void set(const Sprite* sprite);

    virtual void setBounds(float x, float y, float width, float height);
    virtual void setSize(float width, float height);
    // Moves the sprite so that its unrotated, unscaled bottom-left corner is (x, y).
    void setPosition(float x, float y);

    // Copies the components as they are; the packed slots take them clamped to 0..1.
    void setColor(const Color& tint);
    // Clamped to 0..1.
    void setColor(float r, float g, float b, float a);
    // Does nothing when packedColor equals the current packed colour (zero of the same sign).
    void setPackedColor(float packedColor);
    // The sprite's own colour; after changing it in place call a colour setter for the vertices
    // to follow.
    Color& getColor() noexcept { return color; }
    float getPackedColor() const noexcept { return packedColor; }

    virtual void setOrigin(float originX, float originY);
    void setRotation(float degrees);
    void setScale(float scaleX, float scaleY);
    // A quarter turn of the image inside the quad: only the texture coordinates move between the
    // corners. Clockwise puts the image's top edge along the quad's right side.
    void rotate90(bool clockwise);

    // The sprite's own 20 floats, recomputing the positions first when they are stale.
    std::span<float, SPRITE_SIZE> getVertices();
    // Batch::draw with the texture and the 20 floats. Throws StateError "Sprite has no
    // texture." when the sprite has none.
    void draw(Batch& batch);

    virtual float getX() const { return x; }
    virtual float getY() const { return y; }
    virtual float getWidth() const { return width; }
    virtual float getHeight() const { return height; }
    float getOriginX() const noexcept { return originX; }
    float getOriginY() const noexcept { return originY; }
    float getRotation() const noexcept { return rotation; }
    float getScaleX() const noexcept { return scaleX; }
    float getScaleY() const noexcept { return scaleY; }
    bool isDirty() const noexcept { return dirty; }

    using TextureRegion::setRegion;
    // The region's own setter (which insets a 1 x 1 region), then the four values as passed into
    // the texture-coordinate slots.
    void setRegion(float u, float v, float u2, float v2) override;

protected:
    float vertices[SPRITE_SIZE] = {};
    Color color{1.0f, 1.0f, 1.0f, 1.0f};
    float packedColor = Color::WHITE_FLOAT_BITS;
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    float originX = 0.0f;
    float originY = 0.0f;
    float rotation = 0.0f;
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    bool dirty = true;

private:
    void writePackedColor() noexcept;
    // After a position or size change: the position slots at once when neither rotation nor scale
    // is in force, else only the dirty mark.
    void updatePositions() noexcept;
};

} // namespace zid
