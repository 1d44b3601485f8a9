// Document-level security across a merge, and the de-duplication of namespaced security schemes.
#include <algorithm>
#include <map>

#include "cli/pkg/merge/internal.h"
#include "openapi/extensions/extensions.h"
#include "openapi/openapi/oauth_flow.h"
#include "openapi/openapi/reference.h"
#include "openapi/openapi/security_requirement.h"
#include "openapi/openapi/security_scheme.h"
#include "support/format.h"

namespace cli::merge {

namespace ext = ::openapi::extensions;

// --- document-level list: the model keeps the list, its core whether the key was written

bool HasDocumentSecurity(const oa::OpenAPI& doc) {
  // A list with entries proves itself. An empty one is ambiguous, so the core decides whether
  // "security: []" was written or the key is missing.
  if (!doc.Security.empty()) return true;
  const auto* core = doc.GetCore();
  return core && core->Security.Present;
}

std::optional<Requirements> DocumentSecurity(const oa::OpenAPI& doc) {
  // Keeps three cases apart: no value for a missing key, an empty list for "security: []", and a
  // list with entries.
  if (!HasDocumentSecurity(doc)) return std::nullopt;
  return doc.Security;
}

void SetDocumentSecurity(oa::OpenAPI& doc, std::optional<Requirements> list) {
  if (list) {
    doc.Security = std::move(*list);
    return;
  }
  doc.Security.clear();
  // An empty list without a node or presence mark is written as no key at all.
  if (doc.GetCore() && (doc.GetCore()->Security.Present || doc.GetCore()->Security.ValueNode)) {
    auto* core = doc.GetCore();
    core->Security.Present = false;
    core->Security.ValueNode = nullptr;
    core->Security.Value.clear();
  }
}

// Resets the list and its core together, as for security above, so that the cleared servers leave
// no empty key behind.
void ClearDocumentServers(oa::OpenAPI& doc) {
  doc.Servers.clear();
  if (doc.GetCore() && (doc.GetCore()->Servers.Present || doc.GetCore()->Servers.ValueNode)) {
    auto* core = doc.GetCore();
    core->Servers.Present = false;
    core->Servers.ValueNode = nullptr;
    core->Servers.Value.clear();
  }
}

namespace {

// Makes a missing value equal to an empty one in the comparisons and fingerprints below.
std::string Opt(const std::optional<std::string>& s) { return s.value_or(""); }

// The document is const, but its operations are reached through shared pointers, so visitors may
// change them, and the setters below do.
template <class F>
void WalkOperations(const oa::OpenAPI& doc, F&& visit) {
  ForEachOperation(PathMap(doc), [&](const std::string&, const std::string&, const std::shared_ptr<oa::Operation>& op) {
    visit(*op);
  });
}

// A missing flow adds nothing to the fingerprint, while a flow without URLs still adds its name,
// as in "[implicit:authUrl=,tokenUrl=]". Scopes are not included.
std::string fingerprintOAuthFlow(std::string_view name, const std::shared_ptr<oa::OAuthFlow>& flow) {
  if (!flow) return "";
  return support::Sprintf("[%s:authUrl=%s,tokenUrl=%s]", name, Opt(flow->AuthorizationURL), Opt(flow->TokenURL));
}

}  // namespace

// Text that is equal for schemes agreeing in these fields, whatever they are called in their
// documents. The description and extensions are left out on purpose of comparison, so they can
// differ.
std::string fingerprintSecurityScheme(const oa::SecurityScheme& s) {
  std::string out = support::Sprintf("type=%s|scheme=%s|bearerFormat=%s|name=%s|in=%s|openIdConnectUrl=%s",
                                     s.Type.str(), Opt(s.Scheme), Opt(s.BearerFormat), Opt(s.Name),
                                     s.In ? s.In->str() : std::string(), Opt(s.OpenIdConnectUrl));
  if (s.Flows) {
    out += "|flows=";
    out += fingerprintOAuthFlow("implicit", s.Flows->Implicit);
    out += fingerprintOAuthFlow("password", s.Flows->Password);
    out += fingerprintOAuthFlow("clientCredentials", s.Flows->ClientCredentials);
    out += fingerprintOAuthFlow("authorizationCode", s.Flows->AuthorizationCode);
    out += fingerprintOAuthFlow("deviceAuthorization", s.Flows->DeviceAuthorization);
  }
  return out;
}

// Takes the list and the scheme fingerprints under the names they have at the time of the call.
// mergeSecurity compares inputs through these captures, so later renaming of schemes does not
// affect the result.
CapturedSecurity captureOriginalSecurity(const oa::OpenAPI& doc) {
  CapturedSecurity c;
  c.list = DocumentSecurity(doc);
  if (doc.Components && doc.Components->SecuritySchemes)
    doc.Components->SecuritySchemes->All()([&](const std::string& key,
                                               const std::shared_ptr<oa::ReferencedSecurityScheme>& w) {
      // A scheme that is a reference gets no fingerprint, and originalSecurityEqual treats its
      // name as unknown.
      if (w && !w->IsReference() && w->Object) c.fingerprints[key] = fingerprintSecurityScheme(*w->Object);
      return true;
    });
  return c;
}

bool securityRequirementsEqual(const std::optional<Requirements>& a, const std::optional<Requirements>& b) {
  // A missing list and an empty one both count as size 0 and so compare equal.
  const std::size_t na = a ? a->size() : 0, nb = b ? b->size() : 0;
  if (na != nb) return false;
  auto count = [](const std::optional<Requirements>& list) {
    // Counts pairs of scheme name and scopes, so neither the order of the requirements nor that of
    // the scopes matters: "oauth" with "write, read" and with "read, write" both give the pair
    // "oauth" and "read,write".
    std::map<std::pair<std::string, std::string>, int> counts;
    if (!list) return counts;
    for (const auto& req : *list) {
      if (!req || !req->Map) continue;
      req->Map->All()([&](const std::string& name, const std::vector<std::string>& scopes) {
        std::vector<std::string> sorted = scopes;
        std::sort(sorted.begin(), sorted.end());
        std::string joined;
        for (std::size_t i = 0; i < sorted.size(); ++i) joined += (i ? "," : "") + sorted[i];
        ++counts[{name, joined}];
        return true;
      });
    }
    return counts;
  };
  return count(a) == count(b);
}

// Equal names are not enough, since two inputs may use "auth" for different schemes; the
// fingerprints behind the names must agree as well. Walking the list of `a` suffices, because the
// first check has shown that `b` uses the same names.
bool originalSecurityEqual(const CapturedSecurity& a, const CapturedSecurity& b) {
  if (!securityRequirementsEqual(a.list, b.list)) return false;
  if (!a.list) return true;
  for (const auto& req : *a.list) {
    if (!req || !req->Map) continue;
    bool same = true;
    req->Map->All()([&](const std::string& name, const std::vector<std::string>&) {
      auto fa = a.fingerprints.find(name);
      auto fb = b.fingerprints.find(name);
      const bool ina = fa != a.fingerprints.end(), inb = fb != b.fingerprints.end();
      // A name without a fingerprint on both sides passes; one known on a single side counts as a
      // difference.
      if (ina != inb || (ina && fa->second != fb->second)) same = false;
      // Returning false ends the inner loop at the first mismatch.
      return same;
    });
    if (!same) return false;
  }
  return true;
}

// Writes the document's list into operations that relied on it. An operation with its own list,
// even an empty one, already overrides the document and is not changed.
void setOperationSecurity(oa::OpenAPI& doc, const std::optional<Requirements>& list) {
  if (!list || list->empty()) return;
  WalkOperations(doc, [&](oa::Operation& op) {
    if (!op.Security) op.Security = *list;
  });
}

void setExplicitNoSecurity(oa::OpenAPI& doc) {
  WalkOperations(doc, [&](oa::Operation& op) {
    // An engaged but empty list is OpenAPI's way to say that an operation needs no security, which
    // differs from having no list at all.
    if (!op.Security) op.Security.emplace();
  });
}

bool hasAnyOperationInlineSecurity(const oa::OpenAPI& doc) {
  bool found = false;
  WalkOperations(doc, [&](oa::Operation& op) { found = found || op.Security.has_value(); });
  return found;
}

// Keeps the effective security of both documents' operations when their document lists can't be
// shared. The returned capture describes the merged document's list and is what the next input
// should be compared with.
CapturedSecurity mergeSecurity(oa::OpenAPI& merged, oa::OpenAPI& incoming, const CapturedSecurity& mergedCaptured,
                               const CapturedSecurity& incomingCaptured) {
  // Copies, read before the document lists are cleared below.
  const std::optional<Requirements> ml = DocumentSecurity(merged), dl = DocumentSecurity(incoming);
  if (ml || dl) {
    // Both inputs mean the same, so the list can stay at document level and the capture remains
    // valid.
    if (originalSecurityEqual(mergedCaptured, incomingCaptured)) return mergedCaptured;
    // From here the lists move down into the operations. For a document without a usable list, its
    // operations are then marked as needing none. Both steps must come before the lists are
    // cleared.
    setOperationSecurity(merged, ml);
    setOperationSecurity(incoming, dl);
    if (!ml || ml->empty()) setExplicitNoSecurity(merged);
    if (!dl || dl->empty()) setExplicitNoSecurity(incoming);
    SetDocumentSecurity(merged, std::nullopt);
    SetDocumentSecurity(incoming, std::nullopt);
    // The merged document has no list any more, and the empty capture says so.
    return {};
  }
  // Neither document has a list, but some operation does. The remaining operations are then marked
  // explicitly as open, so that the two sorts can be told apart in the result.
  if (hasAnyOperationInlineSecurity(merged) || hasAnyOperationInlineSecurity(incoming)) {
    setExplicitNoSecurity(merged);
    setExplicitNoSecurity(incoming);
  }
  return mergedCaptured;
}

// --- de-duplication of security schemes

namespace {

// Entries are built for inline schemes alone, which is why Object() may dereference without a
// check.
struct schemeEntry {
  std::string namespacedName;
  std::shared_ptr<oa::ReferencedSecurityScheme> scheme;
  const oa::SecurityScheme& Object() const { return *scheme->Object; }
};

std::string getNameOverride(const std::shared_ptr<ext::Extensions>& e) {
  if (!e) return "";
  auto [node, found] = e->Get(std::string(kNameOverride));
  return found && node ? node->Value : "";
}

// To be called after the final name is settled, since getNameOverride reads one of the extensions
// deleted here.
void RemoveExtensions(oa::SecurityScheme& s) {
  if (!s.Extensions) return;
  s.Extensions->Delete(std::string(kNameOverride));
  s.Extensions->Delete(std::string(kModelNamespace));
}

// Two missing flows match, a missing and a present one do not. Scopes are not compared, because
// mergeOAuth2Scopes unites them.
bool oauthFlowURLsMatch(const std::shared_ptr<oa::OAuthFlow>& a, const std::shared_ptr<oa::OAuthFlow>& b) {
  if (!a || !b) return !a && !b;
  return Opt(a->AuthorizationURL) == Opt(b->AuthorizationURL) && Opt(a->TokenURL) == Opt(b->TokenURL) &&
         Opt(a->RefreshURL) == Opt(b->RefreshURL) && Opt(a->DeviceAuthorizationURL) == Opt(b->DeviceAuthorizationURL);
}

using FlowField = std::shared_ptr<oa::OAuthFlow> oa::OAuthFlows::*;
// Member pointers let the comparison and the scope merge loop over the same flows; a further flow
// kind has to be added here to be seen by both.
constexpr FlowField kFlows[] = {&oa::OAuthFlows::Implicit, &oa::OAuthFlows::Password,
                                &oa::OAuthFlows::ClientCredentials, &oa::OAuthFlows::AuthorizationCode,
                                &oa::OAuthFlows::DeviceAuthorization};

bool areMergeableOAuth2Schemes(const oa::SecurityScheme& a, const oa::SecurityScheme& b) {
  if (!a.Flows || !b.Flows) return !a.Flows && !b.Flows;
  for (FlowField f : kFlows) {
    const auto& fa = (*a.Flows).*f;
    const auto& fb = (*b.Flows).*f;
    // Both schemes must offer the same set of flows, even before their URLs are compared.
    if (static_cast<bool>(fa) != static_cast<bool>(fb)) return false;
    if (fa && !oauthFlowURLsMatch(fa, fb)) return false;
  }
  return true;
}

// Each entry is compared with the first member of a subgroup and joins the first that fits.
// Document order is kept inside a subgroup, which matters because the last member becomes the
// survivor.
std::vector<std::vector<schemeEntry>> partitionMergeableSchemes(const std::vector<schemeEntry>& group) {
  std::vector<std::vector<schemeEntry>> subgroups;
  for (const auto& e : group) {
    bool placed = false;
    for (auto& sg : subgroups)
      if (areMergeableSecuritySchemes(&sg.front().Object(), &e.Object())) {
        sg.push_back(e);
        placed = true;
        break;
      }
    if (!placed) subgroups.push_back({e});
  }
  return subgroups;
}

// Picks the most frequent spelling. "Auth", "auth", "auth" gives "auth"; with one of each the
// first seen wins, because a later count must be strictly greater.
std::string preferredOverrideName(const std::vector<schemeEntry>& entries) {
  std::vector<std::pair<std::string, int>> counts;
  for (const auto& e : entries) {
    const std::string o = getNameOverride(e.Object().Extensions);
    auto it = std::find_if(counts.begin(), counts.end(), [&](const auto& c) { return c.first == o; });
    if (it == counts.end()) counts.emplace_back(o, 1);
    else ++it->second;
  }
  std::string best;
  int most = 0;
  for (const auto& [name, n] : counts)
    if (n > most) {
      best = name;
      most = n;
    }
  return best;
}

// The survivor is one of the entries, so the text is gathered completely before its own
// description is overwritten.
void mergeSecuritySchemeDescriptions(oa::SecurityScheme& survivor, const std::vector<schemeEntry>& entries) {
  std::optional<std::string> acc;
  for (const auto& e : entries) acc = appendStrPtrs(acc, e.Object().Description);
  if (acc && !acc->empty()) survivor.Description = *acc;
}

// Collects decisions without changing the old map's keys: `renames` leads from old names to new
// ones, `removed` holds the names whose schemes are dropped. deduplicateSecuritySchemes applies
// both at the end.
struct DedupRun {
  const oa::SecuritySchemeMap& old;
  RenameMap renames;
  std::unordered_set<std::string> removed;
  Warnings warnings;

