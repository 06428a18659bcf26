// The match link's per-frame work. Datagrams: the lobby's three datagrams of a frame through the
// reused builder, beside the same bytes written by hand into a reused std::string with
// std::to_chars. Dispatch: a 1,400-byte seven-a-side snapshot and a notice through the dispatcher
// (strict check, tree, member reads, effects), beside nlohmann::json parsing the same text and
// reading the same fields. Counters: allocations per operation.

#include "CountingAllocator.hpp"
#include "game/link/DatagramDispatcher.hpp"
#include "game/link/LinkDatagrams.hpp"
#include "utils/JsonValue.hpp"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include <benchmark/benchmark.h>

namespace
{

using namespace skyloftball::link;

// Constant-initialised, so it is ready before ME, which is built from it at start-up. Its 64
// characters fill the lumcode member of each lobby text.
constexpr std::string_view DIGEST = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
const Sender ME{DIGEST, u"Player One"};
constexpr int64_t MATCH = 123456789012;

// `before` has to be read after the set-up and directly ahead of the timed loop, since every
// allocation from that reading on is charged to the loop. An operation is one pass of the loop:
// three datagrams in the lobby benchmarks, one text in the dispatch ones.
void reportAllocations(benchmark::State& state, int64_t before)
{
    state.counters["allocs_per_op"] =
        static_cast<double>(zid::bench::allocationCount() - before) / static_cast<double>(state.iterations());
}

void appendNumber(std::string& out, int64_t value)
{
    // The longest int64_t takes 20 characters, 19 digits and a sign, so std::to_chars cannot run
    // out of room and its error code is not looked at. It writes no terminator; the returned ptr
    // marks the end for append.
    char digits[24];
    out.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

// The same three texts, written out by hand.
void handWritten(std::string& out, int index)
{
    out.clear();
    // Index 0 is the notice request, which is indented four spaces deeper and puts the user after
    // the match id. Index 1 is the presence and any other index the picture; those two differ only
    // in their last member.
    if (index == 0)
    {
        out += "    {\n        \"lumcode\": \"";
        out += DIGEST;
        out += "\",\n        \"game\": \"skyloftball\",\n        \"match_id\": ";
        appendNumber(out, MATCH);
        out += ",\n        \"user\": \"Player One\",\n        \"add_notification\": true\n    }\n";
    }
    else
    {
        out += "{\n    \"lumcode\": \"";
        out += DIGEST;
        out += "\",\n    \"user\": \"Player One\",\n    \"game\": \"skyloftball\",\n    \"match_id\": ";
        appendNumber(out, MATCH);
        out += index == 1 ? ",\n    \"connected\": true\n}\n" : ",\n    \"profile_pic\": \"pic-42.png\"\n}\n";
    }
}

// Stops the program at the first differing byte, so that the two lobby benchmarks are not compared
// while they write different texts. A change to the builder's spacing or member order has to be
// repeated in handWritten.
void checkSameBytes()
{
    LinkDatagramBuilder builder;
    std::string hand;
    for (int i = 0; i < 3; ++i)
    {
        handWritten(hand, i);
        const std::string_view text = i == 0   ? builder.lobbyNoticeRequest(ME, MATCH)
                                      : i == 1 ? builder.lobbyPresence(ME, MATCH)
                                               : builder.lobbyPicture(ME, MATCH, u"pic-42.png");
        if (text != hand)
        {
            std::fprintf(stderr, "the hand-written datagram %d differs\n", i);
            std::abort();
        }
    }
}

void BM_LobbyFrameBuilder(benchmark::State& state)
{
    checkSameBytes();
    LinkDatagramBuilder builder;
    // checkSameBytes warmed only its own builder. This call comes before the count starts, so that
    // what this builder allocates on its first use stays out of it.
    builder.lobbyPicture(ME, MATCH, u"pic-42.png");
    const int64_t before = zid::bench::allocationCount();
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(builder.lobbyNoticeRequest(ME, MATCH).size());
        benchmark::DoNotOptimize(builder.lobbyPresence(ME, MATCH).size());
        benchmark::DoNotOptimize(builder.lobbyPicture(ME, MATCH, u"pic-42.png").size());
    }
    reportAllocations(state, before);
}
BENCHMARK(BM_LobbyFrameBuilder);

void BM_LobbyFrameHandWritten(benchmark::State& state)
{
    std::string out;
    // The longest of the three texts, index 0, is 227 bytes, so the string does not grow inside
    // the timed loop.
    out.reserve(256);
    const int64_t before = zid::bench::allocationCount();
    for (auto _ : state)
    {
        for (int i = 0; i < 3; ++i)
        {
            handWritten(out, i);
            benchmark::DoNotOptimize(out.size());
        }
    }
    reportAllocations(state, before);
}
BENCHMARK(BM_LobbyFrameHandWritten);

// A snapshot of a seven-a-side match, padded to 1,400 bytes.
std::string snapshotText()
{
    // The match id is MATCH written out again; the two must change together, because QuietState
    // reports MATCH as the current match.
    std::string text = R"({"game": "skyloftball", "match_id": 123456789012, "positions": [)";
    for (int i = 0; i < 14; ++i)
    {
        text += (i ? ", " : "");
        // Player 0 becomes [100.5, 200.25, 0] and player 13 becomes [503.5, 421.25, 1].
        text += "[" + std::to_string(100 + i * 31) + ".5, " + std::to_string(200 + i * 17) + ".25, " +
                std::to_string(i % 2) + "]";
    }
    text +=
        R"(], "frisbee": [320.5, 240.25, 1.5], "score": [3, 4], "events": ["catch", "toss"], "time": 61234, "pad": ")";
    // The text so far must not be longer than 1,399 bytes: the subtraction is unsigned and would
    // wrap to a huge count.
    text += std::string(1399 - text.size(), 'x');
    text += "\"}";
    return text;
}

