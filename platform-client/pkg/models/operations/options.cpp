#include "platform-client/pkg/models/operations/options.h"

#include <algorithm>

namespace platform_client::operations {

Option WithRetries(retry::Config config) {
  return [config = std::move(config)](Options& o, std::span<const std::string_view> supported) -> support::Error {
    if (std::find(supported.begin(), supported.end(), SupportedOptionRetries) == supported.end()) {
      return support::New("unsupported option");
    }
    o.Retries = config;
    return {};
  };
}

Option WithTimeout(std::chrono::milliseconds timeout) {
  return [timeout](Options& o, std::span<const std::string_view> supported) -> support::Error {
    if (std::find(supported.begin(), supported.end(), SupportedOptionTimeout) == supported.end()) {
      return support::New("unsupported option");
    }
    o.Timeout = timeout;
    return {};
  };
}

Option WithSetHeaders(std::map<std::string, std::string> headers) {
  return [headers = std::move(headers)](Options& o, std::span<const std::string_view>) -> support::Error {
    o.SetHeaders = headers;
    return {};
  };
}

}  // namespace platform_client::operations
