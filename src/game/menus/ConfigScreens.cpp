/*
 * Shows the colour, match and level set-up screens and lets the player change their values. Each
 * screen method runs once a frame: it clears the screen, draws its texts from the current values,
 * and builds its buttons only while Skyloftball::buttonsRegulated is false. The button actions
 * write straight to Skyloftball's shared settings, save through the online client when there is
 * one, and mostly end in a scene change, after which the next frame builds again. The swatch
 * textures belong to ConfigScreens, while the regions, drawables and styles that point at them
 * belong to the scene owner; makeSwatchPictures therefore has to run before addSwatches, and hands
 * the old textures to that owner.
 */
#include "game/menus/ConfigScreens.hpp"

#include "game/ScreenListeners.hpp"
#include "game/Skyloftball.hpp"
#include "game/menus/GameMenus.hpp"
#include "game/online/OnlineClient.hpp"
#include "graphics/Color.hpp"
#include "graphics/Pixmap.hpp"
#include "graphics/Texture.hpp"
#include "graphics/g2d/BitmapFontCache.hpp"
#include "graphics/g2d/TextureRegion.hpp"
#include "scene/Stage.hpp"
#include "scene/ui/ImageButton.hpp"
#include "scene/ui/ImageButtonStyle.hpp"
#include "scene/ui/TextButton.hpp"
#include "scene/utils/ChangeListener.hpp"
#include "scene/utils/TiledDrawable.hpp"

#include <cstdlib>
#include <functional>
#include <string>
#include <utility>

