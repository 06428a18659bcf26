#include "game/rules/StepInput.hpp"

#include "Input.hpp"

#include <set>

#include <gtest/gtest.h>

namespace
{

using namespace skyloftball::rules;
using Keys = zid::Input::Keys;

// The keys a step hands to the rules come from the engine's key codes: each rule key has its own
// code, and keys the rules do not read are left out.
TEST(StepInputKeys, buildsTheSetFromEngineKeyCodes)
{
    std::set<int32_t> codes;
    for (int k = 0; k < RULE_KEY_COUNT; ++k)
    {
        codes.insert(inputKey(static_cast<RuleKey>(k)));
    }
    EXPECT_EQ(codes.size(), static_cast<size_t>(RULE_KEY_COUNT));

    const std::set<int32_t> down = {Keys::PERIOD, Keys::UP, Keys::J, Keys::SPACE, Keys::TAB, Keys::ESCAPE};
    const KeySet set = keySetOf([&down](int32_t code) { return down.count(code) == 1; });
    KeySet expected;
    expected.add(RuleKey::PERIOD).add(RuleKey::UP).add(RuleKey::J).add(RuleKey::ESCAPE);
    EXPECT_EQ(set, expected);
    EXPECT_TRUE(set.has(RuleKey::PERIOD));
    EXPECT_FALSE(set.has(RuleKey::L));
}

} // namespace
