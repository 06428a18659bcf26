#pragma once

// The game's match link: the secured datagram link of the link library brought up at create and
// closed at dispose, with the receive thread's dispatcher working on the game's shared state.
//
// The match server plays every online match; the game only draws what it sends, so members send
// no score, position or possession datagrams.
//
// What the receive thread touches of the game is the record Skyloftball::linkShared
// (link/LinkShared.hpp), through its receiver. It never calls the scene graph or audio: the
// notice sound ("pause.ogg", loaded on the first notice) plays from a task posted to the main
// thread.
//
// The lobby (setLobby, lobby: OnlineLobby.cpp) waits there for the other player, shows the
// server's countdown and asks for the other's name; the online match (setOnlineGame,
// sendMatchInput, applySnapshot, sendForfeit) is OnlineMatch's.
//
// The receive thread stores a snapshot (with its values, read once) or a result only when it
// passes the snapshot check against the match's team size (link/SnapshotCheck.hpp), with the
// events of a snapshot it drops dropped too; each refusal is logged under "Error Main UDP", at most
// one line a second.
//
// Owned by the game for the whole run. bringUp, tellFriends, close and the posted sound tasks run
// on the main thread; sendUdpPacket from any thread.

#include "game/OfflineServices.hpp"
#include "game/Skyloftball.hpp"
#include "game/link/LinkShared.hpp"
#include "game/link/LinkState.hpp"
#include "game/link/SilenceWatch.hpp"
#include "game/online/GameSettings.hpp"

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zid
{
class Sound;
}

namespace skyloftball
{

namespace link
{
class DatagramSender;
class LinkDatagramBuilder;
class MatchLinkSession;
} // namespace link

class OnlineMatch;

class SessionMatchLink : public OfflineMatchLink
{
public:
    // Reads the game's settings (the link's keys among them).
    using SettingsReader = std::function<GameSettings()>;

    // `readSettings` defaults to the settings file and environment of GameSettings::read.
    explicit SessionMatchLink(SettingsReader readSettings = {});
    // Shuts a link still open down without logging (the application may be gone by now).
    ~SessionMatchLink() override;
    SessionMatchLink(const SessionMatchLink&) = delete;
    SessionMatchLink& operator=(const SessionMatchLink&) = delete;

    // Probes Skyloftball::tolvaneSite (trusting the keyStoreFolder's ca.pem when set), reads the
    // key stores, runs the handshake and starts the receive thread; then sets
    // Skyloftball::internetConnection. A failed step logs its line and leaves the game offline.
    void bringUp() override;
    // Lost without a word while offline.
    void sendUdpPacket(std::string_view text) override;
    // A won level's reports: names `level` in Skyloftball::announcedLevel for the stop answers,
    // asks the online service to mail the beaten players once per win, then (with the player's
    // notifications on) sends the beaten and new-level announcements while their flags hold.
    // Offline the mail request still goes; the announcements are dropped.
    void tellFriends(int32_t level) override;
    // Stops and joins the receive thread, sends close_notify, closes the socket and logs
    // "Stopped" under "Main UDP Thread"; offline, nothing. Then releases the notice sound.
    void close() override;

    // Scene 23: the match link's session checked at once (a server that lost it is found within
    // a second or two), the demonstration pass, the two buttons ("Delete Match" only for the host of a
    // match outside a tournament), the other player's state and count reset (not connected,
    // 220), and a fresh lobby for the name request.
    void setLobby() override;
    // Every lobby frame: the pass, the three lobby datagrams, the silence watch, the text of the
    // lobby's state ("NO CONNECTION TO SERVER..." while the link has no session) and, at a shown count of 0,
    // the name request (one in flight at a time). While the other player is shown present and no lobby
    // datagram of the match has come for SilenceWatch::SILENCE_LIMIT, the other player is shown gone (count
    // reset) and reported as dropped on the web service.
    void lobby() override;

    // The lobby's line of words for the state shown: each word with its x (on the line y = 435)
    // and its colour (1 to 4: col to col4); whether the leave button reads "Main Menu"; whether
    // the shown count is 0 (the name is asked for).
    class LobbyLine
    {
    public:
        struct Word
        {
            std::u16string_view fixed; // empty: the count word
            float x = 0;
            int32_t colour = 1;
        };
        std::array<Word, 4> words{};
        size_t count = 0;
        bool mainMenu = false;
        bool countIsZero = false;

        // Word `i`; the count word is read from the line's own storage.
        std::u16string_view word(size_t i) const
        {
            return words[i].fixed.empty() ? std::u16string_view(countText.data(), countLength)
                                          : words[i].fixed;
        }
        void setCount(int32_t shown);

    private:
        std::array<char16_t, 16> countText{};
        size_t countLength = 0;
    };
    // The line from the lobby values as they stand (deleted, ended, whether the match link has a
    // session (`linked`), the other's presence, the count, host or guest).
    static LobbyLine lobbyLine(bool linked);

    // The lobby's name request: labels of the two replies.
    static constexpr std::u16string_view OPPONENT_LABEL = u"opponent from lobby";
    static constexpr std::u16string_view HOST_LABEL = u"host from lobby";
    // Main thread: a lobby's name reply (status, body) for the lobby entry `entry` of match
    // `matchId`; changes only the lobby it was asked from while that is still shown.
    static void nameReplied(uint64_t entry, int64_t matchId, std::optional<int32_t> status,
                            std::u16string body);
    // Whether the name request of the lobby shown is in flight.
    static bool nameRequestInFlight() noexcept;
    // The online match (OnlineMatch.hpp), its datagrams through sendUdpPacket; entering it checks
    // the session as the lobby does.
    void setOnlineGame() override;
    void sendMatchInput() override;
    void applySnapshot() override;
    // The online match's five forfeit datagrams.
    void sendForfeit() override;
    // The monotonic clock (nanoseconds) the snapshots and both silence watches are timed by; none
    // restores the steady one.
    void setSnapshotClock(std::function<int64_t()> clock);

    class GameLog;

private:
    // Main thread: plays the notice sound, loading it first.
    void playNoticeSound();
    // The lobby's datagram sender, as the lobby's own datagrams go out.
    link::Sender lobbySender();
    // Releases the demonstration's views (main thread, context current).
    void releaseLobbyViews();
    // The lobby's reaction to a silent server (see lobby()).
    void watchLobbySilence();

    // The demonstration's members step with the game's step, as in the lobby's scene.
    class LobbyStepper : public StepListener
    {
    public:
        void step(const KeyLatch& keys) override;
    };
    class DeleteMatchListener;
    class ComeBackLaterListener;
    LobbyStepper lobbyStepper;
    std::vector<std::unique_ptr<Skyloftball::TeamMember>> lobbyViews;

    SettingsReader readSettings;
    std::unique_ptr<GameLog> log;
    // The receive thread's side of the game's record (Skyloftball::linkShared).
    std::unique_ptr<link::LinkShared::Receiver> state;
    std::unique_ptr<link::MatchLinkSession> session;
    // tellFriends' datagram text, kept between frames; the sender used while offline.
    std::unique_ptr<link::LinkDatagramBuilder> builder;
    std::unique_ptr<link::DatagramSender> offlineSender;
    std::unique_ptr<zid::Sound> noticeSound;
    std::unique_ptr<OnlineMatch> match;
    std::function<int64_t()> clock;
    link::SilenceWatch lobbySilence;
    bool closed = false;
};

} // namespace skyloftball
