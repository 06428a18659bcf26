// The patch finder of the window pictures on pictures drawn here: the solid inside of a disc
// apart from the strokes that touch it, colours within a tolerance, cells that bridge a gap, and
// the world's y-up rows; and where the picture waits let off pixels for a player standing near.

#include "GameScreen.hpp"

#include <cstdint>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

namespace skyloftball::e2e
{
namespace
{

constexpr uint32_t FIELD = 0x1e1e50;
constexpr uint32_t RED = 0xc83232;

// A picture of `width` by `height` field pixels (rows from the top).
Picture fieldOf(int width, int height)
{
    Picture picture;
    picture.width = width;
    picture.height = height;
    picture.rgba.resize(static_cast<size_t>(width) * height * 4);
    for (size_t i = 0; i < picture.rgba.size(); i += 4)
    {
        picture.rgba[i] = (FIELD >> 16) & 0xff;
        picture.rgba[i + 1] = (FIELD >> 8) & 0xff;
        picture.rgba[i + 2] = FIELD & 0xff;
        picture.rgba[i + 3] = 0xff;
    }
    return picture;
}

void fill(Picture& picture, int left, int top, int width, int height, uint32_t rgb)
{
    for (int y = top; y < top + height; ++y)
    {
        for (int x = left; x < left + width; ++x)
        {
            uint8_t* p = &picture.rgba[(static_cast<size_t>(y) * picture.width + x) * 4];
            p[0] = (rgb >> 16) & 0xff;
            p[1] = (rgb >> 8) & 0xff;
            p[2] = rgb & 0xff;
        }
    }
}

// A 40 by 30 picture of the world area (100, 200): a 10 by 10 red square at (5, 5) from the top
// left, a one-pixel red line leaving its right side, and a second square 2 pixels right of the
// line's end.
Picture squareLineSquare()
{
    Picture picture = fieldOf(40, 30);
    fill(picture, 5, 5, 10, 10, RED);
    fill(picture, 15, 9, 10, 1, RED);
    fill(picture, 27, 5, 10, 10, RED);
    return picture;
}

const Area AREA{100, 200, 40, 30};

struct FindCase
{
    const char* name;
    uint32_t rgb;
    int tolerance;
    int gap;
    size_t minimum;
    int solid;
    // The patches expected, largest first: pixels, then the box (left, bottom, right, top).
    std::vector<std::vector<int>> patches;
};

class PatchFinder : public testing::TestWithParam<FindCase>
{
};

TEST_P(PatchFinder, findsThePatchesOfTheColour)
{
    const FindCase& c = GetParam();
    const std::vector<Patch> found =
        patchesOf(squareLineSquare(), AREA, c.rgb, c.tolerance, c.gap, c.minimum, c.solid);
    ASSERT_EQ(found.size(), c.patches.size());
    for (size_t i = 0; i < found.size(); ++i)
    {
        const std::vector<int> box{static_cast<int>(found[i].pixels), found[i].left, found[i].bottom,
                                   found[i].right, found[i].top};
        EXPECT_EQ(box, c.patches[i]) << "patch " << i;
    }
}

// Rows 5 to 14 from the top of the 30-row area at y 200 are world rows 224 down to 215.
INSTANTIATE_TEST_SUITE_P(
    GameScreen, PatchFinder,
    testing::Values(
        // The line joins the first square; the 2-pixel gap parts the second one.
        FindCase{"exactColourOnePixelCells",
                 RED,
                 0,
                 1,
                 1,
                 0,
                 {{110, 105, 215, 124, 224}, {100, 127, 215, 136, 224}}},
        // Cells of 4 pixels bridge the gap: one patch over all three.
        FindCase{"cellsBridgeAGap", RED, 0, 4, 1, 0, {{210, 105, 215, 136, 224}}},
        // Only the insides count: 6 by 6 of each square, and the line not at all.
        FindCase{"solidInsidesLeaveTheLineOut",
                 RED,
                 0,
                 1,
                 1,
                 2,
                 {{36, 107, 217, 112, 222}, {36, 129, 217, 134, 222}}},
        FindCase{"minimumLeavesSmallPatchesOut", RED, 0, 1, 101, 0, {{110, 105, 215, 124, 224}}},
        FindCase{"toleranceTakesANearColour",
                 0xc43636,
                 4,
                 1,
                 1,
                 2,
                 {{36, 107, 217, 112, 222}, {36, 129, 217, 134, 222}}},
        FindCase{"aColourFartherThanTheToleranceIsNone", 0xc43636, 3, 1, 1, 0, {}}),
    [](const testing::TestParamInfo<FindCase>& param) { return param.param.name; });

TEST(GameScreen, patchFinderOfAnEmptyPictureFindsNothing)
{
    EXPECT_TRUE(patchesOf(Picture{}, AREA, RED).empty());
}

// The area looked at for players holds the area and the reach of a player around it, inside the
// window.
TEST(GameScreen, theAreaAroundReachesOutAsFarAsTheWindowAllows)
{
    const Area middle = aroundOf(Area{200, 200, 200, 40});
    EXPECT_EQ((std::vector<int>{middle.x, middle.y, middle.width, middle.height}),
              (std::vector<int>{136, 136, 328, 168}));
    const Area top = aroundOf(Area{0, 440, 640, 40});
    EXPECT_EQ((std::vector<int>{top.x, top.y, top.width, top.height}), (std::vector<int>{0, 376, 640, 104}));
}

// Where a player stands next to the words (200, 200) to (400, 240): a patch drawn into the picture
// of the area around them (64 pixels each way, rows from the top) at (left, top).
struct StandingCase
{
    const char* name;
    int left;
    int top;
    int width;
    int height;
    // Whether the screen itself shows that colour there (the golden matches it).
    bool shownByScreen;
    // Whether the words' pixel just by the patch is let off.
    bool letOff;
};

class StandingPlayers : public testing::TestWithParam<StandingCase>
{
};

TEST_P(StandingPlayers, letOffThePixelsNearAPlayerOnly)
{
    const StandingCase& c = GetParam();
    const Area words{200, 200, 200, 40};
    const Area around = aroundOf(words);
    Picture picture = fieldOf(around.width, around.height);
    fill(picture, c.left, c.top, c.width, c.height, RED);
    const std::vector<bool> near =
        nearPlayers(picture, around, words, [&c](size_t) { return c.shownByScreen; });
    ASSERT_EQ(near.size(), size_t(words.width) * words.height);
    // The words' lowest row starts 64 pixels into the picture; the pixel above the patch's
    // corner, and the words' far upper corner, out of reach.
    EXPECT_EQ(near[size_t(39) * words.width + (c.left - 64)], c.letOff);
    EXPECT_FALSE(near[size_t(words.width) - 1]);
}

INSTANTIATE_TEST_SUITE_P(Patches, StandingPlayers,
                         testing::Values(
                             // A holder just under the words, whose stall rings reach into them.
                             StandingCase{"aPlayerJustOutsideTheArea", 70, 110, 12, 12, false, true},
                             StandingCase{"aPlayerOnTheWords", 70, 80, 12, 12, false, true},
                             StandingCase{"aPatchTheScreenShows", 70, 80, 12, 12, true, false},
                             // A line as thin as a glyph's stroke.
                             StandingCase{"aStrokeIsNoPlayer", 70, 110, 40, 2, false, false},
                             // Two large discs side by side, just under the words.
                             StandingCase{"twoLargeDiscsArePlayers", 70, 105, 100, 60, false, true},
                             // A dialog's panel over the words, not yet gone after its button.
                             StandingCase{"aPanelIsNoPlayer", 70, 80, 250, 60, false, false}),
                         [](const testing::TestParamInfo<StandingCase>& param) { return param.param.name; });

// The part of a picture of the area around holds the area's own pixels.
TEST(GameScreen, cutOutTakesTheAreasPixels)
{
    const Area words{200, 200, 200, 40};
    const Area around = aroundOf(words);
    Picture picture = fieldOf(around.width, around.height);
    // The words' top-left and bottom-right pixels, and one just outside them.
    fill(picture, 64, 64, 1, 1, RED);
    fill(picture, 263, 103, 1, 1, RED);
    fill(picture, 63, 64, 1, 1, RED);
    const Picture part = cutOut(picture, around, words);
    ASSERT_EQ(part.width, words.width);
    ASSERT_EQ(part.height, words.height);
    EXPECT_EQ(part.rgb(0, 0), RED);
    EXPECT_EQ(part.rgb(199, 39), RED);
    EXPECT_EQ(part.rgb(1, 0), FIELD);
    EXPECT_EQ(part.commonest(), FIELD);
    size_t red = 0;
    for (int y = 0; y < part.height; ++y)
    {
        for (int x = 0; x < part.width; ++x)
        {
            red += part.rgb(x, y) == RED ? 1 : 0;
        }
    }
    EXPECT_EQ(red, 2u);
}

// A failure's file is named for the process and the test, so that no later test overwrites it.
TEST(GameScreen, aKeptFileIsNamedForTheProcessAndTheRunningTest)
{
    const std::filesystem::path kept = keptFile("level-won-actual.png");
    EXPECT_EQ(kept.parent_path(), std::filesystem::temp_directory_path());
    EXPECT_EQ(kept.filename().string(), "skyloftball-e2e-" + std::to_string(::getpid()) +
                                            "-GameScreen-aKeptFileIsNamedForTheProcessAndTheRunningTest-"
                                            "level-won-actual.png");
}

} // namespace
} // namespace skyloftball::e2e
