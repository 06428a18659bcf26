#pragma once

// An input event of the stage: a touch, drag, mouse move, enter or exit, wheel scroll or key. The
// stage sets the fields that the event's type uses before it fires it; the others keep whatever
// they held (reset() only clears the related actor and the button).
//
// Coordinates: stageX and stageY are stage coordinates (origin bottom-left, y up). Pointer −1 is
// the hovering mouse in enter and exit events. Main thread only; pooled like every event.

#include "scene/Event.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace zid
{

class Vector2;

class InputEvent : public Event
{
public:
    enum class Type
    {
        // A finger or mouse button went down.
        touchDown,
        // A finger or mouse button went up (also the cancel of a touch focus).
        touchUp,
        // A pointer moved while down.
        touchDragged,
        // The mouse moved with no button down.
        mouseMoved,
        // A pointer or the mouse came over the actor.
        enter,
        // A pointer or the mouse left the actor.
        exit,
        // The mouse wheel turned.
        scrolled,
        keyDown,
        keyUp,
        keyTyped,
    };

    InputEvent() = default;
    ~InputEvent() override = default;

    // The base reset, then no related actor and button −1.
    void reset() override;

    // The kind of input; none until a firer sets it.
    virtual std::optional<Type> getType() const;
    virtual void setType(Type type_);
    virtual float getStageX() const;
    virtual void setStageX(float stageX_);
    virtual float getStageY() const;
    virtual void setStageY(float stageY_);
    virtual int32_t getPointer() const;
    virtual void setPointer(int32_t pointer_);
    virtual int32_t getButton() const;
    virtual void setButton(int32_t button_);
    virtual int32_t getKeyCode() const;
    virtual void setKeyCode(int32_t keyCode_);
    virtual char16_t getCharacter() const;
    virtual void setCharacter(char16_t character_);
    virtual float getScrollAmountX() const;
    virtual float getScrollAmountY() const;
    virtual void setScrollAmountX(float scrollAmountX_);
    virtual void setScrollAmountY(float scrollAmountY_);
    // For enter the actor the pointer came from, for exit the actor it went to; may be none.
    virtual Actor* getRelatedActor() const;
    virtual void setRelatedActor(Actor* relatedActor_);
    // Whether a touch-down handled by an InputListener registers a touch focus.
    virtual bool getTouchFocus() const;
    virtual void setTouchFocus(bool touchFocus_);

    // Sets the vector to the stage point, converts it into the actor's coordinates and returns it.
    virtual Vector2& toCoordinates(Actor& actor, Vector2& actorCoords) const;
    // Whether this is the touch-up the stage sends when it cancels a touch focus: the stage point
    // lies at the smallest 32-bit integer on either axis.
    virtual bool isTouchFocusCancel() const;
    // The type's name ("touchDown", "keyTyped", ...), or "null" before a type is set.
    virtual std::u16string toString() const;

private:
    std::optional<Type> type;
    float stageX = 0.0f;
    float stageY = 0.0f;
    float scrollAmountX = 0.0f;
    float scrollAmountY = 0.0f;
    int32_t pointer = 0;
    int32_t button = 0;
    int32_t keyCode = 0;
    char16_t character = 0;
    Actor* relatedActor = nullptr;
    bool touchFocus = true;
};

} // namespace zid
