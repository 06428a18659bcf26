#pragma once

// The graphics of one desktop window, the object behind Zid::graphics while its window is current:
// the GL entry-point objects of the window's context, the window's logical size (window units)
// and back-buffer size (pixels), the time between rendered frames, and the redraw that follows a
// framebuffer resize at once, from inside event polling.
//
// Created by DesktopWindow::create with the window's context current, updated before every
// rendered frame, disposed by DesktopWindow::dispose (which only releases the framebuffer-size
// callback: the GL objects hold no GL resources). Owned by its window.
//
// Threads: main thread only. The four sizes and the continuous-rendering flag are atomics so that
// other threads may read them; only the main thread writes them.
//
// A framebuffer-size event runs inside glfwPollEvents. Whatever the listener throws there is kept
// by CallbackGuard and rethrown by the code that polls, after the poll returned, so it never
// unwinds through GLFW.

#include "Graphics.hpp"
#include "graphics/Cursor.hpp"
#include "graphics/glutils/GLVersion.hpp"
#include "utils/Disposable.hpp"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

struct GLFWwindow;

namespace zid
{

class DesktopGL20;
class DesktopWindow;
class GL20;
class GL30;
class GL31;
class GL32;

class DesktopGraphics : public Graphics, public Disposable
{
public:
    // The process setting that names the GLFW library variant; "glfw-async" (ASYNC_GLFW) switches
    // the framebuffer-size callback to deferred mode, where the window's next update resizes and
    // renders. The engine never sets it.
    static constexpr std::string_view GLFW_LIBRARY_SETTING = "zid.glfw.libname";
    static constexpr std::string_view ASYNC_GLFW = "glfw-async";

    // Builds the GL objects of the configuration's emulation (GL32, GL31, GL30 serve every lower
    // level with one object; GL20 only the GL 2.0 slot), reads both sizes and the GL version texts,
    // enables seamless cube maps where the context has them and installs the framebuffer-size
    // callback. The window's context must be current. ANGLE_GLES20 throws ZidRuntimeException
    // "Couldn't instantiate GLES20." (this build has no GLES 2.0 binding).
    explicit DesktopGraphics(DesktopWindow& window);
    ~DesktopGraphics() override;
    DesktopGraphics(const DesktopGraphics&) = delete;
    DesktopGraphics& operator=(const DesktopGraphics&) = delete;

    // Re-reads the framebuffer size, then the window size, from GLFW.
    void updateFramebufferInfo();
    // Per-frame timing: the delta since the previous update, 0 for the first one.
    void update();
    // The framebuffer-size event of the window (what GLFW's callback runs): see the header.
    void onFramebufferSize();

    // GL 3.2 or later, or the extension GL_ARB_seamless_cube_map.
    bool supportsCubeMapSeamless();
    void enableCubeMapSeamless(bool enable);
    // glfwExtensionSupported for the current context.
    bool supportsExtension(std::string_view extension);

    // The back-buffer size with hdpiMode Pixels, else the logical size.
    int32_t getWidth() const override;
    int32_t getHeight() const override;
    int32_t getBackBufferWidth() const noexcept override { return backBufferWidth.load(); }
    int32_t getBackBufferHeight() const noexcept override { return backBufferHeight.load(); }
    int32_t getLogicalWidth() const noexcept { return logicalWidth.load(); }
    int32_t getLogicalHeight() const noexcept { return logicalHeight.load(); }
    // Seconds between the last two updates.
    float getDeltaTime() const noexcept override { return deltaTime; }
    // The GL slots; empty ones are null.
    GL20* getGL20() const noexcept { return gl20; }
    // The binding object behind every GL interface of this window.
    DesktopGL20* getBinding() const noexcept { return binding; }
    GL30* getGL30() const noexcept { return gl30; }
    GL31* getGL31() const noexcept { return gl31; }
    GL32* getGL32() const noexcept { return gl32; }
    const GLVersion& getGLVersion() const noexcept { return *glVersion; }
    bool isContinuousRendering() const noexcept { return isContinuous.load(); }
    // Asks the window to render its next update.
    void requestRendering() override;
    DesktopWindow& getWindow() const noexcept { return *window; }
    // DesktopCursor::setSystemCursor on the window's handle.
    void setSystemCursor(Cursor::SystemCursor shape);

    // Removes the framebuffer-size callback from the window; a second call does nothing.
    void dispose() override;

private:
    DesktopWindow* window;
    // Owns the one binding object behind the slots.
    std::unique_ptr<GL20> glObject;
    GL20* gl20 = nullptr;
    DesktopGL20* binding = nullptr;
    GL30* gl30 = nullptr;
    GL31* gl31 = nullptr;
    GL32* gl32 = nullptr;
    std::optional<GLVersion> glVersion;
    std::atomic<int32_t> backBufferWidth{0};
    std::atomic<int32_t> backBufferHeight{0};
    std::atomic<int32_t> logicalWidth{0};
    std::atomic<int32_t> logicalHeight{0};
    std::atomic<bool> isContinuous{true};
    // Nanoseconds of the monotonic clock; -1 before the first update.
    int64_t lastFrameTime = -1;
    float deltaTime = 0.0f;
    GLFWwindow* callbackHandle = nullptr;
};

} // namespace zid
