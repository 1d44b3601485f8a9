/*
 * Writes a change mark into an overlay action's extensions as a YAML mapping, and reads it back
 * into a record. The writer builds the nodes by hand in a fixed order. The reader takes keys in
 * any order and through aliases, but gives up on the whole mark once a known key has a value of
 * the wrong type.
 */
#include "core/suggestions/modification.h"

#include <charconv>
#include <memory>
#include <string>

#include "support/yaml/node.h"
#include "support/yaml/yaml.h"

namespace core::suggestions {
namespace y = support::yaml;

namespace {

y::NodePtr Scalar(std::string value, std::string_view tag) {
  auto n = std::make_shared<y::Node>();
  n->Kind = y::Kind::Scalar;
  n->Tag = tag;
  n->Value = std::move(value);
  return n;
}

// A mapping's `Content` is a flat list in which keys and values alternate, so the two must be
// appended together.
void Put(y::Node& map, std::string_view key, y::NodePtr value) {
  map.Content.push_back(Scalar(std::string(key), "!!str"));
  map.Content.push_back(std::move(value));
}

// The whole text must be a decimal number that fits 64 bits. "0x10" stops at the "x" and a leading
// "+" is not accepted, so both fail.
bool ReadInt(const y::Node& n, std::int64_t& out) {
  if (n.Kind != y::Kind::Scalar || y::ShortTag(n) != "!!int") return false;
  const char* end = n.Value.data() + n.Value.size();
  auto [p, ec] = std::from_chars(n.Value.data(), end, out);
  return ec == std::errc() && p == end;
}

}  // namespace

void AddModificationExtension(::openapi::overlay::Action& action, const ModificationExtension& ext) {
  auto map = std::make_shared<y::Node>();
  map->Kind = y::Kind::Mapping;
  map->Tag = "!!map";
  Put(*map, "type", Scalar(ext.Type, "!!str"));
  Put(*map, "before", Scalar(ext.Before, "!!str"));
  Put(*map, "after", Scalar(ext.After, "!!str"));
  if (ext.ReviewedAt != 0) Put(*map, "reviewed_at", Scalar(std::to_string(ext.ReviewedAt), "!!int"));
  if (ext.CreatedAt != 0) Put(*map, "created_at", Scalar(std::to_string(ext.CreatedAt), "!!int"));
  if (ext.Disabled) Put(*map, "disabled", Scalar("true", "!!bool"));
  // Assignment replaces a mark the action already has.
  action.Extensions[std::string(kModificationExtensionKey)] = std::move(map);
}

std::optional<ModificationExtension> GetModificationExtension(const ::openapi::overlay::Action& action) {
  auto it = action.Extensions.find(std::string(kModificationExtensionKey));
  const y::Node* map = it == action.Extensions.end() ? nullptr : y::ResolveAlias(it->second.get());
  if (map == nullptr || map->Kind != y::Kind::Mapping) return std::nullopt;
  ModificationExtension ext;
  bool type = false, before = false, after = false;
  for (std::size_t i = 0; i + 1 < map->Content.size(); i += 2) {
    const y::Node* k = y::ResolveAlias(map->Content[i].get());
    const y::Node* v = y::ResolveAlias(map->Content[i + 1].get());
    if (k == nullptr || v == nullptr || k->Kind != y::Kind::Scalar) return std::nullopt;
    // The tag decides, not the look of the value: an unquoted 5 is an integer and is refused as
    // text.
    const bool text = v->Kind == y::Kind::Scalar && y::ShortTag(*v) == "!!str";
    auto readText = [&](std::string& field, bool& seen) {
      seen = text;
      if (text) field = v->Value;
      return text;
    };
    bool ok = true;
    if (k->Value == "type") ok = readText(ext.Type, type);
    else if (k->Value == "before") ok = readText(ext.Before, before);
    else if (k->Value == "after") ok = readText(ext.After, after);
    else if (k->Value == "reviewed_at") ok = ReadInt(*v, ext.ReviewedAt);
    else if (k->Value == "created_at") ok = ReadInt(*v, ext.CreatedAt);
    else if (k->Value == "disabled") {
      ok = v->Kind == y::Kind::Scalar && y::ShortTag(*v) == "!!bool";
      // The spellings of true in the YAML 1.2 core schema; other values tagged as booleans read as
      // false.
      if (ok) ext.Disabled = v->Value == "true" || v->Value == "True" || v->Value == "TRUE";
    }
    // Keys the mark does not define are left alone.
    if (!ok) return std::nullopt;
  }
  // The flags record that a key was present, so an empty text is accepted where a missing key is
  // not.
  if (!type || !before || !after) return std::nullopt;
  return ext;
}

}  // namespace core::suggestions
