#pragma once

// The widget kit's file chooser: a modal, movable, resizable window with a close button in its
// title band, in which the player picks a file to open or names one to save. Its parts, top to
// bottom: a row with the parent-folder and home buttons, the path field (the shown directory;
// Enter goes to a typed folder) and the favourite button (makes the shown directory a favourite
// or drops it); a panel of favourite and recent folders beside the list of entries (directories
// first, then files, by name, directories marked with a trailing "/"); in save mode the name
// field and the select box of file-type rules; OK and Cancel. Questions and refusals are dialogs
// over the chooser.
//
// The listing applies the file filter and, for files, the chosen file-type rule (a file is kept
// when its name ends with "." + the rule's extension, compared with case). Picking: a click
// selects an entry, OK (or Enter, or a double click) picks it; a double click on a directory
// enters it.
//   Open mode: a picked directory is entered; a picked file is reported when it still exists,
//   else refused with a message; nothing picked is refused.
//   Save mode: the name field (a click on an entry copies its name there) names the answer, in
//   the shown directory. A text that is no file name (empty, "." or "..", or holding a path
//   separator or NUL) is refused. A directory is reported when the selection mode admits
//   directories, else entered. An existing file is reported after a yes to the overwrite
//   question. A name that does not exist gets the chosen rule's extension in place of its last
//   extension (or added when it has none) unless its extension is exactly the rule's; when that
//   name exists, the question comes first.
// The answer closes the chooser (it leaves its parent) before the listener hears of it; Cancel,
// the close button and Escape cancel. With multiple selection on, open mode reports each picked
// file with its own selected() call, in list order.
//
// Listing and watching run on the chooser's own threads (DirectoryLister) while the chooser is on
// a stage: added to one, it centres itself there and lists the shown directory; leaving it (a
// close, a removal, a cleared stage), being destroyed or the application's dispose stops and
// joins both threads, and listings still on their way are dropped.
//
// The favourite folders, the recent folders (directories from which files were chosen, newest
// first, at most ten) and the last directory are kept in the preferences store PREFERENCES_NAME
// under "favorites", "recentDirectories" and "lastDirectory", each the object mapper's text of a
// FolderList or LastDirectory record, written and flushed at each change. A stored value that
// does not read counts as none (one logged warning); stored folders that are no longer
// directories are left out of the panel. The chooser opens in the last directory, else in the
// user's home ($HOME), else in the working directory.
//
// Ownership: the chooser owns every part, listener, dialog and thread it makes. The listener and
// the file filter stay the caller's and must outlive the chooser (or be replaced first). A
// listener may clear the chooser's stage from within its call; it must not destroy the chooser
// there (the input event that led to the call is still being delivered to the chooser's parts).
// Main thread only; needs the kit's skin loaded, Zid::app and Zid::files.

#include "kit/DirectoryLister.hpp"
#include "kit/FolderRecords.hpp"
#include "scene/ui/TextField.hpp"
#include "scene/ui/Window.hpp"
#include "scene/utils/ChangeListener.hpp"
#include "scene/utils/ClickListener.hpp"
#include "utils/Json.hpp"

