#pragma once

// A real GL context for resource tests: a hidden GLFW window with Mesa (run under Xvfb), the
// desktop GL 3 binding installed in Zid, an 8x8 RGBA framebuffer object to draw into and read back,
// the native operations bound statically, and a stand-in application so that managed lists have
// a key. GLFW is never terminated: that would unload the driver, whose allocations the leak
// checker would then report.

#define GLFW_INCLUDE_NONE

#include "Application.hpp"
#include "Zid.hpp"
#include "backends/desktop/DesktopGL30.hpp"
#include "graphics/GL20.hpp"
#include "graphics/GL30.hpp"
#include "utils/BufferUtils.hpp"
#include "utils/Buffers.hpp"
#include "utils/NativeOps.hpp"

#include <array>
#include <cstdint>
#include <memory>

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

namespace zid::testing
{

class StubApplication final : public Application
{
public:
    void log(std::u16string_view, std::u16string_view) override {}
    void log(std::u16string_view, std::u16string_view, const std::exception_ptr&) override {}
    void error(std::u16string_view, std::u16string_view) override {}
    ApplicationType getType() const override { return ApplicationType::Desktop; }
    Preferences* getPreferences(std::u16string_view) override { return nullptr; }
    Clipboard* getClipboard() override { return nullptr; }
    void postRunnable(Runnable) override {}
    void addLifecycleListener(LifecycleListener*) override {}
    void removeLifecycleListener(LifecycleListener*) override {}
};

class GLContextTest : public ::testing::Test
{
protected:
    static constexpr int32_t SIZE = 8;

    static void SetUpTestSuite()
    {
        NativeOps::bindStatic();
        ASSERT_EQ(glfwInit(), GLFW_TRUE) << "needs a display (run under Xvfb)";
        glfwDefaultWindowHints();
        glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
        window = glfwCreateWindow(64, 64, "gl resources", nullptr, nullptr);
        ASSERT_NE(window, nullptr);
        glfwMakeContextCurrent(window);
    }

    static void TearDownTestSuite()
    {
        if (window != nullptr)
        {
            glfwMakeContextCurrent(nullptr);
            glfwDestroyWindow(window);
            window = nullptr;
        }
    }

    void SetUp() override
    {
        ASSERT_NE(window, nullptr);
        gl = std::make_unique<DesktopGL30>();
        Zid::gl = gl.get();
        Zid::gl20 = gl.get();
        Zid::gl30 = gl.get();
        Zid::app = &app;
        framebuffer = gl->glGenFramebuffer();
        renderbuffer = gl->glGenRenderbuffer();
        gl->glBindRenderbuffer(GL20::GL_RENDERBUFFER, renderbuffer);
        gl->glRenderbufferStorage(GL20::GL_RENDERBUFFER, GL30::GL_RGBA8, SIZE, SIZE);
        gl->glBindFramebuffer(GL20::GL_FRAMEBUFFER, framebuffer);
        gl->glFramebufferRenderbuffer(GL20::GL_FRAMEBUFFER, GL20::GL_COLOR_ATTACHMENT0, GL20::GL_RENDERBUFFER,
                                      renderbuffer);
        ASSERT_EQ(gl->glCheckFramebufferStatus(GL20::GL_FRAMEBUFFER), GL20::GL_FRAMEBUFFER_COMPLETE);
        gl->glViewport(0, 0, SIZE, SIZE);
        gl->glClearColor(0, 0, 0, 1);
        gl->glClear(GL20::GL_COLOR_BUFFER_BIT);
    }

    void TearDown() override
    {
        gl->glBindFramebuffer(GL20::GL_FRAMEBUFFER, 0);
        gl->glDeleteFramebuffer(framebuffer);
        gl->glDeleteRenderbuffer(renderbuffer);
        EXPECT_EQ(gl->glGetError(), 0);
        Zid::gl = nullptr;
        Zid::gl20 = nullptr;
        Zid::gl30 = nullptr;
        Zid::app = nullptr;
    }

    // The RGBA bytes of the pixel at (x, y), y up from the bottom row.
    std::array<int, 4> pixel(int32_t x, int32_t y)
    {
        const std::shared_ptr<ByteBuffer> pixels = BufferUtils::newByteBuffer(SIZE * SIZE * 4);
        gl->glReadPixels(0, 0, SIZE, SIZE, GL20::GL_RGBA, GL20::GL_UNSIGNED_BYTE, pixels.get());
        const int32_t at = (y * SIZE + x) * 4;
        return {pixels->get(at), pixels->get(at + 1), pixels->get(at + 2), pixels->get(at + 3)};
    }

    static inline GLFWwindow* window = nullptr;
    std::unique_ptr<DesktopGL30> gl;
    StubApplication app;
    int32_t framebuffer = 0;
    int32_t renderbuffer = 0;
};

} // namespace zid::testing
