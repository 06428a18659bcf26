// A clipped container drawn by a real stage and sprite batch into a 96 x 64 framebuffer (Mesa
// under Xvfb): the scissor box its child draws under, the pixels of the background and of the
// clipped child, and hits at the container's edge with clipping on and off.

#include "graphics/GL20.hpp"
#include "graphics/g2d/Batch.hpp"
#include "graphics/g2d/G2dGLSupport.hpp"
#include "graphics/g2d/TextureRegion.hpp"
#include "scene/Stage.hpp"
#include "scene/ui/Container.hpp"
#include "scene/ui/Widget.hpp"
#include "scene/utils/TextureRegionDrawable.hpp"
#include "utils/BufferUtils.hpp"
#include "utils/Buffers.hpp"
#include "utils/viewport/StretchViewport.hpp"

#include <array>
#include <memory>

#include <gtest/gtest.h>

namespace zid
{
namespace
{

using Pixel = std::array<int, 4>;

// A widget 80 by 60 at least that paints its bounds blue and notes the scissor state it drew
// under.
class ScissorProbe : public Widget
{
public:
    explicit ScissorProbe(Texture& white_) : white(white_) {}

    float getMinWidth() override { return 80.0f; }
    float getMinHeight() override { return 60.0f; }
    void draw(Batch& batch, float) override
    {
        validate();
        batch.setColor(0.0f, 0.0f, 1.0f, 1.0f);
        batch.draw(white, getX(), getY(), getWidth(), getHeight());
        scissorOn = Zid::gl->glIsEnabled(GL20::GL_SCISSOR_TEST);
        auto box = BufferUtils::newIntBuffer(4);
        Zid::gl->glGetIntegerv(GL20::GL_SCISSOR_BOX, *box);
        scissor = {box->get(0), box->get(1), box->get(2), box->get(3)};
        ++draws;
    }

    Texture& white;
    bool scissorOn = false;
    std::array<int32_t, 4> scissor{};
    int draws = 0;
};

class ContainerGL : public testing::SizedG2dGLTest<96, 64>
{
protected:
    void SetUp() override
    {
        SizedG2dGLTest::SetUp();
        viewport = std::make_unique<StretchViewport>(96.0f, 64.0f);
        stage = std::make_unique<Stage>(viewport.get());
        Texture& white = makeTexture(1, 1, [](int32_t, int32_t) { return 0xffffffffu; });
        Texture& red = makeTexture(1, 1, [](int32_t, int32_t) { return 0xff0000ffu; });
        probe = std::make_unique<ScissorProbe>(white);
        redRegion = std::make_unique<TextureRegion>(&red);
        background = std::make_unique<TextureRegionDrawable>(redRegion.get());
        container.setBackground(background.get(), false);
        container.pad(8);
        container.setActor(probe.get());
        container.setBounds(16, 8, 64, 48);
        stage->addActor(&container);
    }
    void TearDown() override
    {
        container.remove();
        stage->dispose();
        stage.reset();
        SizedG2dGLTest::TearDown();
    }
    void drawFrame()
    {
        gl->glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        gl->glClear(GL20::GL_COLOR_BUFFER_BIT);
        stage->draw();
    }

    std::unique_ptr<StretchViewport> viewport;
    std::unique_ptr<Stage> stage;
    std::unique_ptr<ScissorProbe> probe;
    std::unique_ptr<TextureRegion> redRegion;
    std::unique_ptr<TextureRegionDrawable> background;
    Container container;
};

const Pixel blue{0, 0, 255, 255};
const Pixel red{255, 0, 0, 255};
const Pixel black{0, 0, 0, 255};

TEST_F(ContainerGL, aClippedContainerDrawsItsChildOnlyInThePaddedArea)
{
    container.setClip(true);
    drawFrame();
    ASSERT_EQ(probe->draws, 1);
    EXPECT_TRUE(probe->scissorOn);
    EXPECT_EQ(probe->scissor, (std::array<int32_t, 4>{24, 16, 48, 32}));
    EXPECT_FALSE(gl->glIsEnabled(GL20::GL_SCISSOR_TEST)); // popped after the children
    // The child overhangs the whole container; only the padded area shows it.
    EXPECT_EQ(pixelAt(30, 20), blue);
    EXPECT_EQ(pixelAt(71, 47), blue);
    EXPECT_EQ(pixelAt(20, 30), red); // the pad keeps the background
    EXPECT_EQ(pixelAt(50, 50), red);
    EXPECT_EQ(pixelAt(10, 30), black);
    EXPECT_EQ(pixelAt(84, 30), black);
}

TEST_F(ContainerGL, anUnclippedContainerLetsItsChildOverhang)
{
    drawFrame();
    ASSERT_EQ(probe->draws, 1);
    EXPECT_FALSE(probe->scissorOn);
    EXPECT_EQ(pixelAt(20, 30), blue);
    EXPECT_EQ(pixelAt(10, 30), blue); // left of the container
    EXPECT_EQ(pixelAt(4, 30), black);
}

TEST_F(ContainerGL, anEmptyPaddedAreaDrawsOnlyTheBackground)
{
    container.pad(24, 40, 24, 40); // nothing left inside
    container.setClip(true);
    drawFrame();
    EXPECT_EQ(probe->draws, 0);
    EXPECT_EQ(pixelAt(48, 32), red);
}

TEST_F(ContainerGL, clippingLimitsHitsToTheBoundsWhereTheChildOverhangs)
{
    struct Case
    {
        const char* name;
        float x;
        bool clip;
        bool hitsChild;
    };
    // The container spans x 16 to 80 on the stage, the child 8 to 88.
    for (const Case& c :
         {Case{"atTheWidthClipped", 80, true, false}, Case{"justInsideClipped", 79.5f, true, true},
          Case{"leftOfTheBoundsClipped", 12, true, false}, Case{"atTheWidthUnclipped", 80, false, true},
          Case{"leftOfTheBoundsUnclipped", 12, false, true}})
    {
        SCOPED_TRACE(c.name);
        container.setClip(c.clip);
        drawFrame();
        EXPECT_EQ(stage->hit(c.x, 30, true), c.hitsChild ? probe.get() : nullptr);
    }
}

} // namespace
} // namespace zid
