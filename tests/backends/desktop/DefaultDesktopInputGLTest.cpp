/*
 * Drives a desktop input object by calling the callbacks it registered with GLFW, so events arrive
 * without a user at the keyboard or mouse. The fixture creates a real window, and once the input
 * is built it fetches the callbacks from that window for the helpers to call. Events wait in the
 * input until an update delivers them to a recording processor, while most polled state changes as
 * soon as a callback runs. Each test therefore builds the input through in() or make() before it
 * sends anything, then compares polled answers, recorded events or both.
 */
#include "backends/desktop/DefaultDesktopInput.hpp"
#include "backends/desktop/DesktopApplicationConfiguration.hpp"
#include "backends/desktop/DesktopWindow.hpp"
#include "support/GlfwTestWindow.hpp"

#include <chrono>
#include <functional>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <gmock/gmock.h>

namespace zid
{
namespace
{

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Keys = Input::Keys;
using Buttons = Input::Buttons;
using Events = std::vector<std::string>;

// GoogleTest takes ownership of the environment and deletes it. The variable exists so that the
// registration runs during static initialisation, before the tests start.
const auto* const glfwEnvironment = ::testing::AddGlobalTestEnvironment(new test::GlfwEnvironment);

// The callbacks GLFW holds for a window, fetched by swapping them out and back in.
struct InstalledCallbacks
{
    GLFWkeyfun key = nullptr;
    GLFWcharfun character = nullptr;
    GLFWscrollfun scroll = nullptr;
    GLFWcursorposfun cursorPos = nullptr;
    GLFWmousebuttonfun mouseButton = nullptr;

    // GLFW has no getter for callbacks, but its setters return the previous one. Each callback is
    // put back at once, so the window ends up as it was.
    static InstalledCallbacks of(GLFWwindow* w)
    {
        InstalledCallbacks c;
        c.key = glfwSetKeyCallback(w, nullptr);
        glfwSetKeyCallback(w, c.key);
        c.character = glfwSetCharCallback(w, nullptr);
        glfwSetCharCallback(w, c.character);
        c.scroll = glfwSetScrollCallback(w, nullptr);
        glfwSetScrollCallback(w, c.scroll);
        c.cursorPos = glfwSetCursorPosCallback(w, nullptr);
        glfwSetCursorPosCallback(w, c.cursorPos);
        c.mouseButton = glfwSetMouseButtonCallback(w, nullptr);
        glfwSetMouseButtonCallback(w, c.mouseButton);
        return c;
    }
};

// An input that reports a chosen framebuffer, as a high-density display would.
class ScaledInput : public DefaultDesktopInput
{
public:
    using DefaultDesktopInput::DefaultDesktopInput;
    // Twice the logical 640 by 480, so a scale of 2 applies where positions are reported in
    // pixels. Tests may change it between events.
    FramebufferSizes sizes{1280, 960, 640, 480};

protected:
    FramebufferSizes framebufferSizes() override { return sizes; }
};

class DesktopInputTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        handle = test::createTestWindow();
        // A fatal failure here skips the test body but not TearDown, which must therefore cope
        // with a missing input and window.
        ASSERT_NE(handle, nullptr);
        window = std::make_unique<DesktopWindow>(handle, config);
    }
    void TearDown() override
    {
        // Null when SetUp failed before a test could build the input.
        if (input)
        {
            input->dispose();
        }
        // The input was built on the window wrapper and the wrapper on the GLFW handle, so they
        // are released in the reverse order.
        input.reset();
        window.reset();
        glfwDestroyWindow(handle);
    }

    // Builds the input (once the configuration is final) and fetches its callbacks.
    template <typename T = DefaultDesktopInput> T& make()
    {
        // The object is kept through the base pointer, but the reference returned has the full
        // type, so a test can still reach members such as the sizes of a scaled input.
        auto created = std::make_unique<T>(*window);
        T& ref = *created;
        input = std::move(created);
        input->setInputProcessor(&processor);
        // Has to come after construction, because before it the window has no callbacks of this
        // input to hand out.
        callbacks = InstalledCallbacks::of(handle);
        return ref;
    }
    DefaultDesktopInput& in()
    {
        // Builds a plain input on first use only, so an input already made by make() is kept.
        if (!input)
        {
            make();
        }
        return *input;
    }

