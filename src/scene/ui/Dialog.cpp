/*
 * Runs a modal window with a content table above a button table, from showing it through to one
 * answer and the fade out. Button changes arrive through the listener on the button table, key
 * presses through a posted task, and both end in answer(), which calls result() and then hides
 * unless told not to. show() saves the stage's keyboard and scroll focus, the focus listener
 * limits where focus may go meanwhile, and hide() gives it back. Labels and buttons built from
 * text belong to the dialog; those passed in as pointers are only added to the tables.
 */
#include "scene/ui/Dialog.hpp"

#include "Application.hpp"
#include "Zid.hpp"
#include "math/Interpolation.hpp"
#include "scene/Group.hpp"
#include "scene/InputEvent.hpp"
#include "scene/Stage.hpp"
#include "scene/actions/Actions.hpp"
#include "scene/ui/Button.hpp"
#include "scene/ui/Label.hpp"
#include "scene/ui/Skin.hpp"
#include "scene/ui/TextButton.hpp"
#include "utils/Errors.hpp"

#include <cmath>
#include <utility>

namespace zid
{

Dialog::Dialog(std::optional<std::u16string_view> title, WindowStyle* windowStyle)
    : Window(title, windowStyle), contentTable(std::make_unique<Table>()),
      buttonTable(std::make_unique<Table>())
{
    setModal(true);
    defaults().space(6.0f);
    add(contentTable.get()).expand().fill();
    row();
    add(buttonTable.get()).fillX();
    contentTable->defaults().space(6.0f);
    buttonTable->defaults().space(6.0f);
    buttonTable->addListener(&resultListener);
}

Dialog::Dialog(std::optional<std::u16string_view> title, Skin& styleSkin, const std::u16string& styleName)
    : Dialog(title, &styleSkin.get<WindowStyle>(styleName))
{
    setSkin(&styleSkin);
}

Dialog::~Dialog()
{
    *alive = false;
}

void Dialog::setStage(Stage* stage_)
{
    if (stage_ != nullptr)
    {
        addListener(&focusListener);
    }
    else
    {
        removeListener(&focusListener);
    }
    Window::setStage(stage_);
}

Skin& Dialog::requireSkin() const
{
    if (getSkin() == nullptr)
    {
        throw StateError("This method may only be used if the dialog was constructed with a Skin.");
    }
    return *getSkin();
}

Dialog& Dialog::text(std::u16string_view text_)
{
    return text(text_, &requireSkin().get<LabelStyle>());
}

Dialog& Dialog::text(std::u16string_view text_, LabelStyle* labelStyle)
{
    auto label = std::make_unique<Label>(text_, labelStyle);
    Label* made = label.get();
    // madeActors keeps the label alive, since the table is handed only the raw pointer taken
    // before the move.
    madeActors.push_back(std::move(label));
    return text(made);
}

Dialog& Dialog::text(Label* label)
{
    contentTable->add(label);
    return *this;
}

Dialog& Dialog::button(std::u16string_view text_)
{
    return button(text_, std::any{});
}

Dialog& Dialog::button(std::u16string_view text_, std::any object)
{
    return button(text_, std::move(object), &requireSkin().get<TextButtonStyle>());
}

Dialog& Dialog::button(std::u16string_view text_, std::any object, TextButtonStyle* buttonStyle)
{
    auto made = std::make_unique<TextButton>(text_, buttonStyle);
    Button* madeButton = made.get();
    madeActors.push_back(std::move(made));
    return button(madeButton, std::move(object));
}

Dialog& Dialog::button(Button* button_)
{
    // The empty object still makes an entry in values; without one, changed() would ignore the
    // button.
    return button(button_, std::any{});
}

Dialog& Dialog::button(Button* button_, std::any object)
{
    buttonTable->add(button_);
    setObject(button_, std::move(object));
    return *this;
}

Dialog& Dialog::show(Stage& stage_, Action* action)
{
    // Drops a hide still in progress, whose sequence would end by removing the dialog. That
    // sequence would also have removed the touch blocker, so it is taken off by hand here.
    clearActions();
    removeCaptureListener(&ignoreTouchDown);

    previousKeyboardFocus = nullptr;
    Actor* focus = stage_.getKeyboardFocus();
    if (focus != nullptr && !focus->isDescendantOf(this))
    {
        previousKeyboardFocus = focus;
    }
    previousScrollFocus = nullptr;
    focus = stage_.getScrollFocus();
    if (focus != nullptr && !focus->isDescendantOf(this))
    {
        previousScrollFocus = focus;
    }

    // Added before focus moves, so that a modal dialog underneath is no longer the top actor and
    // its focus listener lets the change through.
    stage_.addActor(this);
    pack();
    stage_.cancelTouchFocus();
    stage_.setKeyboardFocus(this);
    stage_.setScrollFocus(this);
    if (action != nullptr)
    {
        addAction(action);
    }
    return *this;
}

Dialog& Dialog::show(Stage& stage_)
{
    show(stage_, Actions::sequence(Actions::alpha(0.0f), Actions::fadeIn(0.4f, &Interpolation::fade)));
    // Centres using the size that pack() set in the call above, with halves rounded up: a stage
    // 801 wide and a dialog 300 wide give 250.5, so x is 251.
    setPosition(std::floor((stage_.getWidth() - getWidth()) / 2.0f + 0.5f),
                std::floor((stage_.getHeight() - getHeight()) / 2.0f + 0.5f));
    return *this;
}

// Returns the saved actor if it is still in the stage's tree, else null. It may have been
// destroyed while the dialog was up, so it is compared by address only.
Actor* Dialog::findOnStage(Stage& onStage, Actor* saved)
{
    if (saved == nullptr)
    {
        return nullptr;
    }
    // Depth-first over the tree; the saved pointer itself is never followed.
    std::vector<Group*> pending{&onStage.getRoot()};
    while (!pending.empty())
    {
        Group* group = pending.back();
        pending.pop_back();
        if (group == saved)
        {
            return saved;
        }
        SnapshotArray<Actor*>& children = group->getChildren();
        for (int32_t i = 0; i < children.size; ++i)
        {
            Actor* child = children.items[i];
            if (child == saved)
            {
                return saved;
            }
            if (auto* inner = dynamic_cast<Group*>(child))
            {
                pending.push_back(inner);
            }
        }
    }
    return nullptr;
}

void Dialog::hide(Action* action)
{
    Stage* onStage = getStage();
    if (onStage != nullptr)
    {
        // Taken off first so that the dialog's own focus check plays no part in handing focus
        // back.
        removeListener(&focusListener);
        previousKeyboardFocus = findOnStage(*onStage, previousKeyboardFocus);
        Actor* focus = onStage->getKeyboardFocus();
        // Focus that has already moved to an actor outside the dialog is left there.
        if (focus == nullptr || focus->isDescendantOf(this))
        {
            onStage->setKeyboardFocus(previousKeyboardFocus);
        }
        previousScrollFocus = findOnStage(*onStage, previousScrollFocus);
        focus = onStage->getScrollFocus();
        if (focus == nullptr || focus->isDescendantOf(this))
        {
            onStage->setScrollFocus(previousScrollFocus);
        }
    }
    if (action != nullptr)
    {
        // Blocks presses while the action runs; the sequence then lifts the block before removing
        // the dialog, so it can be shown again.
        addCaptureListener(&ignoreTouchDown);
        addAction(Actions::sequence(action, Actions::removeListener(&ignoreTouchDown, true),
                                    Actions::removeActor()));
    }
    else
    {
        remove();
    }
}

void Dialog::hide()
{
    hide(Actions::fadeOut(0.4f, &Interpolation::fade));
}

void Dialog::setObject(Actor* actor, std::any object)
{
    values.insert_or_assign(actor, std::move(object));
}

Dialog& Dialog::key(int32_t keycode, std::any object)
{
    keyListeners.push_back(std::make_unique<KeyListener>(*this, keycode, std::move(object)));
    addListener(keyListeners.back().get());
    return *this;
}

void Dialog::result(const std::any&)
{
}

void Dialog::answer(const std::any& object)
{
    result(object);
    // A cancelHide set by the time result() returns keeps the dialog open for this answer only, as
    // the flag is cleared below.
    if (!cancelHide)
    {
        hide();
    }
    cancelHide = false;
}

bool Dialog::TouchBlocker::touchDown(InputEvent& event, float, float, int32_t, int32_t)
{
    event.cancel();
    return false;
}

void Dialog::ResultListener::changed(ChangeEvent&, Actor* actor)
{
    if (owner.values.find(actor) == owner.values.end())
    {
        return;
    }
    Actor* registered = actor;
    // Climbs to the direct child of the button table, whose object is the answer even when the
    // change came from an actor nested inside it. The answer is an empty any if that child has no
    // entry.
    while (registered != nullptr && registered->getParent() != owner.buttonTable.get())
    {
        registered = registered->getParent();
    }
    const auto found = owner.values.find(registered);
    owner.answer(found == owner.values.end() ? std::any{} : found->second);
}

void Dialog::DialogFocusListener::keyboardFocusChanged(FocusEvent& event, Actor*, bool focused)
{
    if (!focused)
    {
        focusChanged(event);
    }
}

void Dialog::DialogFocusListener::scrollFocusChanged(FocusEvent& event, Actor*, bool focused)
{
    if (!focused)
    {
        focusChanged(event);
    }
}

void Dialog::DialogFocusListener::focusChanged(FocusEvent& event)
{
    Stage* onStage = owner.getStage();
    if (!owner.isModal_ || onStage == nullptr)
    {
        return;
    }
    // The rule holds only while the dialog is the last child of the root, so something opened
    // above it can take focus.
    SnapshotArray<Actor*>& top = onStage->getRoot().getChildren();
    if (top.size == 0 || top.peek() != &owner)
    {
        return;
    }
    Actor* newFocus = event.getRelatedActor();
    // Focus may go to nothing, into the dialog or to either saved actor. If a field A had focus
    // before show(), moving to A passes, while moving to another outside actor B is cancelled.
    if (newFocus != nullptr && !newFocus->isDescendantOf(&owner) && newFocus != owner.previousKeyboardFocus &&
        newFocus != owner.previousScrollFocus)
    {
        event.cancel();
    }
}

bool Dialog::KeyListener::keyDown(InputEvent&, int32_t keycode_)
{
    if (keycode_ == keycode && Zid::app != nullptr)
    {
        // The answer runs after this frame's input, and only while the dialog lives.
        Zid::app->postRunnable(
            [&dialog = owner, flag = owner.alive, answer = object]
            {
                if (*flag)
                {
                    dialog.answer(answer);
                }
            });
    }
    return false;
}

} // namespace zid
