// Table structure: cells, defaults, removal, padding, background, drawing, hit testing and the
// debug modes. The two layout passes are in TableLayout.cpp.

#include "scene/ui/Table.hpp"

#include "graphics/g2d/Batch.hpp"
#include "graphics/glutils/ShapeRenderer.hpp"
#include "scene/Stage.hpp"
#include "scene/ui/Label.hpp"
#include "scene/ui/Skin.hpp"
#include "scene/ui/Stack.hpp"
#include "scene/ui/ValueSetters.hpp"
#include "scene/utils/Drawable.hpp"
#include "utils/Align.hpp"
#include "utils/Errors.hpp"
#include "utils/Pools.hpp"

#include <memory>
#include <string>
#include <vector>

namespace zid
{

namespace
{

// The background insets of the context table; 0 for any other context.
class BackgroundInset : public Value
{
public:
    enum class Side
    {
        top,
        left,
        bottom,
        right,
    };

    explicit BackgroundInset(Side side_) : side(side_) {}

    // Any actor can be the context, so its type is tested at run time; a null context fails the
    // cast too and yields 0. A table whose background has a left width of 6 gets 6 from the left
    // inset, and 0 once the background is taken away.
    float get(Actor* context) const override
    {
        const auto* table = dynamic_cast<const Table*>(context);
        if (table == nullptr)
        {
            return 0.0f;
        }
        const Drawable* background = table->getBackground();
        if (background == nullptr)
        {
            return 0.0f;
        }
        switch (side)
        {
        case Side::top:
            return background->getTopHeight();
        case Side::left:
            return background->getLeftWidth();
        case Side::bottom:
            return background->getBottomHeight();
        case Side::right:
            return background->getRightWidth();
        }
        return 0.0f;
    }

private:
    Side side;
};

// Class-wide values live for the program; their pointers carry no count.
const BackgroundInset insetTop{BackgroundInset::Side::top};
const BackgroundInset insetLeft{BackgroundInset::Side::left};
const BackgroundInset insetBottom{BackgroundInset::Side::bottom};
const BackgroundInset insetRight{BackgroundInset::Side::right};

} // namespace

Table::CellPool& Table::cellPool = *new Table::CellPool();

Color Table::debugTableColor{0.0f, 0.0f, 1.0f, 1.0f};
Color Table::debugCellColor{1.0f, 0.0f, 0.0f, 1.0f};
Color Table::debugActorColor{0.0f, 1.0f, 0.0f, 1.0f};

// An empty owner paired with a raw address makes a pointer that never deletes its target, which
// suits constants of static lifetime. The constructor copies these four into each table's padding.
const ValuePtr Table::backgroundTop(ValuePtr(), &insetTop);
const ValuePtr Table::backgroundLeft(ValuePtr(), &insetLeft);
const ValuePtr Table::backgroundBottom(ValuePtr(), &insetBottom);
const ValuePtr Table::backgroundRight(ValuePtr(), &insetRight);

std::vector<float> Table::columnWeightedWidth;
std::vector<float> Table::rowWeightedHeight;

Pool<Table::DebugRect>& Table::DebugRect::pool()
{
    return Pools::get<DebugRect>();
}

Cell* Table::CellPool::newObject()
{
    return new Cell();
}

Table::Table()
    : padTop_(backgroundTop), padLeft_(backgroundLeft), padBottom_(backgroundBottom),
      padRight_(backgroundRight), align_(Align::center)
{
    // This record keeps the values a pooled cell comes with, unlike the row and column records,
    // which are cleared: add() copies this one whole and lays the other two over it.
    cellDefaults = obtainCell();
    setTransform(false);
    setTouchable(Touchable::childrenOnly);
}

Table::Table(Skin* tableSkin) : Table()
{
    skin = tableSkin;
}

Table::~Table()
{
    // Cells go back untouched: freeing resets them, which drops their actors without removing
    // them (the group's destructor detaches the children).
    cellPool.freeAll(cells);
    cells.clear();
    if (rowDefaults != nullptr)
    {
        cellPool.free(rowDefaults);
        rowDefaults = nullptr;
    }
    cellPool.freeAll(columnDefaults_);
    columnDefaults_.clear();
    cellPool.free(cellDefaults);
    cellDefaults = nullptr;
    if (debugRects)
    {
        DebugRect::pool().freeAll(*debugRects);
        debugRects->clear();
    }
    // Made actors still held leave this table as destroyed children (their cells are gone).
    madeActors.clear();
    retiredActors.clear();
}

Cell* Table::obtainCell()
{
    Cell* cell = cellPool.obtain();
    cell->setTable(this);
    return cell;
}

Cell& Table::add(Actor* actor)
{
    Cell* cell = obtainCell();
    cell->actor = actor;

    // With the flag up, the last row was closed and counted without a call to row(). The new cell
    // continues that row, so the count and the end mark are taken back; columns can stay, since
    // endRow() only ever raises it.
    if (implicitEndRow)
    {
        implicitEndRow = false;
        --rows;
        cells.peek()->endRow = false;
    }

    const int32_t cellCount = cells.size;
    if (cellCount > 0)
    {
        const Cell* last = cells.peek();
        if (!last->endRow)
        {
            // The span is read as it stands now, so a colspan has to be set before the next cell
            // is added. After a cell in column 1 spanning 2, the next one lands in column 3.
            cell->column = last->column + last->colspan_.value_or(1);
            cell->row_ = last->row_;
        }
        else
        {
            cell->column = 0;
            cell->row_ = last->row_ + 1;
        }
        if (cell->row_ > 0)
        {
            // The nearest earlier cell whose span covers this column.
            bool found = false;
            // Going backwards meets the closest row first; cells of the same row never match, as
            // their spans end at or before the new column. A cell above at column 0 spanning 3
            // covers columns 0 to 2, so a new cell in column 2 records its index.
            for (int32_t i = cellCount - 1; i >= 0 && !found; --i)
            {
                const Cell* other = cells.items[i];
                const int32_t end = other->column + other->colspan_.value_or(1);
                for (int32_t column = other->column; column < end; ++column)
                {
                    if (column == cell->column)
                    {
                        cell->cellAboveIndex = i;
                        found = true;
                        break;
                    }
                }
            }
        }
    }
    else
    {
        cell->column = 0;
        cell->row_ = 0;
    }
    cells.add(cell);

    // Later layers go over earlier ones: table, then column, then row. merge() is handed null for
    // a gap in the column list, and for the row defaults until row() has been called.
    cell->set(*cellDefaults);
    if (cell->column >= 0 && cell->column < columnDefaults_.size)
    {
        cell->merge(columnDefaults_.items[cell->column]);
    }
    cell->merge(rowDefaults);

    if (actor != nullptr)
    {
        addActor(actor);
    }
    return *cell;
}

Cell& Table::add()
{
    return add(static_cast<Actor*>(nullptr));
}

Table& Table::add(std::initializer_list<Actor*> actors)
{
    for (Actor* actor : actors)
    {
        add(actor);
    }
    return *this;
}

Cell& Table::stack(std::initializer_list<Actor*> actors)
{
    auto made = std::make_unique<Stack>();
    for (Actor* actor : actors)
    {
        made->add(actor);
    }
    Stack* stack_ = made.get();
    madeActors.push_back(std::move(made));
    return add(stack_);
}

Skin& Table::requireSkin() const
{
    if (skin == nullptr)
    {
        throw StateError("Table must have a skin set to use this method.");
    }
    return *skin;
}

Cell& Table::addMade(std::unique_ptr<Actor> made)
{
    // The plain pointer is taken before the move empties `made`; the table already owns the actor
    // by the time add() puts it in a cell.
    Actor* actor = made.get();
    madeActors.push_back(std::move(made));
    return add(actor);
}

Cell& Table::add(std::u16string_view text)
{
    // requireSkin() throws while the label's arguments are evaluated, so a missing skin leaves the
    // cells and the made actors as they were.
    return addMade(std::make_unique<Label>(text, requireSkin()));
}

Cell& Table::add(std::u16string_view text, const std::u16string& labelStyleName)
{
    return addMade(std::make_unique<Label>(text, requireSkin(), labelStyleName));
}

Cell& Table::add(std::u16string_view text, const std::u16string& fontName, Color& fontColor)
{
    return addMade(std::make_unique<Label>(text, requireSkin(), fontName, fontColor));
}

Cell& Table::add(std::u16string_view text, const std::u16string& fontName, const std::u16string& colorName)
{
    return addMade(std::make_unique<Label>(text, requireSkin(), fontName, colorName));
}

// Adds up the spans from the last cell back to the end of the previous row: cells spanning 1, 2
// and 1 make 4 columns. The table's count is that of the widest row so far. At least one cell must
// exist, since the last one is marked; row() checks this first.
void Table::endRow()
{
    int32_t currentColumns = 0;
    for (int32_t i = cells.size - 1; i >= 0; --i)
    {
        const Cell* cell = cells.items[i];
        if (cell->endRow)
        {
            break;
        }
        currentColumns += cell->colspan_.value_or(1);
    }
    columns = std::max(columns, currentColumns);
    ++rows;
    cells.peek()->endRow = true;
}

Cell& Table::row()
{
    if (cells.size > 0)
    {
        // A row closed with the implicit flag up is counted already and only loses the flag below.
        // A second row() with no cell added in between returns the same record instead of counting
        // an empty row.
        if (!implicitEndRow)
        {
            if (cells.peek()->endRow)
            {
                return *rowDefaults;
            }
            endRow();
        }
        invalidate();
    }
    implicitEndRow = false;
    if (rowDefaults != nullptr)
    {
        // The old record goes back to the pool, so a reference kept from an earlier row() must not
        // be used past this point.
        cellPool.free(rowDefaults);
    }
    rowDefaults = obtainCell();
    // Cleared, so that only what the caller sets on it overrides the other defaults when add()
    // merges it.
    rowDefaults->clear();
    return *rowDefaults;
}

Cell& Table::defaults()
{
    return *cellDefaults;
}

Cell& Table::columnDefaults(int32_t column)
{
    if (column < 0)
    {
        throw IndexError("column can't be < 0: " + std::to_string(column));
    }
    if (column < columnDefaults_.size && columnDefaults_.items[column] != nullptr)
    {
        return *columnDefaults_.items[column];
    }
    Cell* cell = obtainCell();
    cell->clear();
    if (column >= columnDefaults_.size)
    {
        // Skipped columns are filled with null to keep index and column equal: asking for column 3
        // in a list of size 1 adds null at 1 and 2 and the new record at 3.
        while (columnDefaults_.size < column)
        {
            columnDefaults_.add(nullptr);
        }
        columnDefaults_.add(cell);
    }
    else
    {
        columnDefaults_.set(column, cell);
    }
    return *cell;
}

Cell* Table::getCell(Actor* actor) const
{
    if (actor == nullptr)
    {
        throw ArgumentError("actor cannot be null.");
    }
    const int32_t index = cellIndexOf(actor);
    return index < 0 ? nullptr : cells.items[index];
}

// A linear search by address that never looks into the actor, so it also serves childDestroyed(),
// where the actor is already being destroyed.
int32_t Table::cellIndexOf(const Actor* actor) const
{
    for (int32_t i = 0; i < cells.size; ++i)
    {
        if (cells.items[i]->actor == actor)
        {
            return i;
        }
    }
    return -1;
}

// The remembered actor is forgotten along with its cast. Otherwise a new actor created at the
// address of a destroyed one would match it in layoutOf() and be served the old cast.
void Table::emptyCell(Cell& cell)
{
    cell.actor = nullptr;
    cell.layoutActor = nullptr;
    cell.layoutCast = nullptr;
}

Layout* Table::layoutOf(Cell& cell)
{
    if (cell.layoutActor != cell.actor)
    {
        cell.layoutActor = cell.actor;
        cell.layoutCast = dynamic_cast<Layout*>(cell.actor);
    }
    return cell.layoutCast;
}

Array<Cell*>& Table::getCells()
{
    return cells;
}

bool Table::removeActor(Actor* actor)
{
    return removeActor(actor, true);
}

bool Table::removeActor(Actor* actor, bool unfocus)
{
    // The group's removal goes through removeActorAt, which empties the cell.
    return WidgetGroup::removeActor(actor, unfocus);
}

Actor* Table::removeActorAt(int32_t index, bool unfocus)
{
    // The group goes first, because it turns the index into the actor by whose address the cell is
    // then found. A child without a cell is simply removed.
    Actor* actor = WidgetGroup::removeActorAt(index, unfocus);
    const int32_t cell = cellIndexOf(actor);
    if (cell >= 0)
    {
        emptyCell(*cells.items[cell]);
    }
    return actor;
}

void Table::clearChildren(bool unfocus)
{
    // Each remove() comes back through removeActorAt(), which empties the cell but leaves the list
    // alone, so the loop's index stays valid.
    for (int32_t i = cells.size - 1; i >= 0; --i)
    {
        if (Actor* actor = cells.items[i]->actor)
        {
            actor->remove();
        }
    }
    cellPool.freeAll(cells);
    cells.clear();
    rows = 0;
    columns = 0;
    if (rowDefaults != nullptr)
    {
        cellPool.free(rowDefaults);
    }
    rowDefaults = nullptr;
    implicitEndRow = false;
    WidgetGroup::clearChildren(unfocus);
    // Comes last because it retires only actors without a parent, and the made ones lose theirs in
    // the steps above.
    retireMadeActors();
}

// Gives a made actor one more round of life: a label taken out by one clear waits in retiredActors
// and is destroyed by the next, unless it has gained a parent by then.
void Table::retireMadeActors()
{
    for (std::unique_ptr<Actor>& retired : retiredActors)
    {
        // One that was put back into a group meanwhile is kept.
        if (retired->getParent() != nullptr)
        {
            madeActors.push_back(std::move(retired));
        }
    }
    // Emptied before the refill below, so that the actors taken out in this round survive the
    // call.
    retiredActors.clear();
    for (std::unique_ptr<Actor>& made : madeActors)
    {
        if (made != nullptr && made->getParent() == nullptr)
        {
            retiredActors.push_back(std::move(made));
        }
    }
    std::erase(madeActors, nullptr);
}

void Table::reset()
{
    clearChildren();
    padTop_ = backgroundTop;
    padLeft_ = backgroundLeft;
    padBottom_ = backgroundBottom;
    padRight_ = backgroundRight;
    align_ = Align::center;
    debug(Debug::none);
    cellDefaults->reset();
    // reset() drops the binding; the defaults record stays this table's.
    cellDefaults->setTable(this);
    cellPool.freeAll(columnDefaults_);
    columnDefaults_.clear();
}

void Table::childDestroyed(const Actor* child)
{
    const int32_t cell = cellIndexOf(child);
    if (cell >= 0)
    {
        emptyCell(*cells.items[cell]);
    }
    // Casts are kept by child index, and a lost child shifts the indices. The parents are told as
    // well, because an emptied cell can change this table's preferred size.
    childCasts.clear();
    invalidateHierarchy();
}

void Table::childrenChanged()
{
    childCasts.clear();
    WidgetGroup::childrenChanged();
}

Table& Table::pad(const ValuePtr& pad_)
{
    detail::setSides(padTop_, padLeft_, padBottom_, padRight_, pad_, "pad");
    sizeInvalid = true;
    return *this;
}

Table& Table::pad(const ValuePtr& top_, const ValuePtr& left_, const ValuePtr& bottom_,
                  const ValuePtr& right_)
{
    detail::setSides(padTop_, padLeft_, padBottom_, padRight_, top_, left_, bottom_, right_);
    sizeInvalid = true;
    return *this;
}

Table& Table::padTop(const ValuePtr& padTop)
{
    detail::requireValue(padTop, "padTop");
    padTop_ = padTop;
    sizeInvalid = true;
    return *this;
}

Table& Table::padLeft(const ValuePtr& padLeft)
{
    detail::requireValue(padLeft, "padLeft");
    padLeft_ = padLeft;
    sizeInvalid = true;
    return *this;
}

Table& Table::padBottom(const ValuePtr& padBottom)
{
    detail::requireValue(padBottom, "padBottom");
    padBottom_ = padBottom;
    sizeInvalid = true;
    return *this;
}

Table& Table::padRight(const ValuePtr& padRight)
{
    detail::requireValue(padRight, "padRight");
    padRight_ = padRight;
    sizeInvalid = true;
    return *this;
}

Table& Table::pad(float pad_)
{
    return pad(Value::Fixed::valueOf(pad_));
}

Table& Table::pad(float top_, float left_, float bottom_, float right_)
{
    return pad(Value::Fixed::valueOf(top_), Value::Fixed::valueOf(left_), Value::Fixed::valueOf(bottom_),
               Value::Fixed::valueOf(right_));
}

Table& Table::padTop(float padTop)
{
    // The parameter hides the method of the same name, hence this->. The number is wrapped as a
    // fixed Value and goes to the other overload, which marks the measurements.
    return this->padTop(Value::Fixed::valueOf(padTop));
}

Table& Table::padLeft(float padLeft)
{
    return this->padLeft(Value::Fixed::valueOf(padLeft));
}

Table& Table::padBottom(float padBottom)
{
    return this->padBottom(Value::Fixed::valueOf(padBottom));
}

Table& Table::padRight(float padRight)
{
    return this->padRight(Value::Fixed::valueOf(padRight));
}

float Table::getPadTop()
{
    return padTop_->get(this);
}

float Table::getPadLeft()
{
    return padLeft_->get(this);
}

float Table::getPadBottom()
{
    return padBottom_->get(this);
}

float Table::getPadRight()
{
    return padRight_->get(this);
}

float Table::getPadX()
{
    return padLeft_->get(this) + padRight_->get(this);
}

float Table::getPadY()
{
    return padTop_->get(this) + padBottom_->get(this);
}

Table& Table::align(int32_t align)
{
    align_ = align;
    return *this;
}

Table& Table::center()
{
    // Replaces the whole value, so earlier edges are lost: left() then center() ends up centred,
    // whereas left() then top() keeps both edges, as each edge setter clears only its opposite.
    align_ = Align::center;
    return *this;
}

Table& Table::top()
{
    align_ = (align_ | Align::top) & ~Align::bottom;
    return *this;
}

Table& Table::bottom()
{
    align_ = (align_ | Align::bottom) & ~Align::top;
    return *this;
}

Table& Table::left()
{
    align_ = (align_ | Align::left) & ~Align::right;
    return *this;
}

Table& Table::right()
{
    align_ = (align_ | Align::right) & ~Align::left;
    return *this;
}

void Table::setBackground(Drawable* background)
{
    if (background_ == background)
    {
        return;
    }
    // The old sides are read before the swap, since inset padding is computed from the current
    // background.
    const float padTopOld = getPadTop();
    const float padLeftOld = getPadLeft();
    const float padBottomOld = getPadBottom();
    const float padRightOld = getPadRight();
    background_ = background;
    const float padTopNew = getPadTop();
    const float padLeftNew = getPadLeft();
    const float padBottomNew = getPadBottom();
    const float padRightNew = getPadRight();
    // The sums affect the table's size, a single side only where the cells sit. With left and
    // right unchanged, going from top 4 and bottom 6 to top 6 and bottom 4 keeps the sum at 10 and
    // concerns this table alone; top 8 and bottom 6 make 14, so the parents are told.
    if (padTopOld + padBottomOld != padTopNew + padBottomNew ||
        padLeftOld + padRightOld != padLeftNew + padRightNew)
    {
        invalidateHierarchy();
    }
    else if (padTopOld != padTopNew || padLeftOld != padLeftNew || padBottomOld != padBottomNew ||
             padRightOld != padRightNew)
    {
        invalidate();
    }
}

Table& Table::background(Drawable* background)
{
    setBackground(background);
    return *this;
}

void Table::setBackground(const std::u16string& drawableName)
{
    if (skin == nullptr)
    {
        throw StateError("Table must have a skin set to use this method.");
    }
    setBackground(&skin->getDrawable(drawableName));
}

Table& Table::background(const std::u16string& drawableName)
{
    setBackground(drawableName);
    return *this;
}

void Table::setClip(bool enabled)
{
    clip_ = enabled;
    // draw() and drawDebug() apply the clip in their transform branch, so the transform follows
    // the flag. Turning clipping off therefore also ends a transform that was switched on
    // separately.
    setTransform(enabled);
    invalidate();
}

Table& Table::clip(bool enabled)
{
    setClip(enabled);
    return *this;
}

Table& Table::clip()
{
    setClip(true);
    return *this;
}

void Table::setRound(bool enabled)
{
    round = enabled;
}

void Table::draw(Batch& batch, float parentAlpha)
{
    validate();
    if (isTransform())
    {
        applyTransform(batch, computeTransform());
        drawBackground(batch, parentAlpha, 0.0f, 0.0f);
        if (clip_)
        {
            // Queued sprites are drawn at flush time under the clip then in force. This flush
            // sends the background out unclipped, and the one before clipEnd() keeps the children
            // inside the clip.
            batch.flush();
            const float padLeft = getPadLeft();
            const float padBottom = getPadBottom();
            // A table 200 wide with padding of 10 left and 20 right clips from x 10 over a width
            // of 170. When clipBegin() returns false, the children are skipped and clipEnd() is
            // not called.
            if (clipBegin(padLeft, padBottom, getWidth() - padLeft - getPadRight(),
                          getHeight() - padBottom - getPadTop()))
            {
                drawChildren(batch, parentAlpha);
                batch.flush();
                clipEnd();
            }
        }
        else
        {
            drawChildren(batch, parentAlpha);
        }
        resetTransform(batch);
    }
    else
    {
        drawBackground(batch, parentAlpha, getX(), getY());
        WidgetGroup::draw(batch, parentAlpha);
    }
}

void Table::drawBackground(Batch& batch, float parentAlpha, float x_, float y_)
{
    if (background_ == nullptr)
    {
        return;
    }
    const Color& tint = getColor();
    batch.setColor(tint.r, tint.g, tint.b, tint.a * parentAlpha);
    background_->draw(batch, x_, y_, getWidth(), getHeight());
}

Actor* Table::hit(float x_, float y_, bool touchable_)
{
    // Without clipping, children may lie outside the bounds and the group alone decides. With it,
    // the range is half-open: at a width of 100, x 99.5 passes and x 100 does not.
    if (clip_)
    {
        if (touchable_ && getTouchable() == Touchable::disabled)
        {
            return nullptr;
        }
        if (x_ < 0.0f || x_ >= getWidth() || y_ < 0.0f || y_ >= getHeight())
        {
            return nullptr;
        }
    }
    return WidgetGroup::hit(x_, y_, touchable_);
}

void Table::invalidate()
{
    sizeInvalid = true;
    WidgetGroup::invalidate();
}

void Table::setDebug(bool enabled)
{
    debug(enabled ? Debug::all : Debug::none);
}

Table& Table::debug()
{
    setDebug(true);
    return *this;
}

Table& Table::debugAll()
{
    WidgetGroup::setDebug(true, true);
    return *this;
}

Table& Table::debugTable()
{
    // Called on Actor directly, because this class's own setDebug() would switch the mode to
    // Debug::all. Outlines are collected during layout, so a new mode needs an invalidation;
    // repeating the current one does not.
    Actor::setDebug(true);
    if (tableDebug != Debug::table)
    {
        tableDebug = Debug::table;
        invalidate();
    }
    return *this;
}

Table& Table::debugCell()
{
    Actor::setDebug(true);
    if (tableDebug != Debug::cell)
    {
        tableDebug = Debug::cell;
        invalidate();
    }
    return *this;
}

Table& Table::debugActor()
{
    Actor::setDebug(true);
    if (tableDebug != Debug::actor)
    {
        tableDebug = Debug::actor;
        invalidate();
    }
    return *this;
}

Table& Table::debug(Debug mode)
{
    Actor::setDebug(mode != Debug::none);
    if (tableDebug != mode)
    {
        tableDebug = mode;
        // Turning outlines off can drop the collected ones at once; the other modes need a placing
        // pass to collect theirs.
        if (mode == Debug::none)
        {
            clearDebugRects();
        }
        else
        {
            invalidate();
        }
    }
    return *this;
}

void Table::clearDebugRects()
{
    // Makes the list on first use. addDebugRect() dereferences it unchecked, so this has to have
    // run before.
    if (!debugRects)
    {
        debugRects = std::make_unique<Array<DebugRect*>>();
    }
    DebugRect::pool().freeAll(*debugRects);
    debugRects->clear();
}

void Table::addDebugRect(float x_, float y_, float width_, float height_, Color& color_)
{
    DebugRect* rect = DebugRect::pool().obtain();
    // Kept by address, so the colour has to outlive the rectangle; the non-const reference keeps
    // temporaries out.
    rect->color = &color_;
    rect->set(x_, y_, width_, height_);
    debugRects->add(rect);
}

void Table::drawDebug(ShapeRenderer& shapes)
{
    if (isTransform())
    {
        applyTransform(shapes, computeTransform());
        drawDebugRects(shapes);
        if (clip_)
        {
            shapes.flush();
            float clipX = 0.0f;
            float clipY = 0.0f;
            float clipWidth = getWidth();
            float clipHeight = getHeight();
            // Without a background the clip covers the whole table; with one it shrinks by the
            // padding. A height of 100 with 5 at the bottom and 15 at the top leaves 80, starting
            // at y 5.
            if (background_ != nullptr)
            {
                clipX = getPadLeft();
                clipY = getPadBottom();
                clipWidth -= clipX + getPadRight();
                clipHeight -= clipY + getPadTop();
            }
            if (clipBegin(clipX, clipY, clipWidth, clipHeight))
            {
                drawDebugChildren(shapes);
                clipEnd();
            }
        }
        else
        {
            drawDebugChildren(shapes);
        }
        resetTransform(shapes);
    }
    else
    {
        drawDebugRects(shapes);
        WidgetGroup::drawDebug(shapes);
    }
}

void Table::drawDebugBounds(ShapeRenderer&)
{
}

void Table::drawDebugRects(ShapeRenderer& shapes)
{
    if (!debugRects || !getDebug())
    {
        return;
    }
    shapes.set(ShapeRenderer::ShapeType::Line);
    if (Stage* onStage = getStage())
    {
        shapes.setColor(onStage->getDebugColor());
    }
    float offsetX = 0.0f;
    float offsetY = 0.0f;
    // The rectangles are stored in table coordinates. With no transform in force the position is
    // added by hand: a table at (30, 40) draws a rectangle stored at (5, 10) at (35, 50).
    if (!isTransform())
    {
        offsetX = getX();
        offsetY = getY();
    }
    for (int32_t i = 0; i < debugRects->size; ++i)
    {
        const DebugRect* rect = debugRects->items[i];
        shapes.setColor(*rect->color);
        shapes.rect(offsetX + rect->x, offsetY + rect->y, rect->width, rect->height);
    }
}

} // namespace zid
