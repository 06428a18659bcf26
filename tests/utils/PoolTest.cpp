// Pool, ReflectionPool and the class-wide Pools: order of reuse, the maximum, peak, reset of
// Poolable objects, pools keyed by exact type, freeAll with one or several pools, and creation
// errors.

#include "utils/Pool.hpp"

#include "utils/Pools.hpp"
#include "utils/ReflectionPool.hpp"

#include <memory>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

namespace
{

using zid::Array;
using zid::Pool;
using zid::Pools;

// Counts resets and destructions of all its objects.
struct Counted : zid::Poolable
{
    // Both counters are shared by all types derived from Counted and are not set back between
    // tests. Tests therefore save the current value and check the difference.
    static inline int resets = 0;
    static inline int destroyed = 0;
    int state = 0;
    void reset() override
    {
        state = 0;
        ++resets;
    }
    ~Counted() override { ++destroyed; }
};

// obtain falls back on newObject when no free object is left, so created tells reuse and fresh
// creation apart.
class CountedPool : public Pool<Counted>
{
public:
    using Pool<Counted>::Pool;
    int created = 0;

protected:
    Counted* newObject() override
    {
        ++created;
        return new Counted();
    }
};

TEST(Pool, handsOutTheMostRecentlyFreedObjectFirst)
{
    CountedPool pool;
    Counted* a = pool.obtain();
    Counted* b = pool.obtain();
    EXPECT_EQ(pool.created, 2);
    EXPECT_EQ(pool.getFree(), 0);
    // Freeing a and then b leaves b on top, so b is handed out first, without any new creation.
    pool.free(a);
    pool.free(b);
    EXPECT_EQ(pool.peak, 2);
    EXPECT_EQ(pool.obtain(), b);
    EXPECT_EQ(pool.obtain(), a);
    EXPECT_EQ(pool.created, 2);
    EXPECT_EQ(pool.getFree(), 0);
    // peak records the highest number of free objects and does not fall when objects are handed
    // out again.
    EXPECT_EQ(pool.peak, 2);
    // Objects that have been handed out no longer belong to the pool, so the test deletes them
    // itself.
    delete a;
    delete b;
}

TEST(Pool, freeResetsAndBeyondTheMaximumDiscards)
{
    // The second argument is the maximum of free objects, here 2, so the third object freed below
    // finds the pool full.
    CountedPool pool(4, 2);
    std::vector<Counted*> objects{pool.obtain(), pool.obtain(), pool.obtain()};
    for (Counted* o : objects)
    {
        o->state = 5;
    }
    const int resets = Counted::resets;
    const int destroyed = Counted::destroyed;
    pool.free(objects[0]);
    pool.free(objects[1]);
    EXPECT_EQ(objects[0]->state, 0);
    EXPECT_EQ(Counted::resets, resets + 2);
    // The object is reset and then destroyed. The vector still holds its address, which must not
    // be used from here on.
    pool.free(objects[2]);
    EXPECT_EQ(Counted::resets, resets + 3) << "a discarded object is reset too";
    EXPECT_EQ(Counted::destroyed, destroyed + 1) << "the pool releases the discarded object";
    EXPECT_EQ(pool.getFree(), 2);
    EXPECT_EQ(pool.peak, 2);
    try
    {
        pool.free(nullptr);
        FAIL() << "no error";
    }
    catch (const zid::ArgumentError& e)
    {
        EXPECT_STREQ(e.what(), "object cannot be null.");
    }
}

TEST(Pool, freeAllSkipsNullsLeavesTheArrayAndUpdatesPeakOnce)
{
    CountedPool pool(4, 3);
    Array<Counted*> objects;
    objects.add(pool.obtain());
    objects.add(nullptr);
    objects.add(pool.obtain());
    objects.add(pool.obtain());
    objects.add(pool.obtain());
    const int destroyed = Counted::destroyed;
    // Four objects and one null meet a maximum of 3: three are kept, one is destroyed and the null
    // is passed over. The array keeps its 5 entries, including the address of the destroyed
    // object.
    pool.freeAll(objects);
    EXPECT_EQ(objects.size, 5);
    EXPECT_EQ(objects.items[1], nullptr);
    EXPECT_EQ(pool.getFree(), 3);
    EXPECT_EQ(pool.peak, 3);
    EXPECT_EQ(Counted::destroyed, destroyed + 1);
    try
    {
        // The cast selects the overload taking a pointer, as a reference could not stand for null.
        pool.freeAll(static_cast<const Array<Counted*>*>(nullptr));
        FAIL() << "no error";
    }
    catch (const zid::ArgumentError& e)
    {
        EXPECT_STREQ(e.what(), "objects cannot be null.");
    }
}

// A plain object is handed out with the state it had when freed.
struct Scratch
{
    int value = 0;
};

TEST(Pools, nonPoolableObjectsKeepTheirState)
{
    Scratch* s = Pools::obtain<Scratch>();
    s->value = 42;
    Pools::free(s);
    Scratch* again = Pools::obtain<Scratch>();
    // The same address comes back, so the value 42 set before freeing is still there; a type that
    // is not Poolable has no reset to call.
    EXPECT_EQ(again, s);
    EXPECT_EQ(again->value, 42);
    Pools::free(again);
}

// A type of its own gets a pool of its own, so objects from other tests cannot disturb the count
// of 100.
struct Bulk : Counted
{
};

TEST(Pools, classWidePoolsHoldAtMostOneHundred)
{
    Pool<Bulk>& pool = Pools::get<Bulk>();
    EXPECT_EQ(pool.max, 100);
    // The pool already exists, so the argument 7 has no effect: the same pool is returned and its
    // maximum remains 100.
    EXPECT_EQ(&Pools::get<Bulk>(7), &pool);
    EXPECT_EQ(pool.max, 100);
    Array<Bulk*> objects;
    for (int i = 0; i < 150; ++i)
    {
        objects.add(new Bulk());
    }
    const int resets = Counted::resets;
    const int destroyed = Counted::destroyed;
    pool.freeAll(objects);
    EXPECT_EQ(pool.getFree(), 100);
    EXPECT_EQ(pool.peak, 100);
    // All 150 objects are reset, including the 50 that are destroyed because the pool is full at
    // 100.
    EXPECT_EQ(Counted::resets, resets + 150);
    EXPECT_EQ(Counted::destroyed, destroyed + 50);
}

// No test may ask Pools for this type: get or obtain would create a pool, and free would then take
// objects the tests still own.
struct Unpooled : Counted
{
};

TEST(Pools, freeOfATypeWithoutPoolDoesNothing)
{
    // The unique_ptr keeps ownership, which is right only because free does not take an object
    // whose type has no pool.
    auto object = std::make_unique<Unpooled>();
    object->state = 3;
    const int resets = Counted::resets;
    Pools::free(object.get());
    EXPECT_EQ(object->state, 3);
    EXPECT_EQ(Counted::resets, resets);
    EXPECT_THROW(Pools::free(static_cast<Unpooled*>(nullptr)), zid::ArgumentError);
}

struct Base : Counted
{
};
struct WithPool : Base
{
};
struct WithoutPool : Base
{
};

TEST(Pools, objectsGoToThePoolOfTheirExactType)
{
    Pool<Base>& basePool = Pools::get<Base>();
    Pool<WithPool>& derivedPool = Pools::get<WithPool>();
    Base* derived = new WithPool();
    // The pointer's static type is Base, but the pool is chosen by the object's runtime type,
    // WithPool.
    Pools::free(derived);
    EXPECT_EQ(derivedPool.getFree(), 1);
    EXPECT_EQ(basePool.getFree(), 0);

    auto orphan = std::make_unique<WithoutPool>();
    Base* viaBase = orphan.get();
    // A pool for the base class exists, yet the object must not go there: obtaining a Base would
    // otherwise hand out a WithoutPool, which the unique_ptr also deletes.
    Pools::free(viaBase);
    EXPECT_EQ(basePool.getFree(), 0);
    EXPECT_EQ(derivedPool.getFree(), 1);
    EXPECT_EQ(Pools::obtain<WithPool>(), derived);
    // The object was obtained again just above, so it is out of the pool and can be deleted here.
    delete derived;
}

struct Apple : Counted
{
};
struct Pear : Counted
{
};

TEST(Pools, freeAllNeverPutsAnObjectIntoAnotherTypesPool)
{
    Pool<Apple>& apples = Pools::get<Apple>();
    Pool<Pear>& pears = Pools::get<Pear>();
    auto* orphan = new Unpooled();
    for (const bool samePool : {true, false})
    {
        Array<Counted*> objects;
        // The object without a pool comes first, so the search for a pool has to go past it. It is
        // never taken, which lets both passes use the same object.
        objects.add(orphan);
        objects.add(new Apple());
        objects.add(nullptr);
        objects.add(new Pear());
        objects.add(new Apple());
        Pools::freeAll(objects, samePool);
        EXPECT_EQ(apples.getFree(), 2) << samePool;
        EXPECT_EQ(pears.getFree(), 1) << samePool;
        EXPECT_EQ(objects.size, 5);
        // The pools are shared by the whole program, so they are emptied to start the next pass,
        // and later tests, with a count of 0.
        apples.clear();
        pears.clear();
    }
    delete orphan;
    EXPECT_THROW(Pools::freeAll(static_cast<const Array<Counted*>*>(nullptr), true), zid::ArgumentError);
}

TEST(Pools, freeAllWithSamePoolUsesTheFirstPoolForItsOwnType)
{
    Pool<Apple>& apples = Pools::get<Apple>();
    Array<Apple*> objects;
    // With a leading null, the shared pool has to be found from the first real object.
    objects.add(nullptr);
    objects.add(new Apple());
    objects.add(new Apple());
    Pools::freeAll(objects, true);
    EXPECT_EQ(apples.getFree(), 2);
    apples.clear();
}

class Hidden
{
    // The constructor is private, so this friendship is what allows the pool to create objects of
    // the type.
    friend class zid::PoolAccess;
    Hidden() = default;

public:
    int value = 1;
};

TEST(Pools, aTypeWithANonPublicConstructorStillGetsAPool)
{
    Hidden* h = Pools::obtain<Hidden>();
    EXPECT_EQ(h->value, 1);
    Pools::free(h);
    EXPECT_EQ(Pools::get<Hidden>().getFree(), 1);
}

struct NeedsArgument
{
    // Having this constructor means there is no default one, so the pool cannot create objects on
    // its own.
    explicit NeedsArgument(int v) : value(v) {}
    int value;
};

TEST(Pools, aTypeWithoutConstructorFailsUntilAFactoryIsRegistered)
{
    // The second attempt shows that a failed get leaves no half-registered pool behind: the same
    // error must come again.
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        try
        {
            Pools::get<NeedsArgument>();
            FAIL() << "no error";
        }
        catch (const zid::ZidRuntimeException&)
        {
            // Handlers are tried in order, so this one stands before the general one to catch the
            // more specific type if it is thrown.
            FAIL() << "a plain runtime error is expected";
        }
        catch (const zid::Error& e)
        {
            EXPECT_STREQ(
                e.what(),
                "Class cannot be created (missing no-arg constructor): (anonymous namespace)::NeedsArgument");
        }
    }
    // The factory is registered for the type as a whole, and obtain then works without a default
    // constructor.
    zid::ReflectionPool<NeedsArgument>::setConstructor([] { return new NeedsArgument(9); });
    NeedsArgument* made = Pools::obtain<NeedsArgument>();
    EXPECT_EQ(made->value, 9);
    Pools::free(made);
    // The registration is static and would outlast the test, so it is taken back.
    zid::ReflectionPool<NeedsArgument>::setConstructor(nullptr);
}

struct Failing
{
    Failing() { throw std::logic_error("no resources"); }
};

TEST(Pools, aFailingConstructorRaisesWithTheCause)
{
    // Getting the pool succeeds, because a default constructor exists; the failure appears when
    // obtain runs it.
    Pool<Failing>& pool = Pools::get<Failing>();
    try
    {
        pool.obtain();
        FAIL() << "no error";
    }
    catch (const zid::ZidRuntimeException& e)
    {
        EXPECT_STREQ(e.what(), "Unable to create new instance: (anonymous namespace)::Failing");
        // The cause must be checked first, since rethrowing a null exception pointer is undefined.
        ASSERT_TRUE(e.cause());
        EXPECT_THROW(std::rethrow_exception(e.cause()), std::logic_error);
    }
    EXPECT_EQ(pool.getFree(), 0);
}

} // namespace
