// Addresses of the tool platform that the integration uses when nothing else is given.
#pragma once

#include <cstdlib>
#include <string>
#include <string_view>

namespace tool_platform::cli::app {

// The platform's API (and, unless told otherwise, its web application for the login).
inline constexpr std::string_view kDefaultAPIURL = "https://app.mirl.dev";
// The environment variable that names another platform address in place of the built-in one
// (a staging platform, a local one in tests).
inline constexpr std::string_view kAPIURLEnv = "VANTOREL_MIRL_URL";

// The platform address in effect: `VANTOREL_MIRL_URL` when set and not empty, else the
// built-in default. Read on every call, so a test can change it.
inline std::string DefaultAPIURL() {
  const char* v = std::getenv(std::string(kAPIURLEnv).c_str());
  return v != nullptr && *v != '\0' ? std::string(v) : std::string(kDefaultAPIURL);
}

}  // namespace tool_platform::cli::app
