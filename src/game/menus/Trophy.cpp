/*
 * Runs the tournament winner's screen frame by frame. TrophyScreen::congratulate() does the set-up
 * while sceneChanged is still true, registers itself as the step hook, and then writes the texts
 * around the actors' turn. The set-up puts a single member into the match model and two actors on
 * the game stage; step() moves the model on, while the trophy draws and moves itself in act(). The
 * trophy picture sits in one static slot outside the trophies, which is why it has release
 * functions of its own.
 */
#include "game/menus/Trophy.hpp"

#include "Audio.hpp"
#include "Files.hpp"
#include "Zid.hpp"
#include "audio/Sound.hpp"
#include "files/FileHandle.hpp"
#include "game/TeamMember.hpp"
#include "game/match/ProfilePictures.hpp"
#include "game/menus/GameMenus.hpp"
#include "graphics/Camera.hpp"
#include "graphics/Color.hpp"
#include "graphics/Texture.hpp"
#include "graphics/g2d/BitmapFontCache.hpp"
#include "graphics/g2d/SpriteBatch.hpp"
#include "graphics/g2d/TextureRegion.hpp"
#include "scene/Stage.hpp"
#include "scene/ui/ImageButton.hpp"
#include "scene/ui/ImageButtonStyle.hpp"
#include "scene/utils/TiledDrawable.hpp"

#include <algorithm>

