// The stage driven through its input entry points and act(), as the desktop input would: routing,
// touch focus, keyboard and scroll focus, enter and exit, removal, clearing and the coordinate
// conversions. The window is a 640 x 480 stand-in; a stretch viewport maps it 1:1, so window
// (x, y) is stage (x, 480 - y).

#include "scene/Stage.hpp"

#include "graphics/Camera.hpp"
#include "math/Vector2.hpp"
#include "scene/Action.hpp"
#include "scene/Group.hpp"
#include "scene/InputEvent.hpp"
#include "scene/InputListener.hpp"
#include "scene/SceneTestSupport.hpp"
#include "scene/utils/FocusListener.hpp"
#include "support/StageFixture.hpp"
#include "utils/Errors.hpp"
#include "utils/Pools.hpp"
#include "utils/Text.hpp"
#include "utils/viewport/StretchViewport.hpp"

#include <climits>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace zid
{
namespace
{

using testing::StageFixture;

// One log line per call: "<name> <type> <x>,<y> p<pointer>" (coordinates local to the listener's
// actor, rounded), plus the related actor for enter and exit.
class LoggingInputListener : public InputListener
{
public:
    // The log is held by reference and shared by several listeners, so the order of its lines is
    // the order of delivery across all of them.
    LoggingInputListener(std::string name_, std::vector<std::string>& log_)
        : name(std::move(name_)), log(log_)
    {
    }

    bool touchDown(InputEvent& event, float x, float y, int32_t pointer, int32_t button) override
    {
        note(event, "touchDown", x, y, pointer, "b" + std::to_string(button));
        // True makes the stage send later drags and the matching release here; a test sets claim
        // to false to see a touch without focus.
        return claim;
    }
    void touchUp(InputEvent& event, float x, float y, int32_t pointer, int32_t button) override
    {
        // A cancel comes through touchUp as well. Its coordinates are logged as 0,0, so expected
        // lines do not depend on what it carries.
        note(event, event.isTouchFocusCancel() ? "cancel" : "touchUp", event.isTouchFocusCancel() ? 0 : x,
             event.isTouchFocusCancel() ? 0 : y, pointer, "b" + std::to_string(button));
    }
    void touchDragged(InputEvent& event, float x, float y, int32_t pointer) override
    {
        note(event, "touchDragged", x, y, pointer, "");
        // Runs after the line is logged, so whatever the hook causes, such as a cancel, appears
        // below the drag that caused it.
        if (onDrag)
        {
            onDrag();
        }
    }
    bool mouseMoved(InputEvent& event, float x, float y) override
    {
        note(event, "mouseMoved", x, y, 0, "");
        return true;
    }
    void enter(InputEvent& event, float x, float y, int32_t pointer, Actor* fromActor) override
    {
        note(event, "enter", x, y, pointer, "from " + nameOf(fromActor));
    }
    void exit(InputEvent& event, float x, float y, int32_t pointer, Actor* toActor) override
    {
        note(event, "exit", x, y, pointer, "to " + nameOf(toActor));
    }
    bool scrolled(InputEvent& event, float x, float y, float amountX, float amountY) override
    {
        // Cut to whole numbers, so tests should scroll by whole amounts.
        note(event, "scrolled", x, y, 0,
             std::to_string(static_cast<int>(amountX)) + "/" + std::to_string(static_cast<int>(amountY)));
        return true;
    }
    bool keyDown(InputEvent& event, int32_t keycode) override
    {
        // The listener's name and the event's target are both logged, since they differ when the
        // event bubbles up from another actor.
        log.push_back(name + " keyDown " + std::to_string(keycode) + " at " + nameOf(event.getTarget()));
        return true;
    }
    bool keyTyped(InputEvent& event, char16_t character) override
    {
        log.push_back(name + " keyTyped " + toUtf8(std::u16string(1, character)) + " at " +
                      nameOf(event.getTarget()));
        // Answers false on purpose of contrast with keyDown: the stage's keyTyped then returns
        // false although the line was logged.
        return false;
    }

    // The name, or the text form of an unnamed actor.
    static std::string nameOf(const Actor* actor)
    {
        // Enter and exit carry no related actor when the pointer came from, or went to, nothing.
        if (actor == nullptr)
        {
            return "none";
        }
        return toUtf8(actor->getName() ? *actor->getName() : actor->toString());
    }

    void note(InputEvent&, const char* what, float x, float y, int32_t pointer, const std::string& extra)
    {
        // Rounded to the nearest integer, since the coordinates have passed through the camera's
        // matrices.
        std::string line = name + " " + what + " " + std::to_string(static_cast<int>(std::lround(x))) + "," +
                           std::to_string(static_cast<int>(std::lround(y))) + " p" + std::to_string(pointer);
        if (!extra.empty())
        {
            line += " " + extra;
        }
        log.push_back(line);
    }

    std::string name;
    std::vector<std::string>& log;
    // What touchDown answers.
    bool claim = true;
    // Empty unless a test sets it; called on each drag and allowed to throw.
    std::function<void()> onDrag;
};

class StageTest : public StageFixture
{
protected:
    void SetUp() override
    {
        // Must come first, as the lines below use the stage.
        StageFixture::SetUp();
        stage->getRoot().setName(u"root");
        a.setName(u"A");
        b.setName(u"B");
        // A at stage (100, 100) .. (200, 200): window x 100..199, y 280..379.
        a.setBounds(100, 100, 100, 100);
        // B at stage (300, 100) .. (400, 200).
        b.setBounds(300, 100, 100, 100);
        stage->addActor(&a);
        stage->addActor(&b);
    }
    std::vector<std::string> log;
    // Owned by the fixture, not the stage, which is only handed their addresses; removing or
    // clearing them does not destroy them.
    Actor a;
    Actor b;
};

TEST_F(StageTest, constructionUpdatesTheViewportAndRefusesMissingParts)
{
    EXPECT_EQ(viewport.getScreenWidth(), 640);
    EXPECT_EQ(viewport.getScreenHeight(), 480);
    // Construction centres the camera: 640 / 2 = 320.
    EXPECT_EQ(stage->getCamera().position.x, 320);
    EXPECT_EQ(stage->getWidth(), 640);
    EXPECT_EQ(a.getStage(), stage.get());
    EXPECT_EQ(a.getParent(), &stage->getRoot());
    try
    {
        // Each required part is left out in turn, and the message tells which check refused it.
        Stage missing(nullptr, &batch);
        ADD_FAILURE() << "no error";
    }
    catch (const ArgumentError& e)
    {
        EXPECT_STREQ(e.what(), "viewport cannot be null.");
    }
    try
    {
        Stage missing(&viewport, nullptr);
        ADD_FAILURE() << "no error";
    }
    catch (const ArgumentError& e)
    {
        EXPECT_STREQ(e.what(), "batch cannot be null.");
    }
}

TEST_F(StageTest, aTouchTravelsTheCaptureAndBubblePhasesOfTheHitActor)
{
    Group groupA;
    Group groupB;
    Group groupC;
    Actor target;
    target.setName(u"T");
    groupA.setName(u"A");
    groupB.setName(u"B");
    groupC.setName(u"C");
    stage->addActor(&groupA);
    groupA.addActor(&groupB);
    groupB.addActor(&groupC);
    groupC.addActor(&target);
    // The groups keep their default size, so the touch finds the target through parents that have
    // no bounds set.
    target.setBounds(10, 10, 10, 10);
    struct Order : EventListener
    {
        Order(std::string n, std::vector<std::string>& l) : name(std::move(n)), log(l) {}
        bool handle(Event& e) override
        {
            log.push_back((e.isCapture() ? "capture " : "bubble ") + name);
            // Leaves the event unhandled, which is why the touchDown below answers false after
            // visiting every listener.
            return false;
        }
        std::string name;
        std::vector<std::string>& log;
    };
    // Owns the listeners through pointers, so the addresses given to the actors stay valid while
    // the vector grows.
    std::vector<std::unique_ptr<Order>> listeners;
    for (Actor* actor : std::vector<Actor*>{&groupA, &groupB, &groupC, &target})
    {
        listeners.push_back(std::make_unique<Order>(toUtf8(*actor->getName()), log));
        // One object serves both phases; isCapture() tells them apart in the log.
        actor->addCaptureListener(listeners.back().get());
        actor->addListener(listeners.back().get());
    }
    EXPECT_FALSE(stage->touchDown(15, 480 - 15, 0, 0));
    // Capture runs from the outermost group down to the target, then bubbling climbs back from the
    // target.
    EXPECT_EQ(log, (std::vector<std::string>{"capture A", "capture B", "capture C", "capture T", "bubble T",
                                             "bubble C", "bubble B", "bubble A"}));
}

TEST_F(StageTest, aTouchOutsideTheViewportIsRefusedAndLeavesNoTrace)
{
    // Pointer 0 only: the mouse is not followed here.
    app.type = Application::ApplicationType::HeadlessDesktop;
    // The window is now wider than the 640 pixel viewport, so x 700 lies inside the window but
    // outside the viewport.
    graphics.width = 800;
    viewport.update(640, 480, true);
    LoggingInputListener listener("root", log);
    stage->addListener(&listener);
    EXPECT_FALSE(stage->touchDown(700, 10, 0, 0));
    EXPECT_TRUE(log.empty());
    // The pointer was not marked down: no enter follows at act.
    LoggingInputListener onA("A", log);
    a.addListener(&onA);
    stage->touchDragged(150, 330, 0);
    stage->act(0);
    EXPECT_TRUE(log.empty());
}

TEST_F(StageTest, aTouchOnEmptySpaceReachesTheRootOnlyWhenItIsEnabled)
{
    LoggingInputListener listener("root", log);
    stage->addListener(&listener);
    EXPECT_TRUE(stage->touchDown(10, 470, 0, 1));
    // Window y 470 is stage y 480 - 470 = 10, and the root sits at the origin, so local and stage
    // coordinates agree.
    EXPECT_EQ(log, std::vector<std::string>{"root touchDown 10,10 p0 b1"});
    // Ends the claimed touch, so no focus is left over when the loop starts.
    stage->touchUp(10, 470, 0, 1);
    log.clear();
    for (Touchable setting : {Touchable::childrenOnly, Touchable::disabled})
    {
        stage->getRoot().setTouchable(setting);
        // With no actor under the point, the touch falls to the root, which both settings bar from
        // being touched itself.
        EXPECT_FALSE(stage->touchDown(10, 470, 0, 0));
        EXPECT_TRUE(log.empty());
        // A mouse move on the same spot still reaches the root.
        EXPECT_TRUE(stage->mouseMoved(10, 470));
        EXPECT_EQ(log, std::vector<std::string>{"root mouseMoved 10,10 p0"});
        log.clear();
    }
}

TEST_F(StageTest, aClaimedTouchSendsDragsAndTheMatchingReleaseToItsListener)
{
    LoggingInputListener listener("A", log);
    a.addListener(&listener);
    // Stage (150, 150) less A's corner (100, 100) gives the 50,50 in the log.
    EXPECT_TRUE(stage->touchDown(150, 330, 0, 0));
    EXPECT_TRUE(a.isTouchFocusListener());
    EXPECT_TRUE(a.isTouchFocusTarget());
    // Drags reach it wherever they go, in A's coordinates.
    EXPECT_TRUE(stage->touchDragged(350, 330, 0));
    // A release of another button does not reach the focus.
    EXPECT_FALSE(stage->touchUp(350, 330, 0, 1));
    EXPECT_TRUE(stage->touchUp(360, 330, 0, 0));
    EXPECT_FALSE(a.isTouchFocusListener());
    // The first matching release removed the focus, so a second one has no receiver.
    EXPECT_FALSE(stage->touchUp(360, 330, 0, 0));
    EXPECT_EQ(log, (std::vector<std::string>{"A touchDown 50,50 p0 b0", "A touchDragged 250,50 p0",
                                             "A touchUp 260,50 p0 b0"}));
}

TEST_F(StageTest, withoutTouchFocusDragsAndReleasesAnswerFalseButRecordThePointer)
{
    // Pointer 0 only: the mouse (which drags move too) is not followed here.
    app.type = Application::ApplicationType::HeadlessDesktop;
    LoggingInputListener onA("A", log);
    LoggingInputListener onB("B", log);
    // A sees the touch but does not claim it, so no focus is made and the drag and release below
    // answer false.
    onA.claim = false;
    a.addListener(&onA);
    b.addListener(&onB);
    EXPECT_FALSE(stage->touchDown(150, 330, 0, 0));
    stage->act(0);
    // The drag only records the new position, 350; the act after it turns the change into an exit
    // from A and an enter into B.
    EXPECT_FALSE(stage->touchDragged(350, 330, 0));
    stage->act(0);
    EXPECT_FALSE(stage->touchUp(350, 330, 0, 0));
    stage->act(0);
    // After the release the pointer still lies over B, so B's last exit names B itself as the
    // actor it went to.
    EXPECT_EQ(log, (std::vector<std::string>{"A touchDown 50,50 p0 b0", "A enter 50,50 p0 from none",
                                             "A exit 250,50 p0 to B", "B enter 50,50 p0 from A",
                                             "B exit 50,50 p0 to B"}));
}

TEST_F(StageTest, twoClaimsOfOneTouchBothGetEveryDragAndTheReleaseInClaimOrder)
{
    LoggingInputListener first("first", log);
    LoggingInputListener second("second", log);
    a.addListener(&first);
    stage->getRoot().addListener(&second);
    // Claiming does not stop the bubbling, so the root's listener gets the same touchDown and
    // claims it as well.
    EXPECT_TRUE(stage->touchDown(150, 330, 0, 0));
    stage->touchDragged(160, 330, 0);
    EXPECT_TRUE(stage->touchUp(170, 330, 0, 0));
    // Each listener gets its own actor's coordinates: 60,50 in A is 160,150 in the root.
    EXPECT_EQ(log, (std::vector<std::string>{"first touchDown 50,50 p0 b0", "second touchDown 150,150 p0 b0",
                                             "first touchDragged 60,50 p0", "second touchDragged 160,150 p0",
                                             "first touchUp 70,50 p0 b0", "second touchUp 170,150 p0 b0"}));
    EXPECT_EQ(stage->getTouchFocuses().size, 0);
}

TEST_F(StageTest, aDragListenerThatCancelsAnotherFocusSkipsItForTheRestOfThePass)
{
    LoggingInputListener onA("A", log);
    LoggingInputListener onRoot("root", log);
    a.addListener(&onA);
    stage->getRoot().addListener(&onRoot);
    stage->touchDown(150, 330, 0, 0);
    // A claimed first, so its hook runs before the root's turn in the same pass.
    onA.onDrag = [&] { stage->cancelTouchFocus(&stage->getRoot()); };
    log.clear();
    stage->touchDragged(160, 330, 0);
    // The root gets its cancel but no drag, although its focus was still in the list when the pass
    // began.
    EXPECT_EQ(log, (std::vector<std::string>{"A touchDragged 60,50 p0", "root cancel 0,0 p0 b0"}));
    EXPECT_EQ(stage->getTouchFocuses().size, 1);
    onA.onDrag = nullptr;
    // Without an argument every remaining focus is cancelled.
    stage->cancelTouchFocus();
    EXPECT_EQ(log.back(), "A cancel 0,0 p0 b0");
    EXPECT_EQ(stage->getTouchFocuses().size, 0);
}

TEST_F(StageTest, cancelTouchFocusExceptKeepsOnlyThatListenerOnThatActor)
{
    LoggingInputListener onA("A", log);
    LoggingInputListener onRoot("root", log);
    a.addListener(&onA);
    stage->getRoot().addListener(&onRoot);
    stage->touchDown(150, 330, 0, 0);
    log.clear();
    // Both the listener and the actor are given to name the one focus that stays; the root's is
    // cancelled.
    stage->cancelTouchFocusExcept(&onA, &a);
    EXPECT_EQ(log, std::vector<std::string>{"root cancel 0,0 p0 b0"});
    ASSERT_EQ(stage->getTouchFocuses().size, 1);
    EXPECT_EQ(stage->getTouchFocuses().items[0]->listener, &onA);
}

TEST_F(StageTest, pointersOutsideTheTrackedRangeAreRefused)
{
    LoggingInputListener listener("root", log);
    stage->addListener(&listener);
    // The range is 0 to 19. The values just outside it and the integer extremes must be turned
    // away before they are used as an index.
    for (int32_t pointer : {-1, 20, INT_MAX, INT_MIN})
    {
        EXPECT_FALSE(stage->touchDown(150, 330, pointer, 0));
        EXPECT_FALSE(stage->touchDragged(150, 330, pointer));
        EXPECT_FALSE(stage->touchUp(150, 330, pointer, 0));
    }
    // Shows that no refused pointer was recorded, as a recorded one over an actor would bring an
    // enter here.
    stage->act(0);
    EXPECT_TRUE(log.empty());
    // The highest pointer that is still accepted.
    EXPECT_TRUE(stage->touchDown(150, 330, 19, 0));
}

TEST_F(StageTest, keysGoToTheKeyboardFocusOrTheRoot)
{
    LoggingInputListener onRoot("root", log);
    stage->addListener(&onRoot);
    EXPECT_TRUE(stage->keyDown(29));
    // The listener is reached and logs the key, but answers false.
    EXPECT_FALSE(stage->keyTyped(u'q'));
    EXPECT_TRUE(stage->setKeyboardFocus(&b));
    EXPECT_TRUE(b.hasKeyboardFocus());
    // B has no listener of its own, so the key bubbles up to the root while the target stays B.
    EXPECT_TRUE(stage->keyDown(31));
    // The listener does not override keyUp, so nothing handles it and no line is logged.
    EXPECT_FALSE(stage->keyUp(31));
    EXPECT_EQ(log, (std::vector<std::string>{"root keyDown 29 at root", "root keyTyped q at root",
                                             "root keyDown 31 at B"}));
}

TEST_F(StageTest, scrollsGoToTheScrollFocusAtTheLastMousePosition)
{
    LoggingInputListener onA("A", log);
    a.addListener(&onA);
    // Leaves the mouse at stage (120, 10), outside A, to show that a scroll follows the focus and
    // not the actor under the mouse.
    stage->mouseMoved(120, 470);
    log.clear();
    EXPECT_TRUE(stage->setScrollFocus(&a));
    EXPECT_TRUE(stage->scrolled(1, -3));
    // 120 - 100 = 20 and 10 - 100 = -90 in A's coordinates.
    EXPECT_EQ(log, std::vector<std::string>{"A scrolled 20,-90 p0 1/-3"});
}

class FocusLog : public FocusListener
{
public:
    explicit FocusLog(std::vector<std::string>& log_) : log(log_) {}
    void keyboardFocusChanged(FocusEvent& event, Actor* actor, bool focused) override
    {
        // Meant to sit on the root, where the notices for all actors arrive by bubbling, so the
        // actor is taken from the argument.
        log.push_back(toUtf8(actor->toString()) + (focused ? " gained from " : " lost to ") +
                      LoggingInputListener::nameOf(event.getRelatedActor()));
        // Refuses gains alone; the old focus's loss, which is sent first, goes through.
        if (focused && refuse)
        {
            event.cancel();
        }
    }
    std::vector<std::string>& log;
    bool refuse = false;
};

TEST_F(StageTest, focusChangesNotifyTheOldThenTheNewFocusAndMayBeRefused)
{
    FocusLog listener(log);
    stage->addListener(&listener);
    // The focus is already null, so the call succeeds without a notice; setting A a second time
    // does the same.
    EXPECT_TRUE(stage->setKeyboardFocus(nullptr));
    EXPECT_TRUE(stage->setKeyboardFocus(&a));
    EXPECT_TRUE(stage->setKeyboardFocus(&a));
    EXPECT_EQ(log, std::vector<std::string>{"A gained from none"});

    listener.refuse = true;
    EXPECT_FALSE(stage->setKeyboardFocus(&b));
    EXPECT_EQ(stage->getKeyboardFocus(), &a);
    // A was told it lost the focus before B refused, and it gets no second notice although it
    // remains the focus.
    EXPECT_EQ(log, (std::vector<std::string>{"A gained from none", "A lost to B", "B gained from A"}));
}

TEST_F(StageTest, removingAnActorDropsTheFocusesInsideIt)
{
    Group panel;
    Actor field;
    panel.addActor(&field);
    stage->addActor(&panel);
    // Both focuses sit on the child, so removing the panel has to look for them among its
    // descendants.
    stage->setKeyboardFocus(&field);
    stage->setScrollFocus(&field);
    panel.remove();
    EXPECT_EQ(stage->getKeyboardFocus(), nullptr);
    EXPECT_EQ(stage->getScrollFocus(), nullptr);
    EXPECT_EQ(field.getStage(), nullptr);
}

TEST_F(StageTest, actClampsTheFrameTime)
{
    struct DeltaAction : Action
    {
        bool act(float delta) override
        {
            seen.push_back(delta);
            // False keeps the action running, so it sees the second act too.
            return false;
        }
        std::vector<float> seen;
    } action;
    a.addAction(&action);
    graphics.deltaTime = 0.1f;
    stage->act();
    graphics.deltaTime = 0.02f;
    stage->act();
    // 0.1 is cut to a thirtieth of a second, while 0.02 is below the limit and passes unchanged.
    EXPECT_EQ(action.seen, (std::vector<float>{0.033333335f, 0.02f}));
    // Running actions asked for frames: when added, and on each act.
    EXPECT_EQ(graphics.renderingRequests, 3);
    // The action is a local that ends before A does, so A must let go of it first.
    a.clearActions();
}

TEST_F(StageTest, theMouseMovingFromOneActorToAnotherExitsThenEntersAtTheNextAct)
{
    LoggingInputListener onA("A", log);
    LoggingInputListener onB("B", log);
    a.addListener(&onA);
    b.addListener(&onB);
    // The move itself delivers mouseMoved at once; the enter waits for the act that follows.
    stage->mouseMoved(150, 330);
    stage->act(0);
    stage->mouseMoved(350, 330);
    EXPECT_EQ(log, (std::vector<std::string>{"A mouseMoved 50,50 p0", "A enter 50,50 p-1 from none",
                                             "B mouseMoved 50,50 p0"}));
    log.clear();
    stage->act(0);
    // The exit comes before the enter and is given in A's own coordinates: 350 - 100 = 250.
    EXPECT_EQ(log, (std::vector<std::string>{"A exit 250,50 p-1 to B", "B enter 50,50 p-1 from A"}));

    // Other applications do not follow the mouse.
    log.clear();
    app.type = Application::ApplicationType::HeadlessDesktop;
    stage->mouseMoved(150, 330);
    log.clear();
    stage->act(0);
    EXPECT_TRUE(log.empty());
}

TEST_F(StageTest, removingTheActorUnderTheMouseSendsItsExitAtOnce)
{
    LoggingInputListener onA("A", log);
    a.addListener(&onA);
    stage->mouseMoved(150, 330);
    stage->act(0);
    log.clear();
    a.remove();
    // Sent by remove() itself, without an act, and the related actor is A.
    EXPECT_EQ(log, std::vector<std::string>{"A exit 50,50 p-1 to A"});
}

TEST_F(StageTest, clearingAGroupLeavesTheExitForTheNextAct)
{
    Group panel;
    panel.setName(u"panel");
    Actor inside;
    inside.setName(u"inside");
    inside.setBounds(0, 0, 50, 50);
    panel.setBounds(400, 300, 50, 50);
    panel.addActor(&inside);
    stage->addActor(&panel);
    LoggingInputListener listener("inside", log);
    inside.addListener(&listener);
    stage->mouseMoved(410, 170);
    stage->act(0);
    log.clear();
    // Unlike remove(), this sends nothing yet; the stage still has the child recorded under the
    // mouse.
    panel.clearChildren();
    EXPECT_TRUE(log.empty());
    stage->act(0);
    // The child has no parent any more, so its coordinates are the stage's own, 410 and 480 - 170
    // = 310. The panel is now the actor found at that point.
    EXPECT_EQ(log, std::vector<std::string>{"inside exit 410,310 p-1 to panel"});
}

TEST_F(StageTest, clearRemovesActorsAndTheListenersAddedThroughTheStage)
{
    LoggingInputListener listener("root", log);
    stage->addListener(&listener);
    stage->setKeyboardFocus(&a);
    stage->clear();
    // The listener was added through the stage but lives on the root, so the root's list is the
    // one to check.
    EXPECT_EQ(stage->getRoot().getListeners().size, 0);
    EXPECT_EQ(stage->getActors().size, 0);
    EXPECT_EQ(stage->getKeyboardFocus(), nullptr);
    EXPECT_FALSE(a.hasParent());
    // No focus and no listener remain, so nothing can handle the key.
    EXPECT_FALSE(stage->keyDown(29));
    EXPECT_TRUE(log.empty());
}

TEST_F(StageTest, stageAndScreenCoordinatesConvertBothWays)
{
    Vector2 p(123.25f, 77.5f);
    // Converts the vector in place, flipping y: 480 - 77.5 = 402.5. The call after it must restore
    // the starting point.
    stage->stageToScreenCoordinates(p);
    EXPECT_NEAR(p.x, 123.25f, 1e-3f);
    EXPECT_NEAR(p.y, 480 - 77.5f, 1e-3f);
    stage->screenToStageCoordinates(p);
    EXPECT_NEAR(p.x, 123.25f, 1e-3f);
    EXPECT_NEAR(p.y, 77.5f, 1e-3f);

    Vector2 q(10, 10);
    a.localToScreenCoordinates(q);
    // A's corner adds 100 to both, giving (110, 110) on the stage, and the y flip gives 480 - 110
    // = 370.
    EXPECT_NEAR(q.x, 110, 1e-3f);
    EXPECT_NEAR(q.y, 370, 1e-3f);
    a.screenToLocalCoordinates(q);
    EXPECT_NEAR(q.x, 10, 1e-3f);
    EXPECT_NEAR(q.y, 10, 1e-3f);
}

TEST_F(StageTest, anErrorInATouchFocusListenerPassesUnwrappedAndTheEventGoesBack)
{
    LoggingInputListener listener("A", log);
    a.addListener(&listener);
    a.setName(u"A");
    stage->touchDown(150, 330, 0, 0);
    listener.onDrag = [] { throw StateError("drag failed"); };
    Pool<InputEvent>& pool = Pools::get<InputEvent>();
    // Counted after the touchDown, so the comparison covers the drag's event alone.
    const int32_t freeBefore = pool.getFree();
    try
    {
        stage->touchDragged(160, 330, 0);
        ADD_FAILURE() << "no error";
    }
    catch (const StateError& e)
    {
        EXPECT_STREQ(e.what(), "drag failed");
    }
    // The event went back to the pool even though the listener threw.
    EXPECT_EQ(pool.getFree(), freeBefore);
    // The walk was closed: the focus list changes normally afterwards.
    listener.onDrag = nullptr;
    // The error did not drop the touch focus, so the release still finds the listener and ends it.
    EXPECT_TRUE(stage->touchUp(160, 330, 0, 0));
    EXPECT_EQ(stage->getTouchFocuses().size, 0);
}

TEST_F(StageTest, anActorDestroyedWhileFocusedLeavesNoReferenceBehind)
{
    LoggingInputListener listener("temp", log);
    {
        // Destroyed at the end of this block while it holds the keyboard focus, a claimed touch
        // and the mouse. The listener is declared outside because it must outlive the actor.
        Actor temp;
        temp.setBounds(0, 0, 50, 50);
        temp.addListener(&listener);
        stage->addActor(&temp);
        stage->setKeyboardFocus(&temp);
        stage->mouseMoved(10, 470);
        stage->touchDown(10, 470, 0, 0);
        stage->act(0);
    }
    EXPECT_EQ(stage->getKeyboardFocus(), nullptr);
    EXPECT_EQ(stage->getTouchFocuses().size, 0);
    // Drops everything logged so far, as what counts is that the release and the act below reach
    // nobody.
    log.clear();
    stage->touchUp(10, 470, 0, 0);
    stage->act(0);
    EXPECT_TRUE(log.empty());
}

TEST_F(StageTest, aClearedActorDestroyedBeforeTheNextActIsForgotten)
{
    // Held by pointers so that each can be destroyed at a chosen moment, between the clearing and
    // the next act.
    auto panel = std::make_unique<Group>();
    auto inside = std::make_unique<Actor>();
    inside->setBounds(0, 0, 50, 50);
    panel->setBounds(400, 300, 50, 50);
    panel->addActor(inside.get());
    stage->addActor(panel.get());
    stage->mouseMoved(410, 170);
    stage->act(0);
    panel->clearChildren();
    // Off the stage now, but still recorded under the mouse until the next act.
    inside.reset();
    panel.reset();
    LoggingInputListener onRoot("root", log);
    // Added after the clearing, so an event sent during the next act that bubbles to the root
    // would show in the log.
    stage->addListener(&onRoot);
    stage->act(0);
    EXPECT_TRUE(log.empty());
}

TEST_F(StageTest, disposeClearsButLeavesACallersBatchAlone)
{
    LoggingInputListener listener("root", log);
    stage->addListener(&listener);
    stage->dispose();
    // The fixture's batch was passed in, so disposing it stays with its owner.
    EXPECT_EQ(batch.disposals, 0);
    EXPECT_EQ(stage->getActors().size, 0);
    EXPECT_EQ(stage->getRoot().getListeners().size, 0);
}

TEST_F(StageTest, drawUpdatesTheCameraAndDrawsTheRootWithTheBatch)
{
    std::vector<scenetest::DrawRecord> drawn;
    scenetest::DrawingActor actor(u"drawn", drawn);
    stage->addActor(&actor);
    // The root's alpha has to reach the child as the parent alpha it is given.
    stage->getRoot().getColor().a = 0.5f;
    stage->draw();
    EXPECT_EQ(batch.begins, 1);
    EXPECT_EQ(batch.ends, 1);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].parentAlpha, 0.5f);
    // Compared as text, which also prints both matrices when they differ.
    EXPECT_EQ(batch.projection.toString(), stage->getCamera().combined.toString());
    stage->getRoot().setVisible(false);
    stage->draw();
    // Still 1 from the first draw: with an invisible root the batch is not even begun.
    EXPECT_EQ(batch.begins, 1);
}

} // namespace
} // namespace zid
