#pragma once

// A widget that shows a text in a bitmap font, optionally over a background, aligned in its
// rectangle: on one line, on lines split at "\n", wrapped to its width, or cut with an ellipsis.
//
// The text lives in the label's own StringBuilder and a new text is compared with it first, so an
// equal text invalidates nothing. Labels measure in one glyph layout shared by all of them and
// keep the glyphs of their current text in their own font cache: an unchanged label is drawn by
// re-tinting and moving the cache, with no layout and no allocation. A label's font scale is put
// on the shared font only while it measures or lays out, then the font's own scale comes back.
//
// Ownership: the label owns its text, glyph layout and font cache, and the style record that the
// font-and-colour constructors make; a style given to it, its font, colour and background stay the
// caller's (or the skin's). Main thread only: the shared layout, scratch colour and the font's
// temporary scale assume no two labels measure at the same time.

#include "graphics/Color.hpp"
#include "graphics/g2d/GlyphLayout.hpp"
#include "scene/ui/LabelStyle.hpp"
#include "scene/ui/Widget.hpp"
#include "utils/StringBuilder.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace zid
{

class Batch;
class BitmapFontCache;
class Skin;

class Label : public Widget
{
public:
    using LabelStyle = zid::LabelStyle;

    // The skin's LabelStyle "default". The skin's error when it has none.
    Label(std::u16string_view text, Skin& skin);
    // The skin's LabelStyle of that name.
    Label(std::u16string_view text, Skin& skin, const std::u16string& styleName);
    // A new style of the skin's font and `fontColor` (kept by reference), owned by the label.
    Label(std::u16string_view text, Skin& skin, const std::u16string& fontName, Color& fontColor);
    // A new style of the skin's font and the skin's colour of that name.
    Label(std::u16string_view text, Skin& skin, const std::u16string& fontName,
          const std::u16string& colorName);
    // Keeps `style` by reference. A non-empty text sizes the label to its preferred size at once;
    // an empty one leaves it 0 by 0. Throws as setStyle.
    Label(std::u16string_view text, LabelStyle* style);
    ~Label() override;

    // A new glyph cache of the style's font (the font of all later measuring), then the hierarchy
    // invalidated. Throws ArgumentError "style cannot be null." or "Missing LabelStyle font.".
    virtual void setStyle(LabelStyle* style);
    LabelStyle& getStyle() const noexcept { return *style; }

    // Writes the number's decimal digits unless it is the number shown last through this call;
    // false when nothing changed. No allocation once the text has room.
    bool setText(int32_t value);
    // Nothing for an equal text; otherwise copies it and invalidates the hierarchy.
    void setText(std::u16string_view newText);
    void setText(const StringBuilder& newText);
    bool textEquals(std::u16string_view other) const noexcept;
    // The label's own builder: changing it directly invalidates nothing.
    StringBuilder& getText() noexcept { return text; }

    // Also marks the measured size stale; runs for every size change too.
    void invalidate() override;
    void layout() override;
    void draw(Batch& batch, float parentAlpha) override;
    // 0 when wrapping: a wrapped label takes the width its container gives it.
    float getPrefWidth() override;
    float getPrefHeight() override;

    // The lines and glyphs of the last layout.
    GlyphLayout& getGlyphLayout() noexcept { return layout_; }
    void setWrap(bool wrap_);
    bool getWrap() const noexcept { return wrap; }
    int32_t getLabelAlign() const noexcept { return labelAlign; }
    int32_t getLineAlign() const noexcept { return lineAlign; }
    void setAlignment(int32_t align);
    // Line alignment keeps one of left, right or center (in that order of tests). Invalidates the
    // label only.
    void setAlignment(int32_t labelAlign_, int32_t lineAlign_);
    void setFontScale(float scale);
    // From then on the label always imposes its own scale while it measures and lays out. A 0 makes
    // measuring fail with the font's ArgumentError, before the font's scale is touched.
    void setFontScale(float scaleX_, float scaleY_);
    float getFontScaleX() const noexcept { return fontScaleX; }
    void setFontScaleX(float scaleX_);
    float getFontScaleY() const noexcept { return fontScaleY; }
    void setFontScaleY(float scaleY_);
    // None switches cutting off. Invalidates nothing: shows at the next layout.
    void setEllipsis(std::optional<std::u16string> ellipsis_);
    // true: "...", false: none. Named apart from the text form, which a literal would pick wrongly.
    void setEllipsisOn(bool on);

    // The name, or the type name, ": " and the text.
    std::u16string toString() const override;

protected:
    // Measures the bare text into `layout`; subclasses may measure differently.
    virtual void computePrefSize(GlyphLayout& layout);
    BitmapFontCache& getBitmapFontCache() noexcept { return *cache; }
    // The type part of the text form.
    virtual std::u16string typeName() const;

    // The one layout every label measures in, and draw's scratch colour; never destroyed, so a
    // label that outlives static destruction still finds them.
    static GlyphLayout& prefSizeLayout;
    static Color tempColor;

private:
    void scaleAndComputePrefSize();
    // Puts the label's scale on the font and takes it off again, around one measurement or layout.
    class ScaleScope;

    // Set only by the font-and-colour constructors.
    std::unique_ptr<LabelStyle> ownedStyle;
    LabelStyle* style = nullptr;
    GlyphLayout layout_;
    float prefWidth = 0.0f;
    float prefHeight = 0.0f;
    StringBuilder text;
    int32_t intValue = INT32_MIN;
    std::unique_ptr<BitmapFontCache> cache;
    int32_t labelAlign;
    int32_t lineAlign;
    bool wrap = false;
    float lastPrefHeight = 0.0f;
    bool prefSizeInvalid = true;
    float fontScaleX = 1.0f;
    float fontScaleY = 1.0f;
    bool fontScaleChanged = false;
    std::optional<std::u16string> ellipsis;
};

} // namespace zid
