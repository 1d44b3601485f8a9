// Construction of the four resource kinds and the intake of an added operation (description,
// global fields, missing codes, security, pagination field names, server, schema version).
#include "generator/internal/ast/terraform_resources.h"

#include <algorithm>
#include <string>

#include "generator/internal/ast/examples.h"
#include "generator/internal/ast/extensions.h"
#include "generator/internal/ast/fielddef.h"
#include "generator/internal/ast/servers.h"
#include "generator/internal/extensions/pagination.h"

namespace generator::ast {
namespace terraform_resources_detail {

enum class Kind { Managed, Data, Ephemeral, Action };

// Returns a reference into the given description, which must outlive its use. Action leaves the
// switch and shares the final return, so each path returns a value.
const std::string& DescriptionOf(const ast::EntityDescription& d, Kind kind) {
  switch (kind) {
    case Kind::Managed: return d.TerraformManagedResource;
    case Kind::Data: return d.TerraformDataResource;
    case Kind::Ephemeral: return d.TerraformEphemeralResource;
    case Kind::Action: break;
  }
  return d.TerraformAction;
}

// The first type of the tree, pre-order and each once, for which `pick` answers true.
template <class Pick>
TypeDef* FirstInWalk(TypeDef* root, Pick pick) {
  // A missing request or response type is normal, so a null root just means that nothing was
  // found.
  if (root == nullptr) return nullptr;
  TypeDef* found = nullptr;
  root->Walk([&](TypeDefWalkState&, TypeDef* t) {
    if (t != nullptr && pick(t)) {
      found = t;
      return false;
    }
    return true;
  });
  return found;
}

// Tolerates a missing request or field but not a null operation; the AddOperation methods rule
// that out before they get here.
TypeDef* RequestType(const Operation* api) {
  return api->Request && api->Request->Field ? api->Request->Field->Type : nullptr;
}

// The first non-empty description wins, and later operations do not replace it. The request tree
// is searched before the response tree. A type that describes the entity for another kind alone is
// passed over, because the test looks at the text for this kind.
template <class R>
void SetDescription(R& r, const Operation* api, Kind kind) {
  if (!r.Description.empty()) return;
  auto pick = [&](const TypeDef* t) {
    return t->Extensions && t->Extensions->EntityDescription && !DescriptionOf(*t->Extensions->EntityDescription, kind).empty();
  };
  TypeDef* hit = FirstInWalk(RequestType(api), pick);
  if (hit == nullptr) hit = FirstInWalk(api->Response.Type, pick);
  if (hit != nullptr) r.Description = DescriptionOf(*hit->Extensions->EntityDescription, kind);
}

// The map is created on the first operation that has globals, so a null map means that none had
// any. Fields are keyed by sanitized name: if two operations bring a global with the same key, the
// later one replaces the earlier.
template <class R>
void SetGlobalFields(R& r, const Operation* api) {
  if (api->Globals == nullptr || api->Globals->FieldList().empty()) return;
  if (!r.GlobalFields) r.GlobalFields = std::make_shared<TerraformGlobalFields>();
  for (FieldDef* f : api->Globals->FieldList())
    if (f != nullptr) (*r.GlobalFields)[SanitizedFieldName(f->Name)] = f;
}

// Takes effect only if the setting is on, and keeps the security of the first operation that has
// one.
template <class R>
void SetSecurity(R& r, const TerraformSettings& settings, const Operation* api) {
  if (api->Security != nullptr && TerraformSettingTrue(settings, "enableOperationSecurity") && r.OperationSecurity == nullptr)
    r.OperationSecurity = api->Security;
}

// Collects names across all operations added to the resource. Both sets are created as soon as one
// operation has the pagination extension, so a set that exists may still be empty.
template <class R>
void SetPaginationFields(R& r, const Operation* api) {
  if (!api->Extensions || !api->Extensions->Pagination) return;
  const ast::Pagination& p = *api->Extensions->Pagination;
  if (!r.PaginationInputFields) r.PaginationInputFields = std::make_shared<TerraformNameSet>();
  if (!r.PaginationOutputFields) r.PaginationOutputFields = std::make_shared<TerraformNameSet>();
  // Inputs can hold a value of another type, in which case the cast yields null and the inputs are
  // skipped. The outputs below are handled either way.
  if (const auto* inputs = p.Inputs.As<std::vector<extensions::PaginationInputs>>()) {
    // Cursor inputs are left out. Given an input "after" of type cursor and an input "page" of
    // another type, just the second is recorded.
    for (const auto& in : *inputs)
      if (in.Type.str() != "cursor") (*r.PaginationInputFields)[SanitizedFieldName(in.Name)] = true;
  }
  // Output names go through their own sanitizer, not the one used for inputs, and an empty output
  // adds no entry.
  if (!p.Outputs.NextURL.empty()) (*r.PaginationOutputFields)[SanitizePaginationOutputName(p.Outputs.NextURL)] = true;
  if (!p.Outputs.NumPages.empty()) (*r.PaginationOutputFields)[SanitizePaginationOutputName(p.Outputs.NumPages)] = true;
}

// The first operation with a server decides, and of its list only the front entry is looked at.
// Later operations leave an existing server as it is.
template <class R>
void SetServer(R& r, const TerraformSettings& settings, const Operation* api) {
  if (!api->Servers || api->Servers->Servers.empty() || !TerraformSettingTrue(settings, "enableOperationServers") || r.Server)
    return;
  const auto& first = api->Servers->Servers.front();
  if (!first) return;
  auto s = std::make_shared<TerraformServer>();
  s->AttributeName = "server_url";
  s->URL = first->URL;
  if (first->Comments) s->Description = first->Comments->Description;
  r.Server = std::move(s);
}

bool Has(const std::vector<std::string>& types, std::string_view t) {
  return std::find(types.begin(), types.end(), t) != types.end();
}

// Settles which status codes mean "entity not found" and makes the operation treat them as
// expected. It changes both the resource's list and the operation's responses. Operation types
// other than read and delete leave both untouched.
void SetMissingCodes(std::vector<std::int64_t>& codes, const std::vector<std::string>& types, Operation* api) {
  if (!Has(types, "delete") && !Has(types, "read")) return;
  // Falls back to 404 for an empty list, so an empty list left by an earlier operation's extension
  // does not carry over to this one. If the present operation has the extension, its list then
  // replaces the codes instead of adding to them.
  if (codes.empty()) codes = {404};
  // The extension's presence tells an empty list from none.
  if (api->Extensions && api->Extensions->All.contains("x-vantorel-entity-missing-codes"))
    codes = api->Extensions->EntityMissingCodes;
  // With codes {404} and responses 200 and 404, the 404 response gets Error = false. With a 200
  // response alone, a new response with code "404" is appended. An empty list skips the loop and
  // changes no response.
  for (std::int64_t code : codes) {
    const std::string text = std::to_string(code);
    SubResponse* hit = nullptr;
    // Codes are compared as exact text, so a range such as "4XX" does not match "404". The search
    // stops at the first response that lists the code.
    for (auto& sub : api->Response.Responses)
      if (std::find(sub.Code.begin(), sub.Code.end(), text) != sub.Code.end()) {
        hit = &sub;
        break;
      }
    if (hit != nullptr) {
      hit->Error = false;
    } else {
      SubResponse sub;
      sub.Code = {text};
      api->Response.Responses.push_back(std::move(sub));
    }
  }
}

// The names build on each other, so the order of assignments matters. If TerraformGoTypeName
// yields "Pet" and the suffix is "Resource", the results are PetResource, PetResourceModel and
// PetResourcePrivateDataModel.
template <class R>
void Construct(R& r, std::string_view name, std::string_view suffix) {
  r.Name = std::string(name);
  r.GoTypeName = TerraformGoTypeName(name) + std::string(suffix);
  r.GoDataModelTypeName = r.GoTypeName + "Model";
  r.GoPrivateDataModelTypeName = r.GoTypeName + "PrivateDataModel";
}

}  // namespace terraform_resources_detail

namespace trd = terraform_resources_detail;

// The version can only rise. With Version at 3, a call with 2 succeeds and leaves 3, a call with 5
// stores 5, and a negative number is an error that changes nothing.
support::Error TerraformManagedResourceSchema::SetVersion(std::int64_t version) {
  if (version < 0) return support::Errorf("invalid schema version: %d", version);
  if (version >= Version) Version = version;
  return {};
}

// Starts with version 0 and with 404 as the missing code, so both have a usable value before any
// operation is added.
std::shared_ptr<TerraformManagedResource> NewTerraformManagedResource(std::string_view name) {
  auto r = std::make_shared<TerraformManagedResource>();
  trd::Construct(*r, name, "Resource");
  r->Operations = std::make_shared<TerraformManagedResourceOperations>();
  r->Schema = std::make_shared<TerraformManagedResourceSchema>();
  r->MissingCodes = {404};
  return r;
}
std::shared_ptr<TerraformDataResource> NewTerraformDataResource(std::string_view name) {
  auto r = std::make_shared<TerraformDataResource>();
  trd::Construct(*r, name, "DataSource");
  r->Operations = std::make_shared<TerraformDataResourceOperations>();
  return r;
}
// The suffix becomes part of a Go type name and so has no space, unlike the text used in
// SchemaDescription.
std::shared_ptr<TerraformEphemeralResource> NewTerraformEphemeralResource(std::string_view name) {
  auto r = std::make_shared<TerraformEphemeralResource>();
  trd::Construct(*r, name, "EphemeralResource");
  r->Operations = std::make_shared<TerraformEphemeralResourceOperations>();
  return r;
}
std::shared_ptr<TerraformAction> NewTerraformAction(std::string_view name) {
  auto r = std::make_shared<TerraformAction>();
  trd::Construct(*r, name, "Action");
  r->Operations = std::make_shared<TerraformActionOperations>();
  return r;
}

// The operation is filed first and the resource's own fields are updated after that. If filing
// fails, the description, security, server and the rest stay as they were.
support::Error TerraformManagedResource::AddOperation(Arena& arena, const TerraformSettings& settings,
                                                      std::string_view entity,
                                                      const std::vector<std::string>& operationTypes,
                                                      std::optional<std::int64_t> order,
                                                      const std::optional<extensions::EntityOperationV1Options>& options,
                                                      Operation* api) {
  if (!Operations) Operations = std::make_shared<TerraformManagedResourceOperations>();
  // An operation for another entity is skipped and reported as success, so a caller need not sort
  // operations beforehand. The comparison is exact, including case.
  if (api == nullptr || entity != Name) return {};
  if (auto err = Operations->AddOperation(arena, settings, entity, operationTypes, order, options, api)) return err;
  trd::SetDescription(*this, api, trd::Kind::Managed);
  trd::SetGlobalFields(*this, api);
  // Besides updating MissingCodes, this can alter or extend the responses of the operation itself,
  // so the object passed in is changed.
  trd::SetMissingCodes(MissingCodes, operationTypes, api);
  trd::SetSecurity(*this, settings, api);
  trd::SetPaginationFields(*this, api);
  trd::SetServer(*this, settings, api);
  // Schema version.
  if (!Schema) Schema = std::make_shared<TerraformManagedResourceSchema>();
  // Once a version is set, later operations are not searched, even if they declare a higher one.
  if (Schema->Version != 0) return {};
  // A declared version of 0 counts as none, so the search moves on to the next type and then to
  // the response.
  auto pick = [](const TypeDef* t) {
    return t->Extensions && t->Extensions->EntityVersion && t->Extensions->EntityVersion->TerraformManagedResource != 0;
  };
  TypeDef* hit = trd::FirstInWalk(trd::RequestType(api), pick);
  if (hit == nullptr) hit = trd::FirstInWalk(api->Response.Type, pick);
  // A negative version passes the test above and is rejected here. By then the operation has
  // already been added, so an error does not mean that the resource is unchanged.
  if (hit != nullptr) return Schema->SetVersion(hit->Extensions->EntityVersion->TerraformManagedResource);
  return {};
}

namespace terraform_resources_detail {

// The intake shared by the kinds without missing codes or a schema version. It dereferences
// r.Operations unchecked, so each caller creates that object first.
template <class R>
support::Error AddToKind(R& r, Arena& arena, const TerraformSettings& settings, std::string_view entity,
                         const std::vector<std::string>& operationTypes, std::optional<std::int64_t> order,
                         const std::optional<extensions::EntityOperationV1Options>& options, Operation* api, Kind kind) {
  if (api == nullptr || entity != r.Name) return {};
  if (auto err = r.Operations->AddOperation(arena, settings, entity, operationTypes, order, options, api)) return err;
  SetDescription(r, api, kind);
  SetGlobalFields(r, api);
  SetSecurity(r, settings, api);
  SetPaginationFields(r, api);
  SetServer(r, settings, api);
  return {};
}

}  // namespace terraform_resources_detail

support::Error TerraformDataResource::AddOperation(Arena& arena, const TerraformSettings& settings,
                                                   std::string_view entity, const std::vector<std::string>& operationTypes,
                                                   std::optional<std::int64_t> order,
                                                   const std::optional<extensions::EntityOperationV1Options>& options,
                                                   Operation* api) {
  // Must come before the shared intake, which expects the object to exist. It is created even if
  // the operation then turns out to belong to another entity.
  if (!Operations) Operations = std::make_shared<TerraformDataResourceOperations>();
  return trd::AddToKind(*this, arena, settings, entity, operationTypes, order, options, api, trd::Kind::Data);
}
support::Error TerraformEphemeralResource::AddOperation(Arena& arena, const TerraformSettings& settings,
                                                        std::string_view entity,
                                                        const std::vector<std::string>& operationTypes,
                                                        std::optional<std::int64_t> order,
                                                        const std::optional<extensions::EntityOperationV1Options>& options,
                                                        Operation* api) {
  if (!Operations) Operations = std::make_shared<TerraformEphemeralResourceOperations>();
  return trd::AddToKind(*this, arena, settings, entity, operationTypes, order, options, api, trd::Kind::Ephemeral);
}
support::Error TerraformAction::AddOperation(Arena& arena, const TerraformSettings& settings, std::string_view entity,
                                             const std::vector<std::string>& operationTypes,
                                             std::optional<std::int64_t> order,
                                             const std::optional<extensions::EntityOperationV1Options>& options,
                                             Operation* api) {
  if (!Operations) Operations = std::make_shared<TerraformActionOperations>();
  return trd::AddToKind(*this, arena, settings, entity, operationTypes, order, options, api, trd::Kind::Action);
}

// The fallback is worked out on each call and not stored, so a description that arrives with a
// later operation still takes effect. A name that converts to "Pet" gives "Pet Resource".
std::string TerraformManagedResource::SchemaDescription() const {
  return Description.empty() ? TerraformGoTypeName(Name) + " Resource" : Description;
}
std::string TerraformDataResource::SchemaDescription() const {
  return Description.empty() ? TerraformGoTypeName(Name) + " DataSource" : Description;
}
std::string TerraformEphemeralResource::SchemaDescription() const {
  return Description.empty() ? TerraformGoTypeName(Name) + " Ephemeral Resource" : Description;
}
std::string TerraformAction::SchemaDescription() const {
  return Description.empty() ? TerraformGoTypeName(Name) + " Action" : Description;
}

// A resource without a schema object reports 0, the same as one whose version was not set.
std::int64_t TerraformManagedResource::SchemaVersion() const { return Schema ? Schema->Version : 0; }

// Patch style counts for any operation that All() returns, write-only fields count for create and
// update, and prior-state parameters for update alone. The first match decides, and having no
// operations gives false.
bool TerraformManagedResource::computeIncludeSDKMethodOptions() const {
  if (!Operations) return false;
  for (const auto& op : Operations->All())
    if (HasPatchStyle(op.get())) return true;
  for (const auto& op : Operations->Create)
    if (HasTerraformWriteOnly(op.get())) return true;
  for (const auto& op : Operations->Update)
    if (HasUsePriorStateParameters(op.get()) || HasTerraformWriteOnly(op.get())) return true;
  return false;
}

}  // namespace generator::ast
