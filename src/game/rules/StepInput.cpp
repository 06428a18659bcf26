/*
 * Turns a rule key into the engine's key code by table lookup.
 */
#include "game/rules/StepInput.hpp"

#include "Input.hpp"

#include <array>

namespace skyloftball::rules
{

namespace
{

using Keys = zid::Input::Keys;

// Entries follow RuleKey's order, because the enum value is the index: PERIOD is 15, so
// Keys::PERIOD stands sixteenth.
constexpr std::array<int32_t, RULE_KEY_COUNT> INPUT_KEYS = {
    Keys::W,  Keys::A,    Keys::S,    Keys::D,     Keys::Q, Keys::E,      Keys::Z, Keys::C,
    Keys::I,  Keys::J,    Keys::K,    Keys::L,     Keys::U, Keys::O,      Keys::N, Keys::PERIOD,
    Keys::UP, Keys::DOWN, Keys::LEFT, Keys::RIGHT, Keys::P, Keys::ESCAPE,
};

} // namespace

int32_t inputKey(RuleKey key) noexcept
{
    return INPUT_KEYS[static_cast<size_t>(key)];
}

} // namespace skyloftball::rules
