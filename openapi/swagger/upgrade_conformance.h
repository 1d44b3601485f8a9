// The conformance check of the upgrade, shared by the tests and the corpus check
// (bench/corpus_check.cpp); not part of the library.
//
// `CheckUpgrade` upgrades a loaded Swagger document, writes the result with `Marshal` as YAML
// and as JSON and reads both back with the OpenAPI loader. For a source without error
// findings it also asks that the reloaded result has no error finding, validates against the
// OpenAPI 3.0 JSON schema, has the source's paths and operations and holds every `x-` key of
// the source (at least as often as the source has it).
//
//   auto schema = swagger::conformance::CompileOAS30Schema(schemaText);
//   auto check = swagger::conformance::CheckUpgrade(*doc, sourceTree, clean, **schema);
//   if (!check.converted || !check.valid || !check.schemaValid) std::puts(check.why.c_str());
#pragma once

#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "openapi/json/json.h"
#include "openapi/marshaller/writer.h"
#include "openapi/openapi/openapi.h"
#include "openapi/openapi/path_item.h"
#include "openapi/openapi/paths.h"
#include "openapi/swagger/swagger.h"
#include "openapi/swagger/upgrade.h"
#include "openapi/validation/validation.h"
#include "openapi/yml/config.h"
#include "support/jsonschema/jsonschema.h"
#include "support/yaml/yaml.h"

