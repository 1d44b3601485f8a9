/*
 * Builds text for the CI action from its arguments alone: letter case is mapped by ASCII range, so
 * the locale plays no part, and package names are joined from configuration values rendered as
 * text.
 */
#include "cli/internal/ci/utils/utils.h"

#include "support/format.h"

namespace cli::ci::utils {

std::string ToUpper(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

std::string ToLower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}
namespace {

std::string Value(const std::map<std::string, support::reflect::AnyValue>& cfg, const std::string& key) {
  auto it = cfg.find(key);
  if (it == cfg.end()) return {};
  return support::Sprintf("%v", it->second);
}

}  // namespace

std::string OutputTargetMCPRelease(std::string_view name) {
  // The prefix goes before the dashes are mapped, so "mcp-my-server" gives
  // "mcp_release_my_server".
  if (name.starts_with("mcp-")) name.remove_prefix(4);
  std::string out(name);
  for (char& c : out) {
    if (c == '-') c = '_';
  }
  return "mcp_release_" + out;
}

std::string GetPackageName(std::string_view language,
                           const std::map<std::string, support::reflect::AnyValue>& languageConfig) {
  if (language == "java") {
    // The separator stays when a value is absent: artifactID "sdk" without a groupID gives ".sdk".
    return support::Sprintf("%s.%s", Value(languageConfig, "groupID"), Value(languageConfig, "artifactID"));
  }
  if (language == "terraform") {
    return support::Sprintf("%s/%s", Value(languageConfig, "author"), Value(languageConfig, "packageName"));
  }
  return Value(languageConfig, "packageName");
}

}  // namespace cli::ci::utils
