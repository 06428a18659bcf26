// The single-player levels through the real game: the dispatcher's scenes 5, 11 and a timed
// scene, the level screen's views and buttons, the game step driving the model, keys through the
// input, buttons clicked through the stage, the win's reports recorded by the fake online client
// and the fake match link; the heads-up display against its golden image and the heap watched
// over steady frames. A real GL context; sounds on OpenAL Soft's null output.

#include "Input.hpp"
#include "game/FakeServices.hpp"
#include "game/GameGLSupport.hpp"
#include "game/MatchScreen.hpp"
#include "game/Skyloftball.hpp"
#include "scene/Stage.hpp"
#include "scene/ui/ImageButton.hpp"
#include "utils/AllocationCounter.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace skyloftball
{
namespace
{

using namespace rules;
using Keys = zid::Input::Keys;
using testing::Calls;

class LevelGL : public testing::RunningGameGLTest
{
protected:
    void SetUp() override
    {
        RunningGameGLTest::SetUp();
        Services services = fakes.make();
        services.matches = std::make_unique<MatchScreen>();
        game = std::make_unique<Skyloftball>(CommandLine::Options{}, std::move(services));
        game->create();
        game->resize(640, 480);
        Skyloftball::col = zid::Color::RED;
        Skyloftball::col2 = zid::Color::BLUE;
        Skyloftball::col3 = zid::Color::YELLOW;
        Skyloftball::col4 = zid::Color::CYAN;
        Skyloftball::screenCol = zid::Color::DARK_GRAY;
        Skyloftball::frisbeeCol = zid::Color::ORANGE;
        Skyloftball::seedRandom(11);
        Skyloftball::singlePlayerLevel = 1;
        fakes.calls.clear();
    }

    MatchModel& model() { return Skyloftball::matchModel; }

    // One frame as the window runs it, a sixtieth of a second after the last (one game step);
    // no GL error may follow any frame.
    void frame()
    {
        RunningGameGLTest::frame();
        ASSERT_EQ(zid::Zid::gl->glGetError(), 0u) << "scene " << Skyloftball::scene;
    }

    void frameWith(int32_t key)
    {
        input.justPressed = {key};
        frame();
        input.justPressed.clear();
    }

    void enter(int32_t scene)
    {
        Skyloftball::changeScene(scene);
        frame();
    }

    bool drawn(std::u16string_view text)
    {
        const auto& list = model().drawList();
        return std::any_of(list.begin(), list.end(),
                           [text](const DrawEntry& e) { return e.kind == DrawKind::Text && e.text == text; });
    }

    // Keeps every rain item off the player's path and the rows apart: each row at the right
    // edge, 100 above the one before.
    void parkRows()
    {
        for (size_t row = 0; row < model().frisbeeRain.size(); ++row)
        {
            for (MemberId m : model().frisbeeRain[row])
            {
                model().member(m).x = 600;
                model().member(m).y = 100 + 100 * static_cast<float>(row);
            }
        }
    }

    bool calledWith(const std::string& call) const
    {
        return std::find(fakes.calls.begin(), fakes.calls.end(), call) != fakes.calls.end();
    }

    testing::FakeServices fakes;
};

TEST_F(LevelGL, sceneFiveBuildsTheLevelWithAViewPerMemberAndItsButtons)
{
    enter(5);
    frame();
    const MatchModel& m = model();
    ASSERT_TRUE(m.hasFrisbeeRain);
    EXPECT_TRUE(screen().lastSetUpWasLevel());
    ASSERT_EQ(m.members.size(), 13u);
    ASSERT_EQ(screen().views().size(), 13u);
    EXPECT_EQ(Skyloftball::screen2->getActors().size, 13);
    // Resume, Main Menu, then the three result buttons.
    ASSERT_EQ(Skyloftball::screen->getActors().size, 5);
    EXPECT_EQ(Skyloftball::screen->getActors().get(2), Skyloftball::mainMenuButton);
    EXPECT_EQ(Skyloftball::screen->getActors().get(3), Skyloftball::nextLevelButton);
    EXPECT_EQ(Skyloftball::screen->getActors().get(4), Skyloftball::retryButton);
    EXPECT_EQ(Skyloftball::mainMenuButton->getY(), 170);
    EXPECT_EQ(Skyloftball::nextLevelButton->getY(), 110);
    EXPECT_EQ(Skyloftball::retryButton->getX(), 240);
    EXPECT_EQ(Skyloftball::retryButton->getWidth(), 190);
    for (zid::Button* b : {static_cast<zid::Button*>(Skyloftball::mainMenuButton),
                           static_cast<zid::Button*>(Skyloftball::nextLevelButton),
                           static_cast<zid::Button*>(Skyloftball::retryButton)})
    {
        EXPECT_TRUE(b->isDisabled());
    }
    // One step a frame: the clock lost the frames stepped since the set-up.
    EXPECT_EQ(Skyloftball::timerMilliSecs, 25200 - 1);
    EXPECT_EQ(Skyloftball::playerHealth, 50);
    // The field colour reaches the screen.
    const auto field = pixel(320, 150);
    EXPECT_NEAR(field[0], 64, 1);
    EXPECT_NEAR(field[2], 64, 1);
}

TEST_F(LevelGL, pauseKeyStopsTheClockAndResumeRestartsIt)
{
    enter(5);
    frame();
    const int playsBefore = audio.plays;
    frameWith(Keys::P);
    EXPECT_TRUE(Skyloftball::pause_);
    EXPECT_EQ(audio.plays, playsBefore + 1);
    const int32_t left = Skyloftball::timerMilliSecs;
    frame();
    frame();
    EXPECT_EQ(Skyloftball::timerMilliSecs, left);
    auto& resume = dynamic_cast<zid::Button&>(*Skyloftball::screen->getActors().get(0));
    EXPECT_FALSE(resume.isDisabled());
    click(resume);
    EXPECT_FALSE(Skyloftball::pause_);
    frame();
    frame();
    EXPECT_EQ(Skyloftball::timerMilliSecs, left - 2);
    EXPECT_TRUE(resume.isDisabled());
}

TEST_F(LevelGL, aWinIsReportedOnceAndNextLevelLeadsToTheNextLevel)
{
    enter(5);
    frame();
    parkRows();
    MatchModel& m = model();
    // The player walks right out of the start zone and collects a frisbee put in its way.
    const MemberId self = m.player;
    const MemberId frisbee = m.frisbeeRain[FRISBEES][0];
    input.held = {Keys::RIGHT};
    for (int i = 0; i < 60; ++i)
    {
        frame();
        parkRows();
        m.member(frisbee).x = m.member(self).x + 200;
        m.member(frisbee).y = m.member(self).y;
    }
    input.held.clear();
    m.member(frisbee).x = m.member(self).x + 20;
    frame();
    ASSERT_EQ(m.playerWithFrisbee, self);
    EXPECT_FALSE(m.beginning);

    // Every target but one gone; the last keeps out of the throw's way until the frisbee is
    // more than 140 from the player, then stands in its path.
    while (m.frisbeeRain[TARGETS].size() > 1)
    {
        m.removeMember(m.frisbeeRain[TARGETS].back());
    }
    const MemberId target = m.frisbeeRain[TARGETS][0];
    m.member(target).x = 600;
    m.member(target).y = 440;
    frameWith(Keys::W);
    ASSERT_TRUE(m.member(frisbee).frisbeeThrown);
    for (int i = 0; i < 80 && !m.playerWins; ++i)
    {
        const bool far = m.member(frisbee).x - m.member(self).x > 150;
        m.member(target).x = far ? m.member(frisbee).x + 8 : 600;
        m.member(target).y = far ? m.member(frisbee).y : 440;
        frame();
    }
    ASSERT_TRUE(m.playerWins);
    frame();
    EXPECT_TRUE(drawn(u"You Win"));
    EXPECT_TRUE(Skyloftball::playerWins);
    EXPECT_TRUE(Skyloftball::pause_);
    // The target's view left the stage and released its renderer.
    const auto& views = screen().views();
    const auto it =
        std::find_if(views.begin(), views.end(), [target](const auto& v) { return v->member == target; });
    ASSERT_NE(it, views.end());
    EXPECT_FALSE((*it)->hasParent());
    EXPECT_EQ((*it)->body, nullptr);

    const int32_t taken = 25200 - Skyloftball::timerMilliSecs;
    const std::string report = "reportLevelTime(1," + std::to_string(taken) + ")";
    EXPECT_EQ(std::count(fakes.calls.begin(), fakes.calls.end(), report), 1)
        << ::testing::PrintToString(fakes.calls);

    // Until the time is settled the link is not asked to tell anyone.
    EXPECT_EQ(fakes.link->friendsToldCount, 0);
    // The time settled by the online client: the highest level asked once, the link asked to tell
    // friends of this level each step.
    Skyloftball::updatedTime = true;
    frame();
    frame();
    EXPECT_EQ(std::count(fakes.calls.begin(), fakes.calls.end(), "reportHighestLevel(1)"), 1);
    EXPECT_EQ(fakes.link->friendsToldCount, 2);
    EXPECT_EQ(fakes.link->friendsToldLevel, 1);

    EXPECT_FALSE(Skyloftball::nextLevelButton->isDisabled());
    EXPECT_FALSE(Skyloftball::mainMenuButton->isDisabled());
    EXPECT_TRUE(Skyloftball::retryButton->isDisabled());
    // Retry lies under Next Level and is disabled: the click reaches Next Level.
    click(*Skyloftball::nextLevelButton);
    EXPECT_EQ(Skyloftball::scene, 11);
    frame();
    EXPECT_EQ(Skyloftball::singlePlayerLevel, 2);
    EXPECT_EQ(model().frisbeeRain[TARGETS].size(), 4u);
    EXPECT_FALSE(Skyloftball::playerWins);
    EXPECT_FALSE(Skyloftball::updatedTime);
}

// The time taken counts from the frames the level started with: the level's own time, or a timed
// scene's limit.
TEST_F(LevelGL, aWinReportsTheFramesTakenFromTheLevelsStart)
{
    struct Case
    {
        int32_t scene;
        int32_t left;
        const char* report;
    };
    for (const Case& c :
         {Case{5, 25000, "reportLevelTime(1,200)"}, Case{30000, 29000, "reportLevelTime(1,1000)"}})
    {
        Skyloftball::pastFileChooser = true;
        enter(c.scene);
        frame();
        MatchModel& m = model();
        m.beginning = false;
        while (m.frisbeeRain[TARGETS].size() > 1)
        {
            m.removeMember(m.frisbeeRain[TARGETS].back());
        }
        m.member(m.player).x = 100;
        m.member(m.player).y = 240;
        const MemberId target = m.frisbeeRain[TARGETS][0];
        m.member(target).x = 400;
        m.member(target).y = 300;
        const MemberId frisbee = m.frisbeeRain[FRISBEES][0];
        m.member(frisbee).x = 377;
        m.member(frisbee).y = 300;
        m.member(frisbee).frisbeeThrown = true;
        m.member(frisbee).thrownFrisbeeDir = Direction::Forward;
        m.member(frisbee).reset = false;
        m.member(target).reset = false;
        m.timerMilliSecs = c.left;
        fakes.calls.clear();
        frame();
        ASSERT_TRUE(Skyloftball::playerWins) << c.scene;
        EXPECT_EQ(fakes.calls, Calls{c.report});
        frame();
        EXPECT_EQ(Skyloftball::timerMilliSecs, c.left);
    }
}

TEST_F(LevelGL, aTimedSceneRunsOutAndRetryReplaysTheLevelWithItsOwnTime)
{
    Skyloftball::pastFileChooser = true;
    enter(90);
    EXPECT_EQ(Skyloftball::timerMilliSecs, 90);
    EXPECT_EQ(model().levelStartFrames, 90);
    for (int i = 0; i < 95 && !Skyloftball::playerDefeated; ++i)
    {
        parkRows();
        frame();
    }
    ASSERT_TRUE(Skyloftball::playerDefeated);
    EXPECT_TRUE(drawn(u"Time Is Up"));
    EXPECT_TRUE(drawn(u"Retry"));
    EXPECT_EQ(model().player, NO_MEMBER);
    EXPECT_EQ(Skyloftball::screen2->getActors().size, 12);
    frame();
    EXPECT_FALSE(Skyloftball::retryButton->isDisabled());
    EXPECT_FALSE(Skyloftball::mainMenuButton->isDisabled());
    EXPECT_TRUE(Skyloftball::nextLevelButton->isDisabled());
    EXPECT_FALSE(calledWith("reportLevelTime(1,0)"));

    click(*Skyloftball::retryButton);
    EXPECT_EQ(Skyloftball::scene, 5);
    frame();
    EXPECT_EQ(model().levelStartFrames, 25200);
    EXPECT_FALSE(Skyloftball::playerDefeated);
    EXPECT_EQ(screen().views().size(), 13u);
    EXPECT_EQ(Skyloftball::screen2->getActors().size, 13);
    frame();
    EXPECT_EQ(Skyloftball::timerMilliSecs, 25200 - 1);
}

// A small player for the level: it reads the game state each frame and chooses keys. Without a
// frisbee it walks towards the nearest lying one on the field; with one it throws along the field
// (W) when a target, moving as it has since the last frame, will meet the frisbee's path far
// enough from the player, and otherwise walks to the height where one will.
class LevelDriver
{
public:
    // The keys of the next frame: held arrows, and W when it throws.
    void choose(const MatchModel& m, std::vector<int32_t>& held, std::vector<int32_t>& pressed)
    {
        held.clear();
        pressed.clear();
        if (m.player == NO_MEMBER)
        {
            return;
        }
        const Member& p = m.member(m.player);
        // First keep clear of the enemies.
        for (MemberId e : m.frisbeeRain[ENEMIES])
        {
            const Member& enemy = m.member(e);
            if (std::abs(enemy.x - p.x) <= 80 && std::abs(enemy.y - p.y) <= 80)
            {
                const bool pinnedX = (enemy.x <= p.x && p.x >= 630) || (enemy.x > p.x && p.x <= -10);
                const bool pinnedY = (enemy.y <= p.y && p.y >= 470) || (enemy.y > p.y && p.y <= -6);
                steer(p, pinnedX ? 320 : p.x + (enemy.x <= p.x ? 10.0f : -10.0f),
                      pinnedY ? 240 : p.y + (enemy.y <= p.y ? 10.0f : -10.0f), held);
                remember(m);
                return;
            }
        }
        // A throw in flight: stand still, so the target stays far from the player.
        for (MemberId f : m.frisbeeRain[FRISBEES])
        {
            if (m.member(f).frisbeeThrown)
            {
                remember(m);
                return;
            }
        }
        if (m.playerWithFrisbee != m.player)
        {
            if (m.member(m.player).x < 160)
            {
                held.push_back(Keys::RIGHT);
            }
            const Member* nearest = nullptr;
            for (MemberId f : m.frisbeeRain[FRISBEES])
            {
                const Member& item = m.member(f);
                if (item.frisbeeThrown || item.y > 470 || item.y < -10 || item.x > 630 || item.x < -10)
                {
                    continue;
                }
                if (nearest == nullptr || dist(item, p) < dist(*nearest, p))
                {
                    nearest = &item;
                }
            }
            if (nearest != nullptr)
            {
                steer(p, nearest->x, nearest->y, held);
            }
            remember(m);
            return;
        }
        // Holding: keep to the left, where targets are far, and look for a throw.
        float wantedY = p.y;
        bool aimed = false;
        for (MemberId t : m.frisbeeRain[TARGETS])
        {
            const Member& target = m.member(t);
            const auto was = last.find(t);
            if (was == last.end())
            {
                continue;
            }
            const float vx = target.x - was->second.first;
            const float vy = target.y - was->second.second;
            if (std::abs(vx) > 2.5f || std::abs(vy) > 2.5f)
            {
                continue; // it reappeared somewhere else
            }
            for (int n = 1; n < 200; ++n)
            {
                const float fx = p.x + 25 + 3.0f * static_cast<float>(n);
                const float tx = target.x + vx * static_cast<float>(n);
                const float ty = target.y + vy * static_cast<float>(n);
                if (fx >= 630 || ty > 505 || ty < -40)
                {
                    break;
                }
                if (std::abs(fx - tx) <= 20 && std::abs(p.y - ty) <= 20 && std::abs(tx - p.x) > 150)
                {
                    aimed = true;
                    break;
                }
            }
            if (aimed)
            {
                break;
            }
            // Where this target will cross the height band the player can reach in time.
            if (!aimed && target.x - p.x > 200 && target.y > 20 && target.y < 440)
            {
                wantedY = target.y + vy * (target.x - p.x) / 3.0f;
            }
        }
        if (aimed)
        {
            pressed.push_back(Keys::W);
        }
        else
        {
            steer(p, 60, std::clamp(wantedY, 0.0f, 460.0f), held);
        }
        remember(m);
    }

private:
    static float dist(const Member& a, const Member& b) { return std::abs(a.x - b.x) + std::abs(a.y - b.y); }

    static void steer(const Member& p, float x, float y, std::vector<int32_t>& held)
    {
        if (x > p.x + 2)
        {
            held.push_back(Keys::RIGHT);
        }
        else if (x < p.x - 2)
        {
            held.push_back(Keys::LEFT);
        }
        if (y > p.y + 2)
        {
            held.push_back(Keys::UP);
        }
        else if (y < p.y - 2)
        {
            held.push_back(Keys::DOWN);
        }
    }

    void remember(const MatchModel& m)
    {
        last.clear();
        for (MemberId t : m.frisbeeRain[TARGETS])
        {
            last[t] = {m.member(t).x, m.member(t).y};
        }
    }

    std::map<MemberId, std::pair<float, float>> last;
};

TEST_F(LevelGL, playedByKeysLevelOneIsWonThenATimedSceneRunsOutAndRetryReturns)
{
    enter(5);
    LevelDriver driver;
    int frames = 0;
    for (; frames < 25200 && !Skyloftball::playerWins && !Skyloftball::playerDefeated; ++frames)
    {
        driver.choose(model(), input.held, input.justPressed);
        frame();
        input.justPressed.clear();
    }
    input.held.clear();
    ASSERT_TRUE(Skyloftball::playerWins)
        << "after " << frames << " frames, health " << Skyloftball::playerHealth << ", frisbees "
        << model().frisbeeRain[FRISBEES].size() << ", targets " << model().frisbeeRain[TARGETS].size();
    frame();
    EXPECT_TRUE(drawn(u"You Win"));
    const std::string report =
        "reportLevelTime(1," + std::to_string(25200 - Skyloftball::timerMilliSecs) + ")";
    EXPECT_EQ(std::count(fakes.calls.begin(), fakes.calls.end(), report), 1)
        << ::testing::PrintToString(fakes.calls);

    click(*Skyloftball::mainMenuButton);
    EXPECT_EQ(Skyloftball::scene, 1);

    Skyloftball::pastFileChooser = true;
    enter(120);
    for (int i = 0; i < 130 && !Skyloftball::playerDefeated; ++i)
    {
        frame();
    }
    ASSERT_TRUE(Skyloftball::playerDefeated);
    EXPECT_TRUE(drawn(u"Time Is Up"));
    frame();
    click(*Skyloftball::retryButton);
    EXPECT_EQ(Skyloftball::scene, 5);
    frame();
    frame();
    EXPECT_EQ(Skyloftball::singlePlayerLevel, 1);
    EXPECT_EQ(Skyloftball::timerMilliSecs, 25200 - 1);
    EXPECT_TRUE(Skyloftball::matchModel.gameContinues);
}

// The heads-up display of a level being played: the clock, the level's texts and the members on
// the field colour, with the rows parked so the picture does not depend on their wandering.
TEST_F(LevelGL, theHeadsUpDisplayMatchesItsGoldenImage)
{
    enter(5);
    for (int i = 0; i < 3; ++i)
    {
        parkRows();
        frame();
    }
    expectGolden("level_hud");
}

// Steady frames of a level allocate nothing on the game's thread: the step, the rules, the views
// and the texts of the heads-up display reuse what the first frames made. The player walks right
// past the rows twice; the first walk loads every picture it meets (the mark of a near target is
// loaded on first use), the second is counted. (The GL driver's own buffers, taken through malloc
// by Mesa's rasteriser, are not the game's and are not counted: operator new on this thread is.)
TEST_F(LevelGL, steadyFramesDoNotAllocate)
{
    enter(5);
    input.held = {Keys::RIGHT};
    const auto walk = [this](bool count)
    {
        model().member(model().player).x = 100;
        long allocations = 0;
        for (int i = 0; i < 120; ++i)
        {
            parkRows();
            alloccount::CountAllocations counting;
            frame();
            allocations += count ? counting.count() : 0;
        }
        return allocations;
    };
    walk(false);
    EXPECT_EQ(walk(true), 0);
    EXPECT_FALSE(Skyloftball::playerWins);
    EXPECT_FALSE(Skyloftball::playerDefeated);
    EXPECT_GT(model().member(model().player).x, 300);
}

} // namespace
} // namespace skyloftball
