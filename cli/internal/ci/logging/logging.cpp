/*
 * Joins a prefix and a message into one newline-terminated string and flushes it to standard
 * output at once.
 */
#include "cli/internal/ci/logging/logging.h"

#include <iostream>

namespace cli::ci::logging {

void WriteLine(std::string_view prefix, std::string_view message) {
  std::string line;
  // The extra 2 bytes are the space between the parts and the final newline.
  line.reserve(prefix.size() + message.size() + 2);
  line.append(prefix).append(" ").append(message).append("\n");
  std::cout << line << std::flush;
}

}  // namespace cli::ci::logging
