// The generator version a CI step reports: the newest entry of the generator's changelog.
#pragma once

#include <string>

namespace cli::ci::versioninfo {

// The generator's latest version without one leading "v"; empty when it reports none.
std::string GetGenerationVersion();

}  // namespace cli::ci::versioninfo
