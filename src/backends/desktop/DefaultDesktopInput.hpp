#pragma once

// The input service of one desktop window. It registers five GLFW callbacks on the window (key,
// character, scroll, cursor position, mouse button), keeps the polling state the game reads each
// frame, and turns every callback into a timed record of its event queue, which the window's
// frame step drains into the input processor.
//
// Coordinates are window coordinates (origin top-left, y down): window units, or back-buffer
// pixels when the configuration's hdpiMode is Pixels. Only pointer 0 exists; the mouse is it.
// Event times are nanoseconds of std::chrono::steady_clock.
//
// Keys are counted as physical keys, not as events: ANY_KEY is held exactly while some key is
// down, and a key code shared by several keys (both super keys, every unnamed key) stays held
// until the last of them is released. Typed characters outside the basic plane are queued as two
// code units, the high surrogate first.
//
// Exceptions never leave a callback into GLFW: CallbackGuard keeps them for the code that polls.
//
// Owns its queue and callback registration; refers to the window and the input processor without
// owning them. Main thread only (GLFW calls back inside its event poll on that thread).

#include "AbstractInput.hpp"
#include "InputEventQueue.hpp"
#include "backends/desktop/DesktopInput.hpp"

#include <array>
#include <cstdint>

namespace zid
{

class DesktopWindow;
struct DesktopInputCallbacks;

class DefaultDesktopInput : public AbstractInput, public DesktopInput
{
public:
    // Registers the callbacks on the window's handle. The window must outlive this object, and
    // its GLFW window must stay alive until dispose.
    explicit DefaultDesktopInput(DesktopWindow& window);
    DefaultDesktopInput(const DefaultDesktopInput&) = delete;
    DefaultDesktopInput& operator=(const DefaultDesktopInput&) = delete;
    // Stops receiving events; leaves the GLFW window alone (dispose removes the callbacks).
    ~DefaultDesktopInput() override;

    // The engine key code of a GLFW key number; 0 (UNKNOWN) for every key without one.
    static int32_t getZidKeyCode(int32_t glfwKey) noexcept;

    void windowHandleChanged(GLFWwindow* windowHandle) override;
    void update() override;
    void prepareNext() override;
    void resetPollingStates() override;
    // Removes the five callbacks from the GLFW window (key, character, scroll, cursor position,
    // mouse button); a second call does nothing. The window destroys its GLFW window next.
    void dispose() override;

    float getAccelerometerX() override { return 0.0f; }
    float getAccelerometerY() override { return 0.0f; }
    float getAccelerometerZ() override { return 0.0f; }
    float getGyroscopeX() override { return 0.0f; }
    float getGyroscopeY() override { return 0.0f; }
    float getGyroscopeZ() override { return 0.0f; }
    int32_t getMaxPointers() override { return 1; }
    int32_t getX() override { return mouseX; }
    int32_t getX(int32_t pointer) override { return pointer == 0 ? mouseX : 0; }
    int32_t getDeltaX() override { return deltaX; }
    int32_t getDeltaX(int32_t pointer) override { return pointer == 0 ? deltaX : 0; }
    int32_t getY() override { return mouseY; }
    int32_t getY(int32_t pointer) override { return pointer == 0 ? mouseY : 0; }
    int32_t getDeltaY() override { return deltaY; }
    int32_t getDeltaY(int32_t pointer) override { return pointer == 0 ? deltaY : 0; }
    // Whether any of the mouse buttons 0..4 is down now, asked of GLFW.
    bool isTouched() override;
    bool justTouched() override { return justTouched_; }
    bool isTouched(int32_t pointer) override { return pointer == 0 && isTouched(); }
    float getPressure() override { return getPressure(0); }
    float getPressure(int32_t pointer) override { return isTouched(pointer) ? 1.0f : 0.0f; }
    // GLFW's current state of the button; false for a number GLFW does not know.
    bool isButtonPressed(int32_t button) override;
    bool isButtonJustPressed(int32_t button) override;
    // Calls the listener's `canceled` at once: the desktop has no text dialog.
    void getTextInput(TextInputListener& listener, const std::u16string& title, const std::u16string& text,
                      const std::u16string& hint) override;
    void getTextInput(TextInputListener& listener, const std::u16string& title, const std::u16string& text,
                      const std::u16string& hint, OnscreenKeyboardType type) override;
    // The desktop has no on-screen keyboard, native text field or vibration: these do nothing.
    void setOnscreenKeyboardVisible(bool) override {}
    void setOnscreenKeyboardVisible(bool, OnscreenKeyboardType) override {}
    void openTextInputField(NativeInputConfiguration&) override {}
    void closeTextInputField(bool) override {}
    void setKeyboardHeightObserver(KeyboardHeightObserver*) override {}
    void vibrate(int32_t) override {}
    void vibrate(int32_t, bool) override {}
    void vibrate(int32_t, int32_t, bool) override {}
    void vibrate(VibrationType) override {}
    float getAzimuth() override { return 0.0f; }
    float getPitch() override { return 0.0f; }
    float getRoll() override { return 0.0f; }
    // Leaves the matrix untouched: there is no rotation sensor.
    void getRotationMatrix(std::span<float>) override {}
    int64_t getCurrentEventTime() override { return eventQueue.getCurrentEventTime(); }
    void setInputProcessor(InputProcessor* processor) override { inputProcessor = processor; }
    InputProcessor* getInputProcessor() override { return inputProcessor; }
    // Only the hardware keyboard.
    bool isPeripheralAvailable(Peripheral peripheral) override
    {
        return peripheral == Peripheral::HardwareKeyboard;
    }
    int32_t getRotation() override { return 0; }
    Orientation getNativeOrientation() override { return Orientation::Landscape; }
    // Catching hides the cursor and locks it to the window (GLFW's disabled cursor mode).
    void setCursorCatched(bool catched) override;
    bool isCursorCatched() override;
    // Moves the cursor, in window units.
    void setCursorPosition(int32_t x, int32_t y) override;

