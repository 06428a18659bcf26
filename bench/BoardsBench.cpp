// The boards. A 1,000-row matches-board reply cut and checked into the board's table (owned
// texts, every number read), beside a plain std::u16string_view split into vectors of owned
// texts of the same fields. And a steady matches-board frame (title, filter labels and values,
// five row buttons) with every GL call going to a sink that does nothing, beside the same texts
// drawn through one BitmapFontCache in one begin and end; both count the heap allocations of a
// steady frame.

#include "CountingAllocator.hpp"
#include "SinkStage.hpp"
#include "game/Skyloftball.hpp"
#include "game/boards/GameOnlineScreens.hpp"
#include "game/online/ReplyRows.hpp"
#include "scene/ui/TextButton.hpp"
#include "support/FakeInput.hpp"
#include "utils/Text.hpp"

#include <array>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace
{

using namespace skyloftball;

// Builds rows of five fields separated by commas; the first is 3,2,Player1,4294967297,false.
std::u16string thousandRows()
{
    std::u16string body;
    for (int i = 1; i <= 1000; ++i)
    {
        // The separator goes between rows only. After a trailing one, BM_PlainSplit would produce
        // an empty row 1001 and fail its count.
        if (i > 1)
        {
            body += u';';
        }
        // The first number runs from 2 to 7 and the second from 1 to 15, the same limits BoardSink
        // sets. The fourth starts above 2^32, so it does not fit in 32 bits.
        body += zid::fromUtf8(std::to_string(2 + i % 6) + "," + std::to_string(1 + i % 15) + ",Player" +
                              std::to_string(i) + "," + std::to_string(4294967296LL + i) + "," +
                              (i % 2 == 0 ? "true" : "false"));
    }
    return body;
}

void BM_BoardRowsChecked(benchmark::State& state)
{
    const std::u16string body = thousandRows();
    CheckedRows table;
    for (auto _ : state)
    {
        // The assignment replaces the previous result, so releasing the old table is timed too, as
        // it is in BM_PlainSplit.
        table = readRows(body, BoardKind::Matches);
        benchmark::DoNotOptimize(table);
    }
    // A reply that was partly dropped would make the timing describe less work, so the run is
    // reported as an error.
    if (table.rows.size() != 1000 || table.dropped != 0)
    {
        state.SkipWithError("the rows did not read");
    }
}
BENCHMARK(BM_BoardRowsChecked)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_PlainSplit(benchmark::State& state)
{
    const std::u16string body = thousandRows();
    std::vector<std::vector<std::u16string>> table;
    for (auto _ : state)
    {
        // Destroys the rows of the previous iteration; without this the table would keep growing
        // past 1000.
        table = {};
        const std::u16string_view text = body;
        size_t from = 0;
        // The last row ends at text.size(), which sets from to size + 1 and stops the loop.
        while (from <= text.size())
        {
            size_t end = text.find(u';', from);
            end = end == std::u16string_view::npos ? text.size() : end;
            const std::u16string_view row = text.substr(from, end - from);
            // The reference holds only until the next emplace_back on table, so it is used for
            // this row alone.
            std::vector<std::u16string>& fields = table.emplace_back();
            size_t f = 0;
            for (;;)
            {
                // In 3,2,Player1 the commas are at 1 and 3, giving the ranges 0 to 1, 2 to 3 and 4
                // to the end. The last field finds no comma, takes the rest of the row and leaves
                // the loop.
                const size_t comma = row.find(u',', f);
                fields.emplace_back(
                    row.substr(f, comma == std::u16string_view::npos ? row.size() - f : comma - f));
                if (comma == std::u16string_view::npos)
                {
                    break;
                }
                f = comma + 1;
            }
            from = end + 1;
        }
        benchmark::DoNotOptimize(table);
    }
    if (table.size() != 1000)
    {
        state.SkipWithError("the rows did not split");
    }
}
BENCHMARK(BM_PlainSplit)->Repetitions(5)->ReportAggregatesOnly(true);

// The sink, a button stage beside the game stage, and the board state of a matches page.
struct BoardSink
{
    // Members are initialised in declaration order before this body runs, so sink and rows are
    // ready for use here.
    BoardSink()
    {
        zid::Zid::input = &input;
        buttonStage = std::make_unique<zid::Stage>(sink.viewport.get(), Skyloftball::canvas.get());
        Skyloftball::screen = buttonStage.get();
        Skyloftball::screenCol = zid::Color::BLACK;
        Skyloftball::maxTeamSize = 7;
        Skyloftball::minTeamSize = 2;
        Skyloftball::maxScoreLimit = 15;
        Skyloftball::minScoreLimit = 1;
        Skyloftball::leaderboardInd = 0;
        Skyloftball::confirmJoin = false;
        // Built once per scene change, so a steady frame only draws them.
        Skyloftball::buttonsRegulated = true;
        // The style points at the sink's font and at a member colour, so both must stay in place
        // while the buttons are in use.
        style.font = sink.font.get();
        style.fontColor = &textColour;
        for (size_t i = 0; i < 5; ++i)
        {
            const auto& row = rows[i];
            auto button = std::make_unique<zid::TextButton>(
                u"Team Size: " + row[0] + u"  Score Limit: " + row[1] + u"  " + row[2], &style);
            // The five buttons stand 40 apart, at y = 269, 229, 189, 149 and 109.
            button->setPosition(8, 269 - 40 * static_cast<float>(i));
            // The stage gets a raw pointer; buttons keeps the ownership.
            buttonStage->addActor(button.get());
            buttons.push_back(std::move(button));
        }
    }
    ~BoardSink()
    {
        // buttons is declared after buttonStage and so is destroyed first. Emptying the stage
        // beforehand keeps it from holding pointers to destroyed buttons.
        buttonStage->clear();
        Skyloftball::screen = nullptr;
    }

    zid::bench::SinkStage sink;
    zid::testing::FakeInput input;
    zid::Color textColour = zid::Color::BLUE;
    // The matches board's table, handed to the board screen of each run.
    Rows rows = readRows(thousandRows(), BoardKind::Matches).rows;
    zid::TextButtonStyle style;
    std::unique_ptr<zid::Stage> buttonStage;
    std::vector<std::unique_ptr<zid::TextButton>> buttons;
};

// Built on the first call and shared by both frame benchmarks, which may each be entered several
// times while the library settles the iteration count.
BoardSink& boardSink()
{
    static BoardSink instance;
    return instance;
}

void BM_MatchesBoardFrame(benchmark::State& state)
{
    GameOnlineScreens screens;
    screens.showBoard(boardSink().rows);
    // One frame is drawn before counting, so work done only on the first draw stays out of the
    // steady figure.
    screens.leaderboard(u"matches");
    int64_t steadyAllocations = 0;
    for (auto _ : state)
    {
        const int64_t before = zid::bench::allocationCount();
        screens.leaderboard(u"matches");
        steadyAllocations += zid::bench::allocationCount() - before;
    }
    // An average: 3 allocations in each of 1000 iterations give 3000 / 1000 = 3.
    state.counters["allocs_per_frame"] =
        static_cast<double>(steadyAllocations) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_MatchesBoardFrame);

void BM_SameTextsOneBegin(benchmark::State& state)
{
    BoardSink& s = boardSink();
    zid::SpriteBatch& batch = *Skyloftball::canvas;
    static constexpr std::array<std::u16string_view, 10> TEXTS = {
        u"Available",     u"Matches", u"Max Team Size",   u"7", u"Max Score Limit", u"15",
        u"Min Team Size", u"2",       u"Min Score Limit", u"1"};
    zid::BitmapFontCache cache(*s.sink.font);
    std::vector<std::u16string> captions;
    for (const auto& button : s.buttons)
    {
        // The captions are copied out before timing, so the conversion adds no allocations to the
        // frame.
        captions.push_back(button->getText().toString());
    }
    // The ten texts start at y = 450 and step down by 10, which leaves y at 350 for the first
    // caption; the five captions then step by 40 down to 190.
    const auto frame = [&]
    {
        batch.begin();
        float y = 450;
        for (const auto text : TEXTS)
        {
            cache.setText(text, 20, y);
            cache.draw(batch);
            y -= 10;
        }
        for (const auto& caption : captions)
        {
            cache.setText(caption, 8, y);
            cache.draw(batch);
            y -= 40;
        }
        batch.end();
    };
    // An untimed frame first, so the cache and batch have handled every text once before counting
    // starts.
    frame();
    int64_t steadyAllocations = 0;
    for (auto _ : state)
    {
        const int64_t before = zid::bench::allocationCount();
        frame();
        steadyAllocations += zid::bench::allocationCount() - before;
    }
    state.counters["allocs_per_frame"] =
        static_cast<double>(steadyAllocations) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_SameTextsOneBegin);

} // namespace

BENCHMARK_MAIN();
