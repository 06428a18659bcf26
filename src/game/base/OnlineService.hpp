#pragma once

// The game's side of the web service as the frame, the life cycle and the screens call it: one
// method per operation, all on the main thread. The online client gives the real one; a game
// without it gets the offline form, and tests use recording fakes.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace skyloftball
{

class ReplyListener;

// Requests to the web service, the profile and the code-file choosers.
class OnlineService
{
public:
    virtual ~OnlineService() = default;
    // The online client's part of create, before the match link comes up: its settings.
    virtual void start() {}
    // Asks for the user name of `code`. Adds the listener's label to loadingData before sending.
    virtual void getUser(const std::u16string& code, std::unique_ptr<ReplyListener> listener) = 0;
    // Asks for one column of the player's data; the same label rule.
    virtual void getData(std::u16string_view column, std::unique_ptr<ReplyListener> listener) = 0;
    // The signed-in start of the main menu: requests the profile items when none has arrived.
    virtual void set(bool flag) = 0;
    // Reports the player as having left the current online match.
    virtual void ensureMatchLeft() = 0;
    // Waits at most `limitMillis` for the writes in flight to be answered (their effects are not
    // applied: the program is ending). True when none is left.
    virtual bool flushPendingWrites(int32_t) { return true; }
    virtual void setUpLUMCodeFileChooser() = 0;
    virtual void setUpSaveLUMCodeFileChooser() = 0;
    // A won level: compares `frames` taken with the best time of `level` on the web service and
    // saves a better one, setting Skyloftball::updatedTime once saved. A client without the
    // service (offline) reports nothing, so updatedTime stays clear.
    virtual void reportLevelTime(int32_t /*level*/, int32_t /*frames*/) {}
    // A won level after its time was settled: asks for the highest level passed and raises it
    // when `level` exceeds it. Offline: nothing.
    virtual void reportHighestLevel(int32_t /*level*/) {}
    // Asks the web service to mail the players whose times the won `level` beat. Offline: nothing.
    virtual void emailLosers(int32_t /*level*/) {}
    // Online match `matchId` has ended for this player: reads the two record items (matches won
    // and lost) again, one read each, once for that match (a later call for it reads nothing).
    // Offline: nothing.
    virtual void readOnlineRecord(int64_t /*matchId*/) {}
    // Once a frame: sends again the held match writes whose time has come. Offline: nothing.
    virtual void resendHeldWrites() {}
};

} // namespace skyloftball
