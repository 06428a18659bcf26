/*
 * Plays one step of the field game and leaves behind the drawings and sounds that it caused.
 * beginStep stores the input and empties the last step's output, then actMembers gives the members
 * on the stage their turns through act. A field turn runs walkBack, teamPlay and passAndFrisbee in
 * that order, and these meet in shared ids: the holder, the last thrower, the scorer and the
 * chosen receiver. Those ids can change in the middle of a pass, so members later in stage order
 * already see what earlier ones did.
 */
#include "game/rules/MatchModel.hpp"

#include "utils/Numbers.hpp"

#include <algorithm>
#include <cmath>

namespace skyloftball::rules
{

namespace
{

// NO_MEMBER is refused before the search, so the team queries can be asked about an unset human,
// scorer or receiver and answer false.
bool contains(const std::vector<MemberId>& list, MemberId m) noexcept
{
    return m != NO_MEMBER && std::find(list.begin(), list.end(), m) != list.end();
}

bool isScene(int scene, std::initializer_list<int> scenes) noexcept
{
    return std::find(scenes.begin(), scenes.end(), scene) != scenes.end();
}

// Labels stand 4 units left of the centre per digit, 7 more for each further digit; values
// below 1 take the offset of one digit.
float labelOffset(int32_t value) noexcept
{
    int digits = 1;
    // For 125 the loop runs twice, so digits is 3 and the offset is 4 + 14 = 18. Zero and negative
    // values never enter it.
    for (int64_t v = value; v >= 10; v /= 10)
    {
        ++digits;
    }
    return static_cast<float>(4 + 7 * (digits - 1));
}

} // namespace

MatchModel::MatchModel()
{
    // These are starting capacities, not limits: a longer list still grows, at the cost of an
    // allocation.
    successfulPlayers.reserve(2);
    draws.reserve(160);
    soundEvents.reserve(16);
    events.reserve(8);
    actOrder.reserve(64);
}

MemberId MatchModel::addMember(float x, float y)
{
    // The id is the record's index in members, so erasing a single record would make later ids
    // name the wrong member. emplace_back may move the whole vector: a Member reference taken
    // before this call must not be used after it.
    const auto id = static_cast<MemberId>(members.size());
    members.emplace_back(x, y);
    stageOrder.push_back(id);
    return id;
}

void MatchModel::clearMembers()
{
    members.clear();
    stageOrder.clear();
    team1.clear();
    team2.clear();
    for (auto& row : frisbeeRain)
    {
        row.clear();
    }
    // Ids are indexes, so one kept past this point would name a different member of the next
    // set-up or make member() throw. Scores, numMembers and the walk-back count are left alone.
    player = player2 = playerWithFrisbee = lastPlayer = scoringPlayer = NO_MEMBER;
    frisbeePossesed = chosenPlayer = NO_MEMBER;
    successfulPlayers.clear();
    targetX.reset();
    targetY.reset();
}

void MatchModel::beginStep(const StepInput& input_)
{
    in = input_;
    clearStepOutput();
}

void MatchModel::clearStepOutput()
{
    draws.clear();
    soundEvents.clear();
    events.clear();
    toldFriends = false;
}

void MatchModel::actMembers()
{
    // Members act over the order as it stood when the pass began; one that the rules take out
    // before its turn sits this pass out.
    actOrder.assign(stageOrder.begin(), stageOrder.end());
    for (MemberId m : actOrder)
    {
        if (!member(m).removed)
        {
            act(m);
        }
    }
}

void MatchModel::step(const StepInput& input_)
{
    beginStep(input_);
    actMembers();
}

bool MatchModel::playRuns() const noexcept
{
    return (!in.pause || in.online) && !in.opponentForfeited && !in.connectionLost;
}

bool MatchModel::decided() const noexcept
{
    const int limit = in.online ? in.onlineMatchScoreLimit : in.scoreLimit;
    // With a limit of 11, 11-9 wins and 11-10 does not; then 12-10 wins by the lead of two, 12-11
    // plays on, and 13-12 wins because 13 is the limit plus two.
    auto won = [limit](int own, int other) { return (own >= limit && own >= other + 2) || own >= limit + 2; };
    return won(team1Score, team2Score) || won(team2Score, team1Score);
}

bool MatchModel::humansSteered() const noexcept
{
    // A set beginning with no last thrower means that the kick-off has not been thrown yet. Once
    // lastPlayer is set the humans may move, although beginning still holds until the other side
    // catches.
    return !pointPending() && playRuns() && !stallPhase && !decided() &&
           (!beginning || lastPlayer != NO_MEMBER);
}

bool MatchModel::inTeam1(MemberId m) const noexcept
{
    return contains(team1, m);
}

bool MatchModel::inTeam2(MemberId m) const noexcept
{
    return contains(team2, m);
}

// The cast to unsigned comes before the shift, so a negative long cannot give a negative result.
// Each call advances the generator: adding, dropping or reordering calls changes the later draws
// of a seeded match.
float MatchModel::nextRandom() noexcept
{
    // The top 24 bits: every float in [0, 1) that this gives is exact.
    return static_cast<float>(static_cast<uint64_t>(random.nextLong()) >> 40) * 0x1p-24f;
}

// For r = 0.7 and a count of 5 the product 3.5 gives index 3. The count must be at least 1, since
// 0 would give -1.
int MatchModel::randomIndex(int count) noexcept
{
    // floor(r * count) for r in [0, 1); the product is never negative, so truncation floors it.
    return std::min(count - 1, zid::toInt(nextRandom() * static_cast<float>(count)));
}

void MatchModel::sound(SoundEvent event, MemberId owner)
{
    soundEvents.push_back({event, owner});
}

void MatchModel::placeFrisbeeAt(float x, float y)
{
    if (frisbeePossesed != NO_MEMBER)
    {
        Member& f = member(frisbeePossesed);
        f.x = x;
        f.y = y;
    }
}

bool MatchModel::equals(MemberId m, MemberId other) const
{
    return equals(m, other, 25, true);
}

// With bothAxes false the height tolerance stays 25 whatever the distance. The duel tests with 50
// thus accept a member 40 across and 20 up, but not one 40 across and 30 up.
bool MatchModel::equals(MemberId m, MemberId other, int distance, bool bothAxes) const
{
    if (other == NO_MEMBER)
    {
        return false;
    }
    const Member& a = member(m);
    const Member& b = member(other);
    const float yDistance = bothAxes ? static_cast<float>(distance) : 25.0f;
    return std::fabs(a.x - b.x) <= static_cast<float>(distance) && std::fabs(a.y - b.y) <= yDistance;
}

// The entry copies the position as it is now, so a move made later in the same turn shows only in
// the next step's drawing. For a holder the call also advances the ring counter, so a second call
// in one step would speed up the rings.
void MatchModel::begin(MemberId m, ColorRole color, PictureRole picture, bool holding, bool facingRight,
                       float radius)
{
    Member& self = member(m);
    DrawEntry e;
    e.kind = DrawKind::Member;
    e.owner = m;
    e.x = self.x;
    e.y = self.y;
    e.color = color;
    e.picture = picture;
    e.holding = holding;
    e.facingRight = facingRight;
    e.radius = radius;
    if (holding)
    {
        // The counter runs from 0 to 60 while play runs: one ring for 20 steps, two for 20, three
        // for 21. At 60 the entry still gets three rings, then -1 and the increment bring the
        // counter back to 0.
        e.rings = static_cast<int8_t>(self.ring < 20 ? 1 : self.ring < 40 ? 2 : 3);
        if (self.ring >= 60)
        {
            self.ring = -1;
        }
        if (playRuns())
        {
            ++self.ring;
        }
    }
    // During a duel pass every member of the team opposing the receiver carries the mark.
    e.mark = (inTeam1(chosenPlayer) && inTeam2(m)) || (inTeam2(chosenPlayer) && inTeam1(m));

    const bool outsideMenus = !isScene(in.scene, {1, 23});
    auto number = [&e](ColorRole labelColor, int32_t value)
    {
        e.label = LabelKind::Number;
        e.labelColor = labelColor;
        e.labelValue = value;
        e.labelX = e.x - labelOffset(value);
        e.labelY = e.y + 11;
    };
    // The first matching branch ends the choice, even if it sets no label: outside a level, a
    // human drawn with a picture gets neither label.
    if (m == player && outsideMenus)
    {
        if (hasFrisbeeRain)
        {
            number(ColorRole::Col3, playerHealth);
        }
        else if (picture == PictureRole::None && in.scene != 36)
        {
            e.label = LabelKind::One;
            e.labelColor = ColorRole::Col3;
            e.labelX = e.x - 4;
            e.labelY = e.y + 11;
        }
    }
    else if (m == player2 && outsideMenus && picture == PictureRole::None)
    {
        e.label = LabelKind::Two;
        e.labelColor = ColorRole::Col4;
        e.labelX = e.x - 4;
        e.labelY = e.y + 11;
    }
    else if (hasFrisbeeRain && contains(frisbeeRain[2], m))
    {
        e.shieldRing = true;
        number(ColorRole::Col4, self.health);
    }
    else if (hasFrisbeeRain && contains(frisbeeRain[0], m))
    {
        number(ColorRole::Col2, self.health);
    }
    draws.push_back(e);
}

void MatchModel::act(MemberId m)
{
    if (in.online && in.scene == 15 && !hasFrisbeeRain)
    {
        actOnline(m);
    }
    else if (!hasFrisbeeRain)
    {
        actField(m);
    }
    else
    {
        actRain(m);
    }
    // A single-player level's rain rules come with the levels.
}

// Moves nobody and decides nothing; apart from the ring counter in begin it only reads the state.
// The frisbee has its own drawing only while it flies, since a held one is shown by the holder's
// rings.
void MatchModel::actOnline(MemberId m)
{
    if (m == frisbeePossesed)
    {
        if (direction != Direction::Empty)
        {
            begin(m, ColorRole::FrisbeeCol, PictureRole::None, false, false, 13);
        }
    }
    else if (inTeam1(m))
    {
        begin(m, ColorRole::Col, m == player && in.hasImg ? PictureRole::Img : PictureRole::None,
              m == playerWithFrisbee, evenTotal(), 25);
    }
    else
    {
        begin(m, ColorRole::Col2, m == player2 && in.hasImg2 ? PictureRole::Img2 : PictureRole::None,
              m == playerWithFrisbee, !evenTotal(), 25);
    }
}

// walkBack comes first so that a returning member is drawn where this step's walk took it.
// passAndFrisbee comes last because it relies on the holder and receiver as teamPlay left them.
void MatchModel::actField(MemberId m)
{
    walkBack(m);
    if (inTeam1(m))
    {
        teamPlay(m, true);
    }
    else if (m != frisbeePossesed)
    {
        // Team 2, and any member of no team that is not the frisbee, plays with team 2's values.
        teamPlay(m, false);
    }
    passAndFrisbee(m);
}

void MatchModel::walkBack(MemberId m)
{
    Member& self = member(m);
    // resetPositions counts the members that are back. A score sets it to 0, which starts the
    // walk; when it reaches numMembers nobody walks any more, and each member clears its two flags
    // ready for the next point.
    if (resetPositions == numMembers)
    {
        self.reset = false;
        self.counted = false;
        return;
    }
    if (!playRuns() || isScene(in.scene, {1, 23, 36}) || m == frisbeePossesed)
    {
        return;
    }
    float tx = self.origX;
    float ty = self.origY;
    if (!evenTotal())
    {
        // After a point the teams change ends: each walks to the start of its counterpart. A
        // member without one (teams of unequal size) walks to its own start.
        const std::vector<MemberId>* own = inTeam1(m) ? &team1 : inTeam2(m) ? &team2 : nullptr;
        const std::vector<MemberId>* other = own == &team1 ? &team2 : own == &team2 ? &team1 : nullptr;
        if (own != nullptr)
        {
            // own was chosen because m is in it, so the search always finds m. The third member of
            // team 1, index 2, walks to the start of the third member of team 2.
            const auto index = static_cast<size_t>(std::find(own->begin(), own->end(), m) - own->begin());
            if (index < other->size())
            {
                const Member& counterpart = member((*other)[index]);
                tx = counterpart.origX;
                ty = counterpart.origY;
            }
        }
    }
    move(m, tx, ty, 2, true);
}

// One body serves both teams, with sides and values swapped by team1Side. Each turn takes one of
// three paths: the member that has or catches the frisbee, the team's human without it, or a
// computer member. ownHuman and score are references, so assigning to them changes the match state
// itself.
void MatchModel::teamPlay(MemberId m, bool team1Side)
{
    const std::vector<MemberId>& ownTeam = team1Side ? team1 : team2;
    const std::vector<MemberId>& otherTeam = team1Side ? team2 : team1;
    MemberId& ownHuman = team1Side ? player : player2;
    const MemberId oppHuman = team1Side ? player2 : player;
    const ColorRole color = team1Side ? ColorRole::Col : ColorRole::Col2;
    const bool hasPicture = team1Side ? in.hasImg : in.hasImg2;
    const PictureRole picture =
        hasPicture ? (team1Side ? PictureRole::Img : PictureRole::Img2) : PictureRole::None;
    // Team 1 attacks to the right while the sum of the scores is even: at 2-2 it faces right, at
    // 3-2 it faces left and team 2 faces right.
    const bool facesRight = team1Side ? evenTotal() : !evenTotal();
    const Mover keys = team1Side ? Mover::First : Mover::Second;
    const Thrower thrower = team1Side ? Thrower::First : Thrower::Second;
    // With `online` set, this side's scoring, hand-back and computer members run on its host.
    const bool ownSideHere = !in.online || (team1Side ? in.matchHost : !in.matchHost);
    int& score = team1Side ? team1Score : team2Score;

    Member& self = member(m);
    auto facesOpponent = [&]()
    {
        if (oppHuman == NO_MEMBER)
        {
            return false;
        }
        const float oppX = member(oppHuman).x;
        return facesRight ? self.x < oppX : self.x > oppX;
    };

    // This call can end a pending point by clearing scoringPlayer, so it must stay ahead of the
    // pointPending tests below. It is true on every step of a hold, not just on the first, so this
    // branch runs again each step.
    if (caughtFrisbee(m))
    {
        // direction is still set only on the step that ends a flight, because it is cleared just
        // below; that keeps the sound from repeating while the frisbee is held.
        if (direction != Direction::Empty && !isScene(in.scene, {1, 23}) && lastPlayer != NO_MEMBER &&
            ownTeam.size() > 1)
        {
            sound(SoundEvent::Catch, m);
        }
        direction = Direction::Empty;
        // The catcher becomes its team's human, so the keys pass to it and the former human is an
        // ordinary member from its next turn on.
        ownHuman = m;
        playerWithFrisbee = m;
        // The attract match runs no duel that could end a stall, so none starts there.
        if (!pointPending() && in.scene != 1 && equals(m, oppHuman, 50, false) && facesOpponent())
        {
            stallPhase = true;
        }
        // The kick-off is over once this team holds a frisbee that the opposing human threw last.
        if (beginning && lastPlayer == oppHuman && lastPlayer != NO_MEMBER)
        {
            beginning = false;
        }
        begin(m, color, picture, true, facesRight, 25);
        if (!pointPending() && playRuns() && !stallPhase && in.scene != 23)
        {
            throwFrisbee(m, thrower);
        }
        // The comparison is strict: a holder standing exactly on the line has not scored yet.
        const bool beyondLine = facesRight ? self.x > line2 : self.x < line1;
        if (beyondLine && !isScene(in.scene, {1, 23}) && ownSideHere && !pointPending())
        {
            sound(SoundEvent::Cheer, m);
            // Raising the score flips evenTotal, so members that act later in this pass already
            // face the other way and walk to swapped ends. facesRight in this call keeps its old
            // value.
            ++score;
            scoringPlayer = m;
            beginning = true;
            resetPositions = 0;
            lastPlayer = NO_MEMBER;
            playerWithFrisbee = NO_MEMBER;
            stallPhase = false;
        }
        // The possession report of an online match is the match server's: nothing is sent.
    }
    else if (m == ownHuman)
    {
        begin(m, color, picture, false, facesRight, in.scene == 36 ? 50.0f : 25.0f);
        if (!pointPending() && in.scene != 1 && playerWithFrisbee == oppHuman && oppHuman != NO_MEMBER &&
            equals(m, oppHuman, 50, false) && facesOpponent())
        {
            // Marking: pinned 50 in front of the holder at its height.
            const Member& opp = member(oppHuman);
            stallPhase = true;
            // Facing right with the holder at x = 300, the marker is set at 250. The difference of
            // 50 still passes the inclusive test, so the pin holds on the next step as well.
            self.x = facesRight ? opp.x - 50 : opp.x + 50;
            self.y = opp.y;
        }
        else if (m == scoringPlayer && ownSideHere)
        {
            // Hand-back once everybody is back; online the score report is the match server's.
            if (resetPositions == numMembers && !ownTeam.empty())
            {
                const Member& first = member(ownTeam.front());
                placeFrisbeeAt(first.x, first.y);
            }
        }
        else if (!pointPending() && playRuns() && !isScene(in.scene, {1, 23, 36}) &&
                 (!beginning || lastPlayer != NO_MEMBER))
        {
            move(m, characterSpeed, keys);
        }
    }
    else
    {
        begin(m, color, PictureRole::None, false, facesRight, 25);
        if (!pointPending() && playRuns() && !isScene(in.scene, {1, 23}) && ownSideHere)
        {
            // Exactly one successful answer and a holder are needed before the receiver gets a
            // pass target. Until then the chosen receiver moves like the other computer members.
            if (m == chosenPlayer && successfulPlayers.size() == 1 && playerWithFrisbee != NO_MEMBER)
            {
                if (facesRight)
                {
                    leftPlayerFrisbeeToss(m, oppHuman);
                }
                else
                {
                    rightPlayerFrisbeeToss(m, oppHuman);
                }
            }
            else
            {
                move(m, characterSpeed, Mover::Random);
            }
        }
    }

    if (in.scene == 1)
    {
        // Attract-game spacing: jump away from any opposing member closer than 35, and rescan.
        for (size_t i = 0; i < otherTeam.size();)
        {
            if (equals(m, otherTeam[i], 35, true))
            {
                // x falls in [-17, 658) and y in [-15, 495): a draw of 0.5 for each gives (320.5,
                // 240). The new place may be near a member that was already checked, hence the
                // restart at 0; the loop ends only at a place clear of the whole other team.
                self.x = nextRandom() * 675 - 17;
                self.y = nextRandom() * 510 - 15;
                if (playerWithFrisbee == m)
                {
                    // The frisbee must jump along, or the holder would be out of catching distance
                    // and lose it.
                    placeFrisbeeAt(self.x, self.y);
                }
                i = 0;
            }
            else
            {
                ++i;
            }
        }
    }
}

void MatchModel::passAndFrisbee(MemberId m)
{
    // The receiver runs to its target at 4 a step, twice characterSpeed. Without a receiver both
    // targets are cleared, so that an old target cannot steer the next one chosen.
    if (m == chosenPlayer && chosenPlayer != NO_MEMBER && targetX && targetY)
    {
        move(m, *targetX, *targetY, 4, false);
    }
    else if (chosenPlayer == NO_MEMBER)
    {
        targetX.reset();
        targetY.reset();
    }
    if (m != frisbeePossesed || m == NO_MEMBER)
    {
        return;
    }
    if (direction != Direction::Empty)
    {
        begin(m, ColorRole::FrisbeeCol, PictureRole::None, false, false, 13);
    }
    else if (!outOfBounds && playerWithFrisbee == NO_MEMBER)
    {
        // A loose frisbee goes to the human of the team that did not throw it last.
        MemberId receiver = NO_MEMBER;
        // Online, each side hands the frisbee only to its own human: the host to player, the other
        // side to player2. With no last thrower, as before a kick-off, nobody receives it here and
        // it waits to be caught.
        if (lastPlayer == player && lastPlayer != NO_MEMBER)
        {
            if (!(in.online && in.matchHost))
            {
                receiver = player2;
            }
        }
        else if (lastPlayer != NO_MEMBER && !(in.online && !in.matchHost))
        {
            receiver = player;
        }
        if (receiver != NO_MEMBER)
        {
            // Both the holder id and the position are needed: caughtFrisbee confirms a holder only
            // while the frisbee is near it.
            playerWithFrisbee = receiver;
            placeFrisbeeAt(member(receiver).x, member(receiver).y);
        }
    }
    if (!pointPending() && playRuns())
    {
        move(m, 3, direction);
    }
}

bool MatchModel::caughtFrisbee(MemberId m)
{
    if (beginning)
    {
        // Until the kick-off has been caught by the other side, the team whose human threw it
        // cannot catch it. A member of no team is tested against team 2's human.
        const MemberId puller = inTeam1(m) ? player : player2;
        if (puller != NO_MEMBER && lastPlayer == puller)
        {
            return false;
        }
    }
    // Once a receiver is chosen, only it and the holder can get past this point, so nobody else
    // intercepts the duel pass.
    if (chosenPlayer != NO_MEMBER && m != chosenPlayer && m != playerWithFrisbee)
    {
        return false;
    }
    if (frisbeePossesed == NO_MEMBER)
    {
        return false;
    }
    const bool nearFrisbee = equals(m, frisbeePossesed);
    // The hand-back has to come before the returns below. With scoringPlayer cleared, the same
    // call can go on and let the first member catch the frisbee. After a decided match the point
    // stays pending, so play does not start again.
    if (!decided() && pointPending() && nearFrisbee && resetPositions == numMembers)
    {
        const std::vector<MemberId>& scoringTeam = inTeam1(scoringPlayer) ? team1 : team2;
        if (!scoringTeam.empty() && scoringTeam.front() == m)
        {
            scoringPlayer = NO_MEMBER;
        }
    }
    // The last thrower cannot catch its own throw, which also stops it from taking the frisbee
    // back on the step after letting go, while it is still within 25.
    if (!nearFrisbee || lastPlayer == m)
    {
        return false;
    }
    if (playerWithFrisbee == m)
    {
        return true;
    }
    if (playerWithFrisbee != NO_MEMBER || pointPending())
    {
        return false;
    }
    const bool duel = chosenPlayer != NO_MEMBER || stallPhase;
    if (!duel)
    {
        return true;
    }
    // With a receiver chosen, only that receiver gets this far. The test for the humans therefore
    // matters in a stall that has no receiver yet: either human may catch then, except online
    // while currentPossession is set.
    if ((m == player || m == player2) && !(in.online && currentPossession))
    {
        return true;
    }
    return m == chosenPlayer;
}

} // namespace skyloftball::rules
