/*
 * Runs the system cursor shapes and the clipboard against real GLFW windows. Each cursor test gets
 * its own window, but the cache of created cursors and the saved cursor mode belong to the class
 * and outlive that window. The fixture therefore resets both after each test, and tests may assume
 * an empty cache at their start. GLFW errors are counted in a shared counter that is zeroed once
 * the window exists and compared with zero at the end of several tests.
 */
#include "backends/desktop/DesktopClipboard.hpp"
#include "backends/desktop/DesktopCursor.hpp"
#include "support/GlfwTestWindow.hpp"
#include "utils/Errors.hpp"

#include <array>

namespace zid
{
namespace
{

using Shape = Cursor::SystemCursor;

// Registered during static initialisation, ahead of RUN_ALL_TESTS. googletest takes ownership of
// the environment, so nothing here deletes it.
const auto* const glfwEnvironment = ::testing::AddGlobalTestEnvironment(new test::GlfwEnvironment);

class DesktopCursorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        handle = test::createTestWindow();
        ASSERT_NE(handle, nullptr);
        // Zeroed after the window is made, so that errors from creating it are not charged to the
        // test.
        test::glfwErrors = 0;
    }
    void TearDown() override
    {
        // Leaves the class-wide state as a fresh process has it: nothing cached, no mode saved.
        DesktopCursor::setSystemCursor(handle, Shape::Arrow);
        // Comes after the Arrow request, because that request itself puts a cursor into the cache.
        // The window goes last since the request needs it.
        DesktopCursor::disposeSystemCursors();
        glfwDestroyWindow(handle);
    }
    int mode() const { return glfwGetInputMode(handle, GLFW_CURSOR); }

    GLFWwindow* handle = nullptr;
};

bool glfwHasLaterShapes()
{
    int major = 0;
    int minor = 0;
    int revision = 0;
    glfwGetVersion(&major, &minor, &revision);
    return major > 3 || (major == 3 && minor >= 4);
}

TEST_F(DesktopCursorTest, aShapeIsCreatedOnceAndKept)
{
    EXPECT_EQ(DesktopCursor::cachedSystemCursor(Shape::Hand), nullptr);
    DesktopCursor::setSystemCursor(handle, Shape::Hand);
    GLFWcursor* first = DesktopCursor::cachedSystemCursor(Shape::Hand);
    ASSERT_NE(first, nullptr);
    DesktopCursor::setSystemCursor(handle, Shape::Hand);
    // An unchanged pointer shows that the second request was served from the cache.
    EXPECT_EQ(DesktopCursor::cachedSystemCursor(Shape::Hand), first);
    EXPECT_EQ(test::glfwErrors, 0) << test::lastGlfwError;
}

TEST_F(DesktopCursorTest, everyShapeOfThisGlfwIsShown)
{
    const std::array<Shape, 6> basic = {
        Shape::Arrow,         Shape::Ibeam, Shape::Crosshair, Shape::Hand, Shape::HorizontalResize,
        Shape::VerticalResize};
    for (Shape s : basic)
    {
        DesktopCursor::setSystemCursor(handle, s);
        EXPECT_NE(DesktopCursor::cachedSystemCursor(s), nullptr) << static_cast<int>(s);
    }
    EXPECT_EQ(test::glfwErrors, 0) << test::lastGlfwError;
}

// GLFW before 3.4 lacks these four; they are unavailable without GLFW reporting an error at every
// request (or at all). A GLFW that has them creates them.
TEST_F(DesktopCursorTest, shapesMissingFromGlfwAreUnavailableWithoutRepeatedErrors)
{
    DesktopCursor::setSystemCursor(handle, Shape::Arrow);
    // An error raised at each request would show only when a shape is asked for again, so three
    // rounds make twelve requests.
    for (int round = 0; round < 3; ++round)
    {
        for (Shape s : {Shape::NWSEResize, Shape::NESWResize, Shape::AllResize, Shape::NotAllowed})
        {
            DesktopCursor::setSystemCursor(handle, s);
            EXPECT_EQ(DesktopCursor::cachedSystemCursor(s) != nullptr, glfwHasLaterShapes())
                << static_cast<int>(s);
        }
    }
    EXPECT_EQ(test::glfwErrors, 0) << test::lastGlfwError;
}

