// The pending notices and answers under the shared lock while the receive thread takes notices in
// and acknowledges answers and the main thread queues answers ("I'm busy"), drops stale ones and
// removes answered notices: the list never passes its cap and every pending answer keeps its tag,
// and a notice removed while its copies keep arriving does not come back.

#include "game/Skyloftball.hpp"
#include "game/match/SessionMatchLink.hpp"
#include "game/notices/NoticeScreens.hpp"

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

namespace skyloftball
{
namespace
{

constexpr int32_t ROUNDS = 3000;

TEST(NoticeAnswersThread, capsAndTagsHoldWhileBothThreadsWork)
{
    Skyloftball::name.store(u"Ann");
    {
        std::lock_guard<std::mutex> hold(Skyloftball::noticeLock);
        Skyloftball::notifications_.clear();
        Skyloftball::matchesToRespond.clear();
        Skyloftball::answerTags.clear();
    }
    std::atomic<int> sounds{0};
    link::LinkShared::Receiver state(Skyloftball::linkShared, [&sounds] { ++sounds; });
    std::atomic<int32_t> taken{0};
    std::atomic<bool> mainDone{false};
    std::thread receiver(
        [&]
        {
            // Until the main thread is done, so that the two overlap however they are scheduled.
            for (int32_t i = 0; !mainDone; ++i)
            {
                link::NoticeRecord record;
                record.values[u"check_beaten"] = true;
                record.values[u"level"] = i;
                taken += state.addNoticeUnlessPending(std::move(record)) == link::NoticeIntakeResult::Added
                             ? 1
                             : 0;
                state.removeAnswer(i % 50);
            }
        });
    int64_t now = 0;
    for (int32_t i = 0; i < ROUNDS; ++i)
    {
        NoticeScreens::queueAnswer(i % 64, u"Ann", now);
        now += 7;
        NoticeScreens::expireAnswers(now);
        if (i % 3 == 0)
        {
            // The head answered, as "Okay" does: its serial read, then the record removed.
            uint64_t serial = 0;
            {
                std::lock_guard<std::mutex> hold(Skyloftball::noticeLock);
                if (!Skyloftball::notifications_.empty())
                {
                    serial = Skyloftball::notifications_.front().serial;
                }
            }
            NoticeScreens::removeRecord(serial);
        }
    }
    mainDone = true;
    receiver.join();
    std::lock_guard<std::mutex> hold(Skyloftball::noticeLock);
    EXPECT_LE(Skyloftball::notifications_.size(), 100u);
    EXPECT_EQ(sounds.load(), taken.load());
    EXPECT_LE(Skyloftball::matchesToRespond.size, 32);
    EXPECT_EQ(static_cast<size_t>(Skyloftball::matchesToRespond.size), Skyloftball::answerTags.size());
    for (const auto& [id, tag] : Skyloftball::answerTags)
    {
        EXPECT_TRUE(Skyloftball::matchesToRespond.containsKey(id));
        EXPECT_EQ(tag.forName, u"Ann");
    }
    for (const auto& record : Skyloftball::notifications_)
    {
        EXPECT_EQ(record.forName, u"Ann");
    }
}

TEST(NoticeAnswersThread, aNoticeRemovedWhileItsCopiesArriveStaysOut)
{
    Skyloftball::name.store(u"Ann");
    {
        std::lock_guard<std::mutex> hold(Skyloftball::noticeLock);
        Skyloftball::notifications_.clear();
        Skyloftball::recentNotices.clear();
        // One moment that never passes.
        Skyloftball::recentNotices.clock = [] { return int64_t{1000}; };
    }
    link::LinkShared::Receiver state(Skyloftball::linkShared, [] {});
    std::atomic<int32_t> taken{0};
    std::atomic<int32_t> answered{0};
    std::atomic<bool> removed{false};
    std::atomic<int32_t> copiesAfterRemoval{0};
    std::thread receiver(
        [&]
        {
            while (copiesAfterRemoval < 2000)
            {
                const bool after = removed;
                link::NoticeRecord copy;
                copy.values[u"coming"] = true;
                copy.values[u"user"] = std::u16string(u"Bo");
                if (state.addNoticeUnlessPending(std::move(copy)) == link::NoticeIntakeResult::Added)
                {
                    ++taken;
                }
                else
                {
                    ++answered;
                }
                if (after)
                {
                    ++copiesAfterRemoval;
                }
            }
        });
    // "Okay" as soon as the notice is there, while the copies keep coming.
    uint64_t serial = 0;
    while (serial == 0)
    {
        std::lock_guard<std::mutex> hold(Skyloftball::noticeLock);
        if (!Skyloftball::notifications_.empty())
        {
            serial = Skyloftball::notifications_.front().serial;
        }
    }
    NoticeScreens::removeRecord(serial);
    removed = true;
    receiver.join();
    std::lock_guard<std::mutex> hold(Skyloftball::noticeLock);
    EXPECT_EQ(taken.load(), 1);
    EXPECT_GE(answered.load(), 2000);
    EXPECT_TRUE(Skyloftball::notifications_.empty());
    Skyloftball::recentNotices.clear();
    Skyloftball::recentNotices.clock = nullptr;
}

} // namespace
} // namespace skyloftball
