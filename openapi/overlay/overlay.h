// Overlay documents (versions 1.0.0 and 1.1.0): edits to apply to a YAML or JSON document.
//
// An `Overlay` lists actions; each selects nodes of the target document with a JSONPath
// expression and removes them, merges its `Update` value into them, or merges a copy of
// another node of the same document (`Copy`) into them. The root key `x-vantorel-jsonpath`
// chooses the JSONPath engine: "rfc9535" or "legacy"; otherwise version 1.1.0 and later use
// RFC 9535 and older overlays the legacy dialect (see jsonpath/jsonpath.h).
//
//   auto ov = openapi::overlay::Parse("fix.overlay.yaml");
//   if (!ov) return std::unexpected(ov.error());
//   if (auto err = ov->Validate()) return std::unexpected(err);
//   if (auto err = ov->ApplyTo(doc)) return std::unexpected(err);   // doc: a YAML node tree
//
// `Compare(title, a, b)` computes the overlay that turns tree `a` into tree `b`.
//
// Ownership: an `Overlay` owns its records; `Update` nodes are shared with whatever built them
// (the parsed overlay file, or the second tree of `Compare`) and are copied before they go into
// a target tree. Thread-safety: an overlay may be read from several threads; applying changes
// only the target tree, which nothing else may use meanwhile.
#pragma once

#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "support/errors.h"
#include "support/yaml/node.h"

namespace jsonpath {
class JSONPath;
}

namespace openapi::overlay {

// Keys of a record that name none of its fields, with their values, written after the named
// keys in key order.
using Extensions = std::map<std::string, support::yaml::NodePtr>;

struct Info {
  overlay::Extensions Extensions;
  std::string Title;
  std::string Version;
  std::string Description;
};

struct Action {
  overlay::Extensions Extensions;
  std::string Target;
  std::string Description;
  support::yaml::NodePtr Update;  // null or the empty node: no update
  bool Remove = false;
  std::string Copy;

  // True when `Update` holds a value (an `update: null` does).
  bool HasUpdate() const;
};

// A compiled selector of either engine.
class Queryable {
 public:
  virtual ~Queryable() = default;
  virtual std::vector<support::yaml::NodePtr> Query(const support::yaml::NodePtr& root) const = 0;
};

// What a run of the actions did: for each action that ran, in order, whether it changed the
// tree (a removal that selected something, an update or copy that changed a value).
struct ApplyReport {
  std::vector<bool> Changed;
};

// A list of findings; its message has one finding per line.
class ValidationErrors {
 public:
  std::vector<support::Error> Errors;
  std::string Error() const;
  std::string Message() const { return Error(); }
  // Nothing when the list is empty, else the list as an error.
  support::Error Return() const;
};

struct Overlay {
  overlay::Extensions Extensions;
  std::string Version;
  std::string JSONPathVersion;
  overlay::Info Info;
  std::string Extends;
  std::vector<Action> Actions;

  // The overlay as one YAML document (two-space indentation, no wrapping).
  support::Result<std::string> ToString() const;
  // Appends `ToString()` to `out`.
  support::Error Format(std::string& out) const;

  bool IsV110OrLater() const;
  bool UsesRFC9535() const;
  std::vector<support::Error> ValidateVersion() const;
  // Nothing when valid, else a `ValidationErrors` holding every finding. Every target and
  // copy source is compiled with the engine `ApplyTo` uses.
  support::Error Validate() const;

  // Compiles a selector with the engine this overlay uses. In legacy mode a selector that RFC
  // 9535 refuses adds a warning to `warnings` (when given).
  support::Result<std::unique_ptr<Queryable>> NewPath(std::string_view expression,
                                                      std::vector<std::string>* warnings = nullptr) const;

  // Runs the actions in order on the tree under `root`; the first error stops the run, the
  // actions before it stay applied.
  support::Error ApplyTo(const support::yaml::NodePtr& root, ApplyReport* report = nullptr) const;
  // Also checks that every selector selects something and that a copy's source selects
  // exactly one node. Fills `warnings` (replacing what it held) and gives the selector findings
  // as one error at the end (a copy whose source count is wrong is not made; the run goes on);
  // an action's hard error ends the run at once and leaves no warnings.
  support::Error ApplyToStrict(const support::yaml::NodePtr& root, std::vector<std::string>& warnings,
                               ApplyReport* report = nullptr) const;
};

// Reads an overlay file (YAML or JSON); does not validate.
support::Result<Overlay> Parse(std::string_view path);
// Decodes an overlay from YAML text.
support::Result<Overlay> ParseText(std::string_view text);

// The overlay whose actions turn tree `a` into tree `b` (version 1.0.0, RFC 9535 selectors in
// bracket notation). Fails for an absent tree or a document node without content.
support::Result<Overlay> Compare(std::string_view title, const support::yaml::NodePtr& a,
                                 const support::yaml::NodePtr& b);

// The address of the overlay playground named in the legacy-engine warnings; the environment
// variable VANTOREL_OVERLAY_PLAYGROUND_URL overrides the default.
std::string PlaygroundURL();

// The selector of the operation under `method` of `path`: `$["paths"]["<path>"]["<method>"]`,
// each name written as an RFC 9535 string literal (`"`, `\` and control characters escaped),
// so that any path text selects exactly its own entry with either engine.
std::string NewTargetSelector(std::string_view path, std::string_view method);

// Deep copy of a node (line and column are not copied).
support::yaml::NodePtr Clone(const support::yaml::Node& n);

}  // namespace openapi::overlay
