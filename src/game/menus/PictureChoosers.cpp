/*
 * Asks the player for a picture file and turns the answer into a texture and a scene change.
 * GameMenus passes showChooser() a title and a listener; the listener decodes the file with
 * pictureOf(), stores the result and asks for the next scene. A choice and a cancel meet in the
 * listener's answer(), so the game moves on either way.
 */
#include "game/menus/PictureChoosers.hpp"

#include "Application.hpp"
#include "Zid.hpp"
#include "files/FileHandle.hpp"
#include "game/Skyloftball.hpp"
#include "game/menus/GameMenus.hpp"
#include "graphics/Texture.hpp"
#include "scene/Stage.hpp"
#include "utils/Text.hpp"

#include <exception>
#include <memory>

namespace skyloftball
{

namespace
{

// The texture of the chosen file, or none after one "Error" line when it does not decode.
std::unique_ptr<zid::Texture> pictureOf(const zid::FileHandle& file)
{
    try
    {
        return std::make_unique<zid::Texture>(file);
    }
    catch (const std::exception& e)
    {
        if (zid::Zid::app != nullptr)
        {
            zid::Zid::app->error(PictureChoosers::ERROR_TAG, zid::fromUtf8(e.what()));
        }
        return nullptr;
    }
}

class Player1Answer : public zid::FileChooser::Listener
{
public:
    explicit Player1Answer(int32_t next_) : next(next_) {}

    void selected(const zid::FileHandle& file) override { answer(pictureOf(file)); }
    void canceled() override { answer(nullptr); }

private:
    void answer(std::unique_ptr<zid::Texture> picture)
    {
        // Stored before the scene is changed, so the next scene finds this answer. A null picture
        // also clears the one left by an earlier choice.
        Skyloftball::img.reset(std::move(picture));
        Skyloftball::changeScene(next);
        // A timed level: played from the next frame on, with no chooser again.
        if (next != 5 && next != 7)
        {
            Skyloftball::pastFileChooser = true;
        }
    }

    int32_t next;
};

class Player2Answer : public zid::FileChooser::Listener
{
public:
    void selected(const zid::FileHandle& file) override { answer(pictureOf(file)); }
    void canceled() override { answer(nullptr); }

private:
    static void answer(std::unique_ptr<zid::Texture> picture)
    {
        Skyloftball::img2.reset(std::move(picture));
        Skyloftball::changeScene(15);
    }
};

// Builds a chooser with the settings of both and shows it, faded in, on the game stage.
void showChooser(std::u16string_view title, std::unique_ptr<zid::FileChooser::Listener> listener)
{
    SceneOwner& owner = Skyloftball::sceneOwner;
    auto* chooser = owner.keep(std::make_unique<zid::FileChooser>(title, zid::FileChooser::Mode::OPEN));
    chooser->setSelectionMode(zid::FileChooser::SelectionMode::FILES);
    chooser->setMultiSelectionEnabled(false);
    // The two calls add up to 60 wider (-140 + 200) and 260 less high (-140 - 120), the same sums
    // as in PictureChoosers::WIDTH and HEIGHT, so a change here needs the same change there.
    chooser->sizeBy(-140, -140);
    chooser->sizeBy(200, -120);
    chooser->setFileFilter(owner.keep(std::make_unique<PictureFileFilter>()));
    chooser->setListener(owner.keep(std::move(listener)));
    Skyloftball::screen2->addActor(&chooser->fadeIn());
}

} // namespace

bool PictureFileFilter::accept(std::u16string_view name, bool directory) const
{
    // Directories pass whatever their name, so the player can walk into them. "a.jpg" passes,
    // "a.JPG" does not.
    return directory || name.ends_with(u"jpg") || name.ends_with(u"png") || name.ends_with(u"jpeg");
}

void GameMenus::setUpPlayer1FileChooser(int32_t next)
{
    showChooser(PictureChoosers::PLAYER1_TITLE, std::make_unique<Player1Answer>(next));
}

void GameMenus::setUpPlayer2FileChooser()
{
    showChooser(PictureChoosers::PLAYER2_TITLE, std::make_unique<Player2Answer>());
}

} // namespace skyloftball
