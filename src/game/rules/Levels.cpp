// Single-player levels: building a level from its number and one frame of it around the members'
// act (the rain rules of Rain.cpp). Every drawing of the frame goes into the draw list.

#include "game/rules/MatchModel.hpp"

#include <algorithm>

namespace skyloftball::rules
{

void MatchModel::levelSetUp(bool next)
{
    // Throws and steering read the player's side from the score total: with both scores back to
    // 0, a level plays on the left, whatever an earlier match left behind.
    startAfresh();
    updatedTime = false;
    updatedLevel = false;
    hasFrisbeeRain = true;
    numMembers = 0;
    resetPositions = 0;

    const MemberId self = addMember(43, 300);
    team1.push_back(self);

    // The step up comes before the difficulty is worked out, so everything below uses the new
    // number; without it the same level is built again.
    if (next)
    {
        ++singlePlayerLevel;
    }
    // Difficulty rises in blocks of five levels: k is the block, r the place in it. Level 7 has k
    // = 1 and r = 1, so health 70, shield bound 20, rows of 4 and 423 seconds, or 25380 frames.
    // Level 5 has rows of 7, and level 6 drops back to 3.
    const int k = (singlePlayerLevel - 1) / 5;
    const int r = (singlePlayerLevel - 1) % 5;
    playerHealth = 50 + 20 * k;
    const int shieldBound = 10 + 10 * k;
    const int rowSize = 3 + r;
    timerMilliSecs = (420 + 3 * k) * 60;
    levelStartFrames = timerMilliSecs;
    playerDefeated = false;
    playerWins = false;

    for (size_t row = 0; row < frisbeeRain.size(); ++row)
    {
        std::vector<MemberId>& list = frisbeeRain[row];
        for (int i = 0; i < rowSize; ++i)
        {
            const int side = randomIndex(2);
            const float x = 143 + nextRandom() * 515;
            // Every row starts above or below the field here; for shields this is only
            // provisional, as place() overwrites it.
            const MemberId m = addMember(x, side == 1 ? 524.0f : -45.0f);
            if (row == SHIELDS)
            {
                Member& shield = member(m);
                shield.health = 5 + randomIndex(shieldBound - 5 + 1);
                // Shields lie on the field, no two within 60 of each other on both axes.
                auto place = [this, &shield]
                {
                    shield.x = 143 + nextRandom() * 515;
                    shield.y = 35 + nextRandom() * 410;
                };
                place();
                auto crowded = [this, m, &list] {
                    return std::any_of(list.begin(), list.end(),
                                       [&](MemberId o) { return equals(m, o, 60, true); });
                };
                // The new shield joins the list only after this loop, so it is never compared with
                // itself, which would keep the loop running forever.
                while (crowded())
                {
                    place();
                }
                // Taken once the loop has settled, so the origin matches the final place and not a
                // rejected one.
                shield.origX = shield.x;
                shield.origY = shield.y;
            }
            else if (row == TARGETS)
            {
                member(m).health = 1 + k;
            }
            list.push_back(m);
        }
    }

    player = self;
    playerWithFrisbee = NO_MEMBER;
    frisbeePossesed = NO_MEMBER;
    lastPlayer = NO_MEMBER;
    beginning = true;
    secs = 0;
    orders = {};
    orders.pauseButtons = false;
    orders.mainMenuButton = false;
    orders.nextLevelButton = false;
    orders.retryButton = false;
}

void MatchModel::setSinglePlayerGame(bool next)
{
    levelSetUp(next);
}

void MatchModel::setTimedSinglePlayerGame(int timeLimit)
{
    levelSetUp(false);
    // Must follow levelSetUp, which sets both fields from the level number. The limit is in
    // frames, so 3600 is one minute.
    timerMilliSecs = timeLimit;
    levelStartFrames = timeLimit;
}

void MatchModel::onePlayerGame()
{
    levelFrame();
    // Copied after the frame, so a pause set inside it by a key or a defeat is included.
    paused = in.pause;
}

// The members act before the counts are drawn and defeat is checked, so a hit or a used-up frisbee
// shows its effect in the same frame. The two actor indices bracket the draw entries the members
// added.
void MatchModel::levelFrame()
{
    clearStepOutput();
    orders = {};

    DrawEntry clear;
    clear.kind = DrawKind::Clear;
    draws.push_back(clear);

    actorsBegin = draws.size();
    actMembers();
    actorsEnd = draws.size();

    if (in.pressed.has(RuleKey::P) || in.pressed.has(RuleKey::ESCAPE))
    {
        // Pressing the key again while already paused makes no second sound.
        if (!in.pause)
        {
            sound(SoundEvent::Pause, NO_MEMBER);
        }
        in.pause = true;
    }

    frameNumber(u"Frisbees Left: ", static_cast<int32_t>(frisbeeRain[FRISBEES].size()), ColorRole::FrisbeeCol,
                8, 460, FontRole::Text, 0.5f);
    frameNumber(u"Targets Needed: ", static_cast<int32_t>(frisbeeRain[TARGETS].size()), ColorRole::Col4, 398,
                460, FontRole::Text, 0.5f);

    const bool noFrisbees = frisbeeRain[FRISBEES].empty();
    // A win already recorded blocks defeat, even with no time or frisbees left. When several
    // causes hold at once, the text names frisbees first, then health, then time. The branch runs
    // again on each frame the cause lasts, which redraws the message; the check for an empty team
    // keeps it from reading a player who is gone.
    if ((noFrisbees || playerHealth <= 0 || timerMilliSecs <= 0) && !playerWins)
    {
        if (!team1.empty())
        {
            // playerWithFrisbee keeps naming the player's record: a frisbee it held stays held.
            const MemberId self = team1.front();
            player = NO_MEMBER;
            removeMember(self);
        }
        in.pause = true;
        playerDefeated = true;
        // Keeps the pause buttons off below although the game is now paused.
        gameContinues = false;
        if (noFrisbees)
        {
            frameText(u"No More Frisbees", ColorRole::Col, 153, 310, FontRole::Text, 1.5f);
        }
        else if (playerHealth <= 0)
        {
            frameText(u"Too Many Hits", ColorRole::Col, 153, 310, FontRole::Text, 1.5f);
        }
        else
        {
            frameText(u"Time Is Up", ColorRole::Col, 203, 310, FontRole::Text, 1.5f);
        }
        resultButtonLabel(u"Main Menu", 270, 205);
        resultButtonLabel(u"Retry", 270, 145);
        orders.retryButton = true;
    }
    else
    {
        if (playerWins)
        {
            resultButtonLabel(u"Main Menu", 270, 205);
            resultButtonLabel(u"Next Level", 270, 145);
        }
        orders.retryButton = false;
    }

    // The level number grows to the left from 300; the clock's texts move with it.
    const float x = 260.0f - 40.0f * static_cast<float>(digitCount(singlePlayerLevel) - 1);
    // At level 12 the two digits make x 220, so the number stands at 260, its caption at 140 and
    // the clock at 320.
    frameNumber({}, singlePlayerLevel, ColorRole::Col, x + 40, 460, FontRole::Text2, 2);
    frameText(u"Time Left:", ColorRole::Col, x - 80, 40, FontRole::Text, 1);
    DrawEntry clock;
    clock.kind = DrawKind::Clock;
    clock.value = timerMilliSecs;
    clock.color = ColorRole::Col2;
    clock.x = x + 100;
    clock.y = 40;
    clock.font = FontRole::Text;
    clock.scale = 1;
    draws.push_back(clock);

    orders.pauseButtons = in.pause && gameContinues;
    // Counts down after the clock is drawn and not while paused. When the timer reaches 0 here,
    // the defeat follows in the next frame's check.
    if (!in.pause)
    {
        --timerMilliSecs;
    }
}

} // namespace skyloftball::rules
