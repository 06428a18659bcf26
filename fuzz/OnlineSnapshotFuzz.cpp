// Server snapshots and results over arbitrary JSON text: the receive thread's check stores only
// what it passes (a passed snapshot holds every index in range), and the frame that applies the
// slot, also one filled without the check, never reads outside the teams or throws. The first two
// bytes choose the team size (sometimes one outside 2..7) and the side; the frame runs twice, the
// own player's keys held.

#include "Audio.hpp"
#include "Zid.hpp"
#include "audio/Sound.hpp"
#include "backends/desktop/DesktopFiles.hpp"
#include "game/Skyloftball.hpp"
#include "game/link/SnapshotCheck.hpp"
#include "game/match/OnlineMatch.hpp"
#include "game/match/SessionMatchLink.hpp"
#include "game/rules/MatchModel.hpp"
#include "support/FakeInput.hpp"
#include "utils/JsonReader.hpp"
#include "utils/JsonValue.hpp"
#include "utils/Text.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>

namespace
{

using skyloftball::Skyloftball;
using skyloftball::link::SnapshotCheck;

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "online snapshot: %s\n", what);
    std::abort();
}

class QuietAudio : public zid::Audio
{
public:
    class QuietSound : public zid::Sound
    {
    public:
        int64_t play() override { return 0; }
        void dispose() override {}
    };
    std::unique_ptr<zid::Sound> newSound(const zid::FileHandle&) override
    {
        return std::make_unique<QuietSound>();
    }
    std::unique_ptr<zid::Music> newMusic(const zid::FileHandle&) override { return nullptr; }
};

struct Services
{
    Services()
    {
        zid::Zid::input = &input;
        zid::Zid::audio = &audio;
        zid::Zid::files = &files;
        for (auto key : {skyloftball::rules::RuleKey::D, skyloftball::rules::RuleKey::W})
        {
            input.held.push_back(skyloftball::rules::inputKey(key));
        }
    }
    zid::testing::FakeInput input;
    QuietAudio audio;
    zid::DesktopFiles files;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Services services;
    static int64_t now = 0;
    if (size < 2)
    {
        return 0;
    }
    const int32_t n = 1 + data[0] % 8;
    Skyloftball::matchHost = (data[1] & 1) != 0;
    Skyloftball::onlineMatchTeamSize = n;
    Skyloftball::latestSnapshot.reset();
    Skyloftball::matchResult.reset();
    Skyloftball::appliedSnapshot.reset();
    Skyloftball::previousSnapshot.reset();
    Skyloftball::predictedPlayer = skyloftball::rules::NO_MEMBER;
    // The model of a valid size (an invalid one keeps the last valid model: the frame must then
    // refuse to apply).
    if (n >= 2 && n <= 7)
    {
        Skyloftball::matchModel.setOnlineGame(n, 1 + (data[1] >> 1) % 2);
    }

    std::shared_ptr<const zid::JsonValue> json;
    try
    {
        zid::JsonReader reader;
        json = std::shared_ptr<const zid::JsonValue>(
            reader.parse(zid::fromUtf8(std::string_view(reinterpret_cast<const char*>(data + 2), size - 2))));
    }
    catch (const std::exception&)
    {
        return 0;
    }
    if (json == nullptr)
    {
        return 0;
    }

    SnapshotCheck::Snapshot read;
    if (SnapshotCheck::readSnapshot(*json, n, read).empty())
    {
        const int32_t members = 2 * n;
        if (read.humans[0] < 0 || read.humans[0] >= members || read.humans[1] < 0 ||
            read.humans[1] >= members || read.holder >= members || read.chosen >= members ||
            read.randDir < -1 || read.randDir > 7 || read.successful == nullptr || read.events == nullptr)
        {
            fail("a passed snapshot with a value out of range");
        }
    }
    SnapshotCheck::Result result;
    if (SnapshotCheck::readResult(*json, result).empty() && result.winningTeam != 1 &&
        result.winningTeam != 2)
    {
        fail("a passed result without a winner");
    }

    // Through the receive thread's store, then straight into the slots (the snapshot as the check
    // reads it for the match's teams).
    skyloftball::link::LinkShared::Receiver state(Skyloftball::linkShared, [] {});
    skyloftball::OnlineMatch match([](std::string_view) {}, [] { return now; });
    state.storeSnapshot(json);
    state.storeResult(json);
    for (int round = 0; round < 2; ++round)
    {
        now += 16'000'000;
        match.applySnapshot();
        match.applySnapshot();
        Skyloftball::latestSnapshot.store(
            skyloftball::link::CheckedSnapshot::check(json, Skyloftball::onlineMatchTeamSize));
        Skyloftball::matchResult.store(json);
    }
    now += 16'000'000;
    match.applySnapshot();
    Skyloftball::matchEvents.clear();
    // Nothing of this input is left in the slots for the next one (or for the exit).
    Skyloftball::latestSnapshot.reset();
    Skyloftball::matchResult.reset();
    Skyloftball::appliedSnapshot.reset();
    Skyloftball::previousSnapshot.reset();
    return 0;
}
