/*
 * Computes an overlay from two documents, checks an overlay, or applies one to a document, with
 * each input coming from a path or from standard input. LoadOverlayFrom and LoadDocumentFrom hide
 * that difference from the public functions, and Compare and Apply refuse beforehand to read
 * standard input twice. Both ways of applying end in the lower-case apply, which changes the node
 * tree in place and writes only after rendering has succeeded. The report it fills is what Apply
 * turns into its summary.
 */
#include "cli/pkg/overlay/overlay.h"

#include <cerrno>
#include <cstring>
#include <iostream>
#include <sstream>
#include <vector>

#include "cli/internal/charm/styles/styles.h"
#include "cli/internal/log/log.h"
#include "cli/internal/schemas/render.h"
#include "cli/internal/utils/utils.h"
#include "openapi/overlay/loader/loader.h"
#include "support/fs/regular_file.h"
#include "support/yaml/yaml.h"

namespace cli::overlay {
namespace ov = openapi::overlay;
namespace loader = openapi::overlay::loader;

namespace {

// Writes all of `text`; a stream that fails (a closed pipe, a full disk) gives an error.
support::Error Write(std::ostream& out, std::string_view text) {
  // Cleared first, so that a code left by some earlier call is not reported as the reason for this
  // failure.
  errno = 0;
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  // Without the flush, text could still sit in the buffer and a full disk would pass for success.
  out.flush();
  if (out) return {};
  // Saved before anything else runs that might change errno. It can still be zero, since a stream
  // may fail without setting it; then the plain message is used.
  const int code = errno;
  // Resets the failed state; otherwise the stream would drop everything the caller writes to it
  // later.
  out.clear();
  return support::New(code != 0 ? std::strerror(code) : "write failed");
}

bool IsStandardStream(std::string_view path) { return path == kStandardStream; }

// Standard input is used up by its first reader, so a second input would find nothing there. The
// error is built once, on first use.
const support::Error& ErrTwoStandardInputs() {
  static const support::Error err = support::New("standard input can be read only once: name \"-\" for one input at most");
  return err;
}

// All of standard input, as large as a document file may be.
support::Result<std::string> ReadStandardInput() { return support::fs::ReadStandardInput(); }

support::Result<ov::Overlay> LoadOverlayFrom(std::string_view path) {
  if (!IsStandardStream(path)) return loader::LoadOverlay(path);
  auto text = ReadStandardInput();
  if (!text) return std::unexpected(text.error());
  auto o = ov::ParseText(*text);
  if (!o) return std::unexpected(support::Errorf("failed to parse overlay from standard input: %w", support::yaml::WithColumn(o.error())));
  return o;
}

struct Document {
  support::yaml::NodePtr Node;
  bool IsYAML = false;
};

// JSON when the text's first character past blanks opens an object or array.
bool LooksLikeJSON(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  // Empty or blank text has no first character and counts as YAML. A YAML flow mapping such as {a:
  // 1} counts as JSON, because only the first character is looked at.
  return first != std::string_view::npos && (text[first] == '{' || text[first] == '[');
}

support::Result<Document> LoadDocumentFrom(std::string_view path) {
  if (!IsStandardStream(path)) {
    auto tree = loader::LoadSpecification(path);
    if (!tree) return std::unexpected(tree.error());
    return Document{*tree, utils::HasYAMLExt(path)};
  }
  auto text = ReadStandardInput();
  if (!text) return std::unexpected(text.error());
  auto tree = loader::ParseSpecification(*text, path);
  if (!tree) return std::unexpected(tree.error());
  // Standard input has no file extension to go by, so the text itself decides the format.
  return Document{*tree, !LooksLikeJSON(*text)};
}

}  // namespace

Summary Summarize(const ov::Overlay& o) {
  Summary s;
  for (const ov::Action& a : o.Actions) {
    s.TargetToChangeType[a.Target] = a.Remove ? ChangeType::Remove : ChangeType::Update;
  }
  s.ActionsApplied = o.Actions.size();
  return s;
}

// Changed[i] belongs to Actions[i], so the report must come from a run of this same overlay.
Summary Summarize(const ov::Overlay& o, const ov::ApplyReport& report) {
  Summary s;
  // The second bound covers a report shorter than the action list, as when a run stopped early.
  for (std::size_t i = 0; i < o.Actions.size() && i < report.Changed.size(); ++i) {
    const ov::Action& a = o.Actions[i];
    if (!report.Changed[i]) continue;
    s.TargetToChangeType[a.Target] = a.Remove ? ChangeType::Remove : ChangeType::Update;
    // Counts actions, not targets: two changing actions on one target make one map entry but add
    // two here.
    ++s.ActionsApplied;
  }
  return s;
}

support::Error Validate(std::string_view overlayPath) {
  auto o = LoadOverlayFrom(overlayPath);
  if (!o) return o.error();
  return o->Validate();
}

support::Result<Summary> Compare(std::span<const std::string> schemas, std::ostream& out) {
  // Both argument checks come before any loading, so a refused call has consumed nothing from
  // standard input.
  if (schemas.size() != 2) return std::unexpected(support::New("exactly two --schemas must be passed to perform a comparison"));
  if (IsStandardStream(schemas[0]) && IsStandardStream(schemas[1])) return std::unexpected(ErrTwoStandardInputs());
  std::vector<support::yaml::NodePtr> trees;
  for (const std::string& path : schemas) {
    auto doc = LoadDocumentFrom(path);
    if (!doc) return std::unexpected(support::Errorf("failed to load %q: %w", path, doc.error()));
    // The order of the paths is kept: trees[0] is the starting document and trees[1] the wanted
    // one.
    trees.push_back(std::move(doc->Node));
  }
  const std::string title = support::Sprintf("Overlay %s => %s", schemas[0], schemas[1]);
  auto o = ov::Compare(title, trees[0], trees[1]);
  if (!o) {
    return std::unexpected(support::Errorf("failed to compare spec files %q and %q: %w", schemas[0], schemas[1], o.error()));
  }
  // Equal documents: an overlay without actions is no valid overlay, so none is written.
  if (o->Actions.empty()) return Summary{};
  auto text = o->ToString();
  if (!text) return std::unexpected(support::Errorf("failed to format overlay: %w", text.error()));
  if (support::Error err = Write(out, *text)) return std::unexpected(support::Errorf("failed to write overlay: %w", err));
  // The overlay was computed, not applied, so there is no report and every action counts.
  return Summarize(*o);
}

std::pair<Summary, support::Error> Apply(std::string_view schemaPath, std::string_view overlayPath, bool yamlOut,
                                         std::ostream& out, bool strict) {
  if (IsStandardStream(schemaPath) && IsStandardStream(overlayPath)) return {Summary{}, ErrTwoStandardInputs()};
  // The overlay is loaded first because it may itself name the document, through its extends
  // entry.
  auto o = LoadOverlayFrom(overlayPath);
  if (!o) return {Summary{}, o.error()};
  ov::ApplyReport report;
  support::Error err;
  if (IsStandardStream(schemaPath)) {
    auto doc = LoadDocumentFrom(schemaPath);
    if (!doc) return {Summary{}, doc.error()};
    err = apply(doc->Node, *o, schemaPath, doc->IsYAML, yamlOut, out, strict, &report);
  } else {
    loader::EitherSpecification doc = loader::LoadEitherSpecification(schemaPath, *o);
    if (doc.Err) return {Summary{}, doc.Err};
    // Uses doc.Path, not schemaPath: the latter may be empty, and its extension would then say
    // nothing about the format.
    err = apply(doc.Node, *o, doc.Path, utils::HasYAMLExt(doc.Path), yamlOut, out, strict, &report);
  }
  // Built on failure too. If rendering or writing failed, the summary still lists the actions that
  // changed the tree, though the output was not completed.
  return {Summarize(*o, report), std::move(err)};
}

support::Error ApplyWithSourceLocation(const support::yaml::NodePtr& tree, const ov::Overlay& o,
                                       std::string_view sourceLocation, bool yamlOut, std::ostream& out, bool strict) {
  return apply(tree, o, sourceLocation, utils::HasYAMLExt(sourceLocation), yamlOut, out, strict);
}

support::Error apply(const support::yaml::NodePtr& tree, const ov::Overlay& o, std::string_view sourceLocation,
                     bool sourceIsYAML, bool yamlOut, std::ostream& out, bool strict, ov::ApplyReport* report) {
  // Must stay ahead of both apply calls, since they change the caller's tree and nothing here
  // undoes that.
  if (support::Error err = o.Validate()) return err;
  if (strict) {
    std::vector<std::string> warnings;
    // When this fails, the warnings collected so far are dropped and only the error is returned.
    if (support::Error err = o.ApplyToStrict(tree, warnings, report)) {
      return support::Errorf("failed to apply overlay to spec file (strict): %w", err);
    }
    // A logger of its own: these warnings are the library's, not the calling command's.
    const log::Logger logger = log::From(support::Context());
    for (const std::string& w : warnings) logger.Warnf("WARN: %s", charm::styles::EscapeMarkdown(w));
  } else if (support::Error err = o.ApplyTo(tree, report)) {
    return support::Errorf("failed to apply overlay to spec file: %w", err);
  }
  // The whole result is rendered in memory first, so a failure here leaves the output untouched.
  // The tree keeps its changes.
  auto bytes = schemas::RenderDocument(tree, sourceLocation, sourceIsYAML, yamlOut);
  if (!bytes) return support::Errorf("failed to Render document: %w", bytes.error());
  if (support::Error err = Write(out, *bytes)) return support::Errorf("failed to write to output: %w", err);
  return {};
}

}  // namespace cli::overlay
