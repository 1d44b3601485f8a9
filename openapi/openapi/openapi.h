// A whole OpenAPI 3.0–3.2 document (`OpenAPI`), loaded from YAML or JSON with `Unmarshal`,
// written back through the model layer (`Sync`, then `marshaller::Marshal`), and validated
// as a whole with `Validate`.
//
//   auto loaded = openapi::Unmarshal(ctx, in);                    // hard errors only
//   if (!loaded) return loaded.error();
//   auto& [doc, findings] = *loaded;                              // findings in document order
//   doc->GetInfo().GetTitle();
//   openapi::Sync(ctx, *doc);                                     // edits into the node tree
//
// Thread-safety: a loaded document may be read by several tasks at once; `GetSchemaRegistry`
// makes the registry once however many ask. `Validate` writes validity flags: one task at a
// time per document.
#pragma once

#include <functional>
#include <istream>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "openapi/extensions/extensions.h"
#include "openapi/internal/version/version.h"
#include "openapi/jsonschema/oas3/external_documentation.h"
#include "openapi/jsonschema/oas3/registry.h"
#include "openapi/marshaller/model.h"
#include "openapi/openapi/components.h"
#include "openapi/openapi/core/openapi.h"
#include "openapi/openapi/fwd.h"
#include "openapi/openapi/info.h"
#include "openapi/openapi/paths.h"
#include "openapi/openapi/security_requirement.h"
#include "openapi/openapi/server.h"
#include "openapi/openapi/tag.h"
#include "openapi/references/resolution.h"
#include "openapi/validation/options.h"
#include "support/context.h"
#include "support/errors.h"

namespace openapi::openapi {

struct ResolveAllOptions;

namespace detail {
// The schema registry of a document with its run-once flag; copies of a document share it.
struct RegistrySlot {
  std::once_flag once;
  std::mutex mu;
  std::shared_ptr<jsonschema::oas3::SchemaRegistryImpl> registry;
};
struct RegistryHandle {
  std::shared_ptr<RegistrySlot> value = std::make_shared<RegistrySlot>();
  friend bool operator==(const RegistryHandle&, const RegistryHandle&) { return true; }
};
VANTOREL_OPAQUE(RegistryHandle, "openapi.schemaRegistry");
}  // namespace detail

struct OpenAPI : marshaller::Model<core::OpenAPI> {
  std::string OpenAPI;
  std::optional<std::string> Self;
  ::openapi::openapi::Info Info;
  std::shared_ptr<jsonschema::oas3::ExternalDocumentation> ExternalDocs;
  std::vector<std::shared_ptr<Tag>> Tags;
  std::vector<std::shared_ptr<Server>> Servers;
  std::vector<std::shared_ptr<SecurityRequirement>> Security;
  std::shared_ptr<::openapi::openapi::Paths> Paths;
  std::shared_ptr<PathItemMap> Webhooks;
  std::shared_ptr<::openapi::openapi::Components> Components;
  std::optional<std::string> JSONSchemaDialect;
  std::shared_ptr<extensions::Extensions> Extensions;
  // Not a document field: made on first use.
  detail::RegistryHandle schemaRegistry;

  const std::string& GetOpenAPI() const { return OpenAPI; }
  std::string GetSelf() const { return Self.value_or(""); }
  const ::openapi::openapi::Info& GetInfo() const { return Info; }
  ::openapi::openapi::Info& GetInfo() { return Info; }
  const std::shared_ptr<jsonschema::oas3::ExternalDocumentation>& GetExternalDocs() const { return ExternalDocs; }
  const std::vector<std::shared_ptr<Tag>>& GetTags() const { return Tags; }
  // `Servers`, or (list empty or absent) a new list of one server with URL "/", not stored.
  std::vector<std::shared_ptr<Server>> GetServers() const;
  const std::vector<std::shared_ptr<SecurityRequirement>>& GetSecurity() const { return Security; }
  const std::shared_ptr<::openapi::openapi::Paths>& GetPaths() const { return Paths; }
  const std::shared_ptr<PathItemMap>& GetWebhooks() const { return Webhooks; }
  const std::shared_ptr<::openapi::openapi::Components>& GetComponents() const { return Components; }
  std::string GetJSONSchemaDialect() const { return JSONSchemaDialect.value_or(""); }
  std::shared_ptr<extensions::Extensions> GetExtensions() const;
  std::string GetDocumentBaseURI() const { return GetSelf(); }

  // Made on the first call, once, with `$self` (normalised) as its base URI.
  std::shared_ptr<jsonschema::oas3::SchemaRegistryImpl> GetSchemaRegistry() const;
  void SetSchemaRegistry(std::shared_ptr<jsonschema::oas3::SchemaRegistryImpl> registry);

  // The version range, the children with the document and its version as context objects,
  // `$self` and `jsonSchemaDialect`. Not sorted.
  std::vector<support::Error> Validate(const support::Context& ctx, std::span<const validation::Option> opts = {});

  // Resolves every reference the document walk reaches (see utils.h): the findings of all
  // resolutions, and the errors of the failed ones joined into one, one line each in walk order.
  references::Outcome ResolveAllReferences(const support::Context& ctx, const ResolveAllOptions& opts);
};
VANTOREL_DECLARE(OpenAPI);
// The document owns the schema registry of the schemas that resolution reaches through it.
support::reflect::Capabilities<jsonschema::oas3::SchemaRegistryProvider> VantorelCapabilities(const OpenAPI*);

// The package's pattern tables: a server-variable placeholder (a name in braces, captured
// without them) and a Windows drive-letter path (a letter, a colon and a backslash at the start).
inline constexpr std::string_view ServerVariablePlaceholderPattern = R"(\{([^}]+)\})";
inline constexpr std::string_view DriveLetterPathPattern = R"(^[a-zA-Z]:\\)";

// The versions a document may declare, both inclusive.
const version::Version& MinimumSupportedVersion();
const version::Version& MaximumSupportedVersion();

struct UnmarshalOptions {
  bool skipValidation = false;
};
using UnmarshalOption = std::function<void(UnmarshalOptions&)>;
// Returns the document with no findings at all (not even those of reading).
UnmarshalOption WithSkipValidation();

using Loaded = std::pair<std::shared_ptr<OpenAPI>, std::vector<support::Error>>;
// Reads a document; the hard errors are the model layer's ("empty document", a YAML syntax
// error, ...). Everything else is a finding, sorted into document order.
support::Result<Loaded> Unmarshal(const support::Context& ctx, std::istream& in,
                                  std::span<const UnmarshalOption> opts = {});
support::Result<Loaded> UnmarshalBytes(const support::Context& ctx, std::string_view bytes,
                                       std::span<const UnmarshalOption> opts = {});

// Writes the document's high-level values into its core model and node tree.
support::Error Sync(const support::Context& ctx, OpenAPI& doc);

}  // namespace openapi::openapi
