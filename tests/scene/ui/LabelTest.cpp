// Labels without a GL context: sizes, text changes and what they invalidate, wrapping and the
// ellipsis, alignment, the font scale put on a shared font and taken off again, errors and the
// colours a label draws in.

#include "scene/ui/Label.hpp"

#include "graphics/g2d/BitmapFont.hpp"
#include "graphics/g2d/BitmapFontCache.hpp"
#include "graphics/g2d/GlyphLayout.hpp"
#include "scene/Stage.hpp"
#include "scene/ui/Container.hpp"
#include "scene/ui/WidgetTestSupport.hpp"
#include "support/QuadRecordingBatch.hpp"
#include "utils/Align.hpp"
#include "utils/Errors.hpp"
#include "utils/StringBuilder.hpp"

#include <climits>
#include <string>

#include <gtest/gtest.h>

namespace zid
{
namespace
{

using widgettest::NotingDrawable;

// Counts its layouts and shows its glyph cache.
class CountingLabel : public Label
{
public:
    using Label::Label;
    // The count goes up before the real layout runs, so a layout that throws is counted too.
    void layout() override
    {
        ++layouts;
        Label::layout();
    }
    // Gives the tests the placed glyphs, from which they read where the text went and in what
    // colour.
    BitmapFontCache& cache() { return getBitmapFontCache(); }
    int layouts = 0;
};

class LabelTest : public widgettest::WidgetFixture
{
protected:
    // The base fixture is set up before the font is asked for. The labels of these tests all use
    // this one font through the shared style.
    void SetUp() override
    {
        WidgetFixture::SetUp();
        font = &letterFont();
        style.font = font;
    }

    // The text measured straight by the font, on one line (or its own lines).
    float textWidth(std::u16string_view text)
    {
        // A fresh layout gives the expected numbers without going through a label, so a mistake in
        // the label's measuring cannot hide in them.
        GlyphLayout layout;
        layout.setText(*font, text);
        return layout.width;
    }
    float textHeight(std::u16string_view text)
    {
        GlyphLayout layout;
        layout.setText(*font, text);
        return layout.height;
    }

