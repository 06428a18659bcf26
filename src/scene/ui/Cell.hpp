#pragma once

// One slot of a Table: at most one actor, the layout constraints of the slot and what the table's
// last layout made of them. The same type serves as a record of defaults (the table's, a column's,
// the current row's), whose constraints are layered onto a new cell.
//
// Every constraint can be unset, a state of its own and not 0: a null Value, an empty optional.
// Unset constraints are what let defaults records override only what was set on them. A cell made
// with Cell() copies the class-wide default cell, in which every constraint is set.
//
// Ownership: the cell holds its actor and its table without owning either (the actor is the
// table's child, and stays the caller's). Values are shared and immutable; a cell keeps those it
// refers to alive (see Value). Cells are pooled by Table::cellPool; reset() makes a freed cell
// ready for the next table. Main thread only.

#include "scene/ui/Value.hpp"
#include "utils/Pool.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace zid
{

class Actor;
class Layout;
class Table;

class Cell : public Poolable
{
public:
    // Constraints, all public: the table reads and writes them directly. Fields that share a name
    // with a setter take a trailing underscore.
    ValuePtr minWidth_;
    ValuePtr minHeight_;
    ValuePtr prefWidth;
    ValuePtr prefHeight;
    // A result of 0 or less means no maximum.
    ValuePtr maxWidth;
    ValuePtr maxHeight;
    ValuePtr spaceTop_;
    ValuePtr spaceLeft_;
    ValuePtr spaceBottom_;
    ValuePtr spaceRight_;
    ValuePtr padTop_;
    ValuePtr padLeft_;
    ValuePtr padBottom_;
    ValuePtr padRight_;
    // Fractions of the slot that the actor fills.
    std::optional<float> fillX_;
    std::optional<float> fillY_;
    // Align bits of the actor in its slot.
    std::optional<int32_t> align_;
    // Weights with which the column (row) takes extra room.
    std::optional<int32_t> expandX_;
    std::optional<int32_t> expandY_;
    std::optional<int32_t> colspan_;

    // Not owned; the actor is also the table's child.
    Actor* actor = nullptr;

    // Bookkeeping and results of the table's passes (table coordinates, y up). They keep their
    // values through reset() until a table writes them again.
    float actorX = 0.0f;
    float actorY = 0.0f;
    float actorWidth = 0.0f;
    float actorHeight = 0.0f;
    int32_t column = 0;
    int32_t row_ = 0;
    bool endRow = false;
    // Index in the table's cells of the cell directly above, -1 for none.
    int32_t cellAboveIndex = -1;
    float computedPadTop = 0.0f;
    float computedPadLeft = 0.0f;
    float computedPadBottom = 0.0f;
    float computedPadRight = 0.0f;

    // Copies the default cell, when there is one.
    Cell();
    ~Cell() override = default;
    Cell(const Cell&) = delete;
    Cell& operator=(const Cell&) = delete;

    // The class-wide default cell, made anew on first use and whenever Zid::files is no longer
    // the file service it was made under. Without an application (Zid::files null) every call
    // makes a new one. The cell it makes constructs itself through this same call; that nested
    // call returns the previous default cell (or none) instead of recursing. A cell returned here
    // stays valid until the next call.
    static Cell* defaults();

    // Records the owning table (the table does this when it takes the cell from the pool).
    void setTable(Table* table_);
    Table* getTable() const noexcept { return table; }

    // Back to a fresh cell: no actor, no table, not ending a row, no cell above, the default
    // cell's constraints. Position and computed fields are left stale.
    void reset() override;
    // Unsets all 20 constraints (for defaults records).
    void clear();
    // Copies all 20 constraints of `cell`, unset ones included.
    void set(const Cell& cell);
    // Copies the constraints that are set in `cell`; nothing for a null cell.
    void merge(const Cell* cell);

    // Replaces the actor: the old one leaves the table (with unfocusing) when the table is still
    // its parent; the new one becomes the table's top-most child. Nothing when it is the current
    // actor. For cells that belong to a table.
    Cell& setActor(Actor* newActor);
    Actor* getActor() const noexcept { return actor; }
    bool hasActor() const noexcept { return actor != nullptr; }

    // The Value setters throw ArgumentError "<argument> cannot be null." for a null Value, the
    // space setters taking numbers ArgumentError "<argument> cannot be < 0: " + the number. Every
    // check runs before anything is stored, so a refused call changes nothing.
    Cell& size(const ValuePtr& size_);
    Cell& size(const ValuePtr& width_, const ValuePtr& height_);
    Cell& size(float size_);
    Cell& size(float width_, float height_);
    // Minimum, preferred and maximum width.
    Cell& width(const ValuePtr& width_);
    Cell& width(float width_);
    Cell& height(const ValuePtr& height_);
    Cell& height(float height_);
    Cell& minSize(const ValuePtr& width_, const ValuePtr& height_);
    Cell& minSize(float width_, float height_);
    Cell& minWidth(float minWidth);
    Cell& minHeight(float minHeight);

    Cell& space(const ValuePtr& space_);
    Cell& space(const ValuePtr& top_, const ValuePtr& left_, const ValuePtr& bottom_, const ValuePtr& right_);
    Cell& space(float space_);
    Cell& space(float top_, float left_, float bottom_, float right_);
    Cell& spaceTop(float spaceTop);
    Cell& spaceLeft(float spaceLeft);
    Cell& spaceBottom(float spaceBottom);
    Cell& spaceRight(float spaceRight);
    Cell& spaceBottom(const ValuePtr& spaceBottom);
    Cell& spaceRight(const ValuePtr& spaceRight);

    Cell& pad(const ValuePtr& pad_);
    Cell& pad(const ValuePtr& top_, const ValuePtr& left_, const ValuePtr& bottom_, const ValuePtr& right_);
    Cell& pad(float pad_);
    // Negative pads are accepted.
    Cell& pad(float top_, float left_, float bottom_, float right_);
    Cell& padTop(float padTop);
    Cell& padLeft(float padLeft);
    Cell& padBottom(float padBottom);
    Cell& padRight(float padRight);

    Cell& fill();
    Cell& fillX();
    Cell& fillY();
    Cell& fill(bool x, bool y);
    Cell& expand();
    Cell& expandX();
    Cell& expandY();
    Cell& expand(bool x, bool y);
    // Expand and fill.
    Cell& grow();
    Cell& growX();
    Cell& growY();
    // Any count is accepted.
    Cell& colspan(int32_t colspan);

    // Any bits are accepted.
    Cell& align(int32_t align);
    Cell& center();
    // Set their side bit and clear the opposite one; on an unset alignment only their own bit.
    Cell& top();
    Cell& left();
    Cell& right();

    // Ends the row of the cell's table; the next row's defaults record it returns is dropped.
    void row();

    // The actor's text form, or "Cell" and the cell's address for an empty cell.
    std::u16string toString() const;

private:
    friend class Table;

    Table* table = nullptr;
    // The actor's layout face, cast once for `layoutActor` and kept while the cell holds that
    // actor; cleared whenever the table empties the cell, so an address reused by a new actor
    // never meets a stale cast.
    Actor* layoutActor = nullptr;
    Layout* layoutCast = nullptr;
};

} // namespace zid
