// The patch finder of the window pictures on pictures drawn here: the solid inside of a disc
// apart from the strokes that touch it, colours within a tolerance, cells that bridge a gap, and
// the world's y-up rows.

#include "GameScreen.hpp"

#include <cstdint>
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

} // namespace
} // namespace skyloftball::e2e
