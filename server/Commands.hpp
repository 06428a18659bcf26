#pragma once

// The command line of skyloftball-server:
//   skyloftball-server [--data DIR] [--store sqlite|postgresql] [--pg CONNINFO] [--pg-connections N]
//                      COMMAND ...
//   init [--host NAME]...             the PKI and the account secret of a new deployment
//   serve [--half web|match|both] [--listen ADDRESS] [--match-listen ADDRESS] [--port N]
//         [--match-port N] [--site URL] [--test-mode] [--test-port N]
//                                     one half alone needs --store postgresql
//   player-files FOLDER [--site URL] [--match-server HOST] [--match-port N]
//                                     what a player's game needs to join, without a private key
//   add-player NAME [--code-file F]   prints the new sign-in code once (or writes it to F)
//   lock-player NAME | unlock-player NAME
//   add-friend A B                    both ways
//   block-player A B                  A blocks B
//   set-picture NAME FILE             a PNG or JPEG file of at most 1 MiB
// The options before the command may also follow it.
//
// Threads: runCommand runs on the calling thread; serve starts the listeners' threads and blocks
// until SIGTERM or SIGINT, which the caller must have blocked in every thread (see Main.cpp).

#include <iosfwd>
#include <string>
#include <vector>

namespace skyloftball::server
{

// Runs one command line (without the program name); gives the exit status: 0 done, 1 refused or
// failed (one line on `err` says why), 2 a bad command line (with the usage).
int runCommand(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

} // namespace skyloftball::server
