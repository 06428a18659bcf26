#pragma once

// A tournament player with no window, as the end-to-end runs need one: it joins a tournament
// through the web service with its sign-in code, holds a DTLS session to the match server with
// the deployment's client key store, tells a match's lobby it is present, forfeits, and notes
// which matches have sent it a snapshot or a result. Owned by one test; not thread-safe.

#include "game/link/LinkDatagrams.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <utility>

namespace skyloftball::server::test
{
class DtlsTestClient;
}

namespace skyloftball::e2e
{

class LocalServer;

class TournamentHeadless
{
public:
    // `server` must be serving and outlive the player.
    TournamentHeadless(const LocalServer& server, std::string name, const std::filesystem::path& codeFile);
    ~TournamentHeadless();
    TournamentHeadless(const TournamentHeadless&) = delete;
    TournamentHeadless& operator=(const TournamentHeadless&) = delete;

    const std::string& name() const { return user; }

    // "jointournament" as the game sends it (player 1 starts); the reply's status (-1 with no
    // reply) and its body or failure.
    std::pair<int, std::string> joinTournament(int64_t tournament);

    // The DTLS handshake with the match server; false when it failed.
    bool connect();
    // One lobby presence for `match`, then whatever has come.
    void present(int64_t match);
    // The forfeit of `match`, five times as the game sends it.
    void forfeit(int64_t match);
    // Takes every datagram that has come.
    void read();

    bool sawSnapshot(int64_t match) const { return snapshots.count(match) != 0; }
    bool sawResult(int64_t match) const { return results.count(match) != 0; }

private:
    link::Sender sender() const { return {digest, shownName}; }

    const LocalServer& server;
    std::string user;
    std::u16string shownName;
    std::string digest;
    std::unique_ptr<server::test::DtlsTestClient> link;
    link::LinkDatagramBuilder builder;
    std::set<int64_t> snapshots;
    std::set<int64_t> results;
};

} // namespace skyloftball::e2e
