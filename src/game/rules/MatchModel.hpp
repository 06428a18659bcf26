#pragma once

// The match rules as a model: the state of the running match (teams, humans, holder, thrower,
// scorer, scores, flags, the stall duel) and the operations that play it, one game step at a time.
// It draws nothing and needs no window, GL context or audio: each step leaves a draw list and the
// sound events beside the state, which the game's view draws and plays, and which the match server
// turns into snapshots. All timing is in steps (60 a second); random draws come from the model's
// own generator, seeded by the set-up, so one seed and one input sequence give one match.
//
// Section index: the state (MatchState); the step (beginStep, actMembers, step); the member
// operations (act, caughtFrisbee, equals, move, throwFrisbee, the tosses); the stall duel
// (duelReset, stallOut, stallClock, declareDir, duelBoxes); the match frame; single-player levels
// (setSinglePlayerGame, onePlayerGame, the level events).
//
// Ownership: the model owns its member records; every MemberId field names a member without
// owning it. A set-up that replaces the members calls clearMembers() between steps, never during
// actMembers(). One thread at a time.

#include "game/rules/Direction.hpp"
#include "game/rules/DrawList.hpp"
#include "game/rules/Member.hpp"
#include "game/rules/StepInput.hpp"
#include "math/RandomXS128.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace skyloftball::rules
{

// Edges of the field: an x at or above the high edge, or at or below the low one, is out.
inline constexpr int OUT_OF_BOUND_WIDTH_HIGH = 640;
inline constexpr int OUT_OF_BOUND_WIDTH_LOW = -18;
inline constexpr int OUT_OF_BOUND_HEIGHT_HIGH = 480;
inline constexpr int OUT_OF_BOUND_HEIGHT_LOW = -16;

// Who steers a `move(step, who)`: team 1's human, team 2's human or the computer.
enum class Mover : uint8_t
{
    First,
    Second,
    Random,
};

// Whose throw a `throwFrisbee(who)` is: team 1's human, team 2's human or the lobby's timer.
enum class Thrower : uint8_t
{
    First,
    Second,
    Lobby,
};

// The match fields the rules read and write, with their start values. Plain data, comparable as
// a whole (two runs of one seed give equal states).
struct MatchState
{
    std::vector<Member> members;
    // The order in which the set-up put the members on the game stage: the order they act in.
    std::vector<MemberId> stageOrder;

    std::vector<MemberId> team1;
    std::vector<MemberId> team2;
    // Single-player rows (targets, frisbees, shields, enemies); hasFrisbeeRain marks a level.
    bool hasFrisbeeRain = false;
    std::array<std::vector<MemberId>, 4> frisbeeRain;

    MemberId player = NO_MEMBER;
    MemberId player2 = NO_MEMBER;
    MemberId playerWithFrisbee = NO_MEMBER;
    MemberId lastPlayer = NO_MEMBER;
    MemberId scoringPlayer = NO_MEMBER;
    std::vector<MemberId> successfulPlayers;

    int team1Score = 0;
    int team2Score = 0;
    float line1 = 0;
    float line2 = 0;
    bool beginning = false;
    bool stallPhase = false;
    Direction direction = Direction::Empty;
    int randDir = 0;
    int secs = 0;
    int millisecs = 0;
    // Worked out by the match frame before the members act.
    bool outOfBounds = false;
    bool currentPossession = false;
    bool gameContinues = false;
    int playerHealth = 0;

    // A single-player level: its number, frames left (60 a second), the frames it started with
    // (the level's own time, or a timed scene's limit), and how it stands.
    int singlePlayerLevel = 1;
    int timerMilliSecs = 0;
    int levelStartFrames = 0;
    bool playerDefeated = false;
    bool playerWins = false;
    // Set by the game once the web service has answered the level time of a win (the highest
    // level asked for and friends told follow); updatedLevel once the highest level is asked.
    bool updatedTime = false;
    bool updatedLevel = false;

    // Class-wide member fields.
    int resetPositions = 0;
    int numMembers = 0;
    std::optional<float> targetX;
    std::optional<float> targetY;
    MemberId frisbeePossesed = NO_MEMBER;
    MemberId chosenPlayer = NO_MEMBER;

    bool operator==(const MatchState&) const = default;
};

// What one match frame asks of the buttons; an unset field leaves that button as it was. The
// pause buttons are the first two actors of the button stage; the result buttons are team 1's
// and team 2's.
struct ButtonOrders
{
    std::optional<bool> pauseButtons;
    std::optional<bool> resultButton;
    std::optional<bool> resultButton2;
    // A level's result buttons.
    std::optional<bool> mainMenuButton;
    std::optional<bool> nextLevelButton;
    std::optional<bool> retryButton;

    bool operator==(const ButtonOrders&) const = default;
};

// What a won level asks of the web service and the match link; the game hands each on.
enum class LevelEventKind : uint8_t
{
    // Ask for the best time of `level` ("leveltime"), carrying the time taken in frames.
    LevelTime,
    // Ask for the highest level passed ("hspl").
    HighestLevel,
    // Tell friends that `level` was passed (repeated every step until the link acknowledges).
    TellFriends,
};

struct LevelEvent
{
    LevelEventKind kind = LevelEventKind::LevelTime;
    int32_t level = 0;
    int32_t time = 0;

    bool operator==(const LevelEvent&) const = default;
};

// A level's rows by index.
inline constexpr size_t TARGETS = 0;
inline constexpr size_t FRISBEES = 1;
inline constexpr size_t SHIELDS = 2;
inline constexpr size_t ENEMIES = 3;

class MatchModel : public MatchState
{
public:
    static constexpr int characterSpeed = 2;

    // Draw entries and sound events of a step keep their capacity from step to step.
    MatchModel();

    // Seeds the model's random generator (the set-up does this once per match).
    void seed(int64_t value) noexcept { random.setSeed(value); }

    // Adds a member at (x, y) with its start position there and puts it last in stage order.
    // Adds it to no team: the set-up does that.
    MemberId addMember(float x, float y);
    // Drops every member and every reference to one. Not during actMembers().
    void clearMembers();

    Member& member(MemberId id) { return members.at(static_cast<size_t>(id)); }
    const Member& member(MemberId id) const { return members.at(static_cast<size_t>(id)); }

    // --- The step ---------------------------------------------------------------------------
    // Takes the step's input and empties the draw list and the sound events.
    void beginStep(const StepInput& input_);
    // Acts every member once, in stage order.
    void actMembers();
    // beginStep then actMembers: a step of the field game without a match frame around it.
    void step(const StepInput& input_);

    const StepInput& input() const noexcept { return in; }
    // The record the next step reads, for a caller that fills it in place and then runs the
    // step on it (twoPlayerGame(), onePlayerGame()).
    StepInput& nextInput() noexcept { return in; }
    // Whether the local match or level is paused. It lasts from step to step, while the record
    // is replaced by every step's input and every set-up: the steps on the record
    // (twoPlayerGame(), onePlayerGame()) write the pause key's outcome here, the game reads it
    // into the next record and clears it to resume or to start afresh. The steps given an input
    // and the set-ups leave it as it is.
    bool paused = false;
    const std::vector<DrawEntry>& drawList() const noexcept { return draws; }
    const std::vector<SoundEntry>& sounds() const noexcept { return soundEvents; }

    // --- Member operations ------------------------------------------------------------------
    // The per-step rules of one member: online drawing, the field game, or a single-player
    // level's rain rules.
    void act(MemberId m);
    // Whether m catches the frisbee in this step (and the hand-back of a pending point).
    bool caughtFrisbee(MemberId m);
    // Catch distance: within 25 on both axes, bounds inclusive; false without another member.
    bool equals(MemberId m, MemberId other) const;
    // Within distance on x and on y (bothAxes) or 25 on y; bounds inclusive.
    bool equals(MemberId m, MemberId other, int distance, bool bothAxes) const;
    // Keyboard steering, the computer's movement and wandering.
    void move(MemberId m, int step_, Mover who);
    // A flight in a direction; Empty and Incorrect move nothing.
    void move(MemberId m, int step_, Direction who);
    // Steps towards a point, each axis by itself, landing on it exactly; arrival counts the walk
    // back or makes the holder throw the duel pass.
    void move(MemberId m, float targetX_, float targetY_, int step_, bool resetting);
    // Key throws of the two humans and the lobby's throw.
    void throwFrisbee(MemberId m, Thrower who);
    // The computer's duel pass in the successful participant's direction.
    void throwFrisbee(MemberId m);
    // Pass target of a receiver whose team attacks to the right / to the left.
    void leftPlayerFrisbeeToss(MemberId m, MemberId opponent);
    void rightPlayerFrisbeeToss(MemberId m, MemberId opponent);
    // Records one member drawing (disc, holder marks and ring counter, picture, interception
    // mark, label) in the draw list.
    void begin(MemberId m, ColorRole color, PictureRole picture, bool holding, bool facingRight,
               float radius);

    // --- Stall duel (the match frame calls these; offline ones do nothing online) ------------
    // No stall: chosen receiver, answers and arrow cleared, the clock back to 60 (count 1).
    void duelReset();
    // At a count of 10 the frisbee goes to the marker.
    void stallOut();
    // The stall count above the holder and one tick of the clock; nothing while no stall runs.
    void stallClock();
    // Arrows, answers and the receiver choice.
    void declareDir();
    // The two boxes that show each human's answer.
    void duelBoxes();
    // The match frame's stall steps in order: stallOut, stallClock, and while a stall runs
    // declareDir and duelBoxes.
    void runStallSteps();

    // --- The match frame ----------------------------------------------------------------------
    // Builds a local match of two teams of teamSize: the back member of each team and a column
    // (its members standing further apart the smaller the team), the end-zone lines, and the
    // frisbee on one back member at random. Replaces every earlier member (between steps only).
    // Throws ArgumentError when teamSize is not 2 to 7.
    void setGame(int teamSize);
    // Builds an online match in the same formation, the frisbee held by team 1's back member when
    // `startingPlayer` is 1, else by team 2's; it draws nothing at random. The match server plays
    // it; on a client its members only draw. Throws ArgumentError when teamSize is not 2 to 7.
    void setOnlineGame(int teamSize, int startingPlayer);
    // Builds the attract match behind the main menu: two teams of teamSize at random places on
    // the field (33 to 608 across, 35 to 445 up), no two members of team 2 and no member of team 1
    // and one of team 2 within 60 of each other on both axes (team-1 members are spread among
    // themselves first, but moving one off team 2 may bring it close to another), the frisbee on
    // team 1's or team 2's first member at random. Throws ArgumentError when teamSize is not 2 to 7.
    void setAttractGame(int teamSize);
    // One frame of a match (scene 15) or of the attract match behind the main menu (scene 1):
    // the frame's rules around the members' act, its drawing in the draw list, its sounds and
    // its button orders. The pause key sets input().pause, which the caller keeps for the next
    // frame (the step on the record below keeps it in `paused`).
    void twoPlayerGame(const StepInput& input_)
    {
        in = input_;
        matchFrame();
    }
    // The same frame on the model's own record as it stands (see nextInput()); then `paused`
    // holds its pause.
    void twoPlayerGame();
    // The draw entries that the members' act made in the last frame lie in [begin, end): the
    // entries before lie under the members and the buttons, the ones after over them.
    size_t actorDrawsBegin() const noexcept { return actorsBegin; }
    size_t actorDrawsEnd() const noexcept { return actorsEnd; }
    const ButtonOrders& buttonOrders() const noexcept { return orders; }
    // 1 or 2 once a team has won by the score, else 0.
    int winner() const noexcept;

    // --- Single-player levels ----------------------------------------------------------------
    // Builds level singlePlayerLevel (first moved on by one when `next` is set): the player at
    // (43, 300), four rows of 3 + r members above and below the field (shields on it, no two
    // within 60 of each other), health and time from the level's formulas. Replaces every
    // earlier member (between steps only).
    void setSinglePlayerGame(bool next);
    // The level as with next clear, playing against `timeLimit` frames instead of its own time.
    // (A name of its own: a literal would pick the wrong one of two overloads.)
    void setTimedSinglePlayerGame(int timeLimit);
    // One frame of a level: the members' act under the rain rules, the pause key, the texts, the
    // end of the level, the level number, the clock and the button orders; the clock loses a
    // frame unless paused. The pause key sets input().pause, which the caller keeps (the step on
    // the record below keeps it in `paused`).
    void onePlayerGame(const StepInput& input_)
    {
        in = input_;
        levelFrame();
    }
    // The same frame on the model's own record as it stands; then `paused` holds its pause.
    void onePlayerGame();
    // Web-service and link requests of the last step.
    const std::vector<LevelEvent>& levelEvents() const noexcept { return events; }
    // Takes m off the stage and out of its row and team; its record stays. Safe during
    // actMembers(): a member taken out before its turn does not act in that pass.
    void removeMember(MemberId m);
    bool inRow(size_t row, MemberId m) const noexcept;

    // --- Queries ----------------------------------------------------------------------------
    bool evenTotal() const noexcept { return ((team1Score + team2Score) & 1) == 0; }
    // Play runs: not paused (or online), and no forfeit or lost connection.
    bool playRuns() const noexcept;
    bool pointPending() const noexcept { return scoringPlayer != NO_MEMBER; }
    // One score has reached the limit with a lead of two, or the limit plus two.
    bool decided() const noexcept;
    bool inTeam1(MemberId m) const noexcept;
    bool inTeam2(MemberId m) const noexcept;
    // Whether a human off the frisbee moves by its keys now: play runs, no point is being
    // walked back, no stall pins the humans, and the kick-off's first throw has gone.
    bool humansSteered() const noexcept;
    // The keys team 1's human (first) or team 2's reads this step.
    const KeySet& heldBy(bool first) const noexcept
    {
        return in.perHumanKeys ? in.humanHeld[first ? 0 : 1] : in.held;
    }
    const KeySet& pressedBy(bool first) const noexcept
    {
        return in.perHumanKeys ? in.humanPressed[first ? 0 : 1] : in.pressed;
    }

    // A uniform value in [0, 1) from the model's generator.
    float nextRandom() noexcept;

private:
    // What a new match or level starts from: no members, play running (no pause, forfeit or lost
    // connection), no stall, both scores 0 and the game going on.
    void startAfresh();
    // setGame's formation; the kick-off side 1 or 2, or 0 to draw it.
    void buildMatch(int teamSize, int kickOff);
    void actOnline(MemberId m);
    void actField(MemberId m);
    void walkBack(MemberId m);
    void teamPlay(MemberId m, bool team1Side);
    void passAndFrisbee(MemberId m);
    void moveByKeys(MemberId m, int step_, Mover who);
    void moveComputer(MemberId m, int step_);
    void wander(MemberId m, int step_);
    void sound(SoundEvent event, MemberId owner);
    void placeFrisbeeAt(float x, float y);
    int randomIndex(int count) noexcept;
    void frameText(std::u16string_view text, ColorRole color, float x, float y, FontRole font, float scale);
    void frameNumber(std::u16string_view text, int32_t value, ColorRole color, float x, float y,
                     FontRole font, float scale);
    // A text drawn on from the text entry just before it, in its font, scale and height, as one
    // run of text with it: the pieces of one line in different colours.
    void followingText(std::u16string_view text, ColorRole color);
    // The black label of a 190-px result button whose left edge is 30 left of `x`: scale 2, kept
    // inside the button.
    void resultButtonLabel(std::u16string_view text, float x, float y);
    void frisbeeOutOfField(bool match);
    void attractTitle();
    void results();
    void actRain(MemberId m);
    bool rainHitsAndWin(MemberId m);
    void levelSetUp(bool next);
    // The frames of twoPlayerGame and onePlayerGame on the record as it stands.
    void matchFrame();
    void levelFrame();
    // Empties what a step makes: the draw list, the sound and level events, the told-friends mark.
    void clearStepOutput();

    zid::RandomXS128 random{1};
    StepInput in;
    std::vector<DrawEntry> draws;
    std::vector<SoundEntry> soundEvents;
    std::vector<LevelEvent> events;
    // The stage order as it stood when the act pass began.
    std::vector<MemberId> actOrder;
    bool toldFriends = false;
    size_t actorsBegin = 0;
    size_t actorsEnd = 0;
    ButtonOrders orders;
};

} // namespace skyloftball::rules
