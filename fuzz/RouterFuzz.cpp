// Feeds arbitrary requests to the web service's router over an in-memory store. The first byte
// picks the method, the second the path; the rest is the body, in which "$A" and "$B" stand for
// the digests of two stored players so that the fuzzer reaches the operations behind sign-in.
// The router must answer every request with a status of its table: never a 500 (an error that
// escaped an operation), and a refused write never says more than "Nice try, hacker". Every body
// is also read by the reference reader of the tests (the strict scan, then the engine's lenient
// reader), which must take the same bodies and give the same members as RequestBody.

#include "server/web/RequestBodyReference.hpp"
#include "store/Credential.hpp"
#include "store/Store.hpp"
#include "web/Router.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

namespace
{

using namespace skyloftball::server;

struct World
{
    std::unique_ptr<Store> store;
    SecretKey secret{std::array<uint8_t, SecretKey::SIZE>{1, 2, 3, 4, 5, 6, 7, 8}};
    std::unique_ptr<Router> router;
    std::string digestA = codeDigest("fuzz-code-a");
    std::string digestB = codeDigest("fuzz-code-b");
    int uses = 0;

    // A fresh store now and then, so that what the inputs create does not pile up.
    void reset()
    {
        router.reset();
        StoreOptions options;
        options.kind = StoreKind::Memory;
        store = openStore(options);
        const std::string keyA = secret.accountKey(digestA);
        const std::string keyB = secret.accountKey(digestB);
        store->write(
            [&](Transaction& tx)
            {
                const auto a = tx.addAccount("ann", keyA);
                const auto b = tx.addAccount("bob", keyB);
                const IdResult match = tx.newMatch(*a, 3, 5, true);
                tx.addMatchRequest(match.id, *a, *b);
                tx.newTournament(*b, 3, 5, 2);
                tx.setPicture(*a, "00ff.png", "png bytes");
            });
        router = std::make_unique<Router>(*store, secret);
        uses = 0;
    }
};

World& world()
{
    static World w = []
    {
        World made;
        made.reset();
        return made;
    }();
    return w;
}

std::string substitute(std::string_view raw, const World& w)
{
    std::string out;
    out.reserve(raw.size() + 128);
    for (size_t i = 0; i < raw.size(); ++i)
    {
        if (raw[i] == '$' && i + 1 < raw.size() && (raw[i + 1] == 'A' || raw[i + 1] == 'B'))
        {
            out += raw[i + 1] == 'A' ? w.digestA : w.digestB;
            ++i;
        }
        else
        {
            out += raw[i];
        }
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
    {
        return 0;
    }
    static constexpr std::array<const char*, 5> methods = {"POST", "GET", "PUT", "HEAD", "DELETE"};
    static constexpr std::array<const char*, 8> paths = {
        "/getinfo",     "/updateinfo",        "/denyskyloftballmatch", "/",
        "/skyloftball", "/pictures/00ff.png", "/pictures/../x",        "/other"};
    World& w = world();
    if (++w.uses > 20000)
    {
        w.reset();
    }
    WebRequest request;
    request.method = methods[data[0] % methods.size()];
    request.path = paths[data[1] % paths.size()];
    request.body = substitute(std::string_view(reinterpret_cast<const char*>(data + 2), size - 2), w);
    if (const std::string difference = bodyDisagreement(request.body); !difference.empty())
    {
        std::fprintf(stderr, "request body: %s\n", difference.c_str());
        std::abort();
    }

    const WebResponse answer = w.router->handle(request);
    switch (answer.status)
    {
    case 200:
    case 400:
    case 403:
    case 404:
    case 405:
        break;
    default:
        std::abort();
    }
    if (request.path == "/updateinfo" && (answer.status == 400 || answer.status == 403) &&
        answer.body != Router::REFUSED_WRITE && answer.body != Router::LOCKED)
    {
        std::abort();
    }
    return 0;
}
