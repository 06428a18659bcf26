#pragma once

// The key-polling state shared by input implementations: keys held, keys pressed since the last
// frame, and the keys marked as caught. Subclasses update the arrays from their platform's events.
//
// Main thread only.

#include "Input.hpp"
#include "utils/IntSet.hpp"

#include <array>
#include <cstdint>

namespace zid
{

class AbstractInput : public virtual Input
{
public:
    // ANY_KEY: whether some key is held; other codes outside 0..255: false.
    bool isKeyPressed(int32_t key) override;
    // ANY_KEY: whether some key went down since the last frame; other codes outside 0..255: false.
    bool isKeyJustPressed(int32_t key) override;
    void setCatchKey(int32_t keycode, bool catchKey) override;
    bool isCatchKey(int32_t keycode) override;

protected:
    std::array<bool, 256> pressedKeys{};
    std::array<bool, 256> justPressedKeys{};
    IntSet keysToCatch;
    // Keys held now; never below 0.
    int32_t pressedKeyCount = 0;
    bool keyJustPressed = false;
};

} // namespace zid