const std::string NOTICE =
    R"({"game": "skyloftball", "user": "Bo Lee", "time": "0:02", "level": 12, "check_beaten": true})";

// Receives the dispatcher's effects and drops nearly all of them, so that the time measured is the
// dispatcher's own and not that of a real game state.
class QuietState : public LinkSharedState
{
public:
    // The match scene for snapshots; a menu for notices, which carry no match.
    int32_t scene_ = 15;
    int32_t scene() const override { return scene_; }
    int64_t currentMatchId() const override { return MATCH; }
    std::optional<int32_t> announcedLevel() const override { return std::nullopt; }
    std::string lumcodeDigest() const override { return std::string(DIGEST); }
    std::u16string name() const override { return u"Me"; }
    void setOtherPlayerConnected(bool) override {}
    void setTimeTillMatchStart(int32_t) override {}
    void offerProfilePic2(std::u16string_view) override {}
    void setDeletedMatch(bool) override {}
    void storeSnapshot(std::shared_ptr<const zid::JsonValue> snapshot) override
    {
        // Replacing the last snapshot releases this object's hold on it, so snapshots do not pile
        // up over the iterations.
        kept = std::move(snapshot);
    }
    void storeResult(std::shared_ptr<const zid::JsonValue>) override {}
    void pushMatchEvent(std::u16string event) override { benchmark::DoNotOptimize(event.size()); }
    void setEstablishedOnline() override {}
    void stopMatchNotifications() override {}
    void stopLevelNotifications() override {}
    void stopBeatenNotifications() override {}
    void removeAnswer(int64_t) override {}
    // Always a new notice, as the first copy of each is.
    NoticeIntakeResult addNoticeUnlessPending(NoticeRecord record) override
    {
        benchmark::DoNotOptimize(record.values.size());
        return NoticeIntakeResult::Added;
    }
    std::shared_ptr<const zid::JsonValue> kept;
};

class QuietLog : public LinkLog
{
public:
    void log(std::u16string_view, std::u16string_view) override {}
    // An exception reported here ends the run, so that a failing dispatch is not timed as if it
    // had worked.
    void trace(const std::exception_ptr&) override { std::abort(); }
};

void BM_DispatchLink(benchmark::State& state, const std::string& text)
{
    QuietLog log;
    DatagramSender sender(nullptr, log);
    DatagramDispatcher dispatcher(sender, log);
    QuietState shared;
    // SNAPSHOT contains the word and gets 15; NOTICE does not and gets 1. BM_DispatchNlohmann
    // picks its branch by the same member.
    shared.scene_ = text.find("positions") != std::string::npos ? 15 : 1;
    const int64_t before = zid::bench::allocationCount();
    for (auto _ : state)
    {
        dispatcher.dispatch(text, shared);
    }
    reportAllocations(state, before);
}

void BM_DispatchNlohmann(benchmark::State& state, const std::string& text)
{
    const int64_t before = zid::bench::allocationCount();
    for (auto _ : state)
    {
        // The tree is built and destroyed within each pass, so both costs are in the time. parse,
        // at and get throw on malformed text, a missing member or a wrong type, and nothing here
        // catches that.
        const nlohmann::json json = nlohmann::json::parse(text);
        if (json.at("game").get<std::string>() != "skyloftball")
        {
            std::abort();
        }
        if (json.contains("positions"))
        {
            benchmark::DoNotOptimize(json.at("match_id").get<int64_t>());
            for (const auto& event : json.at("events"))
            {
                benchmark::DoNotOptimize(event.get<std::string>().size());
            }
        }
        else
        {
            benchmark::DoNotOptimize(json.at("user").get<std::string>().size());
            benchmark::DoNotOptimize(json.at("time").get<std::string>().size());
            benchmark::DoNotOptimize(json.at("level").get<int32_t>());
            benchmark::DoNotOptimize(json.at("check_beaten").get<bool>());
        }
    }
    reportAllocations(state, before);
}

// Both snapshot benchmarks read this one string, so they handle identical bytes.
const std::string SNAPSHOT = snapshotText();
BENCHMARK_CAPTURE(BM_DispatchLink, snapshot, SNAPSHOT);
BENCHMARK_CAPTURE(BM_DispatchNlohmann, snapshot, SNAPSHOT);
BENCHMARK_CAPTURE(BM_DispatchLink, notice, NOTICE);
BENCHMARK_CAPTURE(BM_DispatchNlohmann, notice, NOTICE);

} // namespace

// Stands outside the unnamed namespace because it defines main, which runs the benchmarks
// registered during static initialisation.
BENCHMARK_MAIN();
