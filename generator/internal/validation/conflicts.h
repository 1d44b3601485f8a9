// The records the collision rules keep of the names they have seen, and the finders that
// compare a new prediction with them.
//
//   std::vector<nameReference> seen;
//   auto r = sanitization::GetSanitizedFieldNameResult(name);
//   auto [mine, theirs, earlier] = findNameConflict(r, seen);
//   if (earlier) ...report mine/theirs against earlier->Line...
//   else seen.push_back({.Name = name, .Line = line, .Result = r});
//
// A finder returns the first record, in list order, whose prediction clashes with the new one
// for some target (the first target that is equal decides, so two empty predictions stop the
// search and are never reported).
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "generator/internal/validation/sanitization/sanitization.h"
#include "openapi/openapi/parameter.h"
#include "support/yaml/node.h"

namespace openapi::jsonschema::oas3 {
struct Schema;
}  // namespace openapi::jsonschema::oas3

namespace generator::validation {

// One operation whose method or file name was recorded.
struct sanitizedOperationNameResult {
  int Line = 0;
  std::string HTTPPath{};
  std::string HTTPMethod{};
  sanitization::Result Result{};
};

// One name a generated field, type or parameter will bear.
struct nameReference {
  std::string Name{};
  int Line = 0;
  sanitization::Result Result{};
  ::openapi::openapi::ParameterIn In{};  // for parameters
  std::shared_ptr<::openapi::jsonschema::oas3::Schema> Schema{};  // where the name has one
};

// One enum value and its predicted member name.
struct enumNameReference {
  support::yaml::NodePtr Node{};
  sanitization::Result Result{};
  std::string Value{};
  std::string Path{};
};

// The clashing prediction as found in the new result and in the record, and a copy of the
// record; two empty texts and no record without a clash.
template <class R>
struct Conflict {
  std::string Mine;
  std::string Theirs;
  std::optional<R> Record;
};

Conflict<sanitizedOperationNameResult> findOperationNameConflict(const sanitization::Result& r,
                                                                 std::span<const sanitizedOperationNameResult> list);
Conflict<nameReference> findNameConflict(const sanitization::Result& r, std::span<const nameReference> list);
Conflict<enumNameReference> findEnumConflict(const sanitization::Result& r, std::span<const enumNameReference> list);

// The records seen so far in one scope (any of the three record kinds), with an index of their
// predictions: `Find` gives what the kind's finder gives over `Records()`, without comparing a
// new name with every record (scopes such as the properties of one schema or the operations of
// one group can hold thousands of names).
template <class R>
class IndexedConflicts {
 public:
  Conflict<R> Find(const sanitization::Result& r) const;
  void Add(R rec);
  const std::vector<R>& Records() const { return records_; }

 private:
  std::vector<R> records_;
  // target, "\0", prediction → the first record predicting it
  std::unordered_map<std::string, std::size_t> first_;
};

extern template class IndexedConflicts<nameReference>;
extern template class IndexedConflicts<sanitizedOperationNameResult>;
extern template class IndexedConflicts<enumNameReference>;

using NameConflicts = IndexedConflicts<nameReference>;

}  // namespace generator::validation
