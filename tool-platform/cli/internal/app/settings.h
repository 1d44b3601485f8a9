// Addresses of the tool platform that the integration uses when nothing else is given.
#pragma once

#include <string_view>

namespace tool_platform::cli::app {

// The platform's API (and, unless told otherwise, its web application for the login).
inline constexpr std::string_view kDefaultAPIURL = "https://app.mirl.dev";

}  // namespace tool_platform::cli::app
