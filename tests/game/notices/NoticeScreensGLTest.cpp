// The notice dialogs, their buttons and match entry, and the notification settings screen through
// the real game in a real context under Xvfb, with the real online client on a recording network
// (each request answered by the test) and a recording match link. Clicks go through the button
// stage's touch entry points; the web requests are read back from the recorded bodies.

#include "game/FakeServices.hpp"
#include "game/GameGLSupport.hpp"
#include "game/link/DatagramDispatcher.hpp"
#include "game/link/LinkDatagrams.hpp"
#include "game/link/LinkTestSupport.hpp"
#include "game/link/NoticeQueue.hpp"
#include "game/match/SessionMatchLink.hpp"
#include "game/notices/NoticeOnlineScreens.hpp"
#include "game/online/OnlineClient.hpp"
#include "game/online/OnlineClientSupport.hpp"
#include "math/Vector2.hpp"
#include "scene/Stage.hpp"
#include "scene/ui/Dialog.hpp"
#include "scene/ui/Label.hpp"
#include "scene/ui/TextButton.hpp"
#include "support/CountingGLFunctions.hpp"
#include "utils/Text.hpp"

#include <algorithm>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace skyloftball
{
namespace
{

using link::NoticeRecord;
using link::NoticeValue;

// The pairs have a const key because that is what the map stores, so the list can be handed on as
// it is. `forName` defaults to Bob, the name SetUp signs in with; a test passes another name to
// make a notice that belongs to someone else.
NoticeRecord record(std::initializer_list<std::pair<const std::u16string, NoticeValue>> values,
                    std::u16string forName = u"Bob")
{
    NoticeRecord made;
    // The map's type is read from the member itself, so this line keeps working if the record's
    // container changes its key or value type.
    made.values = decltype(made.values)(values);
    made.forName = std::move(forName);
    return made;
}

// A request that Bob can accept or decline. The types of the numbers matter: `match_id` is 64-bit
// so that ids above 2147483647 go through whole, while `match_order` is a 32-bit value. With
// `independent_match` true, entering the match leaves `isTourney` false.
NoticeRecord request(int64_t matchId)
{
    return record({{u"match_id", matchId},
                   {u"user", u"Ann"},
                   {u"match_order", int32_t{2}},
                   {u"independent_match", true}});
}

std::u16string textOf(zid::TextButton& button)
{
    return button.getText().toString();
}

// Fixture in which nothing moves by itself. A test queues records, shows the head one with
// showOn(), presses a button by its caption, and plays the web service with answer(). Requests and
// datagrams pile up in `net` and `fakes.link` for the checks. Much of the game's state is static,
// so it outlives the game object and TearDown has to put it back.
class NoticeGL : public testing::RunningGameGLTest
{
protected:
    // The web client and the notice screens are built here, not taken from the fakes, because they
    // are what the tests exercise. They must be in `services` before the game is constructed,
    // since the game takes the whole set over.
    void SetUp() override
    {
        RunningGameGLTest::SetUp();
        Services services = fakes.make();
        auto web = std::make_unique<OnlineClient>(net, OnlineSettings{std::u16string(test::SITE), 10000});
        client = web.get();
        services.online = std::move(web);
        auto screens = std::make_unique<NoticeOnlineScreens>();
        // Taken before the move below. Moving the unique_ptr hands over ownership but leaves the
        // object where it is, so this pointer into it stays good for as long as the game keeps its
        // services.
        notices = &screens->notices;
        services.onlineScreens = std::move(screens);
        game = std::make_unique<Skyloftball>(CommandLine::Options{}, std::move(services));
        game->create();
        // clickOn() turns stage heights into touch heights with this 480, so the two must change
        // together.
        game->resize(640, 480);
        Skyloftball::col = zid::Color::RED;
        Skyloftball::col2 = zid::Color::BLUE;
        Skyloftball::col3 = zid::Color::YELLOW;
        Skyloftball::col4 = zid::Color::CYAN;
        Skyloftball::screenCol = zid::Color::DARK_GRAY;
        Skyloftball::frisbeeCol = zid::Color::ORANGE;
        // The same name as the default owner in record(). Signing in compares the owners of
        // notices and answers with this name, so a mismatch would drop the queued ones.
        Skyloftball::name.store(std::u16string(u"Bob"));
        Skyloftball::lumcode.store(std::u16string(u"abc"));
        // A full list of loaded objects is a condition for showing notices: the
        // `profileIncomplete` gate case cuts it to 18 entries and expects no dialog.
        Skyloftball::loadedObjects.assign(Skyloftball::REQUIRED_LOAD_OBJECTS, u"item");
        // Both clocks read `millis`, so time stands still until a test adds to it. That makes the
        // limits for unacknowledged answers and for repeated notices exact to the millisecond.
        NoticeScreens::clock = [this] { return millis; };
        Skyloftball::recentNotices.clock = [this] { return millis; };
        Skyloftball::changeScene(1);
        // Start-up may have logged lines of its own. Tests that count the log, such as the one for
        // capped answers, need it to begin empty.
        app.lines.clear();
    }

    // Puts back the static values that the tests change, so that the next test in the same process
    // does not start inside a match, on a later settings page or in no-save mode.
    void TearDown() override
    {
        // The lambda captured this fixture, which is about to go away, so the static must let go
        // of it.
        NoticeScreens::clock = nullptr;
        Skyloftball::online = false;
        Skyloftball::currentMatchId = 0;
        Skyloftball::matchHost = false;
        Skyloftball::deletedMatch = false;
        Skyloftball::matchEnded = false;
        Skyloftball::noSave = false;
        Skyloftball::notificationResults.clear();
        Skyloftball::notificationInd = 0;
        Skyloftball::notificationPage = 0;
        Skyloftball::askedConfirmation2 = false;
        // A plain pointer to a button of this test's dialog. Nulled so that no later test follows
        // it to a button that is gone.
        Skyloftball::enterMatchButton = nullptr;
        Skyloftball::pastFileChooser = false;
        RunningGameGLTest::TearDown();
    }

    // Puts a record straight on the pending list, without a datagram or the check for copies. The
    // assertion leaves this helper but not the calling test, so a refused notice is reported while
    // the test runs on.
    void queue(NoticeRecord notice)
    {
        std::lock_guard<std::mutex> hold(Skyloftball::noticeLock);
        ASSERT_EQ(link::appendNotice(Skyloftball::notifications_, std::move(notice)),
                  link::NoticeIntakeResult::Added);
    }

    // Takes `noticeLock` itself, and std::mutex cannot be locked twice by one thread. Tests that
    // lock it to look at the lists do so in an inner scope or after their last call to this.
    size_t pendingCount()
    {
        std::lock_guard<std::mutex> hold(Skyloftball::noticeLock);
        return Skyloftball::notifications_.size();
    }

    // A scene change as a button makes it, then the frame's end that shows the head notice.
    void showOn(int32_t scene)
    {
        Skyloftball::changeScene(scene);
        // No frame runs here, so what the scene change retired is destroyed by hand, before a new
        // dialog is built on the new screen.
        Skyloftball::sceneOwner.destroyRetired();
        notices->showPendingNotice();
    }

    // For tests that expect a dialog to be up. Those that expect none ask `shownDialog()`
    // themselves and compare it with null.
    zid::Dialog& dialog()
    {
        zid::Dialog* shown = NoticeScreens::shownDialog();
        EXPECT_NE(shown, nullptr);
        return *shown;
    }

    // Finds a button by its exact caption among the direct children of `parent`, without going
    // into nested groups. Returns null when there is none, which some tests use to prove that a
    // button is not offered. As the caption is the key, a button whose text changes is found under
    // its new text from then on.
    zid::TextButton* buttonOf(zid::Group& parent, std::u16string_view text)
    {
        auto& children = parent.getChildren();
        for (int32_t i = 0; i < children.size; ++i)
        {
            // A dialog also holds children that are not buttons, such as its title table; the cast
            // gives null for those and they are passed over.
            auto* button = dynamic_cast<zid::TextButton*>(children.get(i));
            if (button != nullptr && textOf(*button) == text)
            {
                return button;
            }
        }
        return nullptr;
    }

    // A click at the middle of `actor` wherever it stands, through the stage's touch entry points.
    static void clickOn(zid::Actor& actor)
    {
        zid::Vector2 at(actor.getWidth() / 2, actor.getHeight() / 2);
        actor.localToStageCoordinates(at);
        const auto x = static_cast<int32_t>(at.x);
        // Touch positions count from the top and stage positions from the bottom, so the height is
        // turned over: a middle at stage height 340 is touched at 140.
        const auto y = static_cast<int32_t>(480 - at.y);
        // A click is a press and a release at the same point; the press alone would not fire the
        // button's listener. The zeros are the first pointer and the left mouse button.
        Skyloftball::screen->touchDown(x, y, 0, 0);
        Skyloftball::screen->touchUp(x, y, 0, 0);
    }

    // Looks up the dialog and the button afresh at every call, because a scene change replaces
    // both. After "Enter Match" has turned into the question, the same button must be pressed by
    // its new caption.
    void press(std::u16string_view text)
    {
        zid::TextButton* button = buttonOf(dialog(), text);
        ASSERT_NE(button, nullptr) << zid::toUtf8(text);
        clickOn(*button);
    }

    // Request bodies in the order they were sent, so index 0 is the first request since the game
    // started and matches the index that answer() takes.
    std::vector<std::u16string> bodies() const
    {
        std::vector<std::u16string> out;
        for (const auto& sent : net.sent)
        {
            out.push_back(*sent.request->getContent());
        }
        return out;
    }

    // Counts the requests whose body contains `piece` anywhere. It is a plain substring search, so
    // the piece should carry its key, as `"matchid": 3000000000` does, and not a bare number.
    size_t sentWith(std::u16string_view piece) const
    {
        const auto all = bodies();
        return static_cast<size_t>(std::count_if(all.begin(), all.end(),
                                                 [piece](const std::u16string& body)
                                                 { return body.find(piece) != std::u16string::npos; }));
    }

    // Plays the service's reply to the request sent as number `i`. The client does not act on it
    // at once but posts its result to the application, so the posted work is run here; without
    // that a test would still see the state from before the reply.
    void answer(size_t i, int32_t status, std::u16string body)
    {
        test::StatusResponse response(status, std::move(body));
        net.sent.at(i).listener->handleHttpResponse(response);
        app.runPosted();
    }

    // Same search as sentWith(), but over the datagrams given to the fake match link instead of
    // the web requests.
    size_t datagramsWith(std::string_view piece) const
    {
        return static_cast<size_t>(std::count_if(fakes.link->sent.begin(), fakes.link->sent.end(),
                                                 [piece](const std::string& d)
                                                 { return d.find(piece) != std::string::npos; }));
    }

    testing::FakeServices fakes;
    test::RecordingNet net;
    OnlineClient* client = nullptr;
    NoticeScreens* notices = nullptr;
    int64_t millis = 1000000;
};

// --- The common form.

TEST_F(NoticeGL, dialogHasTheCommonFormAboveTheScreen)
{
    // Match order 2 of the independent request is what gives the title its "independent\nmatch 2."
    // ending.
    queue(request(5));
    showOn(1);
    zid::Dialog& shown = dialog();
    EXPECT_EQ(shown.getX(), 130);
    EXPECT_EQ(shown.getY(), 300);
    EXPECT_EQ(shown.getWidth(), 400);
    EXPECT_EQ(shown.getHeight(), 165);
    EXPECT_TRUE(shown.isModal());
    EXPECT_EQ(zid::toUtf8(shown.getTitleLabel().getText().toString()),
              "Ann\nis ready to face\nyou in your independent\nmatch 2.");
    EXPECT_FLOAT_EQ(shown.getTitleLabel().getFontScaleX(), 0.7f);
    EXPECT_EQ(shown.getTitleTable().getPadTop(), 115);
    EXPECT_EQ(shown.getTitleTable().getPadLeft(), 20);
    // The last actor of a stage is drawn on top of the others and is hit first, so the dialog has
    // to be at the end of the list.
    EXPECT_EQ(Skyloftball::screen->getActors().peek(), &shown);
    zid::TextButton* enter = buttonOf(shown, u"Enter Match");
    zid::TextButton* busy = buttonOf(shown, u"I'm busy");
    ASSERT_NE(enter, nullptr);
    ASSERT_NE(busy, nullptr);
    EXPECT_EQ(enter->getX(), 10);
    EXPECT_EQ(enter->getY(), 20);
    EXPECT_EQ(busy->getX(), 270);
    EXPECT_EQ(busy->getY(), 20);
    // A request must be accepted or declined, so it offers no "Okay". Warnings about a match are
    // different: they have both "Enter Match" and "Okay".
    EXPECT_EQ(buttonOf(shown, u"Okay"), nullptr);
    EXPECT_EQ(Skyloftball::enterMatchButton, enter);
    EXPECT_TRUE(Skyloftball::firstNotificationShowing);
    // A touch beside the dialog reaches nothing behind it.
    EXPECT_EQ(Skyloftball::screen->hit(20, 20, true), &shown);
}

TEST_F(NoticeGL, rebuildingAfterScreenChangesMakesNoGLObject)
{
    queue(record({{u"coming", true}, {u"user", u"Ann"}}));
    // Shown twice before counting, so that whatever the dialogs create once and then share is
    // already there and does not enter the count.
    showOn(1);
    showOn(1);
    const size_t shared = notices->sharedResourceCount();
    EXPECT_EQ(shared, 2u);
    // Counting begins with this object, so it has to come after the warm-up above.
    zid::testing::CountingGLFunctions counted;
    using zid::GLFunctionId;
    for (int i = 0; i < 200; ++i)
    {
        // Alternates between two scenes, so every round is a real change that takes the old dialog
        // away and builds another for the same notice.
        showOn(i % 2 == 0 ? 3 : 1);
        ASSERT_NE(NoticeScreens::shownDialog(), nullptr);
    }
    EXPECT_EQ(
        counted.count({GLFunctionId::glGenTextures, GLFunctionId::glGenBuffers, GLFunctionId::glCreateShader,
                       GLFunctionId::glCreateProgram, GLFunctionId::glGenFramebuffers}),
        0);
    EXPECT_EQ(notices->sharedResourceCount(), shared);
    // Showing a notice does not use it up: after some 200 dialogs the one record is still pending.
    EXPECT_EQ(pendingCount(), 1u);
    // Released with the game's resources at the end.
    Skyloftball::releaseResources();
    EXPECT_EQ(notices->sharedResourceCount(), 0u);
}

// --- When the head notice is shown.

struct GateCase
{
    const char* name;
    int32_t scene;
    // Value given to `pastFileChooser`. The two cases for scene 60 differ in nothing else, and it
    // alone decides between them.
    bool pastChooser;
    // Number of entries placed in `loadedObjects`: 19 lets the dialog show, 18 does not.
    size_t loaded;
    bool shown;
};

// GoogleTest finds this through the parameter's namespace and prints the case's name in a failure,
// in place of the raw bytes of the struct.
void PrintTo(const GateCase& c, std::ostream* out)
{
    *out << c.name;
}

// Joins the notice fixture with the parameter, which TEST_P needs in order to run one body for
// every case.
class NoticeGate : public NoticeGL, public ::testing::WithParamInterface<GateCase>
{
};

TEST_P(NoticeGate, showsTheHeadOnlyWhereTheFrameAllows)
{
    const GateCase& c = GetParam();
    // Both conditions are set before the scene changes, because showOn() decides about the dialog
    // as its last step.
    Skyloftball::pastFileChooser = c.pastChooser;
    Skyloftball::loadedObjects.assign(c.loaded, u"item");
    queue(record({{u"winner", u"Ann"}, {u"tourney_id", int64_t{3}}}));
    showOn(c.scene);
    EXPECT_EQ(NoticeScreens::shownDialog() != nullptr, c.shown);
    EXPECT_EQ(Skyloftball::firstNotificationShowing, c.shown);
    // Held back or shown, the notice stays pending, so one that is blocked on this screen can
    // still appear on a later one.
    EXPECT_EQ(pendingCount(), 1u);
}

// The cases sit on both sides of each border: 5 shows and 6 does not, 10 does not and 11 does, 59
// shows at any time and 60 only once the chooser is past. The names become part of the test names,
// so they hold letters and digits alone.
INSTANTIATE_TEST_SUITE_P(Scenes, NoticeGate,
                         ::testing::Values(GateCase{"scene5", 5, false, 19, true},
                                           GateCase{"scene6", 6, true, 19, false},
                                           GateCase{"scene10", 10, true, 19, false},
                                           GateCase{"scene11", 11, false, 19, true},
                                           GateCase{"scene59", 59, false, 19, true},
                                           GateCase{"scene60BeforeChooser", 60, false, 19, false},
                                           GateCase{"scene60AfterChooser", 60, true, 19, true},
                                           GateCase{"profileIncomplete", 1, false, 18, false}),
                         [](const ::testing::TestParamInfo<GateCase>& param) { return param.param.name; });

TEST_F(NoticeGL, noticesFollowOneAnotherAndSurviveAScreenChange)
{
    // Two records, to show that the list is worked off from the front, one dialog at a time.
    queue(record({{u"winner", u"Ann"}, {u"tourney_id", int64_t{3}}}));
    queue(record({{u"opponent", u"Cy"}, {u"tourney_id", int64_t{3}}}));
    showOn(1);
    // The frame's end with a dialog shown builds nothing more.
    notices->showPendingNotice();
    // No frame has built the menu, so the dialog is the stage's one actor; a second dialog would
    // make this 2.
    EXPECT_EQ(Skyloftball::screen->getActors().size, static_cast<int32_t>(1));
    // The old dialog goes with its screen but the record does not, so the same head notice is
    // built again on scene 3.
    showOn(3);
    EXPECT_EQ(zid::toUtf8(dialog().getTitleLabel().getText().toString()),
              "Tournament 3\nAnn\nhas won the tournament.");
    press(u"Okay");
    EXPECT_EQ(NoticeScreens::shownDialog(), nullptr);
    EXPECT_FALSE(Skyloftball::firstNotificationShowing);
    // "Okay" removes the head and closes its dialog. The next notice waits for the end of a frame,
    // which the following call stands for.
    EXPECT_EQ(pendingCount(), 1u);
    notices->showPendingNotice();
    EXPECT_EQ(zid::toUtf8(dialog().getTitleLabel().getText().toString()),
              "Tournament 3\nCy\nis your next opponent.");
}

TEST_F(NoticeGL, buttonsClickUnlessMutedAndActAlike)
{
    for (const bool mute : {false, true})
    {
        Skyloftball::muted = mute;
        queue(record({{u"winner", u"Ann"}}));
        showOn(1);
        // The counter runs on through both rounds, so each press is measured as a difference from
        // here.
        const int before = audio.plays;
        press(u"Okay");
        EXPECT_EQ(audio.plays - before, mute ? 0 : 1) << "muted " << mute;
        EXPECT_EQ(pendingCount(), 0u);
        EXPECT_EQ(NoticeScreens::shownDialog(), nullptr);
    }
    // `muted` is static and TearDown does not restore it, so the test does.
    Skyloftball::muted = false;
}

// --- "I'm busy".

TEST_F(NoticeGL, busyDeclinesAndQueuesOneAnswerPerMatch)
{
    // 3000000000 does not fit in 32 signed bits, so an id narrowed on its way to the request or
    // the answer would fail the checks below. Both notices name this match and differ in their
    // order, 2 and 3.
    queue(request(3000000000));
    queue(record({{u"match_id", int64_t{3000000000}}, {u"user", u"Ann"}, {u"match_order", int32_t{3}}}));
    for (int i = 0; i < 2; ++i)
    {
        showOn(1);
        press(u"I'm busy");
        EXPECT_EQ(NoticeScreens::shownDialog(), nullptr);
        EXPECT_FALSE(Skyloftball::firstNotificationShowing);
    }
    EXPECT_EQ(pendingCount(), 0u);
    // Each press tells the web service, so two requests go out, while the answers for the link are
    // kept by match id and the second takes the place of the first.
    EXPECT_EQ(sentWith(u"\"matchid\": 3000000000"), 2u);
    // Locked only now, as the calls above take the same lock themselves.
    std::lock_guard<std::mutex> hold(Skyloftball::noticeLock);
    ASSERT_EQ(Skyloftball::matchesToRespond.size, 1);
    EXPECT_EQ(Skyloftball::matchesToRespond.get(3000000000), Skyloftball::Coming::No);
    EXPECT_EQ(Skyloftball::answerTags.at(3000000000).forName, u"Bob");
}

TEST_F(NoticeGL, answersAreCappedAndDroppedWhenNeverAcknowledged)
{
    // Fills the list to its cap of 32, all stamped with the same time, 1000000.
    for (int64_t id = 1; id <= 32; ++id)
    {
        EXPECT_TRUE(NoticeScreens::queueAnswer(id, u"Bob", millis));
    }
    // The 33rd match is refused because the list is full. Together with the repeated answer for
    // match 32 this leaves one line in the log.
    EXPECT_FALSE(NoticeScreens::queueAnswer(33, u"Bob", millis));
    // An id already queued still takes its answer.
    EXPECT_TRUE(NoticeScreens::queueAnswer(32, u"Bob", millis + 30000));
    EXPECT_EQ(app.lines.size(), 1u);
    // The answers for 1 to 31 are now 59999 ms old, one short of the limit, so none is dropped
    // yet.
    millis += 59999;
    notices->showPendingNotice();
    {
        std::lock_guard<std::mutex> hold(Skyloftball::noticeLock);
        EXPECT_EQ(Skyloftball::matchesToRespond.size, 32);
    }
    // At 60000 ms those 31 answers expire. Match 32 was stamped again 30000 ms later, so it is
    // only half that old and stays.
    millis += 1;
    notices->showPendingNotice();
    std::lock_guard<std::mutex> hold(Skyloftball::noticeLock);
    ASSERT_EQ(Skyloftball::matchesToRespond.size, 1);
    EXPECT_TRUE(Skyloftball::matchesToRespond.containsKey(32));
    // One line from before plus one for each of the 31 dropped answers makes 32. Match 31 is the
    // last to be logged.
    EXPECT_EQ(app.lines.size(), 32u);
    EXPECT_EQ(zid::toUtf8(app.lines.back().message),
              "No acknowledgement for match 31: its answer is dropped");
}

// --- Signing in.

TEST_F(NoticeGL, signingInAsAnotherPlayerDropsNoticesAndAnswers)
{
    // One notice and one answer belong to Bob and one of each to Carl, so signing in must sort
    // both lists by owner and not clear them or leave them alone.
    queue(request(5));
    queue(record({{u"winner", u"Ann"}}, u"Carl"));
    NoticeScreens::queueAnswer(5, u"Bob", millis);
    NoticeScreens::queueAnswer(6, u"Carl", millis);
    Skyloftball::signIn(u"abc");
    EXPECT_EQ(pendingCount(), 1u);
    {
        std::lock_guard<std::mutex> hold(Skyloftball::noticeLock);
        EXPECT_EQ(Skyloftball::matchesToRespond.size, 1);
        EXPECT_TRUE(Skyloftball::matchesToRespond.containsKey(5));
    }
    // Signing out keeps them for whoever signs in next; another name drops them.
    Skyloftball::signIn(std::u16string(Skyloftball::UNSET));
    EXPECT_EQ(pendingCount(), 1u);
    // The new name has to be stored before signIn(), which compares the owners with the name that
    // holds at that moment.
    Skyloftball::name.store(std::u16string(u"Dee"));
    Skyloftball::signIn(u"def");
    EXPECT_EQ(pendingCount(), 0u);
    std::lock_guard<std::mutex> hold(Skyloftball::noticeLock);
    EXPECT_EQ(Skyloftball::matchesToRespond.size, 0);
    EXPECT_TRUE(Skyloftball::answerTags.empty());
}

// --- "Enter Match".

TEST_F(NoticeGL, enterMatchOutsideAMatchOpensTheColourScreenOfThatMatch)
{
    // Again an id beyond 32 bits, which must survive the request, the reply and `currentMatchId`.
    queue(request(3000000000));
    showOn(1);
    press(u"Enter Match");
    ASSERT_EQ(net.sent.size(), 1u);
    EXPECT_NE(bodies()[0].find(u"\"match_id\": 3000000000"), std::u16string::npos);
    EXPECT_NE(bodies()[0].find(u"matchinfo"), std::u16string::npos);
    // The label stands for a request under way: one is added when the request is sent and it is
    // taken off when the reply arrives.
    EXPECT_EQ(std::count(Skyloftball::loadingData.begin(), Skyloftball::loadingData.end(),
                         std::u16string(NoticeScreens::MATCH_INFO_LABEL)),
              1);
    // The dialog waits for the reply.
    EXPECT_NE(NoticeScreens::shownDialog(), nullptr);
    // The fields are the host's name, the team size, the score limit and whether player 1 starts.
    // Bob is the signed-in player, so he becomes the host; "True" is accepted in spite of its
    // capital and gives starting player 1.
    answer(0, 200, u"Bob,3,7,True");
    EXPECT_EQ(Skyloftball::scene, 37);
    EXPECT_EQ(Skyloftball::currentMatchId, 3000000000);
    EXPECT_TRUE(Skyloftball::matchHost);
    EXPECT_EQ(Skyloftball::onlineMatchTeamSize, 3);
    EXPECT_EQ(Skyloftball::onlineMatchScoreLimit, 7);
    EXPECT_EQ(Skyloftball::startingPlayer, 1);
    EXPECT_FALSE(Skyloftball::isTourney);
    EXPECT_FALSE(Skyloftball::firstNotificationShowing);
    EXPECT_EQ(pendingCount(), 0u);
    EXPECT_TRUE(Skyloftball::loadingData.empty());
    // There was no lobby or live match to leave, so the link was told nothing.
    EXPECT_TRUE(fakes.link->sent.empty());
}

TEST_F(NoticeGL, twoPressesSendTwoRequestsAndTheSecondReplyRemovesNoOtherNotice)
{
    queue(request(5));
    queue(record({{u"winner", u"Ann"}}));
    showOn(1);
    press(u"Enter Match");
    press(u"Enter Match");
    ASSERT_EQ(net.sent.size(), 2u);
    // Nothing blocks a second press while the first reply is awaited, so there are two requests
    // and a label for each.
    EXPECT_EQ(std::count(Skyloftball::loadingData.begin(), Skyloftball::loadingData.end(),
                         std::u16string(NoticeScreens::MATCH_INFO_LABEL)),
              2);
    // The first reply opens the match and removes its request; the winner notice is now the head
    // of the list.
    answer(0, 200, u"Ann,3,7,true");
    EXPECT_EQ(Skyloftball::scene, 37);
    // The second reply finds its own record already gone. It may take its label away but not the
    // notice that has moved to the front.
    answer(1, 200, u"Ann,3,7,true");
    EXPECT_TRUE(Skyloftball::loadingData.empty());
    EXPECT_EQ(pendingCount(), 1u);
}

TEST_F(NoticeGL, enterMatchInTheLobbyLeavesItFirst)
{
    // The match whose lobby the player is in. The datagram that leaves it must carry this id and
    // not the one of the notice.
    Skyloftball::currentMatchId = 77;
    // This warning has no `independent_match` value, which is why the match it opens counts as a
    // tournament match below.
    queue(record({{u"match_id", int64_t{9}}, {u"warn_player", true}, {u"days_left", u"1 day"}}));
    showOn(23);
    press(u"Enter Match");
    // The lobby is left on the press, before the service has replied, so the datagram is already
    // there while the new match is still being asked for.
    ASSERT_EQ(fakes.link->sent.size(), 1u);
    EXPECT_NE(fakes.link->sent[0].find("\"connected\": false"), std::string::npos);
    EXPECT_NE(fakes.link->sent[0].find("77"), std::string::npos);
    EXPECT_EQ(net.sent.size(), 1u);
    // The host is Ann, so Bob is not; "false" makes player 2 the starting one.
    answer(0, 200, u"Ann,2,5,false");
    EXPECT_EQ(Skyloftball::scene, 37);
    EXPECT_EQ(Skyloftball::currentMatchId, 9);
    EXPECT_FALSE(Skyloftball::matchHost);
    EXPECT_TRUE(Skyloftball::isTourney);
    EXPECT_EQ(Skyloftball::startingPlayer, 2);
}

TEST_F(NoticeGL, enterMatchDuringALiveMatchAsksThenGivesItUp)
{
    Skyloftball::currentMatchId = 77;
    Skyloftball::matchHost = true;
    queue(request(5));
    showOn(15);
    // Scene 15 with `online` set is a live match, which a single press must not give up.
    Skyloftball::online = true;
    press(u"Enter Match");
    // The first press only changes the caption into a question. Nothing has gone to the service or
    // the link yet.
    EXPECT_EQ(zid::toUtf8(textOf(*Skyloftball::enterMatchButton)), "Confirm Curent Loss");
    EXPECT_TRUE(net.sent.empty());
    EXPECT_TRUE(fakes.link->sent.empty());
    // A screen change between the presses starts the rule afresh.
    showOn(15);
    // The new dialog has a new button with its first caption, so the press that follows asks again
    // and does not count as the confirmation.
    EXPECT_EQ(zid::toUtf8(textOf(*Skyloftball::enterMatchButton)), "Enter Match");
    press(u"Enter Match");
    EXPECT_TRUE(net.sent.empty());
    press(u"Confirm Curent Loss");
    EXPECT_FALSE(Skyloftball::online);
    // The forfeit goes out five times over the link.
    EXPECT_EQ(datagramsWith("forfeit"), 5u);
    // The order matters: the live match is given up first, and only then is the other one asked
    // for.
    ASSERT_EQ(net.sent.size(), 2u);
    EXPECT_NE(bodies()[0].find(u"dropplayer1"), std::u16string::npos);
    EXPECT_NE(bodies()[1].find(u"matchinfo"), std::u16string::npos);
}

// The give-up goes through the match link's own forfeit, whatever the link is.
TEST_F(NoticeGL, enterMatchGivesTheLiveMatchUpThroughTheLinksForfeit)
{
    // Switches the fake link to a forfeit of its own that counts calls and sends no datagrams.
    // Were the notice code to build the forfeit datagrams itself, the two checks at the end would
    // show it.
    fakes.link->ownForfeit = true;
    Skyloftball::currentMatchId = 77;
    queue(request(5));
    showOn(15);
    Skyloftball::online = true;
    press(u"Enter Match");
    press(u"Confirm Curent Loss");
    EXPECT_EQ(fakes.link->forfeits, 1);
    EXPECT_EQ(datagramsWith("forfeit"), 0u);
}

struct ReplyCase
{
    const char* name;
    // HTTP status of the reply, with 0 standing for a request that fails without one.
    int32_t status;
    std::u16string body;
    // Expected after the reply: the scene, whether the record and dialog remain, the flags.
    int32_t scene;
    // Also tells which match must be current afterwards: the notice's match 5 when the record is
    // gone, or the earlier 77 when it is kept.
    bool kept;
    // This and the next flag are compared only when the record is removed.
    bool deleted;
    bool ended;
};

void PrintTo(const ReplyCase& c, std::ostream* out)
{
    *out << c.name;
}

class EnterMatchReplies : public NoticeGL, public ::testing::WithParamInterface<ReplyCase>
{
};

// Starts from an earlier match that Bob hosted, so that a reply which forgets to set the id or the
// host flag is seen by the values it leaves behind.
TEST_P(EnterMatchReplies, applyTheirOutcomeToTheNoticesOwnMatch)
{
    const ReplyCase& c = GetParam();
    // The previous match, which no outcome may open.
    Skyloftball::currentMatchId = 77;
    Skyloftball::matchHost = true;
    queue(request(5));
    showOn(3);
    press(u"Enter Match");
    ASSERT_EQ(net.sent.size(), 1u);
    // A failed request reaches the listener by another method, so it cannot go through answer();
    // its result is posted all the same and must be run.
    if (c.status == 0)
    {
        net.sent[0].listener->failed(std::make_exception_ptr(zid::ZidRuntimeException("refused")));
        app.runPosted();
    }
    else
    {
        answer(0, c.status, c.body);
    }
    EXPECT_EQ(Skyloftball::scene, c.scene);
    EXPECT_EQ(pendingCount(), c.kept ? 1u : 0u);
    EXPECT_EQ(NoticeScreens::shownDialog() != nullptr, c.kept);
    EXPECT_EQ(Skyloftball::firstNotificationShowing, c.kept);
    EXPECT_TRUE(Skyloftball::loadingData.empty());
    if (!c.kept)
    {
        EXPECT_EQ(Skyloftball::currentMatchId, 5);
        EXPECT_EQ(Skyloftball::deletedMatch, c.deleted);
        EXPECT_EQ(Skyloftball::matchEnded, c.ended);
    }
    else
    {
        EXPECT_EQ(Skyloftball::currentMatchId, 77);
    }
    // Scene 23 is where the 404 and 500 replies lead. The host flag set at the start belonged to
    // match 77 and must not carry over.
    if (c.scene == 23)
    {
        EXPECT_FALSE(Skyloftball::matchHost);
    }
    // No membership write from any outcome.
    EXPECT_EQ(net.sent.size(), 1u);
}

// A full reply opens scene 37, and a 404 or a 500 leads to scene 23 with its own flag; these three
// remove the notice. No reply, too few fields or a number that does not parse change nothing but
// the label, so the player can press again.
INSTANTIATE_TEST_SUITE_P(Outcomes, EnterMatchReplies,
                         ::testing::Values(ReplyCase{"found", 200, u"Ann,3,7,true", 37, false, false, false},
                                           ReplyCase{"gone", 404, u"", 23, false, true, false},
                                           ReplyCase{"refused", 500, u"oops", 23, false, false, true},
                                           ReplyCase{"failed", 0, u"", 3, true, false, false},
                                           ReplyCase{"threeFields", 200, u"Ann,3,7", 3, true, false, false},
                                           ReplyCase{"notANumber", 200, u"Ann,x,7,true", 3, true, false,
                                                     false}),
                         [](const ::testing::TestParamInfo<ReplyCase>& param) { return param.param.name; });

TEST_F(NoticeGL, lateMatchInfoReplyLeavesTheNewScreenAndTheRecord)
{
    queue(request(5));
    showOn(3);
    press(u"Enter Match");
    // The player has moved on before the reply comes. It must then neither pull them to scene 37
    // nor remove the notice, which has not been dealt with.
    Skyloftball::changeScene(15);
    answer(0, 200, u"Ann,3,7,true");
    EXPECT_EQ(Skyloftball::scene, 15);
    EXPECT_EQ(pendingCount(), 1u);
    EXPECT_TRUE(Skyloftball::loadingData.empty());
}

TEST_F(NoticeGL, replyAfterOkayRemovesNoOtherNotice)
{
    queue(record({{u"match_id", int64_t{5}}, {u"warn_player", true}, {u"days_left", u"3 days"}}));
    queue(record({{u"winner", u"Ann"}}));
    showOn(3);
    press(u"Enter Match");
    press(u"Okay");
    // The winner notice now has the dialog. A reply that removed whatever notice is shown, and not
    // the one it was asked for, would take this one.
    notices->showPendingNotice();
    answer(0, 200, u"Ann,3,7,true");
    EXPECT_EQ(pendingCount(), 1u);
    std::lock_guard<std::mutex> hold(Skyloftball::noticeLock);
    EXPECT_TRUE(Skyloftball::notifications_.front().values.contains(u"winner"));
}

// --- Copies the server sent before it saw the answer.

// The server repeats a notice until it is answered: answerable kinds every 500 ms until the
// answer, the others three times 150 ms apart. A copy arriving after the player removed the notice
// must not show it again; an answerable one gets the answer a pending copy gets.
using AnswerOf = std::string (*)(link::LinkDatagramBuilder&, const link::Sender&);

// One kind of notice with one way to remove it. The test sends `datagram` again at set times after
// the removal and `other` once, to see which are taken as copies.
struct RepeatCase
{
    const char* name;
    // The notice as the server sends it, and another one of its kind.
    std::string_view datagram;
    // Differs from `datagram` in a single value, so a comparison that leaves that value out would
    // wrongly take it for a copy.
    std::string_view other;
    // How the player removes it: a button, then for "Enter Match" the match-info reply's status.
    std::u16string_view button;
    // 0 where the button removes the notice at once and no reply is needed for it.
    int32_t replyStatus;
    // The answer a copy gets, or none.
    AnswerOf answer;
};

void PrintTo(const RepeatCase& c, std::ostream* out)
{
    *out << c.name;
}

// Adds a receiving side to the fixture: datagrams go through the real dispatcher into the same
// shared state the dialogs read, and what it sends back is kept by `transport`. The members are
// built in the order they are declared, so the transport and the log come before the sender, and
// the sender before the dispatcher.
class NoticeRepeats : public NoticeGL, public ::testing::WithParamInterface<RepeatCase>
{
protected:
    void dispatch(std::string_view datagram) { dispatcher.dispatch(datagram, state); }

    // Returns a copy made under the transport's own lock, so the caller can compare it after the
    // lock is released.
    std::vector<std::string> answers()
    {
        std::lock_guard<std::mutex> hold(transport.lock);
        return transport.sent;
    }

    link::testing::RecordingLog linkLog;
    link::testing::RecordingTransport transport;
    link::DatagramSender sender{&transport, linkLog};
    link::DatagramDispatcher dispatcher{sender, linkLog};
    // The second argument is called when a notice is taken in; here it has nothing to do.
    link::LinkShared::Receiver state{Skyloftball::linkShared, [] {}};
};

TEST_P(NoticeRepeats, aCopyAfterTheRemovalIsAnsweredNotShownUntilTheMomentHasPassed)
{
    const RepeatCase& c = GetParam();
    dispatch(c.datagram);
    ASSERT_EQ(pendingCount(), 1u);
    showOn(1);
    press(c.button);
    if (c.replyStatus != 0)
    {
        ASSERT_EQ(net.sent.size(), 1u);
        answer(0, c.replyStatus, u"Ann,3,7,true");
    }
    ASSERT_EQ(pendingCount(), 0u);
    // A first arrival is only queued, and removing it sends nothing over this transport either.
    // Answers go out in reply to later copies.
    EXPECT_TRUE(answers().empty());

    // The expected bytes come from the same builder, with the digest and name the receiver itself
    // reports, so whole datagrams are compared.
    std::vector<std::string> expected;
    if (c.answer != nullptr)
    {
        link::LinkDatagramBuilder builder;
        const std::string digest = state.lumcodeDigest();
        const std::u16string player = state.name();
        expected.push_back(c.answer(builder, link::Sender{digest, player}));
    }
    // The next copies, within the moment: answered as a pending one is, never queued.
    millis += 150;
    dispatch(c.datagram);
    EXPECT_EQ(pendingCount(), 0u);
    EXPECT_EQ(answers(), expected);
    // With the 150 added before, this makes RECENT_NOTICE_MILLIS - 1 since the removal: the last
    // millisecond in which a copy is still recognised.
    millis += link::RECENT_NOTICE_MILLIS - 151;
    dispatch(c.datagram);
    EXPECT_EQ(pendingCount(), 0u);
    if (c.answer != nullptr)
    {
        // Every copy is answered, not just the first, because an earlier answer may have been
        // lost. The second one is the same text again.
        expected.push_back(expected.front());
    }
    EXPECT_EQ(answers(), expected);
    // Another notice of the kind is never swallowed.
    dispatch(c.other);
    EXPECT_EQ(pendingCount(), 1u);
    EXPECT_EQ(answers(), expected);

    // Once the moment has passed, a copy is a new notice again.
    millis += 1;
    // Exactly RECENT_NOTICE_MILLIS after the removal. The copies in between did not restart the
    // count, or this one would be swallowed too. It joins the other notice, which makes 2 pending,
    // and as a new notice it gets no answer.
    dispatch(c.datagram);
    EXPECT_EQ(pendingCount(), 2u);
    EXPECT_EQ(answers(), expected);
}

// Shared by the four warning cases, which differ in how the notice is removed: "Okay", or "Enter
// Match" with a reply of 200, 404 or 500. Each of these ways must be remembered.
constexpr std::string_view WARNING =
    R"({"game": "skyloftball", "warn_player": true, "match_id": 5, "user": "Bob",
    "match_order": 2, "days_left": "2 days", "independent_match": true})";
