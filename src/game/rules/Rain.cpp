// The rain rules of a single-player level: what each member does in its act. The player walks,
// collects frisbees and shields and throws; frisbees, targets and enemies wander and reappear at
// the top or bottom edge; enemies hurt shields and the player; thrown frisbees hit targets; the
// level is won once no target is left. Distances are `equals` tests on both axes, inclusive.

#include "game/rules/MatchModel.hpp"

#include <algorithm>

namespace skyloftball::rules
{

namespace
{

// Items keep right of this x while the level begins (the player's start zone).
constexpr float START_ZONE_X = 143;
// A target this close to the player cannot be hit and carries the mark.
constexpr int TOO_CLOSE = 140;
constexpr int FRISBEE_HIT = 30;
constexpr int TOUCH = 40;
constexpr int COLLECT_FRISBEE = 50;
constexpr int ENEMY_DAMAGE = 5;

void erase(std::vector<MemberId>& list, MemberId m)
{
    const auto it = std::find(list.begin(), list.end(), m);
    if (it != list.end())
    {
        list.erase(it);
    }
}

} // namespace

bool MatchModel::inRow(size_t row, MemberId m) const noexcept
{
    const auto& list = frisbeeRain[row];
    return m != NO_MEMBER && std::find(list.begin(), list.end(), m) != list.end();
}

void MatchModel::removeMember(MemberId m)
{
    member(m).removed = true;
    erase(stageOrder, m);
    erase(team1, m);
    for (auto& row : frisbeeRain)
    {
        erase(row, m);
    }
}

void MatchModel::actRain(MemberId m)
{
    const bool stepPaused = in.pause;
    const bool isPlayer = m == player && player != NO_MEMBER;
    const bool shield = inRow(SHIELDS, m);
    const bool frisbee = inRow(FRISBEES, m);

    if (isPlayer)
    {
        Member& self = member(m);
        if (self.x > START_ZONE_X)
        {
            beginning = false;
        }
        if (self.y >= OUT_OF_BOUND_HEIGHT_HIGH)
        {
            self.y = OUT_OF_BOUND_HEIGHT_HIGH;
        }
        else if (self.y <= OUT_OF_BOUND_HEIGHT_LOW)
        {
            self.y = OUT_OF_BOUND_HEIGHT_LOW;
        }
        if (self.x >= OUT_OF_BOUND_WIDTH_HIGH)
        {
            self.x = OUT_OF_BOUND_WIDTH_HIGH;
        }
        else if (self.x <= OUT_OF_BOUND_WIDTH_LOW)
        {
            self.x = OUT_OF_BOUND_WIDTH_LOW;
        }
        const PictureRole picture = in.hasImg ? PictureRole::Img : PictureRole::None;
        if (playerWithFrisbee == player)
        {
            begin(m, ColorRole::Col, picture, true, true, 25);
            if (!stepPaused)
            {
                throwFrisbee(m, Thrower::First);
            }
        }
        else
        {
            begin(m, ColorRole::Col, picture, false, true, 25);
        }
        if (!stepPaused)
        {
            move(m, characterSpeed, Mover::First);
        }
    }

    if (!stepPaused && !shield && !isPlayer)
    {
        const Member& self = member(m);
        if (frisbee && self.frisbeeThrown)
        {
            move(m, 3, self.thrownFrisbeeDir);
        }
        else
        {
            move(m, characterSpeed, Mover::Random);
        }
    }

    bool reappeared = false;
    if (member(m).reset && !isPlayer)
    {
        Member& self = member(m);
        if (frisbee && self.frisbeeThrown)
        {
            // Left the field, or spent on a target standing too close to the player.
            removeMember(m);
            lastPlayer = NO_MEMBER;
            return;
        }
        const int r = randomIndex(2);
        self.y = r == 1 ? 524.0f : -45.0f;
        const float u = nextRandom();
        self.x = beginning ? START_ZONE_X + u * 515 : u * 675 - 17;
        lastPlayer = NO_MEMBER;
        reappeared = true;
    }

    if (!reappeared)
    {
        Member& self = member(m);
        if (inRow(ENEMIES, m))
        {
            begin(m, ColorRole::Col3, PictureRole::None, false, true, 25);
            if (self.lastTarget != NO_MEMBER && !equals(m, self.lastTarget, TOUCH, true))
            {
                self.lastTarget = NO_MEMBER;
            }
            // The row may lose a shield during the scan, which then stops.
            for (MemberId s : frisbeeRain[SHIELDS])
            {
                if (equals(m, s, TOUCH, true) && self.lastTarget == NO_MEMBER)
                {
                    Member& hit = member(s);
                    hit.health -= ENEMY_DAMAGE;
                    self.lastTarget = s;
                    if (hit.health <= 0)
                    {
                        removeMember(s);
                        break;
                    }
                }
            }
            if (player != NO_MEMBER && equals(m, player, TOUCH, true) && self.lastTarget == NO_MEMBER &&
                !playerDefeated)
            {
                playerHealth -= ENEMY_DAMAGE;
                self.lastTarget = player;
            }
        }
        else if (frisbee && !(m == frisbeePossesed && playerWithFrisbee != NO_MEMBER))
        {
            if (self.frisbeeThrown)
            {
                begin(m, ColorRole::FrisbeeCol, PictureRole::None, false, false, 13);
            }
            else
            {
                begin(m, ColorRole::FrisbeeCol, PictureRole::None, false, true, 25);
            }
        }
        else if (inRow(TARGETS, m) && !equals(m, player, TOO_CLOSE, true))
        {
            begin(m, ColorRole::Col4, PictureRole::None, false, true, 25);
        }
        else if (shield)
        {
            begin(m, ColorRole::Col2, PictureRole::None, false, true, 25);
            if (player != NO_MEMBER && equals(m, player, TOUCH, true))
            {
                playerHealth += self.health;
                removeMember(m);
                return;
            }
        }

        if (playerWins || (frisbee && self.frisbeeThrown))
        {
            orders.nextLevelButton = rainHitsAndWin(m);
        }
        else
        {
            orders.nextLevelButton = false;
        }

        orders.mainMenuButton = playerWins || playerDefeated;
        if (inRow(TARGETS, m) && equals(m, player, TOO_CLOSE, true))
        {
            begin(m, ColorRole::Col4, PictureRole::None, false, true, 25);
            draws.back().mark = true;
        }
    }

    // Collecting a frisbee.
    if (player != NO_MEMBER && frisbee && !member(m).frisbeeThrown && playerWithFrisbee == NO_MEMBER &&
        equals(m, player, COLLECT_FRISBEE, true))
    {
        sound(SoundEvent::Catch, m);
        beginning = false;
        direction = Direction::Empty;
        playerWithFrisbee = player;
        frisbeePossesed = m;
    }
}

bool MatchModel::rainHitsAndWin(MemberId m)
{
    if (!playerWins)
    {
        for (MemberId t : frisbeeRain[TARGETS])
        {
            if (!equals(m, t, FRISBEE_HIT, true))
            {
                continue;
            }
            Member& self = member(m);
            if (!equals(t, player, TOO_CLOSE, true))
            {
                Member& target = member(t);
                target.health -= 1;
                if (target.health <= 0)
                {
                    removeMember(t);
                }
                // Back to a lying frisbee that wanders off from the hit.
                self.frisbeeThrown = false;
                self.reset = true;
            }
            else
            {
                // Spent: it stays thrown, so the next act takes it out.
                self.reset = true;
            }
            break;
        }
    }

    if (!frisbeeRain[TARGETS].empty() || playerDefeated || beginning)
    {
        return false;
    }
    in.pause = true;
    if (!playerWins)
    {
        events.push_back({LevelEventKind::LevelTime, singlePlayerLevel, levelStartFrames - timerMilliSecs});
        playerWins = true;
    }
    DrawEntry won;
    won.kind = DrawKind::Text;
    won.owner = m;
    won.text = u"You Win";
    won.color = ColorRole::Col;
    won.x = 193;
    won.y = 310;
    won.font = FontRole::Text;
    won.scale = 2;
    draws.push_back(won);
    if (updatedTime)
    {
        if (!updatedLevel)
        {
            events.push_back({LevelEventKind::HighestLevel, singlePlayerLevel, 0});
            updatedLevel = true;
        }
        // Every member's act tells friends again; one request a step says the same.
        if (!toldFriends)
        {
            events.push_back({LevelEventKind::TellFriends, singlePlayerLevel, 0});
            toldFriends = true;
        }
    }
    if (gameContinues)
    {
        gameContinues = false;
        sound(SoundEvent::Cheer, m);
    }
    return true;
}

} // namespace skyloftball::rules
