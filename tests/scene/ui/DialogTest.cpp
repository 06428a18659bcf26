// Dialogs on the 640 x 480 stage without a GL context: results by button and by key (the key's
// answer runs with the application's posted tasks), cancel, show and hide with their fades, the
// touch blocker of the fade-out, the focus kept inside a top-most dialog and handed back, and the
// lifetimes of a posted key task and of a saved focus owner.

#include "scene/ui/Dialog.hpp"

#include "Input.hpp"
#include "math/Vector2.hpp"
#include "scene/InputEvent.hpp"
#include "scene/InputListener.hpp"
#include "scene/Stage.hpp"
#include "scene/ui/Label.hpp"
#include "scene/ui/TableTestWidgets.hpp"
#include "scene/ui/TextButton.hpp"
#include "scene/ui/WidgetTestSupport.hpp"
#include "utils/Errors.hpp"

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace zid
{
namespace
{

using widgettest::NotingDrawable;

// Notes every answer; cancels while told to.
class AnsweringDialog : public Dialog
{
public:
    using Dialog::Dialog;
    // Called once per answer, before the dialog hides. A cancel made in here stops that one hide,
    // and the dialog stays up for another answer.
    void result(const std::any& object) override
    {
        answers.push_back(object);
        if (cancelAnswers)
        {
            cancel();
        }
    }
    std::vector<std::any> answers;
    bool cancelAnswers = false;
};

class DialogTest : public widgettest::WidgetFixture
{
protected:
    // The base fixture comes first because the styles and the dialog build on what it prepares.
    // The dialog gets a pointer to windowStyle, so the style is filled in before the dialog is
    // made and has to outlive it.
    void SetUp() override
    {
        WidgetFixture::SetUp();
        font = &letterFont();
        windowStyle = WindowStyle(font, Color::WHITE, &background);
        labelStyle = LabelStyle(font, &white);
        buttonStyle = TextButtonStyle(&buttonFace, &buttonFace, nullptr, font);
        dialog = std::make_unique<AnsweringDialog>(u"question", &windowStyle);
    }
    void TearDown() override
    {
        // The dialog may still be on the stage, so it goes while the base fixture is still up.
        dialog.reset();
        WidgetFixture::TearDown();
    }

    // A press and release at the middle of the actor.
    void click(Actor& actor)
    {
        // Uses the actor's current size and place, so the actor must have been laid out; a click
        // before the first layout would go to the wrong point.
        Vector2 middle(actor.getWidth() / 2.0f, actor.getHeight() / 2.0f);
        actor.localToStageCoordinates(middle);
        touchDown(middle.x, middle.y);
        touchUp(middle.x, middle.y);
    }
    // Runs the fades to their end.
    void settle()
    {
        // One second in steps of a tenth, longer than either fade. A fade-out is still running
        // after 0.2 seconds, which the tests use to stop halfway.
        for (int i = 0; i < 10; ++i)
        {
            act(0.1f);
        }
    }
    // Needs at least one cell in the button table, and the reference cast throws if the last cell
    // holds something other than a button.
    Button& lastButton() const
    {
        auto& cells = dialog->getButtonTable().getCells();
        return dynamic_cast<Button&>(*cells.items[cells.size - 1]->getActor());
    }

    BitmapFont* font = nullptr;
    Color white = Color::WHITE;
    NotingDrawable background{0.0f, 0.0f};
    NotingDrawable buttonFace{0.0f, 0.0f};
    WindowStyle windowStyle;
    LabelStyle labelStyle;
    TextButtonStyle buttonStyle;
    std::unique_ptr<AnsweringDialog> dialog;
};

// A click gives its answer at once and starts the fade-out. The dialog stays on the stage until
// the fade ends, and the end of the fade gives no second answer.
TEST_F(DialogTest, buttonAnswersThenFadesOut)
{
    dialog->button(u"yes", std::any(1), &buttonStyle).button(u"no", std::any(2), &buttonStyle);
    dialog->show(*stage);
    settle();
    EXPECT_FLOAT_EQ(1.0f, dialog->getColor().a);

    click(lastButton());
    ASSERT_EQ(1u, dialog->answers.size());
    // The cast needs the exact type that was stored, here int.
    EXPECT_EQ(2, std::any_cast<int>(dialog->answers[0]));
    act(0.2f);
    EXPECT_EQ(stage.get(), dialog->getStage());
    EXPECT_LT(dialog->getColor().a, 1.0f);
    settle();
    EXPECT_EQ(nullptr, dialog->getStage());
    EXPECT_EQ(1u, dialog->answers.size());
}

// The cancel holds for a single answer: the first click leaves the dialog opaque and on the stage,
// and the second, without a cancel, closes it. Both answers are recorded.
TEST_F(DialogTest, cancelInsideResultKeepsTheDialogOnce)
{
    dialog->button(u"yes", std::any(1), &buttonStyle);
    dialog->show(*stage);
    settle();
    dialog->cancelAnswers = true;
    click(lastButton());
    settle();
    EXPECT_EQ(stage.get(), dialog->getStage());
    EXPECT_FLOAT_EQ(1.0f, dialog->getColor().a);

    dialog->cancelAnswers = false;
    click(lastButton());
    settle();
    EXPECT_EQ(nullptr, dialog->getStage());
    EXPECT_EQ(2u, dialog->answers.size());
}

// A button put straight into the table is unknown to the dialog, so its click neither answers nor
// hides. One passed through button without an object does answer, with an empty any.
TEST_F(DialogTest, buttonWithoutObjectAnswersNoneAndUnregisteredActorsNothing)
{
    TextButton plain(u"plain", &buttonStyle);
    TextButton mine(u"mine", &buttonStyle);
    dialog->getButtonTable().add(&plain);
    dialog->button(&mine);
    dialog->show(*stage);
    settle();

    click(plain);
    EXPECT_TRUE(dialog->answers.empty());
    EXPECT_EQ(stage.get(), dialog->getStage());

    click(mine);
    ASSERT_EQ(1u, dialog->answers.size());
    EXPECT_FALSE(dialog->answers[0].has_value());
}

// A key pressed while the focus is on an actor in the dialog reaches the dialog, which posts the
// answer instead of giving it at once. That is why answers is still empty until runPosted.
TEST_F(DialogTest, boundKeyAnswersOnTheNextTaskRunOnlyWithFocusInside)
{
    TextButton inside(u"inside", &buttonStyle);
    dialog->button(&inside, std::any(std::string("button")));
    dialog->key(Input::Keys::ENTER, std::any(std::string("enter")));
    dialog->show(*stage);
    settle();

    keyDown(Input::Keys::ESCAPE);
    keyUp(Input::Keys::ESCAPE);
    // ESCAPE has no answer bound to it, so nothing was posted.
    EXPECT_EQ(0u, app.runPosted());

    stage->setKeyboardFocus(&inside);
    keyDown(Input::Keys::ENTER);
    keyUp(Input::Keys::ENTER);
    EXPECT_TRUE(dialog->answers.empty());
    app.runPosted();
    ASSERT_EQ(1u, dialog->answers.size());
    EXPECT_EQ("enter", std::any_cast<std::string>(dialog->answers[0]));

    // Nowhere near the dialog: the key goes to the root, which the dialog does not hear.
    dialog->show(*stage);
    stage->setKeyboardFocus(nullptr);
    keyDown(Input::Keys::ENTER);
    EXPECT_EQ(0u, app.runPosted());
    EXPECT_EQ(1u, dialog->answers.size());
}

// Showing the dialog gives it the keyboard focus, so ENTER reaches it without further setup.
TEST_F(DialogTest, postedKeyTaskDoesNothingOnceTheDialogIsGone)
{
    dialog->key(Input::Keys::ENTER, std::any(1));
    dialog->show(*stage);
    keyDown(Input::Keys::ENTER);
    dialog.reset();
    // The count of one shows that the task stays in the queue after the dialog is destroyed; when
    // run, it has to notice that and touch nothing.
    EXPECT_EQ(1u, app.runPosted());
}

// Notes every touch-down that reaches its actor.
class TouchNote : public InputListener
{
public:
    bool touchDown(InputEvent&, float, float, int32_t, int32_t) override
    {
        ++downs;
        // Returning false leaves the touch unclaimed, so the counter does not change how others
        // handle it.
        return false;
    }
    int32_t downs = 0;
};

// While the dialog fades out, a touch must reach neither its buttons and listeners nor the actor
// underneath.
TEST_F(DialogTest, touchesAreSwallowedDuringTheFadeOut)
{
    dialog->button(u"yes", std::any(1), &buttonStyle);
    TouchNote note;
    dialog->addListener(&note);
    dialog->show(*stage);
    settle();
    Actor below;
    below.setBounds(0.0f, 0.0f, 50.0f, 50.0f);
    // Index 0 puts the actor at the bottom, behind the dialog.
    stage->getRoot().addActorAt(0, &below);
    TouchNote belowNote;
    below.addListener(&belowNote);

    dialog->hide();
    act(0.1f);
    click(lastButton());
    EXPECT_FALSE(lastButton().isPressed());
    touchDown(10.0f, 10.0f);
    touchUp(10.0f, 10.0f);
    EXPECT_EQ(0, note.downs);
    EXPECT_EQ(0, belowNote.downs);
    EXPECT_TRUE(dialog->answers.empty());

    settle();
    EXPECT_EQ(nullptr, dialog->getStage());
    touchDown(10.0f, 10.0f);
    // The same point now reaches the actor, which shows that the zero before was the dialog's
    // doing and not a missed touch.
    EXPECT_EQ(1, belowNote.downs);
}

// Showing again must drop the running fade-out together with its removal at the end and its touch
// blocking; otherwise settle would take the dialog off the stage or the click would go unanswered.
TEST_F(DialogTest, showDuringTheFadeOutShowsAgain)
{
    dialog->button(u"yes", std::any(1), &buttonStyle);
    dialog->show(*stage);
    settle();
    dialog->hide();
    act(0.2f);
    dialog->show(*stage);
    settle();
    EXPECT_EQ(stage.get(), dialog->getStage());
    EXPECT_FLOAT_EQ(1.0f, dialog->getColor().a);
    click(lastButton());
    EXPECT_EQ(1u, dialog->answers.size());
}

// As long as the dialog is the top-most actor of the stage, a focus change to an actor outside it
// is refused, and setKeyboardFocus and setScrollFocus return false.
TEST_F(DialogTest, focusStaysInsideTheTopMostDialog)
{
    Actor outside;
    Actor before;
    stage->addActor(&outside);
    stage->addActor(&before);
    stage->setKeyboardFocus(&before);
    TextButton inside(u"inside", &buttonStyle);
    dialog->button(&inside);
    dialog->show(*stage);
    EXPECT_EQ(dialog.get(), stage->getKeyboardFocus());
    EXPECT_EQ(dialog.get(), stage->getScrollFocus());

    EXPECT_FALSE(stage->setKeyboardFocus(&outside));
    EXPECT_FALSE(stage->setScrollFocus(&outside));
    EXPECT_EQ(dialog.get(), stage->getKeyboardFocus());
    EXPECT_TRUE(stage->setKeyboardFocus(&inside));
    // The saved owner may have it back, and moving to no focus is never refused.
    EXPECT_TRUE(stage->setKeyboardFocus(&before));
    EXPECT_TRUE(stage->setKeyboardFocus(&inside));
    EXPECT_TRUE(stage->setKeyboardFocus(nullptr));

    AnsweringDialog second(u"second", &windowStyle);
    second.show(*stage);
    EXPECT_EQ(&second, stage->getKeyboardFocus());
    // A null action skips the fade, so the dialog is off the stage as soon as the call returns.
    second.hide(nullptr);
    EXPECT_EQ(nullptr, second.getStage());

    // Not on top any more: the focus moves freely.
    outside.toFront();
    stage->setKeyboardFocus(dialog.get());
    EXPECT_TRUE(stage->setKeyboardFocus(&outside));
}

// Keyboard and scroll focus are saved and handed back separately. In the second round the keyboard
// focus has moved outside and stays there, while the scroll focus is still in the dialog and
// returns to its earlier owner.
TEST_F(DialogTest, hideHandsTheFocusBackOnlyWhenItIsStillInside)
{
    Actor before;
    stage->addActor(&before);
    stage->setKeyboardFocus(&before);
    stage->setScrollFocus(&before);
    dialog->show(*stage);
    dialog->hide(nullptr);
    EXPECT_EQ(&before, stage->getKeyboardFocus());
    EXPECT_EQ(&before, stage->getScrollFocus());

    dialog->show(*stage);
    Actor elsewhere;
    // Added after the dialog and so above it, which is why the focus change on the next line is
    // allowed.
    stage->addActor(&elsewhere);
    ASSERT_TRUE(stage->setKeyboardFocus(&elsewhere));
    dialog->hide(nullptr);
    EXPECT_EQ(&elsewhere, stage->getKeyboardFocus());
    EXPECT_EQ(&before, stage->getScrollFocus());
}

// A saved owner can vanish in two ways, by being destroyed or by leaving the stage alive. In both
// cases hide must leave the focus empty.
TEST_F(DialogTest, savedFocusOwnerGoneWhileShownIsNotRestored)
{
    auto before = std::make_unique<Actor>();
    stage->addActor(before.get());
    stage->setKeyboardFocus(before.get());
    dialog->show(*stage);
    before.reset();
    dialog->hide(nullptr);
    EXPECT_EQ(nullptr, stage->getKeyboardFocus());

    Actor left;
    stage->addActor(&left);
    stage->setKeyboardFocus(&left);
    dialog->show(*stage);
    left.remove();
    dialog->hide(nullptr);
    EXPECT_EQ(nullptr, stage->getKeyboardFocus());
}

// The free space is halved and rounded to whole units: (640 - 400) / 2 = 120 and (480 - 165) / 2 =
// 157.5, which becomes 158.
TEST_F(DialogTest, showCentresThePackedDialogInWholeUnits)
{
    NotingDrawable bare(0.0f, 0.0f);
    windowStyle.background = &bare;
    AnsweringDialog sized(u"", &windowStyle);
    testing::SizedWidget content(0.0f, 0.0f, 400.0f, 159.0f, 0.0f, 0.0f);
    sized.getContentTable().add(&content);
    sized.show(*stage);
    ASSERT_EQ(400.0f, sized.getWidth());
    ASSERT_EQ(165.0f, sized.getHeight());
    EXPECT_EQ(120.0f, sized.getX());
    EXPECT_EQ(158.0f, sized.getY());
    // A step of zero time starts the fade-in without advancing it, so the dialog is still fully
    // transparent.
    act(0.0f);
    EXPECT_FLOAT_EQ(0.0f, sized.getColor().a);
}

// Column 1 for the second text shows that text adds to the current row and does not start a new
// one.
TEST_F(DialogTest, textsSitSideBySideInTheContentTable)
{
    Label mine(u"mine", &labelStyle);
    dialog->text(u"made", &labelStyle).text(&mine);
    Table& content = dialog->getContentTable();
    ASSERT_EQ(2, content.getCells().size);
    EXPECT_EQ(1, content.getCells().items[1]->column);
    EXPECT_EQ(&mine, content.getCells().items[1]->getActor());
}

// The string forms take their styles from a skin, which a dialog built from a bare style does not
// have. The tables stay empty afterwards, so the refusal comes before a cell is added.
TEST_F(DialogTest, stringFormsNeedASkin)
{
    const std::vector<std::function<void()>> calls{
        [&] { dialog->text(u"x"); },
        [&] { dialog->button(u"x"); },
        [&] { dialog->button(u"x", std::any(1)); },
    };
    for (const auto& call : calls)
    {
        try
        {
            call();
            ADD_FAILURE() << "no error";
        }
        catch (const StateError& error)
        {
            EXPECT_STREQ("This method may only be used if the dialog was constructed with a Skin.",
                         error.what());
        }
    }
    EXPECT_EQ(0, dialog->getContentTable().getCells().size);
    EXPECT_EQ(0, dialog->getButtonTable().getCells().size);
    try
    {
        // A missing title is refused, unlike an empty one, which is accepted.
        AnsweringDialog untitled(std::nullopt, &windowStyle);
        ADD_FAILURE() << "no error";
    }
    catch (const ArgumentError& error)
    {
        EXPECT_STREQ("title cannot be null.", error.what());
    }
}

} // namespace
} // namespace zid
