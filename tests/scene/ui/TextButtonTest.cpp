// Text and image buttons without a GL context: the label colour and the picture for each state,
// their style errors, style copies, labels swapped in and out, and the text forms of Table::add.

#include "scene/ui/TextButton.hpp"

#include "scene/Stage.hpp"
#include "scene/ui/ButtonTestSupport.hpp"
#include "scene/ui/Cell.hpp"
#include "scene/ui/ImageButton.hpp"
#include "scene/ui/Skin.hpp"
#include "scene/ui/WidgetTestSupport.hpp"
#include "utils/Errors.hpp"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace zid
{
namespace
{

using widgettest::Clocked;
using widgettest::NotingDrawable;
using widgettest::testClock;
using ClockedTextButton = Clocked<TextButton>;
using ClockedImageButton = Clocked<ImageButton>;

// Puts buttons on a stage and drives them with simulated input. The style points at the fixture's
// own colours, so tests can tell by address which one was chosen, and the button under test has to
// be made after the style is adjusted if it should see the change at construction.
class TextButtonTest : public widgettest::WidgetFixture
{
protected:
    void SetUp() override
    {
        WidgetFixture::SetUp();
        // Every test starts from the same reading and moves the clock forward by hand, so the time
        // a release stays visible does not depend on how fast the test runs.
        testClock = 1000;
        font = &letterFont();
        // The game's form: a font and three colours.
        style.font = font;
        style.fontColor = &normal;
        style.overFontColor = &overColor;
        style.downFontColor = &downColor;
    }

    // A text button at (100, 100) on the stage.
    template <typename T, typename... Args> T& placed(Args&&... args)
    {
        auto made = std::make_unique<T>(std::forward<Args>(args)...);
        T& button = *made;
        button.setPosition(100.0f, 100.0f);
        stage->addActor(&button);
        // The fixture owns the button and the stage gets a plain pointer. Moving the unique_ptr
        // does not move the button itself, so the returned reference stays good even when the
        // vector grows.
        actors.push_back(std::move(made));
        return button;
    }
    // The point lies 5 units inside a button placed at (100, 100). The act() after the move passes
    // no time, so it does not disturb the clock-based checks.
    void hover()
    {
        mouseMoved(105.0f, 105.0f);
        act(0.0f);
    }
    void leave()
    {
        mouseMoved(600.0f, 400.0f);
        act(0.0f);
    }

    BitmapFont* font = nullptr;
    Color normal{1.0f, 1.0f, 1.0f, 1.0f};
    Color overColor{1.0f, 1.0f, 0.0f, 1.0f};
    Color downColor{1.0f, 0.0f, 0.0f, 1.0f};
    TextButton::TextButtonStyle style;
    std::vector<std::unique_ptr<Actor>> actors;
};

TEST_F(TextButtonTest, theGamesStyleFollowsHoverAndPress)
{
    ClockedTextButton& button = placed<ClockedTextButton>(u"play", &style);
    Label::LabelStyle& labelStyle = button.getLabel()->getStyle();
    // The colour is written into the label's style while drawing, so each look at it has to draw
    // first.
    auto drawn = [&]
    {
        stage->draw();
        return labelStyle.fontColor;
    };
    EXPECT_EQ(drawn(), &normal);
    hover();
    EXPECT_EQ(drawn(), &overColor);
    touchDown(105.0f, 105.0f);
    EXPECT_EQ(drawn(), &downColor);
    touchUp(105.0f, 105.0f);
    leave();
    // A released button looks pressed for a while longer. The pointer has already left, yet 50
    // after the release the pressed colour still shows, and at 100 it gives way to the normal one.
    testClock += 50;
    EXPECT_EQ(drawn(), &downColor);
    testClock += 50;
    EXPECT_EQ(drawn(), &normal);

    // Without a disabled colour a disabled button still follows hover and press.
    button.setDisabled(true);
    hover();
    EXPECT_EQ(drawn(), &overColor);
    touchDown(105.0f, 105.0f);
    EXPECT_EQ(drawn(), &downColor);
}

// The state of a checked button, which of the four optional colours its style has, and the index
// of the colour that must win. The normal, over and down colours come from the fixture and are set
// in every case.
struct ColourCase
{
    const char* name;
    bool hovered, focused;
    bool checkedOver, checkedFocused, checkedPlain, focusedPlain;
    // 0 normal, 1 over, 2 checkedOver, 3 checkedFocused, 4 checked, 5 focused
    int shown;
};

// The parent is already a test fixture, so only the parameter interface is added. TestWithParam
// would bring in a second Test base class.
class TextButtonColourTest : public TextButtonTest, public ::testing::WithParamInterface<ColourCase>
{
};

TEST_P(TextButtonColourTest, aCheckedButtonFallsBackInOrder)
{
    const ColourCase& c = GetParam();
    Color checkedOver(0.1f, 0.0f, 0.0f, 1.0f), checkedFocused(0.2f, 0.0f, 0.0f, 1.0f),
        checkedPlain(0.3f, 0.0f, 0.0f, 1.0f), focusedPlain(0.4f, 0.0f, 0.0f, 1.0f);
    style.checkedOverFontColor = c.checkedOver ? &checkedOver : nullptr;
    style.checkedFocusedFontColor = c.checkedFocused ? &checkedFocused : nullptr;
    style.checkedFontColor = c.checkedPlain ? &checkedPlain : nullptr;
    style.focusedFontColor = c.focusedPlain ? &focusedPlain : nullptr;
    ClockedTextButton& button = placed<ClockedTextButton>(u"ok", &style);
    button.setChecked(true);
    if (c.hovered)
    {
        hover();
    }
    if (c.focused)
    {
        stage->setKeyboardFocus(&button);
    }
    // The order has to match the numbers listed for the shown field. The comparison is by address,
    // so the colour values play no part.
    const Color* expected[] = {&normal,         &overColor,    &checkedOver,
                               &checkedFocused, &checkedPlain, &focusedPlain};
    EXPECT_EQ(button.getFontColor(), expected[c.shown]);
}

// A hovered button tries checkedOver, then checked, then over: without checkedOver it shows
// checked even though an over colour is set. A focused one tries checkedFocused, then checked,
// then focused, and ignores a checkedOver that is there, since nothing hovers. With none of them
// it ends at the normal colour.
INSTANTIATE_TEST_SUITE_P(
    TextButton, TextButtonColourTest,
    ::testing::Values(ColourCase{"hoveredCheckedOver", true, false, true, true, true, true, 2},
                      ColourCase{"hoveredFallsToChecked", true, false, false, true, true, true, 4},
                      ColourCase{"hoveredFallsToOver", true, false, false, false, false, false, 1},
                      ColourCase{"focusedCheckedFocused", false, true, true, true, true, true, 3},
                      ColourCase{"focusedFallsToChecked", false, true, true, false, true, true, 4},
                      ColourCase{"focusedFallsToFocused", false, true, true, false, false, true, 5},
                      ColourCase{"checkedAloneFallsToNormal", false, false, false, false, false, false, 0}),
    [](const ::testing::TestParamInfo<ColourCase>& param) { return param.param.name; });

// The style names a font but no colours, so drawing has nothing to write and the label's colour
// must stay null.
TEST_F(TextButtonTest, withoutColoursTheLabelKeepsItsOwnColour)
{
    TextButton::TextButtonStyle bare;
    bare.font = font;
    ClockedTextButton& button = placed<ClockedTextButton>(u"ok", &bare);
    stage->draw();
    EXPECT_EQ(button.getLabel()->getStyle().fontColor, nullptr);
}

TEST_F(TextButtonTest, styleErrors)
{
    // A plain ButtonStyle and the style of the other button kind both fit the base pointer the
    // constructors take, so the right kind can only be told at run time.
    ButtonStyle plain;
    ImageButton::ImageButtonStyle pictures;
    struct Case
    {
        const char* name;
        ButtonStyle* style;
        bool image;
        const char* message;
    };
    const Case cases[] = {
        {"textNone", nullptr, false, "style cannot be null"},
        {"textPlain", &plain, false, "style must be a TextButtonStyle."},
        {"imageNone", nullptr, true, "style must be an ImageButtonStyle."},
        {"imageText", &style, true, "style must be an ImageButtonStyle."},
        {"imagePlain", &plain, true, "style must be an ImageButtonStyle."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        try
        {
            if (c.image)
            {
                ImageButton button(c.style);
            }
            else
            {
                TextButton button(u"x", c.style);
            }
            // Unlike FAIL(), this does not return, so the remaining cases still run.
            ADD_FAILURE() << "no error";
        }
        catch (const ArgumentError& e)
        {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    // The right kind of style, so it gets past the first check and fails later, when the label
    // needs a font.
    TextButton::TextButtonStyle noFont;
    try
    {
        TextButton button(u"x", &noFont);
        ADD_FAILURE();
    }
    catch (const ArgumentError& e)
    {
        EXPECT_STREQ(e.what(), "Missing LabelStyle font.");
    }
    TextButton button(u"x", &style);
    try
    {
        button.setLabel(nullptr);
        ADD_FAILURE();
    }
    catch (const ArgumentError& e)
    {
        EXPECT_STREQ(e.what(), "label cannot be null.");
    }
    EXPECT_THROW(button.setStyle(&pictures), ArgumentError);
    // The refused style must leave the old one in place, so its kind has to be checked before it
    // is stored.
    EXPECT_EQ(button.getStyle(), &style);
}

// A copy gets colour objects of its own, so changing one through the copy leaves the original
// alone, and a missing colour stays null. Fonts and drawables are shared instead: the copy holds
// the same pointers.
TEST_F(TextButtonTest, styleCopiesOwnTheirColours)
{
    NotingDrawable up(4.0f, 4.0f);
    style.up = &up;
    TextButton::TextButtonStyle copy(style);
    EXPECT_NE(copy.fontColor, style.fontColor);
    EXPECT_EQ(*copy.fontColor, normal);
    copy.fontColor->set(0.0f, 0.0f, 0.0f, 1.0f);
    EXPECT_EQ(normal, Color(1.0f, 1.0f, 1.0f, 1.0f));
    EXPECT_EQ(copy.checkedFontColor, nullptr);
    EXPECT_EQ(copy.font, font);
    EXPECT_EQ(copy.up, &up);

    ImageButton::ImageButtonStyle pictures;
    pictures.imageUp = &up;
    const ImageButton::ImageButtonStyle picturesCopy(pictures);
    EXPECT_EQ(picturesCopy.imageUp, &up);
}

// Every button has a label style of its own, although the colour inside it is shared with the
// button style. A common label style would let a restyled or hovered button recolour the others.
TEST_F(TextButtonTest, buttonsOfOneStyleHaveTheirOwnLabelStyles)
{
    TextButton first(u"a", &style);
    TextButton second(u"b", &style);
    EXPECT_NE(&first.getLabel()->getStyle(), &second.getLabel()->getStyle());
    EXPECT_EQ(first.getLabel()->getStyle().fontColor, second.getLabel()->getStyle().fontColor);

    Color other(0.0f, 1.0f, 0.0f, 1.0f);
    TextButton::TextButtonStyle otherStyle(style);
    otherStyle.fontColor = &other;
    first.setStyle(&otherStyle);
    EXPECT_EQ(first.getLabel()->getStyle().fontColor, &other);
    EXPECT_EQ(second.getLabel()->getStyle().fontColor, &normal);
    EXPECT_EQ(second.getStyle(), &style);
    // Read through the base class as well, since both views have to agree on the new style.
    EXPECT_EQ(static_cast<Button&>(first).getStyle(), &otherStyle);
}

TEST_F(TextButtonTest, theSameTextLaysNothingOut)
{
    TextButton button(u"same", &style);
    button.validate();
    // The button and its label keep separate layout marks, so both are cleared before the same
    // text is set again.
    button.getLabel()->validate();
    button.setText(u"same");
    EXPECT_FALSE(button.needsLayout());
    EXPECT_FALSE(button.getLabel()->needsLayout());
    button.setText(u"other");
    EXPECT_TRUE(button.needsLayout());
    EXPECT_EQ(button.getText().toString(), u"other");
}

// A replaced label leaves its parent but is still owned by the button, so the pointer to it can be
// read until the button goes. The caller's label is only borrowed: it takes over the existing cell
// and survives the button.
TEST_F(TextButtonTest, aNewLabelTakesTheCellAndTheOwnLabelStaysAlive)
{
    TextButton::TextButtonStyle copy(style);
    auto button = std::make_unique<TextButton>(u"own", &style);
    Label* own = button->getLabel();
    Cell* cell = button->getLabelCell();
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(own->getLabelAlign(), 1);

    // The label works with this very style object and not with a copy, which is how the colour set
    // through the button shows up here later.
    Label::LabelStyle callerStyle(font, nullptr);
    Label caller(u"caller", &callerStyle);
    button->setLabel(&caller);
    EXPECT_EQ(button->getLabelCell(), cell);
    EXPECT_EQ(cell->getActor(), &caller);
    EXPECT_EQ(own->getParent(), nullptr);
    EXPECT_EQ(own->getText().toString(), u"own");
    // setStyle and draw now write into the caller's label style.
    button->setStyle(&copy);
    EXPECT_EQ(callerStyle.fontColor, copy.fontColor);
    EXPECT_EQ(button->toString(), u"TextButton: caller");
    // Destroying the button must release the borrowed label and not delete it, since it lives on
    // this test's stack.
    button.reset();
    EXPECT_EQ(caller.getParent(), nullptr);
}

// The caller's label dies first, at the end of the inner block. The button must notice, report
// null, and still manage to draw and to describe itself with an empty text.
TEST_F(TextButtonTest, aCallersLabelDestroyedInTheButtonLeavesNoLabel)
{
    TextButton button(u"own", &style);
    {
        Label::LabelStyle callerStyle(font, nullptr);
        Label caller(u"caller", &callerStyle);
        button.setLabel(&caller);
    }
    EXPECT_EQ(button.getLabel(), nullptr);
    stage->addActor(&button);
    stage->draw();
    EXPECT_EQ(button.toString(), u"TextButton: ");
}

// Both pictures are 12 by 8, so swapping them does not change the size the button asks for.
class ImageButtonTest : public TextButtonTest
{
protected:
    NotingDrawable upPicture{12.0f, 8.0f};
    NotingDrawable overPicture{12.0f, 8.0f};
};

TEST_F(ImageButtonTest, showsTheOverPictureWhileHoveredAndPressed)
{
    ImageButton::ImageButtonStyle pictures;
    pictures.imageUp = &upPicture;
    pictures.imageOver = &overPicture;
    ClockedImageButton& button = placed<ClockedImageButton>(&pictures);
    EXPECT_FLOAT_EQ(button.getWidth(), 12.0f);
    EXPECT_FLOAT_EQ(button.getHeight(), 8.0f);
    stage->draw();
    EXPECT_EQ(button.getImage()->getDrawable(), &upPicture);
    EXPECT_FALSE(button.needsLayout());

    hover();
    stage->draw();
    EXPECT_EQ(button.getImage()->getDrawable(), &overPicture);
    // An equal-sized picture swap invalidates nothing.
    button.updateImage();
    EXPECT_FALSE(button.needsLayout());
    // The style has no picture for the pressed state, so a press keeps showing the over picture.
    touchDown(105.0f, 105.0f);
    stage->draw();
    EXPECT_EQ(button.getImage()->getDrawable(), &overPicture);
    touchUp(105.0f, 105.0f);
    leave();
    testClock += 200;
    stage->draw();
    EXPECT_EQ(button.getImage()->getDrawable(), &upPicture);
    // The over picture was drawn once while hovered and once while pressed. The last draw, 200
    // after the release, already used the up picture.
    EXPECT_EQ(overPicture.notes.size(), 2u);
}

// The button grows to 100 by 60, but the picture is still drawn at its own 12 by 8 instead of
// being stretched to fill it.
TEST_F(ImageButtonTest, keepsThePictureAtItsSizeInALargerButton)
{
    ImageButton::ImageButtonStyle pictures;
    pictures.imageUp = &upPicture;
    ClockedImageButton& button = placed<ClockedImageButton>(&pictures);
    button.setSize(100.0f, 60.0f);
    stage->draw();
    ASSERT_EQ(upPicture.notes.size(), 1u);
    EXPECT_FLOAT_EQ(upPicture.notes[0].width, 12.0f);
    EXPECT_FLOAT_EQ(upPicture.notes[0].height, 8.0f);
    EXPECT_EQ(button.getImageCell()->getActor(), button.getImage());
}

TEST_F(ImageButtonTest, withoutPicturesOnlyTheBackgroundIsDrawn)
{
    NotingDrawable back(30.0f, 20.0f);
    ImageButton::ImageButtonStyle pictures;
    pictures.up = &back;
    ImageButton& button = placed<ImageButton>(&pictures);
    stage->draw();
    EXPECT_EQ(button.getImage()->getDrawable(), nullptr);
    EXPECT_EQ(back.notes.size(), 1u);
    EXPECT_EQ(button.toString(), u"ImageButton: null");
    upPicture.setName(std::u16string(u"ball"));
    // Changes the style the button already points to. The next draw picks the picture up without
    // another setStyle(), so the caller's style object has to outlive the button's use of it.
    pictures.imageUp = &upPicture;
    stage->draw();
    EXPECT_EQ(button.toString(), u"ImageButton: ball");
}

// Adds a skin with one font, one colour and two label styles. The font goes in first because both
// styles point at the skin's copy of it, and the references that add() returns give the tests
// addresses to compare with.
class TableTextTest : public TextButtonTest
{
protected:
    void SetUp() override
    {
        TextButtonTest::SetUp();
        BitmapFont& letters = skin.add<BitmapFont>(u"letters", newLetterFont());
        skinColor = &skin.add<Color>(u"gold", std::make_unique<Color>(1.0f, 0.8f, 0.0f, 1.0f));
        auto standard = std::make_unique<Label::LabelStyle>(&letters, nullptr);
        skin.add<Label::LabelStyle>(u"default", std::move(standard));
        auto title = std::make_unique<Label::LabelStyle>(&letters, skinColor);
        titleStyle = &skin.add<Label::LabelStyle>(u"title", std::move(title));
        lettersFont = &letters;
    }

    Skin skin;
    Color* skinColor = nullptr;
    Label::LabelStyle* titleStyle = nullptr;
    BitmapFont* lettersFont = nullptr;
};

// The first two forms use a label style straight from the skin, so the labels share that object.
// The other two combine a font from the skin with a colour, given directly or by name, and point
// at that colour instead of copying it.
TEST_F(TableTextTest, textFormsAddLabelsStyledFromTheSkin)
{
    Table table(&skin);
    Color given(0.0f, 0.0f, 1.0f, 1.0f);
    auto* plain = dynamic_cast<Label*>(table.add(u"plain").getActor());
    auto* named = dynamic_cast<Label*>(table.add(u"named", u"title").getActor());
    auto* coloured = dynamic_cast<Label*>(table.add(u"coloured", u"letters", given).getActor());
    auto* skinColoured =
        dynamic_cast<Label*>(table.add(u"skin", u"letters", std::u16string(u"gold")).getActor());
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(named, nullptr);
    ASSERT_NE(coloured, nullptr);
    ASSERT_NE(skinColoured, nullptr);
    EXPECT_EQ(plain->getText().toString(), u"plain");
    EXPECT_EQ(&plain->getStyle(), &skin.get<Label::LabelStyle>());
    EXPECT_EQ(&named->getStyle(), titleStyle);
    EXPECT_EQ(coloured->getStyle().font, lettersFont);
    EXPECT_EQ(coloured->getStyle().fontColor, &given);
    EXPECT_EQ(skinColoured->getStyle().fontColor, skinColor);
    EXPECT_EQ(table.getCells().size, 4);
    EXPECT_THROW(table.add(u"x", u"missing"), ZidRuntimeException);
}

TEST_F(TableTextTest, withoutASkinNothingIsAdded)
{
    Table table;
    Color given;
    struct Case
    {
        const char* name;
        // These calls capture the table and the colour, which a plain function pointer could not
        // do.
        std::function<void()> add;
    };
    const Case cases[] = {
        {"text", [&] { table.add(u"x"); }},
        {"styleName", [&] { table.add(u"x", u"title"); }},
        {"fontAndColour", [&] { table.add(u"x", u"letters", given); }},
        {"fontAndColourName", [&] { table.add(u"x", u"letters", std::u16string(u"gold")); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        try
        {
            c.add();
            ADD_FAILURE() << "no error";
        }
        catch (const StateError& e)
        {
            EXPECT_STREQ(e.what(), "Table must have a skin set to use this method.");
        }
        // Checked after every case, so a call that added a cell or a child before noticing the
        // missing skin would be caught at once.
        EXPECT_EQ(table.getCells().size, 0);
        EXPECT_EQ(table.getChildren().size, 0);
    }
}

} // namespace
} // namespace zid
