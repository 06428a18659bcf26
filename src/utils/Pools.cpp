/*
 * Keeps the process-wide table behind Pools and turns type_info names into readable ones. The
 * templates in Pools call find() first and store() only when it gives null. The map holds raw
 * pointers for lookup by exact type, while the vector owns the pools.
 */
#include "utils/Pools.hpp"

#include "utils/ObjectMap.hpp"

#include <cstdlib>
#include <cxxabi.h>
#include <vector>

namespace zid
{
namespace
{

// A registry key: a type, hashed and compared as std::type_index does.
struct TypeKey
{
    const std::type_info* type = nullptr;

    int32_t hashCode() const noexcept
    {
        const auto h = static_cast<uint64_t>(type->hash_code());
        return static_cast<int32_t>(static_cast<uint32_t>(h ^ (h >> 32)));
    }
    bool equals(const TypeKey& other) const noexcept { return *type == *other.type; }
};

struct Registry
{
    ObjectMap<TypeKey, PoolBase*> typePools;
    std::vector<std::unique_ptr<PoolBase>> owned;
};

Registry& registry()
{
    // Never destroyed: pools stay usable during static destruction.
    static Registry* instance = new Registry();
    return *instance;
}

} // namespace

std::string typeFullName(const std::type_info& type)
{
    int status = 0;
    char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string name = status == 0 && demangled != nullptr ? demangled : type.name();
    // __cxa_demangle allocates with malloc, so the result goes back through std::free, after its
    // text was copied; freeing null does nothing.
    std::free(demangled);
    return name;
}

PoolBase* Pools::find(const std::type_info& type)
{
    return registry().typePools.get(TypeKey{&type});
}

void Pools::store(std::unique_ptr<PoolBase> pool)
{
    Registry& r = registry();
    // The raw pointer and the key are taken before the move below leaves `pool` null.
    r.typePools.put(TypeKey{&pool->objectType()}, pool.get());
    r.owned.push_back(std::move(pool));
}

} // namespace zid
