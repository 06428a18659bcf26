/*
 * Declares the abstract interface through which a program polls input or has it pushed to
 * callbacks, together with the codes and enumerations its calls take. Event-driven code registers
 * an InputProcessor, while text dialogs and keyboard height report through two nested listener
 * interfaces. Apart from the destructor, every operation of Input is pure virtual, so a concrete
 * backend must supply all of them, even those its platform has no device for. The key codes double
 * as indexes of the name table that Keys::toString reads in Input.cpp, which ties the two files
 * together.
 */
#pragma once

// The input service of the current window, reached through Zid::input: polling of keys, mouse
// buttons and the pointer, the input processor that receives queued events, and the handset
// operations that the desktop answers inertly. Belongs to the main thread.
//
// Input::Keys names keyboard keys by the engine's own codes 0..255 whatever the platform; ANY_KEY
// (-1) is the wildcard isKeyPressed and isKeyJustPressed accept. Input::Buttons are the mouse
// buttons 0..4, numbered as GLFW numbers them.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zid
{

// A forward declaration is enough because the interface only passes pointers to the processor;
// code that calls a processor needs its full definition.
class InputProcessor;
// The settings of a native text field; the desktop has none, so the type stays incomplete here.
class NativeInputConfiguration;

// Several names are overloaded. A class that overrides them hides any overload it does not declare
// itself from calls made on that class, while calls through Input see them all.
class Input
{
public:
    // Compile-time constants listed largely by name, not by value. The digits, the letters, F1 to
    // F12, F13 to F24 and the numpad digits are unbroken runs that makeNames fills with loops, so
    // renumbering a single member of a run would put it out of step with its name.
    class Keys
    {
    public:
        // Deleted because the class holds only static members and an object of it would have no
        // use.
        Keys() = delete;

        // Negative, so it cannot collide with a real code. It is meant for polling only: toString
        // rejects it with ArgumentError like any other negative value.
        static constexpr int32_t ANY_KEY = -1;
        // NUM_0 + d is the key of digit d: 7 + 4 = 11 is NUM_4. The numpad digits have separate
        // codes, from 144.
        static constexpr int32_t NUM_0 = 7;
        static constexpr int32_t NUM_1 = 8;
        static constexpr int32_t NUM_2 = 9;
        static constexpr int32_t NUM_3 = 10;
        static constexpr int32_t NUM_4 = 11;
        static constexpr int32_t NUM_5 = 12;
        static constexpr int32_t NUM_6 = 13;
        static constexpr int32_t NUM_7 = 14;
        static constexpr int32_t NUM_8 = 15;
        static constexpr int32_t NUM_9 = 16;
        // The letters run from 29 to 54 without a gap, although the list mixes them with other
        // names: A + 2 = 31 is C.
        static constexpr int32_t A = 29;
        static constexpr int32_t ALT_LEFT = 57;
        static constexpr int32_t ALT_RIGHT = 58;
        static constexpr int32_t APOSTROPHE = 75;
        static constexpr int32_t AT = 77;
        static constexpr int32_t B = 30;
        static constexpr int32_t BACK = 4;
        static constexpr int32_t BACKSLASH = 73;
        static constexpr int32_t C = 31;
        static constexpr int32_t CALL = 5;
        static constexpr int32_t CAMERA = 27;
        static constexpr int32_t CAPS_LOCK = 115;
        static constexpr int32_t CLEAR = 28;
        static constexpr int32_t COMMA = 55;
        static constexpr int32_t D = 32;
        // DEL and BACKSPACE are one code, which toString names "Delete"; FORWARD_DEL is a
        // different key, 112. A switch cannot carry case labels for both DEL and BACKSPACE, as the
        // values would be duplicates.
        static constexpr int32_t DEL = 67;
        static constexpr int32_t BACKSPACE = 67;
        static constexpr int32_t FORWARD_DEL = 112;
        // The five DPAD codes share the values 19 to 23 with CENTER, DOWN, LEFT, RIGHT and UP
        // below, so code that receives 21 cannot tell DPAD_LEFT from LEFT.
        static constexpr int32_t DPAD_CENTER = 23;
        static constexpr int32_t DPAD_DOWN = 20;
        static constexpr int32_t DPAD_LEFT = 21;
        static constexpr int32_t DPAD_RIGHT = 22;
        static constexpr int32_t DPAD_UP = 19;
        static constexpr int32_t CENTER = 23;
        static constexpr int32_t DOWN = 20;
        static constexpr int32_t LEFT = 21;
        static constexpr int32_t RIGHT = 22;
        static constexpr int32_t UP = 19;
        static constexpr int32_t E = 33;
        static constexpr int32_t ENDCALL = 6;
        static constexpr int32_t ENTER = 66;
        static constexpr int32_t ENVELOPE = 65;
        static constexpr int32_t EQUALS = 70;
        static constexpr int32_t EXPLORER = 64;
        static constexpr int32_t F = 34;
        static constexpr int32_t FOCUS = 80;
        static constexpr int32_t G = 35;
        static constexpr int32_t GRAVE = 68;
        static constexpr int32_t H = 36;
        static constexpr int32_t HEADSETHOOK = 79;
        static constexpr int32_t HOME = 3;
        static constexpr int32_t I = 37;
        static constexpr int32_t J = 38;
        static constexpr int32_t K = 39;
        static constexpr int32_t L = 40;
        static constexpr int32_t LEFT_BRACKET = 71;
        static constexpr int32_t M = 41;
        static constexpr int32_t MEDIA_FAST_FORWARD = 90;
        static constexpr int32_t MEDIA_NEXT = 87;
        static constexpr int32_t MEDIA_PLAY_PAUSE = 85;
        static constexpr int32_t MEDIA_PREVIOUS = 88;
        static constexpr int32_t MEDIA_REWIND = 89;
        static constexpr int32_t MEDIA_STOP = 86;
        static constexpr int32_t MENU = 82;
        static constexpr int32_t MINUS = 69;
        static constexpr int32_t MUTE = 91;
        static constexpr int32_t N = 42;
        static constexpr int32_t NOTIFICATION = 83;
        static constexpr int32_t NUM = 78;
        static constexpr int32_t O = 43;
        static constexpr int32_t P = 44;
        static constexpr int32_t PAUSE = 121;
        static constexpr int32_t PERIOD = 56;
        // Distinct from EQUALS (70) and from NUMPAD_ADD (157), so a shortcut that should answer to
        // more than one of them must test each code.
        static constexpr int32_t PLUS = 81;
        static constexpr int32_t POUND = 18;
        static constexpr int32_t POWER = 26;
        static constexpr int32_t PRINT_SCREEN = 120;
        static constexpr int32_t Q = 45;
        static constexpr int32_t R = 46;
        static constexpr int32_t RIGHT_BRACKET = 72;
        static constexpr int32_t S = 47;
        static constexpr int32_t SCROLL_LOCK = 116;
        static constexpr int32_t SEARCH = 84;
        static constexpr int32_t SEMICOLON = 74;
        static constexpr int32_t SHIFT_LEFT = 59;
        static constexpr int32_t SHIFT_RIGHT = 60;
        static constexpr int32_t SLASH = 76;
        static constexpr int32_t SOFT_LEFT = 1;
        static constexpr int32_t SOFT_RIGHT = 2;
        static constexpr int32_t SPACE = 62;
        static constexpr int32_t STAR = 17;
        static constexpr int32_t SYM = 63;
        static constexpr int32_t T = 48;
        static constexpr int32_t TAB = 61;
        static constexpr int32_t U = 49;
        // Lies inside the valid range, so toString answers "Unknown" for it and does not report it
        // as absent.
        static constexpr int32_t UNKNOWN = 0;
        static constexpr int32_t V = 50;
        static constexpr int32_t VOLUME_DOWN = 25;
        static constexpr int32_t VOLUME_UP = 24;
        static constexpr int32_t W = 51;
        static constexpr int32_t X = 52;
        static constexpr int32_t Y = 53;
        static constexpr int32_t Z = 54;
        static constexpr int32_t CONTROL_LEFT = 129;
        static constexpr int32_t CONTROL_RIGHT = 130;
        static constexpr int32_t ESCAPE = 111;
        static constexpr int32_t END = 123;
        static constexpr int32_t INSERT = 124;
        static constexpr int32_t PAGE_UP = 92;
        static constexpr int32_t PAGE_DOWN = 93;
        static constexpr int32_t PICTSYMBOLS = 94;
        static constexpr int32_t SWITCH_CHARSET = 95;
        // Takes the last valid code, the same number as MAX_KEYCODE, and has no entry in the name
        // table, so toString returns nothing for it.
        static constexpr int32_t BUTTON_CIRCLE = 255;
        static constexpr int32_t BUTTON_A = 96;
        static constexpr int32_t BUTTON_B = 97;
        static constexpr int32_t BUTTON_C = 98;
        static constexpr int32_t BUTTON_X = 99;
        static constexpr int32_t BUTTON_Y = 100;
        static constexpr int32_t BUTTON_Z = 101;
        static constexpr int32_t BUTTON_L1 = 102;
        static constexpr int32_t BUTTON_R1 = 103;
        static constexpr int32_t BUTTON_L2 = 104;
        static constexpr int32_t BUTTON_R2 = 105;
        static constexpr int32_t BUTTON_THUMBL = 106;
        static constexpr int32_t BUTTON_THUMBR = 107;
        static constexpr int32_t BUTTON_START = 108;
        static constexpr int32_t BUTTON_SELECT = 109;
        static constexpr int32_t BUTTON_MODE = 110;
        // NUMPAD_0 + d is numpad digit d: 144 + 9 = 153. Their names, "Numpad 0" to "Numpad 9",
        // keep them apart from the plain digits in text shown to a user.
        static constexpr int32_t NUMPAD_0 = 144;
        static constexpr int32_t NUMPAD_1 = 145;
        static constexpr int32_t NUMPAD_2 = 146;
        static constexpr int32_t NUMPAD_3 = 147;
        static constexpr int32_t NUMPAD_4 = 148;
        static constexpr int32_t NUMPAD_5 = 149;
        static constexpr int32_t NUMPAD_6 = 150;
        static constexpr int32_t NUMPAD_7 = 151;
        static constexpr int32_t NUMPAD_8 = 152;
        static constexpr int32_t NUMPAD_9 = 153;
        static constexpr int32_t NUMPAD_DIVIDE = 154;
        static constexpr int32_t NUMPAD_MULTIPLY = 155;
        static constexpr int32_t NUMPAD_SUBTRACT = 156;
        static constexpr int32_t NUMPAD_ADD = 157;
        static constexpr int32_t NUMPAD_DOT = 158;
        static constexpr int32_t NUMPAD_COMMA = 159;
        static constexpr int32_t NUMPAD_ENTER = 160;
        static constexpr int32_t NUMPAD_EQUALS = 161;
        static constexpr int32_t NUMPAD_LEFT_PAREN = 162;
        static constexpr int32_t NUMPAD_RIGHT_PAREN = 163;
        // Fills the single code between F12 (142) and NUMPAD_0 (144), so the first run of function
        // keys has no room to grow.
        static constexpr int32_t NUM_LOCK = 143;
        static constexpr int32_t COLON = 243;
        static constexpr int32_t F1 = 131;
        static constexpr int32_t F2 = 132;
        static constexpr int32_t F3 = 133;
        static constexpr int32_t F4 = 134;
        static constexpr int32_t F5 = 135;
        static constexpr int32_t F6 = 136;
        static constexpr int32_t F7 = 137;
        static constexpr int32_t F8 = 138;
        static constexpr int32_t F9 = 139;
        static constexpr int32_t F10 = 140;
        static constexpr int32_t F11 = 141;
        static constexpr int32_t F12 = 142;
        // The second run starts here: F12 + 1 is 143, which is NUM_LOCK and not F13. Function key
        // n has code 130 + n for n from 1 to 12 and 170 + n for n from 13 to 24, so F20 is 190.
        static constexpr int32_t F13 = 183;
        static constexpr int32_t F14 = 184;
        static constexpr int32_t F15 = 185;
        static constexpr int32_t F16 = 186;
        static constexpr int32_t F17 = 187;
        static constexpr int32_t F18 = 188;
        static constexpr int32_t F19 = 189;
        static constexpr int32_t F20 = 190;
        static constexpr int32_t F21 = 191;
        static constexpr int32_t F22 = 192;
        static constexpr int32_t F23 = 193;
        static constexpr int32_t F24 = 194;
        // The highest code toString accepts, inclusive. The name table has 256 entries, a size
        // written separately in Input.cpp, so raising this limit alone would let toString read
        // past the end of the table.
        static constexpr int32_t MAX_KEYCODE = 255;

        // The display name of a key code; absent for a code in 0..255 that has no name. Throws
        // ArgumentError "keycode cannot be negative, keycode: <code>" below 0 and
        // "keycode cannot be greater than 255, keycode: <code>" above 255. The views refer to
        // static storage.
        static std::optional<std::u16string_view> toString(int32_t keycode);
    };

    // Button codes overlap key codes: Buttons::LEFT is 0 like Keys::UNKNOWN, and Buttons::RIGHT is
    // 1 like Keys::SOFT_LEFT. Both kinds are plain int32_t, so the compiler does not notice when
    // one is passed for the other.
    class Buttons
    {
    public:
        Buttons() = delete;

        static constexpr int32_t LEFT = 0;
        static constexpr int32_t RIGHT = 1;
        static constexpr int32_t MIDDLE = 2;
        static constexpr int32_t BACK = 3;
        static constexpr int32_t FORWARD = 4;
    };

    // Receives the text of an on-screen text dialog.
    class TextInputListener
    {
    public:
        // Virtual, so that a listener may be deleted through this base type.
        virtual ~TextInputListener() = default;
        virtual void input(const std::u16string& text) = 0;
        // Carries no text, so a listener that wants to go back to an earlier text has to keep it
        // itself.
        virtual void canceled() = 0;
    };

    // Told when an on-screen keyboard changes its height (never on the desktop).
    class KeyboardHeightObserver
    {
    public:
        virtual ~KeyboardHeightObserver() = default;
        virtual void onKeyboardHeightChanged(int32_t height) = 0;
    };

    // Passed to the longer overloads of getTextInput and setOnscreenKeyboardVisible; the shorter
    // ones carry no type and leave the choice to the implementation.
    enum class OnscreenKeyboardType
    {
        Default,
        NumberPad,
        PhonePad,
        Email,
        Password,
        URI
    };

    // A scoped enumeration does not convert to int32_t by itself, so vibrate(VibrationType) and
    // vibrate with milliseconds cannot be taken for each other.
    enum class VibrationType
    {
        Light,
        Medium,
        Heavy
    };

    // The argument of isPeripheralAvailable. Ask it before relying on a sensor, because the sensor
    // getters return plain numbers with no separate sign that the device is missing.
    enum class Peripheral
    {
        HardwareKeyboard,
        OnscreenKeyboard,
        MultitouchScreen,
        Accelerometer,
        Compass,
        Vibrator,
        HapticFeedback,
        Gyroscope,
        RotationVector,
        Pressure
    };

    enum class Orientation
    {
        Landscape,
        Portrait
    };

    virtual ~Input() = default;

    virtual float getAccelerometerX() = 0;
    virtual float getAccelerometerY() = 0;
    virtual float getAccelerometerZ() = 0;
    virtual float getGyroscopeX() = 0;
    virtual float getGyroscopeY() = 0;
    virtual float getGyroscopeZ() = 0;
    virtual int32_t getMaxPointers() = 0;
    // Pointer positions in window coordinates (origin top-left, y down).
    virtual int32_t getX() = 0;
    virtual int32_t getX(int32_t pointer) = 0;
    virtual int32_t getDeltaX() = 0;
    virtual int32_t getDeltaX(int32_t pointer) = 0;
    virtual int32_t getY() = 0;
    virtual int32_t getY(int32_t pointer) = 0;
    virtual int32_t getDeltaY() = 0;
    virtual int32_t getDeltaY(int32_t pointer) = 0;
    virtual bool isTouched() = 0;
    virtual bool justTouched() = 0;
    virtual bool isTouched(int32_t pointer) = 0;
    virtual float getPressure() = 0;
    virtual float getPressure(int32_t pointer) = 0;
    // `button` is an Input::Buttons code.
    virtual bool isButtonPressed(int32_t button) = 0;
    virtual bool isButtonJustPressed(int32_t button) = 0;
    // `key` is an Input::Keys code or ANY_KEY; other values answer false.
    virtual bool isKeyPressed(int32_t key) = 0;
    virtual bool isKeyJustPressed(int32_t key) = 0;
    // Returns nothing, so the outcome reaches the caller only through the listener: input with the
    // text, or canceled without it. The listener is a reference, so there is no null form for a
    // caller that does not care about the answer.
    virtual void getTextInput(TextInputListener& listener, const std::u16string& title,
                              const std::u16string& text, const std::u16string& hint) = 0;
    virtual void getTextInput(TextInputListener& listener, const std::u16string& title,
                              const std::u16string& text, const std::u16string& hint,
                              OnscreenKeyboardType type) = 0;
    virtual void setOnscreenKeyboardVisible(bool visible) = 0;
    virtual void setOnscreenKeyboardVisible(bool visible, OnscreenKeyboardType type) = 0;
    virtual void openTextInputField(NativeInputConfiguration& configuration) = 0;
    virtual void closeTextInputField(bool sendReturn) = 0;
    virtual void setKeyboardHeightObserver(KeyboardHeightObserver* observer) = 0;
    virtual void vibrate(int32_t milliseconds) = 0;
    // An amplitude needs the three-argument form below: in vibrate(100, 50) the 50 converts to
    // bool and arrives here as fallback = true.
    virtual void vibrate(int32_t milliseconds, bool fallback) = 0;
    virtual void vibrate(int32_t milliseconds, int32_t amplitude, bool fallback) = 0;
    virtual void vibrate(VibrationType vibrationType) = 0;
    virtual float getAzimuth() = 0;
    virtual float getPitch() = 0;
    virtual float getRoll() = 0;
    // Fills a 4 by 4 matrix where a device has a rotation sensor.
    virtual void getRotationMatrix(std::span<float> matrix) = 0;
    // Nanoseconds of a monotonic clock: the time of the event being delivered.
    virtual int64_t getCurrentEventTime() = 0;
    virtual void setCatchKey(int32_t keycode, bool catchKey) = 0;
    virtual bool isCatchKey(int32_t keycode) = 0;
    // The processor is not owned; null drops the events of every following drain.
    virtual void setInputProcessor(InputProcessor* processor) = 0;
    // A bare pointer that can be null, since setInputProcessor accepts null; test it before use
    // and do not delete it.
    virtual InputProcessor* getInputProcessor() = 0;
    virtual bool isPeripheralAvailable(Peripheral peripheral) = 0;
    virtual int32_t getRotation() = 0;
    virtual Orientation getNativeOrientation() = 0;
    virtual void setCursorCatched(bool catched) = 0;
    virtual bool isCursorCatched() = 0;
    virtual void setCursorPosition(int32_t x, int32_t y) = 0;
};

} // namespace zid
