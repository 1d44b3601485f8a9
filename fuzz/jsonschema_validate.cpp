// libFuzzer target for the JSON Schema validator: the input is a schema and an instance, both
// JSON, separated by the first NUL byte (without one, the text is both). Compiling either
// refuses the schema or gives one that validates the instance, with the same verdict from the
// quick check and from the error-tree run, under either draft.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "support/jsonschema/jsonschema.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace js = support::jsonschema;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto nul = input.find('\0');
  const std::string_view schema_text = input.substr(0, nul);
  const std::string_view instance_text = nul == std::string_view::npos ? input : input.substr(nul + 1);
  auto schema_doc = js::ParseJSON(schema_text);
  auto instance = js::ParseJSON(instance_text);
  if (!schema_doc || !instance) return 0;
  for (js::Draft draft : {js::Draft::Draft2020_12, js::Draft::Draft4}) {
    js::Compiler compiler(js::Options{.DefaultDraft = draft, .MaxInstanceDepth = 64, .MaxSchemaDepth = 64});
    if (compiler.AddResource("https://fuzz.test/schema.json", *schema_doc)) std::abort();
    auto schema = compiler.Compile("https://fuzz.test/schema.json");
    if (!schema) continue;
    const bool valid = schema->IsValid(instance->Json());
    const support::Error err = schema->Validate(*instance);
    if (valid == static_cast<bool>(err)) std::abort();
    if (err && err.Message().empty()) std::abort();
  }
  return 0;
}
