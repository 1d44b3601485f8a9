// The custom-code services of this package as the generation step (cli/internal/sdkgen) takes
// them: the snapshot adapter over the repository of the output folder and the edit detection
// that runs before the generator.
//
//   cli::sdkgen::SetCustomCode(cli::patches::CustomCodeServices());   // once, at start-up
#pragma once

#include "cli/internal/sdkgen/sdkgen.h"

namespace cli::patches {

// The adapter's base folder is the output folder made absolute, so that conflict paths are
// found in the repository whatever the working folder is. The yes/no question of the
// generation step answers "yes" or "no".
sdkgen::CustomCode CustomCodeServices();

}  // namespace cli::patches
