// The handler of `vantorel ci pr-description`, apart from its command row so that tests can
// drive it with streams of their own.
#pragma once

#include <cstddef>
#include <istream>
#include <ostream>
#include <string>

#include "support/errors.h"

namespace cli::cmd {

// The largest description read, from a file or standard input.
inline constexpr std::size_t kMaxPRDescriptionInput = 16u << 20;

// Reads the description (`input` a path, or "-" for `in`), prints {"title","body"} and a line
// break on `out`; nothing is printed on failure.
support::Error runPRDescription(const std::string& input, std::istream& in, std::ostream& out);

}  // namespace cli::cmd
