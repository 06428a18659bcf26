#pragma once

// A table with a title bar: a title label in a title table drawn across the top pad, a background
// whose insets are the window's pads, and an optional drawable dimming the whole stage behind it.
// A touched window comes to the front of its siblings; the title band drags it, the left, right and
// bottom edges resize it when resizable; drawing keeps it inside the visible stage. A modal window
// is hit everywhere on the stage that no actor above it claims and marks every key, scroll and
// mouse-move event reaching it as handled.
//
// The title table is a child without a cell. It draws nothing as an ordinary child: the window's
// background step draws it outside the clip, so the title in the top pad is not cut away.
//
// Ownership: the window owns its title table, title label, the title label's style record and its
// two listeners. The window style, its fonts and drawables stay the caller's (or the skin's).
// Main thread only: the stage-background conversion uses two scratch vectors shared by all windows.

#include "math/Vector2.hpp"
#include "scene/InputListener.hpp"
#include "scene/ui/LabelStyle.hpp"
#include "scene/ui/Table.hpp"
#include "scene/ui/WindowStyle.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace zid
{

class Batch;
class Label;
class Skin;

class Window : public Table
{
public:
    using WindowStyle = zid::WindowStyle;

    // The `edge` flag of a drag on the title band; the resize flags are Align's left, right and
    // bottom bits.
    static constexpr int32_t MOVE = 1 << 5;

    // Keeps `style` by reference. Throws ArgumentError "title cannot be null." for no title (an
    // empty one is fine), "style cannot be null." for no style.
    Window(std::optional<std::u16string_view> title, WindowStyle* style);
    // The skin's WindowStyle of that name (the skin's error when it has none); the skin becomes the
    // table's skin.
    Window(std::optional<std::u16string_view> title, Skin& skin,
           const std::u16string& styleName = u"default");
    ~Window() override;

    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Stores the style, sets the background to its background, restyles the title label and
    // invalidates the hierarchy. Throws ArgumentError "style cannot be null.".
    void setStyle(WindowStyle* style);
    WindowStyle& getStyle() const noexcept { return *style; }

    // Clamps the window into the camera's visible area (orthographic camera) or, on the stage root,
    // into the stage. Nothing when the flag is off or off any stage.
    void keepWithinStage();

    // Takes the keyboard focus when nobody holds it, keeps the window within the stage and draws
    // the stage background, then draws the table.
    void draw(Batch& batch, float parentAlpha) override;
    // Draws the style's stage background over the rectangle, tinted by the window's colour.
    virtual void drawStageBackground(Batch& batch, float parentAlpha, float x, float y, float width,
                                     float height);
    // The background, then the title table sized to the top pad, outside the clip.
    void drawBackground(Batch& batch, float parentAlpha, float x, float y) override;
    // A modal window is hit wherever nothing else in it is; laid-out content reaching into the
    // title band gives the hit to the window, so the band keeps dragging.
    Actor* hit(float x, float y, bool touchable) override;

    bool isMovable() const noexcept { return isMovable_; }
    void setMovable(bool movable) noexcept { isMovable_ = movable; }
    bool isModal() const noexcept { return isModal_; }
    void setModal(bool modal) noexcept { isModal_ = modal; }
    void setKeepWithinStage(bool keep) noexcept { keepWithinStage_ = keep; }
    bool isResizable() const noexcept { return isResizable_; }
    void setResizable(bool resizable) noexcept { isResizable_ = resizable; }
    void setResizeBorder(int32_t border) noexcept { resizeBorder = border; }
    bool isDragging() const noexcept { return dragging; }

    // The larger of the table's and the title's width plus the side pads: a long title widens the
    // window.
    float getPrefWidth() override;

    Table& getTitleTable() const noexcept { return *titleTable; }
    Label& getTitleLabel() const noexcept { return *titleLabel; }

protected:
    // Factory of the title label. Called from the constructor, so a subclass's override is not
    // reached there (C++ dispatches to this class during construction); it serves later rebuilds.
    virtual std::unique_ptr<Label> newLabel(std::u16string_view title, LabelStyle* labelStyle);

    WindowStyle* style = nullptr;
    bool isMovable_ = true;
    bool isModal_ = false;
    bool isResizable_ = false;
    int32_t resizeBorder = 8;
    bool keepWithinStage_ = true;
    // True only while the background step draws the title table.
    bool drawTitleTable = false;
    // What a drag at the last touch-down or mouse move would do: Align left, right, bottom, MOVE.
    int32_t edge = 0;
    bool dragging = false;

private:
    // Brings the window to the front on every touch-down reaching it or a child; takes nothing.
    class FrontListener : public InputListener
    {
    public:
        explicit FrontListener(Window& owner_) : owner(owner_) {}
        bool touchDown(InputEvent& event, float x, float y, int32_t pointer, int32_t button) override;

    private:
        Window& owner;
    };

    // Drags and resizes; all points in window coordinates.
    class DragListener : public InputListener
    {
    public:
        explicit DragListener(Window& owner_) : owner(owner_) {}
        bool touchDown(InputEvent& event, float x, float y, int32_t pointer, int32_t button) override;
        void touchUp(InputEvent& event, float x, float y, int32_t pointer, int32_t button) override;
        void touchDragged(InputEvent& event, float x, float y, int32_t pointer) override;
        bool mouseMoved(InputEvent& event, float x, float y) override;
        bool keyDown(InputEvent& event, int32_t keycode) override;
        bool keyUp(InputEvent& event, int32_t keycode) override;
        bool keyTyped(InputEvent& event, char16_t character) override;
        bool scrolled(InputEvent& event, float x, float y, float amountX, float amountY) override;

    private:
        void updateEdge(float x, float y);

        Window& owner;
        float startX = 0.0f;
        float startY = 0.0f;
        // The touch-down point minus the window size then.
        float lastX = 0.0f;
        float lastY = 0.0f;
    };

    // Declared in this order so the label goes before its table and its style after both.
    std::unique_ptr<LabelStyle> titleLabelStyle;
    std::unique_ptr<Table> titleTable;
    std::unique_ptr<Label> titleLabel;
    FrontListener frontListener{*this};
    DragListener dragListener{*this};

    static Vector2 stageOrigin;
    static Vector2 stageCorner;
};

} // namespace zid
