// One frame's snapshot application of a seven-a-side online match: a new snapshot each frame
// (the worst case: the server sends one every second frame) with two events, the own player
// predicted from a held key, every member and the frisbee interpolated onto the rules model.
// Beside it the floor: the same values taken from a plain struct of last frame's and this frame's
// numbers and copied into the same members, the same events popped and played, without JSON, the
// check or the slots. Only the apply is timed: the receive thread's part (its check, the store,
// the events queued) runs between the timed calls. Sounds play into a sink; the counters give the allocations
// of a frame.

#include "Audio.hpp"
#include "CountingAllocator.hpp"
#include "OnlineSnapshots.hpp"
#include "Zid.hpp"
#include "audio/Sound.hpp"
#include "backends/desktop/DesktopFiles.hpp"
#include "game/Skyloftball.hpp"
#include "game/TeamMember.hpp"
#include "game/match/OnlineMatch.hpp"
#include "game/rules/Direction.hpp"
#include "game/rules/MatchModel.hpp"
#include "support/FakeInput.hpp"
#include "utils/JsonReader.hpp"
#include "utils/JsonValue.hpp"
#include "utils/Text.hpp"

#include <array>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace
{

using skyloftball::OnlineMatch;
using skyloftball::Skyloftball;
namespace rules = skyloftball::rules;

constexpr int N = 7;
constexpr int64_t FRAME_NANOS = 16'666'667;

class SinkAudio : public zid::Audio
{
public:
    class SinkSound : public zid::Sound
    {
    public:
        int64_t play() override { return ++plays; }
        void dispose() override {}
        int64_t plays = 0;
    };
    std::unique_ptr<zid::Sound> newSound(const zid::FileHandle&) override
    {
        return std::make_unique<SinkSound>();
    }
    std::unique_ptr<zid::Music> newMusic(const zid::FileHandle&) override { return nullptr; }
};

// The values of one snapshot as a plain struct.
struct PlainSnapshot
{
    std::array<float, 4 * N> positions{};
    std::array<float, 2> frisbee{};
    std::array<int, 2> humans{};
    int holder = -1;
    int chosen = -1;
    std::array<int, 2> scores{};
    int stall = 0;
    int randDir = 0;
    rules::Direction direction = rules::Direction::Empty;
    std::array<rules::Direction, 2> stallDirs{};
    std::array<int, 2> successful{};
    int successfulCount = 0;
};

PlainSnapshot plainOf(int frame)
{
    PlainSnapshot p;
    for (int i = 0; i < 4 * N; ++i)
    {
        p.positions[static_cast<size_t>(i)] = static_cast<float>(100 + 3 * i + frame % 7) + 0.5f;
    }
    p.frisbee = {300.25f, 200};
    p.humans = {3, 10};
    p.holder = 9;
    p.scores = {4, 5};
    p.stall = 3;
    p.randDir = 5;
    p.stallDirs = {rules::Direction::ReverseLeftDiagonal, rules::Direction::Incorrect};
    p.successful = {2, 0};
    p.successfulCount = 1;
    return p;
}

class World
{
public:
    World()
    {
        zid::Zid::input = &input;
        zid::Zid::audio = &audio;
        zid::Zid::files = &files;
        // The host holds D: its human is predicted every frame.
        input.held = {rules::inputKey(rules::RuleKey::D)};
        Skyloftball::onlineMatchTeamSize = N;
        Skyloftball::matchHost = true;
        Skyloftball::currentMatchId = 7;
        Skyloftball::matchModel.setOnlineGame(N, 1);
        Skyloftball::matchModel.beginStep({});
        zid::JsonReader reader;
        for (int i = 0; i < 2; ++i)
        {
            snapshots[static_cast<size_t>(i)] = std::shared_ptr<const zid::JsonValue>(
                reader.parse(zid::fromUtf8(skyloftball::bench::snapshotText(i))));
            plain[static_cast<size_t>(i)] = plainOf(i);
        }
    }
    ~World()
    {
        Skyloftball::TeamMember::releaseShared();
        Skyloftball::latestSnapshot.reset();
        Skyloftball::appliedSnapshot.reset();
        Skyloftball::previousSnapshot.reset();
        zid::Zid::input = nullptr;
        zid::Zid::audio = nullptr;
        zid::Zid::files = nullptr;
    }

    static void pushEvents()
    {
        Skyloftball::matchEvents.push(u"catch");
        Skyloftball::matchEvents.push(u"toss");
    }

    zid::testing::FakeInput input;
    SinkAudio audio;
    zid::DesktopFiles files;
    std::array<std::shared_ptr<const zid::JsonValue>, 2> snapshots;
    std::array<PlainSnapshot, 2> plain;
    int64_t now = 0;
};

rules::MemberId memberOf(int index)
{
    const rules::MatchModel& model = Skyloftball::matchModel;
    return index < 0   ? rules::NO_MEMBER
           : index < N ? model.team1[static_cast<size_t>(index)]
                       : model.team2[static_cast<size_t>(index - N)];
}

// The floor: last and this frame's plain values into the members, the events played.
void applyPlain(const PlainSnapshot& from, const PlainSnapshot& to, float alpha)
{
    rules::MatchModel& model = Skyloftball::matchModel;
    for (int i = 0; i < 2 * N; ++i)
    {
        rules::Member& m = model.member(memberOf(i));
        const auto x = static_cast<size_t>(2 * i);
        m.x = from.positions[x] + (to.positions[x] - from.positions[x]) * alpha;
        m.y = from.positions[x + 1] + (to.positions[x + 1] - from.positions[x + 1]) * alpha;
    }
    rules::Member& frisbee = model.member(model.frisbeePossesed);
    frisbee.x = from.frisbee[0] + (to.frisbee[0] - from.frisbee[0]) * alpha;
    frisbee.y = from.frisbee[1] + (to.frisbee[1] - from.frisbee[1]) * alpha;
    model.player = memberOf(to.humans[0]);
    model.player2 = memberOf(to.humans[1]);
    model.playerWithFrisbee = memberOf(to.holder);
    model.chosenPlayer = memberOf(to.chosen);
    model.team1Score = to.scores[0];
    model.team2Score = to.scores[1];
    model.secs = to.stall;
    model.stallPhase = to.stall > 0;
    model.randDir = to.randDir;
    model.direction = to.direction;
    model.member(model.player).directionWhenActive = to.stallDirs[0];
    model.member(model.player2).directionWhenActive = to.stallDirs[1];
    model.successfulPlayers.clear();
    for (int i = 0; i < to.successfulCount; ++i)
    {
        model.successfulPlayers.push_back(to.successful[static_cast<size_t>(i)] == 1 ? model.player
                                                                                     : model.player2);
    }
    // The own player, as the prediction places it.
    rules::Member& own = model.member(model.player);
    own.x = to.positions[6] + 2;
    own.y = to.positions[7];
    while (const std::optional<std::u16string> event = Skyloftball::matchEvents.tryPop())
    {
        Skyloftball::TeamMember::playSound(*event == u"catch" ? rules::SoundEvent::Catch
                                                              : rules::SoundEvent::Toss);
    }
}

void allocationsPerFrame(benchmark::State& state, int64_t allocations)
{
    state.counters["allocs_per_frame"] =
        benchmark::Counter(static_cast<double>(allocations) / static_cast<double>(state.iterations()));
}

void BM_ApplySnapshotSevenASide(benchmark::State& state)
{
    World world;
    OnlineMatch match([](std::string_view) {}, [&world] { return world.now; });
    // Warm-up: the sounds are loaded.
    World::pushEvents();
    skyloftball::bench::storeSnapshot(world.snapshots[0]);
    match.applySnapshot();
    size_t next = 1;
    int64_t allocations = 0;
    for (auto _ : state)
    {
        // The receive thread's work, not timed.
        World::pushEvents();
        skyloftball::bench::storeSnapshot(world.snapshots[next]);
        next ^= 1;
        world.now += FRAME_NANOS;
        const int64_t before = zid::bench::allocationCount();
        const auto start = std::chrono::steady_clock::now();
        match.applySnapshot();
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        allocations += zid::bench::allocationCount() - before;
        benchmark::ClobberMemory();
    }
    allocationsPerFrame(state, allocations);
}

void BM_ApplySnapshotFloorPlainStruct(benchmark::State& state)
{
    World world;
    World::pushEvents();
    applyPlain(world.plain[0], world.plain[0], 1);
    size_t next = 1;
    int64_t allocations = 0;
    for (auto _ : state)
    {
        World::pushEvents();
        world.now += FRAME_NANOS;
        const int64_t before = zid::bench::allocationCount();
        const auto start = std::chrono::steady_clock::now();
        applyPlain(world.plain[next ^ 1], world.plain[next], 0.5f);
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        allocations += zid::bench::allocationCount() - before;
        next ^= 1;
        benchmark::ClobberMemory();
    }
    allocationsPerFrame(state, allocations);
}

// Each frame's apply alone is timed (the clock read on both sides).
BENCHMARK(BM_ApplySnapshotSevenASide)->UseManualTime();
BENCHMARK(BM_ApplySnapshotFloorPlainStruct)->UseManualTime();

} // namespace

BENCHMARK_MAIN();
