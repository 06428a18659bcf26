#pragma once

// A player of the real skyloftball-server without a game: the code of a LocalServer player, its
// web requests over HTTPS to the main port, and its DTLS link to the match server, whose
// datagrams are the game's own (the link's builders). The runs use it as the other side of the
// real game: it asks for matches from a lobby, answers requests, receives and acknowledges
// notices, plays a match with empty inputs and forfeits.
//
// Nothing runs on its own: pump() reads what has come and repeats what a present player repeats
// (its lobby presence, its inputs while playing), so a run calls it from the condition of every
// wait in which the player must stay present (waitUntil's condition; a lobby forgets a silent
// member after two seconds). Owned by one test thread; not thread-safe.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace skyloftball
{
class DatagramBuilder;
}
namespace skyloftball::link
{
class LinkDatagramBuilder;
}
namespace skyloftball::server::test
{
class DtlsTestClient;
class EngineClient;
} // namespace skyloftball::server::test

namespace skyloftball::e2e
{

class LocalServer;

// One datagram from the match server: its text and its top-level values, texts without their
// quotes, numbers and true / false / null as written, objects and arrays as JSON text.
struct Received
{
    std::string text;
    std::map<std::string, std::string> values;

    bool has(const std::string& key) const { return values.count(key) != 0; }
    // The value of `key`; empty when it is absent.
    std::string value(const std::string& key) const;
    // A notice of the kinds the game shows (not a lobby, play, presence or acknowledgement datagram).
    bool isNotice() const;
};

// A web request's outcome: the status (0 when none came) and the body.
struct WebAnswer
{
    int status = 0;
    std::string body;
};

class HeadlessPlayer
{
public:
    // The player `name` whose code file `codeFile` is (LocalServer::addPlayer); `server` is
    // borrowed, started, and outlives the player.
    HeadlessPlayer(const LocalServer& server, std::string name, const std::filesystem::path& codeFile);
    ~HeadlessPlayer();
    HeadlessPlayer(const HeadlessPlayer&) = delete;
    HeadlessPlayer& operator=(const HeadlessPlayer&) = delete;

    const std::string& name() const { return name_; }
    const std::string& digest() const { return digest_; }

    // --- the web service -----------------------------------------------------------------------
    // POST `path` ("/updateinfo", "/getinfo", "/denyskyloftballmatch") with the game's body: the
    // code digest and the game, then `fields` (lines "        \"key\": value", comma-separated).
    WebAnswer web(const std::string& path, const std::string& fields);
    // A write of one column with a JSON value ("\"text\"", "3", "true").
    WebAnswer write(const std::string& column, const std::string& jsonValue);
    // A new match of this player as host (player 1 starts); its id, none when refused.
    std::optional<int64_t> newMatch(int teamSize, int scoreLimit);
    // Takes the guest's seat of `match`; false when refused.
    bool takeGuestSeat(int64_t match);
    // A new tournament of this player; its id (the newest of its tournaments), none when refused.
    std::optional<int64_t> newTournament(int teamSize, int scoreLimit, int brackets);
    // The player's next match in `tourney`: the opponent's name and the match, none when it has none.
    std::optional<std::pair<std::string, int64_t>> nextOpponent(int64_t tourney);
    // Joins the tournament `tourney`; false when refused.
    bool joinTournament(int64_t tourney);

    // --- the match link ------------------------------------------------------------------------
    // The DTLS handshake and the presence, until the server's presence answer; false when either
    // failed within `limit`.
    bool goOnline(std::chrono::milliseconds limit = std::chrono::milliseconds(10000));
    bool online() const { return link != nullptr; }
    // The presence again (held answerable notices come again after it).
    void presence();

    // Present in `match`'s lobby from now on (pump() repeats it); the lobby notice request once,
    // when `request` holds.
    void enterLobby(int64_t match, bool request);
    // "connected": false for the lobby's match; pump() no longer repeats the presence.
    void leaveLobby();
    // The match's empty inputs from now on (pump() repeats them), as a game in the match sends.
    void play(int64_t match);
    void forfeit(int64_t match);
    void stopPlaying();

    // The answer to the request of `match`: "coming" true or false (the game's "I'm busy").
    void answer(int64_t match, bool coming);
    // The answers that end the repeats of notices: "okay" for a match answer,
    // "stop_notifications" for a request, and the level-win notices' own.
    void okay(int64_t match);
    void stopNotifications(int64_t match);
    // The acknowledgement `notice` asks for, if its kind has one.
    void acknowledge(const Received& notice);
    // Whether each notice is acknowledged as it arrives (on by default, as the game does once it
    // has queued the notice).
    void setAcknowledging(bool on) { acknowledging = on; }

    // Level-win announcements (the friends' fan-out).
    void announceBeaten(int32_t level);
    void announceNewLevel();

    // --- what came -----------------------------------------------------------------------------
    // Reads every datagram waiting now and repeats the lobby presence or the inputs when due.
    void pump();
    // Every datagram received so far but the snapshots, oldest first.
    const std::vector<Received>& received() const { return datagrams; }
    // The received datagrams that `which` accepts.
    std::vector<Received> receivedWhere(const std::function<bool(const Received&)>& which) const;
    // Pumps until a datagram that `which` accepts has come (one received before counts); the
    // first such, none after `limit`.
    std::optional<Received> waitFor(const std::function<bool(const Received&)>& which,
                                    std::chrono::milliseconds limit);
    // Forgets what was received (the counts start again).
    void clearReceived() { datagrams.clear(); }

    bool sawSnapshot() const { return snapshots > 0; }
    // Snapshots received so far (a new match's first one raises it).
    size_t snapshotCount() const { return snapshots; }
    bool sawResult() const { return result; }

private:
    void send(std::string_view text);

    const LocalServer& server;
    std::string name_;
    std::u16string user;
    std::string code;
    std::string digest_;
    std::unique_ptr<server::test::EngineClient> webClient;
    std::unique_ptr<server::test::DtlsTestClient> link;
    // The game's own builders, kept out of this header so that runs need not depend on the game.
    std::unique_ptr<link::LinkDatagramBuilder> builder;
    std::unique_ptr<DatagramBuilder> answers;

    std::vector<Received> datagrams;
    size_t snapshots = 0;
    bool result = false;
    bool acknowledging = true;
    std::optional<int64_t> lobbyMatch;
    std::optional<int64_t> playedMatch;
    std::chrono::steady_clock::time_point lastRepeat{};
};

} // namespace skyloftball::e2e
