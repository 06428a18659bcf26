// A text button clicked for real: XTest presses and releases the mouse button over a GLFW window
// (a window without a GL context), GLFW's event processing feeds the desktop input's queue, and the
// queue hands the events to the stage, whose button fires one change event. Textures and fonts
// are made over a recording GL table.

#include "Zid.hpp"
#include "backends/desktop/DefaultDesktopInput.hpp"
#include "backends/desktop/DesktopApplicationConfiguration.hpp"
#include "backends/desktop/DesktopGL20.hpp"
#include "backends/desktop/DesktopWindow.hpp"
#include "graphics/Pixmap.hpp"
#include "graphics/Texture.hpp"
#include "graphics/g2d/BitmapFont.hpp"
#include "graphics/g2d/G2dCpuSupport.hpp"
#include "graphics/g2d/TextureRegion.hpp"
#include "scene/Stage.hpp"
#include "scene/ui/ButtonTestSupport.hpp"
#include "scene/ui/TextButton.hpp"
#include "scene/ui/WidgetTestSupport.hpp"
#include "support/FakeGraphics.hpp"
#include "support/GlfwTestWindow.hpp"
#include "support/RecordingBatch.hpp"
#include "support/RecordingGLFunctions.hpp"
#include "utils/NativeOps.hpp"
#include "utils/viewport/StretchViewport.hpp"

#include <chrono>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

// X11 last: it defines None, Bool and Status as macros.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

// These two are declared by hand with C linkage so that the names match the symbols in the GLFW
// library; without it the C++ compiler would mangle them and the link would fail.
extern "C" Display* glfwGetX11Display(void);
extern "C" Window glfwGetX11Window(GLFWwindow* window);

namespace zid
{
namespace
{

// Registered while statics are initialised, so it is in place before the tests run. GoogleTest
// takes ownership of the object, so nothing here deletes it.
const auto* const glfwEnvironment = ::testing::AddGlobalTestEnvironment(new test::GlfwEnvironment);

class TextButtonXTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        NativeOps::bindStatic();
        GLCapabilities::inject(&capabilities);
        Zid::gl = &gl;
        Zid::gl20 = &gl;
        Zid::graphics = &graphics;

        // The connection belongs to GLFW, so the fixture only borrows it and TearDown doesn't
        // close it.
        display = glfwGetX11Display();
        ASSERT_NE(display, nullptr);
        int eventBase = 0;
        int errorBase = 0;
        int major = 0;
        int minor = 0;
        ASSERT_TRUE(XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor)) << "no XTest";
        handle = test::createTestWindow();
        ASSERT_NE(handle, nullptr);
        window = std::make_unique<DesktopWindow>(handle, config);
        input = std::make_unique<DefaultDesktopInput>(*window);
        stage = std::make_unique<Stage>(&viewport, &batch);
        input->setInputProcessor(stage.get());

        glfwShowWindow(handle);
        // XSync waits until the server has handled the requests sent so far, so the window
        // position is asked for only after the show request has been processed.
        XSync(display, False);
        glfwGetWindowPos(handle, &windowX, &windowY);
        // Screen -1 means the screen the pointer is on. The coordinates are relative to the root
        // window, so the window's position is added to reach its pixel (30, 40).
        XTestFakeMotionEvent(display, -1, windowX + 30, windowY + 40, CurrentTime);
        XSetInputFocus(display, glfwGetX11Window(handle), RevertToPointerRoot, CurrentTime);
        XSync(display, False);
        // pollUntil returns quietly when time runs out, so the assertion after it is what stops
        // the test if the pointer never arrived.
        pollUntil([this] { return input->getX() == 30 && input->getY() == 40; });
        ASSERT_EQ(input->getX(), 30);
        // Hands over the events queued by the pointer's move now, so that the test's own update
        // starts with the click.
        input->update();
        input->prepareNext();
    }
    // GoogleTest calls this even when an assertion in SetUp has failed, so members that may not
    // have been made yet are checked for null first.
    void TearDown() override
    {
        if (input)
        {
            input->setInputProcessor(nullptr);
            input->dispose();
        }
        // The input was built on the window wrapper, and the wrapper on the GLFW handle, so they
        // go in the reverse order of their making.
        input.reset();
        stage.reset();
        window.reset();
        if (handle != nullptr)
        {
            glfwDestroyWindow(handle);
        }
        font.reset();
        if (texture)
        {
            texture->dispose();
        }
        Zid::graphics = nullptr;
        Zid::gl = nullptr;
        Zid::gl20 = nullptr;
        GLCapabilities::inject(nullptr);
    }

    // Processes window events until the condition holds or two seconds have passed. Each round
    // sleeps for at most 10 ms and wakes early when an event arrives.
    static void pollUntil(const std::function<bool()>& done)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (!done() && std::chrono::steady_clock::now() < end)
        {
            glfwWaitEventsTimeout(0.01);
        }
    }

    // The font is built on raw pointers: pages points to the region and the region to the texture.
    // All three are therefore members that live as long as the font, while the pixmap is needed
    // only to make the texture.
    BitmapFont& letterFont()
    {
        Pixmap pixmap(256, 16, Pixmap::Format::RGBA8888);
        texture = std::make_unique<Texture>(pixmap);
        pixmap.dispose();
        region = std::make_unique<TextureRegion>(texture.get());
        pages.add(region.get());
        font = std::make_unique<BitmapFont>(widgettest::letterData(), &pages, true);
        return *font;
    }

    testing::RecordingGLFunctions recording;
    DesktopGL20 gl;
    testing::NoExtensions capabilities;
    testing::FakeGraphics graphics{640, 480};
    Display* display = nullptr;
    DesktopApplicationConfiguration config;
    GLFWwindow* handle = nullptr;
    int windowX = 0;
    int windowY = 0;
    std::unique_ptr<DesktopWindow> window;
    std::unique_ptr<DefaultDesktopInput> input;
    StretchViewport viewport{640.0f, 480.0f};
    testing::RecordingBatch batch;
    std::unique_ptr<Stage> stage;
    std::unique_ptr<Texture> texture;
    std::unique_ptr<TextureRegion> region;
    Array<TextureRegion*> pages;
    std::unique_ptr<BitmapFont> font;
};

TEST_F(TextButtonXTest, aRealClickFiresOneChangeEvent)
{
    TextButton::TextButtonStyle style;
    style.font = &letterFont();
    TextButton button(u"go", &style);
    // Window pixel (30, 40) is stage point (30, 440).
    button.setBounds(10.0f, 420.0f, 60.0f, 40.0f);
    // The bounds cover x 10 to 70 and y 420 to 460, so the pointer at (30, 440) is over the
    // button.
    stage->addActor(&button);
    widgettest::NotingChangeListener changes;
    button.addListener(&changes);

    // Press and release are sent and awaited one at a time. Sent together, both could be processed
    // in one polling round, and isTouched would never be seen as true.
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XSync(display, False);
    pollUntil([this] { return input->isTouched(); });
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XSync(display, False);
    pollUntil([this] { return !input->isTouched(); });
    input->update();
    input->prepareNext();

    ASSERT_EQ(changes.notes.size(), 1u);
    EXPECT_EQ(changes.notes[0].target, &button);
    EXPECT_TRUE(button.isChecked());
}

} // namespace
} // namespace zid
