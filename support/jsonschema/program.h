// The compiled form of schemas, shared by the compiler (which builds it) and the evaluator
// (which only reads it). Internal to the package.
#pragma once

#include <re2/re2.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "support/jsonschema/jsonschema.h"

namespace support::jsonschema {

using json = nlohmann::json;

// Vocabularies whose keywords a schema resource applies.
enum Vocab : std::uint32_t {
  kCore = 1,
  kApplicator = 2,
  kUnevaluated = 4,
  kValidation = 8,
  kMetaData = 16,
  kFormatAnnotation = 32,
  kContent = 64,
  kAllVocabs = 127,
};

struct Dialect {
  Draft draft = Draft::Draft2020_12;
  std::uint32_t vocabs = kAllVocabs;
};

// JSON types as a bit set.
enum TypeBit : std::uint8_t {
  kNull = 1,
  kBoolean = 2,
  kObject = 4,
  kArray = 8,
  kNumber = 16,   // any number
  kString = 32,
  kInteger = 64,  // a number the draft counts as an integer
};

struct Resource {
  std::string uri;  // absolute, without fragment
  const json* root = nullptr;
  Dialect dialect;
  std::unordered_map<std::string, const json*> anchors;
  std::unordered_map<std::string, const json*> dynamic_anchors;
  // The compiled schemas of `dynamic_anchors`, filled when any schema of this resource is
  // compiled, so that evaluation can find them by name.
  std::vector<std::pair<std::string, const Schema::Node*>> dynamic_nodes;
  bool dynamic_nodes_done = false;
};

// The subschemas of a `properties` keyword, looked up by an instance member's name. Names are
// kept sorted by length, then by their bytes, with the start of each length's run indexed:
// most lookups of a name the keyword does not list end at a length no name has, and the others
// compare the first eight bytes of a few names of the same length as one word, with no hashing.
class PropertyTable {
 public:
  void Add(std::string name, const Schema::Node* node) {
    const std::uint64_t head = Head(name);
    entries_.push_back({std::move(name), head, node});
  }
  // Orders the entries for `Find`; called once, after the last `Add`.
  void Seal();
  bool empty() const { return entries_.empty(); }
  const Schema::Node* Find(std::string_view name) const {
    if (((lengths_ >> std::min<std::size_t>(name.size(), 63)) & 1) == 0) return nullptr;
    if (name.size() + 1 >= starts_.size()) return nullptr;
    auto first = entries_.begin() + starts_[name.size()];
    auto last = entries_.begin() + starts_[name.size() + 1];
    if (last - first > 8) {  // many names of one length: halve the run
      first = std::lower_bound(first, last, name, [](const Entry& e, std::string_view n) { return e.name < n; });
      return first != last && first->name == name ? first->node : nullptr;
    }
    const std::uint64_t head = Head(name);
    for (; first != last; ++first) {
      if (first->head == head && (name.size() <= 8 || std::string_view(first->name).substr(8) == name.substr(8)))
        return first->node;
    }
    return nullptr;
  }

 private:
  struct Entry {
    std::string name;
    std::uint64_t head;  // the first eight bytes, zero-padded
    const Schema::Node* node;
  };
  static std::uint64_t Head(std::string_view name) {
    std::uint64_t head = 0;
    std::memcpy(&head, name.data(), std::min<std::size_t>(name.size(), 8));
    return head;
  }
  std::vector<Entry> entries_;
  std::vector<std::uint32_t> starts_;  // entries of length n: [starts_[n], starts_[n + 1])
  // Bit n: some name has n bytes (bit 63: 63 or more). Kept beside the schema, so that most
  // names the keyword does not list are turned away without reading the tables.
  std::uint64_t lengths_ = 0;
};

struct Pattern {
  std::string source;  // as written
  std::unique_ptr<RE2> re;
};

// Groups of keywords, by what evaluating them reads.
enum KeywordGroup : std::uint8_t {
  kNumberKeywords = 1,   // multipleOf, maximum, minimum, exclusiveMaximum, exclusiveMinimum
  kStringKeywords = 2,   // maxLength, minLength, pattern
  kInPlaceKeywords = 4,  // allOf, anyOf, oneOf, not, if, dependentSchemas
  kArrayKeywords = 8,    // maxItems, minItems, uniqueItems, prefixItems, items, contains, unevaluatedItems
  kObjectKeywords = 16,  // maxProperties … unevaluatedProperties
};

struct Schema::Node {
  const Resource* resource = nullptr;
  std::string location;  // absolute URI with a JSON-pointer fragment
  Draft draft = Draft::Draft2020_12;

