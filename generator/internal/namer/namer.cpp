/*
 * Works out names for schemas. Sources are tried in a fixed order: the schema's own reference, the
 * reference passed in, possibly replaced by a registered alias, then an override from an
 * extension, which beats both, then the schema's anchor, its title and finally the last frame of
 * the context stack. Field names use the same path with an empty stack and a default. A missing
 * name is an empty string, not an error; errors come from resolving a schema or reading the
 * extension.
 */
#include "generator/internal/namer/namer.h"

#include <optional>
#include <tuple>
#include <vector>

#include "config/configuration.h"
#include "generator/internal/casing/casing.h"
#include "generator/internal/configuration/configuration.h"
#include "generator/internal/extensions/extensions.h"
#include "generator/internal/extensions/naming.h"
#include "generator/internal/subsystem/services.h"
#include "generator/internal/subsystem/subsystem.h"
#include "openapi/extensions/extensions.h"
#include "openapi/jsonschema/oas3/json_schema.h"
#include "openapi/jsonschema/oas3/schema.h"
#include "support/text/strings.h"

namespace generator::namer {

namespace {

namespace oas3 = ::openapi::jsonschema::oas3;

constexpr std::string_view kPathsPrefix = "#/paths/";

// Without a subsystem, a configuration or a fixes section the default flags apply, so callers need
// no null checks.
config::FixFlags FixesOf(const subsystem::Subsystem* s) {
  if (s == nullptr || !s->Config || !s->Config->Generation.Fixes) return {};
  return *s->Config->Generation.Fixes;
}

const extensions::Extensions& ReaderOf(const subsystem::Subsystem* s) {
  // Static because the function returns a reference: the fallback reader has to outlive the call.
  static const extensions::Extensions plain;
  return s != nullptr && s->Extensions ? *s->Extensions : plain;
}

}  // namespace

// Splits a reference into a name and the kind of section it points to; whatever stands before '#'
// is ignored. "#/components/schemas/Pet" gives "Pet" and the Pascal-case form of "schemas".
// "#/paths/~1pets/get" gives "~1pets/get" and "Path", with the escape left as it is. Without a '#'
// both parts are empty.
std::pair<std::string, std::string> GetRefName(std::string_view ref) {
  const std::size_t hash = ref.find('#');
  if (ref.empty() || hash == std::string_view::npos) return {};
  const std::string fragment = "#" + std::string(ref.substr(hash + 1));
  if (fragment.starts_with(kPathsPrefix)) return {fragment.substr(kPathsPrefix.size()), "Path"};
  const std::vector<std::string> pieces = support::text::Split(fragment, "/");
  // A fragment of one token (an anchor) names no component section.
  if (pieces.size() < 2) return {};
  return {pieces.back(), casing::FixedGoPascal(pieces[pieces.size() - 2])};
}

// Swaps the name for that of the original reference the registry holds for this schema. Wherever
// there is no reference, registry, entry or usable alias, the given name comes back unchanged;
// only a failed resolution is an error.
support::Result<std::string> Namer::handleNestedReferenceTracking(JSONSchemaValue* schema, std::string name) const {
  if (schema == nullptr || !schema->IsReference()) return name;
  auto resolved = schema->MustGetResolvedSchema();
  if (!resolved) return std::unexpected(resolved.error());
  const std::vector<oas3::ReferenceChainEntry> chain =
      resolved->Get() ? resolved->Get()->GetReferenceChain() : std::vector<oas3::ReferenceChainEntry>{};
  subsystem::NestedReferences* registry = Subsystem ? Subsystem->NestedReferences.get() : nullptr;
  if (registry == nullptr) return name;
  std::string lookup;
  // What is looked up depends on the length of the reference chain: with no entries the schema's
  // own reference, with several the reference of the last entry. With exactly one entry it is the
  // schema's own again, but only if the registry knows more than one alias for it.
  if (chain.empty()) {
    lookup = schema->GetRef();
  } else if (chain.size() > 1) {
    lookup = chain.back().Reference.str();
    if (lookup.empty()) return name;
  } else {
    lookup = schema->GetRef();
    if (!registry->HasMultipleAliases(lookup)) return name;
  }
  const std::string original = registry->GetOriginalRef(lookup);
  if (original.empty()) return name;
  auto [aliasName, kind] = GetRefName(original);
  (void)kind;
  return aliasName.empty() ? name : aliasName;
}

support::Result<TypeName> Namer::GetTypeName(const support::Context& ctx, JSONSchemaValue* schema,
                                             std::shared_ptr<ast::ContextStack> stack, std::string_view ref,
                                             bool skipNestedRefTracking) const {
  const config::FixFlags fixes = FixesOf(Subsystem);
  TypeName out;
  out.ContextStack = stack;

  auto [name, kind] = GetRefName(schema ? schema->GetRef() : std::string());
  // The passed reference counts only when the schema's own gave no name; name and kind are
  // replaced together so that they describe the same reference.
  if (name.empty() && !ref.empty()) std::tie(name, kind) = GetRefName(ref);
  if (!name.empty() && !fixes.SharedNestedComponentsJan2026 && !skipNestedRefTracking) {
    auto tracked = handleNestedReferenceTracking(schema, name);
    if (!tracked) return std::unexpected(tracked.error());
    // Only the name changes; `kind` still comes from the reference read above.
    name = std::move(*tracked);
  }

  const oas3::Schema* object = nullptr;
  if (schema != nullptr) {
    auto resolved = schema->MustGetResolvedSchema();
    if (!resolved) return std::unexpected(resolved.error());
    JSONSchemaValue* target = resolved->Get();
    if (target != nullptr) {
      // A boolean schema, or a value holding neither side, has no name of its own.
      if (target->IsBool()) return out;
      object = target->GetSchema().get();
    }
  }

  const std::shared_ptr<::openapi::extensions::Extensions> ext =
      object ? oas3::GetExtensions(object) : ::openapi::extensions::New();
  // Read even when a reference already gave a name, because the override wins over it. `RefKind`
  // keeps the reference's kind in that case.
  auto override = ReaderOf(Subsystem).HandleClassNameExtension(ext.get());
  if (!override) return std::unexpected(override.error());
  if (*override) {
    name = (*override)->Name;
    if (Subsystem && Subsystem->Features) Subsystem->Features->RecordFeatureUsage(ctx, "nameOverrides");
  }
  if (!name.empty()) {
    out.Name = std::move(name);
    out.RefKind = std::move(kind);
    return out;
  }

  if (object != nullptr) {
    // From here on `RefKind` stays empty, since the name no longer comes from a reference.
    if (const std::string& anchor = oas3::GetAnchor(object); !anchor.empty()) {
      out.Name = anchor;
      return out;
    }
    if (const std::string& title = oas3::GetTitle(object); !title.empty()) {
      out.Name = title;
      return out;
    }
  }

  if (stack && !stack->empty()) {
    const ast::ContextFrame& last = stack->back();
    const std::string& fromContext =
        fixes.NameResolutionFeb2025 && last.IdentifierForNaming ? *last.IdentifierForNaming : last.Identifier;
    if (!fromContext.empty()) {
      out.Name = fromContext;
      // The frame that gave the name is dropped from the returned stack, so it is not there to be
      // used a second time: frames [Pet, owner] give the name "owner" and the stack [Pet]. This is
      // a new stack because the caller still shares the old one.
      auto shortened = std::make_shared<ast::ContextStack>(stack->begin(), stack->end() - 1);
      out.ContextStack = std::move(shortened);
      return out;
    }
  }
  return out;
}

support::Result<std::string> Namer::GetFieldName(const support::Context& ctx, JSONSchemaValue* schema,
                                                 std::string_view defaultName, std::string_view ref) const {
  if (schema == nullptr) return std::string(defaultName);
  // The empty stack rules out a name taken from context, so a schema with no reference, override,
  // anchor or title ends up with the default name.
  auto named = GetTypeName(ctx, schema, std::make_shared<ast::ContextStack>(), ref, false);
  if (!named) return std::unexpected(named.error());
  return named->Name.empty() ? std::string(defaultName) : named->Name;
}

}  // namespace generator::namer
