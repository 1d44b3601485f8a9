/*
 * Writes a workflow source and the local documents it uses into a bundle's workflow folder, under
 * names derived from their content, with a source map from the references it follows to those
 * names. `EmbedSource` works on two parallel forms of the source: the configured one gives the
 * text and the top-level map keys, the localized one the files to read. `Embedder` holds the state
 * of one run and re-enters itself through the `$ref` walk, so documents are copied depth first.
 * The map is written after the copying that fills it, and the localized files are checked last.
 */
#include "core/bundler/embed.h"

#include <expected>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "core/bundler/pipeline.h"
#include "support/fs/fs.h"
#include "support/fs/regular_file.h"
#include "support/hash/sha256.h"
#include "support/json/json.h"
#include "support/reflect/codec.h"
#include "support/yaml/yaml.h"

namespace core::bundler {

namespace wf = config::workflow;
namespace sfs = support::fs;

namespace {

constexpr FileMode kEmbeddedMode = 0644;

// A name shared by two different contents: the one failure of the reference walk that is not
// skipped, as going on would make the source map point at the wrong file.
const support::Error ErrNameClash = support::New("embedded name clash");

std::string Substituted(const wf::LocationString& location) { return location.Resolve(); }

// Tells whether `path` lies in `folder` once symbolic links are resolved, so a link inside the
// folder that leads out of it counts as outside. Comparing path elements avoids the trap of a
// string prefix: against "/tmp/x", "/tmp/x/s/p.yaml" gives "s/p.yaml" and passes, while
// "/tmp/xy/p.yaml" gives "../xy/p.yaml" and is refused. If either path cannot be resolved, the
// answer is no.
bool IsWithin(const std::string& path, const std::string& folder) {
  std::error_code ec;
  auto real = std::filesystem::weakly_canonical(path, ec);
  if (ec) return false;
  auto root = std::filesystem::weakly_canonical(folder, ec);
  if (ec) return false;
  auto rel = real.lexically_relative(root);
  return !rel.empty() && *rel.begin() != "..";
}

// One embedding: the stage, the source map, what was visited and which content each embedded
// name stands for.
struct Embedder {
  // The stage, logger and map are borrowed and must outlive the embedder; `EmbedSource` reads the
  // map after the copying is done.
  Stage& stage;
  const support::slog::Logger& log;
  SourceMap& sourceMap;
  std::set<std::string> visited{};
  std::map<std::string, std::string> contentOf{};  // embedded name -> full digest

  // The embedded name of `content` read from `path`; a name taken by other content fails.
  support::Result<std::string> NameFor(const std::string& path, const std::string& content) {
    std::string name = embeddedName(path, content);
    auto digest = support::hash::Sha256Hex(content);
    if (!digest) return std::unexpected(digest.error());
    // `emplace` keeps the first digest. The same content found under two paths with the same
    // extension shares one name, which is fine; a different full digest behind the same seven
    // digits is a clash.
    auto [it, inserted] = contentOf.emplace(name, *digest);
    if (!inserted && it->second != *digest) {
      return std::unexpected(support::Errorf("%w: %s names two different files, one of them %s", ErrNameClash, name, path));
    }
    return name;
  }

  support::Error CopyFileAndDependencies(const std::string& path, const std::string& confine) {
    // Ends reference cycles: if a.yaml refers to b.yaml and b.yaml back to a.yaml, the second
    // arrival at a.yaml returns here. The map entry for that reference is already in place,
    // because the walk records it before calling.
    if (visited.contains(path)) return {};
    auto content = sfs::ReadRegularFile(sfs::OS(), path, kMaxEmbeddedFileBytes);
    if (!content) return support::Errorf("failed to read file %s: %w", path, content.error());
    auto name = NameFor(path, *content);
    if (!name) return name.error();
    std::string bundlePath = sfs::Join(kWorkflowPath.String(), *name);
    if (support::Error err = stage.GetTarget().WriteBytes(bundlePath, *content, kEmbeddedMode)) {
      return support::Errorf("failed to write file %s: %w", bundlePath, err);
    }
    // Has to come before the references are followed, or a cycle would recurse without end.
    visited.insert(path);
    if (path.ends_with(".yaml") || path.ends_with(".yml")) {
      // Gives a YAML document an entry even when it has no references. Files with another
      // extension, JSON included, are copied without being searched and get no entry of their own.
      sourceMap[*name] = {};
      return CopyReferencedFiles(path, *content, *name, confine);
    }
    return {};
  }

