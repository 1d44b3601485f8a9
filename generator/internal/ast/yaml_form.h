// The YAML writer of the AST's records (internal to the package).
//
// It writes a record as a mapping of its fields under their lower-cased names in declaration
// order, by the rules of the record's table: a field marked `omitempty` is left out when it is
// absent, false, zero, an empty text, an empty list or map (also behind a pointer), or a record
// held by value whose fields are all empty; a field named "-" is never written; types with a
// YAML form of their own (type definitions, annotations, examples, ordered maps) use it.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "generator/internal/ast/typedef.h"
#include "support/errors.h"
#include "support/reflect/reflect.h"
#include "support/yaml/node.h"

namespace generator::ast::yamlform {

support::Result<support::yaml::NodePtr> Encode(support::reflect::AnyRef value);
// A record's fields only, without the record's own YAML form (for the hooks themselves).
// `skip` names a key left out.
support::Result<support::yaml::NodePtr> EncodeFields(support::reflect::AnyRef record, std::string_view skip = {});
bool IsEmpty(support::reflect::AnyRef value);
support::yaml::NodePtr Scalar(std::string tag, std::string value);
support::yaml::NodePtr Mapping();
support::yaml::NodePtr Sequence();
void Put(support::yaml::Node& mapping, std::string key, support::yaml::NodePtr value);

// The dump in progress on this thread: which type definitions are components (written as
// references), and which one is written in full right now.
struct DumpState {
  std::unordered_map<const TypeDef*, std::string> components;
  const TypeDef* full = nullptr;
  std::unordered_set<const TypeDef*> active;
};
class DumpScope {
 public:
  explicit DumpScope(DumpState& state);
  ~DumpScope();
  DumpScope(const DumpScope&) = delete;
  DumpScope& operator=(const DumpScope&) = delete;

 private:
  DumpState* previous_;
};

}  // namespace generator::ast::yamlform
