/*
 * Plays a tournament entrant by protocol alone, over two separate channels. Joining opens its own
 * HTTPS client for each call and needs only the digest computed at construction, while presence
 * and forfeits travel over the DTLS link that connect() creates. Until that link exists,
 * present(), forfeit() and read() do nothing. Incoming datagrams are drained only in read(), which
 * present() also calls, so a test waiting for a snapshot or result must keep calling one of the
 * two.
 */
#include "TournamentHeadless.hpp"

#include "DtlsTestClient.hpp"
#include "GameProcess.hpp"
#include "LocalServer.hpp"
#include "game/online/GameSettings.hpp"
#include "pki/Pki.hpp"
#include "server/support/EngineClient.hpp"
#include "store/Credential.hpp"
#include "utils/Text.hpp"

#include <chrono>
#include <cstdlib>

namespace skyloftball::e2e
{

namespace
{

// The number after `"match_id":` in a datagram; -1 when it has none.
int64_t matchOf(const std::string& text)
{
    const std::string key = "\"match_id\":";
    const size_t at = text.find(key);
    if (at == std::string::npos)
    {
        return -1;
    }
    size_t from = at + key.size();
    while (from < text.size() && text[from] == ' ')
    {
        ++from;
    }
    // strtoll leaves `end` at its start when it finds no digits, which tells a missing number from
    // a real 0: `"match_id": 42,` gives 42, `"match_id": "42"` gives -1.
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str() + from, &end, 10);
    return end == text.c_str() + from ? -1 : value;
}

} // namespace

TournamentHeadless::TournamentHeadless(const LocalServer& server_, std::string name,
                                       const std::filesystem::path& codeFile)
    : server(server_), user(std::move(name)), shownName(zid::fromUtf8(user))
{
    std::string code = readFile(codeFile);
    // Only the first line counts, so a trailing newline does not change the digest; with no
    // newline, find gives npos and substr keeps everything.
    code = code.substr(0, code.find('\n'));
    digest = server::codeDigest(code);
}

TournamentHeadless::~TournamentHeadless() = default;

std::pair<int, std::string> TournamentHeadless::joinTournament(int64_t tournament)
{
    server::test::EngineClient web(server::PkiFiles(server.keyStoreFolder()).caCertificate.string());
    const auto joined = web.post("https://127.0.0.1:" + std::to_string(server.webPort()) + "/updateinfo",
                                 server::test::gameBody(digest, "        \"column\": \"jointournament\",\n"
                                                                "        \"tourney_id\": " +
                                                                    std::to_string(tournament) +
                                                                    ",\n        \"player1_starts\": true"));
    return {joined.status, joined.body + joined.failure};
}

bool TournamentHeadless::connect()
{
    const server::PkiFiles pki(server.keyStoreFolder());
    // The link is stored before the handshake, so it is set even when this returns false.
    link = std::make_unique<server::test::DtlsTestClient>(server::test::ClientCredentials{
        pki.keyStore, std::string(skyloftball::GameSettings::DEFAULT_KEY_STORE_PASSWORD), pki.caCertificate});
    return link->connect(server.matchPort());
}

void TournamentHeadless::present(int64_t match)
{
    if (link)
    {
        link->send(std::string(builder.lobbyPresence(sender(), match)));
    }
    read();
}

void TournamentHeadless::forfeit(int64_t match)
{
    for (int i = 0; i < 5 && link; ++i)
    {
        link->send(std::string(builder.forfeit(sender(), match)));
    }
}

void TournamentHeadless::read()
{
    while (link)
    {
        // A zero wait makes this a poll: the loop ends at the first receive that yields nothing.
        const std::optional<std::string> text = link->receive(std::chrono::milliseconds(0));
        if (!text)
        {
            return;
        }
        // Datagrams are told apart by key text, without parsing; repeats collapse in the set.
        if (text->find("\"positions\"") != std::string::npos)
        {
            snapshots.insert(matchOf(*text));
        }
        if (text->find("\"winningTeam\"") != std::string::npos)
        {
            results.insert(matchOf(*text));
        }
    }
}

} // namespace skyloftball::e2e
