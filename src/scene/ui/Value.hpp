#pragma once

// A layout quantity worked out for a context actor when a layout asks for it: a fixed number, the
// actor's minimum, preferred or maximum width or height, or a fraction of an actor's size. Cells,
// tables and containers hold every size, space and pad constraint as a Value.
//
// Values are immutable and shared through ValuePtr (a shared pointer to a const Value):
// - the class-wide values (zero, minWidth, ... maxHeight) and the instances that Fixed::valueOf
//   keeps for the whole numbers -10 to 100 live for the program; their pointers carry no count,
//   so copying them costs nothing. They exist from the start of main on: no static initialiser of
//   another file may read them.
// - every other value (a Fixed built with its constructor or a fraction like 2.5 from valueOf, the
//   percent values) is kept alive by the holders of its pointers, and goes with the last of them.
// A percent value with an actor of its own does not keep that actor alive: whoever holds the
// value keeps the actor too. Main thread only (valueOf fills its cache without locking).

#include <memory>
#include <string>

namespace zid
{

class Actor;
class Value;

using ValuePtr = std::shared_ptr<const Value>;

class Value
{
public:
    class Fixed;

    virtual ~Value() = default;

    // The value for the context actor, which may be null.
    virtual float get(Actor* context) const = 0;
    // get(nullptr).
    float get() const { return get(nullptr); }

    // A Fixed holding 0.
    static const ValuePtr zero;
    // The context's layout sizes when it has the layout protocol, else its current width or
    // height; 0 without a context.
    static const ValuePtr minWidth;
    static const ValuePtr minHeight;
    static const ValuePtr prefWidth;
    static const ValuePtr prefHeight;
    static const ValuePtr maxWidth;
    static const ValuePtr maxHeight;

    // The context's width (height) times `percent` (0.5 is half); 0 without a context.
    static ValuePtr percentWidth(float percent);
    static ValuePtr percentHeight(float percent);
    // `actor`'s width (height) times `percent`, whatever the context, read at each get. Throws
    // ArgumentError "actor cannot be null.".
    static ValuePtr percentWidth(float percent, Actor* actor);
    static ValuePtr percentHeight(float percent, Actor* actor);

protected:
    Value() = default;
    Value(const Value&) = default;
    Value& operator=(const Value&) = default;
};

class Value::Fixed : public Value
{
public:
    using Value::get;

    // A distinct instance on every call.
    explicit constexpr Fixed(float value_) noexcept : value(value_) {}

    float get(Actor* context) const override;
    // The shortest decimal form of the value ("3.0", "0.5", "1.0E-4").
    std::u16string toString() const;

    // Value::zero for 0 and -0; the one shared instance for each whole number from -10 to 100,
    // made on first request; a new instance for anything else (fractions, NaN, -11, 101).
    static std::shared_ptr<const Fixed> valueOf(float value_);

    const float value;
};

} // namespace zid
