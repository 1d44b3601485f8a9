/*
 * Records which component schemas are reached through other components that are mere references,
 * and answers queries about them. PopulateFromDocument first collects those alias components, then
 * walks the document and, for each reference to an alias, tracks every further target along the
 * chain under the reference as used. Tracking and queries share two maps guarded by one
 * reader-writer lock.
 */
#include "generator/internal/openapi/nestedrefs.h"

#include <mutex>
#include <set>
#include <string_view>

#include "openapi/jsonschema/oas3/json_schema.h"
#include "openapi/openapi/components.h"
#include "openapi/openapi/openapi.h"
#include "openapi/openapi/walk.h"

namespace generator::openapi {

namespace {
namespace oa = ::openapi::openapi;
namespace oas3 = ::openapi::jsonschema::oas3;
constexpr std::string_view kComponentSchemas = "#/components/schemas/";
}  // namespace

// The first value for a key is kept and returns true; later calls only raise the count. The
// exclusive lock keeps both maps in step.
bool NestedReferenceRegistry::Track(const std::string& key, const std::string& value) {
  std::unique_lock lock(mu);
  ++aliasCount[key];
  return registry.try_emplace(key, value).second;
}

// Returns a copy, so the result outlives the lock; an unknown key gives an empty string.
std::string NestedReferenceRegistry::GetOriginalRef(const std::string& key) const {
  std::shared_lock lock(mu);
  auto it = registry.find(key);
  return it == registry.end() ? std::string() : it->second;
}

// Counts Track calls, so repeating the same value also raises it above one.
bool NestedReferenceRegistry::HasMultipleAliases(const std::string& key) const {
  std::shared_lock lock(mu);
  auto it = aliasCount.find(key);
  return it != aliasCount.end() && it->second > 1;
}

void NestedReferenceRegistry::Clear() {
  std::unique_lock lock(mu);
  registry = {};
  aliasCount = {};
}

void PopulateFromDocument(const support::Context& ctx, const document::DocumentInfo* info,
                          subsystem::NestedReferences& registry) {
  if (!info || !info->Doc || !info->Doc->Components || !info->Doc->Components->Schemas) return;
  // The alias components: "#/components/schemas/<name>" to the reference the component holds.
  std::map<std::string, std::string> aliases;
  info->Doc->Components->Schemas->All()([&](const std::string& name, const oas3::JSONSchemaRef& schema) {
    if (schema && schema->IsReference()) {
      std::string ref = schema->GetRef();
      if (ref.starts_with(kComponentSchemas)) aliases.emplace(std::string(kComponentSchemas) + name, std::move(ref));
    }
    return true;
  });
  if (aliases.empty()) return;
  oa::Matcher matcher;
  matcher.Schema = [&](oa::WalkSchema* schema) -> support::Error {
    if (!schema || !schema->IsReference()) return {};
    const std::string ref = schema->GetRef();
    auto alias = aliases.find(ref);
    if (alias == aliases.end()) return {};
    // The targets met on this chain, so that a cycle of aliases ends.
    std::set<std::string_view> met{alias->first};
    const std::string* target = &alias->second;
    // With A to B to C, a use of A tracks B and C, both with value A. With A to B to A, B is
    // tracked and the failed insert of A ends the loop.
    while (met.insert(*target).second) {
      registry.Track(*target, ref);
      auto next = aliases.find(*target);
      if (next == aliases.end()) break;
      target = &next->second;
    }
    return {};
  };
  oa::Walk(ctx, info->Doc.get(), [&](const oa::WalkItem& item) {
    (void)item.Match(matcher);
    return true;
  });
}

}  // namespace generator::openapi
