// RFC 6901 JSON pointers over every value of the document model.
//
// `JSONPointer` is a pointer text such as /components/schemas/Pet. `Validate` checks its
// syntax; `GetTarget` resolves it against any value: a YAML node tree (documents and aliases
// are followed, merge keys searched), a core model (matched by the document keys of its
// properties), a high-level model (navigated by the document keys of its core twin, giving its
// own field values), an ordered map or any other value offering `KeyNavigable` /
// `IndexNavigable`, a value offering `NavigableNoder` (property nodes, either-values), and
// plain maps, lists and records (matched by field annotation, `WithStructTags`, or name).
//
//   auto target = jsonpointer::GetTarget(support::reflect::AnyRef::Of(doc),
//                                        jsonpointer::JSONPointer("/paths/~1pets/get"));
//   if (!target && support::Is(target.error(), jsonpointer::ErrNotFound)) ...
//   auto* op = target->As<std::shared_ptr<Operation>>();
//
// The target is an owned value: for a YAML tree the node reached (a `support::yaml::NodePtr`,
// an alias node as it stands in the tree), for a model the field value (a copy of a text, the
// same shared reference to an object), or what a navigation operation gave. Navigation only
// reads; a YAML node held by value is copied first. Errors name the pointer prefix reached and
// wrap one of the constants below.
//
// Thread-safety: the patterns are compiled once; any number of tasks may resolve pointers at
// once as long as nobody changes the values navigated.
#pragma once

#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "openapi/errors/errors.h"
#include "support/errors.h"
#include "support/reflect/reflect.h"
#include "support/yaml/node.h"

namespace openapi::jsonpointer {

// The target does not exist (missing key, index out of range, absent value).
inline constexpr errors::Error ErrNotFound{"not found"};
// The pointer does not fit the shape of the value.
inline constexpr errors::Error ErrInvalidPath{"invalid path"};
// The pointer text is not a valid pointer.
inline constexpr errors::Error ErrValidation{"validation error"};
// Returned by a value's own navigation operation to decline, so the next way is tried.
inline constexpr errors::Error ErrSkipInterface{"skip interface"};

class JSONPointer : public support::reflect::NamedText<JSONPointer> {
 public:
  using NamedText::NamedText;
  // Nothing when the pointer parses; else the parse error wrapped in `ErrValidation`.
  support::Error Validate() const;
};
inline const support::reflect::TypeInfo& VantorelTypeOf(const JSONPointer*) {
  static const support::reflect::TypeInfo& t = support::reflect::detail::DescribeText<JSONPointer>("jsonpointer.JSONPointer");
  return t;
}
inline std::string VantorelTypeName(const JSONPointer* p) { return VantorelTypeOf(p).Name(); }

// The keys of large YAML mappings, indexed on first navigation into each, for one pass that
// navigates many pointers into the same trees: without it a step into a mapping of n entries
// compares keys one by one, and n pointers into it cost n * n. An answer with the index is the
// answer without it. The index holds every mapping it indexed (an address names one node for
// its whole life), and the trees navigated must not change while it is in use. Not for
// concurrent use.
class MappingIndex {
 public:
  MappingIndex();
  ~MappingIndex();
  MappingIndex(const MappingIndex&) = delete;
  MappingIndex& operator=(const MappingIndex&) = delete;

  // The position of the first key of `mapping`'s own entries (an alias key read as its target)
  // that is the scalar `key`; absent when none is. Mappings of fewer than `kIndexedFrom`
  // entries are searched in place.
  std::optional<std::size_t> Find(const support::yaml::NodePtr& mapping, std::string_view key);
  static constexpr std::size_t kIndexedFrom = 16;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

struct Options {
  // Annotation names under which a record field may carry its document key, in order.
  std::vector<std::string> StructTags{"key"};
  // Borrowed; null: mappings are searched key by key.
  MappingIndex* Index = nullptr;
};
using Option = std::function<void(Options&)>;

// Replaces the annotation names with exactly `tags`.
Option WithStructTags(std::vector<std::string> tags);
// Navigates YAML mappings through `index` (borrowed, see `MappingIndex`).
Option WithMappingIndex(MappingIndex* index);
template <class... Tags>
Option WithStructTags(const Tags&... tags) {
  return WithStructTags(std::vector<std::string>{std::string(tags)...});
}

// Resolves `pointer` against `source` (see above).
support::Result<support::reflect::AnyValue> GetTarget(support::reflect::AnyRef source, const JSONPointer& pointer,
                                                      std::span<const Option> options = {});
inline support::Result<support::reflect::AnyValue> GetTarget(support::reflect::AnyRef source,
                                                             const JSONPointer& pointer,
                                                             std::initializer_list<Option> options) {
  return GetTarget(source, pointer, std::span<const Option>(options.begin(), options.size()));
}

// The same with options made beforehand (no option is applied per call).
support::Result<support::reflect::AnyValue> GetTarget(support::reflect::AnyRef source, const JSONPointer& pointer,
                                                      const Options& options);

// "/" and the escaped token for each text; the empty text for none.
std::string PartsToJSONPointer(std::span<const std::string> parts);
inline std::string PartsToJSONPointer(std::initializer_list<std::string> parts) {
  return PartsToJSONPointer(std::span<const std::string>(parts.begin(), parts.size()));
}

// The source text of the token pattern, as messages quote it (it holds U+0000, U+007F and
// U+FFFF).
std::string_view TokenPatternSource();

namespace detail {
// "~" to "~0", then "/" to "~1".
std::string Escape(std::string_view token);
// "~1" to "/", then "~0" to "~".
std::string Unescape(std::string_view token);
}  // namespace detail

}  // namespace openapi::jsonpointer
