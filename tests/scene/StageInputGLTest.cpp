// A stage fed by the desktop input of a real GLFW window (under Xvfb): events go through GLFW's
// callbacks into the input queue and are drained into the stage by the input's update, as in a
// frame; the stage's act then derives enter and exit.

#include "Input.hpp"
#include "backends/desktop/DefaultDesktopInput.hpp"
#include "backends/desktop/DesktopApplicationConfiguration.hpp"
#include "backends/desktop/DesktopWindow.hpp"
#include "scene/InputEvent.hpp"
#include "scene/InputListener.hpp"
#include "scene/SceneTestSupport.hpp"
#include "scene/Stage.hpp"
#include "support/GlfwTestWindow.hpp"
#include "utils/viewport/StretchViewport.hpp"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace zid
{
namespace
{

// Initialised before main runs, so the environment is registered before any test starts.
// GoogleTest takes ownership of it, hence no delete.
const auto* const glfwEnvironment = ::testing::AddGlobalTestEnvironment(new test::GlfwEnvironment);

// Writes one short line per event into a log owned by the test, which must outlive it.
class Recorder : public InputListener
{
public:
    explicit Recorder(std::vector<std::string>& log_) : log(log_) {}
    bool touchDown(InputEvent&, float x, float y, int32_t, int32_t button) override
    {
        log.push_back("down " + point(x, y) + " b" + std::to_string(button));
        // Claims the touch; without this the later drag and release would not be sent here.
        return true;
    }
    void touchDragged(InputEvent&, float x, float y, int32_t) override
    {
        log.push_back("drag " + point(x, y));
    }
    void touchUp(InputEvent&, float x, float y, int32_t, int32_t) override
    {
        log.push_back("up " + point(x, y));
    }
    void enter(InputEvent&, float, float, int32_t pointer, Actor*) override
    {
        // The pointer number tells a touch (0) from the hovering mouse (-1), which both enter and
        // exit.
        log.push_back("enter p" + std::to_string(pointer));
    }
    void exit(InputEvent&, float, float, int32_t pointer, Actor*) override
    {
        log.push_back("exit p" + std::to_string(pointer));
    }
    bool keyDown(InputEvent&, int32_t keycode) override
    {
        log.push_back("key " + std::to_string(keycode));
        return true;
    }
    static std::string point(float x, float y)
    {
        // Rounded, so small float errors from the viewport's conversion do not show in the
        // expected text.
        return std::to_string(std::lround(x)) + "," + std::to_string(std::lround(y));
    }
    std::vector<std::string>& log;
};

class StageInputTest : public scenetest::SceneFixture
{
protected:
    void SetUp() override
    {
        SceneFixture::SetUp();
        handle = test::createTestWindow();
        // A failed assertion leaves SetUp at once with the later members still null, which
        // TearDown has to cope with.
        ASSERT_NE(handle, nullptr);
        window = std::make_unique<DesktopWindow>(handle, config);
        input = std::make_unique<DefaultDesktopInput>(*window);
        stage = std::make_unique<Stage>(&viewport, &batch);
        input->setInputProcessor(stage.get());
        // GLFW hands back the previous callback when a new one is set, so setting null and then
        // restoring it is how the input's own callback is obtained. The tests call these pointers
        // directly in place of real window events.
        key = glfwSetKeyCallback(handle, nullptr);
        glfwSetKeyCallback(handle, key);
        cursor = glfwSetCursorPosCallback(handle, nullptr);
        glfwSetCursorPosCallback(handle, cursor);
        mouseButton = glfwSetMouseButtonCallback(handle, nullptr);
        glfwSetMouseButtonCallback(handle, mouseButton);
    }
    void TearDown() override
    {
        // The input was given a raw pointer to the stage, and no events are drained from here on.
        // The input goes before the window wrapper it was built on, and the GLFW window itself
        // goes last.
        stage.reset();
        // Null if SetUp stopped before creating it.
        if (input)
        {
            input->dispose();
        }
        input.reset();
        window.reset();
        if (handle != nullptr)
        {
            glfwDestroyWindow(handle);
        }
        SceneFixture::TearDown();
    }

    // Drains the queued events into the stage, acts it and ends the frame.
    void frame()
    {
        // Events must be drained before act, because act derives enter and exit from the pointer
        // positions they leave behind.
        input->update();
        stage->act(0.016f);
        input->prepareNext();
    }

    DesktopApplicationConfiguration config;
    GLFWwindow* handle = nullptr;
    std::unique_ptr<DesktopWindow> window;
    std::unique_ptr<DefaultDesktopInput> input;
    // Declared before the stage, as is the batch, because the stage is built on their addresses.
    StretchViewport viewport{640, 480};
    scenetest::RecordingBatch batch;
    std::unique_ptr<Stage> stage;
    GLFWkeyfun key = nullptr;
    GLFWcursorposfun cursor = nullptr;
    GLFWmousebuttonfun mouseButton = nullptr;
};

TEST_F(StageInputTest, windowEventsReachTheActorsThroughTheQueue)
{
    std::vector<std::string> log;
    Recorder recorder(log);
    Actor button;
    button.setBounds(100, 100, 100, 50);
    button.addListener(&recorder);
    stage->addActor(&button);

    // Window (150, 350) is stage (150, 130): inside the button.
    cursor(handle, 150, 350);
    // Left button at stage (150, 130), less the button's corner at (100, 100), gives the local
    // point (50, 30).
    mouseButton(handle, GLFW_MOUSE_BUTTON_LEFT, GLFW_PRESS, 0);
    EXPECT_TRUE(log.empty()) << "nothing is delivered before the frame drains the queue";
    frame();
    // Two enters at one act: one for the pressed pointer and one for the mouse.
    EXPECT_EQ(log, (std::vector<std::string>{"down 50,30 b0", "enter p0", "enter p-1"}));

    log.clear();
    // With the button still held, the move arrives as a drag. Local x is 400 - 100 = 300, off the
    // actor, yet it is delivered because the touch was claimed.
    cursor(handle, 400, 350);
    mouseButton(handle, GLFW_MOUSE_BUTTON_LEFT, GLFW_RELEASE, 0);
    frame();
    EXPECT_EQ(log, (std::vector<std::string>{"drag 300,30", "up 300,30", "exit p0", "exit p-1"}));

    log.clear();
    // Key events go to the focused actor, so the focus has to be set before the frame drains the
    // key.
    stage->setKeyboardFocus(&button);
    key(handle, GLFW_KEY_A, glfwGetKeyScancode(GLFW_KEY_A), GLFW_PRESS, 0);
    frame();
    // The input translates GLFW's key code, so the expected number is the one from Input::Keys.
    EXPECT_EQ(log, std::vector<std::string>{"key " + std::to_string(Input::Keys::A)});
}

} // namespace
} // namespace zid
