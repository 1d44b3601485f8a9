// libFuzzer target for loading documents into two-layer models: any input either fails to load
// with an error or loads into the test models (core and high-level layers) with findings, never
// crashing, hanging or reading out of bounds; reading the same tree into a map-like model too.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "openapi/marshaller/load.h"
#include "openapi/marshaller/testdata/models.h"
#include "openapi/marshaller/testdata/models_impl.h"
#include "openapi/marshaller/testdata/models_maps.h"
#include "support/yaml/yaml.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace m = openapi::marshaller;
  namespace tm = openapi::marshaller::testmodels;
  tm::Register();
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  tm::Document doc;
  auto found = m::UnmarshalBytes(support::Context(), input, support::reflect::AnyRef::Of(doc));
  if (found) {
    // Every finding is a located validation finding.
    for (const auto& f : *found)
      if (f.Message().empty()) __builtin_trap();
  }
  if (auto tree = support::yaml::Parse(input)) {
    tm::AnyMapping any;
    (void)m::UnmarshalNode(support::Context(), "", *tree, support::reflect::AnyRef::Of(any));
  }
  return 0;
}
