// Reading a web request's body: RequestBody::parse on the bodies the game sends for getinfo and
// updateinfo (its own layout, a 64-digit code digest), against the reading it replaced (the strict
// scan, then the engine's lenient reader and its 16-bit texts, kept as the tests' reference), and
// the account key's digest that follows every read. The members are checked before timing.

#include "server/web/RequestBodyReference.hpp"
#include "store/Credential.hpp"
#include "web/RequestBody.hpp"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <benchmark/benchmark.h>

namespace
{

using namespace skyloftball::server;

const std::string DIGEST = codeDigest("a-sign-in-code-0123456789");

std::string body(bool write)
{
    std::string text = "    {\n        \"lumcode\": \"" + DIGEST +
                       "\",\n        \"game\": \"skyloftball\",\n        \"column\": \"teamsize\"";
    text += write ? ",\n        \"value\": 4\n    }\n" : "\n    }\n";
    return text;
}

void checked(const std::string& text)
{
    if (!bodyDisagreement(text).empty() || !RequestBody::parse(text))
    {
        std::fprintf(stderr, "the body is not read as before\n");
        std::abort();
    }
}

void BM_Parse(benchmark::State& state)
{
    const std::string text = body(state.range(0) != 0);
    checked(text);
    for (auto _ : state)
    {
        auto parsed = RequestBody::parse(text);
        benchmark::DoNotOptimize(parsed);
    }
}
BENCHMARK(BM_Parse)->ArgName("write")->Arg(0)->Arg(1);

void BM_ReferenceParse(benchmark::State& state)
{
    const std::string text = body(state.range(0) != 0);
    checked(text);
    for (auto _ : state)
    {
        auto parsed = referenceBodyFields(text);
        benchmark::DoNotOptimize(parsed);
    }
}
BENCHMARK(BM_ReferenceParse)->ArgName("write")->Arg(0)->Arg(1);

void BM_AccountKey(benchmark::State& state)
{
    const SecretKey secret(std::array<uint8_t, SecretKey::SIZE>{1, 2, 3, 4, 5, 6, 7, 8});
    for (auto _ : state)
    {
        std::string key = secret.accountKey(DIGEST);
        benchmark::DoNotOptimize(key);
    }
}
BENCHMARK(BM_AccountKey);

} // namespace

BENCHMARK_MAIN();
