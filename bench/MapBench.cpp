// The engine's hash maps beside std::unordered_map and absl::flat_hash_map in one run:
// IntMap with 1,000,000 int keys and ObjectMap with 100,000 short text keys; get (hits, in an
// order unrelated to insertion), put into a fresh map, and remove of every key. Int lookups also
// run on maps of the first 10,000 and 100,000 keys, where the table fits in the caches to a
// different degree. Run with --benchmark_repetitions=3 --benchmark_enable_random_interleaving=true
// so that each engine figure has its alternative's figure from the same stretch of time.

#include "utils/IntMap.hpp"
#include "utils/ObjectMap.hpp"

#include <absl/container/flat_hash_map.h>
#include <absl/hash/hash.h>
#include <algorithm>
#include <random>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <benchmark/benchmark.h>

namespace
{

// Times lookup, insertion and removal on several map types over shared key sets. The sets are
// built once from fixed seeds, on first use and outside the timed loops, so the maps being
// compared receive the same keys in the same order. putKey, getKey and removeKey hide the maps'
// differing method names, which lets each benchmark body be written once and registered per map
// type at the end.
constexpr int INT_KEYS = 1000000;
constexpr int TEXT_KEYS = 100000;

// Built by the first caller and kept until exit, so the returned reference stays valid. The fixed
// seed gives the same keys in the same order on each run.
const std::vector<int32_t>& intKeys()
{
    static const std::vector<int32_t> keys = []
    {
        std::mt19937 random(42u);
        std::unordered_set<int32_t> seen;
        std::vector<int32_t> k;
        k.reserve(INT_KEYS);
        while (static_cast<int>(k.size()) < INT_KEYS)
        {
            const auto v = static_cast<int32_t>(random());
            // Zero and repeated values are skipped, so the loop runs until there are exactly
            // INT_KEYS distinct keys and a map filled from them has that many entries.
            if (v != 0 && seen.insert(v).second)
            {
                k.push_back(v);
            }
        }
        return k;
    }();
    return keys;
}

// Short texts of 6 to 10 characters.
const std::vector<std::u16string>& textKeys()
{
    static const std::vector<std::u16string> keys = []
    {
        std::mt19937 random(7u);
        std::unordered_set<std::u16string> seen;
        std::vector<std::u16string> k;
        k.reserve(TEXT_KEYS);
        const char16_t alphabet[] = u"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_";
        while (static_cast<int>(k.size()) < TEXT_KEYS)
        {
            std::u16string s(6 + random() % 5, u'a');
            for (char16_t& c : s)
            {
                // 63 is the number of usable characters, 26 + 26 + 10 + 1. The array's 64th
                // element is the terminating zero, which this modulus cannot reach; change both
                // together.
                c = alphabet[random() % 63];
            }
            if (seen.insert(s).second)
            {
                k.push_back(s);
            }
        }
        return k;
    }();
    return keys;
}

// Any K other than int32_t takes the text branch, whose vector fits the return type only for
// std::u16string, so other key types do not compile.
template <typename K> const std::vector<K>& keysOf()
{
    if constexpr (std::is_same_v<K, int32_t>)
    {
        return intKeys();
    }
    else
    {
        return textKeys();
    }
}

// The same keys in another order, so that lookups do not walk the insertion order.
template <typename K> const std::vector<K>& shuffledKeys()
{
    static const std::vector<K> keys = []
    {
        // Shuffles a copy, because filled and put walk the shared vector in its own order. There
        // is one static per K, so the map types get the same lookup order.
        std::vector<K> k = keysOf<K>();
        std::shuffle(k.begin(), k.end(), std::mt19937(99u));
        return k;
    }();
    return keys;
}

// Uniform access to the three kinds of map.
template <typename M, typename K> void putKey(M& m, const K& k, int32_t v)
{
    // Settled at compile time, so the choice adds no branch to the timed code. insert_or_assign
    // overwrites the value of a key already present.
    if constexpr (requires { m.put(k, v); })
    {
        m.put(k, v);
    }
    else
    {
        m.insert_or_assign(k, v);
    }
}
template <typename M, typename K> int32_t getKey(const M& m, const K& k)
{
    if constexpr (requires { m.get(k); })
    {
        return m.get(k);
    }
    else
    {
        // A key that is not found reads as 0, which no stored value equals, since the benchmarks
        // number their values from 1.
        const auto it = m.find(k);
        return it == m.end() ? 0 : it->second;
    }
}
template <typename M, typename K> void removeKey(M& m, const K& k)
{
    if constexpr (requires { m.remove(k); })
    {
        m.remove(k);
    }
    else
    {
        m.erase(k);
    }
}

// The key at index i gets the value i + 1. Nothing is reserved up front; the table grows as keys
// arrive.
template <typename M, typename K> M filled()
{
    M m;
    int32_t v = 1;
    for (const K& k : keysOf<K>())
    {
        putKey(m, k, v++);
    }
    return m;
}

template <typename M, typename K> void get(benchmark::State& state)
{
    const M m = filled<M, K>();
    const auto& keys = shuffledKeys<K>();
    for (auto _ : state)
    {
        // Needs 64 bits: the values 1 to 1,000,000 add up to 500,000,500,000, far past the int32_t
        // range. DoNotOptimize below keeps the compiler from dropping the lookups as unused.
        int64_t sum = 0;
        for (const K& k : keys)
        {
            sum += getKey(m, k);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(keys.size()));
}

// Hits on a map of the first `count` int keys, looked up in a shuffled order.
template <typename M> void getSized(benchmark::State& state)
{
    const auto count = static_cast<size_t>(state.range(0));
    const std::vector<int32_t>& all = intKeys();
    M m;
    int32_t v = 1;
    for (size_t i = 0; i < count; ++i)
    {
        putKey(m, all[i], v++);
    }
    // count must not exceed INT_KEYS, as neither this range nor all[i] above is checked. Only the
    // inserted prefix is shuffled, so the lookups all hit.
    std::vector<int32_t> keys(all.begin(), all.begin() + static_cast<ptrdiff_t>(count));
    std::shuffle(keys.begin(), keys.end(), std::mt19937(99u));
    for (auto _ : state)
    {
        int64_t sum = 0;
        for (const int32_t k : keys)
        {
            sum += getKey(m, k);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(keys.size()));
}

template <typename M, typename K> void put(benchmark::State& state)
{
    const auto& keys = keysOf<K>();
    for (auto _ : state)
    {
        // A new map per iteration puts growth from empty, and the map's destruction at the end of
        // the body, inside the measured time.
        M m;
        int32_t v = 1;
        for (const K& k : keys)
        {
            putKey(m, k, v++);
        }
        benchmark::DoNotOptimize(m);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(keys.size()));
}

template <typename M, typename K> void remove(benchmark::State& state)
{
    const M full = filled<M, K>();
    const auto& keys = shuffledKeys<K>();
    for (auto _ : state)
    {
        state.PauseTiming();
        // A pass empties its map, so the next needs a full copy, made with the clock stopped.
        // Destroying the emptied map is still timed.
        M m = full;
        state.ResumeTiming();
        for (const K& k : keys)
        {
            removeKey(m, k);
        }
        benchmark::DoNotOptimize(m);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(keys.size()));
}

using EngineInt = zid::IntMap<int32_t>;
using StdInt = std::unordered_map<int32_t, int32_t>;
using AbslInt = absl::flat_hash_map<int32_t, int32_t>;
using EngineText = zid::ObjectMap<std::u16string, int32_t>;
using StdText = std::unordered_map<std::u16string, int32_t>;
using AbslText = absl::flat_hash_map<std::u16string, int32_t>;

BENCHMARK_TEMPLATE(get, EngineInt, int32_t)->Name("IntGet/IntMap")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(get, StdInt, int32_t)->Name("IntGet/std::unordered_map")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(get, AbslInt, int32_t)->Name("IntGet/absl::flat_hash_map")->Unit(benchmark::kMillisecond);
// An Arg becomes state.range(0) and gets its own result line; 1000000 equals INT_KEYS, the largest
// size getSized can take. No unit is set, so times appear in the default nanoseconds.
BENCHMARK_TEMPLATE(getSized, EngineInt)->Name("IntGetSized/IntMap")->Arg(10000)->Arg(100000)->Arg(1000000);
BENCHMARK_TEMPLATE(getSized, StdInt)
    ->Name("IntGetSized/std::unordered_map")
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000);
BENCHMARK_TEMPLATE(getSized, AbslInt)
    ->Name("IntGetSized/absl::flat_hash_map")
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000);
BENCHMARK_TEMPLATE(put, EngineInt, int32_t)->Name("IntPut/IntMap")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(put, StdInt, int32_t)->Name("IntPut/std::unordered_map")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(put, AbslInt, int32_t)->Name("IntPut/absl::flat_hash_map")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(remove, EngineInt, int32_t)->Name("IntRemove/IntMap")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(remove, StdInt, int32_t)
    ->Name("IntRemove/std::unordered_map")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(remove, AbslInt, int32_t)
    ->Name("IntRemove/absl::flat_hash_map")
    ->Unit(benchmark::kMillisecond);

BENCHMARK_TEMPLATE(get, EngineText, std::u16string)->Name("TextGet/ObjectMap")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(get, StdText, std::u16string)
    ->Name("TextGet/std::unordered_map")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(get, AbslText, std::u16string)
    ->Name("TextGet/absl::flat_hash_map")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(put, EngineText, std::u16string)->Name("TextPut/ObjectMap")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(put, StdText, std::u16string)
    ->Name("TextPut/std::unordered_map")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(put, AbslText, std::u16string)
    ->Name("TextPut/absl::flat_hash_map")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(remove, EngineText, std::u16string)
    ->Name("TextRemove/ObjectMap")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(remove, StdText, std::u16string)
    ->Name("TextRemove/std::unordered_map")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(remove, AbslText, std::u16string)
    ->Name("TextRemove/absl::flat_hash_map")
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
