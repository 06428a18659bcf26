#pragma once

// ObjectIntMap: a hash map from object keys to unboxed int values, on the shared open-addressing table
// (utils/detail/ObjectNumberMap.hpp). Default: 51 entries before the first growth (64 slots),
// load factor 0.8. Not thread-safe: a map belongs to one thread at a time.

#include "utils/detail/ObjectNumberMap.hpp"

namespace zid
{

template <typename K> class ObjectIntMap : public detail::ObjectNumberMap<K, int32_t>
{
    using Base = detail::ObjectNumberMap<K, int32_t>;

public:
    ObjectIntMap() : Base(51, 0.8f) {}
    explicit ObjectIntMap(int32_t initialCapacity) : Base(initialCapacity, 0.8f) {}
    // Throws ArgumentError "loadFactor must be > 0 and < 1: ", "capacity must be >= 0: "
    // or "The required capacity is too large: ".
    ObjectIntMap(int32_t initialCapacity, float loadFactor_) : Base(initialCapacity, loadFactor_) {}
};

} // namespace zid
