#include "core/suggestions/modification.h"

#include <charconv>
#include <memory>
#include <string>

#include "support/yaml/node.h"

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

void Put(y::Node& map, std::string_view key, y::NodePtr value) {
  map.Content.push_back(Scalar(std::string(key), "!!str"));
  map.Content.push_back(std::move(value));
}

bool ReadInt(const y::Node& n, std::int64_t& out) {
  if (n.Kind != y::Kind::Scalar || n.Tag != "!!int") return false;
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
  action.Extensions[std::string(kModificationExtensionKey)] = std::move(map);
}

std::optional<ModificationExtension> GetModificationExtension(const ::openapi::overlay::Action& action) {
  auto it = action.Extensions.find(std::string(kModificationExtensionKey));
  if (it == action.Extensions.end() || !it->second || it->second->Kind != y::Kind::Mapping) return std::nullopt;
  ModificationExtension ext;
  const y::Node& map = *it->second;
  for (std::size_t i = 0; i + 1 < map.Content.size(); i += 2) {
    const y::Node& k = *map.Content[i];
    const y::Node& v = *map.Content[i + 1];
    if (k.Kind != y::Kind::Scalar) return std::nullopt;
    const bool text = v.Kind == y::Kind::Scalar && v.Tag == "!!str";
    if (k.Value == "type" && text) ext.Type = v.Value;
    else if (k.Value == "before" && text) ext.Before = v.Value;
    else if (k.Value == "after" && text) ext.After = v.Value;
    else if (k.Value == "reviewed_at" && ReadInt(v, ext.ReviewedAt)) continue;
    else if (k.Value == "created_at" && ReadInt(v, ext.CreatedAt)) continue;
    else if (k.Value == "disabled" && v.Kind == y::Kind::Scalar && v.Tag == "!!bool") ext.Disabled = v.Value == "true";
    else return std::nullopt;
  }
  return ext;
}

}  // namespace core::suggestions
