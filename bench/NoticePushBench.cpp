// The match server's notice path through the datagram handler on SQLite, as the pool's workers
// run it: a beaten announcement that holds notices for 50 slower friends (a new time each
// round, so each round holds 50 and, past 200 a friend, drops the oldest), the same announcement
// repeated (the client sends it every frame until the answer comes: the notices are held once),
// and a presence that reads 200 held notices; beside the floor, a presence with nothing held (the
// sender's identity alone).

#include "match/DatagramHandler.hpp"
#include "server/store/TempFolder.hpp"
#include "store/Credential.hpp"
#include "store/Store.hpp"

#include <memory>
#include <string>

#include <benchmark/benchmark.h>

namespace
{

using namespace skyloftball::server;

constexpr int FRIENDS = 50;

struct World
{
    test::TempFolder folder;
    SecretKey key{std::array<uint8_t, SecretKey::SIZE>{4, 2}};
    std::unique_ptr<Store> store;
    AccountId ada = 0;
    int64_t adaFrames = 1'000'000;

    World()
    {
        StoreOptions o;
        o.kind = StoreKind::Sqlite;
        o.dataFolder = folder.path();
        store = openStore(o);
        store->write(
            [&](Transaction& t)
            {
                ada = *t.addAccount("Ada", key.accountKey(codeDigest("ada")));
                t.recordLevelTime(ada, 1, adaFrames);
                for (int i = 0; i < FRIENDS; ++i)
                {
                    const std::string name = "Friend" + std::to_string(i);
                    AccountId f = *t.addAccount(name, key.accountKey(codeDigest(name)));
                    t.addFriend(ada, f);
                    t.recordLevelTime(f, 1, 2'000'000);
                }
                t.addAccount("Nobody", key.accountKey(codeDigest("nobody")));
            });
    }

    static std::string from(const std::string& name, const std::string& code, const std::string& rest)
    {
        return "    {\n        \"lumcode\": \"" + codeDigest(code) + "\",\n        \"user\": \"" + name +
               "\",\n        \"game\": \"skyloftball\"" + rest + "\n    }\n";
    }
};

World& world()
{
    static World w;
    return w;
}

const std::string& beaten()
{
    static const std::string text =
        World::from("Ada", "ada", ",\n        \"level\": 1,\n        \"check_beaten\": true");
    return text;
}

void BM_AnnouncementHoldingFiftyNotices(benchmark::State& state)
{
    World& w = world();
    DatagramHandler handler(*w.store, w.key);
    for (auto _ : state)
    {
        state.PauseTiming();
        w.store->write([&](Transaction& t) { t.recordLevelTime(w.ada, 1, --w.adaFrames); });
        state.ResumeTiming();
        DatagramResult r = handler.handle(beaten());
        if (r.queued.size() != FRIENDS)
        {
            state.SkipWithError("the announcement held the wrong number of notices");
        }
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_AnnouncementHoldingFiftyNotices)->Unit(benchmark::kMicrosecond);

void BM_AnnouncementRepeated(benchmark::State& state)
{
    World& w = world();
    DatagramHandler handler(*w.store, w.key);
    handler.handle(beaten());
    for (auto _ : state)
    {
        DatagramResult r = handler.handle(beaten());
        if (!r.queued.empty() || r.answer.empty())
        {
            state.SkipWithError("a repeat held notices again");
        }
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_AnnouncementRepeated)->Unit(benchmark::kMicrosecond);

void BM_PresenceWithTwoHundredHeld(benchmark::State& state)
{
    World& w = world();
    DatagramHandler handler(*w.store, w.key);
    // Enough rounds that the first friend holds the most it may.
    for (size_t round = 0; round < HELD_NOTICES + 1; ++round)
    {
        w.store->write([&](Transaction& t) { t.recordLevelTime(w.ada, 1, --w.adaFrames); });
        handler.handle(beaten());
    }
    const std::string presence = World::from("Friend0", "Friend0", ",\n        \"online\": true");
    for (auto _ : state)
    {
        DatagramResult r = handler.handle(presence);
        if (r.held.size() != HELD_NOTICES)
        {
            state.SkipWithError("not 200 held");
        }
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_PresenceWithTwoHundredHeld)->Unit(benchmark::kMicrosecond);

void BM_PresenceFloor(benchmark::State& state)
{
    World& w = world();
    DatagramHandler handler(*w.store, w.key);
    const std::string presence = World::from("Nobody", "nobody", ",\n        \"online\": true");
    for (auto _ : state)
    {
        DatagramResult r = handler.handle(presence);
        if (r.answer.empty() || !r.held.empty())
        {
            state.SkipWithError("the floor's presence was not answered alone");
        }
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_PresenceFloor)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
