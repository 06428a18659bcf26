#pragma once

// ScrollPane::ScrollPaneStyle. A skin file fills scroll pane styles before any scroll pane exists,
// so the record lives in a header of its own instead of ScrollPane.hpp, and ScrollPane names it
// as its nested type. Registered as "zid.scene.ui.ScrollPane$ScrollPaneStyle".
//
// The drawables are shared with the skin, never owned. Main thread only.

namespace zid
{

class Drawable;

class ScrollPaneStyle
{
public:
    ScrollPaneStyle() = default;
    ScrollPaneStyle(Drawable* background_, Drawable* hScroll_, Drawable* hScrollKnob_, Drawable* vScroll_,
                    Drawable* vScrollKnob_)
        : background(background_), hScroll(hScroll_), hScrollKnob(hScrollKnob_), vScroll(vScroll_),
          vScrollKnob(vScrollKnob_)
    {
    }
    ScrollPaneStyle(const ScrollPaneStyle&) = default;
    ScrollPaneStyle& operator=(const ScrollPaneStyle&) = default;
    virtual ~ScrollPaneStyle() = default;

    // Its insets inset the area in which the content shows.
    Drawable* background = nullptr;
    // Where the two bars meet.
    Drawable* corner = nullptr;
    Drawable* hScroll = nullptr;
    // Without it the horizontal bar is never drawn.
    Drawable* hScrollKnob = nullptr;
    Drawable* vScroll = nullptr;
    // Without it the vertical bar is never drawn.
    Drawable* vScrollKnob = nullptr;
};

} // namespace zid
