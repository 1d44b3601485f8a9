#include "cli/internal/utils/utils.h"

#include <unistd.h>

#include "support/term/term.h"

namespace cli::utils {

bool IsInteractive() { return support::term::IsTerminal(STDOUT_FILENO); }

}  // namespace cli::utils
