#pragma once

// A 640 x 480 stage for widget tests, without a window: a Stage over a 640 x 480 stretch viewport
// in the scene fixture's 640 x 480 fake window (so one stage unit is one screen pixel), drawing
// into a recording batch, with the fake application, graphics, input and recording GL table
// installed.
//
// The helpers take stage coordinates (y up, origin bottom-left) and go through the stage's real
// input entry points, which take screen coordinates (y down from the top): each point is projected
// by the stage's viewport and rounded to the nearest screen pixel, so with the default viewport
// screen (x, 480 - y) carries stage (x, y) exactly. They also keep the fake input in step (pointer
// position and touched state, held keys), as the desktop input would be when the stage hears of
// the event. Main thread only.

#include "math/Vector2.hpp"
#include "scene/Stage.hpp"
#include "support/RecordingBatch.hpp"
#include "support/SceneFixture.hpp"
#include "utils/viewport/StretchViewport.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace zid::testing
{

class StageFixture : public SceneFixture
{
protected:
    static constexpr int32_t WIDTH = 640;
    static constexpr int32_t HEIGHT = 480;

    void SetUp() override
    {
        SceneFixture::SetUp();
        graphics.width = WIDTH;
        graphics.height = HEIGHT;
        stage = std::make_unique<Stage>(&viewport, &batch);
    }
    void TearDown() override
    {
        stage.reset();
        SceneFixture::TearDown();
    }

    bool touchDown(float x, float y, int32_t pointer = 0, int32_t button = 0)
    {
        const Screen at = toScreen(x, y);
        notePointer(pointer, at, true);
        return stage->touchDown(at.x, at.y, pointer, button);
    }
    bool touchDragged(float x, float y, int32_t pointer = 0)
    {
        const Screen at = toScreen(x, y);
        notePointer(pointer, at, true);
        return stage->touchDragged(at.x, at.y, pointer);
    }
    bool touchUp(float x, float y, int32_t pointer = 0, int32_t button = 0)
    {
        const Screen at = toScreen(x, y);
        notePointer(pointer, at, false);
        return stage->touchUp(at.x, at.y, pointer, button);
    }
    bool mouseMoved(float x, float y)
    {
        const Screen at = toScreen(x, y);
        notePointer(0, at, input.isTouched(0));
        return stage->mouseMoved(at.x, at.y);
    }
    bool keyDown(int32_t keycode)
    {
        input.held.push_back(keycode);
        return stage->keyDown(keycode);
    }
    bool keyUp(int32_t keycode)
    {
        const auto it = std::find(input.held.begin(), input.held.end(), keycode);
        if (it != input.held.end())
        {
            input.held.erase(it);
        }
        return stage->keyUp(keycode);
    }
    bool keyTyped(char16_t character) { return stage->keyTyped(character); }
    // Seconds.
    void act(float delta) { stage->act(delta); }

    StretchViewport viewport{static_cast<float>(WIDTH), static_cast<float>(HEIGHT)};
    RecordingBatch batch;
    std::unique_ptr<Stage> stage;

private:
    struct Screen
    {
        int32_t x;
        int32_t y;
    };

    Screen toScreen(float x, float y) const
    {
        Vector2 point(x, y);
        stage->stageToScreenCoordinates(point);
        return {static_cast<int32_t>(std::lround(point.x)), static_cast<int32_t>(std::lround(point.y))};
    }
    // Pointers the fake input does not track (past its list) are passed on but not noted.
    void notePointer(int32_t pointer, Screen at, bool touched)
    {
        if (pointer >= 0 && static_cast<size_t>(pointer) < input.pointers.size())
        {
            input.pointers[static_cast<size_t>(pointer)] = FakeInput::Pointer{at.x, at.y, touched};
        }
    }
};

} // namespace zid::testing
