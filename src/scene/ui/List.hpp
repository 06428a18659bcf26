#pragma once

// A vertical column of one-line item texts, one row per item from the top down, with an
// ArraySelection over its own item array (required by default), pressed and hovered row
// highlights, keyboard navigation while it has keyboard focus and optional type-to-select.
//
// Items are elements as the engine's containers treat them: usually pointers the list does not own
// (they must outlive their place in the list), or values such as texts. Their display text is
// toString(item), overridable, made once per item when the list lays out and kept for drawing.
// The style is shared and not owned; the list owns its selection, its item array, the item texts
// and its two listeners. A scroll pane tells it through setCullingArea which part is visible; rows
// outside it are not drawn. Main thread only.
//
// setStyle refuses a style without its font or its selection drawable ("Missing ListStyle
// font.", "Missing ListStyle selection."): a list cannot lay out or draw without them.

#include "Input.hpp"
#include "graphics/Color.hpp"
#include "graphics/g2d/Batch.hpp"
#include "graphics/g2d/BitmapFont.hpp"
#include "graphics/g2d/GlyphLayout.hpp"
#include "math/Rectangle.hpp"
#include "scene/InputEvent.hpp"
#include "scene/InputListener.hpp"
#include "scene/Stage.hpp"
#include "scene/ui/ListStyle.hpp"
#include "scene/ui/Skin.hpp"
#include "scene/ui/Widget.hpp"
#include "scene/utils/ArraySelection.hpp"
#include "scene/utils/Cullable.hpp"
#include "scene/utils/Drawable.hpp"
#include "scene/utils/UIUtils.hpp"
#include "utils/Align.hpp"
#include "utils/Array.hpp"
#include "utils/Errors.hpp"
#include "utils/Numbers.hpp"
#include "utils/Pools.hpp"
#include "utils/StringBuilder.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace zid
{

namespace detail
{

// Lower-case form of one code unit (the basic and Latin-1 letters; others unchanged).
char16_t listLowerCase(char16_t c);
// Whether `text` starts with `prefix`, comparing `text` in lower case.
bool listStartsWithLower(std::u16string_view text, std::u16string_view prefix);
// "index must be >= -1 and < " + count + ": " + index.
[[noreturn]] void throwListIndex(int32_t count, int32_t index);
// Width of `text` laid out as one line in `font`, with a pooled layout.
float listTextWidth(BitmapFont& font, std::u16string_view text);
// The truncation text of rows too wide for the list.
const std::u16string& listEllipsis();

} // namespace detail

template <typename T> class List : public Widget, public Cullable
{
public:
    using ListStyle = zid::ListStyle;

    // Arrow keys, HOME, END, Ctrl+A and ESCAPE while the list has keyboard focus (or wherever an
    // owner attaches it), and type-to-select.
    class ListKeyListener : public InputListener
    {
    public:
        explicit ListKeyListener(List& list_) : list(list_) {}

        bool keyDown(InputEvent&, int32_t keycode) override
        {
            Array<T>& rows = list.items;
            if (rows.size == 0)
            {
                return false;
            }
            switch (keycode)
            {
            case Input::Keys::A:
                if (UIUtils::ctrl() && list.selection->getMultiple())
                {
                    list.selection->clear();
                    list.selection->addAll(rows);
                    return true;
                }
                return false;
            case Input::Keys::HOME:
                list.setSelectedIndex(0);
                return true;
            case Input::Keys::END:
                list.setSelectedIndex(rows.size - 1);
                return true;
            case Input::Keys::DOWN:
            {
                int32_t index = selectedIndexOrNone() + 1;
                if (index >= rows.size)
                {
                    index = 0;
                }
                list.setSelectedIndex(index);
                return true;
            }
            case Input::Keys::UP:
            {
                int32_t index = selectedIndexOrNone() - 1;
                if (index < 0)
                {
                    index = rows.size - 1;
                }
                list.setSelectedIndex(index);
                return true;
            }
            case Input::Keys::ESCAPE:
                if (list.getStage() != nullptr)
                {
                    list.getStage()->setKeyboardFocus(nullptr);
                }
                return true;
            default:
                return false;
            }
        }

        // Never handled: the typed character stays free for others.
        bool keyTyped(InputEvent&, char16_t character) override
        {
            if (!list.typeToSelect)
            {
                return false;
            }
            const int64_t now = list.millis();
            if (now > typeTimeout)
            {
                prefix.clear();
            }
            typeTimeout = now + 300;
            prefix.push_back(detail::listLowerCase(character));
            for (int32_t i = 0, n = list.items.size; i < n; ++i)
            {
                if (detail::listStartsWithLower(list.toString(list.items.items[i]), prefix))
                {
                    list.setSelectedIndex(i);
                    break;
                }
            }
            return false;
        }

        const std::u16string& getPrefix() const { return prefix; }

    private:
        int32_t selectedIndexOrNone() const
        {
            return list.selection->isEmpty() ? -1 : list.items.indexOf(list.selection->first(), false);
        }

        List& list;
        int64_t typeTimeout = 0;
        std::u16string prefix;
    };

    // Presses choose rows; moves and drags follow the hovered row.
    class ListPointerListener : public InputListener
    {
    public:
        explicit ListPointerListener(List& list_) : list(list_) {}

        bool touchDown(InputEvent&, float, float y, int32_t pointer, int32_t button) override
        {
            if (pointer != 0 || button != 0)
            {
                return true;
            }
            if (list.selection->isDisabled())
            {
                return true;
            }
            if (list.getStage() != nullptr)
            {
                list.getStage()->setKeyboardFocus(&list);
            }
            if (list.items.size == 0)
            {
                return true;
            }
            const int32_t index = list.getItemIndexAt(y);
            if (index == -1)
            {
                return true;
            }
            list.selection->choose(list.items.items[index]);
            list.pressedIndex = index;
            return true;
        }
        void touchUp(InputEvent&, float, float, int32_t pointer, int32_t button) override
        {
            if (pointer == 0 && button == 0)
            {
                list.pressedIndex = -1;
            }
        }
        void touchDragged(InputEvent&, float, float y, int32_t) override
        {
            list.overIndex = list.getItemIndexAt(y);
        }
        bool mouseMoved(InputEvent&, float, float y) override
        {
            list.overIndex = list.getItemIndexAt(y);
            return false;
        }
        void exit(InputEvent&, float, float, int32_t pointer, Actor*) override
        {
            if (pointer == 0)
            {
                list.pressedIndex = -1;
            }
            if (pointer == -1)
            {
                list.overIndex = -1;
            }
        }

    private:
        List& list;
    };

    // The skin's list style named "default" or `styleName`.
    explicit List(Skin& skin) : List(skin.get<ListStyle>()) {}
    List(Skin& skin, const std::u16string& styleName) : List(skin.get<ListStyle>(styleName)) {}
    explicit List(ListStyle& style_)
        : ownSelection(std::make_unique<ArraySelection<T>>(items)), selection(ownSelection.get()),
          keyListener(*this), pointerListener(*this)
    {
        selection->setActor(this);
        selection->setRequired(true);
        setStyle(&style_);
        setSize(getPrefWidth(), getPrefHeight());
        addListener(&keyListener);
        addListener(&pointerListener);
    }
    List(const List&) = delete;
    List& operator=(const List&) = delete;
    ~List() override = default;

    // Throws ArgumentError for no style, or one without its font or selection drawable.
    void setStyle(ListStyle* style_)
    {
        if (style_ == nullptr)
        {
            throw ArgumentError("style cannot be null.");
        }
        if (style_->font == nullptr)
        {
            throw ArgumentError("Missing ListStyle font.");
        }
        if (style_->selection == nullptr)
        {
            throw ArgumentError("Missing ListStyle selection.");
        }
        style = style_;
        invalidateHierarchy();
    }
    ListStyle& getStyle() const { return *style; }

    ArraySelection<T>& getSelection() { return *selection; }
    // Replaces the selection object, which stays the caller's; the caller sets its array and actor.
    void setSelection(ArraySelection<T>& selection_) { selection = &selection_; }

    T getSelected() const { return selection->first(); }
    // An item of the list becomes the only selection; a stranger selects the first item of a
    // required selection, or empties it.
    void setSelected(const T& item)
    {
        if (items.contains(item, false))
        {
            selection->set(item);
        }
        else if (selection->getRequired() && items.size > 0)
        {
            selection->set(items.first());
        }
        else
        {
            selection->clear();
        }
    }
    // -1 when nothing is selected.
    int32_t getSelectedIndex() const
    {
        return selection->isEmpty() ? -1 : items.indexOf(selection->first(), false);
    }
    // -1 empties even a required selection. Throws ArgumentError outside -1 .. count - 1.
    void setSelectedIndex(int32_t index)
    {
        if (index < -1 || index >= items.size)
        {
            detail::throwListIndex(items.size, index);
        }
        if (index == -1)
        {
            selection->clear();
        }
        else
        {
            selection->set(items.items[index]);
        }
    }

    T getOverItem() const { return overIndex == -1 ? nullValue<T>() : items.items[overIndex]; }
    T getPressedItem() const { return pressedIndex == -1 ? nullValue<T>() : items.items[pressedIndex]; }
    int32_t getOverIndex() const { return overIndex; }
    int32_t getPressedIndex() const { return pressedIndex; }

    // The row under local y, or -1. A point in the background's top inset less than one row above
    // the first row counts as row 0 (the index is truncated toward zero).
    int32_t getItemIndexAt(float localY)
    {
        float rowsHeight = getHeight();
        Drawable* background = style->background;
        if (background != nullptr)
        {
            rowsHeight -= background->getTopHeight() + background->getBottomHeight();
            localY -= background->getBottomHeight();
        }
        const int32_t index = toInt((rowsHeight - localY) / itemHeight);
        if (index < 0 || index >= items.size)
        {
            return -1;
        }
        return index;
    }
    T getItemAt(float localY)
    {
        const int32_t index = getItemIndexAt(localY);
        return index == -1 ? nullValue<T>() : items.items[index];
    }

    // Replaces the items (the list's own array passed in is left as it is), resets the pressed and
    // hovered rows and re-validates the selection. The hierarchy is invalidated only when the
    // preferred size changed.
    void setItems(const Array<T>& newItems)
    {
        const float oldPrefWidth = getPrefWidth();
        const float oldPrefHeight = getPrefHeight();
        if (&newItems != &items)
        {
            items.clear();
            items.addAll(newItems);
        }
        itemsReplaced(oldPrefWidth, oldPrefHeight);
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
        const float oldPrefHeight = getPrefHeight();
        items.clear();
        for (const T& item : newItems)
        {
            items.add(item);
        }
        itemsReplaced(oldPrefWidth, oldPrefHeight);
    }
    void clearItems()
    {
        if (items.size == 0)
        {
            return;
        }
        items.clear();
        overIndex = -1;
        pressedIndex = -1;
        selection->clear();
        invalidateHierarchy();
    }
    // The live item array.
    Array<T>& getItems() { return items; }

    float getItemHeight() const { return itemHeight; }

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

    using Actor::toString;
    // The item's display text: its own text form.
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

    void setCullingArea(Rectangle* cullingArea_) override { cullingArea = cullingArea_; }
    Rectangle* getCullingArea() const { return cullingArea; }

    void setAlignment(int32_t alignment_) { alignment = alignment_; }
    int32_t getAlignment() const { return alignment; }
    void setTypeToSelect(bool typeToSelect_) { typeToSelect = typeToSelect_; }

    ListKeyListener& getKeyListener() { return keyListener; }

    void layout() override
    {
        BitmapFont& font = *style->font;
        Drawable& selectedDrawable = *style->selection;
        itemHeight = font.getCapHeight() - font.getDescent() * 2.0f;
        itemHeight += selectedDrawable.getTopHeight() + selectedDrawable.getBottomHeight();

        prefWidth = 0.0f;
        cacheItemTexts();
        for (const std::u16string& text : itemTexts)
        {
            const float textWidth = detail::listTextWidth(font, text);
            if (textWidth > prefWidth)
            {
                prefWidth = textWidth;
            }
        }
        prefWidth += selectedDrawable.getLeftWidth() + selectedDrawable.getRightWidth();
        prefHeight = static_cast<float>(items.size) * itemHeight;

        if (Drawable* background = style->background; background != nullptr)
        {
            prefWidth = std::max(prefWidth + background->getLeftWidth() + background->getRightWidth(),
                                 background->getMinWidth());
            prefHeight = std::max(prefHeight + background->getTopHeight() + background->getBottomHeight(),
                                  background->getMinHeight());
        }
    }

    void draw(Batch& batch, float parentAlpha) override
    {
        validate();
        // An array grown or shrunk through getItems() without invalidate() still draws every row
        // with a text; a change in place shows after the next invalidate().
        if (itemTexts.size() != static_cast<size_t>(items.size))
        {
            cacheItemTexts();
        }
        drawBackground(batch, parentAlpha);

        BitmapFont& font = *style->font;
        Drawable& selectionDrawable = *style->selection;
        const Color& tint = getColor();
        batch.setColor(tint.r, tint.g, tint.b, tint.a * parentAlpha);

        float rowX = getX();
        const float baseY = getY();
        float rowWidth = getWidth();
        float rowTop = getHeight();
        if (Drawable* background = style->background; background != nullptr)
        {
            const float leftWidth = background->getLeftWidth();
            rowX += leftWidth;
            rowTop -= background->getTopHeight();
            rowWidth -= leftWidth + background->getRightWidth();
        }

        const float textOffsetX = selectionDrawable.getLeftWidth();
        const float textWidth = rowWidth - textOffsetX - selectionDrawable.getRightWidth();
        const float textOffsetY = selectionDrawable.getTopHeight() - font.getDescent();

        const Color& unselected = *style->fontColorUnselected;
        const Color& chosen = *style->fontColorSelected;
        font.setColor(unselected.r, unselected.g, unselected.b, unselected.a * parentAlpha);
        // Rows above the culling area are never drawn: start one row before the first that can
        // touch it instead of walking them, so a long scrolled list costs what its visible rows do.
        const float top = rowTop;
        int32_t first = 0;
        if (cullingArea != nullptr && itemHeight > 0.0f)
        {
            const float above = (top - itemHeight - (cullingArea->y + cullingArea->height)) / itemHeight;
            first = std::clamp(toInt(above) - 1, 0, items.size);
        }
        for (int32_t i = first; i < items.size; ++i)
        {
            rowTop = top - static_cast<float>(i) * itemHeight;
            if (cullingArea == nullptr ||
                (rowTop - itemHeight <= cullingArea->y + cullingArea->height && rowTop >= cullingArea->y))
            {
                const T& item = items.items[i];
                const bool selected = selection->contains(item);
                Drawable* highlight = nullptr;
                if (pressedIndex == i && style->down != nullptr)
                {
                    highlight = style->down;
                }
                else if (selected)
                {
                    highlight = &selectionDrawable;
                    font.setColor(chosen.r, chosen.g, chosen.b, chosen.a * parentAlpha);
                }
                else if (overIndex == i && style->over != nullptr)
                {
                    highlight = style->over;
                }
                drawSelection(batch, highlight, rowX, baseY + rowTop - itemHeight, rowWidth, itemHeight);
                drawItem(batch, font, i, item, rowX + textOffsetX, baseY + rowTop - textOffsetY, textWidth);
                if (selected)
                {
                    font.setColor(unselected.r, unselected.g, unselected.b, unselected.a * parentAlpha);
                }
            }
            else if (rowTop < cullingArea->y)
            {
                break;
            }
        }
    }

protected:
    // The wall clock in milliseconds that type-to-select reads; overridable so that tests can step it.
    virtual int64_t millis() const
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    }

    // Draws the row highlight, when there is one, over the whole row.
    virtual void drawSelection(Batch& batch, Drawable* drawable, float rowX, float rowY, float rowWidth,
                               float rowHeight)
    {
        if (drawable != nullptr)
        {
            drawable->draw(batch, rowX, rowY, rowWidth, rowHeight);
        }
    }
    virtual void drawBackground(Batch& batch, float parentAlpha)
    {
        if (Drawable* background = style->background; background != nullptr)
        {
            const Color& tint = getColor();
            batch.setColor(tint.r, tint.g, tint.b, tint.a * parentAlpha);
            background->draw(batch, getX(), getY(), getWidth(), getHeight());
        }
    }
    // One line, aligned in `width` and cut with "..." when wider. Row `index` shows the text
    // cached for it; an index outside the items converts `item` on the spot.
    virtual void drawItem(Batch& batch, BitmapFont& font, int32_t index, const T& item, float textX,
                          float textY, float textWidth)
    {
        const std::u16string* cached = nullptr;
        if (index >= 0 && static_cast<size_t>(index) < itemTexts.size())
        {
            cached = &itemTexts[static_cast<size_t>(index)];
        }
        else
        {
            uncachedText = toString(item);
            cached = &uncachedText;
        }
        const std::u16string& text = *cached;
        font.draw(batch, text, textX, textY, 0, static_cast<int32_t>(text.size()), textWidth, alignment,
                  false, &detail::listEllipsis());
    }

    ListStyle* style = nullptr;
    Array<T> items;
    std::unique_ptr<ArraySelection<T>> ownSelection;
    ArraySelection<T>* selection;
    Rectangle* cullingArea = nullptr;
    float prefWidth = 0.0f;
    float prefHeight = 0.0f;
    float itemHeight = 0.0f;
    int32_t alignment = Align::left;
    int32_t pressedIndex = -1;
    int32_t overIndex = -1;
    bool typeToSelect = false;

private:
    // One toString per item into itemTexts, reusing the strings already there.
    void cacheItemTexts()
    {
        itemTexts.resize(static_cast<size_t>(items.size));
        for (int32_t i = 0; i < items.size; ++i)
        {
            itemTexts[static_cast<size_t>(i)] = toString(items.items[i]);
        }
    }

    // The display text of each item, in item order, made by toString when the list lays out
    // (after setItems, clearItems or invalidate()), so that drawing a row neither converts nor
    // allocates. An item array changed in place through getItems() shows its new texts after
    // invalidate(), as its preferred size does.
    std::vector<std::u16string> itemTexts;
    // The text of a row drawn with an index the cache does not cover.
    std::u16string uncachedText;

    void itemsReplaced(float oldPrefWidth, float oldPrefHeight)
    {
        overIndex = -1;
        pressedIndex = -1;
        selection->validate();
        invalidate();
        if (oldPrefWidth != getPrefWidth() || oldPrefHeight != getPrefHeight())
        {
            invalidateHierarchy();
        }
    }

    ListKeyListener keyListener;
    ListPointerListener pointerListener;
};

} // namespace zid
