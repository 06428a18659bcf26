/*
 * Turns GLFW's callbacks into polling state that can be asked at once and into queued events that
 * update hands to the input processor. A callback enters through DesktopInputCallbacks, which
 * looks up the input registered for the window and calls its handler. The handler stamps its event
 * with now() and asks the window for a frame. prepareNext clears the just-pressed marks and the
 * deltas, so it has to run after a frame has read them and before the next callbacks arrive.
 */
#include "backends/desktop/DefaultDesktopInput.hpp"

#include "backends/desktop/CallbackGuard.hpp"
#include "backends/desktop/DesktopApplicationConfiguration.hpp"
#include "backends/desktop/DesktopWindow.hpp"
#include "utils/Numbers.hpp"

#include <algorithm>
#include <chrono>
#include <vector>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

namespace zid
{
namespace
{

// A steady clock does not jump when the system time is set; only differences between stamps have a
// meaning.
int64_t now() noexcept
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The inputs whose callbacks are registered, newest last. GLFW keeps one callback per window, so a
// callback goes to the newest input registered on its window. Main thread only.
std::vector<DefaultDesktopInput*>& registry()
{
    static std::vector<DefaultDesktopInput*> inputs;
    return inputs;
}

} // namespace

// GLFW's callbacks: find the input of the window and forward, keeping any exception away from GLFW.
struct DesktopInputCallbacks
{
    // Walks from newest to oldest, so the later of two registrations on one window wins. Null
    // makes the callbacks below do nothing.
    static DefaultDesktopInput* find(GLFWwindow* handle) noexcept
    {
        const std::vector<DefaultDesktopInput*>& inputs = registry();
        for (auto it = inputs.rbegin(); it != inputs.rend(); ++it)
        {
            if ((*it)->registeredHandle == handle)
            {
                return *it;
            }
        }
        return nullptr;
    }

