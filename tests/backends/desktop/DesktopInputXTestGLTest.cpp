// Real X events, made by the XTest extension on the display GLFW uses, reach the input through
// GLFW's own event processing. Xvfb has no window manager, so the test maps the window, moves
// the pointer into it and gives it the keyboard focus itself.

#include "backends/desktop/CallbackGuard.hpp"
#include "backends/desktop/DefaultDesktopInput.hpp"
#include "backends/desktop/DesktopApplicationConfiguration.hpp"
#include "backends/desktop/DesktopClipboard.hpp"
#include "backends/desktop/DesktopWindow.hpp"
#include "support/GlfwTestWindow.hpp"
#include "utils/Errors.hpp"

#include <chrono>
#include <functional>
#include <memory>

#include <gmock/gmock.h>

// X11 last: it defines None, Bool and Status as macros.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

// GLFW's X11 access, declared here because glfw3native.h also wants the XRandR headers.
extern "C" Display* glfwGetX11Display(void);
extern "C" Window glfwGetX11Window(GLFWwindow* window);

namespace zid
{
namespace
{

using ::testing::ElementsAre;
using Keys = Input::Keys;

const auto* const glfwEnvironment = ::testing::AddGlobalTestEnvironment(new test::GlfwEnvironment);

class XTestInput : public ::testing::Test
{
protected:
    void SetUp() override
    {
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
        input->setInputProcessor(&processor);

        // Map, point at and focus the window, then let GLFW take in the resulting events.
        glfwShowWindow(handle);
        XSync(display, False);
        int x = 0;
        int y = 0;
        glfwGetWindowPos(handle, &x, &y);
        XTestFakeMotionEvent(display, -1, x + POINTER_X, y + POINTER_Y, CurrentTime);
        XSetInputFocus(display, glfwGetX11Window(handle), RevertToPointerRoot, CurrentTime);
        XSync(display, False);
        pollUntil([this] { return input->getX() == POINTER_X && input->getY() == POINTER_Y; });
        ASSERT_EQ(input->getX(), POINTER_X);
        ASSERT_EQ(input->getY(), POINTER_Y);
        input->update();
        input->prepareNext();
        processor.events.clear();
    }
    void TearDown() override
    {
        if (input)
        {
            input->dispose();
        }
        input.reset();
        window.reset();
        if (handle != nullptr)
        {
            glfwDestroyWindow(handle);
        }
    }

    // Polls GLFW until `done` holds or two seconds pass.
    static void pollUntil(const std::function<bool()>& done)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (!done() && std::chrono::steady_clock::now() < end)
        {
            glfwWaitEventsTimeout(0.01);
        }
    }

    static constexpr int POINTER_X = 30;
    static constexpr int POINTER_Y = 40;

    Display* display = nullptr;
    DesktopApplicationConfiguration config;
    GLFWwindow* handle = nullptr;
    std::unique_ptr<DesktopWindow> window;
    std::unique_ptr<DefaultDesktopInput> input;
    test::RecordingProcessor processor;
};

TEST_F(XTestInput, realKeyPressTypesAndReleases)
{
    const KeyCode a = XKeysymToKeycode(display, XK_a);
    ASSERT_NE(a, 0);
    XTestFakeKeyEvent(display, a, True, CurrentTime);
    XSync(display, False);
    pollUntil([this] { return input->isKeyPressed(Keys::A); });
    EXPECT_TRUE(input->isKeyPressed(Keys::A));
    EXPECT_TRUE(input->isKeyPressed(Keys::ANY_KEY));
    EXPECT_TRUE(input->isKeyJustPressed(Keys::A));
    EXPECT_TRUE(window->takeRenderingRequest());

    XTestFakeKeyEvent(display, a, False, CurrentTime);
    XSync(display, False);
    pollUntil([this] { return !input->isKeyPressed(Keys::A); });
    EXPECT_FALSE(input->isKeyPressed(Keys::ANY_KEY));
    input->update();
    EXPECT_THAT(processor.events, ElementsAre("keyDown(29)", "keyTyped(0x61)", "keyUp(29)"));
}

TEST_F(XTestInput, realButtonPressIsSeenByGlfwAndQueued)
{
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XSync(display, False);
    pollUntil([this] { return input->justTouched(); });
    EXPECT_TRUE(input->justTouched());
    EXPECT_TRUE(input->isButtonJustPressed(Input::Buttons::LEFT));
    EXPECT_TRUE(input->isButtonPressed(Input::Buttons::LEFT));
    EXPECT_FALSE(input->isButtonPressed(Input::Buttons::RIGHT));
    EXPECT_TRUE(input->isTouched());
    EXPECT_EQ(input->getPressure(), 1.0f);

    // Moving with the button held drags.
    int x = 0;
    int y = 0;
    glfwGetWindowPos(handle, &x, &y);
    XTestFakeMotionEvent(display, -1, x + 50, y + 60, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XSync(display, False);
    pollUntil([this] { return !input->isTouched() && input->getX() == 50; });
    EXPECT_FALSE(input->isButtonPressed(Input::Buttons::LEFT));
    input->update();
    EXPECT_THAT(processor.events,
                ElementsAre("touchDown(30,40,0,0)", "touchDragged(50,60,0)", "touchUp(50,60,0,0)"));
}

// A callback of the test's own on the same window throws; the error comes out of the poll, not
// through GLFW, and the input's callbacks in the same poll still ran.
TEST_F(XTestInput, errorInsideACallbackIsRethrownAfterThePoll)
{
    static int calls = 0;
    calls = 0;
    glfwSetCharCallback(handle,
                        [](GLFWwindow*, unsigned int)
                        {
                            CallbackGuard::run(
                                []
                                {
                                    ++calls;
                                    throw StateError("thrown inside GLFW");
                                });
                        });
    const KeyCode b = XKeysymToKeycode(display, XK_b);
    XTestFakeKeyEvent(display, b, True, CurrentTime);
    XTestFakeKeyEvent(display, b, False, CurrentTime);
    XSync(display, False);

    bool thrown = false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!thrown && std::chrono::steady_clock::now() < end)
    {
        try
        {
            CallbackGuard::pollEvents();
        }
        catch (const StateError& e)
        {
            EXPECT_STREQ(e.what(), "thrown inside GLFW");
            thrown = true;
        }
    }
    EXPECT_TRUE(thrown);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(CallbackGuard::hasPending());
    pollUntil([this] { return !input->isKeyPressed(Keys::B) && input->isKeyJustPressed(Keys::B); });
    input->update();
    EXPECT_THAT(processor.events, ElementsAre("keyDown(30)", "keyUp(30)"));
}

TEST_F(XTestInput, clipboardWithoutOwnerIsAbsent)
{
    const Atom clipboardAtom = XInternAtom(display, "CLIPBOARD", False);
    if (XGetSelectionOwner(display, clipboardAtom) != None)
    {
        GTEST_SKIP() << "another client owns the clipboard";
    }
    glfwSetErrorCallback(nullptr); // the empty clipboard is reported as a GLFW error
    DesktopClipboard clipboard;
    EXPECT_FALSE(clipboard.getContents().has_value());
}

} // namespace
} // namespace zid
