/*
 * Builds the screens' buttons, answers their clicks and draws the two stages. A button, its style
 * and its listeners go to the scene owner and last as long as the scene, while fonts and the click
 * sound sit in function-local statics that outlive scenes. Both are loaded on first use and stay
 * until releaseHelperResources empties them. Clicks reach the game through listeners that change
 * Skyloftball's static state or play the sound.
 */
#include "game/ScreenHelpers.hpp"

#include "Audio.hpp"
#include "Files.hpp"
#include "Input.hpp"
#include "Zid.hpp"
#include "audio/Sound.hpp"
#include "files/FileHandle.hpp"
#include "game/ScreenListeners.hpp"
#include "game/Skyloftball.hpp"
#include "graphics/GL20.hpp"
#include "graphics/g2d/BitmapFont.hpp"
#include "scene/Group.hpp"
#include "scene/Stage.hpp"
#include "scene/ui/ImageButton.hpp"
#include "scene/ui/TextButton.hpp"

#include <map>

namespace skyloftball
{

namespace
{

// A text button's style with the colours it points at: the style holds pointers only.
struct TextButtonParts
{
    zid::TextButtonStyle style;
    zid::Color text;
    zid::Color over;
};

// One font per button scale for the whole run: a button's scale is fixed at its making, so
// buttons of equal scale may share the font and one scale never changes another's. Rebuilding
// a screen therefore loads no font and uploads no texture.
std::map<float, std::unique_ptr<zid::BitmapFont>>& buttonFonts()
{
    static std::map<float, std::unique_ptr<zid::BitmapFont>> fonts;
    return fonts;
}

zid::BitmapFont& buttonFont(float scale)
{
    return buttonFontIn(buttonFonts(), scale);
}

// Null until clickSound first loads the sound, and null again after releaseHelperResources, so a
// later click would load it anew.
std::unique_ptr<zid::Sound>& clickSoundSlot()
{
    static std::unique_ptr<zid::Sound> sound;
    return sound;
}

// An empty stage is skipped and so does not take the input from the other one. Drawing comes
// before acting, so what act changes is first seen in the next frame.
void activate(zid::Stage& stage)
{
    if (stage.getRoot().getChildren().size == 0)
    {
        return;
    }
    zid::Zid::input->setInputProcessor(&stage);
    stage.draw();
    stage.act();
}

} // namespace

void SceneChangeListener::changed(ChangeEvent&, zid::Actor*)
{
    Skyloftball::changeScene(scene);
}

void UnpauseListener::changed(ChangeEvent&, zid::Actor*)
{
    Skyloftball::pause_ = false;
}

void ClickSoundListener::changed(ChangeEvent&, zid::Actor*)
{
    if (!Skyloftball::muted)
    {
        Skyloftball::clickSound().play();
    }
}

zid::Sound& Skyloftball::clickSound()
{
    auto& sound = clickSoundSlot();
    if (sound == nullptr)
    {
        sound = zid::Zid::audio->newSound(*zid::Zid::files->internal(CLICK_SOUND));
    }
    return *sound;
}

zid::BitmapFont& buttonFontIn(std::map<float, std::unique_ptr<zid::BitmapFont>>& fonts, float scale)
{
    // The key is the exact float, so 1.0 and 1.5 get separate fonts. They cannot share one because
    // setScale changes the font's own data, which would resize every button using it.
    auto found = fonts.find(scale);
    if (found == fonts.end())
    {
        auto font = std::make_unique<zid::BitmapFont>(*zid::Zid::files->internal(Skyloftball::BUTTON_FONT));
        font->getData().setScale(scale);
        found = fonts.emplace(scale, std::move(font)).first;
    }
    return *found->second;
}

zid::TextButton* makeTextButton(std::u16string_view text, zid::BitmapFont& font,
                                const std::optional<zid::Color>& color,
                                const std::optional<zid::Color>& overColor,
                                std::unique_ptr<zid::ChangeListener> listener)
{
    // Keeping order matters, since retired objects are destroyed newest first: the listeners go,
    // then the button, and last the parts its style pointer leads to. The parts live on the heap,
    // so the colour addresses stored in the style stay valid when the owner's list grows.
    SceneOwner& owner = Skyloftball::sceneOwner;
    auto* parts = owner.keep(std::make_unique<TextButtonParts>());
    parts->style.font = &font;
    // Without a colour the style's pointer is left at its default instead of pointing at the unset
    // colour in parts.
    if (color)
    {
        parts->text = *color;
        parts->style.fontColor = &parts->text;
    }
    if (overColor)
    {
        parts->over = *overColor;
        parts->style.overFontColor = &parts->over;
        parts->style.downFontColor = &parts->over;
    }
    auto* button = owner.keep(std::make_unique<zid::TextButton>(text, &parts->style));
    button->addListener(owner.keep(std::make_unique<ClickSoundListener>()));
    if (listener != nullptr)
    {
        button->addListener(owner.keep(std::move(listener)));
    }
    return button;
}

zid::TextButton* Skyloftball::addButton(std::u16string_view text_, float x, float y,
                                        const std::optional<zid::Color>& color,
                                        const std::optional<zid::Color>& overColor, float scale,
                                        std::unique_ptr<zid::ChangeListener> listener)
{
    zid::TextButton* button = makeTextButton(text_, buttonFont(scale), color, overColor, std::move(listener));
    // Text buttons are placed relative to the anchor, unlike the image button overload below,
    // which uses x and y as they are.
    button->setPosition(x + ANCHOR_X, y + ANCHOR_Y);
    screen->addActor(button);
    return button;
}

void Skyloftball::addButton(std::unique_ptr<zid::ImageButton> button, float x, float y,
                            std::unique_ptr<zid::ChangeListener> listener)
{
    // The button moves into the scene owner first, because the stage does not own its actors; the
    // raw pointer stays valid until the retired objects are destroyed.
    auto* kept = sceneOwner.keep(std::move(button));
    kept->setPosition(x, y);
    kept->addListener(sceneOwner.keep(std::make_unique<ClickSoundListener>()));
    if (listener != nullptr)
    {
        kept->addListener(sceneOwner.keep(std::move(listener)));
    }
    screen->addActor(kept);
}

std::unique_ptr<zid::ChangeListener> Skyloftball::sceneChanger(int32_t n)
{
    return std::make_unique<SceneChangeListener>(n);
}

std::unique_ptr<zid::ChangeListener> Skyloftball::unpauser()
{
    return std::make_unique<UnpauseListener>();
}

void Skyloftball::activateActors()
{
    // Order decides both layers and input: screen is drawn over screen2 and, when it has actors,
    // becomes the input processor last. With screen empty, screen2 keeps the input.
    activate(*screen2);
    activate(*screen);
}

void Skyloftball::clearScreen(const std::optional<zid::Color>& color)
{
    const zid::Color c = color.value_or(zid::Color::BLACK);
    zid::Zid::gl->glClearColor(c.r, c.g, c.b, c.a);
    zid::Zid::gl->glClear(zid::GL20::GL_COLOR_BUFFER_BIT);
}

void Skyloftball::releaseHelperResources(bool dispose)
{
    // With dispose false the objects are only deleted, without their dispose calls. Either way the
    // fonts are gone afterwards, and text button styles hold plain pointers to them, so no such
    // button may be drawn after this.
    if (dispose)
    {
        for (auto& [scale, font] : buttonFonts())
        {
            font->dispose();
        }
        if (clickSoundSlot() != nullptr)
        {
            clickSoundSlot()->dispose();
        }
    }
    buttonFonts().clear();
    clickSoundSlot().reset();
}

} // namespace skyloftball
