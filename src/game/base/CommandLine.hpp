#pragma once

// The program's command line: the help text, switching saving and sound off for the session and
// naming a sign-in code file. Only the first three arguments are read; the help option counts at
// any position.
//
// Reading never ends the process itself: read returns a Decision, and the program's entry point
// acts on it through report (print the help and end with 0, print the error and end with 1, or
// write the notice and go on), ending the process with zid::Platform::exitNow. So every rule can
// be tested in-process.
//
// Arguments are UTF-8 as the console gives them. Option names compare without regard to ASCII
// letter case; "-h" compares exactly.

#include <exception>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace skyloftball
{

class CommandLine
{
public:
    CommandLine() = delete;

    // The 16 lines of the help text, joined by line feeds (no line end after the last one).
    static constexpr std::string_view USAGE =
        "Usage: skyloftball [OPTION]... [FILE]\n"
        "\n"
        "Launch Skyloftball. If FILE is given, it must be a .lumcode file\n"
        "containing your sign-in code, and you will be signed in with it\n"
        "automatically.\n"
        "\n"
        "Options:\n"
        "  --nosave      do not save any progress or settings for this session\n"
        "  --mute        start the game with sound muted\n"
        "  -h, --help    display this help and exit\n"
        "\n"
        "Only the first 3 arguments are read; anything after them is ignored.\n"
        "\n"
        "Examples:\n"
        "  skyloftball --mute\n"
        "  skyloftball --nosave mycode.lumcode";

    // The exit statuses of the help text and of an invalid argument.
    static constexpr int EXIT_HELP = 0;
    static constexpr int EXIT_INVALID_ARGUMENT = 1;

    // What the arguments set. With an invalid argument, what was read before it.
    struct Options
    {
        // The sign-in code file: the last accepted file argument, or nothing. Neither its
        // existence nor its extension is checked here.
        std::optional<std::string> lumcodefile;
        bool noSave = false;
        bool muted = false;
    };

    // The outcome of reading a command line.
    struct Decision
    {
        enum class Action
        {
            // Go on with `options`, after writing `notice` (when not empty) to standard error.
            Run,
            // Print the help text and end the process with EXIT_HELP; nothing else was read.
            Help,
            // Print `error` with its trace to standard error and end with EXIT_INVALID_ARGUMENT.
            InvalidArgument,
        };

        Action action = Action::Run;
        Options options;
        // The zid::ArgumentError of an invalid argument, else null.
        std::exception_ptr error;
        // The line (without its line end) that names what was ignored after the third argument,
        // or empty when there were at most three arguments.
        std::string notice;
    };

    // Reads the arguments (without the program's name):
    // 1. the first argument, at any position, that equals "--help" in any letter case or "-h"
    //    exactly asks for the help, and nothing else is read;
    // 2. each of the first three: "--nosave" and "--mute" in any letter case set their option;
    //    one that does not begin with "-" and contains "." is the sign-in code file (a later one
    //    replaces an earlier one); any other is invalid and ends the reading with the error
    //    "\"" + argument + "\" is not a valid argument. It needs to be a file or flag. Try
    //    \"--help\" for more information.";
    // 3. with more than three arguments, the notice "Notice: Everything after \"" + third
    //    argument + "\" was ignored.".
    static Decision read(std::span<const std::string> args);
    static Decision read(std::span<const std::string_view> args);

    // The error message for an invalid argument.
    static std::string invalidArgumentMessage(std::string_view argument);

    // Writes the help text followed by a line end, and flushes.
    static void printUsage(std::ostream& out);

    // Carries out the output of a decision: the help text on `out`, the error's type, message and
    // causes on `err`, or the notice line on `err`. Returns the status to end the process with
    // (EXIT_HELP, EXIT_INVALID_ARGUMENT), or nothing when the program goes on.
    static std::optional<int> report(const Decision& decision, std::ostream& out, std::ostream& err);
};

} // namespace skyloftball
