// `DoStageFunction`: records a built function archive as a source of type "function" in a
// deploy configuration (created when missing), so that the next push uploads it.
//
//   app::DoStageFunction("mirl.deploy.json", "weather", "@acme/weather", "dist/mirl.zip", "");
//
// The file is read and written as JSON whatever its extension. A source with the staged slug
// is replaced where it stands; the others keep their order. The file is written whole into a
// new file that replaces the old one, so a failure part-way leaves the old file as it was.
//
// Thread-safety: two stagings of one file at once are not guarded against, apart from the
// creation of a missing file.
#pragma once

#include <string>
#include <string_view>

#include "support/errors.h"

namespace tool_platform::cli::app {

inline constexpr std::string_view kDefaultDeployFile = "mirl.deploy.json";
inline constexpr std::string_view kDefaultRuntime = "nodejs:22";

support::Error DoStageFunction(std::string configFile, const std::string& slug, std::string name,
                               const std::string& location, std::string runtime);

}  // namespace tool_platform::cli::app
