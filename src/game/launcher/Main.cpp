// The skyloftball program.

#include "backends/desktop/Platform.hpp"
#include "game/launcher/DesktopLauncher.hpp"
#include "utils/Errors.hpp"

#include <exception>
#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    try
    {
        const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
        return skyloftball::DesktopLauncher::main(args);
    }
    catch (...)
    {
        // An error escaping start-up or a frame: its trace, then status 1 without waiting on any
        // thread that may still be blocked.
        zid::printTrace(std::current_exception(), std::cerr);
        zid::Platform::exitNow(1);
    }
}
