// The single-player levels on screen: the level built in the rules model with a view per member,
// the pause buttons and the three result buttons; the model stepped once per game step; the
// frame's entries drawn around the stages. The win's reports go to the online client and the
// match link; members the rules take out leave the stage after the step that took them out (never
// during a stage's act pass) and are disposed with the level.

#include "game/MatchScreen.hpp"
#include "graphics/Texture.hpp"
#include "graphics/g2d/TextureRegion.hpp"
#include "scene/Stage.hpp"
#include "scene/ui/ImageButton.hpp"
#include "scene/ui/ImageButtonStyle.hpp"
#include "scene/utils/TiledDrawable.hpp"

namespace skyloftball
{

namespace
{

// A result button of a level at (x, y) leading to `scene`: up image the 190 by 55 corner of
// "Button.bmp" tiled, over image that tinted `col`. Its pictures and style pass to the scene
// owner.
zid::ImageButton* levelButton(zid::Texture& texture, float x, float y, int32_t scene)
{
    SceneOwner& owner = Skyloftball::sceneOwner;
    auto* region = owner.keep(std::make_unique<zid::TextureRegion>(&texture, 0, 0, 190, 55));
    auto* up = owner.keep(std::make_unique<zid::TiledDrawable>(region));
    auto* style = owner.keep(std::make_unique<zid::ImageButtonStyle>());
    style->imageUp = up;
    style->imageOver = Skyloftball::col.has_value() ? owner.keep(up->tint(*Skyloftball::col)) : up;
    auto button = std::make_unique<zid::ImageButton>(style);
    zid::ImageButton* raw = button.get();
    Skyloftball::addButton(std::move(button), x, y, Skyloftball::sceneChanger(scene));
    return raw;
}

void disable(zid::Button* button, const std::optional<bool>& enabled)
{
    if (button != nullptr && enabled.has_value())
    {
        button->setDisabled(!*enabled);
    }
}

} // namespace

bool MatchScreen::lastSetUpWasLevel() const
{
    return Skyloftball::matchModel.hasFrisbeeRain;
}

void MatchScreen::setSinglePlayerGame(bool next)
{
    rules::MatchModel& model = Skyloftball::matchModel;
    // A draw list left by an earlier match or level names members that are gone: empty it first.
    model.beginStep({});
    model.seed(static_cast<int64_t>(Skyloftball::random() * 9007199254740992.0));
    model.singlePlayerLevel = Skyloftball::singlePlayerLevel < 1 ? 1 : Skyloftball::singlePlayerLevel;
    model.setSinglePlayerGame(next);
    buildLevel();
}

void MatchScreen::setTimedSinglePlayerGame(int32_t timeLimit)
{
    rules::MatchModel& model = Skyloftball::matchModel;
    model.beginStep({});
    model.seed(static_cast<int64_t>(Skyloftball::random() * 9007199254740992.0));
    model.singlePlayerLevel = Skyloftball::singlePlayerLevel < 1 ? 1 : Skyloftball::singlePlayerLevel;
    model.setTimedSinglePlayerGame(timeLimit);
    buildLevel();
}

void MatchScreen::buildLevel()
{
    const rules::MatchModel& model = Skyloftball::matchModel;
    Skyloftball::otherPlayerAcceptsBeatenNotifications.reset();
    Skyloftball::announcedLevel = Skyloftball::NO_LEVEL;
    Skyloftball::otherPlayerAcceptsLevelNotifications = false;
    Skyloftball::updatedTime = false;
    Skyloftball::updatedLevel = false;
    Skyloftball::pause_ = false;
    Skyloftball::opponentForfeited = false;
    Skyloftball::connectionLost = false;
    Skyloftball::singlePlayerLevel = model.singlePlayerLevel;
    Skyloftball::secs = 0;
    mirrorLevelState();

    releaseViews();
    for (rules::MemberId id : model.stageOrder)
    {
        members.push_back(std::make_unique<Skyloftball::TeamMember>(id));
        Skyloftball::screen2->addActor(members.back().get());
    }

    Skyloftball::addButton(u"Resume", 0, 0, Skyloftball::col3, Skyloftball::col, 1, Skyloftball::unpauser());
    Skyloftball::addButton(u"Main Menu", 0, -55, Skyloftball::col4, Skyloftball::col2, 1,
                           Skyloftball::sceneChanger(1));
    if (buttonTexture == nullptr)
    {
        buttonTexture = std::make_unique<zid::Texture>(u"Button.bmp");
    }
    Skyloftball::mainMenuButton = levelButton(*buttonTexture, 240, 170, 1);
    Skyloftball::nextLevelButton = levelButton(*buttonTexture, 240, 110, 11);
    Skyloftball::retryButton = levelButton(*buttonTexture, 240, 110, 5);
    Skyloftball::mainMenuButton2 = nullptr;
    applyLevelOrders();
}

void MatchScreen::mirrorLevelState()
{
    const rules::MatchModel& model = Skyloftball::matchModel;
    Skyloftball::playerHealth = model.playerHealth;
    Skyloftball::timerMilliSecs = model.timerMilliSecs;
    Skyloftball::playerDefeated = model.playerDefeated;
    Skyloftball::playerWins = model.playerWins;
    Skyloftball::updatedLevel = model.updatedLevel;
}

void MatchScreen::applyLevelOrders()
{
    const rules::ButtonOrders& orders = Skyloftball::matchModel.buttonOrders();
    auto& actors = Skyloftball::screen->getActors();
    if (orders.pauseButtons.has_value())
    {
        for (int i = 0; i < 2 && i < actors.size; ++i)
        {
            disable(dynamic_cast<zid::Button*>(actors.get(i)), orders.pauseButtons);
        }
    }
    disable(Skyloftball::mainMenuButton, orders.mainMenuButton);
    disable(Skyloftball::nextLevelButton, orders.nextLevelButton);
    disable(Skyloftball::retryButton, orders.retryButton);
}

void MatchScreen::levelStep(const KeyLatch& keys)
{
    rules::MatchModel& model = Skyloftball::matchModel;
    // A level reads only these: the rest of the record stands as a fresh one (no online match,
    // forfeit or lost connection of an earlier screen).
    rules::StepInput& in = model.nextInput();
    in = {};
    in.held = rules::keySetOf([&keys](int32_t code) { return keys.isKeyPressed(code); });
    in.pressed = rules::keySetOf([&keys](int32_t code) { return keys.isKeyJustPressed(code); });
    in.scene = Skyloftball::scene;
    in.pause = Skyloftball::pause_;
    in.hasImg = Skyloftball::img != nullptr;
    // The online client sets updatedTime once a better time is saved.
    model.updatedTime = Skyloftball::updatedTime;
    model.onePlayerGame();
    mirrorLevelState();
    Skyloftball::TeamMember::playSounds();

    for (const rules::LevelEvent& e : model.levelEvents())
    {
        switch (e.kind)
        {
        case rules::LevelEventKind::LevelTime:
            Skyloftball::onlineService().reportLevelTime(e.level, e.time);
            break;
        case rules::LevelEventKind::HighestLevel:
            Skyloftball::onlineService().reportHighestLevel(e.level);
            break;
        case rules::LevelEventKind::TellFriends:
            Skyloftball::matchLink().tellFriends(e.level);
            break;
        }
    }

    // Members taken out in this step leave the stage and release their renderer; the records
    // and the views stay until the level is replaced.
    for (auto& view : members)
    {
        if (view->hasParent() && model.member(view->member).removed)
        {
            view->remove();
            view->dispose();
        }
    }
}

void MatchScreen::onePlayerGame()
{
    // The hook runs the steps due from the next frame on; a scene change removes it.
    Skyloftball::setStepHook(&levelStepper);
    const rules::MatchModel& model = Skyloftball::matchModel;
    Skyloftball::TeamMember::drawFrameEntries(0, model.actorDrawsBegin());
    applyLevelOrders();
    Skyloftball::activateActors();
    Skyloftball::TeamMember::drawFrameEntries(model.actorDrawsEnd(), model.drawList().size());
}

} // namespace skyloftball
