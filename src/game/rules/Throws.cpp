// Throws: the humans' key throws, the lobby's throw, the computer's duel pass and the target
// point the pass receiver runs to.

#include "game/rules/MatchModel.hpp"

#include <algorithm>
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

// One side's pass rule. The left team attacks to the right (`along` +1); the right team's rule is
// its mirror image. `ahead` are the words towards the goal attacked (straight on, its left and
// its right diagonal), each with the replacements for a point off the field; the words of `back`
// point at the own goal and are always replaced.
struct TossRule
{
    float along;
    std::array<Direction, 3> ahead;
    std::array<const Replacements*, 3> aheadOut;
    std::array<Direction, 3> back;
    const Replacements* backward;
    const Replacements* right;
    const Replacements* left;
};

constexpr TossRule LEFT_TOSS = {1,
                                {D::Forward, D::LeftDiagonal, D::RightDiagonal},
                                {&LEFT_REPLACEMENTS_FORWARD, &LEFT_REPLACEMENTS_LD, &LEFT_REPLACEMENTS_RD},
                                {D::ReverseForward, D::ReverseLeftDiagonal, D::ReverseRightDiagonal},
                                &LEFT_REPLACEMENTS_BACK,
                                &LEFT_REPLACEMENTS_RIGHT,
                                &LEFT_REPLACEMENTS_LEFT};
constexpr TossRule RIGHT_TOSS = {
    -1,
    {D::ReverseForward, D::ReverseLeftDiagonal, D::ReverseRightDiagonal},
    {&RIGHT_REPLACEMENTS_BACKWARD, &RIGHT_REPLACEMENTS_RLD, &RIGHT_REPLACEMENTS_RRD},
    {D::Forward, D::LeftDiagonal, D::RightDiagonal},
    &RIGHT_REPLACEMENTS_FORWARD,
    &RIGHT_REPLACEMENTS_RIGHT,
    &RIGHT_REPLACEMENTS_LEFT};

// The pass target of the receiver by `rule`: the point its direction word names, or, where that
// point lies off the field (or the word points at the own goal), another word drawn in its place
// by `draw` (a count to an index below it).
template <class Draw> void frisbeeToss(MatchModel& model, const TossRule& rule, MemberId opponent, Draw draw)
{
    if (model.playerWithFrisbee == NO_MEMBER || model.successfulPlayers.empty())
    {
        return;
    }
    const Member& h = model.member(model.playerWithFrisbee);
    Direction& word = model.member(model.successfulPlayers.front()).directionWhenActive;
    // Beyond the goal line attacked; beyond the top edge (dy above 0) or the bottom edge.
    const auto pastGoal = [&rule](float x)
    { return rule.along > 0 ? x >= OUT_OF_BOUND_WIDTH_HIGH : x <= OUT_OF_BOUND_WIDTH_LOW; };
    const auto pastEdge = [](float y, float dy)
    { return dy > 0 ? y >= OUT_OF_BOUND_HEIGHT_HIGH : y <= OUT_OF_BOUND_HEIGHT_LOW; };
    const Replacements* replace = nullptr;
    float tx = h.x;
    float ty = h.y;
    if (word == D::Right)
    {
        ty = h.y - 70;
        replace = pastEdge(ty, -1) ? rule.right : nullptr;
    }
    else if (word == D::Left)
    {
        ty = h.y + 70;
        replace = pastEdge(ty, 1) ? rule.left : nullptr;
    }
    else if (word == rule.ahead[0])
    {
        if (opponent == NO_MEMBER)
        {
            return;
        }
        tx = model.member(opponent).x + rule.along * 70;
        ty = model.member(opponent).y;
        replace = pastGoal(tx) ? rule.aheadOut[0] : nullptr;
    }
    else if (word == rule.ahead[1] || word == rule.ahead[2])
    {
        // The diagonal to the left of the attack goes up for the left team, down for the right.
        const size_t which = word == rule.ahead[1] ? 1 : 2;
        const float dy = which == 1 ? rule.along * 95 : -rule.along * 95;
        tx = h.x + rule.along * 77;
        ty = h.y + dy;
        replace = pastGoal(tx) || pastEdge(ty, dy) ? rule.aheadOut[which] : nullptr;
    }
    else if (std::find(rule.back.begin(), rule.back.end(), word) != rule.back.end())
    {
        replace = rule.backward;
    }
    else
    {
        return;
    }
    if (replace != nullptr)
    {
        word = replace->choices[static_cast<size_t>(draw(replace->count))];
        return;
    }
    model.targetX = tx;
    model.targetY = ty;
}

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

void MatchModel::leftPlayerFrisbeeToss(MemberId, MemberId opponent)
{
    frisbeeToss(*this, LEFT_TOSS, opponent, [this](int count) { return randomIndex(count); });
}

void MatchModel::rightPlayerFrisbeeToss(MemberId, MemberId opponent)
{
    frisbeeToss(*this, RIGHT_TOSS, opponent, [this](int count) { return randomIndex(count); });
}

} // namespace skyloftball::rules
