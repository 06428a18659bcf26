#include "game/MatchScreen.hpp"

#include "graphics/Texture.hpp"
#include "graphics/g2d/TextureRegion.hpp"
#include "graphics/glutils/ShapeRenderer.hpp"
#include "scene/Stage.hpp"
#include "scene/ui/ImageButton.hpp"
#include "scene/ui/ImageButtonStyle.hpp"
#include "scene/utils/TiledDrawable.hpp"

namespace skyloftball
{

namespace
{

// A result button: up image the 190 by 55 corner of "Button.bmp" tiled, over image that tinted
// in the team's colour. Its pictures and style pass to the scene owner.
zid::ImageButton* resultButton(zid::Texture& texture, const std::optional<zid::Color>& tint,
                               std::unique_ptr<zid::ChangeListener> listener)
{
    SceneOwner& owner = Skyloftball::sceneOwner;
    auto* region = owner.keep(std::make_unique<zid::TextureRegion>(&texture, 0, 0, 190, 55));
    auto* up = owner.keep(std::make_unique<zid::TiledDrawable>(region));
    auto* style = owner.keep(std::make_unique<zid::ImageButtonStyle>());
    style->imageUp = up;
    style->imageOver = tint.has_value() ? owner.keep(up->tint(*tint)) : up;
    auto button = std::make_unique<zid::ImageButton>(style);
    zid::ImageButton* raw = button.get();
    Skyloftball::addButton(std::move(button), 240, 170, std::move(listener));
    return raw;
}

} // namespace

MatchScreen::MatchScreen() = default;
MatchScreen::~MatchScreen() = default;

void MatchScreen::releaseViews()
{
    for (auto& view : members)
    {
        view->remove();
        view->dispose();
    }
    members.clear();
}

void MatchScreen::seedModel()
{
    rules::MatchModel& model = Skyloftball::matchModel;
    // A draw list left by an earlier match names members that are gone: empty it first.
    model.beginStep({});
    // Uniform in [0, 2^53): exact in a double, so the conversion cannot overflow.
    model.seed(static_cast<int64_t>(Skyloftball::random() * 9007199254740992.0));
}

void MatchScreen::addViews()
{
    releaseViews();
    for (rules::MemberId id : Skyloftball::matchModel.stageOrder)
    {
        members.push_back(std::make_unique<Skyloftball::TeamMember>(id));
        Skyloftball::screen2->addActor(members.back().get());
    }
}

void MatchScreen::setAttractGame()
{
    seedModel();
    Skyloftball::matchModel.setAttractGame(Skyloftball::teamSize);
    // The result buttons of an earlier match went with its scene.
    Skyloftball::mainMenuButton = nullptr;
    Skyloftball::mainMenuButton2 = nullptr;
    addViews();
}

void MatchScreen::setGame()
{
    rules::MatchModel& model = Skyloftball::matchModel;
    seedModel();
    model.setGame(Skyloftball::teamSize);

    Skyloftball::pastFileChooser = false;
    Skyloftball::opponentForfeited = false;
    Skyloftball::connectionLost = false;
    Skyloftball::pause_ = false;

    addViews();

    // The two pause buttons are the first actors of the (empty) button stage.
    Skyloftball::addButton(u"Resume", 0, 0, Skyloftball::col3, Skyloftball::col, 1, Skyloftball::unpauser());
    Skyloftball::addButton(u"Main Menu", 0, -55, Skyloftball::col4, Skyloftball::col2, 1,
                           Skyloftball::sceneChanger(1));
    Skyloftball::mainMenuButton = addResultButton(Skyloftball::col, Skyloftball::sceneChanger(1));
    Skyloftball::mainMenuButton2 = addResultButton(Skyloftball::col2, Skyloftball::sceneChanger(1));

    // The line renderers are made once and serve every later match.
    if (Skyloftball::lineShape1 == nullptr)
    {
        Skyloftball::lineShape1 = std::make_unique<zid::ShapeRenderer>();
    }
    if (Skyloftball::lineShape2 == nullptr)
    {
        Skyloftball::lineShape2 = std::make_unique<zid::ShapeRenderer>();
    }
    applyButtonOrders();
}

zid::ImageButton* MatchScreen::addResultButton(const std::optional<zid::Color>& tint,
                                               std::unique_ptr<zid::ChangeListener> listener)
{
    if (buttonTexture == nullptr)
    {
        buttonTexture = std::make_unique<zid::Texture>(u"Button.bmp");
    }
    return resultButton(*buttonTexture, tint, std::move(listener));
}

void MatchScreen::setOnlineViews()
{
    // The result buttons of an earlier match went with its scene.
    Skyloftball::mainMenuButton = nullptr;
    Skyloftball::mainMenuButton2 = nullptr;
    addViews();
}

void MatchScreen::step(const KeyLatch& keys)
{
    rules::MatchModel& model = Skyloftball::matchModel;
    Skyloftball::fillStepInput(model.nextInput(), keys);
    model.twoPlayerGame();
    Skyloftball::TeamMember::playSounds();
}

void MatchScreen::applyButtonOrders()
{
    // Orders belong to the scene whose step made them: on the first frame after a change (no step
    // of the new scene yet) the match's last orders would hide the first two buttons of the new
    // screen, which it takes for the pause buttons (the signed-in menu lost Single Player and Two
    // Player that way after an online match).
    if (Skyloftball::matchModel.input().scene != Skyloftball::scene)
    {
        return;
    }
    const rules::ButtonOrders& orders = Skyloftball::matchModel.buttonOrders();
    auto& actors = Skyloftball::screen->getActors();
    if (orders.pauseButtons.has_value())
    {
        for (int i = 0; i < 2 && i < actors.size; ++i)
        {
            if (auto* button = dynamic_cast<zid::Button*>(actors.get(i)))
            {
                button->setDisabled(!*orders.pauseButtons);
            }
        }
    }
    if (orders.resultButton.has_value() && Skyloftball::mainMenuButton != nullptr)
    {
        Skyloftball::mainMenuButton->setDisabled(!*orders.resultButton);
    }
    if (orders.resultButton2.has_value() && Skyloftball::mainMenuButton2 != nullptr)
    {
        Skyloftball::mainMenuButton2->setDisabled(!*orders.resultButton2);
    }
}

void MatchScreen::twoPlayerGame()
{
    // The hook runs the steps due from the next frame on; a scene change removes it.
    Skyloftball::setStepHook(this);
    const rules::MatchModel& model = Skyloftball::matchModel;
    Skyloftball::TeamMember::drawFrameEntries(0, model.actorDrawsBegin());
    applyButtonOrders();
    Skyloftball::activateActors();
    Skyloftball::TeamMember::drawFrameEntries(model.actorDrawsEnd(), model.drawList().size());
}

void MatchScreen::disposeMembers()
{
    releaseViews();
    if (buttonTexture != nullptr)
    {
        buttonTexture->dispose();
        buttonTexture.reset();
    }
}

} // namespace skyloftball
