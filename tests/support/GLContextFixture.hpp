#pragma once

// A real GL context for resource and drawing tests: a hidden GLFW window with Mesa (run under
// Xvfb), the desktop GL 3 binding installed in Zid, a WIDTH x HEIGHT RGBA framebuffer object bound
// and cleared to opaque black to draw into and read back, the native operations bound statically,
// and the fake application installed so that managed lists have a key. GLFW is never terminated:
// that would unload the driver, whose allocations the leak checker would then report.

#define GLFW_INCLUDE_NONE

#include "Zid.hpp"
#include "backends/desktop/DesktopGL30.hpp"
#include "graphics/GL20.hpp"
#include "graphics/GL30.hpp"
#include "support/FakeApplication.hpp"
#include "support/FramebufferReadback.hpp"
#include "utils/NativeOps.hpp"

#include <array>
#include <cstdint>
#include <memory>

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

namespace zid::testing
{

template <int32_t W, int32_t H> class GLFramebufferTest : public ::testing::Test
{
protected:
    static constexpr int32_t WIDTH = W;
    static constexpr int32_t HEIGHT = H;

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
        gl->glRenderbufferStorage(GL20::GL_RENDERBUFFER, GL30::GL_RGBA8, WIDTH, HEIGHT);
        gl->glBindFramebuffer(GL20::GL_FRAMEBUFFER, framebuffer);
        gl->glFramebufferRenderbuffer(GL20::GL_FRAMEBUFFER, GL20::GL_COLOR_ATTACHMENT0, GL20::GL_RENDERBUFFER,
                                      renderbuffer);
        ASSERT_EQ(gl->glCheckFramebufferStatus(GL20::GL_FRAMEBUFFER), GL20::GL_FRAMEBUFFER_COMPLETE);
        gl->glViewport(0, 0, WIDTH, HEIGHT);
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
    std::array<int, 4> pixel(int32_t x, int32_t y) { return readFramebuffer().pixel(x, y); }

    FramebufferPixels readFramebuffer() { return zid::testing::readFramebuffer(*gl, WIDTH, HEIGHT); }

    static inline GLFWwindow* window = nullptr;
    std::unique_ptr<DesktopGL30> gl;
    FakeApplication app;
    int32_t framebuffer = 0;
    int32_t renderbuffer = 0;
};

// The 8 x 8 framebuffer of the resource tests; a class rather than an alias so that fixtures
// built on it can name it as their base.
class GLContextTest : public GLFramebufferTest<8, 8>
{
};

} // namespace zid::testing
