// The game's palette, random source and the hand-over of loaded profile items, without a window.

#include "game/Skyloftball.hpp"

#include "Zid.hpp"
#include "game/OfflineServices.hpp"
#include "game/base/ReplyListener.hpp"
#include "support/FakeApplication.hpp"
#include "utils/Text.hpp"

#include <algorithm>
#include <array>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace skyloftball
{
namespace
{

// Checks the game's static helpers on their own: the palette and its cycling counter, the seeded
// random source, the hand-over of loaded items, the offline online service and the filling of a
// model step's input. Nearly all state here is static on Skyloftball and outlives a test, so tests
// set or clear what they read first, and the last one puts its values back. Tests that involve the
// main thread install a fake application as Zid::app and call runPosted themselves, which
// separates what happens at the call from what waits for the main thread.
TEST(MakeColor, namedColoursAndNavyOutsideThePalette)
{
    struct Case
    {
        int32_t index;
        const char* hex;
    };
    // Indices 0 to 17 are the palette; -1 and 99 lie on either side of it and must fall back to
    // the navy of index 17.
    const Case cases[] = {{0, "ffffffff"},  {1, "000000ff"},  {2, "ff0000ff"},  {3, "00ff00ff"},
                          {4, "0000ffff"},  {5, "bfbfbfff"},  {6, "7f7f7fff"},  {7, "3f3f3fff"},
                          {8, "ff69b4ff"},  {9, "ffa500ff"},  {10, "ffff00ff"}, {11, "ff00ffff"},
                          {12, "00ffffff"}, {13, "6b8e23ff"}, {14, "a020f0ff"}, {15, "b03060ff"},
                          {16, "007f7fff"}, {17, "00007fff"}, {-1, "00007fff"}, {99, "00007fff"}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(Skyloftball::makeColor(c.index).toString(), zid::fromUtf8(c.hex)) << c.index;
    }
    // Navy and teal are exactly half intensities, which the hex form rounds down.
    EXPECT_EQ(Skyloftball::makeColor(-1).b, 0.5f);
    EXPECT_EQ(Skyloftball::makeColor(16).g, 0.5f);
}

TEST(MakeColor, advancesTheCycleWhateverTheIndex)
{
    // Earlier makeColor calls have already moved this shared counter, so the cycle starts from a
    // known place.
    Skyloftball::colorInd = 0;
    for (int32_t i = 1; i < 20; ++i)
    {
        // The indices run from -23 to 103, so the counter is checked for values below, inside and
        // above the palette.
        Skyloftball::makeColor(i * 7 - 30);
        EXPECT_EQ(Skyloftball::colorInd, i);
    }
    // The twentieth call wraps the counter from 19 to 0.
    Skyloftball::makeColor(3);
    EXPECT_EQ(Skyloftball::colorInd, 0);
    Skyloftball::colorInd = 18;
    Skyloftball::makeColor(0);
    EXPECT_EQ(Skyloftball::colorInd, 19);
    Skyloftball::makeColor(0);
    EXPECT_EQ(Skyloftball::colorInd, 0);
}

TEST(Random, seededSourceRepeatsAndStaysInTheUnitInterval)
{
    Skyloftball::seedRandom(42);
    std::vector<double> first;
    for (int i = 0; i < 1000; ++i)
    {
        first.push_back(Skyloftball::random());
    }
    // The same seed must replay the same sequence, so the values are compared exactly, without a
    // tolerance.
    Skyloftball::seedRandom(42);
    for (const double value : first)
    {
        EXPECT_EQ(Skyloftball::random(), value);
        EXPECT_GE(value, 0.0);
        EXPECT_LT(value, 1.0);
    }
    // Spread: both halves of the interval occur.
    EXPECT_TRUE(std::any_of(first.begin(), first.end(), [](double v) { return v < 0.5; }));
    EXPECT_TRUE(std::any_of(first.begin(), first.end(), [](double v) { return v >= 0.5; }));
}

TEST(MarkLoaded, oneKeyFromEightThreadsLeavesOneEntryAndOneLine)
{
    zid::testing::FakeApplication app;
    zid::Zid::app = &app;
    Skyloftball::loadedObjects.clear();
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
    {
        threads.emplace_back([] { Skyloftball::markLoaded(u"hspl", u"Game has loaded hspl."); });
    }
    // Joining first makes sure all eight calls have returned, so the empty list below cannot be
    // mere timing.
    for (auto& thread : threads)
    {
        thread.join();
    }
    // Nothing changes before the main thread runs the posted tasks.
    EXPECT_TRUE(Skyloftball::loadedObjects.empty());
    // The eight calls collapse here: the first task to run adds the key and its log line, and the
    // repeats add neither.
    app.runPosted();
    EXPECT_EQ(Skyloftball::loadedObjects, std::vector<std::u16string>{u"hspl"});
    ASSERT_EQ(app.lines.size(), 1u);
    EXPECT_EQ(app.lines[0].tag, u"Load");
    EXPECT_EQ(app.lines[0].message, u"Game has loaded hspl.");
    // The fake application is a local, so the global pointer must not outlive it.
    zid::Zid::app = nullptr;
}

TEST(OfflineOnlineService, requestFailsAtOnceAndItsFailureStepRemovesTheLabel)
{
    zid::testing::FakeApplication app;
    zid::Zid::app = &app;
    Skyloftball::loadingData.clear();
    struct Listener : ReplyListener
    {
        // The flag is held by reference because the listener is handed over to the service, while
        // the test still reads the result afterwards.
        explicit Listener(bool& flag_) : ReplyListener(u"username from enterCodeListener"), flag(flag_) {}
        void replied(int32_t, std::u16string_view) override { flag = true; }
        bool& flag;
    };
    bool replied = false;
    OfflineOnlineService service;
    service.getUser(u"code", std::make_unique<Listener>(replied));
    // In flight until the main thread runs the failure's task, as for a real request.
    EXPECT_EQ(Skyloftball::loadingData, std::vector<std::u16string>{u"username from enterCodeListener"});
    app.runPosted();
    EXPECT_TRUE(Skyloftball::loadingData.empty());
    EXPECT_FALSE(replied);
    zid::Zid::app = nullptr;
}

TEST(FillStepInput, takesTheGameValuesAndDropsWhatTheRecordHeld)
{
    using S = Skyloftball;
    S::scene = 15;
    S::online = true;
    S::matchHost = true;
    S::connectionLost = true;
    S::onlineMatchScoreLimit = 7;
    S::internetConnection = true;
    // Any code other than UNSET counts as signed in, which is what want.signedIn checks.
    S::lumcode.store(std::u16string(u"code"));
    S::pause_ = true;
    S::opponentForfeited = true;
    S::scoreLimit = 5;
    S::onlineGamesWon = 3;
    S::onlineGamesLost = 4;
    S::hspl = 9;
    KeyLatch keys;
    std::array<bool, KeyLatch::KEY_COUNT> held{};
    held[static_cast<size_t>(rules::inputKey(rules::RuleKey::W))] = true;
    // J is latched before beginStep, so it counts as pressed in this step; W is only in the held
    // array, so it is held but not pressed.
    keys.press(rules::inputKey(rules::RuleKey::J));
    keys.beginStep(held);

    // The model's record as an earlier step (the match server's kind) left it.
    rules::StepInput in;
    in.perHumanKeys = true;
    in.humanHeld[0].add(rules::RuleKey::A);
    in.humanPressed[1].add(rules::RuleKey::L);
    in.held.add(rules::RuleKey::S);
    in.hasImg = true;
    S::fillStepInput(in, keys);

    // The limits 5 and 7 and the game counts 3 and 4 differ, so a swapped copy would show. Fields
    // not set here keep their defaults, so leftovers such as the held S or perHumanKeys would
    // break the equality.
    rules::StepInput want;
    want.held.add(rules::RuleKey::W);
    want.pressed.add(rules::RuleKey::J);
    want.scene = 15;
    want.online = true;
    want.matchHost = true;
    want.pause = true;
    want.opponentForfeited = true;
    want.connectionLost = true;
    want.scoreLimit = 5;
    want.onlineMatchScoreLimit = 7;
    want.internetConnection = true;
    want.signedIn = true;
    want.onlineGamesWon = 3;
    want.onlineGamesLost = 4;
    want.hspl = 9;
    EXPECT_TRUE(in == want);

    // These statics are shared by every test in the process, so they are reset by hand; UNSET
    // signs the player out again.
    S::scene = 0;
    S::online = false;
    S::matchHost = false;
    S::connectionLost = false;
    S::onlineMatchScoreLimit = 0;
    S::internetConnection = false;
    S::lumcode.store(std::u16string(S::UNSET));
    S::pause_ = false;
    S::opponentForfeited = false;
    S::scoreLimit = 0;
    S::onlineGamesWon = 0;
    S::onlineGamesLost = 0;
    S::hspl = 0;
}

} // namespace
} // namespace skyloftball