// The same warning for match 8 instead of 5.
constexpr std::string_view OTHER_WARNING = R"({"game": "skyloftball", "warn_player": true, "match_id": 8,
    "user": "Bob", "match_order": 2, "days_left": "2 days", "independent_match": true})";

// The kinds without an answer come first, then the four that the server repeats until answered.
// Those lambdas capture nothing, so they convert to the plain function pointer of the case. The
// answer to a beaten level names the player and the level but not the time, yet a notice with
// another time is still a different one.
INSTANTIATE_TEST_SUITE_P(
    KindsAndRemovals, NoticeRepeats,
    ::testing::Values(
        RepeatCase{
            "bracketAdvance",
            R"({"game": "skyloftball", "tourney_match_bracket_advance": true, "user": "Bob", "tourney_id": 3})",
            R"({"game": "skyloftball", "tourney_match_bracket_advance": true, "user": "Bob", "tourney_id": 4})",
            u"Okay", 0, nullptr},
        RepeatCase{"tourneyDefaultWinner",
                   R"({"game": "skyloftball", "default_winner": "Bob", "user": "Bob", "tourney_id": 3})",
                   R"({"game": "skyloftball", "default_winner": "Ann", "user": "Bob", "tourney_id": 3})",
                   u"Okay", 0, nullptr},
        RepeatCase{"matchDefaultWinner",
                   R"({"game": "skyloftball", "default_winner": "Ann", "match_id": 5, "user": "Bob",
                       "match_order": 2, "independent_match": true})",
                   R"({"game": "skyloftball", "default_winner": "No Contest", "match_id": 5, "user": "Bob",
                       "match_order": 2, "independent_match": true})",
                   u"Okay", 0, nullptr},
        RepeatCase{"warningOkay", WARNING, OTHER_WARNING, u"Okay", 0, nullptr},
        RepeatCase{"warningEntered", WARNING, OTHER_WARNING, u"Enter Match", 200, nullptr},
        RepeatCase{"warningEnteredGone", WARNING, OTHER_WARNING, u"Enter Match", 404, nullptr},
        RepeatCase{"warningEnteredEnded", WARNING, OTHER_WARNING, u"Enter Match", 500, nullptr},
        RepeatCase{"blockedMatch",
                   R"({"game": "skyloftball", "blocked_match": "won", "user": "Bob", "match_id": 5,
                       "blocked_opponent": "Ann", "blocked_by_you": false, "blocked_each_other": false,
                       "independent_match": true, "tourney_ended": false, "match_order": null, "tourney_id": null})",
                   R"({"game": "skyloftball", "blocked_match": "won", "user": "Bob", "match_id": 5,
                       "blocked_opponent": "Ann", "blocked_by_you": false, "blocked_each_other": false,
                       "independent_match": true, "tourney_ended": false, "match_order": 3, "tourney_id": null})",
                   u"Okay", 0, nullptr},
        RepeatCase{"tourneyWinner",
                   R"({"game": "skyloftball", "winner": "Ann", "user": "Bob", "tourney_id": 3})",
                   R"({"game": "skyloftball", "winner": "Cy", "user": "Bob", "tourney_id": 3})", u"Okay", 0,
                   nullptr},
        RepeatCase{"tourneyOpponent",
                   R"({"game": "skyloftball", "opponent": "Ann", "user": "Bob", "tourney_id": 3})",
                   R"({"game": "skyloftball", "opponent": "Ann", "user": "Bob", "tourney_id": 9})", u"Okay",
                   0, nullptr},
        RepeatCase{
            "beaten",
            R"({"game": "skyloftball", "check_beaten": true, "user": "Ann", "time": "0:02", "level": 3})",
            R"({"game": "skyloftball", "check_beaten": true, "user": "Ann", "time": "0:01", "level": 3})",
            u"Okay", 0,
            [](link::LinkDatagramBuilder& b, const link::Sender& from)
            { return std::string(b.stopBeaten(from, u"Ann", 3)); }},
        RepeatCase{"newLevel",
                   R"({"game": "skyloftball", "new_hspl": true, "user": "Ann", "time": "1:00", "level": 9})",
                   R"({"game": "skyloftball", "new_hspl": true, "user": "Cy", "time": "1:00", "level": 9})",
                   u"Okay", 0,
                   [](link::LinkDatagramBuilder& b, const link::Sender& from)
                   { return std::string(b.stopNewLevel(from, u"Ann", 9)); }},
        RepeatCase{"coming", R"({"game": "skyloftball", "coming": true, "user": "Ann", "match_id": 6})",
                   R"({"game": "skyloftball", "coming": true, "user": "Ann", "match_id": 7})", u"Okay", 0,
                   [](link::LinkDatagramBuilder& b, const link::Sender& from)
                   { return std::string(b.okay(from, 6)); }},
        RepeatCase{"requestDeclined",
                   R"({"game": "skyloftball", "add_notification": true, "match_id": 6, "user": "Ann",
                       "match_order": 1, "independent_match": false})",
                   R"({"game": "skyloftball", "add_notification": true, "match_id": 7, "user": "Ann",
                       "match_order": 1, "independent_match": false})",
                   u"I'm busy", 0,
                   [](link::LinkDatagramBuilder& b, const link::Sender& from)
                   { return std::string(b.stopNotifications(from, 6)); }}),
    [](const ::testing::TestParamInfo<RepeatCase>& param) { return param.param.name; });

