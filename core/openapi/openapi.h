// Cheap access to an API document for the rest of the tool: its bytes from a path or a URL,
// the document model loaded without validation, the few info texts that bundle annotations
// need, and a `Summary` (info, servers and a flat list of operations) that naming diagnosis
// and the platform's suggestions work on.
//
//   auto got = core::openapi::GetSchemaContents(ctx, "https://example.com/api.yaml", "", "");
//   if (!got) return got.error();          // got->Downloaded is true for a URL
//   auto summary = core::openapi::GetOASSummary(got->Contents);
//   for (const auto& op : summary->Operations) use(op.Method, op.Path, op.OperationID);
//
// This package is not the document model (`::openapi::openapi`); inside `core` always name
// the model with the leading `::`.
//
// Nothing here logs or keeps state between calls; a download goes to its own temporary file,
// which is removed before `GetSchemaContents` returns, so calls may run at once from any task.
#pragma once

#include <compare>
#include <istream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/ocicommon/annotations.h"
#include "support/context.h"
#include "support/errors.h"

namespace openapi::openapi {
struct OpenAPI;
}

namespace core::openapi {

// The bytes of a document and whether they were downloaded (true) or read from a local file.
struct SchemaContents {
  bool Downloaded = false;
  std::string Contents{};
};

// A local file when `location` names an existing entry (a directory fails to read), else a URL
// downloaded with the optional header (empty name: none) into a temporary file ending in the
// URL path's extension, read and removed again.
support::Result<SchemaContents> GetSchemaContents(const support::Context& ctx, std::string_view location,
                                                  std::string_view headerName, std::string_view headerValue);

// The document model of `contents`, whole-document validation skipped; the model's error as is.
support::Result<std::shared_ptr<::openapi::openapi::OpenAPI>> Load(const support::Context& ctx,
                                                                   std::string_view contents);

struct LoadedDocument {
  std::string Contents{};
  std::shared_ptr<::openapi::openapi::OpenAPI> Document;
};
// `GetSchemaContents` (no header), then `Load`.
support::Result<LoadedDocument> LoadDocument(const support::Context& ctx, std::string_view location);

// Six texts of a document, empty when absent, read without the document model.
struct DocumentDescriptor {
  std::string Title{};             // info.title
  std::string Summary{};           // info.summary
  std::string Description{};       // info.description
  std::string Version{};           // info.version
  std::string LicenseSPDX{};       // info.license.identifier
  std::string DocumentationURL{};  // externalDocs.url
  friend bool operator==(const DocumentDescriptor&, const DocumentDescriptor&) = default;
};

// Decodes the first YAML (or JSON) document of `in`. An empty input, a syntax error, or a
// mapping or list where one of the six texts (or a scalar where one of their mappings) is
// expected fails with "failed to yaml decode document: %w".
support::Result<DocumentDescriptor> NewDocumentDescriptor(std::istream& in);

// The descriptor as bundle annotations: documentation, title, description, version and
// licenses; every other annotation empty.
support::Result<ocicommon::Annotations> NewAnnotationsFromOpenAPI(std::istream& in);

struct License {
  std::string Identifier{};  // identifier
  friend bool operator==(const License&, const License&) = default;
};

// The info of a summary. `Summary` and the licence stay empty there: the document's summary is
// folded into `Description`.
struct Info {
  std::string Title{};        // title
  std::string Summary{};      // summary
  std::string Description{};  // description
  std::string Version{};      // version
  core::openapi::License License{};  // license
  friend bool operator==(const Info&, const Info&) = default;
};

// One operation of a summary (not the model's operation).
struct Operation {
  std::string Method{};                // method, as the document writes the key
  std::string Path{};                  // path
  std::string OperationID{};           // operation_id; "method_path" when the document has none
  std::string Description{};           // description, omitted when empty
  std::vector<std::string> Tags{};     // tags
  std::string MethodNameOverride{};    // method_name_override (x-vantorel-name-override), omitted when empty
  std::string GroupOverride{};         // group_override (x-vantorel-group), omitted when empty
  friend bool operator==(const Operation&, const Operation&) = default;
};

struct Server {
  std::string Location{};     // location
  std::string ID{};           // id (x-vantorel-server-id), omitted when empty
  std::string Description{};  // description
  friend bool operator==(const Server&, const Server&) = default;
};

struct Summary {
  core::openapi::Info Info{};                       // info
  std::vector<core::openapi::Operation> Operations{};  // operations, in document order
  std::vector<core::openapi::Server> Servers{};        // servers, or one with location "/"
  friend bool operator==(const Summary&, const Summary&) = default;
};

// The JSON form of a summary with the keys noted above, compact.
std::string MarshalJSON(const Summary& summary);

// A method, a path and the summary operation they name; no JSON form. Ordered by method, then
// path, so it can key a map.
struct OperationElem {
  std::string Method{};
  std::string Path{};
  const core::openapi::Operation* Operation = nullptr;
  friend bool operator==(const OperationElem& a, const OperationElem& b) {
    return a.Method == b.Method && a.Path == b.Path && a.Operation == b.Operation;
  }
  friend auto operator<=>(const OperationElem& a, const OperationElem& b) {
    if (auto c = a.Method <=> b.Method; c != 0) return c;
    if (auto c = a.Path <=> b.Path; c != 0) return c;
    return std::compare_three_way{}(a.Operation, b.Operation);
  }
};

// Condenses a document; "failed to load document: %w" when it cannot be parsed. Path items
// written as `$ref` add no operations (they are not resolved here).
support::Result<Summary> GetOASSummary(std::string_view contents);

}  // namespace core::openapi