    // The five callbacks' bodies; GLFW's callbacks forward here. Public so that the window's own
    // code and tests can feed events exactly as GLFW does.
    void onKey(int32_t key, int32_t scancode, int32_t action, int32_t mods);
    void onChar(uint32_t codepoint);
    void onScroll(double xOffset, double yOffset);
    void onCursorPos(double x, double y);
    void onMouseButton(int32_t button, int32_t action, int32_t mods);

protected:
    // The window's back-buffer size in pixels and its logical size in window units.
    struct FramebufferSizes
    {
        int32_t backBufferWidth = 0;
        int32_t backBufferHeight = 0;
        int32_t logicalWidth = 0;
        int32_t logicalHeight = 0;
    };
    // The sizes that scale cursor positions in hdpiMode Pixels, read from GLFW when the cursor
    // moves (they are the sizes the window's graphics hold after its last framebuffer update).
    virtual FramebufferSizes framebufferSizes();

private:
    // Physical keys: GLFW key numbers 0..GLFW_KEY_LAST are tracked by number; keys GLFW cannot
    // name (-1) by scancode, for up to UNKNOWN_KEY_SLOTS of them at once.
    static constexpr int32_t GLFW_KEY_SLOTS = 349;
    static constexpr int32_t UNKNOWN_KEY_SLOTS = 16;

    bool holdKey(int32_t glfwKey, int32_t scancode);
    bool releaseKey(int32_t glfwKey, int32_t scancode);
    void typeCodePoint(char32_t codepoint, int64_t time);
    void requestRender();
    void registerCallbacks();
    void unregisterCallbacks();

    DesktopWindow* window;
    InputProcessor* inputProcessor = nullptr;
    InputEventQueue eventQueue;
    int32_t mouseX = 0;
    int32_t mouseY = 0;
    // Buttons held; never below 0.
    int32_t mousePressed = 0;
    int32_t deltaX = 0;
    int32_t deltaY = 0;
    bool justTouched_ = false;
    std::array<bool, 5> justPressedButtons{};
    // The code point most recently typed since the last key press; 0 for none. A key repeat types
    // it again, whole.
    char32_t lastCharacter = 0;
    // The cursor position in window units before any scaling.
    int32_t logicalMouseX = 0;
    int32_t logicalMouseY = 0;

    std::array<bool, GLFW_KEY_SLOTS> heldGlfwKeys{};
    std::array<int32_t, UNKNOWN_KEY_SLOTS> heldUnknownScancodes{};
    int32_t heldUnknownCount = 0;
    // Physical keys held per engine code.
    std::array<uint16_t, 256> keyHolds{};

    GLFWwindow* registeredHandle = nullptr;

    friend struct DesktopInputCallbacks;
};

} // namespace zid
