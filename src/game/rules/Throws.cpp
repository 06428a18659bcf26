// Throws: the humans' key throws, the lobby's throw, the computer's duel pass and the target
// point the pass receiver runs to.

#include "game/rules/MatchModel.hpp"

#include <array>

namespace skyloftball::rules
{

namespace
{

struct ThrowKey
{
    RuleKey key;
    Direction direction;
};

// In the order that decides when several keys go down in one step.
constexpr std::array<ThrowKey, 8> LEFT_KEYS = {{
    {RuleKey::D, Direction::Right},
    {RuleKey::W, Direction::Forward},
    {RuleKey::A, Direction::Left},
    {RuleKey::Q, Direction::LeftDiagonal},
    {RuleKey::E, Direction::RightDiagonal},
    {RuleKey::S, Direction::ReverseForward},
    {RuleKey::C, Direction::ReverseLeftDiagonal},
    {RuleKey::Z, Direction::ReverseRightDiagonal},
}};

constexpr std::array<ThrowKey, 8> RIGHT_KEYS = {{
    {RuleKey::L, Direction::Left},
    {RuleKey::I, Direction::ReverseForward},
    {RuleKey::J, Direction::Right},
    {RuleKey::U, Direction::ReverseLeftDiagonal},
    {RuleKey::O, Direction::ReverseRightDiagonal},
    {RuleKey::K, Direction::Forward},
    {RuleKey::PERIOD, Direction::LeftDiagonal},
    {RuleKey::N, Direction::RightDiagonal},
}};

Direction decidingKey(const std::array<ThrowKey, 8>& keys, const KeySet& pressed) noexcept
{
    for (const ThrowKey& k : keys)
    {
        if (pressed.has(k.key))
        {
            return k.direction;
        }
    }
    return Direction::Empty;
}

// Where the frisbee starts from the thrower, by direction index.
constexpr std::array<std::array<float, 2>, 8> START_OFFSETS = {{
    {25, 0},
    {-25, 0},
    {0, 25},
    {0, -25},
    {7, 25},
    {-7, -25},
    {7, -25},
    {-7, 25},
}};

using D = Direction;

// Replacements for a direction whose target point would leave the field, drawn uniformly.
struct Replacements
{
    std::array<Direction, 5> choices;
    int count;
};

constexpr Replacements LEFT_REPLACEMENTS_RIGHT = {{D::Left, D::Forward, D::LeftDiagonal, D::RightDiagonal},
                                                  4};
constexpr Replacements LEFT_REPLACEMENTS_LEFT = {{D::Right, D::Forward, D::LeftDiagonal, D::RightDiagonal},
                                                 4};
constexpr Replacements LEFT_REPLACEMENTS_FORWARD = {{D::Left, D::Right, D::LeftDiagonal, D::RightDiagonal},
                                                    4};
constexpr Replacements LEFT_REPLACEMENTS_LD = {{D::Left, D::Right, D::Forward, D::RightDiagonal}, 4};
constexpr Replacements LEFT_REPLACEMENTS_RD = {{D::Left, D::Right, D::Forward, D::LeftDiagonal}, 4};
constexpr Replacements LEFT_REPLACEMENTS_BACK = {
    {D::Left, D::Forward, D::LeftDiagonal, D::Right, D::RightDiagonal}, 5};

constexpr Replacements RIGHT_REPLACEMENTS_RIGHT = {
    {D::Left, D::ReverseForward, D::ReverseLeftDiagonal, D::ReverseRightDiagonal}, 4};
constexpr Replacements RIGHT_REPLACEMENTS_LEFT = {
    {D::Right, D::ReverseForward, D::ReverseLeftDiagonal, D::ReverseRightDiagonal}, 4};
constexpr Replacements RIGHT_REPLACEMENTS_BACKWARD = {
    {D::Left, D::Right, D::ReverseLeftDiagonal, D::ReverseRightDiagonal}, 4};
constexpr Replacements RIGHT_REPLACEMENTS_RLD = {
    {D::Left, D::Right, D::ReverseForward, D::ReverseRightDiagonal}, 4};
constexpr Replacements RIGHT_REPLACEMENTS_RRD = {
    {D::Left, D::Right, D::ReverseForward, D::ReverseLeftDiagonal}, 4};
constexpr Replacements RIGHT_REPLACEMENTS_FORWARD = {
    {D::Left, D::ReverseForward, D::ReverseLeftDiagonal, D::Right, D::ReverseRightDiagonal}, 5};

} // namespace

void MatchModel::throwFrisbee(MemberId m, Thrower who)
{
    if (in.online && ((who == Thrower::First && !in.matchHost) || (who == Thrower::Second && in.matchHost)))
    {
        return;
    }
    Member& self = member(m);
    const bool leftSide = (who == Thrower::First && evenTotal()) || (who == Thrower::Second && !evenTotal());
    if (leftSide)
    {
        const Direction d = decidingKey(LEFT_KEYS, pressedBy(who == Thrower::First));
        if (d != Direction::Empty)
        {
            if (in.scene != 1)
            {
                sound(SoundEvent::Toss, m);
            }
            lastPlayer = m;
            playerWithFrisbee = NO_MEMBER;
            if (hasFrisbeeRain && frisbeePossesed != NO_MEMBER)
            {
                member(frisbeePossesed).frisbeeThrown = true;
            }
            const auto& offset = START_OFFSETS[static_cast<size_t>(directionIndex(d))];
            placeFrisbeeAt(self.x + offset[0], self.y + offset[1]);
            direction = d;
        }
        if (frisbeePossesed != NO_MEMBER)
        {
            Member& frisbee = member(frisbeePossesed);
            frisbee.thrownFrisbeeDir = direction;
            if (frisbee.frisbeeThrown)
            {
                // In a level the thrown item flies on its own and the player can collect another.
                frisbeePossesed = NO_MEMBER;
            }
        }
        return;
    }
    if (who == Thrower::Lobby)
    {
        if (m == player)
        {
            placeFrisbeeAt(self.x + 25, self.y);
            direction = Direction::Forward;
        }
        else
        {
            placeFrisbeeAt(self.x - 25, self.y);
            direction = Direction::ReverseForward;
        }
        lastPlayer = m;
        playerWithFrisbee = NO_MEMBER;
        return;
    }
    const Direction d = decidingKey(RIGHT_KEYS, pressedBy(who == Thrower::First));
    if (d != Direction::Empty)
    {
        if (in.scene != 1)
        {
            sound(SoundEvent::Toss, m);
        }
        lastPlayer = m;
        playerWithFrisbee = NO_MEMBER;
        if (frisbeePossesed != NO_MEMBER)
        {
            const auto& offset = START_OFFSETS[static_cast<size_t>(directionIndex(d))];
            placeFrisbeeAt(self.x + offset[0], self.y + offset[1]);
            direction = d;
        }
    }
}

void MatchModel::throwFrisbee(MemberId m)
{
    lastPlayer = m;
    playerWithFrisbee = NO_MEMBER;
    const Direction d =
        successfulPlayers.empty() ? Direction::Empty : member(successfulPlayers.front()).directionWhenActive;
    if (!isFlightDirection(d))
    {
        // The frisbee lies loose and goes to the other team's human.
        return;
    }
    const Member& self = member(m);
    const auto& offset = START_OFFSETS[static_cast<size_t>(directionIndex(d))];
    placeFrisbeeAt(self.x + offset[0], self.y + offset[1]);
    direction = d;
}

void MatchModel::leftPlayerFrisbeeToss(MemberId m, MemberId opponent)
{
    (void)m;
    if (playerWithFrisbee == NO_MEMBER || successfulPlayers.empty())
    {
        return;
    }
    const Member& h = member(playerWithFrisbee);
    Direction& word = member(successfulPlayers.front()).directionWhenActive;
    const Replacements* replace = nullptr;
    float tx = 0;
    float ty = 0;
    switch (word)
    {
    case D::Right:
        tx = h.x;
        ty = h.y - 70;
        replace = ty <= OUT_OF_BOUND_HEIGHT_LOW ? &LEFT_REPLACEMENTS_RIGHT : nullptr;
        break;
    case D::Left:
        tx = h.x;
        ty = h.y + 70;
        replace = ty >= OUT_OF_BOUND_HEIGHT_HIGH ? &LEFT_REPLACEMENTS_LEFT : nullptr;
        break;
    case D::Forward:
        if (opponent == NO_MEMBER)
        {
            return;
        }
        tx = member(opponent).x + 70;
        ty = member(opponent).y;
        replace = tx >= OUT_OF_BOUND_WIDTH_HIGH ? &LEFT_REPLACEMENTS_FORWARD : nullptr;
        break;
    case D::LeftDiagonal:
        tx = h.x + 77;
        ty = h.y + 95;
        replace =
            tx >= OUT_OF_BOUND_WIDTH_HIGH || ty >= OUT_OF_BOUND_HEIGHT_HIGH ? &LEFT_REPLACEMENTS_LD : nullptr;
        break;
    case D::RightDiagonal:
        tx = h.x + 77;
        ty = h.y - 95;
        replace =
            tx >= OUT_OF_BOUND_WIDTH_HIGH || ty <= OUT_OF_BOUND_HEIGHT_LOW ? &LEFT_REPLACEMENTS_RD : nullptr;
        break;
    case D::ReverseForward:
    case D::ReverseLeftDiagonal:
    case D::ReverseRightDiagonal:
        replace = &LEFT_REPLACEMENTS_BACK;
        break;
    default:
        return;
    }
    if (replace != nullptr)
    {
        word = replace->choices[static_cast<size_t>(randomIndex(replace->count))];
        return;
    }
    targetX = tx;
    targetY = ty;
}

void MatchModel::rightPlayerFrisbeeToss(MemberId m, MemberId opponent)
{
    (void)m;
    if (playerWithFrisbee == NO_MEMBER || successfulPlayers.empty())
    {
        return;
    }
    const Member& h = member(playerWithFrisbee);
    Direction& word = member(successfulPlayers.front()).directionWhenActive;
    const Replacements* replace = nullptr;
    float tx = 0;
    float ty = 0;
    switch (word)
    {
    case D::Right:
        tx = h.x;
        ty = h.y - 70;
        replace = ty <= OUT_OF_BOUND_HEIGHT_LOW ? &RIGHT_REPLACEMENTS_RIGHT : nullptr;
        break;
    case D::Left:
        tx = h.x;
        ty = h.y + 70;
        replace = ty >= OUT_OF_BOUND_HEIGHT_HIGH ? &RIGHT_REPLACEMENTS_LEFT : nullptr;
        break;
    case D::ReverseForward:
        if (opponent == NO_MEMBER)
        {
            return;
        }
        tx = member(opponent).x - 70;
        ty = member(opponent).y;
        replace = tx <= OUT_OF_BOUND_WIDTH_LOW ? &RIGHT_REPLACEMENTS_BACKWARD : nullptr;
        break;
    case D::ReverseLeftDiagonal:
        tx = h.x - 77;
        ty = h.y - 95;
        replace =
            tx <= OUT_OF_BOUND_WIDTH_LOW || ty <= OUT_OF_BOUND_HEIGHT_LOW ? &RIGHT_REPLACEMENTS_RLD : nullptr;
        break;
    case D::ReverseRightDiagonal:
        tx = h.x - 77;
        ty = h.y + 95;
        replace = tx <= OUT_OF_BOUND_WIDTH_LOW || ty >= OUT_OF_BOUND_HEIGHT_HIGH ? &RIGHT_REPLACEMENTS_RRD
                                                                                 : nullptr;
        break;
    case D::Forward:
    case D::LeftDiagonal:
    case D::RightDiagonal:
        replace = &RIGHT_REPLACEMENTS_FORWARD;
        break;
    default:
        return;
    }
    if (replace != nullptr)
    {
        word = replace->choices[static_cast<size_t>(randomIndex(replace->count))];
        return;
    }
    targetX = tx;
    targetY = ty;
}

} // namespace skyloftball::rules
