#pragma once

// Constructor: one lookup of a type's constructor without parameters (the only constructor the
// engine asks for). The accessible flag belongs to this object alone. Not shared between threads.

#include "utils/reflect/Class.hpp"

#include <span>

namespace zid
{

class Constructor
{
public:
    explicit Constructor(const Class& declaringClass) noexcept : declaring(&declaringClass) {}

    // Runs the constructor. Throws ReflectionException "Could not instantiate instance of class: "
    // + full name when it is not public and not opened or the type is abstract; "Illegal
    // argument(s) supplied to constructor for class: " + full name when `args` is not empty;
    // "Exception occurred in constructor for class: " + full name when the constructor fails.
    Boxed newInstance(std::span<const Boxed> args = {}) const;
    void setAccessible(bool accessible) noexcept { accessible_ = accessible; }
    bool isAccessible() const noexcept { return accessible_; }
    const Class* getDeclaringClass() const noexcept { return declaring; }

private:
    const Class* declaring;
    bool accessible_ = false;
};

} // namespace zid
