/*
 * Measures, places and draws a text through a glyph cache taken from the style's font. Changes of
 * text, style, wrapping or scale invalidate the hierarchy; the preferred size is then measured
 * again on the next request, and layout() fills the cache at positions relative to the label.
 * draw() validates, tints the cache and moves it to the label's place. The font is shared, so a
 * label's own scale is put on it only while measuring or laying out. Two static scratch objects
 * serve all labels.
 */
#include "scene/ui/Label.hpp"

#include "graphics/g2d/Batch.hpp"
#include "graphics/g2d/BitmapFont.hpp"
#include "graphics/g2d/BitmapFontCache.hpp"
#include "scene/ui/Skin.hpp"
#include "scene/ui/TypeName.hpp"
#include "scene/utils/Drawable.hpp"
#include "utils/Align.hpp"
#include "utils/Errors.hpp"

#include <algorithm>
#include <utility>

namespace zid
{

GlyphLayout& Label::prefSizeLayout = *new GlyphLayout();
Color Label::tempColor{0.0f, 0.0f, 0.0f, 0.0f};

// Puts the label's scale on the shared font and restores the former one on leaving the block, also
// by an exception. Scopes nest: when layout() asks for the preferred height, the inner scope
// restores the label's scale and the outer one the font's own. A label whose scale was never set
// leaves the font alone.
class Label::ScaleScope
{
public:
    ScaleScope(const Label& label_, BitmapFont& font_)
        : label(label_), font(font_), oldScaleX(font_.getScaleX()), oldScaleY(font_.getScaleY())
    {
        if (label.fontScaleChanged)
        {
            font.getData().setScale(label.fontScaleX, label.fontScaleY);
        }
    }
    ~ScaleScope()
    {
        if (label.fontScaleChanged)
        {
            font.getData().setScale(oldScaleX, oldScaleY);
        }
    }
    ScaleScope(const ScaleScope&) = delete;
    ScaleScope& operator=(const ScaleScope&) = delete;

private:
    const Label& label;
    BitmapFont& font;
    float oldScaleX;
    float oldScaleY;
};

Label::Label(std::u16string_view text_, Skin& skin) : Label(text_, &skin.get<LabelStyle>())
{
}

Label::Label(std::u16string_view text_, Skin& skin, const std::u16string& styleName)
    : Label(text_, &skin.get<LabelStyle>(styleName))
{
}

Label::Label(std::u16string_view text_, Skin& skin, const std::u16string& fontName, Color& fontColor)
    : Label(text_, std::make_unique<LabelStyle>(&skin.getFont(fontName), &fontColor).release())
{
    // The delegated constructor stored the new style in style; from here on the label owns it.
    ownedStyle.reset(style);
}

Label::Label(std::u16string_view text_, Skin& skin, const std::u16string& fontName,
             const std::u16string& colorName)
    : Label(text_, skin, fontName, skin.getColor(colorName))
{
}

Label::Label(std::u16string_view text_, LabelStyle* style_) : labelAlign(Align::left), lineAlign(Align::left)
{
    text.append(text_);
    // Has to come before the size is taken, since measuring needs the cache made here. An empty
    // text leaves the size unset.
    setStyle(style_);
    if (!text_.empty())
    {
        setSize(getPrefWidth(), getPrefHeight());
    }
}

Label::~Label() = default;

void Label::setStyle(LabelStyle* style_)
{
    // Both checks come before any change, so a refused style leaves the label as it was.
    if (style_ == nullptr)
    {
        throw ArgumentError("style cannot be null.");
    }
    if (style_->font == nullptr)
    {
        throw ArgumentError("Missing LabelStyle font.");
    }
    style = style_;
    cache = style->font->newFontCache();
    invalidateHierarchy();
}

bool Label::setText(int32_t value)
{
    // Compares numbers without formatting them, so setting the same value repeatedly is cheap.
    if (value == intValue)
    {
        return false;
    }
    text.clear();
    text.append(value);
    intValue = value;
    invalidateHierarchy();
    return true;
}

void Label::setText(std::u16string_view newText)
{
    if (textEquals(newText))
    {
        return;
    }
    text.clear();
    text.append(newText);
    // Forgets the number last shown: after setText(5) and then a text "abc", another setText(5)
    // must not be taken for unchanged.
    intValue = INT32_MIN;
    invalidateHierarchy();
}

void Label::setText(const StringBuilder& newText)
{
    if (text.equals(newText))
    {
        return;
    }
    // Clearing the label's own builder would lose the text before it could be appended.
    if (&newText != &text)
    {
        text.clear();
        text.append(newText);
    }
    intValue = INT32_MIN;
    invalidateHierarchy();
}

bool Label::textEquals(std::u16string_view other) const noexcept
{
    return text.view() == other;
}

void Label::invalidate()
{
    Widget::invalidate();
    prefSizeInvalid = true;
}

void Label::scaleAndComputePrefSize()
{
    BitmapFont& font = cache->getFont();
    ScaleScope scale(*this, font);
    // The shared layout is only a scratch area: computePrefSize() copies width and height out of
    // it, so the next label may overwrite it.
    computePrefSize(prefSizeLayout);
}

void Label::computePrefSize(GlyphLayout& measure)
{
    prefSizeInvalid = false;
    BitmapFont& font = cache->getFont();
    if (wrap && !ellipsis)
    {
        float w = getWidth();
        if (Drawable* background = style->background)
        {
            // With paddings of 5 and 5 and a background minimum width of 80, a label 100 wide
            // wraps at 90, and one 40 wide at 80 - 10 = 70.
            w = std::max(w, background->getMinWidth()) - background->getLeftWidth() -
                background->getRightWidth();
        }
        measure.setText(font, text.view(), 0, text.size(), Color::WHITE, w, Align::left, true, nullptr);
    }
    else
    {
        measure.setText(font, text.view());
    }
    prefWidth = measure.width;
    prefHeight = measure.height;
}

void Label::layout()
{
    BitmapFont& font = cache->getFont();
    ScaleScope scale(*this, font);

    // An ellipsis turns wrapping off here and in computePrefSize(), so both treat the text alike.
    const bool wrapping = wrap && !ellipsis;
    if (wrapping)
    {
        const float h = getPrefHeight();
        // The wrapped height follows the width, which may be known only now. The parents are told
        // only when the height differs from the last one, or every layout would ask for another.
        if (h != lastPrefHeight)
        {
            lastPrefHeight = h;
            invalidateHierarchy();
        }
    }

    float w = getWidth();
    float h = getHeight();
    float px = 0.0f;
    float py = 0.0f;
    if (Drawable* background = style->background)
    {
        px = background->getLeftWidth();
        py = background->getBottomHeight();
        w -= background->getLeftWidth() + background->getRightWidth();
        h -= background->getBottomHeight() + background->getTopHeight();
    }

    const std::u16string* cut = ellipsis ? &*ellipsis : nullptr;
    float textWidth = 0.0f;
    float textHeight = 0.0f;
    if (wrapping || text.indexOf(u"\n") != -1)
    {
        // First pass, to measure the block. In a width of 200, a block of 120 moves right by 80
        // when right-aligned and by 40 when centred; the second pass then aligns the lines within
        // those 120.
        layout_.setText(font, text.view(), 0, text.size(), Color::WHITE, w, lineAlign, wrapping, cut);
        textWidth = layout_.width;
        textHeight = layout_.height;
        if (!Align::isLeft(labelAlign))
        {
            px += Align::isRight(labelAlign) ? w - textWidth : (w - textWidth) / 2.0f;
        }
    }
    else
    {
        // One line across the whole width: the line alignment places it.
        textWidth = w;
        textHeight = font.getCapHeight();
    }

    const bool flipped = font.isFlipped();
    if (Align::isTop(labelAlign))
    {
        py += flipped ? 0.0f : h - textHeight;
        py += style->font->getDescent();
    }
    else if (Align::isBottom(labelAlign))
    {
        py += flipped ? h - textHeight : 0.0f;
        py -= style->font->getDescent();
    }
    else
    {
        py += (h - textHeight) / 2.0f;
    }
    // An unflipped font takes the y of the text's top. With h 40, text height 12 and descent -3,
    // py ends at 37 for top, 15 for bottom and 26 for centre, before the background's bottom
    // padding.
    if (!flipped)
    {
        py += textHeight;
    }

    // Laid out in white, so the tint given in draw() alone decides the colour.
    layout_.setText(font, text.view(), 0, text.size(), Color::WHITE, textWidth, lineAlign, wrapping, cut);
    cache->setText(layout_, px, py);
}

void Label::draw(Batch& batch, float parentAlpha)
{
    validate();
    Color& c = tempColor.set(color);
    c.a *= parentAlpha;
    if (Drawable* background = style->background)
    {
        // The background is drawn before the font colour is multiplied in, so it takes only the
        // label's colour and alpha.
        batch.setColor(c);
        background->draw(batch, x, y, width, height);
    }
    if (style->fontColor != nullptr)
    {
        c.mul(*style->fontColor);
    }
    cache->tint(c);
    cache->setPosition(x, y);
    cache->draw(batch);
}

float Label::getPrefWidth()
{
    // A wrapping label accepts the width it is given and so asks for none, not even its
    // background's.
    if (wrap)
    {
        return 0.0f;
    }
    if (prefSizeInvalid)
    {
        scaleAndComputePrefSize();
    }
    float w = prefWidth;
    if (Drawable* background = style->background)
    {
        w = std::max(w + background->getLeftWidth() + background->getRightWidth(), background->getMinWidth());
    }
    return w;
}

float Label::getPrefHeight()
{
    if (prefSizeInvalid)
    {
        scaleAndComputePrefSize();
    }
    float correction = 1.0f;
    if (fontScaleChanged)
    {
        // The descent follows the scale the font has at this moment. With font scale 1, label
        // scale 2 and descent -3 the correction is 2, which adds 12 to the height; inside layout()
        // the font already has the label's scale and the correction is 1.
        correction = fontScaleY / style->font->getScaleY();
    }
    float h = prefHeight - style->font->getDescent() * correction * 2.0f;
    if (Drawable* background = style->background)
    {
        h = std::max(h + background->getTopHeight() + background->getBottomHeight(),
                     background->getMinHeight());
    }
    return h;
}

void Label::setWrap(bool wrap_)
{
    wrap = wrap_;
    invalidateHierarchy();
}

void Label::setAlignment(int32_t align)
{
    setAlignment(align, align);
}

void Label::setAlignment(int32_t labelAlign_, int32_t lineAlign_)
{
    labelAlign = labelAlign_;
    // Only the horizontal part is kept for the lines: top and right together give right, top alone
    // gives centre. labelAlign keeps all its bits because layout() needs the vertical ones.
    if (Align::isLeft(lineAlign_))
    {
        lineAlign = Align::left;
    }
    else if (Align::isRight(lineAlign_))
    {
        lineAlign = Align::right;
    }
    else
    {
        lineAlign = Align::center;
    }
    invalidate();
}

void Label::setFontScale(float scale)
{
    setFontScale(scale, scale);
}

void Label::setFontScale(float scaleX_, float scaleY_)
{
    fontScaleChanged = true;
    fontScaleX = scaleX_;
    fontScaleY = scaleY_;
    invalidateHierarchy();
}

void Label::setFontScaleX(float scaleX_)
{
    // The other axis is passed on unchanged, so both setters share one path that marks the scale
    // as changed.
    setFontScale(scaleX_, fontScaleY);
}

void Label::setFontScaleY(float scaleY_)
{
    setFontScale(fontScaleX, scaleY_);
}

void Label::setEllipsis(std::optional<std::u16string> ellipsis_)
{
    ellipsis = std::move(ellipsis_);
}

void Label::setEllipsisOn(bool on)
{
    if (on)
    {
        ellipsis = u"...";
    }
    else
    {
        ellipsis.reset();
    }
}

std::u16string Label::typeName() const
{
    return detail::widgetTypeName(typeid(*this), typeid(Label), u"Label");
}

std::u16string Label::toString() const
{
    if (name)
    {
        return *name;
    }
    std::u16string result = typeName();
    result.append(u": ");
    result.append(text.view());
    return result;
}

} // namespace zid
