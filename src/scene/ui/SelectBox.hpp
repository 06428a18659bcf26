#pragma once

// A drop-down choice box: shows its selected item inside its background and, on a press, opens a
// drop-down list of its items under the box (or over it, when there is less room under it and
// more over it). The drop-down fades in over 0.3 s and out over 0.15 s, and closes on a choice, on
// Escape, on a press outside it and when the box has moved by the next draw.
//
// Items are elements as the engine's containers treat them: pointers the box does not own, or
// values such as texts. The style is shared and not owned. The box owns its selection, its item
// array, its click listener and its drop-down; the drop-down owns its list and its listeners. Two
// of them sit on the stage while the drop-down shows (the stage keeps plain pointers): they are
// taken off when it closes, when it leaves the stage and when the box or the drop-down is
// destroyed, even while open. The scroll focus the drop-down took over is looked up on the stage
// by identity before it is given back, so an actor destroyed meanwhile is never touched.
//
// newScrollPane() and newList() are called from the constructors, so an override is not seen
// there. setStyle refuses a style without its font, scroll style or list style ("Missing
// SelectBoxStyle font."), and a list style without its font or selection drawable. Main thread
// only.

#include "graphics/Color.hpp"
#include "graphics/g2d/Batch.hpp"
#include "graphics/g2d/BitmapFont.hpp"
#include "graphics/g2d/GlyphLayout.hpp"
#include "math/Interpolation.hpp"
#include "math/Vector2.hpp"
#include "scene/Actor.hpp"
#include "scene/InputEvent.hpp"
#include "scene/InputListener.hpp"
#include "scene/Stage.hpp"
#include "scene/Touchable.hpp"
#include "scene/actions/Actions.hpp"
#include "scene/ui/List.hpp"
#include "scene/ui/ScrollPane.hpp"
#include "scene/ui/SelectBoxStyle.hpp"
#include "scene/ui/Skin.hpp"
#include "scene/ui/Widget.hpp"
#include "scene/utils/ArraySelection.hpp"
#include "scene/utils/ClickListener.hpp"
#include "scene/utils/Disableable.hpp"
#include "scene/utils/Drawable.hpp"
#include "utils/Align.hpp"
#include "utils/Array.hpp"
#include "utils/Errors.hpp"
#include "utils/Numbers.hpp"
#include "utils/StringBuilder.hpp"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <type_traits>