  // Whether `name` may be given to `members`: free, or held by a scheme outside them that
  // they can merge with.
  bool NameAvailable(const std::string& name, const std::vector<schemeEntry>& members) {
    // A member that already has the name gives it up or keeps it within the subgroup, so there is
    // no clash.
    for (const auto& m : members)
      if (m.namespacedName == name) return true;
    auto [holder, found] = old.Get(name);
    if (!found) return true;
    // The current holder has already been given another name, so this one falls free. This sees
    // decisions made so far, which makes the result depend on the order of the groups.
    if (auto it = renames.find(name); it != renames.end() && it->second != name) return true;
    if (removed.contains(name)) return true;
    if (holder && !holder->IsReference() && holder->Object &&
        areMergeableSecuritySchemes(holder->Object.get(), &members.back().Object()))
      return true;
    warnings.push_back(support::Errorf(
        "security scheme %s keeps its namespaced name: the name %s is taken by another scheme",
        members.back().namespacedName, name));
    return false;
  }

  // The last member survives and takes on the descriptions and scopes of the whole subgroup. The
  // other members' objects are read but not changed.
  void Merge(const std::vector<schemeEntry>& members) {
    oa::SecurityScheme& survivor = *members.back().scheme->Object;
    mergeSecuritySchemeDescriptions(survivor, members);
    std::vector<const oa::SecurityScheme*> objects;
    for (const auto& m : members) objects.push_back(m.scheme->Object.get());
    mergeOAuth2Scopes(survivor, objects);
  }

