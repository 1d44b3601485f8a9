// Comparison of two AST type definitions, an old and a new one: a tree of differences saying
// where each sits (a path of segments from the compared root), what kind it is (a reason) and
// whether it breaks existing SDK users.
//
// Fields are matched by name, union options by their option ID (`getUnionOptionId`), enum
// values by value. The walk descends into field types, union options and container item types
// and compares every (old, new) pair of definitions at most once per top-level comparison, so
// recursive and shared types terminate; it keeps its own stack, so deep type graphs cannot
// exhaust the thread's.
//
//   changes::DiffTypeDefsParams p{.A = oldType, .B = newType, .Path = {}, .IsRequest = true};
//   changes::TypeDefDiffResult d = changes::diffTypeDefs(p);
//   if (!d.Equal && d.IsBreaking) ...
//
// Merging: a single difference comes back with its full path; several come back as one node at
// their common path ("fields_changed", or "union_changed" inside unions) with the differences
// as children.
//
// Thread-safety: reads the type graphs only; the results are values.
#pragma once

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "generator/internal/ast/fwd.h"

namespace generator::changes {

// "field", "union_option", "array_item", "map_item", "enum_value", "response_status",
// "response_content_type".
using PathSegmentType = std::string;
inline constexpr std::string_view SegmentField = "field";
inline constexpr std::string_view SegmentUnionOption = "union_option";
inline constexpr std::string_view SegmentArrayItem = "array_item";
inline constexpr std::string_view SegmentMapItem = "map_item";
inline constexpr std::string_view SegmentEnumValue = "enum_value";
inline constexpr std::string_view SegmentResponseStatus = "response_status";
inline constexpr std::string_view SegmentResponseContentType = "response_content_type";

struct PathSegment {
  PathSegmentType Type;
  std::string Name;
  bool operator==(const PathSegment&) const = default;
};

// A path; `Append` gives a new path, never extending one in place.
struct PathSegments {
  std::vector<PathSegment> Segments;
  PathSegments Append(std::string_view type, std::string_view name) const;
  bool operator==(const PathSegments&) const = default;
};

using DiffReason = std::string;
inline constexpr std::string_view ReasonKind = "kind";
inline constexpr std::string_view ReasonFieldAdded = "field_added";
inline constexpr std::string_view ReasonFieldRemoved = "field_removed";
inline constexpr std::string_view ReasonFieldChanged = "field_changed";
inline constexpr std::string_view ReasonFieldsChanged = "fields_changed";
inline constexpr std::string_view ReasonUnionChanged = "union_changed";
inline constexpr std::string_view ReasonUnionOptionAdded = "union_option_added";
inline constexpr std::string_view ReasonUnionOptionRemoved = "union_option_removed";
inline constexpr std::string_view ReasonUnionOptionChanged = "union_option_changed";  // recognised, never made
inline constexpr std::string_view ReasonUnionDiscriminatorAdded = "union_discriminator_added";
inline constexpr std::string_view ReasonUnionDiscriminatorRemoved = "union_discriminator_removed";
inline constexpr std::string_view ReasonEnumValueAdded = "enum_value_added";
inline constexpr std::string_view ReasonEnumValueRemoved = "enum_value_removed";

struct TypeDefDiffResult {
  bool Equal = false;
  PathSegments Path;
  DiffReason Reason;
  bool IsBreaking = false;
  std::vector<TypeDefDiffResult> Children;

  static TypeDefDiffResult EqualResult() { return TypeDefDiffResult{.Equal = true, .Path = {}, .Reason = {}, .IsBreaking = false, .Children = {}}; }
};

// The identities of an old and a new definition.
using pair = std::pair<const ast::TypeDef*, const ast::TypeDef*>;

struct DiffTypeDefsParams {
  const ast::TypeDef* A = nullptr;  // old; may be absent
  const ast::TypeDef* B = nullptr;  // new; may be absent
  PathSegments Path;
  bool IsRequest = false;  // sent by the SDK's user (method arguments), not received
  std::shared_ptr<std::set<pair>> seen = std::make_shared<std::set<pair>>();
};

struct shallowDiffResult {
  TypeDefDiffResult diff;
  std::optional<DiffTypeDefsParams> params;  // the element's types, one level deeper
};

TypeDefDiffResult diffTypeDefs(const DiffTypeDefsParams& params);
std::vector<shallowDiffResult> diffTypeDefsShallow(const DiffTypeDefsParams& params);
std::vector<shallowDiffResult> diffFieldsShallow(const DiffTypeDefsParams& params);
std::vector<shallowDiffResult> diffUnionsShallow(const DiffTypeDefsParams& params);
std::vector<shallowDiffResult> diffContainerShallow(const DiffTypeDefsParams& params);
std::vector<shallowDiffResult> diffEnumsShallow(const DiffTypeDefsParams& params);
// (equal, breaking) of two field definitions.
std::pair<bool, bool> diffFieldDefs(const ast::FieldDef* a, const ast::FieldDef* b, const DiffTypeDefsParams& params);
// Field name → field in first-seen order; a repeated name keeps its position and holds the later field.
std::vector<std::pair<std::string, const ast::FieldDef*>> makeFieldMap(const ast::Fields& fields);
TypeDefDiffResult mergeTypeDefDiffResult(std::string_view kindName, TypeDefDiffResult a, TypeDefDiffResult b);
std::string getUnionOptionId(const ast::TypeDef& unionType, std::size_t index);
std::string getTypeDisplayName(const ast::TypeDef* t);

}  // namespace generator::changes
