#pragma once

// What one game step hands to the match rules: the keys they read, held and just pressed (the
// game's per-step latch), and the outside values they test. The rules read nothing else from the
// outside, so the same record drives a local match, the match server and the headless tests.

#include <array>
#include <cstdint>

namespace skyloftball::rules
{

// The keys the rules read; each is one bit of a KeySet.
enum class RuleKey : uint8_t
{
    W,
    A,
    S,
    D,
    Q,
    E,
    Z,
    C,
    I,
    J,
    K,
    L,
    U,
    O,
    N,
    PERIOD,
    UP,
    DOWN,
    LEFT,
    RIGHT,
    // The pause keys of a local match.
    P,
    ESCAPE,
};

// A set of rule keys as bits. Plain value, no allocation.
struct KeySet
{
    uint32_t bits = 0;

    constexpr bool has(RuleKey key) const noexcept { return (bits >> static_cast<unsigned>(key)) & 1u; }
    constexpr KeySet& add(RuleKey key) noexcept
    {
        bits |= 1u << static_cast<unsigned>(key);
        return *this;
    }
    constexpr void clear() noexcept { bits = 0; }
    constexpr bool operator==(const KeySet&) const noexcept = default;
};

inline constexpr int RULE_KEY_COUNT = 22;

// The engine's key code (Input::Keys) of a rule key.
int32_t inputKey(RuleKey key) noexcept;

// The rule keys whose engine key code satisfies `isDown` (for instance the game step's latch:
// held or just pressed at this step).
template <typename IsDown> KeySet keySetOf(IsDown&& isDown)
{
    KeySet set;
    for (int k = 0; k < RULE_KEY_COUNT; ++k)
    {
        const auto key = static_cast<RuleKey>(k);
        if (isDown(inputKey(key)))
        {
            set.add(key);
        }
    }
    return set;
}

struct StepInput
{
    // Keys down at the step (movement) and keys that went down since the last step (throws and
    // duel answers).
    KeySet held;
    KeySet pressed;
    // The match server's source: each human reads its own keys, team 1's human from entry 0
    // and team 2's from entry 1, so neither can steer the other's member even when the sides
    // change within a step. held and pressed then serve only the keys of no human (pause).
    bool perHumanKeys = false;
    std::array<KeySet, 2> humanHeld{};
    std::array<KeySet, 2> humanPressed{};

    int scene = 0;
    bool online = false;
    bool matchHost = false;
    bool pause = false;
    bool opponentForfeited = false;
    bool connectionLost = false;
    int scoreLimit = 0;
    int onlineMatchScoreLimit = 0;
    // Whether the players' pictures exist: a member drawn without one carries its number.
    bool hasImg = false;
    bool hasImg2 = false;
    // What the attract match behind the main menu shows: the title or "NO CONNECTION", the
    // sign-in prompt while signed out, and the player's numbers while signed in.
    bool internetConnection = false;
    bool signedIn = false;
    int onlineGamesWon = 0;
    int onlineGamesLost = 0;
    int hspl = 0;

    bool operator==(const StepInput&) const = default;
};

} // namespace skyloftball::rules
