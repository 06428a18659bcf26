#include "game/link/LevelAnnouncements.hpp"
#include "game/link/LinkTestSupport.hpp"

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

namespace skyloftball::link
{
namespace
{

// The frames of many wins race a receive thread that answers "stop_beaten" all the time: each win
// asks for its mail exactly once.
TEST(BeatenFlagThreads, eachWinAsksForOneMailWhateverTheStopsDo)
{
    testing::RecordingLog log;
    DatagramSender sender(nullptr, log);
    LinkDatagramBuilder builder;
    BeatenFlag beaten;
    std::atomic<bool> levelFlag{false};
    int mails = 0;
    WinAnnouncement win{true, &levelFlag, [&mails](int32_t) { ++mails; }};
    std::atomic<bool> done{false};
    std::thread receiver(
        [&]
        {
            while (!done)
            {
                beaten.stop();
            }
        });
    constexpr int WINS = 2000;
    for (int w = 0; w < WINS; ++w)
    {
        beaten.reset();
        for (int frame = 0; frame < 5; ++frame)
        {
            tellFriends(1, beaten, win, Sender{"d", u"Me"}, builder, sender);
        }
    }
    done = true;
    receiver.join();
    EXPECT_EQ(mails, WINS);
}

} // namespace
} // namespace skyloftball::link
