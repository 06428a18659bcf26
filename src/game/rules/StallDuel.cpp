// The stall duel: the stall count, the arrows and their answers, the receiver of the duel pass,
// the stall-out and the two answer boxes.

#include "game/rules/MatchModel.hpp"

#include <algorithm>
#include <array>

namespace skyloftball::rules
{

namespace
{

struct ArrowRow
{
    float x;
    float y;
    float originX;
    float originY;
    float rotation;
    RuleKey leftKey;
    Direction leftWord;
    RuleKey rightKey;
    Direction rightWord;
};

// Arrow 0 is drawn unrotated; each pair (0 and 1, 2 and 3, ...) asks for the same answers.
constexpr std::array<ArrowRow, 8> ARROWS = {{
    {295, 310, 0, 0, 0, RuleKey::W, Direction::Forward, RuleKey::I, Direction::ReverseForward},
    {335, 360, 12, 12, 180, RuleKey::W, Direction::Forward, RuleKey::I, Direction::ReverseForward},
    {315, 307, 6, -4, 30, RuleKey::Q, Direction::LeftDiagonal, RuleKey::O, Direction::ReverseRightDiagonal},
    {340, 337, 18, 13, 120, RuleKey::Q, Direction::LeftDiagonal, RuleKey::O, Direction::ReverseRightDiagonal},
    {330, 317, 18, 13, 90, RuleKey::A, Direction::Left, RuleKey::J, Direction::Right},
    {295, 367, 10, 15, -90, RuleKey::A, Direction::Left, RuleKey::J, Direction::Right},
    {275, 337, 6, -4, -30, RuleKey::E, Direction::RightDiagonal, RuleKey::U, Direction::ReverseLeftDiagonal},
    {305, 367, 10, 15, -120, RuleKey::E, Direction::RightDiagonal, RuleKey::U,
     Direction::ReverseLeftDiagonal},
}};

constexpr std::array<RuleKey, 8> LEFT_ANSWER_KEYS = {RuleKey::W, RuleKey::A, RuleKey::S, RuleKey::D,
                                                     RuleKey::Q, RuleKey::E, RuleKey::Z, RuleKey::C};
constexpr std::array<RuleKey, 8> RIGHT_ANSWER_KEYS = {RuleKey::I, RuleKey::J, RuleKey::K, RuleKey::L,
                                                      RuleKey::U, RuleKey::O, RuleKey::N, RuleKey::PERIOD};

bool wrongKeyPressed(const std::array<RuleKey, 8>& keys, RuleKey right, const KeySet& pressed) noexcept
{
    return std::any_of(keys.begin(), keys.end(), [&](RuleKey k) { return k != right && pressed.has(k); });
}

// The duel's arrow of direction `randDir` in the frisbee's colour.
DrawEntry arrowEntry(int randDir)
{
    const ArrowRow& row = ARROWS[static_cast<size_t>(randDir)];
    DrawEntry e;
    e.kind = DrawKind::Arrow;
    e.value = randDir;
    e.color = ColorRole::FrisbeeCol;
    e.x = row.x;
    e.y = row.y;
    e.originX = row.originX;
    e.originY = row.originY;
    e.rotation = row.rotation;
    return e;
}

} // namespace

void MatchModel::duelReset()
{
    if (in.online)
    {
        return;
    }
    chosenPlayer = NO_MEMBER;
    successfulPlayers.clear();
    if (player != NO_MEMBER)
    {
        member(player).directionWhenActive = Direction::Empty;
    }
    if (player2 != NO_MEMBER)
    {
        member(player2).directionWhenActive = Direction::Empty;
    }
    millisecs = 60;
    secs = 1;
    randDir = -1;
}

void MatchModel::stallOut()
{
    if (in.online || !stallPhase || secs < 10)
    {
        return;
    }
    duelReset();
    const MemberId holder = playerWithFrisbee;
    const MemberId marker = holder == player ? player2 : player;
    if (marker != NO_MEMBER)
    {
        Member& m = member(marker);
        const bool attacksRight = (inTeam1(marker) && evenTotal()) || (inTeam2(marker) && !evenTotal());
        if (attacksRight && m.x > line2)
        {
            m.x = line2 - 30;
        }
        else if (!attacksRight && m.x < line1)
        {
            m.x = line1 + 30;
        }
        placeFrisbeeAt(m.x, m.y);
    }
    lastPlayer = holder;
    playerWithFrisbee = NO_MEMBER;
    stallPhase = false;
}

void MatchModel::stallClock()
{
    if (!stallPhase)
    {
        return;
    }
    DrawEntry e;
    e.kind = DrawKind::StallText;
    e.color = secs <= 4 ? ColorRole::Green : secs <= 7 ? ColorRole::Yellow : ColorRole::Maroon;
    const MemberId above = playerWithFrisbee == player ? player : player2;
    if (secs > 0 && above != NO_MEMBER)
    {
        // The count's top edge stands 60 above the holder and its letters reach 16 below that.
        // Where that top would leave the window, the count stands as far under the holder instead,
        // its letters ending 60 below it, so a holder at the top edge still shows its count. It
        // starts at the holder's x, but at least 76 left of the right edge: "Stall 9", the widest
        // count, and a few pixels clear (the game's fonts test holds the stall font to that).
        constexpr float GAP = 60;
        constexpr float LETTERS = 16;
        constexpr float WIDEST = 76;
        const Member& holder = member(above);
        e.value = secs;
        e.x = std::clamp(holder.x, 0.0f, static_cast<float>(OUT_OF_BOUND_WIDTH_HIGH) - WIDEST);
        e.y = holder.y + GAP <= static_cast<float>(OUT_OF_BOUND_HEIGHT_HIGH) ? holder.y + GAP
                                                                             : holder.y - GAP + LETTERS;
        draws.push_back(e);
    }
    if (!in.pause && !in.online && !in.opponentForfeited && !in.connectionLost)
    {
        ++millisecs;
        secs = millisecs / 60;
    }
}

void MatchModel::declareDir()
{
    const bool arrowInView = randDir >= 0 && randDir < 8;
    if (in.online)
    {
        if (arrowInView)
        {
            draws.push_back(arrowEntry(randDir));
        }
        return;
    }
    const MemberId left = evenTotal() ? player : player2;
    const MemberId right = evenTotal() ? player2 : player;
    if (arrowInView)
    {
        const ArrowRow& row = ARROWS[static_cast<size_t>(randDir)];
        // The left side's human is team 1's while the total is even.
        const KeySet& leftKeys = pressedBy(evenTotal());
        const KeySet& rightKeys = pressedBy(!evenTotal());
        auto answer = [this](MemberId who, const KeySet& pressed, RuleKey key, Direction word)
        {
            if (who == NO_MEMBER || !pressed.has(key) || member(who).directionWhenActive != Direction::Empty)
            {
                return;
            }
            member(who).directionWhenActive = word;
            sound(SoundEvent::Success, who);
            if (std::find(successfulPlayers.begin(), successfulPlayers.end(), who) == successfulPlayers.end())
            {
                successfulPlayers.push_back(who);
            }
        };
        auto wrong =
            [this](MemberId who, const KeySet& pressed, const std::array<RuleKey, 8>& keys, RuleKey key)
        {
            if (who == NO_MEMBER || member(who).directionWhenActive != Direction::Empty ||
                !wrongKeyPressed(keys, key, pressed))
            {
                return;
            }
            sound(SoundEvent::Fail, who);
            member(who).directionWhenActive = Direction::Incorrect;
        };
        answer(left, leftKeys, row.leftKey, row.leftWord);
        answer(right, rightKeys, row.rightKey, row.rightWord);
        wrong(left, leftKeys, LEFT_ANSWER_KEYS, row.leftKey);
        wrong(right, rightKeys, RIGHT_ANSWER_KEYS, row.rightKey);
        draws.push_back(arrowEntry(randDir));
    }

    if (chosenPlayer == NO_MEMBER)
    {
        if (randDir == -1 && secs % 2 == 0)
        {
            successfulPlayers.clear();
            if (player != NO_MEMBER)
            {
                member(player).directionWhenActive = Direction::Empty;
            }
            if (player2 != NO_MEMBER)
            {
                member(player2).directionWhenActive = Direction::Empty;
            }
            randDir = randomIndex(8);
        }
        if (secs % 2 != 0)
        {
            randDir = -1;
        }
    }

    if (successfulPlayers.size() == 1)
    {
        if (chosenPlayer == NO_MEMBER)
        {
            // The receiver comes from the winner's own team list, never a human; a team with no
            // member besides its humans gets no receiver and the stall runs on to its stall-out.
            const std::vector<MemberId>& team = successfulPlayers.front() == player ? team1 : team2;
            const bool anyReceiver = std::any_of(team.begin(), team.end(),
                                                 [this](MemberId c) { return c != player && c != player2; });
            while (anyReceiver)
            {
                const MemberId c = team[static_cast<size_t>(randomIndex(static_cast<int>(team.size())))];
                if (c != player && c != player2)
                {
                    chosenPlayer = c;
                    break;
                }
            }
        }
    }
    else
    {
        chosenPlayer = NO_MEMBER;
    }
}

void MatchModel::duelBoxes()
{
    auto box = [this](int team, MemberId who)
    {
        if (who == NO_MEMBER)
        {
            return;
        }
        DrawEntry e;
        e.kind = DrawKind::DuelBox;
        e.value = team;
        if (!successfulPlayers.empty() && successfulPlayers.front() == who)
        {
            e.outcome = DuelOutcome::Succeeds;
        }
        else if (!successfulPlayers.empty() && successfulPlayers.back() == who)
        {
            e.outcome = DuelOutcome::Blocks;
        }
        else if (member(who).directionWhenActive == Direction::Incorrect)
        {
            e.outcome = DuelOutcome::Fails;
        }
        else
        {
            return;
        }
        e.x = team == 1 ? 120.0f : 385.0f;
        e.y = 315;
        e.textX = team == 1 ? 130.0f : 390.0f;
        e.textY = 370;
        e.color = team == 1 ? ColorRole::Col : ColorRole::Col2;
        draws.push_back(e);
    };
    box(1, player);
    box(2, player2);
}

void MatchModel::runStallSteps()
{
    stallOut();
    stallClock();
    if (stallPhase)
    {
        declareDir();
        duelBoxes();
    }
}

} // namespace skyloftball::rules