    // This and the helpers below call the fetched pointers directly, which are null until the
    // input has been built. GLFW's own key and button state is not touched by such calls.
    void press(int key, int scancode = 0) { callbacks.key(handle, key, scancode, GLFW_PRESS, 0); }
    void release(int key, int scancode = 0) { callbacks.key(handle, key, scancode, GLFW_RELEASE, 0); }
    void repeat(int key, int scancode = 0) { callbacks.key(handle, key, scancode, GLFW_REPEAT, 0); }
    void type(unsigned int codepoint) { callbacks.character(handle, codepoint); }
    void moveTo(double x, double y) { callbacks.cursorPos(handle, x, y); }
    void button(int b, int action) { callbacks.mouseButton(handle, b, action, 0); }
    // The processor's events of the next update, then the end of the frame.
    Events frame()
    {
        // Cleared first so that the result holds the events of this update alone.
        processor.events.clear();
        input->update();
        Events delivered = processor.events;
        // Ends the frame: the "just pressed" answers and the cursor deltas go back to false and
        // zero. Tests that need those answers must ask before calling frame().
        input->prepareNext();
        return delivered;
    }

    DesktopApplicationConfiguration config;
    GLFWwindow* handle = nullptr;
    std::unique_ptr<DesktopWindow> window;
    std::unique_ptr<DefaultDesktopInput> input;
    test::RecordingProcessor processor;
    InstalledCallbacks callbacks;
};

TEST_F(DesktopInputTest, registersFiveCallbacksAndDisposeRemovesThem)
{
    in();
    EXPECT_NE(callbacks.key, nullptr);
    EXPECT_NE(callbacks.character, nullptr);
    EXPECT_NE(callbacks.scroll, nullptr);
    EXPECT_NE(callbacks.cursorPos, nullptr);
    EXPECT_NE(callbacks.mouseButton, nullptr);
    input->dispose();
    input->dispose(); // idempotent
    // Fetched afresh from the window, since the stored copies still hold the old pointers after
    // disposal.
    const InstalledCallbacks after = InstalledCallbacks::of(handle);
    EXPECT_EQ(after.key, nullptr);
    EXPECT_EQ(after.character, nullptr);
    EXPECT_EQ(after.scroll, nullptr);
    EXPECT_EQ(after.cursorPos, nullptr);
    EXPECT_EQ(after.mouseButton, nullptr);
}

TEST_F(DesktopInputTest, pressAndReleaseBetweenUpdates)
{
    in();
    press(GLFW_KEY_A, 38);
    type('a');
    release(GLFW_KEY_A, 38);
    // The key is already up again, so it is not held, yet the press still counts as "just pressed"
    // until the frame ends. This is how a tap shorter than one frame is noticed.
    EXPECT_FALSE(input->isKeyPressed(Keys::A));
    EXPECT_TRUE(input->isKeyJustPressed(Keys::A));
    EXPECT_TRUE(input->isKeyJustPressed(Keys::ANY_KEY));
    EXPECT_THAT(frame(), ElementsAre("keyDown(29)", "keyTyped(0x61)", "keyUp(29)"));
    EXPECT_FALSE(input->isKeyJustPressed(Keys::A));
    EXPECT_FALSE(input->isKeyJustPressed(Keys::ANY_KEY));
    EXPECT_THAT(frame(), IsEmpty());
}

struct KeyStep
{
    int glfwKey;
    int scancode;
    int action;
};

struct HeldCase
{
    const char* name;
    std::vector<KeyStep> steps;
    bool anyKey;
    std::vector<std::pair<int32_t, bool>> pressed;
};

void PrintTo(const HeldCase& c, std::ostream* out)
{
    *out << c.name;
}

// The second base adds the table parameter to the ordinary fixture, so the helpers and the window
// setup are shared.
class HeldKeysTest : public DesktopInputTest, public ::testing::WithParamInterface<HeldCase>
{
};

TEST_P(HeldKeysTest, anyKeyIsHeldExactlyWhileSomeKeyIsDown)
{
    const HeldCase& c = GetParam();
    in();
    for (const KeyStep& s : c.steps)
    {
        callbacks.key(handle, s.glfwKey, s.scancode, s.action, 0);
    }
    // Asked without an update in between: held state follows the callbacks, not the delivery of
    // events.
    EXPECT_EQ(input->isKeyPressed(Keys::ANY_KEY), c.anyKey);
    for (const auto& [code, held] : c.pressed)
    {
        EXPECT_EQ(input->isKeyPressed(code), held) << "code " << code;
    }
}

constexpr int P = GLFW_PRESS;
constexpr int R = GLFW_RELEASE;
constexpr int UNKNOWN = GLFW_KEY_UNKNOWN;

