#pragma once

// A widget group that arranges its children in a grid of cells. Cells are added left to right,
// row() ends a row; each cell carries the constraints of its actor (see Cell). Layout runs in two
// passes: the measuring pass works out column widths, row heights and the table's own sizes (kept
// until the table is invalidated); the placing pass shares the table's actual size among columns
// and rows and sets every actor's bounds (Table.cpp, Layout passes).
//
// Sections: cells, defaults and removal; padding, alignment and background; drawing, clipping and
// hit testing; debug outlines; the two passes.
//
// Ownership: the table does not own the actors handed to it (they stay the caller's; a child
// destroyed while in a cell empties the cell). It owns the actors it makes itself (the stacks of
// stack()); those that clearChildren or reset takes out are freed by the next clear or by the
// table's destructor, never during the clear itself, where an event underway may still reach them.
// It owns its cells, its defaults records and its debug rectangles while it holds them; they come
// from and go back to class-wide pools, also when the table is destroyed. The background drawable
// is not owned. Padding Values are shared and kept alive by the table (see Value).
//
// The cell pool, the debug-rectangle pool, the debug colours and the scratch arrays of the placing
// pass are class-wide and unguarded: main thread only, and one placing pass at a time (nested
// tables are validated only after the scratch arrays were last used).

#include "graphics/Color.hpp"
#include "math/Rectangle.hpp"
#include "scene/ui/Cell.hpp"
#include "scene/ui/Value.hpp"
#include "scene/ui/WidgetGroup.hpp"
#include "utils/Array.hpp"
#include "utils/Pool.hpp"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zid
{

class Batch;
class Drawable;
class ShapeRenderer;
class Skin;

class Table : public WidgetGroup
{
public:
    // Which outlines the placing pass collects: all three kinds, the table's two, the cells' or the
    // actors'.
    enum class Debug
    {
        none,
        all,
        table,
        cell,
        actor,
    };

    // An outline collected by the placing pass, in the table's coordinates (a negative height
    // extends downwards). `color` refers to one of the class-wide debug colours, not a copy.
    class DebugRect : public Rectangle
    {
    public:
        Color* color = nullptr;

        // The class-wide pool of debug rectangles (Pools: at most 100 kept free).
        static Pool<DebugRect>& pool();
    };

    // The one pool of the cells of all tables; freeing resets a cell (Cell::reset).
    class CellPool : public Pool<Cell>
    {
    public:
        CellPool() : Pool<Cell>() {}

    protected:
        Cell* newObject() override;
    };

    // Never destroyed, so a table that outlives static destruction still returns its cells.
    static CellPool& cellPool;

    // Outline colours (table blue, cell red, actor green); collected rectangles refer to them, so a
    // change recolours the outlines already collected.
    static Color debugTableColor;
    static Color debugCellColor;
    static Color debugActorColor;

    // The insets of the context table's background, 0 without a background or when the context is
    // not a table. They are a new table's padding, so padding follows the background until a
    // padding setter replaces it.
    static const ValuePtr backgroundTop;
    static const ValuePtr backgroundLeft;
    static const ValuePtr backgroundBottom;
    static const ValuePtr backgroundRight;

    // Touchable childrenOnly, group transform off, padding from the background. The skin (not
    // owned, may be none) serves the name form of setBackground.
    Table();
    explicit Table(Skin* tableSkin);
    // Gives every cell, the defaults records and the debug rectangles back to their pools without
    // touching the actors.
    ~Table() override;

    using Group::clearChildren;
    using Group::setDebug;

    // Cells, defaults and removal.

    // Adds a cell holding the actor (null: an empty cell) after the last one, with the table's,
    // the column's and the row's defaults layered in; the actor becomes the top-most child (taken
    // from its old parent, which empties its cell there when that is a table).
    virtual Cell& add(Actor* actor);
    Cell& add();
    // add(actor) for each, in order.
    Table& add(std::initializer_list<Actor*> actors);
    // Adds one cell holding a new Stack of the actors (the first given at the bottom; none: an
    // empty stack). The table owns the stack; the actors stay the caller's.
    Cell& stack(std::initializer_list<Actor*> actors);
    // A new label of the text (owned by the table) in a new cell, styled from the skin: its default
    // label style, the label style of that name, or a new style of the skin's font of that name and
    // the given colour or the skin's colour of that name. StateError "Table must have a skin set to
    // use this method." without a skin (nothing added); the skin's error for a missing name.
    Cell& add(std::u16string_view text);
    Cell& add(std::u16string_view text, const std::u16string& labelStyleName);
    Cell& add(std::u16string_view text, const std::u16string& fontName, Color& fontColor);
    Cell& add(std::u16string_view text, const std::u16string& fontName, const std::u16string& colorName);
    // Ends the row being built (unless it is ended already) and returns the defaults record of the
    // next row, on which constraints for that row's cells can be set.
    Cell& row();
    // The table's cell defaults: what is set on them applies to cells added afterwards.
    Cell& defaults();
    // The defaults of one column (by a cell's first column), made on first use. Throws
    // IndexError for a negative column.
    Cell& columnDefaults(int32_t column);
    // The cell that holds the actor, or null. Throws ArgumentError "actor cannot be null.".
    Cell* getCell(Actor* actor) const;
    // The live list, row after row.
    Array<Cell*>& getCells();
    int32_t getRows() const noexcept { return rows; }
    int32_t getColumns() const noexcept { return columns; }

    // Every removal empties the cell that held the actor; the cell stays in the grid.
    bool removeActor(Actor* actor) override;
    bool removeActor(Actor* actor, bool unfocus) override;
    Actor* removeActorAt(int32_t index, bool unfocus) override;
    // Takes out every cell's actor (with unfocusing, whatever `unfocus` says), frees the cells and
    // the row defaults, then removes the remaining children. Cell and column defaults stay.
    void clearChildren(bool unfocus) override;
    // clearChildren(), then padding from the background, centre alignment, debug none, the cell
    // defaults back to the base defaults (still bound to this table) and no column defaults.
    // Background, clip, rounding and transform stay.
    virtual void reset();

    // Padding, alignment and background. The padding setters mark only the measurements stale:
    // the change shows at the next measuring pass. Throws ArgumentError "pad cannot be null.",
    // "top cannot be null." (left, bottom, right, in this order of checks), "padTop cannot be
    // null." and so on, changing nothing. A literal 0 is ambiguous between the Value and number
    // forms: write 0.0f.
    Table& pad(const ValuePtr& pad_);
    Table& pad(const ValuePtr& top_, const ValuePtr& left_, const ValuePtr& bottom_, const ValuePtr& right_);
    Table& padTop(const ValuePtr& padTop);
    Table& padLeft(const ValuePtr& padLeft);
    Table& padBottom(const ValuePtr& padBottom);
    Table& padRight(const ValuePtr& padRight);
    Table& pad(float pad_);
    Table& pad(float top_, float left_, float bottom_, float right_);
    Table& padTop(float padTop);
    Table& padLeft(float padLeft);
    Table& padBottom(float padBottom);
    Table& padRight(float padRight);
    const ValuePtr& getPadTopValue() const noexcept { return padTop_; }
    const ValuePtr& getPadLeftValue() const noexcept { return padLeft_; }
    const ValuePtr& getPadBottomValue() const noexcept { return padBottom_; }
    const ValuePtr& getPadRightValue() const noexcept { return padRight_; }
    // The padding Values evaluated with this table as context.
    float getPadTop();
    float getPadLeft();
    float getPadBottom();
    float getPadRight();
    float getPadX();
    float getPadY();

    // Where the cell block sits in the padded area; shows at the next placing pass.
    Table& align(int32_t align);
    Table& center();
    Table& top();
    Table& bottom();
    Table& left();
    Table& right();
    int32_t getAlign() const noexcept { return align_; }

    // Invalidates the hierarchy when the padding sums change, the table alone when only a side
    // changes, nothing otherwise (the same drawable does nothing). Not owned.
    virtual void setBackground(Drawable* background);
    Table& background(Drawable* background);
    // The skin's drawable of that name; StateError "Table must have a skin set to use this method."
    // without a skin (nothing changed), the skin's error for a missing name.
    void setBackground(const std::u16string& drawableName);
    Table& background(const std::u16string& drawableName);
    Drawable* getBackground() const noexcept { return background_; }

    Skin* getSkin() const noexcept { return skin; }
    void setSkin(Skin* newSkin) noexcept { skin = newSkin; }

    // Clips the children to the area inside the padding; turns the group transform on or off with
    // it (clipping needs the transform).
    virtual void setClip(bool enabled);
    Table& clip(bool enabled);
    Table& clip();
    bool getClip() const noexcept { return clip_; }
    // Round sizes up and positions down to whole units (on by default).
    virtual void setRound(bool enabled);

    // Drawing, clipping and hit testing.
    void draw(Batch& batch, float parentAlpha) override;
    // Draws the background over the table's bounds at (x, y), tinted by the table's colour with
    // alpha times `parentAlpha`; leaves the batch colour so.
    virtual void drawBackground(Batch& batch, float parentAlpha, float x, float y);
    // With clip on, nothing outside the table's own bounds (right and top edges excluded).
    Actor* hit(float x, float y, bool touchable) override;
    // Sets the measurements stale, then marks the layout.
    void invalidate() override;

    // Debug outlines. The actor debug flag decides whether outlines are drawn, the mode which the
    // placing pass collects.
    void setDebug(bool enabled) override;
    Table& debug() override;
    Table& debugAll() override;
    Table& debugTable();
    Table& debugCell();
    Table& debugActor();
    Table& debug(Debug mode);
    Debug getTableDebug() const noexcept { return tableDebug; }
    // The outlines of the last placing pass; null until first used.
    const Array<DebugRect*>* getDebugRects() const noexcept { return debugRects.get(); }
    void drawDebug(ShapeRenderer& shapes) override;

    // The layout passes.
    void layout() override;
    float getMinWidth() override;
    float getMinHeight() override;
    // The larger of the measured size and the background's minimum size.
    float getPrefWidth() override;
    float getPrefHeight() override;
    // Measured sizes of one column or row. Throw IndexError for an index outside the columns
    // (rows).
    float getColumnMinWidth(int32_t column);
    float getColumnPrefWidth(int32_t column);
    float getRowMinHeight(int32_t row);
    float getRowPrefHeight(int32_t row);
    // The last placing pass's result without measuring: 0 before any measuring pass, and after a
    // measuring pass that no placing pass has followed. Throw IndexError as above.
    float getColumnWidth(int32_t column);
    float getRowHeight(int32_t row);
    // The row at y (y down from the top, as placed), -1 when no cell is there.
    int32_t getRow(float y);

protected:
    // Nothing: the table's outline comes from its debug rectangles.
    void drawDebugBounds(ShapeRenderer& shapes) override;
    // A child destroyed in a cell leaves the cell empty and the table invalid.
    void childDestroyed(const Actor* child) override;
    void childrenChanged() override;

    // Takes a cell from the pool and binds it to this table.
    Cell* obtainCell();
    void computeSize();
    // A column's (or a row's) entry of measured sizes, measuring first when invalid; throws
    // IndexError for an index outside the columns (rows).
    float measuredSize(const std::vector<float>& sizes, int32_t index, bool column);
    // The same of the sizes of the last layout, 0 for a column (row) added since.
    float laidOutSize(const std::vector<float>& sizes, int32_t index, bool column) const;
    // Collects the outlines of the cell block at (x, y) (y down from the top) of the given inner
    // size.
    void addDebugRects(float x, float y, float width, float height);
    void clearDebugRects();
    void addDebugRect(float x, float y, float width, float height, Color& color);
    void drawDebugRects(ShapeRenderer& shapes);

    int32_t columns = 0;
    int32_t rows = 0;
    bool implicitEndRow = false;
    Array<Cell*> cells{true, 4};
    Cell* cellDefaults = nullptr;
    // Absent entries are null.
    Array<Cell*> columnDefaults_{true, 2};
    Cell* rowDefaults = nullptr;
    bool sizeInvalid = true;
    // Empty until the first measuring pass.
    std::vector<float> columnMinWidth;
    std::vector<float> rowMinHeight;
    std::vector<float> columnPrefWidth;
    std::vector<float> rowPrefHeight;
    float tableMinWidth = 0.0f;
    float tableMinHeight = 0.0f;
    float tablePrefWidth = 0.0f;
    float tablePrefHeight = 0.0f;
    std::vector<float> columnWidth;
    std::vector<float> rowHeight;
    std::vector<float> expandWidth;
    std::vector<float> expandHeight;
    ValuePtr padTop_;
    ValuePtr padLeft_;
    ValuePtr padBottom_;
    ValuePtr padRight_;
    int32_t align_;
    // Named apart from the actor's own debug flag, which it works beside.
    Debug tableDebug = Debug::none;
    std::unique_ptr<Array<DebugRect*>> debugRects;
    Drawable* background_ = nullptr;
    Skin* skin = nullptr;
    bool clip_ = false;
    bool round = true;

private:
    // Ends the row of the last cell.
    void endRow();
    // The index of the cell holding the actor, -1 for none.
    int32_t cellIndexOf(const Actor* actor) const;
    // The column span of a cell clipped to the measured columns, so that a colspan changed after
    // later cells were added never reaches past the arrays.
    void spannedColumns(const Cell& cell, int32_t& first, int32_t& end) const;

    // Empties a cell and forgets the cast made for its actor.
    static void emptyCell(Cell& cell);
    // The cell's actor as a layout node (null for a plain actor or none), cast once per actor.
    static Layout* layoutOf(Cell& cell);

    // The skin of the text forms of add; StateError without one.
    Skin& requireSkin() const;
    // Adds an actor the table made and owns.
    Cell& addMade(std::unique_ptr<Actor> made);

    // Frees the made actors retired by the previous clear and retires those this clear took out.
    void retireMadeActors();

    // The children as layout nodes, cast when first met at their index: the placing pass
    // validates them without a cast each time. An entry counts only while the child at its index
    // is the same actor; every change of membership empties the list.
    struct ChildCast
    {
        Actor* actor;
        Layout* layout;
    };
    std::vector<ChildCast> childCasts;

    std::vector<std::unique_ptr<Actor>> madeActors;
    std::vector<std::unique_ptr<Actor>> retiredActors;

    // Cells in the grid at the last measuring pass: an empty cell added since (which marks
    // nothing) still gets measured before it is placed.
    int32_t measuredCells = 0;

    // Scratch of the placing pass, shared by all tables.
    static std::vector<float> columnWeightedWidth;
    static std::vector<float> rowWeightedHeight;
};

} // namespace zid
