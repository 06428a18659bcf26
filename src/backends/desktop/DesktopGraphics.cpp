/*
 * Picks the GL binding for a window's configured emulation level, keeps the window's sizes and
 * frame delta, and redraws at once when GLFW reports a new framebuffer size. The constructor fills
 * the GL slots first, since reading the version texts and testing extensions go through them, and
 * installs the callback last. From then on, a resize event travels from the GLFW callback through
 * the window's user pointer to `onFramebufferSize`, which either defers to the window or runs the
 * listener itself. `dispose` takes the callback off the window again.
 */
#include "backends/desktop/DesktopGraphics.hpp"

#include "Application.hpp"
#include "ApplicationListener.hpp"
#include "backends/desktop/CallbackGuard.hpp"
#include "backends/desktop/DesktopApplicationConfiguration.hpp"
#include "backends/desktop/DesktopCursor.hpp"
#include "backends/desktop/DesktopGL20.hpp"
#include "backends/desktop/DesktopGL30.hpp"
#include "backends/desktop/DesktopGL31.hpp"
#include "backends/desktop/DesktopGL32.hpp"
#include "backends/desktop/DesktopWindow.hpp"
#include "utils/Errors.hpp"
#include "utils/SystemProperties.hpp"

#include <chrono>
#include <string>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