// Several physical keys can share one code, so holding is tracked per key. Both super keys give
// SYM, and releasing the left one leaves SYM held by the right. Unknown keys are told apart by
// scancode: 200 and 201 pressed and 200 released still leaves one held, while three presses of 200
// need just one release. A stray release must not count below zero, or A released and then B
// pressed would come to -1 + 1 = 0 and report no key held.
INSTANTIATE_TEST_SUITE_P(
    Table, HeldKeysTest,
    ::testing::Values(
        HeldCase{"holdTwoReleaseOne",
                 {{GLFW_KEY_A, 38, P}, {GLFW_KEY_B, 56, P}, {GLFW_KEY_A, 38, R}},
                 true,
                 {{Keys::A, false}, {Keys::B, true}}},
        HeldCase{"holdTwoReleaseBoth",
                 {{GLFW_KEY_A, 38, P}, {GLFW_KEY_B, 56, P}, {GLFW_KEY_A, 38, R}, {GLFW_KEY_B, 56, R}},
                 false,
                 {{Keys::A, false}, {Keys::B, false}}},
        HeldCase{
            "bothSuperKeysOneReleased",
            {{GLFW_KEY_LEFT_SUPER, 133, P}, {GLFW_KEY_RIGHT_SUPER, 134, P}, {GLFW_KEY_LEFT_SUPER, 133, R}},
            true,
            {{Keys::SYM, true}}},
        HeldCase{"bothSuperKeysReleased",
                 {{GLFW_KEY_LEFT_SUPER, 133, P},
                  {GLFW_KEY_RIGHT_SUPER, 134, P},
                  {GLFW_KEY_LEFT_SUPER, 133, R},
                  {GLFW_KEY_RIGHT_SUPER, 134, R}},
                 false,
                 {{Keys::SYM, false}}},
        HeldCase{"releaseWithoutPress", {{GLFW_KEY_A, 38, R}}, false, {{Keys::A, false}}},
        HeldCase{"releaseWithoutPressThenPress",
                 {{GLFW_KEY_A, 38, R}, {GLFW_KEY_B, 56, P}},
                 true,
                 {{Keys::B, true}}},
        HeldCase{"releaseWithoutPressThenPressAndRelease",
                 {{GLFW_KEY_A, 38, R}, {GLFW_KEY_B, 56, P}, {GLFW_KEY_B, 56, R}},
                 false,
                 {{Keys::B, false}}},
        HeldCase{"twoUnknownKeysOneReleased",
                 {{UNKNOWN, 200, P}, {UNKNOWN, 201, P}, {UNKNOWN, 200, R}},
                 true,
                 {{Keys::UNKNOWN, true}}},
        HeldCase{"unknownKeyAutoRepeatedAsPresses",
                 {{UNKNOWN, 200, P}, {UNKNOWN, 200, P}, {UNKNOWN, 200, P}, {UNKNOWN, 200, R}},
                 false,
                 {{Keys::UNKNOWN, false}}},
        HeldCase{"unmappedAndUnknownShareCodeZero",
                 {{GLFW_KEY_WORLD_1, 94, P}, {UNKNOWN, 200, P}, {GLFW_KEY_WORLD_1, 94, R}},
                 true,
                 {{Keys::UNKNOWN, true}}},
        HeldCase{"pressTwiceReleaseOnce",
                 {{GLFW_KEY_A, 38, P}, {GLFW_KEY_A, 38, P}, {GLFW_KEY_A, 38, R}},
                 false,
                 {{Keys::A, false}}},
        HeldCase{"repeatDoesNotHold", {{GLFW_KEY_A, 38, GLFW_REPEAT}}, false, {{Keys::A, false}}}),
    [](const ::testing::TestParamInfo<HeldCase>& param) { return std::string(param.param.name); });

struct ControlCase
{
    const char* name;
    int glfwKey;
    const char* keyDown;
    const char* typed; // null: nothing typed by the key itself
};

void PrintTo(const ControlCase& c, std::ostream* out)
{
    *out << c.name;
}

class ControlKeys : public DesktopInputTest, public ::testing::WithParamInterface<ControlCase>
{
};

// Only a key press is sent and no character callback, so a typed character here can come from the
// key handling alone.
TEST_P(ControlKeys, typeTheirControlCharacter)
{
    const ControlCase& c = GetParam();
    in();
    press(c.glfwKey);
    // The matcher fixes the number of events as well, so this branch also shows that the key types
    // nothing by itself. A null text could not be compared as an event.
    if (c.typed == nullptr)
    {
        EXPECT_THAT(frame(), ElementsAre(c.keyDown));
    }
    else
    {
        EXPECT_THAT(frame(), ElementsAre(c.keyDown, c.typed));
    }
}

