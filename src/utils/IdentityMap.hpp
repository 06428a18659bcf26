#pragma once

// IdentityMap: an ObjectMap whose pointer keys are told apart by identity: placed by the address
// hash and matched by address, so two distinct but equal objects are two keys. The hash code sums
// the keys' address hashes. Everything else (growth, removal, iteration, text, equality with the
// other map kinds) is ObjectMap's. Keys are references the map does not own.

#include "utils/ObjectMap.hpp"

namespace zid
{

template <typename K, typename V> class IdentityMap : public ObjectMap<K, V, detail::IdentityKeys<K>>
{
    using Base = ObjectMap<K, V, detail::IdentityKeys<K>>;

public:
    // 51 entries before the first growth (64 slots), load factor 0.8.
    IdentityMap() : Base(51, 0.8f) {}
    explicit IdentityMap(int32_t initialCapacity) : Base(initialCapacity, 0.8f) {}
    // Throws ArgumentError as the ObjectMap constructor.
    IdentityMap(int32_t initialCapacity, float loadFactor_) : Base(initialCapacity, loadFactor_) {}
};

} // namespace zid
