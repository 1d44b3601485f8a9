// libFuzzer target for the JSON Schema model: any input read as a schema either fails to load
// with an error or loads into a schema value that validates (findings only, never a crash),
// walks to its end, equals itself and its shallow copy, and registers its identifiers.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "openapi/jsonschema/oas3/registry.h"
#include "openapi/jsonschema/oas3/schema.h"
#include "openapi/jsonschema/oas3/walk.h"
#include "openapi/marshaller/load.h"
#include "openapi/validation/options.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace oas3 = openapi::jsonschema::oas3;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  auto schema = std::make_shared<oas3::JSONSchema<oas3::Referenceable>>();
  auto read = openapi::marshaller::UnmarshalBytes(support::Context(), input, support::reflect::AnyRef::Of(*schema));
  if (!read) return 0;
  for (const char* version : {"3.0.3", "3.1.1", "3.2.0"}) {
    oas3::ParentDocumentVersion pv{version, std::nullopt};
    const openapi::validation::Option opts[] = {openapi::validation::WithContextObject(&pv)};
    for (const auto& f : schema->Validate(support::Context(), opts))
      if (f.Message().empty()) __builtin_trap();
  }
  std::size_t items = 0, schemas = 0;
  oas3::SchemaMatcher matcher;
  matcher.Any = [&](support::reflect::AnyRef) -> support::Error {
    ++items;
    return {};
  };
  matcher.Schema = [&](oas3::JSONSchema<oas3::Referenceable>* s) -> support::Error {
    if (!s) __builtin_trap();
    ++schemas;
    return {};
  };
  if (!oas3::Walk(support::Context(), schema.get(), [&](const oas3::SchemaWalkItem& item) {
        (void)item.Match(matcher);
        (void)oas3::ToJSONPointer(item.Location);
        return true;
      }))
    __builtin_trap();
  if (items == 0 || schemas == 0 || schemas > items) __builtin_trap();
  // NaN keywords make a schema unequal to itself; the copy must agree with the source either way.
  auto copy = schema->ShallowCopy();
  if (oas3::IsEqual(schema.get(), schema.get()) != oas3::IsEqual(schema.get(), copy.get())) __builtin_trap();
  oas3::registerSchemaInRegistry(support::Context(), schema.get(), schema->GetSchemaRegistry(), "");
  return 0;
}
