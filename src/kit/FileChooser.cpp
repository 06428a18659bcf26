/*
 * Runs a modal window for picking entries to open or a name to save under, fed by directory
 * listings made on another thread. Joining a stage starts the lister, whose results come back to
 * listed(); the raw entries are kept there, and those that pass the filter and the chosen type are
 * shown. Shown rows map to raw entries through shownIndices, so the two must change together. An
 * approval ends in choose(), which stores the folder lists, closes the window and then tells the
 * listener. Favorite, recent and last folders persist in the preferences.
 */
#include "kit/FileChooser.hpp"

#include "Application.hpp"
#include "Files.hpp"
#include "Input.hpp"
#include "Preferences.hpp"
#include "Zid.hpp"
#include "backends/desktop/Platform.hpp"
#include "files/FileHandle.hpp"
#include "kit/Kit.hpp"
#include "math/Interpolation.hpp"
#include "scene/Stage.hpp"
#include "scene/actions/Actions.hpp"
#include "scene/ui/Dialog.hpp"
#include "scene/ui/ImageButton.hpp"
#include "scene/ui/ImageTextButtonStyle.hpp"
#include "scene/ui/Label.hpp"
#include "scene/ui/List.hpp"
#include "scene/ui/ScrollPane.hpp"
#include "scene/ui/SelectBox.hpp"
#include "scene/ui/Skin.hpp"
#include "scene/ui/TextButton.hpp"
#include "scene/ui/VerticalGroup.hpp"
#include "utils/Errors.hpp"
#include "utils/I18NBundle.hpp"
#include "utils/Text.hpp"

#include <algorithm>
#include <cmath>
#include <exception>
#include <sstream>
#include <system_error>
#include <utility>

namespace zid
{

namespace fs = std::filesystem;

namespace
{

constexpr std::u16string_view LOG_TAG = u"FileChooser";

std::u16string pathText(const fs::path& path)
{
    return fromUtf8(path.string());
}

// Reverses pathText() for names that are valid UTF-8. A name whose bad bytes became U+FFFD does
// not turn back into its original bytes.
fs::path textPath(std::u16string_view text)
{
    return fs::path(toUtf8(text));
}

// The error-code overload answers false for a path that cannot be examined instead of throwing, so
// callers treat missing and unreachable alike. Symbolic links are followed.
bool isDirectory(const fs::path& path)
{
    std::error_code error;
    return fs::is_directory(path, error);
}

// True for files and directories alike, so approveSave() tests isDirectory() first. A symbolic
// link without a target counts as absent.
bool present(const fs::path& path)
{
    std::error_code error;
    return fs::exists(path, error);
}

// Tries HOME, then the working directory, then the root. A HOME that is unset, empty or not a
// directory is passed over, so the chooser has a place to start in any case.
fs::path homeDirectory()
{
    const std::optional<std::string> home = Platform::system().environment("HOME");
    if (home && !home->empty() && isDirectory(*home))
    {
        return fs::path(*home);
    }
    std::error_code error;
    fs::path current = fs::current_path(error);
    return error ? fs::path("/") : current;
}

// The directory as shown and stored: absolute, without "." or ".." parts or a trailing separator.
fs::path normalDirectory(const fs::path& path)
{
    std::error_code error;
    fs::path absolute = fs::absolute(path, error);
    if (error)
    {
        // absolute() yields an empty path on failure, so the path as given is normalized instead.
        absolute = path;
    }
    // Works on the text alone and does not resolve symbolic links: "/a/b/../c/" becomes "/a/c/".
    absolute = absolute.lexically_normal();
    // A trailing separator leaves the path without a file name, and its parent is the same
    // directory without the separator: "/a/c/" becomes "/a/c". The root has no relative part and
    // is left as "/". Favorites and recent folders are compared as text, so one directory must not
    // have two spellings.
    if (absolute.has_relative_path() && !absolute.has_filename())
    {
        absolute = absolute.parent_path();
    }
    return absolute;
}

} // namespace

// A dialog that hands its answer to a function of the chooser.
class FileChooser::ChooserDialog : public Dialog
{
public:
    ChooserDialog(std::u16string_view title, Skin& kitSkin, std::function<void(const std::any&)> onResult_)
        : Dialog(title, kitSkin, u"dialog"), onResult(std::move(onResult_))
    {
    }

protected:
    void result(const std::any& object) override
    {
        // The chooser may close (and its stage be cleared) in the answer: leave the stage first,
        // so nothing of the dialog runs on it afterwards.
        cancel();
        hide(nullptr);
        // Runs last, after the dialog has left the stage, because the answer may close the chooser
        // or start another dialog.
        onResult(object);
    }

private:
    std::function<void(const std::any&)> onResult;
};

// The list of entries. Its preferred size depends on its items only, so it measures them only
// after the chooser has replaced them: a directory of thousands of names is measured once, not
// again when the scroll pane then gives the list its new height.
class FileChooser::EntryList : public List<std::u16string>
{
public:
    using List::List;

