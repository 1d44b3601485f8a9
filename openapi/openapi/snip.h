// Cutting operations out of a document: `Snip` removes the operations it is named, drops every
// path left without operations and then cleans the document (`Clean`), so that the components
// and tags only those operations used go too.
//
//   const OperationIdentifier ids[] = {{.OperationID = "deletePet"}, {.Path = "/pets/{id}", .Method = "PATCH"}};
//   SnipOutcome out = openapi::Snip(ctx, doc.get(), ids);
//   if (out.Err) return out.Err;   // out.Removed: identifiers that removed an operation
//
// Only operations written in place under `paths` are found: not those of a path item given as
// a `$ref`, of webhooks or under `additionalOperations`.
//
// Thread-safety: runs on the caller's task; nothing else may use the document meanwhile.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "openapi/openapi/fwd.h"
#include "support/context.h"
#include "support/errors.h"

namespace openapi::openapi {

// One operation: by `OperationID` when it is set (exactly, with case), else by `Path` (a key of
// `paths`, exactly) and `Method` (any case); otherwise it names nothing.
struct OperationIdentifier {
  std::string OperationID{};
  std::string Path{};
  std::string Method{};
};

// The number of identifiers that removed an operation, and the error: "document cannot be nil";
// a failure to clean, "failed to clean unused components: %w", beside the count of the
// removals made (which stay). Without paths or identifiers nothing changes and nothing is
// cleaned.
struct [[nodiscard]] SnipOutcome {
  int Removed = 0;
  support::Error Err;
};
SnipOutcome Snip(const support::Context& ctx, OpenAPI* doc, std::span<const OperationIdentifier> ids);

// The first operation in path order, then method order, whose id is `id`; whether one went.
bool removeOperationByID(OpenAPI* doc, std::string_view id);
// The operation under `method` (lowered) of the path written `path`; the path goes with its
// last operation. Whether one went.
bool removeOperation(OpenAPI* doc, const std::string& path, std::string_view method);

}  // namespace openapi::openapi
