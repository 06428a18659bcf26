/*
 * Checks who is told when a player beats a friend's time or reaches a new level, and with what
 * text. The fixture makes one announcer, Ada, and players who differ from one another in a single
 * reason for or against being told. The tests build notices inside a store transaction and map
 * them back to player names. Times are counts of frames, 60 to the second. The typed tests run on
 * the memory store and on SQLite, so both must give the same results.
 */
#include "match/Announcements.hpp"

#include "server/store/StoreKinds.hpp"

#include <algorithm>
#include <map>

#include <gtest/gtest.h>

namespace skyloftball::server::test
{
namespace
{

// Part seconds are cut off, not rounded: 59 frames give 0:00, and 725 frames are 12.08 s and give
// 0:12. Minutes are not padded.
TEST(TimeText, isWholeMinutesAndTwoDigitSeconds)
{
    struct Case
    {
        int64_t frames;
        const char* text;
    };
    for (const Case& c : {Case{0, "0:00"}, Case{59, "0:00"}, Case{540, "0:09"}, Case{725, "0:12"},
                          Case{3660, "1:01"}, Case{36000, "10:00"}})
    {
        EXPECT_EQ(timeText(c.frames), c.text) << c.frames;
    }
}

// Ada announces. Her friends: Ben (slower on level 1), Cy (faster), Dee (blocked by Ada), Eve
// (slower, in-app beaten notices off), Gus (no time on level 1). Fay is slower but no friend.
template <class K> class AnnouncementsTest : public StoreFixture<K>
{
protected:
    void SetUp() override
    {
        StoreFixture<K>::SetUp();
        // A skip in the base set-up ends only that function and control comes back here, so
        // without this return the code below would go on to use the store.
        if (this->IsSkipped())
        {
            return;
        }
        for (const char* name : {"Ada", "Ben", "Cy", "Dee", "Eve", "Fay", "Gus \"g\""})
        {
            ids[name] = this->account(name);
        }
        this->store->write(
            [&](Transaction& t)
            {
                for (const char* name : {"Ben", "Cy", "Dee", "Eve", "Gus \"g\""})
                {
                    t.addFriend(ids["Ada"], ids[name]);
                }
                t.blockPlayer(ids["Ada"], ids["Dee"]);
                // A flip toggles, so this turns Eve's notice off only because it starts out on.
                t.flipNotification(ids["Eve"], "inapp_beatenlevel");
                const std::pair<const char*, int64_t> times[] = {{"Ada", 600}, {"Ben", 900}, {"Cy", 500},
                                                                 {"Dee", 900}, {"Eve", 900}, {"Fay", 900}};
                for (auto [name, frames] : times)
                {
                    t.recordLevelTime(ids[name], 1, frames);
                }
                // The first raise sees a time on level 1 alone; the second has to follow the level
                // 2 time, which makes 2 her highest level.
                t.raiseHspl(ids["Ada"]);
                t.recordLevelTime(ids["Ada"], 2, 3725);
                t.raiseHspl(ids["Ada"]);
            });
    }

    // Turns recipients' ids back into names so that a test can compare recipients and texts at
    // once. The order of the notices is lost, and a recipient the fixture did not create is left
    // out.
    std::map<std::string, std::string> byName(const std::vector<NewNotice>& notices)
    {
        std::map<std::string, std::string> out;
        for (const NewNotice& n : notices)
        {
            for (const auto& [name, id] : ids)
            {
                if (id == n.recipient)
                {
                    out[name] = n.text;
                }
            }
        }
        return out;
    }

    std::map<std::string, AccountId> ids;
};

using Kinds = ::testing::Types<MemoryKind, SqliteKind>;
TYPED_TEST_SUITE(AnnouncementsTest, Kinds);

TYPED_TEST(AnnouncementsTest, beatenReachesSlowerFriendsWhoWantIt)
{
    auto notices =
        this->store->read([&](Transaction& t) { return beatenNotices(t, this->ids["Ada"], "Ada", 1); });
    // The time is the margin, not Ada's own time: Ben's 900 frames less her 600 leave 300, which
    // is 0:05.
    const std::map<std::string, std::string> expected = {
        {"Ben", R"({"game":"skyloftball","user":"Ada","time":"0:05","level":1,"check_beaten":true})"}};
    EXPECT_EQ(this->byName(notices), expected);
}

TYPED_TEST(AnnouncementsTest, namesAreEscapedAndEachSlowerFriendIsTold)
{
    // Gus beats Ada, Ben and Eve on level 1 (Eve has the notice off; Fay is no friend of Gus).
    this->store->write(
        [&](Transaction& t)
        {
            t.addFriend(this->ids["Gus \"g\""], this->ids["Ben"]);
            t.addFriend(this->ids["Gus \"g\""], this->ids["Eve"]);
            t.recordLevelTime(this->ids["Gus \"g\""], 1, 100);
        });
    auto notices = this->store->read([&](Transaction& t)
                                     { return beatenNotices(t, this->ids["Gus \"g\""], "Gus \"g\"", 1); });
    // The margins are 600 - 100 = 500 frames (8.3 s) for Ada and 900 - 100 = 800 frames (13.3 s)
    // for Ben. Ada is told although the fixture added the friendship from her side, so it counts
    // both ways.
    const std::map<std::string, std::string> expected = {
        {"Ada", R"({"game":"skyloftball","user":"Gus \"g\"","time":"0:08","level":1,"check_beaten":true})"},
        {"Ben", R"({"game":"skyloftball","user":"Gus \"g\"","time":"0:13","level":1,"check_beaten":true})"}};
    EXPECT_EQ(this->byName(notices), expected);
}

TYPED_TEST(AnnouncementsTest, nobodyWithoutTimesToCompare)
{
    this->store->read(
        [&](Transaction& t)
        {
            // No friend of Ada has a time on level 2.
            EXPECT_TRUE(beatenNotices(t, this->ids["Ada"], "Ada", 2).empty());
            // Gus announces a level he has no time on.
            EXPECT_TRUE(beatenNotices(t, this->ids["Gus \"g\""], "Gus \"g\"", 1).empty());
        });
}

TYPED_TEST(AnnouncementsTest, anAnnouncerWhoSendsNoNotificationsReachesNobody)
{
    this->store->write(
        [&](Transaction& t)
        {
            // The flip toggles, so it runs only while the switch is on; an unconditional flip
            // could turn sending on instead of off.
            if (t.notifications(this->ids["Ada"])[14])
            {
                t.flipNotification(this->ids["Ada"], "send_notifications");
            }
        });
    this->store->read([&](Transaction& t)
                      { EXPECT_TRUE(beatenNotices(t, this->ids["Ada"], "Ada", 1).empty()); });
}

TYPED_TEST(AnnouncementsTest, aNewLevelReachesEveryFriendWhoWantsIt)
{
    this->store->write([&](Transaction& t) { t.flipNotification(this->ids["Cy"], "inapp_newhspl"); });
    auto notices =
        this->store->read([&](Transaction& t) { return newLevelNotices(t, this->ids["Ada"], "Ada"); });
    // Ada's highest level is 2, reached in 3725 frames; Dee is blocked, Cy has the notice off.
    const std::string text = R"({"game":"skyloftball","user":"Ada","time":"1:02","level":2,"new_hspl":true})";
    // Here the time is Ada's own, 3725 / 60 = 62 s. Nothing is compared, so Gus is told without
    // having a time, and Eve's switched-off beaten notice does not hold back this kind.
    const std::map<std::string, std::string> expected = {{"Ben", text}, {"Eve", text}, {"Gus \"g\"", text}};
    EXPECT_EQ(this->byName(notices), expected);
    for (const NewNotice& n : notices)
    {
        EXPECT_EQ(n.answerKey, newLevelAnswerKey("Ada", 2));
        EXPECT_EQ(n.onceKey, notices.front().onceKey) << "one key per (announcer, level)";
    }
    // A player who has reached no level yet announces nothing.
    EXPECT_TRUE(this->store->read([&](Transaction& t) { return newLevelNotices(t, this->ids["Ben"], "Ben"); })
                    .empty());
}

TYPED_TEST(AnnouncementsTest, aBlockByTheFriendKeepsItsNoticeAway)
{
    this->store->write([&](Transaction& t) { t.blockPlayer(this->ids["Ben"], this->ids["Ada"]); });
    // Ben was the only one this announcement reached, so his block leaves the list empty. The
    // fixture covers the other direction, Ada blocking Dee.
    EXPECT_TRUE(
        this->store->read([&](Transaction& t) { return beatenNotices(t, this->ids["Ada"], "Ada", 1); })
            .empty());
}

TYPED_TEST(AnnouncementsTest, aBetterTimeIsANewNoticeTheSameTimeIsNot)
{
    auto onceKey = [&]
    {
        auto n =
            this->store->read([&](Transaction& t) { return beatenNotices(t, this->ids["Ada"], "Ada", 1); });
        return n.empty() ? std::string() : n.front().onceKey;
    };
    const std::string before = onceKey();
    EXPECT_EQ(onceKey(), before);
    // At 590 frames the margin over Ben is 310, still shown as 0:05, so the key has to change even
    // though the text does not.
    this->store->write([&](Transaction& t) { t.recordLevelTime(this->ids["Ada"], 1, 590); });
    EXPECT_NE(onceKey(), before);
}

} // namespace
} // namespace skyloftball::server::test