    // Must be called whenever the items are replaced, before the next layout; otherwise layout()
    // keeps the sizes measured for the old items.
    void itemsChanged() noexcept { measured = false; }

    void layout() override
    {
        if (!measured)
        {
            List::layout();
            measured = true;
        }
    }

private:
    bool measured = false;
};

// The steps depend on each other: the bundle must exist before build() asks for its texts, the
// record types must be registered before loadPreferences() parses them, and the favorites must be
// loaded before the button and panel show them. Nothing is listed yet, since the lister starts
// when the chooser joins a stage.
FileChooser::FileChooser(std::u16string_view title, Mode mode_)
    : Window(title, Kit::getSkin(), u"dialog"), mode(mode_)
{
    if (Zid::files == nullptr)
    {
        throw StateError("No files service.");
    }
    {
        const std::unique_ptr<FileHandle> base = Zid::files->internal(BUNDLE);
        const Locale english(u"en");
        bundle = I18NBundle::createBundle(base.get(), &english);
    }
    registerFolderRecords();
    build();
    loadPreferences();

    directory = homeDirectory();
    // The stored folder may have been deleted or unmounted since; the home directory then stands.
    const std::optional<LastDirectory> last = readRecord<LastDirectory>(LAST_DIRECTORY_KEY);
    if (last && last->path && isDirectory(textPath(*last->path)))
    {
        directory = textPath(*last->path);
    }
    directory = normalDirectory(directory);
    pathField->setText(pathText(directory));
    updateFavoriteButton();
    rebuildPanel();
}

FileChooser::~FileChooser()
{
    *alive = false;
    // Threads first: nothing may reach the parts once they start going.
    lister.reset();
}

// Creates the parts once and lays them out. The tables get plain pointers while the chooser's
// unique_ptr members own the parts. Most parts report to partListener, which tells them apart by
// address.
void FileChooser::build()
{
    Skin& kitSkin = Kit::getSkin();
    setModal(true);
    setMovable(true);
    setResizable(true);
    setSkin(&kitSkin);
    setSize(DEFAULT_WIDTH, DEFAULT_HEIGHT);
    addListener(&keyListener);

    closeButton = std::make_unique<ImageButton>(kitSkin, u"close");
    closeButton->addListener(&partListener);
    getTitleTable().add(closeButton.get()).padRight(2.0f);

    parentButton = std::make_unique<ImageButton>(kitSkin, u"parent");
    parentButton->addListener(&partListener);
    homeButton = std::make_unique<ImageButton>(kitSkin, u"home");
    homeButton->addListener(&partListener);
    pathField = std::make_unique<TextField>(u"", kitSkin);
    pathField->setTextFieldListener(&pathFieldListener);
    favoriteButton = std::make_unique<ImageButton>(kitSkin, u"favorite");
    // updateFavoriteButton() sets the checked state from code. If that raised a change event,
    // partListener would call toggleFavorite() and undo or repeat the toggle, so only the user's
    // click may report.
    favoriteButton->setProgrammaticChangeEvents(false);
    favoriteButton->addListener(&partListener);

    toolbar = std::make_unique<Table>(&kitSkin);
    toolbar->defaults().space(4.0f);
    toolbar->add(parentButton.get());
    toolbar->add(homeButton.get());
    toolbar->add(pathField.get()).growX();
    toolbar->add(favoriteButton.get());

    panel = std::make_unique<VerticalGroup>();
    panel->left().fill().space(2.0f);
    panelPane = std::make_unique<ScrollPane>(panel.get(), kitSkin, u"list");
    panelPane->setFadeScrollBars(false);
    panelPane->setScrollingDisabled(true, false);
    favoritesHeading = std::make_unique<Label>(text(u"favorites"), kitSkin, u"small");
    recentHeading = std::make_unique<Label>(text(u"recent"), kitSkin, u"small");

    fileList = std::make_unique<EntryList>(kitSkin);
    fileList->getSelection().setMultiple(false);
    // Lets the list have no selection at all; selectedName() then returns an empty string.
    fileList->getSelection().setRequired(false);
    fileList->addListener(&partListener);
    fileList->addListener(&listClicks);
    listPane = std::make_unique<ScrollPane>(fileList.get(), kitSkin);
    listPane->setFadeScrollBars(false);
    listPane->setScrollingDisabled(true, false);

    defaults().space(6.0f);
    // Spans both columns of the next row, which holds the folder panel on the left and the file
    // list on the right.
    add(toolbar.get()).colspan(2).growX();
    row();
    add(panelPane.get()).width(130.0f).growY().top();
    add(listPane.get()).grow();

    // In open mode nameField and typeBox stay null. setDirectory(), selectionChanged(),
    // chosenSuffix() and setFileTypeRules() test for that, while approveSave() relies on being
    // reached in save mode alone.
    if (mode == Mode::SAVE)
    {
        row();
        nameLabel = std::make_unique<Label>(text(u"fileName"), kitSkin);
        nameField = std::make_unique<TextField>(u"", kitSkin);
        typeBox = std::make_unique<SelectBox<std::u16string>>(kitSkin);
        // Only the player's choice should list anew, not setting the rules.
        typeBox->getSelection().setProgrammaticChangeEvents(false);
        typeBox->addListener(&partListener);
        typeBox->setVisible(false);
        nameRow = std::make_unique<Table>(&kitSkin);
        nameRow->defaults().space(4.0f);
        nameRow->add(nameLabel.get());
        nameRow->add(nameField.get()).growX();
        nameRow->add(typeBox.get());
        add(nameRow.get()).colspan(2).growX();
    }

    okButton = std::make_unique<TextButton>(text(mode == Mode::OPEN ? u"open" : u"save"), kitSkin);
    okButton->addListener(&partListener);
    cancelButton = std::make_unique<TextButton>(text(u"cancel"), kitSkin);
    cancelButton->addListener(&partListener);
    buttonRow = std::make_unique<Table>(&kitSkin);
    buttonRow->defaults().space(6.0f).minWidth(80.0f);
    buttonRow->add(okButton.get());
    buttonRow->add(cancelButton.get());
    row();
    add(buttonRow.get()).colspan(2).right();

    messageLabel = std::make_unique<Label>(u"", kitSkin);
    messageLabel->setWrap(true);
    // A message needs no answer, so both of its results go to an empty function.
    messageDialog = std::make_unique<ChooserDialog>(text(u"messageTitle"), kitSkin, [](const std::any&) {});
    messageDialog->getContentTable().add(messageLabel.get()).width(300.0f);
    messageDialog->button(text(u"ok"), std::any(true));
    messageDialog->key(Input::Keys::ENTER, std::any(true));
    messageDialog->key(Input::Keys::ESCAPE, std::any(false));

    questionLabel = std::make_unique<Label>(u"", kitSkin);
    questionLabel->setWrap(true);
    questionDialog =
        std::make_unique<ChooserDialog>(text(u"overwriteTitle"), kitSkin,
                                        [this](const std::any& answer)
                                        {
                                            // The pointer form of any_cast gives null for an
                                            // answer of another type instead of throwing, and such
                                            // an answer counts as no.
                                            const bool* yes = std::any_cast<bool>(&answer);
                                            if (yes != nullptr && *yes && !pendingOverwrite.empty())
                                            {
                                                // Copied first, because the next line empties
                                                // pendingOverwrite and choose() clears it again
                                                // through close().
                                                const fs::path path = pendingOverwrite;
                                                pendingOverwrite.clear();
                                                choose({path});
                                            }
                                            else
                                            {
                                                pendingOverwrite.clear();
                                            }
                                        });
    questionDialog->getContentTable().add(questionLabel.get()).width(300.0f);
    questionDialog->button(text(u"yes"), std::any(true)).button(text(u"no"), std::any(false));
    // Escape means no. The dialog binds no key to yes, so a file is not overwritten by a stray key
    // press here.
    questionDialog->key(Input::Keys::ESCAPE, std::any(false));
}

std::u16string FileChooser::text(const std::u16string& key) const
{
    return bundle->get(key);
}

std::u16string FileChooser::text(const std::u16string& key, std::u16string_view argument) const
{
    return bundle->format(key, std::u16string(argument));
}

List<std::u16string>& FileChooser::getFileList() const noexcept
{
    return *fileList;
}

void FileChooser::setMultiSelectionEnabled(bool enabled)
{
    multiSelection = enabled;
    fileList->getSelection().setMultiple(enabled);
}

// Filters the entries already read, without going back to the disk, and keeps the selection if the
// entry is still shown. The filter is kept as a plain pointer and is also called on the listing
// thread by requestListing(), so it must stay alive and cope with calls from both threads.
void FileChooser::setFileFilter(FileFilter* filter_)
{
    filter = filter_;
    // Marks listings prepared under the old filter as outdated, including one that is still
    // running; listed() compares this number with the listing's tag. Without the step, such a
    // listing would bring the old choice of entries back.
    ++settingsVersion;
    applyListing(selectedName());
}

// Each rule's position in the vector is also its row in typeBox, which is how chosenSuffix() and
// approveSave() find the rule again. Without rules the box is hidden. In open mode there is no
// box, and the rules do not restrict the list.
void FileChooser::setFileTypeRules(std::vector<FileTypeRule> rules_)
{
    rules = std::move(rules_);
    if (typeBox != nullptr)
    {
        Array<std::u16string> descriptions;
        for (const FileTypeRule& rule : rules)
        {
            descriptions.add(rule.description);
        }
        typeBox->setItems(descriptions);
        typeBox->setVisible(!rules.empty());
    }
    ++settingsVersion;
    applyListing(selectedName());
}

// Alpha goes to zero before the action is added, so the window is not drawn opaque for a frame.
// The action then raises it over FADE_SECONDS.
FileChooser& FileChooser::fadeIn()
{
    Color faded = getColor();
    faded.a = 0.0f;
    setColor(faded);
    addAction(Actions::fadeIn(FADE_SECONDS, &Interpolation::fade));
    return *this;
}

// Ties the lister's life to the stage: leaving ends its threads, and joining again makes a new
// lister and a fresh request. Moving straight from one stage to another keeps the lister and the
// window's position.
void FileChooser::setStage(Stage* stage_)
{
    Window::setStage(stage_);
    if (stage_ == nullptr)
    {
        lister.reset();
        listing = false;
        return;
    }
    if (lister == nullptr && Zid::app != nullptr)
    {
        // Rounded to whole units, so a stage 801 wide and a window 500 wide give 150.5, placed at
        // 151 rather than between two units.
        setPosition(std::round((stage_->getWidth() - getWidth()) / 2.0f),
                    std::round((stage_->getHeight() - getHeight()) / 2.0f));
        // The callback holds a weak reference, so it does not keep the flag alive itself. A
        // listing delivered after the chooser is gone finds the flag expired or false and does not
        // touch this.
        std::weak_ptr<bool> living = alive;
        lister = std::make_unique<DirectoryLister>(*Zid::app,
                                                   [this, living](DirectoryLister::Listing& result)
                                                   {
                                                       if (!living.expired() && *living.lock())
                                                       {
                                                           listed(result);
                                                       }
                                                   });
        // Has to follow the assignment of lister, since requestListing() returns at once without
        // one.
        requestListing();
    }
}

// Normalizes and checks the target before changing any state, so a failed call leaves the
// directory, the list and the text in the path field as they were.
bool FileChooser::setDirectory(const fs::path& directory_)
{
    const fs::path target = normalDirectory(directory_);
    if (!isDirectory(target))
    {
        showMessage(text(u"notDirectory", pathText(target)));
        return false;
    }
    // A name copied from an entry of the old directory means nothing in the new one.
    if (nameField != nullptr && !selectedName().empty() && nameField->getText() == selectedName())
    {
        nameField->setText(u"");
    }
    directory = target;
    pathField->setText(pathText(directory));
    // Empties the list at once. Rows of the old directory would otherwise stay selectable until
    // the new listing arrives, and choosing one would join its name to the new directory.
    raw = DirectoryLister::Listing{};
    raw.directory = directory;
    applyListing({});
    updateFavoriteButton();
    requestListing();
    return true;
}

void FileChooser::requestListing()
{
    if (lister == nullptr)
    {
        return;
    }
    // Stays true until listed() accepts a result for the current directory or the lister is
    // dropped.
    listing = true;
    // The listing thread filters and labels the entries with the settings of now; a listing made
    // under older settings is filtered again when it arrives.
    lister->list(
        directory,
        [shownFilter = filter, suffix = chosenSuffix()](DirectoryLister::Listing& made)
        {
            for (size_t i = 0; i < made.entries.size(); ++i)
            {
                if (admits(made.entries[i], shownFilter, suffix))
                {
                    // kept and labels grow together, so position n in both describes the same
                    // shown row.
                    made.kept.push_back(static_cast<uint32_t>(i));
                    made.labels.push_back(label(made.entries[i]));
                }
            }
        },
        settingsVersion);
}

// Takes a finished listing on the main thread, either the one asked for or a later one from the
// watcher. Selection is carried over by name, since row numbers shift when entries come and go.
void FileChooser::listed(DirectoryLister::Listing& result)
{
    // A listing of a directory the user has already left is dropped, and listing stays true for
    // the one still due.
    if (result.directory != directory)
    {
        return;
    }
    listing = false;
    // Read before raw is replaced; afterwards the old row numbers would point into the new
    // entries.
    const std::u16string keep = selectedName();
    // With a matching tag the work done on the listing thread is used as it is. A failed or
    // outdated listing goes through applyListing(), which for a failed one simply empties the
    // list.
    const bool prepared = !result.failed && result.tag == settingsVersion;
    raw = std::move(result);
    if (!prepared)
    {
        applyListing(keep);
    }
    else
    {
        shownIndices = std::move(raw.kept);
        // The labels are moved into the list's own array, so a large directory costs the main
        // thread no copy of each name.
        Array<std::u16string>& items = fileList->getItems();
        items.clear();
        items.ensureCapacity(static_cast<int32_t>(raw.labels.size()));
        for (std::u16string& text_ : raw.labels)
        {
            items.add(std::move(text_));
        }
        raw.labels.clear();
        showItems(keep);
    }
    if (raw.failed)
    {
        showMessage(text(u"listFailed", pathText(raw.directory)));
    }
}

// Gives the ending that shown files must have, such as ".png" for the extension "png", or nothing
// when files of any name may appear: in open mode, without rules, or with no valid choice in the
// box.
std::optional<std::u16string> FileChooser::chosenSuffix() const
{
    if (typeBox == nullptr || rules.empty())
    {
        return std::nullopt;
    }
    const int32_t chosen = typeBox->getSelectedIndex();
    if (chosen < 0 || chosen >= static_cast<int32_t>(rules.size()))
    {
        return std::nullopt;
    }
    return u"." + rules[static_cast<size_t>(chosen)].extension;
}

// The filter is asked about directories too, while the suffix applies to files only, so folders
// stay reachable whatever type is chosen. Static, because requestListing() calls it on the listing
// thread.
bool FileChooser::admits(const DirectoryLister::Entry& entry, const FileFilter* filter_,
                         const std::optional<std::u16string>& suffix)
{
    if (filter_ != nullptr && !filter_->accept(entry.name, entry.directory))
    {
        return false;
    }
    if (entry.directory || !suffix)
    {
        return true;
    }
    // The name must be longer than the suffix: with ".png", "a.png" (5 against 4) passes and a
    // file named just ".png" (4 against 4) does not. Letter case counts, so "a.PNG" is left out.
    return entry.name.size() > suffix->size() && entry.name.ends_with(*suffix);
}

// The slash is for display; paths are built from the entry's name, which does not carry it.
std::u16string FileChooser::label(const DirectoryLister::Entry& entry)
{
    return entry.directory ? entry.name + u"/" : entry.name;
}

// Returns the plain name without the label's slash, or an empty string when no valid row is
// selected. With several rows selected it names one of them.
std::u16string FileChooser::selectedName() const
{
    const int32_t index = fileList->getSelectedIndex();
    if (index < 0 || index >= getShownCount())
    {
        return {};
    }
    return getShownEntry(index).name;
}

// Rebuilds the rows from raw on the main thread. An empty keepSelected means that no row is
// selected again.
void FileChooser::applyListing(const std::u16string& keepSelected)
{
    shownIndices.clear();
    // Filled in place: handing the list its own array spares a copy of every name.
    Array<std::u16string>& items = fileList->getItems();
    items.clear();
    const std::optional<std::u16string> suffix = chosenSuffix();
    // Indices and items are added in the same step, so row n of the list belongs to
    // shownIndices[n].
    for (size_t i = 0; i < raw.entries.size(); ++i)
    {
        const DirectoryLister::Entry& entry = raw.entries[i];
        if (admits(entry, filter, suffix))
        {
            shownIndices.push_back(static_cast<uint32_t>(i));
            items.add(label(entry));
        }
    }
    showItems(keepSelected);
}

void FileChooser::showItems(const std::u16string& keepSelected)
{
    // Has to come before the items are set, so the layout that follows measures the new ones.
    fileList->itemsChanged();
    // Silences change events while rows are replaced. They would reach selectionChanged(), which
    // could overwrite a name the user is typing with that of an entry.
    fileList->getSelection().setProgrammaticChangeEvents(false);
    fileList->setItems(fileList->getItems());
    for (int32_t i = 0; i < getShownCount() && !keepSelected.empty(); ++i)
    {
        if (getShownEntry(i).name == keepSelected)
        {
            fileList->setSelectedIndex(i);
            break;
        }
    }
    fileList->getSelection().setProgrammaticChangeEvents(true);
}

// Copies the selected name into the save field. Clearing the selection leaves the field alone, so
// a typed name survives it.
void FileChooser::selectionChanged()
{
    if (nameField == nullptr)
    {
        return;
    }
    const std::u16string name_ = selectedName();
    if (!name_.empty())
    {
        nameField->setText(name_);
    }
}

// Answers a double click: a directory is entered, and a file is approved as if the OK button had
// been pressed.
void FileChooser::activateSelected()
{
    const int32_t index = fileList->getSelectedIndex();
    if (index < 0 || index >= getShownCount())
    {
        return;
    }
    const DirectoryLister::Entry& entry = getShownEntry(index);
    if (entry.directory)
    {
        setDirectory(directory / textPath(entry.name));
        // Returns without touching entry again, since setDirectory() has replaced the listing it
        // came from.
        return;
    }
    approve();
}

void FileChooser::approve()
{
    if (mode == Mode::OPEN)
    {
        approveOpen();
    }
    else
    {
        approveSave();
    }
}

// Collects the selected rows in list order. A single directory is entered rather than chosen, even
// when directories may be selected.
void FileChooser::approveOpen()
{
    std::vector<int32_t> picked;
    for (int32_t i = 0; i < getShownCount(); ++i)
    {
        if (fileList->getSelection().contains(fileList->getItems().get(i)))
        {
            picked.push_back(i);
        }
    }
    if (picked.empty())
    {
        showMessage(text(u"noSelection"));
        return;
    }
    if (picked.size() == 1 && getShownEntry(picked[0]).directory)
    {
        setDirectory(directory / textPath(getShownEntry(picked[0]).name));
        return;
    }
    std::vector<fs::path> paths;
    for (const int32_t i : picked)
    {
        const DirectoryLister::Entry& entry = getShownEntry(i);
        const fs::path path = directory / textPath(entry.name);
        // In FILES mode directories within a larger selection are skipped: "maps/" and "a.txt"
        // give just "a.txt", and a selection of nothing but directories ends in the message below.
        if (entry.directory && selectionMode == SelectionMode::FILES)
        {
            continue;
        }
        // The listing may be older than the disk. One missing entry stops the whole approval, so
        // the listener does not get part of a selection, and the directory is read again.
        if (!present(path))
        {
            showMessage(text(u"fileVanished", entry.name));
            requestListing();
            return;
        }
        paths.push_back(path);
    }
    if (paths.empty())
    {
        showMessage(text(u"noSelection"));
        return;
    }
    choose(paths);
}

// A name that already exists is taken exactly as typed; otherwise the chosen type's extension is
// applied and the result checked again. With the extension "txt" and no file "notes", typing
// "notes" leads to "notes.txt", and the overwrite question follows if that exists.
void FileChooser::approveSave()
{
    const std::u16string typed = nameField->getText();
    if (!isValidFileName(typed))
    {
        showMessage(text(u"invalidName"));
        return;
    }
    fs::path path = directory / textPath(typed);
    if (isDirectory(path))
    {
        if (selectionMode == SelectionMode::FILES_AND_DIRECTORIES)
        {
            choose({path});
        }
        else
        {
            // Cleared because the typed text named the directory now being entered, not a file
            // inside it.
            nameField->setText(u"");
            setDirectory(path);
        }
        return;
    }
    if (!present(path))
    {
        const int32_t chosen = typeBox->getSelectedIndex();
        if (chosen >= 0 && chosen < static_cast<int32_t>(rules.size()))
        {
            const std::u16string fixed = withExtension(typed, rules[static_cast<size_t>(chosen)].extension);
            path = directory / textPath(fixed);
            // Adding the extension can turn the name into that of an existing directory, which
            // cannot be written as a file.
            if (isDirectory(path))
            {
                showMessage(text(u"invalidName"));
                return;
            }
        }
    }
    if (present(path))
    {
        askOverwrite(path);
        return;
    }
    choose({path});
}

// Replaces whatever follows the last dot. With "png", "map" and "map.old" both become "map.png",
// ".map" becomes ".map.png", and "map.png" is returned unchanged. The comparison respects letter
// case.
std::u16string FileChooser::withExtension(std::u16string_view name, std::u16string_view extension)
{
    const size_t dot = name.rfind(u'.');
    // A leading dot starts a hidden name, not an extension.
    const bool hasExtension = dot != std::u16string_view::npos && dot > 0;
    if (hasExtension && name.substr(dot + 1) == extension)
    {
        return std::u16string(name);
    }
    std::u16string result(hasExtension ? name.substr(0, dot) : name);
    result += u'.';
    result += extension;
    return result;
}

bool FileChooser::isValidFileName(std::u16string_view name) noexcept
{
    if (name.empty() || name == u"." || name == u"..")
    {
        return false;
    }
    // The view gets its length of 3 explicitly, because one built from the literal alone would end
    // at the null character and not search for it.
    return name.find_first_of(std::u16string_view(u"/\\\0", 3)) == std::u16string_view::npos;
}

void FileChooser::choose(const std::vector<fs::path>& paths)
{
    // The directory files were chosen from goes to the front of the recent folders.
    const std::u16string shownText = pathText(directory);
    auto& list = recent.directories;
    // Removes an earlier mention first, so a folder used again moves to the front instead of
    // appearing twice.
    list.erase(std::remove(list.begin(), list.end(), shownText), list.end());
    list.insert(list.begin(), shownText);
    if (list.size() > static_cast<size_t>(MAX_RECENT))
    {
        list.resize(static_cast<size_t>(MAX_RECENT));
    }
    writeRecord(RECENT_KEY, recent);
    writeRecord(LAST_DIRECTORY_KEY, LastDirectory{shownText});
    rebuildPanel();

    // Listener and flag are copied to locals because a listener may destroy the chooser during
    // selected(). The shared flag outlives it, and the loop stops on reading false without
    // touching a member.
    Listener* const told = listener;
    const std::shared_ptr<bool> living = alive;
    // The window is gone before the listener hears of the choice, so it may open another window
    // straight away.
    close();
    if (told == nullptr)
    {
        return;
    }
    for (const fs::path& path : paths)
    {
        // The handle lives for one turn of the loop, so the reference given to the listener is
        // valid during the call only.
        const std::unique_ptr<FileHandle> file = Zid::files->absolute(pathText(path));
        told->selected(*file);
        if (!*living)
        {
            return;
        }
    }
}

// The listener is called last and no member is read after it, for the same reason as in choose().
void FileChooser::cancel()
{
    Listener* const told = listener;
    close();
    if (told != nullptr)
    {
        told->canceled();
    }
}

// Does not notify anyone; choose() and cancel() do that afterwards. It can run on a chooser that
// is already closed, as each step checks its state or has nothing left to do.
void FileChooser::close()
{
    if (messageDialog->hasParent())
    {
        messageDialog->hide(nullptr);
    }
    if (questionDialog->hasParent())
    {
        questionDialog->hide(nullptr);
    }
    pendingOverwrite.clear();
    if (hasParent())
    {
        remove();
    }
    // Also covers a chooser without a parent, for which remove() is skipped. The threads are
    // joined here, so no listing arrives later.
    lister.reset();
    listing = false;
}

// Off the stage the text is set but no dialog appears, so a caller cannot count on the user having
// seen it.
void FileChooser::showMessage(const std::u16string& message)
{
    messageLabel->setText(message);
    Stage* const onStage = getStage();
    if (onStage != nullptr)
    {
        messageDialog->show(*onStage);
    }
}

void FileChooser::askOverwrite(const fs::path& path)
{
    // Kept until the question is answered or the chooser closes; the dialog's answer carries just
    // yes or no, not the path.
    pendingOverwrite = path;
    questionLabel->setText(text(u"overwrite", fromUtf8(path.filename().string())));
    Stage* const onStage = getStage();
    if (onStage != nullptr)
    {
        questionDialog->show(*onStage);
    }
}

Dialog* FileChooser::getShownDialog() const noexcept
{
    if (questionDialog->getStage() != nullptr)
    {
        return questionDialog.get();
    }
    if (messageDialog->getStage() != nullptr)
    {
        return messageDialog.get();
    }
    return nullptr;
}

// Checks the dialogs in the same order as getShownDialog(), so the text belongs to the dialog that
// method returns.
std::u16string FileChooser::getShownDialogText() const
{
    if (questionDialog->getStage() != nullptr)
    {
        return questionLabel->getText().toString();
    }
    if (messageDialog->getStage() != nullptr)
    {
        return messageLabel->getText().toString();
    }
    return {};
}

// Each list is replaced only if its record reads, so a missing or damaged one leaves the list as
// it was without affecting the other.
void FileChooser::loadPreferences()
{
    preferences = Zid::app != nullptr ? Zid::app->getPreferences(PREFERENCES_NAME) : nullptr;
    if (std::optional<FolderList> read = readRecord<FolderList>(FAVORITES_KEY))
    {
        favorites = std::move(*read);
    }
    if (std::optional<FolderList> read = readRecord<FolderList>(RECENT_KEY))
    {
        recent = std::move(*read);
    }
}

// Returns nothing when there are no preferences, no stored value, a null result or text that does
// not parse, so callers have a single case to handle.
template <typename Record> std::optional<Record> FileChooser::readRecord(std::u16string_view key)
{
    if (preferences == nullptr)
    {
        return std::nullopt;
    }
    const std::optional<std::u16string> stored = preferences->getString(key, std::nullopt);
    if (!stored)
    {
        return std::nullopt;
    }
    try
    {
        const std::shared_ptr<Record> read = json.fromJson<Record>(*stored);
        if (read != nullptr)
        {
            return *read;
        }
    }
    catch (const std::exception& ex)
    {
        // Anyone may edit the file: a value that does not read counts as none.
        Zid::app->log(LOG_TAG, u"Ignoring the stored " + std::u16string(key) + u": " + fromUtf8(ex.what()));
    }
    return std::nullopt;
}

// Stores and flushes at once, so a choice survives even if the application ends abruptly later. On
// failure the list in memory keeps its change for this chooser.
template <typename Record> void FileChooser::writeRecord(std::u16string_view key, const Record& record)
{
    if (preferences == nullptr)
    {
        return;
    }
    try
    {
        preferences->putString(key, json.toJson(std::make_shared<Record>(record)));
        preferences->flush();
    }
    catch (const std::exception& ex)
    {
        // Losing a folder list must not lose the player's answer. The line keeps the causes, which
        // say why (a full disk, a folder that cannot be written), on one line.
        std::ostringstream trace;
        printTrace(ex, trace);
        std::string reason = trace.str();
        // Trailing line ends go first, so the line does not finish with a separator: "a\nb\n"
        // becomes "a; b".
        while (!reason.empty() && reason.back() == '\n')
        {
            reason.pop_back();
        }
        // The search can resume at the same position, because the inserted text holds no line end
        // and is not found again.
        for (size_t at = reason.find('\n'); at != std::string::npos; at = reason.find('\n', at))
        {
            reason.replace(at, 1, "; ");
        }
        Zid::app->log(LOG_TAG, u"Could not store " + std::u16string(key) + u": " + fromUtf8(reason));
    }
}

// Adds or removes the current directory by comparing text, which works because directory is
// normalized wherever it is set.
void FileChooser::toggleFavorite()
{
    const std::u16string shownText = pathText(directory);
    auto& list = favorites.directories;
    const auto found = std::find(list.begin(), list.end(), shownText);
    if (found != list.end())
    {
        list.erase(found);
    }
    else
    {
        list.push_back(shownText);
    }
    writeRecord(FAVORITES_KEY, favorites);
    updateFavoriteButton();
    rebuildPanel();
}

void FileChooser::updateFavoriteButton()
{
    const std::u16string shownText = pathText(directory);
    const auto& list = favorites.directories;
    favoriteButton->setChecked(std::find(list.begin(), list.end(), shownText) != list.end());
}

// Builds the folder buttons anew from both lists. A folder that is not there now gets no button
// but stays in its list, so it returns once its drive is mounted again. One that is both favorite
// and recent appears in both sections.
void FileChooser::rebuildPanel()
{
    Skin& kitSkin = Kit::getSkin();
    // The panel and folderTargets refer to the buttons by plain pointer, so both are emptied
    // before folderButtons destroys them.
    panel->clearChildren();
    folderTargets.clear();
    folderButtons.clear();
    panelDirectories.clear();
    auto section = [&](Label& heading, const std::vector<std::u16string>& folders)
    {
        bool headed = false;
        for (const std::u16string& folder : folders)
        {
            const fs::path path = textPath(folder);
            if (!isDirectory(path))
            {
                continue;
            }
            // The heading is added with the first folder that exists, so a section without one
            // shows no heading.
            if (!headed)
            {
                panel->addActor(&heading);
                headed = true;
            }
            // Shows the last part of the path, "maps" for "/data/maps". The root has no such part
            // and is shown as the stored text.
            std::u16string label = fromUtf8(path.filename().string());
            if (label.empty())
            {
                label = folder;
            }
            auto button = std::make_unique<TextButton>(label, &kitSkin.get<ImageTextButtonStyle>(u"folder"));
            button->getLabel()->setAlignment(Align::left);
            button->addListener(&partListener);
            folderTargets.emplace(button.get(), path);
            panel->addActor(button.get());
            panelDirectories.push_back(path);
            folderButtons.push_back(std::move(button));
        }
    };
    section(*favoritesHeading, favorites.directories);
    section(*recentHeading, recent.directories);
}

void FileChooser::PartListener::changed(ChangeEvent&, Actor* actor)
{
    FileChooser& chooser = owner;
    if (actor == chooser.okButton.get())
    {
        chooser.approve();
    }
    else if (actor == chooser.cancelButton.get() || actor == chooser.closeButton.get())
    {
        chooser.cancel();
    }
    else if (actor == chooser.parentButton.get())
    {
        // The parent of the root is the root itself, so at the top this just lists it again.
        chooser.setDirectory(chooser.directory.parent_path());
    }
    else if (actor == chooser.homeButton.get())
    {
        chooser.setDirectory(homeDirectory());
    }
    else if (actor == chooser.favoriteButton.get())
    {
        chooser.toggleFavorite();
    }
    else if (actor == chooser.fileList.get())
    {
        chooser.selectionChanged();
    }
    else if (chooser.typeBox != nullptr && actor == chooser.typeBox.get())
    {
        // Counts as a change of settings just as a new filter does, so listings prepared for the
        // previous type are filtered again.
        ++chooser.settingsVersion;
        chooser.applyListing(chooser.selectedName());
    }
    else
    {
        const auto found = chooser.folderTargets.find(actor);
        if (found != chooser.folderTargets.end())
        {
            // The panel is not rebuilt by going there, so the button stays valid.
            const fs::path target = found->second;
            chooser.setDirectory(target);
        }
    }
}

bool FileChooser::KeyListener::keyDown(InputEvent&, int32_t keycode)
{
    if (keycode == Input::Keys::ESCAPE)
    {
        owner.cancel();
        return true;
    }
    // Enter in the path field belongs to PathFieldListener. Without this test one key press would
    // both change the directory and approve the selection.
    if ((keycode == Input::Keys::ENTER || keycode == Input::Keys::NUMPAD_ENTER) &&
        owner.getStage() != nullptr && owner.getStage()->getKeyboardFocus() != owner.pathField.get())
    {
        owner.approve();
        return true;
    }
    return false;
}

void FileChooser::ListClicks::clicked(InputEvent&, float, float)
{
    // The count keeps rising with quick clicks, so a third click in a row activates the then
    // selected entry again.
    if (getTapCount() >= 2)
    {
        owner.activateSelected();
    }
}

void FileChooser::PathFieldListener::keyTyped(TextField& textField, char16_t c)
{
    // Accepts both characters, since the Enter key may arrive as either. If the text names no
    // directory, it stays in the field to be corrected.
    if (c == u'\r' || c == u'\n')
    {
        owner.setDirectory(textPath(textField.getText()));
    }
}

} // namespace zid
