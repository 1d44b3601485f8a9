// Embedding a workflow source into a bundle: the source entry, the documents its inputs and
// overlays were read from, every file those documents reference, and a source map.
//
// Under "/workflow/" of the target, every file mode 0644:
//   source.yaml     the configured source entry without its registry entry (four spaces)
//   sourcemap.json  embedded name -> {reference as written -> embedded name}, compact, keys in
//                   byte order, <, > and & escaped; "source.yaml" maps each configured input
//                   or overlay location to the embedded name of the document used for it
//   <name>          each document and referenced file, byte for byte as read
// An embedded name is the first 7 hexadecimal digits of the SHA-256 of the content and the
// path's extension when it is ".json", ".yaml" or ".yml", else ".yaml" (`embeddedName`).
//
// The configured source says what the user wrote; the localized one which local file the run
// read for each entry (a downloaded copy of a remote document, for example). References are
// followed on disk from YAML documents only ("$ref" values, URLs and fragments left alone).
// Files reached must be regular files of at most `kMaxEmbeddedFileBytes`; from a local copy of
// a remote document only relative references that stay inside the copy's folder are followed,
// so a downloaded document cannot pull other files of the machine into the bundle. Two
// different contents that would share an embedded name fail the stage.
//
//   struct Sources : core::bundler::EmbedSourceConfig { ... };
//   if (auto err = pipeline.EmbedSource(ctx, target, sources)) log.Warn(...);
//
// Thread-safety: one call runs on the caller's thread; the target locks itself.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "config/workflow/workflow.h"
#include "support/errors.h"
#include "support/yaml/node.h"

namespace core::bundler {

class EmbedSourceConfig {
 public:
  virtual ~EmbedSourceConfig() = default;
  virtual config::workflow::Source WorkflowSource() const = 0;
  virtual config::workflow::Source LocalizedWorkflowSource() const = 0;
};

// A plain pair of sources.
struct StaticEmbedSourceConfig final : EmbedSourceConfig {
  config::workflow::Source Configured;
  config::workflow::Source Localized;
  config::workflow::Source WorkflowSource() const override { return Configured; }
  config::workflow::Source LocalizedWorkflowSource() const override { return Localized; }
};

// Embedded file name -> reference as written -> embedded file name.
using SourceMap = std::map<std::string, std::map<std::string, std::string>>;

inline constexpr std::int64_t kMaxEmbeddedFileBytes = std::int64_t{64} << 20;

std::string embeddedName(std::string_view path, std::string_view content);
// The source map as it is written into the bundle.
std::string encodeSourceMap(const SourceMap& map);
// Calls `visit` with the text of every scalar "$ref" value of a mapping, depth first in document
// order (aliases not followed); the first error of `visit` ends the walk.
support::Error findRefsInNode(const support::yaml::Node& node, const std::function<support::Error(const std::string&)>& visit);

}  // namespace core::bundler
