// The game as it runs with no web service: the production subsystems (the offline main menu, the
// match screen, the offline link and client) in a real GL context under Xvfb, frame by frame
// through render, with the step clock driven by the test, sounds counted on OpenAL Soft's null
// output. The offline menu's build and frame, then one whole local match played by a driver that
// reads the state each frame and chooses keys, from the menu to the result and back, with golden
// images of the menu, a stall and the result.

#include "Zid.hpp"
#include "game/GameGLSupport.hpp"
#include "game/MatchScreen.hpp"
#include "game/Skyloftball.hpp"
#include "game/TeamMember.hpp"
#include "game/rules/MatchScript.hpp"
#include "graphics/g2d/GlyphLayout.hpp"
#include "scene/Stage.hpp"
#include "scene/ui/ImageButton.hpp"
#include "scene/ui/TextButton.hpp"
#include "utils/AllocationCounter.hpp"
#include "utils/Pools.hpp"

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace skyloftball
{
namespace
{

class OfflineGame : public testing::RunningGameGLTest
{
protected:
    // The game with its production subsystems, its random draws from `seed`, run until the
    // offline main menu is built.
    void start(int64_t seed)
    {
        Skyloftball::seedRandom(seed);
        game = std::make_unique<Skyloftball>();
        game->create();
        game->resize(640, 480);
        for (int i = 0; i < 5 && !(Skyloftball::scene == 1 && Skyloftball::mainMenuSetup_); ++i)
        {
            frame();
        }
        ASSERT_EQ(Skyloftball::scene, 1);
        ASSERT_TRUE(Skyloftball::mainMenuSetup_);
    }

    // One frame with the rule keys `keys` held; those not held in the frame before go down in it.
    void frameWith(rules::KeySet keys)
    {
        input.held.clear();
        input.justPressed.clear();
        for (int k = 0; k < rules::RULE_KEY_COUNT; ++k)
        {
            const auto key = static_cast<rules::RuleKey>(k);
            if (keys.has(key))
            {
                input.held.push_back(rules::inputKey(key));
                if (!heldBefore.has(key))
                {
                    input.justPressed.push_back(rules::inputKey(key));
                }
            }
        }
        heldBefore = keys;
        frame();
    }

    // GL buffer objects alive in the context: every member view holds its own.
    int liveBuffers()
    {
        int live = 0;
        for (int32_t name = 1; name < 4096; ++name)
        {
            live += gl->glIsBuffer(name) ? 1 : 0;
        }
        return live;
    }

    std::vector<const rules::DrawEntry*> texts(std::u16string_view text) const
    {
        std::vector<const rules::DrawEntry*> found;
        for (const rules::DrawEntry& e : Skyloftball::matchModel.drawList())
        {
            if (e.kind == rules::DrawKind::Text && e.text == text)
            {
                found.push_back(&e);
            }
        }
        return found;
    }

    int count(rules::DrawKind kind) const
    {
        const auto& d = Skyloftball::matchModel.drawList();
        return static_cast<int>(
            std::count_if(d.begin(), d.end(), [kind](const rules::DrawEntry& e) { return e.kind == kind; }));
    }

    void expectNoGlError() { ASSERT_EQ(gl->glGetError(), 0) << "after frame " << frames; }

    rules::KeySet heldBefore;
    int frames = 0;
};

// --- The offline main menu.

TEST_F(OfflineGame, menuShowsTheAttractMatchWithNothingToPressAndNoMusic)
{
    start(11);
    EXPECT_FALSE(Skyloftball::internetConnection);
    for (int i = 0; i < 30; ++i)
    {
        frame();
    }
    const rules::MatchModel& model = Skyloftball::matchModel;
    const auto size = static_cast<size_t>(Skyloftball::teamSize);
    EXPECT_EQ(Skyloftball::screen->getActors().size, 0);
    ASSERT_EQ(model.team1.size(), size);
    ASSERT_EQ(model.team2.size(), size);
    // A view per member and the frisbee, all on the game stage.
    ASSERT_EQ(screen().views().size(), 2 * size + 1);
    EXPECT_EQ(Skyloftball::screen2->getActors().size, static_cast<int32_t>(2 * size + 1));
    EXPECT_EQ(Skyloftball::titleMusic, nullptr);
    EXPECT_EQ(audio.musicMade, 0);

    const auto no = texts(u"NO");
    const auto connection = texts(u" CONNECTION");
    ASSERT_EQ(no.size(), 1u);
    ASSERT_EQ(connection.size(), 1u);
    EXPECT_EQ(no[0]->x, 208);
    EXPECT_EQ(no[0]->y, 435);
    EXPECT_TRUE(connection[0]->follows);
    EXPECT_EQ(connection[0]->y, 435);
    EXPECT_TRUE(texts(u"SKY").empty());
    EXPECT_EQ(count(rules::DrawKind::Line), 0);
    EXPECT_EQ(count(rules::DrawKind::StallText), 0);
    // The clear is the menu's own, in the field colour.
    const zid::Color field = *Skyloftball::screenCol;
    const auto corner = pixel(2, 2);
    EXPECT_NEAR(corner[0], field.r * 255, 1.5);
    EXPECT_NEAR(corner[1], field.g * 255, 1.5);
    EXPECT_NEAR(corner[2], field.b * 255, 1.5);

    // The pause key does nothing behind the menu: no sound, no pause, the match goes on.
    const int plays = audio.plays;
    for (const int32_t key : {zid::Input::Keys::P, zid::Input::Keys::ESCAPE})
    {
        input.justPressed = {key};
        frame();
        input.justPressed.clear();
        frame();
    }
    EXPECT_EQ(audio.plays, plays);
    EXPECT_FALSE(Skyloftball::pause_);
    EXPECT_TRUE(model.gameContinues);
    EXPECT_EQ(gl->glGetError(), 0);
}

// The first build of each run draws six different palette colours, a team size of 2 to 7 and a
// limit of 1 to 15; every value of both ranges turns up over a few hundred runs.
TEST_F(OfflineGame, firstBuildDrawsSixColoursAndSettingsInTheirRanges)
{
    start(1);
    std::set<int32_t> sizes;
    std::set<int32_t> limits;
    for (int64_t seed = 1; seed <= 300; ++seed)
    {
        Skyloftball::col.reset();
        Skyloftball::seedRandom(seed);
        Skyloftball::menus().mainMenuSetup();
        const std::optional<zid::Color> colours[] = {Skyloftball::col,        Skyloftball::col2,
                                                     Skyloftball::col3,       Skyloftball::col4,
                                                     Skyloftball::frisbeeCol, Skyloftball::screenCol};
        std::set<int32_t> distinct;
        for (const auto& c : colours)
        {
            ASSERT_TRUE(c.has_value());
            distinct.insert(c->toIntBits());
        }
        ASSERT_EQ(distinct.size(), 6u) << "seed " << seed;
        ASSERT_GE(Skyloftball::teamSize, 2);
        ASSERT_LE(Skyloftball::teamSize, 7);
        ASSERT_GE(Skyloftball::scoreLimit, 1);
        ASSERT_LE(Skyloftball::scoreLimit, 15);
        ASSERT_EQ(Skyloftball::matchModel.team1.size(), static_cast<size_t>(Skyloftball::teamSize));
        sizes.insert(Skyloftball::teamSize);
        limits.insert(Skyloftball::scoreLimit);
    }
    EXPECT_EQ(sizes.size(), 6u);
    EXPECT_EQ(limits.size(), 15u);
    EXPECT_EQ(gl->glGetError(), 0);
}

// A return to the menu keeps the colours and settings, deals new places, and disposes the
// members it replaces: the GL buffers alive stay as many as one attract match needs.
TEST_F(OfflineGame, rebuildKeepsTheColoursAndDisposesTheEarlierMembers)
{
    start(5);
    frame();
    const auto colour = Skyloftball::col->toIntBits();
    const auto field = Skyloftball::screenCol->toIntBits();
    const int32_t size = Skyloftball::teamSize;
    const int32_t limit = Skyloftball::scoreLimit;
    const int buffers = liveBuffers();
    const float firstX = Skyloftball::matchModel.member(Skyloftball::matchModel.player).x;
    bool moved = false;
    for (int visit = 0; visit < 5; ++visit)
    {
        Skyloftball::changeScene(1);
        frame();
        frame();
        ASSERT_TRUE(Skyloftball::mainMenuSetup_);
        EXPECT_EQ(Skyloftball::col->toIntBits(), colour);
        EXPECT_EQ(Skyloftball::screenCol->toIntBits(), field);
        EXPECT_EQ(Skyloftball::teamSize, size);
        EXPECT_EQ(Skyloftball::scoreLimit, limit);
        EXPECT_EQ(Skyloftball::screen2->getActors().size, 2 * size + 1);
        EXPECT_EQ(liveBuffers(), buffers) << "visit " << visit;
        moved = moved || Skyloftball::matchModel.member(Skyloftball::matchModel.player).x != firstX;
    }
    EXPECT_TRUE(moved);
    EXPECT_EQ(gl->glGetError(), 0);
}

// A match left for the menu leaves no result button behind to reach.
TEST_F(OfflineGame, menuAfterAMatchHoldsNoResultButton)
{
    start(3);
    Skyloftball::changeScene(15);
    frame();
    ASSERT_NE(Skyloftball::mainMenuButton, nullptr);
    Skyloftball::matchModel.team1Score = Skyloftball::scoreLimit + 2;
    frame();
    Skyloftball::changeScene(1);
    EXPECT_EQ(Skyloftball::mainMenuButton, nullptr);
    EXPECT_EQ(Skyloftball::mainMenuButton2, nullptr);
    for (int i = 0; i < 10; ++i)
    {
        frame();
    }
    EXPECT_TRUE(Skyloftball::mainMenuSetup_);
    EXPECT_EQ(Skyloftball::screen->getActors().size, 0);
    EXPECT_EQ(gl->glGetError(), 0);
}

// The match's last orders hide its pause buttons; the next screen's first two buttons are not
// those, and its first frame comes before any step of its own.
TEST_F(OfflineGame, theMatchsLastButtonOrdersLeaveTheNextScreensButtonsAlone)
{
    start(3);
    Skyloftball::changeScene(15);
    frame();
    frame();
    ASSERT_EQ(Skyloftball::matchModel.buttonOrders().pauseButtons, std::optional<bool>(false));
    Skyloftball::changeScene(1);
    // The first two buttons of the stage, as the signed-in menu builds them.
    zid::TextButton* first = Skyloftball::addButton(u"Single Player", -40, 40, Skyloftball::frisbeeCol,
                                                    Skyloftball::col, 0.8f, nullptr);
    zid::TextButton* second =
        Skyloftball::addButton(u"Two Player", -40, 0, Skyloftball::col4, Skyloftball::col2, 0.8f, nullptr);
    frame();
    EXPECT_FALSE(first->isDisabled());
    EXPECT_FALSE(second->isDisabled());
    frame();
    EXPECT_FALSE(first->isDisabled());
    EXPECT_FALSE(second->isDisabled());
}

// --- End to end: the menu, a whole match by the driver, the result and back.

// What one driven match showed.
struct MatchPlay
{
    std::vector<std::string> checkpoints;
    bool stallPictured = false;
    bool arrowAnswered = false;
    long allocations = 0;
    int frames = 0;
};

class OfflineMatch : public OfflineGame
{
protected:
    // From the menu: team size 3 and limit 2 (offline nothing can be pressed, so they are set as
    // a configuration screen would), scene 15, then the driver's keys frame by frame until a
    // second after the end. With `pictures` the first stall frame with its arrow and both boxes
    // and the result are compared with their golden images. Allocations are counted from the
    // third frame of the match on.
    MatchPlay play(bool pictures)
    {
        MatchPlay seen;
        Skyloftball::teamSize = 3;
        Skyloftball::scoreLimit = 2;
        Skyloftball::changeScene(15);
        const rules::MatchModel& model = Skyloftball::matchModel;
        rules::test::CheckpointLog log;
        int endFrame = -1;
        for (int step = 0; step < 60 * 60 * 10 && (endFrame < 0 || step < endFrame + 60); ++step, ++frames)
        {
            const rules::KeySet keys = rules::test::MatchDriver::choose(model, heldBefore);
            {
                alloccount::CountAllocations counting;
                frameWith(keys);
                if (step >= 2)
                {
                    seen.allocations += counting.count();
                    ++seen.frames;
                }
            }
            EXPECT_EQ(gl->glGetError(), 0) << "after frame " << frames;
            log.after(step, model);
            const bool answered = model.member(model.player).directionWhenActive != rules::Direction::Empty ||
                                  model.member(model.player2).directionWhenActive != rules::Direction::Empty;
            seen.arrowAnswered = seen.arrowAnswered || (model.stallPhase && answered);
            if (!seen.stallPictured && count(rules::DrawKind::Arrow) == 1 &&
                count(rules::DrawKind::DuelBox) > 0)
            {
                seen.stallPictured = true;
                if (pictures)
                {
                    expectGolden("match_stall");
                }
            }
            if (endFrame < 0 && !model.gameContinues)
            {
                endFrame = step;
            }
        }
        for (const auto& c : log.seen)
        {
            seen.checkpoints.push_back(c.what);
        }
        if (pictures && endFrame >= 0)
        {
            expectGolden("match_result");
        }
        return seen;
    }

    // Clicks the winner's result button through the stage's touch entry points.
    void leaveByTheResultButton()
    {
        const int winner = Skyloftball::matchModel.winner();
        zid::ImageButton* result = winner == 1 ? Skyloftball::mainMenuButton : Skyloftball::mainMenuButton2;
        ASSERT_NE(result, nullptr);
        ASSERT_FALSE(result->isDisabled());
        const auto x = static_cast<int32_t>(result->getX() + result->getWidth() / 2);
        const auto y = static_cast<int32_t>(480 - (result->getY() + result->getHeight() / 2));
        Skyloftball::screen->touchDown(x, y, 0, 0);
        Skyloftball::screen->touchUp(x, y, 0, 0);
        EXPECT_EQ(Skyloftball::scene, 1);
        for (int i = 0; i < 5; ++i, ++frames)
        {
            frameWith({});
            EXPECT_EQ(gl->glGetError(), 0) << "after frame " << frames;
        }
    }
};

TEST_F(OfflineMatch, fromTheMenuToTheResultAndBack)
{
    start(2026);
    for (int i = 0; i < 60; ++i, ++frames)
    {
        frame();
        expectNoGlError();
    }
    expectGolden("offline_menu");

    const MatchPlay first = play(true);
    const rules::MatchModel& model = Skyloftball::matchModel;
    ASSERT_GE(first.checkpoints.size(), 4u);
    EXPECT_EQ(first.checkpoints.front(), "pullEnd");
    EXPECT_NE(std::find(first.checkpoints.begin(), first.checkpoints.end(), "stall"),
              first.checkpoints.end());
    EXPECT_NE(std::find(first.checkpoints.begin(), first.checkpoints.end(), "score"),
              first.checkpoints.end());
    ASSERT_EQ(first.checkpoints.back(), "end");
    EXPECT_TRUE(first.stallPictured);
    EXPECT_TRUE(first.arrowAnswered);
    const int winner = model.winner();
    ASSERT_NE(winner, 0);
    EXPECT_EQ(std::max(model.team1Score, model.team2Score), 2);
    EXPECT_EQ(texts(winner == 1 ? u"Team 1 Wins" : u"Team 2 Wins").size(), 1u);
    const int matchBuffers = liveBuffers();
    const int matchViews = static_cast<int>(screen().views().size());

    // Back on the menu the attract match replaces the match's members, as many as before, and no
    // result button is left to reach.
    leaveByTheResultButton();
    EXPECT_TRUE(Skyloftball::mainMenuSetup_);
    EXPECT_EQ(Skyloftball::mainMenuButton, nullptr);
    ASSERT_EQ(screen().views().size(), 7u);
    EXPECT_EQ(Skyloftball::screen2->getActors().size, 7);
    const int menuBuffers = liveBuffers();
    EXPECT_LE(menuBuffers, matchBuffers);
    EXPECT_EQ(matchViews, 7);
    EXPECT_EQ(texts(u"NO").size(), 1u);

    // A second match, with every picture, sound and font loaded by the first: its frames
    // allocate nothing from the third on. The text layout's run pool grows once to its high-water
    // mark (a duel text the first match did not show may need a run more): held here first.
    {
        zid::Pool<zid::GlyphLayoutRun>& runs = zid::Pools::get<zid::GlyphLayoutRun>(100);
        std::vector<zid::GlyphLayoutRun*> held;
        for (int i = 0; i < 32; ++i)
        {
            held.push_back(runs.obtain());
        }
        for (zid::GlyphLayoutRun* run : held)
        {
            runs.free(run);
        }
    }
    const MatchPlay second = play(false);
    ASSERT_EQ(second.checkpoints.back(), "end");
    EXPECT_EQ(second.allocations, 0) << "over " << second.frames << " frames";
    // Each match and menu disposed the members it replaced: a second round leaves no more.
    EXPECT_EQ(liveBuffers(), matchBuffers);
    leaveByTheResultButton();
    EXPECT_EQ(liveBuffers(), menuBuffers);
}

} // namespace
} // namespace skyloftball
