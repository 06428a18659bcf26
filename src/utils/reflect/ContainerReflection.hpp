/*
 * Builds, at compile time, the callbacks through which code that knows a container only as a void
 * pointer can walk it, fill it and compare it. registerContainer and registerDerivedContainer call
 * describeContainer, which picks the ContainerTraits specialisation for the container and stores
 * its functions in a ContainerInfo. Those functions move each element through FieldCodec by way of
 * toValue and fromValue. Each specialisation offers either `add` for single elements or `put` for
 * keyed entries, and describeContainer sets only the callback that exists. A new container type
 * needs its own specialisation, or registering it does not compile.
 */
#pragma once

// Registration of container types: the engine's containers (Array, Queue, ObjectMap, OrderedMap,
// ObjectIntMap, ObjectFloatMap, ObjectSet, IntMap, LongMap, IntSet, ArrayMap) and the standard
// library's std::vector, std::set, std::map and std::unordered_map, each instantiation a type of
// its own. The description records the kind and the type arguments (elements of a plain basic
// kind appear as the kind's object form; Boxed elements as none, the raw form) and gives the
// object mapper element access in Boxed form.
//
//   registerContainer<Array<std::u16string>>(u"zid.utils.Array<zid.lang.String>");
//   registerDerivedContainer<SnapshotArray<Actor*>, Array<Actor*>>(u"...");
//
// Elements convert like fields of their C++ type: a text element does not take none (use
// std::optional<std::u16string>), a record held by value is copied in, a std::shared_ptr element
// takes any registered derived type. Registration runs on the main thread at start-up.

#include "utils/Array.hpp"
#include "utils/ArrayMap.hpp"
#include "utils/IntMap.hpp"
#include "utils/IntSet.hpp"
#include "utils/LongMap.hpp"
#include "utils/ObjectFloatMap.hpp"
#include "utils/ObjectIntMap.hpp"
#include "utils/ObjectMap.hpp"
#include "utils/ObjectSet.hpp"
#include "utils/OrderedMap.hpp"
#include "utils/Queue.hpp"
#include "utils/reflect/Class.hpp"

#include <map>
#include <set>
#include <unordered_map>
#include <vector>

