// The selection model on its own: the choice rules over ctrl, shift, multiple and required, the
// change events and their cancelling, the programmatic operations, ranges over an array and
// re-validation after the array changed. Modifier keys come from the fake input.

#include "scene/utils/Selection.hpp"

#include "Input.hpp"
#include "scene/Actor.hpp"
#include "scene/utils/ArraySelection.hpp"
#include "scene/utils/ChangeListener.hpp"
#include "support/SceneFixture.hpp"
#include "utils/Array.hpp"
#include "utils/Errors.hpp"

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace zid
{
namespace
{

// Items compared by identity, each with a text form.
struct Item
{
    int id;
    // Gives one character, so it suits ids 0 to 9. An id of 42 would come out as the letter Z, as
    // '0' + 42 is code 90.
    std::u16string toString() const { return std::u16string(1, static_cast<char16_t>(u'0' + id)); }
};

// Counts change events and cancels them on request.
class Recorder : public ChangeListener
{
public:
    // The event is counted first, so it counts even if the hook throws or the event is cancelled.
    // A hook that throws also skips the cancelling.
    void changed(ChangeEvent& event, Actor*) override
    {
        ++events;
        if (hook)
        {
            hook();
        }
        if (cancel)
        {
            event.cancel();
        }
    }
    int events = 0;
    // Stays in force for all later events until a test resets it.
    bool cancel = false;
    std::function<void()> hook;
};

// Counts calls of the changed() hook.
template <typename Base> class Counting : public Base
{
public:
    using Base::Base;
    // Tests compare this with the recorder's events, because a change can call changed() without
    // firing an event.
    int changes = 0;

protected:
    void changed() override
    {
        ++changes;
        Base::changed();
    }
};

// Offers ten items, an array of pointers to them, a plain selection and one over the array. Both
// selections fire on the same actor, so the recorder counts their events together.
class SelectionFixture : public testing::SceneFixture
{
protected:
    void SetUp() override
    {
        SceneFixture::SetUp();
        for (int i = 0; i < 10; ++i)
        {
            // All items are added before any address is taken, because a growing vector may move
            // its elements and leave the pointers dangling.
            items.push_back(Item{i});
        }
        for (Item& item : items)
        {
            array.add(&item);
        }
        actor.addListener(&recorder);
        selection.setActor(&actor);
        ranged.setActor(&actor);
    }

    // Held keys add up until a test clears the list, so ctrl() followed by shift() means both are
    // down.
    void hold(int32_t key) { input.held.push_back(key); }
    void ctrl() { hold(Input::Keys::CONTROL_LEFT); }
    void shift() { hold(Input::Keys::SHIFT_LEFT); }

    // Lists the ids in selection order, not sorted, so tests can check order as well as content.
    std::vector<int> ids(const OrderedSet<Item*>& set) const
    {
        std::vector<int> out;
        for (int32_t i = 0; i < set.orderedItems().size; ++i)
        {
            out.push_back(set.orderedItems().items[i]->id);
        }
        return out;
    }

    std::vector<Item> items;
    // Must be declared before the array selection, which is constructed from it. Tests alter this
    // array later and expect validate() to notice.
    Array<Item*> array;
    Actor actor;
    Recorder recorder;
    Counting<Selection<Item*>> selection;
    Counting<ArraySelection<Item*>> ranged{array};
};

// One row of the choice table: the modifier and options, the ids selected beforehand, the id
// chosen, and the ids and number of events expected.
struct ChooseCase
{
    // Also serves as the suffix of the test's name, so it may hold only letters and digits.
    const char* name;
    bool ctrl;
    bool multiple;
    bool required;
    std::vector<int> before;
    int chosen;
    std::vector<int> after;
    int events;
};

class ChooseCases : public SelectionFixture, public ::testing::WithParamInterface<ChooseCase>
{
};

TEST_P(ChooseCases, followsTheChoiceTable)
{
    const ChooseCase& c = GetParam();
    selection.setMultiple(c.multiple);
    selection.setRequired(c.required);
    // The starting items go in without events. Adding them still calls changed(), so that counter
    // is reset before the choice.
    selection.setProgrammaticChangeEvents(false);
    for (int id : c.before)
    {
        selection.add(&items[static_cast<size_t>(id)]);
    }
    selection.changes = 0;
    if (c.ctrl)
    {
        ctrl();
    }
    selection.choose(&items[static_cast<size_t>(c.chosen)]);
    EXPECT_EQ(ids(selection.items()), c.after);
    EXPECT_EQ(recorder.events, c.events);
    // A choice that alters something gives one event and one call of changed(); a choice without
    // effect gives neither.
    EXPECT_EQ(selection.changes, c.events);
}

// With ctrl a choice works as a toggle: choosing 1 in {1, 2} leaves {2}. Without multiple, another
// item replaces the old one even under ctrl. Required blocks the removal of the last item, so {1}
// stays {1} with no event, while {1, 2} may still lose 2.
INSTANTIATE_TEST_SUITE_P(
    Selection, ChooseCases,
    ::testing::Values(ChooseCase{"onlySelectedWithoutCtrl", false, false, false, {1}, 1, {1}, 0},
                      ChooseCase{"otherItemWithoutCtrl", false, false, false, {1}, 2, {2}, 1},
                      ChooseCase{
                          "multipleWithoutCtrlLeavesOnlyTheChosen", false, true, false, {1, 2, 3}, 2, {2}, 1},
                      ChooseCase{"ctrlAddsWithMultiple", true, true, false, {1}, 2, {1, 2}, 1},
                      ChooseCase{"ctrlRemovesWithMultiple", true, true, false, {1, 2}, 1, {2}, 1},
                      ChooseCase{"ctrlWithoutMultipleReplaces", true, false, false, {1}, 2, {2}, 1},
                      ChooseCase{"ctrlWithoutMultipleDeselects", true, false, false, {1}, 1, {}, 1},
                      ChooseCase{"requiredKeepsTheLastItem", true, true, true, {1}, 1, {1}, 0},
                      ChooseCase{"requiredRemovesOneOfTwo", true, true, true, {1, 2}, 2, {1}, 1},
                      ChooseCase{"intoEmpty", false, false, true, {}, 4, {4}, 1}),
    [](const ::testing::TestParamInfo<ChooseCase>& param) { return std::string(param.param.name); });

TEST_F(SelectionFixture, cancelledChoiceRestoresTheItemsInTheirOrder)
{
    selection.setMultiple(true);
    selection.setProgrammaticChangeEvents(false);
    // The order 3, 1, 2 is deliberately unsorted, so a rollback that restored the items in another
    // order would fail.
    for (int id : {3, 1, 2})
    {
        selection.add(&items[static_cast<size_t>(id)]);
    }
    selection.changes = 0;
    recorder.cancel = true;

    // Without ctrl this would leave {5}. The event is cancelled, so the old items return and
    // changed() is not called.
    selection.choose(&items[5]);

    EXPECT_EQ(ids(selection.items()), (std::vector<int>{3, 1, 2}));
    EXPECT_EQ(recorder.events, 1);
    EXPECT_EQ(selection.changes, 0);
    EXPECT_EQ(selection.toString(), u"{3, 1, 2}");
}

TEST_F(SelectionFixture, listenerThatThrowsLeavesTheChangeWithoutChanged)
{
    recorder.hook = [] { throw std::runtime_error("listener"); };
    // The exception passes through choose(). The item is already selected by then and stays so,
    // but changed() is not reached.
    EXPECT_THROW(selection.choose(&items[1]), std::runtime_error);
    EXPECT_EQ(ids(selection.items()), std::vector<int>{1});
    EXPECT_EQ(selection.changes, 0);
    // The snapshot was emptied: a later cancelled choice reverts to {1}, not to an old state.
    recorder.hook = nullptr;
    recorder.cancel = true;
    selection.choose(&items[2]);
    EXPECT_EQ(ids(selection.items()), std::vector<int>{1});
}

TEST_F(SelectionFixture, programmaticOperationsFireUnlessTurnedOffButAlwaysCallChanged)
{
    const std::vector<int> after{2, 3};
    for (const bool events : {true, false})
    {
        SCOPED_TRACE(events ? "events on" : "events off");
        // On the second pass item 4 is still selected from the end of the first, so the clearing
        // comes before the counters are reset and does not count.
        selection.clear();
        selection.setProgrammaticChangeEvents(events);
        recorder.events = 0;
        selection.changes = 0;

        selection.set(&items[1]);
        selection.add(&items[2]);
        Array<Item*> more;
        more.add(&items[2]);
        more.add(&items[3]);
        // Item 2 is already selected and only 3 is new, yet the whole batch counts as one change.
        // The five operations run {1}, {1, 2}, {1, 2, 3}, {1}, {}.
        selection.addAll(more);
        selection.set(&items[1]); // {1, 2, 3} becomes {1}
        selection.clear();

        EXPECT_EQ(recorder.events, events ? 5 : 0);
        EXPECT_EQ(selection.changes, 5);
        // choose fires whatever the option says.
        selection.choose(&items[4]);
        // The choice adds one event to the earlier count: 5 + 1 with events on, 0 + 1 with events
        // off.
        EXPECT_EQ(recorder.events, events ? 6 : 1);
    }
}

TEST_F(SelectionFixture, setOfTheOnlySelectedObjectDoesNothingButAnEqualCopyReplacesIt)
{
    // Has its own actor and recorder, so its events don't mix with those of the fixture's
    // selection.
    Selection<std::u16string> texts;
    Actor owner;
    Recorder heard;
    owner.addListener(&heard);
    texts.setActor(&owner);
    texts.set(u"a");
    EXPECT_EQ(heard.events, 1);
    texts.set(u"a"); // a value is its own identity: nothing
    EXPECT_EQ(heard.events, 1);

    selection.set(&items[1]);
    recorder.events = 0;
    // The same pointer is already the sole selected item, so there is no change to report.
    selection.set(&items[1]);
    EXPECT_EQ(recorder.events, 0);
}

TEST_F(SelectionFixture, cancelledProgrammaticChangesAreUndone)
{
    selection.setMultiple(true);
    selection.set(&items[1]);
    // From here each operation is undone in turn, so each one starts again from {1}. The addAll
    // call would otherwise have selected all ten items.
    recorder.cancel = true;
    selection.add(&items[2]);
    EXPECT_EQ(ids(selection.items()), std::vector<int>{1});
    selection.set(&items[3]);
    EXPECT_EQ(ids(selection.items()), std::vector<int>{1});
    selection.addAll(array);
    EXPECT_EQ(ids(selection.items()), std::vector<int>{1});
    selection.clear();
    EXPECT_EQ(ids(selection.items()), std::vector<int>{1});
}

TEST_F(SelectionFixture, withoutAnActorNothingFiresAndNothingIsCancelled)
{
    Counting<Selection<Item*>> lone;
    recorder.cancel = true;
    lone.choose(&items[1]);
    // Multiple was not turned on, yet both items stay: the option governs choose(), while add()
    // extends the selection regardless.
    lone.add(&items[2]);
    EXPECT_EQ(ids(lone.items()), (std::vector<int>{1, 2}));
    EXPECT_EQ(recorder.events, 0);
    EXPECT_EQ(lone.changes, 2);
}

TEST_F(SelectionFixture, nullItemsAreRefused)
{
    // A typed null, so each call below gets an Item* and must refuse it with the same message, the
    // array selection included.
    Item* none = nullptr;
    const std::function<void()> calls[] = {[&] { selection.choose(none); }, [&] { selection.set(none); },
                                           [&] { selection.add(none); }, [&] { ranged.choose(none); }};
    for (const auto& call : calls)
    {
        try
        {
            call();
            ADD_FAILURE() << "no error";
        }
        catch (const ArgumentError& e)
        {
            EXPECT_STREQ(e.what(), "item cannot be null.");
        }
    }
    EXPECT_FALSE(selection.contains(none));

    Array<Item*> withNull;
    withNull.add(&items[1]);
    withNull.add(nullptr);
    withNull.add(&items[2]);
    selection.setProgrammaticChangeEvents(true);
    // Item 1 goes in before the null is met and stays there; item 2 is not reached. The exception
    // comes before the event, so listeners hear nothing of this partial addition.
    EXPECT_THROW(selection.addAll(withNull), ArgumentError);
    EXPECT_EQ(ids(selection.items()), std::vector<int>{1});
    EXPECT_EQ(recorder.events, 0);
}

TEST_F(SelectionFixture, firstOfAnEmptySelectionIsNone)
{
    // An empty selection answers null instead of throwing, so callers have to check the result.
    EXPECT_EQ(selection.first(), nullptr);
    EXPECT_EQ(selection.toString(), u"{}");
}

TEST_F(SelectionFixture, rangesRunFromTheAnchorAndKeepIt)
{
    ranged.setMultiple(true);
    ranged.choose(array.items[5]);
    EXPECT_EQ(ranged.getRangeStart(), array.items[5]);

    shift();
    // The range from anchor 5 to item 2 comes out in array order, not in the direction of the
    // choice. The anchor stays at 5, so the next choice spans 5 to 7 and drops 2, 3 and 4.
    ranged.choose(array.items[2]);
    EXPECT_EQ(ids(ranged.items()), (std::vector<int>{2, 3, 4, 5}));
    EXPECT_EQ(ranged.getRangeStart(), array.items[5]);

    ranged.choose(array.items[7]);
    EXPECT_EQ(ids(ranged.items()), (std::vector<int>{5, 6, 7}));
    EXPECT_EQ(ranged.getRangeStart(), array.items[5]);

    // With ctrl as well the earlier selection stays and the range is added.
    input.held.clear();
    // With no key held this starts afresh at {0}. Choosing 9 with ctrl gives {0, 9} and moves the
    // anchor to 9. The range 7 to 9 then adds 7 and 8, and 9 keeps its earlier place, hence 0, 9,
    // 7, 8.
    ranged.choose(array.items[0]);
    ctrl();
    ranged.choose(array.items[9]);
    shift();
    ranged.choose(array.items[7]);
    EXPECT_EQ(ids(ranged.items()), (std::vector<int>{0, 9, 7, 8}));
    EXPECT_EQ(ranged.getRangeStart(), array.items[9]);
}

TEST_F(SelectionFixture, cancelledRangeRevertsAndKeepsTheAnchor)
{
    ranged.setMultiple(true);
    ranged.choose(array.items[5]);
    shift();
    recorder.cancel = true;
    // Uncancelled, this would give {2, 3, 4, 5}. A later shift choice can still extend from 5,
    // because the anchor survives the cancelling.
    ranged.choose(array.items[2]);
    EXPECT_EQ(ids(ranged.items()), std::vector<int>{5});
    EXPECT_EQ(ranged.getRangeStart(), array.items[5]);
}

TEST_F(SelectionFixture, rangeWithoutItsAnchorOrItemInTheArrayIsAPlainChoice)
{
    ranged.setMultiple(true);
    Item stranger{42};

    ranged.choose(array.items[5]);
    array.removeIndex(5); // the anchor is gone from the array
    shift();
    // Shift is held, but the anchor's position can't be found any more, so the item is chosen
    // alone and becomes the new anchor.
    ranged.choose(array.items[1]);
    EXPECT_EQ(ids(ranged.items()), std::vector<int>{1});
    EXPECT_EQ(ranged.getRangeStart(), array.items[1]);

    // The chosen item is not in the array: a plain choice, never a read at index -1.
    ranged.choose(&stranger);
    EXPECT_EQ(ids(ranged.items()), std::vector<int>{42});
    EXPECT_EQ(ranged.getRangeStart(), &stranger);
}

TEST_F(SelectionFixture, everyOtherChangeForgetsTheAnchor)
{
    ranged.setMultiple(true);
    ranged.choose(array.items[5]);
    // Adding by program clears the anchor left by the choice, so a later shift choice can't extend
    // from an item the user did not choose last.
    ranged.add(array.items[6]);
    EXPECT_EQ(ranged.getRangeStart(), nullptr);
}

TEST_F(SelectionFixture, validateDropsVanishedItemsAndRefillsARequiredSelection)
{
    ranged.setMultiple(true);
    ranged.setProgrammaticChangeEvents(true);
    ranged.add(array.items[2]);
    ranged.add(array.items[3]);
    recorder.events = 0;
    ranged.changes = 0;

    // Removes by identity. Items are named through the vector from here on, because the positions
    // in the array shift with each removal.
    array.removeValue(&items[2], true);
    ranged.validate();
    EXPECT_EQ(ids(ranged.items()), std::vector<int>{3});
    // Dropping vanished items fires no event even with programmatic events on, but changed() is
    // still called once.
    EXPECT_EQ(recorder.events, 0);
    EXPECT_EQ(ranged.changes, 1);

    array.removeValue(&items[3], true);
    ranged.setRequired(false);
    ranged.validate();
    EXPECT_TRUE(ranged.isEmpty());
    EXPECT_EQ(recorder.events, 0);

    ranged.add(&items[4]);
    array.removeValue(&items[4], true);
    ranged.setRequired(true);
    recorder.events = 0;
    ranged.validate();
    // The only selected item has vanished and one is required, so the first item left in the array
    // takes its place, this time with an event.
    EXPECT_EQ(ids(ranged.items()), std::vector<int>{0});
    EXPECT_EQ(recorder.events, 1);

    array.clear();
    // An empty array can't satisfy the requirement, so the selection ends up empty, and this
    // emptying does fire an event.
    ranged.validate();
    EXPECT_TRUE(ranged.isEmpty());
    EXPECT_EQ(recorder.events, 2);
}

TEST_F(SelectionFixture, disabledSelectionIgnoresChoicesOnly)
{
    selection.setDisabled(true);
    // Disabling blocks choose(), the path for user input, while set() below still takes effect.
    selection.choose(&items[1]);
    EXPECT_TRUE(selection.isEmpty());
    selection.set(&items[1]);
    EXPECT_EQ(ids(selection.items()), std::vector<int>{1});
}

} // namespace
} // namespace zid
