#pragma once

// Turns the stage's per-pointer input events for one actor into clicks. It tracks whether the
// actor is pressed (a press in progress with the pointer over it) and whether the mouse hovers
// over it, forgives a press that wanders less than `tapSquareSize` per axis from the press point
// (the tap square, dropped once a drag leaves it), counts clicks that follow each other within
// `tapCountInterval` (double and triple clicks), and keeps a press visibly pressed for at least
// `visualPressedDuration` seconds after it began.
//
// Times: the tap count uses a monotonic clock in nanoseconds (readings far from 0), the visual
// press the wall clock in milliseconds; both come from overridable clocks. Coordinates are the
// listener actor's. Main thread only, inside the stage's event dispatch; no locking.

#include "scene/InputListener.hpp"

#include <cstdint>

namespace zid
{

class ClickListener : public InputListener
{
public:
    // Seconds a press stays visually pressed after it began; shared by every click listener.
    static inline float visualPressedDuration = 0.1f;

    // Answers to the left mouse button.
    ClickListener() = default;
    // Answers to `button_` (0 left, 1 right, 2 middle; -1 any button).
    explicit ClickListener(int32_t button_);
    ~ClickListener() override = default;

    // Takes the press unless one is in progress or the mouse button (pointer 0) is the wrong
    // one; true asks for the touch focus of the pointer.
    bool touchDown(InputEvent& event, float x, float y, int32_t pointer, int32_t button_) override;
    // Follows the pressed pointer: pressed while over the actor; leaving drops the tap square.
    void touchDragged(InputEvent& event, float x, float y, int32_t pointer) override;
    // Ends the press of the pressed pointer, with a click when the release is over the actor.
    void touchUp(InputEvent& event, float x, float y, int32_t pointer, int32_t button_) override;
    // The hovering mouse (pointer -1) sets `over`, unless the press was cancelled.
    void enter(InputEvent& event, float x, float y, int32_t pointer, Actor* fromActor) override;
    void exit(InputEvent& event, float x, float y, int32_t pointer, Actor* toActor) override;

    // Cancels the press in progress: its release makes no click. Nothing without a press.
    virtual void cancel();
    // Called once per click with the release point; nothing here.
    virtual void clicked(InputEvent& event, float x, float y);

    // Whether (x, y) hits the actor or one of its descendants (touchable ones), or lies in the
    // tap square.
    virtual bool isOver(Actor& actor, float x, float y);
    // Strictly within `tapSquareSize` of the press point on both axes; false without one.
    virtual bool inTapSquare(float x, float y) const;
    // Whether there is a press point.
    virtual bool inTapSquare() const;
    virtual void invalidateTapSquare();

    virtual bool isPressed() const { return pressed; }
    // Pressed, or within `visualPressedDuration` of the start of the last press.
    virtual bool isVisualPressed();
    virtual void setVisualPressed(bool visualPressed);
    // The mouse hovers over the actor, or a press is in progress over it.
    virtual bool isOver() const { return over || pressed; }

    virtual void setTapSquareSize(float halfTapSquareSize) { tapSquareSize = halfTapSquareSize; }
    virtual float getTapSquareSize() const { return tapSquareSize; }
    // Seconds; stored as whole nanoseconds, the fraction cut off.
    virtual void setTapCountInterval(float tapCountIntervalSeconds);
    virtual int32_t getTapCount() const { return tapCount; }
    virtual void setTapCount(int32_t tapCount_) { tapCount = tapCount_; }
    virtual float getTouchDownX() const { return touchDownX; }
    virtual float getTouchDownY() const { return touchDownY; }
    virtual int32_t getPressedButton() const { return pressedButton; }
    virtual int32_t getPressedPointer() const { return pressedPointer; }
    virtual int32_t getButton() const { return button; }
    virtual void setButton(int32_t button_) { button = button_; }

protected:
    // The monotonic clock in nanoseconds (the time since the system started).
    virtual int64_t nanoTime() const;
    // The wall clock in milliseconds since the epoch.
    virtual int64_t millis() const;

private:
    float tapSquareSize = 14.0f;
    float touchDownX = -1.0f;
    float touchDownY = -1.0f;
    int32_t pressedPointer = -1;
    int32_t pressedButton = -1;
    int32_t button = 0;
    bool pressed = false;
    bool over = false;
    bool cancelled = false;
    int64_t visualPressedTime = 0;
    int64_t tapCountInterval = 400000000;
    int32_t tapCount = 0;
    int64_t lastTapTime = 0;
};

} // namespace zid
