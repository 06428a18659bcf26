#pragma once

// The engine's random generator: xorshift128+ over two 64-bit words, seeded through the
// MurmurHash3 64-bit finaliser. All arithmetic wraps at 64 bits. Seeding never produces the state
// (0, 0), on which the generator would return 0 forever.
//
// Not thread-safe: one generator is used by one thread at a time.

#include <cstdint>

namespace zid
{

class RandomXS128
{
public:
    // Seeded from the platform's random source, mixed with the clock.
    RandomXS128();
    // Seeded as by setSeed(seed).
    explicit RandomXS128(int64_t seed) noexcept;

    // seed0 = murmurHash3(seed, or INT64_MIN when seed is 0), seed1 = murmurHash3(seed0).
    void setSeed(int64_t seed) noexcept;
    // Sets both state words as given (no check: (0, 0) makes every draw 0).
    void setState(int64_t s0, int64_t s1) noexcept;

    // One xorshift128+ step; the full 64-bit result.
    int64_t nextLong() noexcept;
    // Uniform value in 0 .. n - 1, without the bias of a plain modulo.
    // Throws ArgumentError "n must be positive" when n <= 0; the state is then
    // unchanged.
    int64_t nextLong(int64_t n);
    // The low 32 bits of nextLong(n), n widened to 64 bits: uniform in 0 .. n - 1.
    // Throws ArgumentError "n must be positive" when n <= 0.
    int32_t nextInt(int32_t n);

    // The MurmurHash3 64-bit finaliser (a bijection; 0 maps to 0).
    static int64_t murmurHash3(int64_t x) noexcept;

    int64_t seed0 = 0;
    int64_t seed1 = 0;
};

} // namespace zid
