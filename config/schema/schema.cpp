/*
 * Builds JSON Schema text for a record type from reflected type information and annotations.
 * `Generate` hands the root to a `Generator`, which walks the types, stores one definition per
 * record and puts references in their place; definitions out of reach are dropped before the
 * document is marshalled. Annotations of whole records come from a process-wide registry behind a
 * mutex, so a record must be registered before a schema that relies on them is generated. An error
 * inside the walk is kept and returned when the walk is over.
 */
#include "config/schema/schema.h"

#include <algorithm>
#include <charconv>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <utility>
#include <vector>

#include "config/configuration.h"
#include "config/workflow/workflow.h"
#include "support/json/json.h"
#include "support/json/nlohmann.h"

namespace config::schema {

namespace rf = support::reflect;
using Json = nlohmann::ordered_json;

namespace {

constexpr std::string_view kDraft = "https://json-schema.org/draft/2020-12/schema";
// What a secret reference must look like: the name of an environment variable after a "$".
constexpr std::string_view kSecretPattern = "^\\$";

struct RecordEntry {
  // Kept as a function, so registering does not ask for the type information; it is called at
  // lookup.
  const rf::TypeInfo& (*type)();
  rf::Annotations annotations;
};

// A local static is built on first use, so a registration that runs during static initialisation
// of another source finds it ready. The registry below works the same way.
std::mutex& RegistryMutex() {
  static std::mutex mu;
  return mu;
}
// Each entry has its own allocation because `RecordAnnotations` hands out pointers into it that
// are used after the lock is released; growth of the vector must not move them.
std::vector<std::unique_ptr<RecordEntry>>& Registry() {
  static std::vector<std::unique_ptr<RecordEntry>> entries;
  return entries;
}

// Empty items in the middle are kept, a last empty one is not: "a,,b" gives "a", "" and "b", but
// "a," gives only "a". Empty text gives no items.
std::vector<std::string> SplitList(std::string_view text) {
  std::vector<std::string> out;
  while (!text.empty()) {
    std::size_t comma = text.find(',');
    out.emplace_back(text.substr(0, comma));
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return out;
}

support::Result<std::int64_t> Count(std::string_view text, std::string_view what) {
  std::int64_t n = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  // The whole text must be one number that is not negative, so "", "3x" and "-1" are all errors.
  if (ec != std::errc() || end != text.data() + text.size() || n < 0)
    return std::unexpected(support::Errorf("schema: annotation %s is not a count: %q", what, text));
  return n;
}

// The key a field is read from, as the record codec reads it: the name before the first ","
// of its `yaml` annotation, else its `key` annotation, else its name in lower case; "-" skips
// the field; `inline`, and embedded fields without a key, stand in their record's mapping.
struct KeyOf {
  std::string name;
  bool skip = false;
  bool inline_ = false;
};
KeyOf KeyOfField(const rf::FieldInfo& f) {
  KeyOf k;
  std::string_view text = f.Tag("yaml").value_or(std::string_view());
  std::string_view name = text.substr(0, text.find(','));
  if (name == "-") {
    k.skip = true;
    return k;
  }
  // What follows the name still starts with its comma, so ",inline" splits into an empty item,
  // which matches nothing, and "inline".
  for (std::string_view flag : SplitList(text.substr(std::min(text.size(), name.size())))) {
    if (flag == "inline") k.inline_ = true;
  }
  if (!name.empty()) {
    k.name = std::string(name);
  } else if (auto key = f.Tag("key"); key && !key->empty()) {
    k.name = std::string(*key);
  } else {
    if (f.Embedded()) k.inline_ = true;
    k.name = f.Name();
    // `tolower` is undefined for negative values, hence the unsigned parameter.
    std::transform(k.name.begin(), k.name.end(), k.name.begin(), [](unsigned char c) { return std::tolower(c); });
  }
  return k;
}

// Good for one document: names, definitions and the error gather during the walk, and `Document`
// moves the definitions out. `root_` must be set before `Document` runs.
class Generator {
 public:
  support::Result<Json> Document(const rf::TypeInfo& root) {
    Json ref = Node(root);
    if (err_) return std::unexpected(err_);
    Json doc = Json::object();
    doc["$schema"] = std::string(kDraft);
    // For a record root this copies a single `$ref`, so the document is `$schema`, that reference
    // and `$defs`.
    for (const auto& member : ref.items()) doc[member.key()] = member.value();
    Prune();
    if (!defs_.empty()) doc["$defs"] = std::move(defs_);
    return doc;
  }

 private:
  // The node of a value of type `t`: a reference to the definition for a record, the node
  // itself for anything else.
  Json Node(const rf::TypeInfo& t) {
    Json node = Json::object();
    switch (t.Kind()) {
      // An optional gets its element's node unchanged; nothing in the schema says that the value
      // may be null.
      case rf::Kind::Optional: return Node(*t.Elem());
      case rf::Kind::Bool: node["type"] = "boolean"; break;
      case rf::Kind::String: node["type"] = "string"; break;
      case rf::Kind::Float32:
      case rf::Kind::Float64: node["type"] = "number"; break;
      case rf::Kind::List:
      case rf::Kind::Array:
        node["type"] = "array";
        node["items"] = Node(*t.Elem());
        break;
      case rf::Kind::Map:
        node["type"] = "object";
        // An empty node allows any value, which is what leaving out `additionalProperties` means
        // as well.
        if (Json values = Node(*t.Elem()); !values.empty()) node["additionalProperties"] = std::move(values);
        break;
      case rf::Kind::Any: break;  // any value
      // Returns ahead of `Prepare`, which has its turn on the definition in `RecordNode`; here it
      // would adjust the reference instead.
      case rf::Kind::Record: return Json{{"$ref", "#/$defs/" + Define(t)}};
      default:
        // A kind that is not an integer either keeps the empty node, which accepts any value.
        if (rf::IsSignedInt(t.Kind()) || rf::IsUnsignedInt(t.Kind())) node["type"] = "integer";
        break;
    }
    Prepare(t, node);
    return node;
  }

  // Lets a type that offers `Preparer` adjust its node.
  void Prepare(const rf::TypeInfo& t, Json& node) {
    const auto* ops = t.Ops<Preparer>(false);
    if (!ops || err_) return;
    // There is only a type at hand, no object, so the hook runs on a zero value and cannot learn
    // anything from its contents.
    rf::AnyValue zero = rf::AnyValue::Zero(t);
    if (support::Error err = ops->PrepareJSONSchema(zero.Ref().Address(), node))
      err_ = support::Errorf("schema: %s: %w", t.Name(), err);
  }

  // The name of the record's definition, made on first use.
  std::string Define(const rf::TypeInfo& record) {
    const rf::Annotations* tags = RecordAnnotations(record);
    std::string name;
    if (auto n = tags ? tags->Lookup("name") : std::nullopt; n && !n->empty()) {
      name = std::string(*n);
    } else {
      // Without a dot `rfind` gives npos, and adding 1 wraps to 0, so the whole name is taken;
      // "a.b.Pet" gives "Pet".
      name = record.Name().substr(record.Name().rfind('.') + 1);
    }
    // A known name ends the recursion for a record that holds itself. The same name for a
    // different type is an error, since the two would share one definition.
    if (auto it = names_.find(name); it != names_.end()) {
      if (it->second != &record && !err_)
        err_ = support::Errorf("schema: %s and %s share the definition name %q", it->second->Name(), record.Name(), name);
      return name;
    }
    names_.emplace(name, &record);
    defs_[name] = Json::object();  // placed first, filled below (records may hold themselves)
    Json node = RecordNode(record, tags);
    // Looked up afresh instead of through a reference held over the walk: nested records add to
    // `defs_` meanwhile, and an ordered JSON object may move its members when it grows.
    defs_[name] = std::move(node);
    return name;
  }

  Json RecordNode(const rf::TypeInfo& record, const rf::Annotations* tags) {
    Json node = Json::object();
    node["type"] = "object";
    if (tags) {
      if (auto v = tags->Lookup("title")) node["title"] = std::string(*v);
      if (auto v = tags->Lookup("description")) node["description"] = std::string(*v);
    }
    Json properties = Json::object();
    std::vector<std::string> required;
    std::optional<Json> extra;  // the schema of the keys an inline map keeps
    Fields(record, true, properties, required, extra, 0);
    if (!properties.empty()) node["properties"] = std::move(properties);
    if (!required.empty()) node["required"] = required;
    if (extra) {
      // An inline map decides about extra keys even where the annotation says "false"; if it takes
      // any value, nothing is written.
      if (!extra->empty()) node["additionalProperties"] = std::move(*extra);
    } else if (tags && tags->Get("additionalProperties") == "false") {
      node["additionalProperties"] = false;
    }
    if (tags) {
      for (std::string_view key : {"minProperties", "maxProperties"}) {
        if (auto v = tags->Lookup(key)) {
          auto n = Count(*v, key);
          if (!n) err_ = n.error();
          else node[std::string(key)] = *n;
        }
      }
    }
    // Comes last so that the type's own hook sees the finished node and can change any part of it.
    Prepare(record, node);
    return node;
  }

  // The keys of `record`'s fields into `properties`, inline records' keys among them (their
  // required keys only when the inline record itself is always there).
  void Fields(const rf::TypeInfo& record, bool requiredHolds, Json& properties, std::vector<std::string>& required,
              std::optional<Json>& extra, int depth) {
    // Inline records bypass the name check in `Define`, so one that inlines itself through an
    // optional would recurse without end; the walk stops quietly here.
    if (depth > 32) return;
    for (const rf::FieldInfo& f : record.Fields()) {
      // An embedded field passes even when not exported, for the keys of its record; if it turns
      // out not to be inline, the later check drops it.
      if (!f.Exported() && !f.Embedded()) continue;
      KeyOf key = KeyOfField(f);
      if (key.skip) continue;
      const rf::TypeInfo& ft = f.Type().Deref();
      // A record with its own node decoder is not spread out, since its fields need not match the
      // keys it reads; it becomes an ordinary property.
      if (key.inline_ && ft.Kind() == rf::Kind::Record && !ft.Offers<rf::NodeDecoder>() &&
          !ft.OffersByReference<rf::NodeDecoder>()) {
        Fields(ft, requiredHolds && f.Type().Kind() != rf::Kind::Optional, properties, required, extra, depth + 1);
        continue;
      }
      if (key.inline_ && ft.Kind() == rf::Kind::Map && ft.Key()->Kind() == rf::Kind::String) {
        if (!extra) extra = Node(*ft.Elem());
        continue;
      }
      // The first field to claim a key keeps it, in the order of the walk, with inline records
      // expanded where they stand.
      if (!f.Exported() || properties.contains(key.name)) continue;
      properties[key.name] = Property(f);
      if (requiredHolds && f.Tag("required") == "true") required.push_back(key.name);
    }
  }

  // The node of one key: its type's node with the field's annotations.
  Json Property(const rf::FieldInfo& f) {
    // Annotations go on top of the type's node. For a record field they stand beside its `$ref`,
    // which this draft of JSON Schema permits.
    Json node = Node(f.Type());
    if (auto v = f.Tag("description")) node["description"] = std::string(*v);
    if (auto v = f.Tag("const")) node["const"] = std::string(*v);
    if (auto v = f.Tag("enum")) node["enum"] = SplitList(*v);
    if (f.Tag("secret") == "true") node["pattern"] = std::string(kSecretPattern);
    for (std::string_view key : {"minItems", "minLength"}) {
      if (auto v = f.Tag(key)) {
        auto n = Count(*v, key);
        if (!n) err_ = n.error();
        else node[std::string(key)] = *n;
      }
    }
    return node;
  }

  // Drops the definitions that nothing refers to any more (a type's own adjustment may have
  // replaced the properties that referred to them).
  void Prune() {
    // Serves as the visited set too: a name is queued only when first inserted, so definitions
    // that refer to each other do not loop.
    std::set<std::string> reached;
    std::vector<std::string> todo;
    std::function<void(const Json&)> scan = [&](const Json& j) {
      if (j.is_object()) {
        for (const auto& member : j.items()) {
          const Json& v = member.value();
          if (member.key() == "$ref" && v.is_string()) {
            std::string ref = v.get<std::string>();
            constexpr std::string_view prefix = "#/$defs/";
            if (ref.starts_with(prefix) && reached.insert(ref.substr(prefix.size())).second)
              todo.push_back(ref.substr(prefix.size()));
          } else {
            scan(v);
          }
        }
      } else if (j.is_array()) {
        for (const Json& v : j) scan(v);
      }
    };
    reached.insert(root_);
    todo.push_back(root_);
    while (!todo.empty()) {
      std::string name = todo.back();
      todo.pop_back();
      // A hook may write a reference to a name with no definition here; it is passed over.
      if (defs_.contains(name)) scan(defs_[name]);
    }
    // Copying in the order of `defs_` keeps definitions in order of first use, not in the sorted
    // order of the set.
    Json kept = Json::object();
    for (const auto& member : defs_.items())
      if (reached.contains(member.key())) kept[member.key()] = member.value();
    defs_ = std::move(kept);
  }

 public:
  std::string root_;

 private:
  Json defs_ = Json::object();
  std::map<std::string, const rf::TypeInfo*> names_;
  support::Error err_;
};

}  // namespace

// The constant result lets a call serve as the initialiser of a variable.
bool RegisterRecord(const rf::TypeInfo& (*type)(), const char* annotations) {
  std::lock_guard lock(RegistryMutex());
  Registry().push_back(std::make_unique<RecordEntry>(RecordEntry{type, rf::Annotations(annotations)}));
  return true;
}

const rf::Annotations* RecordAnnotations(const rf::TypeInfo& record) {
  std::lock_guard lock(RegistryMutex());
  // Types are matched by address, and the first entry for a type wins. The type functions run
  // under the lock, so none of them may register a record, as the mutex is not recursive.
  for (const auto& e : Registry())
    if (&e->type() == &record) return &e->annotations;
  return nullptr;
}

support::Result<std::string> Generate(const rf::TypeInfo& root) {
  if (root.Kind() != rf::Kind::Record) return std::unexpected(support::Errorf("schema: %s is not a record", root.Name()));
  Generator g;
  const rf::Annotations* tags = RecordAnnotations(root);
  auto n = tags ? tags->Lookup("name") : std::nullopt;
  // Must pick the same name as `Define`: pruning starts from it, and a name without a definition
  // would leave `$defs` empty and the root reference pointing at nothing.
  g.root_ = n && !n->empty() ? std::string(*n) : root.Name().substr(root.Name().rfind('.') + 1);
  auto doc = g.Document(root);
  if (!doc) return std::unexpected(doc.error());
  return support::json::Marshal(*doc, {.Indent = "  ", .TrailingNewline = true});
}

support::Result<std::string> GenYAMLSchema() { return Generate(rf::TypeOf<Configuration>()); }
support::Result<std::string> WorkflowYAMLSchema() { return Generate(rf::TypeOf<workflow::Workflow>()); }

}  // namespace config::schema
