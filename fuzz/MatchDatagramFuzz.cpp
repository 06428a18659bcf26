// Feeds arbitrary bytes to the match server's datagram handler over an in-memory store that holds
// two accounts and a match between them. Whatever comes, the handler returns, answers only a
// datagram it accepted, and every answer and every notice it holds for another player is one
// compact object of this game. What an accepted datagram says of the lobby goes on to the lobbies,
// whose every datagram is one compact object of this game about a match.

#include "match/DatagramHandler.hpp"
#include "match/Lobbies.hpp"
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

    World()
    {
        StoreOptions o;
        o.kind = StoreKind::Memory;
        store = openStore(o);
        store->write(
            [&](Transaction& t)
            {
                // The seeds use these codes' digests.
                AccountId a = *t.addAccount("Ada", key.accountKey(codeDigest("ada")));
                AccountId b = *t.addAccount("Ben", key.accountKey(codeDigest("ben")));
                MatchId m = t.newMatch(a, 3, 5, true).id; // the first id, 4294967297
                t.takeSeat(b, m, 2);
                // Friends, Ben slower on level 1: Ada's announcements hold notices for Ben.
                t.addFriend(a, b);
                t.recordLevelTime(a, 1, 600);
                t.raiseHspl(a);
                t.recordLevelTime(b, 1, 900);
            });
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static World world;
    static Lobbies lobbies(*world.store,
                           [](uint64_t session, const std::string& text)
                           {
                               check(session == 7);
                               check(text.rfind("{\"game\":\"skyloftball\",\"match_id\":", 0) == 0);
                               check(text.back() == '}' && text.find_first_of(" \n") == std::string::npos);
                           });
    DatagramHandler handler(*world.store, world.key);
    DatagramResult r = handler.handle(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!r.answer.empty())
    {
        check(r.dropped == DropReason::None);
        check(r.answer.rfind("{\"game\":\"skyloftball\",", 0) == 0 && r.answer.back() == '}');
        check(r.answer.find_first_of(" \n") == std::string::npos);
    }
    if (r.dropped != DropReason::None)
    {
        check(r.answer.empty() && r.held.empty() && r.queued.empty() && r.endedKey.empty() && !r.lobby);
    }
    if (r.lobby)
    {
        check(r.kind == DatagramKind::MatchPlay);
        lobbies.arrived(LobbySignal{r.match, r.sender, 7, *r.lobby});
        lobbies.tick();
    }
    // Whatever is pushed to others is one compact object of this game, held under its id.
    for (const QueuedNotice& q : r.queued)
    {
        check(q.notice.id > 0 && q.recipient != r.sender);
        check(q.notice.text.rfind("{\"game\":\"skyloftball\",", 0) == 0 && q.notice.text.back() == '}');
    }
    return 0;
}
