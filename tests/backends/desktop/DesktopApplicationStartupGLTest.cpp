// The start-up checks of the desktop application against injected GL version and extension
// strings, with a real window and context (run under Xvfb).

#include "ApplicationAdapter.hpp"
#include "Zid.hpp"
#include "backends/desktop/DesktopApplication.hpp"
#include "backends/desktop/DesktopGraphics.hpp"
#include "backends/desktop/DesktopWindow.hpp"
#include "backends/desktop/GLFunctions.hpp"
#include "backends/desktop/GlfwStartup.hpp"
#include "support/PinLoadedLibraries.hpp"
#include "utils/Errors.hpp"

#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

namespace zid
{
namespace
{

// What the injected driver reports.
std::string fakeVersion;
std::set<std::string> fakeExtensions;
std::vector<std::string> extensionQueries;

// Answers 0x1F02 with the version text, 0x1F00 with the vendor and any other name with the
// renderer. The returned pointer for the version stays valid only until `fakeVersion` is changed,
// so tests set it before starting the application.
const GLFunctions::GLubyte* fakeGetString(GLFunctions::GLenum name)
{
    static const std::string vendor = "TestVendor";
    static const std::string renderer = "TestRenderer";
    const std::string* text = name == 0x1F02 ? &fakeVersion : name == 0x1F00 ? &vendor : &renderer;
    return reinterpret_cast<const GLFunctions::GLubyte*>(text->c_str());
}

// Records each query in call order, even for names it denies, so that tests can check which
// extensions were asked for and in what sequence.
bool fakeExtensionSupported(const char* name)
{
    extensionQueries.emplace_back(name);
    return fakeExtensions.count(name) > 0;
}

// Asks its window to close during the first frame, so a successful start ends after one render and
// a failed one leaves the count at 0.
class ClosesAtOnce : public ApplicationAdapter
{
public:
    int renders = 0;
    void render() override
    {
        ++renders;
        glfwSetWindowShouldClose(static_cast<DesktopGraphics*>(Zid::graphics)->getWindow().getWindowHandle(),
                                 GLFW_TRUE);
    }
};

class DesktopApplicationStartupGL : public testing::Test
{
protected:
    void SetUp() override
    {
        // The entry points are loaded once per process; load them now, so that the stand-in put
        // in the table below is not overwritten by the application's load.
        DesktopApplicationConfiguration::errorStream = &glfwErrors;
        GlfwStartup::initializeGlfw();
        glfwDefaultWindowHints();
        glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
        GLFWwindow* loader = glfwCreateWindow(64, 64, "loader", nullptr, nullptr);
        // A fatal failure in `SetUp` makes GoogleTest skip the test body, while `TearDown` still
        // runs.
        ASSERT_NE(loader, nullptr);
        // GL functions can be looked up only while a context is current on this thread.
        glfwMakeContextCurrent(loader);
        ASSERT_TRUE(GLFunctions::load());
        test::pinLoadedLibraries();
        glfwMakeContextCurrent(nullptr);
        glfwDestroyWindow(loader);

        // Taken after the load, when the table holds the driver's own function, so `TearDown` can
        // put it back.
        realGetString = GLFunctions::table().glGetString;
        GLFunctions::table().glGetString = &fakeGetString;
        DesktopApplication::extensionSupported = &fakeExtensionSupported;
        extensionQueries.clear();
        fakeExtensions.clear();
    }
    void TearDown() override
    {
        GLFunctions::table().glGetString = realGetString;
        DesktopApplication::extensionSupported = nullptr;
        // The stream pointer was aimed at a member of this fixture and would dangle once the
        // fixture is destroyed.
        DesktopApplicationConfiguration::errorStream = &std::cerr;
        // A failed start-up leaves GLFW running (the process is expected to end); end it here as
        // the application's clean-up would.
        if (GlfwStartup::isStarted())
        {
            test::pinLoadedLibraries();
            GLFunctions::unload();
            GlfwStartup::releaseErrorCallback();
            glfwTerminate();
        }
    }

