// Per-call options of platform operations.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform-client/pkg/retry/config.h"
#include "support/errors.h"

namespace platform_client::operations {

// The response media types of the operations; no operation reads an override.
enum class AcceptHeaderEnum { ApplicationJson, ApplicationOctetStream, ApplicationVndOciImageManifestV1Json, TextPlain };

inline constexpr std::string_view SupportedOptionRetries = "retries";
inline constexpr std::string_view SupportedOptionTimeout = "timeout";

struct Options {
  std::optional<std::string> ServerURL{};
  std::optional<retry::Config> Retries{};
  std::optional<std::chrono::milliseconds> Timeout{};
  std::optional<AcceptHeaderEnum> AcceptHeaderOverride{};
  std::optional<std::string> URLOverride{};
  std::optional<std::map<std::string, std::string>> SetHeaders{};
};

using Option = std::function<support::Error(Options&, std::span<const std::string_view> supported)>;

// Fails with "unsupported option" when the operation does not support "retries".
Option WithRetries(retry::Config config);
// Fails with "unsupported option" when the operation does not support "timeout".
Option WithTimeout(std::chrono::milliseconds timeout);
// Headers set last, over Accept, the credentials and every other header of the request.
Option WithSetHeaders(std::map<std::string, std::string> headers);

}  // namespace platform_client::operations
