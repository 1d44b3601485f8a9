// Whole-document transforms: remove unused components, clean up, format, normalize, filter
// operations, snip operations, convert Swagger 2.0 and apply the jq schema transforms.
//
// The first five run in one frame (`transformer`, transformer.cpp): the document is read from
// a stream or a file, loaded without validation, handed to the transform function with its
// argument record, and written to the writer, JSON or YAML by the caller's choice. A transform
// that edits the node tree starts with `syncDoc` (edits of the typed model into the tree) and
// ends with `reloadFromYAML` (a fresh document read from the edited tree).
//
//   std::ostringstream out;
//   if (support::Error err = cli::transform::RemoveUnused(ctx, "openapi.yaml", out, true)) ...
//
// Output: the writer receives the whole result, once the transform and the rendering have both
// succeeded; on any failure nothing is written. Messages ("dropped #/components/schemas/Pet",
// "Dropped empty path: /x") go through the context's logger; `Snip` reports its findings and
// counts on standard error. No entry point writes to standard output or reads the terminal,
// so the workflow runner chains them on buffers.
//
// Thread-safety: no shared state. A document without a formatting configuration gets one of
// its own, so frames may run at once on different tasks.
#pragma once

#include <istream>
#include <memory>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "openapi/openapi/fwd.h"
#include "openapi/openapi/snip.h"
#include "openapi/overlay/overlay.h"
#include "support/context.h"
#include "support/errors.h"
#include "support/yaml/node.h"

namespace cli::transform {

using Document = std::shared_ptr<::openapi::openapi::OpenAPI>;

// The argument record of the transforms that take none.
struct Empty {};

struct NormalizeOptions {
  // Rewrites tuple schemas (`prefixItems`) as plain string schemas.
  bool PrefixItems = false;
};

struct normalizeArgs : NormalizeOptions {
  std::string schemaPath;
};

struct args {
  std::vector<std::string> includeOps;  // operation keys
  bool include = false;                 // keep the listed operations (set) or remove them
  std::string schemaPath;
};

// --- the entry points; `yamlOut` clear writes JSON ---------------------------------------
support::Error RemoveUnused(const support::Context& ctx, std::string_view schemaPath, std::ostream& w, bool yamlOut);
support::Error RemoveUnusedFromReader(const support::Context& ctx, std::istream& r, std::string_view schemaPath,
                                      std::ostream& w, bool yamlOut);
support::Error CleanupDocument(const support::Context& ctx, std::string_view schemaPath, std::ostream& w, bool yamlOut);
support::Error CleanupFromReader(const support::Context& ctx, std::istream& r, std::string_view schemaPath,
                                 std::ostream& w, bool yamlOut);
support::Error FormatDocument(const support::Context& ctx, std::string_view schemaPath, std::ostream& w, bool yamlOut);
support::Error FormatFromReader(const support::Context& ctx, std::istream& r, std::string_view schemaPath,
                                std::ostream& w, bool yamlOut);
support::Error NormalizeDocument(const support::Context& ctx, std::string_view schemaPath, bool prefixItems,
                                 std::ostream& w, bool yamlOut);
support::Error NormalizeFromReader(const support::Context& ctx, std::istream& r, std::string_view schemaPath,
                                   bool prefixItems, std::ostream& w, bool yamlOut);
support::Error FilterOperations(const support::Context& ctx, std::string_view schemaPath,
                                std::span<const std::string> includeOps, bool include, std::ostream& w, bool yamlOut);
support::Error FilterOperationsFromReader(const support::Context& ctx, std::istream& r, std::string_view schemaPath,
                                          std::span<const std::string> includeOps, bool include, std::ostream& w,
                                          bool yamlOut);

// Converts a Swagger 2.0 document into an OpenAPI 3.0.0 document written as YAML. Validation
// findings of the Swagger document are counted in a first comment line and do not stop it.
support::Error ConvertSwagger(const support::Context& ctx, std::string_view schemaPath, std::ostream& w);
support::Error ConvertSwaggerFromReader(const support::Context& ctx, std::istream& r, std::string_view schemaPath,
                                        std::ostream& w);

// Rewrites the schemas carrying `x-vantorel-transform-from-api` by their jq expressions. With
// `yamlOut` the text comes back in the input's own format; otherwise as JSON, two-space
// indented, with a final line feed.
support::Error JQSymbolicExecutionFromReader(const support::Context& ctx, std::istream& r, std::string_view schemaPath,
                                             bool yamlOut, std::ostream& w);

// Removes the named operations (`keep` clear) or all others (`keep` set), the paths left
// empty and what only they used; writes the document in its input's format. Operation texts
// are operation ids, or `path:METHOD` (split at the last colon).
support::Error Snip(const support::Context& ctx, std::string_view schemaPath, std::span<const std::string> operations,
                    bool keep, std::ostream& w);

// --- the transform functions ---------------------------------------------------------------
support::Result<Document> RemoveOrphans(const support::Context& ctx, Document doc, const Empty& = {});
support::Result<Document> Cleanup(const support::Context& ctx, Document doc, const Empty& = {});
support::Result<Document> Format(const support::Context& ctx, Document doc, const Empty& = {});
support::Result<Document> Normalize(const support::Context& ctx, Document doc, const normalizeArgs& a);
support::Result<Document> filterOperations(const support::Context& ctx, Document doc, const args& a);

// The overlay of remove actions that filtering applies, one per operation to remove, in
// document order. Only reads the document.
::openapi::overlay::Overlay BuildFilterOperationsOverlay(const ::openapi::openapi::OpenAPI& doc, bool include,
                                                         std::span<const std::string> ops);

// --- shared steps ----------------------------------------------------------------------------
// Syncs the typed model into its node tree and returns the tree's root node.
support::Result<support::yaml::NodePtr> syncDoc(const support::Context& ctx, ::openapi::openapi::OpenAPI& doc);
// A new document read from the node tree (serialised as YAML, loaded without validation).
support::Result<Document> reloadFromYAML(const support::Context& ctx, const support::yaml::NodePtr& root);

}  // namespace cli::transform