TEST_F(DesktopCursorTest, noneHidesAndTheNextShapeRestoresTheMode)
{
    ASSERT_EQ(mode(), GLFW_CURSOR_NORMAL);
    DesktopCursor::setSystemCursor(handle, Shape::None);
    EXPECT_EQ(mode(), GLFW_CURSOR_HIDDEN);
    // None only changes the input mode; no cursor object is made for it.
    EXPECT_EQ(DesktopCursor::cachedSystemCursor(Shape::None), nullptr);
    DesktopCursor::setSystemCursor(handle, Shape::Arrow);
    EXPECT_EQ(mode(), GLFW_CURSOR_NORMAL);
    EXPECT_NE(DesktopCursor::cachedSystemCursor(Shape::Arrow), nullptr);
}

TEST_F(DesktopCursorTest, noneTwiceRestoresTheModeFromBeforeTheFirst)
{
    glfwSetInputMode(handle, GLFW_CURSOR, GLFW_CURSOR_DISABLED);
    DesktopCursor::setSystemCursor(handle, Shape::None);
    // The mode is already hidden at this second request. If it were saved again, the next shape
    // would bring back GLFW_CURSOR_HIDDEN instead of GLFW_CURSOR_DISABLED.
    DesktopCursor::setSystemCursor(handle, Shape::None);
    EXPECT_EQ(mode(), GLFW_CURSOR_HIDDEN);
    DesktopCursor::setSystemCursor(handle, Shape::Ibeam);
    EXPECT_EQ(mode(), GLFW_CURSOR_DISABLED);
    // Nothing is saved any more: another shape leaves the mode alone.
    glfwSetInputMode(handle, GLFW_CURSOR, GLFW_CURSOR_NORMAL);
    DesktopCursor::setSystemCursor(handle, Shape::Hand);
    EXPECT_EQ(mode(), GLFW_CURSOR_NORMAL);
}

TEST_F(DesktopCursorTest, disposeEmptiesTheCacheAndShapesAreMadeAgain)
{
    DesktopCursor::setSystemCursor(handle, Shape::Crosshair);
    DesktopCursor::setSystemCursor(handle, Shape::Arrow);
    DesktopCursor::disposeSystemCursors();
    EXPECT_EQ(DesktopCursor::cachedSystemCursor(Shape::Crosshair), nullptr);
    EXPECT_EQ(DesktopCursor::cachedSystemCursor(Shape::Arrow), nullptr);
    DesktopCursor::disposeSystemCursors(); // nothing left to destroy
    DesktopCursor::setSystemCursor(handle, Shape::Crosshair);
    EXPECT_NE(DesktopCursor::cachedSystemCursor(Shape::Crosshair), nullptr);
    EXPECT_EQ(test::glfwErrors, 0) << test::lastGlfwError;
}

TEST_F(DesktopCursorTest, aValueOutsideTheShapesIsRefused)
{
    try
    {
        DesktopCursor::setSystemCursor(handle, static_cast<Shape>(42));
        FAIL() << "no error";
    }
    catch (const ZidRuntimeException& e)
    {
        EXPECT_STREQ(e.what(), "Unknown system cursor 42");
    }
    // Looking up an unknown value answers null, while setting it throws.
    EXPECT_EQ(DesktopCursor::cachedSystemCursor(static_cast<Shape>(42)), nullptr);
}

TEST(DesktopClipboard, textRoundTripsThroughGlfw)
{
    GLFWwindow* handle = test::createTestWindow();
    ASSERT_NE(handle, nullptr);
    DesktopClipboard clipboard;
    // The second text holds a character outside the basic plane, two UTF-16 units but four bytes
    // in the UTF-8 that GLFW takes. The empty text must come back as a present, empty string and
    // not as an absent value.
    const std::u16string texts[] = {u"plain", u"h\u00e9llo \U0001F600 \u4e16\u754c", u""};
    for (const std::u16string& text : texts)
    {
        clipboard.setContents(text);
        const std::optional<std::u16string> back = clipboard.getContents();
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(*back, text);
    }
    glfwDestroyWindow(handle);
}

} // namespace
} // namespace zid
