/*
 * Holds the data of one input event as plain fields that the stage fills before firing and
 * listeners read back. The work lies in two places: the stage point is converted into an actor's
 * coordinates on request, and a cancelled touch is recognised by a special stage point. Because
 * events are pooled and reset() leaves most fields alone, whoever fires one has to set everything
 * its type uses.
 */
#include "scene/InputEvent.hpp"

#include "math/Vector2.hpp"
#include "scene/Actor.hpp"

#include <limits>

namespace zid
{

// The type survives a reset, so a reused event still answers getType() with its previous kind
// until setType() is called.
void InputEvent::reset()
{
    Event::reset();
    relatedActor = nullptr;
    button = -1;
}

std::optional<InputEvent::Type> InputEvent::getType() const
{
    return type;
}

void InputEvent::setType(Type type_)
{
    type = type_;
}

float InputEvent::getStageX() const
{
    return stageX;
}

void InputEvent::setStageX(float stageX_)
{
    stageX = stageX_;
}

float InputEvent::getStageY() const
{
    return stageY;
}

void InputEvent::setStageY(float stageY_)
{
    stageY = stageY_;
}

int32_t InputEvent::getPointer() const
{
    return pointer;
}

void InputEvent::setPointer(int32_t pointer_)
{
    pointer = pointer_;
}

int32_t InputEvent::getButton() const
{
    return button;
}

void InputEvent::setButton(int32_t button_)
{
    button = button_;
}

int32_t InputEvent::getKeyCode() const
{
    return keyCode;
}

void InputEvent::setKeyCode(int32_t keyCode_)
{
    keyCode = keyCode_;
}

char16_t InputEvent::getCharacter() const
{
    return character;
}

void InputEvent::setCharacter(char16_t character_)
{
    character = character_;
}

float InputEvent::getScrollAmountX() const
{
    return scrollAmountX;
}

float InputEvent::getScrollAmountY() const
{
    return scrollAmountY;
}

void InputEvent::setScrollAmountX(float scrollAmountX_)
{
    scrollAmountX = scrollAmountX_;
}

void InputEvent::setScrollAmountY(float scrollAmountY_)
{
    scrollAmountY = scrollAmountY_;
}

Actor* InputEvent::getRelatedActor() const
{
    return relatedActor;
}

void InputEvent::setRelatedActor(Actor* relatedActor_)
{
    relatedActor = relatedActor_;
}

bool InputEvent::getTouchFocus() const
{
    return touchFocus;
}

void InputEvent::setTouchFocus(bool touchFocus_)
{
    touchFocus = touchFocus_;
}

// Works in the caller's vector and leaves the event's own stage point untouched, so the same event
// can be converted for one listener actor after another.
Vector2& InputEvent::toCoordinates(Actor& actor, Vector2& actorCoords) const
{
    actorCoords.set(stageX, stageY);
    actor.stageToLocalCoordinates(actorCoords);
    return actorCoords;
}

// Exact comparison of floats is sound here: the smallest 32-bit integer is −2^31, a power of two,
// which a float holds without rounding, and Stage derives its cancel point by the same cast.
bool InputEvent::isTouchFocusCancel() const
{
    constexpr auto cancelPoint = static_cast<float>(std::numeric_limits<int32_t>::min());
    return stageX == cancelPoint || stageY == cancelPoint;
}

std::u16string InputEvent::toString() const
{
    if (!type)
    {
        return u"null";
    }
    switch (*type)
    {
    case Type::touchDown:
        return u"touchDown";
    case Type::touchUp:
        return u"touchUp";
    case Type::touchDragged:
        return u"touchDragged";
    case Type::mouseMoved:
        return u"mouseMoved";
    case Type::enter:
        return u"enter";
    case Type::exit:
        return u"exit";
    case Type::scrolled:
        return u"scrolled";
    case Type::keyDown:
        return u"keyDown";
    case Type::keyUp:
        return u"keyUp";
    case Type::keyTyped:
        return u"keyTyped";
    }
    // Reached for a value outside the enumerators, which a cast could produce.
    return u"null";
}

} // namespace zid
