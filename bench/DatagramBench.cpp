// The datagrams of a frame: presence and 50 pending answers, through the reused DatagramBuilder
// with the cached code digest, against a hand-written std::string with std::to_chars that gives
// the same bytes (checked before timing). Also counts the heap allocations of a steady frame.

#include "CountingAllocator.hpp"
#include "game/base/Datagrams.hpp"

#include <array>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <benchmark/benchmark.h>

namespace
{

using skyloftball::CodeDigest;
using skyloftball::DatagramBuilder;

constexpr int ANSWERS = 50;
const std::u16string CODE = u"a-sign-in-code-0123456789";
const std::u16string USER = u"Player \"One\"";

// The hand-written form: ASCII name escaped the same way, ids with to_chars.
void handWritten(std::string& out, const std::string& digest, const std::string& user, int64_t id,
                 bool answer, bool coming)
{
    out.clear();
    out += "    {\n        \"lumcode\": \"";
    out += digest;
    out += "\",\n        \"user\": \"";
    for (const char c : user)
    {
        if (c == '"' || c == '\\')
        {
            out.push_back('\\');
        }
        out.push_back(c);
    }
    out += "\",\n        \"game\": \"skyloftball\",\n";
    if (!answer)
    {
        out += "        \"online\": true\n    }\n";
        return;
    }
    out += "        \"match_id\": ";
    std::array<char, 24> digits{};
    out.append(digits.data(), std::to_chars(digits.data(), digits.data() + digits.size(), id).ptr);
    out += ",\n        \"coming\": ";
    out += coming ? "true" : "false";
    out += "\n    }\n";
}

size_t sink = 0;

void BM_DatagramBuilder(benchmark::State& state)
{
    DatagramBuilder builder;
    CodeDigest digest;
    // Warm-up: the buffer reaches its size and the digest is computed once.
    builder.answer(digest.of(CODE), &USER, 1'000'000'000'000, true);
    int64_t steadyAllocations = 0;
    for (auto _ : state)
    {
        const int64_t before = zid::bench::allocationCount();
        const std::string_view hex = digest.of(CODE);
        sink += builder.presence(hex, &USER).size();
        for (int64_t id = 0; id < ANSWERS; ++id)
        {
            sink += builder.answer(hex, &USER, 1'000'000 + id, (id & 1) != 0).size();
        }
        steadyAllocations += zid::bench::allocationCount() - before;
    }
    benchmark::DoNotOptimize(sink);
    state.counters["allocs_per_frame"] =
        static_cast<double>(steadyAllocations) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_DatagramBuilder);

void BM_HandWrittenString(benchmark::State& state)
{
    const std::string digest = CodeDigest::compute(CODE);
    const std::string user = "Player \"One\"";
    std::string out;
    out.reserve(256);
    for (auto _ : state)
    {
        handWritten(out, digest, user, 0, false, false);
        sink += out.size();
        for (int64_t id = 0; id < ANSWERS; ++id)
        {
            handWritten(out, digest, user, 1'000'000 + id, true, (id & 1) != 0);
            sink += out.size();
        }
    }
    benchmark::DoNotOptimize(sink);
}
BENCHMARK(BM_HandWrittenString);

// Both forms give the same bytes, or the comparison means nothing.
const bool sameBytes = []
{
    DatagramBuilder builder;
    const std::string digest = CodeDigest::compute(CODE);
    std::string out;
    handWritten(out, digest, "Player \"One\"", 0, false, false);
    if (builder.presence(digest, &USER) != out)
    {
        std::abort();
    }
    handWritten(out, digest, "Player \"One\"", 77, true, true);
    if (builder.answer(digest, &USER, 77, true) != out)
    {
        std::abort();
    }
    return true;
}();

} // namespace

BENCHMARK_MAIN();
