#pragma once

// An InputProcessor that handles nothing: every operation returns false. Processors derive from it
// and override only the events they need.

#include "InputProcessor.hpp"

namespace zid
{

class InputAdapter : public InputProcessor
{
public:
    bool keyDown(int32_t) override { return false; }
    bool keyUp(int32_t) override { return false; }
    bool keyTyped(char16_t) override { return false; }
    bool touchDown(int32_t, int32_t, int32_t, int32_t) override { return false; }
    bool touchUp(int32_t, int32_t, int32_t, int32_t) override { return false; }
    bool touchCancelled(int32_t, int32_t, int32_t, int32_t) override { return false; }
    bool touchDragged(int32_t, int32_t, int32_t) override { return false; }
    bool mouseMoved(int32_t, int32_t) override { return false; }
    bool scrolled(float, float) override { return false; }
};

} // namespace zid
