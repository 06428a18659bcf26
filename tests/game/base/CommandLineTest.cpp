/*
 * Checks the path from program arguments to what the user sees. CommandLine::read turns the
 * arguments into a Decision holding an action, options, an optional error and a notice;
 * CommandLine::report then writes the help, error or notice to the right stream and returns an
 * exit status, or none when the game should start. Two tables drive these steps with in-memory
 * streams. The last test repeats them in child processes with the real streams, where buffered
 * text could be lost when the process ends.
 */
#include "game/base/CommandLine.hpp"

#include "backends/desktop/ChildProcess.hpp"
#include "backends/desktop/Platform.hpp"
#include "utils/Errors.hpp"

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace skyloftball
{
namespace
{

using Action = CommandLine::Decision::Action;

// Turns the error held in a decision into text that can be compared. The two answers in angle
// brackets match no expected message, so a missing error or one of the wrong type fails the
// comparison and shows up in its output.
std::string errorMessage(const CommandLine::Decision& decision)
{
    // Rethrowing a null exception_ptr is undefined behaviour, so this check has to come first.
    if (!decision.error)
    {
        return "<no error>";
    }
    try
    {
        // An exception_ptr gives no direct access to its exception; throwing it again is the way
        // to reach the message.
        std::rethrow_exception(decision.error);
    }
    catch (const zid::ArgumentError& e)
    {
        return e.what();
    }
    catch (...)
    {
        return "<not an argument error>";
    }
}

// One row of the table for CommandLine::read: the arguments and every part of the decision they
// should lead to.
struct ReadCase
{
    // Becomes the suffix of the test's name, so it must be unique in the table and made of
    // letters, digits or underscores.
    const char* name;
    std::vector<std::string> args;
    Action action;
    bool noSave;
    bool muted;
    const char* lumcodefile; // null: none
    const char* message;     // null: no error
    // Compared as text in every row, so no notice is written as an empty string and not as null.
    const char* notice;
};

class CommandLineRead : public ::testing::TestWithParam<ReadCase>
{
};

TEST_P(CommandLineRead, decision)
{
    const ReadCase& c = GetParam();
    const CommandLine::Decision decision = CommandLine::read(std::span<const std::string>(c.args));

    EXPECT_EQ(decision.action, c.action);
    EXPECT_EQ(decision.options.noSave, c.noSave);
    EXPECT_EQ(decision.options.muted, c.muted);
    // The null pointer is told apart first, because building a std::string from it is undefined.
    // It also keeps "no file given" distinct from an empty file name.
    if (c.lumcodefile == nullptr)
    {
        EXPECT_EQ(decision.options.lumcodefile, std::nullopt);
    }
    else
    {
        EXPECT_EQ(decision.options.lumcodefile, std::optional<std::string>(c.lumcodefile));
    }
    if (c.message == nullptr)
    {
        // If an unexpected error turns up, its message is printed with the failure.
        EXPECT_FALSE(decision.error) << errorMessage(decision);
    }
    else
    {
        EXPECT_EQ(errorMessage(decision), c.message);
    }
    EXPECT_EQ(decision.notice, c.notice);
}

constexpr Action RUN = Action::Run;
constexpr Action HELP = Action::Help;
constexpr Action INVALID = Action::InvalidArgument;

// The rows pin down these rules. Help counts at any position, even fifth, and leaves the options
// at false: --mute before -h gives muted false. Otherwise the first three arguments are read in
// order, and an invalid one ends the reading but keeps earlier options, so --mute, -x, --nosave
// gives muted true and noSave false. A file has a dot and no leading dash, and a later file
// replaces an earlier one. A fourth argument leads only to a notice naming the third. Case is
// ignored for long options but not for -h.
INSTANTIATE_TEST_SUITE_P(
    Table, CommandLineRead,
    ::testing::Values(
        ReadCase{"noArguments", {}, RUN, false, false, nullptr, nullptr, ""},
        ReadCase{"nosaveInAnyCase", {"--NOSAVE"}, RUN, true, false, nullptr, nullptr, ""},
        ReadCase{"muteInAnyCase", {"--Mute"}, RUN, false, true, nullptr, nullptr, ""},
        ReadCase{"exactlyThreeGiveNoNotice",
                 {"--nosave", "--mute", "code.lumcode"},
                 RUN,
                 true,
                 true,
                 "code.lumcode",
                 nullptr,
                 ""},
        ReadCase{"helpInAnyCase", {"--HELP"}, HELP, false, false, nullptr, nullptr, ""},
        ReadCase{"shortHelp", {"--mute", "-h"}, HELP, false, false, nullptr, nullptr, ""},
        ReadCase{"helpAsFifthArgument",
                 {"a.b", "c.d", "e.f", "g.h", "-h"},
                 HELP,
                 false,
                 false,
                 nullptr,
                 nullptr,
                 ""},
        ReadCase{"helpWinsOverAnEarlierInvalidArgument",
                 {"-x", "--help"},
                 HELP,
                 false,
                 false,
                 nullptr,
                 nullptr,
                 ""},
        ReadCase{"upperCaseShortHelpIsInvalid",
                 {"-H"},
                 INVALID,
                 false,
                 false,
                 nullptr,
                 "\"-H\" is not a valid argument. It needs to be a file or flag. Try \"--help\" for more "
                 "information.",
                 ""},
        ReadCase{
            "optionWithSuffixIsInvalid",
            {"--helpme"},
            INVALID,
            false,
            false,
            nullptr,
            "\"--helpme\" is not a valid argument. It needs to be a file or flag. Try \"--help\" for more "
            "information.",
            ""},
        ReadCase{"nameWithoutDotIsInvalid",
                 {"mycode"},
                 INVALID,
                 false,
                 false,
                 nullptr,
                 "\"mycode\" is not a valid argument. It needs to be a file or flag. Try \"--help\" for more "
                 "information.",
                 ""},
        ReadCase{"dashedFileIsInvalid",
                 {"-code.lumcode"},
                 INVALID,
                 false,
                 false,
                 nullptr,
                 "\"-code.lumcode\" is not a valid argument. It needs to be a file or flag. Try \"--help\" "
                 "for more "
                 "information.",
                 ""},
        ReadCase{"emptyArgumentIsInvalid",
                 {"--mute", ""},
                 INVALID,
                 false,
                 true,
                 nullptr,
                 "\"\" is not a valid argument. It needs to be a file or flag. Try \"--help\" for more "
                 "information.",
                 ""},
        ReadCase{"relativePathIsAFile", {"./code.lumcode"}, RUN, false, false, "./code.lumcode", nullptr, ""},
        ReadCase{"anyExtensionIsAFile", {"code.txt"}, RUN, false, false, "code.txt", nullptr, ""},
        ReadCase{
            "utf8FileName", {"K\xc3\xa4se.lumcode"}, RUN, false, false, "K\xc3\xa4se.lumcode", nullptr, ""},
        ReadCase{"secondFileWins", {"a.lumcode", "b.lumcode"}, RUN, false, false, "b.lumcode", nullptr, ""},
        ReadCase{"invalidArgumentStopsTheReading",
                 {"--mute", "-x", "--nosave"},
                 INVALID,
                 false,
                 true,
                 nullptr,
                 "\"-x\" is not a valid argument. It needs to be a file or flag. Try \"--help\" for more "
                 "information.",
                 ""},
        ReadCase{"invalidFourthArgumentIsOnlyNoticed",
                 {"--mute", "a.lumcode", "--nosave", "-x"},
                 RUN,
                 true,
                 true,
                 "a.lumcode",
                 nullptr,
                 "Notice: Everything after \"--nosave\" was ignored."},
        ReadCase{"fourthFileIsNotRead",
                 {"a.b", "c.d", "e.f", "g.h"},
                 RUN,
                 false,
                 false,
                 "e.f",
                 nullptr,
                 "Notice: Everything after \"e.f\" was ignored."},
        ReadCase{"invalidThirdArgumentComesBeforeTheNotice",
                 {"--mute", "--mute", "bad", "x.y"},
                 INVALID,
                 false,
                 true,
                 nullptr,
                 "\"bad\" is not a valid argument. It needs to be a file or flag. Try \"--help\" for more "
                 "information.",
                 ""}),
    [](const ::testing::TestParamInfo<ReadCase>& param) { return std::string(param.param.name); });

// Covers the overload for string views with three arguments plus one. The fourth has no dot and
// would be invalid if it were read, so the Run action shows that reading stopped before it.
TEST(CommandLine, readsViewsAsItReadsStrings)
{
    const std::vector<std::string_view> args = {"--MUTE", "x.lumcode", "--nosave", "ignored"};
    const CommandLine::Decision decision = CommandLine::read(std::span<const std::string_view>(args));
    EXPECT_EQ(decision.action, Action::Run);
    EXPECT_TRUE(decision.options.muted);
    EXPECT_TRUE(decision.options.noSave);
    EXPECT_EQ(decision.options.lumcodefile, std::optional<std::string>("x.lumcode"));
    EXPECT_EQ(decision.notice, "Notice: Everything after \"--nosave\" was ignored.");
}

// The help text, line by line, as the user reads it.
const char* const USAGE_LINES[] = {
    "Usage: skyloftball [OPTION]... [FILE]",
    "",
    "Launch Skyloftball. If FILE is given, it must be a .lumcode file",
    "containing your sign-in code, and you will be signed in with it",
    "automatically.",
    "",
    "Options:",
    "  --nosave      do not save any progress or settings for this session",
    "  --mute        start the game with sound muted",
    "  -h, --help    display this help and exit",
    "",
    "Only the first 3 arguments are read; anything after them is ignored.",
    "",
    "Examples:",
    "  skyloftball --mute",
    "  skyloftball --nosave mycode.lumcode",
};

// Joins the lines with a line feed after each, the last included, which is the exact text expected
// on the output stream.
std::string usageWithLineEnd()
{
    std::string text;
    for (const char* line : USAGE_LINES)
    {
        text += line;
        text += '\n';
    }
    return text;
}

TEST(CommandLine, printUsageWritesTheSixteenLinesAndALineEnd)
{
    std::ostringstream out;
    CommandLine::printUsage(out);
    EXPECT_EQ(out.str(), usageWithLineEnd());
}

// One row of the table for CommandLine::report, which goes through CommandLine::read first, so
// both are tested together.
struct ReportCase
{
    const char* name;
    std::vector<std::string> args;
    int status; // -1: the program goes on
    // When false, the output stream must stay empty, so errors and notices may not end up there.
    bool helpOnOut;
    const char* err;
};

class CommandLineReport : public ::testing::TestWithParam<ReportCase>
{
};

TEST_P(CommandLineReport, writesWhatTheDecisionSaysAndNamesTheStatus)
{
    const ReportCase& c = GetParam();
    std::ostringstream out;
    std::ostringstream err;
    const std::optional<int> status =
        CommandLine::report(CommandLine::read(std::span<const std::string>(c.args)), out, err);
    // Both branches have to yield an optional: a negative status in the row means that report must
    // return no status, while 0 is a real status and must be present.
    EXPECT_EQ(status, c.status < 0 ? std::nullopt : std::optional<int>(c.status));
    EXPECT_EQ(out.str(), c.helpOnOut ? usageWithLineEnd() : std::string());
    EXPECT_EQ(err.str(), c.err);
}

// report adds the final line feed to notices and errors, and puts "ArgumentError: " before an
// error's message. A notice does not end the program, so runWithNotice still expects no status. In
// the help row, four invalid arguments come before --Help, yet nothing goes to the error stream.
INSTANTIATE_TEST_SUITE_P(
    Table, CommandLineReport,
    ::testing::Values(ReportCase{"run", {"--mute"}, -1, false, ""},
                      ReportCase{"runWithNotice",
                                 {"a.b", "c.d", "e.f", "g.h"},
                                 -1,
                                 false,
                                 "Notice: Everything after \"e.f\" was ignored.\n"},
                      ReportCase{"help", {"-x", "-y", "-z", "-w", "--Help"}, 0, true, ""},
                      ReportCase{"invalidArgument",
                                 {"mycode"},
                                 1,
                                 false,
                                 "ArgumentError: \"mycode\" is not a valid argument. It needs to be a "
                                 "file or flag. Try \"--help\" for more information.\n"}),
    [](const ::testing::TestParamInfo<ReportCase>& param) { return std::string(param.param.name); });

// What the program's entry point does with a decision, in a process of its own: the text must
// reach the pipes although the process ends through _Exit.
TEST(CommandLine, endingTheProcessAfterReportKeepsItsOutput)
{
    // Runs the given arguments in a child process and returns its exit status and both outputs. A
    // child is needed because exitNow would otherwise end the test program itself.
    const auto runWith = [](std::vector<std::string> args)
    {
        return zid::test::runInChild(
            [args]
            {
                // Must come before the first output. From here on std::cout may hold text in a
                // buffer of its own, which _Exit does not flush, so the test covers the case where
                // output is easily lost.
                std::ios::sync_with_stdio(false);
                const CommandLine::Decision decision = CommandLine::read(std::span<const std::string>(args));
                // The condition asks whether a status is present, not whether it is nonzero, so
                // the 0 for help also ends the process here.
                if (const std::optional<int> status = CommandLine::report(decision, std::cout, std::cerr))
                {
                    zid::Platform::exitNow(*status);
                }
                // Stands in for the game going on. It is written without a flush, so the check on
                // run.out below holds only if exitNow gets buffered text out.
                std::cout << "running";
                zid::Platform::exitNow(0);
            });
    };

    // The output must be the help text alone; "running" after it would mean that the process went
    // on past the status.
    const zid::test::ChildResult help = runWith({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out, usageWithLineEnd());
    EXPECT_EQ(help.err, "");

    // The valid --nosave before the bad argument changes nothing: status 1, with the message on
    // the error stream only.
    const zid::test::ChildResult invalid = runWith({"--nosave", "-x"});
    EXPECT_EQ(invalid.status, 1);
    EXPECT_EQ(invalid.out, "");
    EXPECT_EQ(invalid.err, "ArgumentError: \"-x\" is not a valid argument. It needs to be a file or flag. "
                           "Try \"--help\" for more information.\n");

    const zid::test::ChildResult run = runWith({"code.lumcode"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "running");
    EXPECT_EQ(run.err, "");
}

} // namespace
} // namespace skyloftball
