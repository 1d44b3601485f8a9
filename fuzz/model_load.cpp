// libFuzzer target for loading documents into two-layer models: any input either fails to load
// with an error or loads into the test models (core and high-level layers) with findings, never
// crashing, hanging or reading out of bounds; reading the same tree into a map-like model too.
// What loads is then synced and written back, unedited and after edits, as YAML and as JSON:
// writing may fail with an error, never crash or hang.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string_view>

#include "openapi/marshaller/load.h"
#include "openapi/marshaller/testdata/models.h"
#include "openapi/marshaller/testdata/models_impl.h"
#include "openapi/marshaller/testdata/models_maps.h"
#include "openapi/marshaller/writer.h"
#include "support/yaml/yaml.h"

namespace {

namespace m = openapi::marshaller;
namespace models = openapi::marshaller::testmodels;

// Writes `model` in its own format, then in each of the two formats.
template <class Model>
void WriteAll(Model& model) {
  for (const openapi::yml::OutputFormat* format :
       {static_cast<const openapi::yml::OutputFormat*>(nullptr), &openapi::yml::OutputFormatYAML, &openapi::yml::OutputFormatJSON}) {
    if (format) {
      auto* core = model.GetCore();
      auto config = core->GetConfig() ? std::make_shared<openapi::yml::Config>(*core->GetConfig())
                                      : std::make_shared<openapi::yml::Config>();
      config->OutputFormat = *format;
      core->SetConfig(config);
    }
    std::ostringstream out;
    (void)m::Marshal(support::Context(), support::reflect::AnyRef::Of(model), out);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  models::Register();
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  models::Document doc;
  auto found = m::UnmarshalBytes(support::Context(), input, support::reflect::AnyRef::Of(doc));
  if (found) {
    // Every finding is a located validation finding.
    for (const auto& f : *found)
      if (f.Message().empty()) __builtin_trap();
    WriteAll(doc);
    // Edits: a text, a list reordered and shortened, a new extension.
    doc.Info.Title += "!";
    if (doc.Servers.size() > 1) std::swap(doc.Servers.front(), doc.Servers.back());
    if (!doc.Servers.empty()) doc.Servers.pop_back();
    if (!doc.Extensions) doc.Extensions = std::make_shared<openapi::extensions::Extensions>();
    auto node = std::make_shared<support::yaml::Node>();
    node->Kind = support::yaml::Kind::Scalar;
    node->Tag = "!!str";
    node->Value = "fuzz";
    doc.Extensions->Set("x-fuzz", node);
    WriteAll(doc);
  }
  if (auto tree = support::yaml::Parse(input)) {
    models::AnyMapping any;
    if (m::UnmarshalNode(support::Context(), "", *tree, support::reflect::AnyRef::Of(any))) WriteAll(any);
  }
  return 0;
}
