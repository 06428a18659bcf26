// Windows on the 640 x 480 stage without a GL context, driven through the stage's input entry
// points: edge grabs, dragging and resizing with their limits, modal hits, keeping within the
// visible stage, the focus taken on drawing and coming to the front when touched.

#include "scene/ui/Window.hpp"

#include "Input.hpp"
#include "graphics/OrthographicCamera.hpp"
#include "scene/InputEvent.hpp"
#include "scene/InputListener.hpp"
#include "scene/Stage.hpp"
#include "scene/ui/Label.hpp"
#include "scene/ui/TableTestWidgets.hpp"
#include "scene/ui/WidgetTestSupport.hpp"
#include "utils/Align.hpp"
#include "utils/Errors.hpp"

#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace zid
{
namespace
{

using widgettest::NotingDrawable;

// Exposes what a drag at the last touch-down would do.
class ProbeWindow : public Window
{
public:
    using Window::edge;
    using Window::Window;
};

// Background insets: title band 20, left, bottom and right 10. The window sits at (100, 100),
// 200 by 150.
class WindowTest : public widgettest::WidgetFixture
{
protected:
    void SetUp() override
    {
        // The base fixture is set up before anything else here, because letterFont() and stage,
        // used further down, come from it.
        WidgetFixture::SetUp();
        // With the window 200 by 150 these insets leave content from x 10 to 190 and y 10 to 130
        // in window coordinates, so the title band runs from y 130 to 150.
        background.setPadding(20.0f, 10.0f, 10.0f, 10.0f);
        style = WindowStyle(&letterFont(), Color::WHITE, &background);
        window = std::make_unique<ProbeWindow>(u"title", &style);
        window->setBounds(100.0f, 100.0f, 200.0f, 150.0f);
        stage->addActor(window.get());
    }
    void TearDown() override
    {
        // The window is destroyed before the base teardown runs, since the stage was given only a
        // raw pointer and the fixture owns the object.
        window.reset();
        WidgetFixture::TearDown();
    }

    NotingDrawable background{0.0f, 0.0f};
    WindowStyle style;
    // Declared after the background and the style because it works through pointers to them;
    // members are destroyed in reverse order, so both outlive it.
    std::unique_ptr<ProbeWindow> window;
};

// Each block catches the error to compare its message and then rethrows it. Without the rethrow
// EXPECT_THROW would see no exception and fail, and without the inner catch the text would go
// unchecked.
TEST_F(WindowTest, refusesMissingTitleAndStyle)
{
    EXPECT_THROW(
        {
            try
            {
                Window missing(std::nullopt, &style);
            }
            catch (const ArgumentError& error)
            {
                EXPECT_STREQ("title cannot be null.", error.what());
                throw;
            }
        },
        ArgumentError);
    EXPECT_THROW(
        {
            try
            {
                Window missing(u"", nullptr);
            }
            catch (const ArgumentError& error)
            {
                EXPECT_STREQ("style cannot be null.", error.what());
                throw;
            }
        },
        ArgumentError);
    EXPECT_THROW(
        {
            try
            {
                window->setStyle(nullptr);
            }
            catch (const ArgumentError& error)
            {
                EXPECT_STREQ("style cannot be null.", error.what());
                throw;
            }
        },
        ArgumentError);
    // The refused setStyle must leave the earlier style in place. Comparing addresses also shows
    // that the window refers to the fixture's style object itself, which other tests rely on when
    // they edit it.
    EXPECT_EQ(&style, &window->getStyle());
}

struct EdgeCase
{
    const char* name;
    // Window coordinates.
    float x, y;
    // Align bits, which may be combined for a corner, or Window::MOVE for the title band; 0 means
    // that the touch grabs nothing.
    int32_t edge;
};

class WindowEdgeTest : public WindowTest, public ::testing::WithParamInterface<EdgeCase>
{
};

// Content edges: left 10, right 190, bottom 10; resize border 8, so 4 on each side.
TEST_P(WindowEdgeTest, grabsWhatLiesUnderTheTouch)
{
    const EdgeCase& c = GetParam();
    window->setResizable(true);
    // The case gives window coordinates, so the window's origin (100, 100) is added to get the
    // stage point.
    touchDown(100.0f + c.x, 100.0f + c.y);
    EXPECT_EQ(c.edge, window->edge);
    // A drag is in progress exactly when some edge was grabbed, so the rows with 0 also check that
    // an ordinary press starts none.
    EXPECT_EQ(c.edge != 0, window->isDragging());
    touchUp(100.0f + c.x, 100.0f + c.y);
    EXPECT_FALSE(window->isDragging());
}

// The left content edge is x 10: a touch at 7 is 3 outside it and grabs, one at 5 is 5 outside and
// does not. Along the left edge the bottom joins in at y 38, which is 28 above the bottom content
// edge, but no longer at y 40, which is 30 above it.
INSTANTIATE_TEST_SUITE_P(Edges, WindowEdgeTest,
                         ::testing::Values(EdgeCase{"threeOutsideLeft", 7.0f, 75.0f, Align::left},
                                           EdgeCase{"fiveOutsideLeft", 5.0f, 75.0f, 0},
                                           EdgeCase{"threeOutsideRight", 193.0f, 75.0f, Align::right},
                                           EdgeCase{"bottom", 100.0f, 7.0f, Align::bottom},
                                           EdgeCase{"leftReachesBottomWithin29", 7.0f, 38.0f,
                                                    Align::left | Align::bottom},
                                           EdgeCase{"leftStopsShortOfBottomAt30", 7.0f, 40.0f, Align::left},
                                           EdgeCase{"interior", 100.0f, 75.0f, 0},
                                           EdgeCase{"titleBand", 100.0f, 140.0f, Window::MOVE},
                                           EdgeCase{"titleBandOverSidePad", 5.0f, 140.0f, 0}),
                         [](const ::testing::TestParamInfo<EdgeCase>& param)
                         { return std::string(param.param.name); });

TEST_F(WindowTest, titleBandMovesOnlyWhenMovable)
{
    // The window's top is at 250, so y 240 lies in the title band. The drag of (30, 20) moves the
    // origin from (100, 100) to (130, 120) without touching the size.
    touchDown(200.0f, 240.0f);
    touchDragged(230.0f, 260.0f);
    touchUp(230.0f, 260.0f);
    EXPECT_EQ(130.0f, window->getX());
    EXPECT_EQ(120.0f, window->getY());
    EXPECT_EQ(200.0f, window->getWidth());

    window->setMovable(false);
    // The moved window has its title band from y 250 to 270, so this press lies in it again and
    // only the movable flag can be what stops the drag.
    touchDown(230.0f, 260.0f);
    EXPECT_FALSE(window->isDragging());
    touchDragged(300.0f, 300.0f);
    EXPECT_EQ(130.0f, window->getX());
}

TEST_F(WindowTest, leftEdgeStopsAtMinimumWidthAndStageBorder)
{
    window->setResizable(true);
    const float minWidth = window->getMinWidth();
    // The drag below can show the limit only if the minimum is well under the starting width of
    // 200.
    ASSERT_LT(minWidth, 100.0f);

    // Stage x 107 is 3 outside the left content edge at 110. Dragging 300 to the right would turn
    // the width of 200 negative, so it stops at the minimum while the right side stays at 300.
    touchDown(107.0f, 175.0f);
    touchDragged(407.0f, 175.0f);
    EXPECT_EQ(minWidth, window->getWidth());
    EXPECT_EQ(300.0f, window->getRight());
    touchUp(407.0f, 175.0f);

    window->setBounds(100.0f, 100.0f, 200.0f, 150.0f);
    touchDown(107.0f, 175.0f);
    // The pointer moves by -157, which would put the left side at 100 - 157 = -57. It is held at 0
    // instead, and with the right side fixed at 300 the width becomes 300.
    touchDragged(-50.0f, 175.0f);
    EXPECT_EQ(0.0f, window->getX());
    EXPECT_EQ(300.0f, window->getWidth());
    touchUp(-50.0f, 175.0f);

    // Without clamping the edge follows the pointer off the stage.
    window->setBounds(100.0f, 100.0f, 200.0f, 150.0f);
    window->setKeepWithinStage(false);
    touchDown(107.0f, 175.0f);
    touchDragged(-50.0f, 175.0f);
    EXPECT_EQ(-57.0f, window->getX());
    EXPECT_EQ(357.0f, window->getWidth());
}

TEST_F(WindowTest, rightAndBottomEdgesStopAtTheirLimits)
{
    window->setResizable(true);
    // The right content edge is at stage x 290, so 293 grabs it. The drag of 607 would carry the
    // right side to 907, but it stops at the stage width of 640 and the left side does not move.
    touchDown(293.0f, 175.0f);
    touchDragged(900.0f, 175.0f);
    EXPECT_EQ(640.0f, window->getRight());
    EXPECT_EQ(100.0f, window->getX());
    touchUp(900.0f, 175.0f);

    // Here the grab is 3 below the bottom content edge at 110, and the top at 250 is the side that
    // must stay put.
    touchDown(200.0f, 107.0f);
    touchDragged(200.0f, -40.0f);
    EXPECT_EQ(0.0f, window->getY());
    EXPECT_EQ(250.0f, window->getTop());
    // The same touch goes on without a release, so the drag can turn round from the stage border
    // and run up to the minimum height.
    touchDragged(200.0f, 400.0f);
    EXPECT_EQ(window->getMinHeight(), window->getHeight());
    EXPECT_EQ(250.0f, window->getTop());
}

TEST_F(WindowTest, noInsetsMeansNoTitleBand)
{
    NotingDrawable bare(0.0f, 0.0f);
    window->getStyle().background = &bare;
    // The line above edits the shared style through the reference; setting it again makes the
    // window take its padding from the new background.
    window->setStyle(&style);
    EXPECT_EQ(0.0f, window->getPadTop());
    // One unit below the window's top at 250, a place that belongs to the title band when the
    // usual background is used.
    touchDown(200.0f, 249.0f);
    EXPECT_FALSE(window->isDragging());
    touchUp(200.0f, 249.0f);
    stage->draw();
    EXPECT_EQ(0.0f, window->getTitleTable().getHeight());
}

// Notes touch-downs that reach its actor.
class TouchNote : public InputListener
{
public:
    bool touchDown(InputEvent&, float, float, int32_t, int32_t) override
    {
        ++downs;
        // Answering true claims the touch, so the note behaves like a child that handles its
        // presses.
        return true;
    }
    int32_t downs = 0;
};

TEST_F(WindowTest, modalWindowIsHitEverywhereBelowLaterActors)
{
    Actor above;
    above.setBounds(0.0f, 0.0f, 50.0f, 50.0f);
    // Added after the window, so it lies in front of it and keeps its own hits even when the
    // window turns modal.
    stage->addActor(&above);

    EXPECT_EQ(nullptr, stage->hit(400.0f, 400.0f, true));
    EXPECT_FALSE(touchDown(400.0f, 400.0f));
    touchUp(400.0f, 400.0f);
    // With the focus on the window the keys do reach it, so the unhandled result comes from its
    // not being modal.
    stage->setKeyboardFocus(window.get());
    EXPECT_FALSE(keyDown(Input::Keys::A));
    keyUp(Input::Keys::A);

    window->setModal(true);
    EXPECT_EQ(window.get(), stage->hit(400.0f, 400.0f, true));
    EXPECT_EQ(&above, stage->hit(10.0f, 10.0f, true));
    EXPECT_TRUE(touchDown(400.0f, 400.0f));
    // The modal window holds the pointer: the touch-up comes back to it.
    EXPECT_EQ(1, stage->getTouchFocuses().size);
    touchUp(400.0f, 400.0f);
    // Every key reaching it counts as handled.
    EXPECT_TRUE(keyDown(Input::Keys::A));
    EXPECT_TRUE(keyUp(Input::Keys::A));
    EXPECT_TRUE(keyTyped(u'a'));

    // A modal window that is disabled gives up its hits when touchability is asked for, but is
    // still found when the last argument is false.
    window->setTouchable(Touchable::disabled);
    EXPECT_EQ(nullptr, stage->hit(400.0f, 400.0f, true));
    EXPECT_EQ(window.get(), stage->hit(400.0f, 400.0f, false));
}

TEST_F(WindowTest, contentInTheTitleBandGivesTheHitToTheWindow)
{
    testing::SizedWidget inCell(10.0f, 10.0f, 10.0f, 10.0f, 0.0f, 0.0f);
    testing::SizedWidget loose(10.0f, 10.0f, 10.0f, 10.0f, 0.0f, 0.0f);
    window->add(&inCell);
    window->addActor(&loose);
    // Laid out first, so that the bounds below stand.
    window->validate();
    // Both children are placed at y 135 to 145, inside the title band. The one held in a table
    // cell yields the hit to the window, while the one added as a plain actor keeps it.
    inCell.setBounds(50.0f, 135.0f, 20.0f, 10.0f);
    loose.setBounds(100.0f, 135.0f, 20.0f, 10.0f);
    EXPECT_EQ(window.get(), window->hit(55.0f, 140.0f, true));
    EXPECT_EQ(&loose, window->hit(105.0f, 140.0f, true));
    // Moved down to y 60 to 70, below the band, the same cell content is hit normally.
    inCell.setY(60.0f);
    EXPECT_EQ(&inCell, window->hit(55.0f, 65.0f, true));
}

TEST_F(WindowTest, touchBringsWindowToFrontAndReachesTheChild)
{
    testing::SizedWidget child(10.0f, 10.0f, 10.0f, 10.0f, 0.0f, 0.0f);
    TouchNote note;
    child.addListener(&note);
    window->addActor(&child);
    child.setBounds(50.0f, 50.0f, 20.0f, 20.0f);
    Window other(u"other", &style);
    other.setBounds(400.0f, 100.0f, 100.0f, 100.0f);
    stage->addActor(&other);
    // The last child is the frontmost, so this confirms that the window starts out behind the
    // other one.
    ASSERT_EQ(&other, stage->getRoot().getChildren().peek());

    // The child covers stage 150 to 170 on both axes. One press has to do both things: raise the
    // window and still arrive at the child.
    touchDown(160.0f, 160.0f);
    EXPECT_EQ(window.get(), stage->getRoot().getChildren().peek());
    EXPECT_EQ(1, note.downs);
    touchUp(160.0f, 160.0f);
}

TEST_F(WindowTest, drawingTakesTheFocusOnlyWhenNobodyHoldsIt)
{
    Actor holder;
    stage->addActor(&holder);
    stage->setKeyboardFocus(&holder);
    stage->draw();
    EXPECT_EQ(&holder, stage->getKeyboardFocus());
    // Once the focus is free, the next draw hands it to the window.
    stage->setKeyboardFocus(nullptr);
    stage->draw();
    EXPECT_EQ(window.get(), stage->getKeyboardFocus());
}

TEST_F(WindowTest, stageBackgroundCoversTheWholeStage)
{
    NotingDrawable dim(0.0f, 0.0f);
    // Set on the shared style without another setStyle call, so the window has to read it when it
    // draws.
    style.stageBackground = &dim;
    // The window's own alpha is expected to carry over into the colour of the stage background.
    window->getColor().a = 0.5f;
    stage->draw();
    ASSERT_EQ(1u, dim.notes.size());
    EXPECT_EQ(0.0f, dim.notes[0].x);
    EXPECT_EQ(0.0f, dim.notes[0].y);
    EXPECT_EQ(640.0f, dim.notes[0].width);
    EXPECT_EQ(480.0f, dim.notes[0].height);
    EXPECT_FLOAT_EQ(0.5f, dim.notes[0].color.a);
}

struct KeepCase
{
    const char* name;
    float zoom;
    float x, y, width, height;
    float expectX, expectY;
};

class WindowKeepTest : public WindowTest, public ::testing::WithParamInterface<KeepCase>
{
};

TEST_P(WindowKeepTest, staysInsideTheVisibleStage)
{
    const KeepCase& c = GetParam();
    // The reference form of the cast throws if the camera is of another kind, so the zoom is never
    // set on the wrong object.
    auto& camera = dynamic_cast<OrthographicCamera&>(stage->getCamera());
    camera.zoom = c.zoom;
    window->setBounds(c.x, c.y, c.width, c.height);
    stage->draw();
    EXPECT_EQ(c.expectX, window->getX());
    EXPECT_EQ(c.expectY, window->getY());
}

// At zoom 2 the expected view is 640 / 2 by 480 / 2 around (320, 240), so x 160 to 480 and y 120
// to 360. A window 100 wide at x 450 would end at 550 and is moved back to 480 - 100 = 380. When
// the window is larger than the view, the left and bottom sides win.
INSTANTIATE_TEST_SUITE_P(
    Keep, WindowKeepTest,
    ::testing::Values(KeepCase{"inside", 1.0f, 100.0f, 100.0f, 200.0f, 150.0f, 100.0f, 100.0f},
                      KeepCase{"pastTopRight", 1.0f, 600.0f, 450.0f, 100.0f, 100.0f, 540.0f, 380.0f},
                      KeepCase{"pastBottomLeft", 1.0f, -30.0f, -20.0f, 100.0f, 100.0f, 0.0f, 0.0f},
                      KeepCase{"largerThanViewPinnedLeftBottom", 1.0f, 10.0f, 10.0f, 700.0f, 500.0f, 0.0f,
                               0.0f},
                      KeepCase{"zoomedIn", 2.0f, 0.0f, 0.0f, 100.0f, 100.0f, 160.0f, 120.0f},
                      KeepCase{"zoomedInPastTopRight", 2.0f, 450.0f, 300.0f, 100.0f, 100.0f, 380.0f, 260.0f}),
    [](const ::testing::TestParamInfo<KeepCase>& param) { return std::string(param.param.name); });

TEST_F(WindowTest, longTitleWidensTheWindow)
{
    const float shortWidth = window->getPrefWidth();
    window->getTitleLabel().setText(u"abcdefghijklmnopqrstuvwxyzabcdefghij");
    const float titleWidth = window->getTitleLabel().getPrefWidth();
    ASSERT_GT(titleWidth, 300.0f);
    // The 20 is the left and right inset of 10 each: a title this long, not the content, decides
    // the preferred width.
    EXPECT_EQ(titleWidth + 20.0f, window->getPrefWidth());
    EXPECT_LT(shortWidth, window->getPrefWidth());
}

} // namespace
} // namespace zid
