#pragma once

// Stand-ins for running the scene graph without a window: a graphics service of a fixed size and
// frame time that counts frame requests, a desktop application, a batch that records what the
// actors ask of it, and a fixture that installs them (with a recording GL table, so that viewport
// and scissor calls reach no driver).

#include "Application.hpp"
#include "Graphics.hpp"
#include "Zid.hpp"
#include "backends/desktop/DesktopGL20.hpp"
#include "graphics/Color.hpp"
#include "graphics/g2d/Batch.hpp"
#include "math/Matrix4.hpp"
#include "scene/Actor.hpp"
#include "support/RecordingGLFunctions.hpp"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace zid::scenetest
{

class FakeGraphics : public Graphics
{
public:
    int32_t getHeight() const override { return height; }
    int32_t getWidth() const override { return width; }
    int32_t getBackBufferWidth() const override { return width; }
    int32_t getBackBufferHeight() const override { return height; }
    float getDeltaTime() const override { return deltaTime; }
    void requestRendering() override { ++renderingRequests; }

    int32_t width = 640;
    int32_t height = 480;
    float deltaTime = 1.0f / 60.0f;
    int32_t renderingRequests = 0;
};

class FakeApplication : public Application
{
public:
    void log(std::u16string_view, std::u16string_view) override {}
    void log(std::u16string_view, std::u16string_view, const std::exception_ptr&) override {}
    void error(std::u16string_view, std::u16string_view) override {}
    ApplicationType getType() const override { return type; }
    Preferences* getPreferences(std::u16string_view) override { return nullptr; }
    Clipboard* getClipboard() override { return nullptr; }
    void postRunnable(Runnable) override {}
    void addLifecycleListener(LifecycleListener*) override {}
    void removeLifecycleListener(LifecycleListener*) override {}

    ApplicationType type = ApplicationType::Desktop;
};

// What an actor drew: its name, where its x and y read while drawing, and the alpha it was given.
struct DrawRecord
{
    std::u16string name;
    float x;
    float y;
    float parentAlpha;
};

// Records the transform changes and begin/end; quad draws only count.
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
    Color& getColor() override { return color; }
    void setPackedColor(float packedColor) override { packed = packedColor; }
    float getPackedColor() const override { return packed; }
    void draw(Texture&, float, float, float, float, float, float, float, float) override { ++quads; }
    void draw(Texture&, float, float, float, float) override { ++quads; }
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

// An actor that notes every draw into a shared log, with the batch's transform at that moment.
class DrawingActor : public Actor
{
public:
    DrawingActor(std::u16string name_, std::vector<DrawRecord>& log_) : log(log_)
    {
        setName(std::move(name_));
    }
    void draw(Batch& batch, float parentAlpha) override
    {
        log.push_back(DrawRecord{*getName(), getX(), getY(), parentAlpha});
        transformAtDraw.set(batch.getTransformMatrix());
    }

    std::vector<DrawRecord>& log;
    Matrix4 transformAtDraw;
};

// Installs the fake services and a recording GL table for one test.
class SceneFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Zid::graphics = &graphics;
        Zid::app = &app;
        Zid::gl = &gl;
    }
    void TearDown() override
    {
        Zid::graphics = nullptr;
        Zid::app = nullptr;
        Zid::gl = nullptr;
    }

    FakeGraphics graphics;
    FakeApplication app;
    zid::testing::RecordingGLFunctions recording;
    DesktopGL20 gl;
};

} // namespace zid::scenetest