namespace skyloftball
{

namespace
{

// The one slot behind every trophy. Disposing any trophy empties it for all of them, and begin()
// fills it again at the next draw.
std::unique_ptr<zid::Texture>& trophyPicture()
{
    static std::unique_ptr<zid::Texture> body;
    return body;
}

} // namespace

using Trophy = Skyloftball::Trophy;

Trophy::Trophy()
{
    setPosition(START_X, START_Y);
}

void Trophy::act(float)
{
    begin();
    if (getX() < REST_X)
    {
        const auto steps = static_cast<float>(Skyloftball::gameStep.stepsThisFrame());
        // A frame may cover several steps, so the sum is capped: at x = 259 with 3 steps the
        // trophy stops at 260, not 262.
        setX(std::min(REST_X, getX() + steps));
    }
}

void Trophy::begin()
{
    std::unique_ptr<zid::Texture>& body = trophyPicture();
    if (body == nullptr)
    {
        body = std::make_unique<zid::Texture>(*zid::Zid::files->internal(PICTURE));
    }
    zid::SpriteBatch& batch = *Skyloftball::canvas;
    batch.setProjectionMatrix(Skyloftball::screen2->getCamera().combined);
    batch.begin();
    batch.setColor(zid::Color::WHITE);
    batch.draw(*body, getX() - 16, getY() - 20, 57, 64);
    batch.end();
}

void Trophy::dispose()
{
    releaseShared();
}

void Trophy::releaseShared()
{
    std::unique_ptr<zid::Texture>& body = trophyPicture();
    if (body != nullptr)
    {
        body->dispose();
        body.reset();
    }
}

void Trophy::dropShared() noexcept
{
    trophyPicture().reset();
}

TrophyScreen::~TrophyScreen()
{
    // No GL or OpenAL call here: the context may be gone.
    Trophy::dropShared();
}

void TrophyScreen::release()
{
    // Actors leave the stage before they are destroyed, since the stage holds plain pointers to
    // them. Each pointer is tested and then reset, so a second call finds nothing to do.
    if (member_ != nullptr)
    {
        member_->remove();
        member_->dispose();
        member_.reset();
    }
    if (trophy_ != nullptr)
    {
        trophy_->remove();
        trophy_->dispose();
        trophy_.reset();
    }
    // Needed for the case without a trophy; otherwise trophy_->dispose() has already emptied the
    // slot and this does nothing.
    Trophy::releaseShared();
    if (buttonTexture != nullptr)
    {
        buttonTexture->dispose();
        buttonTexture.reset();
    }
    if (cheer != nullptr)
    {
        cheer->dispose();
        cheer.reset();
    }
}

void TrophyScreen::stepModel()
{
    rules::StepInput in;
    in.scene = Skyloftball::scene;
    in.hasImg = Skyloftball::img != nullptr;
    Skyloftball::matchModel.step(in);
}

void TrophyScreen::step(const KeyLatch&)
{
    stepModel();
}

void TrophyScreen::setUp()
{
    rules::MatchModel& model = Skyloftball::matchModel;
    model.beginStep({});
    // Members of an earlier match go first, so that the winner added below is the only one in the
    // model.
    model.clearMembers();
    model.hasFrisbeeRain = false;

    // The winner's picture comes from the picture store only; a stored file that no longer
    // decodes is removed there and the disc stays plain.
    const std::optional<std::u16string>& own = Skyloftball::profilePic;
    PictureStore* store = ProfilePictures::pictureStore();
    if (!own.has_value() || *own == PictureStore::UNKNOWN || store == nullptr)
    {
        Skyloftball::img = nullptr;
    }
    else
    {
        Skyloftball::img.reset(store->texture(*own));
    }

    if (!Skyloftball::muted)
    {
        // Loaded at the first entry that is not muted, and kept for later ones.
        if (cheer == nullptr)
        {
            cheer = zid::Zid::audio->newSound(*zid::Zid::files->internal(u"Cheer.ogg"));
        }
        cheer->play();
    }

    if (buttonTexture == nullptr)
    {
        buttonTexture = std::make_unique<zid::Texture>(u"Button.bmp");
    }
    SceneOwner& owner = Skyloftball::sceneOwner;
    auto* region = owner.keep(std::make_unique<zid::TextureRegion>(buttonTexture.get(), 0, 0, 190, 55));
    auto* up = owner.keep(std::make_unique<zid::TiledDrawable>(region));
    auto* style = owner.keep(std::make_unique<zid::ImageButtonStyle>());
    style->imageUp = up;
    // Without a set colour the button looks the same under the pointer: both states share one
    // drawable.
    style->imageOver = Skyloftball::col.has_value() ? owner.keep(up->tint(*Skyloftball::col)) : up;
    Skyloftball::addButton(std::make_unique<zid::ImageButton>(style), Skyloftball::calculateCoord(-40, true),
                           Skyloftball::calculateCoord(-120, false), Skyloftball::sceneChanger(1));

    // The member and the trophy of an earlier entry left the stage with its scene.
    if (member_ != nullptr)
    {
        member_->dispose();
    }
    // The one id serves as team, player and view, so the model and the actor on the stage speak of
    // the same member.
    const rules::MemberId winner = model.addMember(320, 80);
    model.team1 = {winner};
    model.player = winner;
    model.numMembers = model.resetPositions = 1;
    member_ = std::make_unique<Skyloftball::TeamMember>(winner);
    Skyloftball::screen2->addActor(member_.get());
    // Drawn after the member, over its disc.
    trophy_ = std::make_unique<Trophy>();
    Skyloftball::screen2->addActor(trophy_.get());
    // The member draws the step's entries: the first frame has them too.
    stepModel();

    // Cleared at the end, so that congratulate() skips the set-up on the following frames.
    Skyloftball::sceneChanged = false;
}

void TrophyScreen::congratulate()
{
    if (Skyloftball::sceneChanged)
    {
        setUp();
    }
    Skyloftball::setStepHook(this);
    Skyloftball::clearScreen(Skyloftball::screenCol);
    zid::BitmapFontCache& text = *Skyloftball::text;
    text.setColor(Skyloftball::col.value_or(zid::Color::WHITE));
    Skyloftball::outputText(text, u"Congratulations!", 143, 380, 1.2f);
    text.setColor(Skyloftball::col2.value_or(zid::Color::WHITE));
    Skyloftball::outputText(text, u"You won the tournament and\nearned a trophy.", 113, 310, 0.8f);
    Skyloftball::activateActors();
    // The button is a bare image, so its caption is written separately, after the actors have had
    // their turn.
    zid::BitmapFontCache& label = *Skyloftball::mainMenuButtonText;
    label.setColor(zid::Color::BLACK);
    Skyloftball::outputText(label, u"Okay", 270, 210, 2.5f);
}

void GameMenus::congratulate()
{
    trophy.congratulate();
}

} // namespace skyloftball