TEST_F(NoticeGL, aRemovedNoticeIsNotKeptForAnotherPlayer)
{
    link::testing::RecordingLog linkLog;
    link::testing::RecordingTransport transport;
    link::DatagramSender sender{&transport, linkLog};
    link::DatagramDispatcher dispatcher{sender, linkLog};
    link::LinkShared::Receiver state{Skyloftball::linkShared, [] {}};
    // The same text is sent twice, and the clock does not move between, so the change of player is
    // the one reason why the second is taken as new.
    const std::string_view winner =
        R"({"game": "skyloftball", "winner": "Ann", "user": "Cy", "tourney_id": 3})";
    dispatcher.dispatch(winner, state);
    showOn(1);
    press(u"Okay");
    Skyloftball::name.store(std::u16string(u"Dee"));
    // Signing in under another name forgets what Bob removed; otherwise Dee would miss a notice
    // she has not seen.
    Skyloftball::signIn(u"def");
    dispatcher.dispatch(winner, state);
    EXPECT_EQ(pendingCount(), 1u);
    EXPECT_TRUE(transport.sent.empty());
}

// --- The notification settings.

struct PageCase
{
    const char* name;
    std::u16string body;
    // Counted from 0. The index of the page's first entry is 7 times this.
    int32_t page;
    std::vector<std::u16string> captions;
    bool next;
};

