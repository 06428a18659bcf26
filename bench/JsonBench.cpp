// Reading generated JSON of 1 MB and 10 MB into a tree, with a full traversal of the result:
// the engine's JsonReader (from UTF-8 bytes, decoding included, scanned directly and widened whole
// first, and from text already decoded)
// against nlohmann::json::parse and simdjson's DOM parser, and the reader's scanning step as it was
// before the object and array states shared one. Bytes processed are the UTF-8 size.

#include "utils/JsonReader.hpp"
#include "utils/JsonReaderReference.hpp"
#include "utils/JsonValue.hpp"
#include "utils/Text.hpp"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <simdjson.h>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace
{

// Records with names, texts, integers, doubles, booleans, nulls, a nested object and arrays,
// until the text reaches `bytes`.
std::string generate(size_t bytes)
{
    std::string out = "[\n";
    // The seed is fixed and starts again on each call, so every run parses the same text, and the
    // 10 MB document opens with the same records as the 1 MB one.
    uint64_t seed = 0x9E3779B97F4A7C15ull;
    const auto next = [&seed]
    {
        // The 64-bit product wraps modulo 2^64, which is defined for unsigned types. The shift
        // keeps the upper 31 bits, as the low bits of such a generator repeat after short periods.
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<uint32_t>(seed >> 33);
    };
    static const char* const cities[] = {"Springfield", "Shelbyville", "Ogdenville", "North Haverbrook"};
    // The size is tested only between records, so the text may pass `bytes` by part of a record
    // and the closing bracket, but no record is ever cut short.
    for (int i = 0; out.size() < bytes; ++i)
    {
        if (i > 0)
        {
            out += ",\n";
        }
        // One draw feeds every field but the ratio, which takes a second. With r = 12345 the
        // record gets user_12345, user621, active true (odd), score 2345.26, city Shelbyville
        // (12345 % 4 = 1), zip 22345 and history 8, 23, 237, 12345. The zip stays within 10000 to
        // 99998, so it has five digits.
        const uint32_t r = next();
        out +=
            "{\"id\": " + std::to_string(i) + ", \"name\": \"user_" + std::to_string(r % 100000) +
            "\", \"email\": \"user" + std::to_string(r % 977) +
            "@example.com\", \"active\": " + ((r & 1) ? "true" : "false") +
            ", \"score\": " + std::to_string(r % 10000) + "." + std::to_string(r % 97) + ", \"ratio\": -0." +
            std::to_string(next() % 1000000) +
            "e-3, \"tags\": [\"alpha\", \"beta\", \"gamma \\\"quoted\\\"\"], \"address\": {\"street\": \"" +
            std::to_string(r % 999) + " Main St\", \"city\": \"" + cities[r % 4] + "\", \"zip\": \"" +
            std::to_string(10000 + r % 89999) + "\"}, \"history\": [" + std::to_string(r % 13) + ", " +
            std::to_string(r % 101) + ", " + std::to_string(r % 1009) + ", " + std::to_string(r) +
            "], \"note\": null}";
    }
    out += "\n]\n";
    return out;
}

// The first call builds both documents, whichever size it asks for. The benchmarks call this
// before their timed loop, so generation is not measured. Any argument other than 1 gets the 10 MB
// text.
const std::string& document(int64_t megabytes)
{
    static const std::string one = generate(1u << 20);
    static const std::string ten = generate(10u << 20);
    return megabytes == 1 ? one : ten;
}

// Each traversal visits every node, adds member-name lengths and numbers; the sum keeps the work
// from being optimised away. Ours walks the links without recursion.
int64_t traverse(const zid::JsonValue& root)
{
    int64_t sum = 0;
    const zid::JsonValue* node = &root;
    // Preorder walk: a node is counted, then its first child is taken, else the next sibling, else
    // that of the nearest ancestor that has one. It ends by climbing past the root, so it must be
    // given a whole tree: from an inner node it would run on into that node's siblings.
    while (node != nullptr)
    {
        if (node->isNumber())
        {
            sum += node->asLong();
        }
        if (node->name())
        {
            sum += static_cast<int64_t>(node->name()->size());
        }
        ++sum;
        if (node->child != nullptr)
        {
            node = node->child;
            continue;
        }
        // In {"a": [1, 2], "b": 3} the walk climbs from 2 to a, whose next is b; from b it climbs
        // to the root and then to null, which ends it.
        while (node != nullptr && node->next == nullptr)
        {
            node = node->parent;
        }
        node = node != nullptr ? node->next : nullptr;
    }
    return sum;
}

// Recurses once per nesting level, which is shallow here: array, record, inner object or array,
// value. A generated record adds 21 for its nodes and 62 for its member names, before its numbers.
int64_t traverse(const nlohmann::json& value)
{
    int64_t sum = 1;
    switch (value.type())
    {
    case nlohmann::json::value_t::object:
        for (const auto& [key, member] : value.items())
        {
            sum += static_cast<int64_t>(key.size()) + traverse(member);
        }
        break;
    case nlohmann::json::value_t::array:
        for (const auto& element : value)
        {
            sum += traverse(element);
        }
        break;
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
    case nlohmann::json::value_t::number_float:
        // The cast drops the fraction, so 2345.26 adds 2345 and a ratio such as -0.5e-3 adds 0.
        // The generated integers are below 2^31 and pass through double exactly.
        sum += static_cast<int64_t>(value.get<double>());
        break;
    default:
        break;
    }
    return sum;
}

// The element is a small handle into the parser's document, so it is passed by value and must not
// outlive the parser or its next parse.
int64_t traverse(simdjson::dom::element value)
{
    int64_t sum = 1;
    switch (value.type())
    {
    case simdjson::dom::element_type::OBJECT:
        for (const auto field : simdjson::dom::object(value))
        {
            sum += static_cast<int64_t>(field.key.size()) + traverse(field.value);
        }
        break;
    case simdjson::dom::element_type::ARRAY:
        for (const auto element : simdjson::dom::array(value))
        {
            sum += traverse(element);
        }
        break;
    case simdjson::dom::element_type::INT64:
    case simdjson::dom::element_type::UINT64:
    case simdjson::dom::element_type::DOUBLE:
        sum += static_cast<int64_t>(double(value));
        break;
    default:
        break;
    }
    return sum;
}

void BM_ZidJsonReaderUtf8(benchmark::State& state)
{
    const std::string& json = document(state.range(0));
    zid::JsonReader reader;
    for (auto _ : state)
    {
        const auto root = reader.parseUtf8(json);
        // The tree is released at the end of each iteration, so freeing it counts in the time
        // along with parsing and walking.
        benchmark::DoNotOptimize(traverse(*root));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(json.size()));
}

// The UTF-8 path before the reader scanned bytes: the whole input widened to text, then parsed.
void BM_ZidJsonReaderUtf8Widened(benchmark::State& state)
{
    const std::string& json = document(state.range(0));
    zid::JsonReader reader;
    for (auto _ : state)
    {
        // The widened text is a temporary built and freed in every iteration, so the conversion is
        // part of the measured time.
        const auto root = reader.parse(zid::fromUtf8(json));
        benchmark::DoNotOptimize(traverse(*root));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(json.size()));
}

void BM_ZidJsonReaderText(benchmark::State& state)
{
    const std::string& json = document(state.range(0));
    // Widened once, ahead of the loop: the gap between this case and the widened UTF-8 one is the
    // cost of the conversion.
    const std::u16string text = zid::fromUtf8(json);
    zid::JsonReader reader;
    for (auto _ : state)
    {
        const auto root = reader.parse(text);
        benchmark::DoNotOptimize(traverse(*root));
    }
    // The rate uses the UTF-8 size although the parsed text takes two bytes per code unit, which
    // keeps the figures comparable between all cases.
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(json.size()));
}

