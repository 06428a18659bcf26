#pragma once

// Adapters that let one typed suite drive every hash map variant through the same small
// interface: keys and values come from small ids, so a model (std::unordered_map) can mirror the
// map and compare.

#include "utils/IdentityMap.hpp"
#include "utils/IntMap.hpp"
#include "utils/LongMap.hpp"
#include "utils/ObjectFloatMap.hpp"
#include "utils/ObjectIntMap.hpp"
#include "utils/ObjectMap.hpp"
#include "utils/OrderedMap.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace maptest
{

// Number of distinct key ids.
inline constexpr int KEY_IDS = 200;

// A key whose hash code has only thirteen values: long probe runs, many of them wrapping.
struct WeakKey
{
    int id = 0;
    int32_t hashCode() const { return id % 13; }
    bool equals(const WeakKey& other) const { return id == other.id; }
    std::u16string toString() const { return u"w" + zid::fromLatin1(std::to_string(id)); }
};

// Objects told apart by identity only.
struct Thing
{
    int id = 0;
};

inline const std::array<WeakKey, KEY_IDS>& weakKeys()
{
    static const std::array<WeakKey, KEY_IDS> keys = []
    {
        std::array<WeakKey, KEY_IDS> k{};
        for (int i = 0; i < KEY_IDS; ++i)
        {
            k[static_cast<size_t>(i)].id = i;
        }
        return k;
    }();
    return keys;
}

inline const std::array<Thing, KEY_IDS>& things()
{
    static const std::array<Thing, KEY_IDS> t = []
    {
        std::array<Thing, KEY_IDS> k{};
        for (int i = 0; i < KEY_IDS; ++i)
        {
            k[static_cast<size_t>(i)].id = i;
        }
        return k;
    }();
    return t;
}

inline std::u16string textKey(int id)
{
    return u"k" + zid::fromLatin1(std::to_string(id));
}
inline int textId(const std::u16string& key)
{
    return std::stoi(zid::toUtf8(key.substr(1)));
}

// Key policies of the adapters: id -> key and back.
struct TextKeys
{
    using Key = std::u16string;
    static Key key(int id) { return textKey(id); }
    static int id(const Key& k) { return textId(k); }
};
struct WeakKeys
{
    using Key = const WeakKey*;
    static Key key(int id) { return &weakKeys()[static_cast<size_t>(id)]; }
    static int id(Key k) { return k->id; }
};
struct ThingKeys
{
    using Key = const Thing*;
    static Key key(int id) { return &things()[static_cast<size_t>(id)]; }
    static int id(Key k) { return k->id; }
};
// Spread ints around 0 (id 100 is the key 0).
struct IntIds
{
    using Key = int32_t;
    static Key key(int id) { return (id - 100) * 65537; }
    static int id(Key k) { return k / 65537 + 100; }
};
// Longs whose high halves differ as much as their low halves.
struct LongIds
{
    using Key = int64_t;
    static Key key(int id) { return static_cast<int64_t>(id - 100) * 4294967297LL; }
    static int id(Key k)
    {
        return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(k))) + 100;
    }
};

// Maps with put/get/remove returning values (null = 0 for int values).
template <typename MapT, typename Ids, bool Ordered = false> struct ValueMapAdapter
{
    using Map = MapT;
    static constexpr bool removable = true;
    static constexpr bool ordered = Ordered;
    static constexpr bool zeroKeyOutside = false;
    static constexpr const char16_t* emptyText = u"{}";

    static Map make() { return Map(); }
    static Map make(int32_t capacity) { return Map(capacity); }
    static void put(Map& m, int id, int32_t v) { m.put(Ids::key(id), v); }
    static std::optional<int32_t> get(Map& m, int id)
    {
        if (!m.containsKey(Ids::key(id)))
        {
            return std::nullopt;
        }
        return m.get(Ids::key(id));
    }
    static int32_t remove(Map& m, int id) { return m.remove(Ids::key(id)); }
    static int home(const Map& m, int id) { return m.place(Ids::key(id)); }
    static int slot(const Map& m, int id) { return m.locateKey(Ids::key(id)); }
    template <typename E> static int entryId(const E& e) { return Ids::id(e.key); }
    template <typename E> static int32_t entryValue(const E& e) { return static_cast<int32_t>(e.value); }
};

template <typename MapT, typename Ids> struct NumberKeyAdapter : ValueMapAdapter<MapT, Ids>
{
    using Map = MapT;
    static constexpr bool zeroKeyOutside = true;
    static constexpr const char16_t* emptyText = u"[]";

    static std::optional<int32_t> get(Map& m, int id)
    {
        // -1 is never stored as a value, so it tells absence apart.
        const int32_t v = m.get(Ids::key(id), -1);
        if (v == -1)
        {
            return std::nullopt;
        }
        return v;
    }
    static int home(const Map& m, int id) { return Ids::key(id) == 0 ? -1 : m.place(Ids::key(id)); }
    static int slot(const Map& m, int id) { return Ids::key(id) == 0 ? -1 : m.locateKey(Ids::key(id)); }
};

// Object-to-number maps: no removal by key.
template <typename MapT, typename Ids> struct NumberValueAdapter : ValueMapAdapter<MapT, Ids>
{
    using Map = MapT;
    static constexpr bool removable = false;

    static void put(Map& m, int id, int32_t v)
    {
        m.put(Ids::key(id), static_cast<decltype(m.get(Ids::key(id), 0))>(v));
    }
    static std::optional<int32_t> get(Map& m, int id)
    {
        if (!m.containsKey(Ids::key(id)))
        {
            return std::nullopt;
        }
        return static_cast<int32_t>(m.get(Ids::key(id), 0));
    }
    static int32_t remove(Map&, int) { return 0; }
};

using TextMap = ValueMapAdapter<zid::ObjectMap<std::u16string, int32_t>, TextKeys>;
using WeakMap = ValueMapAdapter<zid::ObjectMap<const WeakKey*, int32_t>, WeakKeys>;
using ThingIdentityMap = ValueMapAdapter<zid::IdentityMap<const Thing*, int32_t>, ThingKeys>;
using TextOrderedMap = ValueMapAdapter<zid::OrderedMap<std::u16string, int32_t>, TextKeys, true>;
using WeakOrderedMap = ValueMapAdapter<zid::OrderedMap<const WeakKey*, int32_t>, WeakKeys, true>;
using IntKeyMap = NumberKeyAdapter<zid::IntMap<int32_t>, IntIds>;
using LongKeyMap = NumberKeyAdapter<zid::LongMap<int32_t>, LongIds>;
using TextIntMap = NumberValueAdapter<zid::ObjectIntMap<std::u16string>, TextKeys>;
using WeakFloatMap = NumberValueAdapter<zid::ObjectFloatMap<const WeakKey*>, WeakKeys>;

} // namespace maptest
