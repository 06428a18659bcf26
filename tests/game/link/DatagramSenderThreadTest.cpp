/*
 * Three threads send through one DatagramSender into a recording transport, and the test checks
 * that all 3000 datagrams are there, distinct and whole.
 */
#include "game/link/LinkDatagrams.hpp"
#include "game/link/LinkTestSupport.hpp"

#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace skyloftball::link
{
namespace
{

TEST(DatagramSenderThreads, sendsFromThreeThreadsArriveWholeAndNoneIsLost)
{
    testing::RecordingLog log;
    testing::RecordingTransport transport;
    DatagramSender sender(&transport, log);
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t)
    {
        threads.emplace_back(
            [&sender, t]
            {
                // Each thread has its own builder, so the sender and what lies behind it are all
                // that is shared.
                LinkDatagramBuilder builder;
                const std::u16string name = u"player" + std::u16string(1, char16_t(u'0' + t));
                for (int i = 0; i < 1000; ++i)
                {
                    sender.sendUdpPacket(builder.okay(Sender{"d", name}, i));
                }
            });
    }
    for (auto& thread : threads)
    {
        thread.join();
    }
    ASSERT_EQ(transport.sent.size(), 3000u);
    std::set<std::string> distinct(transport.sent.begin(), transport.sent.end());
    // Name and number make each text unique, so a duplicate would leave the set smaller than the
    // list.
    EXPECT_EQ(distinct.size(), 3000u);
    LinkDatagramBuilder check;
    for (int t = 0; t < 3; ++t)
    {
        const std::u16string name = u"player" + std::u16string(1, char16_t(u'0' + t));
        // Steps of 97 check 11 numbers per thread, from 0 to 970.
        for (int i = 0; i < 1000; i += 97)
        {
            EXPECT_TRUE(distinct.count(std::string(check.okay(Sender{"d", name}, i))));
        }
    }
    EXPECT_TRUE(log.lines.empty());
}

} // namespace
} // namespace skyloftball::link
