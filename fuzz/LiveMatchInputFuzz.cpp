// Feeds arbitrary bytes as one player's input datagrams to a live match: the handler reads them
// (the press list through its own strict reader), an accepted input goes to the match, which then
// steps. Whatever comes, the presses read are at most ten valid ones, and every snapshot is one
// compact object of this game within the largest datagram.

#include "match/DatagramHandler.hpp"
#include "match/LiveMatch.hpp"
#include "match/MatchInput.hpp"
#include "store/Credential.hpp"
#include "store/Store.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

namespace
{

using namespace skyloftball::server;

void check(bool condition)
{
    if (!condition)
    {
        std::abort();
    }
}

struct World
{
    SecretKey key{std::array<uint8_t, SecretKey::SIZE>{1, 2, 3}};
    std::unique_ptr<Store> store;
    AccountId ada = 0;
    AccountId ben = 0;

    World()
    {
        StoreOptions o;
        o.kind = StoreKind::Memory;
        store = openStore(o);
        store->write(
            [&](Transaction& t)
            {
                ada = *t.addAccount("Ada", key.accountKey(codeDigest("ada")));
                ben = *t.addAccount("Ben", key.accountKey(codeDigest("ben")));
                MatchId m = t.newMatch(ada, 3, 5, true).id; // 4294967297
                t.takeSeat(ben, m, 2);
            });
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static World world;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (std::optional<SplitPresses> split = splitPresses(text))
    {
        check(split->presses.size() <= MAX_PRESSES);
        for (const Press& p : split->presses)
        {
            check(p.number >= 1 && p.number <= 2147483647 &&
                  PRESS_LETTERS.find(p.letter) != std::string_view::npos);
        }
        check(split->present || split->rest == text);
    }
    DatagramHandler handler(*world.store, world.key);
    DatagramResult r = handler.handle(text);
    if (r.dropped != DropReason::None || !r.input)
    {
        return 0;
    }
    check(r.keys >= 0 && r.keys <= 15 && r.presses.size() <= MAX_PRESSES);
    LiveMatch match(LiveMatchSetup{r.match, world.ada, world.ben, 7, 5, 1}, 9);
    const int side = r.sender == world.ada ? 0 : 1;
    for (int i = 0; i < 8; ++i)
    {
        match.input(side, r.keys, r.presses);
        match.step();
        if (match.snapshotDue())
        {
            const std::string& s = match.snapshot();
            check(s.size() <= LiveMatch::MAX_SNAPSHOT);
            check(s.rfind("{\"game\":\"skyloftball\",", 0) == 0 && s.back() == '}');
        }
    }
    return 0;
}
