// libFuzzer target for the deploy configuration reader: the input's first byte picks the format
// (JSON, YAML or TOML by the file name's extension), the rest is the file. Reading, checking
// and resolving locations must never crash or hang, whatever the bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tool-platform/cli/internal/deploy/deploy.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static constexpr const char* kPaths[] = {"/srv/app/mirl.deploy.json", "/srv/app/deploy.yaml", "/srv/app/deploy.toml"};
  std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  auto cfg = tool_platform::cli::deploy::ParseConfig(text, kPaths[data[0] % 3]);
  if (cfg) (void)tool_platform::cli::deploy::EncodeConfigJSON(*cfg);
  (void)tool_platform::cli::deploy::DecodeFirstJSONValue(text);
  return 0;
}
