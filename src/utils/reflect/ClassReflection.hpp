#pragma once

// ClassReflection: the class-wide operations of the type registry. Lookups may run on any thread
// once registration at start-up is over.

#include "utils/reflect/Class.hpp"
#include "utils/reflect/Constructor.hpp"
#include "utils/reflect/Field.hpp"

#include <span>
#include <string_view>
#include <vector>

namespace zid
{

class ClassReflection
{
public:
    // Throws ReflectionException "Class not found: " + name when no registered type has exactly
    // that full name.
    static const Class* forName(std::u16string_view name);
    static const std::u16string& getSimpleName(const Class* type) noexcept { return type->getSimpleName(); }
    // True when `object` is not none and its actual type is `type` or derives from it.
    static bool isInstance(const Class* type, const Boxed& object) noexcept;
    // True when c2 is c1 or derives from it.
    static bool isAssignableFrom(const Class* c1, const Class* c2) noexcept;
    static bool isMemberClass(const Class* type) noexcept { return type->isMemberClass(); }
    static bool isStaticClass(const Class* type) noexcept { return type->isStaticClass(); }
    // A new instance by the public constructor without parameters. Throws ReflectionException
    // "Could not instantiate instance of class: " + full name when there is none or the type cannot
    // be instantiated; the constructor's own failure passes unchanged.
    static Boxed newInstance(const Class* type);
    // The public constructor with exactly these parameter types. Throws ReflectionException
    // "Constructor not found for class: " + full name.
    static Constructor getConstructor(const Class* type, std::span<const Class* const> parameterTypes = {});
    // The constructor of any access with exactly these parameter types; same failure.
    static Constructor getDeclaredConstructor(const Class* type,
                                              std::span<const Class* const> parameterTypes = {});
    // New Field objects, closed, for the type's own fields in declaration order.
    static std::vector<Field> getDeclaredFields(const Class* type);
};

} // namespace zid
