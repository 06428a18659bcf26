#pragma once

// Pool: a free list of reusable objects, so that a steady frame allocates nothing. obtain() hands
// out the most recently freed object (or a new one from newObject()); free() takes one back and
// resets it, or, when `max` objects are already free, discards it.
//
// Ownership: objects on the free list belong to the pool, which deletes them when it is destroyed
// and when it discards one. An obtained object belongs to the caller until it is freed again (or
// deleted by the caller). Objects are created by newObject() with `new` and deleted as T, so an
// object of a type derived from T may only be freed into the pool when T has a virtual destructor.
// The pool does not detect an object freed twice (it would be handed out twice).
//
// Not thread-safe: pools are used from the main thread only.

#include "utils/Array.hpp"
#include "utils/Errors.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <typeinfo>

namespace zid
{

// An object that must be put back into its freshly constructed state when it returns to a pool.
class Poolable
{
public:
    virtual ~Poolable() = default;
    virtual void reset() = 0;
};

// The type-independent face of a pool, through which the class-wide registry frees an object
// found by its dynamic type.
class PoolBase
{
public:
    PoolBase() = default;
    PoolBase(const PoolBase&) = delete;
    PoolBase& operator=(const PoolBase&) = delete;
    virtual ~PoolBase() = default;

    // The exact type of the pool's objects.
    virtual const std::type_info& objectType() const noexcept = 0;
    // free() of an object whose most-derived type is objectType(), given by its most-derived
    // address.
    virtual void freeObject(void* mostDerived) = 0;
};

template <typename T> class Pool : public PoolBase
{
public:
    using Poolable = zid::Poolable;

    // The most free objects the pool holds.
    const int32_t max;
    // The largest number of free objects held at one time; never lowered.
    int32_t peak = 0;

    // Initial capacity 16, no maximum (2147483647).
    Pool() : Pool(16, std::numeric_limits<int32_t>::max()) {}
    // Throws ArgumentError for a negative initial capacity.
    Pool(int32_t initialCapacity, int32_t max_) : max(max_), freeObjects(false, initialCapacity) {}
    ~Pool() override
    {
        for (int32_t i = 0; i < freeObjects.size; ++i)
        {
            delete freeObjects.items[i];
        }
    }

    // The last freed object (removed from the free list), or a new one when none is free. The
    // object is not reset here; it was reset when it was freed.
    virtual T* obtain() { return freeObjects.size == 0 ? newObject() : freeObjects.pop(); }

    // Takes the object back and resets it, or discards it when `max` objects are free. Throws
    // ArgumentError "object cannot be null.".
    virtual void free(T* object)
    {
        if (object == nullptr)
        {
            throw ArgumentError("object cannot be null.");
        }
        if (freeObjects.size < max)
        {
            freeObjects.add(object);
            peak = std::max(peak, freeObjects.size);
            reset(object);
        }
        else
        {
            discard(object);
        }
    }

    // free() of every non-null element from index 0 to the size on entry; `peak` is updated once
    // at the end. The array is left as it was (clearing it is the caller's business).
    virtual void freeAll(const Array<T*>& objects)
    {
        const int32_t n = objects.size;
        for (int32_t i = 0; i < n; ++i)
        {
            T* object = objects.items[i];
            if (object == nullptr)
            {
                continue;
            }
            if (freeObjects.size < max)
            {
                freeObjects.add(object);
                reset(object);
            }
            else
            {
                discard(object);
            }
        }
        peak = std::max(peak, freeObjects.size);
    }
    // Throws ArgumentError "objects cannot be null." for an absent array.
    void freeAll(const Array<T*>* objects)
    {
        if (objects == nullptr)
        {
            throw ArgumentError("objects cannot be null.");
        }
        freeAll(*objects);
    }

    // Deletes every free object; `peak` stays.
    void clear()
    {
        while (freeObjects.size > 0)
        {
            delete freeObjects.pop();
        }
    }

    // The number of free objects.
    int32_t getFree() const noexcept { return freeObjects.size; }

    const std::type_info& objectType() const noexcept override { return typeid(T); }
    void freeObject(void* mostDerived) override { free(static_cast<T*>(mostDerived)); }

protected:
    // A new object of the pool's kind, created with `new`.
    virtual T* newObject() = 0;

    // reset() of a Poolable object; other objects keep their state.
    virtual void reset(T* object)
    {
        if constexpr (std::is_base_of_v<Poolable, T>)
        {
            object->reset();
        }
        else if constexpr (std::is_polymorphic_v<T>)
        {
            if (auto* poolable = dynamic_cast<Poolable*>(object))
            {
                poolable->reset();
            }
        }
        else
        {
            (void)object;
        }
    }

    // An object leaving the pools for good: reset, then deleted.
    virtual void discard(T* object)
    {
        reset(object);
        delete object;
    }

private:
    Array<T*> freeObjects;
};

} // namespace zid
