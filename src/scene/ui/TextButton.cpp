/*
 * Wraps one label in a button and keeps that label's font and colour in step with the button
 * style. Setting the style passes font and normal colour to the label's style record; after that
 * each draw picks a colour from the button's state, writes it into the record and hands over to
 * Button::draw. The label pointer can name the button's own label or one given by a caller, and
 * turns null when that label is destroyed, so setText and getText need a label in place.
 */
#include "scene/ui/TextButton.hpp"

#include "scene/ui/Cell.hpp"
#include "scene/ui/Skin.hpp"
#include "scene/ui/TypeName.hpp"
#include "utils/Align.hpp"
#include "utils/Errors.hpp"

#include <utility>

namespace zid
{

TextButton::TextButton(std::u16string_view text, ButtonStyle* style_)
{
    // The label is still null here, so setStyle only checks and records the style; the label's
    // style record has to be filled before newLabel receives it.
    setStyle(style_);
    labelStyle.font = style->font;
    labelStyle.fontColor = style->fontColor;
    ownLabel = newLabel(text, &labelStyle);
    label = ownLabel.get();
    label->setAlignment(Align::center);
    add(label).grow();
    setSize(getPrefWidth(), getPrefHeight());
}

TextButton::TextButton(std::u16string_view text, Skin& styleSkin, const std::u16string& styleName)
    : TextButton(text, &styleSkin.get<TextButtonStyle>(styleName))
{
}

TextButton::~TextButton()
{
    // The own label goes first (it leaves its cell as it is destroyed); a caller's label that is
    // still a child stays the caller's.
    ownLabel.reset();
}

std::unique_ptr<Label> TextButton::newLabel(std::u16string_view text, Label::LabelStyle* labelStyle_)
{
    return std::make_unique<Label>(text, labelStyle_);
}

void TextButton::setStyle(ButtonStyle* style_)
{
    if (style_ == nullptr)
    {
        throw ArgumentError("style cannot be null");
    }
    // Both checks come before any assignment, so a refused style leaves the button as it was.
    auto* textStyle = dynamic_cast<TextButtonStyle*>(style_);
    if (textStyle == nullptr)
    {
        throw ArgumentError("style must be a TextButtonStyle.");
    }
    style = textStyle;
    Button::setStyle(style_);
    if (label != nullptr)
    {
        Label::LabelStyle& ls = label->getStyle();
        ls.font = style->font;
        ls.fontColor = style->fontColor;
        label->setStyle(&ls);
    }
}

// The first colour that is set and fits the state wins. Pressed and checked with no
// checkedDownFontColor gives downFontColor; with neither set, the search goes on through hover,
// checked and focus down to fontColor.
Color* TextButton::getFontColor()
{
    if (isDisabled() && style->disabledFontColor != nullptr)
    {
        return style->disabledFontColor;
    }
    if (isPressed())
    {
        if (isChecked() && style->checkedDownFontColor != nullptr)
        {
            return style->checkedDownFontColor;
        }
        if (style->downFontColor != nullptr)
        {
            return style->downFontColor;
        }
    }
    const bool over = isOver();
    if (over)
    {
        // A checked button without checkedOverFontColor does not take overFontColor yet: the
        // checked and focused colours below come first.
        if (isChecked())
        {
            if (style->checkedOverFontColor != nullptr)
            {
                return style->checkedOverFontColor;
            }
        }
        else if (style->overFontColor != nullptr)
        {
            return style->overFontColor;
        }
    }
    const bool focused = isFocused();
    if (isChecked())
    {
        if (focused && style->checkedFocusedFontColor != nullptr)
        {
            return style->checkedFocusedFontColor;
        }
        if (style->checkedFontColor != nullptr)
        {
            return style->checkedFontColor;
        }
        if (over && style->overFontColor != nullptr)
        {
            return style->overFontColor;
        }
    }
    if (focused && style->focusedFontColor != nullptr)
    {
        return style->focusedFontColor;
    }
    return style->fontColor;
}

void TextButton::draw(Batch& batch, float parentAlpha)
{
    if (label != nullptr)
    {
        label->getStyle().fontColor = getFontColor();
    }
    Button::draw(batch, parentAlpha);
}

void TextButton::setLabel(Label* label_)
{
    if (label_ == nullptr)
    {
        throw ArgumentError("label cannot be null.");
    }
    // A destroyed label has no cell to reuse, so in that case the new one gets a growing cell of
    // its own.
    if (Cell* cell = getLabelCell())
    {
        cell->setActor(label_);
    }
    else
    {
        add(label_).grow();
    }
    label = label_;
}

Cell* TextButton::getLabelCell() const
{
    return label != nullptr ? getCell(label) : nullptr;
}

void TextButton::setText(std::u16string_view text)
{
    label->setText(text);
}

StringBuilder& TextButton::getText() const
{
    return label->getText();
}

void TextButton::childDestroyed(const Actor* child)
{
    if (child == label)
    {
        label = nullptr;
    }
    Button::childDestroyed(child);
}

std::u16string TextButton::typeName() const
{
    return detail::widgetTypeName(typeid(*this), typeid(TextButton), u"TextButton");
}

std::u16string TextButton::toString() const
{
    if (name)
    {
        return *name;
    }
    std::u16string result = typeName();
    result.append(u": ");
    if (label != nullptr)
    {
        result.append(label->getText().view());
    }
    return result;
}

} // namespace zid