void PrintTo(const PageCase& c, std::ostream* out)
{
    *out << c.name;
}

// Feeds a settings reply to the loader and reads back the page of buttons that is built from it.
class SettingsPages : public NoticeGL, public ::testing::WithParamInterface<PageCase>
{
};

TEST_P(SettingsPages, showSevenEntriesAPage)
{
    const PageCase& c = GetParam();
    Skyloftball::notificationPage = c.page;
    // Page and first index are two separate values that must agree: page 2 begins at entry 14.
    Skyloftball::notificationInd = 7 * c.page;
    Skyloftball::changeScene(43);
    auto loader = notices->notificationSettingsLoader();
    // Calls the loader directly, with no request behind it. Its result is posted like that of a
    // real reply, so scene 44 is reached only after the posted work has run.
    loader->replied(200, c.body);
    app.runPosted();
    ASSERT_EQ(Skyloftball::scene, 44);
    notices->notifications();
    std::vector<std::u16string> captions;
    std::vector<float> rows;
    bool next = false;
    bool back = false;
    auto& actors = Skyloftball::screen->getActors();
    for (int32_t i = 0; i < actors.size; ++i)
    {
        auto* button = dynamic_cast<zid::TextButton*>(actors.get(i));
        // The settings page consists of text buttons alone; another kind of actor would fail here.
        ASSERT_NE(button, nullptr);
        const std::u16string text = textOf(*button);
        if (text == u"Next")
        {
            next = true;
            EXPECT_EQ(button->getX(), 350);
        }
        else if (text == u"Back")
        {
            back = true;
            EXPECT_EQ(button->getX(), 210);
            EXPECT_EQ(button->getY(), 60);
        }
        else
        {
            // Anything but "Next" and "Back" is a setting. Captions and heights are gathered in
            // the order the buttons were added, which must be the order of the list.
            captions.push_back(text);
            rows.push_back(button->getY());
            EXPECT_EQ(button->getX(), 8);
        }
    }
    EXPECT_TRUE(back);
    EXPECT_EQ(next, c.next);
    EXPECT_EQ(captions, c.captions);
    for (size_t r = 0; r < rows.size(); ++r)
    {
        // Rows go down from 364 in steps of 40, so the seventh is at 364 - 240 = 124, still above
        // "Back" at 60.
        EXPECT_EQ(rows[r], 364 - 40 * static_cast<float>(r));
    }
}

