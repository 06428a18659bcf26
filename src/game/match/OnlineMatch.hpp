#pragma once

// The online match on the game's side: the match server plays it, this shows it. The set-up
// builds the match screen (formation, kick-off, pictures, the pause and result buttons); every
// frame the inputs go out (the movement keys held and the last ten numbered presses) and the
// newest snapshot is shown one snapshot interval behind the server, with the own player predicted
// from the keys held while it stays within 24 units of the server's position; the result, once it
// came, decides the match screen's end. The members only draw (the rules model's online mode): no
// rule runs here and no member sends anything.
//
// A match that no new snapshot reaches for SilenceWatch::SILENCE_LIMIT, while no result is held
// and the score has decided nothing, ends as lost ("Connection Lost"), and the other player is
// reported as dropped on the web service.
//
// State lives in Skyloftball's class-wide fields (the slots the receive thread fills, the applied
// and previous snapshots as the receive thread checked and read them, the prediction, the press
// list) and in the rules model (positions, holder, humans, scores, the duel); besides them this
// object keeps its datagram buffer, so that a frame allocates nothing once it has run. A frame
// never reads a snapshot's JSON again.
//
// Owned by the match link; main thread only. Datagrams leave through `send` (the link's serialized
// sender).

#include "game/link/LinkDatagrams.hpp"
#include "game/link/LinkShared.hpp"
#include "game/link/SilenceWatch.hpp"
#include "game/link/SnapshotCheck.hpp"
#include "scene/utils/ChangeListener.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace skyloftball
{

class OnlineMatch
{
public:
    // Monotonic nanoseconds; any origin.
    using Clock = std::function<int64_t()>;
    using Send = std::function<void(std::string_view)>;

    // The distance from the server's position up to which the own prediction is kept, and the
    // prediction's step per frame and held key.
    static constexpr float PREDICTION_SLACK = 24;
    static constexpr float PREDICTION_STEP = 2;
    static constexpr int32_t FORFEIT_DATAGRAMS = 5;
    static constexpr size_t MAX_RECENT_PRESSES = 10;
    // The action keys' letters, in the fixed order in which presses of one frame are numbered.
    static constexpr std::u16string_view PRESS_LETTERS = u"WASDQECZIJKLUON.";

    // `clock` defaults to std::chrono::steady_clock.
    explicit OnlineMatch(Send send_, Clock clock_ = {});

    void setClock(Clock clock_);

    // The first frame of scene 15 while online: clears the earlier match's snapshot state, loads
    // the pictures, builds the formation of Skyloftball::onlineMatchTeamSize with the frisbee on
    // the starting side, the views, the four buttons (in their fixed order) and the line
    // renderers. A team size outside 2..7 (the web service's word) builds nothing: it logs one
    // "Error" line and leaves for the main menu.
    void setOnlineGame();
    // Once a frame: the silence watch, then the newest snapshot onto the model (interpolated, the
    // own player predicted), the events' sounds and the result.
    void applySnapshot();
    // Once a frame while no result is held: the input datagram (none once the match was lost to
    // silence).
    void sendMatchInput();
    // The forfeit datagram five times.
    void sendForfeit();

    // The set-up's clear of latestSnapshot: a snapshot of another match than the current one is
    // removed unless the receive thread has stored a newer one since it was read. True when it
    // removed one.
    static bool clearStaleSnapshot();

    // The other player of the current match reported as dropped on the web service (seat 2 on the
    // host, seat 1 on the guest): the match server has gone silent with both still in.
    static void reportOtherPlayerDropped();

private:
    // The member of snapshot index `index` (team 1 first), or none for a negative index.
    static int32_t memberOf(int32_t index) noexcept;
    // The code's digest (the game's cache) and `user`, which the caller keeps alive.
    static link::Sender sender(const std::shared_ptr<const std::u16string>& user);
    // A live match without a new snapshot for the silence limit ends as lost; a held result, a
    // decided score or an end already shown stops the watch.
    void endOnSilence();
    void predictOwnPlayer(const link::SnapshotCheck::Snapshot& applied, bool resultHeld);
    void playEvents();
    // False when the slot holds no result that reads.
    bool applyResult(const zid::JsonValue& result);

    Send send;
    Clock clock;
    link::LinkDatagramBuilder builder;
    // A snapshot checked for other teams than this match's: not looked at again.
    std::shared_ptr<const link::CheckedSnapshot> refused;
    // Started by the set-up; the token is the address of the snapshot last seen in the slot, which
    // `heardSnapshot` keeps alive so that no later snapshot can take it.
    link::SilenceWatch silence;
    std::shared_ptr<const link::CheckedSnapshot> heardSnapshot;
    // The result for which the player's online record was read again (once per result).
    std::shared_ptr<const zid::JsonValue> recordReadFor;
};

// "Resume": back to the match, the forfeit asked afresh.
class OnlineResumeListener : public zid::ChangeListener
{
public:
    void changed(ChangeEvent& event, zid::Actor* actor) override;
};

// The pause menu's "Main Menu": the first press asks "Confirm Forfeit (loss)", the second gives
// the match up (offline for it, the forfeit datagrams, the own seat dropped on the web service,
// the main menu).
class ForfeitListener : public zid::ChangeListener
{
public:
    explicit ForfeitListener(OnlineMatch& match_) : match(match_) {}
    void changed(ChangeEvent& event, zid::Actor* actor) override;

private:
    OnlineMatch& match;
};

// Both result buttons: the own seat dropped on the web service after a match ended by its score
// (never after a forfeit or a lost connection, which the service settles without it), the
// record read once the match's writes are stored, then the winner asked for (the trophy screen
// or the main menu follows its reply).
class OnlineMatchEndListener : public zid::ChangeListener
{
public:
    void changed(ChangeEvent& event, zid::Actor* actor) override;
};

} // namespace skyloftball
