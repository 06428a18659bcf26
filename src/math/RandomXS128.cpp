#include "math/RandomXS128.hpp"

#include "utils/Errors.hpp"

#include <chrono>
#include <limits>
#include <random>

namespace zid
{

namespace
{

uint64_t platformSeed()
{
    auto seed = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    seed ^= static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()) << 1;
    try
    {
        std::random_device device;
        seed ^= static_cast<uint64_t>(device()) << 32;
        seed ^= static_cast<uint64_t>(device());
    }
    catch (const std::exception&)
    {
        // No platform entropy source: the clocks alone seed the generator.
    }
    return seed;
}

} // namespace

RandomXS128::RandomXS128()
{
    setSeed(static_cast<int64_t>(platformSeed()));
}

RandomXS128::RandomXS128(int64_t seed) noexcept
{
    setSeed(seed);
}

void RandomXS128::setSeed(int64_t seed) noexcept
{
    // murmurHash3 maps only 0 to 0, so seeding 0 would give the dead state (0, 0).
    const int64_t h = murmurHash3(seed == 0 ? std::numeric_limits<int64_t>::min() : seed);
    seed0 = h;
    seed1 = murmurHash3(h);
}

void RandomXS128::setState(int64_t s0, int64_t s1) noexcept
{
    seed0 = s0;
    seed1 = s1;
}

int64_t RandomXS128::nextLong() noexcept
{
    uint64_t s1 = static_cast<uint64_t>(seed0);
    const uint64_t s0 = static_cast<uint64_t>(seed1);
    seed0 = static_cast<int64_t>(s0);
    s1 ^= s1 << 23;
    const uint64_t next = s1 ^ s0 ^ (s1 >> 17) ^ (s0 >> 26);
    seed1 = static_cast<int64_t>(next);
    return static_cast<int64_t>(next + s0);
}

int64_t RandomXS128::nextLong(int64_t n)
{
    if (n <= 0)
    {
        throw ArgumentError("n must be positive");
    }
    const auto bound = static_cast<uint64_t>(n);
    for (;;)
    {
        // bits is a non-negative 63-bit value. A draw from the incomplete last block of size n in
        // the 63-bit range makes bits - value + (n - 1) pass 2^63 - 1; it is rejected.
        const uint64_t bits = static_cast<uint64_t>(nextLong()) >> 1;
        const uint64_t value = bits % bound;
        if (((bits - value + (bound - 1)) >> 63) == 0)
        {
            return static_cast<int64_t>(value);
        }
    }
}

int32_t RandomXS128::nextInt(int32_t n)
{
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(nextLong(n))));
}

int64_t RandomXS128::murmurHash3(int64_t x) noexcept
{
    auto h = static_cast<uint64_t>(x);
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    h ^= h >> 33;
    return static_cast<int64_t>(h);
}

} // namespace zid
