/*
 * Stands in for the services a game is built on and lets a test steer and inspect them.
 * FakeServices::make() hands the fakes over inside a Services and keeps raw pointers to them, so
 * the test can still reach their switches and records once the game owns them. Most overrides only
 * add an entry to the shared list, but some also write Skyloftball's static state, as the game may
 * read it in later frames. That state outlives the fakes, so a test has to reset it between cases.
 * Datagrams, forfeits and told friends are kept in FakeMatchLink's own members instead of the
 * list.
 */
#pragma once

// Recording fakes of the game's five subsystems: each call is appended to one shared list as
// "name" or "name(argument)", in call order, so a test sees the calls of a frame across all five.
// The online fake keeps the listeners it is given, so a test can answer or fail them; the link
// fake keeps every datagram it was asked to send. Main thread only.

#include "game/Services.hpp"
#include "game/Skyloftball.hpp"
#include "game/base/ReplyListener.hpp"
#include "utils/Text.hpp"

#include <memory>
#include <string>
#include <vector>

namespace skyloftball::testing
{

using Calls = std::vector<std::string>;

// Converts UTF-16 to UTF-8 so that entries compare with plain string literals: getUser(u"abc") is
// listed as "getUser(abc)".
inline std::string argument(std::u16string_view text)
{
    return zid::toUtf8(text);
}

// Never answers a request by itself: getUser() and getData() park the listener in `pending`, and
// nothing is replied until the test does it.
class FakeOnlineService : public OnlineService
{
public:
    explicit FakeOnlineService(Calls& calls_) : calls(calls_) {}
    void getUser(const std::u16string& code, std::unique_ptr<ReplyListener> listener) override
    {
        calls.push_back("getUser(" + argument(code) + ")");
        // The label has to be read before the next line moves the listener away, which leaves this
        // pointer null. Nothing in the fake takes the label out of loadingData again.
        Skyloftball::loadingData.push_back(listener->getLabel());
        pending.push_back(std::move(listener));
    }
    void getData(std::u16string_view column, std::unique_ptr<ReplyListener> listener) override
    {
        calls.push_back("getData(" + argument(column) + ")");
        // Labels are added without a check for duplicates, so two requests with the same label
        // leave two entries.
        Skyloftball::loadingData.push_back(listener->getLabel());
        pending.push_back(std::move(listener));
    }
    void set(bool flag) override { calls.push_back(flag ? "set(true)" : "set(false)"); }
    void ensureMatchLeft() override { calls.push_back("ensureMatchLeft"); }
    void setUpLUMCodeFileChooser() override { calls.push_back("setUpLUMCodeFileChooser"); }
    void setUpSaveLUMCodeFileChooser() override { calls.push_back("setUpSaveLUMCodeFileChooser"); }
    void reportLevelTime(int32_t level, int32_t frames) override
    {
        // No space follows the comma: level 3 in 1200 frames gives "reportLevelTime(3,1200)", and
        // an expectation must match that exactly.
        calls.push_back("reportLevelTime(" + std::to_string(level) + "," + std::to_string(frames) + ")");
    }
    void reportHighestLevel(int32_t level) override
    {
        calls.push_back("reportHighestLevel(" + std::to_string(level) + ")");
    }
    void emailLosers(int32_t level) override
    {
        calls.push_back("emailLosers(" + std::to_string(level) + ")");
    }

