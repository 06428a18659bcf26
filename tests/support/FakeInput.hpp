/*
 * Answers input queries from three public fields, so a test steers the code under test by writing
 * them between calls. Queries without a pointer argument go to pointer 0, and the position and
 * touch queries check the index against the list before reading it. Nothing is derived from
 * changes: deltas and the "just pressed" and "just touched" queries stay zero or false even when a
 * field changes between two reads. Setters and requests are dropped, so no processor, listener or
 * observer passed in is kept or called.
 */
#pragma once

// The input stand-in of every test: held keys, the current event time and the position and touched
// state of each pointer are fields the test sets; everything else answers zero, false or nothing.
// Positions are in screen units (y down), as the real input reports them. Main thread only.

#include "Input.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace zid::testing
{

class FakeInput : public Input
{
public:
    struct Pointer
    {
        int32_t x = 0;
        int32_t y = 0;
        bool touched = false;
    };

    // Compares codes literally, with no wildcard. A key entered twice stays pressed until both
    // entries are removed.
    bool isKeyPressed(int32_t key) override { return std::find(held.begin(), held.end(), key) != held.end(); }
    int64_t getCurrentEventTime() override { return eventTime; }

    // Follows the size of the list, so a test changes the limit by resizing it.
    int32_t getMaxPointers() override { return static_cast<int32_t>(pointers.size()); }
    int32_t getX() override { return getX(0); }
    // The position is returned whether or not the pointer is touched.
    int32_t getX(int32_t pointer) override { return has(pointer) ? at(pointer).x : 0; }
    int32_t getY() override { return getY(0); }
    int32_t getY(int32_t pointer) override { return has(pointer) ? at(pointer).y : 0; }
    bool isTouched() override { return isTouched(0); }
    bool isTouched(int32_t pointer) override { return has(pointer) && at(pointer).touched; }

    float getAccelerometerX() override { return 0; }
    float getAccelerometerY() override { return 0; }
    float getAccelerometerZ() override { return 0; }
    float getGyroscopeX() override { return 0; }
    float getGyroscopeY() override { return 0; }
    float getGyroscopeZ() override { return 0; }
    int32_t getDeltaX() override { return 0; }
    int32_t getDeltaX(int32_t) override { return 0; }
    int32_t getDeltaY() override { return 0; }
    int32_t getDeltaY(int32_t) override { return 0; }
    bool justTouched() override { return false; }
    float getPressure() override { return 0; }
    float getPressure(int32_t) override { return 0; }
    bool isButtonPressed(int32_t) override { return false; }
    bool isButtonJustPressed(int32_t) override { return false; }
    bool isKeyJustPressed(int32_t) override { return false; }
    // Returns without calling the listener, so code under test gets neither a text nor a
    // cancellation.
    void getTextInput(TextInputListener&, const std::u16string&, const std::u16string&,
                      const std::u16string&) override
    {
    }
    void getTextInput(TextInputListener&, const std::u16string&, const std::u16string&, const std::u16string&,
                      OnscreenKeyboardType) override
    {
    }
    void setOnscreenKeyboardVisible(bool) override {}
    void setOnscreenKeyboardVisible(bool, OnscreenKeyboardType) override {}
    void openTextInputField(NativeInputConfiguration&) override {}
    void closeTextInputField(bool) override {}
    void setKeyboardHeightObserver(KeyboardHeightObserver*) override {}
    void vibrate(int32_t) override {}
    void vibrate(int32_t, bool) override {}
    void vibrate(int32_t, int32_t, bool) override {}
    void vibrate(VibrationType) override {}
    float getAzimuth() override { return 0; }
    float getPitch() override { return 0; }
    float getRoll() override { return 0; }
    // Leaves the span unwritten, so the caller's values stay as they were.
    void getRotationMatrix(std::span<float>) override {}
    void setCatchKey(int32_t, bool) override {}
    bool isCatchKey(int32_t) override { return false; }
    // The processor is not kept, and the getter below returns null even after this call. A test
    // that wants events delivered must call its processor itself.
    void setInputProcessor(InputProcessor*) override {}
    InputProcessor* getInputProcessor() override { return nullptr; }
    bool isPeripheralAvailable(Peripheral) override { return false; }
    int32_t getRotation() override { return 0; }
    Orientation getNativeOrientation() override { return Orientation::Landscape; }
    void setCursorCatched(bool) override {}
    bool isCursorCatched() override { return false; }
    // Does not move pointer 0; only writing to the list does.
    void setCursorPosition(int32_t, int32_t) override {}

    std::vector<int32_t> held;
    // Nanoseconds, as the real input counts them.
    int64_t eventTime = 0;
    // Index is the pointer; pointers past the end read as untouched at (0, 0).
    std::vector<Pointer> pointers = std::vector<Pointer>(2);

private:
    // With the default two pointers, 0 and 1 pass while -1 and 2 fail.
    bool has(int32_t pointer) const { return pointer >= 0 && static_cast<size_t>(pointer) < pointers.size(); }
    // Does no range check of its own, so call it only after has() returned true.
    const Pointer& at(int32_t pointer) const { return pointers[static_cast<size_t>(pointer)]; }
};

} // namespace zid::testing
