/*
 * Takes a document from its configured location to a local path, then to bytes, and from there to
 * a model or to re-rendered text. LoadDocument resolves through ResolveDocument before it reads,
 * and Format builds on LoadDocument, parsing the same bytes a second time as a node tree.
 * IsSwaggerDocument stands apart: it reads the given path directly, so a remote location must be
 * resolved first.
 */
#include "cli/internal/schemas/schemas.h"

#include <nlohmann/json.hpp>

#include "cli/internal/download/remote.h"
#include "cli/internal/schemas/render.h"
#include "cli/registry/registry.h"
#include "openapi/openapi/openapi.h"
#include "support/fs/fs.h"
#include "support/fs/regular_file.h"
#include "support/yaml/yaml.h"

namespace cli::schemas {

namespace wf = ::config::workflow;
namespace yaml = support::yaml;

// Tries the registry form first, then the remote form, and treats whatever is left as local. For a
// local location the download target, step and options have no effect.
support::Result<std::string> ResolveDocument(const support::Context& ctx, const wf::Document& document,
                                             std::string_view downloadTarget,
                                             const workflowTracking::WorkflowStepPtr& step,
                                             const ResolveOptions& options) {
  if (document.IsVantorelRegistry()) {
    if (step) step->NewSubstep("Downloading registry bundle");
    const std::string dir = options.TempDir.empty() ? wf::GetTempDir() : options.TempDir;
    auto bundle = registry::ResolveVantorelRegistryBundle(ctx, document, dir);
    if (!bundle) return std::unexpected(bundle.error());
    if (!downloadTarget.empty()) {
      auto bytes = support::fs::ReadRegularFile(support::fs::OS(), (*bundle)->LocalFilePath);
      if (!bytes) return std::unexpected(bytes.error());
      if (support::Error err = support::fs::OS().WriteFile(downloadTarget, *bytes, 0666)) return std::unexpected(err);
    }
    // The answer is the file inside the bundle even when a copy was just written; a caller that
    // wants the copy must use its own downloadTarget.
    return (*bundle)->LocalFilePath;
  }
  if (document.IsRemote()) {
    if (step) step->NewSubstep("Downloading remote document");
    std::string destination(downloadTarget);
    if (destination.empty()) {
      const std::string dir = options.TempDir.empty() ? wf::GetTempDir() : options.TempDir;
      destination = document.GetTempDownloadPath(dir);
    }
    // Use the returned path, not the requested destination: the two can differ, as when a target
    // without an extension comes back with ".json" added.
    return download::ResolveRemoteDocument(ctx, document, destination, options.Download);
  }
  return document.Location.Resolve();
}

support::Result<LoadedDocument> LoadDocument(const support::Context& ctx, std::string_view location,
                                             const ResolveOptions& options) {
  wf::Document doc;
  doc.Location = wf::LocationString(std::string(location));
  auto path = ResolveDocument(ctx, doc, "", nullptr, options);
  if (!path) return std::unexpected(path.error());
  auto bytes = support::fs::ReadRegularFile(support::fs::OS(), *path);
  if (!bytes) return std::unexpected(bytes.error());
  // Without this option a document would also be validated; here one that breaks the
  // specification's rules can still be loaded and converted.
  const ::openapi::openapi::UnmarshalOption skip[] = {::openapi::openapi::WithSkipValidation()};
  auto loaded = ::openapi::openapi::UnmarshalBytes(ctx, *bytes, skip);
  if (!loaded) return std::unexpected(loaded.error());
  return LoadedDocument{.Bytes = std::move(*bytes), .Doc = std::move(loaded->first)};
}

// The model built by LoadDocument is only a gate here: a file that cannot be read as OpenAPI is
// refused, then the model is dropped and the output comes from the bytes. Reading and download
// errors therefore also carry the "failed to parse document" prefix.
support::Result<std::string> Format(const support::Context& ctx, std::string_view path, bool yamlOut) {
  auto loaded = LoadDocument(ctx, path);
  if (!loaded) return std::unexpected(support::Errorf("failed to parse document: %w", loaded.error()));
  auto tree = yaml::Parse(loaded->Bytes);
  if (!tree) return std::unexpected(support::Errorf("failed to parse YAML: %w", tree.error()));
  // JSON is written indented whatever the source's collection styles were.
  if (!yamlOut) resetJSONStyle(*tree, false);
  // For YAML output Render itself clears the styles when the extension of path is not a YAML one,
  // so the step above covers only JSON.
  return Render(*tree, path, yamlOut);
}

namespace {

// The top-level mapping of a document, or null when the root is not a mapping.
const yaml::Node* TopMapping(const yaml::Node& root) {
  const yaml::Node* n = &root;
  if (n->Kind == yaml::Kind::Document) {
    if (n->Content.empty() || !n->Content[0]) return nullptr;
    n = n->Content[0].get();
  }
  // The root may be an alias, and the result may be null, hence the check below. The returned
  // pointer borrows from the tree and must not outlive it.
  n = yaml::FollowAliases(n);
  return n && n->Kind == yaml::Kind::Mapping ? n : nullptr;
}

}  // namespace

support::Result<bool> IsSwaggerDocument(const support::Context&, std::string_view path) {
  auto bytes = support::fs::ReadRegularFile(support::fs::OS(), path);
  if (!bytes) return std::unexpected(support::Errorf("failed to read document: %w", bytes.error()));
  // YAML also reads JSON; a JSON reader is the second chance for what YAML refuses.
  if (auto tree = yaml::Parse(*bytes); tree && *tree) {
    if (const yaml::Node* top = TopMapping(**tree)) {
      // Steps over key and value pairs; the i + 1 bound leaves out a last key that has no value.
      // The first "swagger" key settles the answer, so a later duplicate is not looked at.
      for (std::size_t i = 0; i + 1 < top->Content.size(); i += 2) {
        const yaml::Node* k = yaml::FollowAliases(top->Content[i].get());
        if (!k || k->Value != "swagger") continue;
        const yaml::Node* v = yaml::FollowAliases(top->Content[i + 1].get());
        // A plain scalar 2.0 resolves to a number; only a text counts.
        return v && v->Kind == yaml::Kind::Scalar && yaml::ShortTag(*v) == "!!str" && v->Value == "2.0";
      }
      // A mapping without the key is a definite no. Only text that YAML refuses, or whose root is
      // not a mapping, goes on to the JSON reader.
      return false;
    }
  }
  // The false argument turns exceptions off: bad input gives a discarded value, which the next
  // check turns into an error along with valid JSON that is not an object, such as [1].
  nlohmann::json j = nlohmann::json::parse(*bytes, nullptr, false);
  if (j.is_discarded() || !j.is_object()) {
    return std::unexpected(support::Errorf("failed to parse document: %w", support::New("not a mapping of texts to values")));
  }
  auto it = j.find("swagger");
  // is_string must come before get, which throws on a number such as 2.0.
  return it != j.end() && it->is_string() && it->get<std::string>() == "2.0";
}

}  // namespace cli::schemas
