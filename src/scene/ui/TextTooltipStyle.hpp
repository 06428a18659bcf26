#pragma once

// TextTooltip::TextTooltipStyle, a record without a widget in this engine: skin files may define
// it, so it lives in a header of its own and a widget would name it as its nested type. Registered
// as "zid.scene.ui.TextTooltip$TextTooltipStyle".
//
// The label style and the background are shared; a copy duplicates the label style, which then
// belongs to the copy. Main thread only.

#include "scene/ui/LabelStyle.hpp"
#include "scene/ui/StyleParts.hpp"

namespace zid
{

class Drawable;

class TextTooltipStyle
{
    // First, so that it exists before the fields that point into it are initialised.
    StyleParts own;

public:
    TextTooltipStyle() = default;
    TextTooltipStyle(LabelStyle* label_, Drawable* background_) : label(label_), background(background_) {}
    TextTooltipStyle(const TextTooltipStyle& style)
        : label(own.copyOf(style.label)), background(style.background), wrapWidth(style.wrapWidth)
    {
    }
    TextTooltipStyle& operator=(const TextTooltipStyle& style)
    {
        if (this != &style)
        {
            *this = TextTooltipStyle(style);
        }
        return *this;
    }
    TextTooltipStyle(TextTooltipStyle&&) noexcept = default;
    TextTooltipStyle& operator=(TextTooltipStyle&&) noexcept = default;
    virtual ~TextTooltipStyle() = default;

    LabelStyle* label = nullptr;
    Drawable* background = nullptr;
    float wrapWidth = 0.0f;
};

} // namespace zid
