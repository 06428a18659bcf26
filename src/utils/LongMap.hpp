#pragma once

// LongMap: a hash map from 64-bit long keys to values of any type, on the shared open-addressing table
// (utils/detail/NumberKeyMap.hpp). Any key is valid, 0 included (kept outside the table); no
// keyed operation fails. Default: 51 entries before the first growth (64 slots), load factor 0.8.
//
// Iteration: entries() (and a range-for over the map) hands out one of two cached iterators,
// invalidating the other ("#iterator() cannot be used nested."); the key-0 entry comes first.
// The loop variable is the iterator's one reused Entry record.
//
// Not thread-safe: a map belongs to one thread at a time.

#include "utils/detail/NumberKeyMap.hpp"

namespace zid
{

template <typename V> class LongMap : public detail::NumberKeyMap<detail::LongKeys, V>
{
    using Base = detail::NumberKeyMap<detail::LongKeys, V>;

public:
    LongMap() : Base(51, 0.8f) {}
    explicit LongMap(int32_t initialCapacity) : Base(initialCapacity, 0.8f) {}
    // Throws ArgumentError "loadFactor must be > 0 and < 1: ", "capacity must be >= 0: "
    // or "The required capacity is too large: ".
    LongMap(int32_t initialCapacity, float loadFactor_) : Base(initialCapacity, loadFactor_) {}

    bool equals(const LongMap& other) const { return Base::equals(other); }
};

} // namespace zid
