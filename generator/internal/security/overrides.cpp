// Renames of security schemes: `x-vantorel-name-override`, told apart by
// `x-vantorel-model-namespace` where several schemes ask for one name.
#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "generator/internal/extensions/extensions.h"
#include "generator/internal/naming/discriminators.h"
#include "generator/internal/security/internal.h"
#include "generator/internal/security/security.h"
#include "openapi/openapi/reference.h"
#include "openapi/openapi/security_scheme.h"
#include "support/format.h"

namespace generator::security {

namespace oa = ::openapi::openapi;

// Works in two passes. The first reads the wanted name of the schemes that carry extensions, fills
// a map in each direction and refuses clashes. The second takes the names that several keys share
// and puts namespace words in front of them. A null argument gives empty maps, with which
// addSecurityField looks schemes up by their own keys.
support::Result<SchemeNameOverrides> BuildSchemeNameOverrides(const extensions::Extensions* extensions,
                                                              const SecuritySchemes* schemes) {
  SchemeNameOverrides out;
  if (!extensions || !schemes) return out;

  std::vector<std::string> keys;
  schemes->Keys()([&](const std::string& k) {
    keys.push_back(k);
    return true;
  });
  auto isExistingKey = [&](const std::string& name) { return schemes->Has(name); };
  auto namespaceOf = [&](const std::string& key) {
    auto it = out.schemeNamespaces.find(key);
    return it == out.schemeNamespaces.end() ? std::string() : it->second;
  };
  // The keys renamed, in the order they were met: groups of one name are handled in this order.
  std::vector<std::string> renamed;

  for (const std::string& key : keys) {
    const auto ref = schemes->GetOrZero(key);
    if (!ref) continue;
    const std::shared_ptr<oa::SecurityScheme> scheme = ref->GetObject();
    if (!scheme || ::openapi::extensions::Len(scheme->Extensions.get()) == 0) continue;

    auto name = extensions->GetResolvedSchemaName(scheme->Extensions.get(), key);
    if (!name) return std::unexpected(name.error());
    // Stored before the clash test below, which reads this key's namespace through namespaceOf. A
    // scheme that is not renamed still gets its entry; a failed or empty read leaves none, and
    // namespaceOf then yields an empty string.
    if (auto ns = extensions->GetModelNamespace(scheme->Extensions.get()); ns && !ns->empty())
      out.schemeNamespaces[key] = *ns;
    if (name->empty() || *name == key) continue;

    if (!out.originalToOverride.contains(key)) {
      out.originalToOverride[key] = *name;
      renamed.push_back(key);
    }
    // Two schemes may ask for one name if their namespaces differ: `Token` wanted by `a` in
    // `billing` and then by `b` in `admin` passes and is told apart below. If neither has a
    // namespace, both compare as empty strings and the second is refused.
    if (auto it = out.overrideToOriginal.find(*name);
        it != out.overrideToOriginal.end() && it->second != key && namespaceOf(it->second) == namespaceOf(key)) {
      return std::unexpected(
          Invalid(support::Sprintf("x-vantorel-name-override collision: %q is already used by security scheme %q", *name,
                                   it->second),
                  scheme->GetRootNode()));
    }
    // The scheme's own key was skipped above, so a hit is the key of another scheme. Letting it
    // through would make addSecurityField turn a lookup of that key into this scheme instead.
    if (isExistingKey(*name)) {
      return std::unexpected(Invalid(
          support::Sprintf("x-vantorel-name-override collision: %q conflicts with existing security scheme key", *name),
          scheme->GetRootNode()));
    }
    out.overrideToOriginal[*name] = key;
  }

  // Groups of keys sharing one name, in the order of each group's first key.
  std::vector<std::pair<std::string, std::vector<std::string>>> groups;
  for (const std::string& key : renamed) {
    const std::string& name = out.originalToOverride[key];
    auto it = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == name; });
    if (it == groups.end()) groups.emplace_back(name, std::vector<std::string>{key});
    else it->second.push_back(key);
  }

  for (const auto& [name, group] : groups) {
    if (group.size() < 2) continue;
    std::vector<std::vector<std::string>> candidates;
    for (const std::string& key : group) {
      const std::string ns = namespaceOf(key);
      candidates.push_back(ns.empty() ? std::vector<std::string>{} : std::vector<std::string>{ns});
    }
    // Read by index below: discriminators[i] goes with group[i]. That is why a key without a
    // namespace still puts an empty list into candidates.
    const auto discriminators = naming::FindBestDiscriminators(candidates);
    // The shared name points at the key met last. It is dropped here and comes back in the loop if
    // a key of the group ends up without a prefix.
    out.overrideToOriginal.erase(name);
    for (std::size_t i = 0; i < group.size(); ++i) {
      const std::string& key = group[i];
      std::string prefix;
      for (const std::string& word : discriminators[i]) prefix += word;
      if (prefix.empty()) {
        // The first key of the group keeps the plain name, whatever order the rest come in.
        out.overrideToOriginal.emplace(name, key);
        continue;
      }
      // For example, the prefix `billing` and the name `Token` give `billingToken`. This name did
      // not exist in the first pass, so it needs its own test against the document's keys.
      const std::string renamedName = prefix + UpperFirst(name);
      if (isExistingKey(renamedName)) {
        return std::unexpected(Invalid(
            support::Sprintf("disambiguated override %q conflicts with existing security scheme key", renamedName),
            nullptr));
      }
      out.originalToOverride[key] = renamedName;
      out.overrideToOriginal[renamedName] = key;
    }
  }
  return out;
}

}  // namespace generator::security
