/*
 * Measures layout quantities against an actor at the moment get is called, so a value holds a rule
 * or a number and no measured result. The shared values are constant objects in this file, and the
 * public static pointers wrap them without owning them. The percent factories allocate a new
 * object per call, while valueOf chooses between the shared zero, a cache filled on demand and a
 * new object.
 */
#include "scene/ui/Value.hpp"

#include "scene/Actor.hpp"
#include "scene/ui/Layout.hpp"
#include "utils/Errors.hpp"
#include "utils/Numbers.hpp"
#include "utils/Text.hpp"

#include <array>
#include <cmath>

namespace zid
{

namespace
{

enum class Axis
{
    width,
    height
};

enum class Measure
{
    min,
    pref,
    max
};

// One of the six size kinds. A plain actor counts with its current size for all three measures.
class SizeValue final : public Value
{
public:
    using Value::get;

    constexpr SizeValue(Axis axis_, Measure measure_) noexcept : axis(axis_), measure(measure_) {}

    float get(Actor* context) const override
    {
        if (context == nullptr)
        {
            return 0.0f;
        }
        // Null here means the actor has no layout protocol, so its current width or height stands
        // in for the measure.
        auto* layout = detail::layoutOf(context);
        if (layout == nullptr)
        {
            return axis == Axis::width ? context->getWidth() : context->getHeight();
        }
        switch (measure)
        {
        case Measure::min:
            return axis == Axis::width ? layout->getMinWidth() : layout->getMinHeight();
        case Measure::pref:
            return axis == Axis::width ? layout->getPrefWidth() : layout->getPrefHeight();
        case Measure::max:
            // Leaves the switch for the shared return below, so the function ends in a return
            // whatever the measure.
            break;
        }
        return axis == Axis::width ? layout->getMaxWidth() : layout->getMaxHeight();
    }

private:
    Axis axis;
    Measure measure;
};

// A fraction of the context's size, or of a fixed actor's size when one is given.
class PercentValue final : public Value
{
public:
    using Value::get;

    PercentValue(Axis axis_, float percent_, Actor* actor_) noexcept
        : axis(axis_), percent(percent_), actor(actor_)
    {
    }

    float get(Actor* context) const override
    {
        Actor* source = actor != nullptr ? actor : context;
        // Without an actor of its own or a context there is nothing to measure: 0.
        if (source == nullptr)
        {
            return 0.0f;
        }
        // The size is read on each call, so a later resize shows up: 0.25 of a width of 200 is 50,
        // and 75 once the width is 300.
        return (axis == Axis::width ? source->getWidth() : source->getHeight()) * percent;
    }

private:
    Axis axis;
    float percent;
    Actor* actor;
};

// With constinit these objects are ready before any dynamic initialiser runs; the pointers to them
// further down are not.
constinit const Value::Fixed zeroInstance{0.0f};
constinit const SizeValue minWidthInstance{Axis::width, Measure::min};
constinit const SizeValue minHeightInstance{Axis::height, Measure::min};
constinit const SizeValue prefWidthInstance{Axis::width, Measure::pref};
constinit const SizeValue prefHeightInstance{Axis::height, Measure::pref};
constinit const SizeValue maxWidthInstance{Axis::width, Measure::max};
constinit const SizeValue maxHeightInstance{Axis::height, Measure::max};

// A pointer without a count to a value that lives for the program.
template <typename T> std::shared_ptr<const T> forever(const T& value)
{
    // The aliasing constructor with an empty owner gives a non-null pointer with a use count of 0
    // that deletes nothing. The argument must therefore outlive every copy of the pointer; a
    // temporary would leave it dangling.
    return std::shared_ptr<const T>(std::shared_ptr<const T>(), &value);
}

constexpr int CACHE_LOW = -10;
constexpr int CACHE_HIGH = 100;

} // namespace

// Naming Value as the template argument converts each instance to its base, so the result is a
// ValuePtr.
const ValuePtr Value::zero = forever<Value>(zeroInstance);
const ValuePtr Value::minWidth = forever<Value>(minWidthInstance);
const ValuePtr Value::minHeight = forever<Value>(minHeightInstance);
const ValuePtr Value::prefWidth = forever<Value>(prefWidthInstance);
const ValuePtr Value::prefHeight = forever<Value>(prefHeightInstance);
const ValuePtr Value::maxWidth = forever<Value>(maxWidthInstance);
const ValuePtr Value::maxHeight = forever<Value>(maxHeightInstance);

ValuePtr Value::percentWidth(float percent)
{
    return std::make_shared<PercentValue>(Axis::width, percent, nullptr);
}

ValuePtr Value::percentHeight(float percent)
{
    return std::make_shared<PercentValue>(Axis::height, percent, nullptr);
}

ValuePtr Value::percentWidth(float percent, Actor* actor)
{
    // A null actor inside PercentValue means "measure the context", so it is refused here;
    // otherwise the value would silently follow whichever context it was given.
    if (actor == nullptr)
    {
        throw ArgumentError("actor cannot be null.");
    }
    return std::make_shared<PercentValue>(Axis::width, percent, actor);
}

ValuePtr Value::percentHeight(float percent, Actor* actor)
{
    if (actor == nullptr)
    {
        throw ArgumentError("actor cannot be null.");
    }
    return std::make_shared<PercentValue>(Axis::height, percent, actor);
}

float Value::Fixed::get(Actor*) const
{
    return value;
}

std::u16string Value::Fixed::toString() const
{
    char text[MAX_FLOAT_TEXT];
    const int length = formatFloat(value, text);
    // The view is built from the returned length, so the buffer needs no terminator.
    return fromLatin1(std::string_view(text, static_cast<size_t>(length)));
}

std::shared_ptr<const Value::Fixed> Value::Fixed::valueOf(float value_)
{
    // Negative zero compares equal to 0 and so loses its sign here.
    if (value_ == 0.0f)
    {
        return forever(zeroInstance);
    }
    // The range test comes before the cast to int, which would be undefined for huge values. NaN
    // fails the comparisons and falls through to a new object.
    if (value_ >= static_cast<float>(CACHE_LOW) && value_ <= static_cast<float>(CACHE_HIGH) &&
        std::trunc(value_) == value_)
    {
        // Made once each and never freed: the cache lives for the program.
        static std::array<const Fixed*, CACHE_HIGH - CACHE_LOW + 1> cache{};
        // -10 lands in slot 0, 7 in slot 17 and 100 in slot 110, the last of 111. Slot 10 stays
        // empty because 0 has already returned.
        const auto slot = static_cast<size_t>(static_cast<int>(value_) - CACHE_LOW);
        if (cache[slot] == nullptr)
        {
            cache[slot] = new Fixed(value_);
        }
        return forever(*cache[slot]);
    }
    return std::make_shared<const Fixed>(value_);
}

} // namespace zid
