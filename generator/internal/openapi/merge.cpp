// The keywords of `Merge`, in the order they are handled (the order shows only in which
// failure is reported first):
//
//   keyword                                   shallow merge          deep merge
//   additionalProperties                      replace                deep merge of the keyword
//   allOf                                     append                 append
//   $anchor, const                            replace                replace
//   anyOf                                     append                 append
//   contains                                  replace                deep merge of the keyword
//   default                                   replace                replace
//   discriminator                             replace, with allOfMerge only
//   enum                                      append                 append
//   exclusiveMaximum, exclusiveMinimum        replace                replace
//   extensions                                the mergeable keys set
//   format                                    replace                replace
//   items                                     replace                deep merge of the keyword
//   maxContains ... multipleOf                replace                replace
//   not                                       replace                deep merge of the keyword
//   nullable                                  replace                replace
//   oneOf                                     append                 append
//   pattern                                   replace                replace
//   patternProperties, properties             entries set            entries deep-merged
//   readOnly                                  replace                replace
//   required, type                            union                  union
//   unevaluatedItems, unevaluatedProperties   replace                deep merge of the keyword
//   uniqueItems, writeOnly, xml               replace                replace
//   deprecated, description, example          replace, with includeDocumentation only
//   examples                                  append, with includeDocumentation only
//   externalDocs, title                       replace, with includeDocumentation only
//
// The target keeps its own `$ref`, `$id`, `$schema`, `$defs`, `prefixItems`, `if`, `then`,
// `else`, `dependentSchemas`, `propertyNames`, `contentEncoding`, `contentMediaType` and
// `contentSchema`. *Replace* takes a source keyword that is present (false, zero and empty text
// included); *append* adds the source's elements after the target's, duplicates kept.
//
// Below the top, where two nested object schemas meet (`deepMergeInto`), `contains`, `items`
// and `not` are replaced while `additionalProperties`, `unevaluatedItems`,
// `unevaluatedProperties` and the map entries are merged further, the discriminator is always
// taken, and a `type` whose names already cover the source's keeps its form.
#include "generator/internal/openapi/merge.h"

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "openapi/jsonschema/oas3/schema.h"

