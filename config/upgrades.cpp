// Upgrades of old gen.yaml layouts: the unversioned one to 1.0.0, and 1.0.0 to 2.0.0 (which
// moves the management data into gen.lock).
#include "config/io.h"

namespace config {

// The not-a-map errors below wrap this with %w, so a caller can recognise them with support::Is;
// an unsupported version returns it bare.
const support::Error ErrUpgrade = support::New("failed to upgrade config");

namespace {

AnyValue Null() { return AnyValue(); }

// Takes `key` out of `m`; an empty value when it is missing.
AnyValue Take(Mapping& m, const std::string& key) {
  auto it = m.find(key);
  if (it == m.end()) return Null();
  AnyValue v = std::move(it->second);
  m.erase(it);
  return v;
}

// The mapping under `key` (taken out), or nothing when absent; not a mapping is an error.
support::Result<std::optional<Mapping>> TakeMapping(Mapping& m, const std::string& key) {
  auto it = m.find(key);
  if (it == m.end()) return std::optional<Mapping>();
  // A key written without a value counts as an empty mapping, not as absent: a bare `generation:`
  // in a 1.0.0 file still yields a generation section.
  if (it->second.IsNil()) {
    m.erase(it);
    return std::optional<Mapping>(Mapping{});
  }
  auto* inner = it->second.As<Mapping>();
  if (!inner) return std::unexpected(support::Errorf("%w: %s is not a map", ErrUpgrade, key));
  Mapping out = std::move(*inner);
  m.erase(it);
  return std::optional<Mapping>(std::move(out));
}

// State between upgrade steps. The step to 1.0.0 returns no lock; the step to 2.0.0 returns a new
// one.
struct Step {
  std::string version;
  Mapping config;
  std::optional<Mapping> lock;
};

support::Result<Step> UpgradeToV100(Mapping old, const UpgradeFunc& f) {
  Mapping out{{"configVersion", AnyValue(std::string("1.0.0"))}};
  Mapping generation;
  auto management = TakeMapping(old, "management");
  if (!management) return std::unexpected(management.error());
  if (*management) {
    Mapping& m = **management;
    // Keys missing from the old management section are still written, with empty values, because
    // Take does not tell absent from empty. The renamed keys further down are checked first and
    // stay out when absent.
    out["management"] = AnyValue(Mapping{{"docChecksum", Take(m, "openapi-checksum")},
                                         {"docVersion", Take(m, "openapi-version")},
                                         {"vantorelVersion", Take(m, "vantorel-version")}});
  }
  auto comments = TakeMapping(old, "comments");
  if (!comments) return std::unexpected(comments.error());
  if (*comments) {
    Mapping& c = **comments;
    generation["comments"] = AnyValue(Mapping{{"disableComments", Take(c, "disabled")},
                                              {"omitDescriptionIfSummaryPresent", Take(c, "omitdescriptionifsummarypresent")}});
  }
  for (auto [from, to] : {std::pair{"baseserverurl", "baseServerUrl"}, std::pair{"sdkclassname", "sdkClassName"},
                          std::pair{"tagnamespacingdisabled", "tagNamespacingDisabled"}}) {
    if (old.contains(from)) generation[to] = Take(old, from);
  }
  out["generation"] = AnyValue(std::move(generation));
  // Whatever is left goes to `f` as a section, so the known keys must have been taken out above. A
  // leftover scalar such as `foo: 1` fails the upgrade.
  for (auto& [key, value] : old) {
    auto* section = value.As<Mapping>();
    if (!section) return std::unexpected(support::Errorf("%w: %s is not a map", ErrUpgrade, key));
    auto next = f(key, key, "", "1.0.0", std::move(*section));
    if (!next) return std::unexpected(next.error());
    out[key] = AnyValue(std::move(*next));
  }
  return Step{"1.0.0", std::move(out), std::nullopt};
}

support::Result<Step> UpgradeToV200(Mapping old, const UpgradeFunc& f) {
  Mapping out{{"configVersion", AnyValue(std::string("2.0.0"))}};
  Mapping lock{{"lockVersion", AnyValue(std::string("2.0.0"))}, {"id", AnyValue(lockfile::GenerateID())}};
  // Has to go before the loop over the remaining keys: it holds text, and the loop rejects
  // anything that is not a mapping.
  old.erase("configVersion");
  auto taken = TakeMapping(old, "management");
  if (!taken) return std::unexpected(taken.error());
  Mapping management = taken->value_or(Mapping{});
  // Moved whole, whatever its type; left in `old`, it would be handed to `f` as a section.
  if (old.contains("features")) lock["features"] = Take(old, "features");
  auto generation = TakeMapping(old, "generation");
  if (!generation) return std::unexpected(generation.error());
  if (*generation) {
    Mapping& g = **generation;
    if (g.contains("repoURL")) management["repoURL"] = Take(g, "repoURL");
    // This also drops what UpgradeToV100 has just set: an unversioned `tagnamespacingdisabled`
    // becomes `tagNamespacingDisabled` there and ends here, while `sdkclassname` lives on as
    // `sdkClassName`.
    for (const char* dropped : {"comments", "singleTagPerOp", "tagNamespacingDisabled"}) g.erase(dropped);
    out["generation"] = AnyValue(std::move(g));
  }
  for (auto& [key, value] : old) {
    auto* section = value.As<Mapping>();
    if (!section) return std::unexpected(support::Errorf("%w: %s is not a map", ErrUpgrade, key));
    // These leave the section before `f` sees it; `version` below is copied instead, so the
    // section keeps it.
    for (const char* moved : {"published", "repoSubDirectory", "installationURL"}) {
      if (section->contains(moved)) management[moved] = Take(*section, moved);
    }
    if (auto v = section->find("version"); v != section->end()) management["releaseVersion"] = v->second;
    auto next = f(key, key, "1.0.0", "2.0.0", std::move(*section));
    if (!next) return std::unexpected(next.error());
    out[key] = AnyValue(std::move(*next));
  }
  if (!management.empty()) lock["management"] = AnyValue(std::move(management));
  return Step{"2.0.0", std::move(out), std::move(lock)};
}

}  // namespace

// Runs the steps in order from where the file stands. A file without a version goes through both,
// so `f` is called for its sections in each; a 1.0.0 file goes through the second only.
support::Result<Upgraded> upgrade(const std::string& version, Mapping cfg, std::optional<Mapping> lock, const UpgradeFunc& f) {
  Step cur{version, std::move(cfg), std::move(lock)};
  if (cur.version.empty()) {
    auto next = UpgradeToV100(std::move(cur.config), f);
    if (!next) return std::unexpected(next.error());
    cur.version = next->version;
    cur.config = std::move(next->config);
  }
  if (cur.version == "1.0.0") {
    auto next = UpgradeToV200(std::move(cur.config), f);
    if (!next) return std::unexpected(next.error());
    cur = std::move(*next);
  }
  // A version that no step knows arrives here unchanged and is refused; the current one passes
  // with config and lock as given.
  if (cur.version != kConfigVersion) return std::unexpected(ErrUpgrade);
  return Upgraded{std::move(cur.config), std::move(cur.lock)};
}

}  // namespace config