// On and off in turn, so a list shifted by one entry would show in every caption. The mixed
// capitals check that "true" is read in any case.
const std::u16string FIFTEEN =
    u"true,false,TRUE,false,True,false,true,false,true,false,true,false,true,false,tRUE";

// Fifteen values fill pages of 7, 7 and 1, so the second page still has "Next". A space before
// "true" makes the value off. An empty body counts as one entry that is off, while commas alone
// give none. The 22nd value would open a fourth page, but there are only 15 captions, so that page
// is empty.
INSTANTIATE_TEST_SUITE_P(
    Bodies, SettingsPages,
    ::testing::Values(
        PageCase{"fifteenFirstPage",
                 FIFTEEN,
                 0,
                 {u"Match Emails: On", u"Match Notifications: Off", u"Tournament Emails: On",
                  u"Tournament Notifications: Off", u"Beaten Level Emails: On",
                  u"Beaten Level Notifications: Off", u"New HSPL Emails: On"},
                 true},
        PageCase{"fifteenSecondPage",
                 FIFTEEN,
                 1,
                 {u"New HSPL Notifications: Off", u"Tournament Winner Emails: On",
                  u"Tournament Winner Notifications: Off", u"Match Default Winner Emails: On",
                  u"Match Default Winner Notifications: Off", u"Tournament Default Winner Emails: On",
                  u"Tournament Default Winner Notifications: Off"},
                 true},
        PageCase{"fifteenLastPage", FIFTEEN, 2, {u"Send Notifications: On"}, false},
        PageCase{"sevenOnOnePage",
                 u"true,true,true,true,true,true, true",
                 0,
                 {u"Match Emails: On", u"Match Notifications: On", u"Tournament Emails: On",
                  u"Tournament Notifications: On", u"Beaten Level Emails: On",
                  u"Beaten Level Notifications: On", u"New HSPL Emails: Off"},
                 false},
        PageCase{"emptyBody", u"", 0, {u"Match Emails: Off"}, false},
        PageCase{"commasOnly", u",,,", 0, {}, false},
        PageCase{
            "twentyTwoValuesFourthPageEmpty",
            u"true,true,true,true,true,true,true,true,true,true,true,true,true,true,true,true,true,true,true,"
            u"true,true,true",
            3,
            {},
            false}),
    [](const ::testing::TestParamInfo<PageCase>& param) { return param.param.name; });

