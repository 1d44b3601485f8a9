/*
 * Renames registered types whose names collide within an output location, and then settles the
 * names of the two built-in error classes. `ResolveNames` prepares the single names, files the
 * types by output path and normalized name, and resolves the keys that hold several types. It then
 * calls itself for a second pass, which files the types anew under their changed names and adds
 * the constants of enums. Depending on `NameResolutionFeb2025`, a collision is resolved through
 * labels or by comparing pairs; both ways change the type definitions in place.
 */
#include "generator/internal/naming/resolver.h"

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "generator/internal/ast/context_stack.h"
#include "generator/internal/ast/extensions.h"
#include "generator/internal/ast/typedef.h"
#include "generator/internal/casing/casing.h"
#include "generator/internal/env/env.h"
#include "generator/internal/naming/internal.h"
#include "generator/internal/register/register.h"
#include "generator/internal/sanitization/sanitization.h"
#include "generator/internal/utils/utils.h"
#include "generator/pkg/logging/logging.h"
#include "support/format.h"
#include "support/fs/fs.h"
#include "support/text/strings.h"

namespace generator::naming {

namespace {

using internal::AsciiLower;
using internal::Join;
using internal::Stop;

// Targets whose built-in error names end in "Exception"; the rest use "Error".
bool IsErrorsTarget(std::string_view target) {
  return target == "csharp" || target == "java" || target == "javav2" || target == "php";
}

}  // namespace

// Yields the key by which names collide: two names with the same result count as equal, so "Pet"
// and "pet" can't share a bucket key unresolved. It serves for comparison, not as a name to emit.
std::string normalizeClassName(std::string_view name) {
  return AsciiLower(casing::ToGoPascalIgnoreAcronyms(nullptr, sanitization::SanitizeName(name)));
}

void Resolver::Bucket::Append(const std::string& key, ast::TypeDef* t) {
  auto [it, fresh] = lists.try_emplace(key);
  // `order` records the keys as first seen, so that walking a bucket doesn't depend on the map's
  // own order.
  if (fresh) order.push_back(key);
  it->second.push_back(t);
}

Resolver::Bucket& Resolver::Buckets::At(const std::string& path) {
  auto [it, fresh] = byPath.try_emplace(path);
  if (fresh) order.push_back(path);
  return it->second;
}

const Resolver::Bucket* Resolver::Buckets::Find(const std::string& path) const {
  auto it = byPath.find(path);
  return it == byPath.end() ? nullptr : &it->second;
}

// `enumNamer` may be null; the second pass then files no enum constants.
Resolver::Resolver(configuration::Config& config, std::unique_ptr<EnumNamer> enumNamer)
    : config_(config), enumNamer_(std::move(enumNamer)), target_(config.Target()) {
  // A configuration without a `fixes` record names with every flag at its default.
  if (config.Generation.Fixes) fixes_ = *config.Generation.Fixes;
}

// ---------------------------------------------------------------------------------------------
// Buckets.

std::string Resolver::getBucketPathFromScope(const configuration::ImportConfig& imports, std::string_view scope) const {
  if (scope == "sdk") return "";
  if (scope == "errors" || scope == "shared" || scope == "webhooks" || scope == "callbacks" || scope == "operations") {
    auto path = imports.GetImportPath(scope);
    if (!path) Stop(path.error());
    return *path;
  }
  if (scope == "globals") return "globals";
  Stop(support::Errorf("unexpected scope %s", scope));
}

// Names have to differ only within one path, so this decides which types are compared at all. A
// namespace set on the type itself wins over one from the context, where the last such frame
// counts.
std::string Resolver::getBucketPathForType(const configuration::ImportConfig& imports, const ast::TypeDef* t) const {
  const std::string scopePath = getBucketPathFromScope(imports, t->Scope.str());
  std::string ns;
  if (t->Extensions && t->Extensions->ModelNamespace && !t->Extensions->ModelNamespace->empty()) {
    ns = *t->Extensions->ModelNamespace;
  } else if (t->ContextStack) {
    for (auto it = t->ContextStack->rbegin(); it != t->ContextStack->rend(); ++it) {
      if (it->Type == ast::contexttypes::ModelNamespace) {
        ns = it->Identifier;
        break;
      }
    }
  }
  if (ns.empty()) return scopePath;
  // The namespace replaces the last part of the scope path: "models/operations" with "billing"
  // gives "models/billing". A path of one part has no parent to use, so it's kept and "models"
  // gives "models/billing" too.
  std::string parent = support::fs::Dir(scopePath);
  if (parent == "." && !scopePath.empty()) parent = scopePath;
  return support::fs::Join(parent, ns);
}

Resolver::Buckets Resolver::getOpenAPIBuckets(const support::Context&, const std::vector<ast::TypeDef*>& types,
                                              const configuration::ImportConfig& imports, bool secondPass) {
  Buckets buckets;
  for (ast::TypeDef* t : types) {
    t->OutputLocation = getBucketPathForType(imports, t);
    Bucket& bucket = buckets.At(t->OutputLocation);
    // Must come before the type is filed below, since it can change the name the key is made from.
    if (!secondPass) renameWithMustFrames(t);
    // The constants are taken in the second pass, when the first has already renamed enums. An
    // enum "Status" with the member "active" is then also filed under "statusactive", where it
    // meets a type "StatusActive".
    if (secondPass && enumNamer_ && t->Type == ast::datatypes::EnumT) {
      t->CachedEnumNames = std::make_shared<std::vector<std::string>>(enumNamer_->EnumNames(t));
      for (const std::string& name : *t->CachedEnumNames) bucket.Append(name, t);
    }
    bucket.Append(normalizeClassName(t->Name), t);
  }
  return buckets;
}

// Settles the keys that hold two or more types. In the pairwise way a renamed type moves to its
// new key and may collide there, so rounds repeat until one changes nothing.
void Resolver::resolveBucket(const support::Context& ctx, Bucket& bucket, bool secondPass) {
  struct typeToCheck {
    ast::TypeDef* type;
    bool moved = false;
  };
  bool changed = true;
  while (changed) {
    changed = false;
    const std::vector<std::string> keys = bucket.order;  // keys added meanwhile wait for the next round
    for (const std::string& key : keys) {
      auto it = bucket.lists.find(key);
      if (it == bucket.lists.end() || it->second.size() < 2) continue;
      // Label-based renaming takes a single round: types stay filed under their old key and
      // `changed` stays false. New names are filed again only when the second pass builds its
      // buckets.
      if (fixes_.NameResolutionFeb2025) {
        RenameTypesWithDuplicateNames(ctx, it->second);
        continue;
      }
      std::vector<typeToCheck> work;
      for (ast::TypeDef* t : it->second) work.push_back({t});
      std::vector<std::pair<std::string, ast::TypeDef*>> movedTo;
      for (std::size_t i = 0; i < work.size(); ++i) {
        for (std::size_t j = 0; j < work.size() && !work[i].moved; ++j) {
          if (j == i || work[j].moved) continue;
          // The result tells which of the two was renamed. That one drops out of this round, so
          // exactly one entry remains in the end: if A keeps its name against B and then C, both B
          // and C move.
          const bool pRenamed = renameConflictingTypesDec2023(ctx, work[i].type, work[j].type, secondPass);
          typeToCheck& renamed = pRenamed ? work[i] : work[j];
          renamed.moved = true;
          movedTo.emplace_back(normalizeClassName(renamed.type->Name), renamed.type);
        }
      }
      ast::TypeDefs kept;
      for (const typeToCheck& w : work)
        if (!w.moved) kept.push_back(w.type);
      // A type whose new name normalizes to the key it left stays in the list, so it is
      // compared again in the next round instead of dropping out of the bucket unsettled.
      for (auto& [newKey, t] : movedTo)
        if (newKey == key) kept.push_back(t);
      // Appending may add keys (and so rehash the lists): the list is looked up again.
      for (auto& [newKey, t] : movedTo)
        if (newKey != key) bucket.Append(newKey, t);
      bucket.lists[key] = std::move(kept);
      changed = true;
    }
  }
}

// Reduces the context of a type merged from several places to the frames all of them share. For an
// error used by two operations with status 404, the operation frames go and the 404 stays, so it
// isn't named after one of its uses. A null stack counts as having no frames.
void Resolver::preProcessStructurallyDeduplicatedTypes(ast::TypeDef* t) {
  if (!t->ContextStack || t->DeduplicatedContextStacks.empty()) return;
  // Fills a new stack rather than editing the old one, which others may still hold.
  auto kept = std::make_shared<ast::ContextStack>();
  for (const ast::ContextFrame& frame : *t->ContextStack) {
    bool everywhere = true;
    for (const auto& stack : t->DeduplicatedContextStacks) {
      const bool found = stack && std::any_of(stack->begin(), stack->end(), [&](const ast::ContextFrame& f) {
                           return f.Type == frame.Type && f.Identifier == frame.Identifier;
                         });
      if (!found) {
        everywhere = false;
        break;
      }
    }
    if (everywhere) kept->push_back(frame);
  }
  t->ContextStack = std::move(kept);
}

// Adjusts names that are too generic before the types are filed: an inline body called
// "ResponseBody" in operation "listPets" becomes "listPets_ResponseBody". This and the error
// marker below apply under `NameResolutionFeb2025` only.
void Resolver::ensureNamingConventions(const support::Context& ctx, ast::TypeDef* t) {
  if (!fixes_.NameResolutionFeb2025) return;
  if ((t->IsInlineRequestBody || t->IsInlineResponseBody) && t->Type != ast::datatypes::Error) {
    TypeDefLabels& labels = getOrCollectLabels(t);
    const std::string n = normalizeClassName(labels.getLabelForSource("original_name"));
    if ((t->IsInlineRequestBody && (n == "request" || n == "requestbody")) ||
        (t->IsInlineResponseBody && (n == "response" || n == "responsebody"))) {
      // Without an operation label this passes an empty text, which `selectLabel` ignores.
      labels.selectLabel(labels.getLabelForSource("operation"));
      renameTypeDef(ctx, t, "prepend_op_id");
    }
  }
  // An error whose name doesn't suggest one gets its data type appended: "NotFound" becomes
  // "NotFound_error", or "NotFound_exception" for targets such as "java".
  if (t->Type == ast::datatypes::Error && !config_.Generation.SkipErrorSuffix) {
    const std::string lower = AsciiLower(t->Name);
    const bool marked = lower.starts_with("err") || lower.ends_with("err") ||
                        lower.find("error") != std::string::npos || lower.find("exception") != std::string::npos;
    if (!marked) {
      TypeDefLabels& labels = getOrCollectLabels(t);
      labels.selectLabel(labels.getLabelForSource("data_type"));
      renameTypeDef(ctx, t, "append_error");
    }
  }
}

// Derives another name for a built-in error. With the SDK class "Pets" and marker "Base",
// "PetsError" becomes "PetsBaseError". If the marker is there already, the SDK name goes in front,
// and if that is present too, the marker is appended.
std::string Resolver::resolveErrorConflict(const std::string& name, const std::string& marker) const {
  const std::string& sdk = config_.Generation.SDKClassName;
  if (name.find(marker) == std::string::npos) {
    const std::vector<std::string> suffixes = IsErrorsTarget(target_) ? std::vector<std::string>{"Exception", "Error"}
                                                                       : std::vector<std::string>{"Error", "Exception"};
    for (const std::string& suffix : suffixes) {
      auto [out, err] = utils::InsertBefore(name, suffix, marker);
      if (!err) return out;
    }
    return name + marker;
  }
  if (name.find(sdk) == std::string::npos) return sdk + name;
  return name + marker;
}

// Keeps the two built-in error classes apart from the types in the errors bucket and from each
// other. The result goes into the target's language settings; without such a section nothing
// happens.
void Resolver::fixBuiltInErrorNameConflicts(const configuration::ImportConfig& imports, const Buckets& buckets) {
  auto section = config_.Languages.find(target_);
  if (section == config_.Languages.end()) return;
  auto read = [&](std::string_view key) -> std::optional<std::string> {
    auto v = config_.GetLanguageConfigValue(key);
    if (!v) return std::nullopt;
    if (const std::string* s = configuration::TextOf(*v)) return *s;
    return std::nullopt;
  };
  const std::optional<std::string> baseRead = read("baseErrorName");
  const std::optional<std::string> defaultRead = read("defaultErrorName");
  const std::string suffix = IsErrorsTarget(target_) ? "Exception" : "Error";
  const std::string& sdk = config_.Generation.SDKClassName;
  // Unset names start from the SDK class: "Pets" gives "PetsError" and "PetsDefaultError", or the
  // "Exception" forms.
  std::string base = baseRead.value_or(sdk + suffix);
  std::string def = defaultRead.value_or(sdk + "Default" + suffix);

  const Bucket* errors = buckets.Find(getBucketPathFromScope(imports, "errors"));
  // Without an errors bucket no name counts as taken.
  auto taken = [&](const std::string& name) { return errors != nullptr && errors->Has(AsciiLower(name)); };
  if (taken(base)) base = resolveErrorConflict(base, "Base");
  if (taken(def)) def = resolveErrorConflict(def, "Default");
  if (base == def) base = resolveErrorConflict(base, "Base");

  auto store = [&](const char* key, const std::string& name, const std::optional<std::string>& before) {
    // A configured name that needed no change is left exactly as written; a derived one is stored
    // even when nothing collided.
    if (before && *before == name) return;
    const std::string fixed = support::text::ReplaceAll(casing::FixedGoPascal(name), "Sdk", "SDK");
    section->second.Cfg[key] = support::reflect::AnyValue(fixed);
  };
  store("baseErrorName", base, baseRead);
  store("defaultErrorName", def, defaultRead);
}

// ---------------------------------------------------------------------------------------------
// The pass.

void Resolver::ResolveNames(const support::Context& ctx, register_::Register& reg,
                            const configuration::ImportConfig& imports, bool maintainOpenAPIOrder, bool secondPass) {
  std::vector<std::pair<std::string, ast::TypeDef*>> keyed;
  reg.Types.All()([&](const std::string& id, ast::TypeDef* t) {
    if (t != nullptr) keyed.emplace_back(id, t);
    return true;
  });
  // The order of the types influences which of them are renamed and what numbers they get. Sorting
  // by ID makes it independent of the order of registration.
  if (!maintainOpenAPIOrder)
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<ast::TypeDef*> types;
  types.reserve(keyed.size());
  for (auto& [id, t] : keyed) types.push_back(t);

  for (ast::TypeDef* t : types) {
    // The original name has to be frozen first, because the steps after it may rename the type.
    t->FreezeOriginalName();
    if (t->Name.empty()) handleTypeWithNoName(ctx, t);
    // Has to precede `ensureNamingConventions`, which may collect the labels from the stack
    // reduced here.
    if (t->Scope == ast::scopes::Errors && !t->Hash.empty()) preProcessStructurallyDeduplicatedTypes(t);
    ensureNamingConventions(ctx, t);
  }

  if (imports.Option.str() != configuration::ImportOptionOpenAPI)
    Stop(support::Errorf("unknown import option %s", imports.Option.str()));

  Buckets buckets = getOpenAPIBuckets(ctx, types, imports, secondPass);
  for (const std::string& path : buckets.order) resolveBucket(ctx, buckets.byPath.at(path), secondPass);

  if (!secondPass) {
    // The second pass runs to its end here, including its own call for the error names, before the
    // check for missing names.
    ResolveNames(ctx, reg, imports, maintainOpenAPIOrder, true);
    for (ast::TypeDef* t : types) {
      if (!t->Name.empty()) continue;
      auto id = t->GetRegistrationID();
      const std::string message = support::Sprintf("type %q has no name", id ? *id : t->GetRegistrationIDOrType());
      logging::From(ctx)->Error(message);
      if (env::IsDebug()) Stop(support::New(message));
    }
  }
  // Reached at the end of both passes, the nested one first, each with the buckets it built
  // itself.
  fixBuiltInErrorNameConflicts(imports, buckets);
}

}  // namespace generator::naming
