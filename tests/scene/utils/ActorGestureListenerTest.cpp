// The actor gesture listener fed through the stage's entry points (and, where an exact stage point
// matters, with input events handed to it directly): conversions of points and amounts into the
// actor's coordinates, touch focus, cancellation, long press, pinch and the events it leaves alone.

#include "scene/utils/ActorGestureListener.hpp"

#include "Zid.hpp"
#include "scene/Actor.hpp"
#include "scene/Event.hpp"
#include "scene/Group.hpp"
#include "scene/InputEvent.hpp"
#include "scene/Stage.hpp"
#include "support/StageFixture.hpp"

#include <cmath>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace zid
{
namespace
{

using testing::StageFixture;

constexpr int64_t MS = 1000000;

// Notes every hook call as text, the numbers rounded to 0.01.
class RecordingGestures : public ActorGestureListener
{
public:
    std::vector<std::string> calls;
    bool consumeLongPress = false;
    Actor* longPressActor = nullptr;

    void touchDown(InputEvent& event, float x, float y, int32_t pointer, int32_t button) override
    {
        EXPECT_NE(event.getListenerActor(), nullptr);
        note("touchDown", {x, y, float(pointer), float(button)});
    }
    void touchUp(InputEvent&, float x, float y, int32_t pointer, int32_t button) override
    {
        note("touchUp", {x, y, float(pointer), float(button)});
    }
    void tap(InputEvent&, float x, float y, int32_t count, int32_t button) override
    {
        note("tap", {x, y, float(count), float(button)});
    }
    // The parameters carry the hooks' own names: a subclass must be able to use them under -Wshadow.
    bool longPress(Actor& actor, float x, float y) override
    {
        longPressActor = &actor;
        note("longPress", {x, y});
        return consumeLongPress;
    }
    void fling(InputEvent&, float velocityX, float velocityY, int32_t button) override
    {
        note("fling", {velocityX, velocityY, float(button)});
    }
    void pan(InputEvent&, float x, float y, float deltaX, float deltaY) override
    {
        note("pan", {x, y, deltaX, deltaY});
    }
    void panStop(InputEvent&, float x, float y, int32_t pointer, int32_t button) override
    {
        note("panStop", {x, y, float(pointer), float(button)});
    }
    void zoom(InputEvent&, float initialDistance, float distance) override
    {
        note("zoom", {initialDistance, distance});
    }
    void pinch(InputEvent&, const Vector2& i1, const Vector2& i2, const Vector2& p1,
               const Vector2& p2) override
    {
        note("pinch", {i1.x, i1.y, i2.x, i2.y, p1.x, p1.y, p2.x, p2.y});
    }

private:
    void note(const char* name, std::initializer_list<float> values)
    {
        std::ostringstream line;
        line << name;
        for (float v : values)
        {
            float rounded = std::round(v * 100.0f) / 100.0f;
            if (rounded == 0.0f)
            {
                rounded = 0.0f;
            }
            line << ' ' << rounded;
        }
        calls.push_back(line.str());
    }
};

using Calls = std::vector<std::string>;

class ActorGestureListenerTest : public StageFixture
{
protected:
    void SetUp() override
    {
        StageFixture::SetUp();
        listener = std::make_unique<RecordingGestures>();
        actor.setBounds(100.0f, 50.0f, 100.0f, 100.0f);
        stage->addActor(&actor);
        actor.addListener(listener.get());
    }
    void TearDown() override
    {
        actor.removeListener(listener.get());
        stage.reset();
        listener.reset();
        app.closeLastWindow();
        StageFixture::TearDown();
    }

    // Stage coordinates in (window y = 480 - stage y); the event time moves on by `ms`. Straight to
    // the stage, not through the fixture's helpers: those would mark pointers touched on the fake
    // input, which the detector reads, and these tests keep its pointers untouched.
    bool down(int32_t x, int32_t y, int64_t ms = 0, int32_t pointer = 0)
    {
        input.eventTime += ms * MS;
        return stage->touchDown(x, 480 - y, pointer, 0);
    }
    void drag(int32_t x, int32_t y, int64_t ms = 0, int32_t pointer = 0)
    {
        input.eventTime += ms * MS;
        stage->touchDragged(x, 480 - y, pointer);
    }
    bool up(int32_t x, int32_t y, int64_t ms = 0, int32_t pointer = 0)
    {
        input.eventTime += ms * MS;
        return stage->touchUp(x, 480 - y, pointer, 0);
    }
    // An input event at an exact stage point, handed to the listener as the stage would deliver it
    // to `actor` (no stage, so no touch focus).
    bool send(InputEvent::Type type, float stageX, float stageY, int32_t pointer = 0, Actor* target = nullptr)
    {
        InputEvent event;
        event.setType(type);
        event.setStageX(stageX);
        event.setStageY(stageY);
        event.setPointer(pointer);
        event.setButton(0);
        event.setTarget(target != nullptr ? target : &actor);
        event.setListenerActor(&actor);
        return listener->handle(event);
    }

    Actor actor;
    std::unique_ptr<RecordingGestures> listener;
};

// Actor at (100, 50), scale 2: stage deltas (10, 4) arrive as (5, 2), the stage point (120, 60)
// as (10, 5).
TEST_F(ActorGestureListenerTest, panDeltasKeepTheScaleButNotTheTranslation)
{
    actor.setScale(2.0f);
    EXPECT_TRUE(send(InputEvent::Type::touchDown, 140.0f, 56.0f));
    EXPECT_TRUE(send(InputEvent::Type::touchDragged, 110.0f, 56.0f));
    EXPECT_TRUE(send(InputEvent::Type::touchDragged, 120.0f, 60.0f));
    EXPECT_EQ(listener->calls, (Calls{"touchDown 20 3 0 0", "pan 5 3 -15 0", "pan 10 5 5 2"}));
}

// Stage velocity (300, 0) on an actor turned by 90 degrees: the same length along the actor's
// negative y axis.
TEST_F(ActorGestureListenerTest, flingVelocityTurnsWithTheActor)
{
    actor.setRotation(90.0f);
    actor.setPosition(300.0f, 100.0f);
    // Local (10, 10) of the turned actor lies at stage (290, 110).
    EXPECT_TRUE(send(InputEvent::Type::touchDown, 290.0f, 110.0f));
    for (int32_t i = 1; i <= 4; ++i)
    {
        input.eventTime += 100 * MS;
        send(InputEvent::Type::touchDragged, 290.0f + 30.0f * static_cast<float>(i), 110.0f);
    }
    input.eventTime += 100 * MS;
    listener->calls.clear();
    EXPECT_TRUE(send(InputEvent::Type::touchUp, 440.0f, 110.0f));
    ASSERT_EQ(listener->calls.size(), 3u);
    EXPECT_EQ(listener->calls[0], "panStop 10 -140 0 0");
    EXPECT_EQ(listener->calls[1], "fling 0 -300 0");
    EXPECT_EQ(listener->calls[2], "touchUp 10 -140 0 0");
}

struct OriginCase
{
    const char* name;
    float x;
    float y;
};

class ActorGestureListenerOrigin : public ActorGestureListenerTest,
                                   public ::testing::WithParamInterface<OriginCase>
{
};

TEST_P(ActorGestureListenerOrigin, tapAtTheLocalOriginIsZeroWhereverTheActorIs)
{
    actor.setPosition(GetParam().x, GetParam().y);
    send(InputEvent::Type::touchDown, GetParam().x, GetParam().y);
    send(InputEvent::Type::touchUp, GetParam().x, GetParam().y);
    EXPECT_EQ(listener->calls, (Calls{"touchDown 0 0 0 0", "tap 0 0 1 0", "touchUp 0 0 0 0"}));
}

INSTANTIATE_TEST_SUITE_P(ActorGestureListener, ActorGestureListenerOrigin,
                         ::testing::Values(OriginCase{"nearTheCorner", 0.0f, 0.0f},
                                           OriginCase{"middle", 320.5f, 240.25f},
                                           OriginCase{"negative", -75.0f, -12.0f}),
                         [](const ::testing::TestParamInfo<OriginCase>& param)
                         { return std::string(param.param.name); });

// Through the stage: the touch-down takes the touch focus, so the drag and the release reach the
// listener wherever they happen; the touch-down target is the deepest actor hit.
TEST_F(ActorGestureListenerTest, touchDownTakesTheTouchFocusAndRemembersTheTarget)
{
    Group panel;
    Actor child;
    panel.setBounds(300.0f, 300.0f, 100.0f, 100.0f);
    child.setBounds(10.0f, 10.0f, 30.0f, 30.0f);
    panel.addActor(&child);
    stage->addActor(&panel);
    RecordingGestures panelGestures;
    panel.addListener(&panelGestures);

    EXPECT_TRUE(down(320, 320));
    EXPECT_EQ(stage->getTouchFocuses().size, 1);
    EXPECT_EQ(panelGestures.getTouchDownTarget(), &child);
    drag(600, 20, 10);
    EXPECT_TRUE(up(600, 20, 10));
    EXPECT_EQ(panelGestures.getTouchDownTarget(), nullptr);
    ASSERT_FALSE(panelGestures.calls.empty());
    EXPECT_EQ(panelGestures.calls.front().rfind("touchDown", 0), 0u);
    EXPECT_EQ(panelGestures.calls.back().rfind("touchUp", 0), 0u);
    EXPECT_NE(std::find_if(panelGestures.calls.begin(), panelGestures.calls.end(),
                           [](const std::string& c) { return c.rfind("pan ", 0) == 0; }),
              panelGestures.calls.end());
    EXPECT_TRUE(listener->calls.empty());
    panel.removeListener(&panelGestures);
    stage->getRoot().removeActor(&panel);
}

// A cancelled touch focus answers false and calls neither touchUp nor panStop; the next
// touch-down starts a fresh gesture.
TEST_F(ActorGestureListenerTest, cancelledTouchFocusResetsTheGesture)
{
    down(150, 100);
    drag(190, 100, 10);
    EXPECT_EQ(listener->calls.size(), 2u);
    EXPECT_TRUE(listener->getGestureDetector().isPanning());
    stage->cancelTouchFocus();
    EXPECT_EQ(listener->calls.size(), 2u);
    EXPECT_FALSE(listener->getGestureDetector().isPanning());
    EXPECT_EQ(listener->getTouchDownTarget(), nullptr);

    // Handed over directly, the cancel is not handled.
    send(InputEvent::Type::touchDown, 150.0f, 100.0f);
    EXPECT_FALSE(send(InputEvent::Type::touchUp, -2147483648.0f, -2147483648.0f));
    listener->calls.clear();

    send(InputEvent::Type::touchDown, 150.0f, 100.0f);
    send(InputEvent::Type::touchUp, 150.0f, 100.0f);
    EXPECT_EQ(listener->calls, (Calls{"touchDown 50 50 0 0", "tap 50 50 1 0", "touchUp 50 50 0 0"}));
}

TEST_F(ActorGestureListenerTest, otherEventsAreLeftToOtherListeners)
{
    for (InputEvent::Type type :
         {InputEvent::Type::mouseMoved, InputEvent::Type::enter, InputEvent::Type::exit,
          InputEvent::Type::scrolled, InputEvent::Type::keyDown, InputEvent::Type::keyUp,
          InputEvent::Type::keyTyped})
    {
        EXPECT_FALSE(send(type, 150.0f, 100.0f)) << static_cast<int>(type);
    }
    Event plain;
    EXPECT_FALSE(listener->handle(plain));
    InputEvent untyped;
    EXPECT_FALSE(listener->handle(untyped));
    EXPECT_TRUE(listener->calls.empty());

    // Through the stage, a mouse move over the actor is not handled.
    EXPECT_FALSE(stage->mouseMoved(150, 480 - 100));
}

// The long press reaches the hook with the actor and the local point; answering true consumes the
// rest of the touch.
TEST_F(ActorGestureListenerTest, handledLongPressConsumesTheTouch)
{
    listener->consumeLongPress = true;
    send(InputEvent::Type::touchDown, 130.0f, 70.0f);
    listener->getGestureDetector().longPressTask.run();
    EXPECT_EQ(listener->longPressActor, &actor);
    send(InputEvent::Type::touchDragged, 190.0f, 70.0f);
    send(InputEvent::Type::touchUp, 190.0f, 70.0f);
    EXPECT_EQ(listener->calls, (Calls{"touchDown 30 20 0 0", "longPress 30 20", "touchUp 90 20 0 0"}));
}

TEST_F(ActorGestureListenerTest, unhandledLongPressLetsTheTapFollow)
{
    send(InputEvent::Type::touchDown, 130.0f, 70.0f);
    listener->getGestureDetector().longPressTask.run();
    send(InputEvent::Type::touchUp, 130.0f, 70.0f);
    EXPECT_EQ(listener->calls,
              (Calls{"touchDown 30 20 0 0", "longPress 30 20", "tap 30 20 1 0", "touchUp 30 20 0 0"}));
}

// Pinch points are converted into the actor's coordinates; zoom distances stay in stage units.
TEST_F(ActorGestureListenerTest, pinchPointsAreLocalAndZoomDistancesAreNot)
{
    actor.setScale(2.0f);
    send(InputEvent::Type::touchDown, 120.0f, 60.0f, 0);
    send(InputEvent::Type::touchDown, 160.0f, 60.0f, 1);
    listener->calls.clear();
    send(InputEvent::Type::touchDragged, 200.0f, 60.0f, 1);
    EXPECT_EQ(listener->calls, (Calls{"pinch 10 5 30 5 10 5 50 5", "zoom 40 80"}));
}

TEST_F(ActorGestureListenerTest, detectorSettingsComeFromTheConstructor)
{
    ActorGestureListener plain;
    EXPECT_EQ(plain.getGestureDetector().tapRectangleWidth, 20.0f);
    EXPECT_EQ(plain.getGestureDetector().tapCountInterval, 400000000);
    EXPECT_FLOAT_EQ(plain.getGestureDetector().longPressSeconds, 1.1f);
    ActorGestureListener custom(5.0f, 0.25f, 2.0f, 0.5f);
    EXPECT_EQ(custom.getGestureDetector().tapRectangleWidth, 5.0f);
    EXPECT_EQ(custom.getGestureDetector().tapRectangleHeight, 5.0f);
    EXPECT_EQ(custom.getGestureDetector().tapCountInterval, 250000000);
    EXPECT_EQ(custom.getGestureDetector().maxFlingDelay, 500000000);
}

} // namespace
} // namespace zid
