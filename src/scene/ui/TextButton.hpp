#pragma once

// A button with one centred label in a growing cell, whose font colour follows the button's state.
// The colour for the state is written into the label's own style at every draw, so the label only
// re-tints its glyph cache; the label's style is the button's own record (not the button style).
//
// Ownership: the button owns the label it makes and that label's style, and keeps them after
// setLabel puts another label in the cell; a label given to setLabel stays the caller's (destroyed
// while in the button, it leaves getLabel() empty). The button style, font and colours stay the
// caller's. The label is made by this class's newLabel: a subclass's factory is not reached from
// the constructor, so a subclass that wants its own label type puts it in with setLabel. Main
// thread only.

#include "scene/ui/Button.hpp"
#include "scene/ui/Label.hpp"
#include "scene/ui/TextButtonStyle.hpp"

#include <memory>
#include <string>
#include <string_view>

namespace zid
{

class Batch;
class Cell;
class Color;
class Skin;
class StringBuilder;

class TextButton : public Button
{
public:
    using TextButtonStyle = zid::TextButtonStyle;

    // Throws as setStyle; a style without a font fails in the label with "Missing LabelStyle font.".
    TextButton(std::u16string_view text, ButtonStyle* style);
    // The skin's TextButtonStyle of that name.
    TextButton(std::u16string_view text, Skin& styleSkin, const std::u16string& styleName = u"default");
    ~TextButton() override;

    // Throws ArgumentError "style cannot be null" (no final period) or "style must be a
    // TextButtonStyle."; once the label exists, writes the font and normal colour into its style and
    // restyles it.
    void setStyle(ButtonStyle* style_) override;
    TextButtonStyle* getStyle() const noexcept { return style; }
    // The colour for the current state, or none (the label then draws in its own colour).
    virtual Color* getFontColor();
    void draw(Batch& batch, float parentAlpha) override;

    // The new label takes the old one's cell. Throws ArgumentError "label cannot be null.".
    void setLabel(Label* label_);
    Label* getLabel() const noexcept { return label; }
    Cell* getLabelCell() const;
    void setText(std::u16string_view text);
    // The label's own builder.
    StringBuilder& getText() const;

    // The name, or the type name, ": " and the label's text.
    std::u16string toString() const override;
    using Button::toString;

protected:
    virtual std::unique_ptr<Label> newLabel(std::u16string_view text, Label::LabelStyle* labelStyle_);
    virtual std::u16string typeName() const;
    void childDestroyed(const Actor* child) override;

private:
    TextButtonStyle* style = nullptr;
    // Before the label, which refers to it.
    Label::LabelStyle labelStyle;
    std::unique_ptr<Label> ownLabel;
    Label* label = nullptr;
};

} // namespace zid
