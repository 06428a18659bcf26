#pragma once

// Stand-ins for the listener tests: an input that answers held keys and the current event time,
// and an application that keeps its lifecycle listeners, so that the engine timer started by a
// gesture detector's long press can be shut down (its thread joined) when a test ends.

#include "Application.hpp"
#include "Input.hpp"
#include "LifecycleListener.hpp"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace zid::listenertest
{

class FakeInput : public Input
{
public:
    std::vector<int32_t> held;
    int64_t eventTime = 0;

    bool isKeyPressed(int32_t key) override
    {
        for (int32_t k : held)
        {
            if (k == key)
            {
                return true;
            }
        }
        return false;
    }
    int64_t getCurrentEventTime() override { return eventTime; }

    float getAccelerometerX() override { return 0; }
    float getAccelerometerY() override { return 0; }
    float getAccelerometerZ() override { return 0; }
    float getGyroscopeX() override { return 0; }
    float getGyroscopeY() override { return 0; }
    float getGyroscopeZ() override { return 0; }
    int32_t getMaxPointers() override { return 2; }
    int32_t getX() override { return 0; }
    int32_t getX(int32_t) override { return 0; }
    int32_t getDeltaX() override { return 0; }
    int32_t getDeltaX(int32_t) override { return 0; }
    int32_t getY() override { return 0; }
    int32_t getY(int32_t) override { return 0; }
    int32_t getDeltaY() override { return 0; }
    int32_t getDeltaY(int32_t) override { return 0; }
    bool isTouched() override { return false; }
    bool justTouched() override { return false; }
    bool isTouched(int32_t) override { return false; }
    float getPressure() override { return 0; }
    float getPressure(int32_t) override { return 0; }
    bool isButtonPressed(int32_t) override { return false; }
    bool isButtonJustPressed(int32_t) override { return false; }
    bool isKeyJustPressed(int32_t) override { return false; }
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
    void getRotationMatrix(std::span<float>) override {}
    void setCatchKey(int32_t, bool) override {}
    bool isCatchKey(int32_t) override { return false; }
    void setInputProcessor(InputProcessor*) override {}
    InputProcessor* getInputProcessor() override { return nullptr; }
    bool isPeripheralAvailable(Peripheral) override { return false; }
    int32_t getRotation() override { return 0; }
    Orientation getNativeOrientation() override { return Orientation::Landscape; }
    void setCursorCatched(bool) override {}
    bool isCursorCatched() override { return false; }
    void setCursorPosition(int32_t, int32_t) override {}
};

// Posted tasks are dropped (the tests run the long press themselves); lifecycle listeners are
// kept and disposed by close(), as the last window closing does.
class LifecycleApplication : public Application
{
public:
    void log(std::u16string_view, std::u16string_view) override {}
    void log(std::u16string_view, std::u16string_view, const std::exception_ptr&) override {}
    void error(std::u16string_view, std::u16string_view) override {}
    ApplicationType getType() const override { return ApplicationType::Desktop; }
    Preferences* getPreferences(std::u16string_view) override { return nullptr; }
    Clipboard* getClipboard() override { return nullptr; }
    void postRunnable(Runnable) override {}
    void addLifecycleListener(LifecycleListener* listener) override { listeners.push_back(listener); }
    void removeLifecycleListener(LifecycleListener* listener) override
    {
        for (auto it = listeners.begin(); it != listeners.end(); ++it)
        {
            if (*it == listener)
            {
                listeners.erase(it);
                return;
            }
        }
    }
    void close()
    {
        const std::vector<LifecycleListener*> copy = listeners;
        for (auto it = copy.rbegin(); it != copy.rend(); ++it)
        {
            (*it)->pause();
            (*it)->dispose();
        }
        listeners.clear();
    }

private:
    std::vector<LifecycleListener*> listeners;
};

} // namespace zid::listenertest
