#include "AbstractInput.hpp"

namespace zid
{

bool AbstractInput::isKeyPressed(int32_t key)
{
    if (key == Keys::ANY_KEY)
    {
        return pressedKeyCount > 0;
    }
    if (key < 0 || key > Keys::MAX_KEYCODE)
    {
        return false;
    }
    return pressedKeys[static_cast<size_t>(key)];
}

bool AbstractInput::isKeyJustPressed(int32_t key)
{
    if (key == Keys::ANY_KEY)
    {
        return keyJustPressed;
    }
    if (key < 0 || key > Keys::MAX_KEYCODE)
    {
        return false;
    }
    return justPressedKeys[static_cast<size_t>(key)];
}

void AbstractInput::setCatchKey(int32_t keycode, bool catchKey)
{
    if (catchKey)
    {
        keysToCatch.add(keycode);
        return;
    }
    if (!keysToCatch.contains(keycode))
    {
        return;
    }
    // The int set offers no removal; the few caught keys are copied into a fresh set without this
    // one. Not a per-frame path.
    IntSet kept;
    for (const int32_t key : keysToCatch.iterator())
    {
        if (key != keycode)
        {
            kept.add(key);
        }
    }
    keysToCatch = std::move(kept);
}

bool AbstractInput::isCatchKey(int32_t keycode)
{
    return keysToCatch.contains(keycode);
}

} // namespace zid
