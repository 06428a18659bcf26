#pragma once

// Field: one lookup of a registered field. The accessible flag belongs to this object alone, so
// callers that open fields keep the list they opened. Not shared between threads.

#include "utils/reflect/Class.hpp"

namespace zid
{

class Field
{
public:
    explicit Field(const FieldInfo& registered) noexcept : field(&registered) {}

    const std::u16string& getName() const noexcept { return field->name; }
    const Class* getType() const noexcept { return field->type; }
    const Class* getDeclaringClass() const noexcept { return field->declaringClass; }
    bool isAccessible() const noexcept { return accessible; }
    // Opening a field of a registered type always succeeds.
    void setAccessible(bool flag) noexcept { accessible = flag; }
    bool isStatic() const noexcept { return field->isStatic; }
    bool isTransient() const noexcept { return field->flags.transient; }
    bool isSynthetic() const noexcept { return field->flags.synthetic; }
    bool isPublic() const noexcept { return field->flags.isPublic; }
    // The only mark the registry records is the deprecation mark.
    bool isDeprecated() const noexcept { return field->flags.deprecated; }
    // The type argument at `index` of the declared type, or nullptr.
    const Class* getElementType(int32_t index) const noexcept;

    // The value in `object` (ignored for a class-wide field). Throws ReflectionException "Illegal
    // access to field: " + name, or "Object is not an instance of " + the declaring type's
    // description; ArgumentError when `object` is none for a field that is not class-wide.
    Boxed get(const Boxed& object) const;
    // Stores `value`. Throws ReflectionException "Illegal access to field: " + name, or "Argument
    // not valid for field: " + name when object or value do not fit (the field is then unchanged);
    // ArgumentError when `object` is none for a field that is not class-wide.
    void set(const Boxed& object, const Boxed& value) const;

private:
    void checkAccess() const;
    void* target(const Boxed& object) const;

    const FieldInfo* field;
    bool accessible = false;
};

} // namespace zid
