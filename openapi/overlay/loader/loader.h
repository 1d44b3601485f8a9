// Loading overlay files and the documents they extend.
//
// The document is read as a bare YAML node tree (not as an OpenAPI model), so any YAML or JSON
// document can be the target of an overlay. An overlay's `extends` names its document with a
// `file:` URL; other schemes and bare paths are refused.
//
//   auto ov = openapi::overlay::loader::LoadOverlay("fix.overlay.yaml");
//   auto doc = openapi::overlay::loader::LoadEitherSpecification("", *ov);  // through extends
//
// Nothing here validates the overlay. Thread-safety: the functions share no state.
#pragma once

#include <string>
#include <string_view>

#include "openapi/overlay/overlay.h"
#include "support/errors.h"
#include "support/yaml/node.h"

namespace openapi::overlay::loader {

support::Result<Overlay> LoadOverlay(std::string_view path);
// The local file path named by the overlay's `extends`.
support::Result<std::string> GetOverlayExtendsPath(const Overlay& o);
support::Result<support::yaml::NodePtr> LoadExtendsSpecification(const Overlay& o);
// The document node of the first YAML document of the file.
support::Result<support::yaml::NodePtr> LoadSpecification(std::string_view path);
// The same for a text already read; `path` names it in messages.
support::Result<support::yaml::NodePtr> ParseSpecification(std::string_view text, std::string_view path);

struct EitherSpecification {
  support::yaml::NodePtr Node;  // null on failure
  std::string Path;             // the path that was used (may be set on failure)
  support::Error Err;
};
// `path` when it is not empty, otherwise the document the overlay extends.
EitherSpecification LoadEitherSpecification(std::string_view path, const Overlay& o);

}  // namespace openapi::overlay::loader
