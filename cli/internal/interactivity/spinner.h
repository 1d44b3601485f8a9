// A boxed spinner for slow work: a message over a small animation, drawn inline by an event
// loop of its own in a task of its own while the caller goes on.
//
//   auto stop = interactivity::StartSpinner("Fetching workspace status...");
//   auto status = Fetch();
//   stop();   // clears the box and releases the terminal
//
// Keys typed meanwhile change nothing. When the loop cannot run (no terminal), its error goes
// to standard error and the caller's work goes on; stop is then harmless. Stop never blocks on
// the loop for longer than the short wait for the box to be cleared.
//
// Thread-safety: the stop function may be called from any thread, more than once.
#pragma once

#include <functional>
#include <string>

#include "support/term/widgets.h"

namespace cli::interactivity {

// Starts the spinner; the result stops it.
std::function<void()> StartSpinner(std::string message);

// The widget: seven frames "▱▱▱" … "▰▰▰" … "▱▱▱" in `Yellow`, one seventh of a second apart.
support::term::Spinner InitSpinner();

}  // namespace cli::interactivity