#include <any>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zid
{

class Dialog;
class FileHandle;
class I18NBundle;
class ImageButton;
class Label;
class Preferences;
class ScrollPane;
class TextButton;
class VerticalGroup;
template <typename T> class List;
template <typename T> class SelectBox;

class FileChooser : public Window
{
public:
    enum class Mode
    {
        OPEN,
        SAVE
    };

    enum class SelectionMode
    {
        FILES,
        FILES_AND_DIRECTORIES
    };

    // Hears the answer, on the main thread, from input handling.
    class Listener
    {
    public:
        virtual ~Listener() = default;
        // One chosen file or directory, by an absolute handle valid during the call.
        virtual void selected(const FileHandle& file) = 0;
        virtual void canceled() = 0;
    };

    // Decides which entries the list shows. Asked on the chooser's listing thread as well as on the
    // main thread, so accept() must only read.
    class FileFilter
    {
    public:
        virtual ~FileFilter() = default;
        virtual bool accept(std::u16string_view name, bool directory) const = 0;
    };

    // A kind of file the save chooser offers: its description in the select box and its extension,
    // without the dot.
    struct FileTypeRule
    {
        std::u16string description;
        std::u16string extension;
    };

    static constexpr std::u16string_view PREFERENCES_NAME = u"zid.kit.FileChooser";
    static constexpr std::u16string_view FAVORITES_KEY = u"favorites";
    static constexpr std::u16string_view RECENT_KEY = u"recentDirectories";
    static constexpr std::u16string_view LAST_DIRECTORY_KEY = u"lastDirectory";
    static constexpr int32_t MAX_RECENT = 10;
    static constexpr float DEFAULT_WIDTH = 500.0f;
    static constexpr float DEFAULT_HEIGHT = 600.0f;
    static constexpr float FADE_SECONDS = 0.3f;
    // The internal path, without locale and extension, of the chooser's message bundle.
    static constexpr std::u16string_view BUNDLE = u"kit/i18n/FileChooser";

    // Throws StateError when the kit's skin is not loaded or there are no files service, and
    // whatever reading the message bundle throws.
    FileChooser(std::u16string_view title, Mode mode);
    ~FileChooser() override;

    FileChooser(const FileChooser&) = delete;
    FileChooser& operator=(const FileChooser&) = delete;

    Mode getMode() const noexcept { return mode; }
    void setSelectionMode(SelectionMode selectionMode_) noexcept { selectionMode = selectionMode_; }
    SelectionMode getSelectionMode() const noexcept { return selectionMode; }
    void setMultiSelectionEnabled(bool enabled);
    bool isMultiSelectionEnabled() const noexcept { return multiSelection; }
    // None shows every entry.
    void setFileFilter(FileFilter* filter);
    // Shown in the select box in save mode, first one chosen; empty: no rule.
    void setFileTypeRules(std::vector<FileTypeRule> rules);
    void setListener(Listener* listener_) noexcept { listener = listener_; }

    // Alpha 0, then to 1 over FADE_SECONDS along the fade curve.
    FileChooser& fadeIn();

    // Shows `directory` (listed at once when on a stage). A path that is no directory is refused
    // with a message and changes nothing; returns whether it was taken.
    bool setDirectory(const std::filesystem::path& directory);
    const std::filesystem::path& getDirectory() const noexcept { return directory; }

    // Picks what is selected or typed (the OK button), or cancels (Cancel, close, Escape).
    void approve();
    void cancel();

    // Centres on a new stage and starts listing; stops the threads on leaving it.
    void setStage(Stage* stage_) override;

    // The entries shown, in list order, after the filter and the rule.
    int32_t getShownCount() const noexcept { return static_cast<int32_t>(shownIndices.size()); }
    const DirectoryLister::Entry& getShownEntry(int32_t index) const
    {
        return raw.entries[shownIndices[static_cast<size_t>(index)]];
    }
    // True from a listing request until its listing arrives.
    bool isListing() const noexcept { return listing; }
    const std::vector<std::u16string>& getFavorites() const noexcept { return favorites.directories; }
    const std::vector<std::u16string>& getRecentDirectories() const noexcept { return recent.directories; }
    // The directories the panel shows, favourites first.
    const std::vector<std::filesystem::path>& getPanelDirectories() const noexcept
    {
        return panelDirectories;
    }

    TextField& getPathField() const noexcept { return *pathField; }
    // Only in save mode; else null.
    TextField* getNameField() const noexcept { return nameField.get(); }
    List<std::u16string>& getFileList() const noexcept;
    SelectBox<std::u16string>* getFileTypeBox() const noexcept { return typeBox.get(); }
    VerticalGroup& getFolderPanel() const noexcept { return *panel; }
    TextButton& getOkButton() const noexcept { return *okButton; }
    TextButton& getCancelButton() const noexcept { return *cancelButton; }
    ImageButton& getCloseButton() const noexcept { return *closeButton; }
    ImageButton& getFavoriteButton() const noexcept { return *favoriteButton; }
    ImageButton& getParentButton() const noexcept { return *parentButton; }
    ImageButton& getHomeButton() const noexcept { return *homeButton; }
    // The message or question dialog while it is on a stage, else null; its text.
    Dialog* getShownDialog() const noexcept;
    std::u16string getShownDialogText() const;

    // The name a typed save name becomes under the rule's extension, as described above; a name
    // whose extension is exactly `extension` stays.
    static std::u16string withExtension(std::u16string_view name, std::u16string_view extension);
    // False for the empty text, ".", "..", and any text holding "/", "\\" or NUL.
    static bool isValidFileName(std::u16string_view name) noexcept;

private:
    class ChooserDialog;
    class EntryList;

    // One listener for every button and field of the chooser, told apart by the actor.
    class PartListener : public ChangeListener
    {
    public:
        explicit PartListener(FileChooser& owner_) : owner(owner_) {}
        void changed(ChangeEvent& event, Actor* actor) override;

    private:
        FileChooser& owner;
    };

    class KeyListener : public InputListener
    {
    public:
        explicit KeyListener(FileChooser& owner_) : owner(owner_) {}
        bool keyDown(InputEvent& event, int32_t keycode) override;

    private:
        FileChooser& owner;
    };

    class ListClicks : public ClickListener
    {
    public:
        explicit ListClicks(FileChooser& owner_) : owner(owner_) {}
        void clicked(InputEvent& event, float x, float y) override;

    private:
        FileChooser& owner;
    };

    class PathFieldListener : public TextField::TextFieldListener
    {
    public:
        explicit PathFieldListener(FileChooser& owner_) : owner(owner_) {}
        void keyTyped(TextField& textField, char16_t c) override;

    private:
        FileChooser& owner;
    };

    void build();
    std::u16string text(const std::u16string& key) const;
    std::u16string text(const std::u16string& key, std::u16string_view argument) const;

    void requestListing();
    void listed(DirectoryLister::Listing& result);
    // Filters the last listing into the list, selecting `keepSelected` again when it is shown.
    void applyListing(const std::u16string& keepSelected);
    // The name of the selected entry, or the empty text.
    std::u16string selectedName() const;
    // The chosen rule's "." + extension, if a rule is chosen.
    std::optional<std::u16string> chosenSuffix() const;
    // Whether the filter and the rule's suffix let the entry be shown. Also run on the listing
    // thread, with the settings of the request.
    static bool admits(const DirectoryLister::Entry& entry, const FileFilter* filter_,
                       const std::optional<std::u16string>& suffix);
    static std::u16string label(const DirectoryLister::Entry& entry);
    // Hands the list its refilled items and selects `keepSelected` again when it is shown.
    void showItems(const std::u16string& keepSelected);
    void selectionChanged();
    void activateSelected();

    void approveOpen();
    void approveSave();
    // Closes, records the recent folder and calls the listener once per path.
    void choose(const std::vector<std::filesystem::path>& paths);
    void close();
    void showMessage(const std::u16string& message);
    void askOverwrite(const std::filesystem::path& path);

    void loadPreferences();
    template <typename Record> std::optional<Record> readRecord(std::u16string_view key);
    template <typename Record> void writeRecord(std::u16string_view key, const Record& record);
    void toggleFavorite();
    void rebuildPanel();
    void updateFavoriteButton();

    Mode mode;
    SelectionMode selectionMode = SelectionMode::FILES;
    bool multiSelection = false;
    FileFilter* filter = nullptr;
    std::vector<FileTypeRule> rules;
    Listener* listener = nullptr;

    std::filesystem::path directory;
    // The last listing of `directory`, unfiltered.
    DirectoryLister::Listing raw;
    // The shown entries of `raw`, in list order; the list's items match them one to one.
    std::vector<uint32_t> shownIndices;
    bool listing = false;
    // Counts changes of the filter and the rule, so that a listing filtered under older ones is
    // filtered again.
    uint64_t settingsVersion = 0;
    std::unique_ptr<DirectoryLister> lister;

    Preferences* preferences = nullptr;
    Json json;
    FolderList favorites;
    FolderList recent;
    std::vector<std::filesystem::path> panelDirectories;
    std::unique_ptr<I18NBundle> bundle;

    // Listeners first, so every part that names one is destroyed before it.
    PartListener partListener{*this};
    KeyListener keyListener{*this};
    ListClicks listClicks{*this};
    PathFieldListener pathFieldListener{*this};

    std::unique_ptr<ImageButton> closeButton;
    std::unique_ptr<ImageButton> parentButton;
    std::unique_ptr<ImageButton> homeButton;
    std::unique_ptr<TextField> pathField;
    std::unique_ptr<ImageButton> favoriteButton;
    std::unique_ptr<Table> toolbar;
    std::unique_ptr<VerticalGroup> panel;
    std::unique_ptr<ScrollPane> panelPane;
    std::unique_ptr<EntryList> fileList;
    std::unique_ptr<ScrollPane> listPane;
    std::unique_ptr<Label> nameLabel;
    std::unique_ptr<TextField> nameField;
    std::unique_ptr<SelectBox<std::u16string>> typeBox;
    std::unique_ptr<TextButton> okButton;
    std::unique_ptr<TextButton> cancelButton;
    std::unique_ptr<Table> nameRow;
    std::unique_ptr<Table> buttonRow;
    std::unique_ptr<Label> favoritesHeading;
    std::unique_ptr<Label> recentHeading;
    std::vector<std::unique_ptr<TextButton>> folderButtons;
    std::unordered_map<const Actor*, std::filesystem::path> folderTargets;

    std::unique_ptr<Label> messageLabel;
    std::unique_ptr<Label> questionLabel;
    std::unique_ptr<ChooserDialog> messageDialog;
    std::unique_ptr<ChooserDialog> questionDialog;
    // The file the open question is about.
    std::filesystem::path pendingOverwrite;

    // False once the chooser is destroyed; checked after each listener call.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

} // namespace zid