TEST_F(NoticeGL, settingsPagesTurnAndBackLeavesFromTheFirst)
{
    Skyloftball::notificationResults.assign(15, true);
    Skyloftball::changeScene(44);
    notices->notifications();
    clickOn(*buttonOf(Skyloftball::screen->getRoot(), u"Next"));
    EXPECT_EQ(Skyloftball::notificationPage, 1);
    EXPECT_EQ(Skyloftball::notificationInd, 7);
    EXPECT_EQ(Skyloftball::scene, 44);
    // The click asked for scene 44 again. The old page is cleared away first, so that the buttons
    // looked up next are those of the new one.
    Skyloftball::sceneOwner.destroyRetired();
    notices->notifications();
    clickOn(*buttonOf(Skyloftball::screen->getRoot(), u"Back"));
    EXPECT_EQ(Skyloftball::notificationPage, 0);
    EXPECT_EQ(Skyloftball::scene, 44);
    Skyloftball::sceneOwner.destroyRetired();
    notices->notifications();
    clickOn(*buttonOf(Skyloftball::screen->getRoot(), u"Back"));
    // "Back" goes one page down while there is one and leaves for the main menu from page 0.
    EXPECT_EQ(Skyloftball::scene, 1);
    // Turning pages works on the list already held and asks the service for nothing.
    EXPECT_TRUE(net.sent.empty());
}

