/*
 * Builds the extension record of a type from raw OpenAPI extensions and combines such records.
 * NewTypeDefExtensions keeps each decoded value in the map All under its key, and for the keys it
 * knows also fills a typed field through the reader. Changes made through Set, Rename or Remove
 * touch only the map, not the typed fields. Three merges build on the same helpers: Merge keeps
 * existing values and combines entity data, TerraformMerge then lets the other side win for some
 * fields, and MergeWithoutOverwrite parses raw extensions and fills only what is absent.
 */
#include "generator/internal/ast/extensions.h"

#include <algorithm>

#include "generator/internal/ast/typedef.h"
#include "generator/internal/ast/walk.h"
#include "support/reflect/codec.h"

namespace generator::ast {
namespace r = support::reflect;

// Adds each name that is not there yet and then sorts, so the result does not depend on the order
// in which names were merged: adding "b" and "a" to a list holding "b" gives "a", "b".
void Entity::AddNames(const std::vector<std::string>& names) {
  for (const auto& n : names)
    if (std::find(Names.begin(), Names.end(), n) == Names.end()) Names.push_back(n);
  std::sort(Names.begin(), Names.end());
}

// Derives a dotted form for each output path that is set. "$.data.items" becomes "data.items" and
// "$" alone becomes an empty text. Old results are cleared first, so the function can be run again
// after the paths change.
void ComputePaginationDotNotation(Pagination* p) {
  if (p == nullptr) return;
  auto& o = p->Outputs;
  o.dotForms.clear();
  o.dotNotation = true;
  for (auto [key, path] : {std::pair<const char*, const std::string*>{"results", &o.Results},
                           {"numPages", &o.NumPages},
                           {"nextCursor", &o.NextCursor},
                           {"nextUrl", &o.NextURL}}) {
    if (path->empty()) continue;
    std::string_view text = *path;
    if (text.starts_with("$.")) text.remove_prefix(2);
    else if (text == "$") text = "";
    // Brackets, wildcards and quotes cannot be written as plain dotted names. One such path turns
    // the flag off for all outputs, yet its form is still recorded: "$.items[0].id" is stored as
    // "items[0].id".
    if (text.find_first_of("[]*'\"") != std::string_view::npos) o.dotNotation = false;
    o.dotForms[key] = std::string(text);
  }
}

std::shared_ptr<TypeDefExtensions> TypeDefExtensions::Clone(const std::shared_ptr<TypeDefExtensions>& e) {
  if (!e) return nullptr;
  auto c = std::make_shared<TypeDefExtensions>(*e);  // maps, optionals and lists are copied
  // The copy above duplicates only the pointers. Merge writes into Entity, EntityDescription and
  // EntityVersion in place, so without their own copies a merge into the clone would change the
  // original too.
  if (e->Entity) c->Entity = std::make_shared<ast::Entity>(*e->Entity);
  if (e->EntityDescription) c->EntityDescription = std::make_shared<ast::EntityDescription>(*e->EntityDescription);
  if (e->EntityVersion) c->EntityVersion = std::make_shared<ast::EntityVersion>(*e->EntityVersion);
  if (e->TerraformCustomDefault) {
    c->TerraformCustomDefault = std::make_shared<ast::TerraformCustomDefault>(*e->TerraformCustomDefault);
  }
  if (e->TerraformIgnore) c->TerraformIgnore = std::make_shared<ast::TerraformIgnore>(*e->TerraformIgnore);
  if (e->MatchConfig) c->MatchConfig = std::make_shared<ast::MatchConfig>(*e->MatchConfig);
  if (e->Pagination) c->Pagination = e->Pagination->Clone();
  // A copy carries no transformations (kept as the copy rule of type extensions has it).
  c->TransformFromAPI = nullptr;
  c->TransformToAPI = nullptr;
  return c;
}

// The flag tells a missing key from a key that is present with an empty value; both would
// otherwise look the same to the caller.
std::pair<r::AnyValue, bool> TypeDefExtensions::Get(std::string_view key) const {
  if (!All) return {r::AnyValue(), false};
  auto it = All->find(std::string(key));
  if (it == All->end()) return {r::AnyValue(), false};
  return {it->second, true};
}
bool TypeDefExtensions::Has(std::string_view key) const { return All && All->contains(std::string(key)); }
void TypeDefExtensions::Remove(std::string_view key) {
  if (All) All->erase(std::string(key));
}
// Moves a value to a new key and replaces whatever was there. Nothing happens if the old key is
// missing, or if its value is nil or the boolean false; such an entry stays under its old name.
void TypeDefExtensions::Rename(std::string_view from, std::string_view to) {
  if (!All) return;
  auto it = All->find(std::string(from));
  if (it == All->end() || it->second.IsNil()) return;
  if (const bool* b = it->second.As<bool>(); b && !*b) return;
  // The value has to be moved out before the erase, which destroys the entry and makes the
  // iterator invalid.
  r::AnyValue v = std::move(it->second);
  All->erase(it);
  (*All)[std::string(to)] = std::move(v);
}
void TypeDefExtensions::Set(std::string_view key, r::AnyValue value) {
  if (!All) All.emplace();
  (*All)[std::string(key)] = std::move(value);
}
// Leaves an existing entry alone even if its value is empty, since only the key's presence counts.
void TypeDefExtensions::SetIfAbsent(std::string_view key, r::AnyValue value) {
  if (!All) All.emplace();
  All->try_emplace(std::string(key), std::move(value));
}
support::Error TypeDefExtensions::Match(const Matchers& m) {
  return m.TypeDefExtensions ? m.TypeDefExtensions(this) : support::Error();
}

namespace {
template <class T>
void TakeIfAbsent(T& mine, const T& other) {
  // Works for pointers and optionals alike. An optional that holds false counts as present and is
  // kept. A pointer is taken as it is, so both records then refer to the same object.
  if (!mine) mine = other;
}
// Holds the fields for which Merge and MergeWithoutOverwrite follow the same rule, the existing
// value wins. Entity, EntityDescription and EntityVersion are left to the callers because the two
// treat them differently.
void TakeShared(TypeDefExtensions& a, const TypeDefExtensions& b) {
  TakeIfAbsent(a.ExampleUnset, b.ExampleUnset);
  TakeIfAbsent(a.Ignore, b.Ignore);
  TakeIfAbsent(a.MatchConfig, b.MatchConfig);
  TakeIfAbsent(a.ModelNamespace, b.ModelNamespace);
  TakeIfAbsent(a.Pagination, b.Pagination);
  TakeIfAbsent(a.TerraformAliasTo, b.TerraformAliasTo);
  TakeIfAbsent(a.TerraformCustomDefault, b.TerraformCustomDefault);
  TakeIfAbsent(a.TerraformHoistedFrom, b.TerraformHoistedFrom);
  TakeIfAbsent(a.ResponseFilter, b.ResponseFilter);
  TakeIfAbsent(a.TerraformIgnore, b.TerraformIgnore);
  TakeIfAbsent(a.TerraformWriteOnly, b.TerraformWriteOnly);
  TakeIfAbsent(a.WrappedAttribute, b.WrappedAttribute);
}
// Covers only the map of raw values. A key present on both sides keeps the value from a, even
// where that value is empty.
void AddMissingKeys(TypeDefExtensions& a, const TypeDefExtensions& b) {
  if (!b.All) return;
  if (!a.All) a.All.emplace();
  for (const auto& [k, v] : *b.All) a.All->try_emplace(k, v);
}
}  // namespace

void TypeDefExtensions::Merge(const TypeDefExtensions* o) {
  if (o == nullptr) return;
  AddMissingKeys(*this, *o);
  // These flags can only be switched on by a merge, never off.
  AllowEmptyValue = AllowEmptyValue || o->AllowEmptyValue;
  OverridableOAuth2Scopes = OverridableOAuth2Scopes || o->OverridableOAuth2Scopes;
  if (Base64InputMode.empty()) Base64InputMode = o->Base64InputMode;
  // When both sides have an entity, the names are united inside the existing object, which changes
  // it for every holder of that pointer. When only o has one, the pointer is shared.
  if (Entity && o->Entity) Entity->AddNames(o->Entity->Names);
  else if (!Entity) Entity = o->Entity;
  // Two descriptions are merged text by text: a side that sets only TerraformAction and one that
  // sets only TerraformDataResource give a description with both.
  if (EntityDescription && o->EntityDescription) {
    auto& a = *EntityDescription;
    const auto& b = *o->EntityDescription;
    if (a.TerraformAction.empty()) a.TerraformAction = b.TerraformAction;
    if (a.TerraformDataResource.empty()) a.TerraformDataResource = b.TerraformDataResource;
    if (a.TerraformEphemeralResource.empty()) a.TerraformEphemeralResource = b.TerraformEphemeralResource;
    if (a.TerraformManagedResource.empty()) a.TerraformManagedResource = b.TerraformManagedResource;
  } else if (!EntityDescription) {
    EntityDescription = o->EntityDescription;
  }
  if (EntityVersion && o->EntityVersion) {
    // Zero stands for a version that is not set, so only then is the other side's number taken.
    if (EntityVersion->TerraformManagedResource == 0) {
      EntityVersion->TerraformManagedResource = o->EntityVersion->TerraformManagedResource;
    }
  } else if (!EntityVersion) {
    EntityVersion = o->EntityVersion;
  }
  TakeShared(*this, *o);
}

// Starts from the ordinary merge and then gives o the last word on Ignore, ResponseFilter,
// TerraformWriteOnly and TerraformHoistedFrom, in each case only where o has a value.
void TypeDefExtensions::TerraformMerge(const TypeDefExtensions* o) {
  if (o == nullptr) return;
  Merge(o);
  if (o->Ignore) Ignore = o->Ignore;
  if (o->ResponseFilter) ResponseFilter = o->ResponseFilter;
  if (o->TerraformWriteOnly) TerraformWriteOnly = o->TerraformWriteOnly;
  if (o->TerraformIgnore) {
    // A new object is needed because after Merge the pointer may be the very one o holds, and
    // writing through it would change o. The two flags are joined with "or": DataModel set here
    // and Schema set in o give both.
    auto merged = std::make_shared<ast::TerraformIgnore>();
    merged->DataModel = (TerraformIgnore && TerraformIgnore->DataModel) || o->TerraformIgnore->DataModel;
    merged->Schema = (TerraformIgnore && TerraformIgnore->Schema) || o->TerraformIgnore->Schema;
    TerraformIgnore = merged;
  }
  if (o->TerraformHoistedFrom) TerraformHoistedFrom = o->TerraformHoistedFrom;
}

support::Result<std::shared_ptr<TypeDefExtensions>> NewTypeDefExtensions(ExtensionReader* reader, TypeDef* type,
                                                                         const openapi::extensions::Extensions* raw) {
  // A missing reader or type is not an error: the result is a null pointer, which callers must
  // test for. Missing or empty extensions give a real record with an empty map instead.
  if (reader == nullptr || type == nullptr) return std::shared_ptr<TypeDefExtensions>();
  auto e = std::make_shared<TypeDefExtensions>();
  e->All.emplace();
  if (raw == nullptr || raw->Len() == 0) return e;
  // Shared by the callback and the helper below, since neither can return an error to the caller
  // directly. It is checked once the walk has ended.
  support::Error err;
  // Stores a reader's result in its typed field, or records the error with the extension's key and
  // leaves the field untouched.
  auto handle = [&](const std::string& key, auto result, auto& field) {
    if (!result) {
      err = support::Errorf("failed to handle %q extension: %w", key, result.error());
      return;
    }
    field = std::move(*result);
  };
  raw->All()([&](const std::string& key, const support::yaml::NodePtr& node) {
    // Stays nil when the key has no node, and the key is still entered in the map, so Has reports
    // it.
    r::AnyValue value;
    if (node) {
      if (auto derr = r::DecodeNode(*node, r::AnyRef::Of(value))) {
        err = support::Errorf("failed to decode OAS extension %q: %w", key, derr);
        return false;
      }
    }
    (*e->All)[key] = value;
    const auto& x = *raw;
    // The readers receive the whole extension set, not just this node; the key only decides which
    // reader runs and which field gets the result.
    if (key == "x-vantorel-entity") handle(key, reader->HandleEntityExtension(x), e->Entity);
    else if (key == "x-vantorel-entity-description")
      handle(key, reader->HandleEntityDescriptionExtension(x), e->EntityDescription);
    else if (key == "x-vantorel-entity-version") handle(key, reader->HandleEntityVersionExtension(x), e->EntityVersion);
    else if (key == "x-vantorel-example-unset") handle(key, reader->HandleExampleUnsetExtension(x), e->ExampleUnset);
    else if (key == "x-vantorel-ignore") handle(key, reader->HandleIgnoreExtension(x), e->Ignore);
    else if (key == "x-vantorel-match") handle(key, reader->HandleMatchExtension(x), e->MatchConfig);
    else if (key == "x-vantorel-model-namespace") {
      // An empty namespace is not stored, so the field stays absent and a later merge can still
      // fill it.
      auto ns = reader->GetModelNamespace(x);
      if (!ns) err = support::Errorf("failed to handle %q extension: %w", key, ns.error());
      else if (!ns->empty()) e->ModelNamespace = *ns;
    } else if (key == "x-vantorel-exports") handle(key, reader->HandlePublicExportsExtension(x), e->PublicExports);
    else if (key == "x-vantorel-terraform-alias-to")
      handle(key, reader->HandleTerraformAliasToExtension(x), e->TerraformAliasTo);
    else if (key == "x-vantorel-terraform-custom-default")
      handle(key, reader->HandleTerraformCustomDefaultExtension(x), e->TerraformCustomDefault);
    else if (key == "x-vantorel-terraform-ignore")
      handle(key, reader->HandleTerraformIgnoreExtension(x), e->TerraformIgnore);
    else if (key == "x-vantorel-response-filter")
      handle(key, reader->HandleResponseFilterExtension(x), e->ResponseFilter);
    else if (key == "x-vantorel-terraform-write-only")
      handle(key, reader->HandleTerraformWriteOnlyExtension(x), e->TerraformWriteOnly);
    else if (key == "x-vantorel-transform-from-api" || key == "x-vantorel-transform-to-api") {
      const bool from = key == "x-vantorel-transform-from-api";
      auto t = reader->HandleTransformExtension(x, from);
      if (!t) err = t.error();  // the transform readers' errors name the extension themselves
      else (from ? e->TransformFromAPI : e->TransformToAPI) = *t;
    } else if (key == "x-vantorel-wrapped-attribute")
      handle(key, reader->HandleWrappedAttributeExtension(x), e->WrappedAttribute);
    // Becomes false after the first failure, asking the walk to stop so that a later key does not
    // replace the error.
    return !err;
  });
  if (err) return std::unexpected(err);
  return e;
}

// Returns success without doing anything if an argument is null or there are no extensions.
support::Error MergeWithoutOverwrite(TypeDefExtensions* self, ExtensionReader* reader, TypeDef* type,
                                     const openapi::extensions::Extensions* raw) {
  if (self == nullptr || reader == nullptr || type == nullptr || raw == nullptr || raw->Len() == 0) return {};
  auto parsed = NewTypeDefExtensions(reader, type, raw);
  // Parsing is finished before self is touched, so a failing extension leaves self unchanged.
  if (!parsed) return parsed.error();
  const TypeDefExtensions& p = **parsed;
  AddMissingKeys(*self, p);
  if (self->Base64InputMode.empty()) self->Base64InputMode = p.Base64InputMode;
  // Unlike Merge, an existing entity, description or version is kept whole: with names "a" in self
  // and "b" in the parsed record, the result is only "a".
  TakeIfAbsent(self->Entity, p.Entity);
  TakeIfAbsent(self->EntityDescription, p.EntityDescription);
  TakeIfAbsent(self->EntityVersion, p.EntityVersion);
  TakeShared(*self, p);
  if (self->PublicExports.empty()) self->PublicExports = p.PublicExports;
  return {};
}

}  // namespace generator::ast
