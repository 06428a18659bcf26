/*
 * Stands in for a real batch by turning calls into public fields that a test reads afterwards.
 * Nothing is drawn, and no order of calls is enforced. The counters and the list of transforms
 * only grow, so a test that reuses the object compares against earlier values.
 */
#pragma once

// A batch for the scene tests that records what the actors ask of it: begin and end, the colour,
// the projection and every transform set; quad draws are only counted. Main thread only.

#include "graphics/Color.hpp"
#include "graphics/g2d/Batch.hpp"
#include "math/Matrix4.hpp"

#include <cstdint>
#include <span>
#include <vector>

namespace zid::testing
{

class RecordingBatch : public Batch
{
public:
    void begin() override
    {
        ++begins;
        drawing = true;
    }
    void end() override
    {
        ++ends;
        drawing = false;
    }
    void setColor(const Color& tint) override { color.set(tint); }
    void setColor(float r, float g, float b, float a) override { color.set(r, g, b, a); }
    // Callers get the live object, so they can change the colour without a setter.
    Color& getColor() override { return color; }
    // Kept apart from the colour object: neither setter updates the other's value.
    void setPackedColor(float packedColor) override { packed = packedColor; }
    float getPackedColor() const override { return packed; }
    void draw(Texture&, float, float, float, float, float, float, float, float) override { ++quads; }
    void draw(Texture&, float, float, float, float) override { ++quads; }
    // Adds one per call, however many vertices are passed.
    void draw(Texture&, std::span<const float>, int32_t, int32_t) override { ++quads; }
    void draw(const TextureRegion&, float, float, float, float) override { ++quads; }
    void draw(const TextureRegion&, float, float, float, float, float, float, float, float, float) override
    {
        ++quads;
    }
    void flush() override {}
    Matrix4& getTransformMatrix() override { return transform; }
    void setProjectionMatrix(const Matrix4& projection_) override { projection.set(projection_); }
    void setTransformMatrix(const Matrix4& transform_) override
    {
        transform.set(transform_);
        // Keeps a copy of each matrix set, in order; changes made through getTransformMatrix()
        // alter only the current one and leave no entry here.
        transforms.push_back(transform_);
    }
    void setShader(ShaderProgram*) override {}
    ShaderProgram* getShader() override { return nullptr; }
    void dispose() override { ++disposals; }

    Color color{1, 1, 1, 1};
    float packed = 0;
    Matrix4 transform;
    Matrix4 projection;
    std::vector<Matrix4> transforms;
    int32_t begins = 0;
    int32_t ends = 0;
    int32_t quads = 0;
    int32_t disposals = 0;
    bool drawing = false;
};

} // namespace zid::testing
