#include "game/link/LevelAnnouncements.hpp"

#include "game/link/LinkTestSupport.hpp"

#include <thread>

#include <gtest/gtest.h>

namespace skyloftball::link
{
namespace
{

const Sender ME{"d", u"Me"};

class Announcing : public ::testing::Test
{
protected:
    // Runs `frames` frames of the result screen.
    void frames(int count)
    {
        for (int i = 0; i < count; ++i)
        {
            tellFriends(7, beaten, win, ME, builder, sender);
        }
    }
    std::string beatenText() { return std::string(expected.beatenAnnouncement(ME, 7)); }
    std::string levelText() { return std::string(expected.newLevelAnnouncement(ME)); }

    testing::RecordingLog log;
    testing::RecordingTransport transport;
    DatagramSender sender{&transport, log};
    LinkDatagramBuilder builder;
    LinkDatagramBuilder expected;
    BeatenFlag beaten;
    std::atomic<bool> levelFlag{false};
    int mails = 0;
    WinAnnouncement win{true, &levelFlag,
                        [this](int32_t level)
                        {
                            EXPECT_EQ(level, 7);
                            ++mails;
                        }};
};

TEST_F(Announcing, notificationsOffOnlyAskForTheMail)
{
    win.sendNotifications = false;
    levelFlag = true;
    frames(3);
    EXPECT_EQ(mails, 1);
    EXPECT_TRUE(transport.sent.empty());
}

TEST_F(Announcing, aWinThatIsNoNewLevelSendsTheBeatenAnnouncementEachFrameUntilStopped)
{
    frames(2);
    EXPECT_EQ(mails, 1);
    EXPECT_EQ(transport.sent, (std::vector<std::string>{beatenText(), beatenText()}));
    EXPECT_TRUE(beaten.stop());
    frames(2);
    EXPECT_EQ(transport.sent.size(), 2u);
    EXPECT_EQ(mails, 1);
}

TEST_F(Announcing, aNewLevelSendsBothUntilEachIsStopped)
{
    levelFlag = true;
    frames(1);
    EXPECT_EQ(transport.sent, (std::vector<std::string>{beatenText(), levelText()}));
    levelFlag = false;
    frames(1);
    EXPECT_EQ(transport.sent.back(), beatenText());
    EXPECT_EQ(transport.sent.size(), 3u);
}

TEST_F(Announcing, aStopBeforeTheWinCannotSkipTheMail)
{
    EXPECT_FALSE(beaten.stop());
    EXPECT_EQ(beaten.get(), BeatenFlag::State::Unset);
    frames(1);
    EXPECT_EQ(mails, 1);
    EXPECT_EQ(transport.sent.size(), 1u);
}

TEST_F(Announcing, theNextLevelStartsAfresh)
{
    frames(1);
    beaten.stop();
    beaten.reset();
    frames(1);
    EXPECT_EQ(mails, 2);
}

TEST(NoticeIntake, tenNoticesMutedAreTenRecordsWithoutSound)
{
    for (const bool muted : {true, false})
    {
        int sounds = 0;
        NoticeIntake intake([muted] { return muted; }, [&sounds] { ++sounds; });
        for (int i = 0; i < 10; ++i)
        {
            NoticeRecord record;
            record.values[u"user"] = std::u16string(u"Bo");
            record.values[u"tourney_id"] = int64_t{i};
            EXPECT_TRUE(intake.addUnlessPending(std::move(record)));
        }
        EXPECT_EQ(intake.size(), 10u);
        EXPECT_EQ(sounds, muted ? 0 : 10);
    }
}

TEST(NoticeIntake, anEqualRecordIsNotTakenWhilePendingNorJustAfterItsRemoval)
{
    int sounds = 0;
    NoticeIntake intake([] { return false; }, [&sounds] { ++sounds; });
    int64_t millis = 1000;
    intake.recent.clock = [&millis] { return millis; };
    NoticeRecord record;
    record.values[u"user"] = std::u16string(u"Bo");
    record.values[u"level"] = int32_t{3};
    EXPECT_TRUE(intake.addUnlessPending(record));
    EXPECT_FALSE(intake.addUnlessPending(record));
    // A 64-bit 3 is another value than a 32-bit 3.
    NoticeRecord wide = record;
    wide.values[u"level"] = int64_t{3};
    EXPECT_TRUE(intake.addUnlessPending(wide));
    ASSERT_TRUE(intake.head().has_value());
    EXPECT_EQ(*intake.head(), record);
    intake.removeHead();
    // A copy sent before the server saw the answer still counts as pending...
    millis += RECENT_NOTICE_MILLIS - 1;
    EXPECT_FALSE(intake.addUnlessPending(record));
    // ...a later one is a new notice.
    millis += 1;
    EXPECT_TRUE(intake.addUnlessPending(record));
    EXPECT_EQ(sounds, 3);
}

} // namespace
} // namespace skyloftball::link
