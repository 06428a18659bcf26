/*
 * Checks how a version text from the driver is turned into numbers, a type and a printable
 * summary, without needing a GL context. The parsing happens when a GLVersion is constructed, and
 * a text without a usable number is logged through Zid::app at that moment. The fixture therefore
 * installs a recording application before each test body, and the tests read its lines afterwards.
 * A table drives the parsing cases, while the remaining tests cover absent strings, a missing
 * application, the type mapping and the version comparison.
 */
#include "graphics/glutils/GLVersion.hpp"

#include "Zid.hpp"
#include "support/FakeApplication.hpp"
#include "utils/Text.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace zid
{
namespace
{

// Each test gets a new recorder, so line counts start at zero. The global pointer is cleared in
// TearDown, before the recorder it points to is destroyed.
class GLVersionTest : public ::testing::Test
{
protected:
    void SetUp() override { Zid::app = &application; }
    void TearDown() override { Zid::app = nullptr; }

    // Records the lines logged through Zid::app.
    testing::FakeApplication application;
};

// The expected numbers alone cannot tell a parsed 2.0 from the fallback of 2.0.0, so logged states
// which of the two happened.
struct VersionCase
{
    const char* name;
    const char16_t* text;
    int32_t major;
    int32_t minor;
    int32_t release;
    bool logged;
};

class GLVersionParsing : public GLVersionTest, public ::testing::WithParamInterface<VersionCase>
{
};

TEST_P(GLVersionParsing, readsTheFirstDigitRun)
{
    const VersionCase& c = GetParam();
    const GLVersion version(Application::ApplicationType::Desktop, std::u16string(c.text), u"vendor",
                            u"renderer");
    EXPECT_EQ(version.getMajorVersion(), c.major);
    EXPECT_EQ(version.getMinorVersion(), c.minor);
    EXPECT_EQ(version.getReleaseVersion(), c.release);
    EXPECT_EQ(version.getVersionString(), c.text);
    if (c.logged)
    {
        ASSERT_EQ(application.lines.size(), 1u);
        EXPECT_EQ(application.lines[0].tag, u"GLVersion");
        EXPECT_EQ(application.lines[0].message, u"Invalid version string: " + std::u16string(c.text));
        // The message is recorded as an ordinary line and not as an error: an unreadable version
        // is reported but the object stays usable.
        EXPECT_FALSE(application.lines[0].error);
    }
    else
    {
        EXPECT_TRUE(application.lines.empty());
    }
}

// The first ASCII digit starts the match, and a dot continues it only when a digit follows. Each
// part is a single digit: "4.10.0" gives 4 and 1, then meets a 0 where a dot would have to be, so
// the release stays 0. "2.x.1" stops after the 2, and later numbers such as driver versions are
// not reached.
const VersionCase VERSION_CASES[] = {
    {"mesaCompatibility", u"4.5 (Compatibility Profile) Mesa 22.3.6", 4, 5, 0, false},
    {"threePartsWithDriver", u"4.6.0 NVIDIA 537.13", 4, 6, 0, false},
    {"buildNumberAfterDash", u"3.3.0 - Build 31.0.101.2111", 3, 3, 0, false},
    {"twoParts", u"2.1 ATI-1.68.20", 2, 1, 0, false},
    {"onlyOneDigitPerPart", u"4.10.0", 4, 1, 0, false},
    {"oneDigit", u"3", 3, 0, 0, false},
    {"textBeforeTheVersion", u"OpenGL ES 3.2 Mesa", 3, 2, 0, false},
    {"dotWithoutDigitEndsTheMatch", u"2.x.1", 2, 0, 0, false},
    {"trailingDot", u"4.", 4, 0, 0, false},
    {"noDigits", u"unknown driver", 2, 0, 0, true},
    {"empty", u"", 2, 0, 0, true},
    {"nonAsciiDigitsDoNotCount", u"\u0664.\u0665 version", 2, 0, 0, true},
};

// The name field becomes part of each test's name, so new rows need a unique one made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Texts, GLVersionParsing, ::testing::ValuesIn(VERSION_CASES),
                         [](const ::testing::TestParamInfo<VersionCase>& param)
                         { return std::string(param.param.name); });

// An absent version takes the same path as an empty one: it falls back to 2.0 and logs one line
// whose quoted text is empty.
TEST_F(GLVersionTest, absentStringsReadAsEmptyTexts)
{
    const GLVersion version(Application::ApplicationType::Desktop, std::nullopt, std::nullopt, std::nullopt);
    EXPECT_EQ(version.getVersionString(), u"");
    EXPECT_EQ(version.getVendorString(), u"");
    EXPECT_EQ(version.getRendererString(), u"");
    EXPECT_EQ(version.getMajorVersion(), 2);
    EXPECT_EQ(version.getMinorVersion(), 0);
    ASSERT_EQ(application.lines.size(), 1u);
    EXPECT_EQ(application.lines[0].message, u"Invalid version string: ");
}

TEST_F(GLVersionTest, withoutAnApplicationAnInvalidStringIsReadSilently)
{
    // Has to happen before the construction, which is when the line would be logged. The recorder
    // itself lives on, so it can show that nothing reached it.
    Zid::app = nullptr;
    const GLVersion version(Application::ApplicationType::Desktop, u"none", u"v", u"r");
    EXPECT_EQ(version.getMajorVersion(), 2);
    EXPECT_TRUE(application.lines.empty());
}

// The summary joins the three numbers with colons and always prints the release, so "4.5" shows as
// 4:5:0. Vendor and renderer are copied as they were given, and no line break follows the last
// line.
TEST_F(GLVersionTest, debugVersionStringListsTypeVersionVendorAndRenderer)
{
    const GLVersion version(Application::ApplicationType::Desktop, u"4.6.0 NVIDIA 537.13",
                            u"NVIDIA Corporation", u"NVIDIA GeForce RTX 3060/PCIe/SSE2");
    EXPECT_EQ(version.getType(), GLVersion::Type::OpenGL);
    EXPECT_EQ(version.getDebugVersionString(), u"Type: OpenGL\nVersion: 4:6:0\nVendor: NVIDIA "
                                               u"Corporation\nRenderer: NVIDIA GeForce RTX 3060/PCIe/SSE2");

    const GLVersion mesa(Application::ApplicationType::Desktop, u"4.5 (Compatibility Profile) Mesa 22.3.6",
                         u"Mesa/X.org", u"llvmpipe (LLVM 15.0.6, 256 bits)");
    EXPECT_EQ(
        mesa.getDebugVersionString(),
        u"Type: OpenGL\nVersion: 4:5:0\nVendor: Mesa/X.org\nRenderer: llvmpipe (LLVM 15.0.6, 256 bits)");
}

// The type depends on the application type alone; the version text is the same in each case.
TEST_F(GLVersionTest, typeFollowsTheApplicationType)
{
    struct Case
    {
        Application::ApplicationType appType;
        GLVersion::Type expected;
        const char16_t* name;
    };
    const Case cases[] = {
        {Application::ApplicationType::Desktop, GLVersion::Type::OpenGL, u"OpenGL"},
        {Application::ApplicationType::HeadlessDesktop, GLVersion::Type::OpenGL, u"OpenGL"},
        {Application::ApplicationType::Android, GLVersion::Type::GLES, u"GLES"},
        {Application::ApplicationType::iOS, GLVersion::Type::GLES, u"GLES"},
        {Application::ApplicationType::WebGL, GLVersion::Type::WebGL, u"WebGL"},
        {Application::ApplicationType::Applet, GLVersion::Type::NONE, u"NONE"},
    };
    for (const Case& c : cases)
    {
        const GLVersion version(c.appType, u"3.0", u"v", u"r");
        EXPECT_EQ(version.getType(), c.expected);
        // 6 is the length of "Type: ", so the cut ends right after the type's name; for OpenGL it
        // takes 12 characters.
        EXPECT_EQ(version.getDebugVersionString().substr(0, 6 + std::u16string(c.name).size()),
                  u"Type: " + std::u16string(c.name));
    }
}

TEST_F(GLVersionTest, versionComparisonIgnoresTheRelease)
{
    struct Case
    {
        const char16_t* text;
        int32_t major;
        int32_t minor;
        bool expected;
    };
    const Case cases[] = {
        {u"2.0.0", 2, 0, true},  {u"2.1.0", 2, 0, true}, {u"3.0.0", 2, 0, true}, {u"1.5.0", 2, 0, false},
        {u"3.1.0", 3, 2, false}, {u"4.0.0", 3, 2, true}, {u"3.2.9", 3, 2, true}, {u"1.4", 2, 0, false},
    };
    for (const Case& c : cases)
    {
        const GLVersion version(Application::ApplicationType::Desktop, std::u16string(c.text), u"", u"");
        EXPECT_EQ(version.isVersionEqualToOrHigher(c.major, c.minor), c.expected)
            << toUtf8(c.text) << " against " << c.major << "." << c.minor;
    }
}

} // namespace
} // namespace zid
