// Text and image buttons and a cut label drawn by a real stage with the kit's skin in a real
// context (Mesa under Xvfb), compared with golden images: a row of text buttons and a row of image
// buttons in their normal, hovered, pressed, checked and disabled states, and a wrapped label cut
// with its ellipsis.

#include "Zid.hpp"
#include "backends/desktop/DesktopFiles.hpp"
#include "graphics/g2d/G2dGLSupport.hpp"
#include "graphics/g2d/TextureRegion.hpp"
#include "kit/Kit.hpp"
#include "scene/InputEvent.hpp"
#include "scene/Stage.hpp"
#include "scene/ui/ImageButton.hpp"
#include "scene/ui/Label.hpp"
#include "scene/ui/Skin.hpp"
#include "scene/ui/TextButton.hpp"
#include "scene/utils/TextureRegionDrawable.hpp"
#include "utils/viewport/StretchViewport.hpp"

#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

namespace zid
{
namespace
{

// Draws text buttons, image buttons and a label through a real stage and compares the framebuffer
// with stored golden images. The fixture points the global file access at its own object before
// loading the kit, then builds a stage whose viewport has the framebuffer's size. Each test adds
// its actors, clears to a fixed colour, draws the stage once and ends in expectGolden. The tests
// own the actors, while the fixture keeps the regions and drawables behind the button images.
constexpr int32_t WIDTH = 320;
constexpr int32_t HEIGHT = 96;

class ButtonGL : public testing::SizedG2dGLTest<WIDTH, HEIGHT>
{
protected:
    void SetUp() override
    {
        SizedG2dGLTest::SetUp();
        Zid::files = &files;
        Kit::load();
        stage = std::make_unique<Stage>(&viewport);
    }
    void TearDown() override
    {
        // Takes things down in the reverse order of SetUp: the stage goes first, then the kit, and
        // the base fixture last.
        stage->getRoot().clearChildren();
        stage->dispose();
        stage.reset();
        Kit::dispose();
        Zid::files = nullptr;
        SizedG2dGLTest::TearDown();
    }

    Drawable& solid(uint32_t rgba, float size)
    {
        Texture& texture = makeTexture(1, 1, [rgba](int32_t, int32_t) { return rgba; });
        // Both vectors hold owning pointers, so the reference returned stays valid when a later
        // call makes them grow.
        regions.push_back(std::make_unique<TextureRegion>(&texture));
        drawables.push_back(std::make_unique<TextureRegionDrawable>(regions.back().get()));
        // The region is a single pixel, so the minimum size is what gives the image its 16 by 16
        // extent in the buttons.
        drawables.back()->setMinSize(size, size);
        return *drawables.back();
    }

    // Puts the button in state 0 normal, 1 hovered, 2 pressed, 3 checked, 4 disabled, driving its
    // click listener as the stage's input would.
    static void putInState(Button& button, int state)
    {
        InputEvent event;
        ClickListener& clicks = button.getClickListener();
        switch (state)
        {
        case 1:
            clicks.enter(event, 1.0f, 1.0f, -1, nullptr);
            break;
        case 2:
            // No touchUp follows, so the button is still held when the stage draws.
            clicks.touchDown(event, 1.0f, 1.0f, 0, 0);
            break;
        case 3:
            button.setChecked(true);
            break;
        case 4:
            button.setDisabled(true);
            break;
        default:
            break;
        }
    }

    void clearScreen()
    {
        gl->glClearColor(0.1f, 0.15f, 0.2f, 1.0f);
        gl->glClear(GL20::GL_COLOR_BUFFER_BIT);
    }

    DesktopFiles files;
    StretchViewport viewport{static_cast<float>(WIDTH), static_cast<float>(HEIGHT)};
    std::unique_ptr<Stage> stage;
    std::vector<std::unique_ptr<TextureRegion>> regions;
    std::vector<std::unique_ptr<TextureRegionDrawable>> drawables;
};

TEST_F(ButtonGL, goldenTextAndImageButtonsInTheirFiveStates)
{
    Skin& skin = Kit::getSkin();
    // Copies the skin's style, so the colours set below leave the shared kit skin as it was. The
    // copy points at local colours, which live until the test ends and so outlast the draw.
    TextButton::TextButtonStyle textStyle(skin.get<TextButton::TextButtonStyle>());
    Color over(1.0f, 0.85f, 0.2f, 1.0f);
    Color down(1.0f, 0.3f, 0.3f, 1.0f);
    Color disabledColor(0.5f, 0.5f, 0.5f, 1.0f);
    Color checkedColor(0.4f, 1.0f, 0.4f, 1.0f);
    textStyle.overFontColor = &over;
    textStyle.downFontColor = &down;
    textStyle.disabledFontColor = &disabledColor;
    textStyle.checkedFontColor = &checkedColor;

    ImageButton::ImageButtonStyle imageStyle(skin.get<ImageButton::ImageButtonStyle>());
    imageStyle.imageUp = &solid(0xe0e0e0ff, 16.0f);
    imageStyle.imageOver = &solid(0xf0c040ff, 16.0f);
    imageStyle.imageDown = &solid(0xd04040ff, 16.0f);
    imageStyle.imageChecked = &solid(0x50d050ff, 16.0f);
    imageStyle.imageDisabled = &solid(0x707070ff, 16.0f);

    std::vector<std::unique_ptr<Button>> buttons;
    for (int state = 0; state < 5; ++state)
    {
        auto text = std::make_unique<TextButton>(u"Play", &textStyle);
        // Five columns 62 apart: state 4 starts at 8 + 4 * 62 = 256 and its 56-wide text button
        // ends at 312, inside the 320.
        text->setBounds(8.0f + 62.0f * static_cast<float>(state), 54.0f, 56.0f, 30.0f);
        auto image = std::make_unique<ImageButton>(&imageStyle);
        image->setBounds(8.0f + 62.0f * static_cast<float>(state), 10.0f, 32.0f, 32.0f);
        stage->addActor(text.get());
        stage->addActor(image.get());
        putInState(*text, state);
        putInState(*image, state);
        // The stage was given raw pointers; moving the owners into the vector leaves the buttons
        // at the same address and alive for the draw.
        buttons.push_back(std::move(text));
        buttons.push_back(std::move(image));
    }
    clearScreen();
    stage->draw();
    expectGolden("buttons_five_states");
}

TEST_F(ButtonGL, goldenWrappedLabelCutWithItsEllipsis)
{
    Label label(u"A wrapped label that is far too long for its width", Kit::getSkin());
    label.setWrap(true);
    label.setEllipsisOn(true);
    label.setBounds(10.0f, 30.0f, 150.0f, 36.0f);
    stage->addActor(&label);
    clearScreen();
    stage->draw();
    const GlyphLayout& layout = label.getGlyphLayout();
    // The cut must leave a single run that fits the label's width of 150.
    ASSERT_EQ(layout.runs.size, 1);
    EXPECT_LE(layout.width, 150.0f);
    expectGolden("label_wrapped_ellipsis");
}

} // namespace
} // namespace zid