namespace generator::openapi {

namespace {

namespace oas3 = ::openapi::jsonschema::oas3;
namespace ext = ::openapi::extensions;
using oas3::JSONSchemaMap;
using oas3::JSONSchemaRef;

// What one `Merge` call carries down its deep merge: the pairs of schemas (resolved target,
// resolved source) being merged on the current path, so that recursive schemas end, and the
// values made for the pairs merged already, so that schemas reached along many paths (shared
// components) are merged once per call rather than once per path.
using SchemaPair = std::pair<const void*, const void*>;
struct MergeState {
  const support::Context& ctx;
  bool includeDocumentation;
  const VantorelExtensions& rules;
  const document::DocumentInfo* info;
  std::set<SchemaPair> merging;
  std::map<SchemaPair, JSONSchemaRef> merged;
};

template <class T>
void Replace(T& target, const T& source) {
  if (source) target = source;
}

template <class L>
void Append(L& target, const L& source) {
  if (!source || source->empty()) return;
  if (!target) target.emplace();
  if (target.get() == source.get()) {  // a schema merged into itself: append a copy
    const auto elements = *source;
    target->insert(target->end(), elements.begin(), elements.end());
    return;
  }
  target->insert(target->end(), source->begin(), source->end());
}

void UniteRequired(Schema& target, const Schema& source) {
  if (!source.Required || source.Required->empty()) return;
  if (!target.Required) target.Required.emplace();
  const std::vector<std::string> names = *source.Required;  // the same list when merged into itself
  for (const std::string& name : names) {
    if (std::find(target.Required->begin(), target.Required->end(), name) == target.Required->end())
      target.Required->push_back(name);
  }
}

bool Holds(const std::vector<oas3::SchemaType>& names, const oas3::SchemaType& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// `Merge`'s union: the target ends with the list form whenever the source names a type.
void UniteTypesAsList(Schema& target, const Schema& source) {
  const std::vector<oas3::SchemaType> add = source.GetType();
  if (add.empty()) return;
  std::vector<oas3::SchemaType> names = target.GetType();
  for (const oas3::SchemaType& name : add)
    if (!Holds(names, name)) names.push_back(name);
  auto type = std::make_shared<oas3::TypeValue>();
  type->Left = std::make_shared<std::vector<oas3::SchemaType>>(std::move(names));
  target.Type = std::move(type);
}

// The deep merge's union: a target whose names cover the source's keeps its form.
void UniteTypesKeepingForm(Schema& target, const Schema& source) {
  for (const oas3::SchemaType& name : source.GetType()) {
    const std::vector<oas3::SchemaType> names = target.GetType();
    if (Holds(names, name)) continue;
    auto type = std::make_shared<oas3::TypeValue>();
    std::vector<oas3::SchemaType> list = names;
    list.push_back(name);
    type->Left = std::make_shared<std::vector<oas3::SchemaType>>(std::move(list));
    target.Type = std::move(type);
  }
}

void MergeExtensions(Schema& target, const Schema& source, const VantorelExtensions& rules) {
  if (!source.Extensions || source.Extensions->Len() == 0) return;
  if (!target.Extensions) {
    target.Extensions = ext::New();
  }
  source.Extensions->All()([&](const std::string& key, const ext::Extension& node) {
    if (rules.IsExtensionMergable(key)) target.Extensions->Set(key, node);
    return true;
  });
}

void MergeDocumentation(Schema& target, const Schema& source) {
  Replace(target.Deprecated, source.Deprecated);
  Replace(target.Description, source.Description);
  Replace(target.Example, source.Example);
  Append(target.Examples, source.Examples);
  Replace(target.ExternalDocs, source.ExternalDocs);
  Replace(target.Title, source.Title);
}

// `maxContains` to `multipleOf`.
void MergeBounds(Schema& target, const Schema& source) {
  Replace(target.MaxContains, source.MaxContains);
  Replace(target.Maximum, source.Maximum);
  Replace(target.MaxItems, source.MaxItems);
  Replace(target.MaxLength, source.MaxLength);
  Replace(target.MaxProperties, source.MaxProperties);
  Replace(target.MinContains, source.MinContains);
  Replace(target.Minimum, source.Minimum);
  Replace(target.MinItems, source.MinItems);
  Replace(target.MinLength, source.MinLength);
  Replace(target.MinProperties, source.MinProperties);
  Replace(target.MultipleOf, source.MultipleOf);
}

support::Result<JSONSchemaRef> deepMergeJSONSchema(MergeState& state, const JSONSchemaRef& target,
                                                   const JSONSchemaRef& source);

// The target's slot becomes the deep merge of its value and the source's.
support::Error DeepMergeKeyword(MergeState& state, JSONSchemaRef& target, const JSONSchemaRef& source) {
  if (!source) return {};
  auto merged = deepMergeJSONSchema(state, target, source);
  if (!merged) return merged.error();
  target = std::move(*merged);
  return {};
}

// `properties` or `patternProperties`: each source entry set, in source order, to the source's
// schema (`deep` off) or to the deep merge of the target's entry and the source's.
support::Error MergeEntries(MergeState* state, std::shared_ptr<JSONSchemaMap>& target,
                            const std::shared_ptr<JSONSchemaMap>& source) {
  if (!source) return {};
  if (!target) {
    target = std::make_shared<JSONSchemaMap>();
    target->Init();
  }
  support::Error failure;
  source->All()([&](const std::string& key, const JSONSchemaRef& value) {
    if (!state) {
      target->Set(key, value);
      return true;
    }
    auto [existing, found] = target->Get(key);
    auto merged = deepMergeJSONSchema(*state, found ? existing : JSONSchemaRef(), value);
    if (!merged) {
      failure = merged.error();
      return false;
    }
    target->Set(key, std::move(*merged));
    return true;
  });
  return failure;
}

// Merges two object schemas; `target` is a copy the merge made itself.
support::Error deepMergeInto(MergeState& state, Schema& target, const Schema* source) {
  if (!source) return {};
  Append(target.AllOf, source->AllOf);
  Replace(target.Anchor, source->Anchor);
  Append(target.AnyOf, source->AnyOf);
  Replace(target.Const, source->Const);
  Replace(target.Contains, source->Contains);
  Replace(target.Default, source->Default);
  Replace(target.Discriminator, source->Discriminator);
  Append(target.Enum, source->Enum);
  Replace(target.ExclusiveMaximum, source->ExclusiveMaximum);
  Replace(target.ExclusiveMinimum, source->ExclusiveMinimum);
  MergeExtensions(target, *source, state.rules);
  Replace(target.Format, source->Format);
  Replace(target.Items, source->Items);
  if (source->UnevaluatedItems) {
    if (target.UnevaluatedItems) {
      if (support::Error err = DeepMergeKeyword(state, target.UnevaluatedItems, source->UnevaluatedItems)) return err;
    } else {
      target.UnevaluatedItems = source->UnevaluatedItems;
    }
  }
  MergeBounds(target, *source);
  Replace(target.Not, source->Not);
  Replace(target.Nullable, source->Nullable);
  Append(target.OneOf, source->OneOf);
  Replace(target.Pattern, source->Pattern);
  if (support::Error err = MergeEntries(&state, target.Properties, source->Properties)) return err;
  if (support::Error err = MergeEntries(&state, target.PatternProperties, source->PatternProperties)) return err;
  if (support::Error err = DeepMergeKeyword(state, target.AdditionalProperties, source->AdditionalProperties))
    return err;
  if (support::Error err = DeepMergeKeyword(state, target.UnevaluatedProperties, source->UnevaluatedProperties))
    return err;
  Replace(target.ReadOnly, source->ReadOnly);
  UniteRequired(target, *source);
  UniteTypesKeepingForm(target, *source);
  Replace(target.UniqueItems, source->UniqueItems);
  Replace(target.WriteOnly, source->WriteOnly);
  Replace(target.XML, source->XML);
  if (state.includeDocumentation) MergeDocumentation(target, *source);
  return {};
}

// The value the target's slot is to hold: the source when either side is absent or a boolean
// schema, else a new value holding a copy of the resolved target merged with the resolved
// source.
support::Result<JSONSchemaRef> deepMergeJSONSchema(MergeState& state, const JSONSchemaRef& target,
                                                   const JSONSchemaRef& source) {
  if (!target) return source;
  if (!source) return target;
  auto resolvedTarget = Resolve(state.ctx, target.get(), state.info);
  if (!resolvedTarget) return std::unexpected(resolvedTarget.error());
  auto resolvedSource = Resolve(state.ctx, source.get(), state.info);
  if (!resolvedSource) return std::unexpected(resolvedSource.error());
  if (!*resolvedTarget) return source;
  if (!*resolvedSource) return target;
  if (!IsObjectSchema(*resolvedTarget) || !IsObjectSchema(*resolvedSource)) return source;
  const SchemaPair pair{(*resolvedTarget)->Left.get(), (*resolvedSource)->Left.get()};
  // The same pair again below itself: a recursive schema, whose merge goes no deeper.
  if (!state.merging.insert(pair).second) return target;
  struct Leave {
    MergeState& state;
    SchemaPair pair;
    ~Leave() { state.merging.erase(pair); }
  } leave{state, pair};
  // The value made for the pair before is shared: nothing writes into a merge result again
  // (a later merge into it merges into a copy).
  if (auto done = state.merged.find(pair); done != state.merged.end()) return done->second;
  std::shared_ptr<Schema> merged = Copy(*(*resolvedTarget)->Left);
  if (support::Error err = deepMergeInto(state, *merged, (*resolvedSource)->Left.get())) return std::unexpected(err);
  JSONSchemaRef out = oas3::NewJSONSchemaFromSchema(std::move(merged));
  state.merged.emplace(pair, out);
  return out;
}

}  // namespace

support::Error Merge(const support::Context& ctx, Schema* target, const Schema* source, bool includeDocumentation,
                     bool allOfMerge, const VantorelExtensions& rules, const document::DocumentInfo* info,
                     std::string_view strategy) {
  if (!source || !target) return {};
  const bool deep = allOfMerge && strategy == kDeepMerge;
  MergeState state{.ctx = ctx,
                   .includeDocumentation = includeDocumentation,
                   .rules = rules,
                   .info = info,
                   .merging = {},
                   .merged = {}};
  auto nested = [&](JSONSchemaRef& slot, const JSONSchemaRef& from) -> support::Error {
    if (!deep) {
      Replace(slot, from);
      return {};
    }
    return DeepMergeKeyword(state, slot, from);
  };
  if (support::Error err = nested(target->AdditionalProperties, source->AdditionalProperties)) return err;
  Append(target->AllOf, source->AllOf);
  Replace(target->Anchor, source->Anchor);
  Append(target->AnyOf, source->AnyOf);
  Replace(target->Const, source->Const);
  if (support::Error err = nested(target->Contains, source->Contains)) return err;
  Replace(target->Default, source->Default);
  if (allOfMerge) Replace(target->Discriminator, source->Discriminator);
  Append(target->Enum, source->Enum);
  Replace(target->ExclusiveMaximum, source->ExclusiveMaximum);
  Replace(target->ExclusiveMinimum, source->ExclusiveMinimum);
  MergeExtensions(*target, *source, rules);
  Replace(target->Format, source->Format);
  if (support::Error err = nested(target->Items, source->Items)) return err;
  MergeBounds(*target, *source);
  if (support::Error err = nested(target->Not, source->Not)) return err;
  Replace(target->Nullable, source->Nullable);
  Append(target->OneOf, source->OneOf);
  Replace(target->Pattern, source->Pattern);
  if (support::Error err = MergeEntries(deep ? &state : nullptr, target->PatternProperties, source->PatternProperties))
    return err;
  if (support::Error err = MergeEntries(deep ? &state : nullptr, target->Properties, source->Properties)) return err;
  Replace(target->ReadOnly, source->ReadOnly);
  UniteRequired(*target, *source);
  UniteTypesAsList(*target, *source);
  if (support::Error err = nested(target->UnevaluatedItems, source->UnevaluatedItems)) return err;
  if (support::Error err = nested(target->UnevaluatedProperties, source->UnevaluatedProperties)) return err;
  Replace(target->UniqueItems, source->UniqueItems);
  Replace(target->WriteOnly, source->WriteOnly);
  Replace(target->XML, source->XML);
  if (includeDocumentation) MergeDocumentation(*target, *source);
  return {};
}

}  // namespace generator::openapi