TEST_F(NoticeGL, togglesAskTheServiceAndSendNotificationsFlipsFirst)
{
    Skyloftball::notificationResults.assign(15, false);
    Skyloftball::sendNotifications = false;
    // Page 2 starts at entry 14, "Send Notifications", the one setting that also has a local
    // value.
    Skyloftball::notificationPage = 2;
    Skyloftball::notificationInd = 14;
    Skyloftball::changeScene(44);
    notices->notifications();
    clickOn(*buttonOf(Skyloftball::screen->getRoot(), u"Send Notifications: Off"));
    // The local value changes at the click, before the service has replied.
    EXPECT_TRUE(Skyloftball::sendNotifications);
    ASSERT_EQ(net.sent.size(), 1u);
    EXPECT_NE(bodies()[0].find(u"\"send_notifications\""), std::u16string::npos);
    answer(0, 200, u"");
    // A successful change goes back to scene 43 to fetch the list anew, and the page is kept so
    // the player returns to the same place.
    EXPECT_EQ(Skyloftball::scene, 43);
    EXPECT_EQ(Skyloftball::notificationPage, 2);
    // In no-save mode only the local value flips.
    Skyloftball::noSave = true;
    Skyloftball::changeScene(44);
    Skyloftball::sceneOwner.destroyRetired();
    notices->notifications();
    // The caption still says "Off" because it comes from the fetched list, which no reply has
    // changed, while the local value is on. The click turns that local value off again.
    clickOn(*buttonOf(Skyloftball::screen->getRoot(), u"Send Notifications: Off"));
    EXPECT_FALSE(Skyloftball::sendNotifications);
    // Still the one request from before, as no-save mode sends none.
    EXPECT_EQ(net.sent.size(), 1u);
    Skyloftball::notificationPage = 0;
    Skyloftball::notificationInd = 0;
    Skyloftball::noSave = false;
    Skyloftball::changeScene(44);
    Skyloftball::sceneOwner.destroyRetired();
    notices->notifications();
    // An ordinary setting, on the first page: it goes to the service under its own key once
    // no-save mode is off.
    clickOn(*buttonOf(Skyloftball::screen->getRoot(), u"Tournament Notifications: Off"));
    ASSERT_EQ(net.sent.size(), 2u);
    EXPECT_NE(bodies()[1].find(u"\"inapp_tourney\""), std::u16string::npos);
}

TEST_F(NoticeGL, failedFetchShowsTheListHeldAndLateRepliesStayAway)
{
    // A list held from before, with values that differ so that a reset or a refill would be
    // noticed.
    Skyloftball::notificationResults = {true, false};
    Skyloftball::changeScene(43);
    notices->notificationSettingsLoader()->replied(500, u"no");
    app.runPosted();
    EXPECT_EQ(Skyloftball::scene, 44);
    EXPECT_EQ(Skyloftball::notificationResults, (std::vector<bool>{true, false}));
    Skyloftball::changeScene(43);
    // A request that gets no reply at all ends like the 500 above: the list screen opens with what
    // is held.
    notices->notificationSettingsLoader()->failed();
    app.runPosted();
    EXPECT_EQ(Skyloftball::scene, 44);
    // A reply that arrives after the player left moves nobody.
    Skyloftball::changeScene(43);
    // The loader is made while scene 43 is showing, and its reply comes after the move to 15. It
    // must check where the player is before it changes the scene.
    auto late = notices->notificationSettingsLoader();
    Skyloftball::changeScene(15);
    late->replied(200, u"false");
    app.runPosted();
    EXPECT_EQ(Skyloftball::scene, 15);
}

} // namespace
} // namespace skyloftball
