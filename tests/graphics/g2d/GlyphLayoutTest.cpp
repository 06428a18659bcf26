// Glyph layout on a synthetic font: 10-pixel letters (advance 10, image 10 wide, no offsets), a
// 5-pixel blank, a narrow i (image 3, advance 4) and a dot (image 2, advance 3); line height 20,
// cap height 10, blank lines at half height. Every case is one layout compared by its text form,
// glyph count, colour pairs and height.

#include "graphics/g2d/GlyphLayout.hpp"

#include "graphics/Color.hpp"
#include "graphics/g2d/BitmapFont.hpp"
#include "utils/Text.hpp"

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace zid
{
namespace
{

using Data = BitmapFont::BitmapFontData;
using Glyph = BitmapFont::Glyph;

// The font data takes ownership of the glyph and files it under its character code. Adding a code
// a second time puts the new glyph in place of the old one, which testFont relies on for i and the
// dot. A kerning set on the replaced glyph would be lost with it.
void addGlyph(Data& data, char16_t c, int32_t width, int32_t advance)
{
    auto glyph = std::make_unique<Glyph>();
    glyph->id = c;
    glyph->width = width;
    glyph->height = 10;
    glyph->xadvance = advance;
    data.setGlyph(c, std::move(glyph));
}

// Each call builds fresh data, so a test may change the scale, a kerning or the missing glyph
// without touching another test. No missing glyph is set here: a character the font lacks then
// leaves no glyph in the run, as with the snowman in truncationCountsCharacters, whose run reads
// "cc..".
std::unique_ptr<Data> testFont(bool markup)
{
    auto data = std::make_unique<Data>();
    // Codes 33 to 126 are the printable ASCII characters after the blank. Brackets, # and digits
    // are therefore drawable, so a tag that is not parsed shows up in the width: [NOPE] comes out
    // as 6 glyphs and 60 pixels.
    for (char16_t c = 33; c < 127; ++c)
    {
        addGlyph(*data, c, 10, 10);
    }
    // The blank has code 32, just below the loop's range, so it needs its own call. Its image is
    // as wide as its advance, which makes a line holding a single blank 5 pixels wide.
    addGlyph(*data, u' ', 5, 5);
    // This has to follow the loop, which would otherwise overwrite the narrow glyph with a
    // 10-pixel one. The image is narrower than the advance so that the tests can tell the two
    // apart: the last glyph of a line counts with its image width, so "ii" is 4 + 3 = 7 wide and
    // not 8.
    addGlyph(*data, u'i', 3, 4);
    // The same rule for the dot: ".." measures 3 + 2 = 5, and "ccc." measures 30 + 2 = 32.
    addGlyph(*data, u'.', 2, 3);
    // The glyph for a must already exist here, and must not be added again afterwards. The pair
    // works in one direction, a followed by b, so "ab" is 10 + 3 + 10 = 23 wide.
    data->getGlyph(u'a')->setKerning(u'b', 3);
    data->lineHeight = 20.0f;
    // Negative because y grows upwards: the second line of a layout sits at y -20. It is a
    // separate field from lineHeight, so keep the two at the same size with opposite signs when
    // changing either.
    data->down = -20.0f;
    // A layout of one line is this high, and a line feed after a line with glyphs adds 20 more:
    // two lines give 30, three give 50.
    data->capHeight = 10.0f;
    data->spaceXadvance = 5.0f;
    // Applies to a line with no characters at all. In "c\n\nd" the first feed moves down 20 and
    // the second, on the empty line, 10, so d sits at -30 and the height is 10 + 30 = 40. A line
    // holding a blank is not empty and takes the full 20, which puts d at -40.
    data->blankLineScale = 0.5f;
    data->markupEnabled = markup;
    return data;
}

// The integer form keeps alpha in the highest byte and red in the lowest, as the row for
// [#FF000080] shows by expecting 0x800000FF. Comparing integers makes the colour checks exact.
const int32_t W = Color::WHITE.toIntBits();
const int32_t RED = Color::RED.toIntBits();

// The rows are filled by position, so a field added or moved here shifts the meaning of the values
// in each row below.
struct Case
{
    // Becomes the last part of the test's name, so it must be unique among the rows and use only
    // letters, digits and underscores, as GoogleTest requires.
    const char* name;
    const char16_t* text;
    bool markup;
    // Without wrapping, 0 leaves alignment with no width to work in, and the line is placed around
    // the origin: a centred "cccc", 40 wide, starts at -20. With a target of 100 it starts at (100
    // - 40) / 2 = 30.
    float targetWidth;
    // Read as bits. The left bit wins even when combined with centre, and a value with neither bit
    // aligns right, so 0 places a 40-pixel line in a target of 100 at x 60.
    int32_t halign;
    // With a target of 25, "cc dd" breaks because the first d would reach 35; the blank at the
    // break is dropped and dd starts at x 0. A word too long for the target is split between
    // letters, and a line keeps at least one glyph even when that glyph alone is close to the
    // limit.
    bool wrap;
    const char16_t* truncate; // null: none
    // The first line is width x height, followed by one line per run with its text, x, y and
    // width. A layout without runs gives an empty string, so its height can be checked only
    // through the separate field.
    const char16_t* expected; // the layout's text form
    int32_t glyphCount;
    // Pairs of a glyph index and the colour that holds from that glyph on. The index runs through
    // the whole layout and skips dropped blanks: "cc [RED]dd" wrapped gives {0, W, 2, RED}. A tag
    // before the first glyph replaces the base colour in pair 0, and a tag with no glyph after it
    // adds nothing. Three hex digits are taken as the leading ones, so f00 reads as f00000 and
    // yields red F0 with full alpha.
    std::vector<int32_t> colors;
    // Checked on its own because the text form can be empty: a lone line feed has no run, yet its
    // height is 10 + 20 x 0.5 = 20.
    float height;
};

// Holds no state. It exists so that the test body and the table of rows can refer to the same
// parameterised suite; the font is built inside the test because it depends on the row.
class GlyphLayoutCases : public ::testing::TestWithParam<Case>
{
};

// Runs once per row. The four checks complement each other: the text form shows placement, while
// dropped or undrawable characters, colours and the height of a layout without runs need the other
// three.
TEST_P(GlyphLayoutCases, laysOut)
{
    const Case& c = GetParam();
    const auto data = testFont(c.markup);
    // A string object gives the length that serves as the end of the range, so each row lays out
    // its whole text.
    const std::u16string text = c.text;
    // setText takes the truncation text as a pointer to a string, with null for none. The optional
    // keeps that string alive through the call below and keeps an absent text distinct from an
    // empty one.
    const std::optional<std::u16string> truncate =
        c.truncate ? std::optional<std::u16string>(c.truncate) : std::nullopt;
    GlyphLayout layout;
    layout.setText(*data, text, 0, static_cast<int32_t>(text.size()), Color::WHITE, c.targetWidth, c.halign,
                   c.wrap, truncate ? &*truncate : nullptr);
    // Both sides are turned into UTF-8 so that a failure prints readable text rather than 16-bit
    // code units.
    EXPECT_EQ(toUtf8(layout.toString()), toUtf8(c.expected));
    EXPECT_EQ(layout.glyphCount, c.glyphCount);
    // Copies the used part of the array, up to size, so that spare capacity behind it does not
    // enter the comparison and a failure lists the whole sequence.
    EXPECT_EQ(std::vector<int32_t>(layout.colors.items, layout.colors.items + layout.colors.size), c.colors);
    EXPECT_FLOAT_EQ(layout.height, c.height);
}

constexpr int32_t LEFT = Align::left;

// Widths in the rows follow one sum: advances with kerning for all glyphs but the last, plus the
// image width of the last. Truncation shows it: with a target of 35 and ".", three letters and the
// dot make 32, a fourth letter would not fit, and the rest of the text, later lines included, is
// dropped. Kerning survives a colour tag, so "a[RED]b" stays one run of 23, but not a line feed.
// The closing lambda names each test after its row.
INSTANTIATE_TEST_SUITE_P(
    Layout, GlyphLayoutCases,
    ::testing::Values(Case{"oneLine",
                           u"ab",
                           false,
                           0,
                           LEFT,
                           false,
                           nullptr,
                           u"23.0x10.0\nab, 0.0, 0.0, 23.0",
                           2,
                           {0, W},
                           10},
                      Case{"singleLineFeed", u"\n", false, 0, LEFT, false, nullptr, u"", 0, {0, W}, 20},
                      Case{"trailingLineFeed",
                           u"c\n",
                           false,
                           0,
                           LEFT,
                           false,
                           nullptr,
                           u"10.0x30.0\nc, 0.0, 0.0, 10.0",
                           1,
                           {0, W},
                           30},
                      Case{"emptyLineIsScaled",
                           u"c\n\nd",
                           false,
                           0,
                           LEFT,
                           false,
                           nullptr,
                           u"10.0x40.0\nc, 0.0, 0.0, 10.0\nd, 0.0, -30.0, 10.0",
                           2,
                           {0, W},
                           40},
                      Case{"blankLineIsNotEmpty",
                           u"c\n \nd",
                           false,
                           0,
                           LEFT,
                           false,
                           nullptr,
                           u"10.0x50.0\nc, 0.0, 0.0, 10.0\n , 0.0, -20.0, 5.0\nd, 0.0, -40.0, 10.0",
                           3,
                           {0, W},
                           50},
                      Case{"wrapDropsTheBlank",
                           u"cc dd",
                           false,
                           25,
                           LEFT,
                           true,
                           nullptr,
                           u"20.0x30.0\ncc, 0.0, 0.0, 20.0\ndd, 0.0, -20.0, 20.0",
                           4,
                           {0, W},
                           30},
                      Case{"longWordBreaksBeforeTheOverflow",
                           u"cccc",
                           false,
                           25,
                           LEFT,
                           true,
                           nullptr,
                           u"20.0x30.0\ncc, 0.0, 0.0, 20.0\ncc, 0.0, -20.0, 20.0",
                           4,
                           {0, W},
                           30},
                      Case{"everyLineKeepsOneGlyph",
                           u"ccc",
                           false,
                           15,
                           LEFT,
                           true,
                           nullptr,
                           u"10.0x50.0\nc, 0.0, 0.0, 10.0\nc, 0.0, -20.0, 10.0\nc, 0.0, -40.0, 10.0",
                           3,
                           {0, W},
                           50},
                      Case{"leadingBlanksLeaveNoRun",
                           u"   cc",
                           false,
                           24,
                           LEFT,
                           true,
                           nullptr,
                           u"20.0x30.0\ncc, 0.0, -20.0, 20.0",
                           2,
                           {0, W},
                           30},
                      Case{"toleranceOfTheFitTest",
                           u"ccc",
                           false,
                           29.99995f,
                           LEFT,
                           true,
                           nullptr,
                           u"30.0x10.0\nccc, 0.0, 0.0, 30.0",
                           3,
                           {0, W},
                           10},
                      Case{"narrowTargetIsRaised",
                           u"ii",
                           false,
                           1,
                           LEFT,
                           true,
                           nullptr,
                           u"7.0x10.0\nii, 0.0, 0.0, 7.0",
                           2,
                           {0, W},
                           10},
                      Case{"center",
                           u"cccc",
                           false,
                           100,
                           Align::center,
                           false,
                           nullptr,
                           u"40.0x10.0\ncccc, 30.0, 0.0, 40.0",
                           4,
                           {0, W},
                           10},
                      Case{"right",
                           u"cccc",
                           false,
                           100,
                           Align::right,
                           false,
                           nullptr,
                           u"40.0x10.0\ncccc, 60.0, 0.0, 40.0",
                           4,
                           {0, W},
                           10},
                      Case{"noBitsAlignsRight",
                           u"cccc",
                           false,
                           100,
                           0,
                           false,
                           nullptr,
                           u"40.0x10.0\ncccc, 60.0, 0.0, 40.0",
                           4,
                           {0, W},
                           10},
                      Case{"leftWinsOverCenter",
                           u"cccc",
                           false,
                           100,
                           LEFT | Align::center,
                           false,
                           nullptr,
                           u"40.0x10.0\ncccc, 0.0, 0.0, 40.0",
                           4,
                           {0, W},
                           10},
                      Case{"centredOnTheOriginWithoutTarget",
                           u"cccc",
                           false,
                           0,
                           Align::center,
                           false,
                           nullptr,
                           u"40.0x10.0\ncccc, -20.0, 0.0, 40.0",
                           4,
                           {0, W},
                           10},
                      Case{"truncateCutsTheFirstOverflowingLine",
                           u"cccc dddd\nee",
                           false,
                           35,
                           LEFT,
                           false,
                           u".",
                           u"32.0x10.0\nccc., 0.0, 0.0, 32.0",
                           4,
                           {0, W},
                           10},
                      Case{"truncationTextAlone",
                           u"cccc",
                           false,
                           5,
                           LEFT,
                           false,
                           u"..",
                           u"5.0x10.0\n.., 0.0, 0.0, 5.0",
                           2,
                           {0, W},
                           10},
                      Case{"truncationCountsCharacters",
                           u"cccc",
                           false,
                           25,
                           LEFT,
                           false,
                           u".\u2603.",
                           u"25.0x10.0\ncc.., 0.0, 0.0, 25.0",
                           5,
                           {0, W},
                           10},
                      Case{"markupOffDrawsTags",
                           u"[RED]c[[",
                           false,
                           0,
                           LEFT,
                           false,
                           nullptr,
                           u"80.0x10.0\n[RED]c[[, 0.0, 0.0, 80.0",
                           8,
                           {0, W},
                           10},
                      Case{"namedColourAndPop",
                           u"[RED]a[]b",
                           true,
                           0,
                           LEFT,
                           false,
                           nullptr,
                           u"23.0x10.0\nab, 0.0, 0.0, 23.0",
                           2,
                           {0, RED, 1, W},
                           10},
                      Case{"escapedBracket",
                           u"[[c",
                           true,
                           0,
                           LEFT,
                           false,
                           nullptr,
                           u"20.0x10.0\n[c, 0.0, 0.0, 20.0",
                           2,
                           {0, W},
                           10},
                      Case{"threeHexDigitsAreLeading",
                           u"[#f00]c",
                           true,
                           0,
                           LEFT,
                           false,
                           nullptr,
                           u"10.0x10.0\nc, 0.0, 0.0, 10.0",
                           1,
                           {0, static_cast<int32_t>(0xFF0000F0u)},
                           10},
                      Case{"sixHexDigits",
                           u"[#ff0000]c",
                           true,
                           0,
                           LEFT,
                           false,
                           nullptr,
                           u"10.0x10.0\nc, 0.0, 0.0, 10.0",
                           1,
                           {0, RED},
                           10},
                      Case{"eightHexDigits",
                           u"[#FF000080]c",
                           true,
                           0,
                           LEFT,
                           false,
                           nullptr,
                           u"10.0x10.0\nc, 0.0, 0.0, 10.0",
                           1,
                           {0, static_cast<int32_t>(0x800000FFu)},
                           10},
                      // Seven digits are the plain number 0x01234567: red 01, green 23, blue 45,
                      // alpha 67, with no opaque alpha added.
                      Case{"sevenHexDigitsAreAPlainNumber",
                           u"[#1234567]c",
                           true,
                           0,
                           LEFT,
                           false,
                           nullptr,
                           u"10.0x10.0\nc, 0.0, 0.0, 10.0",
                           1,
                           {0, static_cast<int32_t>(0x67452301u)},
                           10},
                      Case{"nineHexDigitsAreText",
                           u"[#123456789]",
                           true,
                           0,
                           LEFT,
                           false,
                           nullptr,
                           u"120.0x10.0\n[#123456789], 0.0, 0.0, 120.0",
                           12,
                           {0, W},
                           10},
                      Case{"noHexDigitIsText",
                           u"[#]",
                           true,
                           0,
                           LEFT,
                           false,
                           nullptr,
                           u"30.0x10.0\n[#], 0.0, 0.0, 30.0",
                           3,
                           {0, W},
                           10},
                      Case{"badHexDigitIsText",
                           u"[#g]",
                           true,
                           0,
                           LEFT,
                           false,
                           nullptr,
                           u"40.0x10.0\n[#g], 0.0, 0.0, 40.0",
                           4,
                           {0, W},
                           10},
                      Case{"unknownNameIsText",
                           u"[NOPE]",
                           true,
                           0,
                           LEFT,
                           false,
                           nullptr,
                           u"60.0x10.0\n[NOPE], 0.0, 0.0, 60.0",
                           6,
                           {0, W},
                           10},
                      Case{"unclosedTagIsText",
                           u"c[RED",
                           true,
                           0,
                           LEFT,
                           false,
                           nullptr,
                           u"50.0x10.0\nc[RED, 0.0, 0.0, 50.0",
                           5,
                           {0, W},
                           10},
                      Case{"popOfTheBaseColour",
                           u"[]c",
                           true,
                           0,
                           LEFT,
                           false,
                           nullptr,
                           u"10.0x10.0\nc, 0.0, 0.0, 10.0",
                           1,
                           {0, W},
                           10},
                      Case{"tagAtTheEndAddsNoPair",
                           u"c[RED]",
                           true,
                           0,
                           LEFT,
                           false,
                           nullptr,
                           u"10.0x10.0\nc, 0.0, 0.0, 10.0",
                           1,
                           {0, W},
                           10},
                      Case{"kerningAcrossATag",
                           u"a[RED]b",
                           true,
                           0,
                           LEFT,
                           false,
                           nullptr,
                           u"23.0x10.0\nab, 0.0, 0.0, 23.0",
                           2,
                           {0, W, 1, RED},
                           10},
                      Case{"noKerningAcrossALineFeed",
                           u"a\nb",
                           false,
                           0,
                           LEFT,
                           false,
                           nullptr,
                           u"10.0x30.0\na, 0.0, 0.0, 10.0\nb, 0.0, -20.0, 10.0",
                           2,
                           {0, W},
                           30},
                      Case{"wrapKeepsColours",
                           u"cc [RED]dd",
                           true,
                           25,
                           LEFT,
                           true,
                           nullptr,
                           u"20.0x30.0\ncc, 0.0, 0.0, 20.0\ndd, 0.0, -20.0, 20.0",
                           4,
                           {0, W, 2, RED},
                           30},
                      Case{"tagInsideDroppedWhitespace",
                           u"cc [RED] dd",
                           true,
                           25,
                           LEFT,
                           true,
                           nullptr,
                           u"20.0x30.0\ncc, 0.0, 0.0, 20.0\ndd, 0.0, -20.0, 20.0",
                           4,
                           {0, W, 2, RED},
                           30},
                      Case{"trailingWhitespaceKeepsTheNextColour",
                           u"cc [RED] \nd",
                           true,
                           22,
                           LEFT,
                           true,
                           nullptr,
                           u"20.0x30.0\ncc, 0.0, 0.0, 20.0\nd, 0.0, -20.0, 10.0",
                           3,
                           {0, W, 2, RED},
                           30}),
    [](const ::testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });

// A range with equal start and end differs from a text holding just a line feed: it records no
// colour pair, not even the base colour, and its height stays at the cap height of 10 instead of
// 20.
TEST(GlyphLayout, emptyRangeHasOnlyTheCapHeight)
{
    const auto data = testFont(false);
    GlyphLayout layout;
    layout.setText(*data, u"abc", 1, 1, Color::WHITE, 0, Align::left, false, nullptr);
    EXPECT_EQ(layout.runs.size, 0);
    EXPECT_EQ(layout.colors.size, 0);
    EXPECT_FLOAT_EQ(layout.width, 0.0f);
    EXPECT_FLOAT_EQ(layout.height, 10.0f);
    EXPECT_EQ(layout.toString(), u"");
}

TEST(GlyphLayout, rangeAndAdvancesFollowTheScale)
{
    const auto data = testFont(false);
    // The scale must be set before the layout is made, since setText works the scaled advances
    // into the run.
    data->setScale(2.0f);
    GlyphLayout layout;
    // The end of the range is exclusive, so 1 to 3 picks "ab" out of "xabx". The outer letters
    // would show up as extra advances if the bounds were off by one.
    layout.setText(*data, u"xabx", 1, 3, Color::WHITE, 0, Align::left, false, nullptr);
    ASSERT_EQ(layout.runs.size, 1);
    const GlyphLayout::GlyphRun& run = *layout.runs.items[0];
    // A run keeps one more advance than it has glyphs: the entry at 0 belongs to the start of the
    // line, entry 1 leads from a to b, and the final one is the width of the last image.
    ASSERT_EQ(run.xAdvances.size, 3);
    EXPECT_FLOAT_EQ(run.xAdvances.items[1], 26.0f); // (10 + kerning 3) x 2
    // The last image adds 10 x 2 = 20 to this, which gives the 46 checked next.
    EXPECT_FLOAT_EQ(layout.width, 46.0f);
    // The cap height follows the scale as well, 10 x 2.
    EXPECT_FLOAT_EQ(layout.height, 20.0f);
}

TEST(GlyphLayout, rangeOutsideTheTextFails)
{
    const auto data = testFont(false);
    GlyphLayout layout;
    // The end lies one past the two characters of the text. The next call covers the other side, a
    // negative start with a valid end. Both are rejected with an exception and not clamped to the
    // text.
    EXPECT_THROW(layout.setText(*data, u"ab", 1, 3, Color::WHITE, 0, 8, false, nullptr), IndexError);
    EXPECT_THROW(layout.setText(*data, u"ab", -1, 1, Color::WHITE, 0, 8, false, nullptr), IndexError);
}

TEST(GlyphLayout, reuseLeavesNothingBehindAndReturnsRunsToThePool)
{
    const auto data = testFont(true);
    GlyphLayout layout;
    // The 13 counts the five characters of the tag too. At a target of 25 each two-letter word
    // gets its own line, which gives the three runs expected below.
    layout.setText(*data, u"[RED]cc dd ee", 0, 13, Color::WHITE, 25, Align::left, true, nullptr);
    EXPECT_EQ(layout.runs.size, 3);
    // Read after the first layout, because the pool is shared by all layouts and its count depends
    // on what ran before. Only the difference from here on is meaningful.
    const int32_t freeBefore = GlyphLayout::glyphRunPool().getFree();
    layout.setText(*data, u"c", 0, 1, Color::WHITE, 0, Align::left, false, nullptr);
    EXPECT_EQ(layout.toString(), u"10.0x10.0\nc, 0.0, 0.0, 10.0");
    // One pair, index and colour. The text form would not reveal a red pair left over from the
    // first layout, so the size is checked too.
    EXPECT_EQ(layout.colors.size, 2);
    // The second setText hands back the three old runs and takes one for "c", so the pool ends up
    // two runs richer.
    EXPECT_EQ(GlyphLayout::glyphRunPool().getFree(), freeBefore + 3 - 1);
    layout.reset();
    EXPECT_EQ(layout.runs.size, 0);
    EXPECT_EQ(layout.glyphCount, 0);
    // After a reset the height is 0, unlike a layout of an empty range, which still has the cap
    // height.
    EXPECT_FLOAT_EQ(layout.height, 0.0f);
}

TEST(GlyphLayoutRun, appendRunContinuesTheLine)
{
    const auto data = testFont(false);
    GlyphLayout::GlyphRun first;
    // Null as the last argument says that no glyph comes before this text, so the a starts a line
    // without kerning.
    data->getGlyphs(first, u"a", 0, 1, nullptr);
    GlyphLayout::GlyphRun second;
    // Passing the a as the preceding glyph lets the kerning between a and b enter the second run.
    // With null here, the joined run would lose those 3 pixels.
    data->getGlyphs(second, u"bc", 0, 2, first.glyphs.peek());
    first.appendRun(second);
    ASSERT_EQ(first.glyphs.size, 3);
    // The runs hold 2 and 3 advances, one more than their glyphs. At the join, the closing entry
    // of the first and the opening entry of the second become one, leaving 2 + 3 - 1 = 4.
    ASSERT_EQ(first.xAdvances.size, 4);
    // The joined entry: the advance 10 of a plus its kerning 3 towards b.
    EXPECT_FLOAT_EQ(first.xAdvances.items[1], 13.0f);
    EXPECT_FLOAT_EQ(first.xAdvances.items[2], 10.0f);
    first.x = 1.5f;
    // The width prints as 0.0 because neither getGlyphs nor appendRun fills it in, so code that
    // joins runs by hand must set it.
    EXPECT_EQ(first.toString(), u"abc, 1.5, 0.0, 0.0");
}

TEST(GlyphLayout, missingGlyphStandsInAndTakesTheKerningOfTheCharacter)
{
    auto data = testFont(false);
    data->missingGlyph = std::make_unique<Glyph>();
    data->missingGlyph->width = 6;
    data->missingGlyph->xadvance = 7;
    data->getGlyph(u'a')->setKerning(0x2603, -2);
    GlyphLayout layout;
    layout.setText(*data, u"a\u2603", 0, 2, Color::WHITE, 0, Align::left, false, nullptr);
    ASSERT_EQ(layout.runs.size, 1);
    EXPECT_EQ(layout.glyphCount, 2);
    // The advance 10 of a with kerning -2.
    EXPECT_FLOAT_EQ(layout.runs.items[0]->xAdvances.items[1], 8.0f);
    EXPECT_FLOAT_EQ(layout.width, 14.0f);
}

} // namespace
} // namespace zid
