#pragma once

// Pools: the class-wide registry giving every type one shared pool, created on first use with
// initial capacity 4 and maximum 100 (a ReflectionPool: see there how objects are created).
// Pools are keyed by exact type: a derived type has its own pool, apart from its base type's.
// free() finds the pool by the object's dynamic type (typeid of the object for polymorphic
// types), so an object handed back through a base pointer reaches its own type's pool or none.
// For a type without virtual functions the static type of the pointer decides.
//
// The registry and its pools live until the program ends (they are never destroyed, so nothing
// freed during static destruction can reach a dead pool). Main thread only.

#include "utils/Array.hpp"
#include "utils/Pool.hpp"
#include "utils/ReflectionPool.hpp"

#include <memory>
#include <type_traits>
#include <typeinfo>

namespace zid
{

class Pools
{
public:
    Pools() = delete;

    // The type's pool, created with maximum `max` when it has none (a later maximum is ignored).
    // Throws Error "Class cannot be created (missing no-arg constructor): " + type name
    // when T cannot be created; nothing is stored then.
    template <typename T> static Pool<T>& get(int32_t max)
    {
        if (PoolBase* pool = find(typeid(T)))
        {
            return static_cast<Pool<T>&>(*pool);
        }
        auto created = std::make_unique<ReflectionPool<T>>(4, max);
        Pool<T>& pool = *created;
        store(std::move(created));
        return pool;
    }
    template <typename T> static Pool<T>& get() { return get<T>(100); }

    // get<T>().obtain().
    template <typename T> static T* obtain() { return get<T>().obtain(); }

    // Frees the object into the pool of its exact (dynamic) type; nothing happens, not even a
    // reset, when that type has no pool. Throws ArgumentError "object cannot be null.".
    template <typename T> static void free(T* object)
    {
        if (object == nullptr)
        {
            throw ArgumentError("object cannot be null.");
        }
        if (PoolBase* pool = find(typeOf(object)))
        {
            pool->freeObject(mostDerived(object));
        }
    }

    // Frees every non-null element (index 0 to the size on entry) into the pool of its own type;
    // elements whose type has no pool are skipped. With samePool the first element that has a
    // pool fixes the pool for the rest, and an element of another type still goes to its own
    // type's pool (a pool never hands out an object of the wrong type).
    template <typename T> static void freeAll(const Array<T*>& objects, bool samePool)
    {
        PoolBase* current = nullptr;
        const int32_t n = objects.size;
        for (int32_t i = 0; i < n; ++i)
        {
            T* object = objects.items[i];
            if (object == nullptr)
            {
                continue;
            }
            const std::type_info& type = typeOf(object);
            if (current == nullptr)
            {
                current = find(type);
                if (current == nullptr)
                {
                    continue;
                }
            }
            if (current->objectType() == type)
            {
                current->freeObject(mostDerived(object));
            }
            else if (PoolBase* own = find(type))
            {
                own->freeObject(mostDerived(object));
            }
            if (!samePool)
            {
                current = nullptr;
            }
        }
    }
    // Throws ArgumentError "objects cannot be null." for an absent array.
    template <typename T> static void freeAll(const Array<T*>* objects, bool samePool)
    {
        if (objects == nullptr)
        {
            throw ArgumentError("objects cannot be null.");
        }
        freeAll(*objects, samePool);
    }

private:
    static PoolBase* find(const std::type_info& type);
    static void store(std::unique_ptr<PoolBase> pool);

    template <typename T> static const std::type_info& typeOf(T* object)
    {
        if constexpr (std::is_polymorphic_v<T>)
        {
            return typeid(*object);
        }
        else
        {
            return typeid(T);
        }
    }
    template <typename T> static void* mostDerived(T* object)
    {
        if constexpr (std::is_polymorphic_v<T>)
        {
            return const_cast<void*>(dynamic_cast<const volatile void*>(object));
        }
        else
        {
            return const_cast<void*>(static_cast<const volatile void*>(object));
        }
    }
};

} // namespace zid
