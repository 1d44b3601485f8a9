// The annotations of a bundle image and the tag pattern of bundle tags.
//
// `Annotations` holds the eleven annotation texts a bundle's manifest carries; an empty field
// is not set. `MarshalMap` writes the set fields into a map under their keys (the ten standard
// image keys and "dev.vantorelapi.bundle.root", the path of the root document inside the
// bundle's layer), leaving every other entry alone, so defaults placed beforehand survive.
//
//   std::map<std::string, std::string> m{{"org.opencontainers.image.vendor", "acme"}};
//   core::ocicommon::Annotations{.Title = "Pets"}.MarshalMap(m);  // vendor kept, title added
//
// `TagRegex` is the OCI tag pattern, compiled once: at most 128 characters, the first a letter,
// digit or underscore, the rest also "." and "-". `MatchesTag` tests a whole text against it.
//
// Thread-safety: plain values; the compiled pattern is immutable.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace re2 {
class RE2;
}

namespace core::ocicommon {

inline constexpr std::string_view kBundleRootAnnotation = "dev.vantorelapi.bundle.root";

struct Annotations {
  std::string URL{};
  std::string Source{};
  std::string Documentation{};
  std::string Title{};
  std::string Description{};
  std::string Version{};
  std::string Revision{};
  std::string Authors{};
  std::string Vendor{};
  std::string Licenses{};
  std::string BundleRoot{};

  void MarshalMap(std::map<std::string, std::string>& out) const;
  friend bool operator==(const Annotations&, const Annotations&) = default;
};

inline constexpr std::string_view kTagPattern = "^[a-zA-Z0-9_][a-zA-Z0-9._-]{0,127}$";
const re2::RE2& TagRegex();
bool MatchesTag(std::string_view tag);

}  // namespace core::ocicommon
