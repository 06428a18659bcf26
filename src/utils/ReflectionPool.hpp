#pragma once

// ReflectionPool: a Pool whose objects come from the pool type's no-argument constructor, found
// once when the pool is created. The engine has no runtime reflection: the "constructor" is a
// plain function creating a T, taken, in this order, from
// - the factory registered for T with ReflectionPool<T>::setConstructor (for types whose objects
//   need more than `new T()`), or
// - `new T()`, when T has a default constructor that is public or that befriends
//   zid::PoolAccess (the counterpart of a constructor that is not public).
// Without either, creating the pool throws Error "Class cannot be created (missing
// no-arg constructor): " + the type's full name.
//
// Not thread-safe: pools are used from the main thread only.

#include "utils/Errors.hpp"
#include "utils/Pool.hpp"

#include <exception>
#include <string>
#include <typeinfo>

namespace zid
{

// The readable full name of a type ("zid::Cell").
std::string typeFullName(const std::type_info& type);

// Creates pooled objects through a default constructor; a type whose default constructor is not
// public makes it usable by pools with `friend class zid::PoolAccess;`.
class PoolAccess
{
public:
    template <typename T> static constexpr bool canCreate() noexcept
    {
        return requires { new T(); };
    }
    template <typename T> static T* create() { return new T(); }
};

template <typename T> class ReflectionPool : public Pool<T>
{
public:
    using Constructor = T* (*)();

    // Throws Error "Class cannot be created (missing no-arg constructor): " + the full
    // type name when T has no usable constructor.
    ReflectionPool(int32_t initialCapacity, int32_t max_)
        : Pool<T>(initialCapacity, max_), constructor(findConstructor())
    {
        if (constructor == nullptr)
        {
            throw Error("Class cannot be created (missing no-arg constructor): " + typeFullName(typeid(T)));
        }
    }

    // Registers the function that creates T objects for pools created from now on (nullptr
    // returns to the default constructor).
    static void setConstructor(Constructor create) noexcept { registered() = create; }

protected:
    // Throws ZidRuntimeException "Unable to create new instance: " + the full type name, with the
    // constructor's error as the cause.
    T* newObject() override
    {
        try
        {
            return constructor();
        }
        catch (...)
        {
            throw ZidRuntimeException("Unable to create new instance: " + typeFullName(typeid(T)),
                                      std::current_exception());
        }
    }

private:
    Constructor constructor;

    static Constructor& registered() noexcept
    {
        static Constructor create = nullptr;
        return create;
    }

    static Constructor findConstructor() noexcept
    {
        if (registered() != nullptr)
        {
            return registered();
        }
        if constexpr (PoolAccess::canCreate<T>())
        {
            return &PoolAccess::create<T>;
        }
        else
        {
            return nullptr;
        }
    }
};

} // namespace zid
