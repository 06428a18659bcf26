// Sign-in from the main menu's code field and through the two sign-in code file choosers.

#include "game/online/SignIn.hpp"

#include "Application.hpp"
#include "Zid.hpp"
#include "files/FileHandle.hpp"
#include "game/Skyloftball.hpp"
#include "game/base/CodeFile.hpp"
#include "game/online/CodeFileSave.hpp"
#include "game/online/OnlineClient.hpp"
#include "kit/FileChooser.hpp"
#include "scene/Stage.hpp"
#include "scene/ui/TextField.hpp"
#include "utils/Text.hpp"

#include <memory>
#include <string>
#include <utility>

namespace skyloftball
{

// Lists directories and files whose name ends with "lumcode" (with case, no dot needed). Any
// thread: it only reads.
class LUMCodeFileFilter : public zid::FileChooser::FileFilter
{
public:
    static constexpr std::u16string_view SUFFIX = u"lumcode";
    bool accept(std::u16string_view name, bool directory) const override;
};

// The settings of the two choosers.
struct LUMCodeChoosers
{
    static constexpr std::u16string_view OPEN_TITLE = u"Pick a lumcode file to read your lumcode";
    static constexpr std::u16string_view SAVE_TITLE = u"Choose where to save your lumcode file";
    // The kit's default size, 140 smaller both ways, then 200 wider and 120 lower.
    static constexpr float WIDTH = zid::FileChooser::DEFAULT_WIDTH - 140 + 200;
    static constexpr float HEIGHT = zid::FileChooser::DEFAULT_HEIGHT - 140 - 120;
    static constexpr std::u16string_view RULE_DESCRIPTION = u"LUMCode Files (*.lumcode)";
    static constexpr std::u16string_view RULE_EXTENSION = u"lumcode";
    // The tag of the line that names a code file that could not be written (never the code).
    static constexpr std::u16string_view SAVE_TAG = u"lumcode file";
};

namespace
{

// The check of a code read through the open chooser. Unlike scene 0, where a failed check is
// simply tried again, a failure here would leave the player on scene 9 with the chooser gone and
// nothing to press: it leads back to the main menu, signed in or out as before.
class ChooserSignInReply : public FileSignInReplyListener
{
public:
    explicit ChooserSignInReply(std::u16string code_)
        : FileSignInReplyListener(std::u16string(LABEL), std::move(code_))
    {
    }

    void failed() override
    {
        zid::Zid::app->postRunnable(
            [label_ = getLabel()]
            {
                removeLabel(label_);
                if (Skyloftball::scene == 9)
                {
                    Skyloftball::changeScene(1);
                }
            });
    }
};

class OpenChooserListener : public zid::FileChooser::Listener
{
public:
    void selected(const zid::FileHandle& file) override
    {
        CodeFile::FirstLine first = CodeFile::readFirstLine(file.file().string());
        if (first.outcome != CodeFile::Outcome::Line)
        {
            // Unreadable, empty or with a first line no code can have: as for a rejected code.
            Skyloftball::lumcodeError = std::u16string(Skyloftball::UNREADABLE_ERROR);
            Skyloftball::signIn(std::u16string(Skyloftball::UNSET));
            return;
        }
        const std::u16string code = first.line;
        // The scene stays 9 while the check runs; its reply leads to the main menu.
        Skyloftball::onlineService().getUser(code,
                                             std::make_unique<ChooserSignInReply>(std::move(first.line)));
    }

    void canceled() override { Skyloftball::changeScene(1); }
};

class SaveChooserListener : public zid::FileChooser::Listener
{
public:
    void selected(const zid::FileHandle& file) override
    {
        // Signed out there is no code: writing "unset" would only spoil the file chosen.
        const auto code = Skyloftball::lumcode.load();
        const std::optional<std::u16string> error =
            Skyloftball::signedIn() ? CodeFileSave::write(file.file(), *code)
                                    : std::optional<std::u16string>(u"No sign-in code to save in " +
                                                                    zid::fromUtf8(file.file().string()));
        if (error)
        {
            zid::Zid::app->error(LUMCodeChoosers::SAVE_TAG, *error);
            Skyloftball::notSavedFrames = Skyloftball::NOT_SAVED_FRAMES;
        }
        Skyloftball::changeScene(1);
    }

    void canceled() override { Skyloftball::changeScene(1); }
};

// Builds a chooser with the settings both share and shows it on the game stage. The scene keeps
// the filter, the listener and the chooser, so the chooser outlives its own listener's call and
// goes with the next scene change.
zid::FileChooser& showChooser(std::u16string_view title, zid::FileChooser::Mode mode,
                              std::unique_ptr<zid::FileChooser::Listener> listener)
{
    SceneOwner& owner = Skyloftball::sceneOwner;
    auto* filter = owner.keep(std::make_unique<LUMCodeFileFilter>());
    auto* heard = owner.keep(std::move(listener));
    auto* chooser = owner.keep(std::make_unique<zid::FileChooser>(title, mode));
    chooser->setMultiSelectionEnabled(false);
    chooser->setSize(LUMCodeChoosers::WIDTH, LUMCodeChoosers::HEIGHT);
    chooser->setFileFilter(filter);
    chooser->setListener(heard);
    return *chooser;
}

} // namespace

void EnterCodeListener::changed(ChangeEvent&, zid::Actor*)
{
    const zid::TextField* field = Skyloftball::LUMCodeTextField;
    std::u16string code = field == nullptr ? std::u16string() : field->getText();
    const std::u16string sent = code;
    Skyloftball::onlineService().getUser(sent, std::make_unique<Reply>(std::move(code)));
}

bool LUMCodeFileFilter::accept(std::u16string_view name, bool directory) const
{
    return directory || name.ends_with(SUFFIX);
}

void OnlineClient::setUpLUMCodeFileChooser()
{
    zid::FileChooser& chooser = showChooser(LUMCodeChoosers::OPEN_TITLE, zid::FileChooser::Mode::OPEN,
                                            std::make_unique<OpenChooserListener>());
    chooser.setSelectionMode(zid::FileChooser::SelectionMode::FILES);
    Skyloftball::screen2->addActor(&chooser.fadeIn());
}

void OnlineClient::setUpSaveLUMCodeFileChooser()
{
    zid::FileChooser& chooser = showChooser(LUMCodeChoosers::SAVE_TITLE, zid::FileChooser::Mode::SAVE,
                                            std::make_unique<SaveChooserListener>());
    chooser.setSelectionMode(zid::FileChooser::SelectionMode::FILES_AND_DIRECTORIES);
    chooser.setFileTypeRules({zid::FileChooser::FileTypeRule{
        std::u16string(LUMCodeChoosers::RULE_DESCRIPTION), std::u16string(LUMCodeChoosers::RULE_EXTENSION)}});
    Skyloftball::screen2->addActor(&chooser.fadeIn());
}

} // namespace skyloftball
