#pragma once

// ObjectFloatMap: a hash map from object keys to unboxed float values, on the shared open-addressing table
// (utils/detail/ObjectNumberMap.hpp). Default: 51 entries before the first growth (64 slots),
// load factor 0.8. Not thread-safe: a map belongs to one thread at a time.

#include "utils/detail/ObjectNumberMap.hpp"

namespace zid
{

template <typename K> class ObjectFloatMap : public detail::ObjectNumberMap<K, float>
{
    using Base = detail::ObjectNumberMap<K, float>;

public:
    ObjectFloatMap() : Base(51, 0.8f) {}
    explicit ObjectFloatMap(int32_t initialCapacity) : Base(initialCapacity, 0.8f) {}
    // Throws ArgumentError "loadFactor must be > 0 and < 1: ", "capacity must be >= 0: "
    // or "The required capacity is too large: ".
    ObjectFloatMap(int32_t initialCapacity, float loadFactor_) : Base(initialCapacity, loadFactor_) {}
};

} // namespace zid