// Both Enter keys type 10 but keep separate key codes, 66 and 160. Escape, a letter and an unknown
// key report the press alone; a letter's character has to come through the character callback.
INSTANTIATE_TEST_SUITE_P(
    Table, ControlKeys,
    ::testing::Values(ControlCase{"enter", GLFW_KEY_ENTER, "keyDown(66)", "keyTyped(0xa)"},
                      ControlCase{"keypadEnter", GLFW_KEY_KP_ENTER, "keyDown(160)", "keyTyped(0xa)"},
                      ControlCase{"backspace", GLFW_KEY_BACKSPACE, "keyDown(67)", "keyTyped(0x8)"},
                      ControlCase{"tab", GLFW_KEY_TAB, "keyDown(61)", "keyTyped(0x9)"},
                      ControlCase{"forwardDelete", GLFW_KEY_DELETE, "keyDown(112)", "keyTyped(0x7f)"},
                      ControlCase{"escape", GLFW_KEY_ESCAPE, "keyDown(111)", nullptr},
                      ControlCase{"letter", GLFW_KEY_A, "keyDown(29)", nullptr},
                      ControlCase{"unknown", GLFW_KEY_UNKNOWN, "keyDown(0)", nullptr}),
    [](const ::testing::TestParamInfo<ControlCase>& param) { return std::string(param.param.name); });

TEST_F(DesktopInputTest, repeatTypesTheLastCharacterAgain)
{
    in();
    press(GLFW_KEY_A);
    type('a');
    repeat(GLFW_KEY_A);
    // The repeat adds a second keyTyped but no second keyDown.
    EXPECT_THAT(frame(), ElementsAre("keyDown(29)", "keyTyped(0x61)", "keyTyped(0x61)"));
    // An arrow key resets the character and types nothing, so its repeat types nothing.
    press(GLFW_KEY_LEFT);
    repeat(GLFW_KEY_LEFT);
    EXPECT_THAT(frame(), ElementsAre("keyDown(21)"));
    // Enter types 10 itself, so a repeat of it types 10 again.
    press(GLFW_KEY_ENTER);
    repeat(GLFW_KEY_ENTER);
    EXPECT_THAT(frame(), ElementsAre("keyDown(66)", "keyTyped(0xa)", "keyTyped(0xa)"));
}

TEST_F(DesktopInputTest, shiftAfterTypingResetsTheRepeatCharacter)
{
    in();
    press(GLFW_KEY_A);
    type('a');
    press(GLFW_KEY_LEFT_SHIFT);
    // Pressing shift has cleared the remembered character, so A types nothing on repeat until a
    // new character arrives, even though A itself was never released.
    repeat(GLFW_KEY_A);
    EXPECT_THAT(frame(), ElementsAre("keyDown(29)", "keyTyped(0x61)", "keyDown(59)"));
    type('A');
    repeat(GLFW_KEY_A);
    EXPECT_THAT(frame(), ElementsAre("keyTyped(0x41)", "keyTyped(0x41)"));
}

TEST_F(DesktopInputTest, repeatTypesAWholeSurrogatePair)
{
    in();
    press(GLFW_KEY_A);
    // Above 0xFFFF, so it takes two UTF-16 units: 0x1F600 - 0x10000 = 0xF600, whose upper ten bits
    // 0x3D give 0xD83D and whose lower ten bits 0x200 give 0xDE00. A repeat has to send both,
    // since half a pair is not a character.
    type(0x1F600);
    repeat(GLFW_KEY_A);
    EXPECT_THAT(frame(), ElementsAre("keyDown(29)", "keyTyped(0xd83d)", "keyTyped(0xde00)",
                                     "keyTyped(0xd83d)", "keyTyped(0xde00)"));
}

struct CharacterCase
{
    const char* name;
    unsigned int codepoint;
    // Empty when the character is to be dropped.
    Events typed;
};

void PrintTo(const CharacterCase& c, std::ostream* out)
{
    *out << c.name;
}

class Characters : public DesktopInputTest, public ::testing::WithParamInterface<CharacterCase>
{
};

TEST_P(Characters, areTypedAsCodeUnits)
{
    in();
    type(GetParam().codepoint);
    EXPECT_EQ(frame(), GetParam().typed);
    // A dropped character changes nothing: the repeat character stays unset.
    repeat(GLFW_KEY_A);
    Events again = frame();
    if (GetParam().typed.empty())
    {
        EXPECT_THAT(again, IsEmpty());
        // No request has been taken since the character was sent, so this covers the dropped
        // character and its repeat alike.
        EXPECT_FALSE(window->takeRenderingRequest());
    }
    else
    {
        EXPECT_EQ(again, GetParam().typed);
    }
}