    static void key(GLFWwindow* handle, int key, int scancode, int action, int mods)
    {
        CallbackGuard::run(
            [=]
            {
                if (DefaultDesktopInput* input = find(handle))
                {
                    input->onKey(key, scancode, action, mods);
                }
            });
    }
    static void character(GLFWwindow* handle, unsigned int codepoint)
    {
        CallbackGuard::run(
            [=]
            {
                if (DefaultDesktopInput* input = find(handle))
                {
                    input->onChar(codepoint);
                }
            });
    }
    static void scroll(GLFWwindow* handle, double x, double y)
    {
        CallbackGuard::run(
            [=]
            {
                if (DefaultDesktopInput* input = find(handle))
                {
                    input->onScroll(x, y);
                }
            });
    }
    static void cursorPos(GLFWwindow* handle, double x, double y)
    {
        CallbackGuard::run(
            [=]
            {
                if (DefaultDesktopInput* input = find(handle))
                {
                    input->onCursorPos(x, y);
                }
            });
    }
    static void mouseButton(GLFWwindow* handle, int button, int action, int mods)
    {
        CallbackGuard::run(
            [=]
            {
                if (DefaultDesktopInput* input = find(handle))
                {
                    input->onMouseButton(button, action, mods);
                }
            });
    }
};

DefaultDesktopInput::DefaultDesktopInput(DesktopWindow& window_) : window(&window_)
{
    // The window must already have its GLFW handle, since callbacks are set on it right away.
    windowHandleChanged(window->getWindowHandle());
}

// Without dispose the GLFW window may already be gone, so only the registration is dropped; the
// callbacks left on a live window find no input and do nothing.
DefaultDesktopInput::~DefaultDesktopInput()
{
    std::erase(registry(), this);
}

// Maps whole blocks by offset, then single keys. The blocks rely on Keys numbering these keys in
// GLFW's order: GLFW_KEY_C lies 2 after GLFW_KEY_A and gives Keys::A + 2. Keys without a
// counterpart, GLFW_KEY_UNKNOWN (-1) included, share Keys::UNKNOWN.
int32_t DefaultDesktopInput::getZidKeyCode(int32_t glfwKey) noexcept
{
    if (glfwKey >= GLFW_KEY_0 && glfwKey <= GLFW_KEY_9)
    {
        return Keys::NUM_0 + (glfwKey - GLFW_KEY_0);
    }
    if (glfwKey >= GLFW_KEY_A && glfwKey <= GLFW_KEY_Z)
    {
        return Keys::A + (glfwKey - GLFW_KEY_A);
    }
    if (glfwKey >= GLFW_KEY_F1 && glfwKey <= GLFW_KEY_F12)
    {
        return Keys::F1 + (glfwKey - GLFW_KEY_F1);
    }
    if (glfwKey >= GLFW_KEY_F13 && glfwKey <= GLFW_KEY_F24)
    {
        return Keys::F13 + (glfwKey - GLFW_KEY_F13);
    }
    if (glfwKey >= GLFW_KEY_KP_0 && glfwKey <= GLFW_KEY_KP_9)
    {
        return Keys::NUMPAD_0 + (glfwKey - GLFW_KEY_KP_0);
    }
    switch (glfwKey)
    {
    case GLFW_KEY_SPACE:
        return Keys::SPACE;
    case GLFW_KEY_APOSTROPHE:
        return Keys::APOSTROPHE;
    case GLFW_KEY_COMMA:
        return Keys::COMMA;
    case GLFW_KEY_MINUS:
        return Keys::MINUS;
    case GLFW_KEY_PERIOD:
        return Keys::PERIOD;
    case GLFW_KEY_SLASH:
        return Keys::SLASH;
    case GLFW_KEY_SEMICOLON:
        return Keys::SEMICOLON;
    case GLFW_KEY_EQUAL:
        return Keys::EQUALS;
    case GLFW_KEY_LEFT_BRACKET:
        return Keys::LEFT_BRACKET;
    case GLFW_KEY_BACKSLASH:
        return Keys::BACKSLASH;
    case GLFW_KEY_RIGHT_BRACKET:
        return Keys::RIGHT_BRACKET;
    case GLFW_KEY_GRAVE_ACCENT:
        return Keys::GRAVE;
    case GLFW_KEY_WORLD_1:
    case GLFW_KEY_WORLD_2:
        return Keys::UNKNOWN;
    case GLFW_KEY_ESCAPE:
        return Keys::ESCAPE;
    case GLFW_KEY_ENTER:
        return Keys::ENTER;
    case GLFW_KEY_TAB:
        return Keys::TAB;
    case GLFW_KEY_BACKSPACE:
        return Keys::BACKSPACE;
    case GLFW_KEY_INSERT:
        return Keys::INSERT;
    case GLFW_KEY_DELETE:
        return Keys::FORWARD_DEL;
    case GLFW_KEY_RIGHT:
        return Keys::RIGHT;
    case GLFW_KEY_LEFT:
        return Keys::LEFT;
    case GLFW_KEY_DOWN:
        return Keys::DOWN;
    case GLFW_KEY_UP:
        return Keys::UP;
    case GLFW_KEY_PAGE_UP:
        return Keys::PAGE_UP;
    case GLFW_KEY_PAGE_DOWN:
        return Keys::PAGE_DOWN;
    case GLFW_KEY_HOME:
        return Keys::HOME;
    case GLFW_KEY_END:
        return Keys::END;
    case GLFW_KEY_CAPS_LOCK:
        return Keys::CAPS_LOCK;
    case GLFW_KEY_SCROLL_LOCK:
        return Keys::SCROLL_LOCK;
    case GLFW_KEY_NUM_LOCK:
        return Keys::NUM_LOCK;
    case GLFW_KEY_PRINT_SCREEN:
        return Keys::PRINT_SCREEN;
    case GLFW_KEY_PAUSE:
        return Keys::PAUSE;
    case GLFW_KEY_F25:
        return Keys::UNKNOWN;
    case GLFW_KEY_KP_DECIMAL:
        return Keys::NUMPAD_DOT;
    case GLFW_KEY_KP_DIVIDE:
        return Keys::NUMPAD_DIVIDE;
    case GLFW_KEY_KP_MULTIPLY:
        return Keys::NUMPAD_MULTIPLY;
    case GLFW_KEY_KP_SUBTRACT:
        return Keys::NUMPAD_SUBTRACT;
    case GLFW_KEY_KP_ADD:
        return Keys::NUMPAD_ADD;
    case GLFW_KEY_KP_ENTER:
        return Keys::NUMPAD_ENTER;
    case GLFW_KEY_KP_EQUAL:
        return Keys::NUMPAD_EQUALS;
    case GLFW_KEY_LEFT_SHIFT:
        return Keys::SHIFT_LEFT;
    case GLFW_KEY_LEFT_CONTROL:
        return Keys::CONTROL_LEFT;
    case GLFW_KEY_LEFT_ALT:
        return Keys::ALT_LEFT;
    // Both Super keys share one code, so onKey has to count holds to know when the last is
    // released.
    case GLFW_KEY_LEFT_SUPER:
    case GLFW_KEY_RIGHT_SUPER:
        return Keys::SYM;
    case GLFW_KEY_RIGHT_SHIFT:
        return Keys::SHIFT_RIGHT;
    case GLFW_KEY_RIGHT_CONTROL:
        return Keys::CONTROL_RIGHT;
    case GLFW_KEY_RIGHT_ALT:
        return Keys::ALT_RIGHT;
    case GLFW_KEY_MENU:
        return Keys::MENU;
    default:
        return Keys::UNKNOWN;
    }
}

// The argument is ignored, so the window must store the new handle before this call. Waiting
// events and just-pressed marks of the old handle are dropped first.
void DefaultDesktopInput::windowHandleChanged(GLFWwindow*)
{
    resetPollingStates();
    registerCallbacks();
}

void DefaultDesktopInput::registerCallbacks()
{
    // The handle is read from the window, which is where a changed handle is kept.
    GLFWwindow* handle = window->getWindowHandle();
    std::vector<DefaultDesktopInput*>& inputs = registry();
    // Removing first keeps one entry per input and moves a re-registered input to the newest
    // place. Once registeredHandle changes, callbacks left on an old handle no longer lead here.
    std::erase(inputs, this);
    inputs.push_back(this);
    registeredHandle = handle;
    glfwSetKeyCallback(handle, &DesktopInputCallbacks::key);
    glfwSetCharCallback(handle, &DesktopInputCallbacks::character);
    glfwSetScrollCallback(handle, &DesktopInputCallbacks::scroll);
    glfwSetCursorPosCallback(handle, &DesktopInputCallbacks::cursorPos);
    glfwSetMouseButtonCallback(handle, &DesktopInputCallbacks::mouseButton);
}

void DefaultDesktopInput::unregisterCallbacks()
{
    if (registeredHandle == nullptr)
    {
        return;
    }
    GLFWwindow* handle = registeredHandle;
    // Dropped before the find below, which would otherwise return this very input and leave GLFW's
    // callbacks set.
    registeredHandle = nullptr;
    std::erase(registry(), this);
    // Another input registered on the same window later owns the callbacks now.
    if (DesktopInputCallbacks::find(handle) != nullptr)
    {
        return;
    }
    // GLFW needs a live window here, so dispose must come before the window is destroyed.
    glfwSetKeyCallback(handle, nullptr);
    glfwSetCharCallback(handle, nullptr);
    glfwSetScrollCallback(handle, nullptr);
    glfwSetCursorPosCallback(handle, nullptr);
    glfwSetMouseButtonCallback(handle, nullptr);
}

void DefaultDesktopInput::dispose()
{
    unregisterCallbacks();
}

void DefaultDesktopInput::update()
{
    eventQueue.drain(inputProcessor);
}

void DefaultDesktopInput::prepareNext()
{
    // The flag tells whether the array holds a mark, which saves the fill in frames without a
    // press. A handler that marks an entry must therefore raise the flag too.
    if (justTouched_)
    {
        justTouched_ = false;
        justPressedButtons.fill(false);
    }
    if (keyJustPressed)
    {
        keyJustPressed = false;
        justPressedKeys.fill(false);
    }
    // Reset without a condition: no cursor callback comes while the mouse rests, so an old
    // movement would be reported again.
    deltaX = 0;
    deltaY = 0;
}

void DefaultDesktopInput::resetPollingStates()
{
    justTouched_ = false;
    keyJustPressed = false;
    justPressedKeys.fill(false);
    justPressedButtons.fill(false);
    eventQueue.drain(nullptr);
}

void DefaultDesktopInput::requestRender()
{
    window->requestRendering();
}

// Records a physical key as down and returns whether that is new, so a second press without a
// release is not counted twice. Keys without a GLFW number, reported as -1, are told apart by
// scancode in the first heldUnknownCount entries of a fixed list.
bool DefaultDesktopInput::holdKey(int32_t glfwKey, int32_t scancode)
{
    if (glfwKey >= 0 && glfwKey < GLFW_KEY_SLOTS)
    {
        bool& held = heldGlfwKeys[static_cast<size_t>(glfwKey)];
        const bool fresh = !held;
        held = true;
        return fresh;
    }
    const auto end = heldUnknownScancodes.begin() + heldUnknownCount;
    // With the list full a further key goes uncounted; releaseKey then finds no entry for it and
    // also returns false, so the counts in onKey still balance.
    if (std::find(heldUnknownScancodes.begin(), end, scancode) != end ||
        heldUnknownCount == UNKNOWN_KEY_SLOTS)
    {
        return false;
    }
    heldUnknownScancodes[static_cast<size_t>(heldUnknownCount++)] = scancode;
    return true;
}

// True only when the key was recorded as down, so a release whose press was not seen does not push
// the counts below zero.
bool DefaultDesktopInput::releaseKey(int32_t glfwKey, int32_t scancode)
{
    if (glfwKey >= 0 && glfwKey < GLFW_KEY_SLOTS)
    {
        bool& held = heldGlfwKeys[static_cast<size_t>(glfwKey)];
        const bool was = held;
        held = false;
        return was;
    }
    const auto end = heldUnknownScancodes.begin() + heldUnknownCount;
    const auto found = std::find(heldUnknownScancodes.begin(), end, scancode);
    // Below, the last entry fills the gap, as order does not matter: with scancodes 30, 40, 50,
    // releasing 30 leaves 50, 40 and a count of 2.
    if (found == end)
    {
        return false;
    }
    *found = heldUnknownScancodes[static_cast<size_t>(--heldUnknownCount)];
    return true;
}

void DefaultDesktopInput::onKey(int32_t key, int32_t scancode, int32_t action, int32_t)
{
    const int32_t code = getZidKeyCode(key);
    const auto slot = static_cast<size_t>(code);
    if (action == GLFW_PRESS)
    {
        eventQueue.keyDown(code, now());
        if (holdKey(key, scancode))
        {
            ++keyHolds[slot];
            ++pressedKeyCount;
        }
        keyJustPressed = true;
        pressedKeys[slot] = true;
        justPressedKeys[slot] = true;
        requestRender();
        // Forgets the previous key's character, so that holding a key without text, such as an
        // arrow, does not repeat it. This must precede the switch, where onChar may set the field
        // anew.
        lastCharacter = 0;
        // GLFW's character callback leaves out control characters, so they are made here from the
        // key: backspace 8, tab 9, delete 127, and line feed 10 for both enter keys.
        switch (code)
        {
        case Keys::BACKSPACE:
            onChar(8);
            break;
        case Keys::TAB:
            onChar(9);
            break;
        case Keys::FORWARD_DEL:
            onChar(127);
            break;
        case Keys::ENTER:
        case Keys::NUMPAD_ENTER:
            onChar(10);
            break;
        default:
            break;
        }
    }
    else if (action == GLFW_RELEASE)
    {
        if (releaseKey(key, scancode))
        {
            --keyHolds[slot];
            --pressedKeyCount;
        }
        // Comes after the decrement: with both Super keys down the count for SYM is 2, and
        // releasing one leaves 1, so the code stays pressed. The keyUp event is queued for each
        // release all the same.
        pressedKeys[slot] = keyHolds[slot] > 0;
        requestRender();
        eventQueue.keyUp(code, now());
    }
    else if (action == GLFW_REPEAT)
    {
        // Zero when nothing was typed since the last press. A repeat queues typed characters only,
        // no keyDown.
        if (lastCharacter != 0)
        {
            requestRender();
            typeCodePoint(lastCharacter, now());
        }
    }
}

// Queues one event up to U+FFFF and a surrogate pair above, both halves with the same stamp. For
// U+1F600 the offset is 0xF600: its upper part 0x3D gives 0xD83D, its low ten bits 0x200 give
// 0xDE00.
void DefaultDesktopInput::typeCodePoint(char32_t codepoint, int64_t time)
{
    if (codepoint > 0xFFFF)
    {
        const char32_t offset = codepoint - 0x10000;
        eventQueue.keyTyped(static_cast<char16_t>(0xD800 + (offset >> 10)), time);
        eventQueue.keyTyped(static_cast<char16_t>(0xDC00 + (offset & 0x3FF)), time);
        return;
    }
    eventQueue.keyTyped(static_cast<char16_t>(codepoint), time);
}

void DefaultDesktopInput::onChar(uint32_t codepoint)
{
    // U+F700..U+F7FF are the private-use codes some platforms report for function keys, not text.
    // Values that are no Unicode scalar value (surrogates, beyond U+10FFFF) are not text either.
    if ((codepoint & 0xFFFFFF00u) == 0xF700u || (codepoint >= 0xD800u && codepoint <= 0xDFFFu) ||
        codepoint > 0x10FFFFu)
    {
        return;
    }
    lastCharacter = static_cast<char32_t>(codepoint);
    requestRender();
    typeCodePoint(lastCharacter, now());
}

void DefaultDesktopInput::onScroll(double xOffset, double yOffset)
{
    requestRender();
    eventQueue.scrolled(-static_cast<float>(xOffset), -static_cast<float>(yOffset), now());
}

void DefaultDesktopInput::onCursorPos(double x, double y)
{
    const int32_t ix = toInt(x);
    const int32_t iy = toInt(y);
    // Measured against the last unscaled position, so logicalMouseX and logicalMouseY must stay in
    // window units even where mouseX and mouseY are scaled below.
    deltaX = wrapSub(ix, logicalMouseX);
    deltaY = wrapSub(iy, logicalMouseY);
    logicalMouseX = ix;
    mouseX = ix;
    logicalMouseY = iy;
    mouseY = iy;
    if (window->getConfig().hdpiMode == HdpiMode::Pixels)
    {
        // A minimised window reports a logical size of 0, which gives no scale: positions then
        // stay in window units rather than becoming infinite.
        const FramebufferSizes sizes = framebufferSizes();
        if (sizes.logicalWidth > 0 && sizes.logicalHeight > 0)
        {
            // A framebuffer 1600 wide over a logical width of 800 gives 2: position 100 becomes
            // 200. Without the casts the integer division would turn a scale of 1.5 into 1.
            const float xScale =
                static_cast<float>(sizes.backBufferWidth) / static_cast<float>(sizes.logicalWidth);
            const float yScale =
                static_cast<float>(sizes.backBufferHeight) / static_cast<float>(sizes.logicalHeight);
            deltaX = toInt(static_cast<float>(deltaX) * xScale);
            deltaY = toInt(static_cast<float>(deltaY) * yScale);
            mouseX = toInt(static_cast<float>(mouseX) * xScale);
            mouseY = toInt(static_cast<float>(mouseY) * yScale);
        }
    }
    requestRender();
    const int64_t time = now();
    // Uses the count kept by onMouseButton rather than GLFW's state, so drags agree with the touch
    // events already queued.
    if (mousePressed > 0)
    {
        eventQueue.touchDragged(mouseX, mouseY, 0, time);
    }
    else
    {
        eventQueue.mouseMoved(mouseX, mouseY, time);
    }
}

void DefaultDesktopInput::onMouseButton(int32_t button, int32_t action, int32_t)
{
    if (button < 0 || button > Buttons::FORWARD)
    {
        return;
    }
    const int64_t time = now();
    if (action == GLFW_PRESS)
    {
        ++mousePressed;
        justTouched_ = true;
        justPressedButtons[static_cast<size_t>(button)] = true;
        requestRender();
        eventQueue.touchDown(mouseX, mouseY, 0, button, time);
    }
    else
    {
        // Stops at 0 for a release whose press did not arrive here. From -1 the next press would
        // only reach 0, and its drag would be queued as plain moves.
        mousePressed = std::max(0, mousePressed - 1);
        requestRender();
        eventQueue.touchUp(mouseX, mouseY, 0, button, time);
    }
}

// Framebuffer sizes are in pixels, window sizes in screen coordinates. They are read anew on each
// call, as their ratio can change when the window moves to another monitor.
DefaultDesktopInput::FramebufferSizes DefaultDesktopInput::framebufferSizes()
{
    GLFWwindow* handle = window->getWindowHandle();
    int backWidth = 0;
    int backHeight = 0;
    int logicalWidth = 0;
    int logicalHeight = 0;
    glfwGetFramebufferSize(handle, &backWidth, &backHeight);
    glfwGetWindowSize(handle, &logicalWidth, &logicalHeight);
    return {backWidth, backHeight, logicalWidth, logicalHeight};
}

bool DefaultDesktopInput::isTouched()
{
    GLFWwindow* handle = window->getWindowHandle();
    // Asks GLFW for the last state it recorded, independent of mousePressed and of the event
    // queue.
    for (int button = 0; button <= Buttons::FORWARD; ++button)
    {
        if (glfwGetMouseButton(handle, button) == GLFW_PRESS)
        {
            return true;
        }
    }
    return false;
}

bool DefaultDesktopInput::isButtonPressed(int32_t button)
{
    // GLFW answers "released" for a button it does not know, after reporting an error; the answer
    // is given here without the error.
    if (button < 0 || button > GLFW_MOUSE_BUTTON_LAST)
    {
        return false;
    }
    return glfwGetMouseButton(window->getWindowHandle(), button) == GLFW_PRESS;
}

// Stays true until prepareNext or resetPollingStates, even when the button has been released again
// meanwhile.
bool DefaultDesktopInput::isButtonJustPressed(int32_t button)
{
    if (button < 0 || button > Buttons::FORWARD)
    {
        return false;
    }
    return justPressedButtons[static_cast<size_t>(button)];
}

void DefaultDesktopInput::getTextInput(TextInputListener& listener, const std::u16string&,
                                       const std::u16string&, const std::u16string&)
{
    // No text is asked for: the listener is told inside this call, so it must be ready before the
    // call is made.
    listener.canceled();
}

void DefaultDesktopInput::getTextInput(TextInputListener& listener, const std::u16string&,
                                       const std::u16string&, const std::u16string&, OnscreenKeyboardType)
{
    listener.canceled();
}

void DefaultDesktopInput::setCursorCatched(bool catched)
{
    // GLFW_CURSOR_DISABLED hides the cursor and locks it to the window, while reported positions
    // go on changing without a screen edge to stop them.
    glfwSetInputMode(window->getWindowHandle(), GLFW_CURSOR,
                     catched ? GLFW_CURSOR_DISABLED : GLFW_CURSOR_NORMAL);
}

bool DefaultDesktopInput::isCursorCatched()
{
    return glfwGetInputMode(window->getWindowHandle(), GLFW_CURSOR) == GLFW_CURSOR_DISABLED;
}

void DefaultDesktopInput::setCursorPosition(int32_t x, int32_t y)
{
    glfwSetCursorPos(window->getWindowHandle(), x, y);
}

} // namespace zid
