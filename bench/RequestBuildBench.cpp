// Building one web-service request: the reused body template with the cached code digest, the
// escaped text values and the request record (also with a new code each time, so SHA-256 runs
// per request), against a hand-written std::string of the same bytes
// with one OpenSSL SHA-256 of the code per request and the same record (bytes checked before
// timing). Counts the heap allocations of a steady request besides the record's own.

#include "CountingAllocator.hpp"
#include "game/online/WebProtocol.hpp"
#include "utils/Text.hpp"

#include <array>
#include <cstdlib>
#include <openssl/evp.h>
#include <string>

#include <benchmark/benchmark.h>

namespace
{

const std::u16string CODE = u"a-sign-in-code-0123456789";
const std::u16string SITE = u"https://127.0.0.1:11443";
const std::u16string VALUE = u"Team \"Blue\"\n";

std::string hexDigest(const std::string& code)
{
    std::array<unsigned char, EVP_MAX_MD_SIZE> hash{};
    unsigned int length = 0;
    EVP_Digest(code.data(), code.size(), hash.data(), &length, EVP_sha256(), nullptr);
    static constexpr char HEX[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < length; ++i)
    {
        out.push_back(HEX[hash[i] >> 4]);
        out.push_back(HEX[hash[i] & 15]);
    }
    return out;
}

void handWritten(std::string& out, const std::string& code, const std::string& value)
{
    out.clear();
    out += "    {\n        \"lumcode\": \"";
    out += hexDigest(code);
    out +=
        "\",\n        \"game\": \"skyloftball\",\n        \"column\": \"fieldcolor\",\n        \"value\": \"";
    for (const char c : value)
    {
        if (c == '"' || c == '\\')
        {
            out.push_back('\\');
            out.push_back(c);
        }
        else if (c == '\n')
        {
            out += "\\n";
        }
        else
        {
            out.push_back(c);
        }
    }
    out += "\"\n    }\n";
}

size_t sink = 0;

void BM_RequestBody(benchmark::State& state)
{
    skyloftball::RequestBody body;
    body.begin(CODE).text(u"column", u"fieldcolor").text(u"value", VALUE).finish();
    int64_t steadyAllocations = 0;
    for (auto _ : state)
    {
        const int64_t before = zid::bench::allocationCount();
        const std::u16string_view text =
            body.begin(CODE).text(u"column", u"fieldcolor").text(u"value", VALUE).finish();
        steadyAllocations += zid::bench::allocationCount() - before;
        const auto request = skyloftball::getHttpRequest(SITE, skyloftball::UPDATEINFO_PATH, text, 10000);
        sink += request->getContent()->size();
    }
    benchmark::DoNotOptimize(sink);
    state.counters["allocs_besides_record"] =
        static_cast<double>(steadyAllocations) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_RequestBody);

// The same with the code changing on every request (two codes in turn, as sign-in checks of
// different codes go), so the one-code digest cache misses and SHA-256 runs each time.
void BM_RequestBodyNewCode(benchmark::State& state)
{
    const std::u16string codes[2] = {CODE, u"another-code-9876543210ab"};
    skyloftball::RequestBody body;
    body.begin(codes[0]).text(u"column", u"fieldcolor").text(u"value", VALUE).finish();
    body.begin(codes[1]).text(u"column", u"fieldcolor").text(u"value", VALUE).finish();
    int64_t steadyAllocations = 0;
    size_t turn = 0;
    for (auto _ : state)
    {
        const int64_t before = zid::bench::allocationCount();
        const std::u16string_view text =
            body.begin(codes[turn++ & 1]).text(u"column", u"fieldcolor").text(u"value", VALUE).finish();
        steadyAllocations += zid::bench::allocationCount() - before;
        const auto request = skyloftball::getHttpRequest(SITE, skyloftball::UPDATEINFO_PATH, text, 10000);
        sink += request->getContent()->size();
    }
    benchmark::DoNotOptimize(sink);
    state.counters["allocs_besides_record"] =
        static_cast<double>(steadyAllocations) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_RequestBodyNewCode);

void BM_HandWrittenWithSha256(benchmark::State& state)
{
    const std::string code = zid::toUtf8(CODE);
    const std::string value = zid::toUtf8(VALUE);
    std::string out;
    for (auto _ : state)
    {
        handWritten(out, code, value);
        const auto request =
            skyloftball::getHttpRequest(SITE, skyloftball::UPDATEINFO_PATH, zid::fromUtf8(out), 10000);
        sink += request->getContent()->size();
    }
    benchmark::DoNotOptimize(sink);
}
BENCHMARK(BM_HandWrittenWithSha256);

// The two give the same bytes, or the comparison means nothing.
const bool checked = []
{
    skyloftball::RequestBody body;
    std::string out;
    handWritten(out, zid::toUtf8(CODE), zid::toUtf8(VALUE));
    if (zid::toUtf8(body.begin(CODE).text(u"column", u"fieldcolor").text(u"value", VALUE).finish()) != out)
    {
        std::abort();
    }
    return true;
}();

} // namespace
BENCHMARK_MAIN();
