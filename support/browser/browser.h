// Opens a web address in the user's browser through the system's opener ("xdg-open" on
// Linux and the BSDs, "open" on macOS).
//
// Only "http" and "https" addresses are opened: the address reaches the opener as one
// argument, with no shell, so it can never become a command, and a "file:" or other scheme
// from outside input cannot make the opener start a local program. The opener runs detached
// in a session of its own and is not waited for; its output goes to /dev/null.
//
//   if (support::Error err = support::browser::Open("https://example.com/login")) ...
//
// Thread-safety: may be called from any thread.
#pragma once

#include <string>
#include <string_view>

#include "support/errors.h"

namespace support::browser {

// The opener program of this system.
std::string Opener();

// Starts the opener for `url`; fails for another scheme ("open in browser: unsupported URL
// scheme \"file\"") or when the opener cannot be started.
Error Open(std::string_view url);

// Starts `program url` the same way (the opener is a parameter for tests).
Error OpenWith(const std::string& program, std::string_view url);

// Opens a file the program itself wrote (a report) the same way: only an absolute path to an
// existing regular file, handed to the opener as one argument.
Error OpenFile(std::string_view path);
Error OpenFileWith(const std::string& program, std::string_view path);

}  // namespace support::browser