  bool is_bool = false;
  bool bool_value = true;
  // Keeps unevaluated* bookkeeping: set on schemas with unevaluatedItems/Properties.
  bool tracks_unevaluated = false;
  // The schema is a reference and nothing else (`{"$ref": ...}` or `{"$dynamicRef": ...}`).
  bool only_ref = false;
  // Which groups of keywords below the schema has (`KeywordGroup` bits), so that evaluation
  // reads only the parts of a schema in use.
  std::uint8_t groups = 0;
  // `$ref` and `$dynamicRef`, read by nearly every evaluation, so kept with the flags.
  const Node* ref = nullptr;
  const Node* dynamic_ref = nullptr;

  // Validation vocabulary.
  std::uint8_t types = 0;  // 0: no `type`
  std::vector<std::string> type_names;
  const json* const_value = nullptr;
  const json* enum_values = nullptr;
  std::optional<double> multiple_of;
  const json* multiple_of_json = nullptr;
  const json* maximum = nullptr;
  const json* minimum = nullptr;
  const json* exclusive_maximum = nullptr;  // numeric form
  const json* exclusive_minimum = nullptr;
  bool draft4_exclusive_max = false;  // draft 4 boolean form
  bool draft4_exclusive_min = false;
  std::optional<std::uint64_t> max_length, min_length;
  const Pattern* pattern = nullptr;
  std::optional<std::uint64_t> max_items, min_items;
  bool unique_items = false;
  std::optional<std::uint64_t> max_contains, min_contains;
  std::optional<std::uint64_t> max_properties, min_properties;
  std::vector<std::string> required;
  std::vector<std::pair<std::string, std::vector<std::string>>> dependent_required;

  // Applicator vocabulary.
  std::vector<const Node*> all_of, any_of, one_of;
  const Node* not_ = nullptr;
  const Node* if_ = nullptr;
  const Node* then_ = nullptr;
  const Node* else_ = nullptr;
  std::vector<std::pair<std::string, const Node*>> dependent_schemas;
  std::vector<const Node*> prefix_items;  // 2020-12 prefixItems, draft 4 array-form items
  const Node* items = nullptr;            // applies past prefix_items
  bool items_is_additional = false;       // draft 4: `items` here came from additionalItems
  const Node* contains = nullptr;
  PropertyTable properties;
  std::vector<std::pair<const Pattern*, const Node*>> pattern_properties;
  const Node* additional_properties = nullptr;
  const Node* property_names = nullptr;
  const Node* unevaluated_items = nullptr;
  const Node* unevaluated_properties = nullptr;

  // Core.
  std::string dynamic_anchor_name;  // set when `dynamic_ref` is resolved dynamically

  // Keyword locations, for error reports.
  std::string KeywordLocation(std::string_view keyword) const;
  // Sets `groups` from the keywords; called once the schema is filled in.
  void SetGroups();
};

// Everything a compiled schema needs, owned together and kept alive by every `Schema`.
struct Schema::Program {
  Options options;
  std::vector<std::shared_ptr<const json>> documents;
  std::deque<Resource> resources;
  std::deque<Node> nodes;
  std::deque<Pattern> patterns;
};

// How much of the thread's stack compiling and validating may use, on top of where they
// started: recursion follows the nesting of schemas and instances, and this bound turns
// anything deeper than the explicit limits catch into an error instead of an overflow.
// Threads that validate need this much stack beyond what they use already (the default
// thread stack is 8 MiB).
inline constexpr std::uintptr_t kStackBudget = std::uintptr_t{3} << 20;

class StackGuard {
 public:
  StackGuard() : base_(Here()) {}
  bool Exhausted() const { return base_ - Here() > kStackBudget; }  // stacks grow downwards

 private:
  static std::uintptr_t Here() { return reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)); }
  std::uintptr_t base_;
};

}  // namespace support::jsonschema
