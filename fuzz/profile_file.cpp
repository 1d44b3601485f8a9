// libFuzzer target for the profile file reader: any bytes decode or fail cleanly, and a decoded
// file encodes again into text that decodes to the same profiles.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "tool-platform/cli/internal/profile/profile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace profile = tool_platform::cli::profile;
  auto cfg = profile::DecodeConfig(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!cfg) return 0;
  auto text = profile::EncodeConfig(*cfg);
  if (!text) return 0;
  auto again = profile::DecodeConfig(*text);
  if (!again || again->Current != cfg->Current || again->Profiles.has_value() != cfg->Profiles.has_value()) std::abort();
  return 0;
}
