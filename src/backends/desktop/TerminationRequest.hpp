#pragma once

// SIGTERM and SIGINT as a request to close, the same as every window's close button: the handler
// only notes the signal (nothing more is safe in a handler) and the frame loop closes the windows
// on its next pass, so the application's dispose runs as on any close. Each handler serves one
// signal: a second one takes the default action and ends the process at once, should the close
// hang.
//
// Threads: install() and take() on the main thread; the handler runs on whichever thread the
// signal lands.

namespace zid::TerminationRequest
{

// Installs the handlers of SIGTERM and SIGINT.
void install();
// Whether a signal came since the last call; clears the note.
bool take() noexcept;

} // namespace zid::TerminationRequest
