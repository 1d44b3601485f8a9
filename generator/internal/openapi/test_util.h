// What the package's tests share: documents and schemas read from YAML, the written form of
// a document or schema, and the extension rules of a default reader.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "generator/internal/document/document.h"
#include "generator/internal/extensions/extensions.h"
#include "generator/internal/openapi/schema.h"
#include "openapi/jsonschema/oas3/schema.h"
#include "openapi/marshaller/load.h"
#include "openapi/marshaller/writer.h"
#include "openapi/openapi/components.h"
#include "openapi/openapi/openapi.h"
#include "support/context.h"
#include "support/reflect/reflect.h"

namespace generator::openapi::testutil {

namespace oas3 = ::openapi::jsonschema::oas3;

// A loaded document (without validation) as a run holds it.
inline document::DocumentInfo LoadDocument(std::string_view yaml, std::string path = "") {
  const ::openapi::openapi::UnmarshalOption skip[] = {::openapi::openapi::WithSkipValidation()};
  auto loaded = ::openapi::openapi::UnmarshalBytes(support::Context(), yaml, skip);
  EXPECT_TRUE(loaded.has_value()) << (loaded ? "" : loaded.error().Message());
  document::DocumentInfo info;
  if (loaded) info.Doc = loaded->first;
  info.Schema = std::string(yaml);
  info.SchemaPath = std::move(path);
  return info;
}

// A schema value read on its own.
inline oas3::JSONSchemaRef LoadSchema(std::string_view yaml) {
  auto value = std::make_shared<oas3::JSONSchema<oas3::Referenceable>>();
  auto r = ::openapi::marshaller::UnmarshalBytes(support::Context(), yaml, support::reflect::AnyRef::Of(*value));
  EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().Message());
  return value;
}

// The component schema `name` of a loaded document.
inline oas3::JSONSchemaRef Component(const document::DocumentInfo& info, const std::string& name) {
  return info.Doc->Components->Schemas->GetOrZero(name);
}

// The text a model writes (for a document, its whole value).
template <class T>
std::string Written(T& model) {
  std::ostringstream out;
  EXPECT_FALSE(::openapi::marshaller::Marshal(support::Context(), support::reflect::AnyRef::Of(model), out));
  return out.str();
}

// The property names of a schema, in order.
inline std::vector<std::string> PropertyNames(const oas3::Schema& schema) {
  std::vector<std::string> out;
  if (schema.Properties) schema.Properties->Keys()([&](const std::string& k) {
      out.push_back(k);
      return true;
    });
  return out;
}

// The type names of a schema, and whether they are in the list form.
inline std::pair<std::vector<std::string>, bool> TypeNames(const oas3::Schema& schema) {
  std::vector<std::string> out;
  for (const auto& t : schema.GetType()) out.push_back(t.str());
  return {out, schema.Type && schema.Type->Left != nullptr};
}

inline const VantorelExtensions& DefaultRules() {
  static const extensions::Extensions reader;
  static const ExtensionRules rules(reader);
  return rules;
}

}  // namespace generator::openapi::testutil
