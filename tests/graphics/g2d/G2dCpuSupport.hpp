#pragma once

// Support for the 2-D drawing tests that need no GL context: textures of any size made over a
// recording GL table (so nothing reaches a driver), and a batch that keeps what it is given.

#include "Application.hpp"
#include "Zid.hpp"
#include "backends/desktop/DesktopGL20.hpp"
#include "graphics/Color.hpp"
#include "graphics/Pixmap.hpp"
#include "graphics/Texture.hpp"
#include "graphics/g2d/Batch.hpp"
#include "graphics/glutils/GLCapabilities.hpp"
#include "math/Matrix4.hpp"
#include "support/RecordingGLFunctions.hpp"
#include "utils/NativeOps.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include <gtest/gtest.h>

namespace zid::testing
{

// A context without extensions: textures then ask no anisotropy of the recording table.
class NoExtensions final : public GLCapabilities
{
public:
    bool supportsExtension(std::u16string_view) override { return false; }
    GLVersion getGLVersion() override
    {
        return GLVersion(Application::ApplicationType::Desktop, std::u16string(u"2.0"), std::nullopt,
                         std::nullopt);
    }
};

class FakeTextureTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        NativeOps::bindStatic();
        GLCapabilities::inject(&capabilities);
        GLTexture::forgetMaxAnisotropicFilterLevel();
        Zid::gl = &gl;
        Zid::gl20 = &gl;
    }

    void TearDown() override
    {
        for (const std::unique_ptr<Texture>& texture : textures)
        {
            texture->dispose();
        }
        textures.clear();
        Zid::gl = nullptr;
        Zid::gl20 = nullptr;
        GLCapabilities::inject(nullptr);
        GLTexture::forgetMaxAnisotropicFilterLevel();
    }

    // A texture of the given size in texels; the test fixture owns it.
    Texture& makeTexture(int32_t width, int32_t height)
    {
        Pixmap pixmap(width, height, Pixmap::Format::RGBA8888);
        textures.push_back(std::make_unique<Texture>(pixmap));
        pixmap.dispose();
        return *textures.back();
    }

    RecordingGLFunctions recording;
    DesktopGL20 gl;
    NoExtensions capabilities;
    std::vector<std::unique_ptr<Texture>> textures;
};

// A batch that keeps the texture and the floats of every vertex-array draw; the quad draws are
// not used by the tests that take it.
class KeepingBatch final : public Batch
{
public:
    struct Draw
    {
        Texture* texture;
        std::vector<float> vertices;
    };

    void begin() override {}
    void end() override {}
    void setColor(const Color& tint) override { color.set(tint); }
    void setColor(float r, float g, float b, float a) override { color.set(r, g, b, a); }
    Color& getColor() override { return color; }
    void setPackedColor(float packedColor) override { Color::abgr8888ToColor(color, packedColor); }
    float getPackedColor() const override { return color.toFloatBits(); }
    void draw(Texture&, float, float, float, float, float, float, float, float) override { ADD_FAILURE(); }
    void draw(Texture&, float, float, float, float) override { ADD_FAILURE(); }
    void draw(Texture& texture, std::span<const float> spriteVertices, int32_t offset, int32_t count) override
    {
        draws.push_back(Draw{&texture, std::vector<float>(spriteVertices.begin() + offset,
                                                          spriteVertices.begin() + offset + count)});
    }
    void draw(const TextureRegion&, float, float, float, float) override { ADD_FAILURE(); }
    void draw(const TextureRegion&, float, float, float, float, float, float, float, float, float) override
    {
        ADD_FAILURE();
    }
    void flush() override {}
    Matrix4& getTransformMatrix() override { return transform; }
    void setProjectionMatrix(const Matrix4&) override {}
    void setTransformMatrix(const Matrix4&) override {}
    void setShader(ShaderProgram*) override {}
    ShaderProgram* getShader() override { return nullptr; }
    void dispose() override {}

    Color color{1.0f, 1.0f, 1.0f, 1.0f};
    Matrix4 transform;
    std::vector<Draw> draws;
};

} // namespace zid::testing