// Code points from 0xF700 to 0xF7FF are dropped, and the rows on either side fix both ends of the
// range. The whole code point must be compared: 0x1F701 has 0xF701 as its low 16 bits but is still
// typed, as 0xD83D and 0xDF01. Values beyond 0x10FFFF and lone surrogates are dropped too, as they
// are not valid characters.
INSTANTIATE_TEST_SUITE_P(
    Table, Characters,
    ::testing::Values(
        CharacterCase{"ascii", 'a', {"keyTyped(0x61)"}}, CharacterCase{"latin", 0xE9, {"keyTyped(0xe9)"}},
        CharacterCase{"aboveBmpHalf", 0xE9FF, {"keyTyped(0xe9ff)"}},
        CharacterCase{"belowFilter", 0xF6FF, {"keyTyped(0xf6ff)"}}, CharacterCase{"filterStart", 0xF700, {}},
        CharacterCase{"filterEnd", 0xF7FF, {}}, CharacterCase{"aboveFilter", 0xF800, {"keyTyped(0xf800)"}},
        CharacterCase{"emoji", 0x1F600, {"keyTyped(0xd83d)", "keyTyped(0xde00)"}},
        CharacterCase{"bitsLikeFilterAbovePlane", 0x1F701, {"keyTyped(0xd83d)", "keyTyped(0xdf01)"}},
        CharacterCase{"lastCodePoint", 0x10FFFF, {"keyTyped(0xdbff)", "keyTyped(0xdfff)"}},
        CharacterCase{"firstOutsidePlane", 0x10000, {"keyTyped(0xd800)", "keyTyped(0xdc00)"}},
        CharacterCase{"beyondUnicode", 0x110000, {}}, CharacterCase{"loneSurrogate", 0xD800, {}}),
    [](const ::testing::TestParamInfo<CharacterCase>& param) { return std::string(param.param.name); });

TEST_F(DesktopInputTest, scrollNegatesBothOffsets)
{
    in();
    callbacks.scroll(handle, 0.0, 1.0);
    callbacks.scroll(handle, 1.5, -2.0);
    // Amounts are recorded as float bits, which makes the sign of zero visible: 0.0 negated is
    // -0.0, or 0x80000000. Subtracting from zero instead would give 0 and fail. The vertical -2.0
    // becomes 2.0, or 0x40000000.
    EXPECT_THAT(frame(), ElementsAre("scrolled(0x80000000,0xbf800000)", "scrolled(0xbfc00000,0x40000000)"));
}

TEST_F(DesktopInputTest, cursorMovesAndDrags)
{
    in();
    moveTo(10.0, 20.0);
    moveTo(15.0, 18.0);
    EXPECT_EQ(input->getX(), 15);
    EXPECT_EQ(input->getY(), 18);
    // The delta covers the last move alone, 15 - 10 = 5 and 18 - 20 = -2, not the whole way from
    // the start of the frame.
    EXPECT_EQ(input->getDeltaX(), 5);
    EXPECT_EQ(input->getDeltaY(), -2);
    // The mouse is pointer 0, and other pointers answer zero.
    EXPECT_EQ(input->getDeltaX(0), 5);
    EXPECT_EQ(input->getDeltaY(1), 0);
    EXPECT_EQ(input->getX(1), 0);
    // Two moves within a frame arrive as one event with the final position.
    EXPECT_THAT(frame(), ElementsAre("mouseMoved(15,18)"));
    EXPECT_EQ(input->getDeltaX(), 0);
    EXPECT_EQ(input->getDeltaY(), 0);

    button(GLFW_MOUSE_BUTTON_LEFT, GLFW_PRESS);
    moveTo(16.0, 19.0);
    moveTo(17.0, 21.0);
    // While a button is held, moves become drags, and these are merged as well: (16,19) is gone.
    // The press reports where the cursor was at that time.
    EXPECT_THAT(frame(), ElementsAre("touchDown(15,18,0,0)", "touchDragged(17,21,0)"));
    button(GLFW_MOUSE_BUTTON_LEFT, GLFW_RELEASE);
    moveTo(18.0, 22.0);
    EXPECT_THAT(frame(), ElementsAre("touchUp(17,21,0,0)", "mouseMoved(18,22)"));
}

TEST_F(DesktopInputTest, cursorPositionsTruncateTowardZero)
{
    in();
    // Truncation turns -0.5 into 0, where rounding down would give -1.
    moveTo(10.9, -0.5);
    EXPECT_EQ(input->getX(), 10);
    EXPECT_EQ(input->getY(), 0);
    // 1e12 does not fit in 32 bits and is held at the largest int; a plain cast of such a value is
    // undefined in C++.
    moveTo(-3.7, 1e12);
    EXPECT_EQ(input->getX(), -3);
    EXPECT_EQ(input->getY(), std::numeric_limits<int32_t>::max());
    EXPECT_THAT(frame(), ElementsAre("mouseMoved(-3,2147483647)"));
}

