#include "generator/internal/extensions/entity.h"

#include <algorithm>
#include <charconv>
#include <span>

#include "generator/internal/extensions/extensions.h"
#include "openapi/openapi/operation.h"
#include "support/reflect/codec.h"
#include "support/yaml/decode.h"

namespace generator::extensions {

VANTOREL_RECORD(Entity, "extensions.Entity", VANTOREL_FIELD(Names, "yaml:names"));
VANTOREL_RECORD(EntityDescription, "extensions.EntityDescription",
                VANTOREL_FIELD(TerraformAction, "yaml:terraform_action"),
                VANTOREL_FIELD(TerraformDataResource, "yaml:terraform_data_resource"),
                VANTOREL_FIELD(TerraformEphemeralResource, "yaml:terraform_ephemeral_resource"),
                VANTOREL_FIELD(TerraformManagedResource, "yaml:terraform_managed_resource"));
VANTOREL_RECORD(EntityVersion, "extensions.EntityVersion",
                VANTOREL_FIELD(TerraformManagedResource, "yaml:terraform_managed_resource"));
VANTOREL_RECORD(EntityOperationV1Polling, "extensions.EntityOperationV1Polling",
                VANTOREL_FIELD(DelaySeconds, "yaml:delaySeconds,omitempty"),
                VANTOREL_FIELD(IntervalSeconds, "yaml:intervalSeconds,omitempty"),
                VANTOREL_FIELD(LimitCount, "yaml:limitCount,omitempty"), VANTOREL_FIELD(Name, "yaml:name"));
VANTOREL_RECORD(EntityOperationV1Patch, "extensions.EntityOperationV1Patch", VANTOREL_FIELD(Style, "yaml:style"));
VANTOREL_RECORD(EntityOperationV1Options, "extensions.EntityOperationV1Options",
                VANTOREL_FIELD(Polling, "yaml:polling,omitempty"), VANTOREL_FIELD(Patch, "yaml:patch,omitempty"));
VANTOREL_RECORD(EntityOperationV1Config, "extensions.EntityOperationV1Config", VANTOREL_FIELD(Entity, "yaml:entity"),
                VANTOREL_FIELD(OperationTypes, "yaml:operation_types"), VANTOREL_FIELD(Order, "yaml:order,omitempty"),
                VANTOREL_FIELD(Options, "yaml:options,omitempty"));
VANTOREL_RECORD(EntityOperationV1, "extensions.EntityOperationV1",
                VANTOREL_FIELD(TerraformActions, "yaml:terraform_actions"),
                VANTOREL_FIELD(TerraformDataResources, "yaml:terraform_data_resources"),
                VANTOREL_FIELD(TerraformEphemeralResources, "yaml:terraform_ephemeral_resources"),
                VANTOREL_FIELD(TerraformManagedResources, "yaml:terraform_managed_resources"));

namespace {

namespace yaml = support::yaml;
using Node = yaml::Node;
using Configs = std::vector<EntityOperationV1Config>;

// A signed base-10 64-bit integer (a leading "+" or "-" allowed), or the parser's failure.
support::Result<std::int64_t> ParseInt(std::string_view text) {
  std::string_view digits = text;
  if (!digits.empty() && digits[0] == '+') digits.remove_prefix(1);
  std::int64_t v = 0;
  const char* end = digits.data() + digits.size();
  auto [ptr, ec] = std::from_chars(digits.data(), end, v);
  if (digits.empty() || (digits[0] == '-' && text[0] == '+')) ec = std::errc::invalid_argument;
  if (ec == std::errc::result_out_of_range) {
    return std::unexpected(support::Errorf("parsing %q: value out of range", std::string(text)));
  }
  if (ec != std::errc() || ptr != end) {
    return std::unexpected(support::Errorf("parsing %q: invalid syntax", std::string(text)));
  }
  return v;
}

std::string JoinTypes(const std::vector<std::string>& types) {
  std::string out;
  for (std::size_t i = 0; i < types.size(); ++i) {
    if (i) out += ",";
    out += types[i];
  }
  return out;
}

std::string ValidTypes() {
  std::string out;
  for (std::string_view t : EntityOperationTypes) {
    if (!out.empty()) out += ", ";
    out += t;
  }
  return out;
}

bool IsMapping(const Node& n) { return n.Kind == yaml::Kind::Mapping; }
bool IsScalar(const Node& n) { return n.Kind == yaml::Kind::Scalar; }
std::uint32_t KindNumber(const Node& n) { return static_cast<std::uint32_t>(n.Kind); }

// A scalar integer of the polling mapping, by the table's three checks.
support::Error PollingNumber(const Node& value, std::string_view key, std::int64_t min, std::string_view bound,
                             std::optional<std::int64_t>& out) {
  if (!IsScalar(value)) return support::Errorf("polling %s must be a scalar integer", std::string(key));
  auto v = ParseInt(value.Value);
  if (!v) return support::Errorf("invalid polling %s value: %s", std::string(key), value.Value);
  if (*v < min) return support::Errorf("polling %s must be %s", std::string(key), std::string(bound));
  out = *v;
  return {};
}

support::Result<EntityOperationV1Polling> parseEntityOperationV1Polling(const Node& node) {
  if (!IsMapping(node)) return std::unexpected(support::New("expected mapping node for polling"));
  EntityOperationV1Polling out;
  for (std::size_t i = 0; i + 1 < node.Content.size(); i += 2) {
    const std::string& key = node.Content[i]->Value;
    const Node& value = *node.Content[i + 1];
    support::Error err;
    if (key == "name") {
      if (!IsScalar(value)) return std::unexpected(support::New("polling name must be a scalar string"));
      out.Name = value.Value;
    } else if (key == "limitCount") {
      err = PollingNumber(value, key, 1, "positive", out.LimitCount);
    } else if (key == "delaySeconds") {
      err = PollingNumber(value, key, 0, "non-negative", out.DelaySeconds);
    } else if (key == "intervalSeconds") {
      err = PollingNumber(value, key, 1, "positive", out.IntervalSeconds);
    } else {
      return std::unexpected(support::Errorf("unknown key in polling: %s", key));
    }
    if (err) return std::unexpected(err);
  }
  if (out.Name.empty()) return std::unexpected(support::New("polling name is required"));
  return out;
}

support::Result<EntityOperationV1Patch> parseEntityOperationV1Patch(const Node& node) {
  if (!IsMapping(node)) return std::unexpected(support::New("expected mapping node for patch"));
  EntityOperationV1Patch out;
  for (std::size_t i = 0; i + 1 < node.Content.size(); i += 2) {
    const std::string& key = node.Content[i]->Value;
    const Node& value = *node.Content[i + 1];
    if (key != "style") return std::unexpected(support::Errorf("unknown key in patch: %s", key));
    if (!IsScalar(value)) return std::unexpected(support::New("patch style must be a scalar string"));
    out.Style = value.Value;
  }
  if (out.Style.empty()) return std::unexpected(support::New("patch style is required"));
  if (out.Style != EntityOperationPatchStyle) {
    return std::unexpected(support::Errorf("invalid patch style: %s, valid styles are: %s", out.Style,
                                           EntityOperationPatchStyle));
  }
  return out;
}

support::Result<EntityOperationV1Options> parseEntityOperationV1Options(const Node& node) {
  if (!IsMapping(node)) return std::unexpected(support::New("expected mapping node for options"));
  EntityOperationV1Options out;
  for (std::size_t i = 0; i + 1 < node.Content.size(); i += 2) {
    const std::string& key = node.Content[i]->Value;
    const Node& value = *node.Content[i + 1];
    if (key == "patch") {
      if (!IsMapping(value)) return std::unexpected(support::New("patch must be a mapping"));
      auto patch = parseEntityOperationV1Patch(value);
      if (!patch) return std::unexpected(support::Errorf("failed to parse patch: %w", patch.error()));
      out.Patch = std::move(*patch);
    } else if (key == "polling") {
      if (!IsMapping(value)) return std::unexpected(support::New("polling must be a mapping"));
      auto polling = parseEntityOperationV1Polling(value);
      if (!polling) return std::unexpected(support::Errorf("failed to parse polling: %w", polling.error()));
      out.Polling = std::move(*polling);
    } else {
      return std::unexpected(support::Errorf("unknown key in options: %s", key));
    }
  }
  return out;
}

support::Result<EntityOperationV1Config> parseEntityOperationV1ConfigFromMapping(const Node& node) {
  if (!IsMapping(node)) return std::unexpected(support::Errorf("expected mapping node, got %v", KindNumber(node)));
  std::string text;
  std::optional<EntityOperationV1Options> options;
  for (std::size_t i = 0; i + 1 < node.Content.size(); i += 2) {
    const std::string& key = node.Content[i]->Value;
    const Node& value = *node.Content[i + 1];
    if (key == "entityOperation") {
      if (!IsScalar(value)) return std::unexpected(support::New("entityOperation must be a scalar string"));
      text = value.Value;
    } else if (key == "options") {
      if (!IsMapping(value)) return std::unexpected(support::New("options must be a mapping"));
      auto o = parseEntityOperationV1Options(value);
      if (!o) return std::unexpected(support::Errorf("failed to parse options: %w", o.error()));
      options = std::move(*o);
    } else {
      return std::unexpected(support::Errorf("unknown key in entity operation mapping: %s", key));
    }
  }
  if (text.empty()) return std::unexpected(support::New("entityOperation is required in mapping form"));
  auto config = ParseEntityOperationV1ConfigString(text);
  if (!config) return config;
  config->Options = std::move(options);
  return config;
}

support::Result<Configs> parseEntityOperationV1ConfigsFromNode(const Node& node) {
  if (IsScalar(node)) {
    auto c = ParseEntityOperationV1ConfigString(node.Value);
    if (!c) return std::unexpected(c.error());
    return Configs{std::move(*c)};
  }
  if (node.Kind != yaml::Kind::Sequence) {
    return std::unexpected(
        support::Errorf("unsupported node kind for entity operation config: %v", KindNumber(node)));
  }
  Configs out;
  for (const auto& item : node.Content) {
    support::Result<EntityOperationV1Config> c;
    if (IsMapping(*item)) {
      c = parseEntityOperationV1ConfigFromMapping(*item);
    } else if (IsScalar(*item)) {
      c = ParseEntityOperationV1ConfigString(item->Value);
    } else {
      return std::unexpected(support::Errorf("unsupported node kind in sequence: %v", KindNumber(*item)));
    }
    if (!c) return std::unexpected(c.error());
    out.push_back(std::move(*c));
  }
  return out;
}

using Types = std::span<const std::string_view>;
constexpr std::string_view kActionTypes[] = {"invoke"};
constexpr std::string_view kDataTypes[] = {"read"};
constexpr std::string_view kEphemeralTypes[] = {"open", "close"};
constexpr std::string_view kManagedTypes[] = {"create", "read", "update", "delete"};

bool Selects(const EntityOperationV1Config& c, Types types) {
  for (const auto& t : c.OperationTypes) {
    for (std::string_view want : types) {
      if (t == want) return true;
    }
  }
  return false;
}

void categorizeEntityOperationV1Configs(const Configs& configs, EntityOperationV1& out) {
  for (const auto& c : configs) {
    if (Selects(c, kActionTypes)) out.TerraformActions.push_back(c);
    if (Selects(c, kDataTypes)) out.TerraformDataResources.push_back(c);
    if (Selects(c, kEphemeralTypes)) out.TerraformEphemeralResources.push_back(c);
    if (Selects(c, kManagedTypes)) out.TerraformManagedResources.push_back(c);
  }
}

support::Result<EntityOperationV1> parseEntityOperationV1MappingNode(const Node& node) {
  const std::string name(Name(Extension::EntityOperation));
  EntityOperationV1 out;
  for (std::size_t i = 0; i + 1 < node.Content.size(); i += 2) {
    const std::string& key = node.Content[i]->Value;
    const yaml::NodePtr& value = node.Content[i + 1];
    if (IsScalar(*value) && value->Tag == "!!null") continue;
    auto configs = parseEntityOperationV1ConfigsFromNode(*value);
    if (!configs) {
      return std::unexpected(Invalid(support::Sprintf("failed to parse %s %s", name, key), value, configs.error()));
    }
    std::vector<EntityOperationV1Config>* list = nullptr;
    Types types;
    if (key == "terraform-action") {
      list = &out.TerraformActions, types = kActionTypes;
    } else if (key == "terraform-resource") {
      list = &out.TerraformManagedResources, types = kManagedTypes;
    } else if (key == "terraform-datasource") {
      list = &out.TerraformDataResources, types = kDataTypes;
    } else if (key == "terraform-ephemeral-resource") {
      list = &out.TerraformEphemeralResources, types = kEphemeralTypes;
    }
    if (!list) continue;
    for (auto& c : *configs) {
      if (Selects(c, types)) list->push_back(std::move(c));
    }
  }
  return out;
}

support::Result<EntityOperationV1> parseEntityOperationV1(const yaml::NodePtr& node) {
  const std::string name(Name(Extension::EntityOperation));
  if (IsScalar(*node) || node->Kind == yaml::Kind::Sequence) {
    auto configs = parseEntityOperationV1ConfigsFromNode(*node);
    if (!configs) {
      return std::unexpected(
          Invalid(support::Sprintf(IsScalar(*node) ? "failed to parse %s string" : "failed to parse %s array", name),
                  node, configs.error()));
    }
    EntityOperationV1 out;
    categorizeEntityOperationV1Configs(*configs, out);
    return out;
  }
  if (IsMapping(*node)) return parseEntityOperationV1MappingNode(*node);
  return std::unexpected(UnsupportedKind(*node));
}

support::Result<std::shared_ptr<Entity>> parseEntity(const Node& node) {
  auto entity = std::make_shared<Entity>();
  if (IsScalar(node)) {
    entity->AddNames({node.Value});
    return entity;
  }
  if (node.Kind != yaml::Kind::Sequence) return std::unexpected(UnsupportedKind(node));
  std::vector<std::string> names;
  for (const auto& item : node.Content) {
    if (!IsScalar(*item)) {
      return std::unexpected(support::Errorf("unsupported YAML sequence value kind: %v", KindNumber(*item)));
    }
    names.push_back(item->Value);
  }
  entity->AddNames(names);
  return entity;
}

}  // namespace

support::Result<EntityOperationV1Config> ParseEntityOperationV1ConfigString(std::string_view text) {
  std::vector<std::string_view> parts;
  for (std::string_view rest = text;;) {
    const auto hash = rest.find('#');
    parts.push_back(rest.substr(0, hash));
    if (hash == std::string_view::npos) break;
    rest.remove_prefix(hash + 1);
  }
  if (parts.size() < 2) {
    return std::unexpected(support::Errorf(
        "invalid entity operation format: %s, expected Entity#OperationType[,OperationType...][#Order]",
        std::string(text)));
  }
  EntityOperationV1Config out;
  out.Entity = std::string(parts[0]);
  for (std::string_view rest = parts[1];;) {
    const auto comma = rest.find(',');
    std::string type(rest.substr(0, comma));
    if (type == "get") type = "read";
    if (std::find(std::begin(EntityOperationTypes), std::end(EntityOperationTypes), type) ==
        std::end(EntityOperationTypes)) {
      return std::unexpected(
          support::Errorf("invalid entity operation type: %s, valid types are: %s", type, ValidTypes()));
    }
    out.OperationTypes.push_back(std::move(type));
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  if (parts.size() >= 3) {
    auto order = ParseInt(parts[2]);
    if (!order || *order < 1) {
      return std::unexpected(support::Errorf("invalid entity operation order value: %s", std::string(parts[2])));
    }
    out.Order = *order;
  }
  return out;
}

std::string EntityOperationV1Config::String() const {
  if (Order) return support::Sprintf("%s#%s#%d", Entity, JoinTypes(OperationTypes), *Order);
  return support::Sprintf("%s#%s", Entity, JoinTypes(OperationTypes));
}

void Entity::AddNames(const std::vector<std::string>& names) {
  if (!Names) Names.emplace();
  for (const auto& n : names) {
    if (std::find(Names->begin(), Names->end(), n) == Names->end()) Names->push_back(n);
  }
  std::sort(Names->begin(), Names->end());
}

std::shared_ptr<Entity> Entity::Clone() const { return std::make_shared<Entity>(*this); }
void Entity::Merge(const Entity* other) {
  if (other && other->Names) AddNames(*other->Names);
  else if (other) AddNames({});
}

std::shared_ptr<EntityDescription> EntityDescription::Clone() const {
  return std::make_shared<EntityDescription>(*this);
}
void EntityDescription::Merge(const EntityDescription* other) {
  if (!other) return;
  if (TerraformAction.empty()) TerraformAction = other->TerraformAction;
  if (TerraformDataResource.empty()) TerraformDataResource = other->TerraformDataResource;
  if (TerraformEphemeralResource.empty()) TerraformEphemeralResource = other->TerraformEphemeralResource;
  if (TerraformManagedResource.empty()) TerraformManagedResource = other->TerraformManagedResource;
}

std::shared_ptr<EntityVersion> EntityVersion::Clone() const { return std::make_shared<EntityVersion>(*this); }
void EntityVersion::Merge(const EntityVersion* other) {
  if (other && TerraformManagedResource == 0) TerraformManagedResource = other->TerraformManagedResource;
}

std::shared_ptr<Entity> Clone(const Entity* e) { return e ? e->Clone() : nullptr; }
std::shared_ptr<EntityDescription> Clone(const EntityDescription* e) { return e ? e->Clone() : nullptr; }
std::shared_ptr<EntityVersion> Clone(const EntityVersion* e) { return e ? e->Clone() : nullptr; }
void Merge(Entity* e, const Entity* other) {
  if (e) e->Merge(other);
}
void Merge(EntityDescription* e, const EntityDescription* other) {
  if (e) e->Merge(other);
}
void Merge(EntityVersion* e, const EntityVersion* other) {
  if (e) e->Merge(other);
}

support::Result<std::shared_ptr<Entity>> Extensions::HandleEntityExtension(const ExtensionMap* ext) const {
  if (::openapi::extensions::Len(ext) == 0) return std::shared_ptr<Entity>();
  auto [node, found] = findExtension(ext, Extension::Entity);
  if (!found || !node) return std::shared_ptr<Entity>();
  auto e = parseEntity(*node);
  if (!e) return std::unexpected(support::Errorf("failed to parse extension value: %w", e.error()));
  return e;
}

support::Result<std::shared_ptr<EntityDescription>> Extensions::HandleEntityDescriptionExtension(
    const ExtensionMap* ext) const {
  if (::openapi::extensions::Len(ext) == 0) return std::shared_ptr<EntityDescription>();
  auto [node, found] = findExtension(ext, Extension::EntityDescription);
  if (!found || !node) return std::shared_ptr<EntityDescription>();
  if (!IsScalar(*node)) {
    return std::unexpected(support::Errorf("failed to parse extension value: %w", UnsupportedKind(*node)));
  }
  return std::make_shared<EntityDescription>(EntityDescription{.TerraformAction = node->Value,
                                                               .TerraformDataResource = node->Value,
                                                               .TerraformEphemeralResource = node->Value,
                                                               .TerraformManagedResource = node->Value});
}

support::Result<std::shared_ptr<EntityVersion>> Extensions::HandleEntityVersionExtension(
    const ExtensionMap* ext) const {
  if (::openapi::extensions::Len(ext) == 0) return std::shared_ptr<EntityVersion>();
  auto [node, found] = findExtension(ext, Extension::EntityVersion);
  if (!found || !node) return std::shared_ptr<EntityVersion>();
  support::Error failure;
  if (!IsScalar(*node)) {
    failure = UnsupportedKind(*node);
  } else if (auto v = ParseInt(node->Value)) {
    return std::make_shared<EntityVersion>(EntityVersion{.TerraformManagedResource = *v});
  } else {
    failure = support::Errorf("failed to parse integer value: %w", v.error());
  }
  return std::unexpected(support::Errorf("failed to parse extension value: %w", failure));
}

support::Result<std::vector<std::int64_t>> Extensions::HandleEntityMissingCodesExtension(
    const ExtensionMap* ext) const {
  if (::openapi::extensions::Len(ext) == 0) return std::vector<std::int64_t>();
  auto [node, found] = findExtension(ext, Extension::EntityMissingCodes);
  if (!found || !node) return std::vector<std::int64_t>();
  std::vector<std::int64_t> codes;
  if (support::Error err = yaml::Decode(node, codes)) {
    return std::unexpected(support::Errorf("failed to parse %s: %w", Name(Extension::EntityMissingCodes), err));
  }
  return codes;
}

support::Result<std::shared_ptr<EntityOperationV1>> Extensions::HandleEntityOperationExtension(
    const ::openapi::openapi::Operation* op) const {
  const ExtensionMap* ext = op ? op->Extensions.get() : nullptr;
  if (::openapi::extensions::Len(ext) == 0) return std::shared_ptr<EntityOperationV1>();
  auto [node, found] = findExtension(ext, Extension::EntityOperation);
  if (!found || !node) return std::shared_ptr<EntityOperationV1>();
  auto parsed = parseEntityOperationV1(node);
  if (!parsed) {
    return std::unexpected(support::Errorf("failed to handle x-vantorel-entity-operation extension: %w",
                                           support::Errorf("failed to parse extension value: %w", parsed.error())));
  }
  return std::make_shared<EntityOperationV1>(std::move(*parsed));
}

}  // namespace generator::extensions
