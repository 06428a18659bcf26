// The match frame: building a local match and one frame of it (or of the attract match), in the
// frame's order around the members' act. Everything the frame draws goes into the draw list, so
// the same rules serve the window, the match server and the headless tests.

#include "game/rules/MatchModel.hpp"
#include "utils/Errors.hpp"

#include <string>
#include <utility>

namespace skyloftball::rules
{

namespace
{

// Where the column of a team of n starts and how far apart its members stand.
constexpr float COLUMN_START_Y = 20;
float columnGap(int n) noexcept
{
    return static_cast<float>(55 + 20 * (10 - n));
}

} // namespace

void MatchModel::setGame(int teamSize)
{
    buildMatch(teamSize, 0);
}

void MatchModel::setOnlineGame(int teamSize, int startingPlayer)
{
    buildMatch(teamSize, startingPlayer == 1 ? 1 : 2);
}

void MatchModel::startAfresh()
{
    // clearMembers also drops every member reference (holder, chosen receiver, successful
    // players).
    clearMembers();
    in.pause = false;
    in.opponentForfeited = false;
    in.connectionLost = false;
    stallPhase = false;
    direction = Direction::Empty;
    team1Score = 0;
    team2Score = 0;
    gameContinues = true;
}

void MatchModel::buildMatch(int teamSize, int kickOff)
{
    if (teamSize < 2 || teamSize > 7)
    {
        throw zid::ArgumentError("team size must be 2 to 7: " + std::to_string(teamSize));
    }
    startAfresh();
    numMembers = 2 * teamSize;
    // Everybody counts as standing at the start, so nobody walks back before the first point.
    resetPositions = numMembers;

    orders = {};
    hasFrisbeeRain = false;
    millisecs = 60;
    secs = 0;
    beginning = true;
    outOfBounds = false;
    currentPossession = false;

    // Each team: the column in order of rising y, then the back member in front of it as
    // element 0, 100 behind the column.
    auto build = [this, teamSize](std::vector<MemberId>& team, float columnX, float backOffset)
    {
        for (int k = 0; k < teamSize - 1; ++k)
        {
            team.push_back(addMember(columnX, COLUMN_START_Y + static_cast<float>(k) * columnGap(teamSize)));
        }
        team.insert(team.begin(), addMember(columnX + backOffset, 300));
    };
    build(team1, 143, -100);
    build(team2, 497, 100);

    line1 = member(team1[1]).x - 40;
    line2 = member(team2[1]).x + 40;

    // A local match draws its kick-off and hands the frisbee over at the first catch; an online
    // one has the starting side's back member hold it from the start.
    const bool drawn = kickOff == 0;
    if (drawn)
    {
        kickOff = randomIndex(2) == 0 ? 1 : 2;
    }
    const MemberId kicker = kickOff == 1 ? team1[0] : team2[0];
    frisbeePossesed = addMember(member(kicker).x, member(kicker).y);
    if (!drawn)
    {
        playerWithFrisbee = kicker;
    }

    player = team1[0];
    player2 = team2[0];
}

void MatchModel::setAttractGame(int teamSize)
{
    if (teamSize < 2 || teamSize > 7)
    {
        throw zid::ArgumentError("team size must be 2 to 7: " + std::to_string(teamSize));
    }
    // The game goes on for good: the attract match never ends.
    startAfresh();
    // What the earlier screen's last step told its buttons is not for the menu's buttons: the
    // menu's frame applies the orders before the attract match's first step.
    orders = {};
    in.online = false;
    beginning = false;
    hasFrisbeeRain = false;
    secs = 0;
    numMembers = 2 * teamSize;
    resetPositions = numMembers;

    auto randomX = [this] { return 33 + nextRandom() * 575; };
    auto randomY = [this] { return 35 + nextRandom() * 410; };
    // Members exactly 60 apart on both axes count as too close.
    auto tooClose = [this](MemberId m, const std::vector<MemberId>& others)
    {
        for (MemberId other : others)
        {
            if (equals(m, other, 60, true))
            {
                return true;
            }
        }
        return false;
    };
    // Each team spread out among itself: a new member that stands too close to one before it
    // draws a new place, until none is that close.
    auto spread = [&](std::vector<MemberId>& team)
    {
        for (int k = 0; k < teamSize; ++k)
        {
            const MemberId m = addMember(randomX(), randomY());
            while (tooClose(m, team))
            {
                member(m).x = randomX();
                member(m).y = randomY();
            }
            team.push_back(m);
        }
    };
    spread(team1);
    spread(team2);
    // Then team 1 moved off team 2; team-1 members are not compared with each other again.
    for (MemberId m : team1)
    {
        while (tooClose(m, team2))
        {
            member(m).x = randomX();
            member(m).y = randomY();
        }
    }

    const MemberId kicker = randomIndex(2) == 0 ? team1[0] : team2[0];
    frisbeePossesed = addMember(member(kicker).x, member(kicker).y);
    player = team1[0];
    player2 = team2[0];
}

int MatchModel::winner() const noexcept
{
    const int limit = in.online ? in.onlineMatchScoreLimit : in.scoreLimit;
    auto won = [limit](int own, int other) { return (own >= limit && own >= other + 2) || own >= limit + 2; };
    if (won(team1Score, team2Score))
    {
        return 1;
    }
    return won(team2Score, team1Score) ? 2 : 0;
}

void MatchModel::frameText(std::u16string_view text, ColorRole color, float x, float y, FontRole font,
                           float scale)
{
    DrawEntry e;
    e.kind = DrawKind::Text;
    e.text = text;
    e.color = color;
    e.x = x;
    e.y = y;
    e.font = font;
    e.scale = scale;
    draws.push_back(e);
}

void MatchModel::followingText(std::u16string_view text, ColorRole color)
{
    const DrawEntry& before = draws.back();
    frameText(text, color, before.x, before.y, before.font, before.scale);
    draws.back().follows = true;
}

void MatchModel::resultButtonLabel(std::u16string_view text, float x, float y)
{
    // The buttons stand at x 240 and are 190 wide; a label keeps 10 clear of the right edge.
    constexpr float LEFT_INSET = 30;
    constexpr float BUTTON_WIDTH = 190;
    constexpr float RIGHT_CLEARANCE = 10;
    frameText(text, ColorRole::Black, x, y, FontRole::MainMenuButtonText, 2);
    draws.back().fitWidth = BUTTON_WIDTH - LEFT_INSET - RIGHT_CLEARANCE;
}

void MatchModel::frameNumber(std::u16string_view text, int32_t value, ColorRole color, float x, float y,
                             FontRole font, float scale)
{
    frameText(text, color, x, y, font, scale);
    draws.back().hasValue = true;
    draws.back().value = value;
}

void MatchModel::frisbeeOutOfField(bool match)
{
    direction = Direction::Empty;
    const MemberId receiver = lastPlayer == NO_MEMBER ? NO_MEMBER : lastPlayer == player ? player2 : player;
    if (receiver == NO_MEMBER)
    {
        return;
    }
    playerWithFrisbee = receiver;
    if (match)
    {
        member(receiver).x = 310;
        member(receiver).y = 300;
    }
    placeFrisbeeAt(member(receiver).x, member(receiver).y);
}

void MatchModel::attractTitle()
{
    if (in.internetConnection)
    {
        // Each line starts where it always has; its other pieces follow on in the font's spacing.
        frameText(u"SKY", ColorRole::Col, 208, 405, FontRole::Text2, 1);
        followingText(u"LOF", ColorRole::Col2);
        followingText(u"TBA", ColorRole::Col3);
        followingText(u"LL", ColorRole::Col4);
        if (!in.signedIn)
        {
            frameText(u"ENTER", ColorRole::Col, 108, 455, FontRole::Text2, 1);
            followingText(u" LUMCODE", ColorRole::Col2);
            followingText(u" TO", ColorRole::Col3);
            followingText(u" PLAY", ColorRole::Col4);
        }
    }
    else
    {
        frameText(u"NO", ColorRole::Col, 208, 435, FontRole::Text2, 1);
        followingText(u" CONNECTION", ColorRole::Col2);
    }
}

void MatchModel::results()
{
    auto result = [this](std::u16string_view text, ColorRole color, bool team1Button)
    {
        frameText(text, color, 193, 310, FontRole::Text, 1.2f);
        resultButtonLabel(u"Main Menu", 270, 205);
        (team1Button ? orders.resultButton : orders.resultButton2) = true;
        gameContinues = false;
    };
    // The host plays team 1, the guest team 2.
    if (in.opponentForfeited)
    {
        in.matchHost ? result(u"Team 2 Forfeits", ColorRole::Col, true)
                     : result(u"Team 1 Forfeits", ColorRole::Col2, false);
    }
    else if (in.connectionLost)
    {
        in.matchHost ? result(u"Connection Lost", ColorRole::Col, true)
                     : result(u"Connection Lost", ColorRole::Col2, false);
    }
    const int won = winner();
    if (won == 1)
    {
        result(u"Team 1 Wins", ColorRole::Col, true);
    }
    else if (won == 2)
    {
        result(u"Team 2 Wins", ColorRole::Col2, false);
    }
}

void MatchModel::twoPlayerGame()
{
    matchFrame();
    paused = in.pause;
}

void MatchModel::matchFrame()
{
    clearStepOutput();
    orders = {};
    const bool match = in.scene == 15;

    if (frisbeePossesed != NO_MEMBER)
    {
        const Member& f = member(frisbeePossesed);
        outOfBounds = f.y >= OUT_OF_BOUND_HEIGHT_HIGH || f.y <= OUT_OF_BOUND_HEIGHT_LOW ||
                      f.x >= OUT_OF_BOUND_WIDTH_HIGH || f.x <= OUT_OF_BOUND_WIDTH_LOW;
    }
    if (direction != Direction::Empty)
    {
        stallPhase = false;
    }
    if (match)
    {
        DrawEntry clear;
        clear.kind = DrawKind::Clear;
        draws.push_back(clear);
        if (in.online)
        {
            const bool held = lastPlayer == player || playerWithFrisbee == player;
            const bool held2 = lastPlayer == player2 || playerWithFrisbee == player2;
            currentPossession = (in.matchHost && held && playerWithFrisbee != player2) ||
                                (!in.matchHost && held2 && playerWithFrisbee != player);
        }
        else
        {
            currentPossession = false;
        }
        if (in.pressed.has(RuleKey::P) || in.pressed.has(RuleKey::ESCAPE))
        {
            if (!in.pause)
            {
                sound(SoundEvent::Pause, NO_MEMBER);
            }
            in.pause = true;
        }
        for (const auto& [x, color] : {std::pair{line1, ColorRole::Col}, std::pair{line2, ColorRole::Col2}})
        {
            DrawEntry line;
            line.kind = DrawKind::Line;
            line.color = color;
            line.x = line.x2 = x;
            line.y = static_cast<float>(OUT_OF_BOUND_HEIGHT_LOW);
            line.y2 = static_cast<float>(OUT_OF_BOUND_HEIGHT_HIGH);
            draws.push_back(line);
        }
    }
    if (!in.online && outOfBounds)
    {
        frisbeeOutOfField(match);
    }
    if (match && !in.online && !stallPhase)
    {
        duelReset();
    }
    if (match)
    {
        // Team 1's score grows to the left from 260, team 2's to the right from 345.
        frameNumber({}, team1Score, ColorRole::Col,
                    260.0f - 40.0f * static_cast<float>(digitCount(team1Score) - 1), 460, FontRole::Text2, 2);
        frameNumber({}, team2Score, ColorRole::Col2, 345, 460, FontRole::Text2, 2);
        if (winner() == 0 && !in.connectionLost && !in.opponentForfeited)
        {
            orders.resultButton = false;
            orders.resultButton2 = false;
        }
        orders.pauseButtons = in.pause && gameContinues && !in.opponentForfeited && !in.connectionLost;
    }
    else
    {
        attractTitle();
        if (in.internetConnection && in.signedIn)
        {
            frameNumber(u"Online Games Won: ", in.onlineGamesWon, ColorRole::Col, 8, 460, FontRole::Text,
                        0.5f);
            frameNumber(u"Online Games Lost: ", in.onlineGamesLost, ColorRole::Col2, 393, 460, FontRole::Text,
                        0.5f);
            frameNumber(u"Highest Single Player Level Beaten: ", in.hspl, ColorRole::Col3, 168, 30,
                        FontRole::Text, 0.5f);
        }
    }
    if (match && in.online)
    {
        DrawEntry host;
        host.kind = DrawKind::Text;
        host.name = NameRole::Host;
        host.color = ColorRole::Col;
        host.x = 48;
        host.y = 460;
        host.scale = 0.5f;
        draws.push_back(host);
        host.name = NameRole::Guest;
        host.color = ColorRole::Col2;
        host.x = 483;
        draws.push_back(host);
    }
    if (match)
    {
        runStallSteps();
    }

    actorsBegin = draws.size();
    actMembers();
    actorsEnd = draws.size();

    if (match)
    {
        results();
    }
}

} // namespace skyloftball::rules
