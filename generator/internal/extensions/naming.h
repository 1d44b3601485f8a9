// Records of the naming, grouping and documentation readers of `Extensions` (extensions.h):
// name overrides, groups, model namespaces, type overrides, documentation texts, deprecation
// texts, usage examples, ignore and include marks, attribute matching and a few per-operation
// switches.
//
//   auto overrides = ext.HandleGlobalNameOverrideExtensions(doc.get());   // document-level renames
//   auto method = ext.HandleOperationMethodNameExtension(op.get());      // one operation's rename
//   if (auto ignored = ext.Ignore(op->Extensions.get()); ignored && *ignored) ...
//
// Texts are kept as written; escaping them for generated code is the naming layer's business.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "generator/internal/extensions/extensions.h"
#include "generator/pkg/errors/errors.h"
#include "support/reflect/reflect.h"
#include "support/yaml/node.h"

namespace generator::extensions {

// The mapping form of "x-vantorel-usage-example".
struct UsageExampleConfig {
  std::string Title;
  std::string Description;
  std::int64_t Position = 0;
  std::vector<std::string> Tags;
};
VANTOREL_DECLARE(UsageExampleConfig);

// One documentation entry of "x-vantorel-docs".
struct Comment {
  std::string Summary;
  std::string Description;
};
VANTOREL_DECLARE(Comment);

// The value of "x-vantorel-docs": documentation by key, keys passed on unchanged.
using Comments = std::map<std::string, Comment>;

// How a Terraform attribute is matched ("x-vantorel-match").
struct MatchConfig {
  std::optional<std::string> Path;
  bool UsePriorState = false;
};
VANTOREL_DECLARE(MatchConfig);

// One rename: a list entry of the document-level form, or the scalar form of one object.
struct NameOverride {
  std::string OperationId;
  std::string GlobalMethodNameOverride;
  std::string ParameterName;
  std::string GlobalParameterNameOverride;
  std::string Name;                    // the scalar form's text
  support::yaml::NodePtr Node;         // the extension's value node, for locating errors
};
VANTOREL_DECLARE(NameOverride);

// "pointers", "method-options" or "shared-options".
using GoOptionalMethodArguments = std::string;
inline constexpr std::string_view GoOptionalMethodArgumentsPointers = "pointers";
inline constexpr std::string_view GoOptionalMethodArgumentsMethodOptions = "method-options";
inline constexpr std::string_view GoOptionalMethodArgumentsSharedOptions = "shared-options";

inline constexpr errors::Error ErrModelNamespaceEmpty{"x-vantorel-model-namespace cannot be empty"};
inline constexpr errors::Error ErrModelNamespaceInvalid{
    "x-vantorel-model-namespace must contain only alphanumeric characters (a-z, A-Z, 0-9), underscores (_), "
    "hyphens (-), and dots (.). Nested namespaces using forward slashes (/) are not currently supported"};
inline constexpr errors::Error ErrModelNamespaceStartsWithNumber{"x-vantorel-model-namespace cannot start with a number"};
inline constexpr errors::Error ErrTypeOverrideOnlyAny{"x-vantorel-type-override only supports type any"};

// The deprecation message of an object without its own.
inline constexpr std::string_view DefaultDeprecationMessage =
    "This will be removed in a future release, please migrate away from it as soon as possible";

// The model-namespace check: absent passes; then empty, characters, leading digit.
support::Error validateModelNamespace(const std::optional<std::string>& ns);

// The node of a match value read into its record (absent for null), or the failure.
support::Result<std::optional<MatchConfig>> parseMatch(const support::yaml::Node& node);

// The document-level list form decoded from `node` and checked.
support::Result<std::vector<NameOverride>> ParseGlobalNameOverrideExtension(const support::yaml::NodePtr& node);

// The first failing entry's located error, or none. `scalarForm` selects the per-object checks.
support::Error validateNameOverrides(const std::vector<NameOverride>& overrides, const support::yaml::NodePtr& node,
                                     bool scalarForm);

}  // namespace generator::extensions
