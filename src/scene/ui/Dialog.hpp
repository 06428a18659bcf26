#pragma once

// A modal window laid out as a content table above a button table. Buttons added through the
// dialog carry result objects: a change of one passes its object to result() and then hides the
// dialog, unless result() called cancel(). Keys bound with key() do the same on the next run of the
// application's posted tasks, never inside the key event. show() saves who held the keyboard and
// scroll focus, takes both and fades in; hide() hands the focus back and fades out, swallowing
// touches until the dialog is gone. While the dialog is the top-most actor of its stage, its focus
// listener keeps both focuses inside it (moves to no focus are never refused).
//
// Saved focus owners are only compared by address until they are found again on the stage, so one
// destroyed while the dialog is shown is never read. A posted key task shares a liveness flag with
// the dialog and does nothing once the dialog is gone.
//
// Ownership: the dialog owns its content and button tables, the labels and buttons its text and
// button forms make from strings, its result, focus, touch-blocking and key listeners. Labels and
// buttons handed to text(Label*) and button(Button*) stay the caller's. Main thread only.

#include "scene/InputListener.hpp"
#include "scene/ui/Window.hpp"
#include "scene/utils/ChangeListener.hpp"
#include "scene/utils/FocusListener.hpp"

#include <any>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zid
{

class Action;
class Button;
class Label;
class Skin;
class Stage;
class TextButtonStyle;

class Dialog : public Window
{
public:
    // Modal; cell defaults space 6 in the dialog and both tables; the content cell grows both
    // ways, the button cell fills horizontally. Throws as Window.
    Dialog(std::optional<std::u16string_view> title, WindowStyle* style);
    // The skin's WindowStyle of that name; the skin then serves the string-only text and button
    // forms.
    Dialog(std::optional<std::u16string_view> title, Skin& skin,
           const std::u16string& styleName = u"default");
    ~Dialog() override;

    // Attaches the focus listener on reaching a stage and detaches it on leaving one.
    void setStage(Stage* stage_) override;

    Table& getContentTable() const noexcept { return *contentTable; }
    Table& getButtonTable() const noexcept { return *buttonTable; }

    // A new cell in the current row of the content table. The string forms make a label the
    // dialog owns; the skin form throws StateError "This method may only be used if the dialog
    // was constructed with a Skin." without a skin.
    Dialog& text(std::u16string_view text_);
    Dialog& text(std::u16string_view text_, LabelStyle* labelStyle);
    Dialog& text(Label* label);

    // A new cell in the current row of the button table, with the object registered for the
    // button (none when not given). The string forms make a text button the dialog owns; those
    // without a style throw the StateError of text().
    Dialog& button(std::u16string_view text_);
    Dialog& button(std::u16string_view text_, std::any object);
    Dialog& button(std::u16string_view text_, std::any object, TextButtonStyle* buttonStyle);
    Dialog& button(Button* button_);
    Dialog& button(Button* button_, std::any object);

    // Puts the dialog on the stage's root, packs it, ends every press going on, takes the keyboard
    // and scroll focus and adds the action (may be none). A fade-out under way stops.
    Dialog& show(Stage& stage_, Action* action);
    // The same with a 0.4 s fade-in, then centred on the stage in whole units.
    Dialog& show(Stage& stage_);
    // Hands the focus back and leaves the stage after the action (none: at once), swallowing
    // touch-downs until then.
    void hide(Action* action);
    // The same with a 0.4 s fade-out.
    void hide();

    // Registers (or replaces) the result object of an actor.
    void setObject(Actor* actor, std::any object);
    // Binds a key code to a result object; binding one key twice gives two listeners.
    Dialog& key(int32_t keycode, std::any object);
    // Keeps the dialog shown after the result under way.
    void cancel() noexcept { cancelHide = true; }

protected:
    // The answer of a button or key; the object may be empty. Does nothing here.
    virtual void result(const std::any& object);

    // Cancels the touch-down and takes nothing; a capture listener only while a hide runs.
    class TouchBlocker : public InputListener
    {
    public:
        bool touchDown(InputEvent& event, float x, float y, int32_t pointer, int32_t button_) override;
    };

    std::unique_ptr<Table> contentTable;
    std::unique_ptr<Table> buttonTable;
    std::unordered_map<const Actor*, std::any> values;
    bool cancelHide = false;
    // Compared by address only, until found again on the stage.
    Actor* previousKeyboardFocus = nullptr;
    Actor* previousScrollFocus = nullptr;
    TouchBlocker ignoreTouchDown;

private:
    class ResultListener : public ChangeListener
    {
    public:
        explicit ResultListener(Dialog& owner_) : owner(owner_) {}
        void changed(ChangeEvent& event, Actor* actor) override;

    private:
        Dialog& owner;
    };

    class DialogFocusListener : public FocusListener
    {
    public:
        explicit DialogFocusListener(Dialog& owner_) : owner(owner_) {}
        void keyboardFocusChanged(FocusEvent& event, Actor* actor, bool focused) override;
        void scrollFocusChanged(FocusEvent& event, Actor* actor, bool focused) override;

    private:
        void focusChanged(FocusEvent& event);

        Dialog& owner;
    };

    class KeyListener : public InputListener
    {
    public:
        KeyListener(Dialog& owner_, int32_t keycode_, std::any object_)
            : owner(owner_), keycode(keycode_), object(std::move(object_))
        {
        }
        bool keyDown(InputEvent& event, int32_t keycode_) override;

    private:
        Dialog& owner;
        int32_t keycode;
        std::any object;
    };

    // result(), then hide() unless cancelled.
    void answer(const std::any& object);
    Skin& requireSkin() const;
    // The saved owner when it is still on the stage, found by address; else none.
    static Actor* findOnStage(Stage& onStage, Actor* saved);

    // Made actors go before the tables that hold them.
    std::vector<std::unique_ptr<Actor>> madeActors;
    ResultListener resultListener{*this};
    DialogFocusListener focusListener{*this};
    std::vector<std::unique_ptr<KeyListener>> keyListeners;
    // Shared with posted key tasks; false once the dialog is destroyed.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

} // namespace zid
