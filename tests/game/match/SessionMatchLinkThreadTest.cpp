// The receive thread's dispatcher on the game's shared state while the main thread works on the
// same state as the frame does: answers added and read under the notice lock, notices shown and
// dismissed, the beaten flag claimed. The server repeats its answers until they land, as the real
// one does.

#include "game/Skyloftball.hpp"
#include "game/link/DatagramDispatcher.hpp"
#include "game/link/LinkTestSupport.hpp"
#include "game/match/SessionMatchLink.hpp"

#include <atomic>
#include <chrono>
#include <set>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace skyloftball
{
namespace
{

using link::testing::RecordingLog;
using link::testing::RecordingTransport;

constexpr int64_t ANSWERS = 200;
constexpr int BEATERS = 10;

void reset()
{
    Skyloftball::scene = 1;
    Skyloftball::lumcode.store(u"code");
    Skyloftball::name.store(u"Ann");
    Skyloftball::otherPlayerAcceptsBeatenNotifications.reset();
    Skyloftball::announcedLevel = Skyloftball::NO_LEVEL;
    Skyloftball::muted = false;
    std::lock_guard<std::mutex> hold(Skyloftball::noticeLock);
    Skyloftball::notifications_.clear();
    Skyloftball::matchesToRespond.clear();
}

TEST(SessionMatchLinkThread, answersAndNoticesStayWholeWhileBothThreadsWork)
{
    reset();
    std::atomic<int> sounds{0};
    link::LinkShared::Receiver state(Skyloftball::linkShared, [&sounds] { ++sounds; });
    RecordingLog log;
    RecordingTransport transport;
    link::DatagramSender sender(&transport, log);
    link::DatagramDispatcher dispatcher(sender, log);

    std::atomic<bool> mainDone{false};
    std::thread receiver(
        [&]
        {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (std::chrono::steady_clock::now() < until)
            {
                // A round that starts after the main thread's last change sees all of it.
                const bool lastRound = mainDone;
                for (int64_t id = 1; id <= ANSWERS; ++id)
                {
                    dispatcher.dispatch(
                        "{\"game\":\"skyloftball\",\"okay\":true,\"match_id\":" + std::to_string(id) + "}",
                        state);
                }
                for (int b = 0; b < BEATERS; ++b)
                {
                    dispatcher.dispatch("{\"game\":\"skyloftball\",\"check_beaten\":true,\"user\":\"u" +
                                            std::to_string(b) + "\",\"time\":\"0:01\",\"level\":3}",
                                        state);
                }
                dispatcher.dispatch(R"({"game":"skyloftball","stop_beaten":true,"level":3})", state);
                std::lock_guard<std::mutex> hold(Skyloftball::noticeLock);
                if (lastRound && Skyloftball::matchesToRespond.size == 0)
                {
                    return;
                }
            }
        });

    // The main thread: adds every answer, reads them as the frame does, shows and dismisses some
    // notices, and claims the win's flag once.
    size_t dismissed = 0;
    for (int64_t id = 1; id <= ANSWERS; ++id)
    {
        {
            std::lock_guard<std::mutex> hold(Skyloftball::noticeLock);
            Skyloftball::matchesToRespond.put(id, Skyloftball::Coming::Yes);
            const auto& keys = Skyloftball::matchesToRespond.orderedKeys();
            for (int32_t i = 0; i < keys.size; ++i)
            {
                EXPECT_EQ(Skyloftball::matchesToRespond.get(keys.get(i)), Skyloftball::Coming::Yes);
            }
            if (id % 50 == 0 && !Skyloftball::notifications_.empty())
            {
                Skyloftball::notifications_.erase(Skyloftball::notifications_.begin());
                ++dismissed;
            }
        }
        if (id == ANSWERS / 2)
        {
            Skyloftball::announcedLevel = 3;
            Skyloftball::otherPlayerAcceptsBeatenNotifications.claimWin();
        }
    }
    mainDone = true;
    receiver.join();

    {
        std::lock_guard<std::mutex> hold(Skyloftball::noticeLock);
        EXPECT_EQ(Skyloftball::matchesToRespond.size, 0) << "an okay was lost";
        // Never two equal notices pending at once, and every beater is pending at the end.
        std::set<std::u16string> users;
        for (const auto& notice : Skyloftball::notifications_)
        {
            EXPECT_TRUE(users.insert(std::get<std::u16string>(notice.values.at(u"user"))).second);
        }
        EXPECT_EQ(users.size(), static_cast<size_t>(BEATERS));
        EXPECT_EQ(sounds.load(), static_cast<int>(BEATERS + dismissed));
        // The stop that followed the claim set the flag false; none came before it could skip the mail.
        EXPECT_EQ(Skyloftball::otherPlayerAcceptsBeatenNotifications.get(), link::BeatenFlag::State::False);
    }
    reset();
}

} // namespace
} // namespace skyloftball
