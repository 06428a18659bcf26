#pragma once

// ArrayReflection: arrays whose component type is known only at run time. Such an array is an
// ArrayObject referenced by a Boxed whose type is the array type; each slot holds a Boxed (the
// object form for a plain basic component). Slots of a plain basic kind start at zero or false,
// all others at none. Failures are the engine's index and argument errors.

#include "utils/reflect/Class.hpp"

#include <vector>

namespace zid
{

struct ArrayObject
{
    const Class* componentType = nullptr;
    std::vector<Boxed> slots;
};

class ArrayReflection
{
public:
    // Throws ArgumentError when length is negative.
    static Boxed newInstance(const Class* componentType, int32_t length);
    // Throw ArgumentError when `array` is not an array.
    static int32_t getLength(const Boxed& array);
    // Throws IndexError for an index outside the array.
    static Boxed get(const Boxed& array, int32_t index);
    // Throws IndexError for an index outside the array, ArgumentError
    // when the value does not fit the component type (none for a plain basic kind included).
    static void set(const Boxed& array, int32_t index, const Boxed& value);
};

} // namespace zid
