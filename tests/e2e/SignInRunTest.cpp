// Signing in as the run command does: the game started with a sign-in code file against the real
// web service. An accepted code loads the whole profile and shows the signed-in menu with the
// player's name; a code the service refuses, or the code of a locked account, leaves the menu
// signed out with its notice on the Enter Code button, for that one build of the menu only.

#include "GameTrace.hpp"
#include "RunFixture.hpp"

#include <fstream>
#include <ostream>

namespace skyloftball::e2e
{
namespace
{

// The Enter Code button's place on the signed-out menu, with room for a two-line notice.
constexpr Area ENTER_CODE{395, 70, 200, 70};
constexpr std::pair<int, int> OPEN_CODE_FILE{220, 210};
constexpr std::pair<int, int> SIGNED_IN_QUIT{220, 90};
constexpr std::pair<int, int> SIGNED_OUT_QUIT{220, 170};
// Where the code-file chooser stands over the menu.
constexpr Area MIDDLE{200, 200, 240, 80};
// The scenes of the main menu and of the code-file chooser.
constexpr int MAIN_MENU = 1;
constexpr int CODE_FILE_CHOOSER = 9;

using SignInRun = ServedRunFixture;

// The profile's colours and team size fixed, so that the menu looks the same on every run (two
// players a side keep the attract match from covering much of it).
TEST_F(SignInRun, theCodeFileSignsInToTheSignedInMenuWithThePlayersName)
{
    ASSERT_NO_FATAL_FAILURE(fixProfile(codeFile, 5));
    GameProcess game(scratch, "game");
    const unsigned long window = launch(game, settings(), {codeFile.string()});
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(game.waitForLines("[Load]", 19, STEP_LIMIT)) << game.output();
    screen.restPointer(window);
    const Comparison menu = screen.waitForPicture(window, "signed-in-menu", Area{}, Match::Colours,
                                                  PICTURE_LIMIT, UNDER_THE_MATCH);
    EXPECT_TRUE(menu.matches) << menu.note;
    screen.keepScreenshot(window, "main-menu");
    // Each item once, nothing refused, nothing failed.
    EXPECT_EQ(game.countLines("[Load]"), 19u) << game.output();
    EXPECT_EQ(game.countLines("[Error]"), 0u) << game.output();
    EXPECT_EQ(game.countLines("[getData]"), 0u) << game.output();

    screen.clickAt(window, SIGNED_IN_QUIT.first, SIGNED_IN_QUIT.second);
    expectExitZero(game, "after a click on Quit");
}

struct RefusedCase
{
    const char* name;
    bool lockAccount;
    const char* code;
    const char* notice;
};

// The case by its name where a test's parameter is printed (a failure, the test list).
void PrintTo(const RefusedCase& given, std::ostream* out)
{
    *out << given.name;
}

class RefusedSignIn : public SignInRun, public ::testing::WithParamInterface<RefusedCase>
{
protected:
    // Waits until the Enter Code button's place shows the golden `name`, its field compared
    // around the attract match's members where the trace puts them: on the signed-out menu they
    // stand still, and one standing on the button would keep it from ever matching. The text is
    // drawn over them and is compared everywhere.
    Comparison waitForButton(GameTrace& trace, unsigned long window, const std::string& name)
    {
        Comparison last;
        waitUntil(
            [&]
            {
                const TracedState& state = trace.latest();
                std::vector<Area> masks;
                for (const TracedMember& m : state.members)
                {
                    // The disc, or the holder's with its rings and the frisbee at its side.
                    const int reach = m.id == state.holder ? 60 : 27;
                    masks.push_back(Area{static_cast<int>(m.x) - reach, static_cast<int>(m.y) - reach,
                                         2 * reach, 2 * reach});
                }
                last = screen.compare(window, name, ENTER_CODE, Match::Strokes, masks);
                return last.matches;
            },
            PICTURE_LIMIT);
        return last;
    }
};

// The notice shows on the first signed-out menu; the menu built after the code-file chooser is
// cancelled shows "Enter Code" again. Quit then ends the program with 0.
TEST_P(RefusedSignIn, showsItsNoticeOnce)
{
    const RefusedCase& given = GetParam();
    std::filesystem::path used = codeFile;
    if (given.lockAccount)
    {
        server->lockPlayer("ann");
    }
    else
    {
        used = scratch / "wrong.lumcode";
        std::ofstream(used) << given.code << "\n";
    }
    GameProcess game(scratch, "game");
    const unsigned long window = launch(game, settings(), {used.string()});
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(game.waitForLines("[getData]", 1, STEP_LIMIT)) << game.output();
    screen.restPointer(window);
    GameTrace trace(game.traceFile());
    const Comparison notice = waitForButton(trace, window, given.notice);
    ASSERT_TRUE(notice.matches) << notice.note;
    const Comparison other = screen.compare(window, "enter-code", ENTER_CODE, Match::Shapes);
    EXPECT_FALSE(other.matches) << "the notice looks like Enter Code: " << other.note;
    EXPECT_EQ(game.countLines("[Load]"), 0u) << game.output();

    // The chooser covers the menu; Escape cancels it and the menu is built again. The chooser
    // takes the keyboard when it is first drawn, so the Escape waits until it shows (the menu's
    // attract match keeps the window changing before that).
    trace.latest();
    const uint32_t menuColour = screen.grab(window, MIDDLE).commonest();
    screen.clickAt(window, OPEN_CODE_FILE.first, OPEN_CODE_FILE.second);
    ASSERT_TRUE(trace.waitFor([](const TracedState& s) { return s.scene == CODE_FILE_CHOOSER; }, STEP_LIMIT))
        << game.output();
    ASSERT_TRUE(waitUntil([&] { return screen.grab(window, MIDDLE).commonest() != menuColour; }, STEP_LIMIT))
        << "no chooser";
    screen.pressKey("Escape");
    screen.restPointer(window);
    ASSERT_TRUE(trace.waitFor([](const TracedState& s) { return s.scene == MAIN_MENU; }, STEP_LIMIT))
        << "the chooser did not close";
    const Comparison again = waitForButton(trace, window, "enter-code");
    EXPECT_TRUE(again.matches) << again.note;
    EXPECT_EQ(game.countLines("[getData]"), 1u) << game.output();

    screen.clickAt(window, SIGNED_OUT_QUIT.first, SIGNED_OUT_QUIT.second);
    expectExitZero(game, "after a click on Quit");
}

INSTANTIATE_TEST_SUITE_P(Codes, RefusedSignIn,
                         ::testing::Values(RefusedCase{"wrongCode", false, "no-such-code",
                                                       "code-not-accepted"},
                                           RefusedCase{"lockedAccount", true, "", "account-locked"}),
                         [](const ::testing::TestParamInfo<RefusedCase>& param) { return param.param.name; });

} // namespace
} // namespace skyloftball::e2e