  // Follows the references of one YAML document; unreadable or unparsable files are skipped.
  support::Error CopyReferencedFiles(const std::string& path, const std::string& content, const std::string& name,
                                     const std::string& confine) {
    auto doc = support::yaml::Parse(content);
    if (!doc) return {};
    return findRefsInNode(**doc, [&](const std::string& value) -> support::Error {
      // Cuts off the fragment: "pet.yaml#/Pet" becomes "pet.yaml", and "#/Pet" becomes empty, a
      // reference within the same document that needs no file.
      std::string ref = value.substr(0, value.find('#'));
      if (ref.empty()) return {};
      ref = sfs::Clean(ref);
      if (ref == "." || ref.starts_with("http")) return {};
      std::string resolved;
      if (ref.starts_with('/')) {
        // A confined document may not use rooted paths at all, even one that would point into its
        // own folder.
        if (!confine.empty()) {
          log.Warn({}, "reference of a downloaded document not followed", {{"ref", ref}});
          return {};
        }
        resolved = ref;
      } else {
        // Relative references start from the folder of the document that contains them, not from
        // the top-level document or the working directory.
        resolved = sfs::Clean(sfs::Join(sfs::Dir(path), ref));
      }
      if (!confine.empty() && !IsWithin(resolved, confine)) {
        log.Warn({}, "reference of a downloaded document not followed", {{"ref", ref}});
        return {};
      }
      // The content is needed before the copy, as the embedded name is derived from it.
      auto target = sfs::ReadRegularFile(sfs::OS(), resolved, kMaxEmbeddedFileBytes);
      if (!target) return {};
      auto targetName = NameFor(resolved, *target);
      if (!targetName) return targetName.error();
      // The key is the cleaned reference without its fragment, so "pet.yaml#/Pet" and
      // "pet.yaml#/Tag" in one document share an entry.
      sourceMap[name][ref] = *targetName;
      // The same `confine` goes down the whole chain, so a downloaded document cannot leave its
      // folder through an intermediate file. The clash is still recognised after several levels
      // because the errors are wrapped with %w.
      if (support::Error err = CopyFileAndDependencies(resolved, confine); support::Is(err, ErrNameClash)) return err;
      return {};
    });
  }
};

// The folder that references of a localized document must stay in: that of the local copy
// when the configured location is remote, none otherwise.
std::string ConfineFor(const wf::Document& configured, const std::string& localPath) {
  if (!configured.IsRemote()) return {};
  return sfs::Dir(localPath);
}

// Checks that the two forms can be walked by index. `copySourceFilesWithSourcemap` relies on this
// when it uses one index for both lists, so it must run first.
support::Error validateSourceConsistency(const wf::Source& configured, const wf::Source& localized) {
  if (configured.Inputs.size() != localized.Inputs.size()) {
    return support::Errorf("input count mismatch: original has %d inputs, localized has %d inputs", configured.Inputs.size(),
                           localized.Inputs.size());
  }
  if (configured.Overlays.size() != localized.Overlays.size()) {
    return support::Errorf("overlay count mismatch: original has %d overlays, localized has %d overlays",
                           configured.Overlays.size(), localized.Overlays.size());
  }
  for (std::size_t i = 0; i < configured.Overlays.size(); ++i) {
    bool a = configured.Overlays[i].Document.has_value();
    bool b = localized.Overlays[i].Document.has_value();
    if (a != b) return support::Errorf("overlay %d type mismatch: original is document=%t, localized is document=%t", i, a, b);
  }
  return {};
}

support::Error copySourceFilesWithSourcemap(Embedder& e, const wf::Source& configured, const wf::Source& localized) {
  // Creates the entry up front, so the map names source.yaml even when no document gets copied.
  e.sourceMap["source.yaml"] = {};
  auto copyOne = [&](const wf::Document& conf, const wf::Document& local, const char* what) -> support::Error {
    std::string path = Substituted(local.Location);
    if (path.empty()) return {};
    auto content = sfs::ReadRegularFile(sfs::OS(), path, kMaxEmbeddedFileBytes);
    // An unreadable file is passed over here without an error; `CheckLocalized` reads the same
    // files at the end of the stage and reports it.
    if (!content) return {};
    auto name = e.NameFor(path, *content);
    if (!name) return support::Errorf("failed to copy %s document %s: %w", what, conf.Location.str(), name.error());
    // The key is the location as configured, before substitution, because that is the text a
    // reader of the embedded source.yaml will look up.
    e.sourceMap["source.yaml"][conf.Location.str()] = *name;
    if (support::Error err = e.CopyFileAndDependencies(path, ConfineFor(conf, path))) {
      return support::Errorf("failed to copy %s document %s: %w", what, conf.Location.str(), err);
    }
    return {};
  };
  for (std::size_t i = 0; i < configured.Inputs.size(); ++i) {
    if (configured.Inputs[i].Location.empty()) continue;
    if (support::Error err = copyOne(configured.Inputs[i], localized.Inputs[i], "input")) return err;
  }
  for (std::size_t i = 0; i < configured.Overlays.size(); ++i) {
    const auto& conf = configured.Overlays[i].Document;
    const auto& local = localized.Overlays[i].Document;
    if (!conf || conf->Location.empty() || !local) continue;
    if (support::Error err = copyOne(*conf, *local, "overlay")) return err;
  }
  return {};
}

// Requires each localized document to be a readable local file within the size limit. Empty
// locations, also those that resolve to nothing, are left alone.
support::Error CheckLocalized(const wf::Source& localized) {
  auto check = [](const wf::Document& doc, const char* readFailure) -> support::Error {
    if (doc.Location.empty()) return {};
    std::string path = Substituted(doc.Location);
    if (path.empty()) return {};
    // `IsRemote` has to judge the resolved text, since a variable in the location may expand to a
    // remote address; hence a fresh document built from `path`.
    wf::Document substituted;
    substituted.Location = wf::LocationString(path);
    if (substituted.IsRemote()) {
      return support::Errorf("remote files are not supported, all files must be local and accessible: %s", path);
    }
    if (auto content = sfs::ReadRegularFile(sfs::OS(), path, kMaxEmbeddedFileBytes); !content) {
      // `readFailure` is a format string that must take the path first and the error second.
      return support::Errorf(readFailure, path, content.error());
    }
    return {};
  };
  for (const wf::Document& in : localized.Inputs) {
    if (support::Error err = check(in, "failed to read document %s: %w")) return err;
  }
  for (const wf::Overlay& ov : localized.Overlays) {
    if (!ov.Document) continue;
    if (support::Error err = check(*ov.Document, "failed to read overlay document %s: %w")) return err;
  }
  return {};
}

}  // namespace

// Walks the tree depth first in document order and stops at the first error from `visit`. Null
// children are skipped, and scalars end the descent.
support::Error findRefsInNode(const support::yaml::Node& node, const std::function<support::Error(const std::string&)>& visit) {
  using support::yaml::Kind;
  switch (node.Kind) {
    case Kind::Document:
    case Kind::Sequence:
      for (const auto& child : node.Content) {
        if (!child) continue;
        if (support::Error err = findRefsInNode(*child, visit)) return err;
      }
      return {};
    case Kind::Mapping:
      for (std::size_t i = 0; i + 1 < node.Content.size(); i += 2) {
        const auto& key = node.Content[i];
        const auto& value = node.Content[i + 1];
        if (!key || !value) continue;
        // A "$ref" key whose value is a mapping or a sequence is not a reference; it is merely
        // descended into below, like other keys.
        if (key->Kind == Kind::Scalar && key->Value == "$ref" && value->Kind == Kind::Scalar) {
          if (support::Error err = visit(value->Value)) return err;
        }
        if (support::Error err = findRefsInNode(*key, visit)) return err;
        if (support::Error err = findRefsInNode(*value, visit)) return err;
      }
      return {};
    default:
      return {};
  }
}

// Builds the name from the first seven hex digits of the SHA-256 and the extension. The path adds
// nothing else, so moving a file does not change its embedded name. Should hashing fail, the zeros
// stand in, but `NameFor` then fails on its own digest and never uses them.
std::string embeddedName(std::string_view path, std::string_view content) {
  auto digest = support::hash::Sha256Hex(content);
  std::string name = digest ? digest->substr(0, 7) : std::string("0000000");
  std::string_view ext;
  // The dot must belong to the last path element: in "api.v1/spec" a slash follows it, so there is
  // no extension and the name ends in ".yaml". The match is case-sensitive, so ".JSON" also ends
  // in ".yaml".
  if (std::size_t dot = path.rfind('.'); dot != std::string_view::npos && path.find('/', dot) == std::string_view::npos) {
    ext = path.substr(dot);
  }
  if (ext == ".json" || ext == ".yaml" || ext == ".yml") {
    name += ext;
  } else {
    name += ".yaml";
  }
  return name;
}

// Writes one JSON object per embedded file, holding reference and embedded name pairs. If the
// writer fails, the result is an empty object.
std::string encodeSourceMap(const SourceMap& map) {
  support::json::Writer w({.EscapeHTML = true});
  w.BeginObject();
  for (const auto& [file, refs] : map) {
    w.Key(file).BeginObject();
    for (const auto& [ref, name] : refs) w.Key(ref).String(name);
    w.EndObject();
  }
  w.EndObject();
  auto text = w.Finish();
  return text ? *text : std::string("{}");
}

support::Error Pipeline::EmbedSource(const support::Context& ctx, Target& target, const EmbedSourceConfig& config) const {
  auto paths = executeStage(ctx, target, "embed-source", kWorkflowPath.String(),
                            [&](const support::slog::Logger& log, Stage& stage) -> support::Error {
    wf::Source configured = config.WorkflowSource();
    wf::Source localized = config.LocalizedWorkflowSource();
    // The registry is dropped from both copies, so it does not reach the embedded source.yaml; the
    // configuration's own values are not needed again in this stage.
    configured.Registry.reset();
    localized.Registry.reset();
    // Runs before anything is written, so mismatched sources fail without leaving output from this
    // callback.
    if (support::Error err = validateSourceConsistency(configured, localized)) {
      return support::Errorf("source and localizedSource are inconsistent: %w", err);
    }
    auto node = support::reflect::EncodeNode(configured);
    if (!node) return support::Errorf("failed to marshal workflow: %w", node.error());
    auto text = support::yaml::Emit(**node, {.Indent = 4});
    if (!text) return support::Errorf("failed to marshal workflow: %w", text.error());
    if (support::Error err = stage.GetTarget().WriteBytes(sfs::Join(kWorkflowPath.String(), "source.yaml"),
                                                          std::move(*text), kEmbeddedMode)) {
      return support::Errorf("failed to write workflow source: %w", err);
    }
    SourceMap sourceMap;
    Embedder e{.stage = stage, .log = log, .sourceMap = sourceMap};
    if (support::Error err = copySourceFilesWithSourcemap(e, configured, localized)) {
      return support::Errorf("failed to copy source files: %w", err);
    }
    if (support::Error err = stage.GetTarget().WriteBytes(sfs::Join(kWorkflowPath.String(), "sourcemap.json"),
                                                          encodeSourceMap(sourceMap), kEmbeddedMode)) {
      return support::Errorf("failed to write sourcemap: %w", err);
    }
    // Also catches documents that the copying passed over, so an unreadable input makes the stage
    // fail instead of being missing from the bundle unnoticed.
    return CheckLocalized(localized);
  });
  if (!paths) return paths.error();
  return {};
}

}  // namespace core::bundler