namespace zid
{
namespace detail
{

// The registry type of an element of C++ type T as it appears among type arguments.
template <typename T> const Class* typeArgumentOf()
{
    if constexpr (std::is_same_v<T, Boxed>)
    {
        // A null entry still takes its place in the list: ObjectMap<std::u16string, Boxed> yields
        // two arguments, the second of them null, so positions stay correct.
        return nullptr;
    }
    else if constexpr (primitiveKindOf<T>() != PrimitiveKind::None)
    {
        return &Class::objectForm(primitiveKindOf<T>());
    }
    else
    {
        return FieldCodec<T>::type();
    }
}

// Chosen for elements that can be changed. `owner` goes to the codec along with the element,
// because a value that refers to an element in place depends on the container staying alive.
template <typename T> Boxed toValue(T& element, const std::shared_ptr<void>& owner)
{
    return FieldCodec<T>::get(element, owner);
}

// Chosen for const elements and for temporaries, such as the key 0 built in forEachNumberKey.
template <typename T> Boxed toValue(const T& element, const std::shared_ptr<void>& owner)
{
    // Keys are stored const; the codec reads them only.
    return FieldCodec<T>::get(const_cast<T&>(element), owner);
}

// Returns false when the value does not convert. Callers pass a local variable as `out` and touch
// the container only after success, so a refused value leaves the container as it was.
template <typename T> bool fromValue(const Boxed& value, T& out)
{
    return FieldCodec<T>::set(out, value);
}

// Left undefined on purpose of failing early: a type without a specialisation stops the build. The
// standard library specialisations match default template arguments only, so a std::set with its
// own comparator is not covered.
template <typename C> struct ContainerTraits;

template <typename T> struct ContainerTraits<Array<T>>
{
    static constexpr ContainerKind kind = ContainerKind::Array;
    static std::vector<const Class*> typeArguments() { return {typeArgumentOf<T>()}; }
    static void forEach(Array<T>& c, const std::shared_ptr<void>& owner, const ContainerInfo::Visitor& visit)
    {
        for (int32_t i = 0; i < c.size; ++i)
        {
            // Containers without keys pass none as the key, so one visitor signature serves lists,
            // sets and maps.
            visit(Boxed(), toValue(c.items[i], owner));
        }
    }
    static bool add(Array<T>& c, const Boxed& v)
    {
        // Starts from nullValue rather than T{}, so the codec always has an initialised element to
        // write into.
        T element = nullValue<T>();
        if (!fromValue(v, element))
        {
            return false;
        }
        c.add(std::move(element));
        return true;
    }
};

template <typename T> struct ContainerTraits<Queue<T>>
{
    static constexpr ContainerKind kind = ContainerKind::Queue;
    static std::vector<const Class*> typeArguments() { return {typeArgumentOf<T>()}; }
    static void forEach(Queue<T>& c, const std::shared_ptr<void>& owner, const ContainerInfo::Visitor& visit)
    {
        for (int32_t i = 0; i < c.size; ++i)
        {
            // Goes through get(i), so index 0 is whatever the queue itself counts as its first
            // element, and the visitor needs no knowledge of how the queue stores them.
            visit(Boxed(), toValue(c.get(i), owner));
        }
    }
    static bool add(Queue<T>& c, const Boxed& v)
    {
        T element = nullValue<T>();
        if (!fromValue(v, element))
        {
            return false;
        }
        // Adding at the end means that elements added in the order forEach reported them come out
        // in that same order.
        c.addLast(std::move(element));
        return true;
    }
};

// Hash tables are walked slot by slot, which is their iteration order, so that values held by
// value are referenced in place rather than through an iterator's copy.
template <typename Table, typename K, typename V>
void forEachSlot(Table& c, const std::shared_ptr<void>& owner, const ContainerInfo::Visitor& visit)
{
    // The bound is the table length, not the number of entries, because occupied slots may lie
    // anywhere. With a length of 8 and entries in slots 2 and 5, all 8 slots are tested and the
    // visitor runs twice.
    for (int32_t s = 0; s < c.tableLength(); ++s)
    {
        if (c.occupied(s))
        {
            const auto slot = static_cast<size_t>(s);
            // `void` as V marks a set. The test must be made at compile time, since a set need not
            // have a valueAt for the other branch to call.
            if constexpr (std::is_same_v<V, void>)
            {
                visit(Boxed(), toValue(c.keyAt(slot), owner));
            }
            else
            {
                visit(toValue(c.keyAt(slot), owner), toValue(c.valueAt(slot), owner));
            }
        }
    }
}

// Key and value are both converted before the map is touched, so a good key with a bad value adds
// no entry. A key that fails also skips the conversion of the value.
template <typename Map, typename K, typename V> bool putEntry(Map& c, const Boxed& key, const Boxed& value)
{
    K k = nullValue<K>();
    V v = nullValue<V>();
    if (!fromValue(key, k) || !fromValue(value, v))
    {
        return false;
    }
    c.put(k, std::move(v));
    return true;
}

template <typename K, typename V> struct ContainerTraits<ObjectMap<K, V>>
{
    static constexpr ContainerKind kind = ContainerKind::ObjectMap;
    static std::vector<const Class*> typeArguments() { return {typeArgumentOf<K>(), typeArgumentOf<V>()}; }
    static void forEach(ObjectMap<K, V>& c, const std::shared_ptr<void>& owner,
                        const ContainerInfo::Visitor& visit)
    {
        forEachSlot<ObjectMap<K, V>, K, V>(c, owner, visit);
    }
    static bool put(ObjectMap<K, V>& c, const Boxed& key, const Boxed& value)
    {
        return putEntry<ObjectMap<K, V>, K, V>(c, key, value);
    }
};

template <typename K, typename V> struct ContainerTraits<OrderedMap<K, V>>
{
    // Shares its kind with ObjectMap, so code that looks only at the kind treats the two alike.
    // What differs is the walk, which follows the key list instead of the table.
    static constexpr ContainerKind kind = ContainerKind::ObjectMap;
    static std::vector<const Class*> typeArguments() { return {typeArgumentOf<K>(), typeArgumentOf<V>()}; }
    static void forEach(OrderedMap<K, V>& c, const std::shared_ptr<void>& owner,
                        const ContainerInfo::Visitor& visit)
    {
        const Array<K>& keys = c.orderedKeys();
        for (int32_t i = 0; i < keys.size; ++i)
        {
            // The slot is used without a check, so this relies on every key in the ordered list
            // also being present in the table.
            const int32_t slot = c.locateKey(keys.items[i]);
            visit(toValue(keys.items[i], owner), toValue(c.valueAt(static_cast<size_t>(slot)), owner));
        }
    }
    static bool put(OrderedMap<K, V>& c, const Boxed& key, const Boxed& value)
    {
        return putEntry<OrderedMap<K, V>, K, V>(c, key, value);
    }
};

template <typename K> struct ContainerTraits<ObjectIntMap<K>>
{
    static constexpr ContainerKind kind = ContainerKind::ObjectIntMap;
    // Only the key type is listed, because the value is int32_t in every instantiation. Asking for
    // argument 1 of such a map therefore finds nothing.
    static std::vector<const Class*> typeArguments() { return {typeArgumentOf<K>()}; }
    static void forEach(ObjectIntMap<K>& c, const std::shared_ptr<void>& owner,
                        const ContainerInfo::Visitor& visit)
    {
        forEachSlot<ObjectIntMap<K>, K, int32_t>(c, owner, visit);
    }
    static bool put(ObjectIntMap<K>& c, const Boxed& key, const Boxed& value)
    {
        return putEntry<ObjectIntMap<K>, K, int32_t>(c, key, value);
    }
};

template <typename K> struct ContainerTraits<ObjectFloatMap<K>>
{
    static constexpr ContainerKind kind = ContainerKind::ObjectFloatMap;
    // As with ObjectIntMap, the fixed value type, here float, is not listed among the arguments.
    static std::vector<const Class*> typeArguments() { return {typeArgumentOf<K>()}; }
    static void forEach(ObjectFloatMap<K>& c, const std::shared_ptr<void>& owner,
                        const ContainerInfo::Visitor& visit)
    {
        forEachSlot<ObjectFloatMap<K>, K, float>(c, owner, visit);
    }
    static bool put(ObjectFloatMap<K>& c, const Boxed& key, const Boxed& value)
    {
        return putEntry<ObjectFloatMap<K>, K, float>(c, key, value);
    }
};

template <typename K> struct ContainerTraits<ObjectSet<K>>
{
    static constexpr ContainerKind kind = ContainerKind::ObjectSet;
    static std::vector<const Class*> typeArguments() { return {typeArgumentOf<K>()}; }
    static void forEach(ObjectSet<K>& c, const std::shared_ptr<void>& owner,
                        const ContainerInfo::Visitor& visit)
    {
        forEachSlot<ObjectSet<K>, K, void>(c, owner, visit);
    }
    static bool add(ObjectSet<K>& c, const Boxed& v)
    {
        K element = nullValue<K>();
        if (!fromValue(v, element))
        {
            return false;
        }
        // The result of the call is not passed on: `true` below means that the value converted,
        // not that it was new to the set.
        c.add(element);
        return true;
    }
};

// Maps with number keys keep key 0 outside the table; it comes first, as in their iterators.
template <typename Map, typename K, typename V>
void forEachNumberKey(Map& c, const std::shared_ptr<void>& owner, const ContainerInfo::Visitor& visit)
{
    if (c.hasZeroValue)
    {
        // The temporary key lives until the visitor returns. A walk that used forEachSlot alone
        // would lose this entry: a map with keys 0 and 7 would report only 7.
        visit(toValue(K{0}, owner), toValue(c.zeroValue, owner));
    }
    forEachSlot<Map, K, V>(c, owner, visit);
}

template <typename V> struct ContainerTraits<IntMap<V>>
{
    static constexpr ContainerKind kind = ContainerKind::IntMap;
    // The key type is fixed by the container, so argument 0 is the value type here, whereas for
    // ObjectMap it is the key type.
    static std::vector<const Class*> typeArguments() { return {typeArgumentOf<V>()}; }
    static void forEach(IntMap<V>& c, const std::shared_ptr<void>& owner, const ContainerInfo::Visitor& visit)
    {
        forEachNumberKey<IntMap<V>, int32_t, V>(c, owner, visit);
    }
    static bool put(IntMap<V>& c, const Boxed& key, const Boxed& value)
    {
        return putEntry<IntMap<V>, int32_t, V>(c, key, value);
    }
};

template <typename V> struct ContainerTraits<LongMap<V>>
{
    static constexpr ContainerKind kind = ContainerKind::LongMap;
    static std::vector<const Class*> typeArguments() { return {typeArgumentOf<V>()}; }
    static void forEach(LongMap<V>& c, const std::shared_ptr<void>& owner,
                        const ContainerInfo::Visitor& visit)
    {
        forEachNumberKey<LongMap<V>, int64_t, V>(c, owner, visit);
    }
    // Keys convert as int64_t, matching the type that forEach reports. This is the difference from
    // IntMap, whose keys convert as int32_t.
    static bool put(LongMap<V>& c, const Boxed& key, const Boxed& value)
    {
        return putEntry<LongMap<V>, int64_t, V>(c, key, value);
    }
};

template <> struct ContainerTraits<IntSet>
{
    static constexpr ContainerKind kind = ContainerKind::IntSet;
    // The element type is fixed, so the list is empty and a reader has to take it from the kind.
    static std::vector<const Class*> typeArguments() { return {}; }
    static void forEach(IntSet& c, const std::shared_ptr<void>& owner, const ContainerInfo::Visitor& visit)
    {
        // The set keeps 0 outside its table, as the number-keyed maps do, so it needs a visit of
        // its own before the slots are walked.
        if (c.hasZeroValue)
        {
            visit(Boxed(), Boxed::ofInt(0));
        }
        forEachSlot<IntSet, int32_t, void>(c, owner, visit);
    }
    static bool add(IntSet& c, const Boxed& v)
    {
        int32_t element = 0;
        if (!fromValue(v, element))
        {
            return false;
        }
        c.add(element);
        return true;
    }
};

template <typename K, typename V> struct ContainerTraits<ArrayMap<K, V>>
{
    static constexpr ContainerKind kind = ContainerKind::ArrayMap;
    static std::vector<const Class*> typeArguments() { return {typeArgumentOf<K>(), typeArgumentOf<V>()}; }
    static void forEach(ArrayMap<K, V>& c, const std::shared_ptr<void>& owner,
                        const ContainerInfo::Visitor& visit)
    {
        // Keys and values are parallel arrays: entry i is keys[i] with values[i]. The bound is
        // `size`, as the arrays may be longer than the part in use.
        for (int32_t i = 0; i < c.size; ++i)
        {
            const auto slot = static_cast<size_t>(i);
            visit(toValue(c.keys[slot], owner), toValue(c.values[slot], owner));
        }
    }
    static bool put(ArrayMap<K, V>& c, const Boxed& key, const Boxed& value)
    {
        return putEntry<ArrayMap<K, V>, K, V>(c, key, value);
    }
};

template <typename T> struct ContainerTraits<std::vector<T>>
{
    static constexpr ContainerKind kind = ContainerKind::Collection;
    // describeContainer tests only whether this member exists, and std::vector is the one
    // specialisation here that declares it.
    static constexpr bool growableList = true;
    static std::vector<const Class*> typeArguments() { return {typeArgumentOf<T>()}; }
    static void forEach(std::vector<T>& c, const std::shared_ptr<void>& owner,
                        const ContainerInfo::Visitor& visit)
    {
        // The visitor must not add to the vector during the walk, since growth can move the
        // elements and invalidate the loop's iterators. Binding to T& also rules out
        // std::vector<bool>, whose elements are proxies.
        for (T& element : c)
        {
            visit(Boxed(), toValue(element, owner));
        }
    }
    static bool add(std::vector<T>& c, const Boxed& v)
    {
        T element{};
        if (!fromValue(v, element))
        {
            return false;
        }
        c.push_back(std::move(element));
        return true;
    }
};

template <typename T> struct ContainerTraits<std::set<T>>
{
    static constexpr ContainerKind kind = ContainerKind::Collection;
    static std::vector<const Class*> typeArguments() { return {typeArgumentOf<T>()}; }
    static void forEach(std::set<T>& c, const std::shared_ptr<void>& owner,
                        const ContainerInfo::Visitor& visit)
    {
        // Set elements are const, because changing one in place could break the sort order, so
        // they pass through the const overload of toValue.
        for (const T& element : c)
        {
            visit(Boxed(), toValue(element, owner));
        }
    }
    static bool add(std::set<T>& c, const Boxed& v)
    {
        T element{};
        if (!fromValue(v, element))
        {
            return false;
        }
        // An element already present leaves the set unchanged, and the result is still true
        // because the value was accepted.
        c.insert(std::move(element));
        return true;
    }
};

// Shared by std::map and std::unordered_map, which offer the same members used here. The walk
// follows the map's own order: sorted by key for std::map, unspecified for std::unordered_map.
template <typename Map> struct StandardMapTraits
{
    using K = typename Map::key_type;
    using V = typename Map::mapped_type;
    static constexpr ContainerKind kind = ContainerKind::Map;
    static std::vector<const Class*> typeArguments() { return {typeArgumentOf<K>(), typeArgumentOf<V>()}; }
    static void forEach(Map& c, const std::shared_ptr<void>& owner, const ContainerInfo::Visitor& visit)
    {
        for (auto& entry : c)
        {
            visit(toValue(entry.first, owner), toValue(entry.second, owner));
        }
    }
    static bool put(Map& c, const Boxed& key, const Boxed& value)
    {
        K k{};
        V v{};
        if (!fromValue(key, k) || !fromValue(value, v))
        {
            return false;
        }
        // An existing key gets the new value: putting 1 and then 2 under the same key leaves one
        // entry holding 2. A plain insert would keep the 1.
        c.insert_or_assign(std::move(k), std::move(v));
        return true;
    }
};

template <typename K, typename V> struct ContainerTraits<std::map<K, V>> : StandardMapTraits<std::map<K, V>>
{
};
template <typename K, typename V>
struct ContainerTraits<std::unordered_map<K, V>> : StandardMapTraits<std::unordered_map<K, V>>
{
};

// Takes the first comparison the type supports: its own `equals`, then operator==, and otherwise
// identity, where a container equals only itself.
template <typename C> bool containerEquals(const C& a, const C& b)
{
    if constexpr (requires { a.equals(b); })
    {
        return a.equals(b);
    }
    else if constexpr (requires { a == b; })
    {
        return a == b;
    }
    else
    {
        return &a == &b;
    }
}

// The description of container type T, whose contents are reached as its container base C.
template <typename T, typename C> ContainerInfo describeContainer(bool exact)
{
    using Traits = ContainerTraits<C>;
    ContainerInfo info;
    info.kind = Traits::kind;
    info.exact = exact;
    if constexpr (requires { Traits::growableList; })
    {
        info.growableList = Traits::growableList;
    }
    info.typeArguments = Traits::typeArguments();
    // The stored pointer addresses a T, so it must be cast back to T* before going to C*. If C
    // lies 16 bytes into T, the second cast adds those 16 bytes; casting straight from void* to C*
    // would miss them. The callbacks below take the same two steps.
    info.forEach =
        [](void* container, const std::shared_ptr<void>& owner, const ContainerInfo::Visitor& visit)
    { Traits::forEach(*static_cast<C*>(static_cast<T*>(container)), owner, visit); };
    // Tests for the member at compile time, so a map leaves `info.add` as ContainerInfo
    // initialises it, and a list or set does the same with `info.put` below.
    if constexpr (requires(C& c, const Boxed& v) { Traits::add(c, v); })
    {
        info.add = [](void* container, const Boxed& element)
        { return Traits::add(*static_cast<C*>(static_cast<T*>(container)), element); };
    }
    if constexpr (requires(C& c, const Boxed& v) { Traits::put(c, v, v); })
    {
        info.put = [](void* container, const Boxed& key, const Boxed& value)
        { return Traits::put(*static_cast<C*>(static_cast<T*>(container)), key, value); };
    }
    info.equals = [](const void* a, const void* b)
    {
        return containerEquals<C>(*static_cast<const C*>(static_cast<const T*>(a)),
                                  *static_cast<const C*>(static_cast<const T*>(b)));
    };
    return info;
}

} // namespace detail

// Registers container type C (an engine container or standard collection instantiation) with a
// public constructor without parameters.
template <typename C> ClassBuilder<C> registerContainer(std::u16string fullName)
{
    ClassBuilder<C> builder(std::move(fullName));
    // T and C are the same type here, so the casts in the callbacks change nothing and `exact` is
    // true. The builder is returned so that the caller can go on describing the type.
    builder.constructor().container(detail::describeContainer<C, C>(true));
    return builder;
}

// Registers type T derived from container instantiation C; it has C's kind but is not C itself.
template <typename T, typename C> ClassBuilder<T> registerDerivedContainer(std::u16string fullName)
{
    // Without this relation the static_cast between T and C in the callbacks would have no base to
    // reach.
    static_assert(std::is_base_of_v<C, T>);
    ClassBuilder<T> builder(std::move(fullName));
    builder.constructor().container(detail::describeContainer<T, C>(false));
    return builder;
}

} // namespace zid
