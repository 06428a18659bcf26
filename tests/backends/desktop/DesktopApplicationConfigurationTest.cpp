/*
 * Pins down the starting values of a desktop configuration, what its setters change, and which
 * parts of a copy stay tied to the source. A helper fills a configuration with unusual values, a
 * second compares two configurations field by field, and one parameterised suite puts three ways
 * of copying through the same expectations. A table of cases then drives the arithmetic that
 * places a window along one axis, and the last tests fix the text form of the display records. No
 * test here builds an application, so monitors, modes and listeners are plain records or bare
 * addresses.
 */
#include "backends/desktop/DesktopApplicationConfiguration.hpp"

#include "Graphics.hpp"
#include "utils/Text.hpp"

#include <iostream>
#include <limits>
#include <ostream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace zid
{
namespace
{

using FileType = Files::FileType;
using GLEmulation = DesktopApplicationConfiguration::GLEmulation;

TEST(DesktopApplicationConfiguration, startsWithEveryDefault)
{
    const DesktopApplicationConfiguration c;
    EXPECT_EQ(c.windowX, -1);
    EXPECT_EQ(c.windowY, -1);
    EXPECT_EQ(c.windowWidth, 640);
    EXPECT_EQ(c.windowHeight, 480);
    EXPECT_EQ(c.windowMinWidth, -1);
    EXPECT_EQ(c.windowMinHeight, -1);
    EXPECT_EQ(c.windowMaxWidth, -1);
    EXPECT_EQ(c.windowMaxHeight, -1);
    EXPECT_TRUE(c.windowResizable);
    EXPECT_TRUE(c.windowDecorated);
    EXPECT_FALSE(c.windowMaximized);
    EXPECT_TRUE(c.autoIconify);
    // Absent is a state of its own, different from an empty list or an empty title: an application
    // given no title, for example, takes the listener's type name instead.
    EXPECT_FALSE(c.windowIconFileType.has_value());
    EXPECT_FALSE(c.windowIconPaths.has_value());
    EXPECT_FALSE(c.title.has_value());
    // An ASSERT rather than an EXPECT, because the next line dereferences the pointer.
    ASSERT_NE(c.initialBackgroundColor, nullptr);
    EXPECT_TRUE(c.initialBackgroundColor->equals(Color::BLACK));
    EXPECT_TRUE(c.initialVisible);
    EXPECT_TRUE(c.vSyncEnabled);
    EXPECT_EQ(c.windowListener, nullptr);
    EXPECT_EQ(c.windowMaximizedMonitor, nullptr);
    EXPECT_EQ(c.fullscreenMode, nullptr);

    // A static member, read through the class: one stream serves all configurations, so a test
    // that redirects it has to put std::cerr back.
    EXPECT_EQ(DesktopApplicationConfiguration::errorStream, &std::cerr);
    EXPECT_FALSE(c.disableAudio);
    // The largest int32_t value, written out as a number.
    EXPECT_EQ(c.maxNetThreads, 2147483647);
    EXPECT_EQ(c.audioDeviceSimultaneousSources, 16);
    EXPECT_EQ(c.audioDeviceBufferSize, 512);
    EXPECT_EQ(c.audioDeviceBufferCount, 9);
    EXPECT_EQ(c.glEmulation, GLEmulation::GL20);
    EXPECT_EQ(c.gles30ContextMajorVersion, 3);
    EXPECT_EQ(c.gles30ContextMinorVersion, 2);
    EXPECT_EQ(c.r, 8);
    EXPECT_EQ(c.g, 8);
    EXPECT_EQ(c.b, 8);
    EXPECT_EQ(c.a, 8);
    EXPECT_EQ(c.depth, 16);
    EXPECT_EQ(c.stencil, 0);
    EXPECT_EQ(c.samples, 0);
    EXPECT_FALSE(c.transparentFramebuffer);
    EXPECT_EQ(c.idleFPS, 60);
    EXPECT_EQ(c.foregroundFPS, 0);
    EXPECT_TRUE(c.pauseWhenMinimized);
    EXPECT_FALSE(c.pauseWhenLostFocus);
    EXPECT_EQ(c.preferencesDirectory, u".prefs/");
    EXPECT_EQ(c.preferencesFileType, FileType::External);
    EXPECT_EQ(c.hdpiMode, HdpiMode::Logical);
    EXPECT_FALSE(c.debug);
    EXPECT_EQ(c.debugStream, &std::cerr);
}

// A configuration with every field away from its default, so that a field a copy forgets shows.
DesktopApplicationConfiguration changedConfiguration(std::ostream& debugOut, const DesktopMonitor& monitor,
                                                     const DesktopDisplayMode& mode)
{
    // The monitor, mode and stream arguments are stored by address, so the caller must keep them
    // alive for as long as it uses the returned configuration.
    DesktopApplicationConfiguration c;
    // Neighbouring integer fields get different numbers, so a copy that swaps two of them, say
    // windowX (11) and windowY (12), fails as surely as one that drops a field.
    c.windowX = 11;
    c.windowY = 12;
    c.windowWidth = 13;
    c.windowHeight = 14;
    c.windowMinWidth = 15;
    c.windowMinHeight = 16;
    c.windowMaxWidth = 17;
    c.windowMaxHeight = 18;
    // A flag has just two values, so each one here and below is the opposite of the default
    // asserted in the first test.
    c.windowResizable = false;
    c.windowDecorated = false;
    c.windowMaximized = true;
    c.autoIconify = false;
    c.windowIconFileType = FileType::Absolute;
    c.windowIconPaths = std::vector<std::u16string>{u"a.png", u"b.png", u"c.png"};
    c.title = u"Title";
    // Changes the colour object the configuration already points to; the pointer itself stays as
    // it was.
    c.initialBackgroundColor->set(0.25f, 0.5f, 0.75f, 1.0f);
    c.initialVisible = false;
    c.vSyncEnabled = false;
    // The tests only compare this address. No listener object stands behind it, so nothing may
    // call through the pointer.
    c.windowListener = reinterpret_cast<DesktopWindowListener*>(&debugOut);
    c.windowMaximizedMonitor = &monitor;
    c.fullscreenMode = &mode;

    c.disableAudio = true;
    c.maxNetThreads = 4;
    c.audioDeviceSimultaneousSources = 21;
    c.audioDeviceBufferSize = 22;
    c.audioDeviceBufferCount = 23;
    c.glEmulation = GLEmulation::GL31;
    // No context is created from these numbers; they only need to differ from the defaults 3 and
    // 2.
    c.gles30ContextMajorVersion = 24;
    c.gles30ContextMinorVersion = 25;
    c.r = 1;
    c.g = 2;
    c.b = 3;
    c.a = 4;
    c.depth = 5;
    c.stencil = 6;
    c.samples = 7;
    c.transparentFramebuffer = true;
    c.idleFPS = 26;
    c.foregroundFPS = 27;
    c.pauseWhenMinimized = false;
    c.pauseWhenLostFocus = true;
    c.preferencesDirectory = u"prefs-dir/";
    c.preferencesFileType = FileType::Local;
    c.hdpiMode = HdpiMode::Pixels;
    c.debug = true;
    c.debugStream = &debugOut;
    return c;
}

// Uses EXPECT throughout, so one run reports each field that differs instead of stopping at the
// first. A field added to the configuration must be added both here and in changedConfiguration,
// or a copy that loses it goes unnoticed. The static errorStream has no place here, as it belongs
// to no single configuration.
void expectSameFields(const DesktopApplicationConfiguration& c, const DesktopApplicationConfiguration& from)
{
    EXPECT_EQ(c.windowX, from.windowX);
    EXPECT_EQ(c.windowY, from.windowY);
    EXPECT_EQ(c.windowWidth, from.windowWidth);
    EXPECT_EQ(c.windowHeight, from.windowHeight);
    EXPECT_EQ(c.windowMinWidth, from.windowMinWidth);
    EXPECT_EQ(c.windowMinHeight, from.windowMinHeight);
    EXPECT_EQ(c.windowMaxWidth, from.windowMaxWidth);
    EXPECT_EQ(c.windowMaxHeight, from.windowMaxHeight);
    EXPECT_EQ(c.windowResizable, from.windowResizable);
    EXPECT_EQ(c.windowDecorated, from.windowDecorated);
    EXPECT_EQ(c.windowMaximized, from.windowMaximized);
    EXPECT_EQ(c.autoIconify, from.autoIconify);
    EXPECT_EQ(c.windowIconFileType, from.windowIconFileType);
    // Compares the contents, and two absent lists count as equal. That the arrays are separate is
    // checked by a test of its own.
    EXPECT_EQ(c.windowIconPaths, from.windowIconPaths);
    EXPECT_EQ(c.title, from.title);
    // Compares pointers, so this demands the very same colour object and not just an equal colour.
    EXPECT_EQ(c.initialBackgroundColor, from.initialBackgroundColor);
    EXPECT_EQ(c.initialVisible, from.initialVisible);
    EXPECT_EQ(c.vSyncEnabled, from.vSyncEnabled);
    // This and the next two fields are compared by address alone; nothing is dereferenced.
    EXPECT_EQ(c.windowListener, from.windowListener);
    EXPECT_EQ(c.windowMaximizedMonitor, from.windowMaximizedMonitor);
    EXPECT_EQ(c.fullscreenMode, from.fullscreenMode);
    EXPECT_EQ(c.disableAudio, from.disableAudio);
    EXPECT_EQ(c.maxNetThreads, from.maxNetThreads);
    EXPECT_EQ(c.audioDeviceSimultaneousSources, from.audioDeviceSimultaneousSources);
    EXPECT_EQ(c.audioDeviceBufferSize, from.audioDeviceBufferSize);
    EXPECT_EQ(c.audioDeviceBufferCount, from.audioDeviceBufferCount);
    EXPECT_EQ(c.glEmulation, from.glEmulation);
    EXPECT_EQ(c.gles30ContextMajorVersion, from.gles30ContextMajorVersion);
    EXPECT_EQ(c.gles30ContextMinorVersion, from.gles30ContextMinorVersion);
    EXPECT_EQ(c.r, from.r);
    EXPECT_EQ(c.g, from.g);
    EXPECT_EQ(c.b, from.b);
    EXPECT_EQ(c.a, from.a);
    EXPECT_EQ(c.depth, from.depth);
    EXPECT_EQ(c.stencil, from.stencil);
    EXPECT_EQ(c.samples, from.samples);
    EXPECT_EQ(c.transparentFramebuffer, from.transparentFramebuffer);
    EXPECT_EQ(c.idleFPS, from.idleFPS);
    EXPECT_EQ(c.foregroundFPS, from.foregroundFPS);
    EXPECT_EQ(c.pauseWhenMinimized, from.pauseWhenMinimized);
    EXPECT_EQ(c.pauseWhenLostFocus, from.pauseWhenLostFocus);
    EXPECT_EQ(c.preferencesDirectory, from.preferencesDirectory);
    EXPECT_EQ(c.preferencesFileType, from.preferencesFileType);
    EXPECT_EQ(c.hdpiMode, from.hdpiMode);
    EXPECT_EQ(c.debug, from.debug);
    EXPECT_EQ(c.debugStream, from.debugStream);
}

// Pairs one way of copying with a label, so that the same tests run over all of them. The label
// becomes part of the test's name, so it must be unique and made of characters googletest accepts
// there.
struct CopyCase
{
    const char* name;
    // Returns by value, so a copy made by filling an existing target reaches the test in the same
    // form as one made by construction.
    DesktopApplicationConfiguration (*copy)(const DesktopApplicationConfiguration&);
};

// Googletest finds this function through the namespace of its argument, so it has to stay beside
// CopyCase. Without it a failing case would be reported as raw bytes instead of its label.
void PrintTo(const CopyCase& c, std::ostream* out)
{
    *out << c.name;
}

// Holds the objects whose addresses changedConfiguration stores. As fixture members they outlive
// the configurations, which are locals of the test bodies, so the stored pointers stay valid to
// the end.
class DesktopApplicationConfigurationCopy : public testing::TestWithParam<CopyCase>
{
protected:
    std::ostringstream debugOut;
    // A null handle is enough, because only the address of this record is compared.
    DesktopMonitor monitor{nullptr, 1, 2, u"m"};
    // The last two numbers are the refresh rate and then the bits per pixel: 75 Hz at 24 bits.
    DesktopDisplayMode mode{nullptr, 800, 600, 75, 24};
};

TEST_P(DesktopApplicationConfigurationCopy, carriesEveryField)
{
    const DesktopApplicationConfiguration from = changedConfiguration(debugOut, monitor, mode);
    const DesktopApplicationConfiguration copied = GetParam().copy(from);
    expectSameFields(copied, from);
    // A fixed number guards the comparison itself: if the helper left the defaults in place,
    // source and copy would agree even when nothing had been copied.
    EXPECT_EQ(copied.maxNetThreads, 4);
}

TEST_P(DesktopApplicationConfigurationCopy, copiesTheIconArrayAndSharesTheColour)
{
    // Not const, because the source is changed after the copy to see what still reaches the copy.
    DesktopApplicationConfiguration from = changedConfiguration(debugOut, monitor, mode);
    DesktopApplicationConfiguration copied = GetParam().copy(from);

    // Stops the test here if the list is absent, since the lines below look inside it.
    ASSERT_TRUE(copied.windowIconPaths.has_value());
    // Equal contents could not tell a shared array from a copied one; different storage addresses
    // can.
    EXPECT_NE(copied.windowIconPaths->data(), from.windowIconPaths->data());
    (*from.windowIconPaths)[0] = u"changed.png";
    // The source is now altered in both ways, with one element overwritten and one added, while
    // the copy must still hold its three original names.
    from.windowIconPaths->push_back(u"d.png");
    EXPECT_EQ(*copied.windowIconPaths, (std::vector<std::u16string>{u"a.png", u"b.png", u"c.png"}));

    // The colour object is shared between the two configurations.
    from.initialBackgroundColor->set(1.0f, 0.0f, 0.0f, 1.0f);
    // The red was set through the source only, so seeing it here proves that both configurations
    // point to one colour object.
    EXPECT_TRUE(copied.initialBackgroundColor->equals(Color::RED));

    // Everything else is a value: later changes of the source do not reach the copy.
    from.maxNetThreads = 99;
    // The title is set anew rather than edited, and the copy must go on holding the text it took.
    from.title = u"Other";
    from.preferencesDirectory = u"x/";
    EXPECT_EQ(copied.maxNetThreads, 4);
    EXPECT_EQ(copied.title, std::u16string(u"Title"));
    EXPECT_EQ(copied.preferencesDirectory, u"prefs-dir/");
}

TEST_P(DesktopApplicationConfigurationCopy, absentIconsStayAbsent)
{
    // The source is a fresh configuration without icons or title. The set case is the demanding
    // one, since its target already holds both and has to lose them: "Before" must become no title
    // at all, not an empty one.
    const DesktopApplicationConfiguration from;
    const DesktopApplicationConfiguration copied = GetParam().copy(from);
    EXPECT_FALSE(copied.windowIconPaths.has_value());
    EXPECT_FALSE(copied.windowIconFileType.has_value());
    EXPECT_FALSE(copied.title.has_value());
}

DesktopApplicationConfiguration copyByCopy(const DesktopApplicationConfiguration& from)
{
    // Goes through the static copy function, which hands back a new configuration.
    return DesktopApplicationConfiguration::copy(from);
}

DesktopApplicationConfiguration copyBySetOverChangedValues(const DesktopApplicationConfiguration& from)
{
    // set replaces every field of a configuration that had values of its own.
    DesktopApplicationConfiguration target;
    target.setTitle(u"Before");
    // Storing paths also stores a file type, so together with the title three optional fields hold
    // a value before set runs.
    target.setWindowIcon({u"before.png"});
    target.maxNetThreads = 1;
    // 500 is neither the default -1 nor the source's 11, so a windowX that set passes over would
    // show.
    target.windowX = 500;
    target.set(from);
    return target;
}

DesktopApplicationConfiguration copyByConstructor(const DesktopApplicationConfiguration& from)
{
    // Names the copy constructor explicitly, the third route next to copy and set.
    return DesktopApplicationConfiguration(from);
}

// The lambda turns each label into the test's suffix, giving names such as carriesEveryField/set,
// which say at once which way of copying failed.
INSTANTIATE_TEST_SUITE_P(DesktopApplicationConfiguration, DesktopApplicationConfigurationCopy,
                         testing::Values(CopyCase{"copy", copyByCopy},
                                         CopyCase{"set", copyBySetOverChangedValues},
                                         CopyCase{"copyConstructor", copyByConstructor}),
                         [](const testing::TestParamInfo<CopyCase>& param)
                         { return std::string(param.param.name); });

TEST(DesktopApplicationConfiguration, windowConfigurationCopiesOnlyTheWindowPart)
{
    // Declared before the configurations, so these objects are destroyed after the ones that point
    // to them.
    std::ostringstream debugOut;
    const DesktopMonitor monitor{nullptr, 1, 2, u"m"};
    const DesktopDisplayMode mode{nullptr, 800, 600, 75, 24};
    const DesktopApplicationConfiguration from = changedConfiguration(debugOut, monitor, mode);
    DesktopApplicationConfiguration target;
    // The target is otherwise untouched. Window fields must take the source's values (width 640
    // becomes 13), while application-wide ones keep their defaults although the source differs:
    // maxNetThreads stays 2147483647 and does not become 4.
    target.setWindowConfiguration(from);
    EXPECT_EQ(target.windowWidth, 13);
    EXPECT_EQ(target.windowMaxHeight, 18);
    EXPECT_EQ(target.title, std::u16string(u"Title"));
    // The colour counts as part of the window and is shared here too: both sides hold the same
    // pointer.
    EXPECT_EQ(target.initialBackgroundColor, from.initialBackgroundColor);
    EXPECT_EQ(target.fullscreenMode, &mode);
    EXPECT_EQ(target.maxNetThreads, 2147483647);
    EXPECT_EQ(target.hdpiMode, HdpiMode::Logical);
    EXPECT_EQ(target.debugStream, &std::cerr);
}

TEST(DesktopApplicationConfiguration, freshColoursAreOwnCopiesOfBlack)
{
    DesktopApplicationConfiguration first;
    const DesktopApplicationConfiguration second;
    // Compares addresses. If a fresh configuration pointed at the constant itself, setting its
    // colour would change black for the whole process.
    EXPECT_NE(first.initialBackgroundColor.get(), &Color::BLACK);
    EXPECT_NE(first.initialBackgroundColor, second.initialBackgroundColor);
    first.initialBackgroundColor->set(0.0f, 1.0f, 0.0f, 1.0f);
    EXPECT_TRUE(second.initialBackgroundColor->equals(Color::BLACK));
    // The check above compares against Color::BLACK and would still pass if second and the
    // constant had both turned green, so the components of the constant are read directly.
    EXPECT_EQ(Color::BLACK.g, 0.0f);
    EXPECT_EQ(Color::BLACK.a, 1.0f);
}

TEST(DesktopApplicationConfiguration, launcherSettersStoreTheirArguments)
{
    DesktopApplicationConfiguration c;
    c.setTitle(u"Skyloftball");
    c.useVsync(false);
    c.setWindowedMode(800, 600);
    c.setForegroundFPS(61);
    // Only paths are passed; the setter itself picks the Internal file type that is checked below.
    c.setWindowIcon({u"icon128.png", u"icon64.png", u"icon32.png", u"icon16.png"});
    EXPECT_EQ(c.title, std::u16string(u"Skyloftball"));
    EXPECT_FALSE(c.vSyncEnabled);
    EXPECT_EQ(c.windowWidth, 800);
    EXPECT_EQ(c.windowHeight, 600);
    EXPECT_EQ(c.foregroundFPS, 61);
    EXPECT_EQ(c.windowIconFileType, FileType::Internal);
    EXPECT_EQ(c.windowIconPaths,
              (std::vector<std::u16string>{u"icon128.png", u"icon64.png", u"icon32.png", u"icon16.png"}));
    // Nothing else moved.
    EXPECT_EQ(c.windowX, -1);
    EXPECT_EQ(c.idleFPS, 60);
    // Switching back on shows that the argument is stored, and not that the call merely clears the
    // flag.
    c.useVsync(true);
    EXPECT_TRUE(c.vSyncEnabled);
}

// One axis of a window placement: x with widths or y with heights, as the same function serves
// both. The cases are filled in by position, so the order of the fields matters.
struct AxisCase
{
    const char* name;
    int32_t windowSize;
    // Start and length of the work area, used when the window is no larger than that length.
    int32_t areaOrigin;
    int32_t areaSize;
    // Start and length of the whole monitor, used when the window exceeds the work area. The
    // result is then never less than this start.
    int32_t monitorOrigin;
    int32_t modeSize;
    int32_t expected;
};

// Serves the same purpose as the overload for CopyCase and must likewise stay in the namespace of
// its type.
void PrintTo(const AxisCase& c, std::ostream* out)
{
    *out << c.name;
}

// Adds nothing to its base, but TEST_P needs a class of this name to tie the tests to their
// parameter type.
class CenteredWindowCoordinate : public testing::TestWithParam<AxisCase>
{
};

TEST_P(CenteredWindowCoordinate, centresInTheWorkAreaOrOnTheMonitor)
{
    const AxisCase& c = GetParam();
    // The arguments go in the order of the fields in AxisCase; all five are int32_t, so the
    // compiler would not notice two of them swapped.
    EXPECT_EQ(
        detail::centeredWindowCoordinate(c.windowSize, c.areaOrigin, c.areaSize, c.monitorOrigin, c.modeSize),
        c.expected);
}

// The two ends of the int32_t range, for the cases in which plain 32-bit subtraction or addition
// would overflow.
constexpr int32_t INT_MIN32 = std::numeric_limits<int32_t>::min();
constexpr int32_t INT_MAX32 = std::numeric_limits<int32_t>::max();

// Some cases worked through. Equal sizes count as fitting: 40 + (1040 - 1040) / 2 = 40, where the
// monitor would give 20. With an offset, 50 + (301 - 100) / 2 = 150, as 201 halves to 100. On the
// second monitor 1920 + (1920 - 2000) / 2 = 1880, which is raised to the origin 1920. In the first
// overflow case the exact sum lies far above the range, and the expected result is the largest
// int32_t, not a wrapped negative number.
INSTANTIATE_TEST_SUITE_P(
    DesktopApplicationConfiguration, CenteredWindowCoordinate,
    testing::Values(
        // A 640 by 480 window on a 1920 by 1080 monitor with work area (0, 0, 1920, 1040): (640, 280).
        AxisCase{"horizontalInWorkArea", 640, 0, 1920, 0, 1920, 640},
        AxisCase{"verticalInWorkArea", 480, 0, 1040, 0, 1080, 280},
        // Width 2000 is larger than the area: origin virtualX, span 1920, max(x, x - 40) = x.
        AxisCase{"widerThanAreaStartsAtMonitorEdge", 2000, 0, 1920, 0, 1920, 0},
        AxisCase{"widerThanAreaOnSecondMonitor", 2000, 1950, 1900, 1920, 1920, 1920},
        // Larger than the work area but not the monitor: centred on the whole monitor.
        AxisCase{"tallerThanAreaCentredOnMonitor", 1060, 40, 1000, 0, 1080, 10},
        AxisCase{"equalToAreaUsesArea", 1040, 40, 1040, 0, 1080, 40},
        AxisCase{"areaOffset", 100, 50, 301, 0, 400, 150},
        // An odd free space is halved toward zero.
        AxisCase{"oddFreeSpace", 99, 0, 200, 0, 200, 50},
        AxisCase{"negativeMonitorOrigin", 3000, -1920, 1920, -1920, 1920, -1920},
        AxisCase{"negativeWindowSize", -100, 0, 100, 0, 100, 100},
        AxisCase{"noOverflowForHugeSizes", INT_MIN32, INT_MAX32, INT_MAX32, 0, 0, INT_MAX32},
        AxisCase{"noOverflowForHugeWindow", INT_MAX32, INT_MIN32, 0, INT_MIN32, INT_MAX32, INT_MIN32}),
    [](const testing::TestParamInfo<AxisCase>& param) { return std::string(param.param.name); });

TEST(DisplayRecords, displayModeTextForm)
{
    EXPECT_EQ(toUtf8(Graphics::DisplayMode(1920, 1080, 60, 24).toString()), "1920x1080, bpp: 24, hz: 60");
    // The constructor takes the refresh rate before the bits per pixel, while the text gives them
    // the other way round. The monitor handle does not appear in the text.
    EXPECT_EQ(toUtf8(DesktopDisplayMode(nullptr, 640, 480, 0, 32).toString()), "640x480, bpp: 32, hz: 0");
    // Zero and negative values are printed as they stand; the record neither rejects nor corrects
    // them.
    EXPECT_EQ(toUtf8(Graphics::DisplayMode(-1, 0, -60, 8).toString()), "-1x0, bpp: 8, hz: -60");
}

TEST(DisplayRecords, bufferFormatTextForm)
{
    EXPECT_EQ(toUtf8(Graphics::BufferFormat(8, 8, 8, 8, 16, 0, 0, false).toString()),
              "r: 8, g: 8, b: 8, a: 8, depth: 16, stencil: 0, num samples: 0, coverage sampling: false");
    // Every value differs from the one in the first case, so a field printed from a constant or
    // from the wrong member shows up. The flag is printed as a word, not as 1 or 0.
    EXPECT_EQ(toUtf8(Graphics::BufferFormat(5, 6, 5, 0, 24, 8, 4, true).toString()),
              "r: 5, g: 6, b: 5, a: 0, depth: 24, stencil: 8, num samples: 4, coverage sampling: true");
}

} // namespace
} // namespace zid
