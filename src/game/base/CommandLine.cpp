/*
 * Turns the program's arguments into a decision (run, show help or reject) and then into console
 * output and an exit code. Reading prints nothing and hands a bad argument back as a stored
 * exception, so reporting is the one step that writes. Options and the notice gather in the same
 * decision as the arguments are walked in order.
 */
#include "game/base/CommandLine.hpp"

#include "utils/Errors.hpp"
#include "utils/Text.hpp"

#include <algorithm>
#include <ostream>
#include <vector>

namespace skyloftball
{
namespace
{

// Only these many arguments are judged; the help scan looks at all of them.
constexpr size_t READ_ARGUMENTS = 3;

// The short form must match exactly, while the long one ignores ASCII case: "--HELP" asks for
// help, "-H" ends as an invalid argument.
bool isHelp(std::string_view argument) noexcept
{
    return argument == "-h" || zid::equalsIgnoreAsciiCase(argument, "--help");
}

// Judged by spelling alone, without touching the disk: "code.txt" passes, "code" and "-code.txt"
// do not.
bool isFile(std::string_view argument) noexcept
{
    return !argument.starts_with('-') && argument.find('.') != std::string_view::npos;
}

} // namespace

std::string CommandLine::invalidArgumentMessage(std::string_view argument)
{
    std::string message;
    message.reserve(argument.size() + 90);
    message += '"';
    message += argument;
    message +=
        "\" is not a valid argument. It needs to be a file or flag. Try \"--help\" for more information.";
    return message;
}

CommandLine::Decision CommandLine::read(std::span<const std::string_view> args)
{
    Decision decision;
    // Runs before any judging, so help wins even over an invalid argument ahead of it.
    if (std::any_of(args.begin(), args.end(), isHelp))
    {
        decision.action = Decision::Action::Help;
        return decision;
    }

    const size_t judged = std::min(args.size(), READ_ARGUMENTS);
    for (size_t i = 0; i < judged; ++i)
    {
        const std::string_view argument = args[i];
        if (zid::equalsIgnoreAsciiCase(argument, "--nosave"))
        {
            decision.options.noSave = true;
        }
        else if (zid::equalsIgnoreAsciiCase(argument, "--mute"))
        {
            decision.options.muted = true;
        }
        else if (isFile(argument))
        {
            // A second file name replaces the first.
            decision.options.lumcodefile = std::string(argument);
        }
        else
        {
            decision.action = Decision::Action::InvalidArgument;
            decision.error = std::make_exception_ptr(zid::ArgumentError(invalidArgumentMessage(argument)));
            return decision;
        }
    }

    if (args.size() > READ_ARGUMENTS)
    {
        // Given "a.txt --mute --nosave x", the notice names "--nosave", the third and last
        // argument judged.
        decision.notice = "Notice: Everything after \"";
        decision.notice += args[READ_ARGUMENTS - 1];
        decision.notice += "\" was ignored.";
    }
    return decision;
}

CommandLine::Decision CommandLine::read(std::span<const std::string> args)
{
    const std::vector<std::string_view> views(args.begin(), args.end());
    return read(std::span<const std::string_view>(views));
}

void CommandLine::printUsage(std::ostream& out)
{
    out << USAGE << std::endl;
}

// An empty result tells the caller to carry on; a value is the exit code to end with.
std::optional<int> CommandLine::report(const Decision& decision, std::ostream& out, std::ostream& err)
{
    switch (decision.action)
    {
    case Decision::Action::Help:
        printUsage(out);
        return EXIT_HELP;
    case Decision::Action::InvalidArgument:
        if (decision.error)
        {
            zid::printTrace(decision.error, err);
        }
        err.flush();
        return EXIT_INVALID_ARGUMENT;
    case Decision::Action::Run:
        break;
    }
    if (!decision.notice.empty())
    {
        err << decision.notice << std::endl;
    }
    return std::nullopt;
}

} // namespace skyloftball
