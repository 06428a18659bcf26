/*
 * Keeps the how-to-play page as one HTML text built into the program and hands out a view of it,
 * so that showing it reads no file.
 */
#include "web/HowToPlayPage.hpp"

namespace skyloftball::server
{

std::string_view howToPlayPage() noexcept
{
    // Static storage keeps the returned view valid for the whole run. The doctype follows the
    // opening bracket directly, to be the first bytes of the page. The text must not contain a
    // closing bracket followed by a double quote, which would end the literal.
    static constexpr std::string_view page = R"(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>Skyloftball: how to play</title>
</head>
<body>
<h1>Skyloftball</h1>
<p>Two teams pass a frisbee across the field. Catch it behind the other team's end-zone line to
score. Whoever holds the frisbee has ten seconds to throw it: when the stall count runs out, the
holder and the marker race each other in a duel of arrow keys.</p>
<h2>Playing alone</h2>
<p>Single-player levels put rows of targets, frisbees, shields and enemies on the field. Clear a
level as fast as you can: your best time on each level goes on the time board, and the highest
level you have passed on the level board.</p>
<h2>Playing together</h2>
<p>Local matches take teams of 2 to 7 players and a score limit of 1 to 15. Signed in, you can
host or join online matches and tournaments, follow your friends on the boards and choose which
notices you get.</p>
<h2>Signing in</h2>
<p>Your sign-in code is your account: keep it to yourself. Type it on the main menu or open your
saved code file. The game never sends the code itself, only a digest of it.</p>
</body>
</html>
)";
    return page;
}

} // namespace skyloftball::server