namespace zid
{
namespace
{

constexpr int32_t GL_TEXTURE_CUBE_MAP_SEAMLESS = 0x884F;

// The steady clock does not jump when the wall clock is changed, so the difference of two readings
// is never negative.
int64_t monotonicNanos() noexcept
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// GLFW's framebuffer-size callback: the window is found through the GLFW user pointer that
// DesktopWindow::create sets. Nothing the listener throws may unwind into GLFW.
void framebufferSizeCallback(GLFWwindow* handle, int, int) noexcept
{
    // The size arguments are ignored because `updateFramebufferInfo` asks GLFW for both sizes
    // itself.
    auto* window = static_cast<DesktopWindow*>(glfwGetWindowUserPointer(handle));
    if (window == nullptr || window->getGraphics() == nullptr)
    {
        return;
    }
    CallbackGuard::run([&] { window->getGraphics()->onFramebufferSize(); });
}

} // namespace

DesktopGraphics::DesktopGraphics(DesktopWindow& window_) : window(&window_)
{
    // Each case takes the raw slot pointers from the concrete type before ownership moves to
    // `glObject`. They stay valid after the move because it transfers ownership, not the object.
    // Slots above the chosen level keep their null.
    switch (window->getConfig().glEmulation)
    {
    case DesktopApplicationConfiguration::GLEmulation::GL32:
    {
        auto object = std::make_unique<DesktopGL32>();
        binding = object.get();
        gl32 = object.get();
        gl31 = object.get();
        gl30 = object.get();
        gl20 = object.get();
        glObject = std::move(object);
        break;
    }
    case DesktopApplicationConfiguration::GLEmulation::GL31:
    {
        auto object = std::make_unique<DesktopGL31>();
        binding = object.get();
        gl31 = object.get();
        gl30 = object.get();
        gl20 = object.get();
        glObject = std::move(object);
        break;
    }
    case DesktopApplicationConfiguration::GLEmulation::GL30:
    {
        auto object = std::make_unique<DesktopGL30>();
        binding = object.get();
        gl30 = object.get();
        gl20 = object.get();
        glObject = std::move(object);
        break;
    }
    case DesktopApplicationConfiguration::GLEmulation::GL20:
    {
        auto object = std::make_unique<DesktopGL20>();
        binding = object.get();
        gl20 = object.get();
        glObject = std::move(object);
        break;
    }
    case DesktopApplicationConfiguration::GLEmulation::ANGLE_GLES20:
        throw ZidRuntimeException(
            "Couldn't instantiate GLES20.",
            std::make_exception_ptr(ZidRuntimeException("No GLES 2.0 binding is part of this build")));
    }
    updateFramebufferInfo();
    // Must precede `supportsCubeMapSeamless`, which dereferences `glVersion`.
    glVersion.emplace(Application::ApplicationType::Desktop, gl20->glGetString(GL20::GL_VERSION),
                      gl20->glGetString(GL20::GL_VENDOR), gl20->glGetString(GL20::GL_RENDERER));
    if (supportsCubeMapSeamless())
    {
        enableCubeMapSeamless(true);
    }
    // Kept so that `dispose` clears the callback on the same handle it was set on.
    callbackHandle = window->getWindowHandle();
    glfwSetFramebufferSizeCallback(callbackHandle, framebufferSizeCallback);
}

DesktopGraphics::~DesktopGraphics() = default;

void DesktopGraphics::updateFramebufferInfo()
{
    int width = 0;
    int height = 0;
    // The framebuffer size is in pixels and the window size in screen coordinates; on a display
    // scaled by two, 1600 x 1200 may stand beside 800 x 600.
    glfwGetFramebufferSize(window->getWindowHandle(), &width, &height);
    backBufferWidth.store(width);
    backBufferHeight.store(height);
    glfwGetWindowSize(window->getWindowHandle(), &width, &height);
    logicalWidth.store(width);
    logicalHeight.store(height);
}

void DesktopGraphics::update()
{
    const int64_t now = monotonicNanos();
    if (lastFrameTime == -1)
    {
        lastFrameTime = now;
    }
    // Subtracted as 64-bit integers and only then turned into a float, which has too few digits
    // for raw clock values. A step of 16,666,667 ns gives about 0.0167 s.
    deltaTime = static_cast<float>(now - lastFrameTime) / 1e9f;
    lastFrameTime = now;
}

void DesktopGraphics::onFramebufferSize()
{
    if (SystemProperties::get(GLFW_LIBRARY_SETTING) == std::string(ASYNC_GLFW))
    {
        window->setAsyncResized();
        return;
    }
    // The sizes are refreshed even when the listener is not initialized yet, so they are current
    // by the time it starts.
    updateFramebufferInfo();
    if (!window->isListenerInitialized())
    {
        return;
    }
    window->makeCurrent();
    // The viewport takes pixels whatever `hdpiMode` says, while the listener gets the size that
    // `getWidth` and `getHeight` choose.
    gl20->glViewport(0, 0, getBackBufferWidth(), getBackBufferHeight());
    ApplicationListener& listener = *window->getListener();
    listener.resize(getWidth(), getHeight());
    // Comes before `render` so that this extra frame has its own delta; the next regular frame
    // then counts from here.
    update();
    listener.render();
    glfwSwapBuffers(window->getWindowHandle());
}

bool DesktopGraphics::supportsCubeMapSeamless()
{
    return glVersion->isVersionEqualToOrHigher(3, 2) || supportsExtension("GL_ARB_seamless_cube_map");
}

void DesktopGraphics::enableCubeMapSeamless(bool enable)
{
    if (enable)
    {
        gl20->glEnable(GL_TEXTURE_CUBE_MAP_SEAMLESS);
    }
    else
    {
        gl20->glDisable(GL_TEXTURE_CUBE_MAP_SEAMLESS);
    }
}

bool DesktopGraphics::supportsExtension(std::string_view extension)
{
    // A string view need not end in NUL, so GLFW is given a terminated copy.
    return glfwExtensionSupported(std::string(extension).c_str()) == GLFW_TRUE;
}

int32_t DesktopGraphics::getWidth() const
{
    return window->getConfig().hdpiMode == HdpiMode::Pixels ? getBackBufferWidth() : getLogicalWidth();
}

int32_t DesktopGraphics::getHeight() const
{
    return window->getConfig().hdpiMode == HdpiMode::Pixels ? getBackBufferHeight() : getLogicalHeight();
}

void DesktopGraphics::requestRendering()
{
    window->requestRendering();
}

void DesktopGraphics::setSystemCursor(Cursor::SystemCursor shape)
{
    DesktopCursor::setSystemCursor(window->getWindowHandle(), shape);
}

void DesktopGraphics::dispose()
{
    if (callbackHandle != nullptr)
    {
        glfwSetFramebufferSizeCallback(callbackHandle, nullptr);
        callbackHandle = nullptr;
    }
}

} // namespace zid
