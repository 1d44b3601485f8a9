/*
 * Turns image metadata into annotation map entries and checks tags against a pattern. The two
 * halves are independent and share no state; `MatchesTag` takes its compiled pattern from
 * `TagRegex`.
 */
#include "core/ocicommon/annotations.h"

#include <re2/re2.h>

#include <string>
#include <utility>

namespace core::ocicommon {

void Annotations::MarshalMap(std::map<std::string, std::string>& out) const {
  const std::pair<std::string_view, const std::string*> fields[] = {
      {"org.opencontainers.image.url", &URL},
      {"org.opencontainers.image.source", &Source},
      {"org.opencontainers.image.documentation", &Documentation},
      {"org.opencontainers.image.title", &Title},
      {"org.opencontainers.image.description", &Description},
      {"org.opencontainers.image.version", &Version},
      {"org.opencontainers.image.revision", &Revision},
      {"org.opencontainers.image.authors", &Authors},
      {"org.opencontainers.image.vendor", &Vendor},
      {"org.opencontainers.image.licenses", &Licenses},
      {kBundleRootAnnotation, &BundleRoot},
  };
  for (const auto& [key, value] : fields) {
    // An empty field leaves an entry already in `out` alone; a set one overwrites it.
    if (!value->empty()) out.insert_or_assign(std::string(key), *value);
  }
}

const re2::RE2& TagRegex() {
  // Compiled once, on the first call, and shared by later ones.
  static const re2::RE2 pattern{std::string(kTagPattern)};
  return pattern;
}

bool MatchesTag(std::string_view tag) { return re2::RE2::FullMatch(tag, TagRegex()); }

}  // namespace core::ocicommon
