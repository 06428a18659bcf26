// Typing into a focused text field with real X key events: XTest presses keys on the display GLFW
// uses, the desktop input queues them, and its update hands them to the stage, which passes the
// typed characters to the field. Xvfb has no window manager, so the test maps the window and gives
// it the keyboard focus itself. The field's font sits on a texture made over the recording GL
// table: no GL context is needed.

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
#include "scene/ui/TextField.hpp"
#include "support/FakeApplication.hpp"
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
#include <X11/keysym.h>

// GLFW's X11 access, declared here because glfw3native.h also wants the XRandR headers.
extern "C" Display* glfwGetX11Display(void);
extern "C" Window glfwGetX11Window(GLFWwindow* window);

namespace zid
{
namespace
{

const auto* const glfwEnvironment = ::testing::AddGlobalTestEnvironment(new test::GlfwEnvironment);

class TextFieldXTest : public ::testing::Test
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

        NativeOps::bindStatic();
        GLCapabilities::inject(&capabilities);
        Zid::gl = &gl;
        Zid::gl20 = &gl;
        Zid::app = &app;
        Zid::graphics = &graphics;
        Zid::input = input.get();
        makeFont();
        stage = std::make_unique<Stage>(&viewport, &batch);
        field = std::make_unique<TextField>(u"", &style);
        field->setPosition(10, 10);
        stage->addActor(field.get());
        ASSERT_TRUE(stage->setKeyboardFocus(field.get()));
        input->setInputProcessor(stage.get());

        glfwShowWindow(handle);
        XSync(display, False);
        XSetInputFocus(display, glfwGetX11Window(handle), RevertToPointerRoot, CurrentTime);
        XSync(display, False);
        glfwWaitEventsTimeout(0.05);
        input->update();
        input->prepareNext();
    }
    void TearDown() override
    {
        field.reset();
        stage.reset();
        font.reset();
        if (texture)
        {
            texture->dispose();
        }
        app.closeLastWindow();
        Zid::input = nullptr;
        Zid::graphics = nullptr;
        Zid::app = nullptr;
        Zid::gl20 = nullptr;
        Zid::gl = nullptr;
        GLCapabilities::inject(nullptr);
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

    // Letters a..z and the space, 10 units each.
    void makeFont()
    {
        Pixmap pixmap(256, 16, Pixmap::Format::RGBA8888);
        texture = std::make_unique<Texture>(pixmap);
        pixmap.dispose();
        region = std::make_unique<TextureRegion>(texture.get());
        regions.add(region.get());
        auto data = std::make_unique<BitmapFont::BitmapFontData>();
        for (char16_t c = u'a'; c <= u'z' + 1; ++c)
        {
            const char16_t id = c > u'z' ? u' ' : c;
            auto glyph = std::make_unique<BitmapFont::Glyph>();
            glyph->id = id;
            glyph->srcX = 8 * (c - u'a');
            glyph->width = 8;
            glyph->height = 10;
            glyph->xadvance = 10;
            data->setGlyph(id, std::move(glyph));
        }
        data->capHeight = 14.0f;
        data->descent = -3.0f;
        font = std::make_unique<BitmapFont>(std::move(data), &regions, true);
        style.font = font.get();
        style.fontColor = &white;
    }

    // Presses and releases one key, then hands the queued events to the stage.
    void press(KeySym symbol)
    {
        const KeyCode code = XKeysymToKeycode(display, symbol);
        ASSERT_NE(code, 0);
        XTestFakeKeyEvent(display, code, True, CurrentTime);
        XTestFakeKeyEvent(display, code, False, CurrentTime);
        XSync(display, False);
    }
    // Polls GLFW and updates the input until the field holds `text` or two seconds pass.
    bool waitForText(const std::u16string& text)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (field->getText() != text && std::chrono::steady_clock::now() < end)
        {
            glfwWaitEventsTimeout(0.01);
            input->update();
            input->prepareNext();
        }
        return field->getText() == text;
    }

    Display* display = nullptr;
    DesktopApplicationConfiguration config;
    GLFWwindow* handle = nullptr;
    std::unique_ptr<DesktopWindow> window;
    std::unique_ptr<DefaultDesktopInput> input;

    testing::NoExtensions capabilities;
    testing::RecordingGLFunctions recording;
    DesktopGL20 gl;
    testing::FakeApplication app;
    testing::FakeGraphics graphics{640, 480};
    std::unique_ptr<Texture> texture;
    std::unique_ptr<TextureRegion> region;
    Array<TextureRegion*> regions;
    std::unique_ptr<BitmapFont> font;
    Color white{1, 1, 1, 1};
    TextField::TextFieldStyle style;
    StretchViewport viewport{640, 480};
    testing::RecordingBatch batch;
    std::unique_ptr<Stage> stage;
    std::unique_ptr<TextField> field;
};

TEST_F(TextFieldXTest, realKeysTypeIntoTheFocusedField)
{
    press(XK_h);
    press(XK_i);
    press(XK_space);
    press(XK_x);
    ASSERT_TRUE(waitForText(u"hi x"));
    // Backspace arrives as a key press and as the typed character 8, which edits.
    press(XK_BackSpace);
    press(XK_a);
    EXPECT_TRUE(waitForText(u"hi a"));
    EXPECT_EQ(field->getCursorPosition(), 4);
}

} // namespace
} // namespace zid
