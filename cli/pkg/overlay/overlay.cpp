#include "cli/pkg/overlay/overlay.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "cli/internal/log/log.h"
#include "cli/internal/schemas/render.h"
#include "cli/internal/utils/utils.h"
#include "openapi/overlay/loader/loader.h"

namespace cli::overlay {
namespace ov = openapi::overlay;
namespace loader = openapi::overlay::loader;

namespace {

// Writes all of `text`; a stream that fails (a closed pipe, a full disk) gives an error.
support::Error Write(std::ostream& out, std::string_view text) {
  errno = 0;
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  out.flush();
  if (out) return {};
  const int code = errno;
  out.clear();
  return support::New(code != 0 ? std::strerror(code) : "write failed");
}

}  // namespace

Summary Summarize(const ov::Overlay& o) {
  Summary s;
  for (const ov::Action& a : o.Actions) {
    s.TargetToChangeType[a.Target] = a.Remove ? ChangeType::Remove : ChangeType::Update;
  }
  return s;
}

support::Error Validate(std::string_view overlayPath) {
  auto o = loader::LoadOverlay(overlayPath);
  if (!o) return o.error();
  return o->Validate();
}

support::Result<Summary> Compare(std::span<const std::string> schemas, std::ostream& out) {
  if (schemas.size() != 2) return std::unexpected(support::New("exactly two --schemas must be passed to perform a comparison"));
  std::vector<support::yaml::NodePtr> trees;
  for (const std::string& path : schemas) {
    auto tree = loader::LoadSpecification(path);
    if (!tree) return std::unexpected(support::Errorf("failed to load %q: %w", path, tree.error()));
    trees.push_back(std::move(*tree));
  }
  const std::string title = support::Sprintf("Overlay %s => %s", schemas[0], schemas[1]);
  auto o = ov::Compare(title, trees[0], trees[1]);
  if (!o) {
    return std::unexpected(support::Errorf("failed to compare spec files %q and %q: %w", schemas[0], schemas[1], o.error()));
  }
  auto text = o->ToString();
  if (!text) return std::unexpected(support::Errorf("failed to format overlay: %w", text.error()));
  if (support::Error err = Write(out, *text)) return std::unexpected(support::Errorf("failed to write overlay: %w", err));
  return Summarize(*o);
}

std::pair<Summary, support::Error> Apply(std::string_view schemaPath, std::string_view overlayPath, bool yamlOut,
                                         std::ostream& out, bool strict) {
  auto o = loader::LoadOverlay(overlayPath);
  if (!o) return {Summary{}, o.error()};
  loader::EitherSpecification doc = loader::LoadEitherSpecification(schemaPath, *o);
  if (doc.Err) return {Summary{}, doc.Err};
  Summary summary = Summarize(*o);
  support::Error err = ApplyWithSourceLocation(doc.Node, *o, doc.Path, yamlOut, out, strict);
  return {std::move(summary), std::move(err)};
}

support::Error ApplyWithSourceLocation(const support::yaml::NodePtr& tree, const ov::Overlay& o,
                                       std::string_view sourceLocation, bool yamlOut, std::ostream& out, bool strict) {
  return apply(tree, o, sourceLocation, utils::HasYAMLExt(sourceLocation), yamlOut, out, strict);
}

support::Error apply(const support::yaml::NodePtr& tree, const ov::Overlay& o, std::string_view sourceLocation,
                     bool sourceIsYAML, bool yamlOut, std::ostream& out, bool strict) {
  if (support::Error err = o.Validate()) return err;
  if (strict) {
    std::vector<std::string> warnings;
    if (support::Error err = o.ApplyToStrict(tree, warnings)) {
      return support::Errorf("failed to apply overlay to spec file (strict): %w", err);
    }
    // A logger of its own: these warnings are the library's, not the calling command's.
    const log::Logger logger = log::From(support::Context());
    for (const std::string& w : warnings) logger.Warnf("WARN: %s", w);
  } else if (support::Error err = o.ApplyTo(tree)) {
    return support::Errorf("failed to apply overlay to spec file: %w", err);
  }
  auto bytes = schemas::RenderDocument(tree, sourceLocation, sourceIsYAML, yamlOut);
  if (!bytes) return support::Errorf("failed to Render document: %w", bytes.error());
  if (support::Error err = Write(out, *bytes)) return support::Errorf("failed to write to output: %w", err);
  return {};
}

}  // namespace cli::overlay
