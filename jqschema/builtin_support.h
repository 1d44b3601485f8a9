// Small readers and result helpers shared by the builtins' sources (builtins.cpp, paths.cpp,
// regex.cpp). Internal to the executor.
#pragma once

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "jqschema/jqschema.h"

namespace jqschema::bsupport {

using Results = support::Result<std::vector<SchemaPtr>>;

// An absent list reads as a shared empty one, so callers can loop without a null check. The
// reference points into `b`, which must outlive it.
inline const oas3::JSONSchemaList& members(const openapi::values::Box<oas3::JSONSchemaList>& b) {
  static const oas3::JSONSchemaList kNone;
  return b ? *b : kNone;
}
inline const std::vector<NodePtr>& enumEntries(const SchemaPtr& s) {
  static const std::vector<NodePtr> kNone;
  return s && s->Enum ? *s->Enum : kNone;
}
// An unset flag counts as false.
inline bool isNullable(const SchemaPtr& s) { return s && s->Nullable.value_or(false); }
inline bool mightBeNull(const SchemaPtr& s) { return s && (mightBeType(s.get(), "null") || isNullable(s)); }
inline bool requiresKey(const SchemaPtr& s, const std::string& k) {
  if (!s || !s->Required) return false;
  return std::find(s->Required->begin(), s->Required->end(), k) != s->Required->end();
}
// Has three outcomes: nullopt when the holder is absent or its left side is set, otherwise the
// boolean itself.
inline std::optional<bool> boolHolder(const JSONSchemaRef& w) {
  if (!w || w->Left || !w->Right) return std::nullopt;
  return *w->Right;
}
// The object admits no property beyond those it lists.
inline bool closedObject(const SchemaPtr& s) {
  // `s` must not be null here. An unset AdditionalProperties leaves the object open, and pattern
  // properties would admit further names.
  auto b = boolHolder(s->AdditionalProperties);
  return b && !*b && !s->PatternProperties;
}
inline NodePtr strNode(std::string text) {
  auto n = std::make_shared<support::yaml::Node>();
  n->Kind = support::yaml::Kind::Scalar;
  // The explicit tag keeps text such as "true" or "1" a string.
  n->Tag = "!!str";
  n->Value = std::move(text);
  return n;
}
inline SchemaPtr stringEnum(std::vector<std::string> texts) {
  auto s = StringType();
  std::vector<NodePtr> e;
  for (auto& t : texts) e.push_back(strNode(std::move(t)));
  s->Enum = std::move(e);
  return s;
}
// A copy to be changed: the listed values (`enum`, `const`) of the original no longer hold.
inline SchemaPtr changedCopy(const SchemaPtr& s) {
  auto c = cloneSchema(s);
  // A null clone is passed on as null.
  if (c) {
    c->Enum = std::nullopt;
    c->Const = nullptr;
  }
  return c;
}
inline Results one(SchemaPtr s) { return std::vector<SchemaPtr>{std::move(s)}; }
// A list holding one null schema, which differs from an empty list and from an error.
inline Results notApplicable() { return std::vector<SchemaPtr>{nullptr}; }
// An index past the end gives a null schema, so an omitted argument reads like a null one.
inline const SchemaPtr& arg(const std::vector<SchemaPtr>& args, std::size_t i) {
  static const SchemaPtr kNone;
  return i < args.size() ? args[i] : kNone;
}
// Null widens to Top(), so unionOf and withNull do not return null when Union does.
inline SchemaPtr orTop(SchemaPtr s) { return s ? s : Top(); }
inline SchemaPtr unionOf(const std::vector<SchemaPtr>& l, const SchemaExecOptions& o) { return orTop(Union(l, o)); }
inline SchemaPtr withNull(SchemaPtr s, const SchemaExecOptions& o) { return unionOf({std::move(s), ConstNull()}, o); }

}  // namespace jqschema::bsupport
