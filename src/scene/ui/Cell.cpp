/*
 * Fills and changes the layout constraints of a table slot in layers. A new or reset cell copies
 * the class-wide default cell, merge lays the set fields of a defaults record over that, and the
 * chained setters replace single fields. Setters taking floats wrap each number in a fixed Value,
 * so later code deals with Values alone. The table pointer links the cell to its owner: setActor
 * uses it to keep the table's children in step, and row passes the call on.
 */
#include "scene/ui/Cell.hpp"

#include "Zid.hpp"
#include "scene/Actor.hpp"
#include "scene/ui/Table.hpp"
#include "scene/ui/ValueSetters.hpp"
#include "utils/Align.hpp"
#include "utils/Errors.hpp"
#include "utils/StringBuilder.hpp"

#include <cstdio>
#include <memory>

namespace zid
{

namespace
{

// The state behind Cell::defaults, one instance for the whole program. The flag and the file
// service are kept beside the cell because both are consulted before a new cell may be built.
struct DefaultCell
{
    std::unique_ptr<Cell> cell;
    // The file service the cell was made under; none counts as nothing recorded.
    const Files* files = nullptr;
    // Set while a new default cell is being made, whose constructor asks for the defaults again.
    bool making = false;
};

// Never destroyed: a cell reset during static destruction still finds its defaults.
DefaultCell& defaultCell()
{
    static DefaultCell* state = new DefaultCell();
    return *state;
}

// Zero passes, and so does NaN, for which the comparison is false. The name goes into the message,
// so it has to match the argument the caller sees.
void requireSpace(float space, const char16_t* name)
{
    if (space < 0.0f)
    {
        StringBuilder message;
        message.append(name).append(u" cannot be < 0: ").append(space);
        throw ArgumentError(message.toString());
    }
}

ValuePtr fixed(float value)
{
    return Value::Fixed::valueOf(value);
}

// Works for Values and optionals alike, since both test true when they are set. An optional
// holding 0 counts as set, so an expand of 0 in the other record does replace a 1 here.
template <typename T> void mergeField(T& field, const T& other)
{
    if (other)
    {
        field = other;
    }
}

} // namespace

Cell::Cell()
{
    // Null only while the very first default cell is being built; that cell's constraints stay
    // unset until defaults() fills them in.
    if (const Cell* defaults_ = defaults())
    {
        set(*defaults_);
    }
}

Cell* Cell::defaults()
{
    DefaultCell& state = defaultCell();
    if (state.making)
    {
        return state.cell.get();
    }
    if (state.files == nullptr || state.files != Zid::files)
    {
        state.files = Zid::files;
        // Raised before the construction below, because the Cell constructor calls defaults()
        // again and would otherwise recurse without end.
        state.making = true;
        std::unique_ptr<Cell> made;
        try
        {
            made = std::make_unique<Cell>();
        }
        catch (...)
        {
            // Left set, the flag would send every later call into the nested branch above, and no
            // default cell would be made again.
            state.making = false;
            throw;
        }
        state.making = false;
        // All twenty constraints are assigned here, so nothing survives that the constructor
        // copied from the previous default cell.
        made->minWidth_ = Value::minWidth;
        made->minHeight_ = Value::minHeight;
        made->prefWidth = Value::prefWidth;
        made->prefHeight = Value::prefHeight;
        made->maxWidth = Value::maxWidth;
        made->maxHeight = Value::maxHeight;
        made->spaceTop_ = Value::zero;
        made->spaceLeft_ = Value::zero;
        made->spaceBottom_ = Value::zero;
        made->spaceRight_ = Value::zero;
        made->padTop_ = Value::zero;
        made->padLeft_ = Value::zero;
        made->padBottom_ = Value::zero;
        made->padRight_ = Value::zero;
        made->fillX_ = 0.0f;
        made->fillY_ = 0.0f;
        made->align_ = Align::center;
        made->expandX_ = 0;
        made->expandY_ = 0;
        made->colspan_ = 1;
        // Destroys the previous default cell. This happens only once the new one is complete,
        // since the new cell's constructor may have copied from the old one.
        state.cell = std::move(made);
    }
    return state.cell.get();
}

// Changes the pointer alone; an actor already in the cell is not added to the table's children by
// this.
void Cell::setTable(Table* table_)
{
    table = table_;
}

void Cell::reset()
{
    actor = nullptr;
    table = nullptr;
    layoutActor = nullptr;
    layoutCast = nullptr;
    endRow = false;
    cellAboveIndex = -1;
    // Looked up at each reset, so a pooled cell takes the default cell that is current now and not
    // the one it was constructed from.
    if (const Cell* defaults_ = defaults())
    {
        set(*defaults_);
    }
}

// The actor, the table and the layout results stay. A record cleared this way adds nothing when it
// is merged into a cell until a setter is called on it.
void Cell::clear()
{
    minWidth_ = nullptr;
    minHeight_ = nullptr;
    prefWidth = nullptr;
    prefHeight = nullptr;
    maxWidth = nullptr;
    maxHeight = nullptr;
    spaceTop_ = nullptr;
    spaceLeft_ = nullptr;
    spaceBottom_ = nullptr;
    spaceRight_ = nullptr;
    padTop_ = nullptr;
    padLeft_ = nullptr;
    padBottom_ = nullptr;
    padRight_ = nullptr;
    fillX_.reset();
    fillY_.reset();
    align_.reset();
    expandX_.reset();
    expandY_.reset();
    colspan_.reset();
}

// An unset field in the source erases the one here, which is the difference from merge. Values are
// shared and not duplicated; the actor, the table and the layout results are not touched.
void Cell::set(const Cell& cell)
{
    minWidth_ = cell.minWidth_;
    minHeight_ = cell.minHeight_;
    prefWidth = cell.prefWidth;
    prefHeight = cell.prefHeight;
    maxWidth = cell.maxWidth;
    maxHeight = cell.maxHeight;
    spaceTop_ = cell.spaceTop_;
    spaceLeft_ = cell.spaceLeft_;
    spaceBottom_ = cell.spaceBottom_;
    spaceRight_ = cell.spaceRight_;
    padTop_ = cell.padTop_;
    padLeft_ = cell.padLeft_;
    padBottom_ = cell.padBottom_;
    padRight_ = cell.padRight_;
    fillX_ = cell.fillX_;
    fillY_ = cell.fillY_;
    align_ = cell.align_;
    expandX_ = cell.expandX_;
    expandY_ = cell.expandY_;
    colspan_ = cell.colspan_;
}

// The order of merges decides, as the last record with a field set wins. With a fill of 1 here, a
// record whose fill is unset leaves the 1, while a record whose fill is 0 turns it into 0.
void Cell::merge(const Cell* cell)
{
    if (cell == nullptr)
    {
        return;
    }
    mergeField(minWidth_, cell->minWidth_);
    mergeField(minHeight_, cell->minHeight_);
    mergeField(prefWidth, cell->prefWidth);
    mergeField(prefHeight, cell->prefHeight);
    mergeField(maxWidth, cell->maxWidth);
    mergeField(maxHeight, cell->maxHeight);
    mergeField(spaceTop_, cell->spaceTop_);
    mergeField(spaceLeft_, cell->spaceLeft_);
    mergeField(spaceBottom_, cell->spaceBottom_);
    mergeField(spaceRight_, cell->spaceRight_);
    mergeField(padTop_, cell->padTop_);
    mergeField(padLeft_, cell->padLeft_);
    mergeField(padBottom_, cell->padBottom_);
    mergeField(padRight_, cell->padRight_);
    mergeField(fillX_, cell->fillX_);
    mergeField(fillY_, cell->fillY_);
    mergeField(align_, cell->align_);
    mergeField(expandX_, cell->expandX_);
    mergeField(expandY_, cell->expandY_);
    mergeField(colspan_, cell->colspan_);
}

Cell& Cell::setActor(Actor* newActor)
{
    if (actor == newActor)
    {
        return *this;
    }
    // The parent is compared because the old actor may have moved to another group since; it must
    // not be pulled out of that one.
    if (actor != nullptr && table != nullptr && actor->getParent() == table)
    {
        // Through the table's removal, which empties this cell.
        actor->remove();
    }
    // Stored after the removal above, which would otherwise wipe out the new actor along with the
    // old.
    actor = newActor;
    // Without a table the actor is only noted in the cell and gets no parent. A null actor leaves
    // the cell empty.
    if (newActor != nullptr && table != nullptr)
    {
        table->addActor(newActor);
    }
    return *this;
}

// Minimum, preferred and maximum become the same Value on both axes, which leaves no range between
// them. The first call already refuses a null, before any of the six fields has changed.
Cell& Cell::size(const ValuePtr& size_)
{
    detail::setPair(minWidth_, minHeight_, size_);
    detail::setPair(prefWidth, prefHeight, size_);
    detail::setPair(maxWidth, maxHeight, size_);
    return *this;
}

Cell& Cell::size(const ValuePtr& width_, const ValuePtr& height_)
{
    detail::setPair(minWidth_, minHeight_, width_, height_);
    detail::setPair(prefWidth, prefHeight, width_, height_);
    detail::setPair(maxWidth, maxHeight, width_, height_);
    return *this;
}

Cell& Cell::size(float size_)
{
    return size(fixed(size_));
}

// For example, size(100, 50) puts 100 into the three width fields and 50 into the three height
// fields.
Cell& Cell::size(float width_, float height_)
{
    return size(fixed(width_), fixed(height_));
}

Cell& Cell::width(const ValuePtr& width_)
{
    // Checked ahead of the three assignments, so a null cannot leave the minimum changed and the
    // maximum old.
    detail::requireValue(width_, "width");
    minWidth_ = width_;
    prefWidth = width_;
    maxWidth = width_;
    return *this;
}

Cell& Cell::width(float width_)
{
    return width(fixed(width_));
}

Cell& Cell::height(const ValuePtr& height_)
{
    detail::requireValue(height_, "height");
    minHeight_ = height_;
    prefHeight = height_;
    maxHeight = height_;
    return *this;
}

Cell& Cell::height(float height_)
{
    return height(fixed(height_));
}

// The preferred and maximum sizes keep whatever the defaults or earlier calls gave them.
Cell& Cell::minSize(const ValuePtr& width_, const ValuePtr& height_)
{
    detail::setPair(minWidth_, minHeight_, width_, height_);
    return *this;
}

Cell& Cell::minSize(float width_, float height_)
{
    return minSize(fixed(width_), fixed(height_));
}

Cell& Cell::minWidth(float minWidth)
{
    minWidth_ = fixed(minWidth);
    return *this;
}

Cell& Cell::minHeight(float minHeight)
{
    minHeight_ = fixed(minHeight);
    return *this;
}

Cell& Cell::space(const ValuePtr& space_)
{
    detail::setSides(spaceTop_, spaceLeft_, spaceBottom_, spaceRight_, space_, "space");
    return *this;
}

Cell& Cell::space(const ValuePtr& top_, const ValuePtr& left_, const ValuePtr& bottom_,
                  const ValuePtr& right_)
{
    detail::setSides(spaceTop_, spaceLeft_, spaceBottom_, spaceRight_, top_, left_, bottom_, right_);
    return *this;
}

Cell& Cell::space(float space_)
{
    requireSpace(space_, u"space");
    return space(fixed(space_));
}

Cell& Cell::space(float top_, float left_, float bottom_, float right_)
{
    // All four numbers are checked before one is stored: space(4, 4, -1, 4) throws for the bottom
    // and keeps the previous four spaces.
    requireSpace(top_, u"top");
    requireSpace(left_, u"left");
    requireSpace(bottom_, u"bottom");
    requireSpace(right_, u"right");
    return space(fixed(top_), fixed(left_), fixed(bottom_), fixed(right_));
}

Cell& Cell::spaceTop(float spaceTop)
{
    requireSpace(spaceTop, u"spaceTop");
    spaceTop_ = fixed(spaceTop);
    return *this;
}

Cell& Cell::spaceLeft(float spaceLeft)
{
    requireSpace(spaceLeft, u"spaceLeft");
    spaceLeft_ = fixed(spaceLeft);
    return *this;
}

Cell& Cell::spaceBottom(float spaceBottom)
{
    requireSpace(spaceBottom, u"spaceBottom");
    spaceBottom_ = fixed(spaceBottom);
    return *this;
}

Cell& Cell::spaceRight(float spaceRight)
{
    requireSpace(spaceRight, u"spaceRight");
    spaceRight_ = fixed(spaceRight);
    return *this;
}

// Only null can be refused here. What a Value yields is known when it is read, so the float
// overload's check for negative numbers has no counterpart.
Cell& Cell::spaceBottom(const ValuePtr& spaceBottom)
{
    detail::requireValue(spaceBottom, "spaceBottom");
    spaceBottom_ = spaceBottom;
    return *this;
}

Cell& Cell::spaceRight(const ValuePtr& spaceRight)
{
    detail::requireValue(spaceRight, "spaceRight");
    spaceRight_ = spaceRight;
    return *this;
}

Cell& Cell::pad(const ValuePtr& pad_)
{
    detail::setSides(padTop_, padLeft_, padBottom_, padRight_, pad_, "pad");
    return *this;
}

Cell& Cell::pad(const ValuePtr& top_, const ValuePtr& left_, const ValuePtr& bottom_, const ValuePtr& right_)
{
    detail::setSides(padTop_, padLeft_, padBottom_, padRight_, top_, left_, bottom_, right_);
    return *this;
}

Cell& Cell::pad(float pad_)
{
    return pad(fixed(pad_));
}

Cell& Cell::pad(float top_, float left_, float bottom_, float right_)
{
    return pad(fixed(top_), fixed(left_), fixed(bottom_), fixed(right_));
}

// Unlike the space setters, the pad setters do not check the sign.
Cell& Cell::padTop(float padTop)
{
    padTop_ = fixed(padTop);
    return *this;
}

Cell& Cell::padLeft(float padLeft)
{
    padLeft_ = fixed(padLeft);
    return *this;
}

Cell& Cell::padBottom(float padBottom)
{
    padBottom_ = fixed(padBottom);
    return *this;
}

Cell& Cell::padRight(float padRight)
{
    padRight_ = fixed(padRight);
    return *this;
}

Cell& Cell::fill()
{
    fillX_ = 1.0f;
    fillY_ = 1.0f;
    return *this;
}

Cell& Cell::fillX()
{
    fillX_ = 1.0f;
    return *this;
}

Cell& Cell::fillY()
{
    fillY_ = 1.0f;
    return *this;
}

// False stores a 0 and does not unset the field, so in a defaults record it overrides a fill
// merged earlier.
Cell& Cell::fill(bool x, bool y)
{
    fillX_ = x ? 1.0f : 0.0f;
    fillY_ = y ? 1.0f : 0.0f;
    return *this;
}

Cell& Cell::expand()
{
    expandX_ = 1;
    expandY_ = 1;
    return *this;
}

Cell& Cell::expandX()
{
    expandX_ = 1;
    return *this;
}

Cell& Cell::expandY()
{
    expandY_ = 1;
    return *this;
}

// As with fill, false is a set 0 and overrides an earlier weight when merged.
Cell& Cell::expand(bool x, bool y)
{
    expandX_ = x ? 1 : 0;
    expandY_ = y ? 1 : 0;
    return *this;
}

// Expanding widens the slot and filling stretches the actor over it. With expand alone the actor
// would keep its size inside a larger slot.
Cell& Cell::grow()
{
    expand();
    return fill();
}

Cell& Cell::growX()
{
    expandX_ = 1;
    fillX_ = 1.0f;
    return *this;
}

Cell& Cell::growY()
{
    expandY_ = 1;
    fillY_ = 1.0f;
    return *this;
}

Cell& Cell::colspan(int32_t colspan)
{
    colspan_ = colspan;
    return *this;
}

Cell& Cell::align(int32_t align)
{
    align_ = align;
    return *this;
}

Cell& Cell::center()
{
    align_ = Align::center;
    return *this;
}

// The horizontal bits survive, so left() followed by top() gives the top left corner. The opposite
// bit goes because a cell cannot sit at both edges of one axis.
Cell& Cell::top()
{
    align_ = align_ ? (*align_ | Align::top) & ~Align::bottom : Align::top;
    return *this;
}

Cell& Cell::left()
{
    align_ = align_ ? (*align_ | Align::left) & ~Align::right : Align::left;
    return *this;
}

Cell& Cell::right()
{
    align_ = align_ ? (*align_ | Align::right) & ~Align::left : Align::right;
    return *this;
}

void Cell::row()
{
    if (table != nullptr)
    {
        table->row();
    }
}

std::u16string Cell::toString() const
{
    if (actor != nullptr)
    {
        return actor->toString();
    }
    // Room for two hex digits per byte, a "0x" prefix and the terminator: 2 * 8 + 3 = 19
    // characters with 8-byte pointers. snprintf cuts off a longer form instead of overrunning the
    // buffer.
    char address[2 * sizeof(void*) + 3] = {};
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
    StringBuilder text;
    text.append(u"Cell ");
    // The address is printed as narrow characters while the builder makes UTF-16 text, so each one
    // is widened on its own.
    for (const char* c = address; *c != '\0'; ++c)
    {
        text.append(static_cast<char16_t>(*c));
    }
    return text.toString();
}

} // namespace zid