    // A reference to the list in FakeServices, which therefore has to outlive this fake; the same
    // holds for the other four.
    Calls& calls;
    // Owns the listeners in request order, getUser() and getData() mixed. They are destroyed with
    // the fake if the test does not take them out.
    std::vector<std::unique_ptr<ReplyListener>> pending;
};

class FakeMenus : public Menus
{
public:
    explicit FakeMenus(Calls& calls_) : calls(calls_) {}
    void mainMenuSetup() override
    {
        calls.push_back("mainMenuSetup");
        // Set here because no real menu is built; mainMenu() only records and leaves the flag as
        // it is.
        Skyloftball::mainMenuSetup_ = true;
    }
    void mainMenu() override { calls.push_back("mainMenu"); }
    void twoPlayerConfig(int32_t next) override
    {
        calls.push_back("twoPlayerConfig(" + std::to_string(next) + ")");
    }
    void colorOnlyConfig(int32_t next) override
    {
        calls.push_back("colorOnlyConfig(" + std::to_string(next) + ")");
    }
    void levelSelect() override { calls.push_back("levelSelect"); }
    void multiplayerMenu() override { calls.push_back("multiplayerMenu"); }
    void onlineMultiplayerMenu() override { calls.push_back("onlineMultiplayerMenu"); }
    void congratulate() override { calls.push_back("congratulate"); }
    void setUpPlayer1FileChooser(int32_t next) override
    {
        calls.push_back("setUpPlayer1FileChooser(" + std::to_string(next) + ")");
    }
    void setUpPlayer2FileChooser() override { calls.push_back("setUpPlayer2FileChooser"); }

    Calls& calls;
};

class FakeMatchLink : public MatchLink
{
public:
    explicit FakeMatchLink(Calls& calls_) : calls(calls_) {}
    void bringUp() override
    {
        calls.push_back("bringUp");
        // Assigns rather than only raising the flag: with `comesUp` at its default false, this
        // also clears a connection that was up. Set `comesUp` before the game calls bringUp().
        Skyloftball::internetConnection = comesUp;
    }
    // Copies the characters, so the datagram stays readable after the caller's buffer is gone. It
    // is not in `calls`, so its order relative to listed calls is not kept.
    void sendUdpPacket(std::string_view text) override { sent.emplace_back(text); }
    void setOnlineGame() override { calls.push_back("setOnlineGame"); }
    void sendMatchInput() override { calls.push_back("sendMatchInput"); }
    void applySnapshot() override { calls.push_back("applySnapshot"); }
    // The link's own forfeit when `ownForfeit` is set (counted), the default datagrams otherwise.
    void sendForfeit() override
    {
        if (!ownForfeit)
        {
            // The qualified name runs the base version; a plain sendForfeit() would dispatch back
            // here and recurse without end.
            MatchLink::sendForfeit();
            return;
        }
        ++forfeits;
    }
    void setLobby() override { calls.push_back("setLobby"); }
    void lobby() override { calls.push_back("lobby"); }
    // Called every frame of a won level: counted, not listed, so those frames stay free of
    // allocation.
    void tellFriends(int32_t level) override
    {
        ++friendsToldCount;
        // Only the latest level is kept: calls with 4, 4 and 5 leave a count of 3 and level 5.
        // Since 0 is also the starting value, check the count to know whether a call came.
        friendsToldLevel = level;
    }
    void close() override { calls.push_back("close"); }

    Calls& calls;
    bool comesUp = false;
    bool ownForfeit = false;
    int forfeits = 0;
    std::vector<std::string> sent;
    int64_t friendsToldCount = 0;
    int32_t friendsToldLevel = 0;
};

class FakeOnlineScreens : public OnlineScreens
{
public:
    explicit FakeOnlineScreens(Calls& calls_) : calls(calls_) {}
    // A listener with a fixed label that ignores its reply, for tests that need the request but
    // not its effect.
    class Loader : public ReplyListener
    {
    public:
        Loader() : ReplyListener(u"notifications in setNotifications") {}
        void replied(int32_t, std::u16string_view) override {}
    };