TEST_F(DesktopInputTest, pixelsModeScalesPositionsAndDeltas)
{
    // Set after SetUp has already built the window, so the window must see later changes to this
    // object rather than keep its own copy. It still has to come before the input is made.
    config.hdpiMode = HdpiMode::Pixels;
    ScaledInput& scaled = make<ScaledInput>();
    moveTo(100.0, 50.0);
    EXPECT_EQ(input->getX(), 200);
    EXPECT_EQ(input->getY(), 100);
    EXPECT_EQ(input->getDeltaX(), 200);
    EXPECT_THAT(frame(), ElementsAre("mouseMoved(200,100)"));
    moveTo(101.0, 49.0);
    // Deltas are in pixels too: one logical unit gives 2.
    EXPECT_EQ(input->getDeltaX(), 2);
    EXPECT_EQ(input->getDeltaY(), -2);
    // A minimised window (logical size 0) gives no scale.
    scaled.sizes = {0, 0, 0, 0};
    // Dividing by a logical size of 0 is impossible, so the position is expected to pass through
    // unscaled.
    moveTo(30.0, 40.0);
    EXPECT_EQ(input->getX(), 30);
    EXPECT_EQ(input->getY(), 40);
}

TEST_F(DesktopInputTest, logicalModeIgnoresTheFramebuffer)
{
    // The framebuffer is twice the logical size here as well, but the default configuration leaves
    // positions as they are.
    make<ScaledInput>();
    moveTo(100.0, 50.0);
    EXPECT_EQ(input->getX(), 100);
    EXPECT_EQ(input->getY(), 50);
}

TEST_F(DesktopInputTest, mouseButtonsPressAndRelease)
{
    in();
    moveTo(5.0, 6.0);
    // Uses up the move, so that the events checked below come from the buttons alone.
    frame();
    button(GLFW_MOUSE_BUTTON_LEFT, GLFW_PRESS);
    button(GLFW_MOUSE_BUTTON_RIGHT, GLFW_PRESS);
    EXPECT_TRUE(input->justTouched());
    EXPECT_TRUE(input->isButtonJustPressed(Buttons::LEFT));
    EXPECT_TRUE(input->isButtonJustPressed(Buttons::RIGHT));
    EXPECT_FALSE(input->isButtonJustPressed(Buttons::MIDDLE));
    button(GLFW_MOUSE_BUTTON_LEFT, GLFW_RELEASE);
    button(GLFW_MOUSE_BUTTON_RIGHT, GLFW_RELEASE);
    EXPECT_THAT(frame(), ElementsAre("touchDown(5,6,0,0)", "touchDown(5,6,0,1)", "touchUp(5,6,0,0)",
                                     "touchUp(5,6,0,1)"));
    EXPECT_FALSE(input->justTouched());
    EXPECT_FALSE(input->isButtonJustPressed(Buttons::LEFT));
}

TEST_F(DesktopInputTest, releaseWithoutPressKeepsCountAtZero)
{
    in();
    button(GLFW_MOUSE_BUTTON_LEFT, GLFW_RELEASE);
    moveTo(1.0, 1.0);
    // A second press and one release leave no button held: the move is a move, not a drag.
    button(GLFW_MOUSE_BUTTON_MIDDLE, GLFW_PRESS);
    button(GLFW_MOUSE_BUTTON_MIDDLE, GLFW_RELEASE);
    moveTo(2.0, 2.0);
    // The move to (1,1) has no event of its own, although button events lie between the two moves:
    // the later move replaces it. Its position still shows in the button events.
    EXPECT_THAT(frame(),
                ElementsAre("touchUp(0,0,0,0)", "touchDown(1,1,0,2)", "touchUp(1,1,0,2)", "mouseMoved(2,2)"));
}

TEST_F(DesktopInputTest, extraMouseButtonsChangeNothing)
{
    in();
    window->takeRenderingRequest();
    // No button constant matches these, so they must neither produce events nor count as held.
    // Otherwise the move below would be a drag.
    for (int b : {5, 6, 7, -1})
    {
        button(b, GLFW_PRESS);
    }
    moveTo(3.0, 3.0);
    EXPECT_FALSE(input->justTouched());
    EXPECT_THAT(frame(), ElementsAre("mouseMoved(3,3)"));
    for (int b : {-1, 5, 8})
    {
        EXPECT_FALSE(input->isButtonJustPressed(b)) << b;
    }
}

TEST_F(DesktopInputTest, resetPollingStatesDropsWaitingEvents)
{
    in();
    press(GLFW_KEY_A);
    button(GLFW_MOUSE_BUTTON_LEFT, GLFW_PRESS);
    // Clears the "just" answers and the waiting events, but leaves what is physically held, as the
    // checks below show for both keys and buttons.
    input->resetPollingStates();
    EXPECT_FALSE(input->isKeyJustPressed(Keys::A));
    EXPECT_FALSE(input->isKeyJustPressed(Keys::ANY_KEY));
    EXPECT_FALSE(input->justTouched());
    EXPECT_FALSE(input->isButtonJustPressed(Buttons::LEFT));
    EXPECT_TRUE(input->isKeyPressed(Keys::A));
    EXPECT_TRUE(input->isKeyPressed(Keys::ANY_KEY));
    EXPECT_THAT(frame(), IsEmpty());
    // The button is still counted as held: a move drags.
    moveTo(4.0, 4.0);
    EXPECT_THAT(frame(), ElementsAre("touchDragged(4,4,0)"));
}

