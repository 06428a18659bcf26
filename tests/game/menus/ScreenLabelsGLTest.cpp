// Where the screens' texts fall, in the real game under Xvfb: every screen the menus, the level and
// the local match lay out is visited, and each text button's label must lie inside its button and
// the 640x480 window, each text drawn over an image button inside that button, and every other
// text inside the window. The result buttons' labels are also checked against golden pictures.

#include "game/FakeServices.hpp"
#include "game/GameGLSupport.hpp"
#include "game/MatchScreen.hpp"
#include "game/menus/GameMenus.hpp"
#include "graphics/g2d/BitmapFontCache.hpp"
#include "scene/Stage.hpp"
#include "scene/ui/ImageButton.hpp"
#include "scene/ui/Label.hpp"
#include "scene/ui/TextButton.hpp"
#include "utils/Text.hpp"

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace skyloftball
{
namespace
{

using S = Skyloftball;

constexpr float WORLD_WIDTH = 640;
constexpr float WORLD_HEIGHT = 480;

struct Box
{
    float left = 0;
    float bottom = 0;
    float right = 0;
    float top = 0;

    bool holds(const Box& inner) const
    {
        return inner.left >= left && inner.right <= right && inner.bottom >= bottom && inner.top <= top;
    }
};

std::string describe(const Box& b)
{
    std::ostringstream out;
    out << "x " << b.left << ".." << b.right << ", y " << b.bottom << ".." << b.top;
    return out.str();
}

Box boxOf(const zid::Actor& actor)
{
    return {actor.getX(), actor.getY(), actor.getX() + actor.getWidth(), actor.getY() + actor.getHeight()};
}

// Every text drawn in a frame, with the box it covers (its top-left corner is where it was drawn).
class TextRecorder : public Skyloftball::TextObserver
{
public:
    struct Drawn
    {
        std::u16string text;
        Box box;
        bool overImageButton = false;
    };

    void drawn(const zid::BitmapFontCache& cache, std::u16string_view text, float x, float y, float width,
               float height) override
    {
        texts.push_back({std::u16string(text),
                         {x, y - height, x + width, y},
                         &cache == Skyloftball::mainMenuButtonText.get()});
    }

    std::vector<Drawn> texts;
};

class ScreenLabelsGL : public testing::RunningGameGLTest
{
protected:
    void SetUp() override
    {
        RunningGameGLTest::SetUp();
        Services services = fakes.make();
        auto gameMenus = std::make_unique<GameMenus>();
        menus = gameMenus.get();
        services.menus = std::move(gameMenus);
        services.matches = std::make_unique<MatchScreen>();
        game = std::make_unique<Skyloftball>(CommandLine::Options{}, std::move(services));
        game->create();
        game->resize(640, 480);
        S::col = zid::Color::RED;
        S::col2 = zid::Color::BLUE;
        S::col3 = zid::Color::YELLOW;
        S::col4 = zid::Color::CYAN;
        S::screenCol = zid::Color::DARK_GRAY;
        S::frisbeeCol = zid::Color::ORANGE;
        S::teamSize = 3;
        S::scoreLimit = 3;
        S::levelShifter = 1;
        S::singlePlayerLevel = 1;
        S::muted = true;
        S::seedRandom(3);
        S::textObserver = &recorder;
    }

    void TearDown() override
    {
        S::textObserver = nullptr;
        S::muted = false;
        S::profilePic.reset();
        S::levelShifter = 0;
        menus->trophyScreen().release();
        RunningGameGLTest::TearDown();
    }

    void frame()
    {
        RunningGameGLTest::frame();
        ASSERT_EQ(zid::Zid::gl->glGetError(), 0u) << "scene " << S::scene;
    }

    // A few frames, the texts of the last one recorded.
    void settle(int frames = 3)
    {
        for (int i = 0; i < frames; ++i)
        {
            recorder.texts.clear();
            frame();
        }
    }

    void signInWithProfile()
    {
        S::internetConnection = true;
        S::lumcode.store(u"code");
        S::name.store(u"Annabelle Longname");
        S::loadedObjects.assign(static_cast<size_t>(S::REQUIRED_LOAD_OBJECTS), u"item");
    }

    void startLevel()
    {
        S::changeScene(5);
        settle(2);
    }

    // Keeps every rain item off the player's path, each row at the right edge, 100 above the last.
    static void parkRows()
    {
        rules::MatchModel& m = S::matchModel;
        for (size_t row = 0; row < m.frisbeeRain.size(); ++row)
        {
            for (rules::MemberId member : m.frisbeeRain[row])
            {
                m.member(member).x = 600;
                m.member(member).y = 100 + 100 * static_cast<float>(row);
            }
        }
    }

    // Level 1 lost as the clock runs out.
    void loseLevel()
    {
        startLevel();
        S::matchModel.timerMilliSecs = 1;
        for (int i = 0; i < 10 && !S::playerDefeated; ++i)
        {
            parkRows();
            frame();
        }
        ASSERT_TRUE(S::playerDefeated);
        // The buttons the result enables show from the frame after.
        settle(3);
    }

    // Level 1 won: the player picks up a frisbee, every target but one is taken away, and the
    // last steps into the throw once the frisbee is well away from the player.
    void winLevel()
    {
        using rules::FRISBEES;
        using rules::TARGETS;
        startLevel();
        rules::MatchModel& m = S::matchModel;
        parkRows();
        const rules::MemberId self = m.player;
        const rules::MemberId frisbee = m.frisbeeRain[FRISBEES][0];
        input.held = {zid::Input::Keys::RIGHT};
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
        while (m.frisbeeRain[TARGETS].size() > 1)
        {
            m.removeMember(m.frisbeeRain[TARGETS].back());
        }
        const rules::MemberId target = m.frisbeeRain[TARGETS][0];
        m.member(target).x = 600;
        m.member(target).y = 440;
        input.justPressed = {zid::Input::Keys::W};
        frame();
        input.justPressed.clear();
        for (int i = 0; i < 80 && !m.playerWins; ++i)
        {
            const bool far = m.member(frisbee).x - m.member(self).x > 150;
            m.member(target).x = far ? m.member(frisbee).x + 8 : 600;
            m.member(target).y = far ? m.member(frisbee).y : 440;
            frame();
        }
        ASSERT_TRUE(m.playerWins);
        settle(3);
    }

    // The texts and buttons of the screen shown now, against their bounds.
    void checkScreen(const std::string& screenName)
    {
        SCOPED_TRACE(screenName);
        const Box world{0, 0, WORLD_WIDTH, WORLD_HEIGHT};
        std::vector<Box> imageButtons;
        const auto& actors = S::screen->getActors();
        for (int32_t i = 0; i < actors.size; ++i)
        {
            zid::Actor* actor = actors.get(i);
            if (!actor->isVisible())
            {
                continue;
            }
            if (auto* button = dynamic_cast<zid::TextButton*>(actor))
            {
                const std::string text = zid::toUtf8(button->getText().toString());
                button->validate();
                zid::Label& label = *button->getLabel();
                label.validate();
                const Box buttonBox = boxOf(*button);
                EXPECT_TRUE(world.holds(buttonBox)) << "\"" << text << "\" at " << describe(buttonBox);
                // The label within the button, and its text as laid out no wider than the button.
                const Box labelBox{buttonBox.left + label.getX(), buttonBox.bottom + label.getY(),
                                   buttonBox.left + label.getX() + label.getWidth(),
                                   buttonBox.bottom + label.getY() + label.getHeight()};
                EXPECT_TRUE(buttonBox.holds(labelBox)) << "\"" << text << "\" label " << describe(labelBox)
                                                       << " on its button " << describe(buttonBox);
                EXPECT_LE(label.getGlyphLayout().width, button->getWidth()) << "\"" << text << "\"";
            }
            else if (dynamic_cast<zid::ImageButton*>(actor) != nullptr)
            {
                imageButtons.push_back(boxOf(*actor));
                EXPECT_TRUE(world.holds(imageButtons.back()))
                    << "image button at " << describe(imageButtons.back());
            }
        }
        EXPECT_FALSE(recorder.texts.empty());
        // A member's number or health rides on the member, which may stand at the field's edge or
        // come in from beyond it: those are no labels of the screen.
        const auto& entries = S::matchModel.drawList();
        const auto onMember = [&entries](const TextRecorder::Drawn& drawn)
        {
            return std::any_of(entries.begin(), entries.end(),
                               [&drawn](const rules::DrawEntry& e)
                               {
                                   return e.kind == rules::DrawKind::Member &&
                                          e.label != rules::LabelKind::None && e.labelX == drawn.box.left &&
                                          e.labelY == drawn.box.top;
                               });
        };
        for (const TextRecorder::Drawn& drawn : recorder.texts)
        {
            if (onMember(drawn))
            {
                continue;
            }
            const std::string text = zid::toUtf8(drawn.text);
            EXPECT_TRUE(world.holds(drawn.box)) << "\"" << text << "\" at " << describe(drawn.box);
            if (!drawn.overImageButton)
            {
                continue;
            }
            // The button under the label's first letter holds all of it.
            const Box* under = nullptr;
            for (const Box& b : imageButtons)
            {
                const float middle = (drawn.box.bottom + drawn.box.top) / 2;
                if (drawn.box.left >= b.left && drawn.box.left < b.right && middle >= b.bottom &&
                    middle <= b.top)
                {
                    under = &b;
                }
            }
            ASSERT_NE(under, nullptr) << "\"" << text << "\" at " << describe(drawn.box)
                                      << " is over none of " << imageButtons.size() << " buttons";
            EXPECT_TRUE(under->holds(drawn.box))
                << "\"" << text << "\" at " << describe(drawn.box) << " on its button " << describe(*under);
        }
    }

    testing::FakeServices fakes;
    GameMenus* menus = nullptr;
    TextRecorder recorder;
};

TEST_F(ScreenLabelsGL, everyScreensTextsFitTheirButtonsAndTheWindow)
{
    // The main menu offline, signed out and signed in.
    S::changeScene(1);
    settle();
    checkScreen("offline main menu");
    S::internetConnection = true;
    S::changeScene(1);
    S::mainMenuSetup_ = false;
    settle();
    checkScreen("signed-out main menu");
    signInWithProfile();
    S::changeScene(1);
    S::mainMenuSetup_ = false;
    settle();
    checkScreen("signed-in main menu");

    // The menus and configuration screens.
    struct SceneCase
    {
        const char* name;
        int32_t scene;
    };
    for (const SceneCase& c : {SceneCase{"match configuration", 3}, SceneCase{"colour configuration", 4},
                               SceneCase{"level select", 12}, SceneCase{"multiplayer menu", 18},
                               SceneCase{"online menu", 19}, SceneCase{"new online match", 22},
                               SceneCase{"joining a match", 28}, SceneCase{"new tournament", 33}})
    {
        S::changeScene(c.scene);
        settle();
        checkScreen(c.name);
    }
    S::profilePic = u"UnknownUser.png";
    S::changeScene(36);
    settle();
    checkScreen("trophy screen");

    // A level paused, lost and won.
    startLevel();
    S::pause_ = true;
    settle();
    checkScreen("paused level");
    ASSERT_NO_FATAL_FAILURE(loseLevel());
    checkScreen("lost level");
    ASSERT_NO_FATAL_FAILURE(winLevel());
    checkScreen("won level");

    // A local match paused and ended.
    S::changeScene(15);
    settle(2);
    S::pause_ = true;
    settle();
    checkScreen("paused match");
    S::pause_ = false;
    S::matchModel.team1Score = 3;
    settle();
    ASSERT_FALSE(S::matchModel.gameContinues);
    checkScreen("match result");
}

// The labels of the result buttons, as the player sees them: each inside its white button.
TEST_F(ScreenLabelsGL, resultButtonsShowTheirWholeLabels)
{
    ASSERT_NO_FATAL_FAILURE(loseLevel());
    expectGoldenRegion("result_button_main_menu", 240, 170, 190, 55);
    expectGoldenRegion("result_button_retry", 240, 110, 190, 55);

    ASSERT_NO_FATAL_FAILURE(winLevel());
    expectGoldenRegion("result_button_main_menu", 240, 170, 190, 55);
    expectGoldenRegion("result_button_next_level", 240, 110, 190, 55);

    S::changeScene(15);
    settle(2);
    S::matchModel.team1Score = 3;
    settle();
    ASSERT_FALSE(S::matchModel.gameContinues);
    expectGoldenRegion("result_button_main_menu", 240, 170, 190, 55);
}

} // namespace
} // namespace skyloftball