namespace openapi::swagger::conformance {

inline constexpr std::string_view kOAS30SchemaURI = "http://openapis.org/v3.0/schema.json";

// The OpenAPI 3.0 JSON schema (a draft 4 schema), compiled.
inline support::Result<std::shared_ptr<const support::jsonschema::Schema>> CompileOAS30Schema(std::string_view text) {
  namespace js = support::jsonschema;
  js::Compiler compiler(js::Options{.DefaultDraft = js::Draft::Draft4});
  if (support::Error err = compiler.AddResource(std::string(kOAS30SchemaURI), text)) return std::unexpected(err);
  auto schema = compiler.Compile(std::string(kOAS30SchemaURI));
  if (!schema) return std::unexpected(schema.error());
  return std::make_shared<const js::Schema>(std::move(*schema));
}

struct UpgradeCheck {
  bool converted = false;    // upgraded, written both ways and read back without a hard error
  bool valid = false;        // clean sources: no error finding, same paths and operations, every x- key
  bool schemaValid = false;  // clean sources: the JSON form validates against the 3.0 schema
  std::string why;           // what failed, one line each
  std::string yaml, json;    // the written result
};

namespace detail {

// In how many mappings of the tree each `x-` key stands (a key repeated in one mapping counts
// once; aliases not followed).
inline void CountExtensionKeys(const support::yaml::NodePtr& node, std::map<std::string, int>& out, int depth = 0) {
  namespace y = support::yaml;
  if (!node || depth > 400) return;
  if (node->Kind == y::Kind::Mapping) {
    std::set<std::string_view> seen;
    for (std::size_t i = 0; i + 1 < node->Content.size(); i += 2)
      if (const auto& k = node->Content[i];
          k && k->Kind == y::Kind::Scalar && k->Value.starts_with("x-") && seen.insert(k->Value).second)
        ++out[k->Value];
  }
  if (node->Kind == y::Kind::Alias) return;
  for (const auto& child : node->Content) CountExtensionKeys(child, out, depth + 1);
}

inline bool HasErrorFinding(const std::vector<support::Error>& findings, std::string& first) {
  for (const auto& f : findings) {
    const auto* e = support::As<validation::Error>(f);
    if (!e || e->Severity.Rank() >= 2) {
      first = e ? e->Message() : f.Message();
      return true;
    }
  }
  return false;
}

inline std::string Write(const openapi::OpenAPI& doc, std::string_view format, std::string& error) {
  auto config = std::make_shared<yml::Config>(yml::DefaultConfig());
  config->OutputFormat = yml::OutputFormat(format);
  std::ostringstream out;
  if (support::Error err = marshaller::Marshal(yml::ContextWithConfig(support::Context(), config),
                                               support::reflect::AnyRef::Of(doc), out))
    error = err.Message();
  return out.str();
}

// "path method" of every operation of a Swagger document.
inline std::set<std::string> Operations(const Swagger& doc) {
  std::set<std::string> out;
  if (!doc.Paths) return out;
  doc.Paths->All()([&](const std::string& path, const std::shared_ptr<PathItem>& item) {
    out.insert(path);
    if (item)
      item->All()([&](const HTTPMethod& method, const std::shared_ptr<Operation>& op) {
        if (op) {
          std::string m(method.str());
          for (char& c : m) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
          out.insert(path + " " + m);
        }
        return true;
      });
    return true;
  });
  return out;
}

inline std::set<std::string> Operations(const openapi::OpenAPI& doc) {
  std::set<std::string> out;
  if (!doc.Paths) return out;
  doc.Paths->All()([&](const std::string& path, const std::shared_ptr<openapi::ReferencedPathItem>& item) {
    out.insert(path);
    if (item && item->Object)
      item->Object->All()([&](const openapi::HTTPMethod& method, const std::shared_ptr<openapi::Operation>& op) {
        if (op) out.insert(path + " " + method.str());
        return true;
      });
    return true;
  });
  return out;
}

}  // namespace detail

// `source` is the loaded document, `tree` the YAML tree of its text, `clean` whether loading
// gave no error finding. A path item that is a `$ref` counts with the operations its target
// holds in neither document.
inline UpgradeCheck CheckUpgrade(const support::Context& ctx, const Swagger& source, const support::yaml::NodePtr& tree,
                                 bool clean, const support::jsonschema::Schema& oas30) {
  UpgradeCheck c;
  auto fail = [&](std::string why) { c.why += why + "\n"; };
  std::map<std::string, int> sourceKeys;
  detail::CountExtensionKeys(tree, sourceKeys);
  const std::set<std::string> sourceOps = detail::Operations(source);
  auto upgraded = Upgrade(ctx, &source);
  if (!upgraded || !*upgraded) {
    fail("upgrade fails");
    return c;
  }
  std::string error;
  c.yaml = detail::Write(**upgraded, "yaml", error);
  if (!error.empty()) fail("writing YAML fails: " + error);
  c.json = detail::Write(**upgraded, "json", error);
  if (!error.empty()) fail("writing JSON fails: " + error);
  if (!error.empty()) return c;
  auto fromYAML = openapi::UnmarshalBytes(ctx, c.yaml);
  auto fromJSON = openapi::UnmarshalBytes(ctx, c.json);
  if (!fromYAML) fail("the YAML result does not load: " + fromYAML.error().Message());
  if (!fromJSON) fail("the JSON result does not load: " + fromJSON.error().Message());
  if (!fromYAML || !fromJSON) return c;
  c.converted = true;
  if (!clean) return c;
  c.valid = true;
  std::string first;
  for (const auto* loaded : {&*fromYAML, &*fromJSON})
    if (detail::HasErrorFinding(loaded->second, first)) {
      c.valid = false;
      fail("the result has an error finding: " + first);
      break;
    }
  if (detail::Operations(*fromYAML->first) != sourceOps) {
    c.valid = false;
    fail("the paths and operations differ");
  }
  std::map<std::string, int> resultKeys;
  if (auto resultTree = support::yaml::Parse(c.yaml)) detail::CountExtensionKeys(*resultTree, resultKeys);
  for (const auto& [key, n] : sourceKeys)
    if (resultKeys[key] < n) {
      c.valid = false;
      fail("extension " + key + " is lost (" + std::to_string(n) + " in the source, " +
           std::to_string(resultKeys[key]) + " in the result)");
    }
  auto instance = support::jsonschema::ParseJSON(c.json);
  if (!instance) {
    fail("the JSON result does not parse: " + instance.error().Message());
    return c;
  }
  if (support::Error err = oas30.Validate(*instance)) {
    std::string msg = err.Message();
    if (msg.size() > 2000) msg.resize(2000);
    fail("the 3.0 schema rejects the result: " + msg);
  } else {
    c.schemaValid = true;
  }
  return c;
}

}  // namespace openapi::swagger::conformance
