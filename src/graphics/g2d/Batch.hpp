#pragma once

// The engine's 2-D drawing contract: textured, tinted quads queued between begin() and end() and
// sent to the GPU in as few draws as possible. SpriteBatch is the one implementation.
//
// A quad ("sprite") is 4 vertices of 5 floats each, in the order bottom-left, top-left, top-right,
// bottom-right; each vertex is x, y, packed colour, u, v. The constants below name the position
// of every value inside the 20 floats of one sprite; sprites, nine-patches and the font cache
// build their arrays with them. v = 0 is the top row of the texture's image.
//
// Packed colour: the float whose bits are the ABGR8888 bytes of the colour with bit 24 cleared
// (Color::toFloatBits); opaque white is Color::WHITE_FLOAT_BITS.
//
// Main thread only, with the window's GL context current. A batch owns neither the textures nor
// the regions it draws.

#include "utils/Disposable.hpp"

#include <cstdint>
#include <span>

namespace zid
{

class Color;
class Matrix4;
class ShaderProgram;
class Texture;
class TextureRegion;

class Batch : public Disposable
{
public:
    static constexpr int32_t X1 = 0;
    static constexpr int32_t Y1 = 1;
    static constexpr int32_t C1 = 2;
    static constexpr int32_t U1 = 3;
    static constexpr int32_t V1 = 4;
    static constexpr int32_t X2 = 5;
    static constexpr int32_t Y2 = 6;
    static constexpr int32_t C2 = 7;
    static constexpr int32_t U2 = 8;
    static constexpr int32_t V2 = 9;
    static constexpr int32_t X3 = 10;
    static constexpr int32_t Y3 = 11;
    static constexpr int32_t C3 = 12;
    static constexpr int32_t U3 = 13;
    static constexpr int32_t V3 = 14;
    static constexpr int32_t X4 = 15;
    static constexpr int32_t Y4 = 16;
    static constexpr int32_t C4 = 17;
    static constexpr int32_t U4 = 18;
    static constexpr int32_t V4 = 19;

    ~Batch() override = default;

    // Starts a batch. Throws StateError when one is already started.
    virtual void begin() = 0;
    // Flushes what is queued and ends the batch. Throws StateError when none is started.
    virtual void end() = 0;

    // The tint of the quads queued from now on: the components copied as they are.
    virtual void setColor(const Color& tint) = 0;
    // The tint from four components, each clamped to 0..1.
    virtual void setColor(float r, float g, float b, float a) = 0;
    // The batch's own colour object (live, not a copy). Changing it in place does not change the
    // packed tint; call a setter.
    virtual Color& getColor() = 0;
    // The tint from a packed colour, which is kept as it is.
    virtual void setPackedColor(float packedColor) = 0;
    virtual float getPackedColor() const = 0;

    // Quad draws. Each throws StateError when the batch is not started; `texture` must
    // be present. (x, y) is the bottom-left corner.

    // One quad with explicit texture coordinates: v lies on the bottom edge, v2 on the top edge.
    virtual void draw(Texture& texture, float x, float y, float width, float height, float u, float v,
                      float u2, float v2) = 0;
    // One quad showing the whole texture upright.
    virtual void draw(Texture& texture, float x, float y, float width, float height) = 0;
    // Copies `count` ready-made floats (whole sprites, 20 per sprite) from spriteVertices[offset];
    // their colours are the caller's, the tint does not apply. Throws IndexError
    // when offset and count do not lie within spriteVertices.
    virtual void draw(Texture& texture, std::span<const float> spriteVertices, int32_t offset,
                      int32_t count) = 0;
    // One quad showing the region upright.
    virtual void draw(const TextureRegion& region, float x, float y, float width, float height) = 0;
    // One quad showing the region, scaled about and rotated (degrees, counter-clockwise) about the
    // point (x + originX, y + originY).
    virtual void draw(const TextureRegion& region, float x, float y, float originX, float originY,
                      float width, float height, float scaleX, float scaleY, float rotation) = 0;

    // Sends the queued quads to the GPU; nothing happens when none is queued.
    virtual void flush() = 0;

    // The batch's own transform matrix (live object).
    virtual Matrix4& getTransformMatrix() = 0;
    // Copies the projection (flushing first while drawing).
    virtual void setProjectionMatrix(const Matrix4& projection) = 0;
    // Copies the transform (flushing first while drawing).
    virtual void setTransformMatrix(const Matrix4& transform) = 0;

    // Sets the custom shader, or with null returns to the default one; the caller keeps ownership.
    virtual void setShader(ShaderProgram* shader) = 0;
    // The custom shader when set, else the default one.
    virtual ShaderProgram* getShader() = 0;
};

} // namespace zid