  // The subgroups share a folded override name but can't be merged with each other, so at most one
  // of them may receive any given spelling. The claims are settled first, then names are checked
  // against the rest of the document.
  void Process(const std::vector<std::vector<schemeEntry>>& subgroups) {
    std::vector<std::string> names;
    std::vector<std::pair<std::string, std::vector<std::size_t>>> claims;
    for (std::size_t i = 0; i < subgroups.size(); ++i) {
      names.push_back(preferredOverrideName(subgroups[i]));
      auto it = std::find_if(claims.begin(), claims.end(), [&](const auto& c) { return c.first == names.back(); });
      if (it == claims.end()) claims.push_back({names.back(), {i}});
      else it->second.push_back(i);
    }
    // The largest claimant wins if it is alone at that size. Sizes 3 and 1 give the name to the
    // first; sizes 2 and 2 give it to neither, and both fall back to namespaced names.
    for (const auto& [name, who] : claims) {
      if (who.size() < 2) continue;
      std::size_t largest = 0, holders = 0, winner = 0;
      for (std::size_t i : who) largest = std::max(largest, subgroups[i].size());
      for (std::size_t i : who)
        if (subgroups[i].size() == largest) {
          ++holders;
          winner = i;
        }
      // `winner` is meaningful just when a single subgroup has the largest size, hence the test of
      // `holders` first.
      for (std::size_t i : who)
        if (holders != 1 || i != winner) names[i].clear();
    }
    for (std::size_t i = 0; i < subgroups.size(); ++i) {
      const auto& members = subgroups[i];
      std::string name = names[i];
      if (!name.empty() && !NameAvailable(name, members)) name.clear();
      const schemeEntry& survivor = members.back();
      if (!name.empty()) {
        if (members.size() > 1) Merge(members);
        // With members "a_auth" and "b_auth" and the name "auth", both are renamed to "auth", but
        // "a_auth" alone is marked as removed; the scheme from "b_auth" is kept under the new
        // name.
        for (const auto& m : members) {
          renames[m.namespacedName] = name;
          if (m.namespacedName != survivor.namespacedName) removed.insert(m.namespacedName);
        }
        RemoveExtensions(*survivor.scheme->Object);
      } else if (members.size() > 1) {
        // No common name is available, yet the members are still one scheme: "a_auth" is folded
        // into "b_auth", which keeps its key. A single member without a name is left as it is,
        // extensions included.
        Merge(members);
        for (const auto& m : members)
          if (m.namespacedName != survivor.namespacedName) {
            renames[m.namespacedName] = survivor.namespacedName;
            removed.insert(m.namespacedName);
          }
        RemoveExtensions(*survivor.scheme->Object);
      }
    }
  }
};

}  // namespace

// Compares the fields that define each type and ignores descriptions, which the merge joins later.
// Two null schemes match.
bool areMergeableSecuritySchemes(const oa::SecurityScheme* a, const oa::SecurityScheme* b) {
  if (!a || !b) return !a && !b;
  if (a->Type.str() != b->Type.str()) return false;
  const std::string& type = a->Type.str();
  if (type == "http") return Opt(a->Scheme) == Opt(b->Scheme) && Opt(a->BearerFormat) == Opt(b->BearerFormat);
  if (type == "apiKey")
    return Opt(a->Name) == Opt(b->Name) && (a->In ? a->In->str() : "") == (b->In ? b->In->str() : "");
  if (type == "oauth2") return areMergeableOAuth2Schemes(*a, *b);
  // Mutual TLS has no fields of its own that could differ.
  if (type == "mutualTLS") return true;
  if (type == "openIdConnect") return Opt(a->OpenIdConnectUrl) == Opt(b->OpenIdConnectUrl);
  // Types not handled above are compared as whole schemes, apart from descriptive and namespace
  // fields.
  return isEquivalentIgnoringDescriptiveAndNamespaceFields(a, b);
}

// Gives each flow of the survivor the union of the members' scopes. Where a scope occurs more than
// once, the description from the later member stays.
void mergeOAuth2Scopes(oa::SecurityScheme& survivor, const std::vector<const oa::SecurityScheme*>& members) {
  if (survivor.Type.str() != "oauth2" || !survivor.Flows) return;
  for (FlowField f : kFlows) {
    auto& flow = (*survivor.Flows).*f;
    if (!flow) continue;
    // Built as a new map, because the survivor is usually among the members and its old scopes are
    // still to be read.
    auto scopes = std::make_shared<oa::ScopeMap>();
    scopes->Init();
    for (const oa::SecurityScheme* m : members) {
      if (!m || m->Type.str() != "oauth2" || !m->Flows) continue;
      const auto& mf = (*m->Flows).*f;
      if (!mf || !mf->Scopes) continue;
      mf->Scopes->All()([&](const std::string& name, const std::string& description) {
        scopes->Set(name, description);
        return true;
      });
    }
    // Set even if no member has scopes, so the flow then holds an empty map and not a null one.
    flow->Scopes = std::move(scopes);
  }
}

Warnings deduplicateSecuritySchemes(oa::OpenAPI& doc) {
  if (!doc.Components || !doc.Components->SecuritySchemes) return {};
  // Refers into the document's current map, which must stay in place until the rebuilt one is
  // finished.
  const auto& old = *doc.Components->SecuritySchemes;
  std::vector<std::pair<std::string, std::vector<schemeEntry>>> groups;
  old.All()([&](const std::string& key, const std::shared_ptr<oa::ReferencedSecurityScheme>& w) {
    // References and schemes without an override name take no part and keep their keys.
    if (!w || w->IsReference() || !w->Object) return true;
    const std::string o = getNameOverride(w->Object->Extensions);
    if (o.empty()) return true;
    // Grouping by the folded name brings "Auth" and "auth" together; the vector keeps the groups
    // in document order.
    const std::string folded = FoldCase(o);
    auto it = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == folded; });
    if (it == groups.end()) groups.push_back({folded, {{key, w}}});
    else it->second.push_back({key, w});
    return true;
  });
  DedupRun run{old, {}, {}, {}};
  for (const auto& [folded, entries] : groups) {
    // A lone scheme needs no merge and just drops its namespace. If the name is taken, it keeps
    // both its key and its extensions.
    if (entries.size() == 1) {
      const std::string name = getNameOverride(entries[0].Object().Extensions);
      if (!run.NameAvailable(name, entries)) continue;
      run.renames[entries[0].namespacedName] = name;
      RemoveExtensions(*entries[0].scheme->Object);
      continue;
    }
    run.Process(partitionMergeableSchemes(entries));
  }
  // Each removed scheme also has an entry in `renames`, so an empty map means there is nothing to
  // rebuild.
  if (run.renames.empty()) return std::move(run.warnings);
  auto rebuilt = std::make_shared<oa::SecuritySchemeMap>();
  rebuilt->Init();
  // Going through the old map keeps the document's order; a survivor appears under its new name at
  // its old position.
  old.All()([&](const std::string& key, const std::shared_ptr<oa::ReferencedSecurityScheme>& w) {
    if (run.removed.contains(key)) return true;
    auto it = run.renames.find(key);
    rebuilt->Set(it == run.renames.end() ? key : it->second, w);
    return true;
  });
  // Taken out before the swap below, which may destroy the map that `old` and `run` refer to;
  // neither may be used after it.
  RenameMap renames = std::move(run.renames);
  Warnings warnings = std::move(run.warnings);
  doc.Components->SecuritySchemes = std::move(rebuilt);
  // The requirements still use the old keys, so they have to follow the renames, including those
  // of dropped schemes, which now lead to the survivor.
  updateSecurityRequirements(doc, renames);
  return warnings;
}

}  // namespace cli::merge
