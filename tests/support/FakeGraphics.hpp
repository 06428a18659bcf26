#pragma once

// The graphics service stand-in of every test: a window of width x height logical units over a
// back buffer `backBufferScale` times as large on each axis (2 for a high-density screen), a fixed
// frame time, and a count of rendering requests. Main thread only.

#include "Graphics.hpp"

#include <cstdint>

namespace zid::testing
{

class FakeGraphics : public Graphics
{
public:
    FakeGraphics() = default;
    FakeGraphics(int32_t width_, int32_t height_) : width(width_), height(height_) {}

    int32_t getHeight() const override { return height; }
    int32_t getWidth() const override { return width; }
    int32_t getBackBufferWidth() const override { return width * backBufferScale; }
    int32_t getBackBufferHeight() const override { return height * backBufferScale; }
    float getDeltaTime() const override { return deltaTime; }
    void requestRendering() override { ++renderingRequests; }

    int32_t width = 640;
    int32_t height = 480;
    int32_t backBufferScale = 1;
    float deltaTime = 1.0f / 60.0f;
    int32_t renderingRequests = 0;
};

} // namespace zid::testing