    void setLeaderboard(std::u16string_view mode) override
    {
        calls.push_back("setLeaderboard(" + argument(mode) + ")");
    }
    void leaderboard(std::u16string_view mode) override
    {
        calls.push_back("leaderboard(" + argument(mode) + ")");
    }
    void confirmTournament(bool created) override
    {
        calls.push_back(created ? "confirmTournament(true)" : "confirmTournament(false)");
    }
    void tournamentOverview() override { calls.push_back("tournamentOverview"); }
    std::unique_ptr<ReplyListener> notificationSettingsLoader() override
    {
        calls.push_back("notificationSettingsLoader");
        return std::make_unique<Loader>();
    }
    void notifications() override { calls.push_back("notifications"); }
    void addBlockedMatchNotice() override { notice("addBlockedMatchNotice"); }
    void addMatchDefaultWinnerNotice() override { notice("addMatchDefaultWinnerNotice"); }
    void addMatchWarning() override { notice("addMatchWarning"); }
    void addMatchNotification() override { notice("addMatchNotification"); }
    void addMatchConfirmation() override { notice("addMatchConfirmation"); }
    void addNewLevelNotice() override { notice("addNewLevelNotice"); }
    void addBeatenNotice() override { notice("addBeatenNotice"); }
    void addTourneyDefaultWinnerNotice() override { notice("addTourneyDefaultWinnerNotice"); }
    void addTourneyAdvanceNotice() override { notice("addTourneyAdvanceNotice"); }
    void addTourneyWinnerNotice() override { notice("addTourneyWinnerNotice"); }
    void addTourneyOpponentNotice() override { notice("addTourneyOpponentNotice"); }

    Calls& calls;

private:
    // A notice builder shows its dialog and sets the flag, so the gate opens no second one.
    void notice(const char* builder)
    {
        calls.push_back(builder);
        // Nothing in this fake lowers the flag again, so a test that expects a further notice has
        // to clear it first.
        Skyloftball::firstNotificationShowing = true;
    }
};

class FakeMatches : public Matches
{
public:
    explicit FakeMatches(Calls& calls_) : calls(calls_) {}
    void setGame() override { calls.push_back("setGame"); }
    void twoPlayerGame() override { calls.push_back("twoPlayerGame"); }
    void setAttractGame() override { calls.push_back("setAttractGame"); }
    void setSinglePlayerGame(bool next) override
    {
        calls.push_back(next ? "setSinglePlayerGame(true)" : "setSinglePlayerGame(false)");
    }
    void onePlayerGame() override { calls.push_back("onePlayerGame"); }
    void disposeMembers() override { calls.push_back("disposeMembers"); }
    // Answers false even after setSinglePlayerGame(), and leaves no entry in the list.
    bool lastSetUpWasLevel() const override { return false; }

    Calls& calls;
};

// Must outlive the Services it makes, and must stay where it is: the fakes refer to this object's
// `calls`, so a copy would have a list they never write to.
struct FakeServices
{
    Calls calls;
    FakeOnlineService* online = nullptr;
    FakeMenus* menus = nullptr;
    FakeMatchLink* link = nullptr;
    FakeOnlineScreens* screens = nullptr;
    FakeMatches* matches = nullptr;

    // The five fakes, for the game to own; the pointers above stay valid while it lives.
    Services make()
    {
        // A second make() points the members at the new fakes, while `calls` keeps the earlier
        // entries and goes on growing.
        Services services;
        auto onlineFake = std::make_unique<FakeOnlineService>(calls);
        auto menusFake = std::make_unique<FakeMenus>(calls);
        auto linkFake = std::make_unique<FakeMatchLink>(calls);
        auto screensFake = std::make_unique<FakeOnlineScreens>(calls);
        auto matchesFake = std::make_unique<FakeMatches>(calls);
        // The raw pointers are taken before the moves below, after which these locals are null.
        // Moving a unique_ptr does not move the fake itself, so the addresses stay right.
        online = onlineFake.get();
        menus = menusFake.get();
        link = linkFake.get();
        screens = screensFake.get();
        matches = matchesFake.get();
        services.online = std::move(onlineFake);
        services.menus = std::move(menusFake);
        services.link = std::move(linkFake);
        services.onlineScreens = std::move(screensFake);
        services.matches = std::move(matchesFake);
        return services;
    }
};

} // namespace skyloftball::testing
