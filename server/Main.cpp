// skyloftball-server: see Commands.hpp for the command line.

#include "Commands.hpp"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    // The stop signals are taken by serve's sigwait; blocked here, before any thread starts, so
    // that every thread inherits the mask and none is interrupted by them. A peer that closes
    // early must not end the server.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    std::vector<std::string> arguments(argv + 1, argv + argc);
    int status = skyloftball::server::runCommand(arguments, std::cout, std::cerr);
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    // Threads of the libraries may still be parked; end without running static destructors.
    std::_Exit(status);
}