namespace zid
{

namespace detail
{

// Whether `actor` is on the stage's tree, compared by address only: `actor` is never read, so a
// pointer to an actor destroyed meanwhile is safe to pass.
bool stageHoldsActor(Stage& stage, const Actor* actor);
// The style checks of SelectBox::setStyle; throws ArgumentError naming the missing field.
void checkSelectBoxStyle(const SelectBoxStyle* style);

} // namespace detail

template <typename T> class SelectBox : public Widget, public Disableable
{
public:
    using SelectBoxStyle = zid::SelectBoxStyle;
    class SelectBoxScrollPane;

    // Required, single choice; invalidates the box's hierarchy before each event while the
    // preferred width follows the selected item.
    class SelectBoxSelection : public ArraySelection<T>
    {
    public:
        SelectBoxSelection(SelectBox& box_, Array<T>& items_) : ArraySelection<T>(items_), box(box_) {}

        bool fireChangeEvent() override
        {
            if (box.selectedPrefWidth)
            {
                box.invalidateHierarchy();
            }
            return ArraySelection<T>::fireChangeEvent();
        }
        // Empties the set without an event, so that the next choice always fires one.
        void clearQuietly() { this->selected.clear(); }

    protected:
        void changed() override
        {
            ArraySelection<T>::changed();
            box.shownTextStale = true;
        }

    private:
        SelectBox& box;
    };

    // Opens or closes the drop-down on a press; its over state is the box's.
    class BoxClickListener : public ClickListener
    {
    public:
        explicit BoxClickListener(SelectBox& box_) : box(box_) {}

        bool touchDown(InputEvent&, float, float, int32_t pointer, int32_t mouseButton) override
        {
            if (pointer == 0 && mouseButton != 0)
            {
                return false;
            }
            if (box.isDisabled())
            {
                return false;
            }
            // While closing the drop-down still has a parent, and hide() does nothing: a press
            // during the fade-out does not reopen it.
            if (box.scrollPane->hasParent())
            {
                box.hideScrollPane();
            }
            else
            {
                box.showScrollPane();
            }
            return true;
        }

    private:
        SelectBox& box;
    };

    class SelectBoxScrollPane : public ScrollPane
    {
    public:
        // Shows the box's text forms.
        class DropDownList : public List<T>
        {
        public:
            DropDownList(SelectBox& box_, typename List<T>::ListStyle& style_) : List<T>(style_), box(box_) {}

            using Actor::toString;
            std::u16string toString(const T& item) const override { return box.toString(item); }

        private:
            SelectBox& box;
        };

        // A click chooses the highlighted item in the box (always with an event) and closes.
        class ListClickListener : public ClickListener
        {
        public:
            explicit ListClickListener(SelectBoxScrollPane& pane_) : pane(pane_) {}

            void clicked(InputEvent&, float, float) override
            {
                DropDownList& dropDown = *pane.list;
                if (dropDown.getSelection().notEmpty())
                {
                    const T highlighted = dropDown.getSelected();
                    // A listener that cancels the event leaves the box with nothing selected.
                    pane.selectBox.selection.clearQuietly();
                    pane.selectBox.selection.choose(highlighted);
                }
                pane.hide();
            }
            bool mouseMoved(InputEvent&, float, float y) override
            {
                DropDownList& dropDown = *pane.list;
                const int32_t index = dropDown.getItemIndexAt(y);
                if (index != -1)
                {
                    dropDown.setSelectedIndex(index);
                }
                return true;
            }

        private:
            SelectBoxScrollPane& pane;
        };

        // Puts the highlight back on the box's choice when the pointer leaves the drop-down.
        class PointerExitListener : public InputListener
        {
        public:
            explicit PointerExitListener(SelectBoxScrollPane& pane_) : pane(pane_) {}

            void exit(InputEvent&, float, float, int32_t, Actor* toActor) override
            {
                if (toActor == nullptr || !toActor->isDescendantOf(&pane))
                {
                    pane.highlightBoxChoice();
                }
            }

        private:
            SelectBoxScrollPane& pane;
        };

        // A capture listener of the stage while the drop-down shows.
        class HideListener : public InputListener
        {
        public:
            explicit HideListener(SelectBoxScrollPane& pane_) : pane(pane_) {}

            // Never handled, so a press outside still reaches its own target.
            bool touchDown(InputEvent& event, float, float, int32_t, int32_t) override
            {
                Actor* target = event.getTarget();
                if (target != nullptr && target->isDescendantOf(&pane))
                {
                    return false;
                }
                pane.highlightBoxChoice();
                pane.hide();
                return false;
            }
            bool keyDown(InputEvent& event, int32_t keycode) override
            {
                switch (keycode)
                {
                case Input::Keys::ENTER:
                case Input::Keys::NUMPAD_ENTER:
                {
                    if (pane.list->getSelection().notEmpty())
                    {
                        pane.selectBox.selection.choose(pane.list->getSelected());
                    }
                    [[fallthrough]];
                }
                case Input::Keys::ESCAPE:
                    pane.hide();
                    event.stop();
                    return true;
                default:
                    return false;
                }
            }

        private:
            SelectBoxScrollPane& pane;
        };

        explicit SelectBoxScrollPane(SelectBox& selectBox_)
            : ScrollPane(nullptr, selectBox_.style->scrollStyle), selectBox(selectBox_),
              listClickListener(*this), exitListener(*this), hideListener(*this)
        {
            setOverscroll(false, false);
            setFadeScrollBars(false);
            setScrollingDisabled(true, false);
            list = newList();
            list->setTouchable(Touchable::disabled);
            list->setTypeToSelect(true);
            setActor(list.get());
            list->addListener(&listClickListener);
            addListener(&exitListener);
        }
        SelectBoxScrollPane(const SelectBoxScrollPane&) = delete;
        SelectBoxScrollPane& operator=(const SelectBoxScrollPane&) = delete;
        ~SelectBoxScrollPane() override
        {
            if (Stage* current = getStage(); current != nullptr)
            {
                removeStageListeners(*current);
            }
        }

        // Nothing while already showing.
        virtual void show(Stage& onStage)
        {
            if (list->isTouchable())
            {
                return;
            }
            onStage.addActor(this);
            onStage.addCaptureListener(&hideListener);
            onStage.addListener(&list->getKeyListener());

            selectBox.localToStageCoordinates(stagePosition.set(0.0f, 0.0f));

            list->validate();
            const float itemHeight = list->getItemHeight();
            int32_t count = selectBox.items.size;
            if (maxListCount > 0)
            {
                count = std::min(maxListCount, count);
            }
            float paneHeight = itemHeight * static_cast<float>(count);
            if (Drawable* background = getStyle().background; background != nullptr)
            {
                paneHeight += background->getTopHeight() + background->getBottomHeight();
            }
            if (Drawable* background = list->getStyle().background; background != nullptr)
            {
                paneHeight += background->getTopHeight() + background->getBottomHeight();
            }

            const float boxHeight = selectBox.getHeight();
            const float below = stagePosition.y;
            const float above = onStage.getHeight() - stagePosition.y - boxHeight;
            bool under = true;
            if (paneHeight > below)
            {
                if (above > below)
                {
                    under = false;
                    paneHeight = std::min(paneHeight, above);
                }
                else
                {
                    paneHeight = below;
                }
            }
            setY(under ? stagePosition.y - paneHeight : stagePosition.y + boxHeight);
            setHeight(paneHeight);
            validate();
            const float boxWidth = selectBox.getWidth();
            const float paneWidth = std::max(getPrefWidth(), boxWidth);
            setWidth(paneWidth);

            float paneX = stagePosition.x;
            if (paneX + paneWidth > onStage.getWidth())
            {
                paneX -= paneWidth - boxWidth - 1.0f;
                if (paneX < 0.0f)
                {
                    paneX = 0.0f;
                }
            }
            setX(paneX);

            validate();
            scrollTo(0.0f,
                     list->getHeight() - static_cast<float>(selectBox.getSelectedIndex()) * itemHeight -
                         itemHeight / 2.0f,
                     0.0f, 0.0f, true, true);
            updateVisualScroll();

            previousScrollFocus = nullptr;
            if (Actor* focus = onStage.getScrollFocus(); focus != nullptr && !focus->isDescendantOf(this))
            {
                previousScrollFocus = focus;
            }
            onStage.setScrollFocus(this);

            highlightBoxChoice();
            list->setTouchable(Touchable::enabled);
            clearActions();
            selectBox.onShow(*this, under);
        }

        // Nothing unless showing.
        virtual void hide()
        {
            if (!list->isTouchable() || !hasParent())
            {
                return;
            }
            list->setTouchable(Touchable::disabled);
            if (Stage* current = getStage(); current != nullptr)
            {
                removeStageListeners(*current);
                if (previousScrollFocus != nullptr && !detail::stageHoldsActor(*current, previousScrollFocus))
                {
                    previousScrollFocus = nullptr;
                }
                Actor* focus = current->getScrollFocus();
                if (focus == nullptr || isAscendantOf(focus))
                {
                    current->setScrollFocus(previousScrollFocus);
                }
            }
            clearActions();
            selectBox.onHide(*this);
        }

        // A box moved since the drop-down opened closes it first.
        void draw(Batch& batch, float parentAlpha) override
        {
            selectBox.localToStageCoordinates(position.set(0.0f, 0.0f));
            if (position.x != stagePosition.x || position.y != stagePosition.y)
            {
                hide();
            }
            ScrollPane::draw(batch, parentAlpha);
        }
        // Kept above actors added after it opened.
        void act(float delta) override
        {
            ScrollPane::act(delta);
            toFront();
        }
        void setStage(Stage* stage_) override
        {
            if (Stage* old = getStage(); old != nullptr && stage_ != old)
            {
                removeStageListeners(*old);
            }
            ScrollPane::setStage(stage_);
        }

        DropDownList& getList() { return *list; }
        SelectBox& getSelectBox() { return selectBox; }
        void setMaxListCount(int32_t maxListCount_) { maxListCount = maxListCount_; }
        int32_t getMaxListCount() const { return maxListCount; }
        // The box's corner in stage coordinates when the drop-down last opened.
        const Vector2& getStagePosition() const { return stagePosition; }

    protected:
        virtual std::unique_ptr<DropDownList> newList()
        {
            return std::make_unique<DropDownList>(selectBox, *selectBox.style->listStyle);
        }

    private:
        void highlightBoxChoice()
        {
            if (selectBox.selection.notEmpty())
            {
                list->getSelection().set(selectBox.getSelected());
            }
        }
        void removeStageListeners(Stage& from)
        {
            from.removeCaptureListener(&hideListener);
            from.removeListener(&list->getKeyListener());
        }

        friend class SelectBox;

        SelectBox& selectBox;
        int32_t maxListCount = 0;
        Vector2 stagePosition;
        Vector2 position;
        ListClickListener listClickListener;
        PointerExitListener exitListener;
        HideListener hideListener;
        // Never read: only compared with the stage's actors by address.
        Actor* previousScrollFocus = nullptr;
        // After the listeners, so that it goes first and never holds a dangling one.
        std::unique_ptr<DropDownList> list;
    };

    // The skin's style named "default" or `styleName`.
    explicit SelectBox(Skin& skin) : SelectBox(skin.get<SelectBoxStyle>()) {}
    SelectBox(Skin& skin, const std::u16string& styleName) : SelectBox(skin.get<SelectBoxStyle>(styleName)) {}
    explicit SelectBox(SelectBoxStyle& style_) : selection(*this, items), clickListener(*this)
    {
        setStyle(&style_);
        setSize(getPrefWidth(), getPrefHeight());
        selection.setActor(this);
        selection.setRequired(true);
        scrollPane = newScrollPane();
        addListener(&clickListener);
    }
    SelectBox(const SelectBox&) = delete;
    SelectBox& operator=(const SelectBox&) = delete;
    // The drop-down goes first, taking its listeners off the stage even while open.
    ~SelectBox() override { scrollPane.reset(); }

    // Throws ArgumentError for no style or a missing required field; the box is then unchanged.
    void setStyle(SelectBoxStyle* style_)
    {
        detail::checkSelectBoxStyle(style_);
        style = style_;
        if (scrollPane != nullptr)
        {
            scrollPane->setStyle(style->scrollStyle);
            scrollPane->list->setStyle(style->listStyle);
        }
        invalidateHierarchy();
    }
    SelectBoxStyle& getStyle() const { return *style; }

    void setItems(const Array<T>& newItems)
    {
        const float oldPrefWidth = getPrefWidth();
        if (&newItems != &items)
        {
            items.clear();
            items.addAll(newItems);
        }
        itemsReplaced(oldPrefWidth);
    }
    // Throws ArgumentError "newItems cannot be null." for no array.
    void setItems(const Array<T>* newItems)
    {
        if (newItems == nullptr)
        {
            throw ArgumentError("newItems cannot be null.");
        }
        setItems(*newItems);
    }
    void setItems(std::initializer_list<T> newItems)
    {
        const float oldPrefWidth = getPrefWidth();
        items.clear();
        for (const T& item : newItems)
        {
            items.add(item);
        }
        itemsReplaced(oldPrefWidth);
    }
    void clearItems()
    {
        if (items.size == 0)
        {
            return;
        }
        items.clear();
        selection.clear();
        shownTextStale = true;
        scrollPane->list->clearItems();
        invalidateHierarchy();
    }
    Array<T>& getItems() { return items; }

    ArraySelection<T>& getSelection() { return selection; }
    T getSelected() const { return selection.first(); }
    // A stranger selects the first item, or clears with no items.
    void setSelected(const T& item)
    {
        if (items.contains(item, false))
        {
            selection.set(item);
        }
        else if (items.size > 0)
        {
            selection.set(items.first());
        }
        else
        {
            selection.clear();
        }
    }
    // -1 when nothing is selected.
    int32_t getSelectedIndex() const
    {
        return selection.isEmpty() ? -1 : items.indexOf(selection.first(), false);
    }
    // Throws IndexError outside the items.
    void setSelectedIndex(int32_t index) { selection.set(items.get(index)); }

    void setAlignment(int32_t alignment_) { alignment = alignment_; }
    void setSelectedPrefWidth(bool selectedPrefWidth_) { selectedPrefWidth = selectedPrefWidth_; }
    bool getSelectedPrefWidth() const { return selectedPrefWidth; }

    // The widest item text, framed by the background.
    float getMaxSelectedPrefWidth()
    {
        float needed = maxItemWidth();
        if (Drawable* background = style->background; background != nullptr)
        {
            needed = std::max(needed + background->getLeftWidth() + background->getRightWidth(),
                              background->getMinWidth());
        }
        return needed;
    }

    // Disabling closes the drop-down.
    void setDisabled(bool disabled_) override
    {
        if (disabled_ && !disabled)
        {
            hideScrollPane();
        }
        disabled = disabled_;
    }
    bool isDisabled() const override { return disabled; }

    float getPrefWidth() override
    {
        validate();
        return prefWidth;
    }
    float getPrefHeight() override
    {
        validate();
        return prefHeight;
    }

    // Nothing without items or off the stage.
    void showScrollPane()
    {
        if (items.size == 0 || getStage() == nullptr)
        {
            return;
        }
        scrollPane->show(*getStage());
    }
    void showList() { showScrollPane(); }
    void hideScrollPane() { scrollPane->hide(); }
    void hideList() { hideScrollPane(); }

    SelectBoxScrollPane& getScrollPane() { return *scrollPane; }
    typename SelectBoxScrollPane::DropDownList& getList() { return *scrollPane->list; }
    void setMaxListCount(int32_t maxListCount) { scrollPane->setMaxListCount(maxListCount); }
    int32_t getMaxListCount() const { return scrollPane->getMaxListCount(); }
    // The preferred width keeps room for the vertical bar only while vertical scrolling is on.
    void setScrollingDisabled(bool disabledY)
    {
        scrollPane->setScrollingDisabled(true, disabledY);
        invalidateHierarchy();
    }
    bool isOver() const { return clickListener.isOver(); }
    ClickListener& getClickListener() { return clickListener; }

    // A box leaving its stage closes its drop-down first.
    void setStage(Stage* stage_) override
    {
        if (stage_ == nullptr && scrollPane != nullptr)
        {
            scrollPane->hide();
        }
        Widget::setStage(stage_);
    }

    void layout() override
    {
        // What toString answers may have changed: an invalidated box converts its item again.
        shownTextStale = true;
        Drawable* background = style->background;
        BitmapFont& font = *style->font;
        prefHeight = font.getCapHeight() - font.getDescent() * 2.0f;
        if (background != nullptr)
        {
            prefHeight = std::max(prefHeight + background->getTopHeight() + background->getBottomHeight(),
                                  background->getMinHeight());
        }

        if (selectedPrefWidth)
        {
            prefWidth =
                background != nullptr ? background->getLeftWidth() + background->getRightWidth() : 0.0f;
            if (selection.notEmpty())
            {
                prefWidth += detail::listTextWidth(font, toString(selection.first()));
            }
            return;
        }

        const float widest = maxItemWidth();
        prefWidth = widest;
        if (background != nullptr)
        {
            prefWidth = std::max(prefWidth + background->getLeftWidth() + background->getRightWidth(),
                                 background->getMinWidth());
        }
        const ListStyle& listStyle = *style->listStyle;
        const ScrollPaneStyle& scrollStyle = *style->scrollStyle;
        float listWidth = widest + listStyle.selection->getLeftWidth() + listStyle.selection->getRightWidth();
        if (Drawable* paneBackground = scrollStyle.background; paneBackground != nullptr)
        {
            listWidth = std::max(listWidth + paneBackground->getLeftWidth() + paneBackground->getRightWidth(),
                                 paneBackground->getMinWidth());
        }
        if (scrollPane == nullptr || !scrollPane->isScrollingDisabledY())
        {
            const float bar = scrollStyle.vScroll != nullptr ? scrollStyle.vScroll->getMinWidth() : 0.0f;
            const float knob =
                scrollStyle.vScrollKnob != nullptr ? scrollStyle.vScrollKnob->getMinWidth() : 0.0f;
            listWidth += std::max(bar, knob);
        }
        prefWidth = std::max(prefWidth, listWidth);
    }

    void draw(Batch& batch, float parentAlpha) override
    {
        validate();
        Drawable* background = getBackgroundDrawable();
        const Color& fontColor = getFontColor();
        BitmapFont& font = *style->font;

        const Color& tint = getColor();
        float textX = getX();
        float textY = getY();
        float textWidth = getWidth();
        float boxHeight = getHeight();
        batch.setColor(tint.r, tint.g, tint.b, tint.a * parentAlpha);
        if (background != nullptr)
        {
            background->draw(batch, textX, textY, textWidth, boxHeight);
        }

        if (selection.isEmpty())
        {
            return;
        }
        // By reference: a copy of a long text item would allocate every frame.
        const T& chosen = selection.items().first();
        if (background != nullptr)
        {
            textWidth -= background->getLeftWidth() + background->getRightWidth();
            boxHeight -= background->getBottomHeight() + background->getTopHeight();
            textX += background->getLeftWidth();
            textY += static_cast<float>(
                toInt(boxHeight / 2.0f + background->getBottomHeight() + font.getCapHeight() / 2.0f));
        }
        else
        {
            textY += static_cast<float>(toInt(boxHeight / 2.0f + font.getCapHeight() / 2.0f));
        }
        // The box's own colour does not tint the text.
        font.setColor(fontColor.r, fontColor.g, fontColor.b, fontColor.a * parentAlpha);
        drawItem(batch, font, chosen, textX, textY, textWidth);
    }

    using Actor::toString;
    // The item's display text, shared by the box and its drop-down list.
    virtual std::u16string toString(const T& item) const
    {
        if constexpr (std::is_convertible_v<const T&, std::u16string_view>)
        {
            return std::u16string(std::u16string_view(item));
        }
        StringBuilder text(16);
        appendText(text, item);
        return text.toString();
    }

protected:
    using ListStyle = zid::ListStyle;
    using ScrollPaneStyle = zid::ScrollPaneStyle;

    virtual std::unique_ptr<SelectBoxScrollPane> newScrollPane()
    {
        return std::make_unique<SelectBoxScrollPane>(*this);
    }

    virtual Drawable* getBackgroundDrawable()
    {
        if (isDisabled() && style->backgroundDisabled != nullptr)
        {
            return style->backgroundDisabled;
        }
        if (scrollPane->hasParent() && style->backgroundOpen != nullptr)
        {
            return style->backgroundOpen;
        }
        if (isOver() && style->backgroundOver != nullptr)
        {
            return style->backgroundOver;
        }
        return style->background;
    }
    virtual const Color& getFontColor()
    {
        if (isDisabled() && style->disabledFontColor != nullptr)
        {
            return *style->disabledFontColor;
        }
        if (style->overFontColor != nullptr && (isOver() || scrollPane->hasParent()))
        {
            return *style->overFontColor;
        }
        return *style->fontColor;
    }
    // One line, aligned in `width` and cut with "..." when wider. The text is the one kept for the
    // shown item (see shownText), so a steady frame neither converts nor allocates.
    virtual GlyphLayout& drawItem(Batch& batch, BitmapFont& font, const T& item, float textX, float textY,
                                  float textWidth)
    {
        const std::u16string& text = textOf(item);
        return font.draw(batch, text, textX, textY, 0, static_cast<int32_t>(text.size()), textWidth,
                         alignment, false, &detail::listEllipsis());
    }
    // Fades in from transparent.
    virtual void onShow(SelectBoxScrollPane& pane, bool)
    {
        pane.getColor().a = 0.0f;
        pane.addAction(Actions::fadeIn(0.3f, &Interpolation::fade));
    }
    // Fades out, then leaves the stage.
    virtual void onHide(SelectBoxScrollPane& pane)
    {
        pane.getColor().a = 1.0f;
        pane.addAction(
            Actions::sequence(Actions::fadeOut(0.15f, &Interpolation::fade), Actions::removeActor()));
    }

    SelectBoxStyle* style = nullptr;
    Array<T> items;
    SelectBoxSelection selection;
    float prefWidth = 0.0f;
    float prefHeight = 0.0f;
    BoxClickListener clickListener;
    bool disabled = false;
    int32_t alignment = Align::left;
    bool selectedPrefWidth = false;
    std::unique_ptr<SelectBoxScrollPane> scrollPane;

private:
    // toString(item), kept until the selection, the items or the layout change, or until an item
    // other than the one it was made for is drawn (a selection edited in place through
    // getSelection().items() is seen that way too).
    const std::u16string& textOf(const T& item)
    {
        if (shownTextStale || !(shownItem == item))
        {
            shownText = toString(item);
            shownItem = item;
            shownTextStale = false;
        }
        return shownText;
    }

    float maxItemWidth()
    {
        float widest = 0.0f;
        for (int32_t i = 0; i < items.size; ++i)
        {
            widest = std::max(widest, detail::listTextWidth(*style->font, toString(items.items[i])));
        }
        return widest;
    }
    void itemsReplaced(float oldPrefWidth)
    {
        shownTextStale = true;
        selection.validate();
        scrollPane->list->setItems(items);
        invalidate();
        if (oldPrefWidth != getPrefWidth())
        {
            invalidateHierarchy();
        }
    }

    // The text drawn for the shown item and the item it was made from.
    std::u16string shownText;
    T shownItem = nullValue<T>();
    bool shownTextStale = true;
};

} // namespace zid
