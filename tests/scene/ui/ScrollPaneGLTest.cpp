// The scroll pane with the widget kit's skin in a real context: the content is clipped to the
// widget area through the scissor stack (read back while the content draws), nothing of it shows
// outside the pane, and a golden image of a pane with both bars and the corner.

#include "Zid.hpp"
#include "backends/desktop/DesktopFiles.hpp"
#include "graphics/GL20.hpp"
#include "graphics/Texture.hpp"
#include "graphics/g2d/Batch.hpp"
#include "graphics/g2d/G2dGLSupport.hpp"
#include "kit/Kit.hpp"
#include "scene/Stage.hpp"
#include "scene/ui/ScrollPane.hpp"
#include "scene/ui/Skin.hpp"
#include "scene/ui/Widget.hpp"
#include "utils/BufferUtils.hpp"
#include "utils/Buffers.hpp"
#include "utils/viewport/StretchViewport.hpp"

#include <array>
#include <cstdint>
#include <memory>

#include <gtest/gtest.h>

namespace zid
{
namespace
{

using Pixel = std::array<int, 4>;

// A content of 300 x 300 painted in 30-unit checks of two colours; notes the scissor it drew
// under.
class CheckedContent : public Widget
{
public:
    explicit CheckedContent(Texture& white_) : white(white_) {}

    float getPrefWidth() override { return 300.0f; }
    float getPrefHeight() override { return 300.0f; }
    void draw(Batch& batch, float parentAlpha) override
    {
        validate();
        for (int32_t row = 0; row < 10; ++row)
        {
            for (int32_t column = 0; column < 10; ++column)
            {
                if ((row + column) % 2 == 0)
                {
                    batch.setColor(0.9f, 0.6f, 0.1f, parentAlpha);
                }
                else
                {
                    batch.setColor(0.1f, 0.4f, 0.8f, parentAlpha);
                }
                batch.draw(white, getX() + 30.0f * static_cast<float>(column),
                           getY() + 30.0f * static_cast<float>(row), 30.0f, 30.0f);
            }
        }
        scissorOn = Zid::gl->glIsEnabled(GL20::GL_SCISSOR_TEST);
        auto box = BufferUtils::newIntBuffer(4);
        Zid::gl->glGetIntegerv(GL20::GL_SCISSOR_BOX, *box);
        scissor = {box->get(0), box->get(1), box->get(2), box->get(3)};
    }

    Texture& white;
    bool scissorOn = false;
    std::array<int32_t, 4> scissor{};
};

class ScrollPaneGL : public testing::SizedG2dGLTest<200, 200>
{
protected:
    void SetUp() override
    {
        SizedG2dGLTest::SetUp();
        Zid::files = &files;
        Kit::load();
        viewport = std::make_unique<StretchViewport>(200.0f, 200.0f);
        stage = std::make_unique<Stage>(viewport.get());
        Texture& white = makeTexture(1, 1, [](int32_t, int32_t) { return 0xffffffffu; });
        content = std::make_unique<CheckedContent>(white);
        pane = std::make_unique<ScrollPane>(content.get(), Kit::getSkin());
        pane->setBounds(30.0f, 40.0f, 140.0f, 120.0f);
        pane->setFadeScrollBars(false);
        stage->addActor(pane.get());
    }
    void TearDown() override
    {
        pane.reset();
        content.reset();
        stage->dispose();
        stage.reset();
        Kit::dispose();
        Zid::files = nullptr;
        SizedG2dGLTest::TearDown();
    }
    void drawFrame()
    {
        gl->glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        gl->glClear(GL20::GL_COLOR_BUFFER_BIT);
        stage->draw();
    }

    DesktopFiles files;
    std::unique_ptr<StretchViewport> viewport;
    std::unique_ptr<Stage> stage;
    std::unique_ptr<CheckedContent> content;
    std::unique_ptr<ScrollPane> pane;
};

const Pixel black{0, 0, 0, 255};

TEST_F(ScrollPaneGL, clipsTheContentToTheWidgetArea)
{
    pane->validate();
    ASSERT_TRUE(pane->isScrollX());
    ASSERT_TRUE(pane->isScrollY());
    pane->setScrollY(40.0f);
    pane->setScrollX(25.0f);
    pane->updateVisualScroll();
    drawFrame();

    const Rectangle& area = pane->getActorArea();
    EXPECT_TRUE(content->scissorOn);
    EXPECT_EQ(content->scissor,
              (std::array<int32_t, 4>{30 + static_cast<int32_t>(area.x), 40 + static_cast<int32_t>(area.y),
                                      static_cast<int32_t>(area.width), static_cast<int32_t>(area.height)}));
    EXPECT_FALSE(gl->glIsEnabled(GL20::GL_SCISSOR_TEST));
    // The content reaches far beyond the pane on every side; outside it the frame stays black.
    for (int32_t x = 0; x < 200; x += 3)
    {
        EXPECT_EQ(pixelAt(x, 20), black) << x;
        EXPECT_EQ(pixelAt(x, 180), black) << x;
    }
    for (int32_t y = 0; y < 200; y += 3)
    {
        EXPECT_EQ(pixelAt(10, y), black) << y;
        EXPECT_EQ(pixelAt(190, y), black) << y;
    }
    expectGolden("scroll-pane-both-bars");
}

} // namespace
} // namespace zid
