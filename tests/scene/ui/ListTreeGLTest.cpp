// The list and the tree drawn by a real stage in a real context (Mesa under Xvfb) with the widget
// kit's skin: a golden image of a tree with icons, an expanded node and a selection beside a list
// with a selected row and an item cut with "...".

#include "Zid.hpp"
#include "backends/desktop/DesktopFiles.hpp"
#include "graphics/GL20.hpp"
#include "graphics/g2d/Batch.hpp"
#include "graphics/g2d/G2dGLSupport.hpp"
#include "graphics/g2d/TextureRegion.hpp"
#include "kit/Kit.hpp"
#include "scene/Stage.hpp"
#include "scene/ui/List.hpp"
#include "scene/ui/Skin.hpp"
#include "scene/ui/Tree.hpp"
#include "scene/ui/Widget.hpp"
#include "scene/utils/TextureRegionDrawable.hpp"
#include "utils/viewport/StretchViewport.hpp"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace zid
{
namespace
{

constexpr int32_t W = 240;
constexpr int32_t H = 120;

// A leaf of a fixed preferred size filled with one drawable.
class Swatch : public Widget
{
public:
    Swatch(Drawable& drawable_, float prefWidth_, float prefHeight_)
        : drawable(drawable_), prefW(prefWidth_), prefH(prefHeight_)
    {
    }
    float getPrefWidth() override { return prefW; }
    float getPrefHeight() override { return prefH; }
    void draw(Batch& batch, float parentAlpha) override
    {
        validate();
        const Color& tint = getColor();
        batch.setColor(tint.r, tint.g, tint.b, tint.a * parentAlpha);
        drawable.draw(batch, getX(), getY(), getWidth(), getHeight());
    }

private:
    Drawable& drawable;
    float prefW;
    float prefH;
};

class SwatchNode : public Tree::Node
{
public:
    SwatchNode(Drawable& fill, float width, Drawable* icon_)
        : Node(new Swatch(fill, width, 12.0f)), ownActor(static_cast<Swatch*>(actor))
    {
        icon = icon_;
    }
    void add(SwatchNode& child) { addChild(&child); }

private:
    std::unique_ptr<Swatch> ownActor;
};

class ListTreeGL : public testing::SizedG2dGLTest<W, H>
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

    Drawable& solid(uint32_t rgba)
    {
        Texture& texture = makeTexture(1, 1, [rgba](int32_t, int32_t) { return rgba; });
        regions.push_back(std::make_unique<TextureRegion>(&texture));
        drawables.push_back(std::make_unique<TextureRegionDrawable>(regions.back().get()));
        drawables.back()->setMinSize(8.0f, 8.0f);
        return *drawables.back();
    }

    StretchViewport viewport{static_cast<float>(W), static_cast<float>(H)};
    std::unique_ptr<Stage> stage;
    DesktopFiles files;
    std::vector<std::unique_ptr<TextureRegion>> regions;
    std::vector<std::unique_ptr<TextureRegionDrawable>> drawables;
};

TEST_F(ListTreeGL, goldenTreeWithIconsAndSelectionBesideAList)
{
    Skin& skin = Kit::getSkin();
    Drawable& grey = solid(0x808080ff);
    Drawable& teal = solid(0x30a0a0ff);
    Drawable& amber = solid(0xd09030ff);
    Drawable& violet = solid(0x8040c0ff);

    Tree tree(skin);
    SwatchNode root(grey, 60.0f, &amber);
    SwatchNode first(teal, 40.0f, &violet);
    SwatchNode second(teal, 50.0f, nullptr);
    SwatchNode nested(grey, 30.0f, &violet);
    SwatchNode closed(grey, 70.0f, &amber);
    SwatchNode hidden(teal, 20.0f, nullptr);
    root.add(first);
    root.add(second);
    second.add(nested);
    closed.add(hidden);
    tree.add(&root);
    tree.add(&closed);
    root.setExpanded(true);
    second.setExpanded(true);
    tree.getSelection().set(&second);
    tree.setPosition(4.0f, 4.0f);
    tree.setSize(120.0f, 112.0f);
    stage->addActor(&tree);
    // The icons of a frame are drawn before that frame's layout: lay the tree out first, as the
    // frame before would have.
    tree.validate();

    List<std::u16string> list(skin);
    list.setItems({u"alpha", u"bravo", u"a rather long item"});
    list.setSelectedIndex(1);
    list.setPosition(136.0f, 40.0f);
    list.setSize(90.0f, list.getPrefHeight());
    stage->addActor(&list);

    Zid::gl->glClearColor(0.1f, 0.1f, 0.12f, 1.0f);
    Zid::gl->glClear(GL20::GL_COLOR_BUFFER_BIT);
    stage->draw();
    expectGolden("list-tree");
}

} // namespace
} // namespace zid
