// A dialog with the kit's skin drawn by a real stage in a real context (Mesa under Xvfb), compared
// with a golden image: its title in the top pad, a text and two buttons over a stage dimmed by the
// style's stage background.

#include "Zid.hpp"
#include "backends/desktop/DesktopFiles.hpp"
#include "graphics/g2d/G2dGLSupport.hpp"
#include "kit/Kit.hpp"
#include "scene/Stage.hpp"
#include "scene/ui/Dialog.hpp"
#include "scene/ui/Label.hpp"
#include "scene/ui/Skin.hpp"
#include "utils/viewport/StretchViewport.hpp"

#include <any>
#include <cstdint>
#include <memory>

#include <gtest/gtest.h>

namespace zid
{
namespace
{

constexpr int32_t WIDTH = 320;
constexpr int32_t HEIGHT = 200;

class DialogGL : public testing::SizedG2dGLTest<WIDTH, HEIGHT>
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

    DesktopFiles files;
    StretchViewport viewport{static_cast<float>(WIDTH), static_cast<float>(HEIGHT)};
    std::unique_ptr<Stage> stage;
};

TEST_F(DialogGL, goldenDialogOverADimmedStage)
{
    Skin& skin = Kit::getSkin();
    Label behind(u"Behind the dialog", skin);
    behind.setPosition(8.0f, 8.0f);
    stage->addActor(&behind);

    Dialog dialog(u"Quit the match?", skin, u"dialog");
    dialog.text(u"Your progress is saved.");
    dialog.button(u"Yes", std::any(true)).button(u"No", std::any(false));
    dialog.show(*stage);
    for (int i = 0; i < 5; ++i)
    {
        stage->act(0.1f);
    }
    ASSERT_FLOAT_EQ(1.0f, dialog.getColor().a);

    gl->glClearColor(0.3f, 0.5f, 0.7f, 1.0f);
    gl->glClear(GL20::GL_COLOR_BUFFER_BIT);
    stage->draw();
    expectGolden("dialog_dimmed_stage");
}

} // namespace
} // namespace zid
