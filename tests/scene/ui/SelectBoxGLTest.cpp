// The select box drawn by a real stage in a real context (Mesa under Xvfb) with the widget kit's
// skin: a golden image of two open boxes, one near the top whose drop-down opens under it and one
// near the bottom whose drop-down opens over it; and the steady frames of a closed box and an open
// drop-down, which allocate nothing.

#include "Zid.hpp"
#include "backends/desktop/DesktopFiles.hpp"
#include "graphics/GL20.hpp"
#include "graphics/g2d/G2dGLSupport.hpp"
#include "kit/Kit.hpp"
#include "scene/Stage.hpp"
#include "scene/ui/SelectBox.hpp"
#include "scene/ui/Skin.hpp"
#include "utils/AllocationCounter.hpp"
#include "utils/viewport/StretchViewport.hpp"

#include <memory>
#include <string>

#include <gtest/gtest.h>

namespace zid
{
namespace
{

constexpr int32_t W = 240;
constexpr int32_t H = 160;

class SelectBoxGL : public testing::SizedG2dGLTest<W, H>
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
        stage->getRoot().clearChildren();
        stage->dispose();
        stage.reset();
        Kit::dispose();
        Zid::files = nullptr;
        SizedG2dGLTest::TearDown();
    }

    StretchViewport viewport{static_cast<float>(W), static_cast<float>(H)};
    std::unique_ptr<Stage> stage;
    DesktopFiles files;
};

TEST_F(SelectBoxGL, goldenDropDownsUnderAndOverTheirBoxes)
{
    Skin& skin = Kit::getSkin();
    SelectBox<std::u16string> upper(skin);
    upper.setItems({u"north", u"east", u"south", u"west"});
    upper.setSelectedIndex(1);
    upper.setPosition(8.0f, H - 8.0f - upper.getPrefHeight());
    upper.setSize(100.0f, upper.getPrefHeight());
    stage->addActor(&upper);

    SelectBox<std::u16string> lower(skin);
    lower.setItems({u"red", u"green", u"blue"});
    lower.setSelectedIndex(2);
    lower.setPosition(128.0f, 8.0f);
    lower.setSize(100.0f, lower.getPrefHeight());
    stage->addActor(&lower);

    upper.showScrollPane();
    lower.showScrollPane();
    ASSERT_LT(upper.getScrollPane().getY(), upper.getY());
    ASSERT_GT(lower.getScrollPane().getY(), lower.getY());
    // Past the 0.3 s fade-in.
    for (int i = 0; i < 30; ++i)
    {
        stage->act(1.0f / 60.0f);
    }

    Zid::gl->glClearColor(0.1f, 0.1f, 0.12f, 1.0f);
    Zid::gl->glClear(GL20::GL_COLOR_BUFFER_BIT);
    stage->draw();
    expectGolden("select-box-open");
}

// Items longer than a short string keeps in place, so that any copy or conversion of one allocates.
TEST_F(SelectBoxGL, steadyFramesOfTheBoxAndItsOpenDropDownAllocateNothing)
{
    SelectBox<std::u16string> box(Kit::getSkin());
    box.setItems({u"the first long item", u"the second long item", u"the third long item"});
    box.setSelectedIndex(1);
    box.setPosition(8.0f, 80.0f);
    box.setSize(150.0f, box.getPrefHeight());
    stage->addActor(&box);

    const auto steadyAllocations = [&]
    {
        for (int i = 0; i < 30; ++i)
        {
            stage->act(1.0f / 60.0f);
            stage->draw();
        }
        long allocations = 0;
        for (int i = 0; i < 30; ++i)
        {
            alloccount::CountAllocations counting;
            stage->act(1.0f / 60.0f);
            stage->draw();
            allocations += counting.count();
        }
        return allocations;
    };
    EXPECT_EQ(steadyAllocations(), 0) << "closed";
    box.showScrollPane();
    ASSERT_TRUE(box.getScrollPane().hasParent());
    EXPECT_EQ(steadyAllocations(), 0) << "open";
    ASSERT_TRUE(box.getScrollPane().hasParent());
}

} // namespace
} // namespace zid
