// The local file names of a localization (the naming stage of `Localize`).
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "openapi/internal/utils/references.h"
#include "openapi/openapi/inline_fs.h"
#include "openapi/openapi/localize.h"
#include "openapi/references/reference.h"
#include "support/fs/fs.h"

namespace openapi::openapi {

namespace {

using Used = std::unordered_map<std::string, bool>;

std::string uriPart(std::string_view key) { return references::GetURI(references::Reference(std::string(key))); }

// The last path element ("/" separates; a name with none is its own).
std::string lastElement(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string baseName(std::string_view key) {
  const std::string uri = uriPart(key);
  if (auto c = utils::ClassifyReference(uri); c && c->IsURL) return lastElement(uri);
  return support::fs::Base(uri);
}

// `name`, or the first "<stem>_<n><extension>" not given out yet.
std::string makeUnique(const std::string& name, const Used& used) {
  if (!used.contains(name)) return name;
  // The number goes before the last dot, so "pet.yaml" becomes "pet_1.yaml", while ".pet" has an
  // empty stem and becomes "_1.pet".
  const std::size_t dot = name.rfind('.');
  const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
  const std::string ext = dot == std::string::npos ? std::string() : name.substr(dot);
  for (int i = 1;; ++i) {
    std::string candidate = stem + "_" + std::to_string(i) + ext;
    if (!used.contains(candidate)) return candidate;
  }
}

// The name is checked before anything is stored, so a refused name leaves both maps as they were.
// Recording it in `usedFilenames` is what makes the next `makeUnique` avoid it.
support::Error give(localizeStorage& storage, const std::string& key, const std::string& name) {
  if (!isPlainFileName(name))
    return support::Errorf("local name %q for %s is not a plain file name", name, key);
  storage.externalRefs.Set(key, name);
  storage.usedFilenames[name] = true;
  return {};
}

}  // namespace

std::string generateCounterBasedFilename(std::string_view uri, const Used& used) {
  return makeUnique(lastElement(uri), used);
}

std::string generatePathBasedFilenameWithConflictDetection(std::string_view uri, const Used& used) {
  if (auto c = utils::ClassifyReference(uri); c && c->IsURL) {
    const std::size_t slash = uri.rfind('/');
    // A URL such as "http:pet.yaml" has no slash to cut at, so it gets a fixed name.
    if (slash == std::string_view::npos) return makeUnique("remote-schema.yaml", used);
    std::string name(uri.substr(slash + 1));
    name = name.substr(0, name.find('?'));
    name = name.substr(0, name.find('#'));
    return makeUnique(name, used);
  }
  std::string path = support::fs::Clean(uri);
  // The search resumes behind the six letters just put in. "../lib/pet.yaml" turns into
  // "parent/lib/pet.yaml", but dots inside a name are replaced too: "x/a..b.yaml" ends as
  // "x-aparentb.yaml".
  for (std::size_t at = path.find(".."); at != std::string::npos; at = path.find("..", at + 6))
    path.replace(at, 2, "parent");
  const std::string dir = support::fs::Dir(path);
  const std::string last = support::fs::Base(path);
  if (dir == "." || dir.empty()) return makeUnique(last, used);
  std::string flat = dir;
  // A leading slash is turned as well, so "/srv/api/pet.yaml" becomes "-srv-api-pet.yaml".
  for (char& ch : flat)
    if (ch == '/' || ch == '\\') ch = '-';
  return makeUnique(flat + "-" + last, used);
}

std::string generateLocalizedFilenameWithConflictDetection(std::string_view key, int strategy, const Used& used) {
  const std::string uri = uriPart(key);
  if (strategy == LocalizeNamingCounter) return generateCounterBasedFilename(uri, used);
  return generatePathBasedFilenameWithConflictDetection(uri, used);
}

support::Error generateLocalizedFilenames(localizeStorage& storage, int strategy,
                                          const std::function<std::string(const std::string&, std::string_view)>& custom) {
  // The keys are copied first because `give` sets entries of the same map, which should not happen
  // during a walk over it.
  std::vector<std::string> keys;
  storage.externalRefs.Keys()([&](const std::string& key) {
    keys.push_back(key);
    return true;
  });
  // Without a function the custom strategy falls through to the grouping below, where clashing
  // keys get path-based names.
  if (strategy == LocalizeNamingCustom && custom) {
    for (const std::string& key : keys) {
      auto content = storage.resolvedContent.find(key);
      const std::string name = custom(key, content == storage.resolvedContent.end() ? "" : content->second);
      // Two files under one name would leave one of them lost.
      if (support::Error err = give(storage, key, makeUnique(name, storage.usedFilenames))) return err;
    }
    return {};
  }
  std::unordered_map<std::string, int> groupSize;
  // Clashes are counted before any name is given, so the first key of a group is already known to
  // have rivals.
  for (const std::string& key : keys) ++groupSize[baseName(key)];
  std::unordered_set<std::string> met;
  for (const std::string& key : keys) {
    const std::string base = baseName(key);
    std::string name;
    if (groupSize[base] == 1) {
      // A base name with no rival may still be taken by a flattened path: after "b/pet.yaml"
      // became "b-pet.yaml", a real "b-pet.yaml" gets "b-pet_1.yaml".
      name = makeUnique(base, storage.usedFilenames);
    } else if (strategy != LocalizeNamingPathBased) {
      name = generateLocalizedFilenameWithConflictDetection(key, strategy, storage.usedFilenames);
    } else if (met.insert(base).second) {
      // Under the path-based strategy the first key of a group keeps its plain base name, and
      // later ones are named by their path.
      name = makeUnique(base, storage.usedFilenames);
    } else {
      name = generateLocalizedFilenameWithConflictDetection(key, LocalizeNamingPathBased, storage.usedFilenames);
    }
    if (support::Error err = give(storage, key, name)) return err;
  }
  return {};
}

}  // namespace openapi::openapi
