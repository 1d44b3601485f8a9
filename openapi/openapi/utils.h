// Resolving every `$ref` of a loaded document in one pass.
//
//   auto out = doc->ResolveAllReferences(ctx, {.OpenAPILocation = "specs/openapi.yaml"});
//   if (out.Err) ...;   // one line per reference that failed, in document order
//
// The pass walks the document depth-first and resolves each reference wrapper and each schema
// `$ref` it meets where it is written; references inside the target of another reference are
// left to that target's own resolution. A failed reference never stops the pass: its error is
// gathered and the walk goes on. References already resolved are skipped, so a second call
// retries only those that failed. A discriminator's `mapping` values are references too (a
// schema name stands for the component schema of that name): each one that does not resolve
// fails as a `$ref` would.
//
// Thread-safety: runs on the caller's task; the document must not change meanwhile.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "openapi/references/resolution.h"
#include "openapi/system/system.h"
#include "support/context.h"

namespace openapi::openapi {

// How long a whole resolution pass may take by default.
inline constexpr std::chrono::milliseconds kDefaultResolveTimeout{std::chrono::minutes(2)};

struct ResolveAllOptions {
  // Location (file path or URL) of the document; relative references are resolved against it.
  std::string OpenAPILocation{};
  // When set, references to other files or URLs are not followed and fail.
  bool DisableExternalRefs = false;
  // Null: the operating system's file system.
  std::shared_ptr<system::VirtualFS> VirtualFS{};
  // Null: the process's default client.
  std::shared_ptr<system::Client> HTTPClient{};
  // Where references may lead: by default files inside the document's folder and public
  // addresses only (see `references::ReferenceAccess`).
  references::ReferenceAccess Access{};
  // The whole pass ends by then, fetches included (zero: no deadline of its own).
  std::chrono::milliseconds Timeout{kDefaultResolveTimeout};
  // The most remote documents fetched at once.
  int MaxParallelFetches = 4;
};

// Resolves one `mapping` value of a discriminator as a schema `$ref` would be resolved: a
// reference, or a schema name (no "#" or "/" in it and no ".yaml", ".yml" or ".json" ending)
// standing for "#/components/schemas/" and the name. The error says which value failed.
references::Outcome ResolveDiscriminatorMappingValue(const support::Context& ctx, std::string_view value,
                                                     const references::ResolveOptions& opts);

// A chain of references as text: the elements joined by " -> "; one element unchanged; the
// empty text for none.
std::string joinReferenceChain(const std::vector<std::string>& chain);

}  // namespace openapi::openapi
