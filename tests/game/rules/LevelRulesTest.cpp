// Single-player levels headless: the level's set-up from its number, one frame of it (texts,
// clock, the end of the level, the buttons, the win's reports), and the rain rules of its rows.

#include "game/rules/MatchModel.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace skyloftball::rules
{
namespace
{

// Copies the text into a string of its own, because the buffer it is written with ends with this
// call.
std::u16string clock(int frames)
{
    std::array<char16_t, 16> buffer{};
    return std::u16string(clockText(frames, buffer));
}

// A model with the input it is stepped with. The constructor only sets the seed and the level
// number: a test then calls setSinglePlayerGame for a level built from its number, or rig for an
// empty stage to fill by hand. After run, the readers below look at what the last frame drew and
// played.
struct Level
{
    MatchModel model;
    StepInput input;

    explicit Level(int number = 1, int64_t seed = 3)
    {
        input.scene = 5;
        model.seed(seed);
        model.singlePlayerLevel = number;
    }

    // A level with hand-placed members: the player first, then what the test adds, in stage
    // order. The rows begin empty.
    MemberId rig(float px = 300, float py = 240)
    {
        // The ordinary set-up comes first so that health, timer and flags have their starting
        // values; then its members are cleared away. The beginning is switched off because an
        // empty target row does not win while it lasts. Tests of the beginning switch it on again.
        model.setSinglePlayerGame(false);
        model.clearMembers();
        model.hasFrisbeeRain = true;
        model.beginning = false;
        model.player = model.addMember(px, py);
        model.team1 = {model.player};
        return model.player;
    }

    // Puts a member on the stage and in its row; the two are separate records. Members act in
    // stage order, so the order of these calls can decide a test. Only targets and shields are
    // given a health here.
    MemberId add(size_t row, float x, float y, int health = 0)
    {
        const MemberId m = model.addMember(x, y);
        model.member(m).health = health;
        model.frisbeeRain[row].push_back(m);
        return m;
    }

    // A thrown frisbee flying in `dir`.
    MemberId thrown(float x, float y, Direction dir)
    {
        // Nobody needs to have held it: the flag and the direction are enough to make it fly in
        // the next frame.
        const MemberId f = add(FRISBEES, x, y);
        model.member(f).frisbeeThrown = true;
        model.member(f).thrownFrisbeeDir = dir;
        return f;
    }

    // One frame; the pause the frame sets is kept, presses count once.
    void run(int frames = 1)
    {
        for (int i = 0; i < frames; ++i)
        {
            model.onePlayerGame(input);
            // The step leaves its pause in the model's record. Without the copy back, the next
            // frame would be given an unpaused input and the clock would run on.
            input.pause = model.input().pause;
            input.pressed.clear();
        }
    }

    // First entry with exactly this text, trailing blanks included, or null. The pointer leads
    // into the model's draw list, so use it before the next run.
    const DrawEntry* text(std::u16string_view t) const
    {
        for (const DrawEntry& e : model.drawList())
        {
            if (e.kind == DrawKind::Text && e.text == t)
            {
                return &e;
            }
        }
        return nullptr;
    }

    // First entry of the kind, or null; later entries of the same kind are not seen.
    const DrawEntry* find(DrawKind kind) const
    {
        for (const DrawEntry& e : model.drawList())
        {
            if (e.kind == kind)
            {
                return &e;
            }
        }
        return nullptr;
    }

    // Counts the sounds of the last frame only. A cheer from an earlier frame is gone after
    // another run.
    int sounds(SoundEvent event) const
    {
        const auto& s = model.sounds();
        return static_cast<int>(
            std::count_if(s.begin(), s.end(), [event](const SoundEntry& e) { return e.event == event; }));
    }

    // Says nothing about the rows: a member that is taken away has to leave both, so removal tests
    // ask inRow or look at the row as well.
    bool onStage(MemberId m) const
    {
        const auto& order = model.stageOrder;
        return std::find(order.begin(), order.end(), m) != order.end();
    }
};

// --- The set-up -------------------------------------------------------------------------------

struct FormulaCase
{
    const char* name;
    int level;
    int health;
    // One size for all four rows: targets, frisbees, shields and enemies.
    size_t rowSize;
    int targetHealth;
    int shieldMax;
    // Time is counted in frames, 60 to the second.
    int frames;
    const char16_t* clock;
};

class LevelFormulas : public testing::TestWithParam<FormulaCase>
{
};

TEST_P(LevelFormulas, buildTheLevelFromItsNumber)
{
    const FormulaCase& c = GetParam();
    // Places and shield healths depend on the seed, so the ranges are tried with twenty seeds and
    // not with one that happens to fit.
    for (int64_t seed = 1; seed <= 20; ++seed)
    {
        Level level(c.level, seed);
        MatchModel& m = level.model;
        m.setSinglePlayerGame(false);
        EXPECT_EQ(m.singlePlayerLevel, c.level);
        EXPECT_EQ(m.playerHealth, c.health);
        // Despite its name the timer holds frames: 25200 / 60 is 420 seconds, or 7:00.
        EXPECT_EQ(m.timerMilliSecs, c.frames);
        ASSERT_EQ(m.team1.size(), 1u);
        EXPECT_EQ(m.player, m.team1[0]);
        EXPECT_EQ(m.member(m.player).x, 43);
        EXPECT_EQ(m.member(m.player).y, 300);
        EXPECT_TRUE(m.beginning);
        EXPECT_TRUE(m.gameContinues);
        for (const auto& row : m.frisbeeRain)
        {
            EXPECT_EQ(row.size(), c.rowSize);
        }
        for (MemberId t : m.frisbeeRain[TARGETS])
        {
            EXPECT_EQ(m.member(t).health, c.targetHealth);
        }
        // Shields are left out because they start inside the field. The other items start at one
        // of two heights, 524 or -45, and at least 100 to the right of the player's 43.
        for (size_t row : {TARGETS, FRISBEES, ENEMIES})
        {
            for (MemberId id : m.frisbeeRain[row])
            {
                const Member& item = m.member(id);
                EXPECT_TRUE(item.y == 524 || item.y == -45) << item.y;
                EXPECT_GE(item.x, 143);
                EXPECT_LT(item.x, 658);
            }
        }
        const auto& shields = m.frisbeeRain[SHIELDS];
        for (size_t i = 0; i < shields.size(); ++i)
        {
            const Member& s = m.member(shields[i]);
            EXPECT_GE(s.health, 5);
            EXPECT_LE(s.health, c.shieldMax);
            EXPECT_GE(s.y, 35);
            EXPECT_LT(s.y, 445);
            // Comparing each shield with the ones before it covers each pair once; seven shields
            // make 21 pairs.
            for (size_t j = 0; j < i; ++j)
            {
                EXPECT_FALSE(m.equals(shields[i], shields[j], 60, true)) << "shields " << i << " and " << j;
            }
        }
        // Drawing order: the player, targets, frisbees, shields, enemies.
        std::vector<MemberId> order{m.player};
        for (const auto& row : m.frisbeeRain)
        {
            order.insert(order.end(), row.begin(), row.end());
        }
        EXPECT_EQ(m.stageOrder, order);

        level.run();
        const DrawEntry* shown = level.find(DrawKind::Clock);
        ASSERT_NE(shown, nullptr);
        // The frame shows the time it started with. Had it taken its own frame off first, 25199
        // would read 6:59.
        EXPECT_EQ(clock(shown->value), c.clock);
    }
}

// The rows are the two ends of two groups of five levels. Within a group the row size climbs from
// 3 to 7. From one group to the next, health rises by 20, target health by 1, the shield limit by
// 10 and the time by 180 frames, which is 3 seconds. So level 6 has rows of 3 again, but 70 health
// and 7:03.
INSTANTIATE_TEST_SUITE_P(Levels, LevelFormulas,
                         testing::Values(FormulaCase{"level1", 1, 50, 3, 1, 10, 25200, u"7:00"},
                                         FormulaCase{"level5", 5, 50, 7, 1, 10, 25200, u"7:00"},
                                         FormulaCase{"level6", 6, 70, 3, 2, 20, 25380, u"7:03"},
                                         FormulaCase{"level10", 10, 70, 7, 2, 20, 25380, u"7:03"}),
                         [](const testing::TestParamInfo<FormulaCase>& p)
                         { return std::string(p.param.name); });

TEST(LevelSetUp, nextMovesOnAndATimedLevelPlaysAgainstItsLimit)
{
    Level level(4);
    // With true the set-up goes on to the next level, here from 4 to 5; with false it builds the
    // present level again.
    level.model.setSinglePlayerGame(true);
    EXPECT_EQ(level.model.singlePlayerLevel, 5);
    EXPECT_EQ(level.model.frisbeeRain[TARGETS].size(), 7u);

    // The timed form keeps the level number and replaces only the time: 3000 / 60 is 50 seconds.
    level.model.setTimedSinglePlayerGame(3000);
    EXPECT_EQ(level.model.singlePlayerLevel, 5);
    EXPECT_EQ(level.model.timerMilliSecs, 3000);
    level.run();
    EXPECT_EQ(clock(level.find(DrawKind::Clock)->value), u"0:50");

    // Retry after a timed level: the level's own time again.
    level.model.setSinglePlayerGame(false);
    EXPECT_EQ(level.model.timerMilliSecs, 25200);
}

TEST(LevelSetUp, replacesEveryEarlierMember)
{
    Level level;
    // Another game comes first, so that anything the level's set-up failed to clear would show
    // below.
    level.model.setGame(7);
    level.model.setSinglePlayerGame(false);
    // The player and four rows of three for level 1: 13 members.
    EXPECT_EQ(level.model.members.size(), 1u + 4 * 3);
    EXPECT_TRUE(level.model.team2.empty());
    EXPECT_EQ(level.model.player2, NO_MEMBER);
    EXPECT_EQ(level.model.frisbeePossesed, NO_MEMBER);
}

TEST(LevelFrame, theStepOnTheModelsRecordKeepsThePauseInTheModel)
{
    Level level;
    level.model.setSinglePlayerGame(false);
    // Here the input is written into the model's own record, which the step without an argument
    // reads.
    level.model.nextInput() = level.input;
    level.model.nextInput().pressed.add(RuleKey::ESCAPE);
    level.model.onePlayerGame();
    EXPECT_TRUE(level.model.paused);
    // A step given an input of its own leaves it.
    level.model.onePlayerGame(level.input);
    // The record now shows the given input, which has no pause, yet the model's paused flag from
    // the step before is not cleared by it.
    EXPECT_FALSE(level.model.input().pause);
    EXPECT_TRUE(level.model.paused);
}

TEST(LevelClock, minutesAndTwoDigitSeconds)
{
    struct Case
    {
        int frames;
        const char16_t* text;
    };
    // Part seconds are dropped, so 59 frames more still read 6:05. Below zero the clock stays at
    // 0:00, and minutes are not folded into hours: 600 of them read 600:00.
    for (const Case& c :
         {Case{25200, u"7:00"}, Case{(6 * 60 + 5) * 60, u"6:05"}, Case{(6 * 60 + 5) * 60 + 59, u"6:05"},
          Case{59, u"0:00"}, Case{0, u"0:00"}, Case{-3, u"0:00"}, Case{600 * 3600, u"600:00"}})
    {
        EXPECT_EQ(clock(c.frames), c.text) << c.frames;
    }
}

// --- The frame --------------------------------------------------------------------------------

TEST(LevelFrame, headsUpTextsAndTheLevelNumberMovingLeft)
{
    struct Case
    {
        int level;
        float numberX;
        float timeLeftX;
        float clockX;
    };
    // Each further digit of the number moves the group 40 to the left. The label stays 120 left of
    // the number and the clock 60 right of it: for level 10 that is 260 - 120 = 140 and 260 + 60 =
    // 320.
    for (const Case& c : {Case{9, 300, 180, 360}, Case{10, 260, 140, 320}, Case{100, 220, 100, 280}})
    {
        Level level(c.level);
        level.model.setSinglePlayerGame(false);
        level.run();
        const DrawEntry* number = nullptr;
        for (const DrawEntry& e : level.model.drawList())
        {
            // The number is drawn as a text entry with a value but no words, which tells it from
            // the labelled counts.
            if (e.kind == DrawKind::Text && e.hasValue && e.text.empty())
            {
                number = &e;
            }
        }
        ASSERT_NE(number, nullptr);
        EXPECT_EQ(number->value, c.level);
        EXPECT_EQ(number->x, c.numberX) << c.level;
        EXPECT_EQ(number->font, FontRole::Text2);
        EXPECT_EQ(level.text(u"Time Left:")->x, c.timeLeftX) << c.level;
        EXPECT_EQ(level.find(DrawKind::Clock)->x, c.clockX) << c.level;
    }

    Level level(2);
    level.model.setSinglePlayerGame(false);
    level.run();
    const DrawEntry* frisbees = level.text(u"Frisbees Left: ");
    const DrawEntry* targets = level.text(u"Targets Needed: ");
    ASSERT_NE(frisbees, nullptr);
    ASSERT_NE(targets, nullptr);
    // Level 2 has four in each row, and nothing has been collected or hit after one frame.
    EXPECT_EQ(frisbees->value, 4);
    EXPECT_EQ(frisbees->x, 8);
    EXPECT_EQ(targets->value, 4);
    EXPECT_EQ(targets->x, 398);
    // The clear first, the members' entries next, the frame's texts after them.
    EXPECT_EQ(level.model.drawList().front().kind, DrawKind::Clear);
    EXPECT_EQ(level.model.actorDrawsBegin(), 1u);
    EXPECT_GT(level.model.actorDrawsEnd(), level.model.actorDrawsBegin());
}

TEST(LevelFrame, pauseKeyStopsTheClockAndShowsThePauseButtons)
{
    Level level;
    level.model.setSinglePlayerGame(false);
    level.run(10);
    EXPECT_EQ(level.model.timerMilliSecs, 25200 - 10);
    EXPECT_EQ(level.model.buttonOrders().pauseButtons, false);

    // The frame that sees the key is already paused: the timer still stands at 25190 after it.
    level.input.pressed.add(RuleKey::P);
    level.run();
    EXPECT_EQ(level.sounds(SoundEvent::Pause), 1);
    EXPECT_EQ(level.model.buttonOrders().pauseButtons, true);
    // A pause key on a paused level does not resume it; the five frames take nothing off the
    // clock.
    level.input.pressed.add(RuleKey::ESCAPE);
    level.run(5);
    EXPECT_EQ(level.model.timerMilliSecs, 25200 - 10);

    // "Resume" clears the pause; the clock runs again.
    level.input.pause = false;
    level.run();
    EXPECT_EQ(level.model.timerMilliSecs, 25200 - 11);
    EXPECT_EQ(level.model.buttonOrders().pauseButtons, false);
}

struct EndCase
{
    const char* name;
    // Time, health and the lying frisbee set up the reasons to lose; `text` is the one that must
    // be shown, `x` its place.
    int frames;
    int health;
    bool frisbeeLeft;
    const char16_t* text;
    float x;
};

class LevelEnd : public testing::TestWithParam<EndCase>
{
};

TEST_P(LevelEnd, losesWithTheFirstReasonThatHolds)
{
    const EndCase& c = GetParam();
    Level level;
    const MemberId self = level.rig();
    // One target stays, since an empty target row would win the level.
    level.add(TARGETS, 600, 400, 1);
    if (c.frisbeeLeft)
    {
        // Far from the player, so that it is not collected and stays in its row.
        level.add(FRISBEES, 600, 100);
    }
    level.model.timerMilliSecs = c.frames;
    level.model.playerHealth = c.health;
    level.run();

    const DrawEntry* shown = level.text(c.text);
    ASSERT_NE(shown, nullptr) << c.name;
    EXPECT_EQ(shown->x, c.x);
    EXPECT_EQ(shown->y, 310);
    EXPECT_EQ(shown->scale, 1.5f);
    // Two reasons can hold in the same frame, but only one may be drawn.
    for (const char16_t* other : {u"No More Frisbees", u"Too Many Hits", u"Time Is Up"})
    {
        if (std::u16string_view(other) != c.text)
        {
            EXPECT_EQ(level.text(other), nullptr);
        }
    }
    ASSERT_NE(level.text(u"Retry"), nullptr);
    EXPECT_EQ(level.text(u"Retry")->font, FontRole::MainMenuButtonText);
    EXPECT_TRUE(level.model.playerDefeated);
    EXPECT_FALSE(level.model.gameContinues);
    EXPECT_TRUE(level.model.input().pause);
    // Losing takes the player off the stage and out of its team, and the model's player becomes
    // NO_MEMBER. Code that runs after a defeat cannot count on having one.
    EXPECT_EQ(level.model.player, NO_MEMBER);
    EXPECT_TRUE(level.model.team1.empty());
    EXPECT_FALSE(level.onStage(self));
    EXPECT_EQ(level.model.buttonOrders().retryButton, true);
    EXPECT_EQ(level.model.buttonOrders().pauseButtons, false);

    // The clock stops; the next frames keep the level lost, the buttons as they are.
    const int left = level.model.timerMilliSecs;
    level.run(3);
    EXPECT_EQ(level.model.timerMilliSecs, left);
    EXPECT_EQ(level.model.buttonOrders().mainMenuButton, true);
    // A lost level offers the retry, not the next level.
    EXPECT_EQ(level.model.buttonOrders().nextLevelButton, false);
}

// The reasons are tried in the order frisbees, hits, time. Without frisbees and with health 0 the
// first is named; with health -5 and no time left, the hits are.
INSTANTIATE_TEST_SUITE_P(Levels, LevelEnd,
                         testing::Values(EndCase{"noFrisbees", 500, 50, false, u"No More Frisbees", 153},
                                         EndCase{"noFrisbeesBeforeHits", 500, 0, false, u"No More Frisbees",
                                                 153},
                                         EndCase{"tooManyHits", 500, 0, true, u"Too Many Hits", 153},
                                         EndCase{"hitsBeforeTime", 0, -5, true, u"Too Many Hits", 153},
                                         EndCase{"timeIsUp", 0, 50, true, u"Time Is Up", 203}),
                         [](const testing::TestParamInfo<EndCase>& p) { return std::string(p.param.name); });

TEST(LevelEnd, timeIsUpInTheFirstFrameWithNoFrameLeft)
{
    Level level;
    level.rig();
    level.add(TARGETS, 600, 400, 1);
    level.add(FRISBEES, 600, 100);
    // The first frame leaves 1 and the second leaves 0, neither of them lost. Only the third,
    // which starts with 0, loses, and it does not take the timer below zero.
    level.model.timerMilliSecs = 2;
    level.run();
    EXPECT_EQ(level.text(u"Time Is Up"), nullptr);
    level.run();
    EXPECT_EQ(level.text(u"Time Is Up"), nullptr);
    EXPECT_EQ(level.model.timerMilliSecs, 0);
    level.run();
    EXPECT_NE(level.text(u"Time Is Up"), nullptr);
    EXPECT_EQ(level.model.timerMilliSecs, 0);
}

TEST(LevelEnd, theLastTargetHitOnTheLastFrameWins)
{
    Level level;
    level.rig(100, 240);
    level.thrown(397, 300, Direction::Forward);
    // The frisbee flies 3 in a frame, from 397 to 400, and hits from 20 away. The target is 320
    // from the player, far enough to be damaged.
    const MemberId target = level.add(TARGETS, 420, 300, 1);
    // A frame that starts with no time left would lose if the target still stood, so this holds
    // the win ahead of the time check.
    level.model.timerMilliSecs = 0;
    level.run();
    EXPECT_TRUE(level.model.member(target).removed);
    EXPECT_TRUE(level.model.playerWins);
    EXPECT_FALSE(level.model.playerDefeated);
    EXPECT_NE(level.text(u"You Win"), nullptr);
    EXPECT_EQ(level.text(u"Time Is Up"), nullptr);
    EXPECT_NE(level.text(u"Next Level"), nullptr);
    EXPECT_EQ(level.model.buttonOrders().retryButton, false);
    EXPECT_EQ(level.model.buttonOrders().nextLevelButton, true);
    EXPECT_EQ(level.model.buttonOrders().mainMenuButton, true);
    EXPECT_EQ(level.sounds(SoundEvent::Cheer), 1);
}

// --- The rain rules ---------------------------------------------------------------------------

struct HitCase
{
    const char* name;
    // Distance along x between target and player when the frisbee hits.
    float targetFromPlayer;
    int healthAfter;
    // A spent frisbee still counts as thrown after the hit and is gone one frame later; a kept one
    // lies on the field again.
    bool stillThrownAfterHit;
    bool frisbeeKept;
};

class FrisbeeHit : public testing::TestWithParam<HitCase>
{
};

TEST_P(FrisbeeHit, damagesOnlyTargetsFarFromThePlayer)
{
    const HitCase& c = GetParam();
    Level level;
    level.rig(100, 240);
    // A second frisbee keeps the level from ending with "No More Frisbees" when the thrown one is
    // spent.
    level.add(FRISBEES, 600, 60);
    // The frisbee acts before the target, so the target still stands where it was put.
    const MemberId f = level.thrown(100 + c.targetFromPlayer - 23, 300, Direction::Forward);
    const MemberId target = level.add(TARGETS, 100 + c.targetFromPlayer, 300, 3);
    // A target that is not hit keeps the level from being won.
    level.add(TARGETS, 600, 400, 1);
    level.run();
    EXPECT_EQ(level.model.member(target).health, c.healthAfter);
    EXPECT_EQ(level.model.member(f).frisbeeThrown, c.stillThrownAfterHit);
    // Both kinds of hit mark the frisbee; the next frame either removes it or lets it lie.
    EXPECT_TRUE(level.model.member(f).reset);

    level.run();
    EXPECT_EQ(level.onStage(f), c.frisbeeKept);
    EXPECT_EQ(level.model.inRow(FRISBEES, f), c.frisbeeKept);
    if (c.frisbeeKept)
    {
        // Lying again, wandering off in a new direction from the hit.
        EXPECT_FALSE(level.model.member(f).reset);
        // It hit from 20 short of the target and has since made one wandering step of at most 2;
        // the rest is room for rounding.
        EXPECT_NEAR(level.model.member(f).x, 100 + c.targetFromPlayer - 20, 2.01);
    }
}

// The limit itself is too near: at 140 the target keeps its 3 health and the frisbee is lost, at
// 141 it falls to 2 and the frisbee stays in play.
INSTANTIATE_TEST_SUITE_P(Rain, FrisbeeHit,
                         testing::Values(HitCase{"within140Spent", 140, 3, true, false},
                                         HitCase{"at141Damages", 141, 2, false, true}),
                         [](const testing::TestParamInfo<HitCase>& p) { return std::string(p.param.name); });

TEST(Rain, aDestroyedTargetLeavesItsRowAndTheStage)
{
    Level level;
    level.rig(100, 240);
    level.add(FRISBEES, 600, 60);
    level.thrown(377, 300, Direction::Forward);
    const MemberId target = level.add(TARGETS, 400, 300, 1);
    // With this one left, the first can be destroyed without winning the level.
    level.add(TARGETS, 600, 400, 1);
    level.run();
    EXPECT_FALSE(level.model.inRow(TARGETS, target));
    EXPECT_FALSE(level.onStage(target));
    EXPECT_FALSE(level.model.playerWins);
    // The count is drawn after the removal, so the same frame already shows 1.
    EXPECT_EQ(level.text(u"Targets Needed: ")->value, 1);
}

TEST(Rain, anEnemyHurtsAShieldOncePerContactAndNotThePlayerMeanwhile)
{
    Level level;
    level.rig(300, 240);
    level.add(TARGETS, 600, 400, 1);
    level.add(FRISBEES, 600, 60);
    const MemberId shield = level.add(SHIELDS, 310, 240, 50);
    // The player stands out of the shield's reach, within the enemy's.
    level.model.member(level.model.player).x = 250;
    const MemberId enemy = level.add(ENEMIES, 280, 240);
    level.run();
    // One contact costs 5. The player is also 30 away from the enemy, but the shield takes the
    // contact and lastTarget remembers it.
    EXPECT_EQ(level.model.member(shield).health, 45);
    EXPECT_EQ(level.model.member(enemy).lastTarget, shield);
    EXPECT_EQ(level.model.playerHealth, 50);

    // Enemies wander, so this one is put back before each frame to keep the contact unbroken.
    // While lastTarget names the shield, no further damage is done.
    for (int i = 0; i < 5; ++i)
    {
        level.model.member(enemy).x = 280;
        level.model.member(enemy).y = 240;
        level.run();
    }
    EXPECT_EQ(level.model.member(shield).health, 45);
    EXPECT_EQ(level.model.playerHealth, 50);

    // Away by more than 40, then back: a new contact.
    level.model.member(enemy).x = 500;
    level.run();
    // Leaving clears lastTarget, and this is what lets the same shield be hurt again, from 45 to
    // 40.
    EXPECT_EQ(level.model.member(enemy).lastTarget, NO_MEMBER);
    level.model.member(enemy).x = 280;
    level.model.member(enemy).y = 240;
    level.run();
    EXPECT_EQ(level.model.member(shield).health, 40);
    EXPECT_EQ(level.model.playerHealth, 50);
}

TEST(Rain, anEnemyAwayFromShieldsHurtsThePlayerOncePerContact)
{
    Level level;
    level.rig(300, 240);
    level.add(TARGETS, 600, 400, 1);
    level.add(FRISBEES, 600, 60);
    const MemberId enemy = level.add(ENEMIES, 330, 240);
    level.run();
    EXPECT_EQ(level.model.playerHealth, 45);
    // The player is remembered in the same way as a shield, so the three frames below cost nothing
    // more.
    EXPECT_EQ(level.model.member(enemy).lastTarget, level.model.player);
    level.model.member(enemy).x = 330;
    level.run(3);
    EXPECT_EQ(level.model.playerHealth, 45);
}

TEST(Rain, aCollectedShieldAddsItsPoints)
{
    Level level;
    level.rig(300, 240);
    level.add(TARGETS, 600, 400, 1);
    level.add(FRISBEES, 600, 60);
    const MemberId shield = level.add(SHIELDS, 330, 270, 12);
    level.run();
    // 50 + 12: the points are added on top of the starting health, which is not a limit.
    EXPECT_EQ(level.model.playerHealth, 62);
    EXPECT_FALSE(level.onStage(shield));
    EXPECT_TRUE(level.model.frisbeeRain[SHIELDS].empty());
}

TEST(Rain, collectingAFrisbeeEndsTheBeginningAndThrowingFliesIt)
{
    Level level;
    level.rig(100, 240);
    // rig switched this off; here the end of the beginning is what is tested.
    level.model.beginning = true;
    level.add(TARGETS, 600, 400, 1);
    const MemberId f = level.add(FRISBEES, 145, 260);
    level.run();
    EXPECT_EQ(level.sounds(SoundEvent::Catch), 1);
    EXPECT_FALSE(level.model.beginning);
    EXPECT_EQ(level.model.playerWithFrisbee, level.model.player);
    EXPECT_EQ(level.model.frisbeePossesed, f);

    // W throws along the field, towards higher x.
    level.input.pressed.add(RuleKey::W);
    level.run();
    EXPECT_TRUE(level.model.member(f).frisbeeThrown);
    EXPECT_EQ(level.model.member(f).thrownFrisbeeDir, Direction::Forward);
    EXPECT_EQ(level.model.playerWithFrisbee, NO_MEMBER);
    // Read after the frame of the throw, so that the comparison covers exactly one frame of
    // flight.
    const float x = level.model.member(f).x;
    level.run();
    EXPECT_FLOAT_EQ(level.model.member(f).x, x + 3);
}

TEST(Rain, anEmptyTargetRowWinsOnlyAfterTheBeginning)
{
    Level level;
    level.rig(100, 240);
    level.model.beginning = true;
    level.model.member(level.model.player).x = 43;
    // No target is added at all, so the row is empty from the first frame. Only the beginning
    // stands between this level and a win.
    level.add(FRISBEES, 600, 60);
    level.thrown(300, 300, Direction::Forward);
    level.run(3);
    EXPECT_FALSE(level.model.playerWins);
    EXPECT_EQ(level.text(u"You Win"), nullptr);
    EXPECT_EQ(level.model.buttonOrders().nextLevelButton, false);
    EXPECT_EQ(level.model.buttonOrders().mainMenuButton, false);
}

TEST(Rain, itemsReappearOnlyRightOfTheStartZoneWhileTheLevelBegins)
{
    for (int64_t seed = 1; seed <= 5; ++seed)
    {
        Level level(3, seed);
        level.model.setSinglePlayerGame(false);
        // The player stays in its start zone; a frisbee collected would end the beginning.
        int reappeared = 0;
        // The loop also ends when the beginning does, because the rule holds only until then. 1500
        // frames give items time to leave the field and come back.
        for (int frame = 0; frame < 1500 && level.model.beginning; ++frame)
        {
            level.run();
            for (size_t row : {TARGETS, FRISBEES, ENEMIES})
            {
                for (MemberId id : level.model.frisbeeRain[row])
                {
                    const Member& item = level.model.member(id);
                    // Asked again because the frame just run may have ended the beginning.
                    if (level.model.beginning)
                    {
                        // Items are placed at 143 or more and may then wander slightly to the
                        // left, hence the lower bound here.
                        EXPECT_GT(item.x, 141) << "seed " << seed << " frame " << frame;
                    }
                    // The reset mark together with one of the two starting heights picks out items
                    // that have just been placed anew.
                    if (item.reset && (item.y == 524 || item.y == -45))
                    {
                        EXPECT_GE(item.x, 143);
                        ++reappeared;
                    }
                }
            }
        }
        // Without a single reappearance the checks above would have proved nothing.
        EXPECT_GT(reappeared, 0) << "seed " << seed;
    }
}

TEST(Rain, winAndDefeatSetTheResultButtons)
{
    Level level;
    level.rig(100, 240);
    level.add(FRISBEES, 600, 60);
    level.add(TARGETS, 600, 400, 1);
    level.run();
    // While the level is still open, neither result button is offered.
    EXPECT_EQ(level.model.buttonOrders().nextLevelButton, false);
    EXPECT_EQ(level.model.buttonOrders().mainMenuButton, false);

    // After the win every member keeps both enabled, and "You Win" is drawn by every member.
    level.thrown(577, 400, Direction::Forward);
    // 577 becomes 580, which is 20 from the target at 600, the last one in its row.
    level.run();
    ASSERT_TRUE(level.model.playerWins);
    level.run(3);
    EXPECT_EQ(level.model.buttonOrders().nextLevelButton, true);
    EXPECT_EQ(level.model.buttonOrders().mainMenuButton, true);
    int wins = 0;
    for (const DrawEntry& e : level.model.drawList())
    {
        // The player and two frisbees are left on the stage, so with one of them not drawing the
        // text the count is 2.
        wins += e.kind == DrawKind::Text && e.text == u"You Win" ? 1 : 0;
    }
    // The frisbee that made the hit reappears at a new place in every paused frame, which ends
    // its act before the win's texts.
    EXPECT_EQ(wins, static_cast<int>(level.model.stageOrder.size()) - 1);
    EXPECT_TRUE(level.model.input().pause);
    // The cheer belongs to the frame of the win; the paused frames after it do not repeat it.
    EXPECT_EQ(level.sounds(SoundEvent::Cheer), 0);
}

// --- What a win reports -----------------------------------------------------------------------

TEST(LevelWin, reportsTheFramesTakenFromTheFramesTheLevelStartedWith)
{
    struct Case
    {
        const char* name;
        int timedScene;
        int left;
        int taken;
    };
    // Taken is the start less what is left: 25200 - 25000 = 200 for the plain level, and 3000 -
    // 2500 = 500 for the short timed one. A timed level must count from its own limit, not from
    // the level's 25200.
    for (const Case& c : {Case{"level", 0, 25000, 200}, Case{"timedScene", 30000, 29000, 1000},
                          Case{"timedBelowTheLevelTime", 3000, 2500, 500}})
    {
        Level level;
        if (c.timedScene != 0)
        {
            level.model.setTimedSinglePlayerGame(c.timedScene);
        }
        else
        {
            level.model.setSinglePlayerGame(false);
        }
        // rig sets the level up again and so puts the level's own time back. The starting frames
        // are saved here and restored after it; otherwise the timed cases would count from 25200.
        const int start = level.model.levelStartFrames;
        const int timer = level.model.timerMilliSecs;
        level.rig(100, 240);
        level.model.levelStartFrames = start;
        level.model.timerMilliSecs = timer;
        level.add(FRISBEES, 600, 60);
        level.thrown(377, 300, Direction::Forward);
        level.add(TARGETS, 400, 300, 1);
        level.model.timerMilliSecs = c.left;
        level.run();
        ASSERT_TRUE(level.model.playerWins) << c.name;
        ASSERT_EQ(level.model.levelEvents().size(), 1u) << c.name;
        // The winning frame itself is not counted: the event uses the timer as it stood when the
        // frame began. The 1 is the level number.
        EXPECT_EQ(level.model.levelEvents()[0], (LevelEvent{LevelEventKind::LevelTime, 1, c.taken}))
            << c.name;
        level.run();
        EXPECT_TRUE(level.model.levelEvents().empty()) << "asked once: " << c.name;
    }
}

TEST(LevelWin, afterTheTimeIsSettledAsksTheHighestLevelOnceAndTellsFriendsEveryStep)
{
    Level level;
    level.rig(100, 240);
    level.add(FRISBEES, 600, 60);
    level.thrown(377, 300, Direction::Forward);
    level.add(TARGETS, 400, 300, 1);
    // The first frame wins and asks for the time; the second has nothing to report, because the
    // other events wait for updatedTime.
    level.run(2);
    EXPECT_TRUE(level.model.levelEvents().empty());

    // The test sets the flag itself, standing in for whoever settles the time. From then on the
    // win goes on to its other reports.
    level.model.updatedTime = true;
    level.run();
    EXPECT_EQ(level.model.levelEvents(), (std::vector<LevelEvent>{{LevelEventKind::HighestLevel, 1, 0},
                                                                  {LevelEventKind::TellFriends, 1, 0}}));
    // The highest level is asked for once, while the friends' event comes again with each frame of
    // the won level.
    level.run();
    EXPECT_EQ(level.model.levelEvents(), (std::vector<LevelEvent>{{LevelEventKind::TellFriends, 1, 0}}));

    // A new level reports afresh.
    level.model.setSinglePlayerGame(true);
    // Both marks have to be cleared by the set-up, or the next win would skip its reports.
    EXPECT_FALSE(level.model.updatedTime);
    EXPECT_FALSE(level.model.updatedLevel);
}

TEST(LevelRemoval, aWornDownShieldStaysNamedWithItsPosition)
{
    Level level;
    level.rig(300, 240);
    level.add(TARGETS, 600, 400, 1);
    level.add(FRISBEES, 600, 60);
    // Health 5 is exactly one contact, so the first frame wears the shield down.
    const MemberId shield = level.add(SHIELDS, 310, 240, 5);
    level.model.member(level.model.player).x = 250;
    const MemberId enemy = level.add(ENEMIES, 280, 240);
    level.run();
    ASSERT_FALSE(level.model.inRow(SHIELDS, shield));
    EXPECT_FALSE(level.onStage(shield));
    // The shield leaves its row and the stage, but its record stays, with its position. That keeps
    // the enemy's lastTarget usable.
    EXPECT_TRUE(level.model.member(shield).removed);
    EXPECT_EQ(level.model.member(enemy).lastTarget, shield);

    // The enemy still stands on the worn-down shield's spot: the contact goes on, so the player
    // beside it is not hurt; once the enemy leaves, the player is.
    level.model.member(enemy).x = 280;
    level.model.member(enemy).y = 240;
    level.run();
    EXPECT_EQ(level.model.member(enemy).lastTarget, shield);
    EXPECT_EQ(level.model.member(shield).x, 310);
    EXPECT_EQ(level.model.playerHealth, 50);
    // 90 from the shield's spot, more than the 40 that ends a contact.
    level.model.member(enemy).x = 400;
    level.run();
    level.model.member(enemy).x = 280;
    level.model.member(enemy).y = 240;
    level.run();
    // On its return the enemy finds no shield to take the contact, so the player, 30 away, loses
    // 5.
    EXPECT_EQ(level.model.playerHealth, 45);

    // Only a new level drops the record.
    level.model.setSinglePlayerGame(false);
    // The same id now names a member of the new level, so an id must not be kept across a set-up.
    EXPECT_FALSE(level.model.member(shield).removed);
}

} // namespace
} // namespace skyloftball::rules
