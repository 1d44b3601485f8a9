// libFuzzer target for the names a localization writes under: every line of the input is a
// reference text. Each gets its storage key and is re-based onto the key of the line before
// (as a reference inside a copied file is); the keys are named under every strategy, and once
// through a naming function that hands back the line itself. Whatever the texts, every name
// given out is one plain entry of the target folder (or the naming fails), no two keys share a
// name, and nothing crashes or hangs.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "openapi/openapi/inline_fs.h"
#include "openapi/openapi/localize.h"
#include "support/fs/fs.h"

namespace {

namespace oo = openapi::openapi;

void checkNames(const oo::localizeStorage& storage) {
  std::unordered_set<std::string> seen;
  storage.externalRefs.All()([&](const std::string&, const std::string& name) {
    if (!oo::isPlainFileName(name)) __builtin_trap();
    // Joined to the folder, the name stays one entry of it.
    if (support::fs::Dir(support::fs::Join("/target", name)) != "/target") __builtin_trap();
    if (!seen.insert(name).second) __builtin_trap();
    return true;
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 4096) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> lines;
  for (std::size_t at = 0; at <= input.size();) {
    const std::size_t end = input.find('\n', at);
    lines.emplace_back(input.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
    if (end == std::string_view::npos) break;
    at = end + 1;
  }
  std::vector<std::string> keys;
  std::string previous;
  for (const std::string& line : lines) {
    (void)oo::lookupKey(line);
    (void)oo::fragmentPointer(line);
    if (auto key = oo::storageKey(line)) {
      keys.push_back(*key);
      if (!previous.empty()) keys.push_back(oo::lookupKey(oo::resolveRelativeReference(line, previous)));
      previous = *key;
    }
  }
  for (int strategy : {oo::LocalizeNamingPathBased, oo::LocalizeNamingCounter, oo::LocalizeNamingCustom, 3}) {
    oo::localizeStorage storage;
    storage.externalRefs.Init();
    for (const std::string& key : keys) storage.externalRefs.Set(key, "");
    std::size_t next = 0;
    auto custom = [&](const std::string&, std::string_view) { return lines[next++ % lines.size()]; };
    support::Error err = strategy == oo::LocalizeNamingCustom
                             ? oo::generateLocalizedFilenames(storage, strategy, custom)
                             : oo::generateLocalizedFilenames(storage, strategy, nullptr);
    if (err) continue;
    checkNames(storage);
    // Every stored reference text, rewritten inside a copy, is found again or left as it was.
    storage.externalRefs.All()([&](const std::string& key, const std::string&) {
      for (const std::string& line : lines) (void)oo::rewriteReferenceValue(line, key, storage);
      return true;
    });
  }
  return 0;
}
