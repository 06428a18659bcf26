/*
 * Draws a titled window and lets the pointer raise, move and resize it. Each draw first settles
 * focus and position, then paints the optional stage background, then the table, whose background
 * step also draws the title. Pointer handling shares two members of the window: updateEdge stores
 * what is grabbed in edge, and touchDragged acts on it only while dragging is set.
 */
#include "scene/ui/Window.hpp"

#include "graphics/Color.hpp"
#include "graphics/OrthographicCamera.hpp"
#include "graphics/g2d/Batch.hpp"
#include "scene/Stage.hpp"
#include "scene/Touchable.hpp"
#include "scene/ui/Label.hpp"
#include "scene/ui/Skin.hpp"
#include "scene/utils/Drawable.hpp"
#include "utils/Align.hpp"
#include "utils/Errors.hpp"

#include <algorithm>
#include <cmath>

namespace zid
{

namespace
{

// Draws only while its window's background step says so.
class TitleTable : public Table
{
public:
    explicit TitleTable(const bool& drawing_) : drawing(drawing_) {}

    void draw(Batch& batch, float parentAlpha) override
    {
        if (drawing)
        {
            Table::draw(batch, parentAlpha);
        }
    }

private:
    // A reference to the window's flag and not a copy, so a change made by the window takes effect
    // at once.
    const bool& drawing;
};

// Halves go up.
float roundHalfUp(float value)
{
    // 2.5 gives 3 and -2.5 gives -2, where std::round would give -3.
    return std::floor(value + 0.5f);
}

std::u16string_view requireTitle(std::optional<std::u16string_view> title)
{
    if (!title.has_value())
    {
        throw ArgumentError("title cannot be null.");
    }
    return *title;
}

} // namespace

// Scratch vectors shared by all windows. draw sets them before reading them, so nothing may be
// kept in them between draws.
Vector2 Window::stageOrigin;
Vector2 Window::stageCorner;

Window::Window(std::optional<std::u16string_view> title, WindowStyle* windowStyle)
{
    const std::u16string_view text = requireTitle(title);
    if (windowStyle == nullptr)
    {
        throw ArgumentError("style cannot be null.");
    }
    setTouchable(Touchable::enabled);
    setClip(true);

    titleLabelStyle = std::make_unique<LabelStyle>(windowStyle->titleFont, windowStyle->titleFontColor);
    titleLabel = newLabel(text, titleLabelStyle.get());
    titleLabel->setEllipsisOn(true);

    titleTable = std::make_unique<TitleTable>(drawTitleTable);
    // The minimum width of 0 lets the label become narrower than its text, which is when the
    // ellipsis is needed.
    titleTable->add(titleLabel.get()).expandX().fillX().minWidth(0.0f);
    // Added as a plain child and not through a cell; hit relies on this to tell it from the
    // window's content.
    addActor(titleTable.get());

    // Must follow the creation of the title label, which setStyle dereferences.
    setStyle(windowStyle);
    setWidth(150.0f);
    setHeight(150.0f);

    addCaptureListener(&frontListener);
    addListener(&dragListener);
}

// The style lookup is an argument of the delegated constructor, so it runs before the title is
// checked.
Window::Window(std::optional<std::u16string_view> title, Skin& styleSkin, const std::u16string& styleName)
    : Window(title, &styleSkin.get<WindowStyle>(styleName))
{
    setSkin(&styleSkin);
}

Window::~Window() = default;

std::unique_ptr<Label> Window::newLabel(std::u16string_view title, LabelStyle* labelStyle)
{
    return std::make_unique<Label>(title, labelStyle);
}

void Window::setStyle(WindowStyle* windowStyle)
{
    if (windowStyle == nullptr)
    {
        throw ArgumentError("style cannot be null.");
    }
    style = windowStyle;
    setBackground(windowStyle->background);
    // The label keeps its style by reference: the old record goes only once the label holds the new.
    auto labelStyle = std::make_unique<LabelStyle>(windowStyle->titleFont, windowStyle->titleFontColor);
    titleLabel->setStyle(labelStyle.get());
    titleLabelStyle = std::move(labelStyle);
    invalidateHierarchy();
}

void Window::keepWithinStage()
{
    if (!keepWithinStage_)
    {
        return;
    }
    Stage* onStage = getStage();
    if (onStage == nullptr)
    {
        return;
    }
    Camera& camera = onStage->getCamera();
    if (auto* orthographic = dynamic_cast<OrthographicCamera*>(&camera))
    {
        const float halfWidth = onStage->getWidth() / 2.0f / orthographic->zoom;
        const float halfHeight = onStage->getHeight() / 2.0f / orthographic->zoom;
        const float centreX = camera.position.x;
        const float centreY = camera.position.y;
        // Each read uses the same alignment as the setPosition that follows, so only one axis
        // changes. Right is handled before left and top before bottom: a window larger than the
        // view ends with its left and bottom edges in line.
        if (getX(Align::right) - centreX > halfWidth)
        {
            setPosition(centreX + halfWidth, getY(Align::right), Align::right);
        }
        if (getX(Align::left) - centreX < -halfWidth)
        {
            setPosition(centreX - halfWidth, getY(Align::left), Align::left);
        }
        if (getY(Align::top) - centreY > halfHeight)
        {
            setPosition(getX(Align::top), centreY + halfHeight, Align::top);
        }
        if (getY(Align::bottom) - centreY < -halfHeight)
        {
            setPosition(getX(Align::bottom), centreY - halfHeight, Align::bottom);
        }
    }
    else if (getParent() == &onStage->getRoot())
    {
        // Position is compared with the stage size directly, which is why this branch is limited
        // to children of the root.
        const float stageWidth = onStage->getWidth();
        const float stageHeight = onStage->getHeight();
        if (getX() < 0.0f)
        {
            setX(0.0f);
        }
        // Tested after the left side, so it wins for an oversized window: a width of 1000 on a
        // stage of 800 ends at x -200. The top wins over the bottom in the same way.
        if (getRight() > stageWidth)
        {
            setX(stageWidth - getWidth());
        }
        if (getY() < 0.0f)
        {
            setY(0.0f);
        }
        if (getTop() > stageHeight)
        {
            setY(stageHeight - getHeight());
        }
    }
}

void Window::draw(Batch& batch, float parentAlpha)
{
    Stage* onStage = getStage();
    if (onStage != nullptr)
    {
        // Focus is taken only when nobody holds it, so a focused text field is left alone.
        if (onStage->getKeyboardFocus() == nullptr)
        {
            onStage->setKeyboardFocus(this);
        }
        // May move the window, so it comes before the stage corners are converted to local
        // coordinates.
        keepWithinStage();
        if (style->stageBackground != nullptr)
        {
            // Adding the window's position turns local coordinates into its parent's: for an
            // unscaled, unrotated window at x 100 in the root, stage x 0 becomes -100 and then 0.
            stageToLocalCoordinates(stageOrigin.set(0.0f, 0.0f));
            stageToLocalCoordinates(stageCorner.set(onStage->getWidth(), onStage->getHeight()));
            drawStageBackground(batch, parentAlpha, getX() + stageOrigin.x, getY() + stageOrigin.y,
                                getX() + stageCorner.x, getY() + stageCorner.y);
        }
    }
    Table::draw(batch, parentAlpha);
}

void Window::drawStageBackground(Batch& batch, float parentAlpha, float x_, float y_, float width_,
                                 float height_)
{
    const Color& tint = getColor();
    batch.setColor(tint.r, tint.g, tint.b, tint.a * parentAlpha);
    style->stageBackground->draw(batch, x_, y_, width_, height_);
}

void Window::drawBackground(Batch& batch, float parentAlpha, float x_, float y_)
{
    Table::drawBackground(batch, parentAlpha, x_, y_);

    // The title table draws with its own colour, so it copies the window's alpha to fade along
    // with it.
    titleTable->getColor().a = getColor().a;
    const float padTop = getPadTop();
    const float padLeft = getPadLeft();
    // The title fills the top padding between the side pads. A 300 by 200 window with side pads of
    // 10 and a top pad of 20 gives a 280 by 20 strip at (10, 180).
    titleTable->setSize(getWidth() - padLeft - getPadRight(), padTop);
    titleTable->setPosition(padLeft, getHeight() - padTop);
    // Raised only around this call. The title table is also a child, and the lowered flag turns
    // its draw in the ordinary child pass into nothing.
    drawTitleTable = true;
    titleTable->draw(batch, parentAlpha);
    drawTitleTable = false;
}

Actor* Window::hit(float x_, float y_, bool touchable_)
{
    // Comes before the modal case, where a hidden modal window would otherwise claim every point.
    if (!isVisible())
    {
        return nullptr;
    }
    Actor* found = Table::hit(x_, y_, touchable_);
    // A modal window answers for points that hit nothing in it, even outside its bounds, so actors
    // behind it don't receive them.
    if (found == nullptr && isModal_ && (!touchable_ || getTouchable() == Touchable::enabled))
    {
        return this;
    }
    if (found == nullptr || found == this)
    {
        return found;
    }
    const float height_ = getHeight();
    if (y_ <= height_ && y_ >= height_ - getPadTop() && x_ >= 0.0f && x_ <= getWidth())
    {
        // Climbs to the direct child of the window that contains the hit actor; the loop ends
        // because the hit came from below this window.
        Actor* child = found;
        while (child->getParent() != this)
        {
            child = child->getParent();
        }
        // In the title strip, content laid out in a cell yields to the window so that the strip
        // stays draggable. Children without a cell, such as the title table and what it holds,
        // keep their hits.
        if (getCell(child) != nullptr)
        {
            return this;
        }
    }
    return found;
}

float Window::getPrefWidth()
{
    return std::max(Table::getPrefWidth(), titleTable->getPrefWidth() + getPadLeft() + getPadRight());
}

bool Window::FrontListener::touchDown(InputEvent&, float, float, int32_t, int32_t)
{
    owner.toFront();
    return false;
}

void Window::DragListener::updateEdge(float x, float y)
{
    // Half the border lies on each side of an edge, and the edges are those of the padding, not of
    // the bounds. With a left pad of 10 and a resize border of 8, x from 6 up to but not including
    // 14 grabs the left edge.
    float border = static_cast<float>(owner.resizeBorder) / 2.0f;
    const float width = owner.getWidth();
    const float height = owner.getHeight();
    const float padTop = owner.getPadTop();
    const float left = owner.getPadLeft();
    const float right = width - owner.getPadRight();
    const float bottom = owner.getPadBottom();
    int32_t found = 0;
    if (owner.isResizable_ && x >= left - border && x <= right + border && y >= bottom - border)
    {
        if (x < left + border)
        {
            found |= Align::left;
        }
        if (x > right - border)
        {
            found |= Align::right;
        }
        if (y < bottom + border)
        {
            found |= Align::bottom;
        }
        // A grab at one edge also takes a neighbouring one a little farther in.
        if (found != 0)
        {
            // With a border of 4 this makes 29: after a grab on the left edge and with a bottom
            // pad of 10, any y below 39 takes the bottom too.
            border += 25.0f;
            if (x < left + border)
            {
                found |= Align::left;
            }
            if (x > right - border)
            {
                found |= Align::right;
            }
            if (y < bottom + border)
            {
                found |= Align::bottom;
            }
        }
    }
    // Moving needs found to be 0, so a resize grab in the title strip wins and MOVE is never
    // combined with an edge.
    if (owner.isMovable_ && found == 0 && y <= height && y >= height - padTop && x >= left && x <= right)
    {
        found = MOVE;
    }
    owner.edge = found;
}

bool Window::DragListener::touchDown(InputEvent&, float x, float y, int32_t, int32_t button)
{
    if (button == 0)
    {
        updateEdge(x, y);
        owner.dragging = owner.edge != 0;
        startX = x;
        startY = y;
        // Keeps the touch relative to the right and top edges, whereas startX and startY are
        // relative to the left and bottom.
        lastX = x - owner.getWidth();
        lastY = y - owner.getHeight();
    }
    // For a button other than 0 this reads the edge left by the last update.
    return owner.edge != 0 || owner.isModal_;
}

void Window::DragListener::touchUp(InputEvent&, float, float, int32_t, int32_t)
{
    owner.dragging = false;
}

void Window::DragListener::touchDragged(InputEvent&, float x, float y, int32_t)
{
    if (!owner.dragging)
    {
        return;
    }
    float width = owner.getWidth();
    float height = owner.getHeight();
    float windowX = owner.getX();
    float windowY = owner.getY();
    const float minWidth = owner.getMinWidth();
    const float minHeight = owner.getMinHeight();
    Stage* onStage = owner.getStage();
    // The stage limits below compare the window's position with stage coordinates, so they apply
    // only directly under the root.
    const bool clamp =
        owner.keepWithinStage_ && onStage != nullptr && owner.getParent() == &onStage->getRoot();

    const int32_t grabbed = owner.edge;
    if ((grabbed & MOVE) != 0)
    {
        // x is local to the window and shifts back as the window moves, so the difference is the
        // step still to make, not the whole drag.
        windowX += x - startX;
        windowY += y - startY;
    }
    if ((grabbed & Align::left) != 0)
    {
        // Position and width change by the same amount, which keeps the right edge still. At width
        // 200 and minimum 150, a drag of 80 is cut to 50, leaving width 150 and x 50 farther
        // right.
        float amount = x - startX;
        if (width - amount < minWidth)
        {
            amount = width - minWidth;
        }
        if (clamp && windowX + amount < 0.0f)
        {
            amount = -windowX;
        }
        width -= amount;
        windowX += amount;
    }
    if ((grabbed & Align::bottom) != 0)
    {
        float amount = y - startY;
        if (height - amount < minHeight)
        {
            amount = height - minHeight;
        }
        if (clamp && windowY + amount < 0.0f)
        {
            amount = -windowY;
        }
        height -= amount;
        windowY += amount;
    }
    if ((grabbed & Align::right) != 0)
    {
        // The left edge stays put here, so the wanted width is x - lastX. A touch at 198 in a
        // width of 200 stores -2; dragged to 248, the amount is 248 + 2 - 200 = 50.
        float amount = x - lastX - width;
        if (width + amount < minWidth)
        {
            amount = minWidth - width;
        }
        if (clamp && windowX + width + amount > onStage->getWidth())
        {
            amount = onStage->getWidth() - windowX - width;
        }
        width += amount;
    }
    owner.setBounds(roundHalfUp(windowX), roundHalfUp(windowY), roundHalfUp(width), roundHalfUp(height));
}

bool Window::DragListener::mouseMoved(InputEvent&, float x, float y)
{
    // Keeps edge current while the pointer hovers, before any button is pressed.
    updateEdge(x, y);
    return owner.isModal_;
}

bool Window::DragListener::keyDown(InputEvent&, int32_t)
{
    return owner.isModal_;
}

bool Window::DragListener::keyUp(InputEvent&, int32_t)
{
    return owner.isModal_;
}

bool Window::DragListener::keyTyped(InputEvent&, char16_t)
{
    return owner.isModal_;
}

bool Window::DragListener::scrolled(InputEvent&, float, float, float, float)
{
    return owner.isModal_;
}

} // namespace zid
