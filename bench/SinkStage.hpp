#pragma once

// The game stage of the frame benchmarks with every GL call going to a sink that does nothing: a
// 640x480 graphics service, the game's files, the canvas and two text caches on an empty font,
// the game stage as Skyloftball::screen2 and the four team colours and the frisbee's set. Owns
// what it makes; the benchmark's views go on `stage` and must be destroyed before it.

#include "Graphics.hpp"
#include "NullGL.hpp"
#include "Zid.hpp"
#include "backends/desktop/DesktopFiles.hpp"
#include "backends/desktop/DesktopGL30.hpp"
#include "game/Skyloftball.hpp"
#include "graphics/Color.hpp"
#include "graphics/g2d/BitmapFont.hpp"
#include "graphics/g2d/BitmapFontCache.hpp"
#include "graphics/g2d/SpriteBatch.hpp"
#include "graphics/glutils/GLCapabilities.hpp"
#include "scene/Stage.hpp"
#include "utils/NativeOps.hpp"
#include "utils/viewport/StretchViewport.hpp"

#include <memory>

namespace zid::bench
{

class SinkGraphics : public zid::Graphics
{
public:
    int32_t getHeight() const override { return 480; }
    int32_t getWidth() const override { return 640; }
    int32_t getBackBufferWidth() const override { return 640; }
    int32_t getBackBufferHeight() const override { return 480; }
    float getDeltaTime() const override { return 1.0f / 60.0f; }
};

struct SinkStage
{
    SinkStage()
    {
        using skyloftball::Skyloftball;
        zid::NativeOps::bindStatic();
        installNullGL();
        zid::GLCapabilities::inject(&capabilities);
        zid::Zid::gl = &gl;
        zid::Zid::gl20 = &gl;
        zid::Zid::gl30 = &gl;
        zid::Zid::graphics = &graphics;
        zid::Zid::files = &files;
        font = std::make_unique<zid::BitmapFont>();
        Skyloftball::canvas = std::make_unique<zid::SpriteBatch>();
        Skyloftball::text = std::make_unique<zid::BitmapFontCache>(*font);
        Skyloftball::text2 = std::make_unique<zid::BitmapFontCache>(*font);
        viewport = std::make_unique<zid::StretchViewport>(640.0f, 480.0f);
        stage = std::make_unique<zid::Stage>(viewport.get(), Skyloftball::canvas.get());
        Skyloftball::screen2 = stage.get();
        Skyloftball::col = zid::Color::RED;
        Skyloftball::col2 = zid::Color::BLUE;
        Skyloftball::col3 = zid::Color::YELLOW;
        Skyloftball::col4 = zid::Color::CYAN;
        Skyloftball::frisbeeCol = zid::Color::ORANGE;
    }

    NullGLCapabilities capabilities;
    zid::DesktopGL30 gl;
    SinkGraphics graphics;
    zid::DesktopFiles files;
    std::unique_ptr<zid::BitmapFont> font;
    std::unique_ptr<zid::StretchViewport> viewport;
    std::unique_ptr<zid::Stage> stage;
};

} // namespace zid::bench
