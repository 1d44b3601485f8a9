// Localizing a document: `Localize` copies every file or URL that the document references,
// directly or from within the targets of such references, into one target folder under a
// local file name, and points the references at the copies. The document changes in memory
// only; the caller writes it (into the same folder, so that its references lead to the copies).
//
//   LocalizeOptions o;
//   o.DocumentLocation = "specs/openapi.yaml";
//   o.TargetDirectory = "bundle";
//   if (support::Error err = openapi::Localize(ctx, doc.get(), o)) return err;
//   // bundle/pet.yaml, bundle/common-pet.yaml, ...; doc's $refs now read "pet.yaml#/Pet"
//
// Three stages over one working record (`localizeStorage`): discovery records each external
// reference's storage key, in discovery order, with the bytes of its file; naming gives each key
// a local name (`NamingStrategy`); copying writes each file with its references rewritten, and
// then the document's own references are rewritten.
//
// Confinement. Files are read only inside the folder of `DocumentLocation`, or inside
// `ReadRoot` when the caller names one; a reference that leads elsewhere fails with an error
// naming the reference and the folder. URLs go through the HTTP client with its limits. Every
// local name, a custom naming function's included, must be one plain path element; copies are
// written only as entries of `TargetDirectory`, through no link.
//
// Copies are YAML emitted from the stored file's parsed tree (four spaces of indentation, the
// styles and comments as read), so that a JSON file stays JSON text under its `.json` name. A
// file holding several YAML documents fails instead of losing all but the first.
//
// Thread-safety: runs on the caller's task; nothing else may use the document meanwhile.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "openapi/openapi/fwd.h"
#include "openapi/references/resolution.h"
#include "openapi/sequencedmap/sequencedmap.h"
#include "openapi/system/system.h"
#include "support/context.h"
#include "support/errors.h"
#include "support/yaml/node.h"

namespace openapi::openapi {

// How local file names are chosen (`LocalizeOptions::NamingStrategy`).
inline constexpr int LocalizeNamingPathBased = 0;
inline constexpr int LocalizeNamingCounter = 1;
inline constexpr int LocalizeNamingCustom = 2;

struct LocalizeOptions {
  // Path or URL of the document; its relative references resolve against it.
  std::string DocumentLocation{};
  // The folder that receives the copies; required.
  std::string TargetDirectory{};
  // Reads and writes; null: the operating system's file system.
  std::shared_ptr<system::WritableVirtualFS> VirtualFS{};
  // For references that are URLs; null: the resolver's default client.
  std::shared_ptr<system::Client> HTTPClient{};
  int NamingStrategy = LocalizeNamingPathBased;
  // Strategy 2: the local name of a storage key, given the file's bytes.
  std::function<std::string(const std::string& key, std::string_view content)> CustomNamingFunc{};
  // The folder files are read from; empty: the folder of `DocumentLocation`.
  std::string ReadRoot{};
  // Which hosts URL references may reach beyond public addresses (`PrivateAddresses`,
  // `AllowedHosts`); file reads follow `ReadRoot`.
  references::ReferenceAccess Access{};
};

// Absent document: success, nothing checked. Errors: "target directory is required",
// "failed to discover external references: %w", "failed to name localized files: %w",
// "failed to copy external files: %w". Copies written before a failure stay.
support::Error Localize(const support::Context& ctx, OpenAPI* doc, LocalizeOptions opts);

// --- Steps of `Localize`, exposed for the package's tests and fuzz target.

struct localizeStorage {
  // Storage key to local file name, in discovery order.
  sequencedmap::Map<std::string, std::string> externalRefs;
  // Local names given out.
  std::unordered_map<std::string, bool> usedFilenames;
  // Storage key to the bytes of its file, as the resolver read them.
  std::unordered_map<std::string, std::string> resolvedContent;
};

// The storage key of a reference found in a document: a URL as written, fragment included; a
// file path's document part, trimmed and cleaned. None for an empty, unclassifiable or
// fragment-only reference.
std::optional<std::string> storageKey(std::string_view ref);
// The key a reference text is looked up by: as `storageKey`, with "." for what has none.
std::string lookupKey(std::string_view ref);
// Cleans a path lexically and drops a leading "./".
std::string normalizeFilePath(std::string_view path);
// The fragment of a reference, trimmed and percent-decoded (a "+" stays; undecodable: as is);
// empty without "#".
std::string fragmentPointer(std::string_view ref);

support::Error discoverExternalReferences(const support::Context& ctx, OpenAPI* doc, localizeStorage& storage,
                                          const references::ResolveOptions& opts);

// Gives every key its local name. Errors for a name that is not one plain path element.
support::Error generateLocalizedFilenames(localizeStorage& storage, int strategy,
                                          const std::function<std::string(const std::string&, std::string_view)>& custom);
std::string generateLocalizedFilenameWithConflictDetection(std::string_view key, int strategy,
                                                           const std::unordered_map<std::string, bool>& used);
std::string generatePathBasedFilenameWithConflictDetection(std::string_view uri,
                                                           const std::unordered_map<std::string, bool>& used);
std::string generateCounterBasedFilename(std::string_view uri, const std::unordered_map<std::string, bool>& used);

support::Error copyExternalFiles(const localizeStorage& storage, const LocalizeOptions& opts);
support::Result<std::string> rewriteInternalReferences(std::string_view content, const std::string& source,
                                                       const localizeStorage& storage);
void rewriteYAMLReferences(support::yaml::Node* node, const std::string& source, const localizeStorage& storage);
std::string rewriteReferenceValue(std::string_view value, const std::string& source, const localizeStorage& storage);
std::string resolveRelativeReference(std::string_view ref, std::string_view base);
void rewriteReferencesToLocalized(const support::Context& ctx, OpenAPI* doc, const localizeStorage& storage);

}  // namespace openapi::openapi
