// Every normal end of a signed-in game closes its match session first: Quit on the menu, the
// window's close button, SIGTERM and SIGINT. The server then frees the session at once (it would
// otherwise hold it for a day, and an account has only a few); the program ends with 0.

#include "RunFixture.hpp"

#include <chrono>
#include <csignal>
#include <functional>
#include <ostream>
#include <string>

namespace skyloftball::e2e
{
namespace
{

constexpr std::pair<int, int> SIGNED_IN_QUIT{220, 90};
// The server frees a session as soon as its close_notify is read; the rest is the program's end.
constexpr std::chrono::milliseconds FREED_WITHIN{2000};

struct EndCase
{
    const char* name;
    const char* what;
    std::function<void(GameProcess&, GameScreen&, unsigned long)> end;
};

void PrintTo(const EndCase& c, std::ostream* out)
{
    *out << c.name;
}

class SessionEndRun : public ServedRunFixture, public ::testing::WithParamInterface<EndCase>
{
};

TEST_P(SessionEndRun, closesTheSessionBeforeTheProgramEnds)
{
    ASSERT_NO_FATAL_FAILURE(fixProfile(codeFile));
    GameProcess game(scratch, "game");
    unsigned long window = 0;
    ASSERT_NO_FATAL_FAILURE(startSignedIn(game, window));
    ASSERT_TRUE(waitUntil([&] { return server->openSessions() == 1; }, STEP_LIMIT))
        << server->openSessions() << " sessions\n"
        << game.output();

    GetParam().end(game, screen, window);
    ASSERT_NO_FATAL_FAILURE(expectExitZero(game, GetParam().what));
    EXPECT_TRUE(waitUntil([&] { return server->openSessions() == 0; }, FREED_WITHIN))
        << server->openSessions() << " sessions left open\n"
        << game.output();
    EXPECT_EQ(game.countLines("[Main UDP Thread] Stopped"), 1u) << game.output();
}

INSTANTIATE_TEST_SUITE_P(
    Ends, SessionEndRun,
    ::testing::Values(
        EndCase{"quit", "after a click on Quit",
                [](GameProcess&, GameScreen& screen, unsigned long window)
                { screen.clickAt(window, SIGNED_IN_QUIT.first, SIGNED_IN_QUIT.second); }},
        EndCase{"closeButton", "after the close request",
                [](GameProcess&, GameScreen& screen, unsigned long window) { screen.close(window); }},
        EndCase{"sigterm", "after SIGTERM",
                [](GameProcess& game, GameScreen&, unsigned long) { ::kill(game.pid(), SIGTERM); }},
        EndCase{"sigint", "after SIGINT",
                [](GameProcess& game, GameScreen&, unsigned long) { ::kill(game.pid(), SIGINT); }}),
    [](const ::testing::TestParamInfo<EndCase>& param) { return std::string(param.param.name); });

} // namespace
} // namespace skyloftball::e2e