namespace skyloftball
{

namespace
{

using Colour = std::optional<zid::Color>;

// The web client, or none (offline, or a test's fake service): then nothing is sent.
OnlineClient* client()
{
    // The pointer form of the cast gives null for any other service instead of throwing, so
    // callers test the result before each save.
    return dynamic_cast<OnlineClient*>(&Skyloftball::onlineService());
}

// A swatch: tells its screen when the stage lets it go. A scene change clears buttonsRegulated
// before it clears the stages, so the textures are released then; the game's end clears the
// stages with the flag still set and maybe no context left, and the textures are only dropped.
class SwatchButton : public zid::ImageButton
{
public:
    SwatchButton(zid::ImageButtonStyle* style_, ConfigScreens& owner_) : ImageButton(style_), owner(owner_) {}

protected:
    void setStage(zid::Stage* stage_) override
    {
        // Worked out before the base call, which changes what getStage returns. Being set on a
        // stage for the first time, or moved between stages, does not count as leaving.
        const bool leaving = stage_ == nullptr && getStage() != nullptr;
        ImageButton::setStage(stage_);
        if (leaving && !Skyloftball::buttonsRegulated)
        {
            // Releases the textures of all the swatches, not just this one's; the other swatches
            // leaving the same stage call it again.
            owner.releaseSwatches();
        }
    }

private:
    // A plain reference: the ConfigScreens object must outlive its buttons.
    ConfigScreens& owner;
};

// One swatch of a screen: the colour field it shows and sets, and its profile column.
struct SwatchField
{
    // Points at one of Skyloftball's static colours, so a press changes the colour that the rest
    // of the game reads.
    Colour* field;
    std::u16string_view column;
};

// In the order of the swatch rows: first, second, third, fourth, field, frisbee colour.
const std::array<SwatchField, ConfigScreens::SWATCHES>& swatchFields()
{
    // The position in this table is the swatch's index everywhere: in the textures, in the PLACES
    // tables of both screens and in FIELD_SWATCH. A change of order has to be made in all of them.
    static const std::array<SwatchField, ConfigScreens::SWATCHES> fields = {{
        {&Skyloftball::col, u"color1"},
        {&Skyloftball::col2, u"color2"},
        {&Skyloftball::col3, u"color3"},
        {&Skyloftball::col4, u"color4"},
        {&Skyloftball::screenCol, u"fieldcolor"},
        {&Skyloftball::frisbeeCol, u"frisbeecolor"},
    }};
    return fields;
}

// The index of the field colour in swatchFields, counted from 0.
constexpr size_t FIELD_SWATCH = 4;

zid::Color shown(const Colour& colour)
{
    // A colour not set yet is drawn white.
    return colour.value_or(zid::Color::WHITE);
}

// A number as text in `out`, without allocating (the texts are drawn every frame).
std::u16string_view decimal(int32_t value, std::array<char16_t, 12>& out)
{
    // Fills the buffer from its end, so the digits need no reversing. For -45 it writes 5 at index
    // 11, 4 at 10 and the sign at 9, and returns the last three characters. The longest value,
    // -2147483648, takes 11 of the 12 places.
    size_t at = out.size();
    // Widened before the sign is turned, because the lowest int32_t has no positive counterpart in
    // 32 bits.
    int64_t rest = value;
    const bool negative = rest < 0;
    rest = negative ? -rest : rest;
    // The body runs at least once, so 0 gives "0" and not an empty text.
    do
    {
        out[--at] = static_cast<char16_t>(u'0' + rest % 10);
        rest /= 10;
    } while (rest != 0);
    if (negative)
    {
        out[--at] = u'-';
    }
    // The view points into `out`, so the caller's buffer must outlive it.
    return std::u16string_view(out.data() + at, out.size() - at);
}

// One line of a screen's fixed text. The colour is held by pointer, so the value is read when the
// text is drawn and a colour just changed shows without a rebuild.
struct Text
{
    std::u16string_view words;
    float x;
    float y;
    float scale;
    const Colour* colour;
};

void drawTexts(const Text* texts, size_t count)
{
    for (size_t i = 0; i < count; ++i)
    {
        // All texts share one font object, so its colour has to be set again before each of them.
        Skyloftball::text->setColor(shown(*texts[i].colour));
        Skyloftball::outputText(*Skyloftball::text, texts[i].words, texts[i].x, texts[i].y, texts[i].scale);
    }
}

void drawNumber(int32_t value, float x, float y, const Colour& colour)
{
    // Backs the view that decimal returns, and so has to live until the text is drawn.
    std::array<char16_t, 12> digitsOf{};
    Skyloftball::text->setColor(shown(colour));
    Skyloftball::outputText(*Skyloftball::text, decimal(value, digitsOf), x, y, 1);
}

int32_t sceneShown()
{
    return Skyloftball::scene.load();
}

// Saves a stepper's new value with the scene shown.
void saveNumber(std::u16string_view column, int32_t value)
{
    // Without a web client the new value still holds in memory; it is just not saved.
    if (OnlineClient* web = client())
    {
        web->updateData(column, value, sceneShown());
    }
}

// A stepper of `value` between `low` and `high` that wraps at either end.
int32_t stepWrapping(int32_t value, int32_t by, int32_t low, int32_t high)
{
    // A step past an end lands on the opposite end and carries no remainder. Between 2 and 7, a
    // step up from 7 gives 8 and so 2, and a step down from 2 gives 1 and so 7.
    const int32_t next = value + by;
    if (next < low)
    {
        return high;
    }
    if (next > high)
    {
        return low;
    }
    return next;
}

// randomize: new settings and colours, saved, and the screen built again at once.
void randomize(bool matchSettings)
{
    // The new values must be in place before they are saved and before the screen is built from
    // them.
    Skyloftball::onlineService().set(matchSettings);
    if (OnlineClient* web = client())
    {
        web->updateColors();
    }
    // Changes to the scene already shown, to force a new build: the swatch pictures and the places
    // of the plus buttons are worked out only when a screen is built.
    Skyloftball::changeScene(sceneShown());
}

constexpr float SCALE_STEPPER = 1.5f;

} // namespace

ConfigScreens::ConfigScreens() = default;

// Defined here, where zid::Texture is a complete type, as destroying the owned textures requires.
ConfigScreens::~ConfigScreens() = default;

int32_t ConfigScreens::digits(int32_t value) noexcept
{
    // Counts the digits without the sign: 0 and 9 give 1, 10 gives 2, -45 gives 2. Widened so that
    // the lowest int32_t can be negated. The screens use the count to move a plus button clear of
    // a longer number.
    int64_t rest = value;
    rest = rest < 0 ? -rest : rest;
    int32_t count = 1;
    while (rest >= 10)
    {
        rest /= 10;
        ++count;
    }
    return count;
}

void ConfigScreens::releaseSwatches()
{
    // Disposes the textures but keeps the objects, because regions of the current scene may still
    // point at them. makeSwatchPictures later hands the objects over.
    for (auto& texture : textures)
    {
        if (texture != nullptr)
        {
            texture->dispose();
        }
    }
}

int32_t ConfigScreens::liveSwatches() const noexcept
{
    int32_t live = 0;
    for (const auto& texture : textures)
    {
        // An object that is still held is not enough to count: after a release the pointers
        // remain, so the texture handle decides.
        live += texture != nullptr && texture->getTextureObjectHandle() != 0 ? 1 : 0;
    }
    return live;
}

void ConfigScreens::makeSwatchPictures()
{
    // The last build's textures go now. Their objects pass to the scene owner, beside the
    // regions and swatches that may still point at them until the scene's objects are destroyed.
    releaseSwatches();
    const auto& fields = swatchFields();
    for (size_t i = 0; i < fields.size(); ++i)
    {
        // Null at the first build, when there is nothing to hand over.
        if (textures[i] != nullptr)
        {
            Skyloftball::sceneOwner.keep(std::move(textures[i]));
        }
        zid::Pixmap picture(SWATCH_WIDTH, SWATCH_HEIGHT, zid::Pixmap::Format::RGBA8888);
        if (i == FIELD_SWATCH)
        {
            // Left transparent: the field colour the screen is cleared to shows inside the frame.
            picture.setColor(shown(Skyloftball::frisbeeCol));
            // Draws just the outline, in the frisbee colour, so the frame stands out from the
            // field.
            picture.drawRectangle(0, 0, SWATCH_WIDTH, SWATCH_HEIGHT);
        }
        else
        {
            picture.setColor(shown(*fields[i].field));
            picture.fillRectangle(0, 0, SWATCH_WIDTH, SWATCH_HEIGHT);
        }
        // The texture takes its pixels from the picture, so the picture is disposed after this
        // line and not before.
        textures[i] = std::make_unique<zid::Texture>(picture);
        picture.dispose();
    }
}

void ConfigScreens::addSwatches(const float (&places)[SWATCHES][2])
{
    SceneOwner& owner = Skyloftball::sceneOwner;
    const auto& fields = swatchFields();
    for (size_t i = 0; i < fields.size(); ++i)
    {
        // The region takes a raw pointer to the texture, so makeSwatchPictures must have run in
        // the same build. The scene owner keeps region, drawable and style alive for as long as
        // the button can use them.
        auto* region = owner.keep(std::make_unique<zid::TextureRegion>(textures[i].get()));
        auto* up = owner.keep(std::make_unique<zid::TiledDrawable>(region));
        auto* style = owner.keep(std::make_unique<zid::ImageButtonStyle>());
        style->imageUp = up;
        // A copy, captured by value in the action, so the action does not depend on this loop's
        // variables.
        const SwatchField field = fields[i];
        // Each press takes the colour at the current index and moves the index on, so repeated
        // presses walk through the colours. The index is shared by all swatches: pressing one also
        // changes what the next one will pick.
        Skyloftball::addButton(std::make_unique<SwatchButton>(style, *this), places[i][0], places[i][1],
                               action(
                                   [field]
                                   {
                                       // The index as it stands before the call, which advances it.
                                       const zid::Color picked =
                                           Skyloftball::makeColor(Skyloftball::colorInd);
                                       *field.field = picked;
                                       // The colour is already set at this point; without a client
                                       // it lasts for this run alone.
                                       if (OnlineClient* web = client())
                                       {
                                           web->updateData(field.column, picked.toString(), sceneShown());
                                       }
                                   }));
    }
}

// `next` is the scene that the Next button leads to, and it also chooses the way back. The method
// is called every frame, but the buttons keep the value that was given when they were built.
void ConfigScreens::colorOnlyConfig(int32_t next)
{
    using S = Skyloftball;
    S::clearScreen(S::screenCol);
    // True on the first frame after a scene change. Without this guard each frame would add
    // another set of buttons.
    if (!S::buttonsRegulated)
    {
        makeSwatchPictures();
        // On the way to level select (12) Back returns to scene 1, and on every other way to scene
        // 19.
        S::addButton(u"Back", -70, -250, S::col3, S::col, 1, S::sceneChanger(next == 12 ? 1 : 19));
        S::addButton(u"Next", 70, -250, S::col4, S::col2, 1,
                     action(
                         [next]
                         {
                             // Scenes 24 and 30 are entered with the online mode off; the flag is
                             // cleared before the scene changes.
                             if (next == 24 || next == 30)
                             {
                                 S::online = false;
                             }
                             if (next == 38)
                             {
                                 // The join's acknowledgement shows the lobby; until then this
                                 // screen stays up.
                                 if (OnlineClient* web = client())
                                 {
                                     web->updateMembership(S::matchHost, false);
                                 }
                                 return;
                             }
                             S::changeScene(next);
                         }));
        // False asks for new values without the match settings, which this screen does not show;
        // twoPlayerConfig passes true.
        S::addButton(u"randomize", 0, 70, S::frisbeeCol, std::nullopt, 1, action([] { randomize(false); }));
        // In the order of swatchFields, two to a row: the third pair, 180 and 250, is the third
        // colour's swatch, which stands by "Enemy Color".
        static constexpr float PLACES[SWATCHES][2] = {{180, 300}, {520, 300}, {180, 250},
                                                      {520, 250}, {180, 200}, {520, 200}};
        addSwatches(PLACES);
        // Set at the end of the build. It also tells the swatches that a later departure from the
        // stage is not a scene change, until the scene change clears it.
        S::buttonsRegulated = true;
    }
    // Made anew each frame, outside the build, so the texts follow a colour as soon as it changes.
    const Text texts[] = {
        {u"Game", 186, 450, 1, &S::col},           {u"Customization", 290, 450, 1, &S::col2},
        {u"Your Color", 20, 325, 0.7f, &S::col},   {u"Shield Color", 350, 325, 0.7f, &S::col2},
        {u"Enemy Color", 20, 275, 0.7f, &S::col3}, {u"Target Color", 350, 275, 0.7f, &S::col4},
        {u"Field Color", 20, 225, 0.7f, &S::col4}, {u"Frisbee Color", 350, 225, 0.7f, &S::frisbeeCol},
    };
    drawTexts(texts, std::size(texts));
    S::activateActors();
}

// Serves ordinary and tournament set-ups alike; 34 as `next` means a tournament and adds the
// brackets line with its steppers.
void ConfigScreens::twoPlayerConfig(int32_t next)
{
    using S = Skyloftball;
    S::clearScreen(S::screenCol);
    const bool tournament = next == 34;
    const Text texts[] = {
        {u"Game", 186, 450, 1, &S::col},           {u"Customization", 290, 450, 1, &S::col2},
        {u"Team 1 Color", 20, 325, 0.7f, &S::col}, {u"Team 2 Color", 350, 325, 0.7f, &S::col2},
        {u"Third Color", 20, 275, 0.7f, &S::col3}, {u"Fourth Color", 350, 275, 0.7f, &S::col4},
        {u"Field Color", 20, 225, 0.7f, &S::col4}, {u"Frisbee Color", 350, 225, 0.7f, &S::frisbeeCol},
        {u"Team Size", 20, 175, 0.7f, &S::col2},   {u"Score Limit", 280, 176, 0.7f, &S::col4},
    };
    drawTexts(texts, std::size(texts));
    // Read from the settings every frame, so a stepper's press shows at once without a rebuild.
    drawNumber(S::teamSize, 182, 180, S::col2);
    drawNumber(S::scoreLimit, 462, 179, S::col4);
    if (tournament)
    {
        const Text brackets[] = {{u"Brackets", 20, 125, 0.7f, &S::col3}};
        drawTexts(brackets, 1);
        drawNumber(S::brackets, 174, 128, S::col3);
    }

    if (!S::buttonsRegulated)
    {
        makeSwatchPictures();
        // Back leads to scene 18 when the next scene is 6, otherwise to scene 19.
        S::addButton(u"Back", -70, -250, S::col3, S::col, 1, S::sceneChanger(next == 6 ? 18 : 19));
        S::addButton(u"Next", 70, -250, S::col4, S::col2, 1,
                     action(
                         [next]
                         {
                             OnlineClient* web = client();
                             if (next == 23)
                             {
                                 // Scene 23 opens an online match with this player as host. The
                                 // flags of an earlier match are reset first, so the new one does
                                 // not start out as deleted, ended or part of a tournament.
                                 S::matchHost = true;
                                 S::deletedMatch = false;
                                 S::matchEnded = false;
                                 S::isTourney = false;
                                 // The match gets its own copies, so later changes on this screen
                                 // do not alter a match already made.
                                 S::onlineMatchTeamSize = S::teamSize;
                                 S::onlineMatchScoreLimit = S::scoreLimit;
                                 // The cast cuts off the fraction: a random value of 0.3 gives
                                 // 0.6, so 0 and player 1; a value of 0.7 gives 1.4, so 1 and
                                 // player 2.
                                 S::startingPlayer = 1 + static_cast<int32_t>(S::random() * 2);
                                 if (web != nullptr)
                                 {
                                     // The service is told whether player 1 starts, which must be
                                     // the same choice that was just stored.
                                     web->addMatch(S::startingPlayer == 1);
                                 }
                             }
                             else
                             {
                                 S::online = false;
                             }
                             // Returns without a scene change, unlike the other ways out of this
                             // action, and so leaves the current screen up.
                             if (next == 34)
                             {
                                 // The confirmation comes with the service's acceptance, so a
                                 // refusal never reads as a tournament made; the saving overlay
                                 // shows meanwhile.
                                 if (web != nullptr)
                                 {
                                     web->addTournament();
                                 }
                                 return;
                             }
                             S::changeScene(next);
                         }));
        // The steppers for the team size wrap between 2 and 7. Both actions use the same bounds
        // and the same column, so a change of range has to be made in both.
        S::addButton(u"-", -100, -150, S::col3, S::col, SCALE_STEPPER,
                     action(
                         []
                         {
                             S::teamSize = stepWrapping(S::teamSize, -1, 2, 7);
                             saveNumber(u"teamsize", S::teamSize);
                         }));
        zid::TextButton* teamUp = S::addButton(u"+", -55, -150, S::col4, S::col, SCALE_STEPPER,
                                               action(
                                                   []
                                                   {
                                                       S::teamSize = stepWrapping(S::teamSize, 1, 2, 7);
                                                       saveNumber(u"teamsize", S::teamSize);
                                                   }));
        // Moves the button right by 20 for each digit after the first. With a range of 2 to 7
        // there is a single digit, and the shift is 0.
        teamUp->setX(S::calculateCoord(-55, true) + 20.0f * static_cast<float>(digits(S::teamSize) - 1));
        // The score limit wraps between 1 and 15: one step down from 1 gives 15.
        S::addButton(u"-", 180, -150, S::col, S::col4, SCALE_STEPPER,
                     action(
                         []
                         {
                             S::scoreLimit = stepWrapping(S::scoreLimit, -1, 1, 15);
                             saveNumber(u"scorelimit", S::scoreLimit);
                         }));
        zid::TextButton* scoreUp = S::addButton(u"+", 227, -150, S::col2, S::col4, SCALE_STEPPER,
                                                action(
                                                    []
                                                    {
                                                        S::scoreLimit = stepWrapping(S::scoreLimit, 1, 1, 15);
                                                        saveNumber(u"scorelimit", S::scoreLimit);
                                                    }));
        // Here the shift does occur: a limit of 9 gives 0 and a limit of 15 gives 20. It is worked
        // out at the build, not at each press.
        scoreUp->setX(S::calculateCoord(227, true) + 20.0f * static_cast<float>(digits(S::scoreLimit) - 1));
        // The same condition as for the brackets text above, so the number and its buttons appear
        // together.
        if (tournament)
        {
            S::addButton(u"-", -110, -200, S::col3, S::col2, SCALE_STEPPER,
                         action(
                             []
                             {
                                 S::brackets = stepWrapping(S::brackets, -1, 2, 7);
                                 saveNumber(u"brackets", S::brackets);
                             }));
            S::addButton(u"+", -63, -200, S::col4, S::col2, SCALE_STEPPER,
                         action(
                             []
                             {
                                 S::brackets = stepWrapping(S::brackets, 1, 2, 7);
                                 saveNumber(u"brackets", S::brackets);
                             }));
        }
        S::addButton(u"randomize", 0, 70, S::frisbeeCol, std::nullopt, 1, action([] { randomize(true); }));
        // The order is again that of swatchFields. The places differ from those of the other
        // screen, as the labels beside them do.
        static constexpr float PLACES[SWATCHES][2] = {{185, 300}, {515, 300}, {166, 250},
                                                      {511, 250}, {165, 200}, {525, 200}};
        addSwatches(PLACES);
        S::buttonsRegulated = true;
    }
    S::activateActors();
}

// Chooses the single-player level, from 1 up to one past Skyloftball::hspl, and the shift by which
// the level buttons move it.
void ConfigScreens::levelSelect()
{
    using S = Skyloftball;
    S::clearScreen(S::screenCol);
    if (!S::buttonsRegulated)
    {
        S::addButton(u"See Time Leaderboard", -70, -50, S::frisbeeCol, S::col3, 1,
                     action(
                         []
                         {
                             // Set before the scene change, so the leaderboard opens at level 1.
                             S::leaderboardLevel = 1;
                             S::changeScene(13);
                         }));
        S::addButton(u"See Level Leaderboard", -70, -100, S::col4, S::col3, 1, S::sceneChanger(16));
        S::addButton(u"Back", -70, -250, S::col3, S::col, 1, S::sceneChanger(4));
        S::addButton(u"Next", 70, -250, S::col4, S::col2, 1, S::sceneChanger(8));
        // The level steppers move without a bound; this build brings the level back in range.
        if (S::singlePlayerLevel > 1)
        {
            // Built only above level 1. A press may go below the range: level 3 with a shift of 5
            // becomes -2, and the rebuild it asks for then sets the level to 1 and leaves this
            // button out.
            S::addButton(u"-", 40, 70, S::col, S::col3, SCALE_STEPPER,
                         action(
                             []
                             {
                                 S::singlePlayerLevel -= S::levelShifter;
                                 S::changeScene(12);
                             }));
        }
        else
        {
            S::singlePlayerLevel = 1;
        }
        // The highest level offered is hspl + 1. With hspl at 10, level 9 and a shift of 5 the
        // press gives 14; the rebuild sets 11 and builds no plus button.
        if (S::singlePlayerLevel < S::hspl + 1)
        {
            zid::TextButton* up = S::addButton(u"+", 90, 70, S::col2, S::col4, SCALE_STEPPER,
                                               action(
                                                   []
                                                   {
                                                       S::singlePlayerLevel += S::levelShifter;
                                                       S::changeScene(12);
                                                   }));
            // Replaces the x given to addButton with an absolute one: 350 for a level of one
            // digit, 370 for two. Each level press rebuilds the screen, so the place follows the
            // number.
            up->setX(350 + 20.0f * static_cast<float>(digits(S::singlePlayerLevel) - 1));
        }
        else
        {
            S::singlePlayerLevel = S::hspl + 1;
        }
        // The shift is held to its bounds at each press: with saving off the buttons stay as built.
        if (S::levelShifter > MIN_SHIFT)
        {
            // Unlike the level buttons, the shift buttons ask for no scene change themselves, so
            // their actions have to test the bound again.
            S::addButton(u"-", 140, 30, S::col, S::col3, SCALE_STEPPER,
                         action(
                             []
                             {
                                 if (S::levelShifter > MIN_SHIFT)
                                 {
                                     --S::levelShifter;
                                     saveNumber(u"levelshifter", S::levelShifter);
                                 }
                             }));
        }
        if (S::levelShifter < MAX_SHIFT)
        {
            // Added at the same place as the minus button; the setX below moves it to its real
            // place.
            zid::TextButton* up = S::addButton(u"+", 140, 30, S::col2, S::col4, SCALE_STEPPER,
                                               action(
                                                   []
                                                   {
                                                       if (S::levelShifter < MAX_SHIFT)
                                                       {
                                                           ++S::levelShifter;
                                                           saveNumber(u"levelshifter", S::levelShifter);
                                                       }
                                                   }));
            // Starts at 450, to the right of the shift number drawn at 426, and moves 20 further
            // for each extra digit.
            up->setX(450 + 20.0f * static_cast<float>(digits(S::levelShifter) - 1));
        }
        S::buttonsRegulated = true;
    }
    const Text texts[] = {
        {u"Level", 186, 450, 1, &S::col},
        {u"Select", 290, 450, 1, &S::col2},
        {u"Level", 186, 400, 1, &S::col3},
    };
    drawTexts(texts, std::size(texts));
    // Drawn after the build above, so on the first frame after a press the level shown is already
    // back in range.
    drawNumber(S::singlePlayerLevel, 326, 400, S::col4);
    drawNumber(S::levelShifter, 426, 360, S::frisbeeCol);
    const Text shift[] = {{u"Level Shift", 186, 360, 1, &S::col}};
    drawTexts(shift, 1);
    S::activateActors();
}

// --- The menus' configuration group.

void GameMenus::colorOnlyConfig(int32_t next)
{
    // The same configScreens object serves all three screens, so the swatch textures of one screen
    // are released and handed over when the next screen with swatches is built.
    configScreens.colorOnlyConfig(next);
}

void GameMenus::twoPlayerConfig(int32_t next)
{
    configScreens.twoPlayerConfig(next);
}

void GameMenus::levelSelect()
{
    configScreens.levelSelect();
}

} // namespace skyloftball