TEST_F(DesktopInputTest, withoutProcessorEventsAreDroppedButPollingFollows)
{
    in();
    input->setInputProcessor(nullptr);
    EXPECT_EQ(input->getInputProcessor(), nullptr);
    press(GLFW_KEY_W);
    // With no processor set, the update throws the waiting press away. A processor set later does
    // not receive it.
    input->update();
    EXPECT_TRUE(input->isKeyPressed(Keys::W));
    // Still true after the update, because only prepareNext() ends the frame.
    EXPECT_TRUE(input->isKeyJustPressed(Keys::W));
    input->setInputProcessor(&processor);
    EXPECT_EQ(input->getInputProcessor(), &processor);
    EXPECT_THAT(frame(), IsEmpty());
}

// Records the input's event time at each delivery.
class TimeRecorder : public test::RecordingProcessor
{
public:
    explicit TimeRecorder(Input& in) : input(in) {}
    bool keyDown(int32_t k) override
    {
        // Asked during delivery, when the answer is the time of the event being delivered.
        times.push_back(input.getCurrentEventTime());
        return RecordingProcessor::keyDown(k);
    }
    Input& input;
    std::vector<int64_t> times;
};

TEST_F(DesktopInputTest, eventTimesComeFromTheMonotonicClock)
{
    in();
    TimeRecorder timed(*input);
    input->setInputProcessor(&timed);
    // Reads the same clock, in the same unit, as the event times are expected to use, so the
    // values can be compared directly.
    const auto stamp = []
    {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    };
    const int64_t before = stamp();
    press(GLFW_KEY_A);
    const int64_t between = stamp();
    press(GLFW_KEY_B);
    const int64_t after = stamp();
    input->update();
    ASSERT_EQ(timed.times.size(), 2u);
    // The bounds show that an event is stamped when its callback runs, not when it is delivered,
    // as both are delivered after the last reading. Equal values are allowed since the clock may
    // not advance between two readings.
    EXPECT_GE(timed.times[0], before);
    EXPECT_LE(timed.times[0], between);
    EXPECT_GE(timed.times[1], between);
    EXPECT_LE(timed.times[1], after);
    // The time of the last delivered event remains after the update.
    EXPECT_EQ(input->getCurrentEventTime(), timed.times[1]);
}

TEST_F(DesktopInputTest, everyDeliveredEventRequestsARender)
{
    in();
    struct Step
    {
        const char* name;
        std::function<void()> run;
        bool renders;
    };
    // The order matters. The first repeat comes before any character was typed and so types
    // nothing, while the later one repeats the 'x', which the dropped character in between must
    // leave in place.
    const std::vector<Step> steps = {
        {"press", [this] { press(GLFW_KEY_LEFT); }, true},
        {"repeatWithoutCharacter", [this] { repeat(GLFW_KEY_LEFT); }, false},
        {"release", [this] { release(GLFW_KEY_LEFT); }, true},
        {"character", [this] { type('x'); }, true},
        {"droppedCharacter", [this] { type(0xF710); }, false},
        {"repeatWithCharacter", [this] { repeat(GLFW_KEY_X); }, true},
        {"scroll", [this] { callbacks.scroll(handle, 0.0, 1.0); }, true},
        {"cursor", [this] { moveTo(1.0, 2.0); }, true},
        {"button", [this] { button(GLFW_MOUSE_BUTTON_LEFT, GLFW_PRESS); }, true},
        {"extraButton", [this] { button(6, GLFW_PRESS); }, false},
        {"buttonRelease", [this] { button(GLFW_MOUSE_BUTTON_LEFT, GLFW_RELEASE); }, true},
    };
    // Discards a request that may already be waiting, so it is not charged to the first step.
    window->takeRenderingRequest();
    for (const Step& s : steps)
    {
        s.run();
        // Taking a request also clears it, so each step is judged by itself.
        EXPECT_EQ(window->takeRenderingRequest(), s.renders) << s.name;
    }
}

TEST_F(DesktopInputTest, keyQueriesOutsideTheCodesAnswerFalse)
{
    in();
    // With a key really held, the false answers below cannot come from an idle keyboard.
    press(GLFW_KEY_A);
    for (int32_t key : {-2, 256, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()})
    {
        EXPECT_FALSE(input->isKeyPressed(key)) << key;
        EXPECT_FALSE(input->isKeyJustPressed(key)) << key;
    }
    EXPECT_TRUE(input->isKeyPressed(Keys::ANY_KEY));
}