void BM_ZidJsonReaderTextBaseline(benchmark::State& state)
{
    const std::string& json = document(state.range(0));
    const std::u16string text = zid::fromUtf8(json);
    zid::testing::JsonReaderReference reader;
    for (auto _ : state)
    {
        const auto root = reader.parseText(text);
        benchmark::DoNotOptimize(traverse(*root));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(json.size()));
}

void BM_NlohmannParse(benchmark::State& state)
{
    const std::string& json = document(state.range(0));
    for (auto _ : state)
    {
        const nlohmann::json root = nlohmann::json::parse(json);
        benchmark::DoNotOptimize(traverse(root));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(json.size()));
}

void BM_SimdjsonDom(benchmark::State& state)
{
    const std::string& json = document(state.range(0));
    // simdjson may read past the end of its input, so it needs this padded copy. The copy is made
    // once and not timed.
    const simdjson::padded_string padded(json);
    // The parser keeps its buffers between iterations, and each parse replaces the previous
    // document, so no tree is built and freed per iteration as in the nlohmann case.
    simdjson::dom::parser parser;
    for (auto _ : state)
    {
        const simdjson::dom::element root = parser.parse(padded);
        benchmark::DoNotOptimize(traverse(root));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(json.size()));
}

// The argument is the document size in megabytes, as document() expects it.
BENCHMARK(BM_ZidJsonReaderUtf8)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZidJsonReaderUtf8Widened)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZidJsonReaderText)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZidJsonReaderTextBaseline)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NlohmannParse)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SimdjsonDom)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
