#pragma once

// SplitPane::SplitPaneStyle, a record without a widget in this engine: skin files may define it,
// so it lives in a header of its own and a widget would name it as its nested type. Registered as
// "zid.scene.ui.SplitPane$SplitPaneStyle". The handle is shared, never owned. Main thread only.

namespace zid
{

class Drawable;

class SplitPaneStyle
{
public:
    SplitPaneStyle() = default;
    explicit SplitPaneStyle(Drawable* handle_) : handle(handle_) {}
    virtual ~SplitPaneStyle() = default;

    Drawable* handle = nullptr;
};

} // namespace zid