    GLFunctions::glGetString_t realGetString = nullptr;
    // Collects what is written to the configured error stream during the test, for the creation
    // cases to search.
    std::ostringstream glfwErrors;
};

// One injected driver description with the outcome expected from the start-up check.
struct VersionCase
{
    const char* name;
    const char* version;
    std::vector<std::string> extensions;
    // Empty: start-up passes and the program runs.
    const char* message;
    // The extensions asked for, in order.
    std::vector<std::string> queried;
};

class DesktopApplicationVersionGL : public DesktopApplicationStartupGL,
                                    public testing::WithParamInterface<VersionCase>
{
};

TEST_P(DesktopApplicationVersionGL, versionAndFramebufferObjectCheck)
{
    const VersionCase& c = GetParam();
    fakeVersion = c.version;
    fakeExtensions.insert(c.extensions.begin(), c.extensions.end());
    ClosesAtOnce listener;
    DesktopApplicationConfiguration config;
    std::string message;
    try
    {
        // The constructor runs the whole program and returns after the window closes, which is why
        // `renders` can be checked right after this block. A failed check leaves it as an
        // exception instead.
        DesktopApplication app(listener, config);
    }
    catch (const ZidRuntimeException& e)
    {
        message = e.what();
    }
    EXPECT_EQ(message, c.message);
    // An empty expected message means that start-up passes, so exactly one frame must have been
    // drawn; on failure the listener must never be reached.
    EXPECT_EQ(listener.renders, std::string(c.message).empty() ? 1 : 0);
    // Only the checks' own queries count (the graphics may ask for other extensions later).
    std::vector<std::string> fboQueries;
    for (const std::string& q : extensionQueries)
    {
        // Matches both the EXT and the ARB name, and keeps their order.
        if (q.find("framebuffer_object") != std::string::npos)
        {
            fboQueries.push_back(q);
        }
    }
    EXPECT_EQ(fboQueries, c.queried);
    // The version is available without an application object and must be set even when start-up
    // was refused; the fatal check protects the dereference below.
    ASSERT_TRUE(DesktopApplication::getGLVersion().has_value());
    EXPECT_EQ(toUtf8(DesktopApplication::getGLVersion()->getVersionString()), c.version);
}

// Below 2.0 the version alone decides: 1.4 fails without a query although the EXT extension is
// offered. For 2.1 the EXT name is asked first and the ARB name only if that is denied, so
// "twoWithTheExtExtension" expects one query and "twoWithTheArbExtension" two. From 3.0 no
// extension is needed and none is asked for.
INSTANTIATE_TEST_SUITE_P(
    Versions, DesktopApplicationVersionGL,
    testing::Values(
        VersionCase{"belowTwo",
                    "1.4 Mesa",
                    {"GL_EXT_framebuffer_object"},
                    "OpenGL 2.0 or higher with the FBO extension is required. OpenGL version: 1.4 Mesa\n"
                    "Type: OpenGL\nVersion: 1:4:0\nVendor: TestVendor\nRenderer: TestRenderer",
                    {}},
        VersionCase{
            "twoWithoutFramebufferObjects",
            "2.1 Mesa",
            {},
            "OpenGL 2.0 or higher with the FBO extension is required. OpenGL version: 2.1 Mesa, "
            "FBO extension: false\nType: OpenGL\nVersion: 2:1:0\nVendor: TestVendor\nRenderer: TestRenderer",
            {"GL_EXT_framebuffer_object", "GL_ARB_framebuffer_object"}},
        VersionCase{"twoWithTheExtExtension",
                    "2.1",
                    {"GL_EXT_framebuffer_object"},
                    "",
                    {"GL_EXT_framebuffer_object"}},
        VersionCase{"twoWithTheArbExtension",
                    "2.1",
                    {"GL_ARB_framebuffer_object"},
                    "",
                    {"GL_EXT_framebuffer_object", "GL_ARB_framebuffer_object"}},
        VersionCase{"threeNeedsNoExtension", "3.0 Mesa 22", {}, "", {}}),
    [](const testing::TestParamInfo<VersionCase>& p) { return std::string(p.param.name); });

// A configuration change that must make start-up fail, with the exception text expected.
// `configure` is a plain function pointer, so its lambdas can't capture anything.
struct CreationCase
{
    const char* name;
    void (*configure)(DesktopApplicationConfiguration&);
    const char* message;
    // A part of the GLFW error report, or empty when GLFW reports nothing.
    const char* glfwError;
};

class DesktopApplicationCreationGL : public DesktopApplicationStartupGL,
                                     public testing::WithParamInterface<CreationCase>
{
};

TEST_P(DesktopApplicationCreationGL, windowCreationFailures)
{
    const CreationCase& c = GetParam();
    // High enough to pass the version check, so a failure can come only from the changed setting.
    fakeVersion = "4.5";
    ClosesAtOnce listener;
    DesktopApplicationConfiguration config;
    c.configure(config);
    std::string message;
    try
    {
        DesktopApplication app(listener, config);
    }
    catch (const ZidRuntimeException& e)
    {
        message = e.what();
    }
    EXPECT_EQ(message, c.message);
    EXPECT_EQ(listener.renders, 0);
    // Silence is compared exactly, while an expected report is only searched for a fragment, so
    // the rest of its wording may vary.
    if (std::string(c.glfwError).empty())
    {
        EXPECT_EQ(glfwErrors.str(), "");
    }
    else
    {
        EXPECT_NE(glfwErrors.str().find(c.glfwError), std::string::npos) << glfwErrors.str();
    }
}

// A width of 0 is rejected by GLFW itself, which reports GLFW_INVALID_VALUE before the application
// throws. The ANGLE case fails in the application with its own message, and GLFW must report
// nothing.
INSTANTIATE_TEST_SUITE_P(
    Creation, DesktopApplicationCreationGL,
    testing::Values(CreationCase{"zeroSizedWindow",
                                 [](DesktopApplicationConfiguration& c) { c.windowWidth = 0; },
                                 "Couldn't create window", "GLFW_INVALID_VALUE"},
                    CreationCase{"angleHasNoGlesBinding",
                                 [](DesktopApplicationConfiguration& c) {
                                     c.glEmulation =
                                         DesktopApplicationConfiguration::GLEmulation::ANGLE_GLES20;
                                 },
                                 "Couldn't initialize GLES", ""}),
    [](const testing::TestParamInfo<CreationCase>& p) { return std::string(p.param.name); });

} // namespace
} // namespace zid
