// Every position change of a member: keyboard steering, the computer's movement, wandering,
// flights and stepping towards a point.

#include "game/rules/MatchModel.hpp"

namespace skyloftball::rules
{

namespace
{

constexpr float HIGH_X = OUT_OF_BOUND_WIDTH_HIGH;
constexpr float LOW_X = OUT_OF_BOUND_WIDTH_LOW;
constexpr float HIGH_Y = OUT_OF_BOUND_HEIGHT_HIGH;
constexpr float LOW_Y = OUT_OF_BOUND_HEIGHT_LOW;
// A single-player item wanders beyond the top and bottom edges before it reappears.
constexpr float RAIN_HIGH_Y = 512;
constexpr float RAIN_LOW_Y = -48;
// While a level begins, items keep right of this x.
constexpr float RAIN_BEGIN_X = 143;

// Whether a wanderer with this index keeps its direction at (x, y).
bool keepsDirection(int index, float x, float y, bool rain, bool beginning) noexcept
{
    const float highY = rain ? RAIN_HIGH_Y : HIGH_Y;
    const float lowY = rain ? RAIN_LOW_Y : LOW_Y;
    // The x bound of 143 counts only in rain and only while the level begins. An item at x 140 may
    // then not go left, but may once `beginning` is false, until it reaches LOW_X.
    const bool leftOk = x > LOW_X && !(rain && beginning && x <= RAIN_BEGIN_X);
    // The bounds pair each even index with the odd one after it as opposites: right and left, up
    // and down, up-right and down-left, down-right and up-left. The turning loop in `wander`
    // relies on this order.
    switch (index)
    {
    case 0:
        return x < HIGH_X;
    case 1:
        return leftOk;
    case 2:
        return y < highY;
    case 3:
        return y > lowY;
    case 4:
        return x < HIGH_X && y < highY;
    case 5:
        return leftOk && y > lowY;
    case 6:
        return x < HIGH_X && y > lowY;
    case 7:
        return leftOk && y < highY;
    default:
        return true;
    }
}

// Whether a thrown single-player frisbee flying this way has left the field.
bool leftTheField(Direction d, float x, float y, bool beginning) noexcept
{
    // Touching a bound already counts as leaving, which matches the strict comparisons in
    // `keepsDirection`.
    const bool behind = beginning && x <= RAIN_BEGIN_X;
    switch (d)
    {
    case Direction::Forward:
        return x >= HIGH_X || x <= LOW_X || behind;
    case Direction::ReverseForward:
        return x <= LOW_X || behind;
    case Direction::Left:
        return y >= RAIN_HIGH_Y || y <= RAIN_LOW_Y;
    case Direction::Right:
        return y <= RAIN_LOW_Y;
    case Direction::LeftDiagonal:
    case Direction::RightDiagonal:
        return x >= HIGH_X || y >= RAIN_HIGH_Y || y <= RAIN_LOW_Y || x <= LOW_X || behind;
    case Direction::ReverseLeftDiagonal:
        return y <= RAIN_LOW_Y || x <= LOW_X || behind;
    case Direction::ReverseRightDiagonal:
        return x <= LOW_X || y >= RAIN_HIGH_Y || behind;
    default:
        return false;
    }
}

} // namespace

void MatchModel::move(MemberId m, int step_, Mover who)
{
    if (who == Mover::Random)
    {
        moveComputer(m, step_);
    }
    else
    {
        moveByKeys(m, step_, who);
    }
}

void MatchModel::moveByKeys(MemberId m, int step_, Mover who)
{
    const bool first = who == Mover::First;
    // Online, the host steers only the First mover and the other side only the second, so neither
    // moves the opponent's player from its own keys.
    if (in.online && first != in.matchHost)
    {
        return;
    }
    Member& self = member(m);
    const auto s = static_cast<float>(step_);
    const KeySet& k = heldBy(first);
    // The sides swap with the parity of the total: First is on the left while it is even and on
    // the right while it is odd. The key set still follows the person, only the letters read from
    // it change.
    const bool leftSide = first == evenTotal();
    bool right = false;
    bool up = false;
    bool left = false;
    bool down = false;
    if (!leftSide)
    {
        right = k.has(RuleKey::L) || (in.online && (k.has(RuleKey::RIGHT) || k.has(RuleKey::D)));
        up = k.has(RuleKey::I) || (in.online && (k.has(RuleKey::UP) || k.has(RuleKey::W)));
        left = k.has(RuleKey::J) || (in.online && (k.has(RuleKey::LEFT) || k.has(RuleKey::A)));
        down = k.has(RuleKey::K) || (in.online && (k.has(RuleKey::DOWN) || k.has(RuleKey::S)));
    }
    else
    {
        // A single-player player holding a frisbee throws it with W, A, S and D.
        const bool letters = !(hasFrisbeeRain && frisbeePossesed != NO_MEMBER);
        // In a single-player level or online one person has the whole keyboard, so the arrows and
        // I, J, K and L steer too. They also keep the single player walking while W, A, S and D
        // are reserved for the throw.
        const bool others = hasFrisbeeRain || in.online;
        right = (letters && k.has(RuleKey::D)) || (others && (k.has(RuleKey::RIGHT) || k.has(RuleKey::L)));
        up = (letters && k.has(RuleKey::W)) || (others && (k.has(RuleKey::UP) || k.has(RuleKey::I)));
        left = (letters && k.has(RuleKey::A)) || (others && (k.has(RuleKey::LEFT) || k.has(RuleKey::J)));
        down = (letters && k.has(RuleKey::S)) || (others && (k.has(RuleKey::DOWN) || k.has(RuleKey::K)));
    }
    // Each bound is tested before its own step, so a member may end one step beyond it.
    if (right && self.x < HIGH_X)
    {
        self.x += s;
    }
    if (up && self.y < HIGH_Y)
    {
        self.y += s;
    }
    if (left && self.x > LOW_X)
    {
        self.x -= s;
    }
    if (down && self.y > LOW_Y)
    {
        self.y -= s;
    }
}

void MatchModel::moveComputer(MemberId m, int step_)
{
    // Outside single-player levels the computer's members stand still until there has been a last
    // player or the beginning is over.
    if (beginning && lastPlayer == NO_MEMBER && !hasFrisbeeRain)
    {
        return;
    }
    if (hasFrisbeeRain)
    {
        wander(m, step_);
        return;
    }
    Member& self = member(m);
    const auto s = static_cast<float>(step_);
    // `a` is the human on the left side and `b` the one on the right, by the same parity rule as
    // in `moveByKeys`.
    const MemberId a = evenTotal() ? player : player2;
    const MemberId b = evenTotal() ? player2 : player;
    if (playerWithFrisbee == NO_MEMBER)
    {
        if (frisbeePossesed == NO_MEMBER)
        {
            return;
        }
        // With the frisbee free, members follow its x only and leave y alone. The second test sees
        // the x already stepped: from 101 towards 100 with step 2, a member goes to 99 and back to
        // 101, so it holds its place instead of swinging.
        const float fx = member(frisbeePossesed).x;
        if (self.x > fx)
        {
            self.x -= s;
        }
        if (self.x < fx)
        {
            self.x += s;
        }
        return;
    }
    if (playerWithFrisbee == a && a != NO_MEMBER)
    {
        const float ax = member(a).x;
        // Members keep 130 to 240 to the right of a left-side holder: with the holder at 200, one
        // at 450 steps left and one at 320 steps right, while 330 to 440 is free for wandering.
        // The new random index gives a fresh direction once the member is back in that band.
        if (self.x > ax + 240)
        {
            self.x -= s;
            self.move_ = randomIndex(8);
            return;
        }
        if (self.x < ax + 130)
        {
            self.x += s;
            self.move_ = randomIndex(8);
            return;
        }
    }
    else if (playerWithFrisbee == b && b != NO_MEMBER)
    {
        // Mirror image for a right-side holder: with the holder at 400 the band runs from 160 to
        // 270.
        const float bx = member(b).x;
        if (self.x < bx - 240)
        {
            self.x += s;
            self.move_ = randomIndex(8);
            return;
        }
        if (self.x > bx - 130)
        {
            self.x -= s;
            self.move_ = randomIndex(8);
            return;
        }
    }
    wander(m, step_);
}

void MatchModel::wander(MemberId m, int step_)
{
    Member& self = member(m);
    // In rain a pending `reset` also forces a new choice. It is cleared here and not in `actRain`,
    // which moves the item to an edge and leaves the flag set for the next call.
    if (self.move_ == -1 || (hasFrisbeeRain && self.reset))
    {
        if (hasFrisbeeRain)
        {
            // Gives 2 to 7, leaving out the purely horizontal 0 and 1, so that an item always
            // drifts up or down and reaches the edge where it is replaced.
            self.move_ = 2 + randomIndex(6);
            self.reset = false;
        }
        else
        {
            self.move_ = randomIndex(8);
        }
    }
    if (hasFrisbeeRain)
    {
        if (!keepsDirection(self.move_, self.x, self.y, true, beginning))
        {
            // It reappears at an edge (the level's rules) and still steps this time.
            self.reset = true;
        }
    }
    else
    {
        // An even index turns to its odd opposite and that one's bound applies at once; an odd
        // index turns to its even opposite directly. So a wanderer in a corner may turn back.
        for (int even = 0; even < 8; even += 2)
        {
            if (self.move_ == even && !keepsDirection(even, self.x, self.y, false, beginning))
            {
                self.move_ = even + 1;
            }
            if (self.move_ == even + 1 && !keepsDirection(even + 1, self.x, self.y, false, beginning))
            {
                self.move_ = even;
            }
        }
    }
    move(m, step_, directionOfIndex(self.move_));
}

void MatchModel::move(MemberId m, int step_, Direction who)
{
    if (!isFlightDirection(who))
    {
        return;
    }
    Member& self = member(m);
    if (hasFrisbeeRain && self.frisbeeThrown)
    {
        // The test uses the position before this step, so the frisbee still moves once more.
        // `actRain` reads `reset` right after this call and removes the thrown frisbee.
        if (leftTheField(who, self.x, self.y, beginning))
        {
            self.reset = true;
        }
        self.move_ = directionIndex(who);
    }
    const auto s = static_cast<float>(step_);
    self.x += s * static_cast<float>(directionStepX(who));
    self.y += s * static_cast<float>(directionStepY(who));
}

// Steps both axes independently towards the point and acts on arrival: it either counts the member
// as back in position or releases the duel pass.
void MatchModel::move(MemberId m, float targetX_, float targetY_, int step_, bool resetting)
{
    Member& self = member(m);
    // Online, the host moves team 1 and the other side team 2. The arrival test below runs for
    // both teams on either side.
    const bool localSide = !in.online || (inTeam1(m) && in.matchHost) || (inTeam2(m) && !in.matchHost);
    if (localSide)
    {
        const auto s = static_cast<float>(step_);
        auto approach = [s](float& v, float target)
        {
            if (v > target)
            {
                // The last step is cut to land exactly on the target: from 103 to 100 with step 5
                // gives 100, not 98. Without this the exact float comparison below might never
                // hold and the member would swing around the point.
                v = v - target < s ? target : v - s;
            }
            else if (v < target)
            {
                v = target - v < s ? target : v + s;
            }
        };
        approach(self.x, targetX_);
        approach(self.y, targetY_);
    }
    if (self.x == targetX_ && self.y == targetY_)
    {
        // `counted` lets a member that stays on its spot through later calls raise
        // `resetPositions` only once.
        if (resetting && !self.counted)
        {
            self.reset = true;
            ++resetPositions;
            self.counted = true;
        }
        else if (successfulPlayers.size() == 1 && (!in.online || currentPossession) &&
                 playerWithFrisbee != NO_MEMBER)
        {
            throwFrisbee(playerWithFrisbee);
        }
    }
}

} // namespace skyloftball::rules