TEST_F(DesktopInputTest, catchKeysAreAddedAndRemoved)
{
    in();
    EXPECT_FALSE(input->isCatchKey(Keys::BACK));
    input->setCatchKey(Keys::BACK, true);
    input->setCatchKey(Keys::MENU, true);
    // Code 0 is caught and released like another key; it does not mean "none".
    input->setCatchKey(0, true);
    EXPECT_TRUE(input->isCatchKey(Keys::BACK));
    EXPECT_TRUE(input->isCatchKey(0));
    input->setCatchKey(Keys::BACK, false);
    // Removing a key that was not in the set must leave the others alone.
    input->setCatchKey(Keys::SPACE, false); // never caught
    EXPECT_FALSE(input->isCatchKey(Keys::BACK));
    EXPECT_TRUE(input->isCatchKey(Keys::MENU));
    EXPECT_TRUE(input->isCatchKey(0));
    input->setCatchKey(0, false);
    EXPECT_FALSE(input->isCatchKey(0));
    EXPECT_TRUE(input->isCatchKey(Keys::MENU));
}

class CancelCounter : public Input::TextInputListener
{
public:
    void input(const std::u16string&) override { ++inputs; }
    void canceled() override { ++cancels; }
    int inputs = 0;
    int cancels = 0;
};

TEST_F(DesktopInputTest, handsetOperationsAreInert)
{
    in();
    CancelCounter listener;
    input->getTextInput(listener, u"title", u"text", u"hint");
    input->getTextInput(listener, u"title", u"text", u"hint", Input::OnscreenKeyboardType::Email);
    // Both calls have already cancelled by the time they return, so the listener need not outlive
    // them.
    EXPECT_EQ(listener.cancels, 2);
    EXPECT_EQ(listener.inputs, 0);
    EXPECT_TRUE(input->isPeripheralAvailable(Input::Peripheral::HardwareKeyboard));
    EXPECT_FALSE(input->isPeripheralAvailable(Input::Peripheral::OnscreenKeyboard));
    EXPECT_FALSE(input->isPeripheralAvailable(Input::Peripheral::Accelerometer));
    // Filled with 7 so that a single written element would show.
    std::vector<float> matrix(16, 7.0f);
    input->getRotationMatrix(matrix);
    EXPECT_EQ(matrix, std::vector<float>(16, 7.0f));
    EXPECT_EQ(input->getNativeOrientation(), Input::Orientation::Landscape);
    EXPECT_EQ(input->getMaxPointers(), 1);
    EXPECT_EQ(input->getAccelerometerX(), 0.0f);
    EXPECT_EQ(input->getRotation(), 0);
}

TEST_F(DesktopInputTest, buttonStateIsAskedOfGlfw)
{
    in();
    // The counter is shared between tests, so errors from earlier ones must not count here.
    test::glfwErrors = 0;
    // Callbacks do not change GLFW's own state: no button is down for GLFW.
    button(GLFW_MOUSE_BUTTON_LEFT, GLFW_PRESS);
    EXPECT_FALSE(input->isButtonPressed(Buttons::LEFT));
    EXPECT_FALSE(input->isTouched());
    EXPECT_FALSE(input->isTouched(1));
    EXPECT_EQ(input->getPressure(), 0.0f);
    // 8 is one past the last button GLFW knows. Asking GLFW about such numbers raises an error, so
    // the zero count at the end shows that they are answered without asking it.
    for (int32_t b : {-1, 8, 100})
    {
        EXPECT_FALSE(input->isButtonPressed(b)) << b;
    }
    EXPECT_EQ(test::glfwErrors, 0) << test::lastGlfwError;
}

TEST_F(DesktopInputTest, newerInputOnTheSameWindowTakesTheCallbacks)
{
    in();
    // Building it on the same window makes it the receiver of that window's events.
    DefaultDesktopInput second(*window);
    test::RecordingProcessor other;
    second.setInputProcessor(&other);
    // Goes through the pointers fetched for the older input, yet the newer one gets the event. The
    // receiver is thus found when the callback runs and is not tied to the pointer.
    press(GLFW_KEY_A);
    second.update();
    EXPECT_THAT(other.events, ElementsAre("keyDown(29)"));
    EXPECT_THAT(frame(), IsEmpty());
    // Disposing the newer one leaves the callbacks registered for the older one, which receives
    // the events again.
    second.dispose();
    EXPECT_EQ(InstalledCallbacks::of(handle).key, callbacks.key);
    press(GLFW_KEY_B);
    second.update();
    // Unchanged: after disposal the newer input receives nothing more.
    EXPECT_THAT(other.events, ElementsAre("keyDown(29)"));
    EXPECT_THAT(frame(), ElementsAre("keyDown(30)"));
}

} // namespace
} // namespace zid
