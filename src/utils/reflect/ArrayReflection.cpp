/*
 * Creates and accesses arrays through Boxed references to a shared ArrayObject. Each access first
 * recovers the ArrayObject with arrayOf(), then checks the index with slot(), and a write also
 * passes fits() before the slot changes. Copies of an array's Boxed refer to the same slots, so a
 * write through one shows in the others.
 */
#include "utils/reflect/ArrayReflection.hpp"

#include "utils/Errors.hpp"

#include <memory>
#include <string>

namespace zid
{

namespace
{

Boxed zeroOf(PrimitiveKind kind)
{
    switch (kind)
    {
    case PrimitiveKind::Boolean:
        return Boxed::ofBoolean(false);
    case PrimitiveKind::Byte:
        return Boxed::ofByte(0);
    case PrimitiveKind::Short:
        return Boxed::ofShort(0);
    case PrimitiveKind::Int:
        return Boxed::ofInt(0);
    case PrimitiveKind::Long:
        return Boxed::ofLong(0);
    case PrimitiveKind::Char:
        return Boxed::ofChar(0);
    case PrimitiveKind::Float:
        return Boxed::ofFloat(0.0f);
    case PrimitiveKind::Double:
        return Boxed::ofDouble(0.0);
    case PrimitiveKind::None:
        break;
    }
    return Boxed();
}

// The cast relies on each Boxed with an array type pointing at an ArrayObject, as newInstance()
// arranges. A none value has a null class and is refused here.
ArrayObject& arrayOf(const Boxed& array)
{
    const Class* type = array.getClass();
    if (type == nullptr || !type->isArray())
    {
        throw ArgumentError("Argument is not an array");
    }
    return *static_cast<ArrayObject*>(array.pointer().get());
}

std::vector<Boxed>::size_type slot(const ArrayObject& array, int32_t index)
{
    if (index < 0 || static_cast<size_t>(index) >= array.slots.size())
    {
        throw IndexError("Array index out of range: " + std::to_string(index));
    }
    return static_cast<size_t>(index);
}

// A primitive component takes only the object form of exactly its own kind, without widening: a
// boxed short does not fit an int array. None has a null class, so it fails that test but fits any
// other component.
bool fits(const Class& component, const Boxed& value)
{
    if (component.isPrimitive())
    {
        return value.getClass() == &Class::objectForm(component.primitiveKind());
    }
    return value.isNone() || value.getClass()->derivesFrom(&component);
}

} // namespace

Boxed ArrayReflection::newInstance(const Class* componentType, int32_t length)
{
    if (length < 0)
    {
        throw ArgumentError("Negative array length: " + std::to_string(length));
    }
    auto array = std::make_shared<ArrayObject>();
    array->componentType = componentType;
    // componentType must not be null, since it is dereferenced here and for the array type below.
    array->slots.assign(static_cast<size_t>(length), zeroOf(componentType->primitiveKind()));
    return Boxed::ofReference(&Class::arrayOf(*componentType), std::shared_ptr<void>(array, array.get()));
}

int32_t ArrayReflection::getLength(const Boxed& array)
{
    return static_cast<int32_t>(arrayOf(array).slots.size());
}

Boxed ArrayReflection::get(const Boxed& array, int32_t index)
{
    const ArrayObject& a = arrayOf(array);
    return a.slots[slot(a, index)];
}

void ArrayReflection::set(const Boxed& array, int32_t index, const Boxed& value)
{
    ArrayObject& a = arrayOf(array);
    const size_t at = slot(a, index);
    if (!fits(*a.componentType, value))
    {
        throw ArgumentError("Argument not valid for array slot");
    }
    a.slots[at] = value;
}

} // namespace zid
