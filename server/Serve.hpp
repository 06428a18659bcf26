#pragma once

// `skyloftball-server serve`: the web service on its HTTPS port and, in test mode, the scripted
// front on a second port with its control socket, until SIGTERM or SIGINT.
//
// Threads: runs on the calling thread, which waits for the signal with sigwait; the signals must
// be blocked in every thread of the process before the first thread starts (Main.cpp does so).

#include "DataFolder.hpp"
#include "store/Store.hpp"

#include <iosfwd>
#include <string>

namespace skyloftball::server
{

struct ServeOptions
{
    int port = 11443;
    // The address pictures are served under; "https://127.0.0.1:" + port when empty.
    std::string site;
    bool testMode = false;
    int testPort = 11444;
};

// Serves until SIGTERM or SIGINT; gives the exit status. Log lines go to `log`.
int serve(const DataFolder& folder, const StoreOptions& store, const ServeOptions& options,
          std::ostream& log);

} // namespace skyloftball::server
