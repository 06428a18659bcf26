// Rendering a value tree nested N deep (every level an array holding a number and the next level)
// through toString() and prettyPrint(json, 40), for N from 10 to 10,000. Indentation grows with the
// depth, so the text grows with N squared; the figure to read is the time per character of text
// (timePerChar, in seconds with an SI prefix), which should stay flat as N grows.
//
//   build/bench/JsonRenderBench --benchmark_counters_tabular=true

#include "utils/JsonReader.hpp"
#include "utils/JsonValue.hpp"
#include "utils/JsonWriter.hpp"

#include <cstdint>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

namespace
{

std::unique_ptr<zid::JsonValue> nested(int64_t depth)
{
    std::u16string text;
    for (int64_t i = 0; i < depth; ++i)
    {
        text += u"[1,";
    }
    text += u"x";
    for (int64_t i = 0; i < depth; ++i)
    {
        text += u"]";
    }
    zid::JsonReader reader;
    return reader.parse(text);
}

// Renders the tree of the state's depth once per iteration and reports the text's length and the
// time per character of it.
template <typename Render> void renderDeep(benchmark::State& state, Render render)
{
    const auto root = nested(state.range(0));
    int64_t chars = 0;
    for (auto _ : state)
    {
        const std::u16string text = render(*root);
        chars += static_cast<int64_t>(text.size());
        benchmark::DoNotOptimize(text.data());
    }
    state.SetItemsProcessed(chars);
    state.counters["textChars"] = static_cast<double>(chars) / static_cast<double>(state.iterations());
    state.counters["timePerChar"] = benchmark::Counter(
        static_cast<double>(chars), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_JsonToStringDeep(benchmark::State& state)
{
    renderDeep(state, [](const zid::JsonValue& root) { return root.toString(); });
}
BENCHMARK(BM_JsonToStringDeep)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_JsonPrettyPrintDeep(benchmark::State& state)
{
    renderDeep(state, [](const zid::JsonValue& root)
               { return root.prettyPrint(zid::JsonWriter::OutputType::json, 40); });
}
BENCHMARK(BM_JsonPrettyPrintDeep)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
