// Registry locations of sources and code samples.
#include <algorithm>

#include "config/workflow/workflow.h"
#include "support/text/strings.h"

namespace config::workflow {

namespace {

// Takes registry locations apart and checks their form: a fixed prefix, then organization,
// workspace and image, with an optional tag or digest. There are two parsers with different rules.
// ParseRegistryLocation drops a leading http or https through StripScheme and validates before it
// splits, returning an error on bad input. ParseVantorelRegistryReference works on the raw text,
// refuses a scheme and answers bad input with an empty optional.
std::string_view StripScheme(std::string_view s) {
  if (s.size() >= 8 && s.starts_with("https://")) s.remove_prefix(8);
  if (s.size() >= 7 && s.starts_with("http://")) s.remove_prefix(7);
  return s;
}

}  // namespace

// A tag or digest stays in the result, and a location without the prefix comes back whole apart
// from its scheme.
std::string SourceRegistryLocation::Namespace() const {
  std::string_view s = StripScheme(str());
  if (s.starts_with(kRegistryPrefix)) s.remove_prefix(kRegistryPrefix.size());
  return std::string(s);
}

std::string SourceRegistryLocation::NamespaceName() const {
  const std::string ns = Namespace();
  const std::size_t slash = ns.rfind('/');
  return slash == std::string::npos ? ns : ns.substr(slash + 1);
}

support::Error SourceRegistry::Validate() const {
  if (Location.empty()) return support::New("location is required");
  std::string_view rest = StripScheme(Location.str());
  if (!rest.starts_with(kRegistryPrefix)) return support::Errorf("registry location must begin with %s", kRegistryPrefix);
  rest.remove_prefix(kRegistryPrefix.size());
  // Counts slashes, not names: acme/main/api passes, acme/main fails, and acme/main/ passes with
  // an empty image.
  if (std::count(rest.begin(), rest.end(), '/') != 2) {
    return support::Errorf("registry location should look like %s<org>/<workspace>/<image>", kRegistryPrefix);
  }
  return {};
}

support::Error SourceRegistry::SetNamespace(std::string_view ns) {
  // Location is replaced before the check, so after an error it holds the refused value.
  Location = std::string(kRegistryPrefix) + std::string(ns);
  return Validate();
}

support::Result<SourceRegistry::Parts> SourceRegistry::ParseRegistryLocation() const {
  if (auto err = Validate()) return std::unexpected(err);
  std::string_view rest = StripScheme(Location.str());
  rest.remove_prefix(kRegistryPrefix.size());
  if (rest.ends_with("/")) rest.remove_suffix(1);
  std::vector<std::string> pieces = support::text::Split(rest, "/");
  Parts p;
  p.Org = pieces.size() > 0 ? pieces[0] : "";
  p.Workspace = pieces.size() > 1 ? pieces[1] : "";
  // "acme/main/" has no image part once its last "/" is gone: the image and reference are empty.
  const std::string image = pieces.size() > 2 ? pieces[2] : "";
  // The digest must be tried before the tag: api@sha256:ab12 also splits in two at its colon,
  // which would give the image api@sha256 and the reference ab12.
  if (auto digest = support::text::Split(image, "@sha256:"); digest.size() == 2) {
    p.Image = digest[0];
    p.Reference = "sha256:" + digest[1];
  } else if (auto tag = support::text::Split(image, ":"); tag.size() == 2) {
    p.Image = tag[0];
    p.Reference = tag[1];
  } else {
    // Reference stays empty here, whereas ParseVantorelRegistryReference fills in "latest".
    p.Image = image;
  }
  return p;
}

std::optional<VantorelRegistryDocument> ParseVantorelRegistryReference(std::string_view location) {
  if (!location.starts_with(kRegistryPrefix)) return std::nullopt;
  std::vector<std::string> pieces = support::text::Split(location.substr(kRegistryPrefix.size()), "/");
  if (pieces.size() != 3) return std::nullopt;
  VantorelRegistryDocument d;
  d.OrganizationSlug = pieces[0];
  d.WorkspaceSlug = pieces[1];
  const std::string& p = pieces[2];
  if (auto at = p.find('@'); at != std::string::npos) {
    d.NamespaceName = p.substr(0, at);
    d.Reference = p.substr(at + 1);
  } else if (auto colon = p.find(':'); colon != std::string::npos) {
    d.NamespaceName = p.substr(0, colon);
    d.Reference = p.substr(colon + 1);
  } else {
    d.NamespaceName = p;
    d.Reference = "latest";
  }
  // The reference is left out, so acme/main/api:v2 and acme/main/api@sha256:ab12 share the id
  // acme/main/api.
  d.NamespaceID = d.OrganizationSlug + "/" + d.WorkspaceSlug + "/" + d.NamespaceName;
  return d;
}

}  // namespace config::workflow