    BitmapFont* font = nullptr;
    // A label keeps the address of its style, as the style error test checks. The style therefore
    // lives in the fixture, beyond the labels made in a test, and is filled in before they are
    // built.
    Label::LabelStyle style;
};

// sized tells whether the label starts at its preferred size or at 0 x 0.
struct SizeCase
{
    const char* name;
    const char16_t* text;
    bool sized;
};

class LabelSizeTest : public LabelTest, public ::testing::WithParamInterface<SizeCase>
{
};

// The height adds 2 * 3 = 6 for the descent. An empty label starts at 0 x 0 although its preferred
// height still includes that 6. The minimum width follows the preferred width as long as the label
// does not wrap.
TEST_P(LabelSizeTest, takesItsPreferredSizeOnlyWithAText)
{
    const SizeCase& c = GetParam();
    Label label(c.text, &style);
    // Twice the descent (-3) below the text.
    EXPECT_FLOAT_EQ(label.getPrefWidth(), textWidth(c.text));
    EXPECT_FLOAT_EQ(label.getPrefHeight(), textHeight(c.text) + 6.0f);
    EXPECT_FLOAT_EQ(label.getWidth(), c.sized ? label.getPrefWidth() : 0.0f);
    EXPECT_FLOAT_EQ(label.getHeight(), c.sized ? label.getPrefHeight() : 0.0f);
    EXPECT_FLOAT_EQ(label.getMinWidth(), label.getPrefWidth());
}

INSTANTIATE_TEST_SUITE_P(Label, LabelSizeTest,
                         ::testing::Values(SizeCase{"oneLine", u"abc", true},
                                           SizeCase{"twoLines", u"ab\nabcd", true},
                                           SizeCase{"empty", u"", false}),
                         [](const ::testing::TestParamInfo<SizeCase>& param) { return param.param.name; });

// The padding goes in as top 2, left 3, bottom 4, right 5. The width grows by 3 + 5 = 8 and the
// height by 2 + 4 = 6 on top of the 6 for the descent. The background's minimum size is a lower
// bound: once it is 100 x 50 it exceeds the padded text and is returned instead.
TEST_F(LabelTest, aBackgroundPadsTheTextAndBoundsThePreferredSize)
{
    NotingDrawable background(0.0f, 0.0f);
    background.setPadding(2.0f, 3.0f, 4.0f, 5.0f);
    style.background = &background;
    CountingLabel label(u"abc", &style);
    EXPECT_FLOAT_EQ(label.getPrefWidth(), textWidth(u"abc") + 8.0f);
    EXPECT_FLOAT_EQ(label.getPrefHeight(), textHeight(u"abc") + 6.0f + 6.0f);
    background.setMinSize(100.0f, 50.0f);
    EXPECT_FLOAT_EQ(label.getPrefWidth(), 100.0f);
    EXPECT_FLOAT_EQ(label.getPrefHeight(), 50.0f);

    // Bottom-left in a 100 x 50 label: the text starts inside the left and bottom insets.
    label.setAlignment(Align::bottomLeft);
    label.setSize(100.0f, 50.0f);
    label.validate();
    // The first float of the first vertex is its x, here the left inset.
    EXPECT_FLOAT_EQ(label.cache().getVertices(0)[0], 3.0f);
}

// The new text is compared by content with the current one, in both overloads, and an equal one
// returns before anything is marked. A real change can alter the preferred size, so it marks the
// parent as well.
TEST_F(LabelTest, anEqualTextInvalidatesNothing)
{
    CountingLabel label(u"abc", &style);
    Container parent;
    parent.setActor(&label);
    parent.validate();
    label.validate();
    // Taken after the first layout, so the later comparison shows that none was added.
    const int before = label.layouts;
    ASSERT_FALSE(label.needsLayout());

    label.setText(u"abc");
    EXPECT_FALSE(label.needsLayout());
    EXPECT_FALSE(parent.needsLayout());
    StringBuilder same(u"abc");
    label.setText(same);
    EXPECT_FALSE(label.needsLayout());
    label.validate();
    EXPECT_EQ(label.layouts, before);

    label.setText(u"abd");
    EXPECT_TRUE(label.needsLayout());
    EXPECT_TRUE(parent.needsLayout());
    EXPECT_EQ(label.getText().toString(), u"abd");
}

// Setting an empty text is a change only when there is something to remove.
TEST_F(LabelTest, anEmptyTextEmptiesOnlyALabelWithText)
{
    Label empty(u"", &style);
    empty.validate();
    empty.setText(u"");
    EXPECT_FALSE(empty.needsLayout());

    Label full(u"ab", &style);
    full.validate();
    full.setText(u"");
    EXPECT_TRUE(full.needsLayout());
    EXPECT_EQ(full.getText().size(), 0);
}

// The result says whether the text was written. The label remembers the last number it showed and
// compares numbers, which spares formatting an equal one.
TEST_F(LabelTest, anIntegerIsWrittenOnlyWhenItChanges)
{
    Label label(u"x", &style);
    EXPECT_TRUE(label.setText(42));
    EXPECT_EQ(label.getText().toString(), u"42");
    label.validate();
    EXPECT_FALSE(label.setText(42));
    EXPECT_FALSE(label.needsLayout());

    label.setText(u"abc");
    // The number is the same as before, but the text set in between made the label forget it.
    // Otherwise the label would go on showing abc.
    EXPECT_TRUE(label.setText(42));
    EXPECT_EQ(label.getText().toString(), u"42");
    EXPECT_TRUE(label.setText(-7));
    EXPECT_EQ(label.getText().toString(), u"-7");
}

// On a label that has shown no number, INT32_MIN counts as the number already there. The call
// returns false and the old text stays.
TEST_F(LabelTest, theSmallestIntegerOnALabelThatNeverShowedOneChangesNothing)
{
    Label label(u"abc", &style);
    EXPECT_FALSE(label.setText(INT32_MIN));
    EXPECT_EQ(label.getText().toString(), u"abc");
}

// A wrapped label has no preferred width of its own and derives its height from the width it is
// given. A new width can thus bring a new preferred height, which the layout reports by marking
// the label and its ancestors once more.
TEST_F(LabelTest, aWrappedLabelFollowsItsWidthAndSettlesInTwoLayouts)
{
    CountingLabel label(u"abc abc abc", &style);
    label.setWrap(true);
    EXPECT_FLOAT_EQ(label.getPrefWidth(), 0.0f);
    EXPECT_FLOAT_EQ(label.getMinWidth(), 0.0f);

    // Wide enough for the whole text, so the preferred height is that of one line.
    label.setWidth(200.0f);
    const float oneLine = label.getPrefHeight();
    EXPECT_FLOAT_EQ(oneLine, textHeight(u"abc") + 6.0f);
    // Several rounds let the marks from the first wrapped layouts die down, so the count below
    // starts from a settled label.
    label.validate();
    label.validate();
    label.validate();

    label.layouts = 0;
    label.setWidth(35.0f);
    GlyphLayout wrapped;
    // The expected height comes from wrapping all 11 characters at 35 directly, without a label.
    wrapped.setText(*font, u"abc abc abc", 0, 11, Color::WHITE, 35.0f, Align::left, true, nullptr);
    EXPECT_FLOAT_EQ(label.getPrefHeight(), wrapped.height + 6.0f);
    EXPECT_GT(label.getPrefHeight(), oneLine);
    for (int i = 0; i < 4; ++i)
    {
        label.validate();
    }
    // The first layout finds the new height and marks the label again, the second finds the same
    // height and marks nothing. The remaining two calls do no work.
    EXPECT_EQ(label.layouts, 2);
    // Each of the three words has a line, and so a run, of its own.
    EXPECT_EQ(label.getGlyphLayout().runs.size, 3);
}

// With both settings on, the ellipsis decides: the text stays on one line and is cut to the width.
// The preferred width is still 0, as for a wrapping label, but the height is that of a single
// line.
TEST_F(LabelTest, wrapWithAnEllipsisCutsTheLineInstead)
{
    Label label(u"abc abc abc", &style);
    label.setWrap(true);
    label.setEllipsisOn(true);
    label.setSize(60.0f, 30.0f);
    EXPECT_FLOAT_EQ(label.getPrefWidth(), 0.0f);
    EXPECT_FLOAT_EQ(label.getPrefHeight(), textHeight(u"abc") + 6.0f);
    label.validate();
    const GlyphLayout& layout = label.getGlyphLayout();
    ASSERT_EQ(layout.runs.size, 1);
    const auto& glyphs = layout.runs.items[0]->glyphs;
    ASSERT_GE(glyphs.size, 3);
    // The dots take part in the width limit, so they are the last three glyphs of the one run.
    for (int32_t i = glyphs.size - 3; i < glyphs.size; ++i)
    {
        EXPECT_EQ(glyphs.items[i]->id, u'.');
    }
    EXPECT_LE(layout.width, 60.0f);
}

// Turning the ellipsis on marks nothing, so validate() keeps the old glyphs even though they are
// wider than 40. A caller who wants the change at once has to invalidate the label.
TEST_F(LabelTest, anEllipsisShowsOnlyAfterTheNextInvalidation)
{
    CountingLabel label(u"abcabcabc", &style);
    label.setWidth(40.0f);
    label.validate();
    const int32_t glyphs = label.getGlyphLayout().runs.items[0]->glyphs.size;
    label.setEllipsisOn(true);
    EXPECT_FALSE(label.needsLayout());
    label.validate();
    EXPECT_EQ(label.getGlyphLayout().runs.items[0]->glyphs.size, glyphs);
    label.invalidate();
    label.validate();
    EXPECT_LT(label.getGlyphLayout().runs.items[0]->glyphs.size, glyphs);
}

// The expected values are sums of alignment bits: 1 centre, 2 top, 4 bottom, 8 left, 16 right.
struct AlignCase
{
    const char* name;
    int32_t align;
    int32_t labelAlign;
    int32_t lineAlign;
};

class LabelAlignTest : public LabelTest, public ::testing::WithParamInterface<AlignCase>
{
};

TEST_P(LabelAlignTest, keepsTheLabelAlignmentAndOneLineAlignment)
{
    const AlignCase& c = GetParam();
    Label label(u"ab", &style);
    label.validate();
    label.setAlignment(c.align);
    EXPECT_EQ(label.getLabelAlign(), c.labelAlign);
    EXPECT_EQ(label.getLineAlign(), c.lineAlign);
}

INSTANTIATE_TEST_SUITE_P(Label, LabelAlignTest,
                         ::testing::Values(AlignCase{"topRight", Align::top | Align::right, 18, 16},
                                           AlignCase{"top", Align::top, 2, 1},
                                           AlignCase{"leftAndRight", Align::left | Align::right, 24, 8},
                                           AlignCase{"bottomLeft", Align::bottomLeft, 12, 8}),
                         [](const ::testing::TestParamInfo<AlignCase>& param) { return param.param.name; });

// A single line is laid out across the full label width, so its line alignment alone decides where
// it starts. Text of several lines is placed as a block by the label alignment, and the line
// alignment works inside that block.
TEST_F(LabelTest, oneLineFollowsTheLineAlignmentAndABlockTheLabelAlignment)
{
    // Right label alignment, left line alignment, in a 200 wide label.
    CountingLabel line(u"ab", &style);
    line.setSize(200.0f, 40.0f);
    line.setAlignment(Align::right, Align::left);
    line.validate();
    CountingLabel block(u"ab\nab", &style);
    block.setSize(200.0f, 40.0f);
    block.setAlignment(Align::right, Align::left);
    block.validate();
    // The first vertex of the first glyph.
    EXPECT_FLOAT_EQ(line.cache().getVertices(0)[0], 0.0f);
    EXPECT_FLOAT_EQ(block.cache().getVertices(0)[0], 200.0f - block.getGlyphLayout().width);

    // The form with one argument sets both alignments, so the single line now moves to the right
    // edge.
    line.setAlignment(Align::right);
    line.validate();
    EXPECT_FLOAT_EQ(line.cache().getVertices(0)[0], 200.0f - line.getGlyphLayout().width);
}

// Both labels share one font. A label puts its own scale on the font to measure or lay out and
// then restores the earlier one, or the next label using the font would be measured at the wrong
// size.
TEST_F(LabelTest, fontScalesApplyOnlyWhileMeasuring)
{
    Label plain(u"abc", &style);
    Label twice(u"abc", &style);
    twice.setFontScale(2.0f);
    const float width = plain.getPrefWidth();
    EXPECT_FLOAT_EQ(twice.getPrefWidth(), 2.0f * width);
    twice.validate();
    EXPECT_FLOAT_EQ(font->getScaleX(), 1.0f);
    EXPECT_FLOAT_EQ(font->getScaleY(), 1.0f);
    // Without this mark the cached width would be returned, and the check would say nothing about
    // the state of the font.
    plain.invalidate();
    EXPECT_FLOAT_EQ(plain.getPrefWidth(), width);

    // Set back to 1, a label measures at 1 whatever the font's own scale.
    font->getData().setScale(1.5f);
    // The width was first measured with the font at 1 and must come out the same with the font at
    // 1.5. Afterwards the font is back at 1.5, its own scale, and not at 1.
    twice.setFontScale(1.0f);
    EXPECT_FLOAT_EQ(twice.getPrefWidth(), width);
    EXPECT_FLOAT_EQ(font->getScaleX(), 1.5f);
}

// The error is raised while the label is applying its scale, so the font must be left as it was
// even when the measuring is abandoned halfway.
TEST_F(LabelTest, aZeroScaleFailsAndTheFontKeepsItsScale)
{
    Label label(u"abc", &style);
    label.setFontScale(0.0f, 1.0f);
    try
    {
        label.getPrefWidth();
        FAIL() << "no error";
    }
    catch (const ArgumentError& e)
    {
        EXPECT_STREQ(e.what(), "scaleX cannot be 0.");
    }
    EXPECT_FLOAT_EQ(font->getScaleX(), 1.0f);
    // The other axis, reached through a layout this time and not through the getter.
    label.setFontScale(1.0f, 0.0f);
    EXPECT_THROW(label.validate(), ArgumentError);
    EXPECT_FLOAT_EQ(font->getScaleY(), 1.0f);
}

// Both ways of giving a label a style refuse the same two mistakes with the same checks. A refused
// setStyle() leaves the label with the style it had.
TEST_F(LabelTest, styleErrors)
{
    Label::LabelStyle noFont;
    struct Case
    {
        Label::LabelStyle* style;
        const char* message;
    };
    for (const Case& c : {Case{nullptr, "style cannot be null."}, Case{&noFont, "Missing LabelStyle font."}})
    {
        try
        {
            Label label(u"x", c.style);
            // Does not end the test, unlike FAIL(), so the setStyle() check and the remaining case
            // still run.
            ADD_FAILURE() << c.message;
        }
        catch (const ArgumentError& e)
        {
            EXPECT_STREQ(e.what(), c.message);
        }
        Label label(u"x", &style);
        EXPECT_THROW(label.setStyle(c.style), ArgumentError);
        EXPECT_EQ(&label.getStyle(), &style);
    }
}

struct ColorCase
{
    const char* name;
    bool fontColor;
    bool background;
};

class LabelColorTest : public LabelTest, public ::testing::WithParamInterface<ColorCase>
{
};

// The label's alpha is multiplied by the parent's, 0.8 * 0.5 = 0.4, and the background is drawn in
// that colour. The text is tinted by the font colour on top: (1, 0.5, 1, 0.4) times (0.5, 1, 0.25,
// 1) gives (0.5, 0.5, 0.25, 0.4). Without a font colour the text has the label's own colour.
TEST_P(LabelColorTest, drawsInItsColourTimesTheFontColour)
{
    const ColorCase& c = GetParam();
    Color fontColor(0.5f, 1.0f, 0.25f, 1.0f);
    NotingDrawable background(4.0f, 4.0f);
    style.fontColor = c.fontColor ? &fontColor : nullptr;
    // An if rather than ?:, over which gcc's sanitizer build sees an uninitialised conversion to
    // the virtual base.
    if (c.background)
    {
        style.background = &background;
    }
    CountingLabel label(u"ab", &style);
    label.setPosition(10.0f, 20.0f);
    label.setColor(1.0f, 0.5f, 1.0f, 0.8f);
    testing::QuadRecordingBatch quads;
    label.draw(quads, 0.5f);

    const Color own(1.0f, 0.5f, 1.0f, 0.4f);
    if (c.background)
    {
        ASSERT_EQ(background.notes.size(), 1u);
        EXPECT_EQ(background.notes[0].color, own);
        EXPECT_FLOAT_EQ(background.notes[0].x, 10.0f);
        EXPECT_FLOAT_EQ(background.notes[0].width, label.getWidth());
        // The batch keeps the colour of the background.
        EXPECT_EQ(quads.getColor(), own);
    }
    Color text = own;
    if (c.fontColor)
    {
        text.mul(fontColor);
    }
    // The glyphs are kept at the label's position, so drawing needs no translation of the batch.
    EXPECT_FLOAT_EQ(label.cache().getX(), 10.0f);
    EXPECT_FLOAT_EQ(label.cache().getY(), 20.0f);
    EXPECT_FALSE(quads.quads.empty());
    EXPECT_EQ(quads.quads.back().kind, testing::Quad::Kind::vertices);
    // A vertex starts with x and y, and its third float is the colour packed into one float. The
    // comparison is therefore made on the packed form.
    EXPECT_FLOAT_EQ(quads.quads.back().vertices[2], text.toFloatBits());
}

INSTANTIATE_TEST_SUITE_P(Label, LabelColorTest,
                         ::testing::Values(ColorCase{"plain", false, false},
                                           ColorCase{"fontColor", true, false},
                                           ColorCase{"background", false, true},
                                           ColorCase{"fontColorAndBackground", true, true}),
                         [](const ::testing::TestParamInfo<ColorCase>& param) { return param.param.name; });

// Moving a label changes neither its size nor its text, so the glyphs laid out by the first draw
// are kept and merely shifted to x = 5.
TEST_F(LabelTest, anUnchangedLabelIsNotLaidOutAgainWhenDrawn)
{
    CountingLabel label(u"abc", &style);
    testing::QuadRecordingBatch quads;
    label.draw(quads, 1.0f);
    label.moveBy(5.0f, 0.0f);
    label.draw(quads, 1.0f);
    EXPECT_EQ(label.layouts, 1);
    EXPECT_FLOAT_EQ(label.cache().getX(), 5.0f);
}

// A name, once set, replaces the whole text. Without one, a subclass adds its own class name after
// Label.
TEST_F(LabelTest, textForm)
{
    Label label(u"ab", &style);
    EXPECT_EQ(label.toString(), u"Label: ab");
    CountingLabel local(u"cd", &style);
    EXPECT_EQ(local.toString(), u"Label CountingLabel: cd");
    label.setName(std::u16string(u"title"));
    EXPECT_EQ(label.toString(), u"title");
}

} // namespace
} // namespace zid
