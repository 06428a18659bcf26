/*
 * Sets icons on a real GLFW window, from image paths and from pixmaps in memory, and judges the
 * result by a shared count of GLFW errors. The fixture makes a window for each test and points the
 * global file service at its own until TearDown. The count goes back to zero after the window is
 * made, so that errors from creating it do not fail a test.
 */
#include "Zid.hpp"
#include "backends/desktop/DesktopFiles.hpp"
#include "backends/desktop/DesktopWindowIcons.hpp"
#include "files/FileHandle.hpp"
#include "support/GlfwTestWindow.hpp"
#include "support/TestPaths.hpp"
#include "utils/Errors.hpp"
#include "utils/NativeOps.hpp"
#include "utils/Text.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace zid
{
namespace
{

// gtest takes ownership of the environment, so it is not deleted here. The initialiser registers
// it before the tests are run.
const auto* const glfwEnvironment = ::testing::AddGlobalTestEnvironment(new test::GlfwEnvironment);

class DesktopWindowIconsGLTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        NativeOps::bindStatic();
        previousFiles = Zid::files;
        Zid::files = &files;
        window = test::createTestWindow();
        ASSERT_NE(window, nullptr);
        test::glfwErrors = 0;
    }
    void TearDown() override
    {
        // TearDown also runs when the assertion in SetUp failed, and then there is no window.
        if (window != nullptr)
        {
            glfwDestroyWindow(window);
        }
        Zid::files = previousFiles;
    }

    static std::u16string asset(const char* name)
    {
        return fromUtf8(std::string(ZID_ASSETS_DIR) + "/" + name);
    }

    DesktopFiles files;
    Files* previousFiles = nullptr;
    GLFWwindow* window = nullptr;
};

TEST_F(DesktopWindowIconsGLTest, theGeneratedIconsDecodeAndAreSet)
{
    const std::vector<std::u16string> paths{asset("skyloftball128.png"), asset("skyloftball64.png"),
                                            asset("skyloftball32.png"), asset("skyloftball16.png")};
    // The paths go from largest to smallest, so halving gives 128, 64, 32 and 16.
    int expected = 128;
    for (const std::u16string& path : paths)
    {
        const Pixmap icon(*files.absolute(path));
        EXPECT_EQ(icon.getWidth(), expected);
        EXPECT_EQ(icon.getHeight(), expected);
        EXPECT_EQ(icon.getFormat(), Pixmap::Format::RGBA8888);
        expected /= 2;
    }
    DesktopWindowIcons::setIcon(window, paths, Files::FileType::Absolute);
    EXPECT_EQ(test::glfwErrors, 0) << test::lastGlfwError;
}

TEST_F(DesktopWindowIconsGLTest, pixmapsOfOtherFormatsAreSetAndStayTheCallers)
{
    Pixmap rgb(16, 16, Pixmap::Format::RGB888);
    rgb.setColor(0, 0.5f, 1, 1);
    rgb.fill();
    const std::vector<const Pixmap*> pixmaps{&rgb};
    DesktopWindowIcons::setIcon(window, pixmaps);
    EXPECT_EQ(test::glfwErrors, 0) << test::lastGlfwError;
    EXPECT_FALSE(rgb.isDisposed());
}

TEST_F(DesktopWindowIconsGLTest, anIconThatCannotBeReadRaisesThePixmapError)
{
    const std::u16string missing = asset("no-such-icon.png");
    // The readable icon comes first, so one bad path later in the list must be enough to raise the
    // error.
    const std::vector<std::u16string> paths{asset("skyloftball16.png"), missing};
    try
    {
        DesktopWindowIcons::setIcon(window, paths, Files::FileType::Absolute);
        FAIL() << "no error";
    }
    catch (const ZidRuntimeException& e)
    {
        EXPECT_EQ(std::string(e.what()),
                  "Couldn't load file: " + toUtf8(files.absolute(missing)->toString()));
    }
}

} // namespace
} // namespace zid
