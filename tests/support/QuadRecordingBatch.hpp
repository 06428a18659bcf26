#pragma once

// A batch that records every quad it is asked to draw: which draw, the texture or region, the
// rectangle, the texture coordinates of the explicit-coordinate draw and the packed colour in
// force. Colours behave as a real batch's do (the packed form follows setColor and the colour
// object follows setPackedColor). Main thread only.

#include "graphics/Color.hpp"
#include "graphics/Texture.hpp"
#include "graphics/g2d/Batch.hpp"
#include "graphics/g2d/TextureRegion.hpp"
#include "math/Matrix4.hpp"

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace zid::testing
{

struct Quad
{
    enum class Kind
    {
        // draw(texture, x, y, width, height, u, v, u2, v2)
        textureCoordinates,
        // draw(texture, x, y, width, height)
        wholeTexture,
        // draw(texture, vertices, offset, count)
        vertices,
        // draw(region, x, y, width, height)
        region,
        // draw(region, x, y, originX, originY, width, height, scaleX, scaleY, rotation)
        transformedRegion,
    };

    Kind kind = Kind::textureCoordinates;
    const Texture* texture = nullptr;
    const TextureRegion* region = nullptr;
    float x = 0, y = 0, width = 0, height = 0;
    float u = 0, v = 0, u2 = 0, v2 = 0;
    float originX = 0, originY = 0, scaleX = 1, scaleY = 1, rotation = 0;
    float packedColor = 0;
    std::vector<float> vertices;
};

class QuadRecordingBatch final : public Batch
{
public:
    void begin() override {}
    void end() override {}
    void setColor(const Color& tint) override
    {
        color.set(tint);
        packed = color.toFloatBits();
        ++colorChanges;
    }
    void setColor(float r, float g, float b, float a) override
    {
        color.set(r, g, b, a);
        packed = color.toFloatBits();
        ++colorChanges;
    }
    Color& getColor() override { return color; }
    void setPackedColor(float packedColor) override
    {
        Color::abgr8888ToColor(color, packedColor);
        packed = packedColor;
        ++colorChanges;
    }
    float getPackedColor() const override { return packed; }

    void draw(Texture& texture, float x, float y, float width, float height, float u, float v, float u2,
              float v2) override
    {
        Quad q;
        q.kind = Quad::Kind::textureCoordinates;
        q.texture = &texture;
        q.x = x, q.y = y, q.width = width, q.height = height;
        q.u = u, q.v = v, q.u2 = u2, q.v2 = v2;
        q.packedColor = packed;
        quads.push_back(std::move(q));
    }
    void draw(Texture& texture, float x, float y, float width, float height) override
    {
        Quad q;
        q.kind = Quad::Kind::wholeTexture;
        q.texture = &texture;
        q.x = x, q.y = y, q.width = width, q.height = height;
        q.packedColor = packed;
        quads.push_back(std::move(q));
    }
    void draw(Texture& texture, std::span<const float> spriteVertices, int32_t offset, int32_t count) override
    {
        Quad q;
        q.kind = Quad::Kind::vertices;
        q.texture = &texture;
        q.vertices.assign(spriteVertices.begin() + offset, spriteVertices.begin() + offset + count);
        q.packedColor = packed;
        quads.push_back(std::move(q));
    }
    void draw(const TextureRegion& region, float x, float y, float width, float height) override
    {
        Quad q;
        q.kind = Quad::Kind::region;
        q.region = &region;
        q.x = x, q.y = y, q.width = width, q.height = height;
        q.packedColor = packed;
        quads.push_back(std::move(q));
    }
    void draw(const TextureRegion& region, float x, float y, float originX, float originY, float width,
              float height, float scaleX, float scaleY, float rotation) override
    {
        Quad q;
        q.kind = Quad::Kind::transformedRegion;
        q.region = &region;
        q.x = x, q.y = y, q.width = width, q.height = height;
        q.originX = originX, q.originY = originY, q.scaleX = scaleX, q.scaleY = scaleY, q.rotation = rotation;
        q.packedColor = packed;
        quads.push_back(std::move(q));
    }
    void flush() override {}
    Matrix4& getTransformMatrix() override { return transform; }
    void setProjectionMatrix(const Matrix4&) override {}
    void setTransformMatrix(const Matrix4&) override {}
    void setShader(ShaderProgram*) override {}
    ShaderProgram* getShader() override { return nullptr; }
    void dispose() override {}

    Color color{1.0f, 1.0f, 1.0f, 1.0f};
    float packed = Color::WHITE_FLOAT_BITS;
    int32_t colorChanges = 0;
    Matrix4 transform;
    std::vector<Quad> quads;
};

} // namespace zid::testing
